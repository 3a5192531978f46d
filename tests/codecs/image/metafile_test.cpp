// Metafiles: recording a drawing as EMF and WMF that the reference converters
// (emf2svg-conv, wmf2svg) accept, drawing metafiles back through the loader,
// the palette reduction, the filters and damaged files.
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile.h"
#include "codecs/image/metafile_recorder.h"
#include "codecs/image/wmf_loader.h"
#include "codecs/streams/stream_errors.h"
#include "tests/common/test_support.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <set>

using namespace zorvo;

using namespace diagram;

namespace {

// Records QPainter drawings with a MetafileRecorder, turns them into EMF and WMF bytes, and checks
// those bytes with outside converters, by drawing them back to pixels, and against stored
// fixtures. Most data flows from a painter into the recorder, then through toEmf, toWmf or
// toMetafile, and from there into metafileToBitmap or Metafile::draw. The painter has to be gone
// before the recorder is read, which is why painting happens in a helper function or an inner
// block. The tests share no state: a test that needs a recording makes its own recorder, and the
// helpers reduce results to plain exit codes, messages and colours.
bool metafileToolInstalled(const char *program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// Returns the exit code, or -1 when the program does not start, takes longer than 60 seconds or
// crashes, so a comparison with 0 covers those failures too.
int run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    // After a crash the exit code means nothing, so the exit status is looked at first.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A red rectangle with black text on a white page.
MetafileRecorder &drawSample(MetafileRecorder &recorder)
{
    QPainter p(&recorder);
    // Without a pen the rectangles get no outline, which leaves white, red and the black of the
    // text as the colours drawn.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(0, 0, 200, 100);
    p.setBrush(QColor(255, 0, 0));
    p.drawRect(20, 10, 100, 50);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Qt::black);
    // The point is the left end of the baseline, so the 20-pixel letters stand above y = 90 and
    // below the red box, which ends at y = 59.
    p.drawText(QPointF(30, 90), QStringLiteral("Zorvo"));
    return recorder;
}

// ASSERT_TRUE needs a function returning void and leaves just this helper; the calling test goes
// on. The file is flushed and closed when f goes out of scope, so another program can read it
// right after the call.
void writeFile(const QString &name, const QByteArray &data)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Gives the message of a thrown Exception, or a marker text when nothing was thrown, so a missing
// error shows up as a failed comparison. Exceptions of other types pass through to the test
// framework.
QString metafileErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Reads a pixel from either an Indexed8 or a three-byte bitmap; a format with another pixel size
// would be read at the wrong place.
QRgb pixelOf(const LinearBitmap &b, int x, int y)
{
    // Palette entries take three bytes, so index 2 starts at palette byte 6. Palette and pixels
    // both store blue first, hence the reversed order in qRgb.
    const uint8_t *p = b.pixelFormat == LinearBitmap::Indexed8 ? b.palette.get() + b.scanLine(y)[x] * 3
                                                                : b.scanLine(y) + x * 3;
    return qRgb(p[2], p[1], p[0]);
}

} // namespace

TEST(Metafile, RecordingsAreAcceptedByTheReferenceConverters)
{
    MetafileRecorder recorder(QSize(200, 100));
    drawSample(recorder);
    QTemporaryDir dir;
    const QByteArray emf = recorder.toEmf();
    const QByteArray wmf = recorder.toWmf();
    writeFile(dir.filePath("a.emf"), emf);
    writeFile(dir.filePath("a.wmf"), wmf);
    // Their own headers: an enhanced metafile's signature, the placeable key.
    EXPECT_EQ(qFromLittleEndian<quint32>(emf.constData() + 40), 0x464D4520u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wmf.constData()), 0x9AC6CDD7u);

    // The header checks stand before this line so that they run on machines without the converters
    // too; the skip leaves the test here.
    if (!metafileToolInstalled("emf2svg-conv") || !metafileToolInstalled("wmf2svg"))
        GTEST_SKIP() << "needs emf2svg and libwmf-bin";
    EXPECT_EQ(run("emf2svg-conv", {"-i", dir.filePath("a.emf"), "-o", dir.filePath("e.svg")}), 0);
    EXPECT_EQ(run("wmf2svg", {"-o", dir.filePath("w.svg"), dir.filePath("a.wmf")}), 0);
    for (const char *svg : {"e.svg", "w.svg"}) {
        QFile f(dir.filePath(svg));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << svg;
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains("<svg")) << svg;
        // The word can be found just when the text was recorded as characters; letters recorded as
        // outlines would leave no such string.
        EXPECT_TRUE(text.contains("Zorvo")) << svg;
    }
}

// Drawn back smoothed, as the diagram canvas draws it: the edges blend the
// three colours, still few enough for a palette picture.
TEST(Metafile, DrawnBackSmoothedAsAPictureOfFewColours)
{
    MetafileRecorder recorder(QSize(200, 100));
    drawSample(recorder);
    for (Metafile::Kind kind : {Metafile::Enhanced, Metafile::Windows}) {
        const Metafile metafile = recorder.toMetafile(kind);
        EXPECT_EQ(metafile.kind(), kind);
        EXPECT_EQ(metafile.pixelSize(), QSize(200, 100));
        // Ties writer and reader together: a record kind the recorder writes but the reader does
        // not know would be counted here.
        EXPECT_EQ(metafile.unknownRecords(), 0);
        LinearBitmap bitmap;
        metafileToBitmap(metafile, bitmap);
        if (qEnvironmentVariableIsSet("ZORVO_DUMP_SVG"))
            std::fprintf(stderr, "%s\n", metafile.toSvg().constData());
        ASSERT_TRUE(bitmap.present);
        // An assertion, because the palette is read directly below and has meaning for an indexed
        // bitmap alone.
        ASSERT_EQ(bitmap.pixelFormat, LinearBitmap::Indexed8) << int(kind);
        // White first (the top row), the red box, the text's black.
        EXPECT_EQ(pixelOf(bitmap, 0, 0), qRgb(255, 255, 255));
        // The top left pixel is the first one met, so white takes entry 0; its blue byte stands
        // for the entry here.
        EXPECT_EQ(bitmap.palette[0], 255);
        EXPECT_EQ(pixelOf(bitmap, 60, 30), qRgb(255, 0, 0));
        bool black = false;
        // Where the strokes land depends on the font, so an area below the red box is searched for
        // one pure black pixel. Blended edge pixels do not count.
        for (int y = 65; y < 100 && !black; ++y)
            for (int x = 25; x < 120 && !black; ++x)
                black = pixelOf(bitmap, x, y) == qRgb(0, 0, 0);
        EXPECT_TRUE(black) << "the text is drawn (" << int(kind) << ")";
    }
}

TEST(Metafile, ReduceToPaletteKeepsFirstAppearanceOrder)
{
    LinearBitmap b;
    b.create(4, 2, LinearBitmap::Bgr24);
    const QRgb colours[2][4] = {{qRgb(9, 8, 7), qRgb(1, 2, 3), qRgb(9, 8, 7), qRgb(200, 0, 0)},
                                {qRgb(1, 2, 3), qRgb(200, 0, 0), qRgb(0, 0, 0), qRgb(9, 8, 7)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Bgr24 keeps blue, green and red in that order, three bytes per pixel.
            uint8_t *p = b.scanLine(y) + x * 3;
            p[0] = uint8_t(qBlue(colours[y][x]));
            p[1] = uint8_t(qGreen(colours[y][x]));
            p[2] = uint8_t(qRed(colours[y][x]));
        }
    reduceToPalette(b);
    ASSERT_EQ(b.pixelFormat, LinearBitmap::Indexed8);
    // Indices are given out row by row as new colours turn up: (9,8,7) gets 0, (1,2,3) gets 1,
    // (200,0,0) gets 2, and (0,0,0), first met in the second row, gets 3. Repeated colours reuse
    // their index.
    const uint8_t expected[2][4] = {{0, 1, 0, 2}, {1, 2, 3, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(b.scanLine(y)[x], expected[y][x]);
            EXPECT_EQ(pixelOf(b, x, y), colours[y][x]);
        }
    // Four colours fill entries 0 to 3. The entries behind them must be zero; joining the three
    // bytes with OR gives 0 just when all three are 0.
    for (int i = 4; i < 256; ++i)
        EXPECT_EQ(pixelOf(b, 0, 0) == 0 ? 0 : b.palette[i * 3] | b.palette[i * 3 + 1] | b.palette[i * 3 + 2], 0);
}

TEST(Metafile, ManyColoursStayTrueColour)
{
    // 300 grey-blue shades in stripes.
    MetafileRecorder recorder(QSize(300, 10));
    {
        // The inner block ends the painter before the recorder is turned into a metafile.
        QPainter p(&recorder);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 300; ++i) {
            // Red wraps at 256, so green steps up there to keep the colours distinct: stripe 255
            // is (255,0,50), stripe 256 is (0,100,50) and the last one is (43,100,50).
            p.setBrush(QColor(i % 256, i / 256 * 100, 50));
            p.drawRect(i, 0, 1, 10);
        }
    }
    LinearBitmap bitmap;
    metafileToBitmap(recorder.toMetafile(Metafile::Enhanced), bitmap);
    // A one-byte index reaches 256 colours; with 300 the bitmap has to keep three bytes per pixel.
    EXPECT_EQ(bitmap.pixelFormat, LinearBitmap::Bgr24);
}

TEST(Metafile, SavedByExtensionAndListedInTheFilters)
{
    BitmapLoaders &registry = BitmapLoaders::instance();
    EXPECT_EQ(WmfLoader().saveFilter(), "Windows metafile (*.wmf)|*.wmf|Windows Enhanced metafile (*.emf)|*.emf");
    // The registry's lists are searched for the entries instead of compared whole, so other
    // loaders and their order do not matter here.
    EXPECT_TRUE(registry.saveFilter().contains("Windows metafile (*.wmf)|*.wmf"));
    EXPECT_TRUE(registry.saveFilter().contains("Windows Enhanced metafile (*.emf)|*.emf"));
    EXPECT_TRUE(registry.loadFilter().contains("Windows metafile (*.wmf,*.emf)|*.wmf;*.emf"));

    LinearBitmap b;
    b.create(16, 8, LinearBitmap::Bgr24);
    // The fill value has red in its lowest byte: 0x0000FF comes back as qRgb(255, 0, 0) below.
    b.fill(0x0000FF);
    QTemporaryDir dir;
    // The upper-case name checks that the extension picks the format regardless of case.
    for (const QString &name : {QStringLiteral("p.emf"), QStringLiteral("p.EMF"), QStringLiteral("p.wmf")}) {
        b.saveToFile(dir.filePath(name));
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // Parsed from the bytes without the file name, so the kind found is the one really
        // written.
        const Metafile m = Metafile::fromBytes(data);
        EXPECT_EQ(m.kind(), name.endsWith("wmf") ? Metafile::Windows : Metafile::Enhanced) << name.toStdString();
        LinearBitmap back;
        back.loadFromFile(dir.filePath(name));
        ASSERT_EQ(back.width, 16);
        ASSERT_EQ(back.height, 8);
        // The middle of the 16 by 8 picture, away from edges that smoothing could blend.
        EXPECT_EQ(pixelOf(back, 8, 4), qRgb(255, 0, 0)) << name.toStdString();
    }
}

TEST(Metafile, DamagedFilesAreRefusedAndUnknownRecordsSkipped)
{
    MetafileRecorder recorder(QSize(50, 40));
    drawSample(recorder);
    const QByteArray emf = recorder.toEmf();
    const QByteArray wmf = recorder.toWmf();
    struct Case {
        const char *what;
        QByteArray data;
    };
    QByteArray badSize = emf;
    // Bytes 4 to 7 hold the size of the first record. The value is a multiple of 4, so it is the
    // length that is wrong and not the alignment.
    qToLittleEndian<quint32>(0x7FFFFFF0, badSize.data() + 4);
    QByteArray oddSize = emf;
    // 10 lies well inside the data but is no multiple of 4.
    qToLittleEndian<quint32>(10, oddSize.data() + 4);
    QByteArray wmfBadRecord = wmf;
    // The first record follows the 22-byte placeable header and the 18-byte metafile header. WMF
    // sizes count 16-bit words, so this one, doubled into bytes, no longer fits a signed 32-bit
    // number.
    qToLittleEndian<quint32>(0x7FFFFFF0, wmfBadRecord.data() + 22 + 18);
    // Cutting 20 bytes takes the whole end record off the EMF, while cutting 4 bytes leaves the
    // WMF with part of its 6-byte end record.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("hello, this is not a picture at all, not even close to one...........")},
        {"EMF cut short", emf.left(emf.size() - 20)},
        {"EMF record past the end", badSize},
        {"EMF record size not a multiple of 4", oddSize},
        {"WMF cut short", wmf.left(wmf.size() - 4)},
        {"WMF record past the end", wmfBadRecord},
    };
    for (const Case &c : cases)
        EXPECT_EQ(metafileErrorOf([&] { Metafile::fromBytes(c.data); }), "Invalid metafile") << c.what;

    // A record of an unknown kind before the end: counted, skipped, the rest drawn.
    QByteArray withUnknown = emf;
    // A complete record: the kind, its own size of 12, and four zero bytes of data. 12 is a
    // multiple of 4, so the unknown kind is its one peculiarity.
    QByteArray record(12, '\0');
    qToLittleEndian<quint32>(5000, record.data());
    qToLittleEndian<quint32>(12, record.data() + 4);
    withUnknown.insert(emf.size() - 20, record);
    // The EMF header states the file size at byte 48 and the number of records at byte 52. Both
    // are brought up to date, so that the header still agrees with the longer file.
    qToLittleEndian<quint32>(quint32(withUnknown.size()), withUnknown.data() + 48);
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(withUnknown.constData() + 52) + 1, withUnknown.data() + 52);
    const Metafile m = Metafile::fromBytes(withUnknown);
    EXPECT_EQ(m.unknownRecords(), 1);
    LinearBitmap bitmap;
    metafileToBitmap(m, bitmap);
    EXPECT_EQ(pixelOf(bitmap, 30, 20), qRgb(255, 0, 0));
}

TEST(Metafile, ThinOutlinesStayVisibleWhenDrawnSmaller)
{
    // A one-unit outline drawn at a third of its size still shows both edges.
    MetafileRecorder recorder(QSize(200, 100));
    {
        QPainter p(&recorder);
        p.fillRect(0, 0, 200, 100, Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(20, 20, 160, 60);
    }
    for (Metafile::Kind kind : {Metafile::Enhanced, Metafile::Windows}) {
        const Metafile metafile = recorder.toMetafile(kind);
        for (double scale : {1.0, 0.5, 0.3}) {
            // The image keeps its size at the smaller scales; the drawing then fills just its
            // upper left part.
            QImage image(200, 100, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                metafile.draw(painter, QRectF(0, 0, 200 * scale, 100 * scale), false);
            }
            // Walk down the middle column: the top and bottom edges must both be hit.
            int dark = 0;
            // At scale 0.3 the outline spans x from 6 to 54 and y from 6 to 24, so column 30
            // crosses the top and the bottom edge but neither side.
            const int x = int(100 * scale);
            for (int y = 0; y < int(100 * scale) + 1; ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    ++dark;
            // A lower bound, because an edge may darken more than one row.
            EXPECT_GE(dark, 2) << "kind " << int(kind) << " at scale " << scale;
        }
    }
}

namespace {

// Every kind of record the recorder writes, with the pen, brush, fill-rule,
// font and text-colour changes between them.
void drawEveryRecord(MetafileRecorder &recorder)
{
    // The stored fixtures hold what exactly this sequence records: adding, changing or reordering
    // calls here calls for new fixture files.
    QPainter p(&recorder);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(0, 0, 50, 20);
    p.drawPolyline(QPolygon({QPoint(5, 5), QPoint(40, 8), QPoint(30, 30)}));
    p.setPen(QPen(QColor(10, 20, 30), 3, Qt::DashLine));
    p.setBrush(QColor(255, 0, 0));
    p.drawRect(10, 10, 60, 30);
    p.drawEllipse(QRect(80, 10, 40, 20));
    p.setPen(QPen(Qt::blue, 2, Qt::DotLine));
    p.setBrush(QColor(0, 128, 255));
    // The corners are ordered so that two sides cross at (120, 70). This polygon asks for the
    // winding rule and the next for odd-even, so the fill rule changes in between.
    p.drawPolygon(QPolygon({QPoint(100, 50), QPoint(140, 90), QPoint(100, 90), QPoint(140, 50)}), Qt::WindingFill);
    p.setPen(QPen(Qt::darkGreen, 1, Qt::DashDotLine));
    p.drawPolygon(QPolygon({QPoint(5, 60), QPoint(45, 60), QPoint(25, 95)}), Qt::OddEvenFill);
    p.setPen(QPen(Qt::magenta, 1, Qt::DashDotDotLine));
    p.drawLine(0, 99, 199, 99);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::yellow);
    QPainterPath path;
    path.moveTo(150, 10);
    path.cubicTo(190, 10, 190, 40, 150, 40);
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(Qt::red);
    p.drawPoint(5, 50);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(60, 70), QStringLiteral("Zorvo"));
    p.setPen(Qt::darkRed);
    // The accented letter takes the text beyond ASCII, and the new pen changes the text colour
    // while the font stays the same.
    p.drawText(QPointF(60, 85), QStringLiteral("éa"));
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    p.setFont(font);
    // Saved and restored around the turned text, so that the image below is drawn without the
    // shift and rotation. With y growing downwards, -90 degrees makes the text run up.
    p.save();
    p.translate(170, 90);
    p.rotate(-90);
    p.drawText(QPointF(0, 0), QStringLiteral("up"));
    p.restore();

    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    // One pixel differs from the rest, with three different channel values, so swapped rows,
    // columns or channels would change the recorded bytes.
    image.setPixel(0, 0, qRgb(1, 2, 3));
    // Three by two pixels go into nine by six units, so the image is recorded with stretching.
    p.drawImage(QRect(180, 60, 9, 6), image);
}

} // namespace

TEST(Metafile, RecordingsStayByteForByteTheSame)
{
    // Recorded metafiles go into diagram files and onto the clipboard: a
    // change of their bytes must be on purpose.
    struct Case {
        const char *fixture;
        // Both writers have the same signature, so a member pointer lets one loop check them on
        // the same recorder.
        QByteArray (MetafileRecorder::*write)() const;
    };
    const Case cases[] = {
        {"diagram/recorder_every_record.emf", &MetafileRecorder::toEmf},
        {"diagram/recorder_every_record.wmf", &MetafileRecorder::toWmf},
    };
    MetafileRecorder recorder(QSize(200, 100));
    drawEveryRecord(recorder);
    for (const Case &c : cases) {
        const QByteArray expected = testsupport::readAll(testsupport::fixture(c.fixture));
        // Stops with the fixture's name when there is nothing to compare with, instead of
        // reporting a difference in bytes.
        ASSERT_FALSE(expected.isEmpty()) << c.fixture;
        // Compared inside EXPECT_TRUE, which keeps the binary data out of the failure message.
        EXPECT_TRUE((recorder.*c.write)() == expected) << c.fixture;
    }
}
