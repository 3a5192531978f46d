// The picture viewer and the OLE stand-in: pictures scaled to the window
// both ways without distortion, pictures that cannot be read, and both
// windows opened from the document tree.
#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <QLabel>
#include <QPushButton>

#include "shell/child/template_child_window.h"
#include "tests/shell/open_workbench_test.h"
#include "tools/viewer/graphic_viewer_window.h"
#include "tools/viewer/ole_container_window.h"
#include "tools/viewer/picture_fit.h"

#include <cstring>

using namespace zorvo;

using namespace openwb;

namespace {

// The expected rectangles follow from the smaller of the two ratios of area to picture. For
// 1600x600 in 400x300 the ratios are 0.25 and 0.5, so the picture becomes 400x150 and starts at
// (300 - 150) / 2 = 75. For 100x400 the factor is 0.75, giving a width of 75 and a left edge of
// 162.5, cut to 162. A width of 3 * 0.3 = 0.9 is held at 1. A picture of no size, or an area of no
// width, gives a null rectangle.
TEST(FitPicture, ScalesUpAndDownKeepingProportionsCentred)
{
    struct Case {
        QSize picture, area;
        QRect expected;
    };
    const Case cases[] = {
        {{8, 6}, {400, 300}, {0, 0, 400, 300}},      // enlarged to fill exactly
        {{1600, 600}, {400, 300}, {0, 75, 400, 150}}, // reduced, centred vertically
        {{100, 400}, {400, 300}, {162, 0, 75, 300}},  // tall: centred horizontally
        {{3, 1000}, {400, 300}, {199, 0, 1, 300}},    // never thinner than a pixel
        {{0, 0}, {400, 300}, {}},
        {{10, 10}, {0, 300}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitPicture(c.picture, c.area), c.expected) << c.picture.width() << "x" << c.picture.height();
}

QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    // The constructor leaves the pixels undefined, so the fill must come before anything reads or
    // saves the image.
    image.fill(color);
    return image;
}

TEST(PictureView, DrawsThePictureScaledToTheArea)
{
    PictureView view;
    // The pixel checks need a known colour where the picture does not reach: with the fill on and
    // the Window colour white, the margins read as white.
    view.setAutoFillBackground(true);
    QPalette p = view.palette();
    p.setColor(QPalette::Window, Qt::white);
    view.setPalette(p);
    view.resize(400, 300);

    view.setPicture(filled({8, 6}, Qt::red));
    // Grabbing renders the widget without showing it. 8x6 and 400x300 have the same proportions,
    // so there is no margin and even the four corner pixels must be red.
    QImage shot = view.grab().toImage();
    for (QPoint at : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299), QPoint(200, 150)})
        EXPECT_EQ(shot.pixelColor(at), QColor(Qt::red)) << at.x() << "," << at.y();

    // At a quarter of its size this picture covers rows 75 to 224. The samples at 73, 76, 223 and
    // 226 lie a pixel or two off those edges, so blending on the edge rows cannot decide the
    // result.
    view.setPicture(filled({1600, 600}, Qt::blue));
    shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 73), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(200, 76), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(0, 150), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(399, 223), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(200, 226), QColor(Qt::white));

    // A resize draws it again for the new size.
    view.resize(300, 400);
    shot = view.grab().toImage();
    // The width now limits the scale: 300 / 1600 = 0.1875, and 600 * 0.1875 = 112.5 is rounded to
    // 113 rows. The top is (400 - 113) / 2 = 143.5, cut to 143, so row 200 is inside the picture
    // and row 100 above it.
    EXPECT_EQ(view.pictureRect(), QRect(0, 143, 300, 113));
    EXPECT_EQ(shot.pixelColor(150, 200), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(150, 100), QColor(Qt::white));
}

class ViewerWindows : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        installViewers();
    }
};

TEST_F(ViewerWindows, KindsOpenTheirWindowsFromTheTree)
{
    // The pixels of this image are never set, so only its size can be checked after loading.
    QImage(16, 8, QImage::Format_RGB32).save(path("pic.png"));
    const QString picture = path("pic.png");
    const QString document = makeFile("report.doc", "not really a document");
    Workbench wb(iniPath());

    wb.addNode(picture, ItemKind::Graphics);
    wb.pressOnTree(Qt::Key_Return);
    // The cast gives null both when no window is active and when the active one is of another
    // class, so the assertion below covers both before the pointer is used.
    auto *viewer = qobject_cast<GraphicViewerWindow *>(wb.w->mdiArea()->activeSubWindow());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->childType, ctGraphicViewer);
    EXPECT_EQ(viewer->kind, ItemKind::Graphics);
    EXPECT_TRUE(viewer->hasPicture());
    EXPECT_EQ(viewer->pictureView->picture().size(), QSize(16, 8));
    EXPECT_EQ(viewer->statusBar->panels.size(), 1u);

    wb.addNode(document, ItemKind::OleContainer);
    wb.pressOnTree(Qt::Key_Return);
    auto *ole = qobject_cast<OleContainerWindow *>(wb.w->mdiArea()->activeSubWindow());
    ASSERT_NE(ole, nullptr);
    EXPECT_EQ(ole->childType, ctOleContainer);
    EXPECT_EQ(ole->kind, ItemKind::OleContainer);
    EXPECT_EQ(ole->windowTitle(), "report.doc  (" + document + ")");
    EXPECT_EQ(ole->noticeLabel->text(), OleContainerWindow::Notice);
    QTest::mouseClick(ole->openButton, Qt::LeftButton);
    EXPECT_EQ(openedUrls, QStringList{QUrl::fromLocalFile(document).toString()});

    // A document with the executable bit is opened, not run.
    QFile::setPermissions(document, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTest::mouseClick(ole->openButton, Qt::LeftButton);
    // The count going from 1 to 2 shows that the second click took the same route as the first,
    // through a URL.
    EXPECT_EQ(openedUrls.size(), 2);
}

// An icon file of PNG images, in the given order (a side of 256 is written
// as 0 in the directory, as icon files do).
QByteArray iconFile(const QList<QImage> &images)
{
    // The directory takes 6 bytes plus 16 for each image and must have its full size before any
    // PNG is appended, because the offsets count from the start of the file. Fields not written
    // below stay zero.
    QByteArray out(6 + 16 * images.size(), '\0');
    auto *d = reinterpret_cast<uint8_t *>(out.data());
    qToLittleEndian<quint16>(1, d + 2);
    qToLittleEndian<quint16>(quint16(images.size()), d + 4);
    for (int i = 0; i < images.size(); ++i) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        images[i].save(&buffer, "PNG");
        // Appending a PNG can move the array's storage, so the entry address is worked out afresh
        // in each round; the pointer d must not be used once the loop has started appending.
        uint8_t *entry = reinterpret_cast<uint8_t *>(out.data()) + 6 + 16 * i;
        // The mask keeps the low byte, so 48 stays 48 and 256 becomes 0. A side of 257 would be
        // written as 1, so images passed in must not exceed 256.
        entry[0] = uint8_t(images[i].width() & 0xFF);
        entry[1] = uint8_t(images[i].height() & 0xFF);
        qToLittleEndian<quint16>(1, entry + 4);
        qToLittleEndian<quint16>(32, entry + 6);
        qToLittleEndian<quint32>(quint32(png.size()), entry + 8);
        // The current size is where this PNG will begin, so it must be stored before the append.
        // With two images the first starts at 6 + 32 = 38 and the second at 38 plus the length of
        // the first.
        qToLittleEndian<quint32>(quint32(out.size()), entry + 12);
        out += png;
    }
    return out;
}

TEST_F(ViewerWindows, IconFilesShowTheirLargestImage)
{
    const QImage small = filled({16, 16}, Qt::red).convertToFormat(QImage::Format_ARGB32);
    const QImage middle = filled({48, 48}, Qt::green).convertToFormat(QImage::Format_ARGB32);
    const QImage large = filled({256, 256}, Qt::blue).convertToFormat(QImage::Format_ARGB32);
    struct Case {
        const char *name;
        QList<QImage> images;
        QSize shown;
        QColor color;
    };
    // The largest image stands in the middle, last and first in turn, so a loader that takes a
    // fixed position fails at least one case. Each size has its own colour, which tells the images
    // apart even if one were rescaled.
    const Case cases[] = {
        {"small_first.ico", {small, large, middle}, {256, 256}, Qt::blue},
        {"large_last.ico", {small, middle, large}, {256, 256}, Qt::blue},
        {"large_first.ico", {large, small}, {256, 256}, Qt::blue},
        {"two_small.ico", {small, middle}, {48, 48}, Qt::green},
        {"one.ico", {small}, {16, 16}, Qt::red},
    };
    Workbench wb(iniPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        ASSERT_TRUE(testsupport::writeAll(file, iconFile(c.images)));
        // The workbench and the message list outlive each round, so the list is emptied for the
        // check at the end to concern this file alone.
        DialogService::clearMessages();
        auto *viewer = qobject_cast<GraphicViewerWindow *>(wb.opener()->openDocument(file, ItemKind::Graphics, 0, false));
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(viewer->hasPicture());
        EXPECT_EQ(viewer->pictureView->picture().size(), c.shown);
        EXPECT_EQ(viewer->pictureView->picture().pixelColor(c.shown.width() / 2, c.shown.height() / 2), c.color);
        EXPECT_TRUE(DialogService::messages().isEmpty());
    }
}

TEST_F(ViewerWindows, PicturesThatCannotBeReadGiveAMessageAndAnEmptyWindow)
{
    const QString text = makeFile("notes.png", "this is text, not a picture\n");
    // The signature is that of a GIF, but the file ends inside the header, so recognising the
    // format is not enough to load it.
    const QString gif = makeFile("cut.gif", "GIF89a\x10\0");
    Workbench wb(iniPath());
    for (const QString &file : {text, gif}) {
        DialogService::clearMessages();
        auto *viewer = qobject_cast<GraphicViewerWindow *>(wb.opener()->openDocument(file, ItemKind::Graphics, 0, false));
        ASSERT_NE(viewer, nullptr);
        EXPECT_FALSE(viewer->hasPicture());
        // This has to be an assertion that stops the test, since the next line takes the first
        // message and an empty list has none.
        ASSERT_EQ(DialogService::messages().size(), 1);
        EXPECT_TRUE(DialogService::messages().first().startsWith("Cannot load the picture " + file));
        EXPECT_EQ(testsupport::readAll(file).isEmpty(), false);
    }

    // A 68-byte bitmap whose run-length header promises 11.8 million rows
    // is damaged, not shown as a mostly empty picture.
    QByteArray bmp(68, '\0');
    auto *d = reinterpret_cast<uint8_t *>(bmp.data());
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(68, d + 2);
    // The sum is 58, the same offset at which the ten bytes are copied below; they end at 68, the
    // size of the whole file.
    qToLittleEndian<quint32>(14 + 40 + 4, d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    qToLittleEndian<qint32>(2, d + 18);
    qToLittleEndian<qint32>(11796481, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint16>(8, d + 28);
    qToLittleEndian<quint32>(1, d + 30);
    qToLittleEndian<quint32>(1, d + 46);
    const uint8_t runs[10] = {2, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    std::memcpy(d + 58, runs, 10);
    const QString damaged = path("tall.bmp");
    ASSERT_TRUE(testsupport::writeAll(damaged, bmp));
    DialogService::clearMessages();
    auto *tall = qobject_cast<GraphicViewerWindow *>(wb.opener()->openDocument(damaged, ItemKind::Graphics, 0, false));
    ASSERT_NE(tall, nullptr);
    EXPECT_FALSE(tall->hasPicture());
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().startsWith("Cannot load the picture " + damaged));
    // A failed load must leave the file on disk byte for byte as it was.
    EXPECT_EQ(testsupport::readAll(damaged), bmp);

    // A sound bitmap opens through the same loader.
    QImage(5, 3, QImage::Format_RGB32).save(path("fine.bmp"));
    DialogService::clearMessages();
    auto *fine = qobject_cast<GraphicViewerWindow *>(wb.opener()->openDocument(path("fine.bmp"), ItemKind::Graphics, 0, false));
    ASSERT_NE(fine, nullptr);
    EXPECT_TRUE(fine->hasPicture());
    EXPECT_EQ(fine->pictureView->picture().size(), QSize(5, 3));
    EXPECT_TRUE(DialogService::messages().isEmpty());

    // An icon file from Debian opens.
    const QStringList icons = QDir("/usr/share/octave").entryList({"*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    QString ico;
    // With several versions installed the last match wins; with none, or without the directory,
    // the name stays empty.
    for (const QString &v : icons)
        if (QFileInfo::exists("/usr/share/octave/" + v + "/imagelib/octave-logo.ico"))
            ico = "/usr/share/octave/" + v + "/imagelib/octave-logo.ico";
    // Skipping leaves the test here, after the checks above have run, so their failures are still
    // reported.
    if (ico.isEmpty())
        GTEST_SKIP() << "needs octave-common for octave-logo.ico";
    DialogService::clearMessages();
    auto *viewer = qobject_cast<GraphicViewerWindow *>(wb.opener()->openDocument(ico, ItemKind::Graphics, 0, false));
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->hasPicture());
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

} // namespace
