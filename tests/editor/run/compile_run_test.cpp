// F9 in the code editor with a stub compiler and a stub programmer: the log
// with its colours, the jump from an error to its line, the programmer's
// argument list, the time-out of a compiler that never ends, scripts handed
// to the acquisition window and the programmer's parameters.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QTextBlock>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/compile/compiler_sets.h"
#include "editor/document_converters.h"
#include "editor/run/compile_run.h"
#include "editor/window/editor_status_bar.h"
#include "editor/window/code_editor_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "platform/process_runner.h"
#include "shell/data/shared_services.h"
#include "shell/child/disk_file_guard.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;
using editortest::FakeMain;

namespace {

// Writes body below a "#!/bin/sh" line and makes the file executable for its owner, so it can
// stand in for a compiler or a programmer. It returns false when either step fails, and callers
// assert on that, because a script that can't start would look like a fault of the run under test.
bool writeStubScript(const QString &path, const QByteArray &body)
{
    if (!writeAll(path, "#!/bin/sh\n" + body))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct CompileRun : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    CompilerSettings savedSettings;
    CompileRunOptions savedOptions;
    // Owned by the fixture: TearDown deletes whatever it points to, null included. A test that
    // opens a second window must delete the first one itself, since the pointer is simply
    // overwritten.
    CodeEditorWindow *w = nullptr;
    QString src;
    // openMain copies this set into the program's settings, so a change made here after openMain
    // doesn't reach the compile.
    CompilerSet stubSet;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        savedSettings = compilerSettings();
        savedOptions = compileRunOptions();
        compileRunOptions().programmerDelayMs = 0;
        // The folder globals end in "/" because file names are appended to them directly, as with
        // src below.
        exeDir = dir.path() + "/";
        settingsDir = exeDir;
        DocumentConverters::reset();
        LanguageServices::reset();
        installJalEditorServices();
        jalScanState() = JalScanState{};

        // Mixed-case folders and names: nothing may change their case.
        QDir(dir.path()).mkpath("Proj/Lib");
        jalMainPath = dir.path() + "/Proj/";
        jalLibPath = dir.path() + "/Proj/Lib/";
        src = jalMainPath + "Blink.jal";
        writeAll(src, "pragma target chip 16F877A\nvar byte counter\ncounter = 1\n\ncounter = undefined\n");

        CompilerSet &set = stubSet;
        set.compilerPath = dir.path() + "/jalc";
        // With this order a stub compiler gets "-s" as $1, the library path as $2 and the source
        // file as $3, which is why the scripts below read "$3". Changing the order breaks them.
        set.compilerSwitches = "-s %L %S";
        set.showAsm = false;
        set.showLog = false;
        set.runProgrammer = true;
        // The blank in the name is deliberate: the programmer could not be started if its path
        // were split at blanks.
        set.uploaderPath = dir.path() + "/Programmer Tool";
        // One placeholder is in upper case and one in lower case, and "Keep" is plain text that
        // must arrive with its capital letter.
        set.uploaderParameters = "-c %D -f %f -x Keep";
        // Prints one argument per line, so an argument holding a blank can still be told from two
        // arguments. The mere existence of argv.txt also serves as proof that the programmer ran;
        // tests that expect no programmer check that it is missing.
        ASSERT_TRUE(writeStubScript(set.uploaderPath, "for a in \"$@\"; do echo \"$a\"; done > \"" + dir.path().toUtf8()
                                                 + "/argv.txt\"\n"));
    }
    void TearDown() override
    {
        delete w;
        ChildWindow::setMainWindow(nullptr);
        compilerSettings() = savedSettings;
        compileRunOptions() = savedOptions;
        // Stub programmers may still be running when a test ends or fails half-way; they are
        // stopped before the temporary folder is removed.
        programmerRunner().stopAll(100);
        DocumentConverters::reset();
        LanguageServices::reset();
        DialogService::resetTestHooks();
        jalMainPath.clear();
        jalLibPath.clear();
        exeDir.clear();
        // The progress window is shared between tests and may have been left open by a message, so
        // it is hidden for the next one.
        if (jalCompileProgressWindow())
            jalCompileProgressWindow()->hide();
    }
    // Opens src as the main program and makes the stub set the one F9 uses. The new window
    // replaces w without deleting an earlier one.
    CodeEditorWindow *openMain()
    {
        w = new CodeEditorWindow;
        w->kind = ItemKind::JalMain;
        w->isMainFile = true;
        w->openFile(src);
        // Opening the first JAL document reads the compiler sets from the
        // settings file; the stub set goes in after that.
        compilerSettings().sets[1] = stubSet;
        compilerSettings().f9Set = 1;
        return w;
    }
    // Takes the format of the first piece of text in the first log line that contains the given
    // words. That piece stands for the entire line, so a line with mixed colours would be judged
    // by its beginning. Without a match the result is a default format.
    QTextCharFormat formatOfLogLine(const QString &containing) const
    {
        for (QTextBlock b = w->logText->document()->begin(); b.isValid(); b = b.next())
            if (b.text().contains(containing))
                return QTextCursor(b).charFormat().isValid() ? b.begin().fragment().charFormat() : QTextCharFormat();
        return {};
    }
    // The programmer runs on its own after the compile returns, so its output is polled for up to
    // five seconds, with events processed in between. The shell creates the file before it writes
    // to it; the check for a closing newline keeps an empty file from being taken as the answer.
    // An empty list means that nothing arrived in time.
    QStringList waitForArgv()
    {
        QElapsedTimer t;
        t.start();
        const QString file = dir.path() + "/argv.txt";
        while (t.elapsed() < 5000) {
            QByteArray text = readAll(file);
            if (text.endsWith("\n"))
                return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
            QTest::qWait(20);
        }
        return {};
    }
};

} // namespace

TEST_F(CompileRun, FailedCompileShowsColouredLogAndJumpsToTheError)
{
    ASSERT_TRUE(writeStubScript(stubSet.compilerPath,
                            "echo \"compiling $3\"\n"
                            "echo \"Blink.jal:3: warning counter assigned twice\"\n"
                            "echo \"Blink.jal:3: warning again\"\n"
                            "echo \"Blink.jal:5: error undefined identifier\"\n"
                            "exit 1\n"));
    openMain();
    w->gotoLineNr(1);
    sendChildCommand(w, ccCompile, 0, &main);

    const QStringList log = w->logLines();
    ASSERT_EQ(log.size(), 3) << log.join('|').toStdString();
    EXPECT_TRUE(log[0].startsWith("compiling " + src));
    EXPECT_EQ(log[1], "Blink.jal:3: warning counter assigned twice");
    EXPECT_EQ(log[2], "Blink.jal:5: error undefined identifier");
    const QTextCharFormat warning = formatOfLogLine("warning");
    const QTextCharFormat error = formatOfLogLine("error");
    EXPECT_EQ(warning.foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(warning.fontWeight(), QFont::Bold);
    EXPECT_EQ(error.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(error.fontWeight(), QFont::Bold);
    EXPECT_NE(formatOfLogLine("compiling").fontWeight(), QFont::Bold);
    EXPECT_FALSE(w->logPanel->isHidden());

    // Only the error is jumped to after a failed compile, in the window that
    // shows the program, which keeps its view (its text is not read again).
    EXPECT_EQ(main.count(ccOpenAndReload), 0);
    int line = 0, col = 0;
    w->textEdit->getCursorPosition(&line, &col);
    EXPECT_EQ(line, 4);
    EXPECT_FALSE(w->ExpandedView);
    EXPECT_EQ(w->targetChip, "16F877A");
    EXPECT_EQ(w->editorStatusBar->panelText(4), "16F877A");
    EXPECT_FALSE(QFile::exists(dir.path() + "/argv.txt")); // no programmer after a failure

    // A click on the warning jumps to it too.
    EXPECT_TRUE(jumpToLogLine(w, log[1], true));
    w->textEdit->getCursorPosition(&line, &col);
    EXPECT_EQ(line, 2);
    // The last argument says whether warnings count. With false the same warning is refused, which
    // is how a failed compile passes over it and reaches the error. The "compiling" line names no
    // line number and is refused even with true.
    EXPECT_FALSE(jumpToLogLine(w, log[1], false));
    EXPECT_FALSE(jumpToLogLine(w, log[0], true));
}

TEST_F(CompileRun, SuccessfulCompileStartsTheProgrammerWithChipAndHexFile)
{
    // "${src%.jal}" cuts the ending off, so the listing and the hex file land beside the source,
    // where the programmer's arguments expect them.
    ASSERT_TRUE(writeStubScript(stubSet.compilerPath,
                            "src=\"$3\"\n"
                            "echo \"Blink.jal:2: warning unused\"\n"
                            ": > \"${src%.jal}.asm\"\n"
                            ": > \"${src%.jal}.hex\"\n"
                            "exit 0\n"));
    openMain();
    // The flag is set before loadText so that the text is loaded in the expanded view; the test
    // can then see the compile switch it back.
    w->ExpandedView = true;
    w->loadText();
    w->textEdit->insert("-- touched\n");
    sendChildCommand(w, ccCompile, 0, &main);

    EXPECT_TRUE(QFile::exists(jalMainPath + "Blink.hex"));
    EXPECT_EQ(main.count(ccOpenAndReload), 0);
    EXPECT_FALSE(w->ExpandedView); // back to the macro view after a good compile
    const QStringList argv = waitForArgv();
    EXPECT_EQ(argv, (QStringList{"-c", "16F877A", "-f", jalMainPath + "Blink.hex", "-x", "Keep"}));
    // "-- touched\n" is 11 characters long. It was typed but never saved by the test, so finding
    // it on disk shows that the compile wrote the file.
    EXPECT_EQ(readAll(src).left(11), "-- touched\n"); // saved before compiling
}

TEST_F(CompileRun, F9NeverCompilesTheWindowsTextOverANewerFileUnasked)
{
    const QString compiled = dir.path() + "/compiled.jal";
    // This compiler only copies its input, which records exactly which text was compiled. No copy
    // means that the compiler was not run.
    ASSERT_TRUE(writeStubScript(stubSet.compilerPath, "cp \"$3\" \"" + compiled.toUtf8() + "\"\nexit 0\n"));
    stubSet.runProgrammer = false;
    const QByteArray original = "pragma target chip 16F877A\nvar byte counter\ncounter = 1\n";
    const QByteArray theirs = "pragma target chip 16F877A\nvar byte counter\ncounter = 22\n";
    const QByteArray mine = "-- mine\n" + original;
    const struct {
        const char *name;
        bool edited;
        int answer; // to the changed-file question (-1: none asked)
        QByteArray compiledText, fileAfter;
        bool modifiedAfter;
    } cases[] = {
        {"unedited: read again and compiled as it is on disk", false, -1, theirs, theirs, false},
        {"edited, cancel: nothing written or compiled", true, DiskFileGuard::CancelAnswer, "<missing>", theirs, true},
        {"edited, overwrite: the window's text", true, DiskFileGuard::OverwriteAnswer, mine, mine, false},
        {"edited, reload: the file's text", true, DiskFileGuard::ReloadAnswer, theirs, theirs, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(compiled);
        ASSERT_TRUE(writeAll(src, original));
        // Each case needs a fresh window, since edits and the remembered state of the file would
        // otherwise carry over. On the first round w is null and the delete does nothing.
        delete w;
        openMain();
        if (c.edited) {
            w->textEdit->setCursorPosition(0, 0);
            w->textEdit->insert("-- mine\n");
        }
        // This comes after the window has loaded the original, so the disk now holds a text the
        // window has not seen. It is also one byte longer ("22" for "1" plus a digit), so the two
        // differ in size as well as in content.
        ASSERT_TRUE(writeAll(src, theirs)); // another program
        // Drops what opening the file may have reported, so that the checks below see only the
        // messages of this compile.
        DialogService::clearMessages();
        if (c.answer >= 0)
            DialogService::queueAnswer(c.answer);
        sendChildCommand(w, ccCompile, 0, &main);
        EXPECT_EQ(bytesOrMissing(compiled), c.compiledText);
        EXPECT_EQ(readAll(src), c.fileAfter);
        EXPECT_EQ(w->isModified(), c.modifiedAfter);
        if (!c.edited) {
            // The list must hold this one notice and nothing else: an unedited window has nothing
            // to lose, so no question is asked.
            EXPECT_EQ(DialogService::messages(), QStringList{DiskFileGuard::reloadedNotice(src)});
            EXPECT_EQ(w->editorLines().value(2), "counter = 22");
        } else {
            EXPECT_EQ(DialogService::shown().front().text, DiskFileGuard::changedQuestion(src));
        }
    }
}

TEST_F(CompileRun, CompilerThatNeverEndsIsStoppedAndTheWindowStaysUsable)
{
    // "exec" replaces the shell with sleep, so stopping the started process stops the sleep as
    // well instead of leaving it behind as a child.
    ASSERT_TRUE(writeStubScript(stubSet.compilerPath, "exec sleep 60\n"));
    compileRunOptions().compileTimeoutMs = 400;
    openMain();
    QElapsedTimer t;
    t.start();
    compileAndRun(w, 1);
    // The limit is generous against the 400 ms time-out but far below the 60 seconds of the sleep,
    // so it fails only if the compile really waited for the compiler.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_TRUE(w->logLines().join('\n').contains("did not finish in time"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/argv.txt"));
    w->textEdit->insert("-- still editable\n");
    w->saveFile(w->fileName);
    EXPECT_TRUE(readAll(src).startsWith("-- still editable\n"));
}

TEST_F(CompileRun, StopButtonEndsAHangingCompileAndNoProgrammerStarts)
{
    // The hex file is written before the sleep. It tells the poll below that the compiler is
    // running, and it leaves a file that could be programmed, so the missing programmer start must
    // come from the stop itself.
    ASSERT_TRUE(writeStubScript(stubSet.compilerPath, "src=\"$3\"\n: > \"${src%.jal}.hex\"\nexec sleep 60\n"));
    // As long as the sleep, so that the time-out can't end the compile before the button does.
    compileRunOptions().compileTimeoutMs = 60000;
    openMain();
    // The window must be visible, because repaint does nothing on a hidden widget and the paint
    // count would stay 0.
    w->show();
    JalCompileProgressWindow *progress = jalCompileProgressWindow();
    bool stopShown = false;
    bool modal = false;
    int paintsWhileWaiting = 0;
    // Counts paint events and returns false, so that the window still receives them and paints as
    // usual.
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paintsWhileWaiting);
    // Once the compiler runs, the user presses Stop.
    QTimer poll;
    poll.setInterval(20);
    // compileAndRun does not return until the compile ends, so the click has to come from a timer
    // that fires while it waits. Until the hex file exists and the button is visible, each tick
    // does nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!QFile::exists(jalMainPath + "Blink.hex") || !progress->stopButton->isVisible())
            return;
        poll.stop();
        stopShown = true;
        // Noted here and checked later, because the window is no longer modal once the compile has
        // ended.
        modal = QApplication::activeModalWidget() == progress;
        // The editor still repaints while the compiler runs.
        w->installEventFilter(&counter);
        // repaint paints before it returns, so the filter can be removed on the next line without
        // missing the event.
        w->repaint();
        w->removeEventFilter(&counter);
        QTest::mouseClick(progress->stopButton, Qt::LeftButton);
    });
    poll.start();
    compileAndRun(w, 1);
    // Needed if the compile ended without the button being pressed; the timer must not fire during
    // the checks.
    poll.stop();

    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(modal);
    EXPECT_GT(paintsWhileWaiting, 0);
    EXPECT_TRUE(w->logLines().join('\n').contains("The compile was stopped by the user.")) << w->logLines().join('\n').toStdString();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(progress->stopButton->isHidden());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // No programmer was started for the stopped compile.
    EXPECT_FALSE(QFile::exists(dir.path() + "/argv.txt"));
}

// The message stays until the user closes it, by its OK button or by
// Escape or Enter; it names the path and the editor's own settings item.
TEST_F(CompileRun, MissingCompilerRunsNothing)
{
    // Set before openMain, which copies the set; the folder "nowhere" is never created.
    stubSet.compilerPath = dir.path() + "/nowhere/jalc";
    openMain();
    JalCompileProgressWindow *progress = jalCompileProgressWindow();
    const struct { Qt::Key key; const char *name; } closers[] = {
        {Qt::Key_Escape, "Escape"}, {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"}};
    for (const auto &c : closers) {
        SCOPED_TRACE(c.name);
        // Compiling again in each round also shows that a closed message comes back for the next
        // failure.
        compileAndRun(w, 1);
        EXPECT_FALSE(progress->windowTitle().contains("Form_"));
        EXPECT_TRUE(progress->windowTitle().contains("JAL"));
        const QStringList lines = progress->messageText->toPlainText().split('\n');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], "Cann't find JAL:");
        EXPECT_EQ(lines[1], stubSet.compilerPath);
        EXPECT_TRUE(lines[3].startsWith("Settings / " + w->settingsCaption + " / Compiler / set 1 / "));
        EXPECT_FALSE(progress->okButton->isHidden());
        ASSERT_TRUE(progress->isVisible());
        // Unlike during a running compile, the window is not modal while it only shows a message,
        // so the editor stays usable.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Keys go to the widget that has the focus, as they would for a user; the window itself
        // takes them if none has it.
        QWidget *focus = progress->focusWidget() ? progress->focusWidget() : progress;
        QTest::keyClick(focus, c.key);
        EXPECT_FALSE(progress->isVisible());
    }
    EXPECT_FALSE(QFile::exists(dir.path() + "/argv.txt"));
}

TEST_F(CompileRun, ScriptsAreHandedToTheAcquisitionWindow)
{
    writeAll(dir.path() + "/s.m", "x = 1\n");
    w = new CodeEditorWindow;
    w->kind = ItemKind::MatLabSource;
    w->openFile(dir.path() + "/s.m");
    EXPECT_EQ(w->editorStatusBar->panelText(6), "Activate (F9)");
    // F9 on this kind of document compiles nothing: it is passed on to the main window as one
    // message and marks the script as active. Any edit, such as the "y" below, takes that mark
    // away again, since the active script is then no longer the text shown.
    sendChildCommand(w, ccCompile, 0, &main);
    EXPECT_EQ(main.count(ccAcquisitionLink), 1);
    EXPECT_TRUE(w->scriptActivated);
    EXPECT_TRUE(w->logLines().isEmpty());
    w->textEdit->insert("y");
    EXPECT_FALSE(w->scriptActivated);

    // A document that is neither a main program nor a script: nothing happens.
    delete w;
    writeAll(dir.path() + "/n.txt", "x\n");
    // The kind is left at its default here, which gives F9 nothing to run.
    w = new CodeEditorWindow;
    w->openFile(dir.path() + "/n.txt");
    sendChildCommand(w, ccCompile, 0, &main);
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST(ProgrammerArguments, PlaceholdersInAnyCaseAndPathsKeepTheirCase)
{
    // The third row covers quotes and embedded placeholders: the quotes are removed, and "%D"
    // inside "--device=%D" is filled in without splitting the argument. Empty parameters give no
    // arguments at all, not one empty one.
    struct C { QString pars; QStringList args; } cases[] = {
        {"-p %d -f %f", {"-p", "PIC16F877A", "-f", "/Home/Me/Blink.hex"}},
        {"-P %D -F %F", {"-P", "PIC16F877A", "-F", "/Home/Me/Blink.hex"}},
        {"\"--device=%D\" --hex=%f -v", {"--device=PIC16F877A", "--hex=/Home/Me/Blink.hex", "-v"}},
        {"", {}},
    };
    for (const C &c : cases)
        EXPECT_EQ(buildProgrammerArguments(c.pars, "PIC16F877A", "/Home/Me/Blink.hex"), c.args) << c.pars.toStdString();
    EXPECT_EQ(hexFileOf("/Home/Me/Blink.jal"), "/Home/Me/Blink.hex");
    // The file has no ending, so ".hex" is added; the dot in the folder name "a.b" must not be
    // taken for the start of one.
    EXPECT_EQ(hexFileOf("/Home/a.b/Make"), "/Home/a.b/Make.hex");
    int n = 0;
    EXPECT_TRUE(parseScriptErrorLine("Error in line : 7", n));
    EXPECT_EQ(n, 7);
    // The return value says only that the line is a script error. When its number can't be read it
    // is still true, with n set to -1, so callers have to check n as well.
    EXPECT_TRUE(parseScriptErrorLine("Error in line : x", n));
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(parseScriptErrorLine("warning", n));
}

// The chip comes from the document's text and the hex file from its name:
// whatever they hold, an argument the switches begin with a placeholder never
// starts with "-".
TEST(ProgrammerArguments, ChipAndFileNeverBecomeSwitches)
{
    // With "%d %f -p%d" the chip "--HELP" loses both dashes and gives "HELP" and "-pHELP", where
    // the dash comes from the switches themselves. "-x.hex" becomes "./-x.hex", which names the
    // same file, while "/p/--x.hex" begins with a slash and stays as it is. A chip of only "-"
    // leaves an empty argument, so the later ones keep their places.
    struct C { QString chip, hex; QStringList args; } cases[] = {
        {"-E", "/p/Blink.hex", {"E", "/p/Blink.hex", "-pE"}},
        {"--HELP", "/p/--x.hex", {"HELP", "/p/--x.hex", "-pHELP"}},
        {"16F877A", "-x.hex", {"16F877A", "./-x.hex", "-p16F877A"}},
        {"-", "--help", {"", "./--help", "-p"}},
    };
    for (const C &c : cases)
        EXPECT_EQ(buildProgrammerArguments("%d %f -p%d", c.chip, c.hex), c.args) << c.chip.toStdString();
    // A relative source gives the hex file by its absolute name.
    EXPECT_EQ(hexFileOf("-d/-x.jal"), QDir::currentPath() + "/-d/-x.hex");
    EXPECT_EQ(hexFileOf("-x.jal"), QDir::currentPath() + "/-x.hex");
}

TEST_F(CompileRun, AChipNameStartingWithADashIsNoSwitchOfTheProgrammer)
{
    writeAll(src, "pragma target chip -e\nvar byte counter\n");
    ASSERT_TRUE(writeStubScript(stubSet.compilerPath, "src=\"$3\"\n: > \"${src%.jal}.hex\"\nexit 0\n"));
    stubSet.uploaderParameters = "%D %F";
    openMain();
    sendChildCommand(w, ccCompile, 0, &main);
    // The window keeps the chip as the text gives it, in capitals and with its dash; the dash goes
    // only when the arguments are built, so the programmer receives "E".
    EXPECT_EQ(w->targetChip, "-E") << w->logText->toPlainText().toStdString();
    EXPECT_EQ(waitForArgv(), (QStringList{"E", jalMainPath + "Blink.hex"}));
}

TEST_F(CompileRun, ProgrammerStopsOnlyItsOwnEarlierRunAndWaitsWhenAsked)
{
    // A programmer that keeps running, started once by someone else and
    // twice by the editor: only the editor's earlier one is stopped.
    CompilerSet set = stubSet;
    // The script notes its arguments and then becomes the sleep through "exec", so the process
    // that was started is the one that keeps running until it is stopped.
    ASSERT_TRUE(writeStubScript(set.uploaderPath, "echo \"$@\" >> \"" + dir.path().toUtf8() + "/runs.txt\"\nexec sleep 30\n"));
    QProcess foreign;
    // Started directly and not through programmerRunner, so the runner has no record of it
    // although it is the same program.
    foreign.start(set.uploaderPath, {"foreign"});
    ASSERT_TRUE(foreign.waitForStarted());
    openMain();
    // startProgrammer is called here without a compile before it, so the chip for "%D" is set by
    // hand.
    w->targetChip = "16F877A";

    startProgrammer(w, set);
    const QList<qint64> first = programmerRunner().runningProcesses();
    ASSERT_EQ(first.size(), 1);
    startProgrammer(w, set);
    QTest::qWait(100);
    const QList<qint64> now = programmerRunner().runningProcesses();
    ASSERT_EQ(now.size(), 1);
    // One process both times but a different id: the second start replaced the first one instead
    // of leaving it running or refusing to start.
    EXPECT_NE(now.first(), first.first());
    EXPECT_EQ(foreign.state(), QProcess::Running);
    foreign.kill();
    foreign.waitForFinished();
    programmerRunner().stopAll(100);

    // Waited for: it has finished when the call returns; then the next program starts.
    ASSERT_TRUE(writeStubScript(set.uploaderPath, "echo \"$@\" > \"" + dir.path().toUtf8() + "/waited.txt\"\n"));
    const QString next = dir.path() + "/Next Program";
    ASSERT_TRUE(writeStubScript(next, "echo started > \"" + dir.path().toUtf8() + "/next.txt\"\n"));
    set.uploaderWait = true;
    set.run = true;
    set.runp = next;
    startProgrammer(w, set);
    // Read at once, without polling: if the call had returned before the programmer ended, the
    // file could be missing or empty.
    EXPECT_EQ(readAll(dir.path() + "/waited.txt"), "-c 16F877A -f " + (jalMainPath + "Blink.hex").toUtf8() + " -x Keep\n");
    QElapsedTimer t;
    t.start();
    // The next program is not waited for, so its file is polled for, with the same five-second
    // limit as in waitForArgv.
    while (!QFile::exists(dir.path() + "/next.txt") && t.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_TRUE(QFile::exists(dir.path() + "/next.txt"));
}

TEST_F(CompileRun, ScriptKindsRunNothingAndSayWhy)
{
    writeAll(dir.path() + "/v.vbs", "Sub main\nEnd Sub\n");
    w = new CodeEditorWindow;
    w->kind = ItemKind::VbScript;
    w->openFile(dir.path() + "/v.vbs");
    EXPECT_EQ(w->editorStatusBar->panelText(6), "Run (F9)");
    sendChildCommand(w, ccCompile, 0, &main);
    ASSERT_EQ(w->logLines().size(), 1);
    EXPECT_TRUE(w->logLines().first().startsWith("No VBScript/JScript engine"));
    EXPECT_EQ(main.count(ccOpenAndReload), 0);
    // A script error line of the log leads to the line in the document.
    EXPECT_TRUE(jumpToLogLine(w, "Error in line : 2", true));
    EXPECT_FALSE(jumpToLogLine(w, "Error in line : 0", true));
}

TEST_F(CompileRun, ExecuteSelectedHandsXteqLinesWithoutTheirCommentMark)
{
    writeAll(dir.path() + "/calc.xtq", "  ; Disp 1;2 \nClrHome\n");
    w = new CodeEditorWindow;
    w->kind = ItemKind::TiBasic;
    w->openFile(dir.path() + "/calc.xtq");
    QStringList got;
    // The hook is shared by all editor windows and holds a reference to the local list, so it is
    // cleared right after the call, before got goes out of scope.
    CodeEditorWindow::hooks().runTiLines = [&got](CodeEditorWindow *, const QStringList &lines) { got = lines; };
    w->textEdit->setSelection(0, 0, 1, 7);
    executeSelected(w);
    CodeEditorWindow::hooks().runTiLines = nullptr;
    // A line that starts with ";" loses every ";" and its blanks.
    EXPECT_EQ(got, QStringList({"Disp 12", "ClrHome"}));
}
