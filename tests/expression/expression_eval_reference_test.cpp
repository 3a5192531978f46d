// The evaluator against values computed elsewhere: random arithmetic against
// exact rational results (tests/scripts/expression_rational_cases.py), and the
// built-in functions against GNU Octave (tests/scripts/expression_octave_grid.m).
#include "expression/expression_eval.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <charconv>
#include <sstream>
#include <string>

using namespace zorvo;

using namespace ExpressionEval;

namespace {

// Reads lines of precomputed cases from a fixture file, evaluates each text and compares the
// result with the stored value within a rounding tolerance. Both tests share one symbol table
// across their cases, report an exception at once and go on, and print at most ten wrong values
// while counting them all for the final check. Blank lines are dropped here, so a returned line is
// a case.
std::vector<std::string> fixtureLines(const char *name)
{
    const QByteArray data = testsupport::readAll(testsupport::fixture(QString("expression/") + name));
    std::vector<std::string> lines;
    std::istringstream in(data.toStdString());
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Locale-independent: the test program runs under the user's locale.
template <typename T>
T number(const std::string &text)
{
    // Stays zero when the text does not start with a number, since the result of from_chars is not
    // looked at. Parsing stops at the first character that does not fit.
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

TEST(ExpressionReference, RandomArithmeticMatchesExactRationals)
{
    const std::vector<std::string> lines = fixtureLines("rational_cases.txt");
    // A missing or cut fixture would otherwise pass with hardly anything checked.
    ASSERT_GE(lines.size(), 1000u);
    SymbolTable table;
    table.raiseUndefined = true;
    int failures = 0;
    for (const std::string &line : lines) {
        const size_t t1 = line.find('\t');
        const size_t t2 = line.find('\t', t1 + 1);
        // Checking the second tab covers the first as well: with no tab at all t1 is npos, t1 + 1
        // wraps to 0, and the second search finds nothing either.
        ASSERT_NE(t2, std::string::npos) << line;
        const std::string text = line.substr(0, t1);
        const Float exact = number<Float>(line.substr(t1 + 1, t2 - t1 - 1));
        const Float bound = number<Float>(line.substr(t2 + 1));
        // The rounding bound of the evaluation, plus the rounding of the
        // expected value itself into the 64-bit mantissa.
        const Float tolerance = 2 * bound + std::fabs(exact) * 0x1p-63L;
        Float got = 0;
        try {
            got = EvaluateExpression(text, &table);
        } catch (const EExpressionError &e) {
            ADD_FAILURE() << text << ": " << e.what() << " at " << e.Position;
            continue;
        }
        // The negated comparison also catches NaN, which a plain "greater than" would let through.
        if (!(std::fabs(got - exact) <= tolerance) && ++failures <= 10)
            ADD_FAILURE() << text << " gave " << static_cast<double>(got) << ", off by "
                          << static_cast<double>(std::fabs(got - exact)) << " > "
                          << static_cast<double>(tolerance);
    }
    EXPECT_EQ(failures, 0);
}

TEST(ExpressionReference, FunctionsMatchOctave)
{
    const std::vector<std::string> lines = fixtureLines("octave_functions.txt");
    ASSERT_GE(lines.size(), 1000u);
    SymbolTable table;
    table.raiseUndefined = true;
    int failures = 0;
    for (const std::string &line : lines) {
        std::istringstream fields(line);
        std::string name;
        std::string argument;
        std::string value;
        fields >> name >> argument >> value;
        const double expected = number<double>(value);
        const std::string text = name + "(" + argument + ")";
        double got = 0;
        try {
            // The evaluator works in Float. The result is narrowed because the expected value is
            // only a double.
            got = static_cast<double>(EvaluateExpression(text, &table));
        } catch (const EExpressionError &e) {
            ADD_FAILURE() << text << ": " << e.what();
            continue;
        }
        // A few units in the last place of a double.
        const double ulp = std::nextafter(std::fabs(expected), HUGE_VAL) - std::fabs(expected);
        // For an expected value of 1 one unit is 2^-52, so about 8.9e-16 is allowed. For 0 it is
        // the smallest subnormal, which leaves practically no room.
        if (!(std::fabs(got - expected) <= 4 * ulp) && ++failures <= 10)
            ADD_FAILURE() << text << " gave " << got << ", Octave " << expected;
    }
    EXPECT_EQ(failures, 0);
}
