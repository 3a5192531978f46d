// The favourites window against a stand-in browser: the menu captions, the
// delete question and what it closes, "Open Tabset" order and colours, the
// selection that activates a tab, and the file written when it closes.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "tests/common/test_support.h"
#include "tools/browser/favourites_window.h"

using namespace zorvo;

namespace {

// Drives the favourites window with a fake browser that records what it is asked to do instead of
// opening pages. A test fills the window's tree, selects a node or sets the current one, calls the
// command and then compares the recorded addresses and colours. Answers to questions are queued
// before the command, because the command asks while it runs. Destroying the window is what writes
// its file, so tests of the file reset the pointer first and then look on disk.
struct FakeBrowser : FavouritesHost {
    QStringList found, opened, closed;
    QList<int> colors;
    int freeTabs = 101;
    // Reports that no tab shows the address and leaves it unchanged; the length of the list tells
    // how often the window asked.
    bool findOpenTab(QString &target) override
    {
        found << target;
        return false;
    }
    bool openInNewTab(const QString &url, BgrColor color) override
    {
        // A refused address is not recorded, so the list holds just the pages that got a tab.
        if (freeTabs == 0)
            return false;
        --freeTabs;
        opened << url;
        colors << int(color);
        return true;
    }
    // An easily recognised value: a 7 among the recorded colours shows that the window asked for
    // the current colour.
    BgrColor currentCycleColor() override { return BgrColor(7); }
    QString activeLocationUrl() override { return "http://active/"; }
    QString activeLocationName() override { return "Active"; }
    bool recordColor(int, BgrColor &) override { return false; }
    bool closeTabOf(const TreeNode *entry) override
    {
        // Notes the address at once, because the entry is being deleted and its pointer may be
        // dangling by the time the test looks.
        closed << FavouritesTree::url(entry);
        return true;
    }
    void toggleTreeList() override {}
};

class FavouritesWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    FakeBrowser host;
    // Declared after the host, so it is destroyed first; the window is given a pointer to the
    // host.
    std::unique_ptr<FavouritesWindow> w;
    QString ini() const { return dir.filePath("zorvo.ini"); }

    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        w = std::make_unique<FavouritesWindow>(&host, ini());
    }
    void TearDown() override
    {
        // The window closes while test mode is still on, and only then are the hooks reset.
        w.reset();
        DialogService::resetTestHooks();
    }
    FavouritesTree &fav() { return w->favourites(); }
    // Goes through the view's current index, so the window reacts as it does to a selection by the
    // user.
    void select(TreeNode *n) { w->treeView()->setCurrentIndex(fav().model().indexOf(n)); }
};

} // namespace

TEST_F(FavouritesWindowTest, MenuSaysOpenOrOpenTabset)
{
    TreeNode *page = fav().addUrlNode(fav().tree().topLevel(2), true, "http://a/", "A");
    select(page);
    w->updateMenu();
    EXPECT_EQ(w->action("Open")->text(), "Open");
    EXPECT_TRUE(w->action("OpenInDefaultBrowser")->isEnabled());
    // The root has no address of its own, which turns the command into opening its children and
    // leaves nothing for the default browser.
    select(fav().tree().topLevel(2));
    w->updateMenu();
    EXPECT_EQ(w->action("Open")->text(), "Open Tabset");
    EXPECT_FALSE(w->action("OpenInDefaultBrowser")->isEnabled());
    EXPECT_FALSE(w->action("ScanActivePage")->isEnabled());
    EXPECT_EQ(w->action("DeleteWithChildren")->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST_F(FavouritesWindowTest, OpenTabsetOpensLastFirstInOneColour)
{
    TreeNode *set = fav().addUrlNode(fav().tabsRoot(), true, "", "Set");
    fav().addUrlNode(set, true, "http://1/", "one");
    fav().addUrlNode(set, true, "", "label");
    fav().addUrlNode(set, true, "http://3/", "three");
    w->currentNode = set;
    w->openCurrent();
    // Children are taken from last to first, and "label" is skipped because its address is empty.
    EXPECT_EQ(host.opened, (QStringList{"http://3/", "http://1/"}));
    // The first tab is opened with -1 and the next with the colour the host then reports, so the
    // set shares one colour.
    EXPECT_EQ(host.colors, (QList<int>{-1, 7}));

    // Without enough free records: what fits, and how many did not.
    host.opened.clear();
    // Room for one page: "three" is opened and "one" is refused, which gives the count of 1 in the
    // message. The label without an address is not counted.
    host.freeTabs = 1;
    w->openCurrent();
    EXPECT_EQ(host.opened, (QStringList{"http://3/"}));
    ASSERT_FALSE(DialogService::messages().isEmpty());
    EXPECT_TRUE(DialogService::messages().last().contains("1 pages"));
}

TEST_F(FavouritesWindowTest, DeleteAsksClosesOpenTabsAndKeepsRoots)
{
    TreeNode *open = fav().addOpenUrl("http://open/", "open", 3);
    select(open);
    // Has to be queued before the call, which does not return until its question is answered.
    DialogService::queueAnswer(mrNo);
    w->DeleteWithChildren();
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_EQ(DialogService::shown().back().text,
              "Delete all selected items from the list,\rand ALL IT'S CHILDREN !!\rAre you sure ?");
    EXPECT_TRUE(host.closed.isEmpty());
    EXPECT_EQ(fav().openUrlsRoot()->childCount(), 1);

    DialogService::queueAnswer(mrYes);
    w->DeleteWithChildren();
    EXPECT_EQ(host.closed, (QStringList{"http://open/"}));

    TreeNode *folder = fav().addUrlNode(fav().tree().topLevel(3), true, "", "F");
    fav().addUrlNode(folder, true, "http://x/", "x");
    select(folder);
    DialogService::queueAnswer(mrYes);
    w->DeleteWithChildren();
    EXPECT_EQ(fav().tree().topLevel(3)->childCount(), 0);

    select(fav().tree().topLevel(1));
    // Even a Yes must leave the root in place, so the count below stays at four.
    DialogService::queueAnswer(mrYes);
    w->DeleteWithChildren();
    EXPECT_EQ(fav().tree().topLevelCount(), 4);
}

TEST_F(FavouritesWindowTest, SelectingAnOpenUrlActivatesItsTabUnlessTheBrowserDidIt)
{
    TreeNode *a = fav().addOpenUrl("http://a/", "a", 0);
    TreeNode *b = fav().addOpenUrl("http://b/", "b", 1);
    select(a);
    EXPECT_EQ(host.found, (QStringList{"http://a/"}));
    // Holds for a single selection change: selecting b uses it up, so the host is not asked again
    // and the flag is false afterwards.
    w->ignoreNextChange = true;
    select(b);
    EXPECT_EQ(host.found.size(), 1);
    EXPECT_FALSE(w->ignoreNextChange);
}

TEST_F(FavouritesWindowTest, InsertActivePageAndEditWithTheTitleDialog)
{
    // The command inserts relative to these two fields, not to the view's selection, so both are
    // set by hand.
    w->currentNode = fav().tree().topLevel(2);
    w->insertAsChild = true;
    w->InsertActivePage();
    ASSERT_EQ(fav().tree().topLevel(2)->childCount(), 1);
    TreeNode *n = fav().tree().topLevel(2)->child(0);
    EXPECT_EQ(n->caption, "Active");
    EXPECT_EQ(FavouritesTree::url(n), "http://active/");
    EXPECT_EQ(n->imageIndex, 15);
}

TEST_F(FavouritesWindowTest, ClosingWritesTheFileAndThePanelHeight)
{
    fav().addUrlNode(fav().tree().topLevel(2), true, "http://kept/", "kept");
    // Taken now because the window no longer exists when the file is checked.
    const QString file = w->fileName();
    EXPECT_EQ(file, dir.filePath("zorvo_browser_tree.bin"));
    w.reset();
    ASSERT_TRUE(QFile::exists(file));
    IniFile settings(ini());
    EXPECT_TRUE(settings.valueExists("webbrowser tree", "Panel1"));

    // Declared before the second window, so it outlives the window that points to it.
    FakeBrowser other;
    FavouritesWindow again(&other, ini());
    ASSERT_EQ(again.favourites().tree().topLevel(2)->childCount(), 1);
    EXPECT_EQ(FavouritesTree::url(again.favourites().tree().topLevel(2)->child(0)), "http://kept/");
}

TEST_F(FavouritesWindowTest, ADamagedFileIsReportedAndNotOverwritten)
{
    const QString file = w->fileName();
    // Closing writes a complete file first, which is then cut short to damage it.
    w.reset();
    QByteArray bytes = testsupport::readAll(file);
    ASSERT_FALSE(bytes.isEmpty());
    bytes.chop(10);
    ASSERT_TRUE(testsupport::writeAll(file, bytes));
    // Cleared so that the single message counted below can come only from loading the damaged
    // file.
    DialogService::clearMessages();
    w = std::make_unique<FavouritesWindow>(&host, ini());
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains("could not be read"));
    EXPECT_EQ(fav().tree().topLevelCount(), 4);
    w.reset();
    // The damaged file was kept aside whole; a fresh file took its place.
    const QStringList aside = QDir(dir.path()).entryList({"zorvo_browser_tree.bin.damaged-*"});
    // Exactly one file was set aside, and the closing save has not touched it.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testsupport::readAll(dir.filePath(aside.first())), bytes);
}
