// The "Associated Applications" chooser: its catalogue, choosing into the two
// groups, the question when nothing changed, and the kinds it hands back.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

#include "platform/dialog_service.h"
#include "platform/bgr_color.h"
#include "shell/item_params/application_catalogue.h"
#include "shell/item_params/application_chooser_dialog.h"
#include "shell/data/item_kinds.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// DialogService is reached through static functions, so its queued answers and recorded messages
// outlive a test; the hooks are therefore reset before and after each one. GoogleTest calls SetUp
// after the members are built, so the dialog already exists when test mode is switched on.
class ApplicationChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    // Runs `whileOpen` inside the modal loop; it must close the dialog.
    bool run(ItemKind &kind1, ItemKind &kind2, bool defaultActive, const std::function<void()> &whileOpen)
    {
        // The zero timer is queued before the modal loop starts and fires inside it. Capturing by
        // reference is sound because selectApplication, which runs that loop, returns after the
        // callback has done its work.
        QTimer::singleShot(0, [&] {
            if (!d.isVisible()) {
                ADD_FAILURE() << "the dialog is not open";
                return;
            }
            whileOpen();
            // A test body that forgets to close the dialog would hang the whole run in the modal
            // loop, so this turns the mistake into a failure and closes the dialog itself.
            if (d.isVisible()) {
                ADD_FAILURE() << "the test left the dialog open";
                // Closing without a change raises a question; the answer has to be in the queue
                // before done() is called.
                DialogService::queueAnswer(mrYes);
                d.done(QDialog::Rejected);
            }
        });
        return d.selectApplication(kind1, kind2, QStringLiteral("/p/blink.jal"), defaultActive);
    }

    // Chooses an entry by the keyboard, so the choice lands in whichever group is active at that
    // moment.
    void enterOn(QTreeWidgetItem *item)
    {
        // The Return key acts on the current item, so the item has to be made current before the
        // key is sent.
        d.applicationTree->setCurrentItem(item);
        QTest::keyClick(d.applicationTree, Qt::Key_Return);
    }

    ApplicationChooserDialog d;
};

} // namespace

// Checks the tree the user sees against a literal table, and the image numbers against the
// catalogue the tree is compared with. The same index i serves the tree, the table and
// appcatalogue::categories(), so all three must keep one order.
TEST_F(ApplicationChooser, TheCatalogueHoldsTheTenCategoriesInOrder)
{
    QTreeWidgetItem *root = d.applicationTree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(d.applicationTree->topLevelItemCount(), 1);
    EXPECT_EQ(root->text(0), "Applications");
    EXPECT_TRUE(root->isExpanded());
    struct Category {
        const char *caption;
        int entries;
        const char *firstEntry;
        int firstImage;
    };
    const Category expected[] = {
        {"Audio player", 4, "Default Audio (recommended)", 14},
        {"Code Editor + compiler", 14, "(main) Basic87", 15},
        {"Code Editor", 19, "Batch", 19},
        {"Executables", 6, "Executable", 13},
        {"Graphics", 5, "Block CAD", 15},
        {"LEGO", 2, "Block CAD", 15},
        {"Miscellaneuos", 8, "Hex Editor", 23},
        {"URL Browser", 3, "Default Browser", 15},
        {"Video player", 3, "MediaPlayer", 15},
        {"Wysiwyg Editor", 3, "ASCII editor", 13},
    };
    // Fatal on a mismatch, because the loop below dereferences child(i) for ten fixed positions.
    // The entry count inside the loop is fatal for the same reason: child(0) is used right after
    // it.
    ASSERT_EQ(root->childCount(), 10);
    for (int i = 0; i < 10; ++i) {
        QTreeWidgetItem *c = root->child(i);
        EXPECT_EQ(c->text(0), expected[i].caption);
        ASSERT_EQ(c->childCount(), expected[i].entries) << expected[i].caption;
        EXPECT_EQ(c->child(0)->text(0), expected[i].firstEntry);
        // A QIcon does not tell which image number it was made from, so the number is read from
        // the catalogue and the tree item is asked just for a non-null icon.
        EXPECT_EQ(appcatalogue::categories()[i].entries[0].image, expected[i].firstImage);
        EXPECT_FALSE(c->child(0)->icon(0).isNull());
    }
    // Every entry that can be chosen names a kind, except "Batch" and the
    // captions that are no kind names (they give 0).
    EXPECT_EQ(kindFromName(d.findEntry("Code Editor + compiler", "(main) JAL CodeEditor + Compiler")->text(0)),
              ItemKind::JalMain);
}

// Tries four ways of choosing on each refused item: Enter, double click and the two group buttons.
// Both labels must still show the names of the kinds given to prepare, and no attempt may count as
// a change.
TEST_F(ApplicationChooser, CategoryCaptionsAndImage15EntriesCannotBeChosen)
{
    d.prepare(ItemKind::JalMain, ItemKind::JalSource, QStringLiteral("x"), true);
    // The candidates are the root, a category (asked for with an empty entry name) and two
    // entries. "(main) Basic87" carries image 15 in the table of the test above, although it is an
    // ordinary-looking leaf.
    for (QTreeWidgetItem *item : {d.applicationTree->topLevelItem(0), d.findEntry("Audio player", {}),
                                  d.findEntry("Code Editor + compiler", "(main) Basic87"),
                                  d.findEntry("URL Browser", "Mozilla Based")}) {
        ASSERT_NE(item, nullptr);
        enterOn(item);
        EXPECT_EQ(d.defaultLabel->text(), "(main) JAL CodeEditor + Compiler") << item->text(0).toStdString();
        // Item views take their mouse events on the viewport, and visualItemRect gives its result
        // in viewport coordinates, so the click has to be sent there and not to the tree.
        QTest::mouseDClick(d.applicationTree->viewport(), Qt::LeftButton, Qt::NoModifier,
                           d.applicationTree->visualItemRect(item).center());
        EXPECT_EQ(d.defaultLabel->text(), "(main) JAL CodeEditor + Compiler");
        // The item is still the current one here, so each button is offered the same refused entry
        // for its own group.
        d.defaultButton->click();
        d.alternativeButton->click();
        EXPECT_EQ(d.alternativeLabel->text(), "JAL CodeEditor");
        EXPECT_FALSE(d.isChanged());
    }
}

// Follows two choices through one session. With the alternative group active, "HTML / RTF editor"
// goes there; after a click on the default label, "Batch" replaces "ASCII editor". OK then
// converts both captions, which gives None and HtmlRtfEditor.
TEST_F(ApplicationChooser, ChoosingGoesIntoTheActiveGroupAndOkTurnsNamesIntoKinds)
{
    // The default starts as a real kind, so finding None afterwards proves that OK overwrote it
    // and did not just leave it alone.
    ItemKind kind1 = ItemKind::AsciiEditor, kind2 = ItemKind::None;
    EXPECT_TRUE(run(kind1, kind2, false, [&] {
        EXPECT_FALSE(d.isDefaultActive());
        enterOn(d.findEntry("Wysiwyg Editor", "HTML / RTF editor"));
        EXPECT_TRUE(d.isVisible()) << "Enter closed the dialog";
        EXPECT_EQ(d.alternativeLabel->text(), "HTML / RTF editor");
        EXPECT_EQ(d.defaultLabel->text(), "ASCII editor");
        // A click on the default group's label makes it the active one.
        QTest::mouseClick(d.defaultLabel, Qt::LeftButton);
        EXPECT_TRUE(d.isDefaultActive());
        // "Batch" can be chosen but is no kind name.
        enterOn(d.findEntry("Code Editor", "Batch"));
        EXPECT_EQ(d.defaultLabel->text(), "Batch");
        d.okButton->click();
    }));
    EXPECT_EQ(kind1, ItemKind::None);
    EXPECT_EQ(kind2, ItemKind::HtmlRtfEditor);
    // The two choices count as changes, so OK closes without the question; no answer was queued
    // for one.
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

// The mark of the active group has two parts: the palette colour and autoFillBackground. Without
// the second, Qt would not paint the colour, so the inactive group is recognised by that flag
// being off.
TEST_F(ApplicationChooser, TheActiveGroupIsDrawnInTheInfoColour)
{
    d.prepare(ItemKind::None, ItemKind::None, QStringLiteral("x"), true);
    EXPECT_EQ(d.defaultGroup->palette().color(QPalette::Window), bgrToQColor(clInfoBk));
    EXPECT_TRUE(d.defaultGroup->autoFillBackground());
    EXPECT_FALSE(d.alternativeGroup->autoFillBackground());
    // The point lies near the corner of the box, so this covers a click on the group itself, where
    // the previous test clicked its label.
    QTest::mouseClick(d.alternativeGroup, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(d.isDefaultActive());
    EXPECT_EQ(d.alternativeGroup->palette().color(QPalette::Window), bgrToQColor(clInfoBk));
    EXPECT_FALSE(d.defaultGroup->autoFillBackground());
}

// Mail and URL kinds have no caption here, so both labels are empty. Cancel still writes to the
// caller's variables and gives None for both, so a caller that must keep such a kind has to look
// at the return value before taking them over.
TEST_F(ApplicationChooser, AMailKindHandedInShowsEmptyAndComesBackZeroAfterCancel)
{
    ItemKind kind1 = ItemKind::MailAddress, kind2 = ItemKind::Url;
    // Cancelling without a change asks first; this Yes lets the single click on Cancel close the
    // dialog.
    DialogService::queueAnswer(mrYes);
    EXPECT_FALSE(run(kind1, kind2, true, [&] {
        EXPECT_EQ(d.defaultLabel->text(), "");
        EXPECT_EQ(d.alternativeLabel->text(), "");
        d.cancelButton->click();
    }));
    EXPECT_EQ(kind1, ItemKind::None);
    EXPECT_EQ(kind2, ItemKind::None);
}

// Runs the same steps once with OK and once with Cancel, since both ask when nothing was changed.
// The first click is answered No and leaves the dialog open, the second Yes and closes it.
TEST_F(ApplicationChooser, ClosingWithoutAChangeAsksAndNoKeepsItOpen)
{
    for (bool ok : {true, false}) {
        ItemKind kind1 = ItemKind::JalMain, kind2 = ItemKind::JalSource;
        // Both passes share the static record of shown dialogs; clearing it lets each pass count
        // exactly its own two questions.
        DialogService::clearMessages();
        // Answers are used in the order they are queued: No for the first click, Yes for the
        // second.
        DialogService::queueAnswer(mrNo);
        DialogService::queueAnswer(mrYes);
        const bool result = run(kind1, kind2, true, [&] {
            // The Delete key empties the active label but is no change.
            QTest::keyClick(d.applicationTree, Qt::Key_Delete);
            EXPECT_EQ(d.defaultLabel->text(), "");
            EXPECT_FALSE(d.isChanged());
            QPushButton *button = ok ? d.okButton : d.cancelButton;
            button->click();
            EXPECT_TRUE(d.isVisible()) << "No closed the dialog";
            button->click();
        });
        // Fatal, because the lines below read the first recorded question by index.
        ASSERT_EQ(DialogService::shown().size(), 2u);
        EXPECT_EQ(DialogService::shown()[0].text, "You didn't made any changes\nStill want to close this dialog ?");
        EXPECT_EQ(DialogService::shown()[0].type, DlgType::Confirmation);
        EXPECT_EQ(DialogService::shown()[0].buttons, DlgButtons(mbYesNo));
        EXPECT_EQ(result, ok);
        // Yes on OK takes the labels as they are: the emptied default is 0.
        EXPECT_EQ(kind1, ok ? ItemKind::None : ItemKind::JalMain);
        EXPECT_EQ(kind2, ItemKind::JalSource);
    }
}

// Clear differs from the Delete key in the test above: it sets the changed flag, so OK closes
// without a question. It also acts on its own group, here the alternative one, although the
// default group is the active one.
TEST_F(ApplicationChooser, ClearEmptiesItsGroupAndCountsAsAChange)
{
    ItemKind kind1 = ItemKind::JalMain, kind2 = ItemKind::JalSource;
    EXPECT_TRUE(run(kind1, kind2, true, [&] {
        QTest::mouseClick(d.clearAlternativePanel, Qt::LeftButton);
        EXPECT_EQ(d.alternativeLabel->text(), "");
        EXPECT_TRUE(d.isChanged());
        d.okButton->click();
    }));
    EXPECT_EQ(kind1, ItemKind::JalMain);
    EXPECT_EQ(kind2, ItemKind::None);
    EXPECT_TRUE(DialogService::shown().empty());
}

// The widths use integer division: a panel 580 or 581 pixels wide gives groups of 285. The formula
// must hold at the first size and again after a resize.
TEST_F(ApplicationChooser, EachGroupIsHalfThePanelLessFive)
{
    d.resize(600, 500);
    d.prepare(ItemKind::None, ItemKind::None, QStringLiteral("x"), true);
    d.show();
    // Layout and resize work is done when the events arrive, so the sizes are measured after the
    // queue has been processed.
    QApplication::processEvents();
    const int w = d.topPanel->contentsRect().width();
    EXPECT_EQ(d.defaultGroup->width(), w / 2 - 5);
    EXPECT_EQ(d.alternativeGroup->width(), w / 2 - 5);
    // One pixel left free at the right edge.
    EXPECT_EQ(d.alternativeGroup->geometry().right(), d.topPanel->contentsRect().right() - 1);
    d.resize(800, 500);
    QApplication::processEvents();
    EXPECT_EQ(d.defaultGroup->width(), d.topPanel->contentsRect().width() / 2 - 5);
    d.hide();
}
