#include "jal/macros/macro_generators.h"

void registerBuiltinMacros()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    MacroRegistry &r = MacroRegistry::instance();
    registerArithmeticMacros(r);
}
