#pragma once
// Integer and rounding arithmetic with the semantics the stored data and the
// layout calculations were made with: banker's rounding, truncating integer
// division, and the 64-bit mulDiv of the Windows API.
#include <QtGlobal>

namespace zorvo {

namespace delphi {

// Rounds to the nearest integer; an exact half goes to the even neighbour
// (Round(2.5) = 2, Round(3.5) = 4, Round(-2.5) = -2). NaN gives 0; values
// beyond the 64-bit range are clamped to it.
qint64 Round(double value);

// Drops the fraction (toward zero). NaN gives 0; out-of-range values clamp.
qint64 Trunc(double value);

// Integer division and remainder truncating toward zero; the remainder has
// the sign of the dividend (-7 div 2 = -3, -7 mod 2 = -1). A zero divisor
// throws std::domain_error("Division by zero"); the one overflowing case
// (minimum value div -1) wraps like the 32/64-bit machine division would.
int div(int a, int b);
int Mod(int a, int b);
qint64 div(qint64 a, qint64 b);
qint64 Mod(qint64 a, qint64 b);

// number * numerator / denominator with a 64-bit intermediate; the result is
// rounded half away from zero. Returns -1 when the denominator is 0 or the
// result does not fit in 32 bits.
int mulDiv(int number, int numerator, int denominator);

} // namespace delphi

} // namespace zorvo
