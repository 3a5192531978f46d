// The settings file and the files beside it are written as the program
// closes; when the disk refuses them the old files keep every byte and the
// user is told once, in one message, which files and why.
#include "tests/shell/open_workbench_test.h"

#include "platform/atomic_file.h"
#include "platform/write_failure_log.h"
#include "shell/data/page_setup.h"
#include "shell/startup/startup.h"
#include "tests/common/write_fault.h"

#include <cerrno>

using namespace zorvo;

namespace {

using namespace openwb;

// Two of the tests below and the loop of the first repoint the global settingsDir at a temporary
// folder. The fixture keeps the value it found and puts it back, so that no later test reads or
// writes in a folder that is already deleted.
class CloseWriteFailuresTest : public WorkbenchTest
{
protected:
    // TearDown also runs after a failed ASSERT_ has left the test body early, so the folder name
    // is restored here and not at the end of a test. It comes before the base class's own
    // teardown, which thus sees the original name.
    void TearDown() override
    {
        settingsDir = m_savedSettingsDir;
        WorkbenchTest::TearDown();
    }
    // The initialiser runs while the fixture is constructed, before SetUp or a test body can
    // change the global.
    QString m_savedSettingsDir = settingsDir;
};

// Sections of the main window, the shortcut buttons and the user's own.
const QByteArray kSettingsAtStart = "[General]\nleft=10\ntop=20\n\n[Opened Files]\nnumber=0\n\n"
                                    "[Shortcut Buttons]\nNbutton=2\n\n[my own notes]\nkeep=this line\n";

TEST_F(CloseWriteFailuresTest, SettingsAndPageSetupKeepTheirBytesAndOneMessageNamesBoth)
{
    // The same run is repeated for each kind of refusal, with a fresh folder each time, so that
    // files of one round cannot satisfy the checks of the next.
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString ini = folder.filePath(QStringLiteral("Work.ini"));
        const QString pageSetup = folder.filePath(QStringLiteral("pagesetup.bin"));
        ASSERT_TRUE(testsupport::writeAll(ini, kSettingsAtStart));
        PageSetup stored;
        // The margin of 27 is checked again once the data module exists. This shows that the
        // stored file was really read, and not that defaults happen to be in use.
        stored.margins.left = 27;
        stored.title = QStringLiteral("kept");
        const QByteArray pageSetupAtStart = stored.toBytes();
        ASSERT_TRUE(testsupport::writeAll(pageSetup, pageSetupAtStart));
        // The global has to point at the folder before SharedServices is constructed, because the
        // page set-up is read from there at that moment.
        settingsDir = folder.path() + QLatin1Char('/');
        {
            SharedServices dataModule; // reads the page set-up
            ASSERT_DOUBLE_EQ(dataModule.printPageSetup.margins.left, 27);
            Workbench wb(ini);
            // The save runs as a close query, hence inside close() and while the faults are
            // active. Returning true lets the close go on even though files were refused.
            wb.w->addCloseQuery([&wb] {
                saveWorkbench(wb.w.get(), wb.docTree, wb.history);
                return true;
            });
            // The faults are declared after dataModule and wb and so are destroyed before them.
            // Whatever those two write in their destructors meets a writable disk again, which the
            // checks after the block rely on.
            ScopedWriteFault settingsFault(ini, f.fault);
            ScopedWriteFault pageSetupFault(pageSetup, f.fault);
            // Messages from starting up are dropped, so the count below covers the close alone.
            DialogService::clearMessages();

            EXPECT_TRUE(wb.w->close());

            EXPECT_EQ(bytesOrMissing(ini), kSettingsAtStart);
            EXPECT_EQ(bytesOrMissing(pageSetup), pageSetupAtStart);
            // This has to be an ASSERT: first() on an empty list is not allowed.
            ASSERT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
            const QString message = DialogService::messages().first();
            EXPECT_TRUE(message.contains(ini + QStringLiteral(": ") + QLatin1String(f.reason))) << message.toStdString();
            EXPECT_TRUE(message.contains(pageSetup + QStringLiteral(": ") + QLatin1String(f.reason)))
                << message.toStdString();
            // One mention of the reason belongs to the ini file and one to the page set-up. A
            // third would mean that a file without a fault was reported too.
            EXPECT_EQ(message.count(QLatin1String(f.reason)), 2) << "the tree files were written";
            EXPECT_TRUE(leftoverTemporaries(folder.path()).isEmpty());
            EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("Work_tree.bin"))));
        }
        // With the disk writable again, nothing written at the end of the run
        // (the global settings, the data module) replaces what the close kept.
        EXPECT_EQ(bytesOrMissing(ini), kSettingsAtStart);
        EXPECT_EQ(bytesOrMissing(pageSetup), pageSetupAtStart);
        // The failures were told during the close, so none may remain in the log, and the
        // destructors may not have added new ones.
        EXPECT_TRUE(WriteFailureLog::take().isEmpty());
    }
}

TEST_F(CloseWriteFailuresTest, ALockFileThatCannotBeRemovedIsToldWithItsReason)
{
    // A settings folder that became read-only while the program ran: the
    // close names the files it could not write and the lock file it could
    // not remove, each with the system's reason, in one message.
    const QString savedLockFileName = lockFileName;
    for (const WriteFault fault : {WriteFault::ReadOnlyFileSystem, WriteFault::PermissionDenied}) {
        // The expected text comes from the same errno value as the fault, EROFS or EACCES, so the
        // test does not depend on the wording of the system.
        const QString reason = systemErrorText(fault == WriteFault::ReadOnlyFileSystem ? EROFS : EACCES);
        SCOPED_TRACE(reason.toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString ini = folder.filePath(QStringLiteral("Work.ini"));
        ASSERT_TRUE(testsupport::writeAll(ini, kSettingsAtStart));
        settingsDir = folder.path() + QLatin1Char('/');
        lockFileName = folder.filePath(QStringLiteral("Work_lock.ini"));
        // The lock file is written before its fault is set, so that a real file is there for the
        // close to fail on.
        ASSERT_EQ(writeLockFile(lockFileName, false), LockWriteResult::Written);
        const QByteArray lockAtStart = bytesOrMissing(lockFileName);
        {
            SharedServices dataModule;
            Workbench wb(ini);
            wb.w->addCloseQuery([&wb] {
                saveWorkbench(wb.w.get(), wb.docTree, wb.history);
                return true;
            });
            ScopedWriteFault settingsFault(ini, fault);
            ScopedWriteFault lockFault(lockFileName, fault);
            DialogService::clearMessages();

            EXPECT_TRUE(wb.w->close());

            EXPECT_EQ(bytesOrMissing(ini), kSettingsAtStart);
            EXPECT_EQ(bytesOrMissing(lockFileName), lockAtStart);
            ASSERT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
            const QString message = DialogService::messages().first();
            EXPECT_TRUE(message.contains(ini + QStringLiteral(": ") + reason)) << message.toStdString();
            // The sentence is built by the program's own function; what is checked here is that it
            // carries this path and this reason.
            EXPECT_TRUE(message.contains(lockFileNotRemovedMessage(lockFileName, reason))) << message.toStdString();
        }
        // Removable again: the next close takes it away and says nothing of it.
        DialogService::clearMessages();
        EXPECT_TRUE(deleteLockFile());
        EXPECT_FALSE(QFile::exists(lockFileName));
    }
    lockFileName = savedLockFileName;
}

// The counterpart of the failure tests: with no fault set, the close writes the settings, the page
// set-up and both tree files without a message.
TEST_F(CloseWriteFailuresTest, AClosePassingWithoutFailuresSaysNothing)
{
    const QString ini = iniPath();
    settingsDir = dir.path() + QLatin1Char('/');
    SharedServices dataModule;
    Workbench wb(ini);
    DialogService::clearMessages();
    wb.close();
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(ini));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("pagesetup.bin"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Work_tree.bin"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Work_history_tree.bin"))));
}

TEST_F(CloseWriteFailuresTest, ATreeFileThatCannotBeWrittenIsToldWithTheSettingsFile)
{
    const QString ini = iniPath();
    const QString tree = path(QStringLiteral("Work_tree.bin"));
    Workbench wb(ini);
    // The new node gives the tree a change that the close has to save.
    wb.docTree->insertTarget(path(QStringLiteral("a.txt")), wb.docTree->treeData().root(), true);
    ScopedWriteFault settingsFault(ini, WriteFault::NoSpace);
    ScopedWriteFault treeFault(tree, WriteFault::NoSpace);
    DialogService::clearMessages();
    wb.close();
    // Neither file may appear after a refused write, not even an empty one.
    EXPECT_FALSE(QFile::exists(tree));
    EXPECT_FALSE(QFile::exists(ini));
    ASSERT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
    // The whole message is compared, which also fixes the order, settings file before tree file,
    // and the extra words about lost changes that only the tree file gets.
    EXPECT_EQ(DialogService::messages().first(),
              WriteFailureLog::message({{ini, QStringLiteral("No space left on device")},
                                        {tree, QStringLiteral("No space left on device; the changes to this tree "
                                                              "are not saved")}}));
}

} // namespace
