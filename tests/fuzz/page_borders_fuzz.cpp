// The code-page border viewer's reading of an assembler listing.
#include "jal/code_pages/page_borders.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = fuzzsupport::lines(data, size);
    const PageBorderView view = loadPageBorders(lines);
    qsizetype shown = 0;
    for (const QStringList &b : view.borders)
        shown += b.size();
    // Each line is shown once at most, on one border.
    if (shown > lines.size() || view.lastBorder < 1 || view.lastBorder > lines.size() + 1)
        fuzzsupport::fail();
    return 0;
}
