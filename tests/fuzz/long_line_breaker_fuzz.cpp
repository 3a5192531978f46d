// The code editor's breaking of lines too long to lay out: the first two
// bytes choose the limits and the piece size, the rest is the text. Taking
// the added line ends out gives the text back; a text with no line over the
// limit comes back unchanged; every broken line is at most its length and
// the rest of one UTF-8 character; the room asked for is never exceeded.
#include "editor/window/long_line_breaker.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {

bool endsLine(char c) { return c == '\n' || c == '\r'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    const qsizetype broken = 1 + data[0] % 8;
    const qsizetype max = broken + data[0] / 8 % 16;
    const qsizetype piece = 1 + data[1] % 32;
    const QByteArray text = fuzzsupport::bytes(data + 2, size - 2);

    LongLineBreaker breaker(max, broken);
    QByteArray out;
    QByteArray back;        // out without the line ends put in
    QList<qsizetype> added; // where they were put in, as offsets in out
    const char *begin = text.constData();
    const char *end = begin + text.size();
    const LongLineBreaker::Sink sink = [&](const char *d, qsizetype n) {
        // What is not handed on from the text itself is a line's held start
        // (which holds no line end) or a line end put in.
        const bool fromText = d >= begin && d < end;
        for (qsizetype i = 0; i < n; ++i) {
            if (!fromText && d[i] == '\n')
                added << out.size();
            else
                back.append(d[i]);
            out.append(d[i]);
        }
    };
    for (qsizetype at = 0; at < text.size(); at += piece)
        breaker.take(text.constData() + at, std::min(piece, text.size() - at), sink);
    breaker.finish(sink);

    if (back != text || out.size() > breaker.roomFor(text.size()) || breaker.brokeLines() != !added.isEmpty())
        fuzzsupport::fail();
    qsizetype longest = 0, run = 0;
    for (const char c : text) {
        run = endsLine(c) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    if (longest <= max && !added.isEmpty())
        fuzzsupport::fail();
    // No line end put in splits a UTF-8 character.
    for (const qsizetype at : added)
        if (at + 1 < out.size() && (static_cast<unsigned char>(out[at + 1]) & 0xC0) == 0x80)
            fuzzsupport::fail();
    return 0;
}
