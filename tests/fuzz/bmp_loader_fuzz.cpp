// BMP files: any bytes end in an exception of the diagram code or in a
// bitmap in one of the formats the loader promises.
#include "codecs/image/bmp_loader.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/mem_stream.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

using namespace diagram;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = fuzzsupport::bytes(data, size);
    BmpLoader loader;
    LinearBitmap bitmap;
    try {
        MemBlockStream in(input.data(), int32_t(input.size()));
        loader.loadFromStream(in, QStringLiteral("BMP"), bitmap);
    } catch (const Exception &) {
        return 0;
    }
    if (!bitmap.present
        || (bitmap.pixelFormat != LinearBitmap::Indexed8 && bitmap.pixelFormat != LinearBitmap::Bgr24))
        fuzzsupport::fail();
    return 0;
}
