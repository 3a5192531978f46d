// Choosing the settings file and guarding it with the lock file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <limits>
#include <stdexcept>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "shell/startup/startup.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Only the first argument picks the file. With no argument, or with "-" in first place, the result
// is the per-user zorvo.ini, whatever follows it.
TEST(SettingsFile, FromTheArguments)
{
    QTemporaryDir dir;
    QStandardPaths::setTestModeEnabled(true); // keep the real configuration folder out of it
    const QString cwd = dir.filePath(QStringLiteral("work"));
    const QString userIni = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/zorvo.ini";

    EXPECT_EQ(settingsFileFromArguments({}, cwd), userIni);
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("-")}, cwd), userIni);
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("-"), QStringLiteral("ML")}, cwd), userIni);
    // relative names are taken against the current folder; case is kept
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("My.INI")}, cwd), cwd + QStringLiteral("/My.INI"));
    // The ".." is resolved in the path text: `<dir>/work` joined with `../s/x.ini` must give
    // `<dir>/s/x.ini`, although neither the work folder nor the s folder exists.
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("../s/x.ini")}, cwd), dir.filePath(QStringLiteral("s/x.ini")));
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("/etc/z.ini"), QStringLiteral("-")}, cwd),
              QStringLiteral("/etc/z.ini"));
    // userIni was worked out while test mode was on, so this removes the test configuration folder
    // and not the user's own.
    QDir(QFileInfo(userIni).absolutePath()).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

TEST(SettingsFile, TheDefaultIsTheUsersWhereverTheProgramRuns)
{
    // A build folder is removed to rebuild, and an installed program's folder
    // may be read-only or another user's: the user's settings and trees live
    // in the per-user configuration folder, created on first start.
    QStandardPaths::setTestModeEnabled(true);
    // Ask for the location only after test mode is on. The path is deleted recursively below, and
    // without test mode it would be the real configuration folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Starting with no folder makes the isDir check below prove that defaultSettingsFile created
    // it, and not an earlier run.
    QDir(config).removeRecursively();
    const QString ini = defaultSettingsFile();
    EXPECT_EQ(ini, config + QStringLiteral("/zorvo.ini"));
    EXPECT_TRUE(QFileInfo(config).isDir()) << "created on first start";
    // Only the folder is made in advance; asking for the default name must not create an empty
    // settings file.
    EXPECT_FALSE(QFile::exists(ini));
    QDir(config).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

TEST(SettingsFile, LockFileName)
{
    // The suffix goes between the base name and the extension, and the case of the name is kept.
    EXPECT_EQ(lockFileNameFor(QStringLiteral("/h/u/Zorvo.ini")), QStringLiteral("/h/u/Zorvo_lock.ini"));
    // A name without an extension still gets `_lock.ini`. The point in the folder `u.d` must not
    // be taken for the start of an extension, which would give a lock named after the folder.
    EXPECT_EQ(lockFileNameFor(QStringLiteral("/h/u.d/zorvo")), QStringLiteral("/h/u.d/zorvo_lock.ini"));
}

// The tests further down compare the dialogs with what these functions return, so only this test
// pins the wording itself, line breaks and the space before the question mark included.
TEST(StartupMessages, ExactTexts)
{
    EXPECT_EQ(lockFileInUseMessage(QStringLiteral("/h/z.ini")),
              QStringLiteral("The selected ini-file is already in use:\n/h/z.ini\nIf you're convinced it is not used,\n"
                             "The lockfile can now be removed:\nRemove the lockfile ?"));
    EXPECT_EQ(missingSettingsDirMessage(QStringLiteral("/h/none/")),
              QStringLiteral("The selected directory for the ini-file doesn't exist:\n/h/none/\n"
                             "Create the directory first,\nAnd restart the program."));
}

// settleSettingsFile leaves its results in globals, and DialogService keeps its hooks and recorded
// dialogs between tests, so both are put back around each test. pythonSyntax is not reset here: a
// test that reads it must first settle with arguments of its own.
class SettleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to build
        // paths from a temporary folder that could not be made.
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        startupAborted = false;
    }
    void TearDown() override
    {
        DialogService::resetTestHooks();
        startupAborted = false;
        setCommandLineArguments({});
        settingsPath.clear();
        settingsDir.clear();
        // With the name cleared, a deleteLockFile call in a later test cannot act on the path of
        // this one.
        lockFileName.clear();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // gtest builds a new fixture object for each test, so every test starts with an empty folder.
    // The folder goes with the object, after TearDown, along with any lock a test left in it.
    QTemporaryDir dir;
};

TEST_F(SettleTest, WritesTheLockFileAndSetsTheGlobals)
{
    ASSERT_TRUE(settleSettingsFile({QStringLiteral("Work.ini"), QStringLiteral("mL")}, dir.path()));
    EXPECT_FALSE(startupAborted);
    EXPECT_EQ(settingsPath, path(QStringLiteral("Work.ini")));
    // settingsDir ends with a slash, so a file name can be appended to it directly.
    EXPECT_EQ(settingsDir, dir.path() + QLatin1Char('/'));
    EXPECT_EQ(lockFileName, path(QStringLiteral("Work_lock.ini")));
    // The second argument was "mL": the word is recognised in any case and turns the flag off.
    // PythonSyntaxWithoutML covers the opposite result.
    EXPECT_FALSE(pythonSyntax);
    EXPECT_TRUE(DialogService::messages().isEmpty());

    IniFile lock(lockFileName);
    EXPECT_TRUE(lock.sectionExists(QStringLiteral("general")));
    // The fallback value is empty, so a text that is not empty proves that the key was really
    // written.
    EXPECT_FALSE(lock.readString(QStringLiteral("general"), QStringLiteral("last used"), QString()).isEmpty());
    EXPECT_FALSE(QFile::exists(settingsPath)); // the settings file itself comes with the first write

    EXPECT_TRUE(deleteLockFile());
    EXPECT_FALSE(QFile::exists(lockFileName));
}

TEST_F(SettleTest, WhatAKilledRunsWritesLeftOfTheSettingsFilesGoesAsTheRunStarts)
{
    // Written many times a run, these files are not looked after at each
    // write: what a killed run's writes left goes once, at the start.
    const QStringList leftovers = {".Work.ini.0.tmp", ".Work.ini.7.tmp", ".Work_tree.bin.1.tmp",
                                   ".Work_history_tree.bin.0.tmp", ".pagesetup.bin.2.tmp"};
    // The sweep has to match both parts of the name: the first of these belongs to another
    // settings file, and the second has a letter where the number should be.
    const QStringList kept = {".other.ini.0.tmp", ".Work.ini.x.tmp"};
    for (const QString &name : leftovers + kept)
        ASSERT_TRUE(testsupport::writeAll(path(name), "left"));
    // The settings file exists beforehand, so the byte comparison below shows that the sweep
    // leaves the file itself alone.
    ASSERT_TRUE(testsupport::writeAll(path("Work.ini"), "[General]\nleft=10\n"));
    ASSERT_TRUE(settleSettingsFile({QStringLiteral("Work.ini")}, dir.path()));
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(path(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
    EXPECT_EQ(testsupport::readAll(path("Work.ini")), QByteArray("[General]\nleft=10\n"));
    EXPECT_TRUE(deleteLockFile());
}

TEST_F(SettleTest, PythonSyntaxWithoutML)
{
    ASSERT_TRUE(settleSettingsFile({path(QStringLiteral("a.ini")), QStringLiteral("zarara")}, dir.path()));
    EXPECT_TRUE(pythonSyntax);
    // Switches are looked up without regard to case: "zarara" was given and "ZARARA" finds it.
    EXPECT_TRUE(hasCommandLineSwitch(QStringLiteral("ZARARA")));
}

TEST_F(SettleTest, LockPresentAndAnswerNoRefusesTheStart)
{
    const QString lock = path(QStringLiteral("s_lock.ini"));
    // This lock has no process or host entry, so nothing can be said about its holder and the
    // plain "already in use" question is expected.
    testsupport::writeAll(lock, "[general]\nlast used=yesterday\n");
    DialogService::setAutoAnswer(mrNo);
    EXPECT_FALSE(settleSettingsFile({path(QStringLiteral("s.ini"))}, dir.path()));
    EXPECT_TRUE(startupAborted);
    // A fatal check, because the lines below index the first dialog and would read past the end of
    // an empty list.
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, lockFileInUseMessage(path(QStringLiteral("s.ini"))));
    EXPECT_EQ(DialogService::shown()[0].type, DlgType::Warning);
    EXPECT_EQ(DialogService::shown()[0].buttons, DlgButtons(mbYes | mbNo));
    // A refused start must leave the other copy's lock as it was, byte for byte.
    EXPECT_EQ(testsupport::readAll(lock), QByteArray("[general]\nlast used=yesterday\n"));
}

TEST_F(SettleTest, LockPresentAndAnswerYesRewritesIt)
{
    const QString lock = path(QStringLiteral("s_lock.ini"));
    testsupport::writeAll(lock, "[general]\nlast used=yesterday\n");
    DialogService::setAutoAnswer(mrYes);
    EXPECT_TRUE(settleSettingsFile({path(QStringLiteral("s.ini"))}, dir.path()));
    EXPECT_FALSE(startupAborted);
    EXPECT_EQ(DialogService::messages().size(), 1);
    const QString lastUsed = IniFile(lock).readString(QStringLiteral("general"), QStringLiteral("last used"), QString());
    // The old text was "yesterday", so a different value shows that the lock was rewritten and not
    // just accepted as it stood.
    EXPECT_NE(lastUsed, QStringLiteral("yesterday"));
    EXPECT_FALSE(lastUsed.isEmpty());
}

TEST_F(SettleTest, MissingSettingsFolderCreatesNothing)
{
    const QString missing = path(QStringLiteral("Missing/Sub"));
    EXPECT_FALSE(settleSettingsFile({missing + QStringLiteral("/s.ini")}, dir.path()));
    EXPECT_TRUE(startupAborted);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, missingSettingsDirMessage(missing + QLatin1Char('/')));
    EXPECT_EQ(DialogService::shown()[0].buttons, DlgButtons(mbOK));
    // Neither the missing folders nor a lock file may appear: an empty listing rules out both,
    // since `Missing` itself would show up here.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The second argument of writeLockFile says whether an existing lock may be replaced. With false,
// the first call gets Written and the second AlreadyThere with the first one's bytes untouched;
// with true, the existing lock is replaced.
TEST_F(SettleTest, ExclusiveCreationLetsOnlyOneCopyClaimTheLock)
{
    const QString lock = path(QStringLiteral("r_lock.ini"));
    EXPECT_EQ(writeLockFile(lock, false), LockWriteResult::Written);
    const QByteArray first = testsupport::readAll(lock);
    EXPECT_EQ(writeLockFile(lock, false), LockWriteResult::AlreadyThere);
    EXPECT_EQ(testsupport::readAll(lock), first);
    EXPECT_EQ(writeLockFile(lock, true), LockWriteResult::Written);
}

TEST_F(SettleTest, UnwritableFolderIsReportedNotIgnored)
{
    // a folder nobody may create files in, not even the super-user
    const QString ini = QStringLiteral("/proc/self/s.ini");
    EXPECT_FALSE(settleSettingsFile({ini}, dir.path()));
    EXPECT_TRUE(startupAborted);
    ASSERT_EQ(DialogService::messages().size(), 1);
    // Only the start of the message is compared, up to the line break after the lock's path; the
    // text that follows is left open.
    EXPECT_TRUE(DialogService::messages()[0].startsWith(
        QStringLiteral("The lockfile can't be written:\n/proc/self/s_lock.ini\n")))
        << DialogService::messages()[0].toStdString();
}

// A lock file naming `pid` on `host`, as another copy of the program writes it.
QByteArray lockNaming(qint64 pid, const QString &host)
{
    // Chained arg calls fill the lowest-numbered marker first, so the process id has to come
    // before the host. For example, id 42 on host box ends in `process=42` and `host=box`.
    return QStringLiteral("[general]\nlast used=today\nprocess=%1\nhost=%2\n").arg(pid).arg(host).toUtf8();
}

// A process id no process can have (beyond the kernel's largest).
constexpr qint64 kNoSuchProcess = std::numeric_limits<int>::max();

TEST_F(SettleTest, TheLockNamesThisProcessAndMachine)
{
    ASSERT_TRUE(settleSettingsFile({QStringLiteral("Work.ini")}, dir.path()));
    const LockHolder holder = readLockHolder(lockFileName);
    EXPECT_EQ(holder.pid, QCoreApplication::applicationPid());
    EXPECT_EQ(holder.host, QSysInfo::machineHostName());
    EXPECT_TRUE(lockHeldByThisProcess(holder));
    // The process's own id does not count as a running holder. That is what lets a lock left
    // before a restart, whose id this process happens to have received, be treated as left behind.
    EXPECT_FALSE(lockHolderStillRunning(holder)) << "this process is not another copy";
    // Nothing of the claim is left beside the lock.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("Work_lock.ini")}));
    EXPECT_TRUE(deleteLockFile());
    EXPECT_FALSE(QFile::exists(lockFileName));
}

// The box is prepared but never shown, so its buttons can be checked without an event loop.
// Closing it or pressing Esc must mean No in both rounds, so a lock is not taken over by
// dismissing the question; only the default button follows takeOver.
TEST(LockQuestion, NoIsTheEscapeAnswerAndTheDefaultUnlessTheHolderIsGone)
{
    for (const bool takeOver : {false, true}) {
        QMessageBox box;
        prepareLockQuestionBox(box, lockFileInUseMessage(QStringLiteral("/h/z.ini")), takeOver);
        ASSERT_NE(box.button(QMessageBox::No), nullptr);
        ASSERT_NE(box.button(QMessageBox::Yes), nullptr);
        EXPECT_EQ(box.defaultButton(), box.button(takeOver ? QMessageBox::Yes : QMessageBox::No));
        EXPECT_EQ(box.escapeButton(), box.button(QMessageBox::No));
        EXPECT_EQ(box.text(), lockFileInUseMessage(QStringLiteral("/h/z.ini")));
    }
}

// A process of this very program (a copy of this test process, waiting) as
// long as the object lives.
class RunningCopy
{
public:
    // A forked child runs the same executable as this test, which is what makes it count as
    // another copy of the program. If fork fails, m_pid stays -1, and the test checks for a
    // positive id before using it.
    RunningCopy()
    {
        m_pid = ::fork();
        // The child must not return into the test code. It sleeps until a signal comes, and _exit
        // ends it without running destructors or exit handlers, which could otherwise remove the
        // parent's temporary folders.
        if (m_pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~RunningCopy()
    {
        // The guard matters after a failed fork: kill with -1 would signal every process the user
        // may signal. Waiting after the kill reaps the child, so no zombie stays behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    qint64 pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// The id of a process of this program that has ended (and was reaped).
qint64 endedProcess()
{
    // The child ends at once, and the parent waits for it. Without that wait the child would stay
    // a zombie whose id still exists, and the lock naming it might not look abandoned.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Each row writes a lock, answers No, and checks which of three texts the question uses, its
// default answer, and that the lock is unchanged.
TEST_F(SettleTest, TheQuestionSaysWhetherTheHolderStillRuns)
{
    const QString host = QSysInfo::machineHostName();
    RunningCopy copy;
    ASSERT_GT(copy.pid(), 0);
    const qint64 ended = endedProcess();
    // The parent of this test runs another program (the test runner or a shell).
    const qint64 otherProgram = qint64(::getppid());
    enum Says { InUse, InUseAndRunning, EndedWithoutClosing };
    // The rows show what counts as running: the host must be this machine, the id must exist, and
    // it must belong to this program but not be this very process. A live id under another host
    // name says nothing, so it gives InUse, as does an id like `-12x` that is not a number.
    const struct {
        const char *name;
        QByteArray lock;
        Says says;
        // The process id the question must name. It is 0 in the InUse rows, whose text names no
        // process.
        qint64 pid;
    } cases[] = {
        {"a copy running here", lockNaming(copy.pid(), host), InUseAndRunning, copy.pid()},
        {"ended", lockNaming(ended, host), EndedWithoutClosing, ended},
        {"beyond every process id", lockNaming(kNoSuchProcess, host), EndedWithoutClosing, kNoSuchProcess},
        {"its id runs another program now", lockNaming(otherProgram, host), EndedWithoutClosing, otherProgram},
        {"this very process id, before a restart", lockNaming(QCoreApplication::applicationPid(), host),
         EndedWithoutClosing, QCoreApplication::applicationPid()},
        {"on another machine", lockNaming(copy.pid(), host + QStringLiteral("-elsewhere")), InUse, 0},
        {"left by an older copy", "[general]\nlast used=yesterday\n", InUse, 0},
        {"damaged process id", "[general]\nprocess=-12x\nhost=" + host.toUtf8() + "\n", InUse, 0},
    };
    const QString ini = path(QStringLiteral("s.ini"));
    const QString lock = path(QStringLiteral("s_lock.ini"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeAll(lock, c.lock));
        // Dialogs recorded in the round before are dropped here, so the count of one below holds
        // for each row by itself.
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        DialogService::setAutoAnswer(mrNo);
        EXPECT_FALSE(settleSettingsFile({ini}, dir.path()));
        ASSERT_EQ(DialogService::shown().size(), 1u);
        const ShownDialog &d = DialogService::shown()[0];
        switch (c.says) {
        case InUse:
            EXPECT_EQ(d.text, lockFileInUseMessage(ini));
            break;
        case InUseAndRunning:
            // For a running holder the usual question stays whole and one line naming the process
            // and host is added at its end.
            EXPECT_EQ(d.text, lockFileInUseMessage(ini)
                                  + QStringLiteral("\nIt is held by process %1 on host %2, which is still running.")
                                        .arg(c.pid)
                                        .arg(host));
            break;
        case EndedWithoutClosing:
            // For a holder that is gone the text is a different one, not the usual question with
            // an addition.
            EXPECT_EQ(d.text, QStringLiteral("The last session with this ini-file ended without closing:\n%1\n"
                                             "Its lockfile names process %2 on this machine, which no longer runs "
                                             "this program.\nThe lockfile can now be removed:\nRemove the lockfile ?")
                                  .arg(ini)
                                  .arg(c.pid));
            break;
        }
        EXPECT_EQ(d.buttons, DlgButtons(mbYes | mbNo));
        // Enter takes the lock over only from a process known to be gone.
        EXPECT_EQ(d.defaultResult, c.says == EndedWithoutClosing ? int(mrYes) : int(mrNo));
        EXPECT_EQ(testsupport::readAll(lock), c.lock) << "a refused start leaves the lock alone";
    }
}

// At the end a lock is deleted only if it still names this process on this machine. The row with
// this process's id but another host shows that the id alone is not enough.
TEST_F(SettleTest, ALockTakenOverByAnotherCopyIsNotDeletedAtTheEnd)
{
    const QString host = QSysInfo::machineHostName();
    const struct {
        const char *name;
        // An empty value means the lock is left just as settleSettingsFile wrote it.
        QByteArray lockAtTheEnd; // what the lock file says when this copy ends
        bool removed;
    } cases[] = {
        {"still ours", QByteArray(), true},
        {"taken by a running copy", lockNaming(qint64(::getppid()), host), false},
        {"taken by a copy on another machine", lockNaming(QCoreApplication::applicationPid(), host + QStringLiteral("-b")), false},
        {"taken by an older copy", "[general]\nlast used=today\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settleSettingsFile({path(QStringLiteral("t.ini"))}, dir.path()));
        if (!c.lockAtTheEnd.isEmpty())
            ASSERT_TRUE(testsupport::writeAll(lockFileName, c.lockAtTheEnd));
        // The result is true even when the lock is left in place, so it does not tell whether a
        // file was removed; the existence check below does.
        EXPECT_TRUE(deleteLockFile());
        EXPECT_EQ(QFile::exists(lockFileName), !c.removed);
        if (!c.removed)
            EXPECT_EQ(testsupport::readAll(lockFileName), c.lockAtTheEnd);
        // A lock left by one row would make the next settleSettingsFile find it and ask, so it is
        // cleared away here.
        QFile::remove(lockFileName);
    }
}

TEST_F(SettleTest, YesTakesOverTheLockOfARunningCopy)
{
    const QString lock = path(QStringLiteral("s_lock.ini"));
    // The lock names the parent process, which is alive and is not this one. After Yes it must
    // name this process, which is also what allows deleteLockFile to remove it at the end.
    ASSERT_TRUE(testsupport::writeAll(lock, lockNaming(qint64(::getppid()), QSysInfo::machineHostName())));
    DialogService::setAutoAnswer(mrYes);
    ASSERT_TRUE(settleSettingsFile({path(QStringLiteral("s.ini"))}, dir.path()));
    EXPECT_TRUE(lockHeldByThisProcess(readLockHolder(lock)));
    EXPECT_TRUE(deleteLockFile());
    EXPECT_FALSE(QFile::exists(lock));
}

// Anyone who may write a shared settings folder can plant a link at the
// lock's name or at the claim's: the start neither writes through it nor
// spins on it, and the file a link points to keeps its bytes.
TEST_F(SettleTest, ALockThatIsALinkOrAFolderIsRefusedAndNothingIsFollowed)
{
    enum Planted { LinkToAFile, DanglingLink, Folder };
    const struct {
        const char *name;
        Planted planted;
    } cases[] = {
        {"a link to another file of the user's", LinkToAFile},
        {"a link to nothing", DanglingLink},
        {"a folder", Folder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, so the entry count below is not disturbed by what
        // another row planted.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // With Yes as the automatic answer, a refusal below cannot come from the user's choice; it
        // has to come from the kind of entry found at the lock's name.
        DialogService::setAutoAnswer(mrYes); // a user who would let the lock be taken over
        startupAborted = false;
        const QString lock = folder.filePath(QStringLiteral("s_lock.ini"));
        const QString other = folder.filePath(QStringLiteral("thesis.txt"));
        const QByteArray otherBytes = "the user's own work\n";
        ASSERT_TRUE(testsupport::writeAll(other, otherBytes));
        if (c.planted == Folder)
            ASSERT_TRUE(QDir().mkdir(lock));
        else
            ASSERT_TRUE(QFile::link(c.planted == LinkToAFile ? other : folder.filePath(QStringLiteral("gone")), lock));

        EXPECT_FALSE(settleSettingsFile({folder.filePath(QStringLiteral("s.ini"))}, folder.path()));
        EXPECT_TRUE(startupAborted);
        ASSERT_EQ(DialogService::shown().size(), 1u);
        EXPECT_EQ(DialogService::shown()[0].text, lockFileNotAFileMessage(lock));
        EXPECT_EQ(testsupport::readAll(other), otherBytes);
        EXPECT_EQ(QFileInfo(lock).isSymLink(), c.planted != Folder);
        // Opening a dangling link for writing would create the file it points to, so a missing
        // "gone" shows that the link was not followed.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("gone"))));
        // Nothing of a claim is left beside it.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 2);

        // A lock that became a link while the program ran is not removed
        // through it at the end, nor is the file it points to.
        lockFileName = lock;
        // The linked file now holds a lock text naming this very process, so reading through the
        // link would say the lock is ours. deleteLockFile has to look at the entry itself to leave
        // both the link and its target alone.
        if (c.planted == LinkToAFile) {
            ASSERT_TRUE(testsupport::writeAll(other, lockNaming(QCoreApplication::applicationPid(),
                                                                 QSysInfo::machineHostName())));
            EXPECT_TRUE(deleteLockFile());
            EXPECT_TRUE(QFileInfo(lock).isSymLink());
            EXPECT_TRUE(QFile::exists(other));
        }
        lockFileName.clear();
    }
}

// A lock is first written to a claim file named after the lock and the process id, which anyone
// can work out in advance. A link planted there must be replaced, not written through, both for a
// new lock and for a takeover.
TEST_F(SettleTest, AClaimNameThatIsALinkIsNotWrittenThrough)
{
    const QString claim = path(QStringLiteral("s_lock.ini.claim-%1").arg(QCoreApplication::applicationPid()));
    const QString other = path(QStringLiteral("thesis.txt"));
    const QByteArray otherBytes = "the user's own work\n";
    for (const bool takeOver : {false, true}) {
        SCOPED_TRACE(takeOver ? "taking a lock over" : "a new lock");
        const QString lock = path(QStringLiteral("s_lock.ini"));
        if (takeOver)
            ASSERT_TRUE(testsupport::writeAll(lock, "[general]\nlast used=yesterday\n"));
        ASSERT_TRUE(testsupport::writeAll(other, otherBytes));
        ASSERT_TRUE(QFile::link(other, claim));
        EXPECT_EQ(writeLockFile(lock, takeOver), LockWriteResult::Written);
        EXPECT_EQ(testsupport::readAll(other), otherBytes);
        EXPECT_FALSE(QFileInfo(lock).isSymLink());
        EXPECT_TRUE(lockHeldByThisProcess(readLockHolder(lock)));
        // exists follows links and says false for a dangling one, so isSymLink is asked as well to
        // be sure that no entry of either kind is left.
        EXPECT_FALSE(QFileInfo::exists(claim) || QFileInfo(claim).isSymLink());
        ASSERT_TRUE(QFile::remove(lock));
    }
}

// deliverShowingErrors passes on the callback's result, and returns false after an exception,
// which it turns into a message instead of letting it out.
TEST(UncaughtExceptions, ShownAsErrorAndTheProgramGoesOn)
{
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    EXPECT_TRUE(deliverShowingErrors([] { return true; }));
    EXPECT_FALSE(deliverShowingErrors([]() -> bool { throw std::runtime_error("list index out of bounds (3)"); }));
    // An int is not a std::exception, so it has no text to show and is reported as "unknown
    // exception".
    EXPECT_FALSE(deliverShowingErrors([]() -> bool { throw 42; }));
    EXPECT_EQ(DialogService::messages(),
              QStringList({QStringLiteral("ERROR: list index out of bounds (3)"), QStringLiteral("ERROR: unknown exception")}));
    // This test does not use the fixture, so it has to put the dialog hooks back itself.
    DialogService::resetTestHooks();
}

} // namespace
