#pragma once
// The calculator language used wherever a number can be typed as an
// expression: extended-precision values, five operator levels, built-in and
// user-defined functions and symbols, and four numeric solvers.
//
// The text is interpreted directly (no compiled form is kept); positions in
// error reports are 1-based byte indices into the evaluated text.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorvo {

namespace ExpressionEval {

using Float = long double;

// Syntax and evaluation errors: the message and the 1-based position in the
// evaluated text where the problem was found (0 when there is no place).
class EExpressionError : public std::runtime_error
{
public:
    EExpressionError(const std::string &message, int32_t position)
        : std::runtime_error(message), Position(position) {}
    int32_t Position;
};

// The three floating-point faults that the arithmetic reports (the hardware
// does not trap them here, so every operation checks its own result).
class EMathError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
extern const char *const SInvalidOp;   // "Invalid floating point operation"
extern const char *const SZeroDivide;  // "Floating point division by zero"
extern const char *const SOverflow;    // "Floating point overflow"

// Deeper nesting than this (parentheses, function calls, stored bodies)
// is refused with SNestedTooDeeply instead of exhausting the stack.
constexpr int MaxNestingDepth = 200;
extern const char *const SNestedTooDeeply;

// Solvers may call solvers; each multiplies the work of those inside it.
// All the solver evaluations of one outermost solver call together may not
// exceed this; beyond it the call fails with SSolverWorkExceeded.
constexpr long MaxSolverEvaluations = 250000;
extern const char *const SSolverWorkExceeded;

class SymbolTable;

enum SymbolKind : uint8_t {
    skFunction = 0,   // function of one evaluated argument
    skValue = 1,      // a value
    skExpression = 2, // a stored expression, evaluated on every use
    skSymbolic = 3,   // a function that reads its own arguments
};

class Symbol
{
public:
    explicit Symbol(uint8_t kind) : kind(kind) {}
    virtual ~Symbol() = default;
    Symbol(const Symbol &) = delete;
    Symbol &operator=(const Symbol &) = delete;
    const uint8_t kind;
};

class SymbolValue : public Symbol
{
public:
    explicit SymbolValue(Float value) : Symbol(skValue), Value(value) {}
    Float Value;
};

// A value meant to be adjusted by the user (the solvers' starting guess).
class ParameterValue : public SymbolValue
{
public:
    using SymbolValue::SymbolValue;
};

class SymbolExpression : public Symbol
{
public:
    SymbolExpression(std::string body, int32_t position)
        : Symbol(skExpression), Text(std::move(body)), Position(position) {}
    virtual Float getValue(SymbolTable &table);
    std::string Text;
    int32_t Position;
    bool Busy = false;
};

class SymbolFunction : public Symbol
{
public:
    SymbolFunction() : Symbol(skFunction) {}
    virtual Float evaluate(SymbolTable &table, Float x) = 0;
};

using StandardHandler = Float (*)(Float);

class StandardFunction : public SymbolFunction
{
public:
    StandardFunction(StandardHandler handler, std::string description)
        : Handler(handler), Description(std::move(description)) {}
    Float evaluate(SymbolTable &table, Float x) override;
    StandardHandler Handler;
    std::string Description;
};

class ExpressionFunction : public SymbolFunction
{
public:
    ExpressionFunction(std::string paramName, int32_t position, std::string body)
        : Text(std::move(body)), paramName(std::move(paramName)), Position(position) {}
    Float evaluate(SymbolTable &table, Float x) override;
    std::string Text;
    std::string paramName;
    int32_t Position;
    bool Busy = false;
};

class SymbolicFunction : public Symbol
{
public:
    SymbolicFunction() : Symbol(skSymbolic) {}
    // Reads its own arguments from `text`, starting at the 1-based `pos`,
    // and leaves `pos` behind them (before the closing parenthesis).
    virtual Float Execute(std::string_view text, int32_t &pos, SymbolTable &table) = 0;
    virtual std::string getParameterNames() const = 0;
    virtual std::string getDescription() const = 0;
};

class OptimizationFunction : public SymbolicFunction
{
public:
    enum : uint8_t { ArgMinimum = 0, Minimum = 1, Root = 2, Equation = 3 };
    explicit OptimizationFunction(uint8_t mode) : Mode(mode) {}
    Float Execute(std::string_view text, int32_t &pos, SymbolTable &table) override;
    std::string getParameterNames() const override;
    std::string getDescription() const override;
    uint8_t Mode;
};

// Names mapped to symbols, sorted by an ordinal, case-sensitive comparison.
// The table owns its symbols; copies share them (a copy is a cheap scratch
// table whose own definitions never reach the original), and a symbol that
// is being evaluated stays alive even when its name is redefined meanwhile.
class SymbolTable
{
public:
    SymbolTable();  // standard symbols, raiseUndefined false
    SymbolTable(const SymbolTable &) = default;
    SymbolTable &operator=(const SymbolTable &) = default;

    void Clear();
    void reset();  // Clear, then the standard symbols again
    void addStandardSymbols();

    // Adds, or replaces the symbol of an existing name. Returns the symbol.
    Symbol *addSymbol(const std::string &name, std::shared_ptr<Symbol> symbol);
    Symbol *findSymbol(std::string_view name) const;
    std::shared_ptr<Symbol> findShared(std::string_view name) const;
    // Throws std::runtime_error("Symbol not found") for an unknown name.
    void deleteSymbol(std::string_view name);
    // Removes the name when present; never throws.
    void removeIfPresent(std::string_view name) noexcept;

    int Count() const { return static_cast<int>(m_entries.size()); }
    const std::string &nameAt(int index) const { return m_entries.at(index).Name; }
    Symbol *symbolAt(int index) const { return m_entries.at(index).symbol.get(); }

    bool raiseUndefined = false;

private:
    struct Entry {
        std::string Name;
        std::shared_ptr<Symbol> symbol;
    };
    // True when found; index is the position found or the insertion place.
    bool Find(std::string_view name, size_t &index) const;
    void addNew(const std::string &name, std::shared_ptr<Symbol> symbol);

    std::vector<Entry> m_entries;
};

// The program-wide table, with raiseUndefined true.
SymbolTable &symbolTable();

// Evaluates `text` in `table` (nullptr: the program-wide table). A text part
// without any operand raises "Value expected" when valueRequired, else NaN.
Float EvaluateExpression(std::string_view text, SymbolTable *table = nullptr,
                         bool valueRequired = true);

// Reads a plain decimal number, [sign]digits[.digits][(e|E)[sign]digits] with
// at least one mantissa digit and nothing else, in the C locale. The sign is
// "-", or "+" as well when plusSign. False (value untouched) for any other
// text and for a number too large for Float.
bool readPlainNumber(std::string_view text, Float &value, bool plusSign);
// The text with its first "," replaced by ".".
std::string commaToPoint(std::string text);
// The text without leading and trailing blanks, tabs, CR and LF.
std::string trimWhitespace(std::string_view text);

// The arguments "expression, name" of the solvers (and of other functions
// that read an expression in one variable), read from the 1-based `pos`,
// which is left behind the name. Errors: ", expected", "Name expected".
struct ExpressionArgument {
    std::string expression;
    int32_t Offset = 0;  // the expression's first character is at text position Offset + 1
    std::string Name;
};
ExpressionArgument readExpressionArgument(std::string_view text, int32_t &pos);

// Binds `name` to a fresh value in `table` for the lifetime of the object;
// an existing symbol of that name is set aside and put back afterwards.
class ScopedBinding
{
public:
    ScopedBinding(SymbolTable &table, const std::string &name, Float value);
    ~ScopedBinding();
    ScopedBinding(const ScopedBinding &) = delete;
    ScopedBinding &operator=(const ScopedBinding &) = delete;
    SymbolValue &Variable() { return *m_value; }

private:
    SymbolTable &m_table;
    std::string m_name;
    std::shared_ptr<SymbolValue> m_value;
    std::shared_ptr<Symbol> m_saved;
};

} // namespace ExpressionEval

} // namespace zorvo
