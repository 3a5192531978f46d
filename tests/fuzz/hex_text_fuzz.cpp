// The hex editor's readers of typed text and stored settings: hex pairs, Go
// To entries, offset formats and property lists. Any text gives a bounded
// result: a Go To target inside the data, at most one byte per two
// characters, settings within their ranges; and a search over a document
// built from the input agrees with QByteArray::indexOf.
#include "tests/fuzz/fuzz_support.h"
#include "tools/hex/hex_document.h"
#include "tools/hex/hex_text.h"
#include "tools/hex/hex_view_settings.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const QString text = fuzzsupport::text(data, size);
    const QStringList lines = fuzzsupport::lines(data, size);

    if (hexTextToBytes(text, size % 2).size() > text.size() / 2)
        fuzzsupport::fail();
    isHexText(text);
    for (const QString &line : lines) {
        qint64 target = -1;
        const qint64 dataSize = qint64(size) * 1000;
        if (gotoTarget(line, qint64(size), dataSize, target) && (target < 0 || (dataSize > 0 && target >= dataSize)))
            fuzzsupport::fail();
        OffsetFormat f;
        if (f.parse(line))
            f.text(qint64(size) * 977, dataSize, size % 3 == 0);
    }
    HexViewSettings s;
    s.applyPropertyList(lines);
    if (s.bytesPerRow < 4 || s.bytesPerRow > 20 || (s.bytesPerColumn != 1 && s.bytesPerColumn != 2 && s.bytesPerColumn != 4))
        fuzzsupport::fail();
    HexViewSettings t;
    t.applyPropertyList(s.propertyList());
    if (t.propertyList() != s.propertyList())
        fuzzsupport::fail();

    // The input's first bytes as a pattern, searched over the input after an edit.
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    if (size >= 4) {
        HexDocument doc;
        const qsizetype half = bytes.size() / 2;
        doc.insert(0, bytes.mid(half));
        doc.insert(0, bytes.left(half));
        const QByteArray pattern = bytes.left(1 + data[0] % 4);
        const qint64 from = data[1] % size;
        if (doc.find(pattern, from, doc.size() - 1, false) != bytes.indexOf(pattern, from))
            fuzzsupport::fail();
    }
    return 0;
}
