// Metafiles: any bytes are refused with an exception of the diagram code or
// walk as a metafile whose every record lies inside the data; those are drawn.
// Drawing text needs the fonts of a GUI application (offscreen).
#include <QGuiApplication>

#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile.h"
#include "codecs/image/wmf_loader.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

using namespace diagram;

// Once text was drawn, the font cache holds fontconfig's patterns of the
// fallback fonts for the life of the process; the leak check at exit finds
// them after the cache's own storage has gone.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::ensureGuiApplication();
    const QByteArray input = fuzzsupport::bytes(data, size);
    Metafile metafile;
    try {
        metafile = Metafile::fromBytes(input);
    } catch (const Exception &) {
        return 0;
    }
    if (metafile.isEmpty() || metafile.bytes().size() > input.size() + 22)
        fuzzsupport::fail();
    // Small pictures only: the size comes from the header.
    if (metafile.pixelSize().width() * qint64(metafile.pixelSize().height()) > 1 << 20)
        return 0;
    LinearBitmap bitmap;
    metafileToBitmap(metafile, bitmap);
    if (!bitmap.present)
        fuzzsupport::fail();
    return 0;
}
