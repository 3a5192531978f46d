// The main window: document windows in tabs, menus enabled by the active
// window's command set, forwarding, the sender rule of the command bus, the
// dock panel, compile routing and the tool entries.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "shell/main_window/menu_names.h"
#include "platform/ini_file.h"
#include "shell/data/tree_image_list.h"
#include "shell/main_window/about_dialog.h"
#include "shell/child/child_factory.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/child/child_window.h"
#include "shell/main_window/main_window.h"
#include "shell/child/template_child_window.h"
#include "shell/opening/tool_registry.h"

using namespace zorvo;

namespace {

// A document window with a command set chosen by the test.
class SetChild : public ChildWindow
{
public:
    // The set is given once and stays fixed, so a test knows exactly which menu items the window
    // asks for. The text editor becomes the window's content and is owned by it.
    explicit SetChild(CommandSet set, QWidget *parent = nullptr)
        : ChildWindow(parent)
        , m_set(set)
    {
        setWidget(new QPlainTextEdit);
    }
    void getCommands(CommandSet &commands) override
    {
        // The set goes into the inherited member as well as into the caller's variable, so both
        // ways of reading it agree.
        Commands = m_set;
        commands = m_set;
    }
    // The codes in the order they arrived, including those the base class then reports as unknown.
    std::vector<int> received;
    void childCommand(const ChildMessage &m) override
    {
        // Noted before anything else, so a test sees the code whatever the base class does with
        // it.
        received.push_back(m.code);
        // The reload request ends here; the tests count its arrival and need no reaction from the
        // base class.
        if (m.code == ccReloadSettings)
            return;
        ChildWindow::childCommand(m);
    }

private:
    CommandSet m_set;
};

// Gives each test a shown main window with a settings file in a temporary folder. The dialog hooks
// and both registries are static, so they are reset before and after each test.
class MainWindowTest : public ::testing::Test
{
protected:
    // Declared before the window, so the folder with the settings file is removed after the window
    // is gone.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;

    void SetUp() override
    {
        // Reset first and test mode second, so that the reset cannot switch the test mode off
        // again.
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildFactoryRegistry::reset();
        ToolRegistry::reset();
        // Built after the registries are reset, so no factory or tool of an earlier test is
        // present when its menus are set up.
        w = std::make_unique<MainWindow>(dir.filePath("zorvo.ini"));
        w->show();
        QApplication::setActiveWindow(w.get());
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, while the registries and the test mode it may still use are in
        // place. Deletions it left in the queue are delivered next.
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DialogService::resetTestHooks();
        ChildFactoryRegistry::reset();
        ToolRegistry::reset();
    }
    // Adds the window under the given caption and makes it active, then lets the events run so
    // that tabs and menus have followed before the test goes on.
    ChildWindow *open(ChildWindow *c, const QString &caption)
    {
        w->addChild(c, caption);
        w->mdiArea()->setActiveSubWindow(c);
        QCoreApplication::processEvents();
        return c;
    }
    TemplateChildWindow *openTemplate(const QString &path)
    {
        // The cast relies on the registry creating a TemplateChildWindow for this kind after a
        // reset. A test that registers another class for TestModule must not use this helper.
        auto *c = static_cast<TemplateChildWindow *>(ChildFactoryRegistry::create(ItemKind::TestModule, w->mdiArea()));
        // The file is opened before the window is added, so the window already has its file name
        // when it becomes active.
        c->openFile(path);
        open(c, QFileInfo(path).fileName());
        return c;
    }
    bool enabled(const char *item) { return w->menuItem(QString::fromLatin1(item))->isEnabled(); }
    bool menuEnabled(const char *menu) { return w->menu(QString::fromLatin1(menu))->menuAction()->isEnabled(); }
    // Works in three steps: the first call lets pending closes run, the second delivers the
    // deletions they asked for, which processEvents() may leave in the queue, and the third
    // handles what the deletions set off, such as tabs that go away.
    void processDeletes()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(MainWindowTest, CaptionDockTabsAndMenus)
{
    EXPECT_EQ(w->windowTitle(), "Zorvo V2.6   (" + dir.filePath("zorvo.ini") + ")");
    ASSERT_EQ(w->treePages()->count(), 2);
    EXPECT_EQ(w->treePages()->tabText(0), "DocList");
    EXPECT_EQ(w->treePages()->tabText(1), "History");
    // The folder was made beside the settings file when the window was built; the test does not
    // create it.
    EXPECT_TRUE(QFileInfo(dir.filePath("brasswick_main")).isDir());

    // The tags are the command numbers the document windows receive, so a changed number here
    // would send another command.
    const std::pair<int, const char *> tags[] = {{12, "New/&Open..."}, {13, "&Save"},  {19, "Export ..."},
                                                 {31, "&Undo"},        {42, "&Go To..."}, {92, "Module Settings ..."},
                                                 {101, "Compile"},     {102, "Compile-2"}, {121, "Anchor / BookMark"},
                                                 {7, "language"}};
    for (auto [tag, caption] : tags) {
        // Stops with the tag in the message, as the next line would use a null pointer.
        ASSERT_NE(w->menuItemByTag(tag), nullptr) << tag;
        EXPECT_EQ(w->menuItemByTag(tag)->text(), caption);
    }
    EXPECT_EQ(w->menuItemByTag(13)->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(w->menuItemByTag(101)->shortcut(), QKeySequence("F9"));

    auto *tree = new QLabel("tree");
    w->setDockTabWidget(MainWindow::DockTab::DocList, tree);
    EXPECT_EQ(w->dockTabWidget(MainWindow::DockTab::DocList), tree);
    // The label has become a child of the tab page, so the window deletes it and the test must
    // not.
    EXPECT_EQ(tree->parentWidget(), w->documentTreeTab);
}

TEST_F(MainWindowTest, TemplateChildOpensInATabAndClosesByRightClick)
{
    auto *c = openTemplate(dir.filePath("Test.Module"));
    ASSERT_NE(w->tabStrip(), nullptr);
    ASSERT_EQ(w->tabStrip()->count(), 1);
    EXPECT_EQ(w->tabStrip()->tabText(0), "Test.Module");
    EXPECT_EQ(w->activeChild(), c);
    EXPECT_EQ(c->windowTitle(), "Test.Module  (" + dir.filePath("Test.Module") + ")");
    // The flag is cleared by the first activation, which the helper has already brought about.
    EXPECT_FALSE(c->firstActivation);
    // The help item takes the active window's language caption.
    EXPECT_EQ(w->menuItemByTag(7)->text(), "Template MDI-child");
    EXPECT_EQ(w->menuItemByTag(92)->text(), "Template MDI-child Settings ...");

    // The pointer turns null when the window is deleted, so the test can tell a deleted window
    // from one that is merely hidden.
    QPointer<ChildWindow> guard(c);
    // The tab bar outlives the tab, so it can be asked for its count after the window has gone.
    QTabBar *bar = w->tabStrip();
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(0).center());
    processDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(bar->count(), 0);
    EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());
}

TEST_F(MainWindowTest, OneRightClickClosesOneTabAndOpensNoMenu)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        openTemplate(dir.filePath(name));
    QTabBar *bar = w->tabStrip();
    ASSERT_EQ(bar->count(), 3);
    // Guards the neighbour: after the first tab is removed it moves under the mouse, and a second
    // reaction to the same click would close it.
    QPointer<ChildWindow> second(w->childAtTab(1));
    // Through the window, as the mouse does it: the press, the context-menu
    // event that follows it and the release.
    const QPoint at = bar->mapTo(w.get(), bar->tabRect(0).center());
    bool menuShown = false;
    QTimer closer;
    // A context menu runs its own event loop and would hold the test. The timer fires inside that
    // loop too, notes the menu and closes it.
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    closer.start();
    // The click goes to the native window instead of the tab bar, so it travels through Qt's
    // normal delivery and can bring a context-menu event with it.
    QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
    closer.stop();
    EXPECT_FALSE(menuShown);
    processDeletes();
    // Three tabs less one. The checks that follow show that it was the first that went, since
    // b.txt now stands at index 0.
    EXPECT_EQ(bar->count(), 2);
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(bar->tabText(0), "b.txt");
}

TEST_F(MainWindowTest, CcCloseClosesTheChildAndItsTabGoes)
{
    auto *a = openTemplate(dir.filePath("a.txt"));
    auto *b = openTemplate(dir.filePath("b.txt"));
    ASSERT_EQ(w->tabStrip()->count(), 2);
    QPointer<ChildWindow> ga(a);
    // The command goes straight to the first window, which is not the active one, so closing must
    // not depend on activation.
    sendChildCommand(a, ccClose, 0, w.get());
    processDeletes();
    EXPECT_TRUE(ga.isNull());
    ASSERT_EQ(w->tabStrip()->count(), 1);
    EXPECT_EQ(w->tabStrip()->tabText(0), "b.txt");
    // The remaining window has moved from tab 1 to tab 0, and the lookup by tab must follow.
    EXPECT_EQ(w->childAtTab(0), b);
    // Saved on close: the template's close query saves.
}

TEST_F(MainWindowTest, CommandSetEnablesExactlyTheMatchingItems)
{
    // The numbers are chosen with gaps, 31, 34 and 39 between 31 and 42, so that an item enabled
    // along with its neighbours is noticed.
    auto *c = new SetChild(makeCommandSet({2, 31, 34, 39, 92, 101, 121}), w->mdiArea());
    open(c, "set");
    w->updateMenus(c);

    EXPECT_FALSE(menuEnabled(MenuNames::fileMenu));
    EXPECT_TRUE(menuEnabled(MenuNames::editMenu));
    EXPECT_FALSE(menuEnabled(MenuNames::formatMenu));
    // The settings menu stays off although item 92 is in the set and enabled below: a menu follows
    // its own number and not those of single items.
    EXPECT_FALSE(menuEnabled(MenuNames::settingsMenu));
    EXPECT_TRUE(menuEnabled(MenuNames::toolsMenu)); // always
    EXPECT_FALSE(menuEnabled(MenuNames::windowsMenu));
    EXPECT_FALSE(menuEnabled(MenuNames::helpMenu));
    // Of the twelve numbers from 31 to 42, three must be on and nine off.
    for (int tag = 31; tag <= 42; ++tag)
        EXPECT_EQ(w->menuItemByTag(tag)->isEnabled(), tag == 31 || tag == 34 || tag == 39) << tag;
    EXPECT_TRUE(w->menuItemByTag(92)->isEnabled());
    EXPECT_TRUE(w->menuItemByTag(101)->isEnabled());
    EXPECT_FALSE(w->menuItemByTag(102)->isEnabled());
    // Templates have command number 103, which this set leaves out.
    EXPECT_FALSE(enabled(MenuNames::showTemplatesAction));
    EXPECT_TRUE(w->menuItemByTag(121)->isEnabled());

    // The template child offers the base set only.
    openTemplate(dir.filePath("t.txt"));
    // Opening the second window has made it active, so the menus must now follow its set without a
    // call to updateMenus().
    EXPECT_TRUE(menuEnabled(MenuNames::fileMenu));
    EXPECT_FALSE(menuEnabled(MenuNames::editMenu));
    EXPECT_TRUE(menuEnabled(MenuNames::settingsMenu));
    EXPECT_TRUE(menuEnabled(MenuNames::windowsMenu));
    EXPECT_TRUE(menuEnabled(MenuNames::helpMenu));
    for (int tag = 31; tag <= 42; ++tag)
        EXPECT_FALSE(w->menuItemByTag(tag)->isEnabled()) << tag;
    EXPECT_FALSE(w->menuItemByTag(92)->isEnabled());
    EXPECT_FALSE(w->menuItemByTag(101)->isEnabled());
    EXPECT_FALSE(w->menuItemByTag(121)->isEnabled());
}

TEST_F(MainWindowTest, MenuItemsForwardTheirNumberToTheActiveChild)
{
    // Items 13 and 40 must be in the set, because triggering a disabled action has no effect and
    // nothing would be forwarded.
    auto *c = new SetChild(makeCommandSet({2, 13, 31, 40}), w->mdiArea());
    open(c, "set");
    w->menuItemByTag(40)->trigger();
    // The base shows the unknown-command text for what the window does not handle.
    ASSERT_FALSE(DialogService::messages().isEmpty());
    EXPECT_EQ(DialogService::messages().back(), "Unknown Message from parent = 40");
    // The same number that stands in the message was recorded by the window, so the command
    // arrived once through the menu and was then refused by the base class.
    EXPECT_EQ(c->received.back(), 40);

    w->menuItemByTag(13)->trigger();
    EXPECT_EQ(c->received.back(), 13);
    // isVisibleTo() asks whether the picture would show together with the main window, so the
    // result does not depend on the window really being on the screen.
    EXPECT_TRUE(w->savingImage->isVisibleTo(w.get()));
    EXPECT_TRUE(w->savingTimer->isActive());
}

TEST_F(MainWindowTest, WithoutAChildForwardedItemsDoNothing)
{
    // There is no window to take the commands, so these must end quietly: no message, and no
    // saving picture set going by item 13.
    w->menuItemByTag(13)->trigger();
    w->menuItemByTag(40)->trigger();
    w->menuItemByTag(101)->trigger();
    EXPECT_TRUE(DialogService::messages().isEmpty());
    EXPECT_FALSE(w->savingTimer->isActive());
}

// With no document window the items that are handed to a window are off, at
// the start and again once the last window has closed; what works without a
// window stays on. Save follows whether the window has a document to save.
TEST_F(MainWindowTest, WithoutADocumentWindowTheItemsThatActOnOneAreOff)
{
    using namespace MenuNames;
    // Items that need a document window. They are off without one and on together when a window
    // takes every command.
    const char *windowItems[] = {saveAction, saveAsAction, printAction, printPreviewAction, pageSetupAction,
                                 exportAction, undoAction, redoAction, cutAction, copyAction, pasteAction,
                                 pasteAsAction, insertFileAction, deleteAction, selectAllAction, findAction,
                                 replaceAction, goToAction, moduleSettingsAction, compileAction, compile2Action,
                                 showTemplatesAction, tileHorizontalAction, tileVerticalAction, cascadeAction,
                                 arrangeIconsAction, anchorBookmarkAction, languageAction};
    // Items the main window carries out itself, which therefore stay on without a document window.
    const char *ownItems[] = {printerSetupAction, exitAction, globalSettingsAction, documentListAction,
                              helpZorvoAction, sendBugReportAction, aboutAction};
    // Run three times, at the start, after the menus were opened and after the last window closed;
    // the trace text tells which of them failed.
    const auto expectWindowless = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(menuEnabled(fileMenu));
        EXPECT_FALSE(menuEnabled(editMenu));
        EXPECT_FALSE(menuEnabled(formatMenu));
        EXPECT_TRUE(menuEnabled(settingsMenu));
        EXPECT_TRUE(menuEnabled(toolsMenu));
        EXPECT_TRUE(menuEnabled(windowsMenu));
        EXPECT_TRUE(menuEnabled(helpMenu));
        for (const char *item : windowItems)
            EXPECT_FALSE(enabled(item)) << item;
        for (const char *item : ownItems)
            EXPECT_TRUE(enabled(item)) << item;
        // The item shows the language of the active window, so it must fall back to its neutral
        // caption and not keep that of a closed window.
        EXPECT_EQ(w->menuItem(languageAction)->text(), "language");
    };
    expectWindowless("at the start");
    // Opening a menu may refresh its items, and that refresh must come to the same result as the
    // one at the start.
    for (const char *m : {fileMenu, editMenu, formatMenu, settingsMenu, toolsMenu, windowsMenu, helpMenu})
        emit w->menu(m)->aboutToShow();
    expectWindowless("after opening the menus");

    // A window that takes every command: every item is on.
    CommandSet all;
    // Sets the bits from 1 up to the highest command number used here; bit 0 stands for no command
    // and is left out.
    for (int tag = 1; tag <= ccAnchorBookmark; ++tag)
        all.set(size_t(tag));
    auto *c = new SetChild(all, w->mdiArea());
    open(c, "all");
    EXPECT_TRUE(menuEnabled(editMenu));
    EXPECT_TRUE(menuEnabled(formatMenu));
    for (const char *item : windowItems)
        EXPECT_TRUE(enabled(item)) << item;

    sendChildCommand(c, ccClose, 0, w.get());
    processDeletes();
    // If a window were left, the last check would test the wrong state, so the test stops here.
    ASSERT_TRUE(w->mdiArea()->subWindowList().isEmpty());
    expectWindowless("after the last window closed");

    // Save: on for a window with a document to save, even while nothing is
    // modified (Ctrl+S must reach it once the user has typed), off for a
    // window that has nothing to save.
    openTemplate(dir.filePath("t.txt"));
    EXPECT_TRUE(enabled(saveAction));
    EXPECT_TRUE(enabled(languageAction));
    EXPECT_TRUE(enabled(tileHorizontalAction));
    // This set has neither 13 nor any other saving command, so the item must go off when the
    // window becomes active.
    open(new SetChild(makeCommandSet({ccFileMenu, ccHelp}), w->mdiArea()), "nothing to save");
    EXPECT_FALSE(enabled(saveAction));
    emit w->menu(fileMenu)->aboutToShow();
    EXPECT_FALSE(enabled(saveAction));
}

TEST_F(MainWindowTest, RequestsCountOnlyFromOwnChildren)
{
    int added = 0, tree = 0;
    ChildWindow *from = nullptr;
    // Counts the requests that get through the sender rule and keeps the window they were credited
    // to.
    w->addCommandHandler(ccAddToTree, [&](const ChildMessage &, ChildWindow *s) {
        ++added;
        from = s;
    });
    // For tree codes the handler gets a null window even when there is a sender, because the
    // sender is not one of the document windows.
    w->addCommandHandler(ccTreeOpen, [&](const ChildMessage &m, ChildWindow *s) {
        ++tree;
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(m.arg, 5);
    });
    auto *own = openTemplate(dir.filePath("own.txt"));
    // A real document window that was not added to the main window: being of the right class is
    // not enough to be heard.
    ChildWindow stray; // not in the main window
    QObject somebody;

    // The one request that counts; the three after it carry the same code from a stray window,
    // from a plain object and from nobody.
    EXPECT_TRUE(own->sendToMain(ccAddToTree));
    sendChildCommand(w.get(), ccAddToTree, 0, &stray);
    sendChildCommand(w.get(), ccAddToTree, 0, &somebody);
    sendChildCommand(w.get(), ccAddToTree, 0, nullptr);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(from, own);

    // Tree codes come from anyone: 65536 * 5 + 264.
    sendChildCommand(w.get(), ccTreeOpen, 5, &somebody);
    EXPECT_EQ(tree, 1);
    // The index is kept in the main window as well as passed to the handler.
    EXPECT_EQ(w->lastTreeNodeIndex, 5);

    // A closing report from a stranger removes nothing.
    sendChildCommand(w.get(), ccChildClosing, 0, &stray);
    EXPECT_EQ(w->tabStrip()->count(), 1);
}

TEST_F(MainWindowTest, SettingsChangedReachesSameClassAndKindIncludingTheSender)
{
    // Two windows agree in class and kind and the third differs in kind alone, so a comparison by
    // class only would reach one window too many.
    auto *a = new SetChild(baseCommandSet(), w->mdiArea());
    a->childType = ctCodeEditor;
    a->kind = ItemKind::PythonSource;
    auto *b = new SetChild(baseCommandSet(), w->mdiArea());
    b->childType = ctCodeEditor;
    b->kind = ItemKind::PythonSource;
    auto *other = new SetChild(baseCommandSet(), w->mdiArea());
    other->childType = ctCodeEditor;
    other->kind = ItemKind::JalSource;
    open(a, "a");
    open(b, "b");
    open(other, "o");
    // The sender is one of the receivers: it must reload as well, and once only.
    a->sendToMain(ccSettingsChanged);
    // The constant is converted to int because the received codes are stored as int.
    auto count = [](SetChild *c) { return std::count(c->received.begin(), c->received.end(), int(ccReloadSettings)); };
    EXPECT_EQ(count(a), 1);
    EXPECT_EQ(count(b), 1);
    EXPECT_EQ(count(other), 0);
}

TEST_F(MainWindowTest, ActivatingAnotherWindowClosesEncryptedOnes)
{
    auto *enc = openTemplate(dir.filePath("secret.txt"));
    // Marked after opening, so it is the activation of the next window that closes this one and
    // not its own.
    enc->encrypted = true;
    QPointer<ChildWindow> guard(enc);
    auto *plain = openTemplate(dir.filePath("plain.txt"));
    // The closing and deletion are finished here; before this the pointer could still be valid.
    processDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(w->activeChild(), plain);
    EXPECT_EQ(w->tabStrip()->count(), 1);
}

TEST_F(MainWindowTest, CompileRouting)
{
    // The table checks the decision by itself, without windows or menus. The route depends on both
    // columns: the acquisition class gives two different routes for its two kinds.
    struct Case {
        int type;
        ItemKind kind;
        CompileRoute route;
    } cases[] = {
        {ctVectorEditor, ItemKind::VectorEditor, CompileRoute::ForwardToChild},
        {ctAcquisition, ItemKind::SignalWorkbench, CompileRoute::SendToChild},
        {ctAcquisition, ItemKind::DataAcquisition, CompileRoute::Nothing},
        {ctCodeEditor, ItemKind::PythonMain, CompileRoute::RunOnActive},
        {ctCodeEditor, ItemKind::PythonSource, CompileRoute::RunOnActive},
        {ctCodeEditor, ItemKind::TiBasic, CompileRoute::RunOnActive},
        {ctCodeEditor, ItemKind::TiBzc, CompileRoute::RunOnActive},
        {ctCodeEditor, ItemKind::JalMain, CompileRoute::RunOnMainSource},
        {ctCodeEditor, ItemKind::JalSource, CompileRoute::RunOnMainSource},
        {ctCodeEditor, ItemKind::MatLabSource, CompileRoute::RunOnActive},
        {ctCodeEditor, ItemKind::MatLabMain, CompileRoute::RunOnActive},
        {ctCodeEditor, ItemKind::BatchFile, CompileRoute::Nothing},
        {ctRichText, ItemKind::HtmlRtfEditor, CompileRoute::Nothing},
        {ctTemplate, ItemKind::TestModule, CompileRoute::Nothing},
    };
    for (const Case &k : cases)
        EXPECT_EQ(compileRouteFor(k.type, k.kind), k.route) << k.type << " " << int(k.kind);

    // F9 in a JAL library source compiles the open main source.
    std::vector<std::pair<ChildWindow *, int>> runs;
    // Replaces the real compile step, so the test sees which window would be compiled and with
    // which command, and nothing is started.
    w->setCompileAndRun([&](ChildWindow *c, int command) { runs.push_back({c, command}); });
    auto *mainSrc = new SetChild(makeCommandSet({101, 102}), w->mdiArea());
    mainSrc->childType = ctCodeEditor;
    mainSrc->kind = ItemKind::JalMain;
    // The flag marks this window as the main source that a library source is to be compiled
    // through.
    mainSrc->isMainFile = true;
    auto *lib = new SetChild(makeCommandSet({101, 102}), w->mdiArea());
    lib->childType = ctCodeEditor;
    lib->kind = ItemKind::JalSource;
    open(mainSrc, "main.jal");
    // Opened last, so the library is the active window and the choice of the main source cannot
    // come from activation.
    open(lib, "lib.jal");
    // Started by hand so that the check after the compile shows that the timer is running again,
    // or still is.
    w->saveModificationsTimer->start();
    w->menuItemByTag(102)->trigger();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, mainSrc);
    // Item 102 is passed on as command 2 and item 101 as command 1.
    EXPECT_EQ(runs[0].second, 2);
    EXPECT_TRUE(w->saveModificationsTimer->isActive());

    // F9 in a MatLab source runs it itself (its editor hands it to the
    // acquisition window), as in a Python one.
    auto *m = new SetChild(makeCommandSet({101}), w->mdiArea());
    m->childType = ctCodeEditor;
    m->kind = ItemKind::MatLabSource;
    open(m, "x.m");
    w->menuItemByTag(101)->trigger();
    // The main JAL source is still open here, yet the run must go to the MatLab window: the detour
    // applies to JAL sources.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].first, m);
    EXPECT_EQ(runs[1].second, 1);
}

// F9 in a JAL file with no main program open (as File > New/Open opens a
// ".jal" file) says why nothing is compiled instead of doing nothing.
TEST_F(MainWindowTest, CompileWithoutAJalMainProgramSaysWhy)
{
    std::vector<ChildWindow *> runs;
    w->setCompileAndRun([&](ChildWindow *c, int) { runs.push_back(c); });
    auto *lib = new SetChild(makeCommandSet({101, 102}), w->mdiArea());
    lib->childType = ctCodeEditor;
    lib->kind = ItemKind::JalSource;
    // Gives the window its file name, which the message has to mention.
    lib->ChildWindow::openFile(dir.filePath("blink.jal"));
    open(lib, "blink.jal");
    // Cleared so that the count below covers only what the compile command says.
    DialogService::clearMessages();
    w->menuItemByTag(101)->trigger();
    EXPECT_TRUE(runs.empty());
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains("No JAL main program is open"));
    EXPECT_TRUE(DialogService::messages().first().contains("blink.jal"));
}

TEST_F(MainWindowTest, ToolItemsWaitForTheirFactories)
{
    for (const char *item : {MenuNames::calculatorAction, MenuNames::pictureManagerAction, MenuNames::windowsPictureManagerAction, MenuNames::fileManagerAction, MenuNames::iconManagerAction,
                             MenuNames::generalViewerAction, MenuNames::windowsGeneralViewerAction, MenuNames::openAction}) {
        EXPECT_FALSE(enabled(item)) << item;
        // These items are disabled, and triggering a disabled action does nothing, so no missing
        // factory is called.
        w->menuItem(QString::fromLatin1(item))->trigger(); // never crashes
    }
    EXPECT_FALSE(w->calculatorButton->isEnabled());

    int calc = 0;
    // The window already exists at this point, so registering a tool has to enable its menu item
    // and its button at once.
    ToolRegistry::registerAction(ToolId::Calculator, [&] { ++calc; });
    EXPECT_TRUE(enabled(MenuNames::calculatorAction));
    EXPECT_TRUE(w->calculatorButton->isEnabled());
    w->menuItem(MenuNames::calculatorAction)->trigger();
    QTest::mouseClick(w->calculatorButton, Qt::LeftButton);
    // One call from the menu and one from the button: both lead to the same registered action.
    EXPECT_EQ(calc, 2);

    int made = 0;
    ToolRegistry::registerWindow(ToolId::IconBrowser, [&]() -> QWidget * {
        ++made;
        auto *t = new QLabel("icons");
        // The window deletes itself when closed, so the registry must notice that and not hand out
        // a dead pointer.
        t->setAttribute(Qt::WA_DeleteOnClose);
        return t;
    });
    EXPECT_TRUE(enabled(MenuNames::iconManagerAction));
    w->menuItem(MenuNames::iconManagerAction)->trigger();
    w->menuItem(MenuNames::iconManagerAction)->trigger();
    EXPECT_EQ(made, 1); // made on first use, then reused
    ASSERT_NE(ToolRegistry::existingWindow(ToolId::IconBrowser), nullptr);
    // The label has no parent to delete it, so the test does it before going on.
    delete ToolRegistry::existingWindow(ToolId::IconBrowser);

    // The General Viewer toggles as a single-instance child of kind 46.
    ChildFactoryRegistry::registerFactory(ItemKind::GeneralViewer, [](QWidget *parent) -> ChildWindow * {
        auto *v = new SetChild(baseCommandSet(), parent);
        // The main window finds a single instance by this class number, so the factory has to set
        // it.
        v->childType = ctGeneralViewer;
        v->kind = ItemKind::GeneralViewer;
        return v;
    });
    EXPECT_TRUE(enabled(MenuNames::generalViewerAction));
    w->menuItem(MenuNames::generalViewerAction)->trigger();
    ASSERT_NE(w->singleInstance(ctGeneralViewer), nullptr);
    EXPECT_TRUE(w->menuItem(MenuNames::generalViewerAction)->isChecked());
    EXPECT_EQ(w->tabStrip()->tabText(w->tabIndexOf(w->singleInstance(ctGeneralViewer))), "Viewer");
    // Another menu item for the same viewer: since the window is open, triggering it closes the
    // window instead of making a second one.
    w->menuItem(MenuNames::windowsGeneralViewerAction)->trigger();
    processDeletes();
    EXPECT_EQ(w->singleInstance(ctGeneralViewer), nullptr);
    // The tick follows the window, so it must go when the window was closed through the other
    // item.
    EXPECT_FALSE(w->menuItem(MenuNames::generalViewerAction)->isChecked());

    bool opened = false;
    // This item has no factory to wait for; setting its handler is what enables it.
    w->setMenuHandler(MenuNames::openAction, [&] { opened = true; });
    EXPECT_TRUE(enabled(MenuNames::openAction));
    w->menuItem(MenuNames::openAction)->trigger();
    EXPECT_TRUE(opened);
}

TEST_F(MainWindowTest, HelpAndTemplatesMessages)
{
    w->menuItem(MenuNames::helpZorvoAction)->trigger();
    ASSERT_EQ(DialogService::messages().size(), 1);
    // Only the start and the end are compared, because the folder between them depends on where
    // the program runs.
    EXPECT_TRUE(DialogService::messages()[0].startsWith("Helpfile not found:\r"));
    EXPECT_TRUE(DialogService::messages()[0].endsWith("help/zorvo_frame.html"));

    std::vector<bool> shown;
    // The first hook names the language and tells whether it has templates; the second is told to
    // show or hide the templates window. Here JAL has templates and all other kinds are called
    // Pascal and have none.
    w->setTemplatesHooks(
        [](ChildWindow *c, QString &language) {
            language = c->kind == ItemKind::JalSource ? "JAL" : "Pascal";
            return c->kind == ItemKind::JalSource;
        },
        [&](bool visible) { shown.push_back(visible); });
    auto *pas = new SetChild(makeCommandSet({103}), w->mdiArea());
    pas->childType = ctCodeEditor;
    pas->kind = ItemKind::Pascal;
    open(pas, "a.pas");
    DialogService::clearMessages();
    // Opening the window may already have called the hook, so the list is emptied and what follows
    // belongs to the menu command.
    shown.clear();
    w->menuItem(MenuNames::showTemplatesAction)->trigger();
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages()[0],
              "No templates yet defined for Pascal\r\nRightClick on editor | Editor Preferences | Templates | ...");
    // The item can be checked, and the click would tick it; as no templates came up, the tick must
    // not stay.
    EXPECT_FALSE(w->menuItem(MenuNames::showTemplatesAction)->isChecked());

    auto *jal = new SetChild(makeCommandSet({103}), w->mdiArea());
    jal->childType = ctCodeEditor;
    jal->kind = ItemKind::JalSource;
    open(jal, "b.jal");
    shown.clear();
    w->menuItem(MenuNames::showTemplatesAction)->trigger();
    EXPECT_TRUE(w->menuItem(MenuNames::showTemplatesAction)->isChecked());
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back());
    // Another kind of window hides the templates window.
    openTemplate(dir.filePath("t.txt"));
    // No menu item was used here: activating a window that has no templates must hide them by
    // itself.
    EXPECT_FALSE(shown.back());
}

TEST_F(MainWindowTest, AboutBoxAndAnAcceptedUpdateCloseTheMainWindow)
{
    AboutDialog box(w.get());
    box.show();
    EXPECT_EQ(box.windowTitle(), "About Zorvo");
    EXPECT_EQ(box.versionLabel->text(), "Zorvo V2.6");
    EXPECT_TRUE(box.creditsText->isReadOnly());

    int checks = 0;
    // Takes the place of the real check and answers that an update was accepted. It holds a
    // reference to the local counter.
    GlobalSettingsDialog::setUpdateCheck([&](GlobalSettingsDialog &) {
        ++checks;
        return true;
    });
    GlobalSettingsDialog *prefs = w->globalPreferences();
    // The global pointer and the window's own dialog must be the same object, or the flag below
    // would be read from the wrong one.
    ASSERT_EQ(theGlobalSettings.data(), prefs);
    QTest::mouseClick(box.checkNewVersionLabel, Qt::LeftButton);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(prefs->updateNow);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    // The check is static and refers to a local variable, so it has to be removed before this test
    // returns.
    GlobalSettingsDialog::setUpdateCheck(nullptr);
}

TEST_F(MainWindowTest, MinimisingHidesIntoTheDropToolWhenOneIsSet)
{
    int dropTool = 0;
    // With a handler set, minimising calls it and hides the window instead of leaving an icon in
    // the task bar.
    w->setMinimizeHandler([&] { ++dropTool; });
    w->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(dropTool, 1);
    EXPECT_FALSE(w->isVisible());
    // The minimised state must be taken off as well, or show() would bring the window back
    // minimised.
    EXPECT_FALSE(w->isMinimized());
    w->show();
    EXPECT_TRUE(w->isVisible());
}

TEST(MainWindowStart, FirstActivationComesOnceAfterTheFirstShow)
{
    QTemporaryDir dir;
    MainWindow w(dir.filePath("z.ini"));
    int first = 0;
    QObject::connect(&w, &MainWindow::firstActivated, [&] { ++first; });
    // Events run before the window is shown, so a signal sent by construction alone would be
    // caught here.
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 0);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 1);
    // Hiding, showing and activating once more would bring a second signal if it were tied to
    // showing and not to the first time.
    w.hide();
    w.show();
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 1);
}

// Global Settings' "main_icon" is the window's icon from the start.
TEST(MainWindowIcon, GlobalSettingsIconBecomesTheWindowIcon)
{
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    // Two icons are tried, so a fixed default icon cannot pass both rounds.
    for (int icon : {5, 18}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        IniFile ini(dir.filePath("zorvo.ini"));
        ini.writeInteger(GlobalSettingsDialog::Section, "main_icon", icon);
        // The window reads the file when it is built, so the icon number has to be on the disk
        // before that.
        ASSERT_TRUE(ini.updateFile());
        MainWindow w(dir.filePath("zorvo.ini"));
        w.globalPreferences();
        const QImage expected = treeIcon(icon).pixmap(16, 16).toImage();
        // Two null images compare as equal, so without this check a missing icon could pass the
        // comparison below.
        ASSERT_FALSE(expected.isNull());
        EXPECT_FALSE(w.windowIcon().isNull()) << icon;
        EXPECT_EQ(w.windowIcon().pixmap(16, 16).toImage(), expected) << icon;
    }
    DialogService::resetTestHooks();
}

// A window's tab colour fills its tab in the tab strip (the browser's
// "Parent Tab", a main program's yellow); a window without one keeps the
// standard look.
TEST_F(MainWindowTest, TabsAreDrawnInTheirWindowsColours)
{
    w->resize(900, 600);
    auto *coloured = new SetChild(CommandSet{}, w->mdiArea());
    // Colours are kept with red in the lowest byte, so 0x0000FF is red, and 0x00FFFF further down
    // is red and green, which gives yellow.
    coloured->tabColor = 0x0000FF; // red
    auto *plain = new SetChild(CommandSet{}, w->mdiArea());
    open(coloured, "coloured window");
    open(plain, "plain window");
    QTabBar *tabs = w->tabStrip();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    // Takes a fresh picture of the tab strip and reads one pixel, 4 from the left edge and at half
    // height, inside the border and before the caption.
    auto insideOf = [&](int i) {
        const QImage shot = tabs->grab().toImage();
        const QRect r = tabs->tabRect(i);
        return shot.pixelColor(r.left() + 4, r.top() + r.height() / 2);
    };
    EXPECT_EQ(insideOf(0), QColor(255, 0, 0));
    EXPECT_NE(insideOf(1), QColor(255, 0, 0));
    // A new colour shows at the next repaint.
    coloured->tabColor = 0x00FFFF; // yellow
    // The colour is a plain member and changing it does not repaint the strip, so a repaint is
    // asked for.
    tabs->update();
    EXPECT_EQ(insideOf(0), QColor(255, 255, 0));
}

TEST_F(MainWindowTest, DockPanelToggleAndMinimumWidth)
{
    EXPECT_GE(w->dockPanel()->minimumWidth(), 100);
    // The first trigger hides the panel and the second shows it again, so one item serves both
    // ways.
    w->menuItem(MenuNames::documentListAction)->trigger();
    EXPECT_FALSE(w->dockPanel()->isVisible());
    w->menuItem(MenuNames::documentListAction)->trigger();
    EXPECT_TRUE(w->dockPanel()->isVisible());
}

TEST_F(MainWindowTest, AtItsDefaultWidthTheDockPanelShowsBothTabsAndTheWholeClock)
{
    w->resize(1100, 720);
    // The sizes add up to the window's width, which gives the panel the 100 pixels the checks
    // below rely on.
    w->dockSplitter->setSizes({100, 1000});
    QCoreApplication::processEvents();
    // If the splitter had chosen another width, the limits below would be wrong, so this is
    // checked first.
    ASSERT_EQ(w->dockPanel()->width(), 100);
    auto *clock = w->findChild<QLabel *>("clockLabel");
    ASSERT_NE(clock, nullptr);
    // A fixed time with five characters makes the needed width independent of the hour at which
    // the test runs.
    clock->setText("23:59");
    QCoreApplication::processEvents();
    EXPECT_GE(clock->width(), clock->fontMetrics().horizontalAdvance("23:59"));
    // The clock's geometry is given in its parent's coordinates, so it is moved by the parent's
    // position before it is compared with the panel.
    EXPECT_TRUE(w->dockPanel()->rect().contains(clock->geometry().translated(clock->parentWidget()->pos())));
    QTabBar *tabs = w->treePages()->tabBar();
    ASSERT_EQ(tabs->count(), 2);
    // right() is the last column inside a rectangle, hence the comparison with the width less one.
    EXPECT_LE(tabs->tabRect(1).right(), tabs->width() - 1);
    EXPECT_LE(tabs->geometry().right(), w->dockPanel()->width() - 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)));
    // No scroll arrows: they only appear when the tabs do not fit.
    for (QToolButton *b : tabs->findChildren<QToolButton *>())
        EXPECT_FALSE(b->isVisible());
    // The last column of each control is converted to panel coordinates. A panel 100 wide has
    // columns 0 to 99, so a higher number would be cut off.
    for (QWidget *b : {static_cast<QWidget *>(w->playButton), static_cast<QWidget *>(w->calculatorButton),
                       static_cast<QWidget *>(w->alarmMinuteSpin)})
        EXPECT_LE(b->mapTo(w->dockPanel(), QPoint(b->width() - 1, 0)).x(), 99);
}

TEST_F(MainWindowTest, MainWindowCloseAsksEveryChildFirst)
{
    // A window that does not agree to close, as when the user cancels the question about unsaved
    // changes.
    class Refusing : public SetChild
    {
    public:
        using SetChild::SetChild;
        bool closeQuery() override { return false; }
    };
    open(new Refusing(baseCommandSet(), w->mdiArea()), "r");
    // close() returns false when the window refuses its close event, so one child's "no" must
    // reach up to the main window. TearDown still destroys both, since deleting does not ask.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
}

// Shows the main window with one template child for a screenshot under Xvfb
// (scripts/screenshot.sh); skipped unless ZORVO_SCREENSHOT_MS is set.
TEST_F(MainWindowTest, ScreenshotPose)
{
    // An unset or non-numeric variable gives 0, so a normal test run skips the pose.
    const int ms = qEnvironmentVariableIntValue("ZORVO_SCREENSHOT_MS");
    if (ms <= 0)
        GTEST_SKIP() << "set ZORVO_SCREENSHOT_MS to pose for a screenshot";
    auto *c = openTemplate(dir.filePath("Welcome.module"));
    c->templateText->setPlainText("Template MDI-child\n\nA document window of kind 55 (New Test Module).");
    w->resize(1024, 700);
    w->move(0, 0);
    w->raise();
    // The prefix covers both "prefs" and "prefs-assoc"; the second also turns to another page of
    // the dialog.
    if (qEnvironmentVariable("ZORVO_SCREENSHOT_WINDOW").startsWith("prefs")) {
        w->globalPreferences()->show();
        w->globalPreferences()->move(300, 60);
        if (qEnvironmentVariable("ZORVO_SCREENSHOT_WINDOW") == "prefs-assoc")
            w->globalPreferences()->findChild<QTabWidget *>()->setCurrentIndex(1);
    } else if (qEnvironmentVariable("ZORVO_SCREENSHOT_WINDOW") == "about") {
        auto *about = new AboutDialog(w.get());
        // Made with new and shown without waiting, so the dialog needs this to be deleted when it
        // is closed.
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
        about->move(300, 100);
    }
    // Set before the event loop starts, as exec() returns only when this timer ends it; until then
    // the windows stay up and are painted.
    QTimer::singleShot(ms, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
