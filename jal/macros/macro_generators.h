#pragma once
// Registration of the built-in macro generators, one function per family,
// and the small helpers they share.
#include "jal/macros/macro_expander.h"

namespace zorvo {

void registerArithmeticMacros(MacroRegistry &registry); // byteN_*
void registerTextMacros(MacroRegistry &registry);       // lcd, strings, tables, const, sine
void registerStateMachineMacros(MacroRegistry &registry);
void registerDebugMacros(MacroRegistry &registry);      // break and tuning blocks
void registerBoardMacros(MacroRegistry &registry);      // KVB, Dwarf, io_pin
void registerTimerMacros(MacroRegistry &registry);      // tmr0, stepper, I2C

// Registers every built-in family once.
void registerBuiltinMacros();

namespace macrogen {

// Throws MacroError when the call has fewer than n arguments.
void needArgs(const MacroCall &call, int n);
// Two (or more) upper-case hexadecimal digits.
QString hex2(quint32 value);
// Round half to even, as the numbers in generated tables are rounded.
qint64 roundEven(double value);
// Values joined by "," with a line break after every tenth one.
QString joinTable(const QList<qint64> &values);

} // namespace macrogen

} // namespace zorvo
