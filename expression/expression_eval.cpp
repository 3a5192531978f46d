/*
 * Evaluates formula text straight from its characters, with no tree in between: a recursive parser
 * reads operands and folds them by operator level on a small stack. Names are looked up in a
 * sorted symbol table, which definitions inside the text can change during evaluation. Stored
 * expressions, user functions and solvers keep their body as text and come back through
 * EvaluateExpression, so nesting depth and solver work are counted per thread across those calls.
 * A parameter or solver variable is bound in the table for one call and then restored. Faults
 * travel as exceptions.
 */
#include "expression/expression_eval.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <random>

namespace zorvo {

namespace ExpressionEval {

const char *const SInvalidOp = "Invalid floating point operation";
const char *const SZeroDivide = "Floating point division by zero";
const char *const SOverflow = "Floating point overflow";
const char *const SNestedTooDeeply = "Expression nested too deeply";
const char *const SSolverWorkExceeded = "Too many evaluations in nested solvers";

namespace {

constexpr Float Infinity = std::numeric_limits<Float>::infinity();
constexpr Float NaN = std::numeric_limits<Float>::quiet_NaN();

// Operator levels, one entry per character; 0 means "no operator".
constexpr std::array<uint8_t, 256> makeLevels()
{
    // A higher level binds tighter. | and & share level 1, so they run left to right: 1|0&0 is
    // (1|0)&0, which is 0.
    std::array<uint8_t, 256> t{};
    t['|'] = 1;
    t['&'] = 1;
    t['='] = 2;
    t['#'] = 2;
    t['>'] = 2;
    t['<'] = 2;
    t['+'] = 3;
    t['-'] = 3;
    t['/'] = 4;
    t['*'] = 4;
    t['%'] = 4;
    t['^'] = 5;
    return t;
}
constexpr std::array<uint8_t, 256> Levels = makeLevels();

inline uint8_t levelOf(char c) { return Levels[static_cast<unsigned char>(c)]; }
inline bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isNameStart(char c) { return isLetter(c) || c == '_'; }
inline bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '.'; }
inline bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Nesting depth of the evaluation in progress on this thread.
thread_local int g_depth = 0;

// Counts one expression level for as long as it lives. The count belongs to the thread, so
// parentheses, function arguments and the bodies of stored expressions all add to it. The
// constructor throws before it increments, so a refused level leaves the count as it was.
class DepthGuard
{
public:
    explicit DepthGuard(int32_t position)
    {
        if (g_depth >= MaxNestingDepth)
            throw EExpressionError(SNestedTooDeeply, position);
        ++g_depth;
    }
    ~DepthGuard() { --g_depth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;
};

// Solver calls in progress on this thread, and the evaluations that the
// outermost of them has spent so far (its own and those of nested ones).
thread_local int g_solverDepth = 0;
thread_local long g_solverEvaluations = 0;

// Marks a running solver. The outermost one resets the evaluation count; a solver inside another's
// expression draws on the same allowance.
class SolverScope
{
public:
    SolverScope()
    {
        if (g_solverDepth++ == 0)
            g_solverEvaluations = 0;
    }
    ~SolverScope() { --g_solverDepth; }
    SolverScope(const SolverScope &) = delete;
    SolverScope &operator=(const SolverScope &) = delete;
};

// The count stays above the limit until a new outermost solver starts, so each enclosing solver
// sees it and passes the error on instead of taking it for a bad step.
bool solverWorkExceeded()
{
    return g_solverEvaluations > MaxSolverEvaluations;
}

// Clears a Busy flag on every way out.
class BusyGuard
{
public:
    // Test the flag before building the guard: a guard made first would, on its way out, clear a
    // flag that the outer call still needs.
    explicit BusyGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &m_flag;
};

// The whole (UTF-8) character at `i`, for messages.
std::string characterAt(std::string_view text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (lead >= 0xF0)
        len = 4;
    else if (lead >= 0xE0)
        len = 3;
    else if (lead >= 0xC0)
        len = 2;
    return std::string(text.substr(i, len));
}

EExpressionError unexpectedCharacter(std::string_view text, size_t i)
{
    return EExpressionError("Unexpected character: " + characterAt(text, i),
                            static_cast<int32_t>(i + 1));
}

EExpressionError expected(const char *what, size_t index)
{
    return EExpressionError(std::string(what) + " expected", static_cast<int32_t>(index + 1));
}

// ---- arithmetic with the faults signalled by hand ----

bool isInteger(Float x) { return std::isfinite(x) && x == std::truncl(x); }

// The tolerance is 1e-16 of the smaller magnitude but at least 1e-16: around 1000 it is 1e-13. A
// NaN equals nothing, itself included, because comparisons with it are false.
bool tolerantEqual(Float a, Float b)
{
    if (a == b)  // also infinities of one sign
        return true;
    const Float limit = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-16L, 1e-16L);
    return std::fabs(a - b) <= limit;
}

Float power(Float a, Float b)
{
    if (b == 0)
        return 1;
    if (a == 0 && b > 0)
        return 0;
    if (a == 0)  // 0 to a negative power: a division by zero inside
        return Infinity;
    // A negative base needs a whole exponent: (-2)^3 is -8, while (-8)^0.5 is refused.
    if (a < 0 && !isInteger(b) && !std::isnan(b)) {
        if (std::isinf(b))
            return std::pow(a, b);
        throw EMathError(SInvalidOp);
    }
    // Overflow and underflow take the limit the true result tends to, so a
    // power that is too large for the format is +-infinity with its proper
    // sign and one that is too small is 0.
    return std::pow(a, b);
}

// Applies one binary operator. In the four basic operations a NaN operand passes through, but a
// NaN made from other operands throws. Overflow throws for + and - and gives a signed infinity for
// * and /. Comparisons and logic return 1 or 0.
Float applyOperator(char op, Float a, Float b)
{
    switch (op) {
    case '+':
    case '-': {
        const Float r = op == '+' ? a + b : a - b;
        if (std::isnan(r) && !std::isnan(a) && !std::isnan(b))
            throw EMathError(SInvalidOp);  // inf - inf
        if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
            throw EMathError(SOverflow);
        return r;
    }
    case '*': {
        const Float r = a * b;
        if (std::isnan(r) && !std::isnan(a) && !std::isnan(b))
            throw EMathError(SInvalidOp);  // inf * 0
        if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
            return (a > 0) == (b > 0) ? Infinity : -Infinity;
        return r;
    }
    case '/': {
        if (b == 0 && std::isfinite(a) && a != 0)
            return a > 0 ? Infinity : -Infinity;
        const Float r = a / b;
        if (std::isnan(r) && !std::isnan(a) && !std::isnan(b))
            throw EMathError(SInvalidOp);  // 0/0, inf/inf
        if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
            return (a > 0) == (b > 0) ? Infinity : -Infinity;
        return r;
    }
    case '%': {
        if (b == 0 && !std::isnan(a))
            throw EMathError(a == 0 ? SInvalidOp : SZeroDivide);
        const Float q = a / b;
        if (std::isinf(q) && std::isfinite(a))
            throw EMathError(SOverflow);
        // The remainder is the fractional part of the quotient times the divisor, so it takes the
        // sign of the dividend and works for fractions: 7.5%2 goes through 3.75 and 0.75 to 1.5,
        // and -7%3 gives -1 within rounding.
        const Float f = q - std::truncl(q);
        if (std::isnan(f) && !std::isnan(q))
            throw EMathError(SInvalidOp);
        return f * b;
    }
    case '^':
        return power(a, b);
    case '=':
        return tolerantEqual(a, b) ? 1 : 0;
    case '#':
        return tolerantEqual(a, b) ? 0 : 1;
    case '>':
        return !tolerantEqual(a, b) && a > b ? 1 : 0;
    case '<':
        return !tolerantEqual(a, b) && a < b ? 1 : 0;
    case '&':
        // Both sides are already evaluated, so nothing is short-circuited; whatever differs from 0
        // counts as true.
        return a != 0 && b != 0 ? 1 : 0;
    case '|':
        return a != 0 || b != 0 ? 1 : 0;
    default:
        return b;
    }
}

// ---- the parser ----

class Parser
{
public:
    Parser(std::string_view text, SymbolTable &table) : m_text(text), m_table(table) {}

    // An expression up to the end of the text, a ")" or a ";" (consumed).
    Float expression(bool valueRequired);
    size_t index() const { return m_i; }

private:
    struct StackEntry {
        char op;
        Float value;
    };

    // Gives a NUL at the end, so callers can compare without a bounds check; atEnd tells the end
    // from a real NUL.
    char at() const { return m_i < m_text.size() ? m_text[m_i] : '\0'; }
    bool atEnd() const { return m_i >= m_text.size(); }
    void skipWhite()
    {
        while (m_i < m_text.size() && isWhite(m_text[m_i]))
            ++m_i;
    }
    std::string_view readName()
    {
        const size_t start = m_i;
        while (m_i < m_text.size() && isNameChar(m_text[m_i]))
            ++m_i;
        return m_text.substr(start, m_i - start);
    }
    int32_t position() const { return static_cast<int32_t>(m_i + 1); }

    Float operand(bool valueRequired);
    Float number();
    Float name();
    void definition(bool valueRequired);
    Float apply(char op, Float a, Float b);

    std::string_view m_text;
    SymbolTable &m_table;
    size_t m_i = 0;
};

// Adds a position to an arithmetic fault. Folding happens after the right operand is read, so it
// is where reading has got to, not where the operator stands.
Float Parser::apply(char op, Float a, Float b)
{
    try {
        return applyOperator(op, a, b);
    } catch (const EMathError &e) {
        throw EExpressionError(e.what(), position());
    }
}

// Folds operators by level while reading. In 2+3*4 the 2 is stored as +2 over the bottom 0; the
// next + folds that to 2 and stores +3; * has a higher level, so *4 goes on top. At the end 3*4 is
// folded to 12, then 2+12 to 14. Equal levels fold at once, so operators run left to right: 2^3^2
// is 64.
Float Parser::expression(bool valueRequired)
{
    DepthGuard depth(position());
    skipWhite();
    std::array<StackEntry, 8> stack;  // levels strictly rise: at most 6 in use
    int top = 0;
    stack[0] = {'\0', 0};
    char pending = '+';
    bool haveOperand = false;  // an operand was read and no operator since
    bool anyOperand = false;

    while (!atEnd() && at() != ')' && at() != ';') {
        const char c = at();
        // A definition gives no value and leaves the operand state alone, so it may stand between
        // operand and operator: 2 :a=3; +a gives 5.
        if (c == ':') {
            definition(valueRequired);
            skipWhite();
            continue;
        }
        if (haveOperand) {
            if (levelOf(c) == 0)
                throw EExpressionError("Operator expected", position());
            pending = c;
            ++m_i;
            skipWhite();
        } else if (levelOf(c) != 0) {
            // Before the first operand only a sign may stand; it works as
            // "0 - operand" through the leading zero entry.
            if (c != '+' && c != '-')
                throw unexpectedCharacter(m_text, m_i);
            // A leading sign is a level 3 operator, so ^ binds first: -2^2 is 0-(2^2), which is
            // -4. A minus after another operator is read as part of the number, so 2^-1 works.
            pending = c;
            ++m_i;
            skipWhite();
        }
        const Float value = operand(valueRequired);
        const uint8_t level = levelOf(pending);
        // Folding everything at this level or above keeps the levels on the stack strictly rising.
        while (top > 0 && levelOf(stack[top].op) >= level) {
            stack[top - 1].value = apply(stack[top].op, stack[top - 1].value, stack[top].value);
            --top;
        }
        stack[++top] = {pending, value};
        haveOperand = true;
        anyOperand = true;
        skipWhite();
    }

    Float result;
    if (!anyOperand) {
        if (valueRequired)
            throw EExpressionError("Value expected", position());
        // With no value required, a text of definitions or blanks is valid and yields NaN.
        result = NaN;
    } else {
        while (top > 0) {
            stack[top - 1].value = apply(stack[top].op, stack[top - 1].value, stack[top].value);
            --top;
        }
        result = stack[0].value;
    }
    if (!atEnd())
        ++m_i;  // the closing ")" or ";"
    return result;
}

Float Parser::operand(bool valueRequired)
{
    if (atEnd())
        throw EExpressionError("Value expected", position());
    const char c = at();
    if (isNameStart(c))
        return name();
    if (c == '$' || c == ',' || c == '-' || c == '.' || isDigit(c))
        return number();
    if (c == '(') {
        ++m_i;
        return expression(valueRequired);
    }
    throw unexpectedCharacter(m_text, m_i);
}

Float Parser::number()
{
    // Hex numbers are 32-bit and signed: $FF is 255, $FFFFFFFF is -1. The range test inside the
    // loop stops a long digit string before the 64-bit accumulator can overflow.
    if (at() == '$') {
        ++m_i;
        const size_t start = m_i;
        while (m_i < m_text.size() && isHexDigit(m_text[m_i]))
            ++m_i;
        const std::string_view digits = m_text.substr(start, m_i - start);
        uint64_t v = 0;
        for (char d : digits) {
            const int nibble = isDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10;
            v = v * 16 + static_cast<uint64_t>(nibble);
            if (v > 0xFFFFFFFFu)
                throw EExpressionError("Invalid number format", position());
        }
        if (digits.empty())
            throw EExpressionError("Invalid number format", position());
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    const size_t start = m_i;
    ++m_i;  // a digit, ",", "." or "-"
    // Collects more than a valid number can hold and leaves the verdict to readPlainNumber, so
    // 1.2.3 is one bad number. A minus belongs to the number only straight after the e: 2e-3 is
    // read whole, 2-3 stops after the 2.
    while (m_i < m_text.size()) {
        const char d = m_text[m_i];
        if (isDigit(d) || d == ',' || d == '.' || d == 'e' || d == 'E') {
            ++m_i;
        } else if (d == '-' && (m_text[m_i - 1] == 'e' || m_text[m_i - 1] == 'E')) {
            ++m_i;
        } else {
            break;
        }
    }
    Float v = 0;
    if (!readPlainNumber(commaToPoint(std::string(m_text.substr(start, m_i - start))), v, false))
        throw EExpressionError("Invalid number format", position());
    return v;
}

// Resolves a name. Values are returned as stored and expressions evaluated anew on each use.
// Functions need the parenthesis directly after the name, since no blanks are skipped before it.
// Errors about the name itself carry the position just after it.
Float Parser::name()
{
    const std::string_view id = readName();
    Symbol *symbol = m_table.findSymbol(id);
    if (!symbol) {
        if (m_table.raiseUndefined)
            throw EExpressionError("Undefined symbol: " + std::string(id), position());
        return 0;
    }
    switch (symbol->kind) {
    case skValue:
        return static_cast<SymbolValue *>(symbol)->Value;
    case skExpression: {
        // Hold the symbol: its body may redefine its own name.
        const std::shared_ptr<Symbol> held = m_table.findShared(id);
        return static_cast<SymbolExpression *>(held.get())->getValue(m_table);
    }
    case skFunction: {
        if (at() != '(')
            throw expected("(", m_i);
        // The argument may contain a definition that replaces this very symbol; the shared pointer
        // keeps the function alive until it returns.
        const std::shared_ptr<Symbol> held = m_table.findShared(id);
        ++m_i;
        try {
            const Float x = expression(true);
            return static_cast<SymbolFunction *>(held.get())->evaluate(m_table, x);
        } catch (const std::exception &e) {
            // m_i is the 0-based index of the next character and so the 1-based position of the
            // last one read, the closing parenthesis once the argument is done. An error from the
            // argument or the body gets this position in place of its own.
            throw EExpressionError(e.what(), static_cast<int32_t>(m_i));
        }
    }
    case skSymbolic: {
        if (at() != '(')
            throw expected("(", m_i);
        const std::shared_ptr<Symbol> held = m_table.findShared(id);
        ++m_i;
        skipWhite();
        int32_t pos = position();
        try {
            // The symbolic function parses its own arguments from the full text. pos goes in as
            // their 1-based start and comes back at the character after them; past blanks, that
            // must be the closing parenthesis.
            const Float r = static_cast<SymbolicFunction *>(held.get())->Execute(m_text, pos, m_table);
            m_i = static_cast<size_t>(std::max<int32_t>(pos, 1) - 1);
            skipWhite();
            if (at() != ')')
                throw expected(")", m_i);
            ++m_i;
            return r;
        } catch (const EExpressionError &) {
            throw;
        } catch (const std::exception &e) {
            throw EExpressionError(e.what(), pos - 1);
        }
    }
    default:
        throw EExpressionError("Unknown symbol type: " + std::string(id), position());
    }
}

// Reads one of three forms. :a=3; is evaluated at once and stores the number. :f(x)=x*2; stores
// the body text as a function of x. :g()=a*2; stores text that is evaluated at each use, so it
// follows later changes of a; it is used as g, without parentheses.
void Parser::definition(bool valueRequired)
{
    ++m_i;  // ":"
    skipWhite();
    if (!isNameStart(at()))
        throw EExpressionError("Name expected", position());
    const std::string id(readName());
    skipWhite();
    if (at() == '=') {
        ++m_i;
        // The right side is evaluated before the name is added, so :a=a+1; uses the old a. The
        // call also consumes the semicolon.
        const Float v = expression(valueRequired);
        m_table.addSymbol(id, std::make_shared<SymbolValue>(v));
        return;
    }
    if (at() != '(')
        throw EExpressionError("= or ( expected", position());
    ++m_i;
    skipWhite();
    std::string param;
    if (at() != ')') {
        if (!isNameStart(at()))
            throw EExpressionError("Name expected", position());
        param = std::string(readName());
        skipWhite();
        if (at() != ')')
            throw expected(")", m_i);
    }
    ++m_i;
    skipWhite();
    if (at() != '=')
        throw expected("=", m_i);
    ++m_i;
    skipWhite();
    const size_t start = m_i;
    // The body runs to the next semicolon or the end of the text and is copied without parsing, so
    // a mistake in it shows when it is used.
    const size_t semicolon = m_text.find(';', start);
    const size_t end = semicolon == std::string_view::npos ? m_text.size() : semicolon + 1;
    std::string body = trimWhitespace(m_text.substr(start, end - start));
    m_i = end;
    if (!body.empty() && body.back() == ';')
        body.pop_back();
    // One blank replaces one character, so offsets inside the body do not shift.
    for (char &ch : body)
        if (ch == '\t' || ch == '\r' || ch == '\n')
            ch = ' ';
    if (body.empty())
        throw EExpressionError("Expression is empty", static_cast<int32_t>(start + 1));
    const auto bodyPosition = static_cast<int32_t>(start + 1);
    if (param.empty())
        m_table.addSymbol(id, std::make_shared<SymbolExpression>(std::move(body), bodyPosition));
    else
        m_table.addSymbol(id, std::make_shared<ExpressionFunction>(param, bodyPosition, std::move(body)));
}

// ---- standard functions ----

// A NaN from a number, or an infinity from a finite number, is the fault
// the arithmetic would have trapped.
Float checked(Float r, Float x, const char *infiniteMessage = SOverflow)
{
    if (std::isnan(r) && !std::isnan(x))
        throw EMathError(SInvalidOp);
    // ln(0) is an infinity from a finite number and throws, while exp(inf) stays infinite.
    if (std::isinf(r) && std::isfinite(x))
        throw EMathError(infiniteMessage);
    return r;
}

std::mt19937_64 &randomEngine()
{
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

Float uniform01()
{
    // 64 random bits scaled into [0, 1).
    return static_cast<Float>(randomEngine()()) * 0x1p-64L;
}

Float fRound(Float x)
{
    // The comparison is negated so that NaN fails as well. The bound keeps the result within 64
    // bits. In the default rounding mode halves go to the even neighbour: 2.5 gives 2.
    if (!(std::fabs(x) < 0x1p63L))
        throw EMathError(SInvalidOp);
    return static_cast<Float>(std::llrintl(x));
}

Float fFactorial(Float x)
{
    const Float n = std::nearbyintl(x);
    // Values within 1e-6 of a whole number are accepted, so 4.0000001 counts as 4 and gives 24.
    // The negated tests turn away NaN, and infinity too, as infinity minus itself is NaN.
    if (!(x >= 0) || !(std::fabs(x - n) <= 1e-6L))
        throw std::runtime_error("Undefined");
    // 1754! is the largest factorial the format holds; stop there instead of
    // multiplying (possibly for ever) once the product is infinite.
    if (n > 1754)
        throw EMathError(SOverflow);
    Float r = 1;
    for (int i = 2; i <= static_cast<int>(n); ++i)
        r *= i;
    return r;
}

Float fBin(Float x)
{
    // The decimal digits are read as bits: for 101 the result goes 1, 2, 5. A negative number is
    // refused, as its minus is no binary digit.
    const std::string digits = std::to_string(static_cast<long long>(fRound(x)));
    if (digits.size() > 16)
        throw std::runtime_error("Max 16 bits in binary number");
    Float r = 0;
    for (char d : digits) {
        if (d != '0' && d != '1')
            throw std::runtime_error("Invalid binary number");
        r = r * 2 + (d - '0');
    }
    return r;
}

Float fRandn(Float x)
{
    // Polar method.
    Float u, v, s;
    // Draws points until one falls inside the unit circle. An s of 0 is drawn again too, since the
    // formula takes its logarithm and divides by it.
    do {
        u = 2 * uniform01() - 1;
        v = 2 * uniform01() - 1;
        s = u * u + v * v;
    } while (s >= 1 || s == 0);
    return x * u * std::sqrt(-2 * std::log(s) / s);
}

struct StandardEntry {
    const char *name;
    StandardHandler handler;
    const char *description;
};

const StandardEntry StandardFunctions[] = {
    {"sin", [](Float x) { return checked(std::sin(x), x); }, ""},
    {"cos", [](Float x) { return checked(std::cos(x), x); }, ""},
    {"tan", [](Float x) { return checked(std::tan(x), x); }, ""},
    {"cot", [](Float x) { return checked(1 / std::tan(x), x, SZeroDivide); }, ""},
    {"arctan", [](Float x) { return checked(std::atan(x), x); }, ""},
    {"arccos", [](Float x) { return checked(std::acos(x), x); }, ""},
    {"arcsin", [](Float x) { return checked(std::asin(x), x); }, ""},
    {"sinh", [](Float x) { return checked(std::sinh(x), x); }, ""},
    {"cosh", [](Float x) { return checked(std::cosh(x), x); }, ""},
    {"tanh", [](Float x) { return checked(std::tanh(x), x); }, ""},
    {"arccosh", [](Float x) { return checked(std::acosh(x), x); }, ""},
    {"arcsinh", [](Float x) { return checked(std::asinh(x), x); }, ""},
    {"arctanh", [](Float x) { return checked(std::atanh(x), x, SZeroDivide); }, ""},
    {"log10", [](Float x) { return checked(std::log10(x), x, SZeroDivide); }, "Base 10 logarithm"},
    {"log2", [](Float x) { return checked(std::log2(x), x, SZeroDivide); }, "Base 2 logarithm"},
    {"ln", [](Float x) { return checked(std::log(x), x, SZeroDivide); }, "Base e logarithm"},
    {"sqrt", [](Float x) { return checked(std::sqrt(x), x); }, "Square root"},
    {"exp", [](Float x) { return checked(std::exp(x), x); }, "e^x"},
    {"fac", fFactorial, "x!"},
    {"abs", [](Float x) { return std::fabs(x); }, "|x|"},
    {"ceil", [](Float x) { return std::ceil(x); }, "Rounds up toward positive infinity"},
    {"floor", [](Float x) { return std::floor(x); }, "Rounds toward negative infinity"},
    {"round", fRound, "Round to nearest integer"},
    {"frac", [](Float x) { return checked(x - std::trunc(x), x); }, "Fractional part of real number"},
    {"rand", [](Float x) { return x * uniform01(); }, "Random number in [0;x["},
    {"randn", fRandn, "Gaussian random number, StdDev=x"},
    {"bin", fBin, "Convert binary number"},
};

// Magnitudes below 1e-100 become 0, those beyond 1e100 become infinity with their sign, and NaN
// becomes positive infinity.
Float clampSolverResult(Float r)
{
    if (std::fabs(r) < 1e-100L)
        return 0;
    if (std::isnan(r) || r > 1e100L)
        return Infinity;
    if (r < -1e100L)
        return -Infinity;
    return r;
}

} // namespace

// ---- symbols ----

Float SymbolExpression::getValue(SymbolTable &table)
{
    // Busy is set while the body runs, so a body that reaches this symbol again, directly or
    // through others, ends here instead of recursing.
    if (Busy)
        throw EExpressionError("Recursive reference", 0);
    BusyGuard busy(Busy);
    return EvaluateExpression(Text, &table, true);
}

Float StandardFunction::evaluate(SymbolTable &, Float x)
{
    return Handler(x);
}

Float ExpressionFunction::evaluate(SymbolTable &table, Float x)
{
    if (Busy)
        throw EExpressionError("Recursive reference", 0);
    // The parameter shadows a symbol of that name for the whole call, and functions called from
    // the body see it too. The argument is already evaluated by now, so f(f(2)) is no recursion,
    // while f inside its own body is.
    ScopedBinding binding(table, paramName, x);
    BusyGuard busy(Busy);
    return EvaluateExpression(Text, &table, true);
}

std::string OptimizationFunction::getParameterNames() const
{
    return Mode == Equation ? "equation,x" : "expression,x";
}

std::string OptimizationFunction::getDescription() const
{
    switch (Mode) {
    case ArgMinimum:
        return "Find x that minimizes expression";
    case Minimum:
        return "Minimum value for expression in x";
    case Root:
        return "Root of expression in x";
    default:
        return "Solve equation in x";
    }
}

// Splits arguments such as x^2,x into expression text and variable name. pos is 1-based; it is
// moved forward before each throw and on return, when it points just past the name.
ExpressionArgument readExpressionArgument(std::string_view text, int32_t &pos)
{
    // The expression runs to the first "," outside parentheses.
    size_t i = static_cast<size_t>(std::max<int32_t>(pos, 1) - 1);
    const size_t start = i;
    int open = 0;
    for (;;) {
        if (i >= text.size()) {
            pos = static_cast<int32_t>(i + 1);
            throw expected(",", i);
        }
        // Commas inside parentheses belong to the expression, so a decimal comma has to stand in
        // them: (1,5)*x,x.
        const char c = text[i];
        if (c == '(') {
            ++open;
        } else if (c == ')') {
            if (open == 0) {
                pos = static_cast<int32_t>(i + 1);
                throw expected(",", i);
            }
            --open;
        } else if (c == ',' && open == 0) {
            break;
        }
        ++i;
    }
    ExpressionArgument argument;
    argument.expression = std::string(text.substr(start, i - start));
    // Kept 0-based, so adding a 1-based position in the expression gives one in the whole text: in
    // num.min(x^2,x) the offset is 8 and the expression starts at position 9.
    argument.Offset = static_cast<int32_t>(start);
    ++i;
    while (i < text.size() && isWhite(text[i]))
        ++i;
    pos = static_cast<int32_t>(i + 1);
    if (i >= text.size() || !isNameStart(text[i]))
        throw EExpressionError("Name expected", pos);
    const size_t nameStart = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    argument.Name = std::string(text.substr(nameStart, i - nameStart));
    pos = static_cast<int32_t>(i + 1);
    return argument;
}

// Searches for x by trial steps, without derivatives, evaluating the expression text again for
// each trial. Root and equation searches minimize the absolute value, so the modes share one loop
// and differ in what they accept and return.
Float OptimizationFunction::Execute(std::string_view text, int32_t &pos, SymbolTable &table)
{
    const ExpressionArgument argument = readExpressionArgument(text, pos);
    std::string expr = argument.expression;
    int32_t offset = argument.Offset;
    const std::string &variable = argument.Name;

    Symbol *guessSymbol = table.findSymbol("num.Guess");
    if (!guessSymbol || guessSymbol->kind != skValue)
        throw EExpressionError("Guess undefined", pos);
    const Float guess = static_cast<SymbolValue *>(guessSymbol)->Value;

    if (Mode == Equation) {
        const size_t eq = expr.find('=');
        if (eq == std::string::npos)
            throw EExpressionError("= not found", offset + 1);
        const size_t extra = expr.find('=', eq + 1);
        if (extra != std::string::npos)
            throw EExpressionError("Extra = found", offset + static_cast<int32_t>(extra) + 1);
        // x^2=4 becomes (x^2)-(4), which is 0 at a solution. The parentheses keep operators of a
        // lower level than minus inside their own side. The 4 moves from position 5 to 8, hence
        // the 3 taken off the offset.
        expr = "(" + expr.substr(0, eq) + ")-(" + expr.substr(eq + 1) + ")";
        offset -= 3;
    }

    SolverScope solverScope;
    // Puts back an outer symbol of the same name on the way out, also after an exception. Trials
    // write through var, so a new x needs no table lookup.
    ScopedBinding binding(table, variable, guess);
    SymbolValue &var = binding.Variable();
    const bool absolute = Mode == Root || Mode == Equation;
    const int32_t callPos = pos;
    auto evaluateAt = [&](Float x) {
        if (++g_solverEvaluations > MaxSolverEvaluations)
            throw EExpressionError(SSolverWorkExceeded, callPos);
        var.Value = x;
        const Float v = EvaluateExpression(expr, &table, true);
        return absolute ? std::fabs(v) : v;
    };
    auto tryAt = [&](Float x, Float &v) {
        try {
            v = evaluateAt(x);
            return true;
        } catch (const std::exception &) {
            // A failed step is only a worse step, unless the work is used up.
            if (solverWorkExceeded())
                throw;
            return false;
        }
    };

    Float x = guess;
    Float best;
    // The guess itself must evaluate, since the first step needs a value to be compared with; a
    // later failure just counts as no improvement.
    try {
        best = evaluateAt(x);
    } catch (const EExpressionError &e) {
        if (solverWorkExceeded())
            throw;
        throw EExpressionError(std::string("Unable to evaluate guess: ") + e.what(), offset + e.Position);
    } catch (const std::exception &e) {
        if (solverWorkExceeded())
            throw;
        throw EExpressionError(std::string("Unable to evaluate guess: ") + e.what(), offset + 1);
    }
    Float s = 1.0L;
    // A step that improves is kept and the next one grows by a tenth. If the step back is the
    // better one, s also changes sign, so the search goes on that way; if neither helps, the step
    // is halved. For x^2 from 3: 4 is worse, 2 is better and s becomes -1.1, then 0.9 is better
    // and s becomes -1.21. The loop ends when a step no longer changes x or the rounds run out.
    for (int round = 0; round < 5000; ++round) {
        volatile Float moved = x + s;  // compared in the evaluation format
        if (moved == x)
            break;
        Float v;
        if (tryAt(x + s, v) && v < best) {
            x = x + s;
            s = s * 1.1L;
            best = v;
            continue;
        }
        if (tryAt(x - s, v) && v < best) {
            x = x - s;
            s = s * -1.1L;
            best = v;
        } else {
            s = s / 2;
        }
    }
    // The search can settle in a local minimum of the absolute value: x^2+1 ends near x=0 with
    // best near 1 and is refused here. The negated test refuses NaN too.
    if (absolute && !(best <= 1e-5L))
        throw EExpressionError("No solution found, try changing starting guess", pos);
    return clampSolverResult(Mode == Minimum ? best : x);
}

// ---- the table ----

SymbolTable::SymbolTable()
{
    addStandardSymbols();
}

void SymbolTable::Clear()
{
    m_entries.clear();
}

void SymbolTable::reset()
{
    Clear();
    addStandardSymbols();
}

void SymbolTable::addNew(const std::string &name, std::shared_ptr<Symbol> symbol)
{
    size_t index = 0;
    if (Find(name, index))
        return;  // duplicates are ignored
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(index), Entry{name, std::move(symbol)});
}

void SymbolTable::addStandardSymbols()
{
    addNew("pi", std::make_shared<SymbolValue>(3.1415926535897932385L));
    addNew("e", std::make_shared<SymbolValue>(std::exp(1.0L)));
    addNew("inf", std::make_shared<SymbolValue>(Infinity));
    addNew("kb", std::make_shared<SymbolValue>(1024));
    addNew("Mb", std::make_shared<SymbolValue>(1048576));
    for (const StandardEntry &f : StandardFunctions)
        addNew(f.name, std::make_shared<StandardFunction>(f.handler, f.description));
    addNew("num.argmin", std::make_shared<OptimizationFunction>(OptimizationFunction::ArgMinimum));
    addNew("num.min", std::make_shared<OptimizationFunction>(OptimizationFunction::Minimum));
    addNew("num.root", std::make_shared<OptimizationFunction>(OptimizationFunction::Root));
    addNew("num.solve", std::make_shared<OptimizationFunction>(OptimizationFunction::Equation));
    addNew("num.Guess", std::make_shared<ParameterValue>(0.500000001L));
}

// Binary search in byte order, so names are case-sensitive. On a miss, index is where the name
// must be inserted to keep the order that this search relies on.
bool SymbolTable::Find(std::string_view name, size_t &index) const
{
    size_t lo = 0;
    size_t hi = m_entries.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = std::string_view(m_entries[mid].Name).compare(name);
        if (c == 0) {
            index = mid;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return false;
}

// Adds the symbol or replaces the one of that name. Replacing drops the table's hold on the old
// symbol, so code still running it needs its own shared pointer.
Symbol *SymbolTable::addSymbol(const std::string &name, std::shared_ptr<Symbol> symbol)
{
    Symbol *raw = symbol.get();
    size_t index = 0;
    if (Find(name, index))
        m_entries[index].symbol = std::move(symbol);
    else
        m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(index), Entry{name, std::move(symbol)});
    return raw;
}

// The pointer is borrowed and may dangle once the name is replaced or removed; findShared is for
// callers that evaluate more text while using the symbol.
Symbol *SymbolTable::findSymbol(std::string_view name) const
{
    size_t index = 0;
    return Find(name, index) ? m_entries[index].symbol.get() : nullptr;
}

std::shared_ptr<Symbol> SymbolTable::findShared(std::string_view name) const
{
    size_t index = 0;
    return Find(name, index) ? m_entries[index].symbol : nullptr;
}

void SymbolTable::deleteSymbol(std::string_view name)
{
    size_t index = 0;
    if (!Find(name, index))
        throw std::runtime_error("Symbol not found");
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void SymbolTable::removeIfPresent(std::string_view name) noexcept
{
    size_t index = 0;
    if (Find(name, index))
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

SymbolTable &symbolTable()
{
    // Created on first use and never deleted, so it remains usable while other static objects are
    // destroyed.
    static SymbolTable *table = [] {
        auto *t = new SymbolTable;
        t->raiseUndefined = true;
        return t;
    }();
    return *table;
}

ScopedBinding::ScopedBinding(SymbolTable &table, const std::string &name, Float value)
    : m_table(table), m_name(name), m_value(std::make_shared<SymbolValue>(value)),
      m_saved(table.findShared(name))
{
    m_table.addSymbol(m_name, m_value);
}

ScopedBinding::~ScopedBinding()
{
    // Each binding puts back what it found, so nested bindings of one name unwind correctly as
    // long as the inner one ends first.
    try {
        if (m_saved)
            m_table.addSymbol(m_name, std::move(m_saved));
        else
            m_table.removeIfPresent(m_name);
    } catch (...) {
        // Only an allocation can fail here; the binding then stays.
    }
}

// ---- entry points ----

Float EvaluateExpression(std::string_view text, SymbolTable *table, bool valueRequired)
{
    if (text.empty())
        throw EExpressionError("Expression is empty", 0);
    // A null table means the shared one. Definitions stay in the table after the call: :a=3;a*2
    // gives 6 and leaves a at 3.
    Parser parser(text, table ? *table : symbolTable());
    return parser.expression(valueRequired);
}

// Checks the whole string for a plain decimal form before converting, since strtold would also
// take leading blanks, hex, inf and nan. 5. and .5 pass; a lone point, 1e and trailing characters
// do not. value is written only on success.
bool readPlainNumber(std::string_view s, Float &value, bool plusSign)
{
    const auto isSign = [plusSign](char c) { return c == '-' || (plusSign && c == '+'); };
    size_t i = 0;
    const size_t n = s.size();
    if (i < n && isSign(s[i]))
        ++i;
    size_t digits = 0;
    while (i < n && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && isSign(s[i]))
            ++i;
        size_t expDigits = 0;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    // Read in the C locale: the user's locale must not change what "1.5" means.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string text(s);
    // strtold does not clear errno, so an old ERANGE would look like one from this call. Overflow
    // is refused, while an underflow keeps its tiny or zero result.
    errno = 0;
    const Float v = strtold_l(text.c_str(), nullptr, cLocale);
    if (errno == ERANGE && std::isinf(v))
        return false;
    value = v;
    return true;
}

// Changes the first comma alone: 1,5 becomes 1.5, while 1,2,3 becomes 1.2,3, which readPlainNumber
// refuses.
std::string commaToPoint(std::string text)
{
    const size_t comma = text.find(',');
    if (comma != std::string::npos)
        text[comma] = '.';
    return text;
}

std::string trimWhitespace(std::string_view text)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && isWhite(text[b]))
        ++b;
    while (e > b && isWhite(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

} // namespace ExpressionEval

} // namespace zorvo
