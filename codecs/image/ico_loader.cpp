/*
 * Converts between bitmaps and icon or cursor files held in memory. A load parses all images,
 * settles on one, and turns it into a bitmap; a save builds a list of one image with colour bits
 * and a mask made from the transparent colour. The stream operations have no parameter for
 * options, so they take them from a per-thread pointer that IconOptionsScope sets and restores.
 * That scope must surround the call for the caller to get the hot spot and colour back.
 */
#include "codecs/image/ico_loader.h"

#include "codecs/image/bmp_loader.h"
#include "codecs/image/icon_file.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/abort_error.h"
#include "codecs/streams/stream_errors.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>

namespace zorvo {

namespace diagram {

namespace {

// Icon files are small; anything larger is not one.
constexpr qint64 MaxIconFile = 16 * 1024 * 1024;

// Points at the caller's object without owning it; null outside any scope.
thread_local IconOptions *currentOptions = nullptr;

IcoLoader::Chooser &chooser()
{
    // Built on first use, so setChooser() works even from another file's static initialiser.
    static IcoLoader::Chooser c;
    return c;
}

// False when there is no application object, so command-line use never asks for a dialog.
bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Palette entries are stored blue first, while the result has red in the lowest byte: bytes 10 20
// 30 (hex) become 0x102030, directly comparable with transparentColor.
uint32_t paletteColor(const LinearBitmap &bitmap, int index)
{
    const uint8_t *p = bitmap.palette.get() + index * 3;
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

// Mask rows run bottom-up and the leftmost pixel is the highest bit. In an image 32 high, x = 10
// of the top row is row 31, byte 1, bit 0x20.
void setAndBit(IconFileImage &image, int x, int rowFromTop)
{
    const int row = image.height - 1 - rowFromTop;
    image.andMask[size_t(row * image.andBytesPerLine + x / 8)] |= uint8_t(0x80 >> (x % 8));
}

// 16-bit grey and 32-bit pictures are written as what they show: 8-bit grey
// with a palette and 24-bit colour.
LinearBitmap writableCopy(const LinearBitmap &bitmap)
{
    LinearBitmap copy(bitmap);
    if (copy.pixelFormat == LinearBitmap::Grey16) {
        LinearBitmap grey;
        grey.create(copy.width, copy.height, LinearBitmap::Indexed8);
        std::memcpy(grey.palette.get(), greyPalette(), PaletteBytes);
        for (int y = 0; y < copy.height; ++y) {
            const uint8_t *src = copy.scanLine(y);
            uint8_t *dst = grey.scanLine(y);
            // The second byte of each sample is the high one, so 0xAB12 becomes 0xAB.
            for (int x = 0; x < copy.width; ++x)
                dst[x] = src[x * 2 + 1];
        }
        copy.takeOver(grey);
    } else if (copy.pixelFormat == LinearBitmap::Bgr32) {
        copy.setPixelFormat(LinearBitmap::Bgr24);
    }
    return copy;
}

// A cursor's directory entry holds its hot spot; an icon's holds the planes
// (1) and the bit count, which readers use to pick the image's depth.
void setDirectoryWords(IconFileImage &image, uint8_t kind, const IconOptions &options)
{
    if (kind == IconFileImageList::Cursor) {
        image.hotSpotX = options.hotSpotX;
        image.hotSpotY = options.hotSpotY;
    } else {
        image.hotSpotX = 1;
        image.hotSpotY = image.bitCount;
    }
}

} // namespace

bool IcoLoader::canLoad(const QString &ext) const
{
    return ext.compare(QLatin1String("ICO"), Qt::CaseInsensitive) == 0
           || ext.compare(QLatin1String("CUR"), Qt::CaseInsensitive) == 0;
}

bool IcoLoader::canSave(const QString &ext) const
{
    return canLoad(ext);
}

QString IcoLoader::loadFilter() const
{
    return QStringLiteral("Windows icon (*.ico)|*.ico|Windows cursor (*.cur)|*.cur");
}

void IcoLoader::setChooser(Chooser c)
{
    chooser() = std::move(c);
}

void IcoLoader::load(const QByteArray &data, const QString &ext, LinearBitmap &bitmap, IconOptions &options)
{
    IconFileImageList list;
    list.loadFromBytes(data);
    if (list.count() == 0)
        throw ELinearBitmap(QStringLiteral("No icons in file"));
    int chosen = 0;
    if (!options.useFirstImage && onGuiThread() && chooser()) {
        // The chooser works on a copy, so a cancelled dialog leaves the caller's colour as it was.
        uint32_t color = options.transparentColor;
        chosen = chooser()(list, color);
        if (chosen < 0 || chosen >= list.count())
            throw EAbort();
        options.transparentColor = color;
    }
    const IconFileImage &image = list[chosen];
    // In icon files these two words hold planes and bit count, so they are taken as a hot spot
    // only for cursors or when the caller's extension says CUR.
    if (list.kind == IconFileImageList::Cursor || ext.compare(QLatin1String("CUR"), Qt::CaseInsensitive) == 0) {
        options.hotSpotX = image.hotSpotX;
        options.hotSpotY = image.hotSpotY;
    }
    iconImageToBitmap(image, bitmap, options.transparentColor);
}

QByteArray IcoLoader::save(const QString &ext, const LinearBitmap &source, const IconOptions &options)
{
    if (!source.present)
        throw ELinearBitmap(QStringLiteral("Unsupported pixel format"));
    // The directory entry has one byte each for width and height, so 255 is the largest size
    // accepted.
    if (source.width >= 256 || source.height >= 256)
        throw Exception(QStringLiteral("Image is too large for icon"));
    const LinearBitmap bitmap = writableCopy(source);
    // Colours built from pixels have a zero top byte; without the mask, a value with other bits
    // there would match nothing.
    const uint32_t transparent = options.transparentColor & 0xFFFFFF;
    IconFileImageList list;
    // Any extension other than ICO, an empty one included, is saved as a cursor.
    list.kind = ext.compare(QLatin1String("ICO"), Qt::CaseInsensitive) == 0 ? IconFileImageList::Icon
                                                                            : IconFileImageList::Cursor;
    const int w = bitmap.width, h = bitmap.height;
    if (bitmap.pixelFormat == LinearBitmap::Bgr24) {
        IconFileImage &image = list.addImage(w, h, 24);
        for (int y = 0; y < h; ++y) {
            const uint8_t *src = bitmap.scanLine(y);
            // The file's rows run bottom-up, so the top row of a picture 32 high goes to row 31.
            uint8_t *dst = image.xorBits.data() + size_t(h - 1 - y) * size_t(image.xorBytesPerLine);
            std::memcpy(dst, src, size_t(w) * 3);
            for (int x = 0; x < w; ++x) {
                const uint32_t c = uint32_t(src[x * 3 + 2]) | uint32_t(src[x * 3 + 1]) << 8 | uint32_t(src[x * 3]) << 16;
                if (c == transparent) {
                    // Colour bits under the mask are combined with the screen by XOR; black leaves
                    // the background unchanged, while another value would show as inverted.
                    std::memset(dst + x * 3, 0, 3);
                    setAndBit(image, x, y);
                }
            }
        }
        setDirectoryWords(image, list.kind, options);
    } else {
        // Finds the highest palette index that is really shown. Transparent pixels do not count,
        // since they are masked: a picture using indices 0 to 12 plus a transparent 200 still fits
        // 4 bits.
        int highest = 1;
        for (int y = 0; y < h; ++y) {
            const uint8_t *src = bitmap.scanLine(y);
            for (int x = 0; x < w; ++x)
                if (src[x] > highest && paletteColor(bitmap, src[x]) != transparent)
                    highest = src[x];
        }
        const int bits = highest > 15 ? 8 : 4;
        IconFileImage &image = list.addImage(w, h, bits);
        for (int y = 0; y < h; ++y) {
            const uint8_t *src = bitmap.scanLine(y);
            uint8_t *dst = image.xorBits.data() + size_t(h - 1 - y) * size_t(image.xorBytesPerLine);
            for (int x = 0; x < w; ++x) {
                const bool masked = paletteColor(bitmap, src[x]) == transparent;
                if (masked)
                    setAndBit(image, x, y);
                if (bits == 8)
                    dst[x] = masked ? 0 : src[x];
                else if (!masked)
                    dst[x / 2] |= uint8_t((src[x] & 0x0F) << (x % 2 ? 0 : 4));
            }
        }
        for (int i = 0; i < image.paletteEntries(); ++i) {
            const uint32_t c = paletteColor(bitmap, i);
            image.palette[size_t(i)] = c == transparent ? 0 : c;
        }
        setDirectoryWords(image, list.kind, options);
    }
    return list.saveToBytes();
}

void IcoLoader::loadFromStream(BaseStream &stream, const QString &ext, LinearBitmap &bitmap)
{
    IconOptions defaults;
    // Without a scope the hot spot found by the load goes into the local defaults and is lost.
    IconOptions &options = currentOptions ? *currentOptions : defaults;
    load(readWholeStream(stream, MaxIconFile), ext, bitmap, options);
}

void IcoLoader::saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap)
{
    IconOptions defaults;
    writeWholeStream(stream, save(ext, bitmap, currentOptions ? *currentOptions : defaults));
}

// Remembers the outer scope's options so scopes can nest. Scopes must end in reverse order on the
// thread that made them, and options must outlive the scope.
IconOptionsScope::IconOptionsScope(IconOptions &options) : previous(currentOptions)
{
    currentOptions = &options;
}

IconOptionsScope::~IconOptionsScope()
{
    currentOptions = previous;
}

} // namespace diagram

} // namespace zorvo
