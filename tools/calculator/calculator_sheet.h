#pragma once
// The calculator's work-sheet lines: "expression =result". Which "=" ends the
// expression, how a line is evaluated and how a number field is read. No
// widgets.
#include <QString>

namespace zorvo {

class CalculatorParser;

namespace CalculatorSheet {

// True when the "=" at `index` ends an expression: it is not part of "<=",
// ">=", ":=", "==" or "!=".
bool isSeparatorAt(const QString &line, int index);
// The last "=" of the line that ends an expression (a result never holds
// one, so "A*3 =6" still finds the "=" before 6), or -1.
int separatorIndex(const QString &line);
// A line the calculator evaluates: not empty and, trimmed, no ";" comment.
bool isCalculable(const QString &line);
// The line with the result of its expression behind the separator (any text
// after it replaced), hexadecimal or decimal. "_" in the expression is
// ignored for the calculation and kept in the line. A faulty expression gets
// an empty result; a line without a separator comes back unchanged.
QString evaluateLine(const QString &line, CalculatorParser &parser, bool hexOutput);
// A number field's value: "_" removed, then read in the system's number
// format, else with "." as decimal separator; anything else is 0.
double fieldValue(const QString &text);

} // namespace CalculatorSheet

} // namespace zorvo
