// Batch documents run with the real /bin/sh: the output file for every
// combination of the batch settings, the output shown in the log pane or
// opened on its own, Execute Selected, the time-out note and Abort, and the
// messages for an output folder that cannot be made.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <csignal>

#include "editor/compile/compiler_sets.h"
#include "editor/document_converters.h"
#include "editor/run/batch_runner.h"
#include "editor/run/batch_wait_window.h"
#include "editor/run/compile_run.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

const QByteArray Job = "echo one\necho two >&2\n";
const QByteArray JobOutput = "one\ntwo\n";
const QByteArray JobCopy = "sf: echo one\nsf: echo two >&2\n***********  end sourcefile *************\n";

struct BatchRunner : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    CompilerSettings saved;
    QList<QPointer<CodeEditorWindow>> windows;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        exeDir = dir.path() + "/Prog/";
        QDir().mkpath(exeDir);
        settingsDir = dir.path() + "/";
        DocumentConverters::reset();
        saved = compilerSettings();
    }
    void TearDown() override
    {
        for (const QPointer<CodeEditorWindow> &w : windows)
            if (w)
                delete w.data();
        compilerSettings() = saved;
        ChildWindow::setMainWindow(nullptr);
        DialogService::resetTestHooks();
        exeDir.clear();
    }
    // "@/x" is x in the per-user data folder, where relative output files go.
    QString path(const QString &name) const
    {
        return name.startsWith("@/") ? userDataDir() + name.mid(2) : dir.path() + "/" + name;
    }
    CodeEditorWindow *open(const QString &file)
    {
        auto *w = new CodeEditorWindow;
        windows << w;
        w->kind = ItemKind::BatchFile;
        w->openFile(file);
        return w;
    }
    // The settings are read when the first batch document opens; the test's go in after.
    void set(const BatchSettings &b) { compilerSettings().batch = b; }
};

} // namespace

TEST_F(BatchRunner, OutputFileForEverySetting)
{
    const struct {
        const char *name;
        bool redirect, append, copy, wait;
        QString setting;     // the output-file setting
        QString file;        // where the output goes ("" none)
        QByteArray expected; // the output file afterwards (old content "old\n" for files that exist)
        bool exists;
    } cases[] = {
        {"new file", true, false, false, false, "out.txt", "@/out.txt", JobOutput, true},
        {"append", true, true, false, false, "out.txt", "@/out.txt", "old\n" + JobOutput, true},
        {"copy, new", true, false, true, false, "out.txt", "@/out.txt", JobCopy + JobOutput, true},
        {"copy, append", true, true, true, false, "out.txt", "@/out.txt", "old\n" + JobCopy + JobOutput, true},
        {"empty setting: user data folder", true, false, false, false, "", "@/batch_output.txt", JobOutput, false},
        {"new folder", true, false, false, false, "logs/new/", "@/logs/new/batch_output.txt", JobOutput, false},
        {"absolute file", true, true, false, true, path("abs/o.txt"), "abs/o.txt", JobOutput, false},
        {"no redirect, waited", false, false, false, true, "out.txt", "@/out.txt", "old\n", true},
    };
    // A folder with a blank: the path goes to the shell as one argument.
    ASSERT_TRUE(QDir().mkpath(path("Job Dir")));
    ASSERT_TRUE(writeAll(path("Job Dir/run.bat"), Job));
    CodeEditorWindow *w = open(path("Job Dir/run.bat"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exeDir).removeRecursively();
        QDir(userDataDir()).removeRecursively();
        QDir(path("abs")).removeRecursively();
        QDir().mkpath(exeDir);
        QDir().mkpath(userDataDir());
        if (c.exists)
            ASSERT_TRUE(writeAll(path(c.file), "old\n"));
        BatchSettings b;
        b.redirectOutput = c.redirect;
        b.newOrAppend = c.append ? 1 : 0;
        b.insertBatchSource = c.copy;
        b.waitForBatch = c.wait;
        b.outputFile = c.setting;
        set(b);
        main.got.clear();
        runBatchFile(w, w->fileName);
        EXPECT_EQ(readAll(path(c.file)), c.expected);
        if (c.redirect) {
            // Shown in the log pane, which is at least as high as the text.
            EXPECT_EQ(w->logText->toPlainText().toUtf8() + "\n", c.expected);
            EXPECT_FALSE(w->logPanel->isHidden());
            EXPECT_GE(w->logSplitter->sizes().value(1), w->logSplitter->sizes().value(0) - 1);
        }
        EXPECT_EQ(main.count(ccOpenByExtension), 0);
    }
}

// Batch files named relative to the current folder whose names start with
// "-": the shell runs each as its script, never taking the name for an option.
TEST_F(BatchRunner, BatchFilesNamedLikeOptionsRunAsScripts)
{
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct BackHomeAfterTheJob
    {
        QString folder;
        ~BackHomeAfterTheJob() { QDir::setCurrent(folder); }
    } backHome{home};
    BatchSettings b;
    b.redirectOutput = true;
    b.waitForBatch = true;
    b.outputFile = path("out.txt");
    for (const char *name : {"-x.bat", "--help", "-c", "-"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeAll(path(name), Job));
        CodeEditorWindow *w = open(path(name));
        set(b);
        runBatchFile(w, QString::fromLatin1(name));
        EXPECT_EQ(readAll(path("out.txt")), JobOutput);
        QFile::remove(path("out.txt"));
    }
}

TEST_F(BatchRunner, SetUpDetachedRunAndOutputInItsOwnWindow)
{
    // The defaults: redirected into this window.
    ASSERT_TRUE(writeAll(path("a.bat"), "echo $$ > started.txt\n"));
    CodeEditorWindow *w = open(path("a.bat"));
    BatchSettings b;
    EXPECT_EQ(w->windowTitle(), "(Batch)  " + path("a.bat"));
    EXPECT_EQ(w->logText->toPlainText(), "Here comes your Batch Results");
    EXPECT_FALSE(w->logPanel->isHidden());

    // Neither redirected nor waited for: started, nothing shown, no window.
    b.redirectOutput = false;
    b.waitForBatch = false;
    set(b);
    runBatchFile(w, w->fileName);
    EXPECT_FALSE(batchWaitWindow()->isVisible());
    QElapsedTimer t;
    t.start();
    while (readAll(path("started.txt")).isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(readAll(path("started.txt")).isEmpty());
    EXPECT_EQ(w->logText->toPlainText(), "Here comes your Batch Results");

    // Redirected into a window of its own: the main window opens the output by its extension.
    b.redirectOutput = true;
    b.outputInNewWindow = 1;
    b.outputFile = "sep.txt";
    set(b);
    runBatchFile(w, w->fileName);
    ASSERT_EQ(main.count(ccOpenByExtension), 1);
    EXPECT_EQ(main.requestFiles.back(), userDataDir() + "sep.txt");
    EXPECT_EQ(w->logText->toPlainText(), "Here comes your Batch Results");
}

TEST_F(BatchRunner, ExecuteSelectedRunsOnlyTheSelectedLinesOfTheEditedText)
{
    ASSERT_TRUE(writeAll(path("s.bat"), "echo first\necho second\necho third\n"));
    CodeEditorWindow *w = open(path("s.bat"));
    BatchSettings b;
    b.outputFile = "sel.txt";
    set(b);
    w->textEdit->setCursorPosition(2, 0);
    w->textEdit->insert("echo added\n");
    ASSERT_TRUE(w->isModified());
    // "echo second" and "echo added"
    w->textEdit->setSelection(1, 0, 2, 10);
    executeSelected(w);
    EXPECT_EQ(readAll(path("ZORVO_batchtemp.bat")), "echo second\necho added\n");
    EXPECT_EQ(readAll(userDataDir() + "sel.txt"), "second\nadded\n");
    // The document was saved first.
    EXPECT_EQ(readAll(path("s.bat")), "echo first\necho second\necho added\necho third\n");
    EXPECT_FALSE(w->isModified());

    // Ctrl+Enter and the status bar's launch panel run the whole file.
    const QByteArray whole = "first\nsecond\nadded\nthird\n";
    QTest::keyClick(w->textEdit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(readAll(userDataDir() + "sel.txt"), whole);
    QFile::remove(userDataDir() + "sel.txt");
    w->statusPanelPressed(6);
    EXPECT_EQ(readAll(userDataDir() + "sel.txt"), whole);
}

TEST_F(BatchRunner, TimeOutShowsItsNoteAndAbortEndsTheJob)
{
    ASSERT_TRUE(writeAll(path("slow.bat"), "echo $$ > pid.txt\necho begun\nexec sleep 60\n"));
    CodeEditorWindow *w = open(path("slow.bat"));
    BatchSettings b;
    b.outputFile = "slow.txt";
    b.timeoutSeconds = 2;
    set(b);
    BatchWaitWindow *wait = batchWaitWindow();
    bool noteAfterOne = true, noteAfterTwo = false, stillWaiting = false, shown = false;
    const auto connection = QObject::connect(wait, &BatchWaitWindow::waitStarted, wait, [&] {
        shown = wait->isVisible() && wait->windowTitle() == "Batch Processing";
        // Two ticks of the one-second timer: the note shows, the job goes on.
        wait->tick();
        noteAfterOne = !wait->timeoutText->isHidden();
        wait->tick();
        noteAfterTwo = !wait->timeoutText->isHidden();
        QTimer::singleShot(0, wait, [&] {
            // Abort once the job is under way (it wrote its process id).
            QElapsedTimer t;
            t.start();
            while (readAll(path("pid.txt")).trimmed().isEmpty() && t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            stillWaiting = wait->isWaiting();
            wait->abortButton->click();
        });
    });
    runBatchFile(w, w->fileName);
    QObject::disconnect(connection);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(noteAfterOne);
    EXPECT_TRUE(noteAfterTwo);
    EXPECT_TRUE(stillWaiting);
    EXPECT_TRUE(wait->aborted());
    EXPECT_FALSE(wait->isVisible());
    // The job is gone, and an aborted job shows no output.
    const qint64 pid = readAll(path("pid.txt")).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
    EXPECT_EQ(w->logText->toPlainText(), "Here comes your Batch Results");
}

TEST_F(BatchRunner, OutputThatCannotBeWrittenIsReportedAndNothingIsTouched)
{
    ASSERT_TRUE(writeAll(path("afile"), "keep\n"));
    ASSERT_TRUE(writeAll(path("b.bat"), "echo ran > ran.txt\n"));
    CodeEditorWindow *w = open(path("b.bat"));
    BatchSettings b;
    b.outputFile = path("afile/out/");
    set(b);
    runBatchFile(w, w->fileName);
    EXPECT_TRUE(w->logText->toPlainText().contains("Cannot create the output folder " + path("afile/out")))
        << w->logText->toPlainText().toStdString();
    EXPECT_FALSE(QFile::exists(path("ran.txt")));
    EXPECT_EQ(readAll(path("afile")), "keep\n");

    // A missing batch file (the selection's file gone) is reported too.
    b.outputFile = "x.txt";
    set(b);
    runBatchFile(w, path("gone.bat"));
    EXPECT_TRUE(w->logText->toPlainText().contains("The batch file cannot be started: " + path("gone.bat")));
}

TEST_F(BatchRunner, AnEditedJobThatCannotBeSavedIsNotRun)
{
    ASSERT_TRUE(writeAll(path("j.bat"), "echo old > ran.txt\n"));
    CodeEditorWindow *w = open(path("j.bat"));
    w->textEdit->setCursorPosition(0, 0);
    w->textEdit->insert("echo new > new.txt\n");
    BatchSettings b;
    b.waitForBatch = true;
    set(b);
    {
        ScopedWriteFault fault(path("j.bat"), WriteFault::NoSpace);
        runBatchFile(w, w->fileName);
    }
    // Neither the old text on disk nor the edited one ran.
    EXPECT_FALSE(QFile::exists(path("ran.txt")));
    EXPECT_FALSE(QFile::exists(path("new.txt")));
    EXPECT_EQ(readAll(path("j.bat")), "echo old > ran.txt\n");
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().front().contains("No space left on device"));
    EXPECT_TRUE(w->isModified());
}

TEST(BatchOutputFileName, SettingsAgainstTheUserDataFolder)
{
    exeDir = "/opt/Zorvo/";
    const QString data = userDataDir();
    EXPECT_EQ(batchOutputFile("out.txt"), data + "out.txt");
    EXPECT_EQ(batchOutputFile("logs/"), data + "logs/batch_output.txt");
    EXPECT_EQ(batchOutputFile(""), data + "batch_output.txt");
    EXPECT_EQ(batchOutputFile("/tmp/"), "/tmp/batch_output.txt");
    EXPECT_EQ(batchOutputFile("/var/x/Out.TXT"), "/var/x/Out.TXT");
    exeDir.clear();
}
