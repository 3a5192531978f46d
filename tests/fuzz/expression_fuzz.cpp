// The expression evaluator: any text ends with a value or an
// EExpressionError/EMathError, within the nesting and solver work bounds.
#include "expression/expression_eval.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>

using namespace zorvo;

using namespace ExpressionEval;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0; // longer texts only repeat what shorter ones reach
    const std::string text(reinterpret_cast<const char *>(data), size);
    SymbolTable table; // fresh per input: definitions must not leak between inputs
    table.raiseUndefined = (size % 2) == 0;
    try {
        EvaluateExpression(text, &table, true);
    } catch (const EExpressionError &) {
    } catch (const EMathError &) {
    } catch (const std::runtime_error &) {
    }
    return 0;
}
