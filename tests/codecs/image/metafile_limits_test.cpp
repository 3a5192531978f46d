// Metafiles that ask the renderers for more than they hold: bitmaps whose
// header promises far more pixels than the record carries, too many records,
// a picture too large to draw as a bitmap. They are refused with a reason
// before any renderer sees them; sound metafiles with bitmaps still load.
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile.h"
#include "codecs/image/metafile_recorder.h"
#include "codecs/image/wmf_loader.h"
#include "codecs/streams/stream_errors.h"
#include "tests/common/test_support.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zorvo;

using namespace diagram;

namespace {

QString limitsErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

void putLe16(QByteArray &b, int value)
{
    char v[2];
    qToLittleEndian<quint16>(quint16(value), v);
    b.append(v, 2);
}

void putLe32(QByteArray &b, qint64 value)
{
    char v[4];
    qToLittleEndian<quint32>(quint32(value), v);
    b.append(v, 4);
}

// A bitmap info header (40 bytes) and, for up to 8 bits, a two-entry colour table.
QByteArray limitsDibHeader(qint32 width, qint32 height, int bitCount, quint32 compression = 0)
{
    QByteArray h;
    putLe32(h, 40);
    putLe32(h, width);
    putLe32(h, height);
    putLe16(h, 1);
    putLe16(h, bitCount);
    putLe32(h, compression);
    putLe32(h, 0);
    putLe32(h, 2835);
    putLe32(h, 2835);
    putLe32(h, bitCount <= 8 ? 2 : 0);
    putLe32(h, 0);
    if (bitCount <= 8)
        h.append(QByteArray("\0\0\0\0\xFF\xFF\xFF\0", 8));
    return h;
}

QByteArray wmfRecord(int function, const QByteArray &params)
{
    QByteArray r;
    putLe32(r, 3 + params.size() / 2);
    putLe16(r, function);
    return r + params;
}

// A placeable Windows metafile of the given records (each an even number of
// bytes), 100 x 100 units at 96 per inch.
QByteArray limitsWmf(const QList<QByteArray> &records, int width = 100, int height = 100)
{
    QByteArray body;
    for (const QByteArray &r : records)
        body += r;
    body += wmfRecord(0, {});
    QByteArray header;
    putLe16(header, 1);
    putLe16(header, 9);
    putLe16(header, 0x300);
    putLe32(header, (18 + body.size()) / 2);
    putLe16(header, 4);
    putLe32(header, 3);
    putLe16(header, 0);
    QByteArray placeable;
    putLe32(placeable, 0x9AC6CDD7u);
    putLe16(placeable, 0);
    putLe16(placeable, 0);
    putLe16(placeable, 0);
    putLe16(placeable, width);
    putLe16(placeable, height);
    putLe16(placeable, 96);
    putLe32(placeable, 0);
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= qFromLittleEndian<quint16>(placeable.constData() + i * 2);
    putLe16(placeable, sum);
    return placeable + header + body;
}

// A stretched-DIB record: raster operation, colour use, source and target boxes, the DIB.
QByteArray wmfStretchDib(const QByteArray &dib)
{
    QByteArray p;
    putLe32(p, 0xCC0020);
    putLe16(p, 0);
    for (int v : {10, 10, 0, 0, 50, 50, 0, 0})
        putLe16(p, v);
    return wmfRecord(0x0F43, p + dib);
}

// A DIB bit-block transfer: raster operation, source point, size and target point, the DIB.
QByteArray wmfDibBitBlt(const QByteArray &dib)
{
    QByteArray p;
    putLe32(p, 0xCC0020);
    for (int v : {0, 0, 50, 50, 0, 0})
        putLe16(p, v);
    return wmfRecord(0x0940, p + dib);
}

QByteArray wmfDibPatternBrush(const QByteArray &dib)
{
    QByteArray p;
    putLe16(p, 5);
    putLe16(p, 0);
    return wmfRecord(0x0142, p + dib);
}

// A stretched-DIB-bits record of an enhanced metafile; the info header and
// the pixels follow the fixed part unless the offsets say otherwise.
QByteArray emfStretchDibits(const QByteArray &info, const QByteArray &bits, qint64 offBits = -1, qint64 cbBits = -1)
{
    QByteArray r;
    putLe32(r, 81);
    putLe32(r, 80 + info.size() + bits.size());
    for (int v : {0, 0, 50, 50, 0, 0, 0, 0, 10, 10})
        putLe32(r, v);
    putLe32(r, 80);
    putLe32(r, info.size());
    putLe32(r, offBits < 0 ? 80 + info.size() : offBits);
    putLe32(r, cbBits < 0 ? bits.size() : cbBits);
    putLe32(r, 0);
    putLe32(r, 0xCC0020);
    putLe32(r, 50);
    putLe32(r, 50);
    return r + info + bits;
}

// A recorded enhanced metafile with the given records before its end.
QByteArray limitsEmf(const QList<QByteArray> &records)
{
    MetafileRecorder recorder(QSize(50, 40));
    {
        QPainter p(&recorder);
        p.fillRect(QRect(0, 0, 50, 40), Qt::red);
    }
    QByteArray emf = recorder.toEmf();
    QByteArray inserted;
    for (const QByteArray &r : records)
        inserted += r;
    emf.insert(emf.size() - 20, inserted);
    qToLittleEndian<quint32>(quint32(emf.size()), emf.data() + 48);
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(emf.constData() + 52) + quint32(records.size()),
                             emf.data() + 52);
    return emf;
}

} // namespace

TEST(MetafileLimits, MetafilesAskingForTooMuchAreRefusedWithAReason)
{
    const QByteArray rle4096 = limitsDibHeader(4096, 4096, 8, 1) + QByteArray("\0\1\0\0", 4);
    // The recording's last drawing record is a stretched 3 x 2 DIB: its
    // header made to say 29696 x 32768 asked the renderer for 2.9 GB.
    QByteArray recorded = testsupport::readAll(testsupport::fixture("diagram/recorder_every_record.wmf"));
    ASSERT_EQ(recorded.size(), 1170);
    const qsizetype stretchDib = recorded.size() - 6 - 92;
    ASSERT_EQ(qFromLittleEndian<quint16>(recorded.constData() + stretchDib + 4), 0x0F43);
    qToLittleEndian<qint32>(29696, recorded.data() + stretchDib + 28 + 4);
    qToLittleEndian<qint32>(32768, recorded.data() + stretchDib + 28 + 8);
    QList<QByteArray> savedStates;
    for (int i = 0; i < 250001; ++i)
        savedStates.append(wmfRecord(0x001E, {}));
    struct Case {
        const char *what;
        QByteArray data;
        const char *error;
    };
    const Case cases[] = {
        {"recorded WMF whose bitmap says 29696 x 32768 pixels", recorded,
         "Metafile too large: a bitmap of 29696 x 32768 pixels"},
        {"WMF stretched DIB promising 44544 x 16384 pixels in a few bytes",
         limitsWmf({wmfStretchDib(limitsDibHeader(44544, 16384, 1) + QByteArray(64, '\0'))}),
         "Metafile too large: a bitmap of 44544 x 16384 pixels"},
        {"WMF 24-bit DIB transfer of 65535 x 65535 pixels (a negative height)",
         limitsWmf({wmfDibBitBlt(limitsDibHeader(65535, -65535, 24) + QByteArray(64, '\0'))}),
         "Metafile too large: a bitmap of 65535 x 65535 pixels"},
        {"WMF run-length pattern brush of 5000 x 5000 pixels",
         limitsWmf({wmfDibPatternBrush(limitsDibHeader(5000, 5000, 8, 1) + QByteArray("\0\1\0\0", 4))}),
         "Metafile too large: a bitmap of 5000 x 5000 pixels"},
        {"WMF 24-bit DIB of 1000 x 1000 pixels whose pixels are missing",
         limitsWmf({wmfDibBitBlt(limitsDibHeader(1000, 1000, 24) + QByteArray(64, '\0'))}), "Invalid metafile"},
        {"WMF DIB header longer than its record",
         limitsWmf({wmfStretchDib(limitsDibHeader(2, 2, 24).left(20))}), "Invalid metafile"},
        {"WMF of 250001 records", limitsWmf(savedStates), "Metafile too large: more than 250000 records"},
        {"EMF stretched DIB bits promising 30000 x 30000 pixels",
         limitsEmf({emfStretchDibits(limitsDibHeader(30000, 30000, 32), QByteArray(16, '\0'))}),
         "Metafile too large: a bitmap of 30000 x 30000 pixels"},
        {"EMF 24-bit bitmap of 100 x 100 pixels with 16 bytes of pixels",
         limitsEmf({emfStretchDibits(limitsDibHeader(100, 100, 24), QByteArray(16, '\0'))}), "Invalid metafile"},
        {"EMF pixels said to lie beyond their record",
         limitsEmf({emfStretchDibits(limitsDibHeader(2, 2, 24), QByteArray(16, '\0'), 96, 0x7FFFFFF0)}),
         "Invalid metafile"},
        {"EMF five run-length bitmaps of 4096 x 4096 pixels",
         limitsEmf({emfStretchDibits(rle4096, {}), emfStretchDibits(rle4096, {}), emfStretchDibits(rle4096, {}),
                    emfStretchDibits(rle4096, {}), emfStretchDibits(rle4096, {})}),
         "Metafile too large: its bitmaps hold more than 67108864 pixels"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(limitsErrorOf([&] { Metafile::fromBytes(c.data); }), QString::fromLatin1(c.error)) << c.what;

    // The same refusals reach whoever opens such a file as a picture.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("huge.wmf"));
    ASSERT_TRUE(testsupport::writeAll(file, cases[0].data));
    LinearBitmap bitmap;
    EXPECT_EQ(limitsErrorOf([&] { bitmap.loadFromFile(file); }), QString::fromLatin1(cases[0].error));
    EXPECT_FALSE(bitmap.present);
}

TEST(MetafileLimits, PicturesTooLargeToDrawAsABitmapAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 5000 x 5000 units at 96 per inch: 25 million pixels.
    const QString file = dir.filePath(QStringLiteral("wide.wmf"));
    ASSERT_TRUE(testsupport::writeAll(file, limitsWmf({wmfRecord(0x001E, {})}, 5000, 5000)));
    LinearBitmap bitmap;
    EXPECT_EQ(limitsErrorOf([&] { bitmap.loadFromFile(file); }),
              QStringLiteral("Metafile too large: a picture of 5000 x 5000 pixels"));
    // Drawn into a box of its own choosing, it is still a picture.
    EXPECT_EQ(limitsErrorOf([&] { Metafile::fromBytes(testsupport::readAll(file)); }), QStringLiteral("<no error>"));
}

TEST(MetafileLimits, SoundMetafilesWithBitmapsStillLoad)
{
    // A 2 x 2 red 24-bit DIB with all its pixels (rows of 8 bytes).
    QByteArray pixels;
    for (int row = 0; row < 2; ++row)
        pixels += QByteArray("\0\0\xFF\0\0\xFF\0\0", 8);
    const QByteArray dib = limitsDibHeader(2, 2, 24) + pixels;
    struct Case {
        const char *what;
        QByteArray data;
    };
    const Case cases[] = {
        {"recorded WMF with every record", testsupport::readAll(testsupport::fixture("diagram/recorder_every_record.wmf"))},
        {"recorded EMF with every record", testsupport::readAll(testsupport::fixture("diagram/recorder_every_record.emf"))},
        {"WMF stretched DIB", limitsWmf({wmfStretchDib(dib)})},
        {"WMF DIB transfer", limitsWmf({wmfDibBitBlt(dib)})},
        {"EMF stretched DIB bits", limitsEmf({emfStretchDibits(limitsDibHeader(2, 2, 24), pixels)})},
        {"EMF of four run-length bitmaps of 4096 x 4096 pixels",
         limitsEmf(QList<QByteArray>(4, emfStretchDibits(limitsDibHeader(4096, 4096, 8, 1) + QByteArray("\0\1\0\0", 4), {})))},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.data.isEmpty()) << c.what;
        Metafile m;
        EXPECT_EQ(limitsErrorOf([&] { m = Metafile::fromBytes(c.data); }), QStringLiteral("<no error>")) << c.what;
        EXPECT_FALSE(m.isEmpty()) << c.what;
    }
    for (int i = 0; i < 2; ++i) {
        LinearBitmap bitmap;
        metafileToBitmap(Metafile::fromBytes(cases[i].data), bitmap);
        EXPECT_TRUE(bitmap.present) << cases[i].what;
        EXPECT_EQ(bitmap.width, 200) << cases[i].what;
    }
}

TEST(MetafileLimits, TextOfAnEnhancedMetafileLeavesTheFontsOfTheProgramAlone)
{
    // Converting this metafile's text made the converter end fontconfig
    // while the program's own text drawing still used it: the next text
    // drawn, or fontconfig itself, brought the program down.
    const QByteArray emf = testsupport::readAll(QStringLiteral(ZORVO_SOURCE_DIR)
                                                + "/tests/fuzz/regressions/metafile/emf_text_after_qt_text.emf");
    ASSERT_FALSE(emf.isEmpty());
    const Metafile metafile = Metafile::fromBytes(emf);
    QImage page(200, 60, QImage::Format_RGB32);
    for (int round = 0; round < 3; ++round) {
        page.fill(Qt::white);
        {
            QPainter p(&page);
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
            p.drawText(QPointF(5, 20), QString::fromUtf8("Zorvo \u2211 \u6f22\u5b57 \u05d0"));
        }
        EXPECT_FALSE(metafile.toSvg().isEmpty()) << round;
    }
    QPainter p(&page);
    p.drawText(QPointF(5, 40), QStringLiteral("still drawn"));
}
