// The include-file translator: the input is an include file, a byte 0x01 and
// its linker script. Every input ends with an output of bounded size.
#include "jal/inc_translator.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDateTime>

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzsupport::parts(data, size);
    IncTranslationInput in;
    in.incPath = QStringLiteral("/nonexistent/p16f877.inc");
    in.incLines = splitLines(decodeText(parts.value(0)));
    in.lkrLines = splitLines(decodeText(parts.value(1)));
    in.dateTime = QDateTime::fromSecsSinceEpoch(0);
    int messages = 0;
    IncTranslator translator([&messages](const QString &) { ++messages; });
    const QStringList out = translator.translate(in);
    // Output grows with the input (ports, registers, bits), never with the
    // value of a number in it.
    if (out.size() > 2000 + 40 * (in.incLines.size() + in.lkrLines.size()))
        fuzzsupport::fail();
    return 0;
}
