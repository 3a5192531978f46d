// A document tree nested 100,000 levels deep is read, used, written and freed
// without one call per level: every walk keeps its own stack. The plain tree
// operations run on a thread with a small stack, where a recursive walk of
// this depth could never pass.
#include "tests/shell/open_workbench_test.h"

#include <QThread>
#include <functional>

#include "shell/tree/document_tree_logic.h"
#include "shell/tree/tree_file.h"
#include "shell/tree/tree_model.h"
#include "shell/tree/tree_model_adapter.h"
#include "shell/tree/tree_search.h"

using namespace zorvo;

namespace {

constexpr int kDeepLevels = 100000;

// A chain of `levels` nodes, each the only child of the one before, with a
// record on every node; a second top-level node follows the chain.
TreeNode *buildDeepChain(TreeData &tree, int levels, bool expanded)
{
    TreeNode *parent = nullptr;
    for (int i = 0; i < levels; ++i) {
        TreeNode *n = tree.addChild(parent, QStringLiteral("level %1").arg(i));
        n->imageIndex = i % 20;
        TreeItemRecord &r = n->ensureData();
        r.TG = QStringLiteral("/home/u/deep/%1.txt").arg(i);
        r.FK1 = 2;
        r.NE = expanded;
        parent = n;
    }
    tree.addChild(nullptr, QStringLiteral("after the chain"));
    return parent;
}

// Runs `work` on a thread whose stack holds a few hundred frames at most.
void runOnSmallStack(const std::function<void()> &work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->setStackSize(256 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait());
}

TEST(DeepTree, CountedIndexedCopiedMovedAndFreedWithoutRecursion)
{
    runOnSmallStack([] {
        auto tree = std::make_unique<TreeData>();
        TreeNode *deepest = buildDeepChain(*tree, kDeepLevels, false);
        TreeNode *root = tree->root();
        EXPECT_EQ(tree->count(), kDeepLevels + 1);
        EXPECT_EQ(root->subtreeSize(), kDeepLevels);
        EXPECT_EQ(deepest->level(), kDeepLevels - 1);
        EXPECT_EQ(tree->nodeAt(kDeepLevels - 1), deepest);
        EXPECT_EQ(tree->nodeAt(kDeepLevels)->caption, QStringLiteral("after the chain"));
        EXPECT_EQ(tree->nodeAt(kDeepLevels + 1), nullptr);
        EXPECT_EQ(tree->absoluteIndex(deepest), kDeepLevels - 1);
        EXPECT_EQ(tree->nodes().size(), kDeepLevels + 1);
        EXPECT_TRUE(root->isAncestorOf(deepest));

        // Copy of the whole chain pasted under the last node.
        std::unique_ptr<TreeNode> copy = TreeData::cloneSubtree(*root);
        EXPECT_EQ(copy->subtreeSize(), kDeepLevels);
        TreeNode *after = tree->topLevel(1);
        tree->insertSubtree(after, -1, std::move(copy));
        EXPECT_EQ(tree->count(), 2 * kDeepLevels + 1);
        TreeNode *copiedDeepest = tree->nodeAt(2 * kDeepLevels);
        ASSERT_NE(copiedDeepest, nullptr);
        EXPECT_EQ(copiedDeepest->caption, deepest->caption);
        EXPECT_EQ(copiedDeepest->data()->TG, deepest->data()->TG);
        EXPECT_EQ(copiedDeepest->level(), kDeepLevels);

        // Cut of the lower half of the first chain, pasted at the top level.
        TreeNode *middle = tree->nodeAt(kDeepLevels / 2);
        std::unique_ptr<TreeNode> cut = tree->take(middle);
        tree->insertSubtree(nullptr, -1, std::move(cut));
        EXPECT_EQ(deepest->level(), kDeepLevels / 2 - 1);
        EXPECT_EQ(tree->count(), 2 * kDeepLevels + 1);

        // Delete of a deep branch, then of everything.
        tree->remove(after);
        EXPECT_EQ(tree->count(), kDeepLevels);
        tree.reset();
    });
}

TEST(DeepTree, WrittenReadSearchedAndPrintedWithoutRecursion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("deep_tree.bin"));
    runOnSmallStack([&file] {
        TreeData tree;
        buildDeepChain(tree, kDeepLevels, true);
        QString error;
        ASSERT_TRUE(saveTreeFile(file, tree, TreeControlState::documentTree(), &error)) << error.toStdString();

        TreeData read;
        TreeControlState state;
        const TreeLoadResult result = loadTreeFile(file, read, state);
        ASSERT_EQ(result.status, TreeLoadResult::Loaded);
        EXPECT_EQ(read.count(), kDeepLevels + 1);
        EXPECT_TRUE(TreeFileSnapshot(tree).matches(read));
        const TreeNode *deepest = read.nodeAt(kDeepLevels - 1);
        ASSERT_NE(deepest, nullptr);
        EXPECT_EQ(deepest->caption, QStringLiteral("level %1").arg(kDeepLevels - 1));
        EXPECT_EQ(deepest->level(), kDeepLevels - 1);
        EXPECT_TRUE(deepest->data()->NE);

        EXPECT_EQ(searchTreeNodes(read, QStringLiteral("level 99999"), TargetSearch::None),
                  QVector<int>({kDeepLevels - 1}));
        EXPECT_EQ(searchTreeNodes(read, QStringLiteral("deep/12345.txt"), TargetSearch::FullPath),
                  QVector<int>({12345}));

        // "Print Tree from here": every node opens and closes its list.
        const QString text = doctree::treeContentText(*read.root());
        EXPECT_EQ(text.count(QStringLiteral("]],\r\n")), kDeepLevels);
        EXPECT_TRUE(text.startsWith(QStringLiteral("[ [\"level 0\",")));
        EXPECT_TRUE(text.contains(QStringLiteral("[ [\"level 99999\",{\"Filename\":r\"/home/u/deep/99999.txt\"}")));
    });
}

class DeepTreeWindowTest : public openwb::WorkbenchTest
{
};

TEST_F(DeepTreeWindowTest, OpensIsUsedAndClosesAndTheFileReadsBackEqual)
{
    const QString ini = iniPath();
    const QString file = treeFileName(ini, false);
    {
        TreeData tree;
        buildDeepChain(tree, kDeepLevels, true); // every node stored expanded
        ASSERT_TRUE(saveTreeFile(file, tree, TreeControlState::documentTree()));
    }
    {
        openwb::Workbench wb(ini);
        TreeFileRoot *view = wb.docTree->tree();
        TreeItemModel *model = view->treeModel();
        TreeData &tree = wb.docTree->treeData();
        ASSERT_EQ(tree.count(), kDeepLevels + 1);
        QCoreApplication::processEvents();
        // The view expands the stored branches down to its deepest level.
        TreeNode *shallow = tree.nodeAt(TreeFileRoot::MaxExpandedLevel - 2);
        TreeNode *belowTheBound = tree.nodeAt(TreeFileRoot::MaxExpandedLevel + 10);
        EXPECT_TRUE(view->isExpanded(model->indexOf(shallow)));
        EXPECT_FALSE(view->isExpanded(model->indexOf(belowTheBound)));

        // Showing the deepest node, "*" on it and on the root, a search.
        TreeNode *deepest = tree.nodeAt(kDeepLevels - 1);
        view->selectNode(deepest);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->selectedNode(), deepest);
        wb.pressOnTree(Qt::Key_Asterisk);
        view->selectNode(tree.root());
        wb.pressOnTree(Qt::Key_Asterisk);
        EXPECT_EQ(searchTreeNodes(tree, QStringLiteral("level 77777"), TargetSearch::None), QVector<int>({77777}));

        // Copy of a deep branch pasted under the last top-level node, then
        // deleted again.
        doctree::NodeBuffer buffer;
        TreeNode *branch = tree.nodeAt(kDeepLevels - 500);
        doctree::collectNodes(
            tree, [branch](const TreeNode *n) { return n == branch; }, doctree::PasteMode::Copy, buffer);
        const doctree::PasteResult pasted = doctree::pasteNodes(*model, buffer, tree.topLevel(1), true);
        ASSERT_EQ(pasted.pasted, 1);
        EXPECT_EQ(tree.count(), kDeepLevels + 1 + 500);
        EXPECT_EQ(doctree::removeNodes(*model, pasted.newNodes), 1);
        EXPECT_EQ(tree.count(), kDeepLevels + 1);
        QCoreApplication::processEvents();

        DialogService::clearMessages();
        wb.close();
        EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
    }
    // What the close wrote reads back as the tree that was opened, every
    // record below the view's deepest level still stored expanded.
    TreeData expected;
    buildDeepChain(expected, kDeepLevels, true);
    TreeData read;
    TreeControlState state;
    ASSERT_EQ(loadTreeFile(file, read, state).status, TreeLoadResult::Loaded);
    ASSERT_EQ(read.count(), kDeepLevels + 1);
    EXPECT_EQ(read.root()->caption, QStringLiteral("Brasswick"));
    const QVector<TreeNode *> got = read.nodes();
    const QVector<TreeNode *> want = expected.nodes();
    ASSERT_EQ(got.size(), want.size());
    auto target = [](const TreeNode *n) { return n->hasData() ? n->data()->TG : QString(); };
    int differing = 0;
    for (qsizetype i = 1; i < got.size(); ++i) // the window names its root
        if (got[i]->caption != want[i]->caption || got[i]->childCount() != want[i]->childCount()
            || target(got[i]) != target(want[i]))
            ++differing;
    EXPECT_EQ(differing, 0);
    for (TreeNode *n : {read.nodeAt(TreeFileRoot::MaxExpandedLevel + 1), read.nodeAt(kDeepLevels - 1)})
        EXPECT_TRUE(n->data()->NE) << n->caption.toStdString();
}

} // namespace
