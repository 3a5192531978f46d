/*
 * Splits a work-sheet line at its last standalone "=", has the caller's parser compute the part
 * before it and rebuilds the line with the new result, keeping no state of its own.
 */
#include "tools/calculator/calculator_sheet.h"

#include <QLocale>

#include <cmath>

#include "tools/calculator/calculator_parser.h"

namespace zorvo {

namespace CalculatorSheet {

bool isSeparatorAt(const QString &line, int index)
{
    if (index < 0 || index >= line.size() || line.at(index) != u'=')
        return false;
    if (index > 0 && QStringLiteral("<>:=!").contains(line.at(index - 1)))
        return false;
    if (index + 1 < line.size() && line.at(index + 1) == u'=')
        return false;
    return true;
}

int separatorIndex(const QString &line)
{
    for (int i = int(line.size()) - 1; i >= 0; --i)
        if (isSeparatorAt(line, i))
            return i;
    return -1;
}

bool isCalculable(const QString &line)
{
    const QString t = line.trimmed();
    return !t.isEmpty() && !t.startsWith(u';');
}

QString evaluateLine(const QString &line, CalculatorParser &parser, bool hexOutput)
{
    const int sep = separatorIndex(line);
    if (sep < 0)
        return line;
    const QString expression = line.left(sep);
    QString forParser = expression;
    forParser.remove(u'_');
    // Built from the left part alone, so an old result never stays: "1_000*2 =5" goes to the
    // parser as "1000*2 " and becomes "1_000*2 =2000".
    return expression + u'=' + parser.calculate(forParser, hexOutput);
}

double fieldValue(const QString &text)
{
    QString t = text;
    t.remove(u'_');
    t = t.trimmed();
    bool ok = false;
    // The "." format is tried only after the system's fails, so where "." groups thousands "1.234"
    // reads as 1234.
    double v = QLocale::system().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace CalculatorSheet

} // namespace zorvo
