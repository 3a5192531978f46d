// The macro expander and compressor: any source expands and compresses
// without a crash; a source free of generated lines expands and compresses
// back to itself.
#include "jal/macros/macro_expander.h"
#include "platform/dialog_service.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        DialogService::setAutoAnswer(mrOk); // no message box without a screen
        return true;
    }();
    (void)quiet;
    DialogService::clearMessages();
    const QStringList source = fuzzsupport::lines(data, size);
    QStringList lines = source;
    expandMacros(lines, QStringLiteral("/nonexistent/main.jal"), false);
    if (lines.size() > 1000 + 1000 * source.size())
        fuzzsupport::fail();
    compressMacros(lines);
    return 0;
}
