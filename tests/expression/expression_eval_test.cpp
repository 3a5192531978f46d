// The calculator language: values, operator rules, definitions, solvers and
// the exact error texts with their positions.
#include "expression/expression_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace zorvo;

using namespace ExpressionEval;

namespace {

// Runs short calculator texts through EvaluateExpression and compares the value, or the message
// and position of the exception, with what the language promises. Two large tables cover single
// texts, each in a fresh symbol table. The later tests keep one table over several calls, to see
// what definitions, failed calls and solvers leave behind in it. The last ones check the symbol
// table's own operations and the text and number helpers directly.
constexpr Float Inf = std::numeric_limits<Float>::infinity();

// The tolerance is an absolute difference. Zero demands exactly the expected value.
struct ValueCase {
    const char *text;
    Float expected;
    Float tolerance;
};

// Positions count from 1 and often lie just behind what was read: "2+" fails at 3, one past its
// end, and "2*Pi+1" at 5, after the name. Some errors carry 0, such as the one for an empty text.
struct ErrorCase {
    const char *text;
    const char *message;
    int32_t position;
};

// Evaluates in a table that, like the program-wide one, refuses unknown
// names, without touching the program-wide table.
Float evalStrict(const std::string &text, bool valueRequired = true)
{
    // A new table for each call, so definitions made by one text are gone before the next.
    SymbolTable table;
    table.raiseUndefined = true;
    return EvaluateExpression(text, &table, valueRequired);
}

} // namespace

TEST(ExpressionEval, Values)
{
    // Rules that are easy to break: powers group from the left, so 2^3^2 is 8^2 = 64, and bind
    // tighter than a leading minus, so -2^2 is -4. Comparisons allow a small difference, so 1 <
    // 1+1e-17 is false. Hex is a signed 32-bit value, so $FFFFFFFF is -1. A stray closing
    // parenthesis ends the text, and a semicolon can close an open one. A definition with
    // parentheses is evaluated when used: g sees the later a = 10 and gives 11.
    const ValueCase cases[] = {
        {"2+3*4", 14, 0},
        {"(2+3)*4", 20, 0},
        {"2^3^2", 64, 0},
        {"-2^2", -4, 0},
        {"1-2-3", -4, 0},
        {"7 % 3", 1, 1e-15L},
        {"-7 % 3", -1, 1e-15L},
        {"7.5 % 2", 1.5, 1e-15L},
        {"1/3*3 = 1", 1, 0},
        {"0.1+0.2 # 0.3", 0, 0},
        {"0.1+0.2 = 0.3", 1, 0},
        {"1 < 1+1e-17", 0, 0},
        {"1 < 2", 1, 0},
        {"2 > 1 & 3 > 4", 0, 0},
        {"2 > 1 | 3 > 4", 1, 0},
        {"1/0", Inf, 0},
        {"-1/0", -Inf, 0},
        {"$10", 16, 0},
        {"$ff", 255, 0},
        {"$FFFFFFFF", -1, 0},
        {"3,5", 3.5, 0},
        {",5", 0.5, 0},
        {".25", 0.25, 0},
        {"1e-5", 1e-5L, 0},
        {"2E3", 2000, 0},
        {"2)+100", 2, 0},
        {"(1+2", 3, 0},
        {"(1+2;*100", 300, 0},
        {"3*-2", -6, 0},
        {"--2", 2, 0},
        {"+5", 5, 0},
        {" \t\r\n7 ", 7, 0},
        {"2^-1", 0.5, 0},
        {"0^-1", Inf, 0},
        {"0^0", 1, 0},
        {"2^100000", Inf, 0},
        {"(-2)^100001", -Inf, 0},
        {"(-2)^100000", Inf, 0},
        {"10^-100000", 0, 0},
        {"1e4000*1e4000", Inf, 0},
        {"-1e4000*1e4000", -Inf, 0},
        {"1e4000/1e-4000", Inf, 0},
        {"pi", 3.1415926535897932385L, 0},
        {"e", std::exp(1.0L), 0},
        {"kb*Mb", 1024.0L * 1048576, 0},
        {"inf > 1e4000", 1, 0},
        {"inf = inf", 1, 0},
        {"sqrt(16)+abs(-2)", 6, 0},
        {"fac(5)", 120, 0},
        {"fac(0)", 1, 0},
        {"fac(4.0000001)", 24, 0},
        {"bin(1011)", 11, 0},
        {"bin(1111111111111111)", 65535, 0},
        {"round(2.5)+round(3.5)+round(-2.5)", 4, 0},
        {"ceil(1.2)+floor(-1.2)", 0, 0},
        {"frac(-2.75)", -0.75L, 0},
        {"log2(1024)+log10(1000)+ln(e)", 14, 1e-17L},
        {"sin(pi/2)*cos(0)", 1, 1e-18L},
        {"arctan(1)*4", 3.1415926535897932385L, 1e-18L},
        {":a = 3; a*2", 6, 0},
        {":f(x) = x^2+1; f(2)", 5, 0},
        {":f(x) = x*2; :g(y) = f(y)+1; g(4)", 9, 0},
        {":a = 1; :g() = a+1; :a = 10; g", 11, 0},
        {":pi = 3; pi", 3, 0},
        {"num.root(x^2-2, x)", std::sqrt(2.0L), 1e-5L},
        {"num.solve(2*x = 3, x)", 1.5, 1e-5L},
        {"num.min((x-3)^2+1, x)", 1, 1e-5L},
        {"num.argmin((x-3)^2+1, x)", 3, 1e-4L},
        {"2*num.root(x-4,x)+1", 9, 1e-4L},
        {":num.Guess = -1; num.root(x^2-2, x)", -std::sqrt(2.0L), 1e-5L},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Cases such as ":pi = 3" redefine standard symbols, so a shared table would change the
        // cases after them.
        SymbolTable table;
        Float v = 0;
        try {
            v = EvaluateExpression(c.text, &table, true);
        } catch (const EExpressionError &e) {
            ADD_FAILURE() << "raised " << e.what() << " at " << e.Position;
            continue;
        }
        // Infinities are compared directly, because infinity minus infinity is NaN and would fail
        // the tolerance check.
        if (std::isinf(c.expected))
            EXPECT_EQ(v, c.expected);
        else
            EXPECT_LE(std::fabs(v - c.expected), c.tolerance)
                << static_cast<double>(v) << " vs " << static_cast<double>(c.expected);
    }
}

TEST(ExpressionEval, ErrorsWithPositions)
{
    // The texts go from syntax errors over arithmetic faults to definitions and solvers. An
    // exponent takes a minus but no plus, so "1e+5" fails at the plus, position 3. A fault inside
    // a function call is often placed at its closing parenthesis: "fac(2.5)" gives 8. A name
    // directly followed by a space and then "(" is not a call.
    const ErrorCase cases[] = {
        {"", "Expression is empty", 0},
        {"   ", "Value expected", 4},
        {"2+", "Value expected", 3},
        {"(", "Value expected", 2},
        {"*2", "Unexpected character: *", 1},
        {"2+)", "Unexpected character: )", 3},
        {"2+\xc3\xa9", "Unexpected character: \xc3\xa9", 3},
        {"1 2", "Operator expected", 3},
        {"pi(2)", "Operator expected", 3},
        {"1e+5", "Invalid number format", 3},
        {"1.2.3", "Invalid number format", 6},
        {"3*-x", "Invalid number format", 4},
        {"$", "Invalid number format", 2},
        {"$100000000", "Invalid number format", 11},
        {"0/0", "Invalid floating point operation", 4},
        {"5 % 0", "Floating point division by zero", 6},
        {"inf-inf", "Invalid floating point operation", 8},
        {"1e4932+1e4932", "Floating point overflow", 14},
        {"(-8)^(1/3)", "Invalid floating point operation", 11},
        {"PI", "Undefined symbol: PI", 3},
        {"2*Pi+1", "Undefined symbol: Pi", 5},
        {"sin (1)", "( expected", 4},
        {"sin", "( expected", 4},
        {"num.root x", "( expected", 9},
        {"fac(2.5)", "Undefined", 8},
        {"fac(-1)", "Undefined", 7},
        {"fac(1e18)", "Floating point overflow", 9},
        {"bin(12)", "Invalid binary number", 7},
        {"bin(11111111111111111)", "Max 16 bits in binary number", 22},
        {"bin(-1)", "Invalid binary number", 7},
        {"sqrt(-1)", "Invalid floating point operation", 8},
        {"ln(0)", "Floating point division by zero", 5},
        {"exp(20000)", "Floating point overflow", 10},
        {"arcsin(2)", "Invalid floating point operation", 9},
        {"cot(0)", "Floating point division by zero", 6},
        {"sin(2+*3)", "Unexpected character: *", 6},
        {":", "Name expected", 2},
        {": 1", "Name expected", 3},
        {":a", "= or ( expected", 3},
        {":a+1", "= or ( expected", 3},
        {":f(1)=2", "Name expected", 4},
        {":f(x", ") expected", 5},
        {":f(x) 2", "= expected", 7},
        {":f(x)=  ;", "Expression is empty", 9},
        {":f(x)=f(x-1); f(2)", "Recursive reference", 18},
        {":g()=g+1; g", "Recursive reference", 0},
        {"num.root(x^2+1, x)", "No solution found, try changing starting guess", 18},
        {"num.root(x^2", ", expected", 13},
        {"num.root(x^2), x)", ", expected", 13},
        {"num.root(x^2, 1)", "Name expected", 15},
        {"num.root(x^2, x", ") expected", 16},
        {"num.root(q+x, x)", "Unable to evaluate guess: Undefined symbol: q", 11},
        {"num.solve(2*x, x)", "= not found", 11},
        {"num.solve(x=1=2, x)", "Extra = found", 14},
        {":num.Guess() = 1; num.root(x, x)", "Guess undefined", 32},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const Float v = evalStrict(c.text);
            // A text that yields a value is a failure too, and the value is shown to help find out
            // why.
            ADD_FAILURE() << "gave " << static_cast<double>(v);
        } catch (const EExpressionError &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.Position, c.position);
        }
    }
}

TEST(ExpressionEval, WithoutRequiredValueGivesNaN)
{
    // The same blank text raises "Value expected" when a value is required.
    EXPECT_TRUE(std::isnan(evalStrict("   ", false)));
    SymbolTable table;
    // The text holds only a definition, so there is no value to return, yet the definition is kept
    // for the next call.
    EXPECT_TRUE(std::isnan(EvaluateExpression(":a = 4;", &table, false)));
    EXPECT_EQ(EvaluateExpression("a", &table), 4);
    // Stored bodies always need a value.
    EXPECT_THROW(EvaluateExpression(":g() = :b=1; g", &table, false), EExpressionError);
}

TEST(ExpressionEval, GlobalTableRefusesUnknownNamesNewTablesReadZero)
{
    try {
        // Without a table argument the program-wide table is used, which raises on unknown names.
        EvaluateExpression("PI");
        FAIL();
    } catch (const EExpressionError &e) {
        EXPECT_STREQ(e.what(), "Undefined symbol: PI");
    }
    SymbolTable later;
    // Names are case-sensitive, so PI is unknown here. A new table reads it as 0, and 0 + 1 gives
    // 1.
    EXPECT_EQ(EvaluateExpression("PI+1", &later), 1);
    // A null table is accepted, and the standard symbols are still known.
    EXPECT_EQ(EvaluateExpression("pi", nullptr), 3.1415926535897932385L);
}

TEST(ExpressionEval, DefinitionsStayInTheirTableAndSurviveErrors)
{
    SymbolTable table;
    table.raiseUndefined = true;
    EXPECT_EQ(EvaluateExpression(":a = 2; :f(t) = t*a; f(3)", &table), 6);
    // The error comes only after b has been stored. Earlier definitions are not rolled back, so
    // b+a below is 5 + 2 = 7.
    EXPECT_THROW(EvaluateExpression(":b = 5; :fail(t) = t + nope; fail(1)", &table), EExpressionError);
    EXPECT_EQ(EvaluateExpression("b+a", &table), 7);
    // A failing call undoes its parameter binding.
    EXPECT_EQ(table.findSymbol("t"), nullptr);
    // A parameter that shadows a symbol gives it back afterwards.
    EXPECT_EQ(EvaluateExpression(":h(a) = a+1; h(10)+a", &table), 13);
    // In the call above, h(10) gives 11 with its own a, and the outer a, 2 again by then, makes
    // 13.
    EXPECT_EQ(EvaluateExpression("a", &table), 2);

    SymbolTable other;
    EXPECT_EQ(other.findSymbol("a"), nullptr);
}

TEST(ExpressionEval, SolverRestoresItsVariable)
{
    SymbolTable table;
    table.raiseUndefined = true;
    // x is not defined beforehand: the solver binds it for its search and removes it afterwards,
    // so the lookups below find nothing.
    EXPECT_NEAR(static_cast<double>(EvaluateExpression("num.root(x^2-2, x)", &table)), 1.41421, 1e-5);
    EXPECT_EQ(table.findSymbol("x"), nullptr);
    EXPECT_THROW(EvaluateExpression("x", &table), EExpressionError);

    EvaluateExpression(":x = 7;", &table, false);
    // x^2+1 has no real root, so the solver leaves by an exception. The old value 7 must come back
    // on that path as well.
    EXPECT_THROW(EvaluateExpression("num.root(x^2+1, x)", &table), EExpressionError);
    EXPECT_EQ(EvaluateExpression("x", &table), 7);
}

TEST(ExpressionEval, SymbolRedefinedInsideItsOwnBodyStaysAlive)
{
    // The expression being run must outlive its own entry in the table, or the rest of it would be
    // read from freed memory. The inner definition counts as 0 in the sum, so the first text gives
    // 0 + 1 = 1 and leaves g at 7.
    SymbolTable table;
    // The stored expression replaces itself while it runs.
    EXPECT_EQ(EvaluateExpression(":g() = (:g = 7) + 1; g", &table), 1);
    EXPECT_EQ(EvaluateExpression("g", &table), 7);
    // So does a user function.
    EXPECT_EQ(EvaluateExpression(":f(x) = (:f = x*2) + x; f(3)", &table), 3);
    // The inner definition has no parentheses, so it was evaluated at once with x = 3 and stored
    // 6, not a formula.
    EXPECT_EQ(EvaluateExpression("f", &table), 6);
    EXPECT_EQ(table.findSymbol("x"), nullptr);
}

TEST(ExpressionEval, NestingDepthIsBounded)
{
    SymbolTable table;
    // Parentheses left open at the end are accepted otherwise, as "(1+2" shows, so the depth limit
    // is what stops this text.
    const std::string deep = std::string(100000, '(') + "1";
    try {
        EvaluateExpression(deep, &table);
        FAIL();
    } catch (const EExpressionError &e) {
        EXPECT_STREQ(e.what(), SNestedTooDeeply);
    }
    std::string calls;
    for (int i = 0; i < 5000; ++i)
        calls += "sin(";
    calls += "0";
    // Nested function calls must end in an error as well, instead of exhausting the stack. Which
    // error it is stays unchecked.
    EXPECT_THROW(EvaluateExpression(calls, &table), EExpressionError);
    // Moderate nesting is fine, and the depth count recovers after errors.
    EXPECT_EQ(EvaluateExpression(std::string(50, '(') + "2" + std::string(50, ')'), &table), 2);
}

TEST(ExpressionEval, NestedSolversHaveATotalWorkBound)
{
    // Each solver multiplies the work of those inside it; a few nested ones
    // end with an error once the evaluations of the outermost call reach the
    // bound, instead of running for minutes.
    struct Case {
        const char *text;
        const char *message; // nullptr: a value comes out
    };
    // Four nested roots or three nested minimum searches go over the bound, while two nested roots
    // do not. Solvers standing side by side do not add up.
    const Case cases[] = {
        {"num.root(num.root(num.root(num.root(x-y-z-w,w)-z,z)-y,y)-x,x)", SSolverWorkExceeded},
        {"num.min(num.min(num.min((x-y)^2+(y-z)^2+z^2+1, z), y), x)", SSolverWorkExceeded},
        {"num.root(num.root(y^2-x, y)-2, x)", nullptr}, // two nested solvers stay within the bound
        {"num.root(x^2-2, x)+num.root(y^2-3, y)+num.min((z-1)^2, z)", nullptr}, // side by side: each has its own
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SymbolTable table;
        try {
            const Float v = EvaluateExpression(c.text, &table);
            // Together with the assertion in the handler this covers both ways to go wrong: a
            // value where an error is due, and an error where a value is due.
            EXPECT_EQ(c.message, nullptr) << "gave " << static_cast<double>(v);
        } catch (const EExpressionError &e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The bound applies per outermost call: the table works normally afterwards.
    SymbolTable table;
    EXPECT_NEAR(static_cast<double>(EvaluateExpression("num.root(x^2-4, x)", &table)), 2.0, 1e-4);
}

TEST(ExpressionEval, HugeFactorialIsOverflowNotALoop)
{
    SymbolTable table;
    // 1754! is the largest factorial that fits the 80-bit extended type, at about 2e4930. One step
    // more exceeds its limit of about 1.2e4932.
    EXPECT_TRUE(std::isfinite(EvaluateExpression("fac(1754)", &table)));
    EXPECT_THROW(EvaluateExpression("fac(1755)", &table), EExpressionError);
    // Counting up to an argument of this size would never finish, so the error has to come early.
    EXPECT_THROW(EvaluateExpression("fac(1e300)", &table), EExpressionError);
    EXPECT_THROW(EvaluateExpression("fac(inf)", &table), EExpressionError);
}

TEST(ExpressionEval, RandomFunctionsStayInRange)
{
    SymbolTable table;
    for (int i = 0; i < 200; ++i) {
        // Zero is a possible result, the argument itself is not.
        const Float r = EvaluateExpression("rand(10)", &table);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 10);
    }
    Float sum = 0;
    Float sumSq = 0;
    const int n = 4000;
    // The argument of randn is the standard deviation, around a mean of 0. Over 4000 draws the
    // mean strays by about 2 / sqrt(4000) = 0.03, so the margin of 0.2 makes a chance failure
    // practically impossible.
    for (int i = 0; i < n; ++i) {
        const Float g = EvaluateExpression("randn(2)", &table);
        sum += g;
        sumSq += g * g;
    }
    EXPECT_NEAR(static_cast<double>(sum / n), 0.0, 0.2);
    // With a mean of 0 the root of the mean square is the standard deviation.
    EXPECT_NEAR(std::sqrt(static_cast<double>(sumSq / n)), 2.0, 0.2);
}

TEST(ExpressionEval, TableOperations)
{
    SymbolTable table;
    EXPECT_FALSE(table.raiseUndefined);
    const int standard = table.Count();
    // The number of standard symbols. Adding or removing one means changing this count.
    EXPECT_EQ(standard, 37);
    // Sorted by byte value: upper case before lower case.
    for (int i = 1; i < table.Count(); ++i)
        EXPECT_LT(table.nameAt(i - 1), table.nameAt(i));
    // Lookup distinguishes case, as the byte order of the names already suggests.
    EXPECT_NE(table.findSymbol("Mb"), nullptr);
    EXPECT_EQ(table.findSymbol("mb"), nullptr);

    // The starting guess of the solvers is an ordinary symbol in the table, which is why a text
    // can set it with ":num.Guess = -1".
    auto *guess = dynamic_cast<ParameterValue *>(table.findSymbol("num.Guess"));
    ASSERT_NE(guess, nullptr);
    EXPECT_EQ(guess->Value, 0.500000001L);
    auto *root = dynamic_cast<SymbolicFunction *>(table.findSymbol("num.root"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getParameterNames(), "expression,x");
    EXPECT_EQ(root->getDescription(), "Root of expression in x");
    auto *solve = dynamic_cast<SymbolicFunction *>(table.findSymbol("num.solve"));
    EXPECT_EQ(solve->getParameterNames(), "equation,x");
    auto *ln = dynamic_cast<StandardFunction *>(table.findSymbol("ln"));
    ASSERT_NE(ln, nullptr);
    EXPECT_EQ(ln->Description, "Base e logarithm");
    EXPECT_EQ(dynamic_cast<StandardFunction *>(table.findSymbol("sin"))->Description, "");

    table.addSymbol("zeta", std::make_shared<SymbolValue>(1));
    EXPECT_EQ(table.Count(), standard + 1);
    // Adding a name that exists replaces its symbol, so the count stays and the new value is
    // found.
    table.addSymbol("zeta", std::make_shared<SymbolValue>(2));
    EXPECT_EQ(table.Count(), standard + 1);
    EXPECT_EQ(static_cast<SymbolValue *>(table.findSymbol("zeta"))->Value, 2);
    table.deleteSymbol("zeta");
    try {
        // Deleting a name that is not there raises an error, it is not ignored.
        table.deleteSymbol("zeta");
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Symbol not found");
    }

    // Standard symbols can be deleted like others. The name is then unknown and reads as 0 in this
    // table, until reset brings the standard set back.
    table.deleteSymbol("sin");
    EXPECT_EQ(EvaluateExpression("sin", &table), 0);
    table.reset();
    EXPECT_EQ(table.Count(), standard);
    EXPECT_EQ(EvaluateExpression("sin(0)", &table), 0);
}

TEST(ExpressionEval, CopiedTableKeepsItsDefinitionsToItself)
{
    SymbolTable original;
    EvaluateExpression(":k = 5; :sq(x) = x*x;", &original, false);
    // The copy takes the definitions along but shares no later changes: sq comes from the
    // original, pi and k are set anew, and 3 + 1 + 4 gives 8.
    SymbolTable scratch = original;
    EXPECT_EQ(EvaluateExpression(":pi = 3; :k = 1; pi + k + sq(2)", &scratch), 8);
    EXPECT_EQ(EvaluateExpression("pi", &original), 3.1415926535897932385L);
    EXPECT_EQ(EvaluateExpression("k", &original), 5);
}

TEST(ExpressionEval, TextHelpers)
{
    // Only the first comma becomes a point, the second stays.
    EXPECT_EQ(commaToPoint("1,5,3"), "1.5,3");
    EXPECT_EQ(commaToPoint("15"), "15");
    // Blanks inside the text are kept.
    EXPECT_EQ(trimWhitespace(" \t\r\n a b \n"), "a b");
    EXPECT_EQ(trimWhitespace("   "), "");
}

TEST(ExpressionEval, PlainNumbers)
{
    // The whole text must be a number, so a blank at either end fails. plusSign decides whether a
    // plus is accepted, both in front and in the exponent.
    struct Case {
        const char *text;
        bool plusSign;
        bool ok;
        Float value;
    } cases[] = {
        {"1.5", false, true, 1.5L},
        {"-.25", false, true, -0.25L},
        {"7.", false, true, 7},
        {"2E3", false, true, 2000},
        {"1e-2", false, true, 0.01L},
        {"+1.5", false, false, 0},
        {"+1.5", true, true, 1.5L},
        {"1e+2", false, false, 0},
        {"1e+2", true, true, 100},
        {"", false, false, 0},
        {".", false, false, 0},
        {"-", true, false, 0},
        {"1e", false, false, 0},
        {" 1", false, false, 0},
        {"1 ", false, false, 0},
        {"1,5", false, false, 0},
        {"0x10", false, false, 0},
        {"1e99999", false, false, 0},  // too large for the type
        {"1e-99999", false, true, 0},  // too small: zero
    };
    for (const Case &c : cases) {
        // A marker no case expects: after a failed read it must still be there, because the output
        // is written only on success.
        Float value = 42;
        EXPECT_EQ(readPlainNumber(c.text, value, c.plusSign), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
    }
}
