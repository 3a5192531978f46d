#pragma once
// Registration of the built-in macro generators, one function per family.
#include "jal/macros/macro_expander.h"

void registerArithmeticMacros(MacroRegistry &registry);

// Registers every built-in family once.
void registerBuiltinMacros();
