#include "tools/calculator/calculator_parser.h"

#include <QLocale>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

enum class Tok { Number, Ident, Op, End };

struct Token {
    Tok type = Tok::End;
    QString text; // operator or identifier (identifiers in upper case)
    double number = 0;
    int pos = 0;
};

[[noreturn]] void fail(const char *what)
{
    throw CalcError(what);
}

double checked(double v)
{
    if (std::isnan(v))
        fail("Invalid argument");
    if (std::isinf(v))
        fail("Overflow");
    return v;
}

std::vector<Token> tokenize(const QString &text)
{
    static const char *const twoCharOps[] = {":=", "<=", ">=", "<>", "==", "!=", "++", "--"};
    std::vector<Token> tokens;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        Token t;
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
            t.type = Tok::Number;
            t.number = QLocale::c().toDouble(QStringView(text).mid(i, j - i), &ok);
            if (!ok) {
                // Only an exponent out of range gets here.
                fail("Overflow");
            }
            checked(t.number);
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i + 1;
            while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == u'_'))
                ++j;
            t.type = Tok::Ident;
            t.text = text.mid(i, j - i).toUpper();
            i = j;
        } else {
            t.type = Tok::Op;
            if (i + 1 < n) {
                const QString two = text.mid(i, 2);
                for (const char *op : twoCharOps)
                    if (two == QLatin1String(op))
                        t.text = two;
            }
            if (t.text.isEmpty()) {
                if (!QStringLiteral("+-*/^!%<>=()[],").contains(c))
                    fail("Unexpected character");
                t.text = c;
            }
            i += int(t.text.size());
        }
        tokens.push_back(std::move(t));
    }
    Token end;
    end.pos = n;
    tokens.push_back(end);
    return tokens;
}

enum class Fn {
    Power, IntPower, Sqrt, Abs, Exp, Ln, Log10, LogN, Sin, Cos, Tan, ArcSin, ArcCos, ArcTan, ArcTan2,
    Sinh, Cosh, Tanh, ArcSinh, ArcCosh, ArcTanh, Deg2Rad, Rad2Deg, Round, Trunc, Max, Min, Random,
    RandG, If, Pos, Pi
};

struct FnInfo {
    const char *name;
    Fn fn;
    int minArgs;
    int maxArgs; // -1: any number
};

const FnInfo functions[] = {
    {"POWER", Fn::Power, 2, 2},     {"INTPOWER", Fn::IntPower, 2, 2}, {"SQRT", Fn::Sqrt, 1, 1},
    {"ABS", Fn::Abs, 1, 1},         {"EXP", Fn::Exp, 1, 1},           {"LN", Fn::Ln, 1, 1},
    {"LOG10", Fn::Log10, 1, 1},     {"LOGN", Fn::LogN, 2, 2},         {"SIN", Fn::Sin, 1, 1},
    {"COS", Fn::Cos, 1, 1},         {"TAN", Fn::Tan, 1, 1},           {"ARCSIN", Fn::ArcSin, 1, 1},
    {"ARCCOS", Fn::ArcCos, 1, 1},   {"ARCTAN", Fn::ArcTan, 1, 1},     {"ARCTAN2", Fn::ArcTan2, 2, 2},
    {"SINH", Fn::Sinh, 1, 1},       {"COSH", Fn::Cosh, 1, 1},         {"TANH", Fn::Tanh, 1, 1},
    {"ARCSINH", Fn::ArcSinh, 1, 1}, {"ARCCOSH", Fn::ArcCosh, 1, 1},   {"ARCTANH", Fn::ArcTanh, 1, 1},
    {"DEG2RAD", Fn::Deg2Rad, 1, 1}, {"RAD2DEG", Fn::Rad2Deg, 1, 1},   {"ROUND", Fn::Round, 1, 1},
    {"TRUNC", Fn::Trunc, 1, 1},     {"MAX", Fn::Max, 1, -1},          {"MIN", Fn::Min, 1, -1},
    {"RANDOM", Fn::Random, 0, 1},   {"RANDG", Fn::RandG, 2, 2},       {"IF", Fn::If, 3, 3},
    {"POS", Fn::Pos, 1, 1},         {"PI", Fn::Pi, 0, 0},
};

const FnInfo *findFunction(const QString &upperName)
{
    for (const FnInfo &f : functions)
        if (upperName == QLatin1String(f.name))
            return &f;
    return nullptr;
}

enum class Op {
    Neg, Plus, Inc, Dec, Not, Factorial, Percent,
    Add, Sub, Mul, Divide, IntDiv, Mod, Pow,
    Eq, Ne, Lt, Le, Gt, Ge, And, Or, Xor
};

} // namespace

struct CalculatorParser::Node {
    enum Kind { Number, Variable, Unary, Binary, Call, Assign, In } kind = Number;
    double number = 0;
    int variable = -1;
    Op op = Op::Add;
    Fn fn = Fn::Pi;
    int height = 1;
    std::vector<std::unique_ptr<Node>> args;
};

using Node = CalculatorParser::Node;
using NodePtr = std::unique_ptr<Node>;

class CalcCompiler
{
public:
    CalcCompiler(const CalculatorParser &parser, std::vector<Token> tokens)
        : m_parser(parser), m_tokens(std::move(tokens))
    {
    }

    NodePtr parseAll()
    {
        if (peek().type == Tok::End)
            fail("Empty expression");
        NodePtr e = parseAssignment();
        if (peek().type != Tok::End)
            fail("Syntax error");
        return e;
    }

private:
    const CalculatorParser &m_parser;
    std::vector<Token> m_tokens;
    size_t m_at = 0;
    int m_depth = 0;

    struct DepthGuard {
        int &depth;
        explicit DepthGuard(int &d) : depth(d)
        {
            if (++depth > CalculatorParser::MaxDepth)
                fail("Expression too deeply nested");
        }
        ~DepthGuard() { --depth; }
    };

    const Token &peek(size_t ahead = 0) const
    {
        return m_tokens[std::min(m_at + ahead, m_tokens.size() - 1)];
    }
    bool isOp(const char *op, size_t ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.type == Tok::Op && t.text == QLatin1String(op);
    }
    bool isWord(const char *word) const
    {
        const Token &t = peek();
        return t.type == Tok::Ident && t.text == QLatin1String(word);
    }
    void expect(const char *op)
    {
        if (!isOp(op))
            fail("Syntax error");
        ++m_at;
    }

    static NodePtr make(Node::Kind kind, std::vector<NodePtr> args = {})
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        int h = 0;
        for (const NodePtr &a : args)
            h = std::max(h, a->height);
        n->height = h + 1;
        if (n->height > CalculatorParser::MaxDepth)
            fail("Expression too deeply nested");
        n->args = std::move(args);
        return n;
    }
    static NodePtr unary(Op op, NodePtr a)
    {
        std::vector<NodePtr> args;
        args.push_back(std::move(a));
        NodePtr n = make(Node::Unary, std::move(args));
        n->op = op;
        return n;
    }
    static NodePtr binary(Op op, NodePtr a, NodePtr b)
    {
        std::vector<NodePtr> args;
        args.push_back(std::move(a));
        args.push_back(std::move(b));
        NodePtr n = make(Node::Binary, std::move(args));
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

    NodePtr parseAssignment()
    {
        DepthGuard guard(m_depth);
        if (peek().type == Tok::Ident && isOp(":=", 1)) {
            const int var = variableIndex(peek().text);
            if (var < 0)
                fail("Unknown variable");
            m_at += 2;
            std::vector<NodePtr> args;
            args.push_back(parseAssignment());
            NodePtr n = make(Node::Assign, std::move(args));
            n->variable = var;
            return n;
        }
        return parseOr();
    }

    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        for (;;) {
            if (isWord("OR")) {
                ++m_at;
                left = binary(Op::Or, std::move(left), parseAnd());
            } else if (isWord("XOR")) {
                ++m_at;
                left = binary(Op::Xor, std::move(left), parseAnd());
            } else {
                return left;
            }
        }
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (isWord("AND")) {
            ++m_at;
            left = binary(Op::And, std::move(left), parseNot());
        }
        return left;
    }

    NodePtr parseNot()
    {
        DepthGuard guard(m_depth);
        if (isWord("NOT")) {
            ++m_at;
            return unary(Op::Not, parseNot());
        }
        return parseComparison();
    }

    NodePtr parseComparison()
    {
        static const struct {
            const char *text;
            Op op;
        } comparisons[] = {{"=", Op::Eq}, {"==", Op::Eq}, {"<>", Op::Ne}, {"!=", Op::Ne}, {"<", Op::Lt},
                           {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}};
        NodePtr left = parseAdditive();
        for (;;) {
            if (isWord("IN")) {
                ++m_at;
                expect("[");
                std::vector<NodePtr> args;
                args.push_back(std::move(left));
                if (!isOp("]")) {
                    for (;;) {
                        args.push_back(parseAssignment());
                        if (!isOp(","))
                            break;
                        ++m_at;
                    }
                }
                expect("]");
                left = make(Node::In, std::move(args));
                continue;
            }
            bool found = false;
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

    NodePtr parseAdditive()
    {
        NodePtr left = parseMultiplicative();
        for (;;) {
            if (isOp("+")) {
                ++m_at;
                left = binary(Op::Add, std::move(left), parseMultiplicative());
            } else if (isOp("-")) {
                ++m_at;
                left = binary(Op::Sub, std::move(left), parseMultiplicative());
            } else if (isOp("++")) {
                // Between two operands "++" is a plus and a unary plus.
                ++m_at;
                left = binary(Op::Add, std::move(left), unary(Op::Plus, parseMultiplicative()));
            } else if (isOp("--")) {
                // ... and "--" a minus and a unary minus: 5--3 is 8.
                ++m_at;
                left = binary(Op::Sub, std::move(left), unary(Op::Neg, parseMultiplicative()));
            } else {
                return left;
            }
        }
    }

    NodePtr parseMultiplicative()
    {
        NodePtr left = parseUnary();
        for (;;) {
            Op op;
            if (isOp("*"))
                op = Op::Mul;
            else if (isOp("/"))
                op = Op::Divide;
            else if (isWord("DIV"))
                op = Op::IntDiv;
            else if (isWord("MOD"))
                op = Op::Mod;
            else
                return left;
            ++m_at;
            left = binary(op, std::move(left), parseUnary());
        }
    }

    NodePtr parseUnary()
    {
        DepthGuard guard(m_depth);
        static const struct {
            const char *text;
            Op op;
        } prefixes[] = {{"-", Op::Neg}, {"+", Op::Plus}, {"++", Op::Inc}, {"--", Op::Dec}};
        for (const auto &p : prefixes) {
            if (isOp(p.text)) {
                ++m_at;
                return unary(p.op, parseUnary());
            }
        }
        return parsePower();
    }

    NodePtr parsePower()
    {
        NodePtr base = parsePostfix();
        if (isOp("^")) {
            ++m_at;
            // Right-associative, and the exponent may carry a sign: 2^-1.
            return binary(Op::Pow, std::move(base), parseUnary());
        }
        return base;
    }

    NodePtr parsePostfix()
    {
        NodePtr e = parsePrimary();
        for (;;) {
            // "!=" is the comparison, not a factorial.
            if (isOp("!"))
                e = unary(Op::Factorial, std::move(e));
            else if (isOp("%"))
                e = unary(Op::Percent, std::move(e));
            else
                return e;
            ++m_at;
        }
    }

    NodePtr parsePrimary()
    {
        const Token &t = peek();
        if (t.type == Tok::Number) {
            NodePtr n = make(Node::Number);
            n->number = t.number;
            ++m_at;
            return n;
        }
        if (isOp("(")) {
            ++m_at;
            NodePtr e = parseAssignment();
            expect(")");
            return e;
        }
        if (t.type != Tok::Ident)
            fail("Syntax error");
        const QString name = t.text;
        ++m_at;
        if (const FnInfo *f = findFunction(name)) {
            std::vector<NodePtr> args;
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
                fail("Syntax error");
            }
            const int count = int(args.size());
            if (count < f->minArgs || (f->maxArgs >= 0 && count > f->maxArgs))
                fail("Wrong number of arguments");
            NodePtr n = make(Node::Call, std::move(args));
            n->fn = f->fn;
            return n;
        }
        const int var = variableIndex(name);
        if (var < 0)
            fail("Unknown identifier");
        NodePtr n = make(Node::Variable);
        n->variable = var;
        return n;
    }
};

class CalcEvaluator
{
public:
    CalcEvaluator(CalculatorParser &parser, std::mt19937_64 &random) : m_parser(parser), m_random(random) {}

    CalcValue eval(const Node &n)
    {
        switch (n.kind) {
        case Node::Number:
            return {n.number, false};
        case Node::Variable:
            return {checked(*m_parser.m_variables[size_t(n.variable)].value), false};
        case Node::Assign: {
            const CalcValue v = eval(*n.args[0]);
            *m_parser.m_variables[size_t(n.variable)].value = v.number;
            return v;
        }
        case Node::In: {
            const double x = eval(*n.args[0]).number;
            bool found = false;
            for (size_t i = 1; i < n.args.size(); ++i)
                if (eval(*n.args[i]).number == x)
                    found = true;
            return boolean(found);
        }
        case Node::Unary:
            return evalUnary(n);
        case Node::Binary:
            return evalBinary(n);
        case Node::Call:
            return evalCall(n);
        }
        fail("Syntax error");
    }

private:
    CalculatorParser &m_parser;
    std::mt19937_64 &m_random;

    static CalcValue boolean(bool b) { return {b ? 1.0 : 0.0, true}; }
    static CalcValue number(double v) { return {checked(v), false}; }
    static bool truth(const CalcValue &v) { return v.number != 0; }

    double num(const Node &n) { return eval(n).number; }

    CalcValue evalUnary(const Node &n)
    {
        const double a = num(*n.args[0]);
        switch (n.op) {
        case Op::Neg:
            return number(-a);
        case Op::Plus:
            return number(a);
        case Op::Inc:
            return number(a + 1);
        case Op::Dec:
            return number(a - 1);
        case Op::Not:
            return boolean(a == 0);
        case Op::Percent:
            return number(a / 100);
        case Op::Factorial: {
            if (a < 0 || a > 170 || a != std::floor(a))
                fail("Invalid argument");
            double f = 1;
            for (int i = 2; i <= int(a); ++i)
                f *= i;
            return number(f);
        }
        default:
            break;
        }
        fail("Syntax error");
    }

    CalcValue evalBinary(const Node &n)
    {
        // "and" and "or" look at their right side only when it matters, so
        // that "A <> 0 and 1/A > 2" is False rather than a fault.
        if (n.op == Op::And) {
            if (!truth(eval(*n.args[0])))
                return boolean(false);
            return boolean(truth(eval(*n.args[1])));
        }
        if (n.op == Op::Or) {
            if (truth(eval(*n.args[0])))
                return boolean(true);
            return boolean(truth(eval(*n.args[1])));
        }
        const double a = num(*n.args[0]);
        const double b = num(*n.args[1]);
        switch (n.op) {
        case Op::Add:
            return number(a + b);
        case Op::Sub:
            return number(a - b);
        case Op::Mul:
            return number(a * b);
        case Op::Divide:
            if (b == 0)
                fail("Division by zero");
            return number(a / b);
        case Op::IntDiv:
            if (b == 0)
                fail("Division by zero");
            return number(std::trunc(a / b));
        case Op::Mod:
            if (b == 0)
                fail("Division by zero");
            return number(std::fmod(a, b));
        case Op::Pow:
            return number(power(a, b));
        case Op::Eq:
            return boolean(a == b);
        case Op::Ne:
            return boolean(a != b);
        case Op::Lt:
            return boolean(a < b);
        case Op::Le:
            return boolean(a <= b);
        case Op::Gt:
            return boolean(a > b);
        case Op::Ge:
            return boolean(a >= b);
        case Op::Xor:
            return boolean((a != 0) != (b != 0));
        default:
            break;
        }
        fail("Syntax error");
    }

    static double power(double a, double b)
    {
        if (a == 0 && b < 0)
            fail("Division by zero");
        return checked(std::pow(a, b));
    }

    CalcValue evalCall(const Node &n)
    {
        const auto arg = [&](size_t i) { return num(*n.args[i]); };
        switch (n.fn) {
        case Fn::If:
            return truth(eval(*n.args[0])) ? eval(*n.args[1]) : eval(*n.args[2]);
        case Fn::Pi:
            return number(M_PI);
        case Fn::Max:
        case Fn::Min: {
            double r = arg(0);
            for (size_t i = 1; i < n.args.size(); ++i)
                r = n.fn == Fn::Max ? std::max(r, arg(i)) : std::min(r, arg(i));
            return number(r);
        }
        case Fn::Random: {
            if (n.args.empty())
                return number(std::uniform_real_distribution<double>(0.0, 1.0)(m_random));
            const double range = std::trunc(arg(0));
            if (range < 1 || range > 9.0e15)
                fail("Invalid argument");
            return number(double(std::uniform_int_distribution<qint64>(0, qint64(range) - 1)(m_random)));
        }
        case Fn::RandG: {
            const double mean = arg(0);
            const double sd = arg(1);
            if (sd < 0)
                fail("Invalid argument");
            if (sd == 0)
                return number(mean);
            return number(std::normal_distribution<double>(mean, sd)(m_random));
        }
        default:
            break;
        }
        const double x = arg(0);
        switch (n.fn) {
        case Fn::Power:
            return number(power(x, arg(1)));
        case Fn::IntPower:
            return number(power(x, std::trunc(arg(1))));
        case Fn::Sqrt:
            if (x < 0)
                fail("Invalid argument");
            return number(std::sqrt(x));
        case Fn::Abs:
            return number(std::fabs(x));
        case Fn::Exp:
            return number(std::exp(x));
        case Fn::Ln:
            if (x <= 0)
                fail("Invalid argument");
            return number(std::log(x));
        case Fn::Log10:
            if (x <= 0)
                fail("Invalid argument");
            return number(std::log10(x));
        case Fn::LogN: {
            const double v = arg(1);
            if (x <= 0 || x == 1 || v <= 0)
                fail("Invalid argument");
            return number(std::log(v) / std::log(x));
        }
        case Fn::Sin:
            return number(std::sin(x));
        case Fn::Cos:
            return number(std::cos(x));
        case Fn::Tan:
            return number(std::tan(x));
        case Fn::ArcSin:
            if (x < -1 || x > 1)
                fail("Invalid argument");
            return number(std::asin(x));
        case Fn::ArcCos:
            if (x < -1 || x > 1)
                fail("Invalid argument");
            return number(std::acos(x));
        case Fn::ArcTan:
            return number(std::atan(x));
        case Fn::ArcTan2:
            return number(std::atan2(x, arg(1)));
        case Fn::Sinh:
            return number(std::sinh(x));
        case Fn::Cosh:
            return number(std::cosh(x));
        case Fn::Tanh:
            return number(std::tanh(x));
        case Fn::ArcSinh:
            return number(std::asinh(x));
        case Fn::ArcCosh:
            if (x < 1)
                fail("Invalid argument");
            return number(std::acosh(x));
        case Fn::ArcTanh:
            if (x <= -1 || x >= 1)
                fail("Invalid argument");
            return number(std::atanh(x));
        case Fn::Deg2Rad:
            return number(x * M_PI / 180);
        case Fn::Rad2Deg:
            return number(x * 180 / M_PI);
        case Fn::Round:
            return number(std::nearbyint(x)); // half to even in the default rounding mode
        case Fn::Trunc:
            return number(std::trunc(x));
        case Fn::Pos:
            return number(x > 0 ? x : 0);
        default:
            break;
        }
        fail("Syntax error");
    }
};

namespace {
std::mt19937_64 &randomEngine()
{
    static std::mt19937_64 engine(QRandomGenerator::global()->generate64());
    return engine;
}
} // namespace

CalculatorParser::CalculatorParser() = default;
CalculatorParser::~CalculatorParser() = default;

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

int CalculatorParser::compile(const QString &text)
{
    if (text.size() > MaxLength)
        throw CalcError("Expression too long");
    CalcCompiler compiler(*this, tokenize(text));
    m_expressions.push_back(compiler.parseAll());
    return int(m_expressions.size()) - 1;
}

CalcValue CalculatorParser::evaluate(int expression)
{
    if (expression < 0 || size_t(expression) >= m_expressions.size())
        throw CalcError("No such expression");
    CalcEvaluator evaluator(*this, randomEngine());
    return evaluator.eval(*m_expressions[size_t(expression)]);
}

void CalculatorParser::clearExpressions()
{
    m_expressions.clear();
}

QString CalculatorParser::calculate(const QString &text, bool hexOutput)
{
    try {
        const int e = compile(text);
        const CalcValue v = evaluate(e);
        clearExpressions();
        return hexOutput ? formatHex(v) : formatDecimal(v);
    } catch (const CalcError &) {
        clearExpressions();
        return {};
    }
}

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
    QString digits = s.left(1) + s.mid(2, e - 2);
    const int exponent = s.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    QString out = v < 0 ? QStringLiteral("-") : QString();
    if (exponent >= -5 && exponent < 10) {
        if (exponent >= 0) {
            QString whole = digits.left(exponent + 1);
            whole += QString(exponent + 1 - whole.size(), u'0');
            const QString fraction = digits.mid(exponent + 1);
            out += whole;
            if (!fraction.isEmpty())
                out += u'.' + fraction;
        } else {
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

QString CalculatorParser::formatHex(const CalcValue &value)
{
    if (value.isBoolean)
        return formatDecimal(value);
    const double r = std::nearbyint(value.number);
    // 2^63: the first magnitude a signed 64-bit integer cannot hold.
    if (!std::isfinite(r) || std::fabs(r) >= 9223372036854775808.0)
        throw CalcError("Overflow");
    const qint64 i = qint64(r);
    const QString digits = QString::number(quint64(i < 0 ? -i : i), 16).toUpper();
    return (i < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}
