#pragma once
// Banker's rounding (delphi::Round) for pixel and layout values held in an int.
#include "platform/delphi_math.h"

namespace zorvo {

namespace delphi {
inline int roundInt(double value) { return int(Round(value)); }
} // namespace delphi

} // namespace zorvo
