// Device-independent bitmaps as the clipboard hands them over: any bytes end
// in an exception of the diagram code or in a bitmap, never in a read
// outside the block.
#include "codecs/image/linear_bitmap.h"
#include "tests/fuzz/fuzz_support.h"


using namespace zorvo;

using namespace diagram;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that the sanitizer sees every byte read past it.
    QByteArray input = fuzzsupport::bytes(data, size);
    LinearBitmap bitmap;
    try {
        bitmap.loadFromDib(reinterpret_cast<const uint8_t *>(input.constData()), input.size());
    } catch (const Exception &) {
        return 0;
    }
    if (!bitmap.present)
        fuzzsupport::fail();
    return 0;
}
