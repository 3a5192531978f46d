// The BZC pre-processor: any source ends with output lines and messages,
// one output line per source line at most plus what menus and arrays add.
#include "jal/bzc_preprocessor.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList source = fuzzsupport::lines(data, size);
    BzcPreprocessor pre(QStringLiteral("/nonexistent"));
    int offset = 0;
    pre.process(QStringLiteral("/nonexistent/source.bzc"), source, offset);
    if (pre.output().size() != qsizetype(pre.outputSources().size()))
        fuzzsupport::fail();
    return 0;
}
