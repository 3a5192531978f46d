// Data dropped on the drop window: any bytes offered in the forms a drag
// carries (the editor's own format, RTF, links, text, pictures, a list of
// addresses) go into the buffer for each zone. None may crash, and every
// hand-over leaves the buffer to the receiver, which empties it.
#include <QGuiApplication>
#include <QMimeData>

#include "richtext/drop_window/drop_buffer.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {

const char *const Forms[] = {
    "application/x-zorvo-richview", "text/rtf", "text/x-moz-url", "_NETSCAPE_URL",
    "text/uri-list", "text/plain", "image/png", "image/bmp",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::ensureGuiApplication();
    if (size < 1)
        return 0;
    // First byte: which forms the drag offers (one bit each); the parts
    // after it are their contents in that order.
    const quint8 offered = data[0];
    const QList<QByteArray> parts = fuzzsupport::parts(data + 1, size - 1);
    QMimeData mime;
    int next = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(offered & (1 << bit)))
            continue;
        QByteArray content = next < parts.size() ? parts[next++] : QByteArray();
        if (bit == 4) {
            // Addresses only: the fuzzer must not make the buffer read this machine's files.
            content.replace("file:", "http:");
        }
        mime.setData(QString::fromLatin1(Forms[bit]), content);
    }
    for (int zone = 1; zone <= 3; ++zone) {
        DropBuffer buffer;
        buffer.setDropsFolder(QStringLiteral("/nonexistent/drops/"));
        buffer.setWeeklyPage(QStringLiteral("/nonexistent/drops/2026-1.html"));
        int handOvers = 0;
        buffer.handOver = [&](int z) {
            if (z != zone)
                fuzzsupport::fail();
            ++handOvers;
            buffer.document().clear();
        };
        DropBuffer::accepts(&mime);
        buffer.drop(&mime, zone);
        if (handOvers > 1)
            fuzzsupport::fail(); // only a file list hands over more than once
    }
    return 0;
}
