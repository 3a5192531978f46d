#pragma once
// The calculator's expression language: a small C-style parser with Pascal
// word operators, compiled into a tree and evaluated against variables that
// the caller binds to its own numbers. No widgets; the calculator window and
// the tests drive it directly. The grammar and the meaning of every operator
// are listed in the README's calculator paragraph.
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

// A value of an expression: a number, or the result of a comparison or a
// logical operator (shown as "True" / "False").
namespace zorvo {

struct CalcValue {
    double number = 0;
    bool isBoolean = false;
};

// Every fault of an expression (syntax, unknown name, division by zero,
// domain, overflow, too long or too deeply nested).
class CalcError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class CalculatorParser
{
public:
    // Limits on what one expression may drive: its length in characters and
    // the nesting of parentheses, calls and operators.
    static constexpr int MaxLength = 10000;
    static constexpr int MaxDepth = 200;

    CalculatorParser();
    ~CalculatorParser();
    CalculatorParser(const CalculatorParser &) = delete;
    CalculatorParser &operator=(const CalculatorParser &) = delete;

    // Binds a variable name (matched ignoring case) to the caller's number;
    // ":=" writes through to it.
    void bindVariable(const QString &name, double *value);

    // Compiles an expression; throws CalcError for a faulty one. Returns the
    // number of the compiled expression for evaluate().
    int compile(const QString &text);
    // Evaluates a compiled expression with the current variable values;
    // throws CalcError for a fault found while evaluating.
    CalcValue evaluate(int expression);
    // Drops every compiled expression.
    void clearExpressions();

    // Compiles and evaluates; the formatted result, or an empty text for any
    // fault.
    QString calculate(const QString &text, bool hexOutput);

    // Up to ten significant digits without trailing zeros; exponent form
    // ("1.5E+20", "1E-7") when the value needs more than ten digits before
    // the point or is below 0.00001. Booleans as "True" / "False".
    static QString formatDecimal(const CalcValue &value);
    // "$" and upper-case hexadecimal digits of the value rounded half to
    // even, "-$" for negatives; booleans as "True" / "False". Throws
    // CalcError when the rounded value does not fit in 64 bits.
    static QString formatHex(const CalcValue &value);

    struct Node;

private:
    struct Variable {
        QString name; // upper case
        double *value;
    };
    std::vector<Variable> m_variables;
    std::vector<std::unique_ptr<Node>> m_expressions;

    friend class CalcCompiler;
    friend class CalcEvaluator;
};

} // namespace zorvo
