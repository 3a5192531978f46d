// Choosing the settings file and guarding it with the lock file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <limits>
#include <stdexcept>
#include <unistd.h>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "shell/startup/startup.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

TEST(SettingsFile, FromTheArguments)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("bin/Zorvo"));
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    const QString cwd = dir.filePath(QStringLiteral("work"));
    const QString programIni = dir.filePath(QStringLiteral("bin/Zorvo.ini"));

    EXPECT_EQ(settingsFileFromArguments({}, program, cwd), programIni);
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("-")}, program, cwd), programIni);
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("-"), QStringLiteral("ML")}, program, cwd), programIni);
    // relative names are taken against the current folder; case is kept
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("My.INI")}, program, cwd), cwd + QStringLiteral("/My.INI"));
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("../s/x.ini")}, program, cwd),
              dir.filePath(QStringLiteral("s/x.ini")));
    EXPECT_EQ(settingsFileFromArguments({QStringLiteral("/etc/z.ini"), QStringLiteral("-")}, program, cwd),
              QStringLiteral("/etc/z.ini"));
}

TEST(SettingsFile, DefaultGoesToTheUserConfigWhenTheProgramFolderIsReadOnly)
{
    QStandardPaths::setTestModeEnabled(true); // keep the real configuration folder out of it
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir(config).removeRecursively();
    const QString ini = defaultSettingsFile(QStringLiteral("/opt/zorvo/zorvo"), false);
    EXPECT_EQ(ini, config + QStringLiteral("/zorvo.ini"));
    EXPECT_TRUE(QFileInfo(config).isDir()) << "created on first start";
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_EQ(defaultSettingsFile(QStringLiteral("/opt/zorvo/zorvo"), true), QStringLiteral("/opt/zorvo/zorvo.ini"));
    QDir(config).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

TEST(SettingsFile, AnInstalledProgramKeepsItsSettingsOutOfItsWritableFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QTemporaryDir dir; // a user's own prefix, as ~/.local: bin/ is writable
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/bin") && QDir().mkpath(dir.path() + "/share/zorvo"));
    EXPECT_EQ(defaultSettingsFile(dir.path() + "/bin/zorvo"), config + QStringLiteral("/zorvo.ini"));
    // A build folder named bin (no share/zorvo beside it) keeps its settings beside the program.
    ASSERT_TRUE(QDir(dir.path() + "/share").removeRecursively());
    EXPECT_EQ(defaultSettingsFile(dir.path() + "/bin/zorvo"), dir.path() + "/bin/zorvo.ini");
    QDir(config).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

TEST(SettingsFile, LockFileName)
{
    EXPECT_EQ(lockFileNameFor(QStringLiteral("/h/u/Zorvo.ini")), QStringLiteral("/h/u/Zorvo_lock.ini"));
    EXPECT_EQ(lockFileNameFor(QStringLiteral("/h/u.d/zorvo")), QStringLiteral("/h/u.d/zorvo_lock.ini"));
}

TEST(StartupMessages, ExactTexts)
{
    EXPECT_EQ(lockFileInUseMessage(QStringLiteral("/h/z.ini")),
              QStringLiteral("The selected ini-file is already in use:\n/h/z.ini\nIf you're convinced it is not used,\n"
                             "The lockfile can now be removed:\nRemove the lockfile ?"));
    EXPECT_EQ(missingSettingsDirMessage(QStringLiteral("/h/none/")),
              QStringLiteral("The selected directory for the ini-file doesn't exist:\n/h/none/\n"
                             "Create the directory first,\nAnd restart the program."));
}

class SettleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        lockFileName.clear();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(SettleTest, WritesTheLockFileAndSetsTheGlobals)
{
    ASSERT_TRUE(settleSettingsFile({QStringLiteral("Work.ini"), QStringLiteral("mL")}, QStringLiteral("/opt/z/zorvo"),
                                   dir.path()));
    EXPECT_FALSE(startupAborted);
    EXPECT_EQ(settingsPath, path(QStringLiteral("Work.ini")));
    EXPECT_EQ(settingsDir, dir.path() + QLatin1Char('/'));
    EXPECT_EQ(lockFileName, path(QStringLiteral("Work_lock.ini")));
    EXPECT_FALSE(pythonSyntax);
    EXPECT_TRUE(DialogService::messages().isEmpty());

    IniFile lock(lockFileName);
    EXPECT_TRUE(lock.sectionExists(QStringLiteral("general")));
    EXPECT_FALSE(lock.readString(QStringLiteral("general"), QStringLiteral("last used"), QString()).isEmpty());
    EXPECT_FALSE(QFile::exists(settingsPath)); // the settings file itself comes with the first write

    EXPECT_TRUE(deleteLockFile());
    EXPECT_FALSE(QFile::exists(lockFileName));
}

TEST_F(SettleTest, PythonSyntaxWithoutML)
{
    ASSERT_TRUE(settleSettingsFile({path(QStringLiteral("a.ini")), QStringLiteral("zarara")}, QStringLiteral("/z"),
                                   dir.path()));
    EXPECT_TRUE(pythonSyntax);
    EXPECT_TRUE(hasCommandLineSwitch(QStringLiteral("ZARARA")));
}

TEST_F(SettleTest, LockPresentAndAnswerNoRefusesTheStart)
{
    const QString lock = path(QStringLiteral("s_lock.ini"));
    testsupport::writeAll(lock, "[general]\nlast used=yesterday\n");
    DialogService::setAutoAnswer(mrNo);
    EXPECT_FALSE(settleSettingsFile({path(QStringLiteral("s.ini"))}, QStringLiteral("/z"), dir.path()));
    EXPECT_TRUE(startupAborted);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, lockFileInUseMessage(path(QStringLiteral("s.ini"))));
    EXPECT_EQ(DialogService::shown()[0].type, DlgType::Warning);
    EXPECT_EQ(DialogService::shown()[0].buttons, DlgButtons(mbYes | mbNo));
    EXPECT_EQ(testsupport::readAll(lock), QByteArray("[general]\nlast used=yesterday\n"));
}

TEST_F(SettleTest, LockPresentAndAnswerYesRewritesIt)
{
    const QString lock = path(QStringLiteral("s_lock.ini"));
    testsupport::writeAll(lock, "[general]\nlast used=yesterday\n");
    DialogService::setAutoAnswer(mrYes);
    EXPECT_TRUE(settleSettingsFile({path(QStringLiteral("s.ini"))}, QStringLiteral("/z"), dir.path()));
    EXPECT_FALSE(startupAborted);
    EXPECT_EQ(DialogService::messages().size(), 1);
    const QString lastUsed = IniFile(lock).readString(QStringLiteral("general"), QStringLiteral("last used"), QString());
    EXPECT_NE(lastUsed, QStringLiteral("yesterday"));
    EXPECT_FALSE(lastUsed.isEmpty());
}

TEST_F(SettleTest, MissingSettingsFolderCreatesNothing)
{
    const QString missing = path(QStringLiteral("Missing/Sub"));
    EXPECT_FALSE(settleSettingsFile({missing + QStringLiteral("/s.ini")}, QStringLiteral("/z"), dir.path()));
    EXPECT_TRUE(startupAborted);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, missingSettingsDirMessage(missing + QLatin1Char('/')));
    EXPECT_EQ(DialogService::shown()[0].buttons, DlgButtons(mbOK));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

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
    EXPECT_FALSE(settleSettingsFile({ini}, QStringLiteral("/z"), dir.path()));
    EXPECT_TRUE(startupAborted);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages()[0].startsWith(
        QStringLiteral("The lockfile can't be written:\n/proc/self/s_lock.ini\n")))
        << DialogService::messages()[0].toStdString();
}

// A lock file naming `pid` on `host`, as another copy of the program writes it.
QByteArray lockNaming(qint64 pid, const QString &host)
{
    return QStringLiteral("[general]\nlast used=today\nprocess=%1\nhost=%2\n").arg(pid).arg(host).toUtf8();
}

// A process id no process can have (beyond the kernel's largest).
constexpr qint64 kNoSuchProcess = std::numeric_limits<int>::max();

TEST_F(SettleTest, TheLockNamesThisProcessAndMachine)
{
    ASSERT_TRUE(settleSettingsFile({QStringLiteral("Work.ini")}, QStringLiteral("/z"), dir.path()));
    const LockHolder holder = readLockHolder(lockFileName);
    EXPECT_EQ(holder.pid, QCoreApplication::applicationPid());
    EXPECT_EQ(holder.host, QSysInfo::machineHostName());
    EXPECT_TRUE(lockHeldByThisProcess(holder));
    EXPECT_FALSE(lockHolderStillRunning(holder)) << "this process is not another copy";
    // Nothing of the claim is left beside the lock.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("Work_lock.ini")}));
    EXPECT_TRUE(deleteLockFile());
    EXPECT_FALSE(QFile::exists(lockFileName));
}

TEST(LockQuestion, NoIsTheDefaultAndTheEscapeAnswer)
{
    QMessageBox box;
    prepareLockQuestionBox(box, lockFileInUseMessage(QStringLiteral("/h/z.ini")));
    ASSERT_NE(box.button(QMessageBox::No), nullptr);
    ASSERT_NE(box.button(QMessageBox::Yes), nullptr);
    EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
    EXPECT_EQ(box.escapeButton(), box.button(QMessageBox::No));
    EXPECT_EQ(box.text(), lockFileInUseMessage(QStringLiteral("/h/z.ini")));
}

TEST_F(SettleTest, TheQuestionSaysWhenTheHolderStillRuns)
{
    const QString host = QSysInfo::machineHostName();
    // The parent of this test runs as long as the test does.
    const qint64 running = qint64(::getppid());
    const struct {
        const char *name;
        QByteArray lock;
        bool saysRunning;
    } cases[] = {
        {"running here", lockNaming(running, host), true},
        {"ended", lockNaming(kNoSuchProcess, host), false},
        {"on another machine", lockNaming(running, host + QStringLiteral("-elsewhere")), false},
        {"this very process", lockNaming(QCoreApplication::applicationPid(), host), false},
        {"left by an older copy", "[general]\nlast used=yesterday\n", false},
        {"damaged process id", "[general]\nprocess=-12x\nhost=" + host.toUtf8() + "\n", false},
    };
    const QString ini = path(QStringLiteral("s.ini"));
    const QString lock = path(QStringLiteral("s_lock.ini"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeAll(lock, c.lock));
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        DialogService::setAutoAnswer(mrNo);
        EXPECT_FALSE(settleSettingsFile({ini}, QStringLiteral("/z"), dir.path()));
        ASSERT_EQ(DialogService::shown().size(), 1u);
        const QString expected = c.saysRunning
            ? lockFileInUseMessage(ini) + QStringLiteral("\nIt is held by process %1 on host %2, which is still running.")
                                              .arg(running)
                                              .arg(host)
            : lockFileInUseMessage(ini);
        EXPECT_EQ(DialogService::shown()[0].text, expected);
        EXPECT_EQ(testsupport::readAll(lock), c.lock) << "a refused start leaves the lock alone";
    }
}

TEST_F(SettleTest, ALockTakenOverByAnotherCopyIsNotDeletedAtTheEnd)
{
    const QString host = QSysInfo::machineHostName();
    const struct {
        const char *name;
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
        ASSERT_TRUE(settleSettingsFile({path(QStringLiteral("t.ini"))}, QStringLiteral("/z"), dir.path()));
        if (!c.lockAtTheEnd.isEmpty())
            ASSERT_TRUE(testsupport::writeAll(lockFileName, c.lockAtTheEnd));
        EXPECT_TRUE(deleteLockFile());
        EXPECT_EQ(QFile::exists(lockFileName), !c.removed);
        if (!c.removed)
            EXPECT_EQ(testsupport::readAll(lockFileName), c.lockAtTheEnd);
        QFile::remove(lockFileName);
    }
}

TEST_F(SettleTest, YesTakesOverTheLockOfARunningCopy)
{
    const QString lock = path(QStringLiteral("s_lock.ini"));
    ASSERT_TRUE(testsupport::writeAll(lock, lockNaming(qint64(::getppid()), QSysInfo::machineHostName())));
    DialogService::setAutoAnswer(mrYes);
    ASSERT_TRUE(settleSettingsFile({path(QStringLiteral("s.ini"))}, QStringLiteral("/z"), dir.path()));
    EXPECT_TRUE(lockHeldByThisProcess(readLockHolder(lock)));
    EXPECT_TRUE(deleteLockFile());
    EXPECT_FALSE(QFile::exists(lock));
}

TEST(UncaughtExceptions, ShownAsErrorAndTheProgramGoesOn)
{
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    EXPECT_TRUE(deliverShowingErrors([] { return true; }));
    EXPECT_FALSE(deliverShowingErrors([]() -> bool { throw std::runtime_error("list index out of bounds (3)"); }));
    EXPECT_FALSE(deliverShowingErrors([]() -> bool { throw 42; }));
    EXPECT_EQ(DialogService::messages(),
              QStringList({QStringLiteral("ERROR: list index out of bounds (3)"), QStringLiteral("ERROR: unknown exception")}));
    DialogService::resetTestHooks();
}

} // namespace
