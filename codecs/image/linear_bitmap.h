#pragma once
// The program's own raster image: one block of pixel memory, top row
// first, in one of four pixel formats, with an optional 256-entry palette.
#include "codecs/streams/assign_object.h"
#include "codecs/streams/stream_errors.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

class QPainter;

namespace zorvo {

namespace diagram {

class BaseStream;
class BitmapLoader;

// Bad sizes, formats and pixel data.
class ELinearBitmap : public Exception
{
public:
    using Exception::Exception;
};

// No loader takes a file's extension.
class EUnsupportedFileFormat : public Exception
{
public:
    using Exception::Exception;
};

// Bytes of a palette: 256 entries of blue, green, red.
constexpr int PaletteBytes = 768;

// The largest pixel block a bitmap allocates; sizes read from files are
// checked against it before anything is allocated.
constexpr int64_t MaxBitmapBytes = int64_t(1) << 30;

class LinearBitmap : public AssignObject
{
public:
    // The numbering is that of the stored pixel-format codes.
    enum PixelFormat : uint8_t {
        Indexed8 = 3, // one byte, an index into the palette
        Grey16 = 5,   // one little-endian 16-bit grey level
        Bgr24 = 6,    // blue, green, red
        Bgr32 = 7,    // blue, green, red and an unused byte
        NoImage = 8,
    };

    LinearBitmap();
    LinearBitmap(const LinearBitmap &source);
    LinearBitmap &operator=(const LinearBitmap &source);
    ~LinearBitmap() override;
    const char *className() const override { return "TLinearBitmap"; }

    // Allocates an image of that size and format (contents undefined); does
    // nothing when the bitmap already has exactly them. An existing palette
    // is kept for Indexed8; a new one is black.
    void create(int width, int height, PixelFormat format);
    virtual void clear();
    // Packs rows that a loader left with a larger bytesPerLine.
    virtual void removePadding();
    // Moves source's pixels and palette here without copying; source is left
    // without image memory.
    void takeOver(LinearBitmap &source);

    void fillBytes(uint8_t value);
    // color is a platform colour $00BBGGRR.
    void fill(uint32_t color);
    uint8_t *scanLine(int row) { return map.get() + qint64(row) * bytesPerLine; }
    const uint8_t *scanLine(int row) const { return map.get() + qint64(row) * bytesPerLine; }
    bool isGreyscale() const;

    // Resizes, keeping the pixels: the old (0, 0) lands at (xOffset, yOffset),
    // clipped; uncovered pixels get fillColor. A size <= 0 empties the bitmap.
    void setSize(int newWidth, int newHeight, int xOffset, int yOffset, uint32_t fillColor);
    // Converts to Indexed8 (3-3-2 colour cube from colour), Bgr24 or Bgr32.
    void setPixelFormat(PixelFormat format);

    void Assign(const AssignObject &source) override;
    void assignTo(AssignObject &dest) const override;

    // Through the loader registry, by the file's extension.
    BitmapLoader *loadFromFile(const QString &fileName);
    void saveToFile(const QString &fileName);
    void loadFromStream(BaseStream &stream, const QString &ext);
    void saveToStream(BaseStream &stream, const QString &ext);

    // A packed device-independent bitmap (a 40-byte-or-larger info header or
    // a 12-byte core header, its colour table and its bits) of size bytes.
    // Everything is bounds-checked against size; damaged data raises
    // ELinearBitmap.
    void loadFromDib(const uint8_t *data, qsizetype size);
    bool pasteFromClipboard();

    // Conversions to and from Qt's image: Indexed8 with its colour table,
    // Grey16 as 8-bit grey (the high bytes), Bgr24 and Bgr32 as colour.
    QImage toImage() const;
    void fromImage(const QImage &image);
    // Stretches the image into rect; halftone asks for smooth scaling.
    void paintToCanvas(QPainter &painter, const QRect &rect, bool halftone) const;

    int32_t width = 0;
    int32_t height = 0;
    PixelFormat pixelFormat = NoImage;
    int32_t bytesPerLine = 0;
    int32_t pixelSize = 0;
    int32_t size = 0;
    bool present = false;
    // size + 1 bytes: the spare byte lets a 4-byte read of the last 3-byte
    // pixel stay inside the block.
    std::unique_ptr<uint8_t[]> map;
    // PaletteBytes, only while the format is Indexed8.
    std::unique_ptr<uint8_t[]> palette;

    // What a PNG file said about this image, written again only when this
    // bitmap is saved as PNG. transparentKind is the PNG colour type the
    // transparent colour belongs to (0 grey, 2 truecolour, 3 palette); a
    // pixel-format change drops the transparent colour.
    double gamma = 0;
    int32_t transparentColor = -1;
    int32_t transparentKind = -1;
    int32_t sourceBitDepth = 0;

private:
    void allocate(int64_t bytes);
    void assignFrom(const LinearBitmap &source);
};

// Checked bytes per line x height for a format; raises ELinearBitmap
// "Invalid bitmap size" when the block would not fit (or is empty).
int32_t checkedBitmapSize(int64_t width, int64_t height, int pixelSize);

// The grey palette: entry i = (i, i, i).
const uint8_t *greyPalette();
// Entry i = i * 255 div (count - 1) in all three bytes, for i < count.
void fillGreyPalette(uint8_t *palette, int count);
// Red-green-blue entries to blue-green-red and back.
void swapPaletteOrder(uint8_t *palette);
// Exchanges the lowest and the third byte of a colour.
constexpr uint32_t swapRedBlue(uint32_t color)
{
    return (color & 0xFF00FF00u) | ((color & 0xFF) << 16) | ((color >> 16) & 0xFF);
}
// The first min(count, 3) planes of width x height bytes at planes become
// channel 0, 1, 2 (blue, green, red) of a Bgr24 bitmap. planes may be null or
// the bitmap's own memory: the planes are then taken from it.
void interleavePlanes(LinearBitmap &bitmap, const uint8_t *planes, int count);

} // namespace diagram

} // namespace zorvo
