// The colour picker control under the mouse and keys, its painting, the
// "Select Color" dialog, and the Global Settings colour panels that use it.
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>

#include "shell/color/color_dialog.h"
#include "shell/color/color_picker.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/data/file_assoc_table.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Drives the picker widget and the modal colour dialog with synthetic events and checks what they
// select, paint, report and return. The widget tests get a shown 120 by 210 picker from a fixture,
// while the dialog tests go through runDialog, which queues a callback and then blocks in
// selectColor until that callback closes the dialog. The caller's colour variable is written live
// while the dialog is open, so callbacks compare it in mid-run. One dialog instance is kept
// between calls, so blackness and size carry over from test to test unless they are put back.
constexpr BgrColor dialogRgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
// Valid only for the 120 by 210 layout; another picker size moves the honeycomb and this point
// with it.
constexpr QPoint DialogCentreHexagon(54, 143);
// Red is the low byte, so this is red 87, green 52, blue 18. The tests need a colour that matches
// no cell, which leaves the selection at -1.
constexpr BgrColor OutsidePalette = 0x123457;

// Sends a move with the left button held, delivered synchronously so the next expectation already
// sees its effect. The held button is always reported, even after a release, so a drag that has
// ended must be recognised by the picker's own state.
void dragTo(QWidget *w, const QPoint &at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// The dialog is hidden between uses, so the resize event is sent by hand.
void resizePicker(QWidget *picker, const QSize &size)
{
    // Read before setFixedSize, because the event has to carry the size the picker had until now.
    const QSize old = picker->size();
    picker->setFixedSize(size);
    QResizeEvent resize(size, old);
    QApplication::sendEvent(picker, &resize);
}

// Runs `whileOpen` inside the dialog's modal loop; it must close the dialog.
bool runDialog(BgrColor &color, const std::function<void(ColorDialog *)> &whileOpen, QPoint at = QPoint(100, 100),
               BgrColor autoColor = clWhite, const QString &caption = QStringLiteral("auto"))
{
    // Queued before selectColor blocks, so it fires inside the modal loop. Capturing by reference
    // works because runDialog's arguments stay alive until selectColor returns.
    QTimer::singleShot(0, [&] {
        ColorDialog *d = ColorDialog::existing();
        if (!d || !d->isVisible()) {
            ADD_FAILURE() << "the dialog is not open";
            return;
        }
        whileOpen(d);
        if (d->isVisible()) {
            ADD_FAILURE() << "the test left the dialog open";
            // Without this the modal loop would keep running and selectColor would never return,
            // hanging the whole test run.
            d->reject();
        }
    });
    return selectColor(at.x(), at.y(), color, autoColor, caption);
}

} // namespace

// Tests in this fixture use fixed pixel positions, so SetUp insists on the exact size; a failed
// assertion there skips the test body.
class ColorPickerWidget : public ::testing::Test
{
protected:
    ColorPicker picker;
    void SetUp() override
    {
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        ASSERT_EQ(picker.size(), QSize(120, 210));
    }
};

TEST_F(ColorPickerWidget, ClickSelectsTheCentreHexagon)
{
    int changes = 0;
    QObject::connect(&picker, &ColorPicker::changed, [&] { ++changes; });
    QTest::mouseClick(&picker, Qt::LeftButton, Qt::NoModifier, DialogCentreHexagon);
    // Needs a selection: with a selected index of -1 this lookup would be out of range.
    const ColorCell &cell = picker.model().cells()[picker.model().selectedIndex()];
    // The named White swatch is selected at the start and has the same colour as this hexagon, so
    // only the kind and the centre prove that the click moved the selection.
    EXPECT_EQ(cell.kind, ColorCell::Hexagon);
    EXPECT_EQ(cell.centre, DialogCentreHexagon);
    EXPECT_EQ(picker.color(), clWhite);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(picker.hasFocus());

    int confirmed = 0;
    // Connected after the first click, so the count covers only the double click on the Black
    // swatch, whose rectangle starts at (2, 25).
    QObject::connect(&picker, &ColorPicker::selected, [&] { ++confirmed; });
    QTest::mouseDClick(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(5, 28));
    EXPECT_EQ(picker.color(), clBlack);
    EXPECT_EQ(confirmed, 1);
}

// A press maps the full bar height to 0 to 100, while a drag reaches 100 nine pixels above the
// bottom. With the bar from 101 to 188, a drag to 179 gives 78 of 78, or 100, and one to 178 gives
// 77 of 78, which rounds to 99.
TEST_F(ColorPickerWidget, BlacknessBarPressAndDrag)
{
    const ColorPickerModel &m = picker.model();
    const int x = (m.barLeft() + m.barRight()) / 2;
    QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(x, m.barBottom()));
    EXPECT_EQ(picker.blackness(), 100);
    dragTo(&picker, QPoint(x, m.barTop() + 10));
    EXPECT_LT(picker.blackness(), 100);
    dragTo(&picker, QPoint(x, m.barBottom() - 9));
    EXPECT_EQ(picker.blackness(), 100);
    dragTo(&picker, QPoint(x, m.barBottom() - 10));
    EXPECT_EQ(picker.blackness(), 99);
    QTest::mouseRelease(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(x, m.barBottom() - 10));
    // The button is up again, so this move to the top must leave 99 alone instead of setting 0.
    dragTo(&picker, QPoint(x, m.barTop()));
    EXPECT_EQ(picker.blackness(), 99);
}

// Swatches lie in rows of eight, so Down takes 3 to 11 and Up takes 11 back to 3. Up in the first
// row and Down in the last, 32 to 39, stay where they are.
TEST_F(ColorPickerWidget, ArrowKeys)
{
    picker.setFocus();
    struct Case {
        int from;
        Qt::Key key;
        int expected;
    } cases[] = {
        {3, Qt::Key_Up, 3}, {35, Qt::Key_Down, 35}, {3, Qt::Key_Down, 11}, {11, Qt::Key_Up, 3},
        {3, Qt::Key_Right, 4}, {3, Qt::Key_Left, 2},
    };
    for (const Case &c : cases) {
        // Select by clicking the swatch itself.
        QTest::mouseClick(&picker, Qt::LeftButton, Qt::NoModifier, picker.model().cells()[c.from].rect.center());
        // Stops here if the click missed, since the key result means nothing from another starting
        // cell.
        ASSERT_EQ(picker.model().selectedIndex(), c.from);
        QTest::keyClick(&picker, c.key);
        EXPECT_EQ(picker.model().selectedIndex(), c.expected) << c.from << " key " << c.key;
    }

    picker.setBlackness(100);
    int changes = 0;
    // Connected after setBlackness(100), so that change is not counted and the refused Ctrl+Down
    // must leave the count at zero.
    QObject::connect(&picker, &ColorPicker::changed, [&] { ++changes; });
    QTest::keyClick(&picker, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(picker.blackness(), 100);
    EXPECT_EQ(changes, 0);
    QTest::keyClick(&picker, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(picker.blackness(), 99);
}

TEST_F(ColorPickerWidget, HintsFollowTheMouse)
{
    // Sends the help event directly instead of waiting for Qt's hover delay. An empty result means
    // that no tip is showing.
    auto hintAt = [&](const QPoint &at) {
        QHelpEvent help(QEvent::ToolTip, at, picker.mapToGlobal(at));
        QApplication::sendEvent(&picker, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hintAt(QPoint(5, 28)), "Name: Black\nRGB (0, 0, 0)\nHTML: #000000");
    // A move to the next swatch computes the hint again without a new hover.
    dragTo(&picker, QPoint(20, 28));
    EXPECT_EQ(QToolTip::text(), "Name: Brown\nRGB (153, 51, 0)\nHTML: #993300");
    picker.setBlackness(25);
    // x 112 lies on the blackness bar, which spans 110 to 115, so the tip tells the blackness and
    // no colour.
    EXPECT_EQ(hintAt(QPoint(112, 150)), "Blackness 25%");
    // The widget's own tool tip is the fallback for points without a hint: the box ends at y 21
    // and the swatches start at 25, so 23 hits neither.
    picker.setToolTip(QStringLiteral("Colours"));
    EXPECT_EQ(hintAt(QPoint(60, 23)), "Colours"); // between the box and the swatches
    // The tip is shared by the whole application, so it is taken down before other tests run.
    QToolTip::hideText();
}

TEST_F(ColorPickerWidget, PaintedPixels)
{
    const QImage image = picker.grab().toImage();
    // A grab is measured in device pixels, so this also stops the test on a scaled display, where
    // the positions below would be off.
    ASSERT_EQ(image.size(), QSize(120, 210));
    EXPECT_EQ(image.pixelColor(DialogCentreHexagon), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(7, 30), QColor(Qt::black));  // first swatch
    EXPECT_EQ(image.pixelColor(3, 200), QColor(Qt::white)); // first grey step
    EXPECT_EQ(image.pixelColor(117, 200), QColor(Qt::black)); // last grey step
    // The box shows white (the named "White" is selected); its text is black.
    EXPECT_EQ(image.pixelColor(5, 12), QColor(Qt::white));

    picker.setBlackness(100);
    const QImage dark = picker.grab().toImage();
    // Full blackness gives 255 - 255 + 1 = 1 in each channel, so the hexagon ends just short of
    // pure black.
    EXPECT_EQ(dark.pixelColor(DialogCentreHexagon), QColor(1, 1, 1));
}

// The lambda and selectColor refer to the same variable, so each picker change shows up in it at
// once. Escape must then undo them all and return false.
TEST(ColorDialog, CancelRestoresTheCallersColourAfterLiveChanges)
{
    BgrColor color = clRed;
    const bool chosen = runDialog(color, [&](ColorDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Select Color");
        EXPECT_EQ(d->size(), QSize(121, 257));
        EXPECT_EQ(color, clRed); // the named "Red"
        d->picker()->setColor(dialogRgb(0, 128, 0));
        EXPECT_EQ(color, dialogRgb(0, 128, 0));
        QTest::keyClick(d->picker(), Qt::Key_Right);
        EXPECT_EQ(color, dialogRgb(0, 128, 128)); // "Teal" follows "Green"
        QTest::keyClick(d->picker(), Qt::Key_Escape);
    });
    EXPECT_FALSE(chosen);
    EXPECT_EQ(color, clRed);
}

// A colour without a cell makes the picker fall back to white, and the live variable turns white
// as soon as the dialog opens. Only the "Current" panel still holds the entry colour, and clicking
// it must return that colour as a real choice.
TEST(ColorDialog, OutsideThePaletteCurrentReturnsTheEntryColour)
{
    BgrColor color = OutsidePalette;
    const bool chosen = runDialog(color, [&](ColorDialog *d) {
        EXPECT_EQ(d->picker()->model().selectedIndex(), -1);
        EXPECT_EQ(d->picker()->model().hexText(), "Hex: FFFFFF");
        EXPECT_EQ(color, clWhite); // the live target follows the picker
        EXPECT_EQ(d->currentPanel()->text(), "Current");
        EXPECT_EQ(d->currentPanel()->color(), OutsidePalette);
        QTest::keyClick(d->picker(), Qt::Key_Return); // nothing selected: does nothing
        EXPECT_TRUE(d->isVisible());
        QTest::mouseClick(d->currentPanel(), Qt::LeftButton);
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(color, OutsidePalette);
}

TEST(ColorDialog, ChoosingByPickerBoxAndAutoPanel)
{
    BgrColor color = clBlack;
    EXPECT_TRUE(runDialog(color, [](ColorDialog *d) {
        // Cell 16 starts the third row of swatches and is pure red. The click only selects it;
        // Return confirms.
        QTest::mouseClick(d->picker(), Qt::LeftButton, Qt::NoModifier, d->picker()->model().cells()[16].rect.center());
        QTest::keyClick(d->picker(), Qt::Key_Return);
    }));
    EXPECT_EQ(color, dialogRgb(255, 0, 0));

    EXPECT_TRUE(runDialog(
        color,
        [](ColorDialog *d) {
            EXPECT_EQ(d->autoPanel()->text(), "transparent");
            EXPECT_EQ(d->autoPanel()->color(), clInfoBk);
            QTest::mouseClick(d->autoPanel(), Qt::LeftButton);
        },
        QPoint(100, 100), clInfoBk, QStringLiteral("transparent")));
    EXPECT_EQ(color, clInfoBk);

    // Nothing is selected with this entry colour, yet the box confirms the white it shows, whereas
    // Return would do nothing.
    color = OutsidePalette;
    EXPECT_TRUE(runDialog(color, [](ColorDialog *d) {
        QTest::mouseClick(d->picker(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 12)); // the box
    }));
    EXPECT_EQ(color, clWhite);
}

TEST(ColorDialog, PlacedLeftOfThePointNearTheRightEdgeAndNeverMovedVertically)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QPoint placed;
    int frameWidth = 0;
    BgrColor color = clWhite;
    // Only about 20 pixels remain to the right, too few for a dialog 121 wide.
    const QPoint nearRight(screen.right() - 20, 40);
    runDialog(
        color,
        [&](ColorDialog *d) {
            placed = d->pos();
            frameWidth = d->frameGeometry().width();
            d->reject();
        },
        nearRight);
    // Moved left by its width (with its frame once the frame is known).
    EXPECT_LE(placed.x(), nearRight.x() - 121);
    // The frame may or may not be known when the dialog is placed, so any shift between 121 and
    // the full frame width passes.
    EXPECT_GE(placed.x(), nearRight.x() - frameWidth);
    EXPECT_EQ(placed.y(), 40);

    const QPoint nearBottom(50, screen.bottom() - 20);
    runDialog(
        color,
        [&](ColorDialog *d) {
            placed = d->pos();
            d->reject();
        },
        nearBottom);
    // Near the bottom edge the dialog still opens exactly at the given point, even though it then
    // runs off the screen.
    EXPECT_EQ(placed, nearBottom);
}

// Cancelling restores the colour but not the blackness, which stays with the kept dialog. The
// dialog must also drop its reference to the caller's variable on return, or later picker changes
// would write to a local that may be gone.
TEST(ColorDialog, BlacknessPersistsAndTheCallersVariableIsLetGo)
{
    BgrColor color = clWhite;
    runDialog(color, [](ColorDialog *d) {
        d->picker()->setBlackness(30);
        d->reject();
    });
    EXPECT_EQ(color, clWhite);
    ColorDialog *d = ColorDialog::existing();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->hasLiveTarget());

    // Changes of the kept picker after the call no longer reach the caller.
    d->picker()->setColor(dialogRgb(255, 0, 0));
    d->picker()->setBlackness(60);
    // A resize lays out the cells again and selects by colour anew, which is one more way a change
    // could reach the old caller.
    resizePicker(d->picker(), QSize(130, 220));
    EXPECT_EQ(color, clWhite);

    runDialog(color, [](ColorDialog *dialog) {
        EXPECT_EQ(dialog->picker()->blackness(), 60);
        dialog->reject();
    });
    // The dialog outlives this test, so blackness and size go back to the values other tests
    // expect.
    d->picker()->setBlackness(0);
    resizePicker(d->picker(), QSize(121, 217));
}

TEST(ColorDialog, GlobalSettingsColourPanelsOpenItWithAuto)
{
    QTemporaryDir dir;
    // A copy, not a reference: the table is shared by the process and is put back at the end,
    // after the settings dialog has been destroyed.
    const auto savedTable = fileAssocTable().rows();
    {
        GlobalSettingsDialog prefs(dir.filePath("zorvo.ini"));
        prefs.show();
        prefs.preTimeColorPanel->setColor(dialogRgb(0, 255, 0));
        QPoint placed;
        // Must be queued before the click, because the click does not return until the colour
        // dialog has closed.
        QTimer::singleShot(0, [&] {
            ColorDialog *d = ColorDialog::existing();
            if (!d || !d->isVisible()) {
                ADD_FAILURE() << "the dialog is not open";
                return;
            }
            placed = d->pos();
            EXPECT_EQ(d->autoPanel()->text(), "auto");
            EXPECT_EQ(d->autoPanel()->color(), clWhite);
            EXPECT_EQ(d->currentPanel()->color(), dialogRgb(0, 255, 0));
            QTest::mouseClick(d->picker(), Qt::LeftButton, Qt::NoModifier, d->picker()->model().cells()[13].rect.center());
            EXPECT_EQ(d->picker()->color(), dialogRgb(0, 0, 255));
            QTest::keyClick(d->picker(), Qt::Key_Return);
        });
        QTest::mouseClick(prefs.preTimeColorPanel, Qt::LeftButton);
        EXPECT_EQ(prefs.preTimeColorPanel->color(), dialogRgb(0, 0, 255));
        const QPoint expected = prefs.preTimeColorPanel->mapToGlobal(QPoint(0, 0));
        // On a narrower screen the dialog is shifted left, so the exact position is checked only
        // when 121 pixels fit to the right of the panel.
        if (QGuiApplication::primaryScreen()->geometry().right() + 1 >= expected.x() + 121)
            EXPECT_EQ(placed, expected);

        QTimer::singleShot(0, [&] { QTest::mouseClick(ColorDialog::existing()->autoPanel(), Qt::LeftButton); });
        QTest::mouseClick(prefs.activeStatusColorPanel, Qt::LeftButton);
        EXPECT_EQ(prefs.activeStatusColorPanel->color(), clWhite);
        prefs.reject();
    }
    fileAssocTable().rows() = savedTable;
}
