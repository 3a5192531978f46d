// The document and history trees follow the keyboard: the item that Home,
// End, the arrows or a page key moved to is scrolled into view.
#include "shell/tree/document_tree_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

// True only if the whole row lies inside the viewport; a row cut off at an edge does not count.
// Without a current item the rectangle is invalid and the result is false.
bool currentRowIsShown(const TreeFileRoot &tree)
{
    const QRect row = tree.visualRect(tree.currentIndex());
    return row.isValid() && tree.viewport()->rect().contains(row);
}

TEST(TreeKeyboardScroll, TheItemMovedToByAKeyIsScrolledIntoView)
{
    for (bool history : {false, true}) {
        SCOPED_TRACE(history ? "history tree" : "document tree");
        std::unique_ptr<TreeFileRoot> tree(history ? new HistoryFileRoot : new TreeFileRoot);
        TreeItemModel *model = tree->treeModel();
        // Nodes are added directly to the tree data, so the reset has to enclose the loop for the
        // view to learn of them.
        model->beginReset();
        TreeNode *first = nullptr;
        TreeNode *last = nullptr;
        for (int i = 0; i < 60; ++i) {
            last = model->tree().addChild(nullptr, QStringLiteral("item %1").arg(i));
            if (!first)
                first = last;
        }
        model->endReset();
        // Sixty rows cannot fit into this height, so the keys have to scroll.
        tree->resize(200, 120);
        tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        tree->selectNode(first);
        ASSERT_EQ(tree->verticalScrollBar()->value(), 0);

        // Each step starts where the one before ended, so the order matters: 25 presses of Up lead
        // from the last row, 59, to row 34.
        const struct {
            const char *what;
            Qt::Key key;
            int presses;
        } steps[] = {
            {"End", Qt::Key_End, 1},
            {"Home", Qt::Key_Home, 1},
            {"Down past the bottom", Qt::Key_Down, 20},
            {"Page Down", Qt::Key_PageDown, 3},
            {"End again", Qt::Key_End, 1},
            {"Up past the top", Qt::Key_Up, 25},
            {"Page Up", Qt::Key_PageUp, 2},
        };
        for (const auto &s : steps) {
            SCOPED_TRACE(s.what);
            for (int i = 0; i < s.presses; ++i)
                QTest::keyClick(tree.get(), s.key);
            EXPECT_TRUE(currentRowIsShown(*tree)) << tree->selectedNode()->caption.toStdString();
        }
        // A current item set by code, without a key, has to be scrolled into view as well.
        tree->setCurrentIndex(model->indexOf(last));
        EXPECT_TRUE(currentRowIsShown(*tree));
    }
}

} // namespace
