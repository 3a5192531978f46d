/*
 * Checks integer conversion and division helpers against tables of inputs and expected results,
 * printing the operands when a row fails. Rounding and truncation are tried on halves, fractions,
 * NaN and doubles beyond 64 bits. Quotient and remainder are tested on the same pairs, so that q *
 * b + r gives a back. The cases share no state.
 */
#include "platform/delphi_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace zorvo;

TEST(DelphiRound, HalfGoesToEvenNeighbour)
{
    // 1e15 + 0.5 is exact in a double, so it is a true tie and goes down to the even neighbour.
    const struct { double in; qint64 out; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {2.4999, 2}, {2.5001, 3}, {-2.5001, -3}, {1e15 + 0.5, 1000000000000000}, {0.0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(delphi::Round(c.in), c.out) << c.in;
}

TEST(DelphiRound, NonFiniteAndHugeValuesDoNotInvokeUndefinedConversions)
{
    // Casting such doubles to an integer is undefined in C++, hence fixed results: 0 for NaN, the
    // nearer 64-bit limit otherwise.
    EXPECT_EQ(delphi::Round(std::nan("")), 0);
    EXPECT_EQ(delphi::Round(1e300), std::numeric_limits<qint64>::max());
    EXPECT_EQ(delphi::Trunc(-1e300), std::numeric_limits<qint64>::min());
}

TEST(DelphiTrunc, DropsFractionTowardZero)
{
    EXPECT_EQ(delphi::Trunc(2.9), 2);
    EXPECT_EQ(delphi::Trunc(-2.9), -2);
    EXPECT_EQ(delphi::Trunc(-0.1), 0);
}

TEST(DelphiDivMod, TruncateTowardZeroWithDividendSign)
{
    // The minimum divided by -1 would be 2147483648, one past the int maximum: the quotient wraps
    // to the minimum.
    const struct { int a, b, q, r; } cases[] = {
        {7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {6, 3, 2, 0},
        {std::numeric_limits<int>::min(), -1, std::numeric_limits<int>::min(), 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(delphi::div(c.a, c.b), c.q) << c.a << " div " << c.b;
        EXPECT_EQ(delphi::Mod(c.a, c.b), c.r) << c.a << " mod " << c.b;
    }
    EXPECT_EQ(delphi::div(qint64(-9000000000), qint64(2)), -4500000000);
    EXPECT_THROW(delphi::div(1, 0), std::domain_error);
    EXPECT_THROW(delphi::Mod(1, 0), std::domain_error);
}

TEST(DelphiMulDiv, SixtyFourBitIntermediateAndRoundingAwayFromZero)
{
    // Unlike Round, ties leave zero: 5 * 1 / 2 = 2.5 gives 3.
    const struct { int a, b, c, out; } cases[] = {
        {100000, 100000, 1000, 10000000}, // product overflows 32 bits
        {5, 1, 2, 3}, {-5, 1, 2, -3}, {5, -1, 2, -3}, {-5, -1, 2, 3}, {5, 1, -2, -3},
        {7, 1, 3, 2}, {8, 1, 3, 3}, {-7, 1, 3, -2},
        {96, 120, 96, 120},
        {1, 1, 0, -1},                           // division by zero
        {65536, 65536, 1, -1},                   // result too big
        {std::numeric_limits<int>::max(), 2, 2, std::numeric_limits<int>::max()},
        {std::numeric_limits<int>::min(), 1, 1, -1}, // the minimum counts as overflow
    };
    for (const auto &c : cases)
        EXPECT_EQ(delphi::mulDiv(c.a, c.b, c.c), c.out) << c.a << "*" << c.b << "/" << c.c;
}
