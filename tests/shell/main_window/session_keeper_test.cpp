// What the user builds in a session (tree items, open windows, settings) is
// written soon after each change, so that a kill loses at most the last
// seconds; a write the disk refuses keeps the old file and is told once.
#include <QDir>
#include <QTimer>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/ini_file.h"
#include "shell/main_window/session_keeper.h"
#include "shell/tree/outside_version_keeper.h"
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

// The versions of a tree file kept aside beside it.
QStringList keptAside(const QString &treeFile)
{
    const QFileInfo file(treeFile);
    QStringList names = file.dir().entryList({file.fileName() + QStringLiteral(".other-*")}, QDir::Files);
    for (QString &n : names)
        n = file.dir().filePath(n);
    return names;
}

// How another program puts its version of a tree file in place.
enum class OutsideWrite {
    CopiedOver,  // written into the file itself (a copy from a backup)
    RenamedOver, // a file of the same size and time renamed over it (a sync tool)
};

// Writes another version of `treeFile`: the same tree with one caption
// changed (`from` to `to`, of the same length) and, for a copy, an item
// more.
QByteArray writeOutsideVersion(const QString &treeFile, OutsideWrite how, const QByteArray &from, const QByteArray &to)
{
    QByteArray bytes = bytesOrMissing(treeFile);
    bytes.replace(from, to);
    if (how == OutsideWrite::CopiedOver) {
        TreeData tree;
        TreeControlState state;
        readTreeStream(bytes, tree, state);
        tree.addChild(tree.root(), QStringLiteral("From the backup"));
        bytes = writeTreeStream(tree, state);
        QFile f(treeFile);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return bytes;
    }
    struct stat own {};
    EXPECT_EQ(::stat(QFile::encodeName(treeFile).constData(), &own), 0);
    const QString other = treeFile + QStringLiteral(".sync");
    QFile f(other);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(f.write(bytes), bytes.size());
    f.close();
    const struct timespec times[2] = {own.st_atim, own.st_mtim};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
    EXPECT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(treeFile).constData()), 0);
    return bytes;
}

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

// A tree file another program put in place while the program runs (a copy
// from a backup, a sync tool) is never written over unseen: the next write
// (the slow check included) keeps that version aside once and says where;
// the file keeps it until the tree changes here, and only then is the
// program's tree written, the other version still kept aside (the close
// comes to that below).
TEST_F(SessionKeeperTest, ATreeFileAnotherProgramReplacedIsKeptAsideAndToldOnce)
{
    struct Case {
        const char *name;
        bool history;
        OutsideWrite how;
        QByteArray from, to; // a caption changed by the other program
    };
    const Case cases[] = {
        {"document tree, copied over", false, OutsideWrite::CopiedOver, "Brasswick", "Brassw1ck"},
        {"document tree, same size and time", false, OutsideWrite::RenamedOver, "Brasswick", "Brassw1ck"},
        {"history, copied over", true, OutsideWrite::CopiedOver, "History", "Hixtory"},
        {"history, same size and time", true, OutsideWrite::RenamedOver, "History", "Hixtory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString iniFile = folder.filePath(QStringLiteral("Work.ini"));
        const QString tree = treeFileName(iniFile, c.history);
        Workbench wb(iniFile);
        wb.restore();
        SessionKeeper *keeper = SessionKeeper::of(wb.w.get());
        keeper->start(wb.docTree, wb.history);
        ASSERT_TRUE(keeper->writeNow());
        ASSERT_TRUE(QFileInfo::exists(tree));
        DialogService::clearMessages();

        const QByteArray other = writeOutsideVersion(tree, c.how, c.from, c.to);
        ASSERT_NE(other, QByteArray());
        // The slow check, nothing changed here: the other version is kept
        // aside, stays in place, and the user hears of it once.
        EXPECT_TRUE(keeper->writeNow());
        EXPECT_EQ(bytesOrMissing(tree), other);
        const QStringList aside = keptAside(tree);
        ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
        EXPECT_EQ(bytesOrMissing(aside.first()), other);
        ASSERT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
        EXPECT_EQ(DialogService::messages().first(),
                  OutsideVersionKeeper::keptMessage(tree, aside.first(), OutsideVersionKeeper::ShownTree::WrittenLater));
        EXPECT_TRUE(keeper->writeNow());
        EXPECT_TRUE(keeper->writeNow());
        EXPECT_EQ(DialogService::messages().size(), 1);
        EXPECT_EQ(keptAside(tree), aside);
        EXPECT_EQ(bytesOrMissing(tree), other);

        // A change made here writes the program's tree; the other version
        // stays kept, and the program's own writes are no other program's.
        if (c.history)
            wb.history->addOpenedItem(folder.filePath(QStringLiteral("seen.txt")), ItemKind::AsciiEditor);
        else
            wb.addNode(folder.filePath(QStringLiteral("pump.jal")), ItemKind::JalSource);
        EXPECT_TRUE(keeper->writeNow());
        const QStringList captions = testsupport::captionsInTreeFile(tree);
        EXPECT_TRUE(captions.contains(c.history ? QStringLiteral("seen") : QStringLiteral("pump")))
            << captions.join('|').toStdString();
        EXPECT_EQ(keptAside(tree), aside);
        EXPECT_EQ(bytesOrMissing(aside.first()), other);
        wb.addNode(folder.filePath(QStringLiteral("valve.jal")), ItemKind::JalSource);
        EXPECT_TRUE(keeper->writeNow());
        keeper->stop();
        wb.close();
        EXPECT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
        EXPECT_EQ(keptAside(tree), aside);
    }
}

// The close writes the trees too: another program's version is kept there
// as well, and the tree file gets the tree shown here, changed here or not,
// for nothing else holds that tree; the message says so.
TEST_F(SessionKeeperTest, TheCloseKeepsAnotherProgramsTreeFileAsideToo)
{
    for (const bool changedHere : {false, true}) {
        SCOPED_TRACE(changedHere ? "changed here" : "nothing changed here");
        QTemporaryDir folder;
        const QString iniFile = folder.filePath(QStringLiteral("Work.ini"));
        const QString tree = treeFileName(iniFile, false);
        Workbench wb(iniFile);
        wb.restore();
        SessionKeeper *keeper = SessionKeeper::of(wb.w.get());
        keeper->start(wb.docTree, wb.history);
        ASSERT_TRUE(keeper->writeNow());
        keeper->stop();
        DialogService::clearMessages();
        const QByteArray other = writeOutsideVersion(tree, OutsideWrite::CopiedOver, "Brasswick", "Brassw1ck");
        if (changedHere)
            wb.addNode(folder.filePath(QStringLiteral("pump.jal")), ItemKind::JalSource);
        wb.close();
        const QStringList aside = keptAside(tree);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(bytesOrMissing(aside.first()), other);
        EXPECT_EQ(DialogService::messages().count(OutsideVersionKeeper::keptMessage(
                      tree, aside.first(), OutsideVersionKeeper::ShownTree::WrittenNow)),
                  1)
            << DialogService::messages().join(" | ").toStdString();
        const QStringList captions = testsupport::captionsInTreeFile(tree);
        EXPECT_EQ(captions.contains(QStringLiteral("pump")), changedHere) << captions.join('|').toStdString();
        EXPECT_FALSE(captions.contains(QStringLiteral("From the backup"))) << captions.join('|').toStdString();
    }
}

// An item added here reaches the tree file, then another program moves its
// own tree over that file and the slow check keeps that version aside. The
// tree shown here, with the item, is then in no file: the close writes it to
// the tree file, the other version stays in the file the message named, and
// the next start shows the item. The same for the history.
TEST_F(SessionKeeperTest, TheCloseWritesTheTreeShownHereOverAVersionKeptAside)
{
    for (const auto &[history, faultAtClose] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(history ? "history" : "document tree");
        SCOPED_TRACE(faultAtClose ? "the disk full at the close" : "");
        QTemporaryDir folder;
        const QString iniFile = folder.filePath(QStringLiteral("Work.ini"));
        const QString tree = treeFileName(iniFile, history);
        const QString item = folder.filePath(QStringLiteral("important.txt"));
        const auto shown = [history](Workbench &wb) {
            QStringList captions;
            (history ? wb.history->treeData() : wb.docTree->treeData()).forEach([&captions](TreeNode *n) {
                captions << n->caption;
            });
            return captions;
        };
        QByteArray other;
        QStringList aside;
        QString closeMessage;
        {
            Workbench wb(iniFile);
            wb.restore();
            SessionKeeper *keeper = SessionKeeper::of(wb.w.get());
            keeper->start(wb.docTree, wb.history);
            ASSERT_TRUE(keeper->writeNow());
            // Another valid tree: the one before the item, a caption changed.
            other = bytesOrMissing(tree);
            other.replace(history ? QByteArrayLiteral("History") : QByteArrayLiteral("Brasswick"),
                          history ? QByteArrayLiteral("Hixtory") : QByteArrayLiteral("Brassw1ck"));
            if (history)
                wb.history->addOpenedItem(item, ItemKind::AsciiEditor);
            else
                wb.addNode(item, ItemKind::AsciiEditor);
            ASSERT_TRUE(keeper->writeNow());
            ASSERT_TRUE(testsupport::captionsInTreeFile(tree).contains(QStringLiteral("important")));

            // Copied to a name of its own and moved over the tree file.
            const QString copy = tree + QStringLiteral(".tmp");
            {
                QFile f(copy);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                ASSERT_EQ(f.write(other), other.size());
            }
            ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(tree).constData()), 0);
            DialogService::clearMessages();
            EXPECT_TRUE(keeper->writeNow()); // the slow check
            aside = keptAside(tree);
            ASSERT_EQ(aside.size(), 1);
            ASSERT_EQ(bytesOrMissing(tree), other);

            keeper->stop();
            {
                std::optional<ScopedWriteFault> full;
                if (faultAtClose)
                    full.emplace(tree, WriteFault::NoSpace);
                wb.close();
            }
            // Told once, at the check, where each version is and goes.
            ASSERT_EQ(DialogService::messages().size(), faultAtClose ? 2 : 1)
                << DialogService::messages().join(" ||| ").toStdString();
            EXPECT_EQ(DialogService::messages().first(),
                      OutsideVersionKeeper::keptMessage(tree, aside.first(),
                                                        OutsideVersionKeeper::ShownTree::WrittenLater));
            EXPECT_TRUE(DialogService::messages().first().contains(aside.first()));
            closeMessage = DialogService::messages().last();
        }
        EXPECT_EQ(keptAside(tree), aside);
        EXPECT_EQ(bytesOrMissing(aside.first()), other);
        if (faultAtClose) {
            // The write that failed left the other version whole, and the
            // close told the file and the reason.
            EXPECT_EQ(bytesOrMissing(tree), other);
            EXPECT_TRUE(closeMessage.contains(tree) && closeMessage.contains(QStringLiteral("No space left")))
                << closeMessage.toStdString();
            WriteFailureLog::take();
            continue;
        }
        EXPECT_TRUE(testsupport::captionsInTreeFile(tree).contains(QStringLiteral("important")))
            << testsupport::captionsInTreeFile(tree).join('|').toStdString();
        EXPECT_TRUE(WriteFailureLog::take().isEmpty());

        Workbench again(iniFile);
        again.restore();
        EXPECT_TRUE(shown(again).contains(QStringLiteral("important"))) << shown(again).join('|').toStdString();
        EXPECT_EQ(keptAside(tree), aside);
    }
}

// When the other version cannot be copied aside (a full disk, a read-only
// folder), the program's tree is not written over it: the keeper tells the
// failure once with the reason, the close lists it, and the other version
// stays whole.
TEST_F(SessionKeeperTest, AnotherProgramsTreeFileThatCannotBeKeptAsideIsNotWrittenOver)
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
        DialogService::clearMessages();
        const QByteArray other = writeOutsideVersion(tree, OutsideWrite::CopiedOver, "Brasswick", "Brassw1ck");
        std::vector<std::unique_ptr<ScopedWriteFault>> faults;
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = -2; s <= 30; ++s)
            faults.push_back(std::make_unique<ScopedWriteFault>(
                tree + QStringLiteral(".other-") + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")),
                f.fault));

        wb.addNode(folder.filePath(QStringLiteral("pump.jal")), ItemKind::JalSource);
        EXPECT_FALSE(keeper->writeNow());
        EXPECT_FALSE(keeper->writeNow());
        EXPECT_EQ(bytesOrMissing(tree), other);
        EXPECT_TRUE(keptAside(tree).isEmpty());
        ASSERT_EQ(DialogService::messages().size(), 1) << DialogService::messages().join(" | ").toStdString();
        EXPECT_TRUE(DialogService::messages().first().contains(tree));
        EXPECT_TRUE(DialogService::messages().first().contains(QLatin1String("another program")));
        EXPECT_TRUE(DialogService::messages().first().contains(QLatin1String(f.reason)))
            << DialogService::messages().first().toStdString();
        EXPECT_TRUE(leftoverTemporaries(folder.path()).isEmpty());
        keeper->stop();
        const QString failures = WriteFailureLog::message(WriteFailureLog::take());
        EXPECT_TRUE(failures.contains(tree)) << failures.toStdString();

        // Once it can be kept, it is kept and the tree written.
        faults.clear();
        keeper->start(wb.docTree, wb.history);
        EXPECT_TRUE(keeper->writeNow());
        ASSERT_EQ(keptAside(tree).size(), 1);
        EXPECT_EQ(bytesOrMissing(keptAside(tree).first()), other);
        EXPECT_TRUE(testsupport::captionsInTreeFile(tree).contains(QStringLiteral("pump")));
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

// After a kill the window that was in front comes back in front: a switch
// of windows is a change the keeper writes soon after, like any other, and
// the window in front stays the one named while another program has the
// keyboard (a terminal the kill is typed in).
TEST_F(SessionKeeperTest, TheWindowInFrontIsKeptSoonAfterASwitch)
{
    const QStringList files{makeFile(QStringLiteral("tool.py")), makeFile(QStringLiteral("zorvo.txt")),
                            makeFile(QStringLiteral("notes.txt"))};
    const auto activeEntryFile = [this] {
        IniFile ini(iniPath());
        const int entry = ini.readInteger(QStringLiteral("Opened Files"), QStringLiteral("active"), 0);
        return ini.readString(QStringLiteral("Opened Files"), QStringLiteral("edfn%1").arg(entry), QString());
    };
    Workbench wb(iniPath());
    wb.restore();
    for (const QString &f : files)
        wb.opener()->openDocument(f, ItemKind::AsciiEditor, 0, false);
    SessionKeeper *keeper = SessionKeeper::of(wb.w.get());
    keeper->start(wb.docTree, wb.history);
    ASSERT_TRUE(keeper->writeNow());
    ASSERT_EQ(activeEntryFile(), files[2]);

    struct Step {
        const char *name;
        int tab;
        bool otherProgramInFront; // when the keeper writes
    };
    const Step steps[] = {
        {"switched to the first tab", 0, false},
        {"switched to the second, then a terminal in front", 1, true},
    };
    const auto applicationState = [](QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(qApp, &event);
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        wb.w->mdiArea()->setActiveSubWindow(wb.w->childAtTab(s.tab));
        ASSERT_EQ(wb.w->activeChild(), wb.w->childAtTab(s.tab));
        EXPECT_TRUE(keeper->hasPendingChange());
        if (s.otherProgramInFront) {
            // The document area has no active window while the program is
            // not the active one.
            applicationState(QEvent::ApplicationDeactivate);
            ASSERT_EQ(wb.w->activeChild(), nullptr);
        }
        // What the quiet timer runs.
        ASSERT_TRUE(keeper->writeNow());
        EXPECT_EQ(activeEntryFile(), files[s.tab]);
        if (s.otherProgramInFront)
            applicationState(QEvent::ApplicationActivate);
    }
    keeper->stop();
}
