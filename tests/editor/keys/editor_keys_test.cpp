// The code editor's own keys: keyboard macros through the key handler, the
// next placeholder (F8), commenting and uncommenting the selected lines,
// Ctrl+Enter on include lines and declarations, and F6.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/code_tree/code_tree_model.h"
#include "editor/document_converters.h"
#include "editor/highlight/highlighter_settings.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/keys/completion.h"
#include "editor/keys/editor_keys.h"
#include "editor/keys/keyboard_macros.h"
#include "editor/window/code_editor_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Fixture for the tests that need a real editor window. Much of what they touch is global
// (language services, converters, dialog hooks, scan state, JAL paths), so it is reset on the way
// in and again on the way out; state that a new test changes outside this set needs its own
// restore.
struct EditorKeys : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    // Guarded pointers, because some tests delete a window themselves inside a loop. Such an entry
    // turns null and TearDown passes over it instead of deleting twice.
    QList<QPointer<CodeEditorWindow>> windows;
    // Set as soon as a test edits highlighter settings, with saved holding the values from before
    // the edit. Null means there is nothing to put back.
    HighlighterSettings *touched = nullptr;
    HighlighterSettings saved;

    // The resets come before installJalEditorServices, so the JAL services are installed into an
    // emptied registry. The main window is registered here too, before a test opens its first
    // editor.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        settingsDir = dir.path() + "/";
        jalMainPath.clear();
        jalLibPath.clear();
        DocumentConverters::reset();
        LanguageServices::reset();
        installJalEditorServices();
        jalScanState() = JalScanState{};
    }
    // Order matters: windows go first, while the main window is still registered. The settings are
    // then written back through touched, which therefore has to outlive the windows, and the main
    // window pointer is cleared before the member it points to is destroyed.
    void TearDown() override
    {
        for (const QPointer<CodeEditorWindow> &w : windows)
            if (w)
                delete w.data();
        if (touched)
            *touched = saved;
        ChildWindow::setMainWindow(nullptr);
        DocumentConverters::reset();
        LanguageServices::reset();
        DialogService::resetTestHooks();
        jalScanState() = JalScanState{};
        jalMainPath.clear();
        jalLibPath.clear();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    // The kind is assigned before openFile so that it is already in place while the file loads.
    // The window is noted in windows first and stays owned by the fixture unless the test deletes
    // it.
    CodeEditorWindow *open(const QString &file, ItemKind kind = ItemKind::None)
    {
        auto *w = new CodeEditorWindow;
        windows << w;
        w->kind = kind;
        w->openFile(file);
        return w;
    }
    // A JAL editor whose language has these macro lines.
    CodeEditorWindow *jalWithMacros(const QString &text, const QStringList &macros)
    {
        writeAll(path("m.jal"), text.toUtf8());
        CodeEditorWindow *w = open(path("m.jal"), ItemKind::JalSource);
        EXPECT_TRUE(w->highlighterData);
        // Only the first call takes the copy. MacroKeysThroughTheKeyHandler calls this once per
        // case, and a later copy would record the macro lines of the earlier case as the state to
        // restore.
        if (!touched) {
            touched = w->highlighterData;
            saved = *touched;
        }
        w->highlighterData->macrosEnabled = true;
        w->highlighterData->Macros = macros;
        return w;
    }
    // Builds the events by hand because the tests need a key, a text and a native scan code that
    // do not have to agree, for example Key_I with the text "@". sendEvent delivers synchronously,
    // so events on the stack are fine.
    static void press(QWidget *target, int key, Qt::KeyboardModifiers mods, const QString &text,
                      quint32 scanCode = 0)
    {
        QKeyEvent down(QEvent::KeyPress, key, mods, scanCode, 0, 0, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, scanCode, 0, 0, text);
        QApplication::sendEvent(target, &up);
    }
};

constexpr auto CtrlAlt = Qt::ControlModifier | Qt::AltModifier;

} // namespace

// ------------------------------------------------------------ keyboard macros

TEST(KeyboardMacroText, PrefixEscapesAndLength)
{
    // A line is the key character, an optional underscore for Shift, a blank, then the text. "AB
    // never" has a second character that is neither, and the blanks around "spaced" are trimmed
    // away.
    const QStringList macros = {"1 one", "A plain", "A_ shifted", "AB never", "B  spaced  "};
    EXPECT_EQ(findKeyboardMacro(macros, 'A', false).value(), "plain");
    EXPECT_EQ(findKeyboardMacro(macros, 'A', true).value(), "shifted");
    EXPECT_EQ(findKeyboardMacro(macros, 'B', false).value(), "spaced");
    EXPECT_FALSE(findKeyboardMacro(macros, 'C', false));
    // The key is matched by case: the lines are for 'A', so 'a' finds nothing.
    EXPECT_FALSE(findKeyboardMacro(macros, 'a', false));
    // An overlong text is cut, not refused: 2000 characters come back as exactly MaxMacroLength.
    EXPECT_EQ(findKeyboardMacro({"Z " + QString(2000, 'x')}, 'Z', false)->size(), MaxMacroLength);

    // Each of the escapes \> \= \< breaks the line and then indents by a running level: two more,
    // the same, or two fewer. With a start of 4, \> gives 6 blanks before "x := 1" and the
    // following \< returns to 4 before "end if". A doubled backslash yields one, and an unknown
    // escape vanishes together with its letter.
    struct C { QString text; int indent; QString lb; QString out; } cases[] = {
        {"if\\>x := 1\\<end if", 4, "\n", "if\n      x := 1\n    end if"},
        {"a\\=b", 2, "\r\n", "a\r\n  b"},
        {"a\\<b", 0, "\n", "a\nb"},           // never below column 1
        {"c:\\\\x", 0, "\n", "c:\\x"},
        {"a\\qb\\", 0, "\n", "ab"},           // unknown escape and a lone backslash
    };
    for (const C &c : cases)
        EXPECT_EQ(expandMacroText(c.text, c.indent, c.lb, '\'').text, c.out) << c.text.toStdString();
    // The placeholder depends on the quote character passed in. With a null QChar the same text
    // has none.
    EXPECT_TRUE(expandMacroText("x := 'v'", 0, "\n", '\'').hasPlaceholder);
    EXPECT_FALSE(expandMacroText("x := 'v'", 0, "\n", QChar()).hasPlaceholder);
}

TEST_F(EditorKeys, MacroKeysThroughTheKeyHandler)
{
    // The C++ literal doubles each backslash, so the B line really reads c:\\x\qy. The first pair
    // becomes one backslash and \q is dropped, which leaves c:\xy.
    const QStringList macros = {"1_ shifted one", "A plain", "A_ shifted", "B c:\\\\x\\qy",
                                "I if\\>x := 1\\<end if", "P x := 'value' + 'other'"};
    struct C {
        const char *name;
        QString text;    // document, LF
        int line, index; // caret
        int key;
        Qt::KeyboardModifiers mods;
        QString eventText;
        bool readOnly;
        QString expected;
        quint32 scanCode = 0;
    } cases[] = {
        {"indent", "    \n", 0, 4, Qt::Key_I, CtrlAlt, "@", false, "    if\n      x := 1\n    end if\n"},
        {"shift", "\n", 0, 0, Qt::Key_A, CtrlAlt | Qt::ShiftModifier, "A", false, "shifted\n"},
        {"no shift", "\n", 0, 0, Qt::Key_A, CtrlAlt, "a", false, "plain\n"},
        {"escapes", "\n", 0, 0, Qt::Key_B, CtrlAlt, "b", false, "c:\\xy\n"},
        {"read-only", "\n", 0, 0, Qt::Key_A, CtrlAlt, "@", true, "\n"},
        // Shift on the digit row reports the sign; the key's place gives the digit.
        {"shift digit", "\n", 0, 0, Qt::Key_Exclam, CtrlAlt | Qt::ShiftModifier, "!", false, "shifted one\n", 10},
    };
    for (const C &c : cases) {
        SCOPED_TRACE(c.name);
        CodeEditorWindow *w = jalWithMacros(c.text, macros);
        w->textEdit->setText(c.text);
        w->textEdit->setReadOnly(c.readOnly);
        w->textEdit->setCursorPosition(c.line, c.index);
        press(w->textEdit, c.key, c.mods, c.eventText, c.scanCode);
        EXPECT_EQ(w->textEdit->text(), c.expected);
        // A read-only text would take no typed letter, so the follow-up key is limited to the
        // writable cases.
        if (!c.readOnly) {
            // The key's text was dropped with the key; the next key types.
            w->textEdit->setCursorPosition(w->textEdit->lines() - 1, 0);
            // The expected texts end in a line break, so the last line is empty and z must land
            // after everything else. A leftover character from the macro key would show up here.
            QTest::keyClick(w->textEdit, Qt::Key_Z);
            EXPECT_EQ(w->textEdit->text(), c.expected + "z");
        }
        delete w;
    }
}

TEST_F(EditorKeys, MacroWithoutLineTypesNormallyAndPlaceholderIsSelected)
{
    CodeEditorWindow *w = jalWithMacros("\n", {"P x := 'value' + 'other'"});
    w->textEdit->setCursorPosition(0, 0);
    QTest::keyClick(w->textEdit, Qt::Key_Q, CtrlAlt);
    const QString afterNoMatch = w->textEdit->text();
    // Only the absence of macro text is checked. What the unmatched key combination itself leaves
    // in the document is not fixed by this test.
    EXPECT_FALSE(afterNoMatch.contains("x :="));

    w->textEdit->setText("\n");
    w->textEdit->setCursorPosition(0, 0);
    press(w->textEdit, Qt::Key_P, CtrlAlt, "p");
    EXPECT_EQ(w->textEdit->text(), "x := 'value' + 'other'\n");
    // The first quoted part is selected with its quotes, ready to be typed over; 'other' is left
    // alone.
    EXPECT_EQ(w->textEdit->selectedText(), "'value'");
    // One undo takes back the whole expansion, so it has to be inserted as a single undo step.
    w->textEdit->undo();
    EXPECT_EQ(w->textEdit->text(), "\n");
}

TEST_F(EditorKeys, MacroLineBreaksFollowTheDocument)
{
    CodeEditorWindow *w = jalWithMacros("\n", {"I if\\>x := 1\\<end if"});
    // The mode decides which line break the macro inserts; setting it does not convert text
    // already there, so the text below is given with CR LF as well. The indent runs 2, 4, 2 across
    // the three lines.
    w->textEdit->setEolMode(QsciScintilla::EolWindows);
    w->textEdit->setText("  \r\n");
    w->textEdit->setCursorPosition(0, 2);
    press(w->textEdit, Qt::Key_I, CtrlAlt, "i");
    EXPECT_EQ(w->textEdit->text(), "  if\r\n    x := 1\r\n  end if\r\n");
}

// ------------------------------------------------------------ placeholders

TEST_F(EditorKeys, F8SelectsTheNextPlaceholder)
{
    writeAll(path("p.jal"), "a 'x' b 'y'\nno quotes\nc 'z' d\nit's\n");
    CodeEditorWindow *w = open(path("p.jal"), ItemKind::JalSource);
    // Columns of the first line: quotes stand at 2, 4, 8 and 10. From caret 0 the search starts at
    // 1 and selects 2 to 5, the end being one past the closing quote. From caret 2 it starts at 3,
    // so the quote at 4 counts as an opening one and pairs with the one at 8, giving 4 to 9.
    struct C { int line, index; int sl, si, el, ei; } cases[] = {
        {0, 0, 0, 2, 0, 5},   // from the character after the caret
        {0, 2, 0, 4, 0, 9},   // the quote under the caret is skipped
        {0, 11, 2, 2, 2, 5},  // on to the next line that holds a pair
    };
    for (const C &c : cases) {
        w->textEdit->setCursorPosition(c.line, c.index);
        QTest::keyClick(w->textEdit, Qt::Key_F8);
        int sl, si, el, ei;
        w->textEdit->getSelection(&sl, &si, &el, &ei);
        EXPECT_EQ(std::vector<int>({sl, si, el, ei}), std::vector<int>({c.sl, c.si, c.el, c.ei}));
    }
    // No second quote: nothing changes.
    w->textEdit->setCursorPosition(3, 0);
    // The pairs further up are not found from here, so the search runs to the end of the text and
    // does not wrap round to the top.
    QTest::keyClick(w->textEdit, Qt::Key_F8);
    EXPECT_FALSE(w->textEdit->hasSelectedText());
    int line, index;
    w->textEdit->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(index, 0);

    // A highlighter that is not the program's own has no placeholder.
    writeAll(path("p.py"), "a 'x'\n");
    CodeEditorWindow *py = open(path("p.py"), ItemKind::PythonSource);
    py->textEdit->setCursorPosition(0, 0);
    QTest::keyClick(py->textEdit, Qt::Key_F8);
    EXPECT_FALSE(py->textEdit->hasSelectedText());
}

// ------------------------------------------------------------ comments

TEST(CommentText, PrefixesAndBreaks)
{
    // The flag says whether the first piece of the text takes part; with false, "a" stays bare and
    // only the lines after the first break get the prefix. The empty piece after a final break
    // gets no prefix, so "b\n" does not grow an extra "#" line.
    EXPECT_EQ(commentOutText("a\nb\n", "#", true, "\n"), "#a\n#b\n");
    EXPECT_EQ(commentOutText("a\nb", "#", false, "\n"), "a\n#b");
    // The prefix is matched without regard to case, and at most one is removed per line: "##b"
    // becomes "#b", which keeps a comment that was there before.
    EXPECT_EQ(uncommentText("REM a\r\nrem b\r\nRem c", "REM ", true, "\r\n"), "a\r\nb\r\nc");
    EXPECT_EQ(uncommentText("#a\n##b\n", "#", true, "\n"), "a\n#b\n");
    EXPECT_EQ(uncommentText("#a", "#", false, "\n"), "#a");
    // These kinds have no line comment; an empty prefix is how that is reported.
    for (ItemKind kind : {ItemKind::AsciiEditor, ItemKind::PicAssembler, ItemKind::None})
        EXPECT_TRUE(commentPrefixForKind(kind).isEmpty());
}

TEST_F(EditorKeys, CommentAndBackGiveAFileBackByteForByte)
{
    // The test relies on this Python library file being installed and stops at the next check if
    // it cannot be read. It serves as a long real text with blank lines and indents.
    const QByteArray original = readAll("/usr/lib/python3.11/textwrap.py");
    ASSERT_FALSE(original.isEmpty());
    QByteArray crlf = original;
    crlf.replace("\n", "\r\n");
    for (const QByteArray &bytes : {original, crlf}) {
        writeAll(path("tw.py"), bytes);
        CodeEditorWindow *w = open(path("tw.py"), ItemKind::PythonSource);
        w->textEdit->selectAll();
        changeIntoComment(w);
        // The last entry is what follows the final line break. It is empty and gets no prefix, so
        // it is left out of the check.
        for (const QString &line : w->editorLines().mid(0, w->editorLines().size() - 1))
            ASSERT_TRUE(line.startsWith('#')) << line.toStdString();
        w->textEdit->selectAll();
        backIntoCode(w);
        // Comparing the saved file rather than the editor text brings the line endings into the
        // check, since opening and saving must together give back LF or CR LF as it was.
        w->saveFile(w->fileName);
        EXPECT_EQ(readAll(path("tw.py")), bytes);
        delete w;
    }
    // The same in an editor that holds CR LF itself.
    QsciScintilla e;
    e.setEolMode(QsciScintilla::EolWindows);
    e.setText(QString::fromUtf8(crlf));
    writeAll(path("c.py"), "x\n");
    CodeEditorWindow *w = open(path("c.py"), ItemKind::PythonSource);
    // The file on disk only supplies a Python editor. Mode and text are then replaced, so that
    // commenting works on a buffer that really contains CR LF, without the load and save steps in
    // between.
    w->textEdit->setEolMode(QsciScintilla::EolWindows);
    w->textEdit->setText(QString::fromUtf8(crlf));
    w->textEdit->selectAll();
    changeIntoComment(w);
    EXPECT_TRUE(w->textEdit->text().startsWith("#\"\"\"Text wrapping"));
    EXPECT_TRUE(w->textEdit->text().contains("\r\n#import re\r\n"));
    w->textEdit->selectAll();
    backIntoCode(w);
    EXPECT_EQ(w->textEdit->text().toUtf8(), crlf);
}

TEST_F(EditorKeys, CommentCasesOfPythonAndBatch)
{
    writeAll(path("two.py"), "a = 1\nb = 2\nc = 3\n");
    CodeEditorWindow *py = open(path("two.py"), ItemKind::PythonSource);
    // The selection ends at column 0 of the third line, so no character of that line is selected
    // and "c = 3" must stay as it is.
    py->textEdit->setSelection(0, 0, 2, 0);
    changeIntoComment(py);
    EXPECT_EQ(py->textEdit->text(), "#a = 1\n#b = 2\nc = 3\n");

    writeAll(path("r.bat"), "rem echo a\nREM echo b\nRem echo c\n");
    CodeEditorWindow *bat = open(path("r.bat"), ItemKind::BatchFile);
    bat->textEdit->selectAll();
    backIntoCode(bat);
    EXPECT_EQ(bat->textEdit->text(), "echo a\necho b\necho c\n");
    // Removing accepted three spellings of the prefix, but adding writes only "REM " in capitals.
    // As above, a selection ending at column 0 leaves the second line out.
    bat->textEdit->setSelection(0, 0, 1, 0);
    changeIntoComment(bat);
    EXPECT_EQ(bat->textEdit->text(), "REM echo a\necho b\necho c\n");
}

// ------------------------------------------------------------ Ctrl+Enter, F6

TEST_F(EditorKeys, CtrlEnterOpensIncludesAndDeclarations)
{
    QDir(dir.path()).mkpath("main");
    QDir(dir.path()).mkpath("lib");
    // Both folders keep their trailing slash, and both hold a lib_x.jal with different content, so
    // the path requested shows which folder was searched first.
    jalMainPath = path("main/");
    jalLibPath = path("lib/");
    writeAll(path("lib/lib_x.jal"), "-- lib\n");
    writeAll(path("main/lib_x.jal"), "-- main\n");
    writeAll(path("main/prog.jal"), "include lib_x ; comment\nfoo_bar = 1\nblinker = 2\n");
    auto marker = std::make_shared<CodeTreeNodeData>();
    jalScanState().jalSymbols.emplace("++" + path("main/prog.jal"), marker);
    // The declaration that Ctrl+Enter on "blinker" should find. Its line number 7 must come back
    // unchanged as the argument of the open request.
    auto decl = std::make_shared<CodeTreeNodeData>();
    decl->path_type = pt_library;
    decl->filename = "lib_x.jal";
    decl->linenr = 7;
    jalScanState().jalSymbols.emplace("blinker", decl);

    CodeEditorWindow *w = open(path("main/prog.jal"), ItemKind::JalSource);
    // The recorded requests are cleared before each press, so the counts below belong to that
    // press alone.
    auto ctrlEnter = [&](int line, int index) {
        main.got.clear();
        main.requestFiles.clear();
        w->textEdit->setCursorPosition(line, index);
        QTest::keyClick(w->textEdit, Qt::Key_Return, Qt::ControlModifier);
    };
    ctrlEnter(0, 10);
    // A fatal check, because last() on an empty list is not allowed.
    ASSERT_EQ(main.count(ccOpenWithOwnKind), 1);
    EXPECT_EQ(main.requestFiles.last(), path("main/lib_x.jal"));
    EXPECT_EQ(w->textEdit->text(0), "include lib_x ; comment\n"); // the key typed nothing

    // With the copy in the main folder gone, the library folder is used. The caret is now on the
    // word "include" itself, which shows that the whole line counts and not just the file name.
    QFile::remove(path("main/lib_x.jal"));
    ctrlEnter(0, 2);
    ASSERT_EQ(main.count(ccOpenWithOwnKind), 1);
    EXPECT_EQ(main.requestFiles.last(), path("lib/lib_x.jal"));

    ctrlEnter(2, 2);
    ASSERT_EQ(main.count(ccOpenWithOwnKind), 1);
    EXPECT_EQ(main.got.back().arg, 7);

    // Earlier messages are dropped so that the list can be compared as a whole. The word is taken
    // with its underscore, and a word without a declaration gives a message in place of an open
    // request.
    DialogService::clearMessages();
    ctrlEnter(1, 2);
    EXPECT_EQ(main.count(ccOpenWithOwnKind), 0);
    EXPECT_EQ(DialogService::messages(), QStringList({"word = \"foo_bar\" not found"}));

    // Unresolvable include: nothing opens.
    QFile::remove(path("lib/lib_x.jal"));
    ctrlEnter(0, 2);
    EXPECT_EQ(main.count(ccOpenWithOwnKind), 0);
}

TEST_F(EditorKeys, F6OpensTheAssemblerAtTheWord)
{
    writeAll(path("prog.jal"), "var byte counter\n");
    writeAll(path("prog.asm"), "; counter\n");
    CodeEditorWindow *w = open(path("prog.jal"), ItemKind::JalSource);
    // Column 11 lies inside "counter", which spans columns 9 to 15; the caret need not be at the
    // start of the word.
    w->textEdit->setCursorPosition(0, 11);
    main.got.clear();
    main.requestFiles.clear();
    QTest::keyClick(w->textEdit, Qt::Key_F6);
    // The open request must come before the search, since the search is meant for the newly opened
    // text. The size is checked fatally before both entries are indexed.
    ASSERT_EQ(main.got.size(), 2u);
    EXPECT_EQ(main.got[0].code, ccOpenWithOwnKind);
    EXPECT_EQ(main.requestFiles[0], path("prog.asm"));
    EXPECT_EQ(main.got[1].code, ccFindText);
    // The word to look for travels in the requesting window's requestText.
    EXPECT_EQ(w->requestText, "counter");
}

// ------------------------------------------------------------ completion

TEST(ShortStrings, FileFormat)
{
    // A line without "=" starts a token and the "=" lines after it are its text, with only the "="
    // taken off, so "=  |" keeps its two blanks. Tokens without text, here "empty" and "x", are
    // dropped, which leaves two entries.
    const QList<ShortString> list =
        parseShortStrings({"before", "=its text", "", "fl", "=forever loop", "=  |", "=end loop",
                           "empty", "x"});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].token, "before");
    EXPECT_EQ(list[1].token, "fl");
    EXPECT_EQ(list[1].lines, QStringList({"forever loop", "  |", "end loop"}));
    // Lookup ignores case but wants the whole token: "f" does not find "fl", and an empty word
    // finds nothing.
    EXPECT_TRUE(findShortString(list, "FL"));
    EXPECT_FALSE(findShortString(list, "f"));
    EXPECT_FALSE(findShortString(list, ""));
}

TEST_F(EditorKeys, ProposalsAndShortStringsFollowTheLanguageSettings)
{
    HighlighterRegistry &registry = highlighterRegistry();
    // Kept so that the registry can be pointed back at the end; TearDown does not do this.
    const QString programDir = registry.programDir();
    registry.setProgramDir(dir.path() + "/");
    writeAll(path("JAL_proposals.txt"), "write_string\nwrite_byte\nread\n");
    writeAll(path("JAL_autoss.txt"), "fl\n=forever loop\n=  |\n=end loop\n");
    writeAll(path("c.jal"), "  wri\n");
    CodeEditorWindow *w = open(path("c.jal"), ItemKind::JalSource);
    // Settings are changed directly here and not through jalWithMacros, so the copy for TearDown
    // has to be taken before the first change.
    touched = w->highlighterData;
    saved = *touched;

    w->highlighterData->proposalsEnabled = true;
    w->highlighterData->autossEnabled = true;
    // The window was opened before the flags were set. This call makes it take them up and load
    // the two files.
    w->applyLanguageSettings(w->fileExt, w->kind);
    EXPECT_EQ(w->proposalsFile, path("JAL_proposals.txt"));
    w->textEdit->setCursorPosition(0, 5);
    QTest::keyClick(w->textEdit, Qt::Key_Space, Qt::ControlModifier);
    // Two words begin with "wri", so a list stays open for a choice.
    EXPECT_TRUE(w->textEdit->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE));
    w->textEdit->SendScintilla(QsciScintillaBase::SCI_AUTOCCOMPLETE);
    // write_byte is inserted although the file names write_string first, so the list is not shown
    // in file order.
    EXPECT_EQ(w->textEdit->text(0), "  write_byte\n");

    w->textEdit->setText("  fl\n");
    w->textEdit->setCursorPosition(0, 4);
    QTest::keyClick(w->textEdit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(w->textEdit->text(), "  forever loop\n    \n  end loop\n");
    int line, index;
    w->textEdit->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 4);

    // Settings cleared: both are off again, Shift+Enter is a line break.
    w->highlighterData->proposalsEnabled = false;
    w->highlighterData->autossEnabled = false;
    // Applying again must also empty what the first call loaded, not merely stop using it.
    w->applyLanguageSettings(w->fileExt, w->kind);
    EXPECT_TRUE(w->proposalsFile.isEmpty());
    EXPECT_TRUE(w->autoCompleteList.isEmpty());
    w->textEdit->setText("fl");
    w->textEdit->setCursorPosition(0, 2);
    QTest::keyClick(w->textEdit, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(w->textEdit->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE));
    registry.setProgramDir(programDir);
}

// ------------------------------------------------------------ undo and redo

// The Edit menu shows Ctrl+Shift+Z for Redo; the text takes it as well as
// Ctrl+Y, in every kind of document.
TEST_F(EditorKeys, RedoKeysRedoTheUndoneTyping)
{
    writeAll(path("r.jal"), "a\n");
    writeAll(path("r.txt"), "a\n");
    struct C { const char *file; ItemKind kind; Qt::Key key; Qt::KeyboardModifiers mods; } cases[] = {
        {"r.jal", ItemKind::JalSource, Qt::Key_Y, Qt::ControlModifier},
        {"r.jal", ItemKind::JalSource, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        {"r.txt", ItemKind::None, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
    };
    // The windows stay open until TearDown. Nothing is saved, so the second case finds r.jal on
    // disk still holding "a".
    for (const C &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + QKeySequence(c.key | c.mods).toString().toStdString());
        CodeEditorWindow *w = open(path(c.file), c.kind);
        w->textEdit->setCursorPosition(0, 1);
        // Both letters form one undo step: the single Ctrl+Z below goes from "abc" straight to
        // "a".
        QTest::keyClicks(w->textEdit, "bc");
        ASSERT_EQ(w->textEdit->text(0).trimmed(), "abc");
        QTest::keyClick(w->textEdit, Qt::Key_Z, Qt::ControlModifier);
        // Fatal, because a redo proves nothing if the undo did not happen.
        ASSERT_EQ(w->textEdit->text(0).trimmed(), "a");
        QTest::keyClick(w->textEdit, c.key, c.mods);
        EXPECT_EQ(w->textEdit->text(0).trimmed(), "abc");
        // Nothing left to redo: the key types nothing.
        QTest::keyClick(w->textEdit, c.key, c.mods);
        EXPECT_EQ(w->textEdit->text(0).trimmed(), "abc");
    }
}
