#pragma once
// Windows icon (.ico) and cursor (.cur) files: the images of one file with
// their pixel bits, AND mask and palette, the reader and writer of the file
// format, and the drawing of one image.
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace zorvo {

namespace diagram {

class LinearBitmap;

// One image of an icon or cursor file. Rows of xorBits and andMask are
// stored bottom row first, as in the file.
class IconFileImage
{
public:
    // bitCount 1, 4, 8 or 24, else Exception "Unsupported pixel format".
    // Width and height are at most 256.
    IconFileImage(int width, int height, int bitCount);

    int width;
    int height;
    int bitCount;
    int xorBytesPerLine;
    int andBytesPerLine;
    int xorSize;
    int andSize;
    // Entries for bit counts up to 8 (2^bitCount), else none.
    int paletteEntries() const { return bitCount <= 8 ? 1 << bitCount : 0; }
    std::vector<uint8_t> andMask;
    std::vector<uint8_t> xorBits;
    // Platform colours $00BBGGRR.
    std::vector<uint32_t> palette;
    // The two 16-bit words of the directory entry: a cursor's hot spot, in an
    // icon file the planes and the bit count.
    int hotSpotX = 0;
    int hotSpotY = 0;

    bool andBit(int x, int rowFromTop) const;
    // The colour of a pixel ($00BBGGRR), ignoring the mask.
    uint32_t pixelColor(int x, int rowFromTop) const;
    // The palette index of a pixel of an indexed image.
    int pixelIndex(int x, int rowFromTop) const;
};

class IconFileImageList
{
public:
    enum Kind : uint8_t { Other = 0, Icon = 1, Cursor = 2 };

    IconFileImage &addImage(int width, int height, int bitCount);
    void clear() { images.clear(); }
    int count() const { return int(images.size()); }
    IconFileImage &operator[](int i) { return *images[size_t(i)]; }
    const IconFileImage &operator[](int i) const { return *images[size_t(i)]; }

    // Every offset and size of the directory is checked against the data;
    // errors raise Exception (damaged files) with a message naming the icon.
    void loadFromBytes(const QByteArray &data);
    // Kind other than Icon or Cursor: Exception "Unsupported file format".
    QByteArray saveToBytes() const;

    uint8_t kind = Other;

private:
    std::vector<std::unique_ptr<IconFileImage>> images;
};

// Paints every pixel whose AND bit is 0 at (x + column, y + row) of canvas;
// masked pixels are left as they are.
void drawIconImage(const IconFileImage &image, int x, int y, QImage &canvas);

// The image as a bitmap whose masked pixels have transparentColor
// ($00BBGGRR; -1 for $FF00FF): images up to 8 bits become Indexed8 with
// the image palette, the transparent colour added as entry 255 when the
// palette lacks it (an 8-bit image then becomes Bgr24); 24-bit images Bgr24.
void iconImageToBitmap(const IconFileImage &image, LinearBitmap &dest, int64_t transparentColor);

} // namespace diagram

} // namespace zorvo
