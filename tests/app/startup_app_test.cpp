// Starts the real program on a settings file in a temporary folder and checks
// the lock file's life and the two start-up refusals.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "platform/ini_file.h"
#include "shell/startup/startup.h"
#include "tests/app/zorvo_process.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Each fixture test launches the program as a child process through ZorvoProcess, with one
// temporary folder as its home and working directory and another for its settings. The run is then
// judged from outside: by what it printed, by its exit code and by the files it made, changed or
// left alone. Quit times passed to the child let a run end by itself, so finish() can wait for a
// normal close. The last test starts no process and calls the argument checks directly.
class StartupApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(settings.isValid());
    }
    QTemporaryDir home;
    QTemporaryDir settings;
};

// The lock is named after the settings file, so Work.ini gives Work_lock.ini in the same folder.
// It has to be caught during the 1.5 seconds the program stays open, hence the polling every 20 ms
// before finish() is called.
TEST_F(StartupApp, LockFileLivesWhileTheProgramRuns)
{
    const QString ini = settings.filePath(QStringLiteral("Work.ini"));
    const QString lock = settings.filePath(QStringLiteral("Work_lock.ini"));
    ZorvoProcess zorvo({ini}, QStringLiteral("no"), 1500, home.path());

    QElapsedTimer t;
    t.start();
    bool seen = false;
    QString lastUsed;
    while (t.elapsed() < 20000 && zorvo.running()) {
        if (QFile::exists(lock)) {
            QThread::msleep(100); // let the writer finish its one line
            lastUsed = IniFile(lock).readString(QStringLiteral("general"), QStringLiteral("last used"), QString());
            seen = true;
            break;
        }
        QThread::msleep(20);
    }
    // EXPECT rather than ASSERT, so that a missed lock still lets the run finish and its stderr
    // reach the later messages.
    EXPECT_TRUE(seen) << "no lock file while running";
    EXPECT_FALSE(lastUsed.isEmpty());

    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(lock)) << "a normal close removes the lock file";
    // These side files appear beside the settings file, not in the home folder. The refusal test
    // below uses the absence of the same names as proof that start-up stopped early.
    EXPECT_TRUE(QFile::exists(settings.filePath(QStringLiteral("pagesetup.bin"))));
    EXPECT_TRUE(QFileInfo(settings.filePath(QStringLiteral("brasswick_main"))).isDir());
    // the document tree was loaded on the first activation and saved on the way out
    EXPECT_TRUE(QFile::exists(settings.filePath(QStringLiteral("Work_tree.bin"))));
}

// A desktop's window manager shows each title as the program set it: no
// window gets " - lab" (the settings file's name) appended by Qt, which does
// so for every window once the application has a display name of its own.
TEST_F(StartupApp, WindowTitlesAreTheirCaptionsWithoutTheSettingsFileName)
{
    // The offscreen platform has no window manager to show a title, so the test relies on the
    // display name that the program itself reports on stderr.
    const QString ini = settings.filePath(QStringLiteral("Lab.ini"));
    ZorvoProcess zorvo({ini}, QStringLiteral("no"), 500, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    ASSERT_TRUE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
    // The closing quote and the newline are part of the match: a name such as "zorvo - lab" would
    // fail, although it begins the same way.
    EXPECT_TRUE(r.stderrText.contains(QLatin1String("zorvo: application display name \"zorvo\"\n")))
        << r.stderrText.toStdString();
}

// A lock that is already there, combined with the answer "no", must end the run before it touches
// anything in the settings folder.
TEST_F(StartupApp, LockPresentAndAnswerNoShowsNoWindow)
{
    const QString ini = settings.filePath(QStringLiteral("s.ini"));
    const QString lock = settings.filePath(QStringLiteral("s_lock.ini"));
    const QByteArray left = "[general]\nlast used=left by a crash\n";
    ASSERT_TRUE(testsupport::writeAll(lock, left));

    ZorvoProcess zorvo({ini}, QStringLiteral("no"), 3000, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.stderrText.contains(lockFileInUseMessage(ini))) << r.stderrText.toStdString();
    EXPECT_FALSE(r.stderrText.contains(QLatin1String(kShown)));
    // Compared byte for byte: a refused copy may neither remove the lock nor write its own entry
    // into it.
    EXPECT_EQ(testsupport::readAll(lock), left);
    EXPECT_FALSE(QFile::exists(settings.filePath(QStringLiteral("pagesetup.bin"))));
    // The settings file never existed here, so the refused run must not create it either.
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_FALSE(QFile::exists(settings.filePath(QStringLiteral("brasswick_main"))));
}

TEST_F(StartupApp, LockPresentAndAnswerYesStartsAndCleansUp)
{
    const QString ini = settings.filePath(QStringLiteral("s.ini"));
    const QString lock = settings.filePath(QStringLiteral("s_lock.ini"));
    ASSERT_TRUE(testsupport::writeAll(lock, "[general]\nlast used=left by a crash\n"));

    // The second argument shows that words after the settings file do not stop a start.
    ZorvoProcess zorvo({ini, QStringLiteral("ML")}, QStringLiteral("yes"), 1000, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    // The answer "yes" does not suppress the question; it is still printed before the window is
    // shown.
    EXPECT_TRUE(r.stderrText.contains(lockFileInUseMessage(ini)));
    EXPECT_TRUE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
    // Once taken over, the old lock counts as this run's own and goes away on a normal close.
    EXPECT_FALSE(QFile::exists(lock));
}

// Neither constructor waits for its program, so both copies race for the lock and either may win.
// The checks therefore count outcomes instead of naming a winner. The two runs must overlap: if
// one closed before the other looked for the lock, both would show a window and the sum would be
// 2.
TEST_F(StartupApp, TwoCopiesStartedTogetherOnOneSettingsFileOnlyOneRuns)
{
    const QString ini = settings.filePath(QStringLiteral("shared.ini"));
    ZorvoProcess first({ini}, QStringLiteral("no"), 1500, home.path());
    ZorvoProcess second({ini}, QStringLiteral("no"), 1500, home.path());
    const ProcessRun a = first.finish();
    const ProcessRun b = second.finish();
    ASSERT_TRUE(a.finished && b.finished);
    const int shown = int(a.stderrText.contains(QLatin1String(kShown))) + int(b.stderrText.contains(QLatin1String(kShown)));
    EXPECT_EQ(shown, 1) << a.stderrText.toStdString() << "\n---\n" << b.stderrText.toStdString();
    const QString question = lockFileInUseMessage(ini);
    // The inequality works as an exclusive or: exactly one copy, the one that lost, may print the
    // question.
    EXPECT_TRUE(a.stderrText.contains(question) != b.stderrText.contains(question));
}

TEST_F(StartupApp, ASecondCopyHearsTheFirstStillRunsAndTheFirstLeavesTheTakenLock)
{
    const QString ini = settings.filePath(QStringLiteral("shared.ini"));
    const QString lock = settings.filePath(QStringLiteral("shared_lock.ini"));
    // The first closes while the second runs: the second shows its window
    // well within the first's six seconds and runs fifteen, so that on a
    // loaded machine it still runs when the first has ended.
    ZorvoProcess first({ini}, QStringLiteral("no"), 6000, home.path());
    // Waiting for the window guarantees that the second copy meets a running holder. The stderr
    // read here is kept and reappears in the text that finish() returns.
    ASSERT_TRUE(first.waitForStderr(QLatin1String(kShown)));
    // Read now because the second copy replaces this entry; the saved values are needed at the end
    // to build the expected message.
    const LockHolder firstHolder = readLockHolder(lock);
    EXPECT_EQ(firstHolder.pid, first.processId());

    // The user of the second copy takes the lock over.
    ZorvoProcess second({ini}, QStringLiteral("yes"), 15000, home.path());
    ASSERT_TRUE(second.waitForStderr(QLatin1String(kShown)));
    EXPECT_EQ(readLockHolder(lock).pid, second.processId());

    // The first ends normally and leaves the second's lock alone.
    const ProcessRun a = first.finish();
    ASSERT_TRUE(a.finished);
    EXPECT_FALSE(a.crashed);
    EXPECT_EQ(a.exitCode, 0) << a.stderrText.toStdString();
    ASSERT_TRUE(QFile::exists(lock)) << "the running second copy's lock was removed";
    // Existence alone would not be enough: the process id shows that the lock is still the second
    // copy's entry, not one rewritten by the first while closing.
    EXPECT_EQ(readLockHolder(lock).pid, second.processId());

    const ProcessRun b = second.finish();
    ASSERT_TRUE(b.finished);
    EXPECT_EQ(b.exitCode, 0) << b.stderrText.toStdString();
    // The question must be followed directly by the line about the holder, built from the first
    // copy's entry as it was before the takeover.
    EXPECT_TRUE(b.stderrText.contains(lockFileInUseMessage(ini) + QLatin1Char('\n') + lockHolderRunningLine(firstHolder)))
        << b.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(lock));
}

TEST_F(StartupApp, MissingSettingsFolderIsReportedAndNothingCreated)
{
    const QString missing = settings.filePath(QStringLiteral("NotThere"));
    const QString ini = missing + QStringLiteral("/s.ini");
    ZorvoProcess zorvo({ini}, QStringLiteral("no"), 3000, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    // The message names the folder with its trailing slash, not the settings file in it.
    EXPECT_TRUE(r.stderrText.contains(missingSettingsDirMessage(missing + QLatin1Char('/'))))
        << r.stderrText.toStdString();
    EXPECT_FALSE(r.stderrText.contains(QLatin1String(kShown)));
    // The existing parent folder is listed, so a newly made NotThere would be noticed as well as a
    // stray file.
    EXPECT_TRUE(QDir(settings.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(StartupApp, ADocumentOrAnOptionInPlaceOfTheSettingsFileChangesNothing)
{
    // A JAL program given the way most editors take a document, and options.
    const QByteArray program = "-- blink\ninclude 16f877a\nforever loop\nend loop\n";
    // The document lies in the home folder, which is also the child's working directory, so the
    // bare name in the first case resolves to it.
    ASSERT_TRUE(testsupport::writeAll(home.filePath(QStringLiteral("blink.jal")), program));
    // Taken after the document is written and before the first run; each case is compared with
    // this same list.
    const QStringList before = testsupport::everythingUnder(home.path());
    const struct {
        QStringList args;
        // True expects the usage text on stdout, false the refusal on stderr.
        bool usage;
    } cases[] = {
        {{QStringLiteral("blink.jal")}, false},
        {{home.filePath(QStringLiteral("blink.jal")), QStringLiteral("zarara")}, false},
        {{QStringLiteral("--help")}, true},
        {{QStringLiteral("-h")}, true},
        {{QStringLiteral("-"), QStringLiteral("--version")}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // Answering "yes" makes sure that no run stops merely because a question was declined.
        ZorvoProcess zorvo(c.args, QStringLiteral("yes"), 3000, home.path());
        const ProcessRun r = zorvo.finish();
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
        if (c.usage) {
            EXPECT_TRUE(r.stdoutText.contains(QLatin1String("SETTINGS-FILE"))) << r.stdoutText.toStdString();
            EXPECT_TRUE(r.stdoutText.contains(QLatin1String("zarara")));
        } else {
            // The full path is expected even when the argument was relative.
            EXPECT_TRUE(r.stderrText.contains(QLatin1String("This is not a settings file:\n")
                                              + home.filePath(QStringLiteral("blink.jal"))))
                << r.stderrText.toStdString();
        }
        EXPECT_EQ(testsupport::readAll(home.filePath(QStringLiteral("blink.jal"))), program);
        EXPECT_EQ(testsupport::everythingUnder(home.path()), before);
    }
}

// A file qualifies when its first line that is neither blank nor a comment opens a section, or
// when there is no such line. In script.sh the "#!" line passes as a comment, but "echo [a]" then
// fails. The content of tree.bin needs its length of 7 given because it holds a zero byte.
TEST(StartupArguments, WhatMayBeASettingsFile)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray content; // "" with `folder`: a folder
        bool folder;
        bool settings;
    } cases[] = {
        {"new.ini", QByteArray(), false, true}, // not there: made by the first write
        {"empty.ini", "", false, true},
        {"blank.ini", "\n  \r\n", false, true},
        {"written.ini", "[global_prefs]\nx=1\n", false, true},
        {"bom.ini", "\xEF\xBB\xBF\n[a]\n", false, true},
        {"mac.ini", "[a]\rx=1\r", false, true},
        // Comment lines (";" or "#") and blank lines may stand before the first section.
        {"noted.ini", "; written by hand\n\n# for the lab machine\r\n[global_prefs]\nx=1\n", false, true},
        {"indented.ini", "\xEF\xBB\xBF  ;note\n\t# more\n[a]\n", false, true},
        {"only notes.ini", "; nothing set yet\n#\n", false, true},
        {"notes then text.ini", "; a note\nhello\n[a]\n", false, false},
        {"script.sh", "#!/bin/sh\necho [a]\n", false, false},
        {"blink.jal", "-- blink\n[1]\n", false, false},
        {"notes.txt", "hello", false, false},
        {"tree.bin", QByteArray("TPF0\x0c\0\x01", 7), false, false},
        {"afolder", QByteArray(), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(path));
        else if (QLatin1String(c.name) != QLatin1String("new.ini"))
            ASSERT_TRUE(testsupport::writeAll(path, c.content));
        // An empty reason means accepted, so its emptiness must equal the expected flag.
        EXPECT_EQ(notASettingsFileReason(path).isEmpty(), c.settings) << notASettingsFileReason(path).toStdString();
    }
    // A lone "-" is an ordinary argument, while an option counts in any position, not just the
    // first.
    EXPECT_FALSE(hasOptionArgument({QStringLiteral("-"), QStringLiteral("ML")}));
    EXPECT_TRUE(hasOptionArgument({QStringLiteral("a.ini"), QStringLiteral("--help")}));
}

} // namespace
