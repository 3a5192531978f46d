/*
 * Keeps a picture in memory as one block of pixel rows, top row first, with colours stored blue,
 * green, red and a 256-entry palette beside it for Indexed8. Pixels come in from a loader picked
 * by file extension, from a raw DIB, from a QImage or the clipboard, or from separate colour
 * planes, and go out through a saver, a QImage or a painter. The present flag decides whether
 * block and size fields count as a picture, so create lowers it while it swaps blocks. Resizing
 * and format conversion replace the block and then bring bytesPerLine and size into line with it.
 * Byte counts pass through checkedBitmapSize before a block is requested.
 */
#include "codecs/image/linear_bitmap.h"

#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/bmp_loader.h"
#include "platform/small_helpers.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zorvo {

namespace diagram {

namespace {

// Zero stands for a format that has no pixel storage; create relies on it to reject such formats.
int pixelSizeOf(LinearBitmap::PixelFormat format)
{
    switch (format) {
    case LinearBitmap::Indexed8:
        return 1;
    case LinearBitmap::Grey16:
        return 2;
    case LinearBitmap::Bgr24:
        return 3;
    case LinearBitmap::Bgr32:
        return 4;
    default:
        return 0;
    }
}

[[noreturn]] void unsupportedPixelFormat()
{
    throw ELinearBitmap(QStringLiteral("Unsupported pixel format"));
}

[[noreturn]] void badDibData()
{
    throw ELinearBitmap(QStringLiteral("Error in bitmap data"));
}

// Entry i is the grey (i, i, i), so under this palette an index is its own grey level.
struct GreyPaletteTable
{
    uint8_t bytes[PaletteBytes];
    GreyPaletteTable()
    {
        for (int i = 0; i < 256; ++i)
            bytes[3 * i] = bytes[3 * i + 1] = bytes[3 * i + 2] = uint8_t(i);
    }
};

// Expects red in the lowest byte, then green, then blue. The weights add up to 6 and the added 3
// rounds to the nearest level: white gives (1530 + 3) / 6 = 255, pure red (510 + 3) / 6 = 85.
uint8_t greyLevel(uint32_t color)
{
    const uint32_t red = color & 0xFF;
    const uint32_t green = (color >> 8) & 0xFF;
    const uint32_t blue = (color >> 16) & 0xFF;
    return uint8_t((2 * red + 3 * green + blue + 3) / 6);
}

// Takes the bytes from any address, aligned or not, and gives the same value on every host byte
// order.
uint32_t readLe32(const uint8_t *p)
{
    return qFromLittleEndian<quint32>(p);
}

uint16_t readLe16(const uint8_t *p)
{
    return qFromLittleEndian<quint16>(p);
}

} // namespace

const uint8_t *greyPalette()
{
    // Built on the first call and kept until the program ends, so callers may hold the pointer and
    // must not free it.
    static const GreyPaletteTable table;
    return table.bytes;
}

// Returns the byte count of tightly packed rows, or throws. For example, 1000 x 10 pixels of 3
// bytes give 30000. The row length is tested before the full product, and the narrowing at the end
// relies on MaxBitmapBytes fitting into 32 signed bits.
int32_t checkedBitmapSize(int64_t width, int64_t height, int pixelSize)
{
    if (width <= 0 || height <= 0 || pixelSize <= 0)
        throw ELinearBitmap(QStringLiteral("Invalid bitmap size"));
    // Both factors are below 2^32 here, so the product cannot wrap in 64 bits
    // before it is compared.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width * pixelSize > MaxBitmapBytes
        || width * pixelSize * height > MaxBitmapBytes)
        throw ELinearBitmap(QStringLiteral("Invalid bitmap size"));
    return int32_t(width * pixelSize * height);
}

// Spreads count levels evenly from black to white: 4 entries become 0, 85, 170, 255, and 16
// entries go up in steps of 17. A count of one is handled apart because the divisor count - 1
// would be zero. Entries beyond count are left as they were.
void fillGreyPalette(uint8_t *palette, int count)
{
    if (count <= 1) {
        if (count == 1)
            palette[0] = palette[1] = palette[2] = 0;
        return;
    }
    count = std::min(count, 256);
    for (int i = 0; i < count; ++i) {
        const uint8_t level = uint8_t(i * 255 / (count - 1));
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = level;
    }
}

// Exchanges the first and third byte of each entry, turning blue-first into red-first or back; a
// second call restores the palette.
void swapPaletteOrder(uint8_t *palette)
{
    for (int i = 0; i < 256; ++i)
        std::swap(palette[3 * i], palette[3 * i + 2]);
}

LinearBitmap::LinearBitmap() = default;

LinearBitmap::LinearBitmap(const LinearBitmap &source) : AssignObject()
{
    assignFrom(source);
}

LinearBitmap &LinearBitmap::operator=(const LinearBitmap &source)
{
    if (this != &source)
        assignFrom(source);
    return *this;
}

LinearBitmap::~LinearBitmap() = default;

// Frees the old block before requesting the new one, so the two never take up memory together; if
// the request throws, map stays null. One zero byte follows the pixels and is not counted in size.
// The caller has to update the size fields.
void LinearBitmap::allocate(int64_t bytes)
{
    map.reset();
    map.reset(new uint8_t[size_t(bytes) + 1]);
    map[size_t(bytes)] = 0;
}

// Gives the bitmap a new shape with uninitialised pixels. If the shape and format already match,
// it returns at once and the old pixels and palette stay, so a caller that needs a blank picture
// must fill it. A bad format or size throws before anything has changed. Gamma and the
// transparency fields are not touched.
void LinearBitmap::create(int newWidth, int newHeight, PixelFormat format)
{
    if (present && newWidth == width && newHeight == height && format == pixelFormat)
        return;
    const int newPixelSize = pixelSizeOf(format);
    if (newPixelSize == 0)
        unsupportedPixelFormat();
    const int32_t newSize = checkedBitmapSize(newWidth, newHeight, newPixelSize);
    // From here to the end there is no valid picture. Should allocate throw, present stays false,
    // and a later call with the same shape cannot take the early return with a null block.
    map.reset();
    present = false;
    allocate(newSize);
    width = newWidth;
    height = newHeight;
    pixelFormat = format;
    pixelSize = newPixelSize;
    bytesPerLine = newWidth * newPixelSize;
    size = newSize;
    // A palette that is already there survives a change of size; a new one starts all black.
    // Loaders of indexed data therefore have to write their own entries.
    if (format == Indexed8) {
        if (!palette) {
            palette.reset(new uint8_t[PaletteBytes]);
            std::memset(palette.get(), 0, PaletteBytes);
        }
    } else {
        palette.reset();
    }
    present = true;
}

void LinearBitmap::clear()
{
    map.reset();
    palette.reset();
    present = false;
    width = height = size = pixelSize = bytesPerLine = 0;
    pixelFormat = NoImage;
    gamma = 0;
    transparentColor = -1;
    transparentKind = -1;
    sourceBitDepth = 0;
}

// Packs the rows so that code can walk the pixels with one running index. A Bgr24 row of 5 pixels
// held in 16 bytes shrinks to 15. The packed copy is finished before the old block is dropped, so
// a failed allocation leaves the picture as it was.
void LinearBitmap::removePadding()
{
    if (!present || bytesPerLine == width * pixelSize)
        return;
    const int32_t packedLine = width * pixelSize;
    const int32_t packedSize = checkedBitmapSize(width, height, pixelSize);
    std::unique_ptr<uint8_t[]> packed(new uint8_t[size_t(packedSize) + 1]);
    packed[size_t(packedSize)] = 0;
    for (int row = 0; row < height; ++row)
        std::memcpy(packed.get() + qint64(row) * packedLine, scanLine(row), size_t(packedLine));
    map = std::move(packed);
    bytesPerLine = packedLine;
    size = packedSize;
}

// Moves the block and palette across without copying pixels. The test for the same object must
// come first, since clear would otherwise destroy the very picture being moved.
void LinearBitmap::takeOver(LinearBitmap &source)
{
    if (&source == this)
        return;
    clear();
    width = source.width;
    height = source.height;
    pixelFormat = source.pixelFormat;
    pixelSize = source.pixelSize;
    bytesPerLine = source.bytesPerLine;
    size = source.size;
    present = source.present;
    map = std::move(source.map);
    palette = std::move(source.palette);
    gamma = source.gamma;
    transparentColor = source.transparentColor;
    transparentKind = source.transparentKind;
    sourceBitDepth = source.sourceBitDepth;
    // The source keeps its old width, height and format but has lost its block. Without this,
    // create with the same shape would return early and leave it with a null map.
    source.present = false;
}

void LinearBitmap::fillBytes(uint8_t value)
{
    if (present)
        std::memset(map.get(), value, size_t(size));
}

// Takes a colour with red in the lowest byte: 0x0000FF is stored in Bgr24 as the bytes 0, 0, 255.
// The other formats get the grey level of the colour in each byte, so pure red (85, or 0x55) makes
// a Grey16 pixel 0x5555. In Indexed8 that level is used as the index, which shows as this grey
// under the grey palette.
void LinearBitmap::fill(uint32_t color)
{
    if (!present)
        return;
    if (color == 0) {
        std::memset(map.get(), 0, size_t(size));
        return;
    }
    if (pixelFormat == Bgr24) {
        const uint8_t bgr[3] = {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)};
        const qint64 pixels = qint64(width) * height;
        uint8_t *p = map.get();
        for (qint64 i = 0; i < pixels; ++i, p += 3) {
            p[0] = bgr[0];
            p[1] = bgr[1];
            p[2] = bgr[2];
        }
        return;
    }
    std::memset(map.get(), greyLevel(color), size_t(size));
}

// Indexed8 counts as grey only if the palette equals the grey palette byte for byte; the same
// greys in another order do not pass. Bgr24 stops at the first coloured pixel, so a truly grey
// picture costs a full scan.
bool LinearBitmap::isGreyscale() const
{
    if (!present)
        return false;
    switch (pixelFormat) {
    case Indexed8:
        return std::memcmp(palette.get(), greyPalette(), PaletteBytes) == 0;
    case Grey16:
        return true;
    case Bgr24: {
        const qint64 pixels = qint64(width) * height;
        const uint8_t *p = map.get();
        for (qint64 i = 0; i < pixels; ++i, p += 3) {
            if (p[0] != p[1] || p[1] != p[2])
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Changes the canvas without scaling: old pixel (x, y) moves to (x + xOffset, y + yOffset), what
// falls outside is cut off and uncovered area gets fillColor. An empty new size clears the bitmap;
// with no picture yet, an Indexed8 one with the grey palette is made.
void LinearBitmap::setSize(int newWidth, int newHeight, int xOffset, int yOffset, uint32_t fillColor)
{
    if (newWidth <= 0 || newHeight <= 0) {
        clear();
        return;
    }
    if (!present) {
        create(newWidth, newHeight, Indexed8);
        std::memcpy(palette.get(), greyPalette(), PaletteBytes);
        fill(fillColor);
        return;
    }
    if (newWidth == width && newHeight == height && xOffset == 0 && yOffset == 0)
        return;
    const int32_t newSize = checkedBitmapSize(newWidth, newHeight, pixelSize);
    // The old block is moved aside because allocate frees whatever map holds. The size fields are
    // still the old ones at this point, so handing the block back on failure restores the whole
    // picture.
    std::unique_ptr<uint8_t[]> oldMap = std::move(map);
    const int32_t oldLine = bytesPerLine;
    const int32_t oldWidth = width;
    const int32_t oldHeight = height;
    try {
        allocate(newSize);
    } catch (...) {
        map = std::move(oldMap);
        throw;
    }
    bytesPerLine = newWidth * pixelSize;
    size = newSize;
    width = newWidth;
    height = newHeight;
    // Must follow the field updates, because fill works from width, height and size.
    fill(fillColor);

    // Columns of the old image that land inside the new one.
    const qint64 firstOldX = std::max<qint64>(0, -qint64(xOffset));
    // Going from width 10 to 6 with xOffset -2, the first old column is 2 and the end is min(10, 6
    // + 2) = 8, so columns 2 to 7 land on 0 to 5.
    const qint64 lastOldX = std::min<qint64>(oldWidth, qint64(newWidth) - xOffset); // exclusive
    // Without overlap the difference below would be zero or negative, and a negative one would
    // turn into a huge size_t. Rows need no such test, since their loop just does not run.
    if (lastOldX <= firstOldX)
        return;
    const qint64 firstOldY = std::max<qint64>(0, -qint64(yOffset));
    const qint64 lastOldY = std::min<qint64>(oldHeight, qint64(newHeight) - yOffset);
    const size_t runBytes = size_t(lastOldX - firstOldX) * size_t(pixelSize);
    for (qint64 y = firstOldY; y < lastOldY; ++y) {
        // The old block is stepped with its own row length, which may include padding; the new one
        // is packed.
        const uint8_t *from = oldMap.get() + y * oldLine + firstOldX * pixelSize;
        uint8_t *to = map.get() + (y + yOffset) * bytesPerLine + (firstOldX + xOffset) * pixelSize;
        std::memcpy(to, from, runBytes);
    }
}

// Converts in place to Indexed8, Bgr24 or Bgr32; Grey16 is accepted as a source only. Bgr24 is the
// hub: Indexed8 and Grey16 pass through it on the way to Bgr32, and Bgr32 on the way to Indexed8.
// Each conversion fills a new block before replacing the old one.
void LinearBitmap::setPixelFormat(PixelFormat format)
{
    if (!present || format == pixelFormat)
        return;
    if (format != Indexed8 && format != Bgr24 && format != Bgr32)
        unsupportedPixelFormat();
    // The loops below index pixels without regard to rows, which is right only when no padding
    // lies between them.
    removePadding();
    const qint64 pixels = qint64(width) * height;
    transparentColor = -1;
    transparentKind = -1;

    if (format == Bgr24) {
        const int32_t newSize = checkedBitmapSize(width, height, 3);
        std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(newSize) + 1]);
        out[size_t(newSize)] = 0;
        const uint8_t *in = map.get();
        uint8_t *o = out.get();
        for (qint64 i = 0; i < pixels; ++i, o += 3) {
            switch (pixelFormat) {
            case Indexed8: {
                const uint8_t *entry = palette.get() + 3 * in[i];
                o[0] = entry[0];
                o[1] = entry[1];
                o[2] = entry[2];
                break;
            }
            // Samples are little-endian, so the odd byte is the high one: 0x1234 becomes 0x12.
            case Grey16:
                o[0] = o[1] = o[2] = in[2 * i + 1];
                break;
            default: // Bgr32
                o[0] = in[4 * i];
                o[1] = in[4 * i + 1];
                o[2] = in[4 * i + 2];
                break;
            }
        }
        map = std::move(out);
        palette.reset();
        pixelFormat = Bgr24;
        pixelSize = 3;
        bytesPerLine = width * 3;
        size = newSize;
        return;
    }

    if (format == Bgr32) {
        if (pixelFormat != Bgr24)
            setPixelFormat(Bgr24);
        const int32_t newSize = checkedBitmapSize(width, height, 4);
        std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(newSize) + 1]);
        out[size_t(newSize)] = 0;
        // Read only after the possible recursive call, which replaces the block.
        const uint8_t *in = map.get();
        uint8_t *o = out.get();
        for (qint64 i = 0; i < pixels; ++i, in += 3, o += 4) {
            o[0] = in[0];
            o[1] = in[1];
            o[2] = in[2];
            o[3] = 0;
        }
        map = std::move(out);
        palette.reset();
        pixelFormat = Bgr32;
        pixelSize = 4;
        bytesPerLine = width * 4;
        size = newSize;
        return;
    }

    // To Indexed8.
    if (pixelFormat == Bgr32)
        setPixelFormat(Bgr24);
    const int32_t newSize = checkedBitmapSize(width, height, 1);
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(newSize) + 1]);
    out[size_t(newSize)] = 0;
    std::unique_ptr<uint8_t[]> newPalette(new uint8_t[PaletteBytes]);
    const uint8_t *in = map.get();
    if (pixelFormat == Bgr24) {
        // Packs three bits of red, three of green and two of blue into an index, without
        // dithering. Red 200, green 100, blue 50 give 0xC0 | 0x0C | 0 = 204.
        for (qint64 i = 0; i < pixels; ++i, in += 3)
            out[size_t(i)] = uint8_t((in[2] & 0xE0) | ((in[1] >> 3) & 0x1C) | (in[0] >> 6));
        // Expands each index back to the colour it stands for, scaled so that the largest field
        // value gives 255. Index 204 has red 6, green 3 and blue 0, hence red 219, green 109, blue
        // 0.
        for (int i = 0; i < 256; ++i) {
            newPalette[3 * i + 2] = uint8_t(std::nearbyint(((i >> 5) & 7) * 255.0 / 7));
            newPalette[3 * i + 1] = uint8_t(std::nearbyint(((i >> 2) & 7) * 255.0 / 7));
            newPalette[3 * i] = uint8_t((i & 3) * 85);
        }
    } else { // Grey16
        for (qint64 i = 0; i < pixels; ++i)
            out[size_t(i)] = in[2 * i + 1];
        std::memcpy(newPalette.get(), greyPalette(), PaletteBytes);
    }
    map = std::move(out);
    palette = std::move(newPalette);
    pixelFormat = Indexed8;
    pixelSize = 1;
    bytesPerLine = width;
    size = newSize;
}

// Makes a deep copy, reusing the present block when shape and format match. An empty source
// empties this bitmap too.
void LinearBitmap::assignFrom(const LinearBitmap &source)
{
    if (&source == this)
        return;
    if (!source.present) {
        clear();
        return;
    }
    create(source.width, source.height, source.pixelFormat);
    // Equal row lengths allow one copy of the whole block; a source with padded rows is copied row
    // by row into a packed one.
    if (source.bytesPerLine == bytesPerLine) {
        std::memcpy(map.get(), source.map.get(), size_t(size));
    } else {
        for (int row = 0; row < height; ++row)
            std::memcpy(scanLine(row), source.scanLine(row), size_t(bytesPerLine));
    }
    if (pixelFormat == Indexed8)
        std::memcpy(palette.get(), source.palette.get(), PaletteBytes);
    gamma = source.gamma;
    transparentColor = source.transparentColor;
    transparentKind = source.transparentKind;
    sourceBitDepth = source.sourceBitDepth;
}

// Handles bitmaps here and leaves other source types to the base class; assignTo is the mirror
// image for the destination.
void LinearBitmap::Assign(const AssignObject &source)
{
    if (const auto *bitmap = dynamic_cast<const LinearBitmap *>(&source)) {
        assignFrom(*bitmap);
        return;
    }
    AssignObject::Assign(source);
}

void LinearBitmap::assignTo(AssignObject &dest) const
{
    if (auto *bitmap = dynamic_cast<LinearBitmap *>(&dest)) {
        bitmap->assignFrom(*this);
        return;
    }
    AssignObject::assignTo(dest);
}

// The extension in capitals selects the loader, which is returned so the caller knows which one
// was used. The lookup comes before clear, so an exception there leaves the current picture alone,
// while one during loading comes after it is gone.
BitmapLoader *LinearBitmap::loadFromFile(const QString &fileName)
{
    const QString ext = extractExtension(fileName).toUpper();
    BitmapLoader *loader = BitmapLoaders::instance().findLoader(ext);
    clear();
    loader->loadFromFile(fileName, ext, *this);
    return loader;
}

void LinearBitmap::saveToFile(const QString &fileName)
{
    const QString ext = extractExtension(fileName).toUpper();
    BitmapLoader *saver = BitmapLoaders::instance().findSaver(ext);
    saver->saveToFile(fileName, ext, *this);
}

// Unlike loadFromFile, passes ext to the lookup as given, without changing its case.
void LinearBitmap::loadFromStream(BaseStream &stream, const QString &ext)
{
    BitmapLoader *loader = BitmapLoaders::instance().findLoader(ext);
    clear();
    loader->loadFromStream(stream, ext, *this);
}

void LinearBitmap::saveToStream(BaseStream &stream, const QString &ext)
{
    BitmapLoader *saver = BitmapLoaders::instance().findSaver(ext);
    saver->saveToStream(stream, ext, *this);
}

// Reads a DIB, that is a bitmap header, colour table and pixels without the file header.
// Uncompressed 8 and 24 bit data with a header of 40 bytes or more is copied directly; the rest
// goes through Qt. Either way the result is Indexed8 or Bgr24.
void LinearBitmap::loadFromDib(const uint8_t *data, qsizetype dataSize)
{
    if (!data || dataSize < 12)
        badDibData();
    const uint32_t headerSize = readLe32(data);
    // Besides the 12-byte header, only sizes from 40 bytes up to the data length pass, which keeps
    // the field reads below inside the data.
    if (headerSize != 12 && (headerSize < 40 || headerSize > uint32_t(dataSize)))
        badDibData();
    int64_t dibWidth, dibHeight;
    int bitCount;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    if (headerSize == 12) {
        dibWidth = readLe16(data + 4);
        dibHeight = readLe16(data + 6);
        bitCount = readLe16(data + 10);
    } else {
        dibWidth = int32_t(readLe32(data + 4));
        dibHeight = int32_t(readLe32(data + 8));
        bitCount = readLe16(data + 14);
        compression = readLe32(data + 16);
        colorsUsed = readLe32(data + 32);
    }

    if (headerSize >= 40 && compression == 0 && (bitCount == 8 || bitCount == 24)) {
        // A negative height marks rows stored top first. Working in 64 bits lets even the lowest
        // 32-bit value be negated.
        const int64_t rows = std::abs(dibHeight);
        const int64_t tableEntries = bitCount == 8 ? (colorsUsed == 0 ? 256 : int64_t(colorsUsed)) : 0;
        if (tableEntries > 0x10000)
            badDibData();
        const int64_t bitsOffset = int64_t(headerSize) + 4 * tableEntries;
        const int bytesPerPixel = bitCount / 8;
        // Bounds width and rows first, so the 64-bit products that follow cannot overflow.
        checkedBitmapSize(dibWidth, rows, bytesPerPixel);
        // DIB rows are padded to multiples of four bytes: 5 pixels of 24 bits give (120 + 31) / 32
        // * 4 = 16, of which 15 are pixels.
        const int64_t rowBytes = (dibWidth * bitCount + 31) / 32 * 4;
        if (bitsOffset + rowBytes * rows > dataSize)
            badDibData();
        create(int(dibWidth), int(rows), bitCount == 8 ? Indexed8 : Bgr24);
        if (bitCount == 8) {
            // create may have kept an earlier palette, so entries that a short colour table does
            // not supply are set to black.
            std::memset(palette.get(), 0, PaletteBytes);
            const uint8_t *table = data + headerSize;
            for (int64_t i = 0; i < std::min<int64_t>(tableEntries, 256); ++i) {
                palette[3 * i] = table[4 * i];
                palette[3 * i + 1] = table[4 * i + 1];
                palette[3 * i + 2] = table[4 * i + 2];
            }
        }
        const uint8_t *bits = data + bitsOffset;
        for (int64_t row = 0; row < rows; ++row) {
            // With a positive height the bottom row is stored first: of 3 rows, row 0 comes from
            // DIB row 2.
            const int64_t dibRow = dibHeight < 0 ? row : rows - 1 - row;
            std::memcpy(scanLine(int(row)), bits + dibRow * rowBytes, size_t(bytesPerLine));
        }
        return;
    }

    // Other depths and compressions: let Qt's BMP reader decode the DIB
    // behind a file header of our making.
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        throw Exception(QStringLiteral("Unsupported pixel format"));
    int64_t tableBytes = 0;
    if (bitCount <= 8) {
        if (headerSize == 12) {
            // The 12-byte header goes with three-byte table entries and the larger ones with four,
            // so 16 colours take 48 or 64 bytes.
            tableBytes = 3 * (int64_t(1) << bitCount);
        } else {
            int64_t entries = colorsUsed ? int64_t(colorsUsed) : (int64_t(1) << bitCount);
            if (entries > 256)
                entries = 0;
            tableBytes = 4 * entries;
        }
    } else if (headerSize == 40 && compression == 3 && (bitCount == 16 || bitCount == 32)) {
        // In this layout three four-byte colour masks stand between the header and the pixels.
        tableBytes = 12;
    }
    // Counted from the start of the file, so it includes the 14 bytes of file header put in front
    // below; the next test takes them off again to compare with the DIB alone.
    const int64_t bitsOffset = 14 + int64_t(headerSize) + tableBytes;
    if (bitsOffset - 14 > dataSize)
        badDibData();
    QByteArray file;
    file.reserve(dataSize + 14);
    file.append("BM", 2);
    char field[4];
    qToLittleEndian<quint32>(quint32(dataSize + 14), field);
    file.append(field, 4);
    file.append(4, '\0');
    qToLittleEndian<quint32>(quint32(bitsOffset), field);
    file.append(field, 4);
    file.append(reinterpret_cast<const char *>(data), dataSize);
    if (!bmpBitsPresent(file))
        badDibData();
    QImage image;
    if (!image.loadFromData(file, "BMP") || image.isNull())
        badDibData();
    fromImage(image);
    // fromImage can also yield Bgr32 or Grey16, which are brought to Bgr24 here.
    if (pixelFormat != Indexed8 && pixelFormat != Bgr24)
        setPixelFormat(Bgr24);
}

// Returns false and leaves the current picture untouched when there is no clipboard or it holds no
// image.
bool LinearBitmap::pasteFromClipboard()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    const QImage image = clipboard->image();
    if (image.isNull())
        return false;
    fromImage(image);
    return present;
}

// Builds an independent copy, or a null image when there is no picture. Rows are copied singly
// because QImage aligns its lines to four bytes while rows here may be packed. Grey16 keeps only
// its high byte, and Bgr32 comes out opaque, its fourth byte ignored.
QImage LinearBitmap::toImage() const
{
    if (!present)
        return {};
    QImage image;
    switch (pixelFormat) {
    case Indexed8: {
        image = QImage(width, height, QImage::Format_Indexed8);
        QList<QRgb> table(256);
        for (int i = 0; i < 256; ++i)
            table[i] = qRgb(palette[3 * i + 2], palette[3 * i + 1], palette[3 * i]);
        image.setColorTable(table);
        for (int row = 0; row < height; ++row)
            std::memcpy(image.scanLine(row), scanLine(row), size_t(width));
        break;
    }
    case Grey16:
        image = QImage(width, height, QImage::Format_Grayscale8);
        for (int row = 0; row < height; ++row) {
            const uint8_t *in = scanLine(row);
            uint8_t *out = image.scanLine(row);
            for (int x = 0; x < width; ++x)
                out[x] = in[2 * x + 1];
        }
        break;
    case Bgr24:
        image = QImage(width, height, QImage::Format_BGR888);
        for (int row = 0; row < height; ++row)
            std::memcpy(image.scanLine(row), scanLine(row), size_t(width) * 3);
        break;
    case Bgr32:
        image = QImage(width, height, QImage::Format_RGB32);
        for (int row = 0; row < height; ++row) {
            const uint8_t *in = scanLine(row);
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(row));
            for (int x = 0; x < width; ++x)
                out[x] = qRgb(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
        }
        break;
    default:
        return {};
    }
    return image;
}

// Copies a QImage into the closest format here; a null or empty image clears the bitmap. Formats
// without a case of their own go through BGR888, which drops any alpha channel.
void LinearBitmap::fromImage(const QImage &source)
{
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) {
        clear();
        return;
    }
    const int w = source.width();
    const int h = source.height();
    switch (source.format()) {
    case QImage::Format_Indexed8: {
        create(w, h, Indexed8);
        // Wipes what create may have kept, so that indices beyond a short colour table show black
        // instead of old colours.
        std::memset(palette.get(), 0, PaletteBytes);
        const QList<QRgb> table = source.colorTable();
        for (int i = 0; i < std::min<int>(256, table.size()); ++i) {
            palette[3 * i] = uint8_t(qBlue(table[i]));
            palette[3 * i + 1] = uint8_t(qGreen(table[i]));
            palette[3 * i + 2] = uint8_t(qRed(table[i]));
        }
        for (int row = 0; row < h; ++row)
            std::memcpy(scanLine(row), source.constScanLine(row), size_t(w));
        break;
    }
    case QImage::Format_Grayscale8:
        create(w, h, Indexed8);
        std::memcpy(palette.get(), greyPalette(), PaletteBytes);
        for (int row = 0; row < h; ++row)
            std::memcpy(scanLine(row), source.constScanLine(row), size_t(w));
        break;
    case QImage::Format_Grayscale16:
        create(w, h, Grey16);
        for (int row = 0; row < h; ++row) {
            const auto *in = reinterpret_cast<const quint16 *>(source.constScanLine(row));
            uint8_t *out = scanLine(row);
            // Fixes the stored byte order whatever the host, as the readers of Grey16 take the
            // high byte from offset 2 * x + 1.
            for (int x = 0; x < w; ++x)
                qToLittleEndian<quint16>(in[x], out + 2 * x);
        }
        break;
    case QImage::Format_RGB32: {
        create(w, h, Bgr32);
        for (int row = 0; row < h; ++row) {
            const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(row));
            uint8_t *out = scanLine(row);
            for (int x = 0; x < w; ++x) {
                out[4 * x] = uint8_t(qBlue(in[x]));
                out[4 * x + 1] = uint8_t(qGreen(in[x]));
                out[4 * x + 2] = uint8_t(qRed(in[x]));
                out[4 * x + 3] = 0;
            }
        }
        break;
    }
    default: {
        const QImage bgr = source.convertToFormat(QImage::Format_BGR888);
        create(w, h, Bgr24);
        for (int row = 0; row < h; ++row)
            std::memcpy(scanLine(row), bgr.constScanLine(row), size_t(w) * 3);
        break;
    }
    }
}

// Converts the whole picture on each call, then lets the painter scale it to rect, smoothly if
// halftone is set. Saving and restoring the painter keeps the hint from affecting later drawing.
void LinearBitmap::paintToCanvas(QPainter &painter, const QRect &rect, bool halftone) const
{
    if (!present)
        throw Exception(QStringLiteral("Unsupported pixel format"));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, halftone);
    painter.drawImage(rect, toImage());
    painter.restore();
}

// Merges up to three consecutive planes of width x height bytes into Bgr24, in the order blue,
// green, red. For 2 x 1 pixels, the planes 1 2, 3 4, 5 6 become 1 3 5 2 4 6. The bitmap's width
// and height must be set beforehand; null planes mean that the data already lies in its own block.
void interleavePlanes(LinearBitmap &bitmap, const uint8_t *planes, int count)
{
    const int w = bitmap.width;
    const int h = bitmap.height;
    const qint64 planeBytes = qint64(w) * h;
    count = std::min(count, 3);
    if (count < 0 || planeBytes <= 0)
        return;
    std::vector<uint8_t> copy;
    if (!planes || planes == bitmap.map.get()) {
        // The planes lie in the bitmap's own block: take them out first.
        if (!bitmap.present || planeBytes * count > bitmap.size)
            throw ELinearBitmap(QStringLiteral("Invalid bitmap size"));
        // Needed because create may free this block, and otherwise the clearing and interleaving
        // would overwrite planes not yet read.
        copy.assign(bitmap.map.get(), bitmap.map.get() + planeBytes * count);
        planes = copy.data();
    }
    bitmap.create(w, h, LinearBitmap::Bgr24);
    // Channels without a plane stay zero, since create leaves the pixels undefined.
    bitmap.fillBytes(0);
    uint8_t *out = bitmap.map.get();
    for (int channel = 0; channel < count; ++channel) {
        const uint8_t *plane = planes + channel * planeBytes;
        for (qint64 i = 0; i < planeBytes; ++i)
            out[3 * i + channel] = plane[i];
    }
}

} // namespace diagram

} // namespace zorvo
