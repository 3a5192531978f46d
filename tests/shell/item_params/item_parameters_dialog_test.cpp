// The "Item Parameters" dialog: the closing rules, the list font that plain
// items follow, the extra fields by kind, and "Edit Parameters" of the
// document tree that opens it.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <optional>

#include "platform/bgr_color.h"
#include "shell/item_params/item_parameters.h"
#include "shell/item_params/item_parameters_dialog.h"
#include "shell/tree/document_tree_view.h"
#include "shell/tree/tree_file.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using namespace itemparams;

namespace {

// A BgrColor holds blue in its high byte and red in its low byte, the reverse of QColor's RGB
// order; a colour needs bgrToQColor before it is compared with a Qt one.
constexpr BgrColor Blue = 0xFF0000;
constexpr BgrColor Red = 0x0000FF;

// The "old" texts and window style 0 are markers: a test sees by them whether closing the dialog
// wrote a field or left it alone.
TreeItemRecord recordWith(ItemKind fk1, ItemKind fk2)
{
    TreeItemRecord r;
    r.setDefaultKind(fk1);
    r.setAlternativeKind(fk2);
    r.TG = "/p/x";
    r.EP = "old ep";
    r.DD = "old dd";
    r.WS = 0;
    return r;
}

// A dialog whose choosers answer without showing anything.
struct DialogFixture {
    // The choosers capture this and read the next... members when they are called, so a test can
    // set its answers after begin(). For the same reason a fixture object must stay where it was
    // built and not be copied.
    DialogFixture()
    {
        d.setColorChooser([this](BgrColor &c, const QPoint &) {
            if (!nextColor)
                return false;
            c = *nextColor;
            return true;
        });
        d.setIconChooser([this](int &index, const QString &caption) {
            iconCaption = caption;
            // The index is overwritten even when the answer is a cancel: with nextIcon at -1 the
            // chooser stores -1 and returns false. The dialog has to test the result before it
            // uses the index.
            index = nextIcon;
            return nextIcon >= 0;
        });
        d.setApplicationChooser([this](ItemKind &k1, ItemKind &k2, const QString &caption, bool defaultActive) {
            appCaption = caption;
            // Records which group the dialog wanted active, so a test can tell whether the click
            // on the default or the alternative side was passed on correctly.
            appDefaultActive = defaultActive;
            if (!nextKinds)
                return false;
            k1 = nextKinds->first;
            k2 = nextKinds->second;
            return true;
        });
    }
    ItemParametersDialog d;
    std::optional<BgrColor> nextColor;
    int nextIcon = -1;
    // Empty stands for a cancelled chooser, which leaves both kinds as they were handed in.
    std::optional<std::pair<ItemKind, ItemKind>> nextKinds;
    QString iconCaption, appCaption;
    bool appDefaultActive = false;
};

} // namespace

// Runs applyFields, the step behind OK, without a dialog. Each row gives the record before
// closing, the captions and read-only boxes as the user left them, and the kinds, flags,
// parameters and window style expected afterwards.
TEST(ItemParametersLogic, ClosingRulesByKind)
{
    struct Case {
        const char *what;
        TreeItemRecord record;
        QString defaultName, alternativeName;
        bool ro1, ro2;
        ItemKind fk1, fk2;
        bool ro1After, ro2After;
        QString epAfter;
        int wsAfter;
    };
    using K = ItemKind;
    // In the first row "ASCII editor" moves to the default side and takes its unticked read-only
    // box along: the flags go from true, false to false, true. An empty caption normally gives
    // None, as K(70) shows, but a mail kind survives it because its caption is empty anyway.
    const Case cases[] = {
        {"alternative alone becomes the default", recordWith(K::None, K::None), "", "ASCII editor", true, false,
         K::AsciiEditor, K::None, false, true, "old ep", 0},
        {"both kept", recordWith(K::JalMain, K::JalSource), "(main) JAL CodeEditor + Compiler", "JAL CodeEditor",
         false, true, K::JalMain, K::JalSource, false, true, "old ep", 0},
        {"an unknown name gives 0", recordWith(K::JalMain, K::None), "Batch", "", true, false, K::None, K::None, true,
         false, "old ep", 0},
        {"executable fields", recordWith(K::Executable, K::None), "Executable", "", true, false, K::Executable,
         K::None, true, false, "new ep", 2},
        {"executable as alternative", recordWith(K::AsciiEditor, K::Executable), "ASCII editor", "Executable", true,
         false, K::AsciiEditor, K::Executable, true, false, "new ep", 2},
        {"mail fields, no window style", recordWith(K::MailAddress, K::None), "", "", true, false, K::MailAddress,
         K::None, true, false, "new ep", 0},
        {"a foreign kind with an empty label becomes 0", recordWith(K(70), K::None), "", "", true, false, K::None,
         K::None, true, false, "old ep", 0},
    };
    for (const Case &c : cases) {
        // The table is const and applyFields changes the record in place, so each case works on a
        // copy.
        TreeItemRecord r = c.record;
        Fields f;
        f.readOnly1 = c.ro1;
        f.readOnly2 = c.ro2;
        f.defaultName = c.defaultName;
        f.alternativeName = c.alternativeName;
        f.target = "  /p/with blanks.txt ";
        // The same new values are offered in each row. The parameters reach the record for an
        // executable or a mail kind, the window style for an executable, on either side; elsewhere
        // "old ep" and 0 must remain.
        f.parameters = "new ep";
        f.directory = "new dd";
        f.windowStyle = 2;
        f.fontStyle = fsBold | fsItalic;
        f.fontColor = Red;
        applyFields(f, r);
        EXPECT_EQ(r.defaultKind(), c.fk1) << c.what;
        EXPECT_EQ(r.alternativeKind(), c.fk2) << c.what;
        EXPECT_EQ(r.RO1, c.ro1After) << c.what;
        EXPECT_EQ(r.RO2, c.ro2After) << c.what;
        EXPECT_EQ(r.EP, c.epAfter) << c.what;
        EXPECT_EQ(r.WS, c.wsAfter) << c.what;
        EXPECT_EQ(r.TG, "  /p/with blanks.txt ") << "the target is stored as typed";
        EXPECT_EQ(r.FS, fsBold | fsItalic);
        EXPECT_EQ(r.FC, Red);
    }
}

// An executable on either side takes precedence over a mail address, and a mail address over
// everything else. Mail and None both have an empty label, so the label alone cannot tell them
// apart and code must look at the kind.
TEST(ItemParametersLogic, ExtraFieldsByKind)
{
    EXPECT_EQ(extraFieldsFor(ItemKind::Executable, ItemKind::None), ExtraFields::Executable);
    EXPECT_EQ(extraFieldsFor(ItemKind::MailAddress, ItemKind::Executable), ExtraFields::Executable);
    EXPECT_EQ(extraFieldsFor(ItemKind::AsciiEditor, ItemKind::MailAddress), ExtraFields::Mail);
    EXPECT_EQ(extraFieldsFor(ItemKind::AsciiEditor, ItemKind::JalMain), ExtraFields::None);
    EXPECT_EQ(kindLabel(ItemKind::MailAddress), "");
    EXPECT_EQ(kindLabel(ItemKind::None), "");
    EXPECT_EQ(kindLabel(ItemKind::AsciiEditor), "ASCII editor");
}

TEST(ItemParametersDialogTest, AnAlternativeChosenAloneBecomesTheDefault)
{
    DialogFixture f;
    TreeItemRecord r;
    r.setDefaultKind(ItemKind::None);
    r.setAlternativeKind(ItemKind::None);
    r.RO2 = false;
    r.TG = "/p/readme.txt";
    // The dialog gets the address of the record, not a copy, so r shows what was written and must
    // outlive the session. No tree is given, which leaves the list font out of play.
    f.d.begin("readme", 10, &r, nullptr);
    f.nextKinds = std::pair(ItemKind::None, ItemKind::AsciiEditor);
    // A click on a label opens the application chooser with that label's group active; here that
    // is the alternative one, so the flag recorded below is false.
    QTest::mouseClick(f.d.alternativeApplicationLabel, Qt::LeftButton);
    EXPECT_FALSE(f.appDefaultActive);
    EXPECT_EQ(f.appCaption, "/p/readme.txt");
    EXPECT_EQ(f.d.alternativeApplicationLabel->text(), "ASCII editor");
    EXPECT_EQ(f.d.defaultApplicationLabel->text(), "");
    f.d.readOnly2Check->setChecked(false);
    f.d.okButton->click();
    EXPECT_EQ(r.defaultKind(), ItemKind::AsciiEditor);
    EXPECT_EQ(r.alternativeKind(), ItemKind::None);
    // The unticked box belonged to the alternative side. As the choice moves to the default side
    // on OK, its false moves into RO1 and RO2 ends as true.
    EXPECT_FALSE(r.RO1);
    EXPECT_TRUE(r.RO2);
}

// An item follows the list font while its own style and colour are still the plain ones. Here
// "plain" and "edited" turn blue, "red" keeps its own colour, and "bold" keeps both style and
// colour because its style already differs.
TEST(ItemParametersDialogTest, ChangingTheListFontMovesThePlainItemsAlongAndIsStored)
{
    QTemporaryDir dir;
    TreeFileRoot tree;
    TreeControlState state = TreeControlState::documentTree();
    state.fontName = "Arial";
    // Heights are negative and in pixels at 96 dots per inch: 8 * 96 / 72 = 10.67, rounded to 11.
    // The new size of 10 points gives 13.33, which is the -13 read back from the file further
    // down.
    state.fontHeight = -11; // 8 points
    state.fontColor = clBlack;
    state.fontStyle = 0;
    tree.applyControlState(state);
    TreeData &data = tree.tree();
    TreeNode *root = data.addChild(nullptr, "root");
    TreeNode *plain = data.addChild(root, "plain");
    TreeNode *red = data.addChild(root, "red");
    TreeNode *bold = data.addChild(root, "bold");
    TreeNode *edited = data.addChild(root, "edited");
    data.NodeData(plain);
    data.NodeData(red).FC = Red;
    data.NodeData(bold).FS = fsBold;
    data.NodeData(edited).TG = "/p/e.txt";

    DialogFixture f;
    f.d.setFontChooser([](QFont &font, BgrColor &color) {
        font = QFont("Arial");
        font.setPointSize(10);
        color = Blue;
        return true;
    });
    f.d.begin("edited", 15, &tree.NodeData(edited), &tree);
    f.d.listFontButton->click();
    // The link field shows the new list font at once, before OK is pressed.
    EXPECT_EQ(f.d.linkEdit->font().pointSize(), 10);
    f.d.okButton->click();

    EXPECT_EQ(data.NodeData(plain).FC, Blue);
    // The edited item needs its own check: OK also writes the colour held by the dialog into this
    // record, so the dialog's colour must have moved along or the item would fall back to black.
    EXPECT_EQ(data.NodeData(edited).FC, Blue);
    EXPECT_EQ(data.NodeData(red).FC, Red);
    EXPECT_EQ(data.NodeData(bold).FC, clBlack);
    EXPECT_EQ(data.NodeData(bold).FS, fsBold);

    const QString file = dir.filePath("t_tree.bin");
    // Saves and reloads the tree, to show that the new list font and the moved item colours are
    // both part of the file and not just of the running state.
    ASSERT_TRUE(saveTreeControl(&tree, file));
    TreeData back;
    TreeControlState stored;
    ASSERT_EQ(loadTreeFile(file, back, stored).status, TreeLoadResult::Loaded);
    EXPECT_EQ(stored.fontColor, Blue);
    EXPECT_EQ(stored.fontHeight, -13);
    EXPECT_EQ(stored.fontName, "Arial");
    // Index 1 is "plain": the root is 0 and its first child follows it.
    EXPECT_EQ(back.nodeDataByIndex(1)->FC, Blue);
}

TEST(ItemParametersDialogTest, PlainBlackItemsFollowTheDefaultWindowTextFont)
{
    // A new tree's list font has the system's text colour, new items plain
    // black: they look the same, so they follow the list font too.
    TreeData data;
    TreeNode *n = data.addChild(nullptr, "n");
    data.NodeData(n);
    // The old list font has style 0 in the window text colour, the new one style 0 in blue. The
    // result counts the items that moved along, here the single node.
    EXPECT_EQ(followListFont(data, 0, clWindowText, 0, Blue), 1);
    EXPECT_EQ(data.NodeData(n).FC, Blue);
}

// One dialog is started again for each row, so the test also shows that fields made visible for an
// executable are hidden again for a later kind. The last row expects no extra fields after three
// rows that had them.
TEST(ItemParametersDialogTest, ExtraFieldsShowForExecutablesAndMailAddresses)
{
    DialogFixture f;
    f.d.resize(600, 400);
    struct Case {
        ItemKind fk1, fk2;
        bool fields, windowStyle, browse;
        const char *parametersLabel, *directoryLabel;
    };
    using K = ItemKind;
    const Case cases[] = {
        {K::Executable, K::None, true, true, false, "Execute Parameters", "Default Directory"},
        {K::AsciiEditor, K::Executable, true, true, false, "Execute Parameters", "Default Directory"},
        {K::MailAddress, K::None, true, false, true, "Subject", "Default Text"},
        {K::AsciiEditor, K::None, false, false, false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        TreeItemRecord r = recordWith(c.fk1, c.fk2);
        // recordWith leaves the window style at 0; with 1 the checked button below must have been
        // set from this record.
        r.WS = 1;
        f.d.begin("x", 0, &r, nullptr);
        // isVisibleTo asks whether the field would show if the dialog did, so the answer does not
        // depend on the dialog being on the screen.
        EXPECT_EQ(f.d.parametersEdit->isVisibleTo(&f.d), c.fields) << int(c.fk1);
        EXPECT_EQ(f.d.directoryEdit->isVisibleTo(&f.d), c.fields);
        EXPECT_EQ(f.d.windowStyleGroup->isVisibleTo(&f.d), c.windowStyle);
        EXPECT_EQ(f.d.browseButton->isVisibleTo(&f.d), c.browse);
        // The last row has null label texts, so they may be compared just where the fields are
        // expected.
        if (c.fields) {
            EXPECT_EQ(f.d.parametersLabel->text(), c.parametersLabel);
            EXPECT_EQ(f.d.directoryLabel->text(), c.directoryLabel);
            EXPECT_EQ(f.d.parametersEdit->text(), "old ep");
        }
        if (c.windowStyle)
            EXPECT_EQ(f.d.windowStyleButtons->checkedId(), 1);
        // The dialog was handed the address of r, which goes out of scope at the end of this pass,
        // so the session is ended first.
        f.d.reject();
    }
}

// For a mail item EP is the subject and DD the default text. Browsing reads its starting path from
// the first and puts the chosen path into the second, so the two fields must not be confused here.
TEST(ItemParametersDialogTest, MailBrowseStartsAtTheSubjectFieldAndFillsTheText)
{
    DialogFixture f;
    TreeItemRecord r = recordWith(ItemKind::MailAddress, ItemKind::None);
    r.EP = "/home/u/mail/start.txt";
    QString start, filter;
    f.d.setFileChooser([&](const QString &s, const QString &fl) {
        start = s;
        filter = fl;
        return QString("/home/u/mail/body.txt");
    });
    f.d.begin("mail", 72, &r, nullptr);
    f.d.browseButton->click();
    EXPECT_EQ(start, "/home/u/mail/start.txt");
    // The filter is a list of caption and pattern pairs separated by bars, not the form
    // QFileDialog takes, so a real file chooser has to convert it.
    EXPECT_EQ(filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(f.d.directoryEdit->text(), "/home/u/mail/body.txt");
    f.d.okButton->click();
    EXPECT_EQ(r.defaultKind(), ItemKind::MailAddress) << "a mail item stays a mail item";
    EXPECT_EQ(r.DD, "/home/u/mail/body.txt");
}

// There are two ways into the record. The application chooser and the advanced editor write to it
// at once, and Cancel does not take that back; the name, the link and the read-only box wait in
// their fields for OK and are lost.
TEST(ItemParametersDialogTest, CancelKeepsOnlyWhatTheChoosersAndTheAdvancedDialogDid)
{
    DialogFixture f;
    TreeItemRecord r = recordWith(ItemKind::AsciiEditor, ItemKind::None);
    r.TG = "/p/notes.txt";
    f.d.setAdvancedEditor([](TreeItemRecord &rec) {
        rec.TG = "/p/notes_txt.7z";
        rec.EI1 = 1;
        return true;
    });
    f.d.begin("notes", 104, &r, nullptr);
    f.d.nameEdit->setText("renamed");
    f.d.readOnly1Check->setChecked(false);
    f.nextKinds = std::pair(ItemKind::JalMain, ItemKind::JalSource);
    // A click on the box near its corner opens the chooser just as a click on the label does, with
    // the default group active.
    QTest::mouseClick(f.d.defaultGroup, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(f.appDefaultActive);
    EXPECT_EQ(f.d.defaultApplicationLabel->text(), "(main) JAL CodeEditor + Compiler");
    f.d.advancedButton->click();
    // The advanced editor changed the target behind the field, so the dialog has to load the field
    // again; otherwise a later OK would write the old path back.
    EXPECT_EQ(f.d.linkEdit->text(), "/p/notes_txt.7z");
    f.d.linkEdit->setText("/p/typed.txt");
    f.d.cancelButton->click();
    EXPECT_EQ(r.defaultKind(), ItemKind::JalMain);
    EXPECT_EQ(r.alternativeKind(), ItemKind::JalSource);
    // The path set by the advanced editor stays, while "/p/typed.txt", typed after it, is dropped.
    EXPECT_EQ(r.TG, "/p/notes_txt.7z");
    EXPECT_EQ(r.EI1, 1);
    EXPECT_TRUE(r.RO1);
}

// A mail kind has an empty label, and turning that label back into a kind would give None. After a
// refused chooser the dialog must therefore leave the kind in the record alone, and Cancel must do
// so too.
TEST(ItemParametersDialogTest, AChooserCancelledLeavesAForeignKindAlone)
{
    DialogFixture f;
    TreeItemRecord r = recordWith(ItemKind::MailAddress, ItemKind::None);
    f.d.begin("mail", 72, &r, nullptr);
    EXPECT_EQ(f.d.defaultApplicationLabel->text(), "");
    // nextKinds was not set, so the chooser answers false.
    QTest::mouseClick(f.d.defaultApplicationLabel, Qt::LeftButton);
    EXPECT_EQ(r.defaultKind(), ItemKind::MailAddress);
    f.d.cancelButton->click();
    EXPECT_EQ(r.defaultKind(), ItemKind::MailAddress);
}

// Style, colours and image are shown at once on the name field and the image square, and reach the
// record on OK. Starting from italic, switching bold on and italic off leaves fsBold alone.
TEST(ItemParametersDialogTest, StyleColourAndImageOfTheCaption)
{
    DialogFixture f;
    TreeItemRecord r = recordWith(ItemKind::AsciiEditor, ItemKind::None);
    r.FS = fsItalic;
    f.d.begin("notes", 104, &r, nullptr);
    EXPECT_TRUE(f.d.italicButton->isChecked());
    EXPECT_TRUE(f.d.nameEdit->font().italic());
    f.d.boldButton->click();
    f.d.italicButton->click();
    EXPECT_TRUE(f.d.nameEdit->font().bold());
    EXPECT_FALSE(f.d.nameEdit->font().italic());
    f.nextColor = Red;
    f.d.fontColorButton->click();
    EXPECT_EQ(f.d.nameEdit->palette().color(QPalette::Text), bgrToQColor(Red));
    // One colour chooser serves both the font and the list background, so the answer is changed
    // between the two clicks. The red must stay in FC although blue was chosen last.
    f.nextColor = Blue;
    f.d.listBackgroundButton->click();
    EXPECT_EQ(f.d.nameEdit->palette().color(QPalette::Base), bgrToQColor(Blue));
    // The image square is painted on the list background, so it has to be redrawn when that colour
    // changes; its corner pixel shows this.
    EXPECT_EQ(f.d.imageSquare->pixmap().toImage().pixelColor(0, 0), bgrToQColor(Blue));
    f.nextIcon = 22;
    QTest::mouseClick(f.d.imageSquare, Qt::LeftButton);
    // The icon chooser is given the target of the record as its caption, not the name of the item.
    EXPECT_EQ(f.iconCaption, "/p/x");
    EXPECT_EQ(f.d.imageIndex(), 22);
    f.d.okButton->click();
    EXPECT_EQ(r.FS, fsBold);
    EXPECT_EQ(r.FC, Red);
}

// Goes the whole way from the popup menu of the tree to the changed node. The earlier tests call
// begin() directly and so do not show that caption and image are written back to the tree.
TEST(ItemParametersDialogTest, EditParametersOfTheDocumentTreeChangesCaptionAndImage)
{
    QTemporaryDir dir;
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    openwb::Workbench wb(dir.filePath("z.ini"));
    TreeNode *n = wb.addNode(dir.filePath("notes.txt"), ItemKind::AsciiEditor);
    const QString captionBefore = n->caption;
    // The menu is not opened here, so its signal is sent by hand to let it bring its actions up to
    // date before one is looked up and its enabled state tested.
    emit wb.docTree->popupMenu()->aboutToShow();
    QAction *edit = nullptr;
    for (QAction *a : wb.docTree->popupMenu()->actions())
        if (a->text() == "Edit Parameters")
            edit = a;
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isEnabled());

    // trigger() blocks in the dialog's loop, so the user's part has to be queued before it. When
    // trigger() returns the dialog is closed and the node can be checked straight away.
    QTimer::singleShot(0, [&] {
        ItemParametersDialog *d = ItemParametersDialog::existing();
        ASSERT_TRUE(d && d->isVisible());
        EXPECT_EQ(d->nameEdit->text(), captionBefore);
        EXPECT_EQ(d->defaultApplicationLabel->text(), "ASCII editor");
        // Replaces the real icon chooser, which would open a second modal dialog inside this one
        // with nobody to close it.
        d->setIconChooser([](int &index, const QString &) {
            index = 27;
            return true;
        });
        QTest::mouseClick(d->imageSquare, Qt::LeftButton);
        d->nameEdit->setText("My notes");
        d->okButton->click();
    });
    edit->trigger();
    EXPECT_EQ(n->caption, "My notes");
    EXPECT_EQ(n->imageIndex, 27);
    // A node has separate images for its normal and its selected state; the chosen one must go
    // into both, or the icon would change when the node is selected.
    EXPECT_EQ(n->selectedIndex, 27);
    DialogService::resetTestHooks();
}
