// The diagram file reader on every input: it either reads a document or
// fails with an exception, never crashes; a document it reads writes out
// and reads back to the same bytes; a failed read leaves the document it
// was reading into as it was.
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/model/object_list.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

using namespace diagram;

namespace {

QByteArray save(DiagramDocument &doc)
{
    MemoryStream m;
    doc.saveToStream(m);
    QByteArray out(m.getSize(), '\0');
    m.setPosition(0);
    m.Read(out.data(), int32_t(out.size()));
    return out;
}

bool load(DiagramDocument &doc, QByteArray bytes)
{
    MemBlockStream s(bytes.data(), int32_t(bytes.size()));
    try {
        doc.loadFromStream(s);
    } catch (const Exception &) {
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray empty = [] {
        DiagramDocument doc;
        doc.reset();
        return save(doc);
    }();
    DiagramDocument doc;
    doc.reset();
    if (!load(doc, fuzzsupport::bytes(data, size))) {
        if (save(doc) != empty)
            fuzzsupport::fail();
        return 0;
    }
    const QByteArray first = save(doc);
    DiagramDocument again;
    if (!load(again, first) || save(again) != first)
        fuzzsupport::fail();
    return 0;
}
