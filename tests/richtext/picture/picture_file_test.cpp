/*
 * Checks how picture files are named, backed up, written and restored, and how images become GIF
 * bytes. The PictureFile tests work on real files in temporary folders and read them back raw or
 * through Qt. A backup stands beside its picture with "_org" before the extension; it is made
 * once, survives later edits and is used up when it is restored. The GIF tests decode the
 * encoder's output again and compare pixels, exactly for few colours and within a bound for many.
 */
#include "richtext/picture/gif_encoder.h"
#include "richtext/picture/picture_file.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// A file that cannot be opened reads as empty, so a missing file fails a comparison with real
// contents instead of stopping the test.
QByteArray readPictureFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE leaves just this helper, not the calling test. The bytes are on disk once f is
// destroyed at the end, so callers can read the file straight away.
void writePictureFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Both functions judge by the name alone; the files need not exist. The backup name lower-cases
// the extension, and only the last dot of the file name counts: "two.dots.tif" gives
// "two.dots_org.tif", while the dot in the folder "a.b" is ignored.
TEST(PictureFile, BackupNameAndWritableKinds)
{
    const struct {
        const char *path, *backup;
        bool writable;
    } cases[] = {
        {"/d/shot.png", "/d/shot_org.png", true},
        {"/d/Shot.GIF", "/d/Shot_org.gif", true},
        {"/d/a.b/photo.JPeG", "/d/a.b/photo_org.jpeg", true},
        {"/d/x.jpg", "/d/x_org.jpg", true},
        {"/d/x.bmp", "/d/x_org.bmp", true},
        {"/d/icon.ico", "/d/icon_org.ico", false},
        {"/d/two.dots.tif", "/d/two.dots_org.tif", false},
        {"/d/noext", "/d/noext_org", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PictureFile::backupPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.backup)) << c.path;
        EXPECT_EQ(PictureFile::canWrite(QString::fromUtf8(c.path)), c.writable) << c.path;
    }
}

TEST(PictureFile, BackupIsMadeOnceAndRestoredByOneRename)
{
    QTemporaryDir dir;
    const QString pic = dir.filePath("pic.PNG");
    writePictureFile(pic, "first");
    QString error;
    ASSERT_TRUE(PictureFile::makeBackupOnce(pic, &error)) << error.toStdString();
    writePictureFile(pic, "second");
    // The second call succeeds without copying: the backup must go on holding "first", not the
    // edited "second".
    ASSERT_TRUE(PictureFile::makeBackupOnce(pic, &error));
    EXPECT_EQ(readPictureFile(dir.filePath("pic_org.png")), QByteArray("first"));

    ASSERT_TRUE(PictureFile::restoreBackup(pic, &error)) << error.toStdString();
    EXPECT_EQ(readPictureFile(pic), QByteArray("first"));
    EXPECT_FALSE(QFile::exists(dir.filePath("pic_org.png")));
    // Nothing to bring back: the picture stays.
    EXPECT_FALSE(PictureFile::restoreBackup(pic, &error));
    EXPECT_EQ(readPictureFile(pic), QByteArray("first"));
}

TEST(PictureFile, UnwritableKindLeavesTheFileAlone)
{
    QTemporaryDir dir;
    const QString pic = dir.filePath("icon.ico");
    writePictureFile(pic, "icon bytes");
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QString error;
    // The refusal has to come before the file is opened for writing, since opening would already
    // empty it.
    EXPECT_FALSE(PictureFile::write(image, pic, &error));
    EXPECT_TRUE(error.contains("cannot be saved"));
    EXPECT_EQ(readPictureFile(pic), QByteArray("icon bytes"));
}

TEST(PictureFile, WritesEachKindReadableBack)
{
    QTemporaryDir dir;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 6; y < 15; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    const struct {
        const char *name, *format;
    } cases[] = {{"a.png", "png"}, {"a.bmp", "bmp"}, {"a.gif", "gif"}, {"a.jpg", "jpeg"}, {"a.JPEG", "jpeg"}};
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        QString error;
        ASSERT_TRUE(PictureFile::write(image, path, &error)) << c.name << error.toStdString();
        QImageReader reader(path);
        // Makes the reader go by the bytes and not the extension, so PNG data under a ".jpg" name
        // would be noticed.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name;
        const QImage back = reader.read();
        ASSERT_EQ(back.size(), QSize(40, 30)) << c.name;
        // Row 10 lies inside the red band of rows 6 to 14. The limits are loose because JPEG does
        // not keep exact colours.
        const QColor red = back.pixelColor(20, 10);
        EXPECT_GT(red.red(), 200) << c.name;
        EXPECT_LT(red.green(), 60) << c.name;
    }
}

TEST(GifEncoder, FewColoursStayExactManyAreQuantized)
{
    // 17 * 9 = 153 pixels cannot hold more than 153 colours, which fits a GIF palette of 256, so
    // no pixel may change.
    QImage few(17, 9, QImage::Format_RGB32);
    for (int y = 0; y < few.height(); ++y)
        for (int x = 0; x < few.width(); ++x)
            few.setPixel(x, y, qRgb(x * 15, y * 28, (x * y) % 256));
    QByteArray gif = encodeGif(few);
    QImage back = QImage::fromData(gif, "gif").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), few.size());
    for (int y = 0; y < few.height(); ++y)
        for (int x = 0; x < few.width(); ++x)
            ASSERT_EQ(back.pixel(x, y), few.pixel(x, y)) << x << "," << y;

    // A full colour ramp: at most 256 colours, each pixel close to its original.
    QImage many(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < many.height(); ++y)
        for (int x = 0; x < many.width(); ++x)
            many.setPixel(x, y, qRgb(x, y * 2, 255 - x));
    const QuantizedImage q = quantizeImage(many);
    EXPECT_LE(q.palette.size(), 256);
    EXPECT_GT(q.palette.size(), 64);
    gif = encodeGif(many);
    back = QImage::fromData(gif, "gif").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), many.size());
    int worst = 0;
    for (int y = 0; y < many.height(); ++y)
        for (int x = 0; x < many.width(); ++x) {
            const QRgb a = many.pixel(x, y), b = back.pixel(x, y);
            // Keeps the largest error of a single channel over the whole picture, so one badly
            // matched pixel is enough to fail.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 40);

    QString error;
    EXPECT_TRUE(encodeGif(QImage(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
