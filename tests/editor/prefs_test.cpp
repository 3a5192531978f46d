// The editor preferences window: what OK stores and a restart applies, what
// Cancel leaves alone, the compiler sets and the batch page.
#include "editor/highlight/apply_highlighter.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/highlight/syn_qn_syn.h"
#include "editor/prefs/color_grid.h"
#include "editor/prefs/editor_prefs.h"
#include "editor/prefs/editor_prefs_logic.h"
#include "editor/prefs/keystroke_editor.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data_module.h"
#include "tests/common/test_support.h"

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

namespace {

using Sections = std::map<QString, QStringList>;

// Reads an ini file into a map from section name to its lines, so two states of a file compare in
// one check. The order of sections in the file does not count, but the order of lines inside a
// section does. Names in skip are left out whatever their case; callers pass "Editor Settings"
// because closing the window rewrites its bounds there, even on Cancel.
Sections sectionsOf(const QString &path, const QStringList &skip = {})
{
    const IniFile ini(path);
    Sections out;
    for (const QString &s : ini.readSections())
        if (!skip.contains(s, Qt::CaseInsensitive))
            out[s] = ini.readSectionValues(s);
    return out;
}

// Gives each test its own temporary folder that stands for the program folder and holds the
// settings file, the memo files, the notes and the debug log. The path globals that it redirects
// are saved in SetUp and put back in TearDown, since they outlive the fixture object.
struct Prefs : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        iniPath = dir.filePath("zorvo.ini");
        savedExeDir = ExeDir;
        savedLibPath = JalLibPath;
        savedDefaultLib = JalDefaultLibPath;
        savedDebugLog = DebugLogFile;
        // QTemporaryDir::path() has no slash at its end, and the tests compare ExeDir with one, as
        // where the batch folder chooser starts.
        ExeDir = dir.path() + "/";
        DebugLogFile = dir.filePath("debug.log");
        // The library path is a global, so a value set by an earlier test would otherwise show up
        // in this one.
        JalLibPath.clear();
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // The dialog hooks are shared by all windows, not owned by one. Starting from the defaults
        // and then replacing each hook keeps one test's answers out of the next.
        Tform_editor_prefs::ResetDialogs();
        auto &d = Tform_editor_prefs::Dialogs();
        // No real dialog may block a test: every chooser cancels unless a test says otherwise.
        d.OpenFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
        d.SaveFile = d.OpenFile;
        d.ChooseFolder = [](QWidget *, const QString &, const QString &) { return QString(); };
        d.ChooseColor = [](QWidget *, TColor &) { return false; };
        d.ChooseFont = [](QWidget *, QFont &) { return false; };
        // A null action stands for a menu closed without a choice; the cast gives the lambda the
        // return type QAction *.
        d.PopupMenu = [](QMenu *, const QPoint &) { return static_cast<QAction *>(nullptr); };
        d.EditKeystrokes = [](QWidget *, QsciScintilla *) { return false; };
        d.PrintDialog = [](QWidget *, QPrinter &) { return false; };
        d.PrintEditor = [](QsciScintilla *, const QString &, QPrinter &) {};
        // Comes last because the registry and the window take the folder and the settings path
        // prepared above.
        newRun();
    }
    void TearDown() override
    {
        // The window was built on the registry and the settings, so it goes before anything is
        // done to them. ForgetCompilerSettingsRead needs the settings object to be alive still.
        prefs.reset();
        ForgetCompilerSettingsRead(*settings);
        // Tests install hooks that capture their own local variables by reference. Those variables
        // are gone by now, so the hooks must not survive into the next test.
        Tform_editor_prefs::ResetDialogs();
        DialogService::resetTestHooks();
        ExeDir = savedExeDir;
        JalLibPath = savedLibPath;
        JalDefaultLibPath = savedDefaultLib;
        DebugLogFile = savedDebugLog;
    }
    // A fresh program: registry, sets and window reading the same settings file.
    void newRun()
    {
        // The old window must go before the registry and the settings it was given are replaced
        // below.
        prefs.reset();
        // SetUp makes the first call, when there are no settings yet. On later calls the old
        // object is forgotten while it still exists, so the new one starts as not yet read.
        if (settings)
            ForgetCompilerSettingsRead(*settings);
        reg = std::make_unique<THighlighterRegistry>();
        RegisterStandardHighlighters(*reg);
        reg->SetProgramDir(dir.path());
        settings = std::make_unique<CompilerSettings>();
        prefs = std::make_unique<Tform_editor_prefs>(*reg, *settings, iniPath);
        prefs->SetCompilerNotesFile(dir.filePath("zorvo_compiler_notes.txt"));
    }
    // Puts a prepared settings file in place of the current one. Call it before apply() or open(),
    // which read the file. QFile::copy refuses to overwrite, hence the remove, and it carries the
    // source's permissions along, so a read-only fixture would leave a settings file that OK could
    // not write without the setPermissions call.
    void useFixture(const QString &name)
    {
        QFile::remove(iniPath);
        ASSERT_TRUE(QFile::copy(testsupport::fixture("prefs/" + name), iniPath));
        QFile::setPermissions(iniPath, QFile::ReadOwner | QFile::WriteOwner);
    }
    // Applies a language the way an editor window would. The IniFile is opened anew on each call,
    // so it sees what the last OK stored on disk.
    THighlighterApplied apply(QsciScintilla &ed, const QString &ext, int type)
    {
        const IniFile ini(iniPath);
        return ApplyHighlighter(*reg, ini, &ed, ext, type);
    }
    // BeginEdit fills the window for the document before it is shown. The editor may be null, as
    // the tests that need only the pages and no text do.
    void open(QsciScintilla *ed, const QString &ext, int type)
    {
        prefs->BeginEdit(ed, ext, type);
        prefs->show();
    }
    // Selects through the list, so the window reacts as it does to a user's choice. The name must
    // match exactly one entry; a renamed or doubled element fails here rather than colouring the
    // wrong one.
    void selectElement(const QString &name)
    {
        const auto items = prefs->lbElements->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        prefs->lbElements->setCurrentItem(items.first());
    }
    // Sends a real mouse click to the middle of a cell. The button matters: left sets the
    // foreground, right the background.
    void clickGrid(int index, Qt::MouseButton button)
    {
        QTest::mouseClick(prefs->cgColor, button, {}, prefs->cgColor->CellRect(index).center());
    }
    // What the user types: replaces the memo's text as an edit (the memo is then modified).
    static void typeInto(QPlainTextEdit *memo, const QString &text)
    {
        // setPlainText would reset the document's modified flag, while an insertion over the
        // selection leaves it set. OK writes a memo's file when the memo was edited, so the tests
        // depend on this difference.
        memo->selectAll();
        memo->insertPlainText(text);
    }
    QString debugLog() const { return QString::fromUtf8(testsupport::readAll(DebugLogFile)); }

    // Members are destroyed in reverse order, so the folder goes last, and prefs, declared after
    // reg and settings, goes before both even without TearDown.
    QTemporaryDir dir;
    QString iniPath;
    std::unique_ptr<THighlighterRegistry> reg;
    std::unique_ptr<CompilerSettings> settings;
    std::unique_ptr<Tform_editor_prefs> prefs;
    QString savedExeDir, savedLibPath, savedDefaultLib, savedDebugLog;
};

} // namespace

TEST_F(Prefs, OkStoresTheLanguageAndARestartAppliesIt)
{
    QsciScintilla ed;
    // Applying first brings the highlighter into use, so that the window has a language to edit
    // when it opens.
    apply(ed, "jal", 4);
    auto *jal = qobject_cast<TSyn_QN_Syn *>(reg->HighlighterAt(reg->FindEntry("jal", 4)));
    ASSERT_TRUE(jal);
    open(&ed, "jal", 4);
    EXPECT_EQ(prefs->windowTitle(), "(JAL) Editor Preferences");

    selectElement("Command");
    clickGrid(9, Qt::LeftButton);    // red foreground
    clickGrid(11, Qt::RightButton);  // yellow background
    prefs->cb_bold->setChecked(true);
    EXPECT_EQ(jal->Attribute(TSyn_QN_Syn::aCommand).Foreground, clRed);  // at once, before OK
    selectElement("RightMargin");
    // Cell 12 is blue. For the right margin the left button's colour is the one stored, checked
    // below as RMC and, after the restart, as the editor's edge colour.
    clickGrid(12, Qt::LeftButton);
    prefs->cb_tabs_to_spaces->setChecked(true);
    prefs->cb_GutterVisible->setChecked(true);
    prefs->cb_LineNumbers->setChecked(true);
    // A value out of range is not clamped to the nearest bound: 9 ends up as 2, not 8.
    prefs->edit_TabWidth->setText("9");  // outside 2..8
    prefs->edit_RightEdge->setText("72");
    prefs->cb_Proposals->setChecked(true);
    prefs->cb_autoss->setChecked(false);
    prefs->cb_Macros->setChecked(true);
    // Four lines go in and two come out. "bx dropped" and the lone "c" are not kept, "a first"
    // gets a capital, and the rest is sorted, which gives "1_ one" and then "A first".
    typeInto(prefs->Memo_macro, "a first\nbx dropped\n1_ one\nc\n");
    typeInto(prefs->Memo_keywords, "forever\nloop\nzorvoword\n");
    typeInto(prefs->Memo_proposals, "delay_1ms\n");
    prefs->accept();
    EXPECT_EQ(prefs->result(), QDialog::Accepted);
    EXPECT_FALSE(jal->Tag->Loaded);

    const IniFile ini(iniPath);
    // The defaults of 0 in these reads differ from the values expected, so a key that was never
    // written fails the check instead of passing by chance.
    EXPECT_EQ(ini.readInteger("edit_SynJALSyn1", "tabw", 0), 2);
    EXPECT_EQ(ini.readInteger("edit_SynJALSyn1", "rm", 0), 72);
    EXPECT_EQ(ini.readInteger("edit_SynJALSyn1", "RMC", 0), clBlue);
    EXPECT_TRUE(ini.valueExists("Editor Settings", "width"));
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(dir.filePath("JAL_macros.txt"))), "1_ one\nA first\n");
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(dir.filePath("JAL_proposals.txt"))), "delay_1ms\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("JAL_autoss.txt")));  // memo not edited
    // The commands memo was not typed into either, so its file must not appear.
    EXPECT_FALSE(QFile::exists(dir.filePath("JAL_commands.txt")));

    // A restart: new registry, new editor, same settings file and folder.
    newRun();
    // A second editor starts with its own defaults, so whatever it shows after apply() came from
    // the files and not from the first editor.
    QsciScintilla ed2;
    const THighlighterApplied a = apply(ed2, "jal", 4);
    auto *jal2 = qobject_cast<TSyn_QN_Syn *>(a.Highlighter);
    ASSERT_TRUE(jal2);
    const auto &cmd = jal2->Attribute(TSyn_QN_Syn::aCommand);
    EXPECT_EQ(cmd.Foreground, clRed);
    EXPECT_EQ(cmd.Background, clYellow);
    EXPECT_EQ(cmd.Style, fsBold);
    EXPECT_EQ(ed2.tabWidth(), 2);
    EXPECT_EQ(ed2.edgeColumn(), 72);
    EXPECT_EQ(qcolorToTColor(ed2.edgeColor()), clBlue);
    // The counterpart of the ticked cb_tabs_to_spaces: QScintilla expresses it the other way
    // round, so true in the window is false here.
    EXPECT_FALSE(ed2.indentationsUseTabs());
    EXPECT_TRUE(ed2.marginLineNumbers(0));
    EXPECT_TRUE(a.Data->ProposalsEnabled);
    EXPECT_FALSE(a.Data->AutossEnabled);
    EXPECT_TRUE(a.Data->MacrosEnabled);
    EXPECT_EQ(*a.Data->Macros, (QStringList{"1_ one", "A first"}));
    EXPECT_TRUE(jal2->KeyWords().contains("zorvoword"));

    // The dialog shows what was stored, at the bounds it was closed with.
    {
        // The bounds are changed in the file between two uses, in a scope of its own so that this
        // IniFile is gone before the window reads the file. A size of 950 by 720 on opening then
        // shows that they are read at that moment.
        IniFile ini(iniPath);
        ini.writeInteger("Editor Settings", "width", 950);
        ini.writeInteger("Editor Settings", "height", 720);
        ASSERT_TRUE(ini.updateFile());
    }
    open(&ed2, "jal", 4);
    EXPECT_TRUE(prefs->cb_Proposals->isChecked());
    EXPECT_FALSE(prefs->cb_autoss->isChecked());
    EXPECT_TRUE(prefs->cb_Macros->isChecked());
    // The file ends with a line break, but the memo shows two lines and no empty third one.
    EXPECT_EQ(prefs->Memo_macro->toPlainText(), "1_ one\nA first");
    EXPECT_EQ(prefs->edit_TabWidth->text(), "2");
    EXPECT_EQ(prefs->size(), QSize(950, 720));
    // Enter in a number edit does not close the dialog.
    QTest::keyClick(prefs->edit_RightEdge, Qt::Key_Return);
    // In a QDialog, Enter normally presses the default button, which here would store and close in
    // the middle of typing a number.
    EXPECT_TRUE(prefs->isVisible());
    prefs->reject();
}

TEST_F(Prefs, CancelPutsColoursBackAndWritesOnlyTheWindowBounds)
{
    QsciScintilla ed;
    apply(ed, "jal", 4);
    auto *jal = reg->HighlighterAt(reg->FindEntry("jal", 4));
    {
        // Something stored before, so there is a file to keep.
        prefs->BeginEdit(&ed, "jal", 4);
        prefs->show();
        prefs->accept();
    }
    // Applied again after the OK above, so that the snapshots below hold what the stored file
    // gives, and not what the earlier use of the window left in the highlighter.
    apply(ed, "jal", 4);
    // Taken before the window opens, because opening already puts the attributes on a common
    // background. Cancel has to undo that change too, not just the clicks below.
    const auto before = jal->SaveAttributes();
    const TColor tabBefore = jal->Tag->TabColorNormal;
    const Sections fileBefore = sectionsOf(iniPath, {"Editor Settings"});

    Tform_editor_prefs::Dialogs().ChooseColor = [](QWidget *, TColor &c) {
        c = 0x123456;
        return true;
    };
    open(&ed, "jal", 4);
    selectElement("Number");
    clickGrid(4, Qt::LeftButton);
    prefs->cb_italic->setChecked(true);
    // Emits the signals directly, as a click would. The hook above then answers both choosers with
    // the same colour.
    prefs->gb_tab_color_normal->clicked();
    prefs->panel_background->clicked();
    EXPECT_EQ(jal->Tag->TabColorNormal, 0x123456);
    // Shows that the edits did reach the live highlighter. Without this, the equality after Cancel
    // would also hold if nothing had been changed at all.
    EXPECT_NE(jal->SaveAttributes(), before);
    prefs->edit_TabWidth->setText("5");
    typeInto(prefs->Memo_macro, "Z zzz\n");
    prefs->reject();

    EXPECT_EQ(jal->SaveAttributes(), before);
    EXPECT_EQ(jal->Tag->TabColorNormal, tabBefore);
    EXPECT_EQ(sectionsOf(iniPath, {"Editor Settings"}), fileBefore);
    EXPECT_TRUE(IniFile(iniPath).valueExists("Editor Settings", "left"));
    EXPECT_FALSE(QFile::exists(dir.filePath("JAL_macros.txt")));
}

TEST_F(Prefs, OpeningPutsEveryAttributeOnTheSpaceBackground)
{
    QsciScintilla ed;
    apply(ed, "htm", 42);
    auto *html = reg->HighlighterAt(reg->FindEntry("htm", 42));
    open(&ed, "htm", 42);
    EXPECT_TRUE(prefs->SynEdit_setting->text().contains("<html>"));  // a preview even without a sample file
    // The HTML lexer's styles have no "Space": white.
    EXPECT_EQ(prefs->panel_background->color(), clWhite);
    // The same background goes to each attribute, so the preview shows one even surface whatever
    // the highlighter had before.
    for (const auto &a : html->Attributes())
        EXPECT_EQ(a.Background, clWhite) << a.Name.toStdString();
    prefs->reject();

    // A sample file beside the program is shown in place of the built-in text.
    testsupport::writeAll(dir.filePath("edt_samp.htm"), "<p>own sample</p>\n");
    // The sample is looked for when the window opens, so the file has to be written before this
    // call.
    open(&ed, "htm", 42);
    EXPECT_EQ(prefs->SynEdit_setting->text(), "<p>own sample</p>\n");
    prefs->reject();

    QsciScintilla jed;
    apply(jed, "jal", 4);
    auto *jal = reg->HighlighterAt(reg->FindEntry("jal", 4));
    open(&jed, "jal", 4);
    EXPECT_EQ(prefs->panel_background->color(), clGradientActiveCaption);
    // JAL does have a Space element, and its background is the one the other attributes take over.
    for (const auto &a : jal->Attributes())
        EXPECT_EQ(a.Background, clGradientActiveCaption) << a.Name.toStdString();
    prefs->reject();
}

// Selecting an element loads its colours and styles into the grid and the check boxes. Those
// controls also write to the highlighter when they change, so loading them must not count as an
// edit.
TEST_F(Prefs, SelectingAnElementChangesNoColour)
{
    QsciScintilla ed;
    apply(ed, "htm", 42);
    auto *html = reg->HighlighterAt(reg->FindEntry("htm", 42));
    open(&ed, "htm", 42);
    // Taken after opening, unlike in the Cancel test, because the change of backgrounds made by
    // opening is not what this test is about.
    const auto shown = html->SaveAttributes();
    for (int i = 0; i < prefs->lbElements->count(); ++i)
        prefs->lbElements->setCurrentRow(i);
    EXPECT_EQ(html->SaveAttributes(), shown);
    prefs->reject();
}

TEST_F(Prefs, ElementSelectionShowsTheMatchingControls)
{
    QsciScintilla ed;
    apply(ed, "jal", 4);
    open(&ed, "jal", 4);
    // Space has no grid: its background is chosen with panel_background, as it serves the whole
    // text. Gutter below is the opposite case, with the grid but neither that panel nor usable
    // style boxes.
    selectElement("Space");
    EXPECT_FALSE(prefs->cgColor->isVisible());
    EXPECT_TRUE(prefs->panel_background->isVisible());
    selectElement("Reserved Word");
    EXPECT_TRUE(prefs->cgColor->isVisible());
    EXPECT_TRUE(prefs->gb_text_attributes->isVisible());
    EXPECT_TRUE(prefs->cb_bold->isChecked());
    EXPECT_EQ(prefs->cgColor->ForegroundIndex(), 0);   // no colour: index 0
    selectElement("Gutter");
    EXPECT_TRUE(prefs->cgColor->isVisible());
    EXPECT_FALSE(prefs->panel_background->isVisible());
    EXPECT_FALSE(prefs->cb_bold->isEnabled());
    prefs->reject();
}

// One window serves both languages in turn, so a font picked for the first could linger and be
// stored for the second. JAL must end with size 17, while Python keeps its size 10 and the font
// name read before any window was opened.
TEST_F(Prefs, FontChosenForOneLanguageIsNotStoredForAnother)
{
    QsciScintilla jed, ped;
    apply(jed, "jal", 4);
    apply(ped, "py", 27);
    const QString pyFont = CurrentEditorSettings(&ped).FontName;
    Tform_editor_prefs::Dialogs().ChooseFont = [](QWidget *, QFont &f) {
        f.setPointSize(17);
        return true;
    };
    open(&jed, "jal", 4);
    prefs->btn_font->click();
    prefs->accept();
    open(&ped, "py", 27);
    prefs->accept();
    const IniFile ini(iniPath);
    EXPECT_EQ(ini.readInteger("edit_SynJALSyn1", "FS", 0), 17);
    EXPECT_EQ(ini.readInteger("edit_SynPythonSyn1", "FS", 0), 10);
    EXPECT_EQ(ini.readString("edit_SynPythonSyn1", "FN", ""), pyFont);
}

TEST_F(Prefs, PagesShownForTheDocumentType)
{
    // The flags say which pages show. With type 0 the extension decides, whatever its case: "JAL"
    // still gets the compiler page, but not the word lists or the main tab colour. With the same
    // extension "m", types 52 and 61 differ, so the type counts before the extension.
    struct C { int type; const char *ext; bool compiler, batch, words, mainTab; } cases[] = {
        {4, "jal", true, false, true, true},
        {3, "jal", true, false, true, true},
        {0, "JAL", true, false, false, false},
        {6, "bat", false, true, false, false},
        {0, "Bat", false, true, false, false},
        {27, "py", false, false, false, false},
        {51, "x8p", false, false, true, false},
        {52, "m", false, false, true, true},
        {61, "m", false, false, false, true},
    };
    // The same window is reused for each row, so pages hidden for one document have to come back
    // for the next. Going from "Bat" to "py", for example, must hide the batch page again.
    for (const C &c : cases) {
        open(nullptr, c.ext, c.type);
        const QTabWidget *p = prefs->PageControl;
        SCOPED_TRACE(std::to_string(c.type) + " " + c.ext);
        EXPECT_EQ(p->currentWidget(), prefs->TabSheet_editor);
        EXPECT_EQ(p->isTabVisible(p->indexOf(prefs->TabSheet_compiler)), c.compiler);
        EXPECT_EQ(p->isTabVisible(p->indexOf(prefs->TabSheet_batch)), c.batch);
        EXPECT_EQ(p->isTabVisible(p->indexOf(prefs->TabSheet_commands)), c.words);
        EXPECT_EQ(p->isTabVisible(p->indexOf(prefs->TabSheet_keywords)), c.words);
        EXPECT_FALSE(p->isTabVisible(p->indexOf(prefs->TabSheet_constants)));
        // isVisibleTo asks whether the box would show if the window did, so the answer does not
        // hang on the window's own state.
        EXPECT_EQ(prefs->GB_tab_color_main->isVisibleTo(prefs.get()), c.mainTab);
        prefs->reject();
    }
}

TEST_F(Prefs, EditingSetTwoAndOkWritesItsKeys)
{
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    apply(ed, "jal", 4);
    // Applying the JAL language has read the compiler sets. They are numbered from 1, so sets[1]
    // is the first, while the tabs count from 0: tab index 1 is set 2.
    EXPECT_EQ(settings->sets[1].compiler_path, "/opt/jal/jalv2");
    open(&ed, "jal", 4);
    prefs->PageControl->setCurrentWidget(prefs->TabSheet_compiler);
    EXPECT_EQ(prefs->Edit_JAL_path->text(), "/opt/jal/jalv2");
    EXPECT_EQ(prefs->rg_f9->checkedId(), 1);
    EXPECT_EQ(prefs->rg_shift_f9->checkedId(), 2);
    prefs->Tab_compiler_set->setCurrentIndex(1);
    EXPECT_EQ(prefs->Edit_JAL_path->text(), "/opt/jal/jalv2-old");
    prefs->Edit_JAL_path->setText("/opt/jal/jalv2-new");
    prefs->cb_run_programmer->setChecked(true);
    prefs->Edit_uploader_general_exe->setText("/usr/bin/pk2cmd");
    prefs->edit_JAL_libpath->setText("/home/u/jallib/");
    // The button's id is the set's number, so F9 now runs set 2, which is stored below as rg_f9=2.
    prefs->rg_f9->button(2)->setChecked(true);
    prefs->accept();

    EXPECT_EQ(settings->sets[2].compiler_path, "/opt/jal/jalv2-new");
    // This field was not edited. It must survive the trip from the set into the controls and back.
    EXPECT_EQ(settings->sets[2].compiler_switches, "-no-debug -s %L %S");
    EXPECT_EQ(JalLibPath, "/home/u/jallib/");
    const IniFile ini(iniPath);
    EXPECT_EQ(ini.readString("JAL compiler", "compiler_path2", ""), "/opt/jal/jalv2-new");
    EXPECT_TRUE(ini.readBool("JAL compiler", "run_programmer2", false));
    EXPECT_EQ(ini.readString("Uploader", "ug_exe2", ""), "/usr/bin/pk2cmd");
    EXPECT_EQ(ini.readString("JAL compiler", "compiler_path1", ""), "/opt/jal/jalv2");
    EXPECT_EQ(ini.readInteger("JAL compiler", "rg_f9", 0), 2);
    // A key the program does not know has to outlive the rewriting of its section.
    EXPECT_EQ(ini.readString("Uploader", "programmer_note", ""), "kept by hand");
    // The batch section is not this document's: untouched.
    EXPECT_EQ(ini.readString("Batch CodeEditor", "user_key", ""), "stays");

    // Each entry holds the set's number, a slash and the run program. Set 1's program path starts
    // with a slash itself, hence the double one. Set 2 appears because its tab was opened, and
    // write=4 shows that OK writes as far as the last set, not just the edited one.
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
    apply(ed, "jal", 4);
    open(&ed, "jal", 4);
    prefs->PageControl->setCurrentWidget(prefs->TabSheet_compiler);
    prefs->Tab_compiler_set->setCurrentIndex(1);
    prefs->Edit_JAL_path->setText("/tmp/other-jalv2");
    prefs->reject();

    // F9 runs the edited set until the program ends ...
    EXPECT_EQ(settings->sets[2].compiler_path, "/tmp/other-jalv2");
    // ... but the settings file keeps the old one.
    EXPECT_EQ(sectionsOf(iniPath, {"Editor Settings"}),
              [&] {
                  // The original bytes go through the same reader, so the comparison is of
                  // sections and lines, not of spacing. No skip list is used on this side, so the
                  // fixture must not contain an "Editor Settings" section, or the two maps would
                  // differ.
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
    apply(ed, "jal", 4);
    // A copy, not a reference, so it keeps the values from before OK.
    const TCompilerSet set1 = settings->sets[1];
    open(&ed, "jal", 4);
    // True as long as the compiler page has not been shown in this use. It keeps OK from storing
    // controls that were never filled from a set.
    EXPECT_TRUE(prefs->CompilerGuard());
    // Controls hold whatever the last use left; they were never loaded now.
    prefs->Edit_JAL_path->setText("/never/shown");
    prefs->Edit_run_program->setText("/never/run");
    prefs->accept();
    EXPECT_EQ(settings->sets[1], set1);
    const IniFile ini(iniPath);
    EXPECT_EQ(ini.readString("JAL compiler", "compiler_path1", ""), "/opt/jal/jalv2");
    EXPECT_EQ(ini.readString("Uploader", "runp1", ""), "/usr/bin/minicom");
    // No run_prog entry means that no set was taken back from the controls. In the test that does
    // open the page, the entry is there.
    EXPECT_FALSE(debugLog().contains("run_prog="));
}

TEST_F(Prefs, CopyFromSetOffersTheOtherSets)
{
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    apply(ed, "jal", 4);
    open(&ed, "jal", 4);
    prefs->PageControl->setCurrentWidget(prefs->TabSheet_compiler);
    // Tab index 2 is set 3, the one being edited. A set cannot be copied onto itself, so its entry
    // is missing from the enabled ones below.
    prefs->Tab_compiler_set->setCurrentIndex(2);
    QMenu *menu = prefs->CopyFromSetMenu();
    QStringList offered;
    for (QAction *a : menu->actions())
        if (a->isEnabled())
            offered << a->text();
    EXPECT_EQ(offered, (QStringList{"Set 1", "Set 2", "Set 4"}));

    // The menu keeps the disabled entry for set 3, so position 3 is "Set 4".
    Tform_editor_prefs::Dialogs().PopupMenu = [](QMenu *m, const QPoint &) { return m->actions().at(3); };
    prefs->Panel_copy_form_set->click();
    EXPECT_EQ(prefs->Edit_JAL_path->text(), "/usr/local/bin/jalv2");
    EXPECT_EQ(prefs->Edit_uploader_general_exe->text(), "/usr/bin/picprog");
    // Stored into set 3 when the tab is left.
    prefs->Tab_compiler_set->setCurrentIndex(0);
    // The whole set is compared, so a field that the copy or the controls leave out shows up here,
    // and not just the two paths checked above.
    TCompilerSet expected = settings->sets[4];
    EXPECT_EQ(settings->sets[3], expected);
    EXPECT_EQ(prefs->Edit_JAL_path->text(), "/opt/jal/jalv2");
    prefs->reject();
}

TEST_F(Prefs, EditSettingsForAJalDocumentReadsTheSetsFirst)
{
    // No editor applied the JAL language through this registry's loader:
    // OK must still write the sets the file had, not empty ones.
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    {
        // The editor gets its language from another registry, which leaves this window's settings
        // unread. Opening the window therefore has to read the sets itself before OK writes all of
        // them.
        THighlighterRegistry other;
        RegisterStandardHighlighters(other);
        const IniFile ini(iniPath);
        ApplyHighlighter(other, ini, &ed, "jal", 4);
    }
    open(&ed, "jal", 4);
    prefs->accept();
    const IniFile ini(iniPath);
    EXPECT_EQ(ini.readString("JAL compiler", "compiler_path4", ""), "/usr/local/bin/jalv2");
    EXPECT_EQ(ini.readString("Uploader", "ug_pars1", ""), "-P%D -F%F -M");
}

TEST_F(Prefs, BrowseButtonsUseTheirDialogs)
{
    struct Call { QString caption, start, filter; };
    QList<Call> calls;
    QString answer;
    auto &d = Tform_editor_prefs::Dialogs();
    // The hook records how it was called and returns whatever answer holds at that moment.
    // Changing the variable is enough to prepare the next click, and an empty one means the user
    // cancelled.
    d.OpenFile = [&](QWidget *, const QString &c, const QString &s, const QString &f) {
        calls.append({c, s, f});
        return answer;
    };
    d.SaveFile = d.OpenFile;
    d.ChooseFolder = [&](QWidget *, const QString &c, const QString &s) {
        calls.append({c, s, {}});
        return answer;
    };
    // Real folders, because the program checks whether a folder exists before it starts a chooser
    // there.
    QDir(dir.path()).mkpath("lib/jal");
    QDir(dir.path()).mkpath("batches");

    open(nullptr, "jal", 4);
    prefs->PageControl->setCurrentWidget(prefs->TabSheet_compiler);
    // The uploader's button first: the executables filter.
    answer = "/usr/bin/pk2cmd";
    prefs->btn_browse_uploader->click();
    EXPECT_EQ(calls.last().filter, "Executables (*.exe *.com)");
    EXPECT_EQ(prefs->Edit_uploader_general_exe->text(), "/usr/bin/pk2cmd");
    prefs->Edit_JAL_path->setText("/opt/jal/jalv2");
    answer = "/opt/jal/jalv2-2.5";
    prefs->btn_browse_compiler->click();
    EXPECT_EQ(calls.last().filter, "Exe File (*.exe);;All Files (*.*)");
    EXPECT_EQ(calls.last().start, "/opt/jal/jalv2");
    EXPECT_EQ(prefs->Edit_JAL_path->text(), "/opt/jal/jalv2-2.5");
    // After the compiler's button the shared dialog keeps its filter.
    answer.clear();
    prefs->btn_browse_run_program->click();
    EXPECT_EQ(calls.last().filter, "Exe File (*.exe);;All Files (*.*)");
    EXPECT_TRUE(prefs->Edit_run_program->text().isEmpty());  // cancelled
    answer = dir.filePath("lib/jal");
    prefs->btn_browse_libpath->click();
    // The chooser returns the folder without a slash at the end; the window adds it. The global
    // library path follows at once, without waiting for OK.
    EXPECT_EQ(prefs->edit_JAL_libpath->text(), dir.filePath("lib/jal") + "/");
    EXPECT_EQ(JalLibPath, dir.filePath("lib/jal") + "/");
    prefs->reject();

    open(nullptr, "bat", 6);
    prefs->PageControl->setCurrentWidget(prefs->TabSheet_batch);
    prefs->Edit_batch_defdir->setText("missing/");
    answer = dir.filePath("batches");
    prefs->btn_browse_defdir->click();
    EXPECT_EQ(calls.last().start, ExeDir);  // the edit's folder does not exist
    // A path below the program folder is shortened to its relative part. A folder gets a slash at
    // the end, as in "batches/", and the output file below does not.
    EXPECT_EQ(prefs->Edit_batch_defdir->text(), "batches/");
    answer = dir.filePath("batches/out.txt");
    prefs->btn_browse_output->click();
    EXPECT_EQ(calls.last().filter, "Text Files (*.txt);;All Files (*.*)");
    EXPECT_EQ(prefs->edit_batch_output_file->text(), "batches/out.txt");
    prefs->reject();
}

TEST_F(Prefs, RedirectOutputDecidesWhatCanBeChanged)
{
    open(nullptr, "bat", 6);
    prefs->PageControl->setCurrentWidget(prefs->TabSheet_batch);
    // Both boxes are cleared first, redirection before waiting, so the checks start from a known
    // state whatever the settings hold.
    prefs->cb_redirect_output->setChecked(false);
    prefs->cb_batch_wait->setChecked(false);
    EXPECT_TRUE(prefs->cb_batch_wait->isEnabled());
    EXPECT_FALSE(prefs->cb_batch_insert_batch_source->isEnabled());
    EXPECT_FALSE(prefs->gb_batch_new_append->isEnabled());
    EXPECT_FALSE(prefs->gb_output_in_new_window->isEnabled());
    prefs->cb_redirect_output->setChecked(true);
    // Redirected output needs the batch to finish, so turning it on ticks the wait box and locks
    // it; the user cannot combine redirection with not waiting.
    EXPECT_TRUE(prefs->cb_batch_wait->isChecked());
    EXPECT_FALSE(prefs->cb_batch_wait->isEnabled());
    EXPECT_TRUE(prefs->cb_batch_insert_batch_source->isEnabled());
    EXPECT_TRUE(prefs->gb_batch_new_append->isEnabled());
    EXPECT_TRUE(prefs->gb_output_in_new_window->isEnabled());
    prefs->reject();
}

TEST_F(Prefs, BatchPageRoundTrip)
{
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    apply(ed, "bat", 6);
    open(&ed, "bat", 6);
    EXPECT_EQ(prefs->Edit_batch_defdir->text(), "work/");
    EXPECT_FALSE(prefs->cb_redirect_output->isChecked());
    EXPECT_EQ(prefs->rg_batch_new_append->checkedId(), 1);
    EXPECT_EQ(prefs->Spin_timeout->value(), 30);
    prefs->PageControl->setCurrentWidget(prefs->TabSheet_batch);
    prefs->Spin_timeout->setValue(120);
    // This also ticks the wait box, which is why cb_batch_wait is expected to be true after the
    // restart although no step here sets it.
    prefs->cb_redirect_output->setChecked(true);
    prefs->rg_output_in_new_window->button(0)->setChecked(true);
    prefs->accept();
    EXPECT_EQ(settings->batch.Spin_timeout, 120);

    newRun();
    QsciScintilla ed2;
    // Applying the batch language is what reads the batch settings in the new run; the fresh
    // settings object starts without them.
    apply(ed2, "bat", 6);
    EXPECT_EQ(settings->batch.Spin_timeout, 120);
    EXPECT_TRUE(settings->batch.cb_redirect_output);
    EXPECT_TRUE(settings->batch.cb_batch_wait);
    EXPECT_EQ(settings->batch.rg_output_in_new_window, 0);
    EXPECT_EQ(settings->batch.rg_batch_new_append, 1);
    EXPECT_EQ(IniFile(iniPath).readString("Batch CodeEditor", "user_key", ""), "stays");
    // JAL sets were not this document's: the section is as it was.
    EXPECT_EQ(IniFile(iniPath).readString("JAL compiler", "compiler_path2", ""), "/opt/jal/jalv2-old");
}

TEST_F(Prefs, CompilerNotesAreSavedWhenModifiedEvenOnCancel)
{
    testsupport::writeAll(dir.filePath("zorvo_compiler_notes.txt"), "old note\n");
    open(nullptr, "jal", 4);
    EXPECT_EQ(prefs->Memo_compiler_notes->toPlainText(), "old note");
    typeInto(prefs->Memo_compiler_notes, "pk2cmd needs the udev rule");
    prefs->reject();
    // The typed text has no line break at its end, but the file gets one, and the old note is
    // replaced rather than extended.
    EXPECT_EQ(testsupport::readAll(dir.filePath("zorvo_compiler_notes.txt")), "pk2cmd needs the udev rule\n");
}

TEST_F(Prefs, KeystrokeEditorOpensOnlyForThePassword)
{
    int opened = 0;
    Tform_editor_prefs::Dialogs().EditKeystrokes = [&](QWidget *, QsciScintilla *) {
        ++opened;
        return true;
    };
    open(nullptr, "jal", 4);
    // Three near misses: another case, nothing at all, and a trailing space. The input is compared
    // exactly, without trimming or folding.
    for (const char *typed : {"VUQ", "", "vuq "}) {
        DialogService::queueInput(typed);
        prefs->btn_keystrokes->click();
    }
    // Nothing is queued for this click, so the input box returns as if cancelled.
    prefs->btn_keystrokes->click();  // cancelled
    EXPECT_EQ(opened, 0);
    for (const ShownDialog &d : DialogService::shown())
        EXPECT_NE(d.kind, ShownDialog::Message) << d.text.toStdString();  // a wrong one says nothing
    DialogService::queueInput("vuq");
    prefs->btn_keystrokes->click();
    EXPECT_EQ(opened, 1);
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_EQ(DialogService::shown().back().caption, "Edit KeyStrokes");
    EXPECT_EQ(DialogService::shown().back().text, "Password");
    EXPECT_TRUE(DialogService::shown().back().password);
    prefs->reject();

    // The password is a setting; the default only stands in for a missing key,
    // and closing the dialog keeps it.
    {
        // Written before the window opens again. From then on the default no longer works, so of
        // the two entries below just the second opens the editor and the count goes from 1 to 2.
        IniFile ini(iniPath);
        ini.writeString("Editor Settings", "keystroke_password", "s3cret");
        ini.updateFile();
    }
    open(nullptr, "jal", 4);
    DialogService::queueInput("vuq");
    prefs->btn_keystrokes->click();
    DialogService::queueInput("s3cret");
    prefs->btn_keystrokes->click();
    EXPECT_EQ(opened, 2);
    prefs->reject();
    EXPECT_EQ(IniFile(iniPath).readString("Editor Settings", "keystroke_password", ""), "s3cret");
}

TEST_F(Prefs, PrintSelectionPrintsTheSelectedLinesWithoutBackgrounds)
{
    QsciScintilla ed;
    apply(ed, "jal", 4);
    auto *jal = reg->HighlighterAt(reg->FindEntry("jal", 4));
    // Gives one attribute a background that printing has to remove and then restore; otherwise the
    // comparison with before would prove little.
    jal->SetAttributeBackground(TSyn_QN_Syn::aNumber, clYellow);
    const auto before = jal->SaveAttributes();
    ed.setText("-- blink\nvar byte x = 1\nforever loop\n  x = x + 1\nend loop\n");
    ed.setSelection(1, 0, 3, 11);

    QString printed, title;
    QList<TColor> backgrounds;
    auto &d = Tform_editor_prefs::Dialogs();
    // The backgrounds are recorded inside the hook because they are cleared just for the duration
    // of printing; after PrintSelection returns they are back.
    d.PrintEditor = [&](QsciScintilla *scratch, const QString &t, QPrinter &) {
        printed = scratch->text();
        title = t;
        for (const auto &a : jal->Attributes())
            backgrounds << a.Background;
    };
    const QString shown = prefs->SynEdit_setting->text();
    // Cancelling the print dialog must return false before the editor's print hook is reached, and
    // leave the sample text in the window as it was.
    EXPECT_FALSE(prefs->PrintSelection(&ed, "blink.jal"));  // print dialog cancelled
    EXPECT_EQ(prefs->SynEdit_setting->text(), shown);
    EXPECT_TRUE(printed.isEmpty());

    d.PrintDialog = [](QWidget *, QPrinter &) { return true; };
    EXPECT_TRUE(prefs->PrintSelection(&ed, "blink.jal"));
    EXPECT_EQ(printed, "var byte x = 1\nforever loop\n  x = x + 1");
    EXPECT_EQ(title, "Part of blink.jal,   Lines:2 - 4");
    ASSERT_FALSE(backgrounds.isEmpty());
    for (TColor c : backgrounds)
        EXPECT_EQ(c, clNone);
    EXPECT_EQ(jal->SaveAttributes(), before);
    // The selected text passes through the clipboard and stays there after printing.
    EXPECT_EQ(QApplication::clipboard()->text(), printed);
}

TEST(KeystrokeEditor, EditsACopyAndOnlyThatEditorTakesIt)
{
    QsciScintilla ed, other;
    const QList<TKeystroke> keys = EditorKeystrokes(&ed);
    ASSERT_FALSE(keys.isEmpty());
    // The row is searched for by its key, so the test does not depend on the order of QScintilla's
    // commands. The assertion below stops the test if Ctrl+Z is not bound.
    int row = -1;
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].Key == (Qt::CTRL | Qt::Key_Z).toCombined())
            row = i;
    ASSERT_GE(row, 0);
    TKeystrokeEditor dlg(keys);
    dlg.SetKey(row, false, (Qt::CTRL | Qt::SHIFT | Qt::Key_U).toCombined());
    EXPECT_EQ(EditorKeystrokes(&ed)[row].Key, (Qt::CTRL | Qt::Key_Z).toCombined());  // a copy
    // Until this call the edited list lives in the dialog alone. It is then given to one editor,
    // and the other keeps its own Ctrl+Z.
    SetEditorKeystrokes(&ed, dlg.Keystrokes());
    EXPECT_EQ(EditorKeystrokes(&ed)[row].Key, (Qt::CTRL | Qt::SHIFT | Qt::Key_U).toCombined());
    EXPECT_EQ(EditorKeystrokes(&other)[row].Key, (Qt::CTRL | Qt::Key_Z).toCombined());
    EXPECT_EQ(KeystrokeText((Qt::CTRL | Qt::Key_Z).toCombined()), "Ctrl+Z");
}

TEST(PrefsLogic, NumberEditsAndFilters)
{
    // The two edits fall back differently. The tab width accepts 2 to 8 and otherwise becomes 2,
    // so "1" gives 2. The right edge takes "1" as it is and uses 80 for text that is no number,
    // such as "x" or nothing. Spaces around the digits are ignored by both.
    struct C { const char *text; int tab; int edge; } cases[] = {
        {"9", 2, 9}, {"8", 8, 8}, {"2", 2, 2}, {"1", 2, 1}, {"", 2, 80}, {"x", 2, 80}, {" 4 ", 4, 4},
    };
    for (const C &c : cases) {
        EXPECT_EQ(TabWidthFromText(c.text), c.tab) << c.text;
        EXPECT_EQ(RightEdgeFromText(c.text), c.edge) << c.text;
    }
    EXPECT_EQ(QtFileFilter("Exe File (*.exe)|*.exe|All Files (*.*)|*.*"), "Exe File (*.exe);;All Files (*.*)");
    // A name without its own pattern gets one in brackets, with the semicolons turned into the
    // spaces Qt expects. In the line above, the name already shows its pattern and is kept as it
    // stands.
    EXPECT_EQ(QtFileFilter("Executables|*.exe;*.com"), "Executables (*.exe *.com)");
    EXPECT_EQ(FilterExtensions("JAL files (*.jal)|*.jal"), "*.jal");
    EXPECT_EQ(ColorGridIndex(clSilver), 7);
    EXPECT_EQ(ColorGridIndex(clWhite), 15);
    // No colour has no cell here and gives -1, whereas the grid in the window reports index 0 for
    // it.
    EXPECT_EQ(ColorGridIndex(clNone), -1);
}

// Not a check: shows the dialog for a screenshot when ZORVO_PREFS_SCREENSHOT
// names a page ("editor", "compiler" or "batch").
TEST_F(Prefs, ScreenshotPose)
{
    // Besides the names given above, "html" is accepted and opens the window on an HTML document.
    // Another value that is not empty opens it for JAL on the first page.
    const QString page = qEnvironmentVariable("ZORVO_PREFS_SCREENSHOT");
    if (page.isEmpty())
        GTEST_SKIP() << "screenshot pose only";
    useFixture("compiler_sets.ini");
    QsciScintilla ed;
    const bool batch = page == "batch";
    const QString ext = batch ? "bat" : page == "html" ? "htm" : "jal";
    const int type = batch ? 6 : page == "html" ? 42 : 4;
    // As a code editor window sets its editor up.
    ed.setTabWidth(2);
    ed.setEdgeColumn(80);
    apply(ed, ext, type);
    open(&ed, ext, type);
    prefs->move(10, 10);
    if (page == "compiler")
        prefs->PageControl->setCurrentWidget(prefs->TabSheet_compiler);
    else if (batch)
        prefs->PageControl->setCurrentWidget(prefs->TabSheet_batch);
    else if (page == "editor")
        selectElement("Command");
    // The timer closes the window, so the loop below ends without a user. If the variable is not
    // set it reads as 0 and the window closes after about 1 ms. Passing the window as context
    // drops the call if the window is destroyed first.
    QTimer::singleShot(qEnvironmentVariableIntValue("ZORVO_SCREENSHOT_MS") + 1, prefs.get(), &QDialog::reject);
    // qWait keeps the event loop running; without it the window would not be painted and the timer
    // would not fire.
    while (prefs->isVisible())
        QTest::qWait(50);
}
