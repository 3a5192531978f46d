/*
 * Turns the bytes of an icon or cursor file into a list of images and back, and renders one image
 * onto a canvas or into a LinearBitmap. The constructor derives row lengths, buffer sizes and
 * palette length from width, height and bit count; the reader, the writer and the pixel accessors
 * rely on those numbers, so they must stay in step with the buffers. Loading checks the directory,
 * then copies palette, colour bits and mask of each image in that order, and saving emits the same
 * order. Both rendering functions ask andBit first and look up a colour or index only for unmasked
 * pixels.
 */
#include "codecs/image/icon_file.h"

#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/stream_errors.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace zorvo {

namespace diagram {

namespace {

constexpr int IconFileHeaderSize = 6;
constexpr int EntrySize = 16;
constexpr int InfoHeaderSize = 40;

// qFromLittleEndian accepts unaligned addresses, which matters because an image may start at any
// offset of the file.
uint16_t u16(const uint8_t *p)
{
    return qFromLittleEndian<quint16>(p);
}

uint32_t u32(const uint8_t *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Only the low 16 bits are written, so a larger value loses its upper half: 0x12345 is stored as
// the bytes 45 23.
void put16(QByteArray &out, uint32_t v)
{
    const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    out.append(b, 2);
}

void put32(QByteArray &out, uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

} // namespace

// The checks come before the sizes are computed, which keeps the products below small. A width or
// height of 0 is accepted and gives an xorSize of 0 and an andSize of 0.
IconFileImage::IconFileImage(int w, int h, int bits) : width(w), height(h), bitCount(bits)
{
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        throw Exception(QStringLiteral("Unsupported pixel format"));
    if (w < 0 || h < 0 || w > 256 || h > 256)
        throw Exception(QStringLiteral("Image is too large for icon"));
    // Rows are rounded up to whole bytes and then to a multiple of 4. A 24-bit row of 5 pixels has
    // 15 bytes and takes 16; its mask row needs 1 byte and takes 4.
    xorBytesPerLine = ((w * bits + 7) / 8 + 3) / 4 * 4;
    andBytesPerLine = ((w + 7) / 8 + 3) / 4 * 4;
    xorSize = h * xorBytesPerLine;
    andSize = h * andBytesPerLine;
    andMask.assign(size_t(andSize), 0);
    // The spare byte keeps the buffer from being empty for an image of no pixels. It is not
    // counted in xorSize, so it is not saved.
    xorBits.assign(size_t(xorSize) + 1, 0);
    palette.assign(size_t(paletteEntries()), 0);
}

// Row 0 from the top of a 16-row image is stored row 15. The leftmost pixel is the highest bit of
// its byte: x = 10 is byte 1 shifted right by 5. Nothing is range-checked here; the caller keeps x
// and rowFromTop inside the image.
bool IconFileImage::andBit(int x, int rowFromTop) const
{
    const int row = height - 1 - rowFromTop;
    return (andMask[size_t(row * andBytesPerLine + x / 8)] >> (7 - x % 8)) & 1;
}

int IconFileImage::pixelIndex(int x, int rowFromTop) const
{
    const uint8_t *line = xorBits.data() + size_t(height - 1 - rowFromTop) * size_t(xorBytesPerLine);
    switch (bitCount) {
    case 1: return (line[x / 8] >> (7 - x % 8)) & 1;
    // The even pixel is the high half of the byte: 0xA5 gives 10 for x = 0 and 5 for x = 1.
    case 4: return (line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    case 8: return line[x];
    default: return 0;
    }
}

uint32_t IconFileImage::pixelColor(int x, int rowFromTop) const
{
    if (bitCount == 24) {
        // The file stores blue, green, red, while the result has red in its low byte: the bytes 10
        // 20 30 (hex) become 0x102030.
        const uint8_t *p = xorBits.data() + size_t(height - 1 - rowFromTop) * size_t(xorBytesPerLine) + size_t(x) * 3;
        return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    }
    return palette[size_t(pixelIndex(x, rowFromTop))];
}

IconFileImage &IconFileImageList::addImage(int width, int height, int bitCount)
{
    // The images are held by pointer, so the returned reference stays valid when the vector grows.
    images.push_back(std::make_unique<IconFileImage>(width, height, bitCount));
    return *images.back();
}

// The old images are dropped before the header is checked, and an exception part way leaves the
// images added so far in the list. A type other than 1 or 2 still loads, as Other, which
// saveToBytes refuses.
void IconFileImageList::loadFromBytes(const QByteArray &data)
{
    clear();
    const auto *d = reinterpret_cast<const uint8_t *>(data.constData());
    const qint64 size = data.size();
    if (size < IconFileHeaderSize)
        throw Exception(QStringLiteral("Error reading icon file: the header is incomplete"));
    const int type = u16(d + 2);
    kind = type == 1 ? Icon : type == 2 ? Cursor : Other;
    const int n = u16(d + 4);
    if (IconFileHeaderSize + qint64(n) * EntrySize > size)
        throw Exception(QStringLiteral("Error reading icon file: the directory is past the end of the file"));
    for (int i = 0; i < n; ++i) {
        const uint8_t *entry = d + IconFileHeaderSize + i * EntrySize;
        const int dirWidth = entry[0];
        const int dirHeight = entry[1];
        // Held in 64 bits, so that adding the header size to an offset near 4 GiB cannot wrap
        // round and pass the check.
        const qint64 offset = u32(entry + 12);
        if (offset + InfoHeaderSize > size)
            throw Exception(QStringLiteral("Icon %1 lies past the end of the file").arg(i));
        const uint8_t *info = d + offset;
        const qint32 headerWidth = qFromLittleEndian<qint32>(info + 4);
        const qint32 headerHeight = qFromLittleEndian<qint32>(info + 8);
        // The height in the header counts the colour rows and the mask rows together: a 32-row
        // image states 64.
        if (dirWidth != headerWidth || qint64(dirHeight) * 2 != qint64(headerHeight))
            throw Exception(QStringLiteral("Size mismatch in icon %1").arg(i));
        IconFileImage &image = addImage(dirWidth, dirHeight, u16(info + 14));
        image.hotSpotX = u16(entry + 4);
        image.hotSpotY = u16(entry + 6);
        // A header longer than 40 bytes is skipped whole, and a stated size below 40 counts as 40.
        qint64 pos = offset + qMax<qint64>(InfoHeaderSize, u32(info));
        // A 16 x 16 image of 4 bits needs 64 bytes of palette, 128 of colour bits and 64 of mask,
        // 256 in all.
        const qint64 need = qint64(image.paletteEntries()) * 4 + image.xorSize + image.andSize;
        if (pos + need > size)
            throw Exception(QStringLiteral("Icon %1 lies past the end of the file").arg(i));
        for (int c = 0; c < image.paletteEntries(); ++c, pos += 4)
            image.palette[size_t(c)] = uint32_t(d[pos + 2]) | uint32_t(d[pos + 1]) << 8 | uint32_t(d[pos]) << 16;
        // An image of no pixels has no bits and no mask to copy.
        std::copy_n(d + pos, image.xorSize, image.xorBits.begin());
        pos += image.xorSize;
        std::copy_n(d + pos, image.andSize, image.andMask.begin());
    }
}

// Works in two passes: the directory needs the offset of each image before any image is written,
// so offsets are summed from the computed sizes. The second loop must write exactly that many
// bytes in the same order. A 16 x 16 image of 4 bits takes 40 + 64 + 128 + 64 = 296 bytes.
QByteArray IconFileImageList::saveToBytes() const
{
    if (kind != Icon && kind != Cursor)
        throw Exception(QStringLiteral("Unsupported file format"));
    QByteArray out;
    put16(out, 0);
    put16(out, kind);
    put16(out, uint32_t(count()));
    uint32_t offset = IconFileHeaderSize + EntrySize * uint32_t(count());
    for (const auto &image : images) {
        const uint32_t bytes = InfoHeaderSize + uint32_t(image->paletteEntries()) * 4 + uint32_t(image->xorSize)
                               + uint32_t(image->andSize);
        out.append(char(image->width & 0xFF));
        out.append(char(image->height & 0xFF));
        // The colour count has a single byte: 4 bits give 16, while the 256 of 8 bits is cut to 0,
        // the value also written for 24 bits.
        out.append(char((image->bitCount <= 8 ? 1 << image->bitCount : 0) & 0xFF));
        out.append(char(0));
        put16(out, uint32_t(image->hotSpotX));
        put16(out, uint32_t(image->hotSpotY));
        put32(out, bytes);
        put32(out, offset);
        offset += bytes;
    }
    for (const auto &image : images) {
        put32(out, InfoHeaderSize);
        put32(out, uint32_t(image->width));
        put32(out, uint32_t(image->height * 2));
        put16(out, 1);
        put16(out, uint32_t(image->bitCount));
        put32(out, 0);
        put32(out, uint32_t(image->xorSize + image->andSize));
        for (int i = 0; i < 4; ++i)
            put32(out, 0);
        for (uint32_t c : image->palette) {
            out.append(char((c >> 16) & 0xFF));
            out.append(char((c >> 8) & 0xFF));
            out.append(char(c & 0xFF));
            out.append(char(0));
        }
        out.append(reinterpret_cast<const char *>(image->xorBits.data()), image->xorSize);
        out.append(reinterpret_cast<const char *>(image->andMask.data()), image->andSize);
    }
    return out;
}

void drawIconImage(const IconFileImage &image, int x, int y, QImage &canvas)
{
    // bitCount is a public field, so it may have changed since the constructor checked it.
    if (image.bitCount > 8 && image.bitCount != 24)
        throw Exception(QStringLiteral("Unsupported pixel format: %1 bits").arg(image.bitCount));
    for (int row = 0; row < image.height; ++row) {
        const int py = y + row;
        if (py < 0 || py >= canvas.height())
            continue;
        for (int col = 0; col < image.width; ++col) {
            const int px = x + col;
            // Clipping is done per pixel, so the image may hang over any edge of the canvas and x
            // and y may be negative.
            if (px < 0 || px >= canvas.width() || image.andBit(col, row))
                continue;
            const uint32_t c = image.pixelColor(col, row);
            canvas.setPixel(px, py, qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        }
    }
}

void iconImageToBitmap(const IconFileImage &image, LinearBitmap &dest, int64_t transparentColor)
{
    const uint32_t transparent = transparentColor < 0 ? 0xFF00FFu : uint32_t(transparentColor) & 0xFFFFFFu;
    int transparentIndex = -1;
    if (image.bitCount <= 8) {
        for (int i = 0; i < image.paletteEntries(); ++i) {
            if ((image.palette[size_t(i)] & 0xFFFFFF) == transparent) {
                transparentIndex = i;
                break;
            }
        }
        // Images below 8 bits use indices up to 15 at most, so entry 255 is free. An 8-bit palette
        // has no spare entry; the index stays -1 and the 24-bit branch is taken.
        if (transparentIndex < 0 && image.bitCount < 8)
            transparentIndex = 255;
    }
    LinearBitmap result;
    if (transparentIndex >= 0) {
        result.create(image.width, image.height, LinearBitmap::Indexed8);
        uint8_t *pal = result.palette.get();
        std::memset(pal, 0, PaletteBytes);
        for (int i = 0; i < image.paletteEntries(); ++i) {
            const uint32_t c = image.palette[size_t(i)];
            pal[i * 3] = uint8_t(c >> 16);
            pal[i * 3 + 1] = uint8_t(c >> 8);
            pal[i * 3 + 2] = uint8_t(c);
        }
        // Fills entry 255 when the colour was added, and rewrites the same colour when the palette
        // had it.
        pal[transparentIndex * 3] = uint8_t(transparent >> 16);
        pal[transparentIndex * 3 + 1] = uint8_t(transparent >> 8);
        pal[transparentIndex * 3 + 2] = uint8_t(transparent);
        for (int row = 0; row < image.height; ++row) {
            uint8_t *line = result.scanLine(row);
            for (int col = 0; col < image.width; ++col)
                line[col] = uint8_t(image.andBit(col, row) ? transparentIndex : image.pixelIndex(col, row));
        }
    } else {
        result.create(image.width, image.height, LinearBitmap::Bgr24);
        for (int row = 0; row < image.height; ++row) {
            uint8_t *line = result.scanLine(row);
            for (int col = 0; col < image.width; ++col) {
                const uint32_t c = image.andBit(col, row) ? transparent : image.pixelColor(col, row);
                line[col * 3] = uint8_t(c >> 16);
                line[col * 3 + 1] = uint8_t(c >> 8);
                line[col * 3 + 2] = uint8_t(c);
            }
        }
    }
    // The picture is built in result, so dest is not touched until the conversion is complete.
    dest.takeOver(result);
}

} // namespace diagram

} // namespace zorvo
