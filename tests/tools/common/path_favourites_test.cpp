// The favourites tree of the icon browser, image manager and file browser:
// its file round-trips with the expanded nodes, "Add Current Path" places
// the new node as the menu's rules say, roots cannot be deleted.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tools/common/path_favourites.h"
#include "tools/common/path_favourites_view.h"

using namespace zorvo;

// Builds favourites trees with addPath, directly or through a view, and checks where nodes land,
// what captions hold and what survives a save and a load. Loading comes first in these tests,
// because even without a file to read it gives the tree the root that the other calls work under.
// Saved state is read back into a second tree, so nothing can carry over in memory. Indices given
// to nodeAt run depth first, a parent before its children.
TEST(PathFavourites, FileNamesAndCaptions)
{
    EXPECT_EQ(PathFavouritesTree::fileNameFor("/home/u/zorvo.ini", "_icon_browser.bin"),
              "/home/u/zorvo_icon_browser.bin");
    // Just the last extension is cut off, so the earlier dot in my.settings stays.
    EXPECT_EQ(PathFavouritesTree::fileNameFor("/home/u/my.settings.ini", "_file_browser.bin"),
              "/home/u/my.settings_file_browser.bin");
    EXPECT_EQ(PathFavouritesTree::fileCaption("/usr/share/x/a b.icl"), "a b.icl     |/usr/share/x/a b.icl");
    // The caption is split at its first bar; splitting at the last would leave b.icl without its
    // folder.
    EXPECT_EQ(PathFavouritesTree::pathOf("a.icl     |/x/a|b.icl"), "/x/a|b.icl");
    EXPECT_EQ(PathFavouritesTree::pathOf("/home/u/pictures"), "/home/u/pictures");
}

TEST(PathFavourites, EmptyTreeGetsItsRootAndRoundTripsExpandedNodes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("t_image_manager.bin");
    PathFavouritesTree tree;
    tree.load(file);
    ASSERT_EQ(tree.tree().count(), 1);
    TreeNode *root = tree.tree().root();
    EXPECT_EQ(root->caption, "Preferences");
    EXPECT_TRUE(root->expanded);

    TreeNode *a = tree.addPath(nullptr, false, nullptr, "/home/u/a");
    // The root has no parent to hold a sibling, so even a press on its text adds a child.
    TreeNode *b = tree.addPath(root, false, nullptr, "/home/u/b");
    TreeNode *c = tree.addPath(a, true, nullptr, "/home/u/a/c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->parent(), root);
    EXPECT_EQ(b->parent(), root);
    EXPECT_EQ(c->parent(), a);
    a->expanded = true;
    b->expanded = false;
    ASSERT_TRUE(tree.save(file));

    PathFavouritesTree again;
    again.load(file);
    ASSERT_EQ(again.tree().count(), 4);
    const TreeNode *ra = again.tree().nodeAt(1);
    EXPECT_EQ(ra->caption, "/home/u/a");
    EXPECT_TRUE(ra->expanded);
    EXPECT_EQ(ra->stateIndex, -1);
    // Depth first the nodes are root 0, a 1, a/c 2 and b 3, although b was added before c.
    EXPECT_EQ(again.tree().nodeAt(2)->caption, "/home/u/a/c");
    EXPECT_FALSE(again.tree().nodeAt(3)->expanded);
    // Saving again without changes gives the same bytes.
    const QByteArray first = testsupport::readAll(file);
    ASSERT_TRUE(again.save(file));
    EXPECT_EQ(testsupport::readAll(file), first);
}

TEST(PathFavourites, AddPathPlacesAndDeleteKeepsRoots)
{
    PathFavouritesTree tree;
    tree.load(QString());
    TreeNode *root = tree.tree().root();
    TreeNode *a = tree.addPath(root, false, nullptr, "a");
    TreeNode *b = tree.addPath(root, false, nullptr, "b");
    // A press on a child's text (not its icon) puts the new node before the
    // selected node.
    TreeNode *c = tree.addPath(b, false, b, "c");
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0), a);
    EXPECT_EQ(root->child(1), c);
    EXPECT_EQ(root->child(2), b);
    // A press on its icon makes it a child.
    TreeNode *d = tree.addPath(a, true, b, "d");
    // The pressed node a decides here; b, passed as the selected node, has no effect.
    EXPECT_EQ(d->parent(), a);
    // An empty caption gives null and adds no node, which the count below relies on.
    EXPECT_EQ(tree.addPath(a, true, nullptr, QString()), nullptr);

    EXPECT_FALSE(tree.deleteWithChildren(root));
    EXPECT_FALSE(tree.deleteWithChildren(nullptr));
    EXPECT_TRUE(tree.deleteWithChildren(a));
    // Deleting a takes its child d along: five nodes become root, c and b.
    EXPECT_EQ(tree.tree().count(), 3);
}

TEST(PathFavourites, ViewKeepsExpandedNodesThroughItsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("t_file_browser.bin");
    {
        PathFavouritesTree tree;
        PathFavouritesView view(tree);
        view.loadFile(file);
        view.setCurrentPathCaption([] { return QStringLiteral("/srv/photos"); });
        view.addCurrentPath();
        TreeNode *photos = tree.tree().nodeAt(1);
        ASSERT_NE(photos, nullptr);
        EXPECT_EQ(photos->caption, "/srv/photos");
        tree.addPath(photos, true, nullptr, "/srv/photos/2024");
        // Expansion is set on the view, not on the node, so saveFile has to bring it into the
        // file.
        view.setExpanded(tree.model().indexOf(photos), true);
        ASSERT_TRUE(view.saveFile(file));
    }
    PathFavouritesTree tree;
    PathFavouritesView view(tree);
    view.loadFile(file);
    ASSERT_EQ(tree.tree().count(), 3);
    EXPECT_TRUE(view.isExpanded(tree.model().indexOf(tree.tree().nodeAt(0))));
    EXPECT_TRUE(view.isExpanded(tree.model().indexOf(tree.tree().nodeAt(1))));
}
