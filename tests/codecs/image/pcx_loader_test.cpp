// The PCX reader and writer against netpbm's ppmtopcx and pcxtoppm, and
// hand-made files for the run-length edge cases; the image plug-in over the
// bitmap loaders, and the program's picture reader that puts it first.
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/linear_image_plugin.h"
#include "codecs/image/pcx_loader.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/qt_stream_adapters.h"
#include "platform/picture_reader.h"

#include "tests/common/test_support.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtPlugin>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

using namespace zorvo;

using namespace diagram;

namespace {

// Checks PCX reading and writing in memory: hand-made or netpbm bytes are loaded and compared with
// known pixels, and bitmaps are saved, compared with known bytes and loaded again. The helpers
// wrap the loader in streams, build file headers, and bring both bitmaps and PPM files to the same
// list of r, g, b bytes so that they compare directly. The later tests go through Qt instead,
// first with QImage and QImageWriter over the imported plug-in, then with PictureReader given a
// path, a format name or just the content. Parts that need netpbm are left out when its tools are
// not installed.
QString pcxErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Loads from memory into a bitmap that may already hold another picture. The stream wants a
// writable pointer, so it gets a private copy, which has to outlive the stream.
void loadPcxBytes(const QByteArray &bytes, LinearBitmap &bitmap)
{
    QByteArray copy = bytes;
    MemBlockStream in(copy.data(), int32_t(copy.size()));
    PcxLoader().loadFromStream(in, "PCX", bitmap);
}

// The buffer owns its storage, and the returned array keeps the bytes after the buffer is gone.
QByteArray savePcxBytes(const LinearBitmap &bitmap)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DeviceFilterStream out(&buffer);
    PcxLoader().saveToStream(out, "PCX", bitmap);
    return buffer.data();
}

// Builds the 128-byte header for 8-bit samples with run-length coding. The minimum coordinates at
// bytes 4 to 7 stay 0, so width and height are the maxima plus one: header(4, 1, 1, 6) describes 5
// by 2 pixels with 6 stored bytes per line.
QByteArray header(int xMax, int yMax, int planes, int lineBytes, int version = 5)
{
    QByteArray h(128, '\0');
    auto *d = reinterpret_cast<uint8_t *>(h.data());
    d[0] = 10;
    d[1] = uint8_t(version);
    d[2] = 1;
    d[3] = 8;
    qToLittleEndian<quint16>(quint16(xMax), d + 8);
    qToLittleEndian<quint16>(quint16(yMax), d + 10);
    d[65] = uint8_t(planes);
    qToLittleEndian<quint16>(quint16(lineBytes), d + 66);
    return h;
}

// A binary PPM ("P6") of the pixels (r, g, b per pixel).
QByteArray ppm(int w, int h, const std::vector<uint8_t> &rgb)
{
    return QByteArray("P6\n") + QByteArray::number(w) + " " + QByteArray::number(h) + "\n255\n"
           + QByteArray(reinterpret_cast<const char *>(rgb.data()), qsizetype(rgb.size()));
}

// The pixels of a P6 file as r, g, b bytes; empty when it is not one.
std::vector<uint8_t> ppmPixels(const QByteArray &file, int &w, int &h)
{
    // Collects the four header fields: the mark, the width, the height and the largest sample
    // value. On failure w and h stay untouched, so callers set them to 0 first.
    QList<QByteArray> fields;
    qsizetype pos = 0;
    while (fields.size() < 4 && pos < file.size()) {
        // The cast keeps bytes above 127 from reaching isspace as negative numbers, which it does
        // not accept.
        while (pos < file.size() && isspace(uchar(file[pos])))
            ++pos;
        const qsizetype start = pos;
        while (pos < file.size() && !isspace(uchar(file[pos])))
            ++pos;
        fields.append(file.mid(start, pos - start));
    }
    if (fields.size() < 4 || fields[0] != "P6")
        return {};
    w = fields[1].toInt();
    h = fields[2].toInt();
    // Exactly one white-space byte ends the header. Skipping more would swallow pixels whose value
    // happens to be 10 or 32.
    ++pos;
    return std::vector<uint8_t>(file.begin() + pos, file.end());
}

// Feeds a tool through its standard input and returns what it printed. The exit code is not looked
// at; a tool that fails shows in output that is too short or differs.
QByteArray runPcxTool(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    // The end of the input has to be signalled, or a tool that reads to the end would wait until
    // the 30 seconds are over.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// Goes through toImage, so bitmaps of different pixel formats give comparable lists, row by row
// from the top.
std::vector<uint8_t> rgbValuesOf(const LinearBitmap &b)
{
    std::vector<uint8_t> out;
    const QImage image = b.toImage();
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const QRgb c = image.pixel(x, y);
            out.push_back(uint8_t(qRed(c)));
            out.push_back(uint8_t(qGreen(c)));
            out.push_back(uint8_t(qBlue(c)));
        }
    return out;
}

bool haveNetpbm()
{
    return !QStandardPaths::findExecutable("ppmtopcx").isEmpty()
           && !QStandardPaths::findExecutable("pcxtoppm").isEmpty();
}

} // namespace

TEST(PcxLoader, RunLengthTable)
{
    struct Case
    {
        const char *what;
        std::vector<uint8_t> samples;
        std::vector<uint8_t> code;
    };
    std::vector<uint8_t> run64(64, 5), run64High(64, 200);
    // A byte of 192 or more is a count, 192 plus the run length, so a run covers at most 63
    // samples. 64 fives become 255, 5 and a lone 5. A left-over 200 would itself look like a
    // count, so it is written as 193, 200, while 191 can stand alone.
    const Case cases[] = {
        {"64 equal bytes", run64, {255, 5, 5}},
        {"64 equal bytes of 192 or more", run64High, {255, 200, 193, 200}},
        {"200 alone", {200}, {193, 200}},
        {"191 alone", {191}, {191}},
        {"mixed", {1, 1, 2, 3, 3, 3}, {194, 1, 2, 195, 3}},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out;
        // For the empty case the pointer may be null; with a count of 0 the output has to stay
        // empty.
        encodePcxRuns(c.samples.data(), int64_t(c.samples.size()), out);
        EXPECT_EQ(out, c.code) << c.what;
    }

    // Runs end at every row: two rows of 3 equal bytes are two runs even
    // though all six bytes are equal (plus the padding byte of odd rows).
    LinearBitmap b;
    b.create(3, 2, LinearBitmap::Indexed8);
    b.fillBytes(9);
    std::memcpy(b.palette.get(), greyPalette(), PaletteBytes);
    const QByteArray bytes = savePcxBytes(b);
    // Three samples per row are stored as four bytes, since the line length is kept even.
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 66), 4); // even
    // Per row: 0xC3 for a run of 3, the value 9, and a padding zero. The length is given because
    // zero bytes would otherwise end the string.
    EXPECT_EQ(bytes.mid(128, 6), QByteArray("\xC3\x09\x00\xC3\x09\x00", 6));
}

TEST(PcxLoader, HandMadeFilesTable)
{
    // Width 5 with 6 bytes per line: the padding byte of each line is dropped.
    QByteArray padded = header(4, 1, 1, 6) + QByteArray("\x01\x02\x03\x04\x05\x63\x06\x07\x08\x09\x0A\x63", 12);
    // The same bitmap is loaded three times below, so a load has to replace size, format and
    // palette left by the one before.
    LinearBitmap b;
    loadPcxBytes(padded, b);
    ASSERT_EQ(b.width, 5);
    ASSERT_EQ(b.height, 2);
    // The bytes are below 192 and so stand for themselves; the 0x63 closing each stored line must
    // not appear among the ten pixels.
    EXPECT_EQ(std::memcmp(b.map.get(), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10), 0);
    // No palette at the end: grey levels.
    EXPECT_EQ(std::memcmp(b.palette.get(), greyPalette(), PaletteBytes), 0);

    // With the VGA palette behind the data.
    QByteArray withPalette = header(0, 0, 1, 2) + QByteArray("\x01\x00", 2) + QByteArray(1, '\x0C');
    // The file stores entries as red, green, blue, with red equal to the index here. The bitmap
    // keeps blue first, so the checks find 0x20 before the index.
    for (int i = 0; i < 256; ++i)
        withPalette += QByteArray(1, char(i)) + QByteArray(1, '\x10') + QByteArray(1, '\x20');
    loadPcxBytes(withPalette, b);
    EXPECT_EQ(b.palette[3], 0x20); // entry 1: blue
    EXPECT_EQ(b.palette[5], 1);    // entry 1: red

    // Three planes: red, green, blue of each line in turn.
    loadPcxBytes(header(1, 0, 3, 2) + QByteArray("\x01\x02\x03\x04\x05\x06", 6), b);
    ASSERT_EQ(b.pixelFormat, LinearBitmap::Bgr24);
    // The line holds red 1, 2, then green 3, 4, then blue 5, 6. Pixel 0 therefore becomes 5, 3, 1
    // and pixel 1 becomes 6, 4, 2.
    EXPECT_EQ(std::memcmp(b.map.get(), "\x05\x03\x01\x06\x04\x02", 6), 0);

    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *error;
    };
    // The messages tell the stages apart. A run of 3 in a line of 2 bytes is a data error, and 1
    // byte where 100 are due is a short read. The largest header asks for 65536 * 65536 * 3 bytes,
    // about 12.9 billion, and must be refused for its size, before the absent data is noticed.
    const Case cases[] = {
        {"four planes", header(1, 1, 4, 2) + QByteArray(16, '\1'), "Unsupported file format"},
        {"version 3", header(1, 1, 1, 2, 3) + QByteArray(16, '\1'), "Unsupported file format"},
        {"run past the end", header(1, 0, 1, 2) + QByteArray("\xC3\x01", 2), "Error in bitmap data"},
        {"Ymax before Ymin", header(1, 0, 1, 2).replace(6, 2, QByteArray("\x05\x00", 2)), "Invalid bitmap size"},
        {"zero bytes per line", header(1, 0, 1, 0), "Invalid bitmap size"},
        {"Xmax before Xmin", header(0, 0, 1, 2).replace(4, 2, QByteArray("\x05\x00", 2)), "Invalid bitmap size"},
        {"largest header", header(65535, 65535, 3, 65535), "Invalid bitmap size"},
        {"data ends early", header(9, 9, 1, 10) + QByteArray("\x01", 1), "Read less than expected"},
        {"short header", QByteArray(40, '\x0A'), "Read less than expected"},
    };
    for (const Case &c : cases) {
        LinearBitmap bitmap;
        EXPECT_EQ(pcxErrorOf([&] { loadPcxBytes(c.bytes, bitmap); }), QString(c.error)) << c.what;
    }
}

TEST(PcxLoader, NetpbmFilesReadToTheSamePixels)
{
    if (!haveNetpbm())
        GTEST_SKIP() << "netpbm is not installed";
    const int w = 7, h = 5; // odd width: netpbm pads the lines
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The largest values are 216, 240 and 200, so nothing wraps. 35 pixels have at most 35
            // colours, which lets the 8-bit mode keep them exactly.
            rgb.push_back(uint8_t(x * 36));
            rgb.push_back(uint8_t(y * 60));
            rgb.push_back(uint8_t((x + y) % 3 * 100));
        }
    const QByteArray source = ppm(w, h, rgb);
    for (const char *mode : {"-8bit", "-24bit"}) {
        const QByteArray pcx = runPcxTool("ppmtopcx", {mode}, source);
        // An output no longer than the header means that the tool failed, and there is nothing to
        // compare.
        ASSERT_GT(pcx.size(), 128) << mode;
        int tw = 0, th = 0;
        const std::vector<uint8_t> theirs = ppmPixels(runPcxTool("pcxtoppm", {}, pcx), tw, th);
        ASSERT_EQ(tw, w);
        ASSERT_EQ(th, h);
        LinearBitmap ours;
        loadPcxBytes(pcx, ours);
        EXPECT_EQ(ours.pixelFormat, QString(mode) == "-8bit" ? LinearBitmap::Indexed8 : LinearBitmap::Bgr24);
        EXPECT_EQ(rgbValuesOf(ours), theirs) << mode;
        // Shows that netpbm itself kept the source pixels. If just the comparison above fails, the
        // fault lies in our reader.
        EXPECT_EQ(theirs, rgb) << mode;
    }
}

TEST(PcxLoader, WrittenFilesReadBackThroughPcxtoppm)
{
    LinearBitmap indexed;
    indexed.create(5, 3, LinearBitmap::Indexed8);
    // The product wraps at 256, which spreads the palette values; 39 for entry 1's first byte, for
    // example.
    for (int i = 0; i < PaletteBytes; ++i)
        indexed.palette[i] = uint8_t(i * 13);
    // Eight equal bytes cover the first row of five and three pixels of the second, so the run has
    // to be split at the row end. 200 is also a value that cannot be stored without a count.
    for (int i = 0; i < indexed.size; ++i)
        indexed.map[i] = uint8_t(i < 8 ? 200 : i * 17);

    LinearBitmap colour;
    colour.create(9, 4, LinearBitmap::Bgr24);
    // Groups of five equal bytes do not line up with three-byte pixels, so the channels differ and
    // swapped planes would be noticed.
    for (int i = 0; i < colour.size; ++i)
        colour.map[i] = uint8_t(i / 5 * 40);

    LinearBitmap wide = colour;
    wide.setPixelFormat(LinearBitmap::Bgr32);

    LinearBitmap grey16;
    grey16.create(3, 3, LinearBitmap::Grey16);
    for (int i = 0; i < grey16.size; ++i)
        grey16.map[i] = uint8_t(i * 29);

    // The saved file has to show the same colours for the four pixel formats, whether or not the
    // format itself survives.
    for (const LinearBitmap *b : {&indexed, &colour, &wide, &grey16}) {
        const QByteArray bytes = savePcxBytes(*b);
        LinearBitmap back;
        loadPcxBytes(bytes, back);
        EXPECT_EQ(rgbValuesOf(back), rgbValuesOf(*b)) << int(b->pixelFormat);
        // Just these two are expected back in their own format with identical bytes; the 32-bit
        // and 16-bit grey bitmaps are compared by colour alone.
        if (b == &indexed || b == &colour) {
            EXPECT_EQ(back.pixelFormat, b->pixelFormat);
            EXPECT_EQ(std::memcmp(back.map.get(), b->map.get(), size_t(b->size)), 0);
        }
        // An extra check where the tools exist; the round trip above runs without them.
        if (haveNetpbm()) {
            int tw = 0, th = 0;
            const std::vector<uint8_t> theirs = ppmPixels(runPcxTool("pcxtoppm", {}, bytes), tw, th);
            EXPECT_EQ(tw, b->width);
            EXPECT_EQ(th, b->height);
            EXPECT_EQ(theirs, rgbValuesOf(*b)) << int(b->pixelFormat);
        }
    }
}

// A statically linked plug-in is registered with Qt by this macro, which has to stand at file
// scope, outside a namespace. Without it QImage would not find our formats through it.
Q_IMPORT_PLUGIN(LinearImagePlugin)

TEST(LinearImagePlugin, QtOpensAndWritesOurFormats)
{
    LinearBitmap colour;
    colour.create(6, 3, LinearBitmap::Bgr24);
    for (int i = 0; i < colour.size; ++i)
        colour.map[i] = uint8_t(i * 11);
    const QByteArray pcx = savePcxBytes(colour);

    // By name and by content.
    QImage byName;
    ASSERT_TRUE(byName.loadFromData(pcx, "PCX"));
    QImage byContent;
    // No name is given, so the format has to be recognised from the first bytes.
    ASSERT_TRUE(byContent.loadFromData(pcx));
    EXPECT_EQ(byName, colour.toImage());
    EXPECT_EQ(byContent.convertToFormat(QImage::Format_RGB32), colour.toImage().convertToFormat(QImage::Format_RGB32));

    // Qt writes an MNG through our writer, and reads it back.
    QBuffer mng;
    mng.open(QIODevice::WriteOnly);
    QImageWriter writer(&mng, "mng");
    ASSERT_TRUE(writer.write(colour.toImage())) << writer.errorString().toStdString();
    EXPECT_TRUE(mng.data().startsWith("\x8aMNG"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(mng.data(), "MNG"));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), colour.toImage().convertToFormat(QImage::Format_RGB32));

    // Damaged data is refused, not shown.
    QImage damaged;
    // 130 bytes hold the whole 128-byte header but just two bytes of data, so the damage comes to
    // light while the pixels are being decoded.
    EXPECT_FALSE(damaged.loadFromData(pcx.left(130), "PCX"));
}

namespace {

// The length counts the data alone, while the checksum covers type and data, which is why those
// two are joined first. Both numbers are stored big-endian.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()));
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += body;
    QByteArray crcBytes(4, '\0');
    qToBigEndian<quint32>(quint32(crc), crcBytes.data());
    return out + crcBytes;
}

// A one-image MNG of a colour bitmap with filter method 64 (intrapixel
// differencing), as the program wrote colour MNG files before; Qt's MNG
// plug-in (libmng) refuses such files.
QByteArray intrapixelMng(const LinearBitmap &bitmap)
{
    QByteArray rows;
    for (int y = 0; y < bitmap.height; ++y) {
        // Rows start with a filter byte, so they take 1 + 3 * width bytes.
        rows.append('\0'); // no row filter
        const uint8_t *line = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width; ++x) {
            const uint8_t b = line[3 * x], g = line[3 * x + 1], r = line[3 * x + 2];
            // Red and blue are stored as their difference from green, modulo 256. Red 10 with
            // green 30 becomes 236, and adding 30 again gives 266, which is 10 in a byte.
            rows.append(char(uint8_t(r - g)));
            rows.append(char(g));
            rows.append(char(uint8_t(b - g)));
        }
    }
    // Holds the largest possible packed size going in and the real one after compress2; the array
    // is then cut to that.
    uLongf packedSize = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(rows.constData()),
              uLong(rows.size()), 9);
    packed.resize(qsizetype(packedSize));

    QByteArray mhdr(28, '\0');
    qToBigEndian<quint32>(quint32(bitmap.width), mhdr.data());
    qToBigEndian<quint32>(quint32(bitmap.height), mhdr.data() + 4);
    // Width and height are fields 0 and 1; the other five 32-bit fields, bytes 8 to 27, are set to
    // 1.
    for (int field = 2; field < 7; ++field)
        qToBigEndian<quint32>(1, mhdr.data() + 4 * field);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(bitmap.width), ihdr.data());
    qToBigEndian<quint32>(quint32(bitmap.height), ihdr.data() + 4);
    // Eight bits per sample and colour type 2, plain RGB. Bytes 10 and 12, compression and
    // interlace, stay 0.
    ihdr[8] = 8;
    ihdr[9] = 2;
    ihdr[11] = 64;
    // The signature comes first, then MHDR; the image's own chunks lie between it and the closing
    // MEND.
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", mhdr) + pngChunk("IHDR", ihdr)
           + pngChunk("IDAT", packed) + pngChunk("IEND", {}) + pngChunk("MEND", {});
}

} // namespace

// Qt asks installed image plug-ins before the program's own, and Qt's MNG
// plug-in (or KDE's PCX one) would read these, or refuse them, in our place.
TEST(LinearImagePlugin, ProgramReadsOurFormatsWhateverElseIsInstalled)
{
    LinearBitmap colour;
    colour.create(5, 4, LinearBitmap::Bgr24);
    for (int i = 0; i < colour.size; ++i)
        colour.map[i] = uint8_t(i * 37 + 5);
    // RGB32 serves as the common format, so the comparisons are about colours and not about how a
    // reader stores them.
    const QImage expected = colour.toImage().convertToFormat(QImage::Format_RGB32);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QByteArray format;
    };
    const Case cases[] = {
        {"MNG written with intrapixel differencing", intrapixelMng(colour), "mng"},
        {"PCX", savePcxBytes(colour), "pcx"},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("picture.") + QString::fromLatin1(c.format));
        ASSERT_TRUE(testsupport::writeAll(path, c.bytes));
        // QBuffer wants a writable array. The two buffers share this one but keep separate
        // positions, and both are handed over unopened.
        QByteArray copy = c.bytes;
        QBuffer named(&copy), unnamed(&copy);
        PictureReader byFile(path), byName(&named, c.format), byContent(&unnamed);
        for (PictureReader *reader : {&byFile, &byName, &byContent}) {
            // Format and size are asked for before the picture is read, so they have to be known
            // from the start of the data, and asking must not disturb the read that follows.
            EXPECT_EQ(reader->format(), c.format) << c.what;
            EXPECT_EQ(reader->size(), expected.size()) << c.what;
            EXPECT_EQ(reader->read().convertToFormat(QImage::Format_RGB32), expected) << c.what;
        }
    }

    // Formats of no plug-in of ours still go to Qt's.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    ASSERT_TRUE(expected.save(&png, "PNG"));
    // The buffer was open for writing; closing it lets the reader open it again from the
    // beginning.
    png.close();
    PictureReader pngReader(&png);
    EXPECT_EQ(pngReader.format(), "png");
    EXPECT_EQ(pngReader.read(), expected);
}
