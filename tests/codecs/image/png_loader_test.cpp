// The PNG and MNG reader and writer against PngSuite, Qt's own PNG reader
// and pngcheck, and hand-made damaged files.
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/png_loader.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/qt_stream_adapters.h"

#include "tests/common/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace zorvo;

using namespace diagram;

namespace {

const QString PngSuite = QStringLiteral("/usr/share/go-1.19/src/image/png/testdata/pngsuite");
const QString TruncatedPng = QStringLiteral("/usr/share/go-1.19/src/image/testdata/video-001.progressive.truncated.png");

// Runs f and turns its outcome into a string, so one comparison covers both success and failure.
// Only the library's Exception is caught; another exception type leaves this function and fails
// the test. The angle brackets in the success value keep it apart from real messages.
QString pngErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

void loadPngBytes(const QByteArray &bytes, LinearBitmap &bitmap, const QString &ext = QStringLiteral("PNG"))
{
    // MemBlockStream is given a writable pointer, and copy.data() detaches from the caller's array
    // first, so the caller's bytes stay as they were. The copy has to live until loadFromStream
    // returns.
    QByteArray copy = bytes;
    MemBlockStream in(copy.data(), int32_t(copy.size()));
    PngLoader().loadFromStream(in, ext, bitmap);
}

// Saves through the same stream adapter that real devices use. The buffer is declared before the
// stream that points to it, so it is destroyed after it. Its bytes are taken while the stream
// still exists, so saveToStream must have passed everything on by then.
QByteArray savePngBytes(const LinearBitmap &bitmap, const QString &ext = QStringLiteral("PNG"))
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DeviceFilterStream out(&buffer);
    PngLoader().saveToStream(out, ext, bitmap);
    return buffer.data();
}

QByteArray be32(uint32_t v)
{
    // Each char() keeps the low 8 bits, so 0x01020304 becomes 01 02 03 04. The length of 4 is
    // given explicitly because any of the bytes may be zero.
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// Builds length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data, so an empty IEND takes 4 + 4 + 0 + 4 = 12 bytes. The type must have at least four
// characters.
QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray body = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()));
    return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
}

// Makes the 13 bytes of header data: two sizes of 4 bytes and five single bytes, where the two
// zeros are the compression and filter methods. Nothing is checked here, so the tests can ask for
// impossible headers such as colour type 5.
QByteArray ihdr(uint32_t w, uint32_t h, int depth, int colorType, int interlace = 0)
{
    QByteArray d = be32(w) + be32(h);
    d.append(char(depth));
    d.append(char(colorType));
    d.append('\0');
    d.append('\0');
    d.append(char(interlace));
    return chunk("IHDR", d);
}

QByteArray zlibBytes(const QByteArray &raw)
{
    // compressBound gives the largest size the result can have, so compress2 cannot run out of
    // room. n goes in as the capacity and comes back as the length used, which is why the array is
    // cut down afterwards.
    uLongf n = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(n), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), 9);
    out.resize(qsizetype(n));
    return out;
}

const QByteArray Signature("\x89PNG\r\n\x1a\n", 8);

// A 5 x 3 palette image, 8-bit, filter 0 rows, optionally Adam7.
QByteArray paletteImage(bool interlaced, QByteArray *idatData = nullptr)
{
    // Every pixel has its own index from 0 to 14, for example 2 + 5 * 1 = 7 at (2, 1), so a single
    // misplaced pixel shows up in a comparison.
    auto pixel = [](int x, int y) { return char(x + 5 * y); };
    QByteArray raw;
    if (!interlaced) {
        for (int y = 0; y < 3; ++y) {
            raw.append('\0');
            for (int x = 0; x < 5; ++x)
                raw.append(pixel(x, y));
        }
    } else {
        // First column, column step, first row and row step of the seven Adam7 passes. In a 5 x 3
        // picture the passes hold 1, 1, 0, 1, 3, 4 and 5 pixels, 15 in all; the third would start
        // at row 4 and stays empty.
        static const int xs[7] = {0, 4, 0, 2, 0, 1, 0}, dxs[7] = {8, 8, 4, 4, 2, 2, 1};
        static const int ys[7] = {0, 0, 4, 0, 2, 0, 1}, dys[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            for (int y = ys[p]; y < 3; y += dys[p]) {
                // A pass without columns adds nothing to the data, not even the filter bytes of
                // its rows.
                if (xs[p] >= 5)
                    break;
                raw.append('\0');
                for (int x = xs[p]; x < 5; x += dxs[p])
                    raw.append(pixel(x, y));
            }
        }
    }
    QByteArray plte;
    // Entry i is red 16 * i, green 255 - i, blue i. The three channels differ, so swapped channels
    // can be told apart; the largest red is 14 * 16 = 224 and still fits a byte.
    for (int i = 0; i < 15; ++i) {
        plte.append(char(i * 16));
        plte.append(char(255 - i));
        plte.append(char(i));
    }
    const QByteArray z = zlibBytes(raw);
    // Hands out the bare zlib stream, so that a caller can spread it over other chunks or put it
    // behind a damaged header.
    if (idatData)
        *idatData = z;
    return Signature + ihdr(5, 3, 8, 3, interlaced ? 1 : 0) + chunk("PLTE", plte) + chunk("IDAT", z)
           + chunk("IEND", {});
}

// Every pixel as 8-bit channels; 16-bit samples by their high byte.
void expectSamePixels(const LinearBitmap &ours, const QImage &qt, const QString &name)
{
    // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
    ASSERT_EQ(ours.width, qt.width()) << name.toStdString();
    ASSERT_EQ(ours.height, qt.height()) << name.toStdString();
    const QImage mine = ours.toImage();
    for (int y = 0; y < qt.height(); ++y) {
        for (int x = 0; x < qt.width(); ++x) {
            // Qt widens an 8-bit channel v to v * 257, so 0x12 becomes 0x1212 and the shift by 8
            // gives 0x12 back. For 16-bit files the same shift takes the high byte. Alpha is not
            // compared.
            const QRgba64 q = qt.pixelColor(x, y).rgba64();
            const QRgb m = mine.pixel(x, y);
            ASSERT_EQ(qRed(m), q.red() >> 8) << name.toStdString() << " at " << x << "," << y;
            ASSERT_EQ(qGreen(m), q.green() >> 8) << name.toStdString() << " at " << x << "," << y;
            ASSERT_EQ(qBlue(m), q.blue() >> 8) << name.toStdString() << " at " << x << "," << y;
        }
    }
}

// pngcheck works on a path, so the bytes go into a temporary directory that is removed on return.
// The caller must have made sure that the program is installed. The report is filled in whether or
// not the file is accepted.
bool pngcheckAccepts(const QByteArray &bytes, const QString &suffix, QString *report)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("written." + suffix);
    testsupport::writeAll(path, bytes);
    QProcess p;
    p.start("pngcheck", {"-v", path});
    p.waitForFinished(30000);
    *report = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST(PngLoader, PngSuiteBasicFilesMatchQt)
{
    if (!QDir(PngSuite).exists())
        GTEST_SKIP() << "PngSuite (golang-1.19-src) is not installed";
    QStringList names = QDir(PngSuite).entryList({"basn*.png"}, QDir::Files, QDir::Name);
    // The loop below would pass without checking anything if the pattern matched no files, so the
    // number of names and one known name are pinned first.
    ASSERT_GE(names.size(), 15);
    ASSERT_TRUE(names.contains("basn3p04-31i.png"));
    for (const QString &name : names) {
        LinearBitmap ours;
        // Caught per file, so one picture that fails to load is reported by name and the remaining
        // ones are still compared.
        try {
            ours.loadFromFile(PngSuite + "/" + name);
        } catch (const Exception &e) {
            ADD_FAILURE() << name.toStdString() << ": " << e.message().toStdString();
            continue;
        }
        const QImage qt(PngSuite + "/" + name);
        ASSERT_FALSE(qt.isNull()) << name.toStdString();
        expectSamePixels(ours, qt, name);
    }
    // 16-bit grey stays 16-bit, 16-bit colour keeps the high bytes.
    LinearBitmap grey16;
    grey16.loadFromFile(PngSuite + "/basn0g16.png");
    EXPECT_EQ(grey16.pixelFormat, LinearBitmap::Grey16);
    LinearBitmap rgb16;
    rgb16.loadFromFile(PngSuite + "/basn2c16.png");
    EXPECT_EQ(rgb16.pixelFormat, LinearBitmap::Bgr24);
}

TEST(PngLoader, LayoutsOfTheImageData)
{
    // Adam7 with empty passes reads like its plain twin.
    LinearBitmap plain, interlaced;
    loadPngBytes(paletteImage(false), plain);
    loadPngBytes(paletteImage(true), interlaced);
    // 15 bytes for 5 x 3 pixels means that rows follow each other without padding, so the map can
    // be compared in one piece and indexed with x + 5 * y.
    ASSERT_EQ(plain.size, 15);
    EXPECT_EQ(std::memcmp(plain.map.get(), interlaced.map.get(), 15), 0);
    EXPECT_EQ(plain.map[7], 7);
    // Palette entries are stored blue, green, red, so the red of entry 2 is at 3 * 2 + 2 and holds
    // 2 * 16 = 32.
    EXPECT_EQ(plain.palette[3 * 2 + 2], 32); // red of entry 2
    EXPECT_EQ(plain.palette[3 * 15], 0);     // entries past PLTE are black

    // The image data split over many IDAT chunks, the Adler-32 in one of its
    // own; an unknown ancillary chunk between; no IEND at the end.
    QByteArray z;
    paletteImage(false, &z);
    QByteArray plte;
    // The colours differ from those of paletteImage, which does no harm because only the indices
    // in the map are compared.
    for (int i = 0; i < 15; ++i)
        plte.append(QByteArray(3, char(i)));
    // The lower-case first letter marks teXt as a chunk that a reader may skip. The chunk ABCD in
    // DamagedFilesTable starts with a capital and has to be refused.
    QByteArray split = Signature + ihdr(5, 3, 8, 3) + chunk("PLTE", plte) + chunk("teXt", "ignored");
    // A zlib stream ends in its four Adler-32 bytes, which are held back here for a chunk of their
    // own.
    const QByteArray body = z.left(z.size() - 4);
    // With three data bytes a chunk, the inflating has to carry on across chunk borders. mid()
    // shortens the last piece when fewer than three bytes are left.
    for (int i = 0; i < body.size(); i += 3)
        split += chunk("IDAT", body.mid(i, 3));
    split += chunk("IDAT", z.right(4));
    LinearBitmap pieces;
    loadPngBytes(split, pieces);
    EXPECT_EQ(std::memcmp(plain.map.get(), pieces.map.get(), 15), 0);

    // Interlaced 16-bit grey, 1-bit grey and every filter type come from
    // PngSuite's relatives written by Qt: read back through ours.
    QImage source(17, 9, QImage::Format_Grayscale16);
    // The largest sample is 16 * 3000 + 8 * 700 = 53600, which still fits 16 bits.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            reinterpret_cast<quint16 *>(source.scanLine(y))[x] = quint16(x * 3000 + y * 700);
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    source.save(&written, "PNG");
    LinearBitmap grey;
    loadPngBytes(written.data(), grey);
    ASSERT_EQ(grey.pixelFormat, LinearBitmap::Grey16);
    // Grey16 keeps the low byte first: 53600 is 0xD160, so 0x60 is expected here and 0xD1 in the
    // byte after it.
    EXPECT_EQ(grey.scanLine(8)[2 * 16], uint8_t((16 * 3000 + 8 * 700) & 0xFF));
    EXPECT_EQ(grey.scanLine(8)[2 * 16 + 1], uint8_t((16 * 3000 + 8 * 700) >> 8));

    // 16-bit grey, Adam7: 2 bytes per pixel in every pass.
    QByteArray raw;
    static const int xs[7] = {0, 4, 0, 2, 0, 1, 0}, dxs[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int ys[7] = {0, 0, 4, 0, 2, 0, 1}, dys[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
        for (int y = ys[p]; y < 6 && xs[p] < 6; y += dys[p]) {
            raw.append('\0');
            for (int x = xs[p]; x < 6; x += dxs[p]) {
                // The sample is x in the high byte and y in the low byte, written high byte first
                // as PNG stores it. Each pixel thus names its own position.
                raw.append(char(x));
                raw.append(char(y));
            }
        }
    }
    LinearBitmap grey16i;
    loadPngBytes(Signature + ihdr(6, 6, 16, 0, 1) + chunk("IDAT", zlibBytes(raw)) + chunk("IEND", {}), grey16i);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Pixel (3, 2) is 0x0302 in the file and lies in the map as 02 03, so x is found in
            // the second byte and y in the first.
            EXPECT_EQ(grey16i.scanLine(y)[2 * x + 1], x);
            EXPECT_EQ(grey16i.scanLine(y)[2 * x], y);
        }
}

namespace {

// The Paeth predictor as the PNG format defines it, to filter rows with.
int referencePaeth(int a, int b, int c)
{
    // Works in int because the estimate can leave the byte range. Ties go to a, then b, then c:
    // with a = 13, b = 7, c = 11 the estimate is 9, b and c are both 2 away from it, and b is
    // returned.
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Filters rows of rowBytes bytes (bpp bytes a pixel, at least 1) with
// filter(row index), each row prefixed by its filter type.
QByteArray filterRows(const QByteArray &rows, int64_t rowBytes, int bpp, const std::function<int(int)> &filter)
{
    QByteArray out;
    const QByteArray zeros(qsizetype(rowBytes), '\0');
    // The first row has no row above and is predicted from zeros. Each Adam7 pass starts afresh in
    // the same way, so every pass needs a call of its own. With no rows the loop does not run and
    // nothing is written, even when rowBytes is 0.
    for (qsizetype at = 0, y = 0; at < rows.size(); at += rowBytes, ++y) {
        // Neighbours are taken from the unfiltered rows, because a reader has already restored
        // them when it undoes the filter of the current byte.
        const auto *cur = reinterpret_cast<const uint8_t *>(rows.constData() + at);
        const auto *up = reinterpret_cast<const uint8_t *>(at ? rows.constData() + at - rowBytes : zeros.constData());
        const int f = filter(int(y));
        out.append(char(f));
        for (int64_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = up[i];
            const int c = i >= bpp ? up[i - bpp] : 0;
            // The average is taken on int, so 255 and 255 give 255 rather than a wrapped sum. Type
            // 0 and unknown types predict 0.
            const int prediction = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? referencePaeth(a, b, c) : 0;
            // The difference wraps modulo 256: 3 with a prediction of 10 is written as 249, and
            // 249 + 10 = 259 gives 3 again when read.
            out.append(char(cur[i] - prediction));
        }
    }
    return out;
}

// Sample ch of pixel x of a row of big-endian samples of depth bits.
int sampleOf(const uint8_t *row, int64_t x, int ch, int channels, int depth)
{
    // Samples are packed from the high bits down. At 4 bits grey, pixel 3 starts at bit 12, which
    // is byte 1 shifted by 8 - 4 - 4 = 0, its low half.
    const int64_t bit = (x * channels + ch) * depth;
    if (depth == 16)
        return (row[bit / 8] << 8) | row[bit / 8 + 1];
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
}

} // namespace

TEST(PngLoader, EveryFilterAtEveryPixelSize)
{
    // One picture shape to run through all filters. An interlaced layout needs at least 8 bits a
    // pixel, because the passes below are gathered in whole bytes.
    struct Layout
    {
        const char *what;
        int width, height, depth, colorType, channels;
        bool interlace;
        int idatPiece; // 0: one IDAT chunk
    };
    const Layout layouts[] = {
        {"4-bit grey", 13, 5, 4, 0, 1, false, 0},
        {"8-bit grey", 13, 5, 8, 0, 1, false, 0},
        {"16-bit grey", 13, 5, 16, 0, 1, false, 0},
        {"8-bit grey with alpha", 13, 5, 8, 4, 2, false, 0},
        {"16-bit grey with alpha", 13, 5, 16, 4, 2, false, 0},
        {"8-bit colour", 13, 5, 8, 2, 3, false, 0},
        {"8-bit colour with alpha", 13, 5, 8, 6, 4, false, 0},
        {"16-bit colour", 13, 5, 16, 2, 3, false, 0},
        {"16-bit colour with alpha", 13, 5, 16, 6, 4, false, 0},
        {"8-bit colour, Adam7", 13, 11, 8, 2, 3, true, 0},
        {"16-bit colour with alpha, Adam7", 13, 11, 16, 6, 4, true, 0},
        {"16-bit grey, Adam7", 13, 11, 16, 0, 1, true, 0},
        // More inflated data than one read window, in chunks that end
        // inside rows.
        {"wide colour in many chunks", 1001, 120, 8, 2, 3, false, 4999},
    };
    static const int xs[7] = {0, 4, 0, 2, 0, 1, 0}, dxs[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int ys[7] = {0, 0, 4, 0, 2, 0, 1}, dys[7] = {8, 8, 8, 4, 4, 2, 2};
    for (const Layout &l : layouts) {
        const int bitsPerPixel = l.channels * l.depth;
        // The filters look back by whole bytes. For 4-bit grey the division gives 0, and the
        // distance is then one byte.
        const int bpp = std::max(1, bitsPerPixel / 8);
        // Rounded up to whole bytes: 13 pixels of 4 bits are 52 bits and take 7 bytes. The four
        // bits left over hold noise too, but sampleOf does not reach them.
        const int64_t rowBytes = (int64_t(l.width) * bitsPerPixel + 7) / 8;
        // Noise in the upper rows, smooth ramps (where the Paeth predictor
        // meets ties) in the lower ones.
        QByteArray image(qsizetype(rowBytes * l.height), '\0');
        // A fixed seed gives the same picture on every run. The noise is taken from bit 16 upwards
        // because the low bits of such a generator repeat after short periods.
        uint32_t seed = 47;
        for (int y = 0; y < l.height; ++y)
            for (int64_t i = 0; i < rowBytes; ++i) {
                seed = seed * 1103515245u + 12345u;
                image[qsizetype(y * rowBytes + i)] = char(y < l.height / 2 ? seed >> 16 : i * 3 + y);
            }
        for (int filter = -1; filter <= 4; ++filter) {
            // -1: every row its own filter type
            const auto filterOf = [filter](int y) { return filter >= 0 ? filter : y % 5; };
            QByteArray data;
            if (!l.interlace) {
                data = filterRows(image, rowBytes, bpp, filterOf);
            } else {
                for (int p = 0; p < 7; ++p) {
                    QByteArray rows;
                    int64_t passBytes = 0;
                    // passBytes starts again at 0 for each row and so ends up as the length of one
                    // row, not of the whole pass. For width 13 the first pass takes columns 0 and
                    // 8, which is 6 bytes in 8-bit colour. An empty pass leaves both rows and
                    // passBytes empty.
                    for (int y = ys[p]; y < l.height && xs[p] < l.width; y += dys[p]) {
                        passBytes = 0;
                        for (int x = xs[p]; x < l.width; x += dxs[p], passBytes += bpp)
                            rows.append(image.mid(qsizetype(y * rowBytes + int64_t(x) * bpp), bpp));
                    }
                    data += filterRows(rows, passBytes, bpp, filterOf);
                }
            }
            const QByteArray z = zlibBytes(data);
            QByteArray file = Signature + ihdr(uint32_t(l.width), uint32_t(l.height), l.depth, l.colorType,
                                                l.interlace ? 1 : 0);
            // A zlib stream is never empty, so the step is above 0 and the loop ends.
            const qsizetype piece = l.idatPiece ? l.idatPiece : z.size();
            for (qsizetype i = 0; i < z.size(); i += piece)
                file += chunk("IDAT", z.mid(i, piece));
            file += chunk("IEND", {});

            const std::string what = std::string(l.what) + ", filter " + std::to_string(filter);
            LinearBitmap b;
            // Comparing with the success value puts the loader's message, the layout and the
            // filter into the test output when a load fails.
            ASSERT_EQ(pngErrorOf([&] { loadPngBytes(file, b); }), "<no error>") << what;
            ASSERT_EQ(b.width, l.width) << what;
            for (int y = 0; y < l.height; ++y) {
                const auto *row = reinterpret_cast<const uint8_t *>(image.constData() + y * rowBytes);
                const uint8_t *line = b.scanLine(y);
                for (int x = 0; x < l.width; ++x) {
                    // The text is built only when an assertion fails, so the comparisons do not
                    // pay for a string at every pixel.
                    const auto at = [&] { return what + " at " + std::to_string(x) + "," + std::to_string(y); };
                    // Three bytes a pixel are expected even when the file has alpha, which is left
                    // out. Red, channel 0, belongs at byte 2. The shift by depth - 8 is 0 for
                    // 8-bit samples and 8 for 16-bit ones.
                    if (l.colorType == 2 || l.colorType == 6) {
                        // Blue, green, red of the high bytes.
                        for (int ch = 0; ch < 3; ++ch)
                            ASSERT_EQ(line[3 * x + 2 - ch], sampleOf(row, x, ch, l.channels, l.depth) >> (l.depth - 8))
                                << at();
                    } else if (l.depth == 16) {
                        ASSERT_EQ(line[2 * x] | (line[2 * x + 1] << 8), sampleOf(row, x, 0, l.channels, 16)) << at();
                    } else {
                        // Grey samples are compared unscaled: a 4-bit sample stays a number from 0
                        // to 15 in its byte.
                        ASSERT_EQ(line[x], sampleOf(row, x, 0, l.channels, l.depth)) << at();
                    }
                }
            }
        }
    }
}

TEST(PngLoader, DamagedFilesTable)
{
    const QByteArray good = paletteImage(false);
    QByteArray badCrc = good;
    // The signature takes 8 bytes, and the chunk's length and type another 8. The lowest byte of
    // the width turns from 5 into 4, still a valid width, so the CRC is what gives the damage
    // away.
    badCrc[8 + 8 + 3] = char(badCrc[8 + 8 + 3] ^ 1); // a byte of IHDR's width
    QByteArray badAdler = good;
    const int iend = int(badAdler.indexOf("IEND"));
    // Counted back from the IEND type: 4 bytes for its length, 1 to reach the last byte of the
    // IDAT CRC, and 4 more to reach the last byte of the Adler-32.
    badAdler[iend - 4 - 1 - 4] = char(badAdler[iend - 4 - 1 - 4] ^ 0x55); // inside the Adler-32
    // ... with the IDAT CRC made right again, so the Adler-32 is what fails.
    {
        const int idat = int(badAdler.indexOf("IDAT"));
        // The length stands in the four bytes before the type. The CRC runs over the type as well,
        // hence len + 4.
        const uint32_t len = uint32_t(qFromBigEndian<quint32>(badAdler.constData() + idat - 4));
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(badAdler.constData() + idat), uInt(len + 4));
        badAdler.replace(idat + 4 + int(len), 4, be32(uint32_t(crc)));
    }
    QByteArray z;
    paletteImage(false, &z);
    // 771 bytes divide evenly by three, so it is the number of entries that is wrong and not the
    // chunk's shape.
    QByteArray bigPalette(257 * 3, '\x01');

    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *error;
    };
    // Each file is meant to break one rule, since the first check that fails decides the message.
    // In the bad zlib header, for example, 0x79 names compression method 9 where deflate is 8, and
    // the filter case is a single grey pixel 7 behind filter byte 5. Literals with zero bytes
    // carry an explicit length.
    const Case cases[] = {
        {"wrong signature", QByteArray("GIF89a\0\0\0\0\0\0", 12), "Invalid PNG header"},
        {"short signature", QByteArray("\x89PN", 3), "Invalid PNG header"},
        {"IHDR crc", badCrc, "CRC error"},
        {"adler", badAdler, "Adler32 error"},
        {"unknown critical chunk", Signature + ihdr(5, 3, 8, 3) + chunk("ABCD", "x") + chunk("IDAT", z),
         "Unsupported PNG data"},
        {"no image data", Signature + ihdr(5, 3, 8, 3) + chunk("IEND", {}), "Unsupported PNG data"},
        {"IDAT before IHDR", Signature + chunk("IDAT", z), "Invalid PNG data"},
        {"IHDR of 12 bytes", Signature + chunk("IHDR", QByteArray(12, '\1')), "Invalid PNG data"},
        {"colour type 5", Signature + ihdr(5, 3, 8, 5) + chunk("IDAT", z), "Invalid PNG data"},
        {"16-bit palette", Signature + ihdr(5, 3, 16, 3) + chunk("IDAT", z), "Invalid PNG data"},
        {"interlace 2", Signature + ihdr(5, 3, 8, 3, 2) + chunk("IDAT", z), "Invalid PNG data"},
        {"bad zlib header", Signature + ihdr(5, 3, 8, 3) + chunk("IDAT", "\x79\x01rest"), "Invalid PNG data"},
        {"filter type 5", Signature + ihdr(1, 1, 8, 0) + chunk("IDAT", zlibBytes(QByteArray("\x05\x07", 2))),
         "Invalid PNG data"},
        {"PLTE of 257 entries", Signature + ihdr(5, 3, 8, 3) + chunk("PLTE", bigPalette), "Invalid PNG data"},
        {"zero width", Signature + ihdr(0, 3, 8, 0) + chunk("IDAT", z), "Invalid bitmap size"},
        {"huge size", Signature + ihdr(0x7FFFFFFF, 0x7FFFFFFF, 8, 2) + chunk("IDAT", z), "Invalid bitmap size"},
        {"width beyond 2^31", Signature + ihdr(0x80000001u, 1, 8, 0) + chunk("IDAT", z), "Invalid bitmap size"},
        {"other chunk inside the image data",
         Signature + ihdr(5, 3, 8, 3) + chunk("IDAT", z.left(3)) + chunk("tEXt", "x") + chunk("IDAT", z.mid(3)),
         "Invalid PNG data"},
    };
    for (const Case &c : cases) {
        LinearBitmap b;
        EXPECT_EQ(pngErrorOf([&] { loadPngBytes(c.bytes, b); }), QString(c.error)) << c.what;
    }

    // Cut off inside the image data: an error, never a crash.
    if (QFile::exists(TruncatedPng)) {
        const QByteArray whole = testsupport::readAll(TruncatedPng);
        LinearBitmap b;
        b.loadFromFile(TruncatedPng); // complete despite its name
        expectSamePixels(b, QImage(TruncatedPng), "truncated.png");
        // Counted from the first IDAT type, so everything before the image data stays whole and
        // the input ends after the picture has been started.
        const int cut = int(whole.indexOf("IDAT")) + 2000;
        EXPECT_EQ(pngErrorOf([&] { loadPngBytes(whole.left(cut), b); }), "Read less than expected");
    }
}

TEST(PngLoader, PictureLargerThanItsDataCouldFillIsRefusedAtTheHeader)
{
    // 111 bytes of image data for a 7,995,424 x 32 RGBA picture: refused
    // before the picture is made or any data inflated (the data itself is
    // not valid deflate, which would be the error otherwise).
    const QByteArray found =
        testsupport::readAll(ZORVO_SOURCE_DIR "/tests/fuzz/regressions/png_loader/wide_picture_from_111_bytes.png");
    ASSERT_EQ(found.size(), 112);
    // Read as deflate, 0xEE opens with block type 3, which is reserved.
    const QByteArray garbage(64, '\xEE');
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // 30000 x 30000 grey needs 900 MB and has no data at all. The interlaced 1-bit picture needs
    // 50 MB from 66 bytes, which even at deflate's limit of about 1032:1 yield only some 68 kB.
    // The two bytes 78 9c are a valid zlib header, so the header gives no earlier reason to
    // refuse.
    const Case cases[] = {
        {"found by fuzzing", found},
        {"no image data after the header", Signature + ihdr(30000, 30000, 8, 0) + chunk("IEND", {})},
        {"damaged deflate", Signature + ihdr(15000, 15000, 8, 2) + chunk("IDAT", QByteArray("\x78\x9c") + garbage)},
        {"interlaced", Signature + ihdr(20000, 20000, 1, 0, 1) + chunk("IDAT", QByteArray("\x78\x9c") + garbage)},
    };
    for (const Case &c : cases) {
        LinearBitmap b;
        EXPECT_EQ(pngErrorOf([&] { loadPngBytes(c.bytes, b); }), "Read less than expected") << c.what;
        // The bitmap is new for each case, so a false value here shows that no picture was made
        // before the error.
        EXPECT_FALSE(b.present) << c.what;
    }

    // Zero rows packed as tightly as zlib can still load: deflate's best
    // ratio is within the bound.
    const int side = 2048;
    // One filter byte a row makes 2048 * 2049 = 4,196,352 bytes. They are all zero, so every row
    // has filter type 0.
    const QByteArray zeros(qsizetype(side) * (side + 1), '\0');
    const QByteArray tight = Signature + ihdr(side, side, 8, 0) + chunk("IDAT", zlibBytes(zeros)) + chunk("IEND", {});
    // The whole file has to stay under 4,197 bytes. If the compression were weaker, the load below
    // would not test how close the loader's bound lies to the real limit.
    ASSERT_LT(int64_t(tight.size()) * 1000, int64_t(zeros.size())); // better than 1000:1
    LinearBitmap flat;
    loadPngBytes(tight, flat);
    ASSERT_TRUE(flat.present);
    EXPECT_EQ(flat.width, side);
    EXPECT_EQ(flat.height, side);
}

TEST(PngLoader, WrittenFilesPassPngcheckAndReadBack)
{
    // Without the program only its own check is left out; reading back and the comparison with Qt
    // still run.
    const bool havePngcheck = !QStandardPaths::findExecutable("pngcheck").isEmpty();

    LinearBitmap greyIdentity;
    greyIdentity.create(7, 5, LinearBitmap::Indexed8);
    // Each index stands for its own grey level, which lets the picture be written as plain grey
    // with colour type 0 and no PLTE.
    std::memcpy(greyIdentity.palette.get(), greyPalette(), PaletteBytes);
    for (int i = 0; i < greyIdentity.size; ++i)
        greyIdentity.map[i] = uint8_t(i * 9);

    LinearBitmap ramp = greyIdentity; // grey, but fewer levels: a palette image
    fillGreyPalette(ramp.palette.get(), 16);
    for (int i = 0; i < ramp.size; ++i)
        ramp.map[i] = uint8_t(i % 16);

    LinearBitmap grey16;
    grey16.create(9, 4, LinearBitmap::Grey16);
    // Low and high bytes get different values, so a writer that swapped them would be caught.
    for (int i = 0; i < grey16.size; ++i)
        grey16.map[i] = uint8_t(i * 31);

    LinearBitmap colour;
    colour.create(33, 17, LinearBitmap::Bgr24);
    for (int i = 0; i < colour.size; ++i)
        colour.map[i] = uint8_t((i * i) >> 3);

    // What each picture should turn into: the colour type in IHDR and whether a palette is
    // written. The bitmaps are held by pointer and must outlive the table.
    struct Case
    {
        const char *what;
        const LinearBitmap *bitmap;
        const char *ext;
        int colorType;
        bool plte;
    };
    const Case cases[] = {
        {"grey identity palette", &greyIdentity, "PNG", 0, false},
        {"grey ramp of 16", &ramp, "PNG", 3, true},
        {"16-bit grey", &grey16, "PNG", 0, false},
        {"truecolour", &colour, "PNG", 2, false},
        {"MNG truecolour", &colour, "MNG", 2, false},
        {"MNG palette", &ramp, "MNG", 3, true},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = savePngBytes(*c.bitmap, c.ext);
        const bool mng = QString(c.ext) == "MNG";
        const int ihdrAt = int(bytes.indexOf("IHDR"));
        // indexOf returns -1 for a missing chunk, and the offsets below would then read the wrong
        // bytes, so the test stops here.
        ASSERT_GT(ihdrAt, 0) << c.what;
        // After the type come width, height and bit depth, 4 + 4 + 1 bytes, which puts the colour
        // type at offset 9 of the data.
        EXPECT_EQ(int(bytes[ihdrAt + 4 + 9]), c.colorType) << c.what;
        EXPECT_EQ(bytes.contains("PLTE"), c.plte) << c.what;
        EXPECT_FALSE(bytes.contains("tRNS")) << c.what;
        if (mng) {
            EXPECT_TRUE(bytes.startsWith("\x8aMNG"));
            EXPECT_TRUE(bytes.contains("MHDR"));
            // Compares the complete 12 bytes of the empty closing chunk, CRC included, so nothing
            // may follow it.
            EXPECT_TRUE(bytes.endsWith(chunk("MEND", {})));
            // PNG's filter method: libmng refuses MNG's method 64.
            EXPECT_EQ(int(bytes[ihdrAt + 4 + 11]), 0) << c.what;
        }
        if (havePngcheck) {
            QString report;
            EXPECT_TRUE(pngcheckAccepts(bytes, mng ? "mng" : "png", &report)) << c.what << "\n"
                                                                              << report.toStdString();
        }
        LinearBitmap back;
        loadPngBytes(bytes, back, c.ext);
        ASSERT_EQ(back.pixelFormat, c.bitmap->pixelFormat) << c.what;
        EXPECT_EQ(std::memcmp(back.map.get(), c.bitmap->map.get(), size_t(back.size)), 0) << c.what;
        if (back.pixelFormat == LinearBitmap::Indexed8)
            EXPECT_EQ(std::memcmp(back.palette.get(), c.bitmap->palette.get(), PaletteBytes), 0) << c.what;
        // Qt reads the PNG files independently. A mistake made alike by our writer and our reader
        // would pass the comparison above but not this one.
        if (!mng) {
            QImage qt;
            ASSERT_TRUE(qt.loadFromData(bytes, "PNG")) << c.what;
            expectSamePixels(*c.bitmap, qt, c.what);
        }
    }
    // The conversion works on a copy. It runs inside the lambda too, so an error from it would
    // also be compared with the expected message.
    EXPECT_EQ(pngErrorOf([&] {
                  LinearBitmap wide = colour;
                  wide.setPixelFormat(LinearBitmap::Bgr32);
                  savePngBytes(wide);
              }),
              "Unsupported pixel format");
}

TEST(PngLoader, GammaAndTransparencyBelongToTheirImage)
{
    if (!QDir(PngSuite).exists())
        GTEST_SKIP() << "PngSuite (golang-1.19-src) is not installed";
    LinearBitmap withTrns;
    withTrns.loadFromFile(PngSuite + "/ftbbn3p08.png");
    EXPECT_EQ(withTrns.transparentColor, 0);
    EXPECT_EQ(withTrns.transparentKind, 3);
    EXPECT_DOUBLE_EQ(withTrns.gamma, 1.0);

    // Another picture saved afterwards carries neither tRNS nor gAMA.
    LinearBitmap other;
    // savePngBytes makes a new PngLoader for each call, so chunks from the first picture could get
    // in here only through state that outlives a loader.
    other.create(3, 3, LinearBitmap::Bgr24);
    other.fill(0x102030);
    const QByteArray otherBytes = savePngBytes(other);
    EXPECT_FALSE(otherBytes.contains("tRNS"));
    EXPECT_FALSE(otherBytes.contains("gAMA"));

    // The picture itself keeps them.
    const QByteArray again = savePngBytes(withTrns);
    EXPECT_TRUE(again.contains("tRNS"));
    EXPECT_TRUE(again.contains("gAMA"));
    LinearBitmap back;
    loadPngBytes(again, back);
    EXPECT_EQ(back.transparentColor, withTrns.transparentColor);
    EXPECT_DOUBLE_EQ(back.gamma, withTrns.gamma);
    if (!QStandardPaths::findExecutable("pngcheck").isEmpty()) {
        QString report;
        EXPECT_TRUE(pngcheckAccepts(again, "png", &report)) << report.toStdString();
    }

    // A converted picture drops the transparent colour it can no longer mean.
    withTrns.setPixelFormat(LinearBitmap::Bgr24);
    EXPECT_FALSE(savePngBytes(withTrns).contains("tRNS"));

    // A 1-bit grey picture is written with 8-bit samples.
    LinearBitmap oneBit;
    oneBit.loadFromFile(PngSuite + "/basn0g01.png");
    // The depth of the file is remembered although each pixel takes a whole byte in the map. The
    // round trip below must return the same bytes.
    EXPECT_EQ(oneBit.sourceBitDepth, 1);
    LinearBitmap reread;
    loadPngBytes(savePngBytes(oneBit), reread);
    EXPECT_EQ(std::memcmp(reread.map.get(), oneBit.map.get(), size_t(oneBit.size)), 0);
}
