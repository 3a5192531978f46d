// "Search in Document List": which nodes a text finds by the three check
// boxes, and what a click, a double click and Enter on a result tell the
// main window, for the document tree and for the history tree.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/history_tree_window.h"
#include "shell/tree/tree_search.h"
#include "shell/tree/tree_search_dialog.h"

using namespace zorvo;

namespace {

class SearchRecorder : public QObject, public ChildCommandReceiver
{
public:
    std::vector<ChildMessage> got;
    void childCommand(const ChildMessage &m) override { got.push_back(m); }
};

// Brasswick (Main Node)
//   Domain list        /home/u/lists/domains.txt
//   Notes              /home/u/MAIN/notes.txt
//   Projects           /home/u/projects/
//     Project plan     /home/u/projects/plan.txt
//     Budget           /home/u/projects/budget.ods
//   Plain              (no record)
void fillTree(TreeData &t)
{
    auto add = [&t](TreeNode *parent, const char *caption, const char *target) {
        TreeNode *n = t.addChild(parent, QString::fromLatin1(caption));
        if (target)
            t.NodeData(n).TG = QString::fromLatin1(target);
        return n;
    };
    TreeNode *root = add(nullptr, "Brasswick", "Main Node");
    add(root, "Domain list", "/home/u/lists/domains.txt");
    add(root, "Notes", "/home/u/MAIN/notes.txt");
    TreeNode *projects = add(root, "Projects", "/home/u/projects/");
    add(projects, "Project plan", "/home/u/projects/plan.txt");
    add(projects, "Budget", "/home/u/projects/budget.ods");
    add(root, "Plain", nullptr);
}

TEST(TreeSearch, FindsByCaptionAndByTheChosenPartOfTheTarget)
{
    TreeData t;
    fillTree(t);
    struct Case {
        const char *text;
        TargetSearch targets;
        QVector<int> hits;
    } cases[] = {
        // Captions only: "Domain list" holds the letters, the targets do not count.
        {"MAIN", TargetSearch::None, {1}},
        {"MAIN", TargetSearch::FullPath, {0, 1, 2}},
        // The root's target "Main Node" is all file name.
        {"MAIN", TargetSearch::FileNameOnly, {0, 1}},
        // A folder name: only the full path has it.
        {"lists", TargetSearch::FileNameOnly, {}},
        {"lists", TargetSearch::FullPath, {1}},
        {"projects", TargetSearch::FileNameOnly, {3}},
        {"/home/u/projects", TargetSearch::FullPath, {3, 4, 5}},
        // A node matching by caption and by target is listed once, in tree order.
        {"project", TargetSearch::FullPath, {3, 4, 5}},
        {"PLAN", TargetSearch::FileNameOnly, {4}},
        {"NOTES.TXT", TargetSearch::FileNameOnly, {2}},
        {"budget.ods", TargetSearch::None, {}},
        {"plain", TargetSearch::FullPath, {6}},
        {"", TargetSearch::FullPath, {}},
        {"", TargetSearch::None, {}},
        {"nowhere", TargetSearch::FullPath, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(searchTreeNodes(t, QString::fromLatin1(c.text), c.targets), c.hits)
            << c.text << " " << int(c.targets);
}

class TreeSearchDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    QStringList resultCaptions() const
    {
        QStringList out;
        for (int i = 0; i < dialog.resultsTree->topLevelItemCount(); ++i)
            out << dialog.resultsTree->topLevelItem(i)->text(0);
        return out;
    }
    void clickResult(int row, bool doubleClick)
    {
        QTreeWidget *r = dialog.resultsTree;
        const QRect rect = r->visualItemRect(r->topLevelItem(row));
        if (doubleClick)
            QTest::mouseDClick(r->viewport(), Qt::LeftButton, {}, rect.center());
        else
            QTest::mouseClick(r->viewport(), Qt::LeftButton, {}, rect.center());
    }

    TreeSearchDialog dialog;
    SearchRecorder main;
};

TEST_F(TreeSearchDialogTest, TheTargetBoxesExcludeEachOtherAndMayBothBeOff)
{
    EXPECT_EQ(dialog.windowTitle(), "Search in Document List");
    EXPECT_TRUE(dialog.textCheck->isChecked());
    EXPECT_FALSE(dialog.textCheck->isEnabled());
    EXPECT_TRUE(dialog.fullPathCheck->isChecked());
    EXPECT_FALSE(dialog.fileNameCheck->isChecked());
    EXPECT_EQ(dialog.targetSearch(), TargetSearch::FullPath);
    dialog.fileNameCheck->click();
    EXPECT_FALSE(dialog.fullPathCheck->isChecked());
    EXPECT_EQ(dialog.targetSearch(), TargetSearch::FileNameOnly);
    dialog.fullPathCheck->click();
    EXPECT_FALSE(dialog.fileNameCheck->isChecked());
    dialog.fullPathCheck->click();
    EXPECT_EQ(dialog.targetSearch(), TargetSearch::None);
}

TEST_F(TreeSearchDialogTest, ResultsShowAndOpenNodesOfTheDocumentTree)
{
    DocumentTreeWindow tree;
    fillTree(tree.treeData());
    tree.tree()->treeModel()->beginReset();
    tree.tree()->treeModel()->endReset();
    dialog.setSearchedTree(tree.tree(), &tree, &main);
    dialog.show();

    // Enter in the text field searches; a new search replaces the results.
    dialog.searchEdit->setText("xyz");
    QTest::keyClick(dialog.searchEdit, Qt::Key_Return);
    EXPECT_TRUE(resultCaptions().isEmpty());
    dialog.searchEdit->setText("Project");
    QTest::keyClick(dialog.searchEdit, Qt::Key_Return);
    EXPECT_EQ(resultCaptions(), (QStringList{"Projects", "Project plan", "Budget"}));
    dialog.fullPathCheck->click();
    dialog.searchButton->click();
    EXPECT_EQ(resultCaptions(), (QStringList{"Projects", "Project plan"}));
    EXPECT_TRUE(main.got.empty());

    // A click selects the node in the tree and asks the main window to show it.
    clickResult(1, false);
    EXPECT_EQ(tree.tree()->selectedNode(), tree.treeData().nodeAt(4));
    ASSERT_EQ(main.got.size(), 1u);
    EXPECT_EQ(main.got[0].code, ccTreeView);
    EXPECT_EQ(main.got[0].arg, 4);
    EXPECT_EQ(main.got[0].sender, &tree);

    // Enter on a result, and a double click, open the node.
    main.got.clear();
    dialog.resultsTree->setCurrentItem(dialog.resultsTree->topLevelItem(0));
    QTest::keyClick(dialog.resultsTree, Qt::Key_Return);
    ASSERT_EQ(main.got.size(), 1u);
    EXPECT_EQ(main.got[0].code, ccTreeOpen);
    EXPECT_EQ(main.got[0].arg, 3);
    main.got.clear();
    clickResult(1, true);
    ASSERT_FALSE(main.got.empty());
    EXPECT_EQ(main.got.back().code, ccTreeOpen);
    EXPECT_EQ(main.got.back().arg, 4);
    EXPECT_EQ(main.got.back().sender, &tree);

    // A result whose node went away since the search sends nothing.
    main.got.clear();
    tree.tree()->treeModel()->removeNode(tree.treeData().nodeAt(3));  // "Projects" with its two children
    ASSERT_EQ(tree.treeData().count(), 4);
    dialog.openResult(dialog.resultsTree->topLevelItem(1));  // index 4
    EXPECT_TRUE(main.got.empty());
}

TEST_F(TreeSearchDialogTest, HistoryResultsAreSentInTheHistoryWindowsName)
{
    HistoryTreeWindow history;
    fillTree(history.treeData());
    history.tree()->treeModel()->beginReset();
    history.tree()->treeModel()->endReset();
    dialog.setSearchedTree(history.tree(), &history, &main);
    dialog.show();
    dialog.searchEdit->setText("notes");
    dialog.searchButton->click();
    ASSERT_EQ(resultCaptions(), QStringList{"Notes"});
    clickResult(0, false);
    ASSERT_EQ(main.got.size(), 1u);
    EXPECT_EQ(main.got[0].code, ccTreeView);
    EXPECT_EQ(main.got[0].arg, 2);
    EXPECT_EQ(main.got[0].sender, &history);
    EXPECT_EQ(history.tree()->selectedNode(), history.treeData().nodeAt(2));

    // Opened again for another tree, the old results (indexes into the
    // history) are gone; for the same tree they stay.
    dialog.setSearchedTree(history.tree(), &history, &main);
    EXPECT_EQ(resultCaptions(), QStringList{"Notes"});
    DocumentTreeWindow tree;
    fillTree(tree.treeData());
    dialog.setSearchedTree(tree.tree(), &tree, &main);
    EXPECT_TRUE(resultCaptions().isEmpty());
}

} // namespace
