// Icon and cursor files: any bytes end in an exception of the diagram code
// or in a bitmap in one of the formats the loader promises; a bitmap that
// loaded is written again and read back.
#include "codecs/image/ico_loader.h"
#include "codecs/image/linear_bitmap.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

using namespace diagram;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    IcoLoader loader;
    LinearBitmap bitmap;
    IconOptions options;
    options.useFirstImage = false; // no dialog is installed: the first image
    try {
        loader.load(input, QStringLiteral("CUR"), bitmap, options);
    } catch (const Exception &) {
        return 0;
    }
    if (!bitmap.present
        || (bitmap.pixelFormat != LinearBitmap::Indexed8 && bitmap.pixelFormat != LinearBitmap::Bgr24))
        fuzzsupport::fail();
    try {
        LinearBitmap again;
        IconOptions back;
        loader.load(loader.save(QStringLiteral("CUR"), bitmap, options), QStringLiteral("CUR"), again, back);
        if (again.width != bitmap.width || again.height != bitmap.height)
            fuzzsupport::fail();
    } catch (const Exception &) {
        // too large for an icon, or empty
    }
    return 0;
}
