// Pictures of RTF files: an RTF opened and saved unedited keeps its words in
// order and every picture with its bytes; pictures that cannot be kept make
// the document read-only instead of vanishing on save.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "richtext/files/rich_file_io.h"
#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rtf/rtf_test_files.h"
#include "tests/richtext/rich_test_documents.h"

using namespace zorvo;

using namespace richtest;

namespace {

// What the tests compare of one picture, copied out of the document so that two documents can be
// checked side by side. The name is recorded too, but the comparison of an unedited save leaves it
// out.
struct PictureSeen {
    int style = 0;
    QString tag;
    QByteArray format;
    QByteArray data;
    QString name;
    int width = 0, height = 0;
};

// Lists the pictures in the order the walk meets them, so the same index in two lists stands for
// the same picture. A picture item without picture data is left out, and shows up as a count that
// is too small.
std::vector<PictureSeen> picturesOf(const RichItemList &items)
{
    std::vector<PictureSeen> seen;
    forEachRichItem(items, [&](const RichItem &item, int) {
        if ((item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture) && item.picture)
            seen.push_back({item.style, item.tag, item.picture->format, item.picture->data, item.picture->name,
                            item.picture->width, item.picture->height});
        return true;
    });
    return seen;
}

QStringList wordsInOrder(const QString &text)
{
    // A run of anything but letters and digits is one separator, so line breaks, punctuation and
    // spacing may differ between two texts without making their word lists differ.
    static const QRegularExpression split(QStringLiteral("[^\\p{L}\\p{N}]+"));
    // Without skipping empty parts, a text that starts or ends with punctuation would give an
    // empty word there: "Before  after." has to give just "Before" and "after".
    return text.split(split, Qt::SkipEmptyParts);
}

// Opens `path` as the editor does, saves it unedited under `savedPath` and
// compares what the saved file holds with what was opened.
void expectUneditedSaveKeepsEverything(const QString &path, const QString &savedPath, int expectedPictures)
{
    RichDocument doc;
    StyleSets sets;
    const RichFileIo::OpenResult opened = RichFileIo::open(doc, sets, path);
    // An ASSERT here leaves only this helper, not the test that called it, so callers check again
    // whatever they go on to use.
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    EXPECT_FALSE(opened.readOnly);
    const std::vector<PictureSeen> before = picturesOf(doc.items());
    // The expected count keeps the comparison from passing emptily: if the reader dropped a
    // picture on both opens, the lists before and after would still agree.
    ASSERT_EQ(int(before.size()), expectedPictures);
    const QStringList wordsBefore = wordsInOrder(doc.toPlainText());

    ASSERT_TRUE(RichFileIo::save(doc, savedPath, savedPath, 1, richtest::backupOf).ok);
    const QByteArray saved = testsupport::readAll(savedPath);
    // This would be a link to a file without a name, from which the picture could never be read
    // back.
    EXPECT_FALSE(saved.contains("INCLUDEPICTURE \"\"")) << "a picture written without its bytes";

    // A fresh document and fresh style sets, so that what is compared can come only from the saved
    // file.
    RichDocument again;
    StyleSets againSets;
    ASSERT_TRUE(RichFileIo::open(again, againSets, savedPath).ok);
    EXPECT_EQ(wordsInOrder(again.toPlainText()), wordsBefore);
    const std::vector<PictureSeen> after = picturesOf(again.items());
    // Has to stop the helper on failure, because the loop below uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].style, before[i].style);
        EXPECT_EQ(after[i].tag, before[i].tag);
        EXPECT_EQ(after[i].format, before[i].format);
        EXPECT_EQ(after[i].data, before[i].data);
        EXPECT_EQ(after[i].width, before[i].width);
        EXPECT_EQ(after[i].height, before[i].height);
    }
}

// True only if pandoc started, ended by itself within two minutes and returned 0. A start that
// fails, a timeout, a crash and an error code all give false.
bool runPandoc(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pandoc"), args);
    if (!p.waitForStarted(10000))
        return false;
    // Closes pandoc's standard input, so that it would meet the end of input instead of waiting
    // for more.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        // The process has to be gone before the QProcess is destroyed at the return.
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Encodes the image in memory; the bytes stay empty if Qt cannot write the format.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

TEST(RtfPictures, PandocPicturesAreWrittenBackWithTheirBytes)
{
    // Screenshots that geany-common ships, and a photo of the test's own,
    // put into RTF by pandoc as a converter of a markdown page would.
    const QString screenshots[] = {QStringLiteral("/usr/share/doc/geany/html/images/find_dialog.png"),
                                   QStringLiteral("/usr/share/doc/geany/html/images/replace_dialog.png")};
    // A machine without the tool or the screenshots skips the test instead of failing it.
    if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty() || !QFileInfo::exists(screenshots[0])
        || !QFileInfo::exists(screenshots[1]))
        GTEST_SKIP() << "needs pandoc and geany-common (scripts/install-deps.sh)";
    QTemporaryDir dir;
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(qRgb(200, 120, 40));
    // The encoded bytes are kept because JPEG is lossy: the check at the end compares with exactly
    // these bytes, not with pixels.
    const QByteArray jpeg = encoded(photo, "JPEG");
    ASSERT_TRUE(testsupport::writeAll(dir.filePath(QStringLiteral("photo.jpg")), jpeg));
    // Covers a picture alone in its paragraph and pictures between words. The screenshots are
    // named by absolute path, the photo by a relative one.
    const QByteArray markdown = "# Searching\n\nThe find dialog looks like this:\n\n![Find](" + screenshots[0].toUtf8()
                                + ")\n\nand its sister, *replace*, like ![Replace](" + screenshots[1].toUtf8()
                                + ") in one line.\n\nA photo ![a photo](photo.jpg) ends it.\n";
    const QString source = dir.filePath(QStringLiteral("page.md"));
    ASSERT_TRUE(testsupport::writeAll(source, markdown));
    const QString rtfPath = dir.filePath(QStringLiteral("page.rtf"));
    // "-s" makes pandoc write a whole RTF document rather than a fragment without a header. The
    // resource path lets it find photo.jpg, which is named relative to the temporary directory and
    // not to the working directory.
    ASSERT_TRUE(runPandoc({"-s", "-f", "markdown", "-t", "rtf", "--resource-path", dir.path(), source, "-o", rtfPath}));

    expectUneditedSaveKeepsEverything(rtfPath, dir.filePath(QStringLiteral("saved.rtf")), 3);

    // The bytes written back are the files' own.
    RichDocument saved;
    StyleSets sets;
    ASSERT_TRUE(RichFileIo::open(saved, sets, dir.filePath(QStringLiteral("saved.rtf"))).ok);
    const std::vector<PictureSeen> pictures = picturesOf(saved.items());
    // Guards the indexing below, also when the helper above has already given up.
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].data, testsupport::readAll(screenshots[0]));
    EXPECT_EQ(pictures[1].data, testsupport::readAll(screenshots[1]));
    EXPECT_EQ(pictures[2].data, jpeg);
    EXPECT_EQ(pictures[2].format, QByteArray("jpeg"));
}

TEST(RtfPictures, EveryKindOfAWordProcessorsPictureIsWrittenBack)
{
    const QString fixture = testsupport::fixture(QStringLiteral("rtf/word_processor_pictures.rtf"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pictures.rtf"));
    // Works on a copy, so that opening and saving happen in the temporary directory and not among
    // the fixtures.
    ASSERT_TRUE(testsupport::writeAll(path, testsupport::readAll(fixture)));
    // Of the shape picture and its older copy only the first is read.
    expectUneditedSaveKeepsEverything(path, dir.filePath(QStringLiteral("saved.rtf")), 7);

    const QByteArray saved = testsupport::readAll(dir.filePath(QStringLiteral("saved.rtf")));
    // The words that say how to play the data are written as they were read.
    for (const char *words : {"\\picscalex50\\picscaley50", "\\picwgoal1000\\pichgoal700", "\\wmetafile8",
                              "\\dibitmap0\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes12", "\\emfblip", "\\macpict"})
        EXPECT_TRUE(saved.contains(words)) << words;
    // The linked picture has to keep its target as well as its bytes.
    EXPECT_TRUE(saved.contains("HYPERLINK \"http://example.org/\""));
}

TEST(RtfPictures, PicturesAreShownWhereTheEditorCanDrawThem)
{
    const RtfReader::Result r = RtfReader::read(
        testsupport::readAll(testsupport::fixture(QStringLiteral("rtf/word_processor_pictures.rtf"))), StyleSet(),
        QStringLiteral("/tmp/pictures.rtf"));
    ASSERT_TRUE(r.ok);
    const std::vector<PictureSeen> pictures = picturesOf(r.items);
    struct Case {
        QByteArray format;
        QSize shown;  // from the goal size and the scaling
        bool drawn;
    };
    // One row for each picture, in file order. {0, 0} is a picture for which no shown size was
    // read. The last row is a kind that is kept with its bytes though it cannot be drawn.
    const Case cases[] = {
        {"png", {33, 23}, true},  {"jpeg", {4, 3}, true}, {"emf", {40, 30}, true}, {"wmf", {40, 30}, true},
        {"dib", {4, 3}, true},    {"png", {0, 0}, true},  {"macpict", {0, 0}, false},
    };
    ASSERT_EQ(pictures.size(), std::size(cases));
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(cases[i].format.toStdString());
        EXPECT_EQ(pictures[i].format, cases[i].format);
        EXPECT_EQ(QSize(pictures[i].width, pictures[i].height), cases[i].shown);
        // Built from the bytes and the format alone, so drawing must not depend on anything else
        // the reader stored.
        RichPicture pic;
        pic.data = pictures[i].data;
        pic.format = pictures[i].format;
        EXPECT_EQ(!pic.image().isNull(), cases[i].drawn);
    }
    EXPECT_EQ(pictures[5].style, RichItemStyle::HotPicture);
    EXPECT_EQ(pictures[5].tag, QStringLiteral("http://example.org/"));
}

TEST(RtfPictures, TheWriterEmbedsPicturesWithoutAFileOfTheirOwn)
{
    const std::shared_ptr<RichPicture> png = picture(QString());
    QImage image(5, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto jpeg = std::make_shared<RichPicture>();
    jpeg->data = encoded(image, "JPEG");
    jpeg->format = "jpeg";
    // Only the width is set. The writer has to give a goal width and no goal height, and both have
    // to come back as they were.
    jpeg->width = 50;
    auto bmp = std::make_shared<RichPicture>();
    bmp->data = encoded(image, "BMP");
    bmp->format = "bmp";
    auto read = std::make_shared<RichPicture>(*png);
    // At 15 twips to the pixel, 1000 by 700 twips is about 66.7 by 46.7 pixels, and half of that
    // is the 33 by 23 set below. Size and words agree, so the words can be written back unchanged.
    read->rtfWords = "\\pngblip\\picw4\\pich3\\picwgoal1000\\pichgoal700\\picscalex50\\picscaley50";
    read->width = 33;
    read->height = 23;
    // Copies the words too, which no longer fit the new size. The writer has to drop them and work
    // the goal out anew: 20 * 15 = 300 and 10 * 15 = 150. Keeping the old scaling would halve the
    // new size.
    auto resized = std::make_shared<RichPicture>(*read);
    resized->width = 20;
    resized->height = 10;
    auto replaced = std::make_shared<RichPicture>(*png);
    // These words name a metafile while the data is PNG, so writing them back would mislabel the
    // bytes.
    replaced->rtfWords = "\\wmetafile8\\picw1058\\pich794";
    auto unknown = std::make_shared<RichPicture>();
    unknown->data = QByteArray("\x01\x02\x03", 3);
    const std::shared_ptr<RichPicture> named = picture(QStringLiteral("/tmp/pics/x.png"));

    struct Case {
        const char *name;
        std::shared_ptr<RichPicture> picture;
        // Most of these end in the line break before the data, which also proves that no further
        // word follows: "\pich3" and a line break does not match when a goal size comes after it.
        QByteArray mustContain;
        QByteArray mustNotContain;
        // Empty where the bytes are not compared: the bitmap is encoded anew as PNG, and the named
        // picture is written as a link, relative to the document's directory.
        QByteArray dataBack; // the bytes read back from what was written
    };
    const Case cases[] = {
        {"png as it is", png, "\\pngblip\\picw4\\pich3\n", "INCLUDEPICTURE", png->data},
        {"jpeg as it is, with its shown width", jpeg, "\\jpegblip\\picw5\\pich2\\picwgoal750\n", "INCLUDEPICTURE",
         jpeg->data},
        {"a bitmap becomes png", bmp, "\\pngblip\\picw5\\pich2\n", "INCLUDEPICTURE", {}},
        {"read from rtf, words as read", read, "\\pict" + read->rtfWords + "\n", "INCLUDEPICTURE", png->data},
        {"read from rtf and resized", resized, "\\pngblip\\picw4\\pich3\\picwgoal300\\pichgoal150\n", "picscalex",
         png->data},
        {"words of the kind it had before", replaced, "\\pngblip\\picw4\\pich3\n", "wmetafile", png->data},
        {"bytes of no known kind", unknown, "{\\pict\n010203\n}", "INCLUDEPICTURE", unknown->data},
        {"a file of its own", named, "INCLUDEPICTURE \"pics/x.png\"", "\\pict", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RichItem item;
        item.style = RichItemStyle::Picture;
        item.picture = c.picture;
        item.newParagraph = true;
        const QByteArray rtf = RtfWriter::write({item}, StyleSet(), QStringLiteral("/tmp/doc.rtf"));
        EXPECT_TRUE(rtf.contains(c.mustContain)) << rtf.toStdString();
        EXPECT_FALSE(rtf.contains(c.mustNotContain)) << rtf.toStdString();
        const std::vector<PictureSeen> back =
            picturesOf(RtfReader::read(rtf, StyleSet(), QStringLiteral("/tmp/doc.rtf")).items);
        ASSERT_EQ(back.size(), 1u);
        if (!c.dataBack.isEmpty())
            EXPECT_EQ(back[0].data, c.dataBack);
        // An embedded picture has to return with its shown size after the trip through twips, for
        // example 50 to 750 and back to 50.
        if (c.picture->name.isEmpty()) {
            EXPECT_EQ(back[0].width, c.picture->width);
            EXPECT_EQ(back[0].height, c.picture->height);
        }
    }
}

TEST(RtfPictures, APictureTooLargeToKeepOpensTheFileReadOnly)
{
    // "\bin" data past the bound is stepped over without being stored. The
    // data is a hole in the file, so the test writes little.
    const qsizetype size = RtfReader::MaxPictureBytes + 1;
    // The space ends the "\bin" word and is not counted; exactly `size` raw bytes follow it.
    const QByteArray head = "{\\rtf1 Before {\\pict\\pngblip\\bin" + QByteArray::number(size) + " ";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.rtf"));
    richtest::writeWithHole(path, head, size, "} after.\\par}");
    RichDocument doc;
    StyleSets sets;
    const RichFileIo::OpenResult r = RichFileIo::open(doc, sets, path);
    EXPECT_TRUE(r.readOnly);
    // The open reports failure and yet fills the document, so the text can still be read.
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("could not be kept"))) << r.error.toStdString();
    // "after" stands behind the skipped data, so finding it shows that the reader stepped over
    // exactly the announced length and went on.
    EXPECT_EQ(wordsInOrder(doc.toPlainText()), QStringList({"Before", "after"}));
}
