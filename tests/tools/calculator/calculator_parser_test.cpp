// The calculator's expression language: precedence, associativity, the word
// operators, functions, faults and the two output formats. The expected
// values of the arithmetic rows come from bc, so they are not our own
// arithmetic checked against itself.
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tools/calculator/calculator_parser.h"
#include "tools/calculator/calculator_sheet.h"

using namespace zorvo;

namespace {

// Checks what expressions evaluate to and how a sheet line around one is cut, filled in or
// skipped. The table test makes two passes: the first collects the bc programs and runs them in
// one process, the second evaluates each row and takes the bc answers in the same order, so rows
// and answers must stay in step. A row may carry an exact text, a bc program or both. The other
// tests cover compiling apart from evaluating, the size limits, where the result text begins, and
// how number fields are read.
struct Row {
    const char *expression;
    // A row with a program must give a numeric result, because the test asserts that the text
    // converts to a number. The program must print exactly one line.
    const char *bc;       // bc -l program giving the expected number, or nullptr
    // With nullptr the text is not compared, so a row that has neither this nor a bc program would
    // check nothing but that the call returns.
    const char *expected; // the exact result text, or nullptr
    bool hex = false;
};

// With A = 2 and the other variables 0.
const Row rows[] = {
    // precedence and associativity
    {"2+3*4", "2+3*4", "14"},
    {"(2+3)*4", "(2+3)*4", nullptr},
    {"10-4-3", "10-4-3", nullptr},
    {"2^3^2", "2^(3^2)", "512"},
    {"-2^2", "-(2^2)", "-4"},
    {"2*3^2", "2*(3^2)", nullptr},
    {"2^-1", "2^-1", "0.5"},
    {"7 div 2", "scale=0; 7/2", "3"},
    {"-7 div 2", "scale=0; -7/2", "-3"},
    {"-7 mod 3", "scale=0; -7%3", "-1"},
    {"7.5 mod 2", "scale=0; 7.5-2*(7.5/2)", "1.5"},
    {"5!", "5*4*3*2*1", "120"},
    {"2*3!", "2*6", nullptr},
    {"50%", "50/100", "0.5"},
    {"200*5%", "200*5/100", "10"},
    {"5--3", "5-(-3)", "8"},
    {"++4", "4+1", "5"},
    {"--4", "4-1", "3"},
    {"A*3", "2*3", "6"},
    {"a*3", "2*3", "6"},
    // functions
    {"sqrt(2)", "sqrt(2)", nullptr},
    {"power(2, 0.5)", "sqrt(2)", nullptr},
    {"intpower(2, 10)", "2^10", "1024"},
    {"abs(-3.25)", "3.25", nullptr},
    {"exp(1)", "e(1)", nullptr},
    {"ln(10)", "l(10)", nullptr},
    {"log10(1000)", "l(1000)/l(10)", "3"},
    {"logN(2, 1024)", "l(1024)/l(2)", "10"},
    {"sin(pi/6)", "s(4*a(1)/6)", nullptr},
    {"cos(1)", "c(1)", nullptr},
    {"tan(1)", "s(1)/c(1)", nullptr},
    {"arctan(2)", "a(2)", nullptr},
    {"arcsin(0.5)", "a(0.5/sqrt(1-0.25))", nullptr},
    {"arctan2(1, 1)", "a(1)", nullptr},
    {"arctan2(1, -1)", "3*a(1)", nullptr},
    {"sinh(1)", "(e(1)-e(-1))/2", nullptr},
    {"arcsinh(1)", "l(1+sqrt(2))", nullptr},
    {"deg2rad(180)", "4*a(1)", nullptr},
    {"rad2deg(1)", "180/(4*a(1))", nullptr},
    {"max(3, 7, 5)", "7", "7"},
    {"min(3, -7)", "-7", "-7"},
    {"pi", "4*a(1)", "3.141592654"},
    // number format
    {"1/3", "1/3", "0.3333333333"},
    {"2/3", "2/3", "0.6666666667"},
    {"2^70", "2^70", "1.180591621E+21"},
    {"1e-7", "10^-7", "1E-7"},
    {"1e20*1.5", "1.5*10^20", "1.5E+20"},
    {"0.00001", "10^-5", "0.00001"},
    {"123456789*10", "1234567890", "1234567890"},
    {"12345678901", "12345678901", "1.23456789E+10"},
    {"1_000", nullptr, ""}, // the sheet removes "_" before the parser sees it
    // comparisons and logical operators
    {"not 0", nullptr, "True"},
    {"not 5", nullptr, "False"},
    {"1 < 2 and 2 < 3", nullptr, "True"},
    {"1 < 2 and 3 < 2", nullptr, "False"},
    {"1 > 2 or 2 >= 2", nullptr, "True"},
    {"1 xor 1", nullptr, "False"},
    {"1 xor 0", nullptr, "True"},
    {"3 >= 2", nullptr, "True"},
    {"2 <= 1", nullptr, "False"},
    {"2 <> 3", nullptr, "True"},
    {"2 = 2", nullptr, "True"},
    {"2 == 3", nullptr, "False"},
    {"2 != 3", nullptr, "True"},
    {"2 in [1, 2, 3]", nullptr, "True"},
    {"4 in [1, 2]", nullptr, "False"},
    {"1 = 1 or 1/0 > 0", nullptr, "True"},
    {"A = 0 and 1/A > 0", nullptr, "False"},
    {"if(A > 1, 10, 20)", nullptr, "10"},
    {"if(A > 5, 10, 20)", nullptr, "20"},
    {"if(A > 1, 1, 1/0)", nullptr, "1"},
    {"(X := 4) + X", nullptr, "8"},
    {"round(2.5)", nullptr, "2"},
    {"round(3.5)", nullptr, "4"},
    {"round(-2.5)", nullptr, "-2"},
    {"trunc(-2.7)", nullptr, "-2"},
    {"pos(-3)", nullptr, "0"},
    {"pos(3)", nullptr, "3"},
    {"random < 1 and random >= 0", nullptr, "True"},
    {"random(6) in [0, 1, 2, 3, 4, 5]", nullptr, "True"},
    {"randg(5, 0)", nullptr, "5"},
    // faults give an empty result
    {"1/0", nullptr, ""},
    {"1 div 0", nullptr, ""},
    {"1 mod 0", nullptr, ""},
    {"0^-1", nullptr, ""},
    {"sqrt(-1)", nullptr, ""},
    {"ln(0)", nullptr, ""},
    {"arcsin(2)", nullptr, ""},
    {"logN(1, 5)", nullptr, ""},
    {"171!", nullptr, ""},
    {"2.5!", nullptr, ""},
    {"10^400", nullptr, ""},
    {"1e999", nullptr, ""},
    {"2 +", nullptr, ""},
    {"(1+2", nullptr, ""},
    {"1 2", nullptr, ""},
    {"", nullptr, ""},
    {"foo(1)", nullptr, ""},
    {"Q", nullptr, ""},
    {"sqrt(1, 2)", nullptr, ""},
    {"2 # 3", nullptr, ""},
    {"4 := 5", nullptr, ""},
    // hexadecimal output
    {"255", nullptr, "$FF", true},
    {"-1", nullptr, "-$1", true},
    {"2.5", nullptr, "$2", true},
    {"3.5", nullptr, "$4", true},
    {"1/3", nullptr, "$0", true},
    {"2^40", nullptr, "$10000000000", true},
    {"1 < 2", nullptr, "True", true},
    {"2^64", nullptr, "", true},
};

// Runs every bc program of the table in one bc process; one line of output each.
QStringList runBc(const std::vector<QString> &programs)
{
    QProcess bc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // GNU bc breaks long numbers over several lines with a backslash. Zero turns that off; a
    // broken number would count as extra answers.
    env.insert(QStringLiteral("BC_LINE_LENGTH"), QStringLiteral("0"));
    bc.setProcessEnvironment(env);
    // "-l" loads the functions s, c, a, l and e that the table uses, and "-q" keeps the welcome
    // text out of the answers.
    bc.start(QStringLiteral("bc"), {QStringLiteral("-l"), QStringLiteral("-q")});
    // An empty list stands for any failure here; the caller's count check turns it into a failed
    // test.
    if (!bc.waitForStarted(10000))
        return {};
    // The scale is set again before each program because all share one process: after "scale=0;
    // 7/2" the next division would otherwise be cut to an integer too. An assignment prints
    // nothing, so the one-line rule holds.
    for (const QString &p : programs)
        bc.write(("scale=20; " + p + "\n").toLatin1());
    // End of input is what makes bc exit; without it the wait below would run into its timeout.
    bc.closeWriteChannel();
    if (!bc.waitForFinished(30000))
        return {};
    // The newline after the last answer would otherwise leave an empty entry at the end and upset
    // the count.
    return QString::fromLatin1(bc.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(CalculatorParserTest, TableOfExpressions)
{
    std::vector<QString> programs;
    for (const Row &r : rows)
        if (r.bc)
            programs.push_back(QString::fromLatin1(r.bc));
    const QStringList bcResults = runBc(programs);
    // Fatal on purpose: with a missing or extra line, later rows would be compared with another
    // row's answer, or the index would run past the end.
    ASSERT_EQ(size_t(bcResults.size()), programs.size())
        << "bc must be installed (scripts/install-deps.sh) and answer every row";

    // Moves on just for rows that have a bc program, matching how the list was filled.
    int bcIndex = 0;
    for (const Row &r : rows) {
        // Fresh variables and a fresh parser for each row, so that "(X := 4) + X" cannot change
        // what a later row sees. The array is declared before the parser that holds its addresses
        // and so outlives it.
        double vars[9] = {2, 0, 0, 0, 0, 0, 0, 0, 0};
        CalculatorParser parser;
        const char *names[9] = {"A", "B", "C", "D", "E", "X", "Y", "Z", "T"};
        for (int i = 0; i < 9; ++i)
            parser.bindVariable(QString::fromLatin1(names[i]), &vars[i]);
        const QString expression = QString::fromLatin1(r.expression);
        const QString got = parser.calculate(expression, r.hex);
        SCOPED_TRACE(r.expression);
        if (r.expected)
            EXPECT_EQ(got, QString::fromLatin1(r.expected));
        // The number is read back from the displayed text, which is already rounded. For 1/3 that
        // is 0.3333333333 against bc's twenty digits, so both sides are formatted to ten digits
        // before they are compared.
        if (r.bc) {
            const QString bcText = bcResults.at(bcIndex++);
            bool okBc = false, okGot = false;
            const double expected = QLocale::c().toDouble(bcText, &okBc);
            const double value = QLocale::c().toDouble(got, &okGot);
            ASSERT_TRUE(okBc) << bcText.toStdString();
            ASSERT_TRUE(okGot) << got.toStdString();
            // Equal to ten significant digits.
            EXPECT_EQ(QString::number(value, 'g', 10), QString::number(expected, 'g', 10))
                << "bc: " << bcText.toStdString();
        }
    }
}

// Syntax faults surface when compiling, arithmetic faults when evaluating. Both arrive here as
// CalcError, while calculate() gives an empty text for the same input.
TEST(CalculatorParserTest, CompileRaisesAndAssignmentWritesThrough)
{
    double a = 1;
    CalculatorParser parser;
    parser.bindVariable(QStringLiteral("A"), &a);
    EXPECT_THROW(parser.compile(QStringLiteral("2 +")), CalcError);
    // The handle stays usable after an evaluation. The first run makes A 1*3 = 3, the second 3*3 =
    // 9, so the variable is read and written through the bound pointer each time.
    const int e = parser.compile(QStringLiteral("A := A * 3"));
    EXPECT_EQ(parser.evaluate(e).number, 3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(parser.evaluate(e).number, 9); // evaluated again with the new value
    a = 0;
    // Compiling succeeds although A is already 0; the division fails in evaluate().
    const int d = parser.compile(QStringLiteral("1/A"));
    EXPECT_THROW(parser.evaluate(d), CalcError);
}

// Each refused input is well formed apart from its size, so an empty result shows that a limit was
// met and the parser returned instead of running out of stack.
TEST(CalculatorParserTest, NestingAndLengthAreBounded)
{
    CalculatorParser parser;
    // nested(2) gives "((1))".
    const auto nested = [](int depth) {
        return QString(depth, u'(') + QStringLiteral("1") + QString(depth, u')');
    };
    EXPECT_EQ(parser.calculate(nested(50), false), QStringLiteral("1"));
    EXPECT_EQ(parser.calculate(nested(5000), false), QString());
    // Prefix signs nest without any bracket, so a limit on brackets alone would not stop this one.
    EXPECT_EQ(parser.calculate(QString(5000, u'-') + QStringLiteral("1"), false), QString());
    QString sum = QStringLiteral("1");
    // The sum has no nesting in its text, but "+" groups to the left: each new term takes the
    // whole sum so far as its left operand, which adds one level per term.
    for (int i = 0; i < 1000; ++i)
        sum += QStringLiteral("+1");
    EXPECT_EQ(parser.calculate(sum, false), QString()); // a tree that deep is refused
    // Blanks add no depth, so the length alone must refuse this text.
    EXPECT_EQ(parser.calculate(QString(CalculatorParser::MaxLength + 1, u' ') + QStringLiteral("1"), false),
              QString());
}

// An "=" that belongs to ">=", "<=", ":=", "==" or "!=" does not count. Of the plain ones the last
// wins: in "2 = 2 =True" they stand at 2 and 6, and 6 is the answer. Without one the index is -1,
// which differs from 0 for a line that starts with "=".
TEST(CalculatorSheetTest, TheLastPlainEqualsSignEndsTheExpression)
{
    const struct {
        const char *line;
        int separator;
    } cases[] = {
        {"A*3 =", 4},        {"A*3 =6", 4},         {"3 >= 2 =", 7},     {"3 >= 2 =True", 7},
        {"3 >=", -1},        {"1 <= 2", -1},        {"X := 2 =", 7},     {"1 == 1 =", 7},
        {"1 != 2 =", 7},     {"2 = 2 =True", 6},    {"no equals", -1},   {"=", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CalculatorSheet::separatorIndex(QString::fromLatin1(c.line)), c.separator) << c.line;
}

// Text up to and including the separator is kept, and whatever follows is replaced by the new
// result. "2 +=" therefore stays as it is, since a fault adds nothing, and a line without a
// separator comes back unchanged. Underscores are dropped for the calculation but stay in the
// line.
TEST(CalculatorSheetTest, LinesKeepTheirExpressionAsTyped)
{
    double a = 2;
    CalculatorParser parser;
    parser.bindVariable(QStringLiteral("A"), &a);
    const struct {
        const char *line;
        const char *result;
    } cases[] = {
        {"A*3 =", "A*3 =6"},
        {"A*3 =old result", "A*3 =6"},
        {"1_000*2 =", "1_000*2 =2000"},
        {"3 >= 2 =", "3 >= 2 =True"},
        {"2 +=", "2 +="},
        {"no separator", "no separator"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CalculatorSheet::evaluateLine(QString::fromLatin1(c.line), parser, false),
                  QString::fromLatin1(c.result));
    EXPECT_EQ(CalculatorSheet::evaluateLine(QStringLiteral("255 ="), parser, true), QStringLiteral("255 =$FF"));
    // Blanks before the semicolon do not stop the line from being a comment.
    EXPECT_FALSE(CalculatorSheet::isCalculable(QStringLiteral("  ; 1+1 =")));
    EXPECT_FALSE(CalculatorSheet::isCalculable(QStringLiteral("   ")));
    EXPECT_TRUE(CalculatorSheet::isCalculable(QStringLiteral("1+1 =")));
}

// Underscores are removed before the conversion, so "1_000.5" counts 1000.5. "inf" needs its own
// check because Qt's conversion accepts it as a number.
TEST(CalculatorSheetTest, FieldTextsThatAreNoNumberCountZero)
{
    EXPECT_EQ(CalculatorSheet::fieldValue(QStringLiteral("1_000.5")), 1000.5);
    EXPECT_EQ(CalculatorSheet::fieldValue(QStringLiteral("-2.5e3")), -2500);
    EXPECT_EQ(CalculatorSheet::fieldValue(QStringLiteral("abc")), 0);
    EXPECT_EQ(CalculatorSheet::fieldValue(QStringLiteral("")), 0);
    EXPECT_EQ(CalculatorSheet::fieldValue(QStringLiteral("inf")), 0);
}

} // namespace
