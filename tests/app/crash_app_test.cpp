// The real program killed in the middle of a session (a crash or a power cut
// is the same): what the session had is on disk, and the next start says the
// last session ended without closing and takes its lock over on Return. A
// start refused at the lock question writes nothing, and a start without a
// settings file uses the per-user one.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ini_file.h"
#include "shell/startup/startup.h"
#include "shell/tree/history_tree_logic.h"
#include "shell/tree/tree_file.h"
#include "tests/app/zorvo_process.h"
#include "tests/common/test_support.h"
#include "tests/common/tree_file_captions.h"

using namespace zorvo;

namespace {

constexpr const char *kKept = "zorvo: session kept";

TEST(CrashApp, AKilledSessionKeepsItsTreesAndWindowsAndTheNextStartTakesTheLockOnReturn)
{
    QTemporaryDir home, settings;
    const QString ini = settings.filePath(QStringLiteral("Work.ini"));
    const QString lock = settings.filePath(QStringLiteral("Work_lock.ini"));
    const QString notes = settings.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(testsupport::writeAll(notes, "pump on at six\n"));
    {
        IniFile s(ini);
        s.writeInteger(QStringLiteral("Opened Files"), QStringLiteral("number"), 1);
        s.writeString(QStringLiteral("Opened Files"), QStringLiteral("edfn1"), notes);
        s.writeInteger(QStringLiteral("Opened Files"), QStringLiteral("ak1"), 2);
        ASSERT_TRUE(s.updateFile());
    }

    qint64 killedPid = 0;
    {
        // Opening the session changed it (a new tree, today's history); it is
        // on disk a few seconds later, without any close.
        ZorvoProcess zorvo({ini}, QStringLiteral("no"), 0, home.path());
        ASSERT_TRUE(zorvo.waitForStderr(QLatin1String(kKept)));
        killedPid = zorvo.processId();
        // the destructor kills it (SIGKILL): no close, no clean-up
    }
    ASSERT_TRUE(QFile::exists(lock)) << "a killed program leaves its lock";
    EXPECT_EQ(readLockHolder(lock).pid, killedPid);
    EXPECT_FALSE(testsupport::captionsInTreeFile(treeFileName(ini, false)).isEmpty()) << "the new document tree was lost";
    const QStringList history = testsupport::captionsInTreeFile(treeFileName(ini, true));
    EXPECT_TRUE(history.contains(history::dayCaption(QDate::currentDate()))) << history.join(" | ").toStdString();
    EXPECT_TRUE(history.contains(QStringLiteral("notes"))) << history.join(" | ").toStdString();
    EXPECT_EQ(IniFile(ini).readString(QStringLiteral("Opened Files"), QStringLiteral("edfn1"), QString()), notes);

    // Return at the question takes the lock over: the program starts.
    ZorvoProcess again({ini}, QStringLiteral("enter"), 1500, home.path());
    const ProcessRun r = again.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains(lockLeftByEndedSessionMessage(ini, LockHolder{killedPid, {}})))
        << r.stderrText.toStdString();
    EXPECT_FALSE(r.stderrText.contains(lockFileInUseMessage(ini)));
    EXPECT_TRUE(r.stderrText.contains(QLatin1String(kShown)));
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_EQ(IniFile(ini).readString(QStringLiteral("Opened Files"), QStringLiteral("edfn1"), QString()), notes);
}

TEST(CrashApp, AStartRefusedAtTheLockQuestionWritesNothingNotEvenADamagedTreeAside)
{
    QTemporaryDir home, settings;
    const QString ini = settings.filePath(QStringLiteral("Work.ini"));
    const QString lock = settings.filePath(QStringLiteral("Work_lock.ini"));
    // The lock of a copy on another machine sharing the folder; Return keeps
    // today's answer there: No.
    const QByteArray lockBytes = "[general]\nlast used=today\nprocess=4242\nhost=workshop-pc-elsewhere\n";
    ASSERT_TRUE(testsupport::writeAll(lock, lockBytes));
    const QByteArray damaged = QByteArray("TPF0\x10tstreaming_tree\x0cTreeView1\x04Left\x02", 30);
    ASSERT_TRUE(testsupport::writeAll(treeFileName(ini, false), damaged));
    const QStringList before = testsupport::everythingUnder(settings.path());

    ZorvoProcess zorvo({ini}, QStringLiteral("enter"), 1500, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.stderrText.contains(lockFileInUseMessage(ini))) << r.stderrText.toStdString();
    EXPECT_FALSE(r.stderrText.contains(QLatin1String(kShown)));
    EXPECT_EQ(testsupport::everythingUnder(settings.path()), before);
    EXPECT_EQ(testsupport::readAll(treeFileName(ini, false)), damaged);
    EXPECT_EQ(testsupport::readAll(lock), lockBytes);
}

TEST(CrashApp, WithoutASettingsFileTheUsersOwnIsUsedAndNothingGoesBesideTheProgram)
{
    QTemporaryDir home;
    const QString programFolder = QFileInfo(QStringLiteral(ZORVO_EXE)).absolutePath();
    const bool iniBesideProgramBefore = QFile::exists(programFolder + QStringLiteral("/zorvo.ini"));
    ZorvoProcess zorvo({}, QStringLiteral("no"), 1500, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
    const QString config = home.filePath(QStringLiteral(".config/zorvo"));
    EXPECT_TRUE(QFile::exists(config + QStringLiteral("/zorvo.ini")));
    EXPECT_TRUE(QFile::exists(config + QStringLiteral("/zorvo_tree.bin")));
    EXPECT_EQ(QFile::exists(programFolder + QStringLiteral("/zorvo.ini")), iniBesideProgramBefore);
}

} // namespace
