/*
 * Evaluates calculator text: tokenize splits it into tokens, CalcCompiler builds a tree from them
 * by recursive descent, and CalcEvaluator walks that tree to a CalcValue, which formatDecimal or
 * formatHex prints. Compiled trees stay in the parser under the index that compile returned, so
 * one can be evaluated again after its variables change, until clearExpressions drops them.
 * Variables are read and written through pointers to the caller's doubles, so a name has to be
 * bound before the text using it is compiled, and its storage must outlive the evaluations. Errors
 * travel as CalcError; calculate, which runs the whole path once, turns them into an empty string.
 */
#include "tools/calculator/calculator_parser.h"

#include <QLocale>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <random>

// The tokens, functions and operators of an expression: the parser's nodes
// and its compiler hold them, so they are not file-local.
namespace zorvo {

// End marks the position after the last character. It lets the compiler look at the next token
// without testing for the end of the list first.
enum class CalcTokenKind { Number, Ident, Op, End };

struct CalcToken {
    CalcTokenKind type = CalcTokenKind::End;
    QString text; // operator or identifier (identifiers in upper case)
    double number = 0;
    int pos = 0;
};

namespace {

// Being noreturn, it can end a function that returns a value, as the last line of eval and
// evalUnary does.
[[noreturn]] void failCalculation(const char *what)
{
    throw CalcError(what);
}

// Keeps NaN and infinity out of the results: an undefined operation such as POWER(-8, 0.5) becomes
// "Invalid argument" and 1e308*10 becomes "Overflow". Code that works on evaluated numbers can
// therefore compare them without thinking of NaN.
double checked(double v)
{
    if (std::isnan(v))
        failCalculation("Invalid argument");
    if (std::isinf(v))
        failCalculation("Overflow");
    return v;
}

// Makes one pass from left to right, taking the longest token at each position, and appends an End
// token even for empty text. The compiler relies on that last token being there.
std::vector<CalcToken> tokenize(const QString &text)
{
    static const char *const twoCharOps[] = {":=", "<=", ">=", "<>", "==", "!=", "++", "--"};
    std::vector<CalcToken> tokens;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        CalcToken t;
        t.pos = i;
        const bool startsFraction = c == u'.' && i + 1 < n && text.at(i + 1).isDigit();
        if ((c >= u'0' && c <= u'9') || startsFraction) {
            int j = i;
            while (j < n && text.at(j) >= u'0' && text.at(j) <= u'9')
                ++j;
            if (j < n && text.at(j) == u'.') {
                ++j;
                while (j < n && text.at(j) >= u'0' && text.at(j) <= u'9')
                    ++j;
            }
            // The exponent is taken only if a digit follows the letter and its optional sign.
            // Otherwise j stays before the "e": "2e+3" is the number 2000, while "2e" is the
            // number 2 followed by the identifier E.
            if (j < n && (text.at(j) == u'e' || text.at(j) == u'E')) {
                int k = j + 1;
                if (k < n && (text.at(k) == u'+' || text.at(k) == u'-'))
                    ++k;
                if (k < n && text.at(k) >= u'0' && text.at(k) <= u'9') {
                    while (k < n && text.at(k) >= u'0' && text.at(k) <= u'9')
                        ++k;
                    j = k;
                }
            }
            bool ok = false;
            t.type = CalcTokenKind::Number;
            t.number = QLocale::c().toDouble(QStringView(text).mid(i, j - i), &ok);
            if (!ok) {
                // Only an exponent out of range gets here.
                failCalculation("Overflow");
            }
            checked(t.number);
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i + 1;
            while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == u'_'))
                ++j;
            t.type = CalcTokenKind::Ident;
            // Upper case makes names case-insensitive. The function table, the word operators and
            // the names stored by bindVariable are all compared in this form.
            t.text = text.mid(i, j - i).toUpper();
            i = j;
        } else {
            t.type = CalcTokenKind::Op;
            // Pairs are tried before single characters, so "<=" does not fall apart into "<" and
            // "=". It also means that "3!=6" is a comparison, while "3! = 6" with a space tests a
            // factorial.
            if (i + 1 < n) {
                const QString two = text.mid(i, 2);
                for (const char *op : twoCharOps)
                    if (two == QLatin1String(op))
                        t.text = two;
            }
            if (t.text.isEmpty()) {
                if (!QStringLiteral("+-*/^!%<>=()[],").contains(c))
                    failCalculation("Unexpected character");
                t.text = c;
            }
            i += int(t.text.size());
        }
        tokens.push_back(std::move(t));
    }
    // A default token is of kind End, so only its position has to be set.
    CalcToken end;
    end.pos = n;
    tokens.push_back(end);
    return tokens;
}

} // namespace

enum class CalcFn {
    Power, IntPower, Sqrt, Abs, Exp, Ln, Log10, LogN, Sin, Cos, Tan, ArcSin, ArcCos, ArcTan, ArcTan2,
    Sinh, Cosh, Tanh, ArcSinh, ArcCosh, ArcTanh, Deg2Rad, Rad2Deg, Round, Trunc, Max, Min, Random,
    RandG, If, Pos, Pi
};

namespace {

// One row of the function table. The compiler checks a call against minArgs and maxArgs, and the
// evaluator then indexes the arguments without checking again.
struct FnInfo {
    const char *name;
    CalcFn fn;
    int minArgs;
    int maxArgs; // -1: any number
};

// Names must be in upper case to be found. A lower minArgs here needs a matching change in
// evalCall, which reads arguments up to that count unconditionally.
const FnInfo functions[] = {
    {"POWER", CalcFn::Power, 2, 2},     {"INTPOWER", CalcFn::IntPower, 2, 2}, {"SQRT", CalcFn::Sqrt, 1, 1},
    {"ABS", CalcFn::Abs, 1, 1},         {"EXP", CalcFn::Exp, 1, 1},           {"LN", CalcFn::Ln, 1, 1},
    {"LOG10", CalcFn::Log10, 1, 1},     {"LOGN", CalcFn::LogN, 2, 2},         {"SIN", CalcFn::Sin, 1, 1},
    {"COS", CalcFn::Cos, 1, 1},         {"TAN", CalcFn::Tan, 1, 1},           {"ARCSIN", CalcFn::ArcSin, 1, 1},
    {"ARCCOS", CalcFn::ArcCos, 1, 1},   {"ARCTAN", CalcFn::ArcTan, 1, 1},     {"ARCTAN2", CalcFn::ArcTan2, 2, 2},
    {"SINH", CalcFn::Sinh, 1, 1},       {"COSH", CalcFn::Cosh, 1, 1},         {"TANH", CalcFn::Tanh, 1, 1},
    {"ARCSINH", CalcFn::ArcSinh, 1, 1}, {"ARCCOSH", CalcFn::ArcCosh, 1, 1},   {"ARCTANH", CalcFn::ArcTanh, 1, 1},
    {"DEG2RAD", CalcFn::Deg2Rad, 1, 1}, {"RAD2DEG", CalcFn::Rad2Deg, 1, 1},   {"ROUND", CalcFn::Round, 1, 1},
    {"TRUNC", CalcFn::Trunc, 1, 1},     {"MAX", CalcFn::Max, 1, -1},          {"MIN", CalcFn::Min, 1, -1},
    {"RANDOM", CalcFn::Random, 0, 1},   {"RANDG", CalcFn::RandG, 2, 2},       {"IF", CalcFn::If, 3, 3},
    {"POS", CalcFn::Pos, 1, 1},         {"PI", CalcFn::Pi, 0, 0},
};

// Expects a name already in upper case. A null result is not an error: parsePrimary then tries the
// name as a variable.
const FnInfo *findFunction(const QString &upperName)
{
    for (const FnInfo &f : functions)
        if (upperName == QLatin1String(f.name))
            return &f;
    return nullptr;
}

} // namespace

// The first row holds the operators with one operand, handled by evalUnary; the rest take two and
// belong to evalBinary.
enum class CalcOperator {
    Neg, Plus, Inc, Dec, Not, Factorial, Percent,
    Add, Sub, Mul, Divide, IntDiv, Mod, Pow,
    Eq, Ne, Lt, Le, Gt, Ge, And, Or, Xor
};

// A node of the compiled tree, where kind decides which fields count: number for Number, variable
// for Variable and Assign, op for Unary and Binary, fn for Call. The other fields keep their
// defaults and mean nothing.
struct CalculatorParser::Node {
    enum Kind { Number, Variable, Unary, Binary, Call, Assign, In } kind = Number;
    double number = 0;
    // Index into the parser's m_variables rather than a pointer to the value, so binding the name
    // to another address also reaches trees compiled earlier.
    int variable = -1;
    CalcOperator op = CalcOperator::Add;
    CalcFn fn = CalcFn::Pi;
    // Levels in this subtree, 1 for a leaf. It bounds the recursion of the evaluator and of the
    // nested destructors.
    int height = 1;
    // Operands in source order. For In, the first is the value looked for and the rest are the
    // list; for Assign, the single one is the new value.
    std::vector<std::unique_ptr<Node>> args;
};

using CalcNode = CalculatorParser::Node;
using CalcNodePtr = std::unique_ptr<CalcNode>;

// Recursive descent with one method per precedence level, from parseAssignment, which binds
// loosest, down to parsePrimary. Each method starts at the token m_at and leaves it after the last
// token it used.
class CalcCompiler
{
public:
    CalcCompiler(const CalculatorParser &parser, std::vector<CalcToken> tokens)
        : m_parser(parser), m_tokens(std::move(tokens))
    {
    }

    // Tokens left over after a complete expression are an error, so "1 2" fails instead of giving
    // 1.
    CalcNodePtr parseAll()
    {
        if (peek().type == CalcTokenKind::End)
            failCalculation("Empty expression");
        CalcNodePtr e = parseAssignment();
        if (peek().type != CalcTokenKind::End)
            failCalculation("Syntax error");
        return e;
    }

private:
    const CalculatorParser &m_parser;
    std::vector<CalcToken> m_tokens;
    size_t m_at = 0;
    int m_depth = 0;

    // Counts the active calls of the parse methods that recurse and stops before the program stack
    // runs out. A pair of parentheses passes through parseAssignment, parseNot and parseUnary, so
    // each nesting level uses up three of MaxDepth.
    struct DepthGuard {
        int &depth;
        explicit DepthGuard(int &d) : depth(d)
        {
            if (++depth > CalculatorParser::MaxDepth)
                failCalculation("Expression too deeply nested");
        }
        ~DepthGuard() { --depth; }
    };

    // Positions past the end give the End token, so looking ahead from the last token stays inside
    // the list.
    const CalcToken &peek(size_t ahead = 0) const
    {
        return m_tokens[std::min(m_at + ahead, m_tokens.size() - 1)];
    }
    bool isOp(const char *op, size_t ahead = 0) const
    {
        const CalcToken &t = peek(ahead);
        return t.type == CalcTokenKind::Op && t.text == QLatin1String(op);
    }
    bool isWord(const char *word) const
    {
        const CalcToken &t = peek();
        return t.type == CalcTokenKind::Ident && t.text == QLatin1String(word);
    }
    void expect(const char *op)
    {
        if (!isOp(op))
            failCalculation("Syntax error");
        ++m_at;
    }

    // Creates every node of the tree and derives its height from the operands. DepthGuard does not
    // see chains built in a loop: 1+1+1 nests to the left and has height 3 without deeper
    // recursion, so the limit is tested here as well.
    static CalcNodePtr make(CalcNode::Kind kind, std::vector<CalcNodePtr> args = {})
    {
        auto n = std::make_unique<CalcNode>();
        n->kind = kind;
        int h = 0;
        for (const CalcNodePtr &a : args)
            h = std::max(h, a->height);
        n->height = h + 1;
        if (n->height > CalculatorParser::MaxDepth)
            failCalculation("Expression too deeply nested");
        n->args = std::move(args);
        return n;
    }
    static CalcNodePtr unary(CalcOperator op, CalcNodePtr a)
    {
        std::vector<CalcNodePtr> args;
        args.push_back(std::move(a));
        CalcNodePtr n = make(CalcNode::Unary, std::move(args));
        n->op = op;
        return n;
    }
    static CalcNodePtr binary(CalcOperator op, CalcNodePtr a, CalcNodePtr b)
    {
        std::vector<CalcNodePtr> args;
        args.push_back(std::move(a));
        args.push_back(std::move(b));
        CalcNodePtr n = make(CalcNode::Binary, std::move(args));
        n->op = op;
        return n;
    }

    int variableIndex(const QString &upperName) const
    {
        for (size_t i = 0; i < m_parser.m_variables.size(); ++i)
            if (m_parser.m_variables[i].name == upperName)
                return int(i);
        return -1;
    }

    // Looks one token ahead to tell an assignment from a plain variable. The right side is parsed
    // by the same method, so A := B := 2 sets both variables.
    CalcNodePtr parseAssignment()
    {
        DepthGuard guard(m_depth);
        if (peek().type == CalcTokenKind::Ident && isOp(":=", 1)) {
            const int var = variableIndex(peek().text);
            if (var < 0)
                failCalculation("Unknown variable");
            m_at += 2;
            std::vector<CalcNodePtr> args;
            args.push_back(parseAssignment());
            CalcNodePtr n = make(CalcNode::Assign, std::move(args));
            n->variable = var;
            return n;
        }
        return parseOr();
    }

    // OR and XOR share one level and group from the left: 1 OR 1 XOR 1 is (1 OR 1) XOR 1, which is
    // False.
    CalcNodePtr parseOr()
    {
        CalcNodePtr left = parseAnd();
        for (;;) {
            if (isWord("OR")) {
                ++m_at;
                left = binary(CalcOperator::Or, std::move(left), parseAnd());
            } else if (isWord("XOR")) {
                ++m_at;
                left = binary(CalcOperator::Xor, std::move(left), parseAnd());
            } else {
                return left;
            }
        }
    }

    CalcNodePtr parseAnd()
    {
        CalcNodePtr left = parseNot();
        while (isWord("AND")) {
            ++m_at;
            left = binary(CalcOperator::And, std::move(left), parseNot());
        }
        return left;
    }

    // NOT binds looser than the comparisons, so NOT A = B negates the whole comparison. The
    // recursion allows NOT NOT A.
    CalcNodePtr parseNot()
    {
        DepthGuard guard(m_depth);
        if (isWord("NOT")) {
            ++m_at;
            return unary(CalcOperator::Not, parseNot());
        }
        return parseComparison();
    }

    // Comparisons chain from the left on the 0 or 1 of the previous one: 5 > 4 > 3 becomes 1 > 3
    // and is False.
    CalcNodePtr parseComparison()
    {
        static const struct {
            const char *text;
            CalcOperator op;
        } comparisons[] = {{"=", CalcOperator::Eq}, {"==", CalcOperator::Eq}, {"<>", CalcOperator::Ne}, {"!=", CalcOperator::Ne}, {"<", CalcOperator::Lt},
                           {"<=", CalcOperator::Le}, {">", CalcOperator::Gt}, {">=", CalcOperator::Ge}};
        CalcNodePtr left = parseAdditive();
        for (;;) {
            if (isWord("IN")) {
                ++m_at;
                expect("[");
                std::vector<CalcNodePtr> args;
                args.push_back(std::move(left));
                // An empty list is allowed and matches nothing.
                if (!isOp("]")) {
                    for (;;) {
                        args.push_back(parseAssignment());
                        if (!isOp(","))
                            break;
                        ++m_at;
                    }
                }
                expect("]");
                left = make(CalcNode::In, std::move(args));
                continue;
            }
            bool found = false;
            // The order of the table does not matter, because a token is compared as a whole: "<"
            // cannot match the token "<=".
            for (const auto &c : comparisons) {
                if (isOp(c.text)) {
                    ++m_at;
                    left = binary(c.op, std::move(left), parseAdditive());
                    found = true;
                    break;
                }
            }
            if (!found)
                return left;
        }
    }

    CalcNodePtr parseAdditive()
    {
        CalcNodePtr left = parseMultiplicative();
        for (;;) {
            if (isOp("+")) {
                ++m_at;
                left = binary(CalcOperator::Add, std::move(left), parseMultiplicative());
            } else if (isOp("-")) {
                ++m_at;
                left = binary(CalcOperator::Sub, std::move(left), parseMultiplicative());
            } else if (isOp("++")) {
                // Between two operands "++" is a plus and a unary plus.
                ++m_at;
                // The operand of the sign is a whole product, so 5++3*2 is 5 + (+(3*2)), or 11.
                // The Plus node leaves the value as it is.
                left = binary(CalcOperator::Add, std::move(left), unary(CalcOperator::Plus, parseMultiplicative()));
            } else if (isOp("--")) {
                // ... and "--" a minus and a unary minus: 5--3 is 8.
                ++m_at;
                left = binary(CalcOperator::Sub, std::move(left), unary(CalcOperator::Neg, parseMultiplicative()));
            } else {
                return left;
            }
        }
    }

    // DIV and MOD are words here; "%" is the percent postfix, so "10%3" is a syntax error and the
    // remainder is written 10 MOD 3.
    CalcNodePtr parseMultiplicative()
    {
        CalcNodePtr left = parseUnary();
        for (;;) {
            CalcOperator op;
            if (isOp("*"))
                op = CalcOperator::Mul;
            else if (isOp("/"))
                op = CalcOperator::Divide;
            else if (isWord("DIV"))
                op = CalcOperator::IntDiv;
            else if (isWord("MOD"))
                op = CalcOperator::Mod;
            else
                return left;
            ++m_at;
            left = binary(op, std::move(left), parseUnary());
        }
    }

    // In front of an operand "++" and "--" add or subtract one, unlike between two operands: --5
    // is 4, while - -5 with a space is 5. They do not change a variable.
    CalcNodePtr parseUnary()
    {
        DepthGuard guard(m_depth);
        static const struct {
            const char *text;
            CalcOperator op;
        } prefixes[] = {{"-", CalcOperator::Neg}, {"+", CalcOperator::Plus}, {"++", CalcOperator::Inc}, {"--", CalcOperator::Dec}};
        for (const auto &p : prefixes) {
            if (isOp(p.text)) {
                ++m_at;
                return unary(p.op, parseUnary());
            }
        }
        return parsePower();
    }

    // The base is a postfix expression and the signs are taken one level up, so -2^2 is -4. The
    // exponent goes back through parseUnary, which makes 2^3^2 equal 2^9, or 512.
    CalcNodePtr parsePower()
    {
        CalcNodePtr base = parsePostfix();
        if (isOp("^")) {
            ++m_at;
            // Right-associative, and the exponent may carry a sign: 2^-1.
            return binary(CalcOperator::Pow, std::move(base), parseUnary());
        }
        return base;
    }

    // Postfix signs apply in the order written: 3!% is 6 percent, or 0.06. Percent is a plain
    // division by 100, so 200+10% is 200.1 and not 220.
    CalcNodePtr parsePostfix()
    {
        CalcNodePtr e = parsePrimary();
        for (;;) {
            // "!=" is the comparison, not a factorial.
            if (isOp("!"))
                e = unary(CalcOperator::Factorial, std::move(e));
            else if (isOp("%"))
                e = unary(CalcOperator::Percent, std::move(e));
            else
                return e;
            ++m_at;
        }
    }

    CalcNodePtr parsePrimary()
    {
        const CalcToken &t = peek();
        if (t.type == CalcTokenKind::Number) {
            CalcNodePtr n = make(CalcNode::Number);
            n->number = t.number;
            ++m_at;
            return n;
        }
        if (isOp("(")) {
            ++m_at;
            // Starting again at the lowest level lets parentheses hold anything, even an
            // assignment: (A := 2) * 3.
            CalcNodePtr e = parseAssignment();
            expect(")");
            return e;
        }
        if (t.type != CalcTokenKind::Ident)
            failCalculation("Syntax error");
        const QString name = t.text;
        ++m_at;
        // Functions are looked up before variables, so a function's name wins when a variable is
        // read.
        if (const FnInfo *f = findFunction(name)) {
            std::vector<CalcNodePtr> args;
            if (isOp("(")) {
                ++m_at;
                if (!isOp(")")) {
                    for (;;) {
                        args.push_back(parseAssignment());
                        if (!isOp(","))
                            break;
                        ++m_at;
                    }
                }
                expect(")");
            } else if (f->minArgs > 0) {
                // Parentheses may be left out only where no argument is required, as in PI or
                // RANDOM.
                failCalculation("Syntax error");
            }
            const int count = int(args.size());
            if (count < f->minArgs || (f->maxArgs >= 0 && count > f->maxArgs))
                failCalculation("Wrong number of arguments");
            CalcNodePtr n = make(CalcNode::Call, std::move(args));
            n->fn = f->fn;
            return n;
        }
        const int var = variableIndex(name);
        if (var < 0)
            failCalculation("Unknown identifier");
        CalcNodePtr n = make(CalcNode::Variable);
        n->variable = var;
        return n;
    }
};

// Walks a compiled tree without changing it. What one evaluation leaves behind is in the bound
// variables and the state of the random engine.
class CalcEvaluator
{
public:
    CalcEvaluator(CalculatorParser &parser, std::mt19937_64 &random) : m_parser(parser), m_random(random) {}

    CalcValue eval(const CalcNode &n)
    {
        switch (n.kind) {
        case CalcNode::Number:
            return {n.number, false};
        case CalcNode::Variable:
            // The caller can store anything in its double, so NaN or infinity is caught at the
            // read, before it enters a calculation.
            return {checked(*m_parser.m_variables[size_t(n.variable)].value), false};
        case CalcNode::Assign: {
            // The stored value is just the number, while the result keeps its Boolean mark: A := 1
            // < 2 shows True, but A read afterwards shows 1. An assignment also stays in force if
            // a later step fails, as in (A := 5) / 0.
            const CalcValue v = eval(*n.args[0]);
            *m_parser.m_variables[size_t(n.variable)].value = v.number;
            return v;
        }
        case CalcNode::In: {
            const double x = eval(*n.args[0]).number;
            bool found = false;
            // The loop goes on after a match, so every list item is evaluated and its assignments
            // or errors take effect.
            for (size_t i = 1; i < n.args.size(); ++i)
                if (eval(*n.args[i]).number == x)
                    found = true;
            return boolean(found);
        }
        case CalcNode::Unary:
            return evalUnary(n);
        case CalcNode::Binary:
            return evalBinary(n);
        case CalcNode::Call:
            return evalCall(n);
        }
        failCalculation("Syntax error");
    }

private:
    CalculatorParser &m_parser;
    std::mt19937_64 &m_random;

    // A truth value is 1 or 0 with the mark that makes the formatters print True or False.
    // Arithmetic drops the mark: (1 < 2) + 1 is the number 2.
    static CalcValue boolean(bool b) { return {b ? 1.0 : 0.0, true}; }
    static CalcValue number(double v) { return {checked(v), false}; }
    static bool truth(const CalcValue &v) { return v.number != 0; }

    double num(const CalcNode &n) { return eval(n).number; }

    CalcValue evalUnary(const CalcNode &n)
    {
        const double a = num(*n.args[0]);
        switch (n.op) {
        case CalcOperator::Neg:
            return number(-a);
        case CalcOperator::Plus:
            return number(a);
        case CalcOperator::Inc:
            return number(a + 1);
        case CalcOperator::Dec:
            return number(a - 1);
        case CalcOperator::Not:
            return boolean(a == 0);
        case CalcOperator::Percent:
            return number(a / 100);
        case CalcOperator::Factorial: {
            // 170! is the largest factorial a double can hold. The test also guarantees that the
            // conversion to int below is exact; for 0 and 1 the loop does not run and the result
            // is 1.
            if (a < 0 || a > 170 || a != std::floor(a))
                failCalculation("Invalid argument");
            double f = 1;
            for (int i = 2; i <= int(a); ++i)
                f *= i;
            return number(f);
        }
        default:
            break;
        }
        failCalculation("Syntax error");
    }

    // AND and OR have to be handled before both operands are evaluated below. An assignment in a
    // right side that is passed over does not happen.
    CalcValue evalBinary(const CalcNode &n)
    {
        // "and" and "or" look at their right side only when it matters, so
        // that "A <> 0 and 1/A > 2" is False rather than a fault.
        if (n.op == CalcOperator::And) {
            if (!truth(eval(*n.args[0])))
                return boolean(false);
            return boolean(truth(eval(*n.args[1])));
        }
        if (n.op == CalcOperator::Or) {
            if (truth(eval(*n.args[0])))
                return boolean(true);
            return boolean(truth(eval(*n.args[1])));
        }
        const double a = num(*n.args[0]);
        const double b = num(*n.args[1]);
        switch (n.op) {
        case CalcOperator::Add:
            return number(a + b);
        case CalcOperator::Sub:
            return number(a - b);
        case CalcOperator::Mul:
            return number(a * b);
        case CalcOperator::Divide:
            if (b == 0)
                failCalculation("Division by zero");
            return number(a / b);
        case CalcOperator::IntDiv:
            if (b == 0)
                failCalculation("Division by zero");
            // Cuts toward zero: -7 DIV 2 is -3.
            return number(std::trunc(a / b));
        case CalcOperator::Mod:
            if (b == 0)
                failCalculation("Division by zero");
            // The remainder takes the sign of the left operand, which fits DIV: -7 MOD 2 is -1,
            // and -3 * 2 - 1 gives -7 again.
            return number(std::fmod(a, b));
        case CalcOperator::Pow:
            return number(power(a, b));
        case CalcOperator::Eq:
            // Compares the doubles exactly, with no tolerance: 0.1 + 0.2 = 0.3 is False.
            return boolean(a == b);
        case CalcOperator::Ne:
            return boolean(a != b);
        case CalcOperator::Lt:
            return boolean(a < b);
        case CalcOperator::Le:
            return boolean(a <= b);
        case CalcOperator::Gt:
            return boolean(a > b);
        case CalcOperator::Ge:
            return boolean(a >= b);
        case CalcOperator::Xor:
            return boolean((a != 0) != (b != 0));
        default:
            break;
        }
        failCalculation("Syntax error");
    }

    // Shared by "^", POWER and INTPOWER. Zero to a negative power would come out as infinity, so
    // it is caught first to be reported as a division by zero instead of an overflow.
    static double power(double a, double b)
    {
        if (a == 0 && b < 0)
            failCalculation("Division by zero");
        return checked(std::pow(a, b));
    }

    // Works in two steps: the first switch takes the functions that may have no arguments or need
    // special evaluation, the second those that start from the value of their first argument.
    CalcValue evalCall(const CalcNode &n)
    {
        // Evaluates the argument anew at each call, so a function must ask for each one once, or
        // an assignment or RANDOM inside it would run twice.
        const auto arg = [&](size_t i) { return num(*n.args[i]); };
        switch (n.fn) {
        case CalcFn::If:
            // Only the chosen branch is evaluated, so IF(A = 0, 0, 1/A) does not fail when A is 0.
            return truth(eval(*n.args[0])) ? eval(*n.args[1]) : eval(*n.args[2]);
        case CalcFn::Pi:
            return number(M_PI);
        case CalcFn::Max:
        case CalcFn::Min: {
            double r = arg(0);
            for (size_t i = 1; i < n.args.size(); ++i)
                r = n.fn == CalcFn::Max ? std::max(r, arg(i)) : std::min(r, arg(i));
            return number(r);
        }
        case CalcFn::Random: {
            if (n.args.empty())
                return number(std::uniform_real_distribution<double>(0.0, 1.0)(m_random));
            const double range = std::trunc(arg(0));
            // The fraction was cut off above, so RANDOM(6.9) yields 0 to 5. The upper limit lies
            // below 2^53, which keeps every possible result exact as a double.
            if (range < 1 || range > 9.0e15)
                failCalculation("Invalid argument");
            return number(double(std::uniform_int_distribution<qint64>(0, qint64(range) - 1)(m_random)));
        }
        case CalcFn::RandG: {
            const double mean = arg(0);
            const double sd = arg(1);
            if (sd < 0)
                failCalculation("Invalid argument");
            // The standard's normal distribution requires a deviation above zero, so zero is
            // answered directly with the mean.
            if (sd == 0)
                return number(mean);
            return number(std::normal_distribution<double>(mean, sd)(m_random));
        }
        default:
            break;
        }
        // This must stay below the first switch: PI and RANDOM can have no argument to read, and
        // IF must not evaluate more than it needs.
        const double x = arg(0);
        switch (n.fn) {
        case CalcFn::Power:
            return number(power(x, arg(1)));
        case CalcFn::IntPower:
            // The exponent loses its fraction: INTPOWER(2, 3.9) is 8.
            return number(power(x, std::trunc(arg(1))));
        case CalcFn::Sqrt:
            if (x < 0)
                failCalculation("Invalid argument");
            return number(std::sqrt(x));
        case CalcFn::Abs:
            return number(std::fabs(x));
        case CalcFn::Exp:
            return number(std::exp(x));
        case CalcFn::Ln:
            if (x <= 0)
                failCalculation("Invalid argument");
            return number(std::log(x));
        case CalcFn::Log10:
            if (x <= 0)
                failCalculation("Invalid argument");
            return number(std::log10(x));
        case CalcFn::LogN: {
            const double v = arg(1);
            // The base comes first: LOGN(2, 8) is 3. A base of 1 has the logarithm 0 and would be
            // a division by zero.
            if (x <= 0 || x == 1 || v <= 0)
                failCalculation("Invalid argument");
            return number(std::log(v) / std::log(x));
        }
        case CalcFn::Sin:
            // The trigonometric functions work in radians: SIN(DEG2RAD(30)) is 0.5.
            return number(std::sin(x));
        case CalcFn::Cos:
            return number(std::cos(x));
        case CalcFn::Tan:
            return number(std::tan(x));
        case CalcFn::ArcSin:
            if (x < -1 || x > 1)
                failCalculation("Invalid argument");
            return number(std::asin(x));
        case CalcFn::ArcCos:
            if (x < -1 || x > 1)
                failCalculation("Invalid argument");
            return number(std::acos(x));
        case CalcFn::ArcTan:
            return number(std::atan(x));
        case CalcFn::ArcTan2:
            // The first argument is y and the second x, as in the C library.
            return number(std::atan2(x, arg(1)));
        case CalcFn::Sinh:
            return number(std::sinh(x));
        case CalcFn::Cosh:
            return number(std::cosh(x));
        case CalcFn::Tanh:
            return number(std::tanh(x));
        case CalcFn::ArcSinh:
            return number(std::asinh(x));
        case CalcFn::ArcCosh:
            if (x < 1)
                failCalculation("Invalid argument");
            return number(std::acosh(x));
        case CalcFn::ArcTanh:
            // The bounds are excluded because the function is infinite at -1 and 1; ARCSIN and
            // ARCCOS accept both.
            if (x <= -1 || x >= 1)
                failCalculation("Invalid argument");
            return number(std::atanh(x));
        case CalcFn::Deg2Rad:
            return number(x * M_PI / 180);
        case CalcFn::Rad2Deg:
            return number(x * 180 / M_PI);
        case CalcFn::Round:
            return number(std::nearbyint(x)); // half to even in the default rounding mode
        case CalcFn::Trunc:
            return number(std::trunc(x));
        case CalcFn::Pos:
            return number(x > 0 ? x : 0);
        default:
            break;
        }
        failCalculation("Syntax error");
    }
};

namespace {
// One engine for all parsers, seeded at its first use. It persists between evaluations, so
// repeated calls continue one sequence instead of starting it again.
std::mt19937_64 &randomEngine()
{
    static std::mt19937_64 engine(QRandomGenerator::global()->generate64());
    return engine;
}
} // namespace

CalculatorParser::CalculatorParser() = default;
CalculatorParser::~CalculatorParser() = default;

// Keeps the pointer, not the value, so each evaluation sees what the double holds at that moment.
// A known name is changed in place and a new one goes to the end, which keeps the indices in
// compiled trees valid.
void CalculatorParser::bindVariable(const QString &name, double *value)
{
    const QString upper = name.toUpper();
    for (Variable &v : m_variables) {
        if (v.name == upper) {
            v.value = value;
            return;
        }
    }
    m_variables.push_back({upper, value});
}

// Returns the index to pass to evaluate. On an error it throws before anything is added, so
// expressions compiled earlier keep their indices.
int CalculatorParser::compile(const QString &text)
{
    if (text.size() > MaxLength)
        throw CalcError("Expression too long");
    CalcCompiler compiler(*this, tokenize(text));
    m_expressions.push_back(compiler.parseAll());
    return int(m_expressions.size()) - 1;
}

// Throws CalcError for an unknown index as well as for a failing calculation. Every evaluation
// walks the tree afresh, so the same index can give a new result once a variable has changed.
CalcValue CalculatorParser::evaluate(int expression)
{
    if (expression < 0 || size_t(expression) >= m_expressions.size())
        throw CalcError("No such expression");
    CalcEvaluator evaluator(*this, randomEngine());
    return evaluator.eval(*m_expressions[size_t(expression)]);
}

// Invalidates all indices handed out so far; numbering starts at 0 again. The variables stay
// bound.
void CalculatorParser::clearExpressions()
{
    m_expressions.clear();
}

// Clears all compiled expressions, on success and on failure, including those a caller got from
// compile before. Do not mix the two uses on one parser if the indices are still needed.
QString CalculatorParser::calculate(const QString &text, bool hexOutput)
{
    try {
        const int e = compile(text);
        const CalcValue v = evaluate(e);
        clearExpressions();
        // Formatting happens inside the try block, so a value too large for hexadecimal also ends
        // as an empty string.
        return hexOutput ? formatHex(v) : formatDecimal(v);
    } catch (const CalcError &) {
        clearExpressions();
        return {};
    }
}

// Builds the text from the digits and the exponent of one rounding. For example, 1234.5 prints as
// "1.234500000e+03", which leaves the digits 12345 and the exponent 3, giving "1234.5".
QString CalculatorParser::formatDecimal(const CalcValue &value)
{
    if (value.isBoolean)
        return value.number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    const double v = value.number;
    if (!std::isfinite(v))
        throw CalcError("Overflow");
    if (v == 0)
        return QStringLiteral("0");
    // Ten significant digits, rounded once: "d.ddddddddde+XX".
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9e", std::fabs(v));
    const QString s = QString::fromLatin1(buf);
    const int e = int(s.indexOf(u'e'));
    // Joins the first digit with the nine after the separator, skipping that by position so its
    // character does not matter.
    QString digits = s.left(1) + s.mid(2, e - 2);
    const int exponent = s.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    QString out = v < 0 ? QStringLiteral("-") : QString();
    // Plain notation covers 0.00001 up to ten digits before the point. Outside that range 0.000001
    // becomes "1E-6" and 12345678901 becomes "1.23456789E+10".
    if (exponent >= -5 && exponent < 10) {
        if (exponent >= 0) {
            QString whole = digits.left(exponent + 1);
            // Puts back zeros that were trimmed from the integer part: 1200 has the digits 12 and
            // the exponent 3, so two zeros are added.
            whole += QString(exponent + 1 - whole.size(), u'0');
            const QString fraction = digits.mid(exponent + 1);
            out += whole;
            if (!fraction.isEmpty())
                out += u'.' + fraction;
        } else {
            // For 0.05 the exponent is -2, which puts one zero between the point and the digit 5.
            out += QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
        }
    } else {
        out += digits.left(1);
        if (digits.size() > 1)
            out += u'.' + digits.mid(1);
        out += (exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+")) + QString::number(std::abs(exponent));
    }
    return out;
}

// Rounds to a whole number, half to even, and writes the sign before the "$": 255 is "$FF" and
// -255 is "-$FF". The tokenizer does not accept "$", so this text cannot be entered again as an
// expression.
QString CalculatorParser::formatHex(const CalcValue &value)
{
    if (value.isBoolean)
        return formatDecimal(value);
    const double r = std::nearbyint(value.number);
    // 2^63: the first magnitude a signed 64-bit integer cannot hold.
    if (!std::isfinite(r) || std::fabs(r) >= 9223372036854775808.0)
        throw CalcError("Overflow");
    const qint64 i = qint64(r);
    // The range test above makes the negation fit: the magnitude is below 2^63.
    const QString digits = QString::number(quint64(i < 0 ? -i : i), 16).toUpper();
    return (i < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

} // namespace zorvo
