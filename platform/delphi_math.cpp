#include "platform/delphi_math.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace zorvo {

namespace delphi {

namespace {

qint64 clampToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (v >= limit)
        return std::numeric_limits<qint64>::max();
    if (v < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(v);
}

// Integer division truncating toward zero. The quotient MIN / -1 does not
// fit and is computed in unsigned arithmetic, where it wraps back to MIN.
template <class Int>
Int truncatingDiv(Int a, Int b)
{
    using UInt = std::make_unsigned_t<Int>;
    if (b == 0)
        throw std::domain_error("Division by zero");
    if (b == -1)
        return static_cast<Int>(UInt(0) - static_cast<UInt>(a));
    return a / b;
}

template <class Int>
Int truncatingMod(Int a, Int b)
{
    if (b == 0)
        throw std::domain_error("Division by zero");
    if (b == -1)
        return 0;
    return a % b;
}

} // namespace

qint64 Round(double value)
{
    if (std::isnan(value))
        return 0;
    // The default floating-point environment rounds to nearest-even; make it
    // explicit so a changed rounding mode elsewhere cannot leak in.
    const int saved = std::fegetround();
    if (saved != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    if (saved != FE_TONEAREST)
        std::fesetround(saved);
    return clampToInt64(r);
}

qint64 Trunc(double value)
{
    return clampToInt64(std::trunc(value));
}

int div(int a, int b)
{
    return truncatingDiv(a, b);
}

int Mod(int a, int b)
{
    return truncatingMod(a, b);
}

qint64 div(qint64 a, qint64 b)
{
    return truncatingDiv(a, b);
}

qint64 Mod(qint64 a, qint64 b)
{
    return truncatingMod(a, b);
}

int mulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const qint64 product = static_cast<qint64>(number) * numerator; // cannot overflow
    // Work on magnitudes so the half step rounds away from zero on both sides.
    const bool negative = (product < 0) != (denominator < 0);
    const quint64 p = product < 0 ? 0ull - static_cast<quint64>(product) : static_cast<quint64>(product);
    const quint64 d = denominator < 0 ? 0ull - static_cast<quint64>(static_cast<qint64>(denominator))
                                      : static_cast<quint64>(denominator);
    const quint64 q = (p + d / 2) / d;
    if (negative) {
        // The minimum int counts as overflow too, as in the Windows function.
        if (q > 2147483647ull)
            return -1;
        return static_cast<int>(-static_cast<qint64>(q));
    }
    if (q > 2147483647ull)
        return -1;
    return static_cast<int>(q);
}

} // namespace delphi

} // namespace zorvo
