/*
 * Drives the picture tool window with simulated mouse and button input and judges it mostly by the
 * files it leaves behind. The fixture copies a real picture into a temporary folder, opens it in a
 * window that is reused within a test, and presses OK by running the saving steps to their end.
 * The tests then compare the picture, its "_org" backup and the dialog result. Tests that need
 * installed sample pictures or ImageMagick skip themselves when these are missing. The test mode
 * of DialogService is shared state, so it is reset before and after each test.
 */
#include "platform/dialog_service.h"
#include "richtext/picture/picture_canvas.h"
#include "richtext/picture/picture_file.h"
#include "richtext/picture/picture_tool_window.h"
#include "richtext/picture/shape_widget.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace zorvo;

namespace {

// The picture is 580 x 280; two tests below have that size written in, so another picture here
// would break them.
const char *const GeanyPngFile = "/usr/share/doc/geany/html/images/find_dialog.png";
const char *const XsltGifFile = "/usr/share/doc/libxslt1-dev/html/node.gif";

QByteArray readToolFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "FORMAT WIDTH HEIGHT" as ImageMagick sees the file.
QString identifyToolImage(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), path});
    // False on a timeout and also when the program could not be started; the empty string then
    // fails the caller's comparison instead of blocking the run.
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class PictureToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // Closes the window while the test hooks are still in force, and resets them after the
        // window is gone.
        if (window)
            window->close();
        window.reset();
        DialogService::resetTestHooks();
    }

    // A copy of a real picture under a new name in the temporary folder.
    QString copyPicture(const char *source, const QString &name)
    {
        // An empty path tells the caller that the sample is not installed, and the caller then
        // skips its test.
        if (!QFile::exists(QString::fromUtf8(source)))
            return QString();
        const QString path = dir.filePath(name);
        QFile::copy(QString::fromUtf8(source), path);
        return path;
    }

    // Creates the window on the first call and hands later pictures to the same one, so
    // setPicture() has to clear what the previous picture left. The default displaySize is an
    // invalid QSize, which shows the picture at its natural size.
    void open(const QString &path, QSize displaySize = {}, bool freehand = false)
    {
        if (!window)
            window = std::make_unique<PictureToolWindow>();
        window->setPicture(path, QImageReader(path).read(), displaySize, freehand, dir.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // okClicked() starts the saving, and runSavingSteps() carries out the steps at once, so the
    // files are complete when this returns.
    void clickOk()
    {
        window->okClicked();
        window->runSavingSteps();
    }

    QTemporaryDir dir;
    std::unique_ptr<PictureToolWindow> window;
};

// With nothing drawn, OK counts as Cancel: the result is Rejected, the bytes stay the same and no
// backup appears.
TEST_F(PictureToolTest, OkOnAnUntouchedPictureCancelsAndWritesNothing)
{
    const QString path = copyPicture(GeanyPngFile, "shot.png");
    if (path.isEmpty())
        GTEST_SKIP() << "geany documentation not installed";
    const QByteArray before = readToolFile(path);
    open(path);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("shot.png"));
    clickOk();
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(readToolFile(path), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("shot_org.png")));
}

TEST_F(PictureToolTest, LabelAndArrowRewriteTheFileInItsOwnFormat)
{
    if (QStandardPaths::findExecutable("identify").isEmpty() || QStandardPaths::findExecutable("convert").isEmpty())
        GTEST_SKIP() << "ImageMagick not installed";
    const QString png = copyPicture(GeanyPngFile, "shot.png");
    const QString gif = copyPicture(XsltGifFile, "Diagram.GIF");
    if (png.isEmpty() || gif.isEmpty())
        GTEST_SKIP() << "documentation pictures not installed";
    const QString jpg = dir.filePath("photo.jpg");
    // Makes the JPEG from the PNG sample, so all three writable formats go through the same steps
    // below.
    ASSERT_EQ(QProcess::execute("convert", {png, jpg}), 0);

    const struct {
        QString path;
        const char *format;
        QString backup;
    } cases[] = {
        {png, "PNG", dir.filePath("shot_org.png")},
        {gif, "GIF", dir.filePath("Diagram_org.gif")},
        {jpg, "JPEG", dir.filePath("photo_org.jpg")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray original = readToolFile(c.path);
        // The picture is shown at 300 x 200, and saving writes it at the size shown; that is why
        // identify has to report 300 200 for each format.
        open(c.path, QSize(300, 200));
        QLabel *label = window->addLabel(10, 10);
        // The window is reused for each format, so the numbering in the names has to start again
        // at 0 with each new picture.
        EXPECT_EQ(label->objectName(), QStringLiteral("newlab0"));
        EXPECT_EQ(label->text(), QStringLiteral("new"));
        // Knob 2 is the bottom right corner. A shape at (20, 20), 100 wide and 60 high, ends at
        // (120, 80), and the tip lies 10 pixels in from the corner, at (110, 70), where the pixel
        // is checked below.
        ShapeWidget *arrow = window->addArrow(20, 20, 2, 60, 100);
        EXPECT_EQ(arrow->objectName(), QStringLiteral("newshape0"));
        clickOk();
        EXPECT_EQ(window->result(), QDialog::Accepted);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(identifyToolImage(c.path), QStringLiteral("%1 300 200").arg(QLatin1String(c.format)));
        EXPECT_EQ(readToolFile(c.backup), original);
        // An exact colour can be asked of PNG alone here: JPEG is lossy and GIF may have to reduce
        // the colours.
        if (QLatin1String(c.format) == QLatin1String("PNG")) {
            // The arrow's tip is in the file, in red.
            const QImage saved(c.path);
            EXPECT_EQ(saved.pixelColor(110, 70), QColor(Qt::red));
        }

        // A second edit keeps the backup of the first.
        open(c.path);
        EXPECT_EQ(window->displaySize(), QSize(300, 200));
        window->addLabel(50, 50);
        clickOk();
        EXPECT_EQ(window->result(), QDialog::Accepted);
        // Compared with the bytes from before the first edit; a backup renewed by the second save
        // would hold the first label and arrow.
        EXPECT_EQ(readToolFile(c.backup), original);
    }
}

TEST_F(PictureToolTest, CropWritesAtOnceAndStaysOpen)
{
    const QString path = copyPicture(GeanyPngFile, "crop.png");
    if (path.isEmpty())
        GTEST_SKIP() << "geany documentation not installed";
    const QByteArray original = readToolFile(path);
    open(path);
    window->addLabel(5, 5); // outside the crop: it must not come back later
    window->setMode(PictureToolWindow::Mode::Crop);
    PictureCanvas *canvas = window->canvas();
    // The press and the release set the region: from (100, 60) to (250, 130) is 150 x 70. The
    // point in between only plays the drag.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 60));
    QTest::mouseMove(canvas, QPoint(200, 100));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(250, 130));
    EXPECT_EQ(window->saveRegion(), QRect(100, 60, 150, 70));
    // Releasing the mouse has already started the saving without an OK; runSavingSteps() finishes
    // it and brings the step back to 0.
    EXPECT_EQ(window->savingStep(), 10);
    window->runSavingSteps();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->savingStep(), 0);
    EXPECT_EQ(window->mode(), PictureToolWindow::Mode::Label);
    const QImage cropped(path);
    EXPECT_EQ(cropped.size(), QSize(150, 70));
    EXPECT_EQ(window->displaySize(), QSize(150, 70));
    EXPECT_TRUE(window->labels().isEmpty());
    EXPECT_EQ(readToolFile(dir.filePath("crop_org.png")), original);
    // The crop shows the picture's own pixels from the region.
    const QImage source(QString::fromUtf8(GeanyPngFile));
    // The region starts at (100, 60), so pixel (10, 10) of the crop is pixel (110, 70) of the
    // source.
    EXPECT_EQ(cropped.pixel(10, 10), source.convertToFormat(QImage::Format_ARGB32).pixel(110, 70));
}

// The window is at least 233 wide, and a side panel fills what the picture leaves: 233 - 100 =
// 133, 233 - 232 = 1, and 0 from 233 upwards. The canvas keeps the display size itself, so mouse
// positions still match picture pixels.
TEST_F(PictureToolTest, NarrowPictureGetsTheMinimumClientWidth)
{
    const QString path = copyPicture(GeanyPngFile, "narrow.png");
    if (path.isEmpty())
        GTEST_SKIP() << "geany documentation not installed";
    const struct {
        QSize display;
        int clientWidth;
        int sidePanel;
    } cases[] = {{{100, 80}, 233, 133}, {{232, 80}, 233, 1}, {{233, 80}, 233, 0}, {{400, 80}, 400, 0}};
    for (const auto &c : cases) {
        open(path, c.display);
        EXPECT_EQ(window->width(), c.clientWidth);
        EXPECT_EQ(window->height(), 80 + PictureToolWindow::ToolPanelHeight);
        EXPECT_EQ(window->canvas()->size(), c.display);
        EXPECT_EQ(window->findChild<QWidget *>("sidePanel")->width(), c.sidePanel);
        window->close();
    }
    // org_size is offered only for a picture not at its natural size.
    open(path, QSize(100, 80));
    auto *orgSize = window->findChild<QAbstractButton *>("originalSizeButton");
    ASSERT_TRUE(orgSize->isEnabled());
    // Goes back to the natural 580 x 280, which also widens the window past its minimum and leaves
    // the button nothing to do.
    orgSize->click();
    EXPECT_FALSE(orgSize->isEnabled());
    EXPECT_EQ(window->canvas()->size(), QSize(580, 280));
    EXPECT_EQ(window->width(), 580);
}

// The refusal has to come before any file is touched: one message, the window still open with the
// user's label, the icon unchanged and no backup beside it.
TEST_F(PictureToolTest, IconPictureReportsThatItCannotBeSaved)
{
    const QString path = dir.filePath("app.ico");
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    ASSERT_TRUE(icon.save(path, "ico"));
    const QByteArray before = readToolFile(path);
    open(path);
    window->addLabel(2, 2);
    clickOk();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains("cannot be saved"));
    EXPECT_EQ(readToolFile(path), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("app_org.ico")));
}

TEST_F(PictureToolTest, FreehandStrokesSurviveARepaintAndAreSaved)
{
    const QString path = copyPicture(GeanyPngFile, "free.png");
    if (path.isEmpty())
        GTEST_SKIP() << "geany documentation not installed";
    open(path, {}, true);
    EXPECT_EQ(window->mode(), PictureToolWindow::Mode::Freehand);
    PictureCanvas *canvas = window->canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(20, 200));
    QTest::mouseMove(canvas, QPoint(120, 200));
    QTest::mouseMove(canvas, QPoint(220, 200));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(220, 200));
    EXPECT_TRUE(window->isModified());
    // Forces a fresh paint, so a stroke that was merely drawn on the screen and not kept by the
    // canvas would be lost here.
    canvas->repaint();
    clickOk();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    const QImage saved(path);
    // x = 70 lies on the first stretch of the stroke (20 to 120) and x = 170 on the second (120 to
    // 220), so both moves must have drawn.
    EXPECT_EQ(saved.pixelColor(70, 200), QColor(Qt::red));
    EXPECT_EQ(saved.pixelColor(170, 200), QColor(Qt::red));
}

// The knobs number the corners: 0 top left, 1 bottom left, 2 bottom right, 3 top right. A level
// drag counts as upwards to the right (3) and as downwards to the left (1); a straight downward
// drag gives 0.
TEST_F(PictureToolTest, ArrowsAndRectanglesFollowTheDragDirection)
{
    const struct {
        QPoint delta;
        int knob;
    } knobs[] = {{{5, 5}, 2}, {{5, -5}, 3}, {{5, 0}, 3}, {{-5, -5}, 0}, {{-5, 5}, 1}, {{-5, 0}, 1}, {{0, 7}, 0}};
    for (const auto &k : knobs)
        EXPECT_EQ(PictureToolWindow::knobForDrag(k.delta), k.knob) << k.delta.x() << "," << k.delta.y();

    const QString path = copyPicture(GeanyPngFile, "draw.png");
    if (path.isEmpty())
        GTEST_SKIP() << "geany documentation not installed";
    open(path);
    PictureCanvas *canvas = window->canvas();
    // Label mode first: a press places a label and switches to arrows.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(300, 30));
    ASSERT_EQ(window->labels().size(), 1);
    EXPECT_EQ(window->labels().first()->pos(), QPoint(300, 30));
    EXPECT_EQ(window->mode(), PictureToolWindow::Mode::Arrow);

    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(canvas, QPoint(150, 100));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(100, 60));
    ASSERT_EQ(window->shapes().size(), 1);
    ShapeWidget *arrow = window->shapes().first();
    // The drag runs from (200, 150) up and left to (100, 60), and the rectangle is put in order:
    // top left at the release point, 100 wide and 90 high.
    EXPECT_EQ(arrow->geometry(), QRect(100, 60, 100, 90));
    EXPECT_EQ(arrow->model().activeKnob(), 0);
    EXPECT_EQ(arrow->model().arrowLines().tip, QPoint(10, 10)); // at the release point
    EXPECT_EQ(window->mode(), PictureToolWindow::Mode::Label);

    // Selecting the shape with the left button: dash-dot-dot; the width button follows.
    QTest::mousePress(arrow, Qt::LeftButton, {}, QPoint(50, 45));
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, QPoint(50, 45));
    EXPECT_EQ(arrow->model().pen().style(), Qt::DashDotDotLine);
    EXPECT_EQ(window->lineWidthChoice(), 2); // a pen of 4 reads as the middle button
    // A colour panel recolours the selected shape.
    QTest::mouseClick(window->findChild<QWidget *>("colorPanel5"), Qt::LeftButton);
    EXPECT_EQ(arrow->model().pen().color(), QColor(0, 0, 128));

    window->setMode(PictureToolWindow::Mode::Rectangle);
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(380, 180));
    ASSERT_EQ(window->shapes().size(), 2);
    // Arrows and rectangles share one counter, so the second shape is number 1 although it is the
    // first rectangle.
    EXPECT_EQ(window->shapes().last()->objectName(), QStringLiteral("newshape1"));
    EXPECT_EQ(window->shapes().last()->model().shape(), ShapeKind::FlexRoundRect);
    EXPECT_EQ(window->shapes().last()->model().pen().width(), 4);
    // The colour picked while the arrow was selected also applies to shapes drawn afterwards.
    EXPECT_EQ(window->shapes().last()->model().pen().color(), QColor(0, 0, 128));
}

TEST_F(PictureToolTest, LabelsSelectDragAndTakeTheEditedText)
{
    const QString path = copyPicture(GeanyPngFile, "labels.png");
    if (path.isEmpty())
        GTEST_SKIP() << "geany documentation not installed";
    open(path);
    window->setLineWidthChoice(2);
    QLabel *first = window->addLabel(10, 10);
    EXPECT_EQ(first->font().pointSize(), 12);
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(window->selectedLabel(), first);
    // Striking the text out is how a label shows that it is selected; the right click further down
    // has to take it away again.
    EXPECT_TRUE(first->font().strikeOut());
    // While a label is selected a new one carries its own name.
    QLabel *second = window->addLabel(40, 40);
    EXPECT_EQ(second->text(), QStringLiteral("newlab1"));
    auto *edit = window->findChild<QLineEdit *>("labelEdit");
    // Typing goes into the edit box, which already holds the label's text "new", and each change
    // is passed on to the selected label.
    QTest::keyClicks(edit, "X");
    EXPECT_EQ(first->text(), QStringLiteral("newX"));
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(window->selectedLabel(), first); // not moved: still selected
    QTest::mousePress(first, Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(window->selectedLabel(), nullptr);
    EXPECT_FALSE(first->font().strikeOut());
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(PictureToolTest, OriginalImageComesBackByRename)
{
    const QString path = copyPicture(GeanyPngFile, "restore.png");
    if (path.isEmpty())
        GTEST_SKIP() << "geany documentation not installed";
    const QByteArray original = readToolFile(path);
    open(path, QSize(300, 150));
    window->addArrow(10, 10, 1, 50, 50);
    clickOk();
    // Makes sure that the first save changed the file; otherwise the comparison after the restore
    // would prove nothing.
    ASSERT_NE(readToolFile(path), original);

    open(path);
    auto *orgImage = window->findChild<QAbstractButton *>("originalImageButton");
    ASSERT_TRUE(orgImage->isEnabled());
    window->addLabel(3, 3);
    orgImage->click();
    EXPECT_FALSE(orgImage->isEnabled());
    EXPECT_EQ(readToolFile(path), original);
    EXPECT_FALSE(QFile::exists(dir.filePath("restore_org.png")));
    EXPECT_TRUE(window->labels().isEmpty());
    // The size follows the restored file, 580 x 280, not the 300 x 150 of the edited one.
    EXPECT_EQ(window->displaySize(), QSize(580, 280));
}

} // namespace
