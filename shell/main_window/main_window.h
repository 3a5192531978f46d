#pragma once
// The program's main window: a dock panel on the left (tool bar and the tabs
// "DocList" and "History" for the two trees), the document windows as tabs
// of a tabbed MDI area, and the main menu, whose items are enabled by the
// active document window's command set and forward their command number to
// it. Requests from windows reach it over the command bus (childCommand).
//
// What other folders add (trees, opening by kind, tools, compile, templates,
// mail, timers) plugs in through the hooks below and the registries in
// child_factory.h and tool_registry.h; app/main.cpp does the wiring.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

#include "platform/command_bus.h"
#include "shell/main_window/menu_names.h"
#include "shell/child/child_command.h"
#include "shell/data/item_kinds.h"

class QAction;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSlider;
class QSplitter;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolButton;
namespace zorvo {

class ChildWindow;
class GlobalSettingsDialog;
class TreeNode;

// Where the compile commands go for the active window's class and kind.
enum class CompileRoute {
    Nothing,
    ForwardToChild,  // diagram editor: like any forwarded menu item
    SendToChild,     // signal workbench: the command goes to the window
    RunOnActive,     // code editor of a language that compiles itself
    RunOnMainSource, // JAL source: the open JAL main source is compiled
};
CompileRoute compileRouteFor(int childType, ItemKind kind);

// Two arrow buttons (the alarm clock's hour and minute changers).
class SpinButton : public QWidget
{
    Q_OBJECT
public:
    explicit SpinButton(QWidget *parent = nullptr);
signals:
    void upClicked();
    void downClicked();
};

class MainWindow : public QMainWindow, public ChildCommandReceiver
{
    Q_OBJECT
public:
    static const QString ProductCaption; // "Zorvo V2.6"

    // The window for the settings file `iniFileName` (shown in the caption).
    explicit MainWindow(const QString &iniFileName, QWidget *parent = nullptr);
    ~MainWindow() override;

    QString iniFileName() const { return m_iniFileName; }

    // ---- document windows ----
    QMdiArea *mdiArea() const { return m_mdi; }
    // The tab strip (one tab per document window, right button closes).
    QTabBar *tabStrip() const;
    // Adds a document window and its tab. The window belongs to the main
    // window from now on and frees itself when it closes.
    void addChild(ChildWindow *child, const QString &tabCaption);
    void setTabCaption(ChildWindow *child, const QString &caption);
    // True once addChild took the window in (a window made inside the MDI
    // area is listed there, and may have a tab, before that).
    bool isAdded(const ChildWindow *child) const;
    QString tabCaption(ChildWindow *child) const;
    int tabIndexOf(const ChildWindow *child) const;
    ChildWindow *childAtTab(int index) const;
    ChildWindow *activeChild() const;
    // The window in front: the active one, and the one last active while
    // another program has the keyboard (when no window is active).
    ChildWindow *frontChild() const;
    // The document windows, the active one first, then the most recently active.
    QList<ChildWindow *> childForms() const;
    // The document windows in the order of their tabs.
    QList<ChildWindow *> childrenInTabOrder() const;
    // Moves a window's tab to position `index` (the user cannot drag tabs;
    // a restored session puts them back in the order the user had).
    void moveChildTab(ChildWindow *child, int index);
    // The document window `sender` is, if it is one of this window's; else nullptr.
    ChildWindow *childBySender(QObject *sender) const;
    // Index of that window in childForms(), -1 when it is none of them.
    int childIndexByHandle(QObject *sender) const;
    // Restores a minimised window and brings it to the front.
    void bringChildToFront(ChildWindow *child);
    // Brings the windows to the front one after the other, the last one
    // ending active, as the program arranges them after an opening: only
    // the windows the last one leaves behind count as left by the user, so
    // the activations on the way close no encrypted document.
    void bringChildrenToFront(const QList<ChildWindow *> &windows);
    // The Windows menu: tiles (windows one above the other, or side by side),
    // a cascade, and the minimised windows in rows along the bottom. Every
    // window stays inside the document area and the main window keeps its size.
    void tileChildren(bool horizontal);
    void cascadeChildren();
    void arrangeIcons();
    // The part of the screen the main window may take (the available
    // geometry of its screen).
    QRect screenArea() const;
    // Puts the window back onto the screen when it is larger than the screen
    // or lies off it (a stored geometry from a bigger screen).
    void fitOntoScreen();
    // Tests pose a screen of a given size (an invalid rectangle: the real one).
    static void setScreenAreaForTests(const QRect &area);

    // Single-instance windows (web browser, viewer, Main Node...), by class
    // code. Forgotten automatically when the window closes.
    ChildWindow *singleInstance(int childType) const;
    void setSingleInstance(int childType, ChildWindow *child);

    // ---- dock panel ----
    enum class DockTab { DocList, History };
    // Puts a window (the document tree, the history tree) into a dock tab,
    // filling it. The tab takes ownership.
    void setDockTabWidget(DockTab tab, QWidget *widget);
    QWidget *dockTabWidget(DockTab tab) const;
    QTabWidget *treePages() const { return treeTabs; }
    QWidget *dockPanel() const { return dockListPanel; }
    void setDockPanelVisible(bool visible);

    // ---- menus ----
    // The menu item with that command number (tags 1..121), or nullptr.
    QAction *menuItemByTag(int tag) const;
    // A menu item by its object name (one of MenuNames, shell/main_window/menu_names.h).
    QAction *menuItem(const QString &objectName) const;
    // The menus "&File" .. "&Help" by object name (MenuNames::fileMenu ... helpMenu).
    QMenu *menu(const QString &objectName) const;
    // Enables the menus from the active window's command set, closes other
    // windows holding encrypted documents, takes the active window's help and
    // settings captions, and shows its tab. With no document window open,
    // only the items that act without one are on.
    void updateMenus(QObject *childHandle);
    // The generic forwarder of a menu item: the command goes to the active window.
    void forwardCommand(int tag);
    // Replaces what a menu item does (and enables it). "New/&Open...", which
    // does nothing of its own, stays disabled until a handler is set.
    void setMenuHandler(const QString &objectName, std::function<void()> handler);

    // ---- hooks for the folders that are not the shell's ----
    // Extra handling of a command code, after the main window's own. `sender`
    // is the sending document window, or nullptr for the codes any window may
    // send (trees, audio player, drop tool, main-page button).
    using CommandHandler = std::function<void(const ChildMessage &message, ChildWindow *sender)>;
    void addCommandHandler(int code, CommandHandler handler);
    // Runs a code editor's compile (command 1 or 2).
    void setCompileAndRun(std::function<void(ChildWindow *editor, int command)> compile);
    // The templates window: whether the active window's language has
    // templates (with that language's name), and showing / hiding the window.
    void setTemplatesHooks(std::function<bool(ChildWindow *child, QString &languageName)> hasTemplates,
                           std::function<void(bool visible)> showWindow);

    // Minimising hides the main window and calls this instead (the drop tool
    // takes its place); the focused control is remembered and gets the focus
    // back when the window is shown again. Without a handler the window
    // minimises normally.
    void setMinimizeHandler(std::function<void()> hideIntoDropTool);
    // Minimised while the user waits on an outside program (the programmer):
    // the drop tool does not open for it, and restoreAfterOutsideProgram
    // brings the window back shown, normal or maximised as it was.
    void minimiseForOutsideProgram();
    void restoreAfterOutsideProgram();

    // Runs when the window is asked to close, after every document window
    // agreed; false keeps the program running (settings, trees, lock file).
    void addCloseQuery(std::function<bool()> query);

    // ---- opening documents, tree actions, settings (main_window_open.cpp) ----
    // See DocumentOpener, MainWindowDispatch and MainWindowSession.
    ChildWindow *openDocument(const QString &fileName, ItemKind kind, int line, bool reload);
    ChildWindow *createChildForKind(const QString &fileName, ItemKind &kind, bool flag, bool bringToFront);
    void doTreeAction(int code, int nodeIndex, TreeNode *node, bool fromDocumentTree);
    int tabIndexByFileName(const QString &path) const;
    ChildWindow *mainFileEditorOf(ChildWindow *child) const;
    void loadWindowGeometry();
    void restoreSession();
    bool saveSettings();

    // Global Settings, made (hidden, settings read) on first use.
    GlobalSettingsDialog *globalPreferences();
    // Global Settings' program icon becomes the window's and the program's.
    void applyProgramIcon();

    void childCommand(const ChildMessage &message) override;

    // Node index of the last tree command (263..272).
    int lastTreeNodeIndex = 0;

    // ---- controls other parts work with ----
    QSplitter *dockSplitter = nullptr;
    QWidget *dockListPanel = nullptr;
    QWidget *toolBarPanel = nullptr; // tool bar
    QToolButton *playButton = nullptr;
    QToolButton *playNextButton = nullptr;
    QToolButton *mainPageButton = nullptr;
    QToolButton *firstShortcutButton = nullptr;
    QWidget *shortcutButtonStrip = nullptr; // holds the shortcut buttons
    QToolButton *calculatorButton = nullptr;
    QLabel *clockLabel = nullptr;
    QSlider *volumeSlider = nullptr;
    QLineEdit *alarmTimeEdit = nullptr;
    SpinButton *alarmHourSpin = nullptr;
    SpinButton *alarmMinuteSpin = nullptr;
    QTabWidget *treeTabs = nullptr;
    QWidget *documentTreeTab = nullptr;
    QWidget *historyTreeTab = nullptr;
    QLabel *savingImage = nullptr; // shown while saving
    QLabel *saveNowImage = nullptr; // shown otherwise; a click saves at once
    QTimer *centralTimer = nullptr;
    QTimer *saveModificationsTimer = nullptr;
    QTimer *savingTimer = nullptr;
    QTimer *closeUnusedEncryptedTimer = nullptr;

signals:
    // The first time the window is activated (trees, settings and the open
    // windows are restored then).
    void firstActivated();
    // Global Settings was closed with OK.
    void globalSettingsAccepted();
    // What the session keeps of the windows changed: a document window came
    // or went, was renamed, moved to another tab or brought to the front, or
    // the settings of the main window were accepted.
    void sessionChanged();

public slots:
    // Sends ccSave to the active window, as the user's "save now" does;
    // `byTimer` marks the save timer's, which asks nothing (SaveByTimer).
    void saveActiveChildNow(bool byTimer = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildDockPanel();
    void buildMenus();
    void buildSaveIndicator();
    QAction *addItem(QMenu *menu, const QString &caption, int tag, const QString &shortcut, const QString &name,
                     std::function<void()> action);
    void runMenuItem(const QString &name, const std::function<void()> &defaultAction);
    void applyCommandSet(const CommandSet &set, ChildWindow *active);
    void applyMenuGroup(QMenu *menu, const CommandSet &set, ChildWindow *active);
    void applyMenusWithoutWindows();
    void applyMenusIfNoWindowIsLeft(const ChildWindow *going);
    void refreshRegistryItems();
    void compile(int tag);
    void showTemplates();
    void toggleGeneralViewer();
    void showGlobalSettings();
    void showHelpPage();
    void showAbout();
    void startSaveIndicator();
    void childClosing(ChildWindow *child);
    void updateDockGlobals();
    QList<QMdiSubWindow *> arrangeableWindows(bool minimised) const;
    void placeChildren(const QList<QMdiSubWindow *> &windows, const QList<QRect> &rects);
    static QRect s_screenAreaOverride;

    QString m_iniFileName;
    QMdiArea *m_mdi = nullptr;
    QPointer<QTabBar> m_tabBar;
    QPointer<GlobalSettingsDialog> m_globalPrefs;
    std::map<int, QPointer<ChildWindow>> m_singleInstances;
    std::map<int, std::vector<CommandHandler>> m_commandHandlers;
    std::map<QString, std::function<void()>> m_menuHandlers;
    std::map<int, QAction *> m_itemsByTag;
    std::function<void(ChildWindow *, int)> m_compileAndRun;
    std::vector<std::function<bool()>> m_closeQueries;
    std::function<void()> m_minimizeHandler;
    bool m_minimisedForProgram = false;
    Qt::WindowStates m_stateBeforeOutsideProgram = Qt::WindowNoState;
    QPointer<QWidget> m_rememberedFocus;
    std::function<bool(ChildWindow *, QString &)> m_hasTemplates;
    std::function<void(bool)> m_showTemplatesWindow;
    QList<QAction *> m_mergedFormatItems;
    bool m_firstActivationDone = false;
    bool m_arrangingChildren = false; // bringChildrenToFront is at work
};

// The main window of the running program (null before it exists).
extern QPointer<MainWindow> theMainWindow;

} // namespace zorvo
