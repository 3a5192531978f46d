// The search of the multi-file search: the input is the search text (after a
// first byte of options) up to the first byte 0x01, then a file's bytes. The
// byte-wise search must give exactly the hits of the line-by-line search of
// the decoded text, each with a line and column inside the text.
#include "editor/search/text_matcher.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool caseSensitive = data[0] & 1;
    const bool wholeWords = data[0] & 2;
    const QByteArray rest = fuzzsupport::bytes(data + 1, size - 1);
    const qsizetype cut = rest.indexOf('\x01');
    if (cut < 0)
        return 0;
    const TextMatcher matcher(decodeText(rest.left(cut)), caseSensitive, wholeWords);
    const QByteArray file = rest.mid(cut + 1);
    const QList<LineHit> fast = matcher.searchBytes(file, 1000);
    const QList<LineHit> slow = matcher.searchDecoded(file, 1000);
    if (fast.size() != slow.size())
        fuzzsupport::fail();
    const QStringList lines = splitLines(decodeText(file));
    int lastLine = 0;
    for (qsizetype i = 0; i < fast.size(); ++i) {
        const LineHit &a = fast[i];
        const LineHit &b = slow[i];
        if (a.line != b.line || a.column != b.column || a.text != b.text)
            fuzzsupport::fail();
        if (a.line <= lastLine || a.line > lines.size() || a.column < 1 || a.column > lines[a.line - 1].size())
            fuzzsupport::fail();
        lastLine = a.line;
    }
    return 0;
}
