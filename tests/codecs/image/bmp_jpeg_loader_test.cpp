// Windows bitmap and JPEG loaders against netpbm's ppmtobmp and libjpeg's
// djpeg, and the grey conversion.
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/bmp_loader.h"
#include "codecs/image/jpeg_loader.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/qt_stream_adapters.h"

#include "tests/common/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zorvo;

using namespace diagram;

namespace {

// Pictures pass between the loaders and command-line tools entirely in memory: bytes go to a
// tool's standard input, and its output is parsed as PNM. Both sides are then reduced to plain
// red, green, blue bytes, so that pictures stored in different layouts can be compared directly.
// Damaged input is checked by the message of the exception it raises. Tests that depend on outside
// tools or sample pictures skip themselves when the things they look for are not installed.
const QString GoImages = QStringLiteral("/usr/share/go-1.19/src/image/testdata");

// The marker text for success keeps a call that threw nothing apart from an exception with an
// empty message. Exceptions of other types pass through and fail the test.
QString bmpJpegErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// The stream wants a writable pointer, so it works on a local copy; calling data() on it detaches
// it, which leaves the caller's bytes untouched.
void loadBmpJpegBytes(BitmapLoader &loader, const QByteArray &bytes, LinearBitmap &bitmap, const QString &ext)
{
    QByteArray copy = bytes;
    MemBlockStream in(copy.data(), int32_t(copy.size()));
    loader.loadFromStream(in, ext, bitmap);
}

// ext selects the format by name, as it does when loading, since no file name is involved.
QByteArray saveBmpJpegBytes(BitmapLoader &loader, const LinearBitmap &bitmap, const QString &ext)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DeviceFilterStream out(&buffer);
    loader.saveToStream(out, ext, bitmap);
    return buffer.data();
}

QByteArray runBmpJpegTool(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    // Closing the channel gives the tool its end of input; without it a tool that reads to the end
    // would wait until the timeout. A tool that cannot start yields empty output, which fails the
    // comparisons made by the callers.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

bool bmpJpegToolInstalled(const char *program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The header fields and pixels of a binary PNM ("P5" grey or "P6" colour).
struct Pnm
{
    // Stays empty, with both sizes zero, when the header holds fewer than four fields.
    QByteArray magic;
    int width = 0, height = 0;
    QByteArray pixels;
};

// Splits the header at white space into magic, width, height and maximum value; the last is read
// only to find where it ends. For "P6\n5 3\n255\n" the loop stops at offset 10, on the last
// newline, and the pixels start at 11. Comment lines in a header are not recognised, and one byte
// per sample is assumed.
Pnm parsePnm(const QByteArray &file)
{
    Pnm pnm;
    QList<QByteArray> fields;
    qsizetype pos = 0;
    while (fields.size() < 4 && pos < file.size()) {
        // The cast matters because isspace is undefined for negative values, which a plain char
        // above 127 may become.
        while (pos < file.size() && isspace(uchar(file[pos])))
            ++pos;
        const qsizetype start = pos;
        while (pos < file.size() && !isspace(uchar(file[pos])))
            ++pos;
        fields.append(file.mid(start, pos - start));
    }
    if (fields.size() < 4)
        return pnm;
    pnm.magic = fields[0];
    pnm.width = fields[1].toInt();
    pnm.height = fields[2].toInt();
    // Exactly one separator is skipped. Skipping all white space would swallow pixels whose value
    // happens to be a space or newline code.
    pnm.pixels = file.mid(pos + 1);
    return pnm;
}

// Going through QImage resolves palettes and grey formats, so any layout gives three bytes per
// pixel, top row first and without row padding, just like the pixel part of a P6 file.
QByteArray rgbBytesOf(const LinearBitmap &b)
{
    QByteArray out;
    const QImage image = b.toImage();
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const QRgb c = image.pixel(x, y);
            out.append(char(qRed(c)));
            out.append(char(qGreen(c)));
            out.append(char(qBlue(c)));
        }
    return out;
}

} // namespace

TEST(BmpLoader, NetpbmBitmapsOfEveryDepth)
{
    if (!bmpJpegToolInstalled("ppmtobmp"))
        GTEST_SKIP() << "netpbm is not installed";
    // Two colours, so that every depth can hold the picture.
    const int w = 5, h = 3;
    QByteArray rgb;
    // Red falls on every third pixel. With five pixels in a row the three rows start at different
    // points of the pattern, so swapped or flipped rows are noticed. The lengths are explicit
    // because the red triple contains zero bytes.
    for (int i = 0; i < w * h; ++i)
        rgb += i % 3 ? QByteArray("\x10\x80\xF0", 3) : QByteArray("\xFF\x00\x00", 3);
    const QByteArray ppm = "P6\n5 3\n255\n" + rgb;
    struct Case
    {
        const char *bpp;
        // The 1, 4 and 8 bit files are all expected to load as one byte per pixel with a palette.
        LinearBitmap::PixelFormat format;
    };
    for (const Case &c : {Case{"1", LinearBitmap::Indexed8}, Case{"4", LinearBitmap::Indexed8},
                          Case{"8", LinearBitmap::Indexed8}, Case{"24", LinearBitmap::Bgr24}}) {
        const QByteArray bmp = runBmpJpegTool("ppmtobmp", {QStringLiteral("-bpp=") + c.bpp}, ppm);
        ASSERT_TRUE(bmp.startsWith("BM")) << c.bpp;
        BmpLoader loader;
        LinearBitmap b;
        loadBmpJpegBytes(loader, bmp, b, "BMP");
        EXPECT_EQ(b.pixelFormat, c.format) << c.bpp;
        EXPECT_EQ(rgbBytesOf(b), rgb) << c.bpp;
    }

    // Written files read back through bmptopnm.
    LinearBitmap colour;
    // Seven pixels take 21 bytes, which a BMP file pads to 24, so this width also exercises the
    // row padding.
    colour.create(7, 2, LinearBitmap::Bgr24);
    // The cast keeps the low eight bits: at i = 29 the product 261 is stored as 5.
    for (int i = 0; i < colour.size; ++i)
        colour.map[i] = uint8_t(i * 9);
    LinearBitmap grey16;
    grey16.create(3, 2, LinearBitmap::Grey16);
    for (int i = 0; i < grey16.size; ++i)
        grey16.map[i] = uint8_t(i * 40);
    for (const LinearBitmap *b : {&colour, &grey16}) {
        BmpLoader loader;
        const QByteArray bytes = saveBmpJpegBytes(loader, *b, "BMP");
        const Pnm pnm = parsePnm(runBmpJpegTool("bmptopnm", {}, bytes));
        EXPECT_EQ(pnm.width, b->width);
        QByteArray theirs = pnm.pixels;
        if (pnm.magic == "P5") { // grey: expand for the comparison
            QByteArray expanded;
            for (char v : theirs)
                expanded += QByteArray(3, v);
            theirs = expanded;
        }
        // Comparing the whole byte string covers the height too, as a lost row would make it
        // shorter.
        EXPECT_EQ(theirs, rgbBytesOf(*b));
    }
    BmpLoader loader;
    LinearBitmap damaged;
    EXPECT_EQ(bmpJpegErrorOf([&] { loadBmpJpegBytes(loader, "BM\x10\0\0\0", damaged, "BMP"); }), "Error in bitmap data");
    // A header promising ten million rows in a file of a few bytes.
    QByteArray tall = runBmpJpegTool("ppmtobmp", {"-bpp=24"}, ppm);
    // Offset 22 is the height field: 14 bytes of file header, then the size and width fields of 4
    // bytes each. The little-endian bytes give 0x00A60002, or 10,878,978 rows.
    tall.replace(22, 4, QByteArray("\x02\x00\xa6\x00", 4));
    EXPECT_EQ(bmpJpegErrorOf([&] { loadBmpJpegBytes(loader, tall, damaged, "BMP"); }), "Error in bitmap data");
}

TEST(JpegLoader, DecodesLikeDjpegAndWritesGreyAsGrey)
{
    const QString colourFile = GoImages + "/video-001.jpeg";
    if (!QFile::exists(colourFile) || !bmpJpegToolInstalled("djpeg"))
        GTEST_SKIP() << "golang-1.19-src or libjpeg-turbo-progs is not installed";
    const QByteArray jpeg = testsupport::readAll(colourFile);
    JpegLoader loader;
    LinearBitmap colour;
    loadBmpJpegBytes(loader, jpeg, colour, "JPG");
    ASSERT_EQ(colour.pixelFormat, LinearBitmap::Bgr24);
    const Pnm reference = parsePnm(runBmpJpegTool("djpeg", {"-ppm"}, jpeg));
    ASSERT_EQ(reference.magic, "P6");
    EXPECT_EQ(colour.width, reference.width);
    // Equality is exact, so the loader has to decode to the very same values as djpeg, not just to
    // similar ones.
    EXPECT_EQ(rgbBytesOf(colour), reference.pixels);

    LinearBitmap grey;
    loadBmpJpegBytes(loader, testsupport::readAll(GoImages + "/video-005.gray.jpeg"), grey, "JPG");
    EXPECT_EQ(grey.pixelFormat, LinearBitmap::Indexed8);
    EXPECT_TRUE(grey.isGreyscale());

    // A grey picture is written as a greyscale JPEG; colour as colour.
    EXPECT_TRUE(runBmpJpegTool("djpeg", {}, saveBmpJpegBytes(loader, grey, "JPG")).startsWith("P5"));
    // Without a format option djpeg writes P5 for a greyscale file and P6 for colour, so the first
    // two bytes reveal what the loader wrote.
    EXPECT_TRUE(runBmpJpegTool("djpeg", {}, saveBmpJpegBytes(loader, colour, "JPG")).startsWith("P6"));
    LinearBitmap grey16;
    grey16.create(4, 4, LinearBitmap::Grey16);
    // Both bytes of each 16-bit sample are equal, so the byte order cannot influence the result.
    grey16.fillBytes(0x80);
    EXPECT_TRUE(runBmpJpegTool("djpeg", {}, saveBmpJpegBytes(loader, grey16, "JPG")).startsWith("P5"));
    LinearBitmap wide = colour;
    wide.setPixelFormat(LinearBitmap::Bgr32);
    const Pnm fromWide = parsePnm(runBmpJpegTool("djpeg", {"-ppm"}, saveBmpJpegBytes(loader, wide, "JPG")));
    // Only the size is compared, because compressing the picture again changes its pixel values.
    EXPECT_EQ(fromWide.width, colour.width);

    LinearBitmap damaged;
    // Only the prefix is checked, which leaves the reason that follows it open.
    EXPECT_TRUE(bmpJpegErrorOf([&] { loadBmpJpegBytes(loader, jpeg.left(300), damaged, "JPG"); }).startsWith("JPEG error"));
    EXPECT_TRUE(bmpJpegErrorOf([&] { loadBmpJpegBytes(loader, "not a jpeg", damaged, "JPG"); }).startsWith("JPEG error"));
}

TEST(JpegLoader, PictureLargerThanItsDataCouldFillIsRefused)
{
    // 455 bytes for a 514 x 62,976 colour picture: every 8x8 block costs at
    // least one bit, so these bytes cannot hold a tenth of it. Refused before
    // the picture is made and decoded from data that is not there.
    const QByteArray found =
        testsupport::readAll(ZORVO_SOURCE_DIR "/tests/fuzz/regressions/jpeg_loader/tall_picture_from_455_bytes.jpg");
    ASSERT_EQ(found.size(), 455);
    JpegLoader loader;
    LinearBitmap refused;
    // One component alone needs 65 x 7,872 = 511,680 blocks, so at least 63,960 bytes at one bit
    // each.
    EXPECT_EQ(bmpJpegErrorOf([&] { loadBmpJpegBytes(loader, found, refused, "JPG"); }), "JPEG error: Premature end of JPEG file");
    EXPECT_FALSE(refused.present);

    // A flat picture, a few bits a block, still loads.
    LinearBitmap flat;
    // The counterpart to the refusal: a plain area compresses very far, and the size check must
    // not mistake such a file for a truncated one.
    flat.create(2048, 1024, LinearBitmap::Bgr24);
    flat.fill(0x406080);
    const QByteArray tight = saveBmpJpegBytes(loader, flat, "JPG");
    LinearBitmap back;
    loadBmpJpegBytes(loader, tight, back, "JPG");
    ASSERT_TRUE(back.present);
    EXPECT_EQ(back.width, 2048);
    EXPECT_EQ(back.height, 1024);
}

TEST(JpegLoader, FiltersAndGreyConversion)
{
    JpegLoader jpeg;
    EXPECT_TRUE(jpeg.canLoad("JPE"));
    EXPECT_FALSE(jpeg.canSave("JPE"));
    EXPECT_TRUE(jpeg.canSave("JPEG"));
    EXPECT_FALSE(jpeg.canLoad("JP")); // exact comparison, unlike the base test
    // The registry lookup must ignore case, although canLoad compares exactly.
    EXPECT_EQ(BitmapLoaders::instance().findLoader("jpe"), BitmapLoaders::instance().findLoader("JPG"));
    EXPECT_TRUE(BitmapLoaders::instance().saveFilter().contains("Joint Picture Expert Group (*.jpg)|*.jpg|"));

    LinearBitmap colour;
    colour.create(2, 1, LinearBitmap::Bgr24);
    const uint8_t px[6] = {255, 0, 0, 0, 0, 255}; // blue, red
    std::memcpy(colour.map.get(), px, 6);
    convertToGrey(colour);
    ASSERT_EQ(colour.pixelFormat, LinearBitmap::Indexed8);
    // The weights are blue 1, green 3 and red 2 out of 6, and adding 3 rounds to nearest. Blue
    // gives 258 / 6 = 43, red 513 / 6 = 85 after integer division.
    EXPECT_EQ(colour.map[0], (255 + 3) / 6);
    EXPECT_EQ(colour.map[1], (2 * 255 + 3) / 6);
    EXPECT_TRUE(colour.isGreyscale());

    LinearBitmap indexed;
    indexed.create(1, 1, LinearBitmap::Indexed8);
    std::memset(indexed.palette.get(), 0, PaletteBytes);
    // Palette entries take three bytes, so entry 9 starts at byte 27 and its green is byte 28.
    indexed.palette[3 * 9 + 1] = 255; // green
    indexed.map[0] = 9;
    convertToGrey(indexed);
    // The index 9 is replaced by the grey level itself: 768 / 6 = 128.
    EXPECT_EQ(indexed.map[0], (3 * 255 + 3) / 6);
}
