// The history window: day nodes, the once-per-day listing of opened
// documents, its file across runs, and the commands its keys send.
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/tree/history_tree_window.h"
#include "shell/tree/history_tree_logic.h"
#include "shell/tree/tree_file.h"

using namespace zorvo;

namespace {

// Keeps each command's code and argument in order of arrival, so a test compares the whole
// sequence and an extra command fails it as surely as a wrong one.
class HistoryRecorder : public QObject, public ChildCommandReceiver
{
public:
    std::vector<std::pair<int, int>> got;
    void childCommand(const ChildMessage &m) override { got.push_back({m.code, m.arg}); }
};

class HistoryTreeTest : public ::testing::Test
{
protected:
    // Fresh for each test but shared by all windows made within one, which is how a later window
    // finds the history an earlier one left.
    QTemporaryDir dir;
    // The date source reads this member at every call, so assigning it moves the clock for windows
    // that already exist.
    QDate today{2026, 12, 14}; // a Monday
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    // Returns a window that is set up but not loaded; the caller decides when loadTree() runs. The
    // settings name also fixes where the history goes: "Work.ini" leads to "Work_history_tree.bin"
    // in the same directory.
    std::unique_ptr<HistoryTreeWindow> make()
    {
        auto h = std::make_unique<HistoryTreeWindow>();
        h->setSettingsFileName(dir.filePath(QStringLiteral("Work.ini")));
        h->setDateSource([this] { return today; });
        h->resize(300, 400);
        return h;
    }
    static QStringList captions(const TreeNode *n)
    {
        QStringList out;
        for (int i = 0; i < n->childCount(); ++i)
            out << n->child(i)->caption;
        return out;
    }
};

TEST_F(HistoryTreeTest, DayCaptionsUseFixedEnglishWeekdays)
{
    const char *names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // 7 March 2005 is a Monday, so offsets 0 to 6 run through to Sunday the 13th. The names are
    // literals, so a result that follows the machine's locale would fail.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(history::weekdayName(QDate(2005, 3, 7).addDays(i)), QString::fromLatin1(names[i]));
    EXPECT_EQ(history::dayCaption(QDate(2005, 3, 7)), QStringLiteral("Monday 07-03-2005"));
    EXPECT_EQ(history::rootCaption(QDate(2026, 1, 4)), QStringLiteral("History: Sunday 04-01-2026"));
}

TEST_F(HistoryTreeTest, FirstLoadMakesRootAndTodayAndEnterOnRootSendsNodeZero)
{
    auto h = make();
    HistoryRecorder r;
    h->setCommandReceiver(&r);
    h->loadTree();
    TreeData &t = h->treeData();
    // The directory is still empty, so both nodes come from the load itself: the root and today's
    // day node.
    ASSERT_EQ(t.count(), 2);
    EXPECT_EQ(t.root()->caption, QStringLiteral("History: Monday 14-12-2026"));
    EXPECT_EQ(t.root()->imageIndex, 15);
    EXPECT_EQ(t.root()->data()->FK1, 11);
    EXPECT_EQ(t.root()->data()->TG, QStringLiteral("Main Node"));
    EXPECT_EQ(t.nodeAt(1)->caption, QStringLiteral("Monday 14-12-2026"));

    h->tree()->selectNode(t.root());
    QTest::keyClick(h->tree(), Qt::Key_Return);
    QTest::keyClick(h->tree(), Qt::Key_Space);
    // Return opens and Space views. The second number is the node's pre-order index, 0 for the
    // root.
    EXPECT_EQ(r.got, (std::vector<std::pair<int, int>>{{ccTreeOpen, 0}, {ccTreeView, 0}}));
}

TEST_F(HistoryTreeTest, ADocumentIsListedOncePerDayByPathAndKind)
{
    auto h = make();
    h->loadTree();
    struct Step {
        const char *target;
        ItemKind kind;
        // The day's total after the step, not the number added, so the steps depend on their
        // order.
        int countAfter;
    } steps[] = {
        {"/docs/a/plan.txt", ItemKind::AsciiEditor, 1},
        {"/docs/a/plan.txt", ItemKind::AsciiEditor, 1}, // same file, same kind: already listed
        {"/docs/a/plan.txt", ItemKind::JalSource, 2},   // another kind: listed again
        {"/docs/b/plan.txt", ItemKind::AsciiEditor, 3}, // same name in another folder is another document
        {"/docs/a/Plan.txt", ItemKind::AsciiEditor, 4}, // names differing in case are different files
    };
    for (const Step &s : steps) {
        h->addOpenedItem(QString::fromLatin1(s.target), s.kind);
        EXPECT_EQ(h->treeData().nodeAt(1)->childCount(), s.countAfter) << s.target << " " << int(s.kind);
    }
    // New items go in at the front, so the last step's document is child 0.
    TreeNode *newest = h->treeData().nodeAt(1)->child(0);
    EXPECT_EQ(newest->data()->TG, QStringLiteral("/docs/a/Plan.txt")) << "newest first";
    EXPECT_EQ(newest->data()->FK1, 2);
}

TEST_F(HistoryTreeTest, DaysSurviveRestartsNewestFirstAndARunKeepsItsFirstDay)
{
    {
        // Each block plays one program run: the window is closed and destroyed before the next one
        // loads from the same directory.
        auto h = make();
        h->loadTree();
        h->addOpenedItem(QStringLiteral("/x/one.txt"), ItemKind::AsciiEditor);
        h->close();
    }
    {
        // Same day again: still one day node.
        auto h = make();
        h->loadTree();
        EXPECT_EQ(captions(h->treeData().root()), QStringList{QStringLiteral("Monday 14-12-2026")});
        h->close();
    }
    today = QDate(2026, 12, 15);
    {
        auto h = make();
        h->loadTree();
        h->addOpenedItem(QStringLiteral("/x/two.txt"), ItemKind::AsciiEditor);
        // After midnight in the same run the run's first day is used.
        today = QDate(2026, 12, 16);
        h->addOpenedItem(QStringLiteral("/x/three.txt"), ItemKind::AsciiEditor);
        h->close();
    }
    auto h = make();
    h->loadTree();
    // Loading on the 16th puts an empty Wednesday in front, which makes Tuesday child 1 and Monday
    // child 2.
    EXPECT_EQ(captions(h->treeData().root()),
              (QStringList{QStringLiteral("Wednesday 16-12-2026"), QStringLiteral("Tuesday 15-12-2026"),
                           QStringLiteral("Monday 14-12-2026")}));
    TreeNode *tuesday = h->treeData().root()->child(1);
    // two.txt and three.txt: the second was added when the clock already said the 16th, yet it was
    // filed under the day of the load.
    ASSERT_EQ(tuesday->childCount(), 2);
    EXPECT_EQ(tuesday->child(0)->data()->TG, QStringLiteral("/x/three.txt"));
    EXPECT_EQ(h->treeData().root()->child(2)->child(0)->data()->TG, QStringLiteral("/x/one.txt"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Work_history_tree.bin"))));
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(HistoryTreeTest, ItemClicksAskForTheViewerOnlyWhileItExists)
{
    auto h = make();
    HistoryRecorder r;
    bool viewer = false;
    h->setCommandReceiver(&r);
    // The probe captures the flag by reference, so flipping it later takes effect at the next
    // click.
    h->setGeneralViewerProbe([&] { return viewer; });
    h->loadTree();
    h->addOpenedItem(QStringLiteral("/x/one.txt"), ItemKind::AsciiEditor);
    // Nodes need a laid-out, visible tree before nodeRect() can give a place to click.
    h->show();
    QCoreApplication::processEvents();
    // Pre-order index 2, after the root and the day node; the command sent at the end carries the
    // same number.
    TreeNode *item = h->treeData().nodeAt(2);
    h->NodeData(item).FK1 = 99;
    auto clickOn = [&](TreeNode *n) {
        const QRect rect = h->tree()->nodeRect(n);
        QTest::mouseClick(h->tree()->viewport(), Qt::LeftButton, {}, rect.center());
    };
    clickOn(item);
    EXPECT_TRUE(r.got.empty());
    EXPECT_EQ(h->NodeData(item).FK1, 0) << "an unknown kind is cleared by a click";
    viewer = true;
    clickOn(h->treeData().nodeAt(1)); // a day node does nothing
    EXPECT_TRUE(r.got.empty());
    clickOn(item);
    // One command after three clicks: the first had no viewer and the second hit a day node. The
    // item's kind is 0 by now, which does not stop it from being viewed.
    EXPECT_EQ(r.got, (std::vector<std::pair<int, int>>{{ccTreeView, 2}}));
}

// A window that never loaded does not hold the saved days, so writing at close would replace the
// stored history with a nearly empty one.
TEST_F(HistoryTreeTest, NothingIsWrittenBeforeTheTreeWasLoaded)
{
    auto h = make();
    h->addOpenedItem(QStringLiteral("/x/one.txt"), ItemKind::AsciiEditor);
    h->close();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Work_history_tree.bin"))));
}

} // namespace
