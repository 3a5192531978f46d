// What the user builds in a session (tree items, open windows, settings) is
// written soon after each change, so that a kill loses at most the last
// seconds; a write the disk refuses keeps the old file and is told once.
#include <QTimer>

#include "platform/ini_file.h"
#include "shell/main_window/session_keeper.h"
#include "shell/tree/tree_file.h"
#include "tests/common/tree_file_captions.h"
#include "tests/common/write_fault.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;
using namespace openwb;

namespace {

class SessionKeeperTest : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        registerDefaultRecording(ctCodeEditor);
    }
    QString treePath() const { return treeFileName(iniPath(), false); }

};

TEST_F(SessionKeeperTest, TreeItemsAndOpenWindowsReachTheDiskWithoutAClose)
{
    const QString doc = makeFile(QStringLiteral("notes/Main.jal"));
    Workbench wb(iniPath());
    wb.restore();
    SessionKeeper *keeper = SessionKeeper::of(wb.w.get());
    keeper->start(wb.docTree, wb.history);
    keeper->writeNow();
    EXPECT_FALSE(keeper->hasPendingChange());

    // A new tree item and an opened document are each a change to keep.
    wb.addNode(path(QStringLiteral("pump.jal")), ItemKind::JalSource);
    EXPECT_TRUE(keeper->hasPendingChange());
    EXPECT_TRUE(keeper->writeNow());
    EXPECT_FALSE(keeper->hasPendingChange());
    EXPECT_TRUE(testsupport::captionsInTreeFile(treePath()).contains(QStringLiteral("pump")))
        << testsupport::captionsInTreeFile(treePath()).join(QLatin1Char('|')).toStdString();

    wb.opener()->openDocument(doc, ItemKind::JalMain, 0, false);
    EXPECT_TRUE(keeper->hasPendingChange());
    EXPECT_TRUE(keeper->writeNow());
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readInteger(QStringLiteral("Opened Files"), QStringLiteral("number"), 0), 1);
    EXPECT_EQ(ini.readString(QStringLiteral("Opened Files"), QStringLiteral("edfn1"), QString()), doc);

    // A record changed where no signal tells of it (a dialog's fields) is
    // found by the slow check, which writes like any other.
    wb.docTree->NodeData(wb.docTree->treeData().root()).EP = QStringLiteral("-v");
    EXPECT_TRUE(keeper->writeNow());
    TreeData onDisk;
    TreeControlState state;
    loadTreeFile(treePath(), onDisk, state);
    ASSERT_NE(onDisk.root(), nullptr);
    ASSERT_NE(onDisk.root()->data(), nullptr);
    EXPECT_EQ(onDisk.root()->data()->EP, QStringLiteral("-v"));
}

TEST_F(SessionKeeperTest, NothingChangedWritesNothing)
{
    Workbench wb(iniPath());
    wb.restore();
    SessionKeeper *keeper = SessionKeeper::of(wb.w.get());
    keeper->start(wb.docTree, wb.history);
    ASSERT_TRUE(keeper->writeNow());
    const QByteArray tree = bytesOrMissing(treePath());
    const QByteArray ini = bytesOrMissing(iniPath());
    ASSERT_NE(ini, QByteArrayLiteral("<missing>"));

    // Any write would fail now: none is tried, so none fails.
    ScopedWriteFault treeFault(treePath(), WriteFault::NoSpace);
    ScopedWriteFault iniFault(iniPath(), WriteFault::NoSpace);
    DialogService::clearMessages();
    EXPECT_TRUE(keeper->writeNow());
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
    EXPECT_EQ(bytesOrMissing(treePath()), tree);
    EXPECT_EQ(bytesOrMissing(iniPath()), ini);
}

TEST_F(SessionKeeperTest, ARefusedWriteKeepsTheOldFileAndIsToldOnceUntilItIsMended)
{
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        QTemporaryDir folder;
        const QString iniFile = folder.filePath(QStringLiteral("Work.ini"));
        const QString tree = treeFileName(iniFile, false);
        Workbench wb(iniFile);
        wb.restore();
        SessionKeeper *keeper = SessionKeeper::of(wb.w.get());
        keeper->start(wb.docTree, wb.history);
        ASSERT_TRUE(keeper->writeNow());
        const QByteArray before = bytesOrMissing(tree);
        const QByteArray backupBefore = bytesOrMissing(tree + QStringLiteral(".bak"));
        DialogService::clearMessages();
        {
            ScopedWriteFault fault(tree, f.fault);
            wb.addNode(folder.filePath(QStringLiteral("a.txt")), ItemKind::AsciiEditor);
            EXPECT_FALSE(keeper->writeNow());
            wb.addNode(folder.filePath(QStringLiteral("b.txt")), ItemKind::AsciiEditor);
            EXPECT_FALSE(keeper->writeNow());
            EXPECT_EQ(bytesOrMissing(tree), before);
            EXPECT_EQ(bytesOrMissing(tree + QStringLiteral(".bak")), backupBefore);
            EXPECT_TRUE(leftoverTemporaries(folder.path()).isEmpty());
            ASSERT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
            EXPECT_TRUE(DialogService::messages().first().contains(tree));
            EXPECT_TRUE(DialogService::messages().first().contains(QLatin1String(f.reason)))
                << DialogService::messages().first().toStdString();
        }
        // The disk takes it again: the next write keeps both items and the
        // close has nothing left to report.
        EXPECT_TRUE(keeper->writeNow());
        EXPECT_TRUE(testsupport::captionsInTreeFile(tree).contains(QStringLiteral("b")));
        EXPECT_TRUE(WriteFailureLog::take().isEmpty());
        // A new failure after the mend is told again.
        ScopedWriteFault again(tree, f.fault);
        wb.addNode(folder.filePath(QStringLiteral("c.txt")), ItemKind::AsciiEditor);
        EXPECT_FALSE(keeper->writeNow());
        EXPECT_EQ(DialogService::messages().size(), 2);
        keeper->stop();
        WriteFailureLog::take();
    }
}

TEST_F(SessionKeeperTest, ChangesWaitForAPauseButNotForever)
{
    Workbench wb(iniPath());
    SessionKeeper *keeper = SessionKeeper::of(wb.w.get());
    // Before the session is restored there is nothing of it to keep.
    wb.addNode(path(QStringLiteral("early.txt")), ItemKind::AsciiEditor);
    EXPECT_FALSE(keeper->hasPendingChange());

    keeper->start(wb.docTree, wb.history);
    auto *quiet = keeper->findChild<QTimer *>(QStringLiteral("sessionQuietTimer"));
    auto *longest = keeper->findChild<QTimer *>(QStringLiteral("sessionLongestTimer"));
    ASSERT_TRUE(quiet && longest);
    wb.addNode(path(QStringLiteral("a.txt")), ItemKind::AsciiEditor);
    EXPECT_TRUE(quiet->isActive());
    EXPECT_TRUE(longest->isActive());
    EXPECT_LE(quiet->interval(), 5000);
    EXPECT_LE(longest->interval(), 15000);

    // The close writes everything itself: nothing more is kept after it.
    keeper->stop();
    wb.addNode(path(QStringLiteral("b.txt")), ItemKind::AsciiEditor);
    EXPECT_FALSE(keeper->hasPendingChange());
}

} // namespace
