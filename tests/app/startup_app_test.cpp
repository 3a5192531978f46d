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

namespace {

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
    EXPECT_TRUE(seen) << "no lock file while running";
    EXPECT_FALSE(lastUsed.isEmpty());

    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(lock)) << "a normal close removes the lock file";
    EXPECT_TRUE(QFile::exists(settings.filePath(QStringLiteral("pagesetup.bin"))));
    EXPECT_TRUE(QFileInfo(settings.filePath(QStringLiteral("brasswick_main"))).isDir());
    // the document tree was loaded on the first activation and saved on the way out
    EXPECT_TRUE(QFile::exists(settings.filePath(QStringLiteral("Work_tree.bin"))));
}

TEST_F(StartupApp, LockPresentAndAnswerNoShowsNoWindow)
{
    const QString ini = settings.filePath(QStringLiteral("s.ini"));
    const QString lock = settings.filePath(QStringLiteral("s_lock.ini"));
    const QByteArray left = "[general]\nlast used=left by a crash\n";
    ASSERT_TRUE(testsupport::writeAll(lock, left));

    ZorvoProcess zorvo({ini}, QStringLiteral("no"), 3000, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.stderrText.contains(LockFileInUseMessage(ini))) << r.stderrText.toStdString();
    EXPECT_FALSE(r.stderrText.contains(QLatin1String(kShown)));
    EXPECT_EQ(testsupport::readAll(lock), left);
    EXPECT_FALSE(QFile::exists(settings.filePath(QStringLiteral("pagesetup.bin"))));
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_FALSE(QFile::exists(settings.filePath(QStringLiteral("brasswick_main"))));
}

TEST_F(StartupApp, LockPresentAndAnswerYesStartsAndCleansUp)
{
    const QString ini = settings.filePath(QStringLiteral("s.ini"));
    const QString lock = settings.filePath(QStringLiteral("s_lock.ini"));
    ASSERT_TRUE(testsupport::writeAll(lock, "[general]\nlast used=left by a crash\n"));

    ZorvoProcess zorvo({ini, QStringLiteral("ML")}, QStringLiteral("yes"), 1000, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.stderrText.contains(LockFileInUseMessage(ini)));
    EXPECT_TRUE(r.stderrText.contains(QLatin1String(kShown))) << r.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(lock));
}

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
    const QString question = LockFileInUseMessage(ini);
    EXPECT_TRUE(a.stderrText.contains(question) != b.stderrText.contains(question));
}

TEST_F(StartupApp, MissingSettingsFolderIsReportedAndNothingCreated)
{
    const QString missing = settings.filePath(QStringLiteral("NotThere"));
    const QString ini = missing + QStringLiteral("/s.ini");
    ZorvoProcess zorvo({ini}, QStringLiteral("no"), 3000, home.path());
    const ProcessRun r = zorvo.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.stderrText.contains(MissingSettingsDirMessage(missing + QLatin1Char('/'))))
        << r.stderrText.toStdString();
    EXPECT_FALSE(r.stderrText.contains(QLatin1String(kShown)));
    EXPECT_TRUE(QDir(settings.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
