// The shared tree image list and the "Associated Icon" chooser.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "shell/data/tree_image_list.h"
#include "shell/item_params/icon_chooser_dialog.h"
#include "shell/item_params/icon_grid.h"
#include "shell/tree/tree_model_adapter.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Makes images that can be told apart by colour. The hue moves by 7 per image and 7 shares no
// factor with 360, so up to 360 images get different hues; image 212 has hue 1484 % 360 = 44.
QVector<QPixmap> plainImages(int n)
{
    QVector<QPixmap> images;
    for (int i = 0; i < n; ++i) {
        QPixmap p(16, 16);
        p.fill(QColor::fromHsv((i * 7) % 360, 200, 200));
        images.append(p);
    }
    return images;
}

// Sends a complete left click at a point in the coordinates of w. The point is passed on as it is,
// so a caller can also aim past the last image.
void press(QWidget *w, const QPoint &at)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
}

// Takes the position from the grid's own cellRect, so the tests follow its geometry. With 20 cells
// of 20 pixels in a row, image 212 is in row 10, column 12.
QPoint cellCentre(int k)
{
    return icongrid::cellRect(k).center();
}

// Runs `whileOpen` inside the dialog's modal loop; it must close the dialog.
bool runChooser(IconChooserDialog &d, int &index, const std::function<void()> &whileOpen)
{
    // Queued before selectIcon blocks in its modal loop, and run by that loop. The locals captured
    // by reference stay alive because selectIcon returns after the dialog has closed.
    QTimer::singleShot(0, [&] {
        if (!d.isVisible()) {
            ADD_FAILURE() << "the dialog is not open";
            return;
        }
        whileOpen();
        if (d.isVisible()) {
            ADD_FAILURE() << "the test left the dialog open";
            // Ends the modal loop, so a forgotten close shows up as a failure and not as a hanging
            // run.
            d.reject();
        }
    });
    return d.selectIcon(index, QStringLiteral("/home/user/projects/blink/blink_a_led_with_a_long_name.jal"));
}

} // namespace

// Walks the whole shared table. Inside the range each index has a name, a 16 by 16 pixmap and an
// icon; outside it treeIcon gives a null icon. 215 is the first index past the end.
TEST(TreeImageList, EveryIndexGivesASixteenPixelImage)
{
    const TreeImageList &list = TreeImageList::shared();
    ASSERT_EQ(list.count(), 215);
    for (int i = 0; i < 215; ++i) {
        EXPECT_FALSE(list.iconName(i).isEmpty()) << "the table names no icon for " << i;
        const QPixmap p = list.pixmap(i);
        EXPECT_FALSE(p.isNull()) << i;
        EXPECT_EQ(p.size(), QSize(16, 16)) << i;
        EXPECT_FALSE(treeIcon(i).isNull()) << i;
    }
    for (int outside : {-1, 215, 1000})
        EXPECT_TRUE(treeIcon(outside).isNull()) << outside;
}

TEST(TreeImageList, TheThemeIconsAreFound)
{
    // The images with a role come from the installed theme (scripts/install-deps.sh),
    // not from the grey stand-in.
    const TreeImageList &list = TreeImageList::shared();
    // isPlaceholder has to be asked, because a missing icon also yields a non-null pixmap of the
    // right size and would pass the test above. The result depends on the icon theme installed on
    // the machine.
    for (int i : {0, 13, 14, 15, 18, 22, 23, 46, 72, 104, 115, 210})
        EXPECT_FALSE(list.isPlaceholder(i)) << i << " " << list.iconName(i).toStdString();
}

// Of the six table lines just two give a name: 0, with its trailing comment cut off, and 2. A
// number without a name, a word, a negative number and 4, which equals the count, are skipped.
// Index 3 has no line and stays empty.
TEST(TreeImageList, MissingIconsAndBadTableLinesBecomeGreySquares)
{
    const QStringList names = TreeImageList::parseTable("# comment\n"
                                                        "0 folder  # a folder\n"
                                                        "1\n"
                                                        "x text-html\n"
                                                        "-1 text-html\n"
                                                        "4 text-html\n"
                                                        "2 no-such-icon-anywhere\n",
                                                        4);
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names[0], "folder");
    EXPECT_EQ(names[1], "");
    EXPECT_EQ(names[2], "no-such-icon-anywhere");
    EXPECT_EQ(names[3], "");

    // An empty icon directory makes even the ordinary name "folder" impossible to find, so all
    // four entries must fall back to the grey square.
    QTemporaryDir empty;
    const TreeImageList list(names, empty.path());
    ASSERT_EQ(list.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(list.isPlaceholder(i));
        EXPECT_EQ(list.pixmap(i).size(), QSize(16, 16));
        // A grey square, never an empty cell.
        EXPECT_EQ(list.pixmap(i).toImage().pixelColor(8, 8), QColor(0x90, 0x90, 0x90));
    }
}

TEST(TreeImageList, TreeModelsShowTheSharedImages)
{
    TreeItemModel model;
    TreeNode *n = model.insertNode(nullptr, 0, QStringLiteral("jal"));
    // The number is set after the node was inserted; data() must pick it up from the node when it
    // is asked.
    n->imageIndex = 22;
    const QVariant icon = model.data(model.indexOf(n), Qt::DecorationRole);
    ASSERT_TRUE(icon.canConvert<QIcon>());
    // QPixmap has no comparison of contents, so both sides are turned into images first.
    EXPECT_EQ(icon.value<QIcon>().pixmap(16, 16).toImage(), TreeImageList::shared().pixmap(22).toImage());
}

// 213 images in rows of 20 fill ten rows and leave 13 over, hence 11 rows of 20 pixels and a
// height of 220.
TEST(IconChooser, A213ImageListShowsElevenRowsTheLastHolding13)
{
    IconChooserDialog d(plainImages(213));
    EXPECT_EQ(d.rowCount(), 11);
    EXPECT_EQ(d.picture->height(), 220);
    EXPECT_EQ(d.picture->width(), 400);
    // Row 10 holds the images 200..212.
    EXPECT_EQ(icongrid::indexAt(cellCentre(212), 213), 212);
    // Column 12 of row 10 is 10 * 20 + 12 = 212, the last image. One column further would be 213,
    // which equals the count and gives -1.
    EXPECT_EQ(icongrid::indexAt(QPoint(12 * 20 + 5, 10 * 20 + 5), 213), 212);
    EXPECT_EQ(icongrid::indexAt(QPoint(13 * 20 + 5, 10 * 20 + 5), 213), -1);
}

TEST(IconChooser, PressesOutsideTheImagesChangeNothing)
{
    IconChooserDialog d(plainImages(213));
    d.resize(460, 320);
    d.prepare(7, QStringLiteral("x.jal"));
    EXPECT_EQ(d.chosenIndex(), 7);
    EXPECT_EQ(d.picture->framed(), 7);

    struct Case {
        QPoint at;
        int chosen;
    };
    // The order of the rows matters: each press starts from the choice the previous one left. Rows
    // two and three expect 45 because that was chosen in row one, and the last row expects the 212
    // chosen just before it.
    const Case cases[] = {
        {cellCentre(45), 45},                  // a cell chooses its image
        {QPoint(13 * 20 + 3, 10 * 20 + 3), 45}, // beyond the last image
        {QPoint(19 * 20 + 19, 10 * 20 + 19), 45},
        {cellCentre(212), 212},                // the last image
        {QPoint(5, 11 * 20 + 1), 212},         // below the last row (outside the picture)
    };
    for (const Case &c : cases) {
        press(d.picture, c.at);
        EXPECT_EQ(d.chosenIndex(), c.chosen) << c.at.x() << "," << c.at.y();
        // The frame in the picture and the chosen index are kept separately and must move
        // together, also when a press is ignored.
        EXPECT_EQ(d.picture->framed(), c.chosen);
    }
    // Rules out an empty preview before a pixel is read from it.
    ASSERT_NE(d.preview->pixmap().toImage(), QImage());
    EXPECT_EQ(d.preview->pixmap().toImage().pixelColor(8, 8), plainImages(213)[212].toImage().pixelColor(8, 8));
}

// Uses one dialog object twice. After Cancel the caller's index is still 5, and the second run
// must start from that value although 33 was pressed last; OK then writes 33 back.
TEST(IconChooser, CancelGivesBackTheHandedInIndexAndOkTheChosenOne)
{
    IconChooserDialog d(plainImages(40));
    int index = 5;
    EXPECT_FALSE(runChooser(d, index, [&] {
        press(d.picture, cellCentre(33));
        EXPECT_EQ(d.chosenIndex(), 33);
        d.cancelButton->click();
    }));
    EXPECT_EQ(index, 5);

    EXPECT_TRUE(runChooser(d, index, [&] {
        // The dialog starts at the handed-in image, not at the last choice.
        EXPECT_EQ(d.chosenIndex(), 5);
        press(d.picture, cellCentre(33));
        d.okButton->click();
    }));
    EXPECT_EQ(index, 33);
}

// Checks the two ends of the shortened path and that something was cut. The exact text is not
// compared, because where the cut falls depends on the font and the width of the label.
TEST(IconChooser, ALongCaptionLosesItsMiddle)
{
    IconChooserDialog d(plainImages(20));
    d.resize(300, 200);
    // The caption is shortened to the room the label has, and the layout settles that once the
    // dialog is shown, so show() comes before prepare().
    d.show();
    const QString caption = QStringLiteral("/home/user/a/very/long/folder/name/that/goes/on/and/on/blink.jal");
    d.prepare(0, caption);
    QApplication::processEvents();
    const QString shown = d.fileNameLabel->text();
    EXPECT_NE(shown, caption);
    EXPECT_TRUE(shown.startsWith("/home")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("blink.jal")) << shown.toStdString();
}
