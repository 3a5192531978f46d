// The code editor window: opening by kind with the load conversions, saving
// with a ".bak" copy and the save conversions, byte-exact round trips, Save
// As, read-only files, the project file of a main program, the code-tree
// panel and the window-state keys.
#include <QClipboard>
#include <QGuiApplication>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QKeyEvent>
#include <QMap>
#include <QMdiArea>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"
#include "tests/editor/window/code_editor_window_fixture.h"
#include "editor/document_converters.h"
#include "editor/highlight/word_list_highlighter.h"
#include "editor/prefs/document_printing.h"
#include "editor/project_file.h"
#include "editor/window/status_panels.h"
#include "editor/window/editor_document.h"
#include "editor/window/editor_status_bar.h"
#include "editor/window/code_editor_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/macros/macro_expander.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;
using editortest::FakeMain;

namespace {

// Adds nothing to the fixture and just gives the tests below a suite name, so each of them starts
// with its own folder, cleared language paths and a fresh FakeMain.
struct EditorWindow : editortest::CodeEditorWindowFixture {};

// Styles are filled in lazily, so the whole document is coloured first (from 0 to -1, its end) and
// the style is read afterwards. The position is a byte offset in the document, not a line and
// column.
int editorStyleAt(QsciScintilla *ed, int pos)
{
    ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, long(-1));
    return int(ed->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)pos));
}

} // namespace

// ------------------------------------------------------------------ opening

TEST_F(EditorWindow, KindFromExtensionAndCaptions)
{
    // The files are opened with kind None, so the kind compared here must have come from the
    // extension during loading; an unknown ending such as .zzq stays None. SetUp has cleared
    // jalMainPath, which is why x.jal counts as lying on another path.
    struct C { QString name; ItemKind kind; QString captionStart; } cases[] = {
        {"x.jal", ItemKind::JalSource, "(JAL)  x.jal   (other-path)"},
        {"x.txt", ItemKind::AsciiEditor, ""},
        {"x.py", ItemKind::PythonSource, "(Python)  x.py   "},
        {"x.m", ItemKind::MatLabSource, "(MatLab)  x.m   "},
        {"x.zzq", ItemKind::None, "(?)  "},
    };
    for (const C &c : cases) {
        writeAll(path(c.name), "a\n");
        CodeEditorWindow *w = open(path(c.name));
        EXPECT_EQ(w->kind, c.kind) << c.name.toStdString();
        EXPECT_TRUE(w->windowTitle().startsWith(c.captionStart)) << w->windowTitle().toStdString();
        EXPECT_EQ(w->childType, ctCodeEditor);
    }
    // Now the main path is the folder of the file and the main flag is set, and the caption
    // changes in both places: "(main JAL)" in front and "(main-path)" behind.
    jalMainPath = dir.path() + "/";
    writeAll(path("m.jal"), "a\n");
    EXPECT_TRUE(open(path("m.jal"), ItemKind::JalMain, true)->windowTitle().startsWith("(main JAL)  m.jal   (main-path)"));
}

TEST_F(EditorWindow, JalFileIsShownColouredAndInMacroForm)
{
    // Stored expanded: the macro line kept as a comment with the code made for it.
    const QStringList macroForm = {"var byte x -- counter", "<mac> write_string \"hi\"", "x = 1"};
    QStringList stored = macroForm;
    // expandMacros rewrites the list in place, hence the copy. The check after it makes sure that
    // the two forms differ, since otherwise the comparisons below could not tell the views apart.
    expandMacros(stored, path("c.jal"), false);
    ASSERT_NE(macroForm, stored);
    writeAll(path("c.jal"), stored.join("\n").toUtf8() + "\n");

    CodeEditorWindow *w = open(path("c.jal"));
    EXPECT_EQ(w->editorLines(), macroForm);
    EXPECT_FALSE(w->ExpandedView);
    // Turning the stored text into macro form while loading must not count as an edit.
    EXPECT_FALSE(w->isModified());
    ASSERT_NE(w->textEdit->lexer(), nullptr);
    // In "var byte x -- counter" offset 9 is the x and offset 14 the c of "counter", behind the
    // two dashes, so one position must be an identifier and the other a comment.
    EXPECT_EQ(editorStyleAt(w->textEdit, 14), WordListHighlighter::aComment);
    EXPECT_EQ(editorStyleAt(w->textEdit, 9), WordListHighlighter::aIdentifier);
    EXPECT_EQ(w->editorStatusBar->panelText(5), "Macro");

    // The expanded view shows the file as stored, and back.
    w->toggleExpandedView();
    EXPECT_TRUE(w->ExpandedView);
    EXPECT_EQ(w->editorLines(), stored);
    EXPECT_EQ(w->editorStatusBar->panelText(5), "Expanded");
    w->toggleExpandedView();
    EXPECT_EQ(w->editorLines(), macroForm);
    // Saving the macro form writes it expanded again, unchanged.
    EXPECT_EQ(readAll(path("c.jal")), stored.join("\n").toUtf8() + "\n");
}

TEST_F(EditorWindow, AnEditInTheExpandedViewIsNeverDroppedUnasked)
{
    const QStringList macroForm = {"var byte x", "<mac> write_string \"hi\"", "x = 1"};
    QStringList stored = macroForm;
    expandMacros(stored, path("e.jal"), false);
    const int generated = 2; // the first line the call made
    ASSERT_GT(stored.size(), generated + 1);
    ASSERT_FALSE(stored[generated].startsWith(";;;;;"));

    // Both answers start from the same stored file, which is written anew in each round because
    // the round before has changed it.
    for (const int answer : {int(mrYes), int(mrNo)}) {
        writeAll(path("e.jal"), stored.join("\n").toUtf8() + "\n");
        CodeEditorWindow *w = open(path("e.jal"));
        // Macro view to the expanded view: the text as stored; the user edits
        // a generated line there.
        w->toggleExpandedView();
        ASSERT_TRUE(w->ExpandedView);
        w->textEdit->setCursorPosition(generated, 0);
        // A line is put in front of the first generated one, so the block no longer equals what
        // the macro would produce and going back to the macro view would lose it.
        w->textEdit->insert("-- my fix\n");
        const QString editedLine = "-- my fix";

        // Back to the macro view: the user is asked.
        DialogService::clearMessages();
        // The answer has to be queued before the toggle, which asks its question before it
        // returns.
        DialogService::queueAnswer(answer);
        w->toggleExpandedView();
        EXPECT_FALSE(w->ExpandedView);
        ASSERT_FALSE(DialogService::shown().empty());
        EXPECT_TRUE(DialogService::shown().back().text.contains("write_string")) << answer;
        // The choice is saved like an edit, at the latest when the window closes.
        EXPECT_TRUE(w->isModified()) << answer;
        // closeQuery saves the modified text but leaves the window alive, so the file can be
        // compared here and the same window used further below.
        ASSERT_TRUE(w->closeQuery());
        // One comparison serves both answers: after Yes the edited line must be on disk, after No
        // it must be gone.
        EXPECT_EQ(readAll(path("e.jal")).contains(editedLine.toUtf8()), answer == mrYes);
        if (answer == mrYes) {
            // Kept as plain lines, the call line a comment; saving and the
            // expanded view keep the edit.
            EXPECT_TRUE(w->editorLines().contains(editedLine));
            EXPECT_TRUE(w->editorLines().contains("-- <mac> write_string \"hi\""));
            w->toggleExpandedView();
            EXPECT_TRUE(w->editorLines().contains(editedLine));
            EXPECT_TRUE(readAll(path("e.jal")).contains(editedLine.toUtf8()));
            w->toggleExpandedView();
            EXPECT_TRUE(w->editorLines().contains(editedLine));
        } else {
            // Generated again, as the user chose.
            EXPECT_EQ(w->editorLines(), macroForm);
        }
        // Once saved, opening the file again asks nothing more.
        DialogService::clearMessages();
        // The window is deleted at once so that the next one loads from disk alone; the fixture's
        // list just sees a null pointer in its place.
        delete w;
        CodeEditorWindow *again = open(path("e.jal"));
        EXPECT_EQ(again->editorLines().contains(editedLine), answer == mrYes);
        EXPECT_TRUE(DialogService::shown().empty()) << answer;
        delete again;
    }
}

// ------------------------------------------------------------------ saving

TEST_F(EditorWindow, SavingTwiceKeepsTheFirstSavedTextInBak)
{
    // The two names take different ways through a save: JAL text is written from converted lines,
    // plain text from the editor's buffer.
    for (const QString name : {"x.jal", "x.txt"}) {
        writeAll(path(name), "original\n");
        CodeEditorWindow *w = open(path(name));
        type(w, "first ");
        // The first save goes through the menu command and the second calls saveFile directly. The
        // backup stays one save behind: after "first original" it holds "original", after "second
        // first original" it holds "first original".
        sendChildCommand(w, ccSave, 0, &main);
        EXPECT_EQ(readAll(path(name)), "first original\n");
        EXPECT_EQ(readAll(path(name + ".bak")), "original\n");
        type(w, "second ");
        w->saveFile(w->fileName);
        EXPECT_EQ(readAll(path(name)), "second first original\n");
        EXPECT_EQ(readAll(path(name + ".bak")), "first original\n") << name.toStdString();
        EXPECT_FALSE(w->isModified());
    }
}

TEST_F(EditorWindow, SavingAnUnchangedDocumentWritesNothingAndKeepsTheBak)
{
    for (const QString name : {"y.jal", "y.txt"}) {
        writeAll(path(name), "earlier\n");
        // The JAL file is opened as a main program and the text file as an ordinary document, so
        // the rule is checked for both.
        CodeEditorWindow *w = open(path(name), name.endsWith("jal") ? ItemKind::JalMain : ItemKind::None, name.endsWith("jal"));
        type(w, "now ");
        w->saveFile(w->fileName);
        ASSERT_EQ(readAll(path(name + ".bak")), "earlier\n");
        // Saves before a compile, a log-line jump, F5 and the menu's Save.
        w->saveFile(w->fileName);
        sendChildCommand(w, ccSave, 0, &main);
        // Had one of the repeated saves written the file, the backup would now hold "now earlier"
        // and the earlier text would be lost.
        EXPECT_EQ(readAll(path(name + ".bak")), "earlier\n") << name.toStdString();
        EXPECT_EQ(readAll(path(name)), "now earlier\n");
        QFile::remove(path(name + ".bak"));
    }
}

TEST_F(EditorWindow, FilesThatShareTheirBaseNameKeepABackupEach)
{
    // Plain text from the editor's buffer, JAL and Python through their
    // lines, and a file that is itself named ".bak".
    const QStringList names = {"led.c", "led.h", "led.jal", "led.py", "led.bak"};
    // The backup name is the full file name plus ".bak": led.c goes to led.c.bak and led.bak to
    // led.bak.bak. If the extension were replaced instead, the backups of all five files would
    // fall on led.bak, which is itself a document here.
    for (const QString &name : names)
        writeAll(path(name), name.toUtf8() + " as it was\n");
    for (const QString &name : names) {
        CodeEditorWindow *w = open(path(name));
        type(w, "edited ");
        sendChildCommand(w, ccSave, 0, &main);
        EXPECT_FALSE(w->isModified()) << name.toStdString();
    }
    // Compared in a second loop, after the last save, so that a backup overwritten by a later file
    // would show.
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(readAll(path(name)), "edited " + name.toUtf8() + " as it was\n");
        EXPECT_EQ(readAll(path(name + ".bak")), name.toUtf8() + " as it was\n");
    }
}

TEST_F(EditorWindow, AJalFileStoredInMacroFormKeepsThatFormInTheBackupWhenSavedExpanded)
{
    // Written by hand or by another tool: the macro line is not expanded.
    const QByteArray macroForm = "var byte x\n<mac> write_string \"hi\"\nx = 1\n";
    QStringList expanded = QString::fromUtf8(macroForm).split('\n');
    // Splitting text that ends with a line end leaves an empty last entry: three lines give four
    // entries. It is dropped before the expansion, and the final line end is put back when the
    // lines are joined.
    expanded.removeLast();
    expandMacros(expanded, path("m.jal"), false);
    const QByteArray expandedBytes = expanded.join('\n').toUtf8() + "\n";
    ASSERT_NE(expandedBytes, macroForm);
    // The second round starts with an unrelated backup, which the save must replace by the macro
    // form just read.
    for (const bool olderBackup : {false, true}) {
        SCOPED_TRACE(olderBackup ? "over an older backup" : "no backup yet");
        writeAll(path("m.jal"), macroForm);
        QFile::remove(path("m.jal.bak"));
        if (olderBackup)
            writeAll(path("m.jal.bak"), "older\n");
        CodeEditorWindow *w = open(path("m.jal"));
        ASSERT_FALSE(w->isModified());
        // The window is not modified, yet this save must write, because the expanded text differs
        // from the bytes on disk. What counts is the comparison with the file, not just the
        // modified flag.
        sendChildCommand(w, ccSave, 0, &main);
        EXPECT_EQ(readAll(path("m.jal")), expandedBytes);
        EXPECT_EQ(readAll(path("m.jal.bak")), macroForm);
        // Saved again unchanged: the bytes are the same, nothing is written.
        sendChildCommand(w, ccSave, 0, &main);
        w->saveFile(w->fileName);
        // A second write would have moved the expanded bytes into the backup and lost the
        // hand-written form.
        EXPECT_EQ(readAll(path("m.jal.bak")), macroForm);
        delete w;
    }
}

TEST_F(EditorWindow, AReformattedCompilerListingIsReadOnly)
{
    // A user's own ".asm" file that happens to name datahi_set.
    const QByteArray mine = "; mine\nl_start\n  datahi_set x\n  movlw 1 ; c(1)\n  goto l_start\nv_x equ 0x20\nend\n";
    writeAll(path("own.asm"), mine);
    CodeEditorWindow *w = open(path("own.asm"));
    EXPECT_TRUE(w->textEdit->isReadOnly());
    // The modified flag is forced on so that the save cannot be skipped as unchanged; it has to
    // stop because the text is read-only.
    w->textEdit->setModified(true);
    w->saveFile(w->fileName);
    EXPECT_EQ(readAll(path("own.asm")), mine);
    // Without datahi_set the file is shown as it is and stays editable.
    writeAll(path("plain.asm"), "movlw 1\n");
    EXPECT_FALSE(open(path("plain.asm"))->textEdit->isReadOnly());
}

TEST_F(EditorWindow, UnmodifiedDocumentsRoundTripByteForByte)
{
    // Windows-1252 with CRLF (é, the euro sign and a curly quote), no final line end, a BOM file, CR only.
    const QByteArray cp1252 = "-- caf\xE9 \x80 \x93\r\nvar byte x\r\n\r\nx = 1\r\n";
    const QByteArray noFinal = "a\r\nb";
    const QByteArray bom = "\xEF\xBB\xBFpi = 3\nprint(pi)\n";
    const QByteArray cr = "one\rtwo\r";
    // The same Windows-1252 bytes run once as JAL and once as plain text, since the two are saved
    // in different ways. The other cases vary the line ends and the byte-order mark.
    struct C { QString name; QByteArray bytes; } cases[] = {
        {"w.jal", cp1252}, {"w2.jal", noFinal}, {"w3.txt", cp1252}, {"b.py", bom}, {"r.jal", cr}, {"e.jal", ""},
    };
    for (const C &c : cases) {
        writeAll(path(c.name), c.bytes);
        CodeEditorWindow *w = open(path(c.name));
        w->saveFile(w->fileName); // unmodified: the same bytes, nothing written
        EXPECT_EQ(readAll(path(c.name)), c.bytes) << c.name.toStdString();
        // A modification keeps the encoding and the line ends.
        type(w, "Z");
        w->saveFile(w->fileName);
        QByteArray expected = c.bytes;
        expected.insert(c.bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0, "Z");
        if (c.bytes.isEmpty())
            expected = "Z";
        EXPECT_EQ(readAll(path(c.name)), expected) << c.name.toStdString();
    }
}

TEST_F(EditorWindow, TwentyMegabyteWindowsFileWithCrLfSavesBackByteForByte)
{
    // Lines of C with every Windows-1252 byte from 0x80 up, CRLF line ends.
    QByteArray line = "/* caf\xE9 \x80 \x93quoted\x94 */ int value_0 = 42; // ";
    QByteArray bytes;
    // The loop stops after the line that crosses the limit, so the text runs over by less than one
    // line; the extra 256 bytes cover that without growing the array again.
    bytes.reserve(20 * 1024 * 1024 + 256);
    for (int i = 0; bytes.size() < 20 * 1024 * 1024; ++i) {
        bytes += line;
        // The last character runs from 0x80 (i = 0) to 0xFF (i = 127) and starts over at i = 128.
        // Some of these bytes, such as 0x81, have no character in Windows-1252 and still have to
        // come back.
        bytes += char(0x80 + i % 128);
        bytes += "\r\n";
    }
    writeAll(path("big.c"), bytes);
    CodeEditorWindow *w = open(path("big.c"));
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(w->textEdit->lines(), bytes.count('\n') + 1); // the empty line after the last line end

    ASSERT_TRUE(w->saveAs(path("copy.c")));
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both arrays of 20 MB when
    // they differ.
    EXPECT_TRUE(readAll(path("copy.c")) == bytes);
    type(w, "Z");
    // After saveAs the window belongs to copy.c, so the edit goes there and big.c keeps its bytes.
    w->saveFile(w->fileName);
    EXPECT_TRUE(readAll(path("copy.c")) == "Z" + bytes);
    EXPECT_TRUE(readAll(path("big.c")) == bytes);
}

TEST_F(EditorWindow, TextTheCodePageCannotHoldIsSavedAsUtf8WhenTheUserSaysSo)
{
    writeAll(path("u.txt"), "caf\xE9\r\n");
    CodeEditorWindow *w = open(path("u.txt"));
    // Windows-1252 has no summation sign, so the file can no longer be written in the encoding it
    // was read in, and the save has to ask.
    type(w, QString::fromUtf8("\xE2\x88\x91 "));  // a summation sign
    DialogService::queueAnswer(mrYes);
    w->saveFile(w->fileName);
    EXPECT_TRUE(DialogService::messages().join('|').contains("Save the whole file in UTF-8"));
    // The whole text changes its encoding and not just the new character: the é read as the byte
    // E9 is written as C3 A9. The line ends stay CR LF, and the backup keeps the original bytes.
    EXPECT_EQ(readAll(path("u.txt")), QByteArray("\xE2\x88\x91 caf\xC3\xA9\r\n"));
    EXPECT_EQ(readAll(path("u.txt.bak")), QByteArray("caf\xE9\r\n"));
}

TEST_F(EditorWindow, SaveAsLeavesTheOldFileAndContinuesOnTheNewOne)
{
    writeAll(path("a.py"), "x = 1\n");
    writeAll(path("b.py"), "old b\n");
    CodeEditorWindow *w = open(path("a.py"));
    type(w, "y = 2\n");
    // The hook stands in for the file dialog. It is shared by all editor windows and captures the
    // fixture, so it is cleared again right after the command.
    CodeEditorWindow::hooks().askSaveAsName = [this](CodeEditorWindow *) { return path("b.py"); };
    sendChildCommand(w, ccSaveAs, 0, &main);
    CodeEditorWindow::hooks().askSaveAsName = nullptr;
    // The request to add the new file to the tree is posted, so FakeMain sees it after the events
    // have run.
    QCoreApplication::processEvents();

    EXPECT_EQ(readAll(path("a.py")), "x = 1\n");
    EXPECT_EQ(readAll(path("b.py")), "y = 2\nx = 1\n");
    // Save As onto an existing file keeps that file's earlier content in a backup too.
    EXPECT_EQ(readAll(path("b.py.bak")), "old b\n");
    EXPECT_EQ(w->fileName, path("b.py"));
    EXPECT_FALSE(w->isModified());
    ASSERT_EQ(main.count(ccAddToTree), 1);
    EXPECT_TRUE(main.requestFiles.contains(path("b.py")));

    // Cancelled: nothing written.
    CodeEditorWindow::hooks().askSaveAsName = [](CodeEditorWindow *) { return QString(); };
    type(w, "z");
    sendChildCommand(w, ccSaveAs, 0, &main);
    CodeEditorWindow::hooks().askSaveAsName = nullptr;
    EXPECT_EQ(readAll(path("b.py")), "y = 2\nx = 1\n");
}

TEST_F(EditorWindow, SaveAsDialogShowsTheFileTypeByNameAndPatterns)
{
    writeAll(path("a.py"), "x = 1\n");
    CodeEditorWindow *w = open(path("a.py"));
    QStringList shown;
    bool dialogSeen = false;
    // The real dialog: read what it offers, then cancel it.
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible()) {
                dialogSeen = true;
                shown = dialog->nameFilters();
                dialog->reject();
            }
    });
    sendChildCommand(w, ccSaveAs, 0, &main);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(shown, (QStringList{"Python Files (*.py)", "All Files (*)"}));
    // Rejecting the dialog leaves the window on its old file.
    EXPECT_EQ(w->fileName, path("a.py"));
}

TEST_F(EditorWindow, ReadOnlyFilesAreNeverWritten)
{
    for (const QString name : {"ro.jal", "ro.txt"}) {
        writeAll(path(name), "keep\n");
        // The permission is taken away before the window opens, because the editor is expected to
        // be read-only as soon as the file has been loaded.
        QFile::setPermissions(path(name), QFile::ReadOwner | QFile::ReadUser);
        CodeEditorWindow *w = open(path(name));
        EXPECT_TRUE(w->textEdit->isReadOnly());
        w->saveFile(w->fileName);
        sendChildCommand(w, ccSave, 0, &main);
        // Closing is tried as well as the two saves, as it can also write a document; none of the
        // three may touch the file or leave a backup.
        w->close();
        EXPECT_EQ(readAll(path(name)), "keep\n");
        EXPECT_FALSE(QFile::exists(path(name + ".bak")));
        QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(EditorWindow, AFailedSaveKeepsTheTextAndTheWindow)
{
    QDir(dir.path()).mkdir("gone");
    writeAll(path("gone/f.txt"), "text\n");
    // The text is loaded and edited while the folder still exists, so the save below fails on
    // writing and not on reading.
    CodeEditorWindow *w = open(path("gone/f.txt"));
    type(w, "more ");
    // The folder goes away (an unplugged drive): nothing can be written.
    QDir(path("gone")).removeRecursively();
    w->saveFile(w->fileName);
    EXPECT_FALSE(w->lastSaveOk());
    EXPECT_TRUE(w->isModified());
    EXPECT_FALSE(DialogService::messages().isEmpty());
    // closeQuery tries the save again and refuses while it fails, so closing cannot throw away the
    // text that now exists in the window alone.
    EXPECT_FALSE(w->closeQuery());
    QDir(dir.path()).mkdir("gone");
    // With the folder back the same call succeeds and writes the kept text, although the file
    // itself no longer existed.
    EXPECT_TRUE(w->closeQuery());
    EXPECT_EQ(readAll(path("gone/f.txt")), "more text\n");
}

TEST_F(EditorWindow, ScriptSectionsAreUncommentedInTheEditorAndCommentedOnDisk)
{
    const QByteArray py = "import x\n#initialization\n#a = 1  # note\n#end_initialization\nb = '#'\n";
    const QByteArray m = "%interactive_program\n%  plot(x)\n%end_interactive_program\ny = 1 % z\n";
    writeAll(path("s.py"), py);
    writeAll(path("s.m"), m);
    CodeEditorWindow *p = open(path("s.py"));
    CodeEditorWindow *ml = open(path("s.m"));
    // Just the leading comment sign of the lines in a section goes: "#a = 1  # note" becomes "a =
    // 1  # note" and "%  plot(x)" keeps its two spaces. Comment signs outside a section, as in b =
    // '#', are left alone.
    EXPECT_EQ(p->editorLines(), (QStringList{"import x", "initialization", "a = 1  # note", "end_initialization",
                                             "b = '#'"}));
    EXPECT_EQ(ml->editorLines(), (QStringList{"interactive_program", "  plot(x)", "end_interactive_program", "y = 1 % z"}));
    // A blank line is put in front of everything, so the expected file is the original with one
    // more line end at its start, its section commented again.
    type(p, "\n");
    p->textEdit->setModified(true);
    p->saveFile(p->fileName);
    EXPECT_EQ(readAll(path("s.py")), "\n" + py);
    // Nothing is typed here; the forced flag sends the text through the save conversion, which
    // must give back the very bytes that were read.
    ml->textEdit->setModified(true);
    ml->saveFile(ml->fileName);
    EXPECT_EQ(readAll(path("s.m")), m);
}

// A script that was not read with commented sections is no script of the
// program's: a line that merely begins with a section name is code or text
// of its own, and saving writes the file back as it was read (with the edit
// made, and nothing else).
TEST_F(EditorWindow, AnOrdinaryScriptIsSavedAsItWasRead)
{
    // Shipped by Debian's libpython3.11-minimal; its docstring has a line
    // "initialization.  Note that ..." and 177 lines after it.
    const QByteArray threadingLocal = readAll("/usr/lib/python3.11/_threading_local.py");
    // Checks that the installed file still has the line that looks like a section start, since the
    // case would prove nothing without it.
    ASSERT_TRUE(threadingLocal.contains("\ninitialization.  Note that"));
    struct Case { const char *name; QByteArray bytes; } cases[] = {
        {"flag.py", "initialization_done = False\ndef start():\n    global initialization_done\n"
                    "    initialization_done = True\n"},
        {"doc.py", "\"\"\"Set up.\n\ninitialization.  Note that it runs once.\n\"\"\"\nx = 1\r\n"},
        {"strings.py", "interactive_strings = ['a', 'b']\nend_interactive_strings = None\nprint(1)\n"},
        {"calc.m", "interactive_program_name = 'x';\ndisp(interactive_program_name)\n"},
        {"_threading_local.py", threadingLocal},
    };
    for (const Case &c : cases) {
        writeAll(path(c.name), c.bytes);
        CodeEditorWindow *w = open(path(c.name));
        // Saved unedited (Save As writes an unchanged text too), then with
        // an edit.
        const QString copy = path(QStringLiteral("copy-") + c.name);
        // The window now edits the copy, so the edit below goes there and the original must still
        // hold the bytes it was written with.
        ASSERT_TRUE(w->saveAs(copy)) << c.name;
        EXPECT_EQ(readAll(copy), c.bytes) << c.name;
        type(w, "# edit\n");
        w->saveFile(w->fileName);
        EXPECT_EQ(readAll(copy), "# edit\n" + c.bytes) << c.name;
        EXPECT_EQ(readAll(path(c.name)), c.bytes) << c.name;
        w->close();
    }
}

// ------------------------------------------------------------------ main programs

TEST_F(EditorWindow, ClosingAMainSourceWritesItsProjectFileAndReopeningRestoresTheTree)
{
    QDir(dir.path()).mkpath("Proj/Lib");
    const QString src = path("Proj/Blink.jal");
    writeAll(src, "include Helper\nvar byte counter\nprocedure step is\nend procedure\n");
    writeAll(path("Proj/Lib/Helper.jal"), "var byte h\n");
    // Helper.jal lies in the library folder and not beside Blink.jal, so the include is resolved
    // through jalLibPath.
    jalMainPath = path("Proj/");
    jalLibPath = path("Proj/Lib/");

    CodeEditorWindow *w = open(src, ItemKind::JalMain, true);
    EXPECT_FALSE(w->codeTreeVisible());
    QTest::keyClick(w->textEdit, Qt::Key_F5);
    ASSERT_TRUE(w->codeTreeVisible());
    EXPECT_GT(w->codeTreeView->topLevelItemCount(), 0);
    // The width arrives as the command's parameter, the way the main window sends it, and has to
    // reach the project file when the window closes.
    sendChildCommand(w, ccTreePanelWidth, 170, &main);
    EXPECT_EQ(w->codeTreeWidth(), 170);
    EXPECT_FALSE(jalScanState().jalSymbols.empty());
    w->close();
    QCoreApplication::processEvents();

    // The project file is named after the source with its extension worked in: Blink.jal gives
    // Blink_jal.jpr.
    const QString jpr = path("Proj/Blink_jal.jpr");
    ASSERT_TRUE(QFile::exists(jpr));
    IniFile ini(jpr);
    EXPECT_EQ(ini.readString("JAL", "libpath", ""), path("Proj/Lib/"));
    EXPECT_TRUE(ini.readBool("General", "Panel_treeview", false));
    EXPECT_EQ(ini.readInteger("General", "Panel_treeviewwidth", 0), 170);
    EXPECT_TRUE(jalMainPath.isEmpty());                   // the JAL main program is closed
    EXPECT_TRUE(jalScanState().jalSymbols.empty());      // and its symbols are gone
    EXPECT_EQ(main.count(ccChildClosing), 1);

    // Closing the main program emptied this path, so it is set again before the source is
    // reopened.
    jalMainPath = path("Proj/");
    CodeEditorWindow *again = open(src, ItemKind::JalMain, true);
    EXPECT_TRUE(again->codeTreeVisible());
    EXPECT_EQ(again->codeTreeWidth(), 170);
    EXPECT_GT(again->codeTreeView->topLevelItemCount(), 0);

    // A plain document writes no project file.
    writeAll(path("Proj/notes.txt"), "n\n");
    open(path("Proj/notes.txt"))->close();
    // By the same naming rule notes.txt would have given notes_txt.jpr.
    EXPECT_FALSE(QFile::exists(path("Proj/notes_txt.jpr")));
}

TEST_F(EditorWindow, DebugAndTuningMacrosAreExpandedOnSaveAndDescribedInTheProjectFile)
{
    const QString src = path("main.jal");
    const QStringList macroForm = {"var byte x", "var word gain", "<mac> break_begin", "x = x + 1",
                                   "<mac> break_end", "<mac> tuning_begin 5, 40", "gain = gain + x",
                                   "<mac> tuning_end", "forever loop", "end loop"};
    writeAll(src, macroForm.join("\n").toUtf8() + "\n");
    jalMainPath = dir.path() + "/";
    CodeEditorWindow *w = open(src, ItemKind::JalMain, true);
    // Tells the macro code which file is the main program. The lambda holds a plain pointer to the
    // window, and TearDown removes the provider.
    setMacroMainProgramProvider([w] { return w->fileName; });
    EXPECT_EQ(w->editorLines(), macroForm);

    // The code tree build finds the variables the macros describe; the next
    // save (here the one before compiling) describes them.
    w->showCodeTree();
    // Nothing has been typed, but the file still holds the macro form, so the save finds different
    // bytes and writes the expansion.
    w->saveFile(w->fileName);
    const QString saved = QString::fromUtf8(readAll(src));
    EXPECT_TRUE(saved.contains(";;;;;<;mac> break_begin"));
    EXPECT_TRUE(saved.contains("include break_debug"));
    // The 40 is the second argument of "tuning_begin 5, 40"; it comes back below as command_base
    // in the project file.
    EXPECT_TRUE(saved.contains("const tuning_command_base = 40"));
    EXPECT_EQ(w->editorLines(), macroForm);

    IniFile ini(path("main_jal.jpr"));
    // One variable, x, is used between break_begin and break_end, so N is 1 and the names count
    // from name0. The variable used between the tuning macros, gain, is listed in its own section.
    EXPECT_EQ(ini.readInteger("Debug", "N", -1), 1);
    EXPECT_EQ(ini.readString("Debug", "name0", ""), "x");
    EXPECT_EQ(ini.readInteger("Tuning", "command_base", -1), 40);
    EXPECT_EQ(ini.readString("Tuning", "name0", ""), "gain");
}

// ------------------------------------------------------------------ code tree

TEST_F(EditorWindow, CodeTreeKeysJumpAndHelp)
{
    const QString src = path("t.jal");
    writeAll(src, "var byte a\n-- ----------\n-- adds one\n-- ----------\nprocedure inc is\n  a = a + 1\n"
                  "end procedure\n");
    jalMainPath = dir.path() + "/";
    CodeEditorWindow *w = open(src, ItemKind::JalMain, true);
    w->show();
    QTest::keyClick(w->textEdit, Qt::Key_F5);
    ASSERT_TRUE(w->codeTreeVisible());
    // In a main JAL program a second F5 builds the tree again; in the plain text at the end of the
    // test it hides the panel.
    QTest::keyClick(w->textEdit, Qt::Key_F5);  // rebuilt, still shown
    EXPECT_TRUE(w->codeTreeVisible());

    QTreeWidgetItem *incItem = nullptr;
    for (QTreeWidgetItemIterator it(w->codeTreeView); *it; ++it)
        if ((*it)->text(0).startsWith("inc"))
            incItem = *it;
    ASSERT_NE(incItem, nullptr);
    ASSERT_NE(w->getNodeData(incItem), nullptr);
    EXPECT_EQ(w->getNodeData(incItem)->linenr, 5);

    w->codeTreeView->setCurrentItem(incItem);
    QTest::keyClick(w->codeTreeView, Qt::Key_Return);
    int line = 0, col = 0;
    w->textEdit->getCursorPosition(&line, &col);
    EXPECT_EQ(line, 4);

    QTest::keyClick(w->codeTreeView, Qt::Key_F1);
    ASSERT_EQ(w->helpPopups().size(), 1);
    const QSize firstSize = w->helpPopups().first()->size();
    // A second F1 replaces the pop-up rather than piling another on it.
    QTest::keyClick(w->codeTreeView, Qt::Key_F1);
    // A widget given up with deleteLater lives on until the event loop deletes it. Delivering
    // those events here makes sure that a replaced pop-up is gone before the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget *> popups = w->helpPopups();
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0]->size(), firstSize);
    auto *memo = popups[0]->findChild<QPlainTextEdit *>("messageText");
    ASSERT_NE(memo, nullptr);
    // The help text takes in the comment block above the declaration as well as the declaration
    // line itself.
    EXPECT_TRUE(memo->toPlainText().contains("adds one")) << memo->toPlainText().toStdString();
    EXPECT_TRUE(memo->toPlainText().contains("procedure inc is"));

    // A plain text document: F5 shows and hides.
    writeAll(path("p.txt"), "x\n");
    CodeEditorWindow *t = open(path("p.txt"));
    QTest::keyClick(t->textEdit, Qt::Key_F5);
    EXPECT_TRUE(t->codeTreeVisible());
    QTest::keyClick(t->textEdit, Qt::Key_F5);
    EXPECT_FALSE(t->codeTreeVisible());
}

// The panel draws the pictures of the JAL tree: the three places an include
// can be found in look different, and so do a procedure and a word constant,
// though both are kind 17.
TEST_F(EditorWindow, JalCodeTreeShowsNodePictures)
{
    QDir(dir.path()).mkpath("lib");
    // The includes cover the three outcomes: here.jal lies beside the main file, there.jal in the
    // library folder, and gone has no file at all.
    writeAll(path("p.jal"), "include here\ninclude there\ninclude gone\nconst word limit = 3\n"
                            "procedure run is\nend procedure\n");
    writeAll(path("here.jal"), "var byte h\n");
    writeAll(path("lib/there.jal"), "var byte t\n");
    jalMainPath = dir.path() + "/";
    jalLibPath = dir.path() + "/lib/";
    CodeEditorWindow *w = open(path("p.jal"), ItemKind::JalMain, true);
    w->show();
    QTest::keyClick(w->textEdit, Qt::Key_F5);
    ASSERT_TRUE(w->codeTreeVisible());

    QMap<QString, QImage> pictures;
    int withoutPicture = 0;
    for (QTreeWidgetItemIterator it(w->codeTreeView); *it; ++it) {
        const QIcon icon = (*it)->icon(0);
        const QString caption = (*it)->text(0);
        if (icon.isNull()) {
            ++withoutPicture;
            // A node without a picture must be one of the three group headings; another caption
            // here means that its picture is missing.
            EXPECT_TRUE(QStringList({"Procedures", "Variables", "Constants"}).contains(caption))
                << caption.toStdString();
            continue;
        }
        // Includes are taken as direct children of the p.jal node and stored under their caption.
        // The other two are picked by caption and shortened to four characters, so the constant is
        // stored as "word" and the procedure as "run".
        if ((*it)->parent() && (*it)->parent()->text(0) == "p.jal")
            pictures[caption] = icon.pixmap(16, 16).toImage();
        else if (caption.startsWith("word limit") || caption == "run")
            pictures[caption.left(4)] = icon.pixmap(16, 16).toImage();
    }
    EXPECT_GT(withoutPicture, 0);
    // QMap returns its keys sorted, so the expected list is in alphabetical order and not in the
    // order of the tree.
    ASSERT_EQ(pictures.keys(), (QStringList{"gone", "here", "run", "there", "word"}));
    const QList<QImage> images = pictures.values();
    // Starting j behind i compares each pair once: ten comparisons for the five pictures.
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images[i], images[j]) << pictures.keys()[i].toStdString() << " / "
                                            << pictures.keys()[j].toStdString();
}

TEST_F(EditorWindow, ScriptCallTreeOfAMatLabMainProgram)
{
    QDir(dir.path()).mkdir("ml");
    writeAll(path("ml/top.m"), "a = helper(3)\nloop_a(1)\n");
    writeAll(path("ml/helper.m"), "function y = helper(x)\ny = x\n");
    // loop_a and loop_b call each other. The tree shows the call back to loop_a once and does not
    // follow it further, which is what ends the walk.
    writeAll(path("ml/loop_a.m"), "loop_b(1)\n");
    writeAll(path("ml/loop_b.m"), "loop_a(2)\n");
    CodeEditorWindow *w = open(path("ml/top.m"), ItemKind::MatLabMain, true);
    w->showCodeTree();
    w->rebuildCodeTree(); // a second build does not add the tree again
    EXPECT_EQ(matLabLibPath, path("ml/"));
    EXPECT_EQ(w->codeTree.dump(false),
              (QStringList{"top.m", "  top", "    helper", "    loop_a", "      loop_b", "        loop_a"}));
}

TEST_F(EditorWindow, WindowStateKeys)
{
    writeAll(path("s.jal"), "a\nb\nc\n");
    CodeEditorWindow *w = open(path("s.jal"));
    w->setCodeTreeWidth(150);
    w->showCodeTree();
    w->gotoLineNr(3);
    IniFile ini(path("settings.ini"));
    // The number is appended to each key, so several windows can share one section: 2 gives edtw2
    // for the tree width, edtv2 for its visibility and ln2 for the line, counted from 1.
    w->writeWindowState(ini, "Opened Files", 2);
    EXPECT_EQ(ini.readInteger("Opened Files", "edtw2", 0), 150);
    EXPECT_TRUE(ini.readBool("Opened Files", "edtv2", false));
    EXPECT_EQ(ini.readInteger("Opened Files", "ln2", 0), 3);

    CodeEditorWindow *other = open(path("s.jal"));
    bool maximized = false;
    // A second window on the same file takes over the panel state from the same section and
    // number.
    other->readWindowState(ini, "Opened Files", 2, maximized);
    EXPECT_EQ(other->codeTreeWidth(), 150);
    EXPECT_TRUE(other->codeTreeVisible());
}

TEST_F(EditorWindow, CommandSetFollowsTheEditor)
{
    writeAll(path("c.txt"), "abc\n");
    CodeEditorWindow *w = open(path("c.txt"));
    CommandSet set;
    w->getCommands(set);
    // A freshly opened file has nothing to save, and without a selection there is nothing to copy
    // or delete. Typing and then selecting the whole text turns these commands on below.
    EXPECT_FALSE(set.test(ccSave));
    EXPECT_FALSE(set.test(ccCopy));
    EXPECT_TRUE(set.test(ccCompile));
    EXPECT_TRUE(set.test(ccSelectAll));
    // Nothing to delete: its menu item is off instead of doing nothing.
    // Printing and export are on.
    EXPECT_FALSE(set.test(ccDelete));
    for (int on : {ccPrint, ccPrintPreview, ccPageSetup, ccExport})
        EXPECT_TRUE(set.test(on)) << on;
    type(w, "x");
    w->textEdit->selectAll();
    // The same set is filled a second time, so commands that were off before have to be switched
    // on in it.
    w->getCommands(set);
    EXPECT_TRUE(set.test(ccSave));
    EXPECT_TRUE(set.test(ccCopy));
    EXPECT_TRUE(set.test(ccUndo));
    EXPECT_TRUE(set.test(ccDelete));
    // File / Print, cancelled, does not touch the text (it once inserted a
    // code template).
    const QString before = w->textEdit->text();
    // The hooks take the place of the dialogs, which would otherwise wait for a user; returning
    // false stands for Cancel. They are global, so they are reset after the loop.
    documentPrintHooks().printDialog = [](QWidget *, QPrinter &) { return false; };
    documentPrintHooks().runPreview = [](PrintPreviewDialog *) {};
    documentPrintHooks().runPageSetup = [](PageSetupDialog *) { return false; };
    for (int code : {ccPrint, ccPrintPreview, ccPageSetup, ccExport})
        sendChildCommand(w, code, 0, &main);
    resetDocumentPrintHooks();
    EXPECT_EQ(w->textEdit->text(), before);
}

// Paste is offered only while the clipboard holds text, and never in a
// read-only text: the menu item is off rather than doing nothing.
TEST_F(EditorWindow, PasteIsOfferedWhileTheClipboardHoldsText)
{
    writeAll(path("p.txt"), "abc\n");
    CodeEditorWindow *w = open(path("p.txt"));
    CommandSet set;
    // The clipboard is shared by the whole process, so it is emptied before the first check and
    // again at the end.
    QGuiApplication::clipboard()->clear();
    w->getCommands(set);
    EXPECT_FALSE(set.test(ccPaste));
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    w->getCommands(set);
    EXPECT_TRUE(set.test(ccPaste));
    // The clipboard still holds text here, so Paste can be off for no other reason than the
    // read-only editor.
    w->textEdit->setReadOnly(true);
    w->getCommands(set);
    EXPECT_FALSE(set.test(ccPaste));
    QGuiApplication::clipboard()->clear();
}

TEST(EditorDocument, KindsFromExtensions)
{
    // The extension is passed without its dot and its case does not matter; an ending without an
    // editor kind gives None.
    EXPECT_EQ(kindForExtension("JAL"), ItemKind::JalSource);
    EXPECT_EQ(kindForExtension("pas"), ItemKind::None);
}

TEST(StatusPanels, TextsAndColours)
{
    // The line number is padded on the left to six places and the column follows the colon
    // unpadded.
    EXPECT_EQ(caretPanelText(5, 120), "     5:120");
    StatusInput in;
    in.kind = ItemKind::JalMain;
    in.isMainFile = true;
    in.treeVisible = true;
    // The panels are computed from the input values alone, without a window, so each state can be
    // set up directly.
    StatusPanels p = computeStatusPanels(in);
    EXPECT_EQ(*p.text[0], "Code Tree (F5)");
    EXPECT_EQ(p.color[0], PanelColor::Active);
    EXPECT_EQ(*p.text[5], "Macro");
    EXPECT_EQ(*p.text[6], "Compile (F9)");
    EXPECT_EQ(*p.text[3], "Insert");

    in = {};
    in.kind = ItemKind::MatLabSource;
    in.modified = true;
    p = computeStatusPanels(in);
    EXPECT_EQ(*p.text[6], "Activate (F9)");
    EXPECT_EQ(p.color[6], PanelColor::Passive);
    EXPECT_EQ(*p.text[2], "Modified");
    in.modified = false;
    // The caption of panel 6 stays with the script kind; activating the script just turns its
    // colour from passive to active.
    in.scriptActivated = true;
    EXPECT_EQ(computeStatusPanels(in).color[6], PanelColor::Active);

    in = {};
    in.kind = ItemKind::AsciiEditor;
    in.readOnly = true;
    p = computeStatusPanels(in);
    EXPECT_EQ(*p.text[0], "");
    // The read-only state takes the place of the modified text in panel 2.
    EXPECT_EQ(*p.text[2], "Readonly");
    EXPECT_EQ(*p.text[3], "");
    // For a plain text this panel has no value at all, so it has to be asked with has_value and
    // must not be dereferenced.
    EXPECT_FALSE(p.text[6].has_value());
}

TEST_F(EditorWindow, StatusPanelsAndLogClicks)
{
    const QString src = path("k.jal");
    writeAll(src, "var byte a\na = b\n");
    jalMainPath = dir.path() + "/";
    CodeEditorWindow *w = open(src, ItemKind::JalMain, true);
    // The window needs a size and has to be shown with its events run before the panel rectangles
    // can be used as places to click.
    w->resize(900, 500);
    w->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->editorStatusBar->panelText(0), "No Code Tree (F5)");
    EXPECT_EQ(w->editorStatusBar->panelText(6), "Compile (F9)");
    EXPECT_EQ(w->editorStatusBar->panelText(1), caretPanelText(1, 1));

    // A click on panel 0 does the work of F5, and a click on panel 5 switches between the macro
    // and the expanded view.
    QTest::mouseClick(w->editorStatusBar, Qt::LeftButton, {}, w->editorStatusBar->panelRect(0).center());
    EXPECT_TRUE(w->codeTreeVisible());
    EXPECT_EQ(w->editorStatusBar->panelText(0), "Code Tree (F5)");
    QTest::mouseClick(w->editorStatusBar, Qt::LeftButton, {}, w->editorStatusBar->panelRect(5).center());
    EXPECT_TRUE(w->ExpandedView);
    EXPECT_EQ(w->editorStatusBar->panelText(5), "Expanded");
    QTest::mouseClick(w->editorStatusBar, Qt::LeftButton, {}, w->editorStatusBar->panelRect(5).center());
    EXPECT_FALSE(w->ExpandedView);

    // A click on a log line that names a place goes there (a warning too),
    // in the window's own view.
    w->clearLog();
    w->addLogLine("compiling", 0);
    w->addLogLine("k.jal:2: warning b unknown", 1);
    w->showLogPane(100);
    QCoreApplication::processEvents();
    // Blocks count from 0, so this is the second log line, the one that names a place. Its cursor
    // rectangle is in viewport coordinates, which is where the click goes, four pixels into the
    // line.
    const QTextBlock second = w->logText->document()->findBlockByNumber(1);
    const QRect r = w->logText->cursorRect(QTextCursor(second));
    QTest::mouseClick(w->logText->viewport(), Qt::LeftButton, {}, r.center() + QPoint(4, 0));
    // The place lies in the file this window already shows, so the main window must not be asked
    // to open it.
    EXPECT_EQ(main.count(ccOpenAndReload), 0);
    int line = 0, col = 0;
    w->textEdit->getCursorPosition(&line, &col);
    EXPECT_EQ(line, 1);
    EXPECT_FALSE(w->ExpandedView);
}

TEST_F(EditorWindow, LeavingTheWindowSavesIt)
{
    writeAll(path("d1.txt"), "one\n");
    writeAll(path("d2.txt"), "two\n");
    // The area is local to the test and deletes the windows placed in it when the test body ends;
    // the fixture's pointers are then null and TearDown passes over them.
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    CodeEditorWindow *a = open(path("d1.txt"));
    CodeEditorWindow *b = open(path("d2.txt"));
    area.addSubWindow(a);
    area.addSubWindow(b);
    a->show();
    b->show();
    area.setActiveSubWindow(a);
    type(a, "edited ");
    // Activating the other window is what triggers the save. The events are run afterwards because
    // the save may wait until the switch is over.
    area.setActiveSubWindow(b);
    QCoreApplication::processEvents();
    EXPECT_EQ(readAll(path("d1.txt")), "edited one\n");
    EXPECT_FALSE(a->isModified());
}

TEST_F(EditorWindow, HelpOnAWordInTheText)
{
    writeAll(path("h.jal"), "var byte speed -- motor speed\nspeed = 3\n");
    jalMainPath = dir.path() + "/";
    CodeEditorWindow *w = open(path("h.jal"), ItemKind::JalMain, true);
    w->show();
    // Showing the tree scans the source and collects the declarations in which the help looks up
    // the word.
    w->showCodeTree();
    w->textEdit->setCursorPosition(1, 2);
    QTest::keyClick(w->textEdit, Qt::Key_F1);
    ASSERT_EQ(w->helpPopups().size(), 1);
    auto *memo = w->helpPopups().first()->findChild<QPlainTextEdit *>("messageText");
    EXPECT_EQ(memo->toPlainText(), "var byte speed -- motor speed");
    EXPECT_TRUE(w->helpPopups().first()->windowTitle().startsWith("speed  (h.jal)"));

    // The declaring file has gone: "help doc".
    QFile::remove(path("h.jal"));
    QTest::keyClick(w->textEdit, Qt::Key_F1);
    EXPECT_TRUE(DialogService::messages().contains("help doc"));
    EXPECT_EQ(w->helpPopups().size(), 1);
}

TEST_F(EditorWindow, HelpOnDeclaredProceduresAndClosingThePopUp)
{
    // A main program with a macro above its procedure, and a library whose
    // procedure has no header comment.
    QDir(dir.path()).mkdir("lib");
    writeAll(path("lib/delays.jal"), "var byte d\nprocedure lib_delay(byte in n) is\n  d = n\nend procedure\n");
    QStringList mainText = {"include delays", "var byte counter", "<mac> write_string \"hi\"",
                            "procedure count_up is", "  counter = counter + 1", "end procedure", "count_up",
                            "lib_delay(3)"};
    // The expansion adds lines above count_up on disk, so the procedure has different line numbers
    // in the file and in the macro view. The help must still find its declaration.
    expandMacros(mainText, path("m.jal"), false);
    writeAll(path("m.jal"), mainText.join("\n").toUtf8() + "\n");
    jalMainPath = dir.path() + "/";
    jalLibPath = dir.path() + "/lib/";
    CodeEditorWindow *w = open(path("m.jal"), ItemKind::JalMain, true);
    w->show();
    w->showCodeTree();

    struct Case { QString word; QString declaration; } cases[] = {
        {"count_up", "procedure count_up is"},
        {"lib_delay", "procedure lib_delay(byte in n) is"},
    };
    for (const Case &c : cases) {
        // indexOf on the list compares whole lines, so "count_up" finds the call and not
        // "procedure count_up is".
        const int line = int(w->editorLines().indexOf(c.word == "count_up" ? "count_up" : "lib_delay(3)"));
        ASSERT_GE(line, 0);
        w->textEdit->setCursorPosition(line, 2);
        QTest::keyClick(w->textEdit, Qt::Key_F1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(w->helpPopups().size(), 1) << c.word.toStdString();
        auto *memo = w->helpPopups().first()->findChild<QPlainTextEdit *>("messageText");
        // Neither procedure has a header comment, so the declaration stands alone; the code the
        // macro made above count_up must not be taken for one.
        EXPECT_EQ(memo->toPlainText(), c.declaration);
    }

    // Escape closes the pop-up, wherever the keyboard is.
    QPointer<QWidget> popup = w->helpPopups().first();
    QTest::keyClick(w->textEdit, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    // So does a click elsewhere; a click into the pop-up does not.
    QTest::keyClick(w->textEdit, Qt::Key_F1);
    // value(0) gives a null pointer on an empty list, so a missing pop-up fails the check below
    // instead of crashing the test.
    popup = w->helpPopups().value(0);
    ASSERT_FALSE(popup.isNull());
    // The viewport is clicked because it is the part of the text box that receives the mouse.
    QTest::mouseClick(popup->findChild<QPlainTextEdit *>("messageText")->viewport(), Qt::LeftButton);
    EXPECT_TRUE(popup && popup->isVisible());
    QTest::mouseClick(w->textEdit->viewport(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
}

TEST(EditorDocument, CompilerListingView)
{
    // Of the head the first and fifth lines stay, and the rest goes up to the first EQU line. The
    // c(1) line is dropped, the source line is boxed, and the text ends at "; --- procedures". For
    // an instruction, address and code move in front: "movlw 5 ; 0001 3005" becomes "0001 3005",
    // four spaces, "movlw 5".
    const QStringList listing = {
        "; compiler listing", "; head 2", "; head 3", "; head 4", "; head 5", "list p=16f877a", "  errorlevel -302",
        "v_counter EQU 0x20", "; c(1) skipped", "; blink.jal", "  movlw 5                  ; 0001 3005", "l_loop",
        "  goto l_loop            ; 0002 2802", "; --- procedures", "after end"};
    const QString box = ";XXXXXXXXXXXXXXXXXXXXXX";
    EXPECT_EQ(formatCompilerListing(listing),
              (QStringList{";compiler listing", ";head 5", "v_counter EQU 0x20", "", "", box, ";blink.jal", box, "",
                           QString(23, ' ') + "0001 3005" + QString(4, ' ') + "movlw 5", QString(18, ' ') + "l_loop",
                           QString(23, ' ') + "0002 2802" + QString(4, ' ') + "goto l_loop"}));
    // Without a variable line nothing of the head is cut beyond the first lines.
    EXPECT_EQ(formatCompilerListing({"a", "b", "c", "d", "e"}), (QStringList{"a", "e"}));
    const QStringList view = formatCompilerListing(listing);
    EXPECT_FALSE(view.join('\n').contains("after end"));
    EXPECT_FALSE(view.join('\n').contains("c(1)"));
    // A tab becomes exactly three spaces here; it does not advance to the next multiple of three,
    // which would take two after the "a".
    EXPECT_EQ(expandTabs("a\tb", 3), "a   b");
}

TEST_F(EditorWindow, XteqScriptsAndTiProgramsOpenInTheirOwnViews)
{
    writeAll(path("x.xqs"), "\"TYPE=Wizard\"\nsub main\n\"other \"thing\"\nend sub\n");
    CodeEditorWindow *x = open(path("x.xqs"), ItemKind::XteqTweaking);
    // Lines that begin with a quote are taken out of the text and appear in the code tree without
    // their quotes, so the editor holds just part of the file.
    EXPECT_EQ(x->editorLines(), (QStringList{"sub main", "end sub"}));
    EXPECT_EQ(x->codeTree.dump(false), (QStringList{"Xteq Main", "  TYPE=Wizard", "Xteq BackGround", "  other thing"}));
    type(x, "changed ");
    // Neither the save nor the close may write: the editor text lacks the quoted lines, and
    // storing it would lose them.
    x->saveFile(x->fileName);
    x->close();
    EXPECT_EQ(readAll(path("x.xqs")), "\"TYPE=Wizard\"\nsub main\n\"other \"thing\"\nend sub\n");

    // A TI program is edited as its text version beside it.
    writeAll(path("prog.8xp"), QByteArray("**TI83F*\x1a\x0a\x00", 11));
    writeAll(path("prog.8xpR"), "Disp 1\n");
    CodeEditorWindow *ti = open(path("prog.8xp"), ItemKind::TiBasic);
    // The window carries on under the name of the text version, so a save goes there and not over
    // the binary program.
    EXPECT_EQ(ti->fileName, path("prog.8xpR"));
    EXPECT_TRUE(ti->windowTitle().endsWith("prog.8xpR"));
    EXPECT_EQ(ti->editorLines(), QStringList{"Disp 1"});
    // Without a text version and no converter the program is never shown as text.
    writeAll(path("bin.8xp"), QByteArray("**TI83F*\x1a\x0a\x00", 11));
    CodeEditorWindow *bin = open(path("bin.8xp"), ItemKind::TiBasic);
    // An empty read-only window is shown instead of the binary, and closing it must leave the
    // program's bytes as they were.
    EXPECT_TRUE(bin->editorLines().isEmpty());
    EXPECT_TRUE(bin->textEdit->isReadOnly());
    bin->close();
    EXPECT_EQ(readAll(path("bin.8xp")), QByteArray("**TI83F*\x1a\x0a\x00", 11));
}
