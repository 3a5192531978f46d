// PCX files: any bytes end in an exception of the diagram code or in a
// bitmap that writes back and reads again to the same pixels.
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/pcx_loader.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/qt_stream_adapters.h"
#include "tests/fuzz/fuzz_support.h"

#include <QBuffer>

#include <cstring>

using namespace zorvo;

using namespace diagram;

// Loads the input, saves the resulting bitmap with the same loader and loads that copy, so reading
// and writing check each other. An exception is an accepted end only for the first load; once a
// bitmap has been read, one from saving or reloading it is a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = fuzzsupport::bytes(data, size);
    PcxLoader loader;
    LinearBitmap bitmap;
    try {
        MemBlockStream in(input.data(), int32_t(input.size()));
        loader.loadFromStream(in, QStringLiteral("PCX"), bitmap);
    } catch (const Exception &) {
        return 0;
    }
    if (!bitmap.present)
        fuzzsupport::fail();
    // Keeps a run quick: a bitmap of exactly 1048576 bytes still makes the round trip, a larger
    // one stops here.
    if (bitmap.size > (1 << 20))
        return 0;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    LinearBitmap again;
    try {
        DeviceFilterStream out(&buffer);
        loader.saveToStream(out, QStringLiteral("PCX"), bitmap);
        QByteArray written = buffer.data();
        MemBlockStream back(written.data(), int32_t(written.size()));
        loader.loadFromStream(back, QStringLiteral("PCX"), again);
    } catch (const Exception &) {
        fuzzsupport::fail();
    }
    // The sizes must be compared first, since the byte count given to memcmp holds for both maps
    // only when they are equal.
    if (again.size != bitmap.size || std::memcmp(again.map.get(), bitmap.map.get(), size_t(bitmap.size)) != 0)
        fuzzsupport::fail();
    return 0;
}
