// Compiling BZC programs with a stand-in compiler ("BZC/BZC" in a test
// program folder: it records its arguments and folder, prints the lines it is
// given and writes an assembler listing and, when asked, a program): the log's
// sections, colours and filtered lines, line numbers after the pre-processor,
// stale programs, a missing or hanging compiler, the upload, the message-line
// parser, the explorer, and F9 in the code editor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include "editor/code_tree/code_tree_model.h"
#include "editor/document_converters.h"
#include "editor/run/compile_run.h"
#include "editor/window/code_editor_window.h"
#include "jal/bzc_compile.h"
#include "jal/bzc_editor_services.h"
#include "jal/bzc_explorer.h"
#include "jal/bzc_preprocessor.h"
#include "platform/dialog_service.h"
#include "platform/process_runner.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;

namespace {

const QByteArray StandIn = R"(#!/bin/sh
d=$(dirname "$0")/..
pwd > "$d/record.txt"
for a in "$@"; do echo "$a" >> "$d/record.txt"; done
[ -f "$d/output.txt" ] && cat "$d/output.txt"
[ -f "$d/echo5" ] && echo "$2:5:from the stand-in"
base="${2%.*}"
[ -f "$d/asm.txt" ] && cp "$d/asm.txt" "$base.asm"
[ -f "$d/make8xp" ] && printf 'P' > "$base.8xp"
[ -f "$d/hang" ] && exec sleep 30
exit 0
)";

// Also used for the emulator's loader, so it makes the missing parent folders of whatever path it
// is given. An earlier stub at that path is replaced.
bool writeStubCompiler(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!writeAll(path, body))
        return false;
    // The stub is started as a program, and a file just written has no execute bit.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct BzcCompile : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so marker files left in this folder cannot
    // steer the next one.
    QTemporaryDir dir;
    QString program;   // the program folder
    QString source;    // in a folder whose name holds "bcz"
    // Local paths passed to the URL handler, in order; a compile in mode 2 that makes a program
    // adds its .8xp here.
    QStringList opened;
    ProcessRunner runner;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        program = dir.filePath("prog");
        // A rewrite that swapped every "bcz" for "bzc" would turn "abczd" into "abzcd", and the
        // path comparisons would fail.
        source = dir.filePath("abczd/game.bzc");
        QDir().mkpath(dir.filePath("abczd"));
        ASSERT_TRUE(writeStubCompiler(program + "/BZC/BZC", StandIn));
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // The handler captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed. It records the file and returns true without starting a desktop application.
        ProcessRunner::setOpenUrlHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        ProcessRunner::setOpenUrlHandler(nullptr);
        DialogService::resetTestHooks();
    }

    // Takes the text from the file on disk, so the source must be written before the call. Mode 2
    // ends in the URL handler and mode 1 in the emulator's loader; the program folder doubles as
    // the log folder.
    BzcCompileResult compile(const QString &src, int mode = 2, int timeoutMs = 60000)
    {
        BzcCompileRequest r;
        r.sourceFile = src;
        r.text = QString::fromUtf8(readAll(src));
        r.uploadMode = mode;
        r.programDir = program;
        r.logDir = program;
        r.timeoutMs = timeoutMs;
        return runBzcCompiler(r, runner, {});
    }
    QStringList recorded() const
    {
        // Skipping empty parts drops the piece after the last newline, but it would also hide an
        // empty argument.
        return QString::fromUtf8(readAll(program + "/record.txt")).split('\n', Qt::SkipEmptyParts);
    }
};

// Joins severity and text, as in "2|plain text", so that one list comparison covers order, colour
// and wording.
QStringList texts(const QList<EditorLogLine> &log)
{
    QStringList out;
    for (const EditorLogLine &l : log)
        out << QString::number(l.severity) + "|" + l.text;
    return out;
}

} // namespace

TEST_F(BzcCompile, LogSectionsColoursAndLineNumbersAfterThePreprocessor)
{
    // Five lines from the include file: three more than its include line and
    // the line the pre-processor reserves.
    ASSERT_TRUE(writeAll(dir.filePath("abczd/lib.inc"), "a = 1\nb = 2\nc = 3\nd = 4\ne = 5\n"));
    // The first line asks for the pre-processor; without it the include would stay as it is and no
    // .bcz file would be compiled.
    ASSERT_TRUE(writeAll(source, "#jal_processor\ninclude lib.inc\nx = 1\n"));
    const QString bcz = dir.filePath("abczd/game.bcz");
    ASSERT_TRUE(writeAll(program + "/output.txt",
                         ("BZC 1.0 Copyright nobody\n"
                          "USING include folder\n"
                          "\n"
                          "lib.inc succesfully loaded\n"
                          + bcz + ":12:error at 12\n"
                          "C:\\bzc\\other.bcz:12:elsewhere\n"
                          "plain text\n")
                             .toUtf8()));
    // Of these two listing lines only " ld a,1" is expected back; the .equ line is filtered out.
    ASSERT_TRUE(writeAll(program + "/asm.txt", "X .equ 1\n ld a,1\n"));
    ASSERT_TRUE(writeAll(program + "/make8xp", ""));

    const BzcCompileResult r = compile(source);
    int offset = 0;
    BzcPreprocessor pre(program);
    pre.run(source, offset);
    ASSERT_EQ(offset, 3);
    QStringList want = {
        "1|**** Compiler Results V0.1 ****",
        "2|" + source + ": 9:error at 12",
        "2|C:\\bzc\\other.bcz:12:elsewhere",
        "0|plain text",
        "0|",
        "1|**** PreProcessor Output ****",
    };
    // Blank lines of the pre-processor's output do not reach the log, so they are left out of the
    // expectation too.
    for (const QString &l : pre.output())
        if (!l.trimmed().isEmpty())
            want << "0|" + l;
    // Two blank lines stand before the assembler section, while a single one precedes the
    // pre-processor section.
    want << "0|" << "0|" << "1|**** Assembler Output ****" << "0| ld a,1";
    EXPECT_EQ(texts(r.log), want);
    // The compiler runs in its folder on the file the pre-processor wrote.
    EXPECT_EQ(recorded(), (QStringList{program + "/BZC", "-v", bcz}));
    ASSERT_TRUE(r.programMade);
    EXPECT_EQ(opened, QStringList{dir.filePath("abczd/game.8xp")});
}

TEST_F(BzcCompile, AFailedCompileLeavesNoStaleProgram)
{
    ASSERT_TRUE(writeAll(source, "x = 1\n"));
    // The script writes no program here, so a game.8xp found after the compile could only be this
    // old one.
    ASSERT_TRUE(writeAll(dir.filePath("abczd/game.8xp"), "old"));
    ASSERT_TRUE(writeAll(program + "/output.txt", source.toUtf8() + ":2:bad\n"));
    const BzcCompileResult r = compile(source);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("abczd/game.8xp")));
    // Without "#jal_processor" the source itself is compiled, with no
    // pre-processor section.
    EXPECT_EQ(recorded(), (QStringList{program + "/BZC", "-v", source}));
    EXPECT_EQ(texts(r.log), (QStringList{"2|Compile Error, no 8xp file created", "1|**** Compiler Results V0.1 ****",
                                         "2|" + source + ": 2:bad"}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(BzcCompile, MissingAndHangingCompilers)
{
    ASSERT_TRUE(writeAll(source, "x = 1\n"));
    QFile::remove(program + "/BZC/BZC");
    BzcCompileResult r = compile(source);
    EXPECT_TRUE(r.compilerMissing);
    EXPECT_EQ(texts(r.log), (QStringList{"2|BZC compiler not found: " + program + "/BZC/BZC",
                                         "2|Compile Error, no 8xp file created", "1|**** Compiler Results V0.1 ****"}));

    ASSERT_TRUE(writeStubCompiler(program + "/BZC/BZC", StandIn));
    ASSERT_TRUE(writeAll(program + "/hang", ""));
    bool answered = false;
    // This timer can fire during the compile only if the wait for the compiler keeps handling
    // events; a blocking wait would leave the flag false.
    QTimer::singleShot(50, [&answered] { answered = true; });
    // The limit of 500 ms is far below the script's 30 second sleep, so the run can end early only
    // by being stopped.
    r = compile(source, 2, 500);
    EXPECT_TRUE(r.timedOut);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(texts(r.log).contains("2|The compiler did not finish in time and was stopped."));
}

TEST_F(BzcCompile, TheEmulatorsLoaderGetsTheProgramAndBzc)
{
    ASSERT_TRUE(writeAll(source, "x = 1\n"));
    ASSERT_TRUE(writeAll(program + "/make8xp", ""));
    const QString args = dir.filePath("loader.txt");
    // The arguments go to a .tmp file that is then renamed, so a reader sees either no file or the
    // whole list.
    ASSERT_TRUE(writeStubCompiler(program + "/vti/vticommandline",
                            "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + args.toUtf8() + ".tmp\"; mv \""
                                + args.toUtf8() + ".tmp\" \"" + args.toUtf8() + "\"\n"));
    const BzcCompileResult r = compile(source, 1);
    EXPECT_TRUE(r.uploaded);
    QStringList got;
    // The loader may still be running when the compile returns, so its file is polled, for about 5
    // seconds at most (250 times 20 ms).
    for (int i = 0; i < 250 && got.isEmpty(); ++i) {
        QTest::qWait(20);
        got = QString::fromUtf8(readAll(args)).split('\n', Qt::SkipEmptyParts);
    }
    EXPECT_EQ(got, (QStringList{dir.filePath("abczd/game.8xp"), "BZC"}));
}

// A source named relative to the current folder and starting with "-": the
// compiler, which runs in its own folder, and the emulator's loader get it
// by its absolute name, so neither takes it for an option.
TEST_F(BzcCompile, ASourceNamedLikeAnOptionGoesByItsAbsoluteName)
{
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("abczd")));
    // A failed ASSERT leaves the test body at once, so a destructor restores the current folder,
    // which other tests share. It also runs before the fixture removes the temporary folder.
    struct BackHomeAfterCompile
    {
        QString folder;
        ~BackHomeAfterCompile() { QDir::setCurrent(folder); }
    } backHome{home};
    // Read back from the system instead of taken from dir, because the current path may have
    // symbolic links resolved and then differ in spelling.
    const QString folder = QDir::currentPath();
    ASSERT_TRUE(writeAll("-g.bzc", "x = 1\n"));
    ASSERT_TRUE(writeAll(program + "/make8xp", ""));
    const QString args = dir.filePath("loader.txt");
    ASSERT_TRUE(writeStubCompiler(program + "/vti/vticommandline",
                            "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + args.toUtf8() + ".tmp\"; mv \""
                                + args.toUtf8() + ".tmp\" \"" + args.toUtf8() + "\"\n"));
    const BzcCompileResult r = compile(QStringLiteral("-g.bzc"), 1);
    EXPECT_EQ(recorded(), (QStringList{program + "/BZC", "-v", folder + "/-g.bzc"}));
    ASSERT_TRUE(r.programMade);
    EXPECT_TRUE(r.uploaded);
    // Waiting for the file to exist is enough, since the rename makes it appear complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(args); }, 20000));
    EXPECT_EQ(QString::fromUtf8(readAll(args)).split('\n', Qt::SkipEmptyParts),
              (QStringList{folder + "/-g.8xp", "BZC"}));
}

TEST_F(BzcCompile, FixturesCompileWithTheOffsetsThePreprocessorReports)
{
    ASSERT_TRUE(writeAll(program + "/echo5", ""));
    for (const QString &name : QDir(testsupport::fixture("bzc")).entryList({"*.bzc"}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const QString src = dir.filePath("abczd/" + name);
        QFile::remove(src);
        ASSERT_TRUE(QFile::copy(testsupport::fixture("bzc/" + name), src));
        // Only a source that asks for it is pre-processed.
        const bool dialect = readAll(src).toLower().contains("#jal_processor");
        int offset = 0;
        if (dialect) {
            BzcPreprocessor pre(program);
            pre.run(src, offset);
        }
        const BzcCompileResult r = compile(src);
        EXPECT_TRUE(texts(r.log).contains(QString("2|%1: %2:from the stand-in").arg(src).arg(5 - offset)));
        EXPECT_EQ(texts(r.log).contains("1|**** PreProcessor Output ****"), dialect);
    }
}

TEST(BzcLogLines, MessageLinesGiveFileAndLine)
{
    struct Case {
        const char *line;
        const char *file;
        int lineNr;
        int severity;
    };
    // The drive colon in "C:" must not end the file name, and a blank before the number is
    // accepted because the log writes it so. A number that cannot be read gives -1 but still
    // counts as a message; text without both colons gives no file and severity 0.
    const Case cases[] = {
        {"C:\\bzc\\game.bzc:12:error", "C:\\bzc\\game.bzc", 12, 2},
        {"/d/game.bzc: 9:error: more", "/d/game.bzc", 9, 2},
        {"/d/game.bzc:x:error", "/d/game.bzc", -1, 2},
        {"Compile Error, no 8xp file created", "", -1, 0},
        {"**** Compiler Results V0.1 ****", "", -1, 0},
        {"/d/game.bzc only", "", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The starting values match none of the expected results, so a parser that left an output
        // untouched would be caught.
        QString file = "in";
        int nr = 0, severity = 9;
        parseBzcErrorLine(c.line, file, nr, severity);
        EXPECT_EQ(file, QString::fromLatin1(c.file));
        EXPECT_EQ(nr, c.lineNr);
        EXPECT_EQ(severity, c.severity);
    }
    bool message = false;
    // Only the file of the pre-processed source and the line number change.
    EXPECT_EQ(rewriteBzcLogLine("/abczd/g.bcz:12:line 12 of abczd", "/abczd/g.bzc", "/abczd/g.bcz", 3, message),
              "/abczd/g.bzc: 9:line 12 of abczd");
    EXPECT_TRUE(message);
    EXPECT_EQ(rewriteBzcLogLine("/abczd/g.bzc:0:x", "/abczd/g.bzc", "", 0, message), "/abczd/g.bzc:0:x");
    EXPECT_EQ(rewriteBzcLogLine("/abczd/inc.bcz:4:x", "/abczd/g.bzc", "/abczd/g.bcz", 3, message),
              "/abczd/inc.bcz:4:x");
    EXPECT_EQ(rewriteBzcLogLine("note: 1:2", "/abczd/g.bzc", "", 0, message), "note: 1:2");
    // The flag was true after the first call, so false here shows that it does not simply keep an
    // earlier result.
    EXPECT_FALSE(message);
}

TEST(BzcExplorerTest, IncludesRomCallsAndTheFixedNodes)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("prog");
    QDir().mkpath(program + "/BZC/doc");
    // Names are compared without case, so "_clrlcd" adds nothing to "_ClrLCD". "+-_NoBlank" is
    // passed over for want of the blank, and the rest appear sorted.
    ASSERT_TRUE(writeAll(program + "/BZC/doc/83-rom.txt", "ROM calls\n+- _ClrLCD clears\n+- _PutS  text\n"
                                                          "+- _clrlcd again\n+-_NoBlank\n+- _Abc\n"));
    // This file exists only in the compiler's folder, so the explorer must look there as well as
    // beside the source. It includes the main program again, closing a loop.
    ASSERT_TRUE(writeAll(program + "/BZC/shared.inc", "include <game.bzc>\n"));
    ASSERT_TRUE(writeAll(dir.filePath("game.bzc"), "include <self.inc> // comment\n"
                                                   "#include \"other.inc\"\n"
                                                   "x = 1 ; include nothing\n"
                                                   "INCLUDE shared.inc\n"));
    // self.inc includes itself and other.inc leads back to it; a file already open on the way down
    // is shown once more but not expanded, which ends the recursion.
    ASSERT_TRUE(writeAll(dir.filePath("self.inc"), "include self.inc\ninclude other.inc\n"));
    ASSERT_TRUE(writeAll(dir.filePath("other.inc"), "include self.inc\n"));

    CodeTreeModel tree;
    BzcExplorer::build(tree, dir.filePath("game.bzc"), program);
    // The quoted include keeps its quotes and gets no children, although other.inc exists and has
    // an include of its own.
    EXPECT_EQ(tree.dump(true), (QStringList{
                                   "TI-84 BZC [30]",
                                   "  self.inc [13]",
                                   "    self.inc [13]",
                                   "    other.inc [13]",
                                   "      self.inc [13]",
                                   "  \"other.inc\" [20]",
                                   "  shared.inc [13]",
                                   "    game.bzc [13]",
                                   "  Procedures [17]",
                                   "  Variables [2]",
                                   "  Rom Calls [13]",
                                   "    _Abc [13]",
                                   "    _ClrLCD [13]",
                                   "    _PutS [13]",
                               }));
    const size_t count = tree.allNodes().size();
    // Building into a filled tree must replace its nodes; appending would double the count.
    BzcExplorer::build(tree, dir.filePath("game.bzc"), program);
    EXPECT_EQ(tree.allNodes().size(), count);
}

namespace {

struct BzcEditor : BzcCompile
{
    editortest::FakeMain main;
    CodeEditorWindow *w = nullptr;

    void SetUp() override
    {
        // The base sets the program folder that exeDir is made from, so it has to run first.
        BzcCompile::SetUp();
        ChildWindow::setMainWindow(&main);
        exeDir = program + "/";
        // Both registries are emptied before the BZC services go in, so leftovers from another
        // test cannot answer for them.
        DocumentConverters::reset();
        LanguageServices::reset();
        installBzcEditorServices();
    }
    void TearDown() override
    {
        // The window is destroyed while the fake main window is still set, and that pointer is
        // cleared before the fixture's member goes away. Deleting null is harmless if a test made
        // no window.
        delete w;
        ChildWindow::setMainWindow(nullptr);
        DocumentConverters::reset();
        LanguageServices::reset();
        exeDir.clear();
        BzcCompile::TearDown();
    }
};

} // namespace

TEST_F(BzcEditor, F9ShowsTheLogEditableAndGoesToTheFirstMessage)
{
    ASSERT_TRUE(writeAll(source, "x = 1\ny = 2\n"));
    // No make8xp file is written, so the log opens with the failure line, then the heading,
    // "plain" and the message at index 3.
    ASSERT_TRUE(writeAll(program + "/output.txt", "plain\n" + source.toUtf8() + ":2:bad\n"));
    w = new CodeEditorWindow;
    w->kind = ItemKind::TiBzc;
    w->openFile(source);
    compileAndRun(w, 2);
    const QStringList log = w->logLines();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.at(0), "Compile Error, no 8xp file created");
    EXPECT_EQ(log.at(3), source + ": 2:bad");
    EXPECT_FALSE(w->logText->isReadOnly());
    EXPECT_EQ(main.count(ccOpenAndReload), 1);
    EXPECT_EQ(main.got.back().arg, 2);
    EXPECT_FALSE(bzcCompileProgressWindow()->isVisible());
    EXPECT_EQ(bzcCompileProgressWindow()->windowTitle(), "Form_parsing_TI");
    // The explorer has no root lines.
    w->showCodeTree();
    EXPECT_EQ(w->codeTree.topLevel(0)->caption, "TI-84 BZC");
    EXPECT_FALSE(w->codeTreeView->rootIsDecorated());
    // The progress window is hidden after the compile but keeps its text, so it can still be read
    // here.
    EXPECT_TRUE(bzcCompileProgressWindow()->messageText->toPlainText().contains("Compiling ..."));
}
