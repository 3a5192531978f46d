/*
 * Runs small shell scripts from a fresh temporary folder and checks what the process runner
 * reports about them, then checks which URL its opener receives. A test writes a script through
 * the fixture, hands it to runAndWait() for a blocking run or to start() for one that goes on by
 * itself, and judges the outcome from the result, from files the script wrote or from the process
 * table. The URL handler is static state, so the fixture clears it after each test.
 */
#include "platform/process_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;

namespace {

class ProcessRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The tests' handlers capture locals by reference, so one left in place would point into a
    // stack frame that is gone.
    void TearDown() override { ProcessRunner::setOpenUrlHandler(nullptr); }

    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeAll(path, "#!/bin/sh\n" + body));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Running, not merely a zombie waiting for its parent to collect it.
    static bool alive(qint64 pid)
    {
        // Signal 0 sends nothing and only asks whether the process exists and may be signalled.
        // Values of 0 and below are refused first because kill() takes them as process groups.
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
            return false;
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        // The state letter follows the command name, which stands in parentheses and may itself
        // contain ")" or spaces, so the last ")" is the one to look for. In "12 (a) b) Z 1" the
        // letter is two places after it. Text without ")" leaves the kill() answer standing.
        const qsizetype close = stat.lastIndexOf(')');
        return close < 0 || stat.mid(close + 2, 1) != "Z";
    }

    static bool waitUntilGone(qint64 pid, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (alive(pid) && t.elapsed() < ms) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return !alive(pid);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ProcessRunnerTest, ArgumentsReachTheProgramUnchanged)
{
    const QString argv = dir.filePath("argv.txt");
    // The quoted "$@" keeps each argument whole, so the file shows what arrived and not what this
    // shell made of it. The working folder comes last.
    const QString prog = script("record.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGV_FILE\"\npwd >> \"$ARGV_FILE\"\n");
    // A shell parsing the command line would expand $HOME and *, run id, split at the space and
    // drop the empty argument.
    const QStringList args = {"plain", "with space", "quote\"s", "$HOME", "; rm -rf /", "`id`", "*", ""};
    RunOptions o;
    o.workDir = dir.path();
    o.environment.insert("ARGV_FILE", argv);
    ProcessRunner runner;
    const RunResult r = runner.runAndWait(prog, args, o);
    ASSERT_TRUE(r.started) << r.errorString.toStdString();
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(QString::fromUtf8(readAll(argv)), args.join('\n') + '\n' + dir.path() + '\n');
}

TEST_F(ProcessRunnerTest, ExitCodeAndMergedOutputAreReported)
{
    const QString prog = script("out.sh", "echo to-stdout\necho to-stderr >&2\nexit 3\n");
    ProcessRunner runner;
    const RunResult r = runner.runAndWait(prog, {});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.output.contains("to-stdout\n"));
    EXPECT_TRUE(r.output.contains("to-stderr\n"));
}

TEST_F(ProcessRunnerTest, OutputGoesToTheLogFile)
{
    const QString log = dir.filePath("build.log");
    const QString prog = script("log.sh", "echo line1\necho line2 >&2\n");
    ProcessRunner runner;
    RunResult r = runner.runAndWait(prog, {}, {}, 10000, nullptr, log);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.output.isEmpty());
    EXPECT_EQ(readAll(log), QByteArray("line1\nline2\n"));

    RunOptions o;
    // The second run names the same log through the options and appends, so the earlier lines must
    // still stand in front. cat ends only at the end of its input, so the run also depends on
    // stdin being closed after the text.
    o.outputFile = log;
    o.appendOutput = true;
    o.input = "fed through stdin\n";
    const QString cat = script("cat.sh", "cat\n");
    r = runner.runAndWait(cat, {}, o);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(readAll(log), QByteArray("line1\nline2\nfed through stdin\n"));
}

TEST_F(ProcessRunnerTest, TimeOutKillsTheProgramAndWhatItStarted)
{
    const QString pidFile = dir.filePath("child.pid");
    // The script records the pid of its background sleep, because killing only the shell would
    // leave that child running.
    const QString prog = script("hang.sh", "sleep 30 &\necho $! > \"$1\"\nwait\n");
    ProcessRunner runner;
    QElapsedTimer clock;
    clock.start();
    // The 300 ms must be long enough for the script to write the pid file, yet far below the 30 s
    // sleep, so that the time limit ends the run.
    const RunResult r = runner.runAndWait(prog, {pidFile}, {}, 300);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.finished);
    EXPECT_FALSE(r.ok());
    const qint64 child = readAll(pidFile).trimmed().toLongLong();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(waitUntilGone(child, 5000)) << "the script's child survived";
}

TEST_F(ProcessRunnerTest, WaitKeepsEventsFlowingAndCanBeCancelled)
{
    const QString prog = script("slow.sh", "exec sleep 30\n");
    ProcessRunner runner;
    std::atomic_bool cancel{false};
    int ticks = 0;
    QTimer ticker;
    // The ticks come only if runAndWait() runs the event loop while it waits. The fifth, after
    // about 100 ms, sets the flag that ends the wait.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 5)
            cancel = true;
    });
    ticker.start(20);
    const RunResult r = runner.runAndWait(prog, {}, {}, -1, &cancel);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.timedOut);
    EXPECT_GE(ticks, 5);

    // The runner's own cancel, e.g. from a Cancel button.
    QTimer::singleShot(50, &runner, [&] { runner.cancelWait(); });
    EXPECT_TRUE(runner.runAndWait(prog, {}).cancelled);
}

TEST_F(ProcessRunnerTest, MissingProgramIsReportedNotStarted)
{
    ProcessRunner runner;
    const RunResult r = runner.runAndWait(dir.filePath("no-such-program"), {"x"});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.errorString.isEmpty());
    // start() has no result object: a failed start gives pid 0 and leaves the reason in the
    // runner.
    EXPECT_EQ(runner.start(dir.filePath("no-such-program"), {}), 0);
    EXPECT_FALSE(runner.errorString().isEmpty());
}

TEST_F(ProcessRunnerTest, OnlyOwnStartedProgramsCanBeStopped)
{
    const QString prog = script("daemon.sh", "exec sleep 30\n");
    ProcessRunner runner;
    const qint64 pid = runner.start(prog, {}, dir.path());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(alive(pid));
    EXPECT_TRUE(runner.isOwnProcess(pid));
    EXPECT_EQ(runner.runningProcesses(), QList<qint64>({pid}));

    const qint64 foreign = ::getppid();
    EXPECT_FALSE(runner.isOwnProcess(foreign));
    EXPECT_FALSE(runner.stop(foreign));

    EXPECT_TRUE(runner.stop(pid, 500));
    EXPECT_TRUE(waitUntilGone(pid, 5000));
    EXPECT_TRUE(runner.runningProcesses().isEmpty());
    EXPECT_FALSE(runner.stop(pid));

    // A program that ended by itself is no longer ours to stop.
    const qint64 quick = runner.start(script("quick.sh", "exit 0\n"), {});
    ASSERT_GT(quick, 0);
    EXPECT_TRUE(waitUntilGone(quick, 5000));
    // stop() was not called for this pid, so the runner has to notice the exit by itself.
    EXPECT_FALSE(runner.isOwnProcess(quick));
    EXPECT_FALSE(runner.stop(quick));
}

TEST_F(ProcessRunnerTest, StartedProgramsOutliveTheRunner)
{
    const QString prog = script("long.sh", "exec sleep 30\n");
    qint64 pid = 0;
    {
        ProcessRunner runner;
        pid = runner.start(prog, {});
        ASSERT_GT(pid, 0);
    }
    // Gives a kill sent by the runner's destructor time to take effect before alive() looks.
    QThread::msleep(50);
    EXPECT_TRUE(alive(pid));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    waitUntilGone(pid, 5000);
}

TEST_F(ProcessRunnerTest, AssociatedProgramGetsAUrl)
{
    QList<QUrl> opened;
    ProcessRunner::setOpenUrlHandler([&](const QUrl &u) {
        opened << u;
        return true;
    });
    // In a plain path "#" belongs to the file name. Parsed as a URL, this one would end at "/tmp/a
    // b".
    EXPECT_TRUE(ProcessRunner::openWithAssociatedProgram("/tmp/a b#1.txt"));
    EXPECT_TRUE(ProcessRunner::openWithAssociatedProgram("https://example.org/x?y=1#z"));
    EXPECT_TRUE(ProcessRunner::openWithAssociatedProgram("mailto:someone@example.org"));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(), "/tmp/a b#1.txt");
    EXPECT_EQ(opened[1].toString(), "https://example.org/x?y=1#z");
    EXPECT_EQ(opened[2].scheme(), "mailto");

    // "c:" looks like a one-letter URL scheme but has to be read as a drive.
    EXPECT_TRUE(ProcessRunner::urlForPathOrUrl("c:\\docs\\x.txt").isLocalFile());
    EXPECT_EQ(ProcessRunner::urlForPathOrUrl("file:///tmp/x").toLocalFile(), "/tmp/x");
}

// Names that start with "-" reach the desktop's opener as absolute file
// addresses, never as its options. The desktop services hand the opener the
// address in its encoded form, which is what is checked here.
TEST_F(ProcessRunnerTest, NamesStartingWithADashReachTheOpenerAsFileAddresses)
{
    QList<QUrl> opened;
    ProcessRunner::setOpenUrlHandler([&](const QUrl &u) {
        opened << u;
        return true;
    });
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Restores the folder even when an ASSERT below leaves the test early. The current folder
    // belongs to the whole process, and the temporary one is about to be removed.
    struct BackToFolder
    {
        QString folder;
        ~BackToFolder() { QDir::setCurrent(folder); }
    } back{home};
    const QByteArray folder = QUrl::fromLocalFile(QDir::currentPath()).toEncoded();

    // " -x y" loses its leading space while the inner one becomes %20, and the colon in "-e:foo"
    // must not make a scheme of "-e".
    const struct
    {
        const char *name;
        const char *address; // after the folder's address
    } cases[] = {
        {"-x.txt", "/-x.txt"},
        {"--help", "/--help"},
        {"-e:foo", "/-e:foo"},
        {" -x y", "/-x%20y"},
        {"-", "/-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        EXPECT_TRUE(ProcessRunner::openWithAssociatedProgram(QString::fromLatin1(c.name)));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].isLocalFile());
        EXPECT_EQ(opened[0].toEncoded(), folder + c.address);
    }
}
