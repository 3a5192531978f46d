#pragma once
// Number pictures of the kind "0.##", "#,##0.00", "0.000E+00" and
// "pos;neg;zero", as the edit fields and dialogs show their values.
//
//   0       a digit, or 0 where the number has none
//   #       a digit where the number has one
//   .       the decimal point (shown only when decimals follow)
//   ,       thousands separators in the integer part
//   E+ E- e+ e-  scientific notation; the zeros after it give the exponent's
//           minimum width ("E+" always shows the sign, "E-" only a minus)
//   '..' ".."  literal text; any other character is copied
//   ;       separates the sections for positive, negative and zero values
//
// The value is rounded to 18 significant digits and then, half away from
// zero, to the decimals the picture allows. The decimal point is always "."
// and the separator ",", whatever the user's locale. An empty picture gives
// the general 15-digit form. Infinities and NaN give "INF", "-INF", "NAN".
#include <string>
#include <string_view>

namespace zorvo {

namespace NumberFormat {

std::string FormatFloat(std::string_view format, long double value);

} // namespace NumberFormat

} // namespace zorvo
