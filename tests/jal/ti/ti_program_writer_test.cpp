// Writing a TI-84 program from its text and handing it on: the image, the
// question when the code has errors, the loader (a script of the test that
// stands in for one), the associated program, a program too big for a file,
// and the editor's F9, "Execute Selected", token listing and log jumps.
#include <gtest/gtest.h>
#include <QTreeWidget>
#include "shell/data/tree_image_list.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <Qsci/qsciscintilla.h>

#include "editor/document_converters.h"
#include "editor/run/compile_run.h"
#include "editor/window/code_editor_window.h"
#include "jal/ti/ti_editor_services.h"
#include "jal/ti/ti_explorer.h"
#include "jal/ti/ti_program_file.h"
#include "jal/ti/ti_program_writer.h"
#include "jal/ti/ti_token_table.h"
#include "platform/dialog_service.h"
#include "platform/process_runner.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

#ifdef ZORVO_HAVE_TIFILES
// libtifiles' headers are C and use the keyword restrict, which C++ does not have. It is mapped to
// the compilers' own spelling for this include and undefined right after, so that no later code is
// affected.
#define restrict __restrict
#include <tifiles.h>
#undef restrict
#endif

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The writers made by the tests share this one table, loaded on first use; being static, it
// outlives them all.
const TiTokenTable &writerTokenTable()
{
    static const TiTokenTable t = [] {
        TiTokenTable tt;
        EXPECT_TRUE(tt.load(QStringLiteral(ZORVO_SOURCE_DIR) + "/resources/TI_Basic_codes.ini"));
        return tt;
    }();
    return t;
}

// Creates the folder if needed, writes the shell script and makes it executable for its owner.
// False means that either the writing or the change of permissions failed.
bool writePeerScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!writeAll(path, "#!/bin/sh\n" + body))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What the stand-in loader was started with (it runs detached).
QStringList waitForLines(const QString &file)
{
    // Looks at the file every 20 ms for up to five seconds, running the event loop in between. A
    // final newline marks the text as complete; an empty list means that the time ran out.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        const QByteArray text = readAll(file);
        if (text.endsWith("\n"))
            return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
        QTest::qWait(20);
    }
    return {};
}

// Keeps everything a write could set off inside the test: dialogs are answered from a queue, files
// to be opened are just noted in opened, and PATH consists of the test's own directory. A loader
// script placed there is found, but ordinary commands are not, which is why the scripts call
// /bin/mv by its full path.
struct TiWriter : ::testing::Test
{
    QTemporaryDir dir;
    // Taken when the fixture is constructed, before SetUp replaces the variable.
    QByteArray savedPath = qgetenv("PATH");
    QStringList opened;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // Returning true tells the caller that the file was opened, although nothing is started.
        ProcessRunner::setOpenUrlHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        // No loader of this machine may answer.
        qputenv("PATH", dir.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        // The handler captures this fixture, so it has to go before the fixture does.
        ProcessRunner::setOpenUrlHandler(nullptr);
        DialogService::resetTestHooks();
    }

    // The clock is fixed so that the date in the header can be compared byte for byte. The folder
    // exe does not exist until a test creates it, so at first there is no loader in it.
    TiProgramWriter writer()
    {
        TiProgramWriter w(writerTokenTable());
        w.clock = [] { return QDateTime(QDate(2026, 12, 14), QTime(15, 4)); };
        w.programFolder = dir.filePath("exe");
        return w;
    }
    // The same lines serve for scanning and for making tokens. In the tests below, mode 1 hands
    // the program to a loader and mode 2 to the program associated with the file type.
    TiWriteRequest request(const QStringList &lines, int mode)
    {
        TiWriteRequest r;
        r.targetName = dir.filePath("game.8xpR");
        r.documentName = r.targetName;
        r.scanLines = lines;
        r.tokenLines = lines;
        r.uploadMode = mode;
        return r;
    }
};

} // namespace

TEST_F(TiWriter, WritesTheImageAndOpensItWithTheAssociatedProgram)
{
    TiProgramWriter w = writer();
    const TiProgramWriter::Result r = w.write(request({"Disp \"HI\"", "Stop"}, 2));
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.programFile, dir.filePath("game.8xp"));
    EXPECT_EQ(r.errors, 0);
    const QByteArray image = readAll(r.programFile);
    QByteArray want = TiProgramFile::header(r.programFile, QDateTime(QDate(2026, 12, 14), QTime(15, 4)));
    // The text has a closing quote, but the expected bytes go from 49 straight to the newline 3F:
    // the optimiser leaves out a quote (2A) that the end of the line closes anyway.
    want += QByteArray::fromHex("DE2A48493FD9");
    ASSERT_TRUE(TiProgramFile::finishImage(want));
    EXPECT_EQ(image, want);
    EXPECT_EQ(image.mid(11, 28), "Program file 12/14/26, 15:04");
    EXPECT_EQ(image.mid(60, 8), QByteArray("GAME\0\0\0\0", 8));
    // One file opened and no dialog shown: code without errors goes out without a question.
    EXPECT_EQ(opened, QStringList{r.programFile});
    EXPECT_TRUE(r.uploaded);
    EXPECT_TRUE(DialogService::shown().empty());
}

TEST_F(TiWriter, ErrorsAskBeforeTheUpload)
{
    for (const int answer : {int(mrNo), int(mrYes)}) {
        SCOPED_TRACE(answer);
        opened.clear();
        DialogService::clearMessages();
        // The answer must be queued before the write, because the question is asked and answered
        // inside that call.
        DialogService::queueAnswer(answer);
        TiProgramWriter w = writer();
        TiWriteRequest req = request({"Disp A\x7f", "Stop"}, 2);
        QStringList shownFirst;
        // The callback collects into a local list by reference, which is fine because it is used
        // while write is still running.
        req.showLog = [&](const QList<TiLogLine> &log) {
            for (const TiLogLine &l : log)
                shownFirst << l.text;
        };
        const TiProgramWriter::Result r = w.write(req);
        EXPECT_EQ(r.errors, 1);
        // The file is written either way; the log is shown before the question.
        EXPECT_TRUE(QFileInfo::exists(r.programFile));
        EXPECT_EQ(shownFirst.value(0), "error in line :1: \x7f");
        ASSERT_EQ(DialogService::shown().size(), 1u);
        EXPECT_EQ(DialogService::shown().front().text, "Errors found in the code,\nYou still want to upload the code ?");
        EXPECT_EQ(DialogService::shown().front().type, DlgType::Warning);
        // The answer decides on the upload alone: No leaves opened empty, Yes adds one file.
        EXPECT_EQ(r.uploaded, answer == mrYes);
        EXPECT_EQ(opened.size(), answer == mrYes ? 1 : 0);
    }
}

TEST_F(TiWriter, TheLoaderGetsTheProgramFile)
{
    TiProgramWriter w = writer();
    // No loader at all: the log says where the file is.
    TiProgramWriter::Result r = w.write(request({"Stop"}, 1));
    ASSERT_TRUE(r.written);
    EXPECT_FALSE(r.uploaded);
    EXPECT_EQ(r.log.last().text, "TI loader not found: the .8xp file is in " + r.programFile);

    // The emulator on the PATH when the program's folder has no loader.
    const QString argv = dir.filePath("argv.txt");
    // Each loader writes its lines in full before the file has its name,
    // so that the test never reads half of them.
    ASSERT_TRUE(writePeerScript(dir.filePath("tilem2"),
                            "{ echo tilem2; for a in \"$@\"; do echo \"$a\"; done; } > \"" + argv.toUtf8()
                                + ".part\" && /bin/mv \"" + argv.toUtf8() + ".part\" \"" + argv.toUtf8() + "\"\n"));
    // This script is looked up but never run here. If it were started by mistake later, its first
    // output line would be tilem2 and not a folder.
    EXPECT_EQ(TiLoader::find(w.programFolder), dir.filePath("tilem2"));
    // The loader in the program's folder comes first.
    ASSERT_TRUE(writePeerScript(dir.filePath("exe/vti/vticommandline"),
                            "{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"" + argv.toUtf8() + ".part\" && /bin/mv \""
                                + argv.toUtf8() + ".part\" \"" + argv.toUtf8() + "\"\n"));
    // The loader is expected to run in its own folder, which pwd prints as the first line. The
    // second line is its single argument, the program file. The working directory of the test
    // process must not move meanwhile, since relative paths elsewhere depend on it.
    const QString before = QDir::currentPath();
    r = w.write(request({"Stop"}, 1));
    EXPECT_TRUE(r.uploaded);
    EXPECT_EQ(waitForLines(argv), (QStringList{dir.filePath("exe/vti"), r.programFile}));
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(TiWriter, AProgramTooBigForAFileIsNotWritten)
{
    const QString program = dir.filePath("game.8xp");
    // A file of that name already exists, so the test can tell a refused write from one that has
    // cut or replaced the old program.
    ASSERT_TRUE(writeAll(program, "old program"));
    QStringList lines;
    // Each line takes three bytes, DE 31 3F, so 21000 lines come to about 63000 bytes of tokens.
    for (int i = 0; i < 21000; ++i)
        lines << "Disp 1";
    TiProgramWriter w = writer();
    const TiProgramWriter::Result r = w.write(request(lines, 2));
    EXPECT_FALSE(r.written);
    EXPECT_EQ(readAll(program), "old program");
    EXPECT_TRUE(r.log.last().text.startsWith("The program is too large for a .8xp file"));
    EXPECT_TRUE(opened.isEmpty());
}

#ifdef ZORVO_HAVE_TIFILES

namespace {

// Makes a file of the given type with libtifiles, initialising the library on the first call. The
// tokens are preceded by their count, low byte first. A failed write is reported but ends just
// this helper.
void writeWithPeerProgram(const QString &path, const char *name, quint8 type, const QByteArray &tokens)
{
    static const bool initialised = (tifiles_library_init(), true);
    (void)initialised;
    FileContent *content = tifiles_content_create_regular(CALC_TI84P);
    QByteArray data;
    data += char(tokens.size() & 0xFF);
    data += char(tokens.size() >> 8);
    data += tokens;
    VarEntry *ve = tifiles_ve_create_alloc_data(uint32_t(data.size()));
    qstrncpy(ve->name, name, sizeof ve->name);
    ve->type = type;
    ve->size = uint32_t(data.size());
    memcpy(ve->data, data.constData(), size_t(data.size()));
    tifiles_content_add_entry(content, ve);
    ASSERT_EQ(tifiles_file_write_regular(path.toLocal8Bit().constData(), content, nullptr), 0);
    tifiles_content_delete_regular(content);
}

} // namespace

// Goes the full way round: libtifiles writes the tokens, the reader turns them into text, and the
// writer turns that text back into tokens that must match byte for byte.
TEST_F(TiWriter, TextOfAPeerFileTokenizesToTheSameBytes)
{
    struct Case {
        const char *name;
        quint8 type;
        QByteArray tokens;
    };
    // ODD holds bytes without a text, which have to survive as %%HH%% escapes. CLOSERS holds
    // brackets and quotes that the optimiser could drop, such as 10 41 11 04 42 for (A)→B. No row
    // ends in 3F, because a final newline would be removed on writing.
    const Case cases[] = {
        {"ONE", 0x05, QByteArray::fromHex("DE2A48492A3F D9")},
        {"PREFIXES", 0x05, QByteArray::fromHex("5C00 5D00 5E10 6000 6100 6202 630A 7E07 AA00 BB0A EF09 3F D9")},
        {"ODD", 0x06, QByteArray::fromHex("BBBB 5C0A 3F 0026 3F 3110 11 04 41")},
        {"CLOSERS", 0x05, QByteArray::fromHex("10 41 11 04 42 3F DE 2A 41 11 2A 3F 32 82 41")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name).toLower() + ".8xp");
        writeWithPeerProgram(path, c.name, c.type, c.tokens);
        // The first twelve lines are the comments and blanks of the text form, so the switch
        // inserted at index 12 comes before the first line of code.
        QStringList lines = TiProgramFile::readAsText(path, writerTokenTable());
        // Every byte as it was: the optimiser is switched off.
        lines.insert(12, "no_optimize");
        TiProgramWriter w = writer();
        TiWriteRequest req = request(lines, 2);
        // The target is the libtifiles file itself, so the image read back below is the one that
        // this project's writer put in its place.
        req.targetName = path;
        const TiProgramWriter::Result r = w.write(req);
        EXPECT_EQ(r.errors, 0);
        const QByteArray image = readAll(path);
        // Takes away the 74 bytes of header and the 2 of checksum. Hexadecimal text makes a
        // mismatch readable in the test output.
        EXPECT_EQ(image.mid(74, image.size() - 76).toHex(' '), c.tokens.toHex(' '));
    }
}

TEST_F(TiWriter, WrittenFilesAreReadByLibtifiles)
{
    TiProgramWriter w = writer();
    const TiProgramWriter::Result r = w.write(request({"Disp \"HI\"", "randInt(1,6)→X", "Stop"}, 2));
    ASSERT_TRUE(r.written);
    FileContent *content = tifiles_content_create_regular(CALC_TI84P);
    ASSERT_EQ(tifiles_file_read_regular(r.programFile.toLocal8Bit().constData(), content), 0);
    ASSERT_EQ(content->num_entries, 1u);
    const VarEntry *ve = content->entries[0];
    EXPECT_STREQ(ve->name, "GAME");
    EXPECT_EQ(ve->type, 0x05);
    // Here the optimiser is on: the closing quote before the newline and the bracket before the
    // arrow (11 before 04) are both missing from the result.
    const QByteArray tokens = QByteArray::fromHex("DE2A48493F BB0A 31 2B 36 04 58 3F D9");
    // The 14 tokens bytes fit into the low byte of the length word, so the high byte is a plain
    // zero.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(ve->data), int(ve->size)),
              char(tokens.size()) + QByteArray(1, '\0') + tokens);
    EXPECT_EQ(content->checksum, content->stored_checksum);
    tifiles_content_delete_regular(content);
}

#endif

// ---------------------------------------------------------------------------
// In the code editor

namespace {

// Adds a real code editor on a fake main window to the writer fixture. open stores the window in w
// and TearDown deletes it, so a test that opens a second file must first delete the window it has;
// open does not do that.
struct TiEditor : TiWriter
{
    editortest::FakeMain main;
    CodeEditorWindow *w = nullptr;

    void SetUp() override
    {
        TiWriter::SetUp();
        ChildWindow::setMainWindow(&main);
        exeDir = dir.path() + "/exe/";
        // Converters and language services are process-wide, so whatever earlier tests installed
        // is cleared before the TI ones go in. The shared token table is loaded from the same
        // resource file as the writer's own table.
        DocumentConverters::reset();
        LanguageServices::reset();
        installTiEditorServices();
        TiTokenTable::reloadShared(QStringLiteral(ZORVO_SOURCE_DIR) + "/resources/TI_Basic_codes.ini");
    }
    void TearDown() override
    {
        // The window goes first, while the main window is still set, and the services it may use
        // are reset afterwards. Deleting null does nothing, so a test may already have deleted the
        // window and cleared w.
        delete w;
        ChildWindow::setMainWindow(nullptr);
        DocumentConverters::reset();
        LanguageServices::reset();
        CodeEditorWindow::hooks() = {};
        exeDir.clear();
        TiWriter::TearDown();
    }
    CodeEditorWindow *open(const QString &file)
    {
        w = new CodeEditorWindow;
        // The kind is set before the file is loaded, so that openFile already finds a TI-Basic
        // window.
        w->kind = ItemKind::TiBasic;
        w->openFile(file);
        return w;
    }
};

} // namespace

// A program opened without its text version is shown as text under the
// text version's name; opening and closing it writes nothing, and only a
// save of an edit writes the text version.
TEST_F(TiEditor, OpeningAProgramWritesNothingBesideIt)
{
    QByteArray image = TiProgramFile::header("k51.8xp", QDateTime(QDate(2026, 12, 14), QTime(15, 4)));
    image += QByteArray::fromHex("DE2A48492A3F D9");
    ASSERT_TRUE(TiProgramFile::finishImage(image));
    const QString program = dir.filePath("k51.8xp");
    ASSERT_TRUE(writeAll(program, image));
    // Hidden files are listed too, so a temporary or backup file left beside the program would
    // show up in the comparison.
    const auto entries = [this] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    const QStringList before = entries();

    open(program);
    EXPECT_EQ(w->fileName, program + "R");
    EXPECT_TRUE(w->editorLines().contains("Disp \"HI\"")) << w->editorLines().join('|').toStdString();
    // Turning the tokens into text must not count as an edit, or closing the window would have
    // something to save.
    EXPECT_FALSE(w->textEdit->isModified());
    EXPECT_FALSE(w->textEdit->isReadOnly());
    EXPECT_EQ(entries(), before);
    ASSERT_TRUE(w->close());
    delete w;
    // Cleared so that TearDown does not delete the window a second time.
    w = nullptr;
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(readAll(program), image);

    open(program);
    w->textEdit->insertAt("ClrHome\n", 12, 0);
    w->saveFile(w->fileName);
    const QString text = QString::fromUtf8(readAll(program + "R"));
    EXPECT_TRUE(text.contains("ClrHome\nDisp \"HI\"\n")) << text.toStdString();
    // Saving the text version leaves the program file as it was; writing that takes a compile.
    EXPECT_EQ(readAll(program), image);
}

TEST_F(TiEditor, CompileWritesTheProgramAndJumpsToTheFirstMessage)
{
    ASSERT_TRUE(writeAll(dir.filePath("game.8xpR"), "Lbl A\nDisp 1\nGoto A\n"));
    open(dir.filePath("game.8xpR"));
    compileAndRun(w, 2);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("game.8xp")));
    EXPECT_EQ(opened, QStringList{dir.filePath("game.8xp")});
    const QStringList log = w->logLines();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.at(0), "warning in line :3: GOTO found | ");
    EXPECT_EQ(log.at(1), "no errors found");
    EXPECT_TRUE(log.last().startsWith("CodeSize = "));
    // Never a successful compile: the first message with a line is opened.
    EXPECT_EQ(main.count(ccOpenAndReload), 1);
    // The argument of the jump is the line number from the warning, 3, and the request names the
    // text version, not the .8xp file.
    EXPECT_EQ(main.got.back().arg, 3);
    EXPECT_EQ(main.requestFiles.back(), w->fileName);
    EXPECT_EQ(TiExplorer::variablesNode(&w->codeTree)->child(0)->caption, "A = used");
    // A log line without a line number gives nothing to jump to, and the call says so by returning
    // false.
    EXPECT_FALSE(jumpToLogLine(w, "no errors found", true));
}

// The explorer's root, groups and procedures are drawn with their images.
TEST_F(TiEditor, ExplorerNodesShowTheirImages)
{
    ASSERT_TRUE(writeAll(dir.filePath("game.8xpR"), "procedure beep(A)\nDisp A\nend_procedure\nStop\n"));
    open(dir.filePath("game.8xpR"));
    w->codeTreeKey(); // F5
    compileAndRun(w, 2); // the scan fills "Procedures"
    ASSERT_EQ(w->codeTreeView->topLevelItemCount(), 1);
    QTreeWidgetItem *root = w->codeTreeView->topLevelItem(0);
    // Icons cannot be compared directly, so both sides are drawn at 16 x 16 and the pixels are
    // compared.
    auto imageOf = [](QTreeWidgetItem *item) { return item->icon(0).pixmap(16, 16).toImage(); };
    auto shared = [](int index) { return treeIcon(index).pixmap(16, 16).toImage(); };
    EXPECT_EQ(root->text(0), "TI-84 Basic");
    EXPECT_FALSE(root->icon(0).isNull());
    EXPECT_EQ(imageOf(root), shared(30));
    // Each row gives the position below the root, the caption and the index of the shared tree
    // image. The first child of a group must carry the same image as the group itself.
    const struct { int row; const char *caption; int image; } groups[] = {
        {0, "Procedures", 17}, {1, "Variables", 2}, {2, "Lists", 13}, {3, "Strings", 6}};
    for (const auto &g : groups) {
        QTreeWidgetItem *item = root->child(g.row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(0), g.caption);
        EXPECT_FALSE(item->icon(0).isNull()) << g.caption;
        EXPECT_EQ(imageOf(item), shared(g.image)) << g.caption;
        ASSERT_GT(item->childCount(), 0) << g.caption;
        EXPECT_EQ(imageOf(item->child(0)), shared(g.image)) << g.caption;
    }
}

TEST_F(TiEditor, ListingOnAndOffAndExecuteSelected)
{
    ASSERT_TRUE(writeAll(dir.filePath("game.8xpR"), "Disp 1\n; Disp 2\nStop\n"));
    open(dir.filePath("game.8xpR"));
    w->toggleTokenListing();
    EXPECT_TRUE(w->tokenListingOn);
    // The listing starts in a fixed column: "Disp 1" has 6 characters and is padded with 34 blanks
    // to 40. The comment line has no tokens and stays unchanged.
    EXPECT_EQ(w->editorLines().at(0), "Disp 1" + QString(34, ' ') + ";: DE 31 ");
    EXPECT_EQ(w->editorLines().at(1), "; Disp 2");
    EXPECT_EQ(w->logLines().at(0), "no errors found");
    w->toggleTokenListing();
    EXPECT_FALSE(w->tokenListingOn);
    // Switching the listing off must bring back the exact text, without leftover blanks at the
    // line ends.
    EXPECT_EQ(w->editorLines(), (QStringList{"Disp 1", "; Disp 2", "Stop"}));
    // Both switches are one undo step each.
    w->textEdit->undo();
    EXPECT_TRUE(w->editorLines().at(0).contains(";:"));

    // The selected lines, commented ones too, run as the program "ZORVO".
    w->textEdit->setText("Disp 1\n; Disp 2\nStop\n");
    w->textEdit->setSelection(0, 0, 1, 8);
    executeSelected(w);
    const QByteArray image = readAll(dir.filePath("ZORVO.8xp"));
    // Checked first because the slices below need more than the 76 bytes of header and checksum; a
    // file that was not written would otherwise give confusing mismatches.
    ASSERT_GT(image.size(), 76);
    EXPECT_EQ(image.mid(60, 8), QByteArray("ZORVO\0\0\0", 8));
    // The comment mark is taken off the second line, so it becomes DE 32 after the newline 3F.
    EXPECT_EQ(image.mid(74, image.size() - 76), QByteArray::fromHex("DE313FDE32"));
    EXPECT_EQ(w->logLines().last(), "TI loader not found: the .8xp file is in " + dir.filePath("ZORVO.8xp"));
}

TEST_F(TiEditor, AProgramFileOpensAsTextWithoutItsListings)
{
    QByteArray image = TiProgramFile::header(dir.filePath("prog.8xp"), QDateTime::currentDateTime());
    image += QByteArray::fromHex("DE313FD9");
    ASSERT_TRUE(TiProgramFile::finishImage(image));
    ASSERT_TRUE(writeAll(dir.filePath("prog.8xp"), image));
    open(dir.filePath("prog.8xp"));
    EXPECT_EQ(w->fileName, dir.filePath("prog.8xpR"));
    // No text version exists yet, so the text comes from the program file and has the twelve
    // opening lines, which are skipped here.
    EXPECT_EQ(w->editorLines().mid(12), (QStringList{"Disp 1", "Stop"}));
    delete w;
    w = nullptr;
    // A text version saved with its listing opens without it.
    ASSERT_TRUE(writeAll(dir.filePath("prog.8xpR"), "Disp 1     ;: DE 31 \n;:Disp A ;: DE 41\nStop\n"));
    open(dir.filePath("prog.8xp"));
    // Now the text version exists and is the one shown: there are no opening lines from the
    // program file. The listing behind Disp 1 is cut off, and the line that starts with ;: is
    // gone.
    EXPECT_EQ(w->editorLines(), (QStringList{"Disp 1", "Stop"}));
}
