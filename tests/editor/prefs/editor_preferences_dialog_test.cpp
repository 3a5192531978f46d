// The editor preferences window: what OK stores and a restart applies, what
// Cancel leaves alone, the compiler sets and the batch page.
#include "editor/highlight/apply_highlighter.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/highlight/word_list_highlighter.h"
#include "editor/prefs/color_grid.h"
#include "editor/prefs/editor_preferences_dialog.h"
#include "editor/prefs/editor_preferences_logic.h"
#include "editor/prefs/keystroke_editor.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace zorvo;

namespace {

using Sections = std::map<QString, QStringList>;

// Runs the editor preferences dialog without blocking and checks what it leaves in the
// highlighters, the compiler settings, the settings file and the word list files. A test puts a
// settings file in place, applies a language to an editor, opens the dialog on it, works its
// controls and calls accept() or reject(). newRun() then stands for a restart, so that values seen
// afterwards must have come from disk. The choosers are replaceable functions shared by the whole
// program, which is why the fixture resets them before and after each test.
Sections sectionsOf(const QString &path, const QStringList &skip = {})
{
    const IniFile ini(path);
    // The map sorts sections by name, so their order in the file does not matter when two results
    // are compared; the order of the values within a section still does.
    Sections out;
    for (const QString &s : ini.readSections())
        if (!skip.contains(s, Qt::CaseInsensitive))
            out[s] = ini.readSectionValues(s);
    return out;
}

// Each test has a temporary folder that serves as the program folder and holds the settings file.
// The paths the program keeps in globals are pointed there and put back in TearDown(); a test that
// changes another global has to restore it itself.
struct Prefs : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        iniPath = dir.filePath("zorvo.ini");
        // Saved before the first change below, since TearDown() writes these values back.
        savedExeDir = exeDir;
        savedLibPath = jalLibPath;
        savedDefaultLib = jalDefaultLibPath;
        savedDebugLog = debugLogFile;
        exeDir = dir.path() + "/";
        debugLogFile = dir.filePath("debug.log");
        jalLibPath.clear();
        // Answers and messages left by an earlier test are dropped before this one queues its own.
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        EditorPreferencesDialog::resetDialogs();
        // A reference to the shared set of functions: a test that assigns to one of them changes
        // what the dialog calls from then on, until resetDialogs().
        auto &d = EditorPreferencesDialog::dialogs();
        // No real dialog may block a test: every chooser cancels unless a test says otherwise.
        d.openFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
        d.saveFile = d.openFile;
        d.ChooseFolder = [](QWidget *, const QString &, const QString &) { return QString(); };
        d.chooseColor = [](QWidget *, BgrColor &) { return false; };
        d.chooseFont = [](QWidget *, QFont &) { return false; };
        d.PopupMenu = [](QMenu *, const QPoint &) { return static_cast<QAction *>(nullptr); };
        d.editKeystrokes = [](QWidget *, QsciScintilla *) { return false; };
        d.printDialog = [](QWidget *, QPrinter &) { return false; };
        d.PrintEditor = [](QsciScintilla *, const QString &, QPrinter &) {};
        // Comes last, so that the registry and the dialog are built with the folders and choosers
        // set above.
        newRun();
    }
    void TearDown() override
    {
        // The dialog was built on *reg and *settings, so it goes before either of them is let go.
        prefs.reset();
        forgetCompilerSettingsRead(*settings);
        EditorPreferencesDialog::resetDialogs();
        DialogService::resetTestHooks();
        exeDir = savedExeDir;
        jalLibPath = savedLibPath;
        jalDefaultLibPath = savedDefaultLib;
        debugLogFile = savedDebugLog;
    }
    // A fresh program: registry, sets and window reading the same settings file.
    void newRun()
    {
        // The old dialog goes first, because the assignments below delete the registry and the
        // settings it was built on.
        prefs.reset();
        if (settings)
            forgetCompilerSettingsRead(*settings);
        reg = std::make_unique<HighlighterRegistry>();
        registerStandardHighlighters(*reg);
        reg->setProgramDir(dir.path());
        // Read at this moment only: a test that wants a user folder sets userDir and then calls
        // newRun() again.
        reg->setUserDir(userDir);
        settings = std::make_unique<CompilerSettings>();
        prefs = std::make_unique<EditorPreferencesDialog>(*reg, *settings, iniPath);
        prefs->setCompilerNotesFile(dir.filePath("zorvo_compiler_notes.txt"));
    }
    void useFixture(const QString &name)
    {
        // QFile::copy() does not overwrite, so an earlier settings file has to go first. The
        // assertion leaves just this helper; the calling test carries on.
        QFile::remove(iniPath);
        ASSERT_TRUE(QFile::copy(testsupport::fixture("prefs/" + name), iniPath));
        // The copy takes over the fixture's permissions, which may be read-only, and the dialog
        // has to write to it.
        QFile::setPermissions(iniPath, QFile::ReadOwner | QFile::WriteOwner);
    }
    HighlighterApplied apply(QsciScintilla &ed, const QString &ext, ItemKind type)
    {
        // The file is opened anew on each call, so the language is applied with what was last
        // stored.
        const IniFile ini(iniPath);
        return applyHighlighter(*reg, ini, &ed, ext, type);
    }
    void open(QsciScintilla *ed, const QString &ext, ItemKind type)
    {
        // show() returns at once, unlike exec(), so the test can work the controls and close the
        // dialog itself. A null editor is allowed, for tests that look at the pages alone.
        prefs->beginEdit(ed, ext, type);
        prefs->show();
    }
    void selectElement(const QString &name)
    {
        const auto items = prefs->elementList->findItems(name, Qt::MatchExactly);
        // Exactly one element must carry the name. On a mismatch the selection stays as it was and
        // the calling test goes on, so later failures may be a consequence of this one.
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        prefs->elementList->setCurrentItem(items.first());
    }
    // The left button picks the foreground and the right button the background of the selected
    // element.
    void clickGrid(int index, Qt::MouseButton button)
    {
        QTest::mouseClick(prefs->colorGrid, button, {}, prefs->colorGrid->cellRect(index).center());
    }
    // What the user types: replaces the memo's text as an edit (the memo is then modified).
    static void typeInto(QPlainTextEdit *memo, const QString &text)
    {
        // setPlainText() would clear the document's modified flag, and a memo that is not modified
        // is not saved.
        memo->selectAll();
        memo->insertPlainText(text);
    }
    QString debugLog() const { return QString::fromUtf8(testsupport::readAll(debugLogFile)); }

    QTemporaryDir dir;
    QString userDir; // empty: lists are saved in the program folder
    QString iniPath;
    std::unique_ptr<HighlighterRegistry> reg;
    std::unique_ptr<CompilerSettings> settings;
    std::unique_ptr<EditorPreferencesDialog> prefs;
    QString savedExeDir, savedLibPath, savedDefaultLib, savedDebugLog;
};

} // namespace

TEST_F(Prefs, AnEditedKeywordListIsTheUsersAndOutlivesARebuild)
{
    // The program folder as a build leaves it, with the shipped list, and a
    // per-user data folder of its own.
    QTemporaryDir user;
    // Has to be set before the newRun() below, which hands it to the registry; the run made in
    // SetUp() still had none.
    userDir = user.path() + "/";
    const QString shippedList
        = QString::fromUtf8(testsupport::readAll(QStringLiteral(ZORVO_SOURCE_DIR) + "/resources/JAL_keywords.txt"));
    ASSERT_FALSE(shippedList.isEmpty());
    ASSERT_TRUE(testsupport::writeAll(dir.filePath("JAL_keywords.txt"), shippedList.toUtf8()));
    newRun();

    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    open(&ed, "jal", ItemKind::JalSource);
    // The word is added to the list already shown, so the rest of the shipped keywords stays in
    // what is saved.
    typeInto(prefs->keywordsText, prefs->keywordsText->toPlainText() + "\nmykeyword\n");
    prefs->accept();
    ASSERT_EQ(prefs->result(), QDialog::Accepted);
    EXPECT_TRUE(testsupport::readAll(user.filePath("JAL_keywords.txt")).contains("mykeyword"));
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(dir.filePath("JAL_keywords.txt"))), shippedList)
        << "the program folder is never written";

    // A build copies the shipped files over the program folder again; the
    // restarted program still has the user's list.
    ASSERT_TRUE(QFile::remove(dir.filePath("JAL_keywords.txt")));
    ASSERT_TRUE(testsupport::writeAll(dir.filePath("JAL_keywords.txt"), shippedList.toUtf8()));
    newRun();
    QsciScintilla ed2;
    // This registry has never seen the edit, so the word can only come from the list in the user
    // folder; the one in the program folder is the shipped list again.
    const HighlighterApplied a = apply(ed2, "jal", ItemKind::JalSource);
    auto *jal = qobject_cast<WordListHighlighter *>(a.highlighter);
    ASSERT_TRUE(jal);
    EXPECT_TRUE(jal->keyWords().contains("mykeyword"));
    open(&ed2, "jal", ItemKind::JalSource);
    EXPECT_TRUE(prefs->keywordsText->toPlainText().contains("mykeyword"));
    prefs->reject();
}

TEST_F(Prefs, OkStoresTheLanguageAndARestartAppliesIt)
{
    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    auto *jal = qobject_cast<WordListHighlighter *>(reg->highlighterAt(reg->findEntry("jal", ItemKind::JalSource)));
    ASSERT_TRUE(jal);
    open(&ed, "jal", ItemKind::JalSource);
    EXPECT_EQ(prefs->windowTitle(), "(JAL) Editor Preferences");

    selectElement("Command");
    clickGrid(9, Qt::LeftButton);    // red foreground
    clickGrid(11, Qt::RightButton);  // yellow background
    prefs->boldCheck->setChecked(true);
    // The dialog edits the registry's own highlighter, so the colour shows before OK. That is also
    // why Cancel has to put colours back.
    EXPECT_EQ(jal->Attribute(WordListHighlighter::aCommand).foreground, clRed);  // at once, before OK
    selectElement("RightMargin");
    // RightMargin is not an attribute of the highlighter; its colour, blue here, is stored under
    // RMC and comes back as the editor's edge colour.
    clickGrid(12, Qt::LeftButton);
    prefs->tabsToSpacesCheck->setChecked(true);
    prefs->gutterVisibleCheck->setChecked(true);
    prefs->lineNumbersCheck->setChecked(true);
    // An out-of-range width is not cut to the nearest bound but replaced by 2, as the stored tabw
    // shows.
    prefs->tabWidthEdit->setText("9");  // outside 2..8
    prefs->rightEdgeEdit->setText("72");
    prefs->proposalsCheck->setChecked(true);
    prefs->shortStringsCheck->setChecked(false);
    prefs->macrosCheck->setChecked(true);
    typeInto(prefs->macrosText, "a first\nbx dropped\n1_ one\nc\n");
    typeInto(prefs->keywordsText, "forever\nloop\nzorvoword\n");
    typeInto(prefs->proposalsText, "delay_1ms\n");
    prefs->accept();
    EXPECT_EQ(prefs->result(), QDialog::Accepted);
    // After OK the highlighter no longer counts as loaded.
    EXPECT_FALSE(jal->Tag->Loaded);

    const IniFile ini(iniPath);
    EXPECT_EQ(ini.readInteger("edit_SynJALSyn1", "tabw", 0), 2);
    EXPECT_EQ(ini.readInteger("edit_SynJALSyn1", "rm", 0), 72);
    EXPECT_EQ(ini.readInteger("edit_SynJALSyn1", "RMC", 0), clBlue);
    EXPECT_TRUE(ini.valueExists("Editor Settings", "width"));
    // Of the four lines typed, two are kept and sorted: "a first" becomes "A first" and comes
    // after "1_ one", while "bx dropped" and the lone "c" are left out.
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(dir.filePath("JAL_macros.txt"))), "1_ one\nA first\n");
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(dir.filePath("JAL_proposals.txt"))), "delay_1ms\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("JAL_autoss.txt")));  // memo not edited
    EXPECT_FALSE(QFile::exists(dir.filePath("JAL_commands.txt")));

    // A restart: new registry, new editor, same settings file and folder.
    newRun();
    QsciScintilla ed2;
    const HighlighterApplied a = apply(ed2, "jal", ItemKind::JalSource);
    auto *jal2 = qobject_cast<WordListHighlighter *>(a.highlighter);
    ASSERT_TRUE(jal2);
    const auto &cmd = jal2->Attribute(WordListHighlighter::aCommand);
    EXPECT_EQ(cmd.foreground, clRed);
    EXPECT_EQ(cmd.Background, clYellow);
    EXPECT_EQ(cmd.Style, fsBold);
    EXPECT_EQ(ed2.tabWidth(), 2);
    EXPECT_EQ(ed2.edgeColumn(), 72);
    EXPECT_EQ(qcolorToBgr(ed2.edgeColor()), clBlue);
    EXPECT_FALSE(ed2.indentationsUseTabs());
    EXPECT_TRUE(ed2.marginLineNumbers(1));
    EXPECT_TRUE(a.Data->proposalsEnabled);
    // The short strings box is the one stored as autossEnabled. It was cleared above while the
    // other two were ticked, so mixing up the three flags would show.
    EXPECT_FALSE(a.Data->autossEnabled);
    EXPECT_TRUE(a.Data->macrosEnabled);
    EXPECT_EQ(*a.Data->Macros, (QStringList{"1_ one", "A first"}));
    EXPECT_TRUE(jal2->keyWords().contains("zorvoword"));

    // The dialog shows what was stored, at the bounds it was closed with.
    {
        // This inner ini hides the one read before the restart. It is written out before the
        // dialog opens, which takes its size from these keys.
        IniFile ini(iniPath);
        ini.writeInteger("Editor Settings", "width", 950);
        ini.writeInteger("Editor Settings", "height", 720);
        ASSERT_TRUE(ini.updateFile());
    }
    open(&ed2, "jal", ItemKind::JalSource);
    EXPECT_TRUE(prefs->proposalsCheck->isChecked());
    EXPECT_FALSE(prefs->shortStringsCheck->isChecked());
    EXPECT_TRUE(prefs->macrosCheck->isChecked());
    EXPECT_EQ(prefs->macrosText->toPlainText(), "1_ one\nA first");
    EXPECT_EQ(prefs->tabWidthEdit->text(), "2");
    EXPECT_EQ(prefs->size(), QSize(950, 720));
    // Enter in a number edit does not close the dialog.
    QTest::keyClick(prefs->rightEdgeEdit, Qt::Key_Return);
    // QDialog by default turns Enter into a click on its default button, which would close the
    // window in the middle of an edit.
    EXPECT_TRUE(prefs->isVisible());
    prefs->reject();
}

TEST_F(Prefs, CancelPutsColoursBackAndWritesOnlyTheWindowBounds)
{
    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    auto *jal = reg->highlighterAt(reg->findEntry("jal", ItemKind::JalSource));
    {
        // Something stored before, so there is a file to keep.
        prefs->beginEdit(&ed, "jal", ItemKind::JalSource);
        prefs->show();
        prefs->accept();
    }
    // The language is applied again after OK, so the values saved below as the starting point are
    // those read back from the file.
    apply(ed, "jal", ItemKind::JalSource);
    const auto before = jal->saveAttributes();
    const BgrColor tabBefore = jal->Tag->tabColorNormal;
    // Left out of the comparison because Cancel does write the window's bounds there, as checked
    // at the end.
    const Sections fileBefore = sectionsOf(iniPath, {"Editor Settings"});

    // Both colour boxes clicked below get this one colour, which is easy to recognise afterwards.
    EditorPreferencesDialog::dialogs().chooseColor = [](QWidget *, BgrColor &c) {
        c = 0x123456;
        return true;
    };
    open(&ed, "jal", ItemKind::JalSource);
    selectElement("Number");
    clickGrid(4, Qt::LeftButton);
    prefs->italicCheck->setChecked(true);
    prefs->normalTabColorBox->clicked();
    prefs->backgroundBox->clicked();
    EXPECT_EQ(jal->Tag->tabColorNormal, 0x123456);
    // Shows that the edits did reach the highlighter; without this, the comparison after reject()
    // would also pass if nothing had changed.
    EXPECT_NE(jal->saveAttributes(), before);
    prefs->tabWidthEdit->setText("5");
    typeInto(prefs->macrosText, "Z zzz\n");
    prefs->reject();

    EXPECT_EQ(jal->saveAttributes(), before);
    EXPECT_EQ(jal->Tag->tabColorNormal, tabBefore);
    EXPECT_EQ(sectionsOf(iniPath, {"Editor Settings"}), fileBefore);
    EXPECT_TRUE(IniFile(iniPath).valueExists("Editor Settings", "left"));
    EXPECT_FALSE(QFile::exists(dir.filePath("JAL_macros.txt")));
}

TEST_F(Prefs, OpeningPutsEveryAttributeOnTheSpaceBackground)
{
    QsciScintilla ed;
    apply(ed, "htm", ItemKind::HtmlSource);
    auto *html = reg->highlighterAt(reg->findEntry("htm", ItemKind::HtmlSource));
    open(&ed, "htm", ItemKind::HtmlSource);
    EXPECT_TRUE(prefs->sampleEdit->text().contains("<html>"));  // a preview even without a sample file
    // The HTML lexer's styles have no "Space": white.
    EXPECT_EQ(prefs->backgroundBox->color(), clWhite);
    // Opening the dialog is enough to set these backgrounds; no control was touched.
    for (const auto &a : html->Attributes())
        EXPECT_EQ(a.Background, clWhite) << a.Name.toStdString();
    prefs->reject();

    // A sample file beside the program is shown in place of the built-in text.
    testsupport::writeAll(dir.filePath("edt_samp.htm"), "<p>own sample</p>\n");
    // The sample file was written after the first opening, so it is looked for each time the
    // dialog opens and not once per run.
    open(&ed, "htm", ItemKind::HtmlSource);
    EXPECT_EQ(prefs->sampleEdit->text(), "<p>own sample</p>\n");
    prefs->reject();

    QsciScintilla jed;
    apply(jed, "jal", ItemKind::JalSource);
    auto *jal = reg->highlighterAt(reg->findEntry("jal", ItemKind::JalSource));
    open(&jed, "jal", ItemKind::JalSource);
    // JAL does have a "Space" element, and its background goes to the other attributes in place of
    // white.
    EXPECT_EQ(prefs->backgroundBox->color(), clGradientActiveCaption);
    for (const auto &a : jal->Attributes())
        EXPECT_EQ(a.Background, clGradientActiveCaption) << a.Name.toStdString();
    prefs->reject();
}

TEST_F(Prefs, SelectingAnElementChangesNoColour)
{
    QsciScintilla ed;
    apply(ed, "htm", ItemKind::HtmlSource);
    auto *html = reg->highlighterAt(reg->findEntry("htm", ItemKind::HtmlSource));
    open(&ed, "htm", ItemKind::HtmlSource);
    // Taken after opening, because opening itself changes backgrounds.
    const auto shown = html->saveAttributes();
    // Each selection loads the element's values into the grid and the check boxes. Their change
    // signals must not be taken for clicks, or walking through the list would recolour it.
    for (int i = 0; i < prefs->elementList->count(); ++i)
        prefs->elementList->setCurrentRow(i);
    EXPECT_EQ(html->saveAttributes(), shown);
    prefs->reject();
}

TEST_F(Prefs, ElementSelectionShowsTheMatchingControls)
{
    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    open(&ed, "jal", ItemKind::JalSource);
    // Space has no text to colour, so it offers the background box in place of the grid.
    selectElement("Space");
    EXPECT_FALSE(prefs->colorGrid->isVisible());
    EXPECT_TRUE(prefs->backgroundBox->isVisible());
    selectElement("Reserved Word");
    EXPECT_TRUE(prefs->colorGrid->isVisible());
    EXPECT_TRUE(prefs->textAttributesGroup->isVisible());
    EXPECT_TRUE(prefs->boldCheck->isChecked());
    // The grid marks cell 0 for an element without a colour, although colorGridIndex() answers -1
    // for clNone.
    EXPECT_EQ(prefs->colorGrid->foregroundIndex(), 0);   // no colour: index 0
    // The gutter takes colours from the grid but has no font style, so the bold box is disabled.
    selectElement("Gutter");
    EXPECT_TRUE(prefs->colorGrid->isVisible());
    EXPECT_FALSE(prefs->backgroundBox->isVisible());
    EXPECT_FALSE(prefs->boldCheck->isEnabled());
    prefs->reject();
}

TEST_F(Prefs, FontChosenForOneLanguageIsNotStoredForAnother)
{
    QsciScintilla jed, ped;
    apply(jed, "jal", ItemKind::JalSource);
    apply(ped, "py", ItemKind::PythonSource);
    // Noted before the dialog is used, as the value that must still be stored for Python at the
    // end.
    const QString pyFont = currentEditorSettings(&ped).fontName;
    EditorPreferencesDialog::dialogs().chooseFont = [](QWidget *, QFont &f) {
        f.setPointSize(17);
        return true;
    };
    open(&jed, "jal", ItemKind::JalSource);
    prefs->fontButton->click();
    prefs->accept();
    // The same dialog object now serves the other language. The 17 points chosen for JAL must not
    // be carried over, so Python is stored with its own 10.
    open(&ped, "py", ItemKind::PythonSource);
    prefs->accept();
    const IniFile ini(iniPath);
    EXPECT_EQ(ini.readInteger("edit_SynJALSyn1", "FS", 0), 17);
    EXPECT_EQ(ini.readInteger("edit_SynPythonSyn1", "FS", 0), 10);
    EXPECT_EQ(ini.readString("edit_SynPythonSyn1", "FN", ""), pyFont);
}

TEST_F(Prefs, PagesShownForTheDocumentType)
{
    // The words column covers the commands and keywords pages, which come and go together. The
    // rows with ItemKind::None show that the extension alone, in upper or lower case, brings the
    // compiler or batch page but not the word pages.
    struct C { ItemKind type; const char *ext; bool compiler, batch, words, mainTab; } cases[] = {
        {ItemKind::JalSource, "jal", true, false, true, true},
        {ItemKind::JalMain, "jal", true, false, true, true},
        {ItemKind::None, "JAL", true, false, false, false},
        {ItemKind::BatchFile, "bat", false, true, false, false},
        {ItemKind::None, "Bat", false, true, false, false},
        {ItemKind::PythonSource, "py", false, false, false, false},
        {ItemKind::TiBasic, "x8p", false, false, true, false},
        {ItemKind::MatLabSource, "m", false, false, true, true},
        {ItemKind::MatLabMain, "m", false, false, false, true},
    };
    for (const C &c : cases) {
        open(nullptr, c.ext, c.type);
        const QTabWidget *p = prefs->pages;
        // Names the failing row by its kind and extension, since the checks below are the same for
        // each.
        SCOPED_TRACE(std::to_string(int(c.type)) + " " + c.ext);
        // One dialog serves the nine rows, so each opening has to return to the editor page
        // whatever was shown before.
        EXPECT_EQ(p->currentWidget(), prefs->editorPage);
        EXPECT_EQ(p->isTabVisible(p->indexOf(prefs->compilerPage)), c.compiler);
        EXPECT_EQ(p->isTabVisible(p->indexOf(prefs->batchPage)), c.batch);
        EXPECT_EQ(p->isTabVisible(p->indexOf(prefs->commandsPage)), c.words);
        EXPECT_EQ(p->isTabVisible(p->indexOf(prefs->keywordsPage)), c.words);
        EXPECT_FALSE(p->isTabVisible(p->indexOf(prefs->constantsPage)));
        // isVisibleTo() asks whether the box would show inside the dialog, whatever the state of
        // the dialog itself.
        EXPECT_EQ(prefs->mainTabColorBox->isVisibleTo(prefs.get()), c.mainTab);
        prefs->reject();
    }
}

TEST_F(Prefs, EditingSetTwoAndOkWritesItsKeys)
{
    // The file must be there before the language is applied, because applying JAL reads the
    // compiler sets into settings.
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    EXPECT_EQ(settings->sets[1].compilerPath, "/opt/jal/jalv2");
    open(&ed, "jal", ItemKind::JalSource);
    prefs->pages->setCurrentWidget(prefs->compilerPage);
    EXPECT_EQ(prefs->jalCompilerEdit->text(), "/opt/jal/jalv2");
    EXPECT_EQ(prefs->f9SetGroup->checkedId(), 1);
    EXPECT_EQ(prefs->shiftF9SetGroup->checkedId(), 2);
    // Sets count from 1 and tabs from 0, so index 1 is set 2. Leaving a tab stores its controls,
    // and the new tab then loads its own.
    prefs->compilerSetTabs->setCurrentIndex(1);
    EXPECT_EQ(prefs->jalCompilerEdit->text(), "/opt/jal/jalv2-old");
    prefs->jalCompilerEdit->setText("/opt/jal/jalv2-new");
    prefs->runProgrammerCheck->setChecked(true);
    prefs->uploaderPathEdit->setText("/usr/bin/pk2cmd");
    prefs->jalLibraryPathEdit->setText("/home/u/jallib/");
    // The F9 group uses the set numbers as button ids, so 2 is what ends up in rg_f9.
    prefs->f9SetGroup->button(2)->setChecked(true);
    prefs->accept();

    EXPECT_EQ(settings->sets[2].compilerPath, "/opt/jal/jalv2-new");
    // The switches were not edited: storing a set must keep the values that were merely loaded
    // into its controls.
    EXPECT_EQ(settings->sets[2].compilerSwitches, "-no-debug -s %L %S");
    EXPECT_EQ(jalLibPath, "/home/u/jallib/");
    const IniFile ini(iniPath);
    EXPECT_EQ(ini.readString("JAL compiler", "compiler_path2", ""), "/opt/jal/jalv2-new");
    EXPECT_TRUE(ini.readBool("JAL compiler", "run_programmer2", false));
    EXPECT_EQ(ini.readString("Uploader", "ug_exe2", ""), "/usr/bin/pk2cmd");
    EXPECT_EQ(ini.readString("JAL compiler", "compiler_path1", ""), "/opt/jal/jalv2");
    EXPECT_EQ(ini.readInteger("JAL compiler", "rg_f9", 0), 2);
    // A key in the same section that the dialog does not know has to survive the writing.
    EXPECT_EQ(ini.readString("Uploader", "programmer_note", ""), "kept by hand");
    // The batch section is not this document's: untouched.
    EXPECT_EQ(ini.readString("Batch CodeEditor", "user_key", ""), "stays");

    // The log shows an edit= and a run_prog= entry for both sets whose tab was shown. A dialog
    // that never showed the compiler page leaves no run_prog= entry.
    const QString log = debugLog();
    EXPECT_TRUE(log.contains("edit=1//usr/bin/minicom"));
    EXPECT_TRUE(log.contains("run_prog=1//usr/bin/minicom"));
    EXPECT_TRUE(log.contains("edit=2/"));
    EXPECT_TRUE(log.contains("run_prog=2/"));
    EXPECT_TRUE(log.contains("write=4/"));
}

TEST_F(Prefs, CancelAfterEditingASetKeepsTheFileButNotTheMemory)
{
    useFixture("compiler_sets.ini");
    const QByteArray original = testsupport::readAll(iniPath);
    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    open(&ed, "jal", ItemKind::JalSource);
    prefs->pages->setCurrentWidget(prefs->compilerPage);
    prefs->compilerSetTabs->setCurrentIndex(1);
    prefs->jalCompilerEdit->setText("/tmp/other-jalv2");
    // Set 2 is the one shown, and its controls go into settings->sets[2] on Cancel as well.
    prefs->reject();

    // F9 runs the edited set until the program ends ...
    EXPECT_EQ(settings->sets[2].compilerPath, "/tmp/other-jalv2");
    // ... but the settings file keeps the old one.
    EXPECT_EQ(sectionsOf(iniPath, {"Editor Settings"}),
              [&] {
                  // The original bytes go through a scratch file, so both sides are read by
                  // sectionsOf() and the layout of the file does not matter. This side skips no
                  // section, so the fixture must not have [Editor Settings].
                  QTemporaryDir d2;
                  const QString p = d2.filePath("o.ini");
                  testsupport::writeAll(p, original);
                  return sectionsOf(p);
              }());
}

TEST_F(Prefs, DialogThatNeverShowedTheCompilerPageWritesNoSetControlsBack)
{
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    // A copy by value, compared with the live set after OK.
    const CompilerSet set1 = settings->sets[1];
    open(&ed, "jal", ItemKind::JalSource);
    // The guard is up while the compiler page has not been shown since opening, and OK then leaves
    // the set controls out of what it stores.
    EXPECT_TRUE(prefs->compilerGuard());
    // Controls hold whatever the last use left; they were never loaded now.
    prefs->jalCompilerEdit->setText("/never/shown");
    prefs->runProgramEdit->setText("/never/run");
    prefs->accept();
    EXPECT_EQ(settings->sets[1], set1);
    const IniFile ini(iniPath);
    EXPECT_EQ(ini.readString("JAL compiler", "compiler_path1", ""), "/opt/jal/jalv2");
    EXPECT_EQ(ini.readString("Uploader", "runp1", ""), "/usr/bin/minicom");
    EXPECT_FALSE(debugLog().contains("run_prog="));
}

TEST_F(Prefs, CopyFromSetOffersTheOtherSets)
{
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    open(&ed, "jal", ItemKind::JalSource);
    prefs->pages->setCurrentWidget(prefs->compilerPage);
    // Index 2 is set 3, which therefore must not be offered as a source for itself.
    prefs->compilerSetTabs->setCurrentIndex(2);
    QMenu *menu = prefs->copyFromSetMenu();
    QStringList offered;
    // The current set stays in the menu as a disabled entry, so positions do not shift: at(3)
    // below is Set 4 whichever set is shown.
    for (QAction *a : menu->actions())
        if (a->isEnabled())
            offered << a->text();
    EXPECT_EQ(offered, (QStringList{"Set 1", "Set 2", "Set 4"}));

    EditorPreferencesDialog::dialogs().PopupMenu = [](QMenu *m, const QPoint &) { return m->actions().at(3); };
    prefs->copyFromSetButton->click();
    // The copy shows in the controls at once, while set 3 itself changes only when its tab is
    // left.
    EXPECT_EQ(prefs->jalCompilerEdit->text(), "/usr/local/bin/jalv2");
    EXPECT_EQ(prefs->uploaderPathEdit->text(), "/usr/bin/picprog");
    // Stored into set 3 when the tab is left.
    prefs->compilerSetTabs->setCurrentIndex(0);
    CompilerSet expected = settings->sets[4];
    EXPECT_EQ(settings->sets[3], expected);
    EXPECT_EQ(prefs->jalCompilerEdit->text(), "/opt/jal/jalv2");
    prefs->reject();
}

TEST_F(Prefs, EditSettingsForAJalDocumentReadsTheSetsFirst)
{
    // No editor applied the JAL language through this registry's loader:
    // OK must still write the sets the file had, not empty ones.
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    {
        // Applying through a second registry gives the editor its JAL language without this run's
        // settings having been read, so the dialog has to read the sets itself.
        HighlighterRegistry other;
        registerStandardHighlighters(other);
        const IniFile ini(iniPath);
        applyHighlighter(other, ini, &ed, "jal", ItemKind::JalSource);
    }
    open(&ed, "jal", ItemKind::JalSource);
    prefs->accept();
    const IniFile ini(iniPath);
    // Set 4 and the uploader arguments were never shown or edited; OK must write them back as they
    // were.
    EXPECT_EQ(ini.readString("JAL compiler", "compiler_path4", ""), "/usr/local/bin/jalv2");
    EXPECT_EQ(ini.readString("Uploader", "ug_pars1", ""), "-P%D -F%F -M");
}

TEST_F(Prefs, BrowseButtonsUseTheirDialogs)
{
    struct Call { QString caption, start, filter; };
    QList<Call> calls;
    // Captured by reference, so each step below decides what the next chooser returns; an empty
    // answer stands for Cancel.
    QString answer;
    auto &d = EditorPreferencesDialog::dialogs();
    d.openFile = [&](QWidget *, const QString &c, const QString &s, const QString &f) {
        calls.append({c, s, f});
        return answer;
    };
    // The copied function keeps its references, so save dialogs are recorded in the same list.
    d.saveFile = d.openFile;
    d.ChooseFolder = [&](QWidget *, const QString &c, const QString &s) {
        calls.append({c, s, {}});
        return answer;
    };
    QDir(dir.path()).mkpath("lib/jal");
    QDir(dir.path()).mkpath("batches");

    open(nullptr, "jal", ItemKind::JalSource);
    prefs->pages->setCurrentWidget(prefs->compilerPage);
    // The uploader's button first: the executables filter.
    answer = "/usr/bin/pk2cmd";
    prefs->browseUploaderButton->click();
    EXPECT_EQ(calls.last().filter, "Executables (*.exe *.com)");
    EXPECT_EQ(prefs->uploaderPathEdit->text(), "/usr/bin/pk2cmd");
    prefs->jalCompilerEdit->setText("/opt/jal/jalv2");
    answer = "/opt/jal/jalv2-2.5";
    prefs->browseCompilerButton->click();
    EXPECT_EQ(calls.last().filter, "Exe File (*.exe);;All Files (*.*)");
    // The chooser starts from what the edit holds at that moment, here a path typed but not
    // stored.
    EXPECT_EQ(calls.last().start, "/opt/jal/jalv2");
    EXPECT_EQ(prefs->jalCompilerEdit->text(), "/opt/jal/jalv2-2.5");
    // After the compiler's button the shared dialog keeps its filter.
    answer.clear();
    // The order of the clicks matters here: the filter seen now is the one left by the compiler's
    // button, not the executables filter of the first click.
    prefs->browseRunProgramButton->click();
    EXPECT_EQ(calls.last().filter, "Exe File (*.exe);;All Files (*.*)");
    EXPECT_TRUE(prefs->runProgramEdit->text().isEmpty());  // cancelled
    answer = dir.filePath("lib/jal");
    prefs->browseLibraryPathButton->click();
    // The chosen folder gets a closing slash, and the library path in use changes at once, before
    // OK.
    EXPECT_EQ(prefs->jalLibraryPathEdit->text(), dir.filePath("lib/jal") + "/");
    EXPECT_EQ(jalLibPath, dir.filePath("lib/jal") + "/");
    prefs->reject();

    open(nullptr, "bat", ItemKind::BatchFile);
    prefs->pages->setCurrentWidget(prefs->batchPage);
    prefs->batchFolderEdit->setText("missing/");
    answer = dir.filePath("batches");
    prefs->browseBatchFolderButton->click();
    EXPECT_EQ(calls.last().start, exeDir);  // the edit's folder does not exist
    // A choice below the program folder is shortened to a relative path: the folder becomes
    // "batches/", and the output file further down "batches/out.txt".
    EXPECT_EQ(prefs->batchFolderEdit->text(), "batches/");
    answer = dir.filePath("batches/out.txt");
    prefs->browseOutputButton->click();
    EXPECT_EQ(calls.last().filter, "Text Files (*.txt);;All Files (*.*)");
    EXPECT_EQ(prefs->batchOutputFileEdit->text(), "batches/out.txt");
    prefs->reject();
}

TEST_F(Prefs, RedirectOutputDecidesWhatCanBeChanged)
{
    open(nullptr, "bat", ItemKind::BatchFile);
    prefs->pages->setCurrentWidget(prefs->batchPage);
    // Set explicitly instead of relying on the initial state, so that the change to ticked below
    // is a real one.
    prefs->redirectOutputCheck->setChecked(false);
    prefs->batchWaitCheck->setChecked(false);
    EXPECT_TRUE(prefs->batchWaitCheck->isEnabled());
    EXPECT_FALSE(prefs->insertBatchSourceCheck->isEnabled());
    EXPECT_FALSE(prefs->newOrAppendBox->isEnabled());
    EXPECT_FALSE(prefs->outputWindowBox->isEnabled());
    // Redirecting needs the program to wait for the batch: the wait box is ticked and locked, and
    // the choices about the output open up.
    prefs->redirectOutputCheck->setChecked(true);
    EXPECT_TRUE(prefs->batchWaitCheck->isChecked());
    EXPECT_FALSE(prefs->batchWaitCheck->isEnabled());
    EXPECT_TRUE(prefs->insertBatchSourceCheck->isEnabled());
    EXPECT_TRUE(prefs->newOrAppendBox->isEnabled());
    EXPECT_TRUE(prefs->outputWindowBox->isEnabled());
    prefs->reject();
}

TEST_F(Prefs, BatchPageRoundTrip)
{
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    apply(ed, "bat", ItemKind::BatchFile);
    open(&ed, "bat", ItemKind::BatchFile);
    EXPECT_EQ(prefs->batchFolderEdit->text(), "work/");
    EXPECT_FALSE(prefs->redirectOutputCheck->isChecked());
    EXPECT_EQ(prefs->newOrAppendGroup->checkedId(), 1);
    EXPECT_EQ(prefs->batchTimeoutSpin->value(), 30);
    prefs->pages->setCurrentWidget(prefs->batchPage);
    // The edits differ from the loaded values: the timeout goes from 30 to 120 and redirecting
    // from off to on.
    prefs->batchTimeoutSpin->setValue(120);
    prefs->redirectOutputCheck->setChecked(true);
    prefs->outputWindowGroup->button(0)->setChecked(true);
    prefs->accept();
    // OK updates the settings in memory as well as the file; the same check after newRun() covers
    // the file.
    EXPECT_EQ(settings->batch.timeoutSeconds, 120);

    newRun();
    QsciScintilla ed2;
    apply(ed2, "bat", ItemKind::BatchFile);
    EXPECT_EQ(settings->batch.timeoutSeconds, 120);
    EXPECT_TRUE(settings->batch.redirectOutput);
    // Ticking the redirect box ticks and locks the wait box too, so both are stored as true.
    EXPECT_TRUE(settings->batch.waitForBatch);
    EXPECT_EQ(settings->batch.outputInNewWindow, 0);
    EXPECT_EQ(settings->batch.newOrAppend, 1);
    EXPECT_EQ(IniFile(iniPath).readString("Batch CodeEditor", "user_key", ""), "stays");
    // JAL sets were not this document's: the section is as it was.
    EXPECT_EQ(IniFile(iniPath).readString("JAL compiler", "compiler_path2", ""), "/opt/jal/jalv2-old");
}

TEST_F(Prefs, CompilerNotesAreSavedWhenModifiedEvenOnCancel)
{
    testsupport::writeAll(dir.filePath("zorvo_compiler_notes.txt"), "old note\n");
    open(nullptr, "jal", ItemKind::JalSource);
    // The closing line break of the file is not shown in the memo and is added again when the
    // notes are saved.
    EXPECT_EQ(prefs->compilerNotesText->toPlainText(), "old note");
    typeInto(prefs->compilerNotesText, "pk2cmd needs the udev rule");
    prefs->reject();
    EXPECT_EQ(testsupport::readAll(dir.filePath("zorvo_compiler_notes.txt")), "pk2cmd needs the udev rule\n");
}

TEST_F(Prefs, NotesAndWordListsThatCannotBeWrittenKeepTheirBytesAndSayWhy)
{
    QTemporaryDir user;
    userDir = user.path() + "/";
    const QString notes = dir.filePath("zorvo_compiler_notes.txt");
    const QString keywords = user.filePath("JAL_keywords.txt");
    // Each file is paired with a button that makes the dialog write it, so the fault is met on OK
    // for the list and on Cancel for the notes.
    const struct {
        const char *name;
        QString file;
        bool accept; // OK writes the lists; the notes are written on either button
    } cases[] = {
        {"compiler notes", notes, false},
        {"keyword list", keywords, true},
    };
    for (const auto &c : cases) {
        for (const NamedWriteFault &f : kWriteFaults) {
            SCOPED_TRACE(std::string(c.name) + ", " + f.name);
            // Both files are written afresh on each pass and before newRun(), so the new registry
            // and dialog start from the old contents.
            ASSERT_TRUE(testsupport::writeAll(notes, "old note\n"));
            ASSERT_TRUE(testsupport::writeAll(keywords, "oldword\n"));
            const QByteArray before = testsupport::readAll(c.file);
            newRun();
            QsciScintilla ed;
            apply(ed, "jal", ItemKind::JalSource);
            open(&ed, "jal", ItemKind::JalSource);
            // Both memos are edited in each case, but only the file under the fault is compared
            // below.
            typeInto(prefs->compilerNotesText, "new note");
            typeInto(prefs->keywordsText, "newword");
            // Drops what earlier passes and the opening said, so that the text checked below comes
            // from closing the dialog.
            DialogService::clearMessages();
            {
                // The fault lasts for this block alone: opening the dialog comes before it, and
                // reading the file back comes after.
                ScopedWriteFault fault(c.file, f.fault);
                if (c.accept)
                    prefs->accept();
                else
                    prefs->reject();
            }
            EXPECT_EQ(testsupport::readAll(c.file), before);
            const QString told = DialogService::messages().join('\n');
            // The user must learn both which file was not saved and why.
            EXPECT_TRUE(told.contains(c.file)) << told.toStdString();
            EXPECT_TRUE(told.contains(f.reason)) << told.toStdString();
        }
    }
}

TEST_F(Prefs, KeystrokeEditorOpensOnlyForThePassword)
{
    int opened = 0;
    EditorPreferencesDialog::dialogs().editKeystrokes = [&](QWidget *, QsciScintilla *) {
        ++opened;
        return true;
    };
    open(nullptr, "jal", ItemKind::JalSource);
    // The password is compared exactly: upper case, an empty entry and a trailing space are each
    // refused.
    for (const char *typed : {"VUQ", "", "vuq "}) {
        // One input per click, queued beforehand, because the question is asked while the click is
        // handled.
        DialogService::queueInput(typed);
        prefs->keystrokesButton->click();
    }
    // No input is queued any more, which counts as cancelling the question.
    prefs->keystrokesButton->click();  // cancelled
    EXPECT_EQ(opened, 0);
    // shown() still holds the question itself, so the kind is checked and not the number of
    // dialogs.
    for (const ShownDialog &d : DialogService::shown())
        EXPECT_NE(d.kind, ShownDialog::Message) << d.text.toStdString();  // a wrong one says nothing
    DialogService::queueInput("vuq");
    prefs->keystrokesButton->click();
    EXPECT_EQ(opened, 1);
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_EQ(DialogService::shown().back().caption, "Edit KeyStrokes");
    EXPECT_EQ(DialogService::shown().back().text, "Password");
    // The entry is asked for as a password, not as plain text.
    EXPECT_TRUE(DialogService::shown().back().password);
    prefs->reject();

    // The password is a setting; the default only stands in for a missing key,
    // and closing the dialog keeps it.
    {
        IniFile ini(iniPath);
        ini.writeString("Editor Settings", "keystroke_password", "s3cret");
        ini.updateFile();
    }
    open(nullptr, "jal", ItemKind::JalSource);
    // Once the key exists the default no longer opens anything: of the two entries queued here
    // just the second counts, taking opened from 1 to 2.
    DialogService::queueInput("vuq");
    prefs->keystrokesButton->click();
    DialogService::queueInput("s3cret");
    prefs->keystrokesButton->click();
    EXPECT_EQ(opened, 2);
    prefs->reject();
    EXPECT_EQ(IniFile(iniPath).readString("Editor Settings", "keystroke_password", ""), "s3cret");
}

TEST_F(Prefs, PrintSelectionPrintsTheSelectedLinesWithoutBackgrounds)
{
    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    auto *jal = reg->highlighterAt(reg->findEntry("jal", ItemKind::JalSource));
    // Gives one attribute a background of its own, so there is something to take away for printing
    // and to put back afterwards.
    jal->setAttributeBackground(WordListHighlighter::aNumber, clYellow);
    const auto before = jal->saveAttributes();
    ed.setText("-- blink\nvar byte x = 1\nforever loop\n  x = x + 1\nend loop\n");
    // Lines count from 0 here and from 1 in the title, so 1 to 3 becomes "Lines:2 - 4". Column 11
    // is the end of "  x = x + 1", which leaves its line break out.
    ed.setSelection(1, 0, 3, 11);

    QString printed, title;
    QList<BgrColor> backgrounds;
    auto &d = EditorPreferencesDialog::dialogs();
    d.PrintEditor = [&](QsciScintilla *scratch, const QString &t, QPrinter &) {
        printed = scratch->text();
        title = t;
        // The backgrounds are noted while the print is under way, since printSelection() has
        // restored them by the time it returns.
        for (const auto &a : jal->Attributes())
            backgrounds << a.Background;
    };
    const QString shown = prefs->sampleEdit->text();
    // SetUp() left a print dialog that cancels, so nothing may be printed and the sample text must
    // stay.
    EXPECT_FALSE(prefs->printSelection(&ed, "blink.jal"));  // print dialog cancelled
    EXPECT_EQ(prefs->sampleEdit->text(), shown);
    EXPECT_TRUE(printed.isEmpty());

    d.printDialog = [](QWidget *, QPrinter &) { return true; };
    EXPECT_TRUE(prefs->printSelection(&ed, "blink.jal"));
    EXPECT_EQ(printed, "var byte x = 1\nforever loop\n  x = x + 1");
    EXPECT_EQ(title, "Part of blink.jal,   Lines:2 - 4");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(backgrounds.isEmpty());
    for (BgrColor c : backgrounds)
        EXPECT_EQ(c, clNone);
    EXPECT_EQ(jal->saveAttributes(), before);
    // Printing a selection also leaves its text on the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text(), printed);
}

TEST(KeystrokeEditor, EditsACopyAndOnlyThatEditorTakesIt)
{
    QsciScintilla ed, other;
    const QList<Keystroke> keys = editorKeystrokes(&ed);
    ASSERT_FALSE(keys.isEmpty());
    // Stays -1 if no command has Ctrl+Z, which the assertion below catches before the row is used
    // as an index.
    int row = -1;
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].Key == (Qt::CTRL | Qt::Key_Z).toCombined())
            row = i;
    ASSERT_GE(row, 0);
    KeystrokeEditor dlg(keys);
    dlg.setKey(row, false, (Qt::CTRL | Qt::SHIFT | Qt::Key_U).toCombined());
    EXPECT_EQ(editorKeystrokes(&ed)[row].Key, (Qt::CTRL | Qt::Key_Z).toCombined());  // a copy
    // The new key reaches this editor only here; until then it was changed in the dialog's own
    // list.
    setEditorKeystrokes(&ed, dlg.keystrokes());
    EXPECT_EQ(editorKeystrokes(&ed)[row].Key, (Qt::CTRL | Qt::SHIFT | Qt::Key_U).toCombined());
    // The same row is the same command in both editors, since both start with the same list; a
    // shared list would show the new key here too.
    EXPECT_EQ(editorKeystrokes(&other)[row].Key, (Qt::CTRL | Qt::Key_Z).toCombined());
    EXPECT_EQ(keystrokeText((Qt::CTRL | Qt::Key_Z).toCombined()), "Ctrl+Z");
}

TEST(PrefsLogic, NumberEditsAndFilters)
{
    // The columns are the text, the tab width and the right edge. A width outside 2 to 8 becomes
    // 2, so "9" gives 2 but is kept as an edge of 9. Text that is no number gives 2 and 80, and
    // blanks around a number are ignored.
    struct C { const char *text; int tab; int edge; } cases[] = {
        {"9", 2, 9}, {"8", 8, 8}, {"2", 2, 2}, {"1", 2, 1}, {"", 2, 80}, {"x", 2, 80}, {" 4 ", 4, 4},
    };
    for (const C &c : cases) {
        EXPECT_EQ(tabWidthFromText(c.text), c.tab) << c.text;
        EXPECT_EQ(rightEdgeFromText(c.text), c.edge) << c.text;
    }
    // A description that already shows its pattern in brackets is kept as it is.
    EXPECT_EQ(qtFileFilter("Exe File (*.exe)|*.exe|All Files (*.*)|*.*"), "Exe File (*.exe);;All Files (*.*)");
    // Without brackets the pattern is added, with spaces in place of the semicolons, as Qt
    // expects.
    EXPECT_EQ(qtFileFilter("Executables|*.exe;*.com"), "Executables (*.exe *.com)");
    EXPECT_EQ(filterExtensions("JAL files (*.jal)|*.jal"), "*.jal");
    EXPECT_EQ(colorGridIndex(clSilver), 7);
    EXPECT_EQ(colorGridIndex(clWhite), 15);
    // -1 tells the caller that the colour has no cell in the grid.
    EXPECT_EQ(colorGridIndex(clNone), -1);
}

// Not a check: shows the dialog for a screenshot when ZORVO_PREFS_SCREENSHOT
// names a page ("editor", "compiler" or "batch").
TEST_F(Prefs, ScreenshotPose)
{
    const QString page = qEnvironmentVariable("ZORVO_PREFS_SCREENSHOT");
    if (page.isEmpty())
        GTEST_SKIP() << "screenshot pose only";
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    const bool batch = page == "batch";
    // "html" is accepted as well and shows the dialog for an HTML document.
    const QString ext = batch ? "bat" : page == "html" ? "htm" : "jal";
    const ItemKind type = batch ? ItemKind::BatchFile : page == "html" ? ItemKind::HtmlSource : ItemKind::JalSource;
    // As a code editor window sets its editor up.
    ed.setTabWidth(2);
    ed.setEdgeColumn(80);
    apply(ed, ext, type);
    open(&ed, ext, type);
    prefs->move(10, 10);
    if (page == "compiler")
        prefs->pages->setCurrentWidget(prefs->compilerPage);
    else if (batch)
        prefs->pages->setCurrentWidget(prefs->batchPage);
    else if (page == "editor")
        selectElement("Command");
    // A missing variable reads as 0, so the pose closes after one millisecond. The timer is the
    // way out of the loop below unless someone closes the window by hand.
    QTimer::singleShot(qEnvironmentVariableIntValue("ZORVO_SCREENSHOT_MS") + 1, prefs.get(), &QDialog::reject);
    while (prefs->isVisible())
        QTest::qWait(50);
}

TEST_F(Prefs, LibraryPathSetWithNoMainProgramIsTheNextProgramsStart)
{
    useFixture("compiler_sets.ini");
    // The fixture does not save this global, so the test keeps it and restores it at the end.
    const QString savedMain = jalMainPath;
    jalMainPath.clear();
    jalDefaultLibPath = "/home/u/old-lib/";
    QsciScintilla ed;
    apply(ed, "jal", ItemKind::JalSource);
    // Taken after the language was applied, because reading the settings may itself set the
    // default path.
    const QString stored = jalDefaultLibPath;

    // Looked at and closed: nothing changes.
    open(&ed, "jal", ItemKind::JalSource);
    prefs->pages->setCurrentWidget(prefs->compilerPage);
    // The compiler page was shown, so its controls are live. Closing it without an edit must not
    // make the path it displays the new default.
    prefs->reject();
    EXPECT_EQ(jalDefaultLibPath, stored);

    // Typed with no main program open: kept for the next one, and stored.
    open(&ed, "jal", ItemKind::JalSource);
    prefs->pages->setCurrentWidget(prefs->compilerPage);
    prefs->jalLibraryPathEdit->setText("/home/u/jallib/");
    prefs->accept();
    EXPECT_EQ(jalLibPath, "/home/u/jallib/");
    // With jalMainPath empty the typed folder becomes both the current path and the default, and
    // it is stored as last_lib_path.
    EXPECT_EQ(jalDefaultLibPath, "/home/u/jallib/");
    EXPECT_EQ(IniFile(iniPath).readString("JAL compiler", "last_lib_path", ""), "/home/u/jallib/");

    // With a main program open the folder is that project's only.
    jalMainPath = dir.path() + "/";
    open(&ed, "jal", ItemKind::JalSource);
    prefs->pages->setCurrentWidget(prefs->compilerPage);
    prefs->jalLibraryPathEdit->setText("/home/u/project-lib/");
    prefs->accept();
    EXPECT_EQ(jalLibPath, "/home/u/project-lib/");
    // The current path follows the edit, but the default keeps the value from the step before, so
    // the next program does not start with this project's folder.
    EXPECT_EQ(jalDefaultLibPath, "/home/u/jallib/");
    // The checks in this test are of the kind that does not end it, so this line is reached even
    // after a failure.
    jalMainPath = savedMain;
}
