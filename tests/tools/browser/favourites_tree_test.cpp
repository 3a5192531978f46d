// The favourites tree and its file: round trip, path replacement, a damaged
// file, copy/cut/paste and moves with the roots protected, shortcut files.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tools/browser/favourites_tree.h"

using namespace zorvo;

using namespace testsupport;

namespace {

// Exercises the favourites tree without a window. Tests of the fixture start from the four roots
// that loading an absent file gives, addressed by index: 0 "Open URLs", 1 "Tabs", 2 "Bookmarks", 3
// "History". They add nodes, then look at the tree in memory or at a second tree loaded from the
// saved file. Moving and copying take two steps: nodes are remembered with a mode, then pasted at
// a target, and the mode outlasts the paste. Order among siblings matters, so most checks compare
// lists of captions.
QStringList captions(const TreeNode *parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->caption;
    return out;
}

// Looks at direct children only and gives the first with that caption, or null, which callers must
// check before using the node.
TreeNode *childNamed(TreeNode *parent, const QString &caption)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->caption == caption)
            return parent->child(i);
    return nullptr;
}

class FavouritesTreeTest : public ::testing::Test
{
protected:
    // A new folder for each test, so the load in SetUp finds no file and the tree starts with its
    // bare roots.
    QTemporaryDir dir;
    FavouritesTree fav;
    QString file() const { return dir.filePath("zorvo_browser_tree.bin"); }

    void SetUp() override { fav.load(file()); }
    // "Bookmarks" with a folder of two levels.
    TreeNode *folder()
    {
        TreeNode *bookmarks = fav.tree().topLevel(2);
        // The addresses are chosen to give three different icons: 0 for the empty one, 15 for a
        // web address and 13 for a file. The tree is Folder with A and C, and B below A; the tests
        // rely on that order.
        TreeNode *f = fav.addUrlNode(bookmarks, true, "", "Folder");
        TreeNode *sub = fav.addUrlNode(f, true, "http://a.org/", "A");
        fav.addUrlNode(sub, true, "file:///tmp/b.html", "B");
        fav.addUrlNode(f, true, "https://c.org/", "C");
        return f;
    }
};

} // namespace

TEST_F(FavouritesTreeTest, MissingFileGivesTheFourExpandedRoots)
{
    EXPECT_EQ(fav.loadResult().status, TreeLoadResult::Missing);
    ASSERT_EQ(fav.tree().topLevelCount(), 4);
    QStringList roots;
    for (int i = 0; i < 4; ++i) {
        roots << fav.tree().topLevel(i)->caption;
        EXPECT_TRUE(fav.tree().topLevel(i)->hasData());
    }
    EXPECT_EQ(roots, (QStringList{"Open URLs", "Tabs", "Bookmarks", "History"}));
    EXPECT_TRUE(fav.openUrlsRoot()->expanded);
}

TEST_F(FavouritesTreeTest, FileNameFollowsTheSettingsFile)
{
    // The extension is dropped and "_browser_tree.bin" added to the base name, so the tree file
    // lies beside its settings file.
    EXPECT_EQ(FavouritesTree::fileNameFor("/home/u/work/zorvo.ini"), "/home/u/work/zorvo_browser_tree.bin");
    // A relative name is taken from the current folder once, at the start.
    EXPECT_EQ(FavouritesTree::fileNameFor("my.ini"), QDir::current().absoluteFilePath("my_browser_tree.bin"));
}

TEST_F(FavouritesTreeTest, RoundTripKeepsCaptionsIconsUrlsTagsAndExpandedStates)
{
    TreeNode *f = folder();
    // The last argument is the node's tag, read back as 17 after the reload.
    TreeNode *open = fav.addOpenUrl("http://x.org/", "X page", 17);
    f->expanded = true;
    // Set before the first save because loading expands this node anyway. If it were stored
    // collapsed, the second save would differ and the byte comparison at the end would fail.
    open->expanded = true;  // everything under the first root opens expanded
    fav.tree().topLevel(2)->expanded = true;
    // One root is stored expanded and one collapsed, so a loader that gave all roots the same
    // state would fail.
    fav.tree().topLevel(3)->expanded = false;
    // A node without data stays without a component.
    fav.tree().insertNode(fav.tree().topLevel(3), -1, "bare");
    ASSERT_TRUE(fav.save(file()));
    const QByteArray first = readAll(file());

    FavouritesTree again;
    again.load(file());
    EXPECT_EQ(again.loadResult().status, TreeLoadResult::Loaded);
    TreeNode *f2 = childNamed(again.tree().topLevel(2), "Folder");
    ASSERT_TRUE(f2);
    EXPECT_TRUE(f2->expanded);
    EXPECT_TRUE(again.tree().topLevel(2)->expanded);
    EXPECT_FALSE(again.tree().topLevel(3)->expanded);
    EXPECT_EQ(captions(f2), (QStringList{"A", "C"}));
    TreeNode *a = f2->child(0);
    EXPECT_EQ(FavouritesTree::url(a), "http://a.org/");
    EXPECT_EQ(a->imageIndex, 15);
    EXPECT_EQ(a->child(0)->imageIndex, 13);
    EXPECT_EQ(f2->imageIndex, 0);
    TreeNode *x = childNamed(again.openUrlsRoot(), "X page");
    ASSERT_TRUE(x);
    EXPECT_EQ(FavouritesTree::tag(x), 17);
    EXPECT_EQ(FavouritesTree::url(x), "http://x.org/");

    // Written again unchanged, the file holds the same bytes.
    ASSERT_TRUE(again.save(file()));
    // Equal bytes also cover what is not checked singly, such as the node without data.
    EXPECT_EQ(readAll(file()), first);
}

TEST_F(FavouritesTreeTest, FirstRootIsExpandedAfterLoadingWhateverWasStored)
{
    fav.addOpenUrl("http://x.org/", "X", 0);
    fav.openUrlsRoot()->expanded = false;
    ASSERT_TRUE(fav.save(file()));
    FavouritesTree again;
    again.load(file());
    EXPECT_TRUE(again.openUrlsRoot()->expanded);
    EXPECT_TRUE(again.openUrlsRoot()->child(0)->expanded);
}

TEST_F(FavouritesTreeTest, PathReplacementChangesTheFirstOccurrenceIgnoringCase)
{
    // The folder occurs twice, first in another case, and the arguments use backslashes where the
    // address has slashes. "/HOME/Old" becomes "/srv/new" and the later "/home/old" stays.
    fav.addOpenUrl("file:///HOME/Old/x/home/old/y.html", "twice", 0);
    fav.addOpenUrl("http://elsewhere.org/", "other", 1);
    fav.replacePaths("\\home\\old", "\\srv\\new");
    EXPECT_EQ(FavouritesTree::url(fav.openUrlsRoot()->child(0)), "file:///srv/new/x/home/old/y.html");
    EXPECT_EQ(FavouritesTree::url(fav.openUrlsRoot()->child(1)), "http://elsewhere.org/");
}

TEST_F(FavouritesTreeTest, DamagedFileIsSetAsideAndTheRootsStart)
{
    folder();
    ASSERT_TRUE(fav.save(file()));
    QByteArray bytes = readAll(file());
    // Drops the last third, so the file begins correctly and breaks off in the middle.
    bytes.chop(bytes.size() / 3);
    ASSERT_TRUE(writeAll(file(), bytes));

    FavouritesTree again;
    const TreeLoadResult r = again.load(file());
    EXPECT_EQ(r.status, TreeLoadResult::Damaged);
    ASSERT_FALSE(r.movedTo.isEmpty());
    EXPECT_EQ(readAll(r.movedTo), bytes);  // kept whole
    // The name is free again, so a later save cannot write over the bytes that were set aside.
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(again.tree().topLevelCount(), 4);
    // Counts nodes at all levels: four means that nothing read before the break was left in the
    // tree.
    EXPECT_EQ(again.tree().count(), 4);
}

TEST_F(FavouritesTreeTest, CopyOfAFolderKeepsHierarchyAndUrlsAndPastesOnARootAsLastChild)
{
    TreeNode *f = folder();
    TreeNode *tabs = fav.tabsRoot();
    fav.addUrlNode(tabs, true, "http://first/", "first");
    fav.remember({f}, FavouritesTree::Copy);
    // A node of a root: pasted as its last child even without "as child".
    EXPECT_EQ(fav.paste(tabs, false), 1);
    // Pasting uses up the remembered nodes, so a second paste needs a new remember().
    EXPECT_TRUE(fav.selection().isEmpty());
    ASSERT_EQ(captions(tabs), (QStringList{"first", "Folder"}));
    TreeNode *copy = tabs->child(1);
    // The copy has to consist of new nodes; with shared ones, changing or deleting the copy would
    // touch the original.
    EXPECT_NE(copy, f);
    EXPECT_EQ(captions(copy), (QStringList{"A", "C"}));
    EXPECT_EQ(FavouritesTree::url(copy->child(0)), "http://a.org/");
    EXPECT_EQ(FavouritesTree::url(copy->child(0)->child(0)), "file:///tmp/b.html");
    EXPECT_EQ(copy->child(0)->child(0)->imageIndex, 13);
    EXPECT_EQ(FavouritesTree::url(copy->child(1)), "https://c.org/");
    // The original is still there.
    EXPECT_EQ(captions(fav.tree().topLevel(2)), (QStringList{"Folder"}));
}

TEST_F(FavouritesTreeTest, CutMovesAndPastesBeforeTheCurrentNode)
{
    TreeNode *f = folder();
    TreeNode *c = f->child(1);
    fav.remember({c}, FavouritesTree::Move);
    // With "as child" false and a target that is not a root, the node goes in as a sibling ahead
    // of the target: A, C becomes C, A.
    EXPECT_EQ(fav.paste(f->child(0), false), 1);  // before "A"
    EXPECT_EQ(captions(f), (QStringList{"C", "A"}));
}

TEST_F(FavouritesTreeTest, DragAfterCopyWithChildrenCopies)
{
    TreeNode *f = folder();
    TreeNode *a = f->child(0);
    fav.remember({a}, FavouritesTree::Copy);
    fav.paste(fav.tree().topLevel(3), true);
    // A drag keeps the last clipboard command's mode.
    fav.rememberForDrag({f->child(1)});
    fav.paste(fav.tree().topLevel(3), true);
    EXPECT_EQ(captions(fav.tree().topLevel(3)), (QStringList{"A", "C"}));
    EXPECT_EQ(captions(f), (QStringList{"A", "C"}));
    // After "Cut With Children" a drag moves.
    fav.remember({}, FavouritesTree::Move);
    fav.rememberForDrag({f->child(1)});
    fav.paste(fav.tree().topLevel(3), true);
    EXPECT_EQ(captions(f), (QStringList{"A"}));
}

TEST_F(FavouritesTreeTest, RootsStayAndAMoveIntoItsOwnSubtreeDoesNothing)
{
    TreeNode *f = folder();
    TreeNode *root = fav.tree().topLevel(0);
    EXPECT_FALSE(fav.removeWithChildren(root));
    EXPECT_EQ(fav.tree().topLevelCount(), 4);

    fav.remember({root}, FavouritesTree::Move);
    // The result is the number of nodes pasted, so 0 means the move was refused.
    EXPECT_EQ(fav.paste(fav.tree().topLevel(2), true), 0);
    EXPECT_EQ(fav.tree().topLevel(0), root);

    const int before = fav.tree().count();
    fav.remember({f}, FavouritesTree::Move);
    // The target lies inside the moved folder. Carrying this out would hang the folder below its
    // own child and cut both off from the roots.
    EXPECT_EQ(fav.paste(f->child(0), true), 0);
    EXPECT_EQ(fav.paste(f, true), 0);
    EXPECT_EQ(f->parent(), fav.tree().topLevel(2));
    EXPECT_EQ(fav.tree().count(), before);

    // Copying a root is allowed.
    fav.remember({fav.tree().topLevel(1)}, FavouritesTree::Copy);
    EXPECT_EQ(fav.paste(fav.tree().topLevel(3), true), 1);
    EXPECT_EQ(captions(fav.tree().topLevel(3)), (QStringList{"Tabs"}));

    EXPECT_TRUE(fav.removeWithChildren(f));
    // Checked through the root, because f was removed and its pointer must not be used any more.
    EXPECT_TRUE(fav.tree().topLevel(2)->childCount() == 0);
}

TEST_F(FavouritesTreeTest, AddUrlNodeAsChildOrBefore)
{
    TreeNode *f = folder();
    // The target is C, the second child, and "as child" is false, so D lands between A and C.
    TreeNode *n = fav.addUrlNode(f->child(1), false, "http://d/", "D");
    EXPECT_EQ(captions(f), (QStringList{"A", "D", "C"}));
    EXPECT_EQ(n->imageIndex, 15);
    fav.addUrlNode(f, true, "", "E");
    EXPECT_EQ(captions(f).last(), "E");
    EXPECT_TRUE(f->expanded);
    EXPECT_EQ(FavouritesTree::iconFor("FILE:///x"), 13);
    EXPECT_EQ(FavouritesTree::iconFor(""), 0);
}

TEST_F(FavouritesTreeTest, CollectStopsAt5001)
{
    // With the four roots 5014 nodes match, more than the limit, so the result has to be cut off.
    for (int i = 0; i < 5010; ++i)
        fav.tree().insertNode(fav.tree().topLevel(3), -1, "n");
    EXPECT_EQ(fav.collect([](TreeNode *) { return true; }).size(), FavouritesTree::kMaxSelection);
}

TEST(FavouritesShortcuts, CollectsUrlFilesRecursivelySkippingDotFolders)
{
    QTemporaryDir dir;
    // Creates the parent folders first, since writing a file does not create them.
    auto put = [&](const QString &rel, const QByteArray &text) {
        QDir().mkpath(QFileInfo(dir.filePath(rel)).absolutePath());
        writeAll(dir.filePath(rel), text);
    };
    put("a.url", "[InternetShortcut]\r\nURL=http://a.org/\r\n");
    put("b.url", "[Other]\r\nURL=http://no/\r\n");
    put("not.txt", "[InternetShortcut]\nURL=http://txt/\n");
    put("sub/c.url", "[InternetShortcut]\nURL=http://c.org/\n");
    put(".hidden/d.url", "[InternetShortcut]\nURL=http://d.org/\n");
    // A .url file without the expected section still yields an entry, an empty string, so callers
    // must expect blanks. The text file is left out by its extension, although its content would
    // fit.
    EXPECT_EQ(collectShortcutUrls(dir.path()), (QStringList{"http://a.org/", "", "http://c.org/"}));
    // The second argument limits the number of results and the third the depth; depth 0 stays in
    // the top folder, so "sub" is not entered.
    EXPECT_EQ(collectShortcutUrls(dir.path(), 10, 0), (QStringList{"http://a.org/", ""}));
    EXPECT_EQ(collectShortcutUrls(dir.path(), 1), (QStringList{"http://a.org/"}));
}
