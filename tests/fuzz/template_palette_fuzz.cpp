// The template palette reader on every input: it reads a palette or fails
// with an exception and an empty sheet, never crashes; a palette it reads
// writes out and reads back to the same bytes.
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/model/template_sheet.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

using namespace diagram;

namespace {

QByteArray save(TemplateSheet &sheet)
{
    MemoryStream m;
    sheet.saveToStream(m);
    QByteArray out(m.getSize(), '\0');
    m.setPosition(0);
    m.Read(out.data(), int32_t(out.size()));
    return out;
}

bool load(TemplateSheet &sheet, QByteArray bytes)
{
    MemBlockStream s(bytes.data(), int32_t(bytes.size()));
    try {
        sheet.loadPalette(s);
    } catch (const Exception &) {
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TemplateSheet sheet;
    sheet.buildDefaultPalette();
    if (!load(sheet, fuzzsupport::bytes(data, size))) {
        if (sheet.Count != 0)
            fuzzsupport::fail();
        return 0;
    }
    const QByteArray first = save(sheet);
    TemplateSheet again;
    if (!load(again, first) || save(again) != first)
        fuzzsupport::fail();
    return 0;
}
