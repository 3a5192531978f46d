// The linear bitmap, the loader registry with its filter texts and
// temporary-file fallbacks, and the colour count.
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/image_plugin_loader.h"
#include "codecs/image/color_count.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/mem_stream.h"

#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>

using namespace zorvo;

using namespace diagram;

namespace {

// Builds an image whose bytes run 1, 8, 15 and so on, modulo 256. As 7 is odd, no value repeats
// within 256 bytes, so in the small images used here a byte moved to another pixel, row or channel
// shows up in a comparison.
LinearBitmap bgrImage(int w, int h)
{
    LinearBitmap b;
    b.create(w, h, LinearBitmap::Bgr24);
    for (int i = 0; i < b.size; ++i)
        b.map[i] = uint8_t(i * 7 + 1);
    return b;
}

// Gives the tests one string to compare for both outcomes. Only Exception is caught, so an
// exception of an unrelated type still fails the test, and the marker text keeps "nothing was
// thrown" apart from an empty message.
QString bitmapErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(LinearBitmap, CreateChecksSizesAndKeepsAnEqualBlock)
{
    LinearBitmap b;
    EXPECT_EQ(bitmapErrorOf([&] { b.create(0, 10, LinearBitmap::Bgr24); }), "Invalid bitmap size");
    EXPECT_EQ(bitmapErrorOf([&] { b.create(10, 10, LinearBitmap::NoImage); }), "Unsupported pixel format");
    // A header's size that would not fit in 32 bits (or is beyond 1 GiB)
    // is refused before anything is allocated.
    EXPECT_EQ(bitmapErrorOf([&] { b.create(65536, 65536, LinearBitmap::Bgr24); }), "Invalid bitmap size");
    // At one byte per pixel this is 4,294,967,294 bytes: it fits an unsigned 32-bit number but
    // would be -2 in a signed one, so a check for unsigned wrap-around alone would let it pass.
    EXPECT_EQ(bitmapErrorOf([&] { b.create(0x7FFFFFFF, 2, LinearBitmap::Indexed8); }), "Invalid bitmap size");
    // A refused create must leave an empty bitmap empty, not half set up with a size and no
    // pixels.
    EXPECT_FALSE(b.present);
    b.create(10, 10, LinearBitmap::Bgr32);
    // The address is kept because a second create with the same size and format has to reuse the
    // block. Pointers taken from the map stay valid in that case only; nothing here promises it
    // for another size.
    const uint8_t *first = b.map.get();
    b.create(10, 10, LinearBitmap::Bgr32);
    EXPECT_EQ(b.map.get(), first);
    // 10 x 10 pixels of 4 bytes. Rows follow each other without padding, so the size is exactly
    // bytesPerLine times height.
    EXPECT_EQ(b.size, 400);
    EXPECT_EQ(b.bytesPerLine, 40);
    EXPECT_EQ(b.palette, nullptr);
}

TEST(LinearBitmap, SetSizeTable)
{
    // An empty bitmap becomes a grey-palette image filled with the grey
    // level of the colour: (2*0 + 3*0 + 255 + 3) div 6 = 43.
    LinearBitmap empty;
    // Colours carry red in the lowest byte, so 0xFF0000 is pure blue, the channel with weight 1 in
    // the grey formula.
    empty.setSize(20, 20, 0, 0, 0xFF0000);
    ASSERT_TRUE(empty.present);
    EXPECT_EQ(empty.pixelFormat, LinearBitmap::Indexed8);
    EXPECT_EQ(empty.map[0], 43);
    EXPECT_EQ(empty.map[399], 43);
    EXPECT_EQ(std::memcmp(empty.palette.get(), greyPalette(), PaletteBytes), 0);

    struct Case
    {
        int newW, newH, dx, dy;
    };
    // Deliberately unequal sides, so that an exchange of width and height cannot go unnoticed.
    const int W = 7, H = 4;
    const LinearBitmap original = bgrImage(W, H);
    // The cases are, in order: wider with the picture moved right, same size moved up and left so
    // that part is cut off, smaller in both directions, moved completely out of view, and larger
    // with offsets of opposite sign.
    for (const Case &c : {Case{W + 10, H, 5, 0}, Case{W, H, -3, -2}, Case{3, 2, 1, 1}, Case{W, H, 20, 0},
                          Case{W + 2, H + 2, -1, 3}}) {
        LinearBitmap b = original;
        b.setSize(c.newW, c.newH, c.dx, c.dy, 0);
        ASSERT_EQ(b.width, c.newW);
        ASSERT_EQ(b.height, c.newH);
        for (int y = 0; y < c.newH; ++y) {
            for (int x = 0; x < c.newW; ++x) {
                // The offsets say where the old picture's corner lands in the new one, so the
                // lookup subtracts them. For 3 x 2 with offsets 1, 1 the new pixel (2, 1) shows
                // the old pixel (1, 0), while new row 0 and column 0 lie outside and take the fill
                // colour.
                const int ox = x - c.dx, oy = y - c.dy;
                const bool inside = ox >= 0 && ox < W && oy >= 0 && oy < H;
                for (int k = 0; k < 3; ++k) {
                    const uint8_t want = inside ? original.scanLine(oy)[3 * ox + k] : 0;
                    ASSERT_EQ(b.scanLine(y)[3 * x + k], want) << c.newW << "x" << c.newH << " " << c.dx << ","
                                                              << c.dy << " at " << x << "," << y;
                }
            }
        }
    }
    LinearBitmap gone = original;
    // A zero width empties the bitmap here, whereas create answers the same width with an error.
    gone.setSize(0, 5, 0, 0, 0);
    EXPECT_FALSE(gone.present);
}

TEST(LinearBitmap, FillAndFormatConversions)
{
    LinearBitmap b;
    b.create(3, 2, LinearBitmap::Bgr24);
    // The colour value has red in its low byte but the pixels are stored blue, green, red, so 0xFF
    // must end up in the third byte of each pixel.
    b.fill(0x0000FF); // red as a platform colour
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b.map[3 * i], 0);
        EXPECT_EQ(b.map[3 * i + 1], 0);
        EXPECT_EQ(b.map[3 * i + 2], 0xFF);
    }
    // The 3-3-2 cube: white is index 255 = (255, 255, 255); red is $E0.
    b.map[0] = b.map[1] = b.map[2] = 255;
    b.setPixelFormat(LinearBitmap::Indexed8);
    EXPECT_EQ(b.map[0], 255);
    // The index packs three bits of red, three of green and two of blue from the top down. Full
    // red gives 7 shifted left by 5, which is 0xE0. Palette entries are blue, green, red like the
    // pixels, hence the 255 in the third byte below.
    EXPECT_EQ(b.map[1], 0xE0);
    EXPECT_EQ(b.palette[3 * 255], 255);
    EXPECT_EQ(b.palette[3 * 255 + 1], 255);
    EXPECT_EQ(b.palette[3 * 255 + 2], 255);
    EXPECT_EQ(b.palette[3 * 0xE0], 0);
    EXPECT_EQ(b.palette[3 * 0xE0 + 1], 0);
    EXPECT_EQ(b.palette[3 * 0xE0 + 2], 255);
    // 16-bit grey can be converted from, as below, but is refused as a target.
    EXPECT_EQ(bitmapErrorOf([&] { b.setPixelFormat(LinearBitmap::Grey16); }), "Unsupported pixel format");

    LinearBitmap grey;
    grey.create(2, 1, LinearBitmap::Grey16);
    const uint8_t levels[4] = {0x34, 0x12, 0xFF, 0xAB}; // 0x1234, 0xABFF
    std::memcpy(grey.map.get(), levels, 4);
    EXPECT_TRUE(grey.isGreyscale());
    grey.setPixelFormat(LinearBitmap::Bgr32);
    EXPECT_EQ(grey.pixelFormat, LinearBitmap::Bgr32);
    // Each 16-bit level keeps its high byte only, 0x1234 becoming 0x12, repeated in blue, green
    // and red. The fourth byte is written as 0.
    const uint8_t expected[8] = {0x12, 0x12, 0x12, 0, 0xAB, 0xAB, 0xAB, 0};
    EXPECT_EQ(std::memcmp(grey.map.get(), expected, 8), 0);
    EXPECT_FALSE(grey.isGreyscale()); // 32-bit images never count as grey

    LinearBitmap grey16;
    grey16.create(2, 1, LinearBitmap::Grey16);
    std::memcpy(grey16.map.get(), levels, 4);
    // White has to fill both bytes of a level. The low byte of the first pixel is checked here
    // and, after the black fill, the high byte of the last one.
    grey16.fill(0xFFFFFF);
    EXPECT_EQ(grey16.map[0], 255);
    grey16.fill(0);
    EXPECT_EQ(grey16.map[3], 0);
}

TEST(LinearBitmap, TakeOverPaddingAndPlanes)
{
    LinearBitmap source = bgrImage(3, 2);
    const uint8_t *block = source.map.get();
    LinearBitmap target;
    // The block itself changes owner without a copy, so the address stays the same and the source
    // must end up empty; otherwise two bitmaps would hold one block.
    target.takeOver(source);
    EXPECT_EQ(target.map.get(), block);
    EXPECT_FALSE(source.present);
    EXPECT_EQ(source.map, nullptr);

    // A loader's padded rows packed again.
    LinearBitmap padded;
    padded.create(3, 2, LinearBitmap::Indexed8); // 6 bytes, used as 2 rows of 3 + padding 0
    // Width and row length are changed by hand to imitate a loader that has read padded rows. The
    // size stays at 6 until removePadding closes the gaps and brings it to 2 x 2 = 4.
    padded.width = 2;
    padded.bytesPerLine = 3;
    const uint8_t rows[6] = {1, 2, 99, 3, 4, 99};
    std::memcpy(padded.map.get(), rows, 6);
    padded.removePadding();
    EXPECT_EQ(padded.bytesPerLine, 2);
    EXPECT_EQ(padded.size, 4);
    const uint8_t packed[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(padded.map.get(), packed, 4), 0);

    // Planes in the bitmap's own block become blue, green and red.
    LinearBitmap planes;
    planes.create(2, 3, LinearBitmap::Indexed8); // 6 bytes = 3 planes of 2 x 1
    planes.width = 2;
    planes.height = 1;
    const uint8_t p[6] = {10, 11, 20, 21, 30, 31};
    std::memcpy(planes.map.get(), p, 6);
    // The null pointer selects the bitmap's own block as the source, so planes are read from the
    // memory that the result replaces. Pixel 0 collects the first byte of each plane, 10, 20, 30,
    // and pixel 1 the second, 11, 21, 31.
    interleavePlanes(planes, nullptr, 3);
    EXPECT_EQ(planes.pixelFormat, LinearBitmap::Bgr24);
    const uint8_t bgr[6] = {10, 20, 30, 11, 21, 31};
    EXPECT_EQ(std::memcmp(planes.map.get(), bgr, 6), 0);
}

TEST(LinearBitmap, QImageRoundTripsEveryFormat)
{
    LinearBitmap indexed;
    indexed.create(3, 2, LinearBitmap::Indexed8);
    // Entry 0 is 255, 254, 253: the three channels differ, so exchanging red and blue on the way
    // to QImage or back would be noticed.
    for (int i = 0; i < PaletteBytes; ++i)
        indexed.palette[i] = uint8_t(255 - i % 256);
    for (int i = 0; i < 6; ++i)
        indexed.map[i] = uint8_t(i * 40);
    LinearBitmap back;
    back.fromImage(indexed.toImage());
    EXPECT_EQ(back.pixelFormat, LinearBitmap::Indexed8);
    EXPECT_EQ(std::memcmp(back.map.get(), indexed.map.get(), 6), 0);
    EXPECT_EQ(std::memcmp(back.palette.get(), indexed.palette.get(), PaletteBytes), 0);

    // Five pixels make rows of 15 bytes, while QImage's own 24-bit rows are aligned to 4 bytes. A
    // conversion that ignored the row length would skew the rows after the first.
    const LinearBitmap colour = bgrImage(5, 3);
    back.fromImage(colour.toImage());
    EXPECT_EQ(back.pixelFormat, LinearBitmap::Bgr24);
    EXPECT_EQ(std::memcmp(back.map.get(), colour.map.get(), size_t(colour.size)), 0);
    const QImage shown = colour.toImage();
    // Pixel 1 occupies bytes 3 to 5 in the order blue, green, red, and qRgb takes red first, hence
    // the falling indexes.
    EXPECT_EQ(shown.pixel(1, 0), qRgb(colour.map[5], colour.map[4], colour.map[3]));

    LinearBitmap wide = colour;
    wide.setPixelFormat(LinearBitmap::Bgr32);
    back.fromImage(wide.toImage());
    EXPECT_EQ(back.pixelFormat, LinearBitmap::Bgr32);
    EXPECT_EQ(std::memcmp(back.map.get(), wide.map.get(), size_t(wide.size)), 0);

    // 16-bit grey is shown by its high bytes.
    LinearBitmap grey;
    grey.create(2, 1, LinearBitmap::Grey16);
    const uint8_t levels[4] = {0x34, 0x12, 0xFF, 0xAB};
    std::memcpy(grey.map.get(), levels, 4);
    const QImage g = grey.toImage();
    // With three equal channels qGray returns that channel's value, so the high byte can be
    // compared directly.
    EXPECT_EQ(qGray(g.pixel(0, 0)), 0x12);
    EXPECT_EQ(qGray(g.pixel(1, 0)), 0xAB);

    // Other Qt formats arrive as 24-bit colour; an empty image empties.
    QImage mono(4, 1, QImage::Format_Mono);
    mono.fill(1);
    back.fromImage(mono);
    EXPECT_EQ(back.pixelFormat, LinearBitmap::Bgr24);
    back.fromImage(QImage());
    EXPECT_FALSE(back.present);

    // Painting stretches the image into the rectangle.
    QImage canvas(10, 6, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        colour.paintToCanvas(painter, QRect(0, 0, 10, 6), false);
    }
    // Doubling 5 x 3 to 10 x 6 makes each source pixel a 2 x 2 block, so the opposite corners of
    // the canvas must show the opposite corners of the image.
    EXPECT_EQ(canvas.pixel(0, 0), shown.pixel(0, 0));
    EXPECT_EQ(canvas.pixel(9, 5), shown.pixel(4, 2));
    QPainter painter(&canvas);
    EXPECT_EQ(bitmapErrorOf([&] { LinearBitmap().paintToCanvas(painter, QRect(0, 0, 2, 2), true); }),
              "Unsupported pixel format");
}

TEST(LinearBitmap, DeviceIndependentBitmaps)
{
    // 8 bits, 2 of 256 colours used, 3 x 2, bottom-up, rows padded to 4.
    QByteArray dib(40 + 8 + 8, '\0');
    auto *d = reinterpret_cast<uint8_t *>(dib.data());
    qToLittleEndian<quint32>(40, d);
    qToLittleEndian<qint32>(3, d + 4);
    qToLittleEndian<qint32>(2, d + 8);
    qToLittleEndian<quint16>(1, d + 12);
    qToLittleEndian<quint16>(8, d + 14);
    // The count of colours used also fixes where the pixels start: 40 bytes of header plus 2
    // entries of 4 bytes puts them at offset 48. Taking the full 256 entries instead would run
    // past this block.
    qToLittleEndian<quint32>(2, d + 32);
    const uint8_t table[8] = {0x10, 0x20, 0x30, 0, 0xA0, 0xB0, 0xC0, 0};
    std::memcpy(d + 40, table, 8);
    const uint8_t bits[8] = {1, 0, 1, 0, /* bottom row */ 0, 0, 1, 0 /* top row */};
    std::memcpy(d + 48, bits, 8);
    LinearBitmap b;
    b.loadFromDib(d, dib.size());
    ASSERT_EQ(b.pixelFormat, LinearBitmap::Indexed8);
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 2);
    // The rows come out in reverse order and without their padding byte: first 0, 0, 1 from the
    // end of the block, then 1, 0, 1.
    const uint8_t topDown[6] = {0, 0, 1, 1, 0, 1};
    EXPECT_EQ(std::memcmp(b.map.get(), topDown, 6), 0);
    EXPECT_EQ(b.palette[0], 0x10);
    // Colour table entries take 4 bytes but palette entries 3, so byte 5 of the palette is the
    // third byte of the second entry.
    EXPECT_EQ(b.palette[5], 0xC0);
    EXPECT_EQ(b.palette[6], 0); // unused entries are black

    // 24 bits, top-down (negative height).
    QByteArray dib24(40 + 8, '\0');
    d = reinterpret_cast<uint8_t *>(dib24.data());
    qToLittleEndian<quint32>(40, d);
    qToLittleEndian<qint32>(1, d + 4);
    // The sign gives only the row order; the image is 2 rows high and its first stored row is the
    // top one.
    qToLittleEndian<qint32>(-2, d + 8);
    qToLittleEndian<quint16>(1, d + 12);
    qToLittleEndian<quint16>(24, d + 14);
    const uint8_t px[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::memcpy(d + 40, px, 8);
    b.loadFromDib(d, dib24.size());
    ASSERT_EQ(b.pixelFormat, LinearBitmap::Bgr24);
    const uint8_t want[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(b.map.get(), want, 6), 0);

    // Other depths go through the platform decoder; 1 bit gives 8-bit.
    QByteArray dib1(40 + 8 + 4, '\0');
    d = reinterpret_cast<uint8_t *>(dib1.data());
    qToLittleEndian<quint32>(40, d);
    qToLittleEndian<qint32>(2, d + 4);
    qToLittleEndian<qint32>(1, d + 8);
    qToLittleEndian<quint16>(1, d + 12);
    qToLittleEndian<quint16>(1, d + 14);
    const uint8_t two[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(d + 40, two, 8);
    // The leftmost pixel is the highest bit, so binary 01 at the top gives black and then white.
    // The colours-used field is left at 0, which for 1 bit means the full table of two entries.
    d[48] = 0x40; // pixels 0, 1
    b.loadFromDib(d, dib1.size());
    ASSERT_TRUE(b.present);
    const QImage shown = b.toImage();
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(1, 0), qRgb(255, 255, 255));

    // Bits missing at the end: an error, nothing read beyond the block.
    EXPECT_EQ(bitmapErrorOf([&] { b.loadFromDib(reinterpret_cast<const uint8_t *>(dib24.constData()), 45); }),
              "Error in bitmap data");
    // Eight bytes end inside the 40-byte header, before the height, so the length has to be
    // checked before the fields are read. The 45 bytes above end within the second row of pixels
    // instead.
    EXPECT_EQ(bitmapErrorOf([&] { b.loadFromDib(reinterpret_cast<const uint8_t *>(dib24.constData()), 8); }),
              "Error in bitmap data");
}

TEST(LinearBitmap, DibsPromisingRowsTheyDoNotHoldAreRefused)
{
    // Width 2, 11,796,481 rows, 83 bytes in all: a picture of 23 million
    // pixels from nothing (the conversion of it alone took tens of seconds).
    struct Case {
        int bitCount;
        quint32 compression;
        int colors;
    };
    // Both plain and run-length layouts are covered, since the row length bounds the needed bytes
    // only for the plain ones. With 16 colours the table alone would end at offset 104, beyond the
    // 83 bytes.
    const Case cases[] = {{1, 0, 2}, {4, 0, 16}, {16, 0, 0}, {32, 0, 0}, {8, 1, 1}, {4, 2, 2}};
    for (const Case &c : cases) {
        QByteArray dib(83, '\0');
        auto *d = reinterpret_cast<uint8_t *>(dib.data());
        qToLittleEndian<quint32>(40, d);
        qToLittleEndian<qint32>(2, d + 4);
        // 23,592,962 pixels take about 94 MB even at 4 bytes each, well under the limit in create.
        // The refusal therefore has to come from the amount of data present, as its different
        // message shows.
        qToLittleEndian<qint32>(11796481, d + 8);
        qToLittleEndian<quint16>(1, d + 12);
        qToLittleEndian<quint16>(quint16(c.bitCount), d + 14);
        qToLittleEndian<quint32>(c.compression, d + 16);
        qToLittleEndian<quint32>(quint32(c.colors), d + 32);
        // Runs of two pixels, then the end of the bitmap.
        for (int i = 40 + 4 * c.colors; i + 1 < 81; i += 2)
            d[i] = 2;
        d[81] = 0;
        d[82] = 1;
        LinearBitmap b;
        EXPECT_EQ(bitmapErrorOf([&] { b.loadFromDib(d, dib.size()); }), "Error in bitmap data")
            << c.bitCount << " bits, compression " << c.compression;
    }

    // A small run-length picture still reads: 2 x 2, one run per row.
    QByteArray rle(40 + 8 + 10, '\0');
    auto *d = reinterpret_cast<uint8_t *>(rle.data());
    qToLittleEndian<quint32>(40, d);
    qToLittleEndian<qint32>(2, d + 4);
    qToLittleEndian<qint32>(2, d + 8);
    qToLittleEndian<quint16>(1, d + 12);
    qToLittleEndian<quint16>(8, d + 14);
    qToLittleEndian<quint32>(1, d + 16);
    qToLittleEndian<quint32>(2, d + 32);
    // After the two colours come the pairs: 2, 1 is two pixels of colour 1; 0, 0 ends the row; 2,
    // 0 is two pixels of colour 0; 0, 0 ends that row; 0, 1 ends the bitmap.
    const uint8_t tableAndRuns[18] = {0, 0, 0, 0, 255, 255, 255, 0, 2, 1, 0, 0, 2, 0, 0, 0, 0, 1};
    std::memcpy(d + 40, tableAndRuns, 18);
    LinearBitmap b;
    b.loadFromDib(d, rle.size());
    ASSERT_TRUE(b.present);
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.height, 2);
}

namespace {

// Supplies a filter text and nothing else, so lookups and canLoad are exercised as the base class
// derives them from that text.
class FilterOnly : public BitmapLoader
{
public:
    explicit FilterOnly(QString f) : filter(std::move(f)) {}
    QString loadFilter() const override { return filter; }
    QString filter;
};

// Works on files only: the stream operations come from the base class.
class FileOnly : public BitmapLoader
{
public:
    QString loadFilter() const override { return QStringLiteral("Test (*.tst)|*.tst"); }
    void loadFromFile(const QString &fileName, const QString &, LinearBitmap &bitmap) override
    {
        seenName = fileName;
        const QByteArray bytes = testsupport::readAll(fileName);
        // The file's length becomes the width of a single row, so bytes and pixels match one to
        // one. An empty file would ask for width 0, which create refuses.
        bitmap.create(int(bytes.size()), 1, LinearBitmap::Indexed8);
        std::memcpy(bitmap.map.get(), bytes.constData(), size_t(bytes.size()));
    }
    void saveToFile(const QString &fileName, const QString &, const LinearBitmap &bitmap) override
    {
        seenName = fileName;
        testsupport::writeAll(fileName, QByteArray(reinterpret_cast<const char *>(bitmap.map.get()), bitmap.size));
    }
    QString seenName;
};

} // namespace

TEST(BitmapLoaders, FilterTextsAndLookup)
{
    BitmapLoaders registry;
    FilterOnly b(QStringLiteral("B (*.b)|*.b"));
    FilterOnly a(QStringLiteral("A (*.a;*.b)|*.a;*.b"));
    // The registry receives addresses of local objects, so it must not delete its loaders.
    registry.add(&b);
    registry.add(&a);
    // The load filter opens with an entry combining the patterns, in which *.b appears once
    // although both loaders name it, and it ends with a bar. The save filter has neither the
    // combined entry nor the closing bar. Both sort by description, not by order of adding.
    EXPECT_EQ(registry.loadFilter(), "*.a;*.b|*.a;*.b|A (*.a;*.b)|*.a;*.b|B (*.b)|*.b|");
    EXPECT_EQ(registry.saveFilter(), "A (*.a;*.b)|*.a;*.b|B (*.b)|*.b");
    EXPECT_EQ(registry.findLoader("b"), &b); // registration order decides
    EXPECT_EQ(registry.findLoader("A"), &a);
    EXPECT_EQ(bitmapErrorOf([&] { registry.findLoader("gif"); }), "Unsupported file format: GIF");

    FilterOnly png(QStringLiteral("Portable (*.png)|*.png"));
    // An extension may be shortened: a leading part of a pattern's extension matches in either
    // case. The empty string and a longer text do not.
    for (const char *ext : {"png", "PNG", "PN", "P"})
        EXPECT_TRUE(png.canLoad(ext)) << ext;
    EXPECT_FALSE(png.canLoad(""));
    EXPECT_FALSE(png.canLoad("png2"));

    FilterOnly broken(QStringLiteral("no bar"));
    // Adding a text without a bar is accepted; the assertion comes when the filter is put
    // together.
    registry.add(&broken);
    EXPECT_THROW(registry.loadFilter(), EAssertionFailed);

    // The built-in registry: JPEG, MNG, PNG, BMP, CUR, ICO, WMF/EMF and PCX,
    // sorted by description (plug-ins a test loaded earlier come among them).
    const QString all = BitmapLoaders::instance().loadFilter();
    const QString patterns = "*.jpg;*.jpeg;*.jpe;*.mng;*.png;*.bmp;*.cur;*.ico;*.wmf;*.emf;*.pcx";
    if (ImagePluginLoader::instance().pluginCount() == 0)
        EXPECT_TRUE(all.startsWith(patterns + "|" + patterns + "|Joint Picture Expert Group")) << all.toStdString();
    EXPECT_TRUE(all.contains("Zsoft Paintbrush (*.pcx)|*.pcx|"));
    LinearBitmap bitmap;
    EXPECT_EQ(bitmapErrorOf([&] { bitmap.loadFromFile("/tmp/no_extension"); }), "Unsupported file format: ");
}

TEST(BitmapLoaders, StreamsGoThroughPrivateTemporaryFiles)
{
    FileOnly loader;
    QByteArray bytes("\x01\x02\x03", 3);
    MemBlockStream in(bytes.data(), int32_t(bytes.size()));
    LinearBitmap bitmap;
    loader.loadFromStream(in, "TST", bitmap);
    ASSERT_TRUE(bitmap.present);
    EXPECT_EQ(bitmap.width, 3);
    EXPECT_EQ(bitmap.map[2], 3);
    EXPECT_TRUE(in.strict); // restored after the copy
    EXPECT_TRUE(loader.seenName.startsWith(QDir::tempPath()));
    // The temporary file keeps the requested extension, which the file-based loader may need to
    // recognise the format.
    EXPECT_TRUE(loader.seenName.endsWith(".TST"));
    EXPECT_FALSE(QFile::exists(loader.seenName));

    MemoryStream out;
    loader.saveToStream(out, "TST", bitmap);
    EXPECT_EQ(out.getSize(), 3);
    // The name now comes from saveToFile, so this checks that the saving direction removes its
    // file as well.
    EXPECT_FALSE(QFile::exists(loader.seenName));
}

TEST(BitmapLoaders, FailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.png");
    ASSERT_TRUE(testsupport::writeAll(path, "old contents"));
    LinearBitmap wide = bgrImage(4, 4);
    wide.setPixelFormat(LinearBitmap::Bgr32); // PNG cannot take 32-bit pixels
    EXPECT_EQ(bitmapErrorOf([&] { wide.saveToFile(path); }), "Unsupported pixel format");
    EXPECT_EQ(testsupport::readAll(path), "old contents");
    // Listing the folder also catches a partly written file left beside the target, which the
    // check of the old contents would miss.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"picture.png"});
}

TEST(ColorCount, CountsAndHistograms)
{
    LinearBitmap one;
    one.create(4, 3, LinearBitmap::Bgr24);
    one.fill(0x123456);
    EXPECT_EQ(countColors(one), 1);
    // Byte 3 is the blue of the second pixel, so one pixel of twelve now differs in a single
    // channel and still counts as a colour of its own.
    one.map[3] = 0x99;
    EXPECT_EQ(countColors(one), 2);

    LinearBitmap indexed;
    indexed.create(5, 2, LinearBitmap::Indexed8);
    indexed.fillBytes(0);
    indexed.map[4] = 7;
    EXPECT_EQ(countColors(indexed), 2);

    LinearBitmap ten;
    ten.create(10, 1, LinearBitmap::Bgr24);
    for (int i = 0; i < 10; ++i) {
        ten.map[3 * i] = 1;
        ten.map[3 * i + 1] = 2;
        ten.map[3 * i + 2] = uint8_t(i < 4 ? 200 : 100);
    }
    HistogramCounts counts;
    // The 2 is the byte offset of the channel, red in this format. Four pixels hold 200 and six
    // hold 100; element 256 holds the number of values counted and is left out by countUsedBins.
    histogram(counts, ten, 2);
    EXPECT_EQ(counts[256], 10);
    EXPECT_EQ(counts[200], 4);
    EXPECT_EQ(counts[100], 6);
    EXPECT_EQ(countUsedBins(counts), 2);
    // With 3 the channels are counted together: 10 pixels give 30 values, spread over the four
    // levels 1, 2, 100 and 200.
    histogram(counts, ten, 3);
    EXPECT_EQ(counts[256], 30);
    EXPECT_EQ(countUsedBins(counts), 4);
    // A channel start on a one-byte format stays inside the block.
    histogram(counts, indexed, 2);
    // Ten one-byte pixels counted from offset 2 leave eight.
    EXPECT_EQ(counts[256], 8);
}
