// Number pictures as the edit fields show their values.
#include "expression/number_format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zorvo;

using NumberFormat::FormatFloat;

// Runs a table of number pictures through FormatFloat and compares the text, with EXPECT_EQ so
// that one failing row does not hide the rows after it. The rows pin rounding of halves away from
// zero, optional and forced digits, grouping, exponents, sections by sign, quoted literals, the
// empty picture and the words for infinity and NaN.
TEST(NumberFormat, Pictures)
{
    struct Case {
        const char *format;
        long double value;
        const char *expected;
    };
    // Rounding can carry into the exponent: 9.99e-7 with one decimal rounds 9.99 to 10.0, which is
    // shown as 1.0 with the exponent raised to -6. A value that rounds to zero loses its sign, so
    // -0.001 gives "0".
    const Case cases[] = {
        {"0.##", 0, "0"},
        {"0.##", 1.5, "1.5"},
        {"0.##", 2, "2"},
        {"0.##", 2.345, "2.35"},
        {"0.##", 0.125, "0.13"},
        {"0.##", -0.001, "0"},
        {"0.##", -3.14159, "-3.14"},
        {"0.##", 99.999, "100"},
        {"0.##", 1e20, "100000000000000000000"},
        {"0.##", 64, "64"},
        {"0.00", 1, "1.00"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"000", 7, "007"},
        {"#.##", 0.5, ".5"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", 999, "999"},
        {"0.########", 1e-10, "0"},
        {"0.########", 3.14159265358979, "3.14159265"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E-00", 0.00012345, "1.23E-04"},
        {"0.00E-00", 12345, "1.23E04"},
        {"0.0E+0", 0, "0.0E+0"},
        {"0.0e+000", 9.99e-7, "1.0e-006"},
        {"0;(0);zero", -5, "(5)"},
        {"0;(0);zero", 0, "zero"},
        {"0;(0);zero", 5, "5"},
        {"'x='0.0", 2, "x=2.0"},
        {"0.0 \"mm\"", 2.25, "2.3 mm"},
        {"", 1.5, "1.5"},
        {"", 1e-5, "1E-5"},
        {"0.##", std::numeric_limits<long double>::infinity(), "INF"},
        {"0.##", -std::numeric_limits<long double>::infinity(), "-INF"},
        {"0.##", std::numeric_limits<long double>::quiet_NaN(), "NAN"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected)
            << "format " << c.format << " value " << static_cast<double>(c.value);
}
