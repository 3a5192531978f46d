/*
 * Builds the main frame and carries commands between it and the document windows. The constructor
 * puts the dock panel and a tabbed MDI area into a splitter, then adds menus, timers and the
 * registry hooks. Menu clicks go through runMenuItem, where a handler set by name replaces the
 * built-in action; many of them end as a command code sent to the active child. Children report
 * back through childCommand, which brings menus and single-instance records up to date before it
 * calls the handlers registered for that code. Tabs and windows are matched by position, so the
 * MDI area's creation order must stay equal to the tab order.
 */
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_names.h"
#include "shell/main_window/shortcut_strip.h"
#include "shell/main_window/child_tab_style.h"
#include "shell/data/tree_image_list.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopedValueRollback>
#include <QScreen>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "shell/data/app_paths.h"
#include "platform/bgr_color.h"
#include "shell/data/mail_sender.h"
#include "shell/main_window/about_dialog.h"
#include "shell/main_window/window_arrangement.h"
#include "shell/child/child_factory.h"
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/opening/tool_registry.h"

namespace zorvo {

// A guarded pointer: the first main window constructed puts itself here, and the pointer becomes
// null by itself when that window is deleted.
QPointer<MainWindow> theMainWindow;
// A default QRect is invalid, which screenArea takes as "no override", so the real screen counts
// until setScreenAreaForTests gives a valid area.
QRect MainWindow::s_screenAreaOverride;

const QString MainWindow::ProductCaption = QStringLiteral("Zorvo V2.6");

namespace {
// Name of the dynamic property that keeps the wanted tab text on the window itself. It has a
// second use: isAdded takes its presence as the mark that a window has been through addChild or
// has been given a caption.
const char *tabCaptionProperty = "zorvoTabCaption";
} // namespace

// Decides only how a compile request travels; compile() carries it out. The window type is tested
// first and the document kind second, so the same kind can take another route in another window.
// For example, a JAL kind in a code editor gives RunOnMainSource, while a vector editor gives
// ForwardToChild whatever its kind.
CompileRoute compileRouteFor(int childType, ItemKind kind)
{
    switch (childType) {
    case ctVectorEditor:
        return CompileRoute::ForwardToChild;
    case ctAcquisition:
        return kind == ItemKind::SignalWorkbench ? CompileRoute::SendToChild : CompileRoute::Nothing;
    case ctCodeEditor:
        // MatLab scripts (52, 61) run like Python ones: their editor shows
        // "Activate (F9)" and hands the script to the acquisition window.
        if (isScriptKind(kind) || kind == ItemKind::TiBasic || kind == ItemKind::TiBzc)
            return CompileRoute::RunOnActive;
        // For a JAL file the active window is not what gets compiled: compile() looks among the
        // open windows for the main program and hands that one over.
        if (isJalKind(kind))
            return CompileRoute::RunOnMainSource;
        return CompileRoute::Nothing;
    default:
        return CompileRoute::Nothing;
    }
}

// ---------------------------------------------------------------------------

SpinButton::SpinButton(QWidget *parent)
    : QWidget(parent)
{
    // Two 14 by 10 pixel arrows stacked without margin or spacing, 20 pixels high together. The
    // widget keeps no value: it only passes the clicks on as signals, and the receiver does the
    // counting. The buttons are made without a parent, since adding them to the layout gives them
    // this widget as owner.
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *up = new QToolButton;
    up->setArrowType(Qt::UpArrow);
    up->setFixedSize(14, 10);
    auto *down = new QToolButton;
    down->setArrowType(Qt::DownArrow);
    down->setFixedSize(14, 10);
    l->addWidget(up);
    l->addWidget(down);
    connect(up, &QToolButton::clicked, this, &SpinButton::upClicked);
    connect(down, &QToolButton::clicked, this, &SpinButton::downClicked);
}

// ---------------------------------------------------------------------------

MainWindow::MainWindow(const QString &iniFileName, QWidget *parent)
    : QMainWindow(parent)
    , m_iniFileName(iniFileName)
{
    setObjectName(QStringLiteral("mainWindow"));
    if (!theMainWindow)
        theMainWindow = this;
    // Set without a test, unlike theMainWindow above: with several main windows the latest one
    // made serves the child windows, while theMainWindow keeps the first.
    ChildWindow::setMainWindow(this);

    setWindowTitle(ProductCaption + QStringLiteral("   (") + iniFileName + QStringLiteral(")"));

    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setTabsClosable(false);
    m_mdi->setTabsMovable(false);
    // The window in front is part of the session: after a crash it is in
    // front again only when the switch to it was written soon after.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        if (window)
            emit sessionChanged();
    });
    // QMdiArea makes its tab bar when it is switched to TabbedView, so this search has to come
    // after setViewMode. The result may be null, and the code that uses m_tabBar tests it first.
    m_tabBar = m_mdi->findChild<QTabBar *>();
    if (m_tabBar) {
        m_tabBar->setExpanding(false);
        m_tabBar->setElideMode(Qt::ElideNone);
        m_tabBar->setObjectName(QStringLiteral("TabControl_children"));
        m_tabBar->setToolTip(QStringLiteral("RM = close"));
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(m_tabBar->font().pointSize());
        m_tabBar->setFont(f);
        m_tabBar->installEventFilter(this);
        // Each tab in its window's colour.
        auto *tabStyle = new ChildTabStyle([this](int index) -> BgrColor {
            const ChildWindow *c = childAtTab(index);
            return c ? c->tabColor : 0;
        });
        // QWidget::setStyle does not take ownership of the style, so the tab bar is made its
        // parent to have it deleted along with the bar.
        tabStyle->setParent(m_tabBar);
        m_tabBar->setStyle(tabStyle);
    }

    dockSplitter = new QSplitter(Qt::Horizontal);
    dockSplitter->setObjectName(QStringLiteral("dockSplitter"));
    dockSplitter->setHandleWidth(4);
    dockSplitter->setStyleSheet(QStringLiteral("QSplitter::handle { background-color: %1; }")
                                 .arg(bgrToQColor(clSkyBlue).name()));
    buildDockPanel();
    dockSplitter->addWidget(dockListPanel);
    dockSplitter->addWidget(m_mdi);
    // Dragging the splitter can narrow the dock panel down to its minimum width but not fold it
    // away; hiding it is left to setDockPanelVisible, which keeps the "Document List" item in
    // step.
    dockSplitter->setCollapsible(0, false);
    dockSplitter->setCollapsible(1, false);
    dockSplitter->setStretchFactor(0, 0);
    dockSplitter->setStretchFactor(1, 1);
    dockSplitter->setSizes({200, 800});
    connect(dockSplitter, &QSplitter::splitterMoved, this, [this] { updateDockGlobals(); });
    setCentralWidget(dockSplitter);

    // The order matters: applyMenusWithoutWindows looks menus and items up by name and uses
    // several of them without a null test, so they must have been built before.
    buildMenus();
    buildSaveIndicator();
    applyMenusWithoutWindows();

    // The timers are only made here, with this window as parent, and not started. Of the four,
    // only savingTimer gets its timeout connected in this constructor.
    auto makeTimer = [this](const char *name, int ms) {
        auto *t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        return t;
    };
    centralTimer = makeTimer("centralTimer", 2000);
    saveModificationsTimer = makeTimer("saveModificationsTimer", 100000);
    savingTimer = makeTimer("savingTimer", 3000);
    closeUnusedEncryptedTimer = makeTimer("closeUnusedEncryptedTimer", 10000);
    // Ends the "saving" display that startSaveIndicator began, 3 seconds after the last start. A
    // QTimer repeats by default, so it has to be stopped by hand.
    connect(savingTimer, &QTimer::timeout, this, [this] {
        savingTimer->stop();
        savingImage->hide();
        saveNowImage->show();
    });

    // Tools and window factories may be registered before or after this window is made. The
    // signals cover the later ones, and the direct call below covers those that are there already.
    connect(&ToolRegistry::instance(), &ToolRegistry::changed, this, &MainWindow::refreshRegistryItems);
    connect(&ChildFactoryRegistry::instance(), &ChildFactoryRegistry::changed, this, &MainWindow::refreshRegistryItems);
    refreshRegistryItems();

    // The data module's lookups (findChildByFileName, findMainFileEditor)
    // walk the open windows through this.
    QPointer<MainWindow> self(this);
    // The enumerator is held outside this window, so it keeps a guarded pointer and returns an
    // empty list once the window is gone. The list is built anew on each call, in childForms order
    // with the active window first, so a lookup that stops at its first match prefers the window
    // used last.
    setOpenChildEnumerator([self]() {
        std::vector<OpenChildInfo> out;
        if (!self)
            return out;
        for (ChildWindow *c : self->childForms())
            out.push_back({c, c->fileName, c->kind, c->isMainFile});
        return out;
    });

    // The folder of program shortcuts beside the settings file.
    if (!iniFileName.isEmpty()) {
        // The shortcut folder is made only inside an existing settings folder; a settings path
        // whose folder does not exist leaves the disk untouched.
        const QString dir = QFileInfo(iniFileName).absolutePath();
        if (QFileInfo(dir).isDir())
            QDir(dir).mkpath(QStringLiteral("brasswick_main"));
    }

    resize(1100, 720);
    updateDockGlobals();
}

MainWindow::~MainWindow()
{
    // A main window made later may have taken this place, and its entry must survive the end of
    // this one.
    if (ChildWindow::mainForm() == this)
        ChildWindow::setMainWindow(nullptr);
    // Taken away before the members go, so that no lookup walks the MDI area while it is being
    // torn down.
    setOpenChildEnumerator(nullptr);
    // Children close without their close handlers now; none may report back.
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        w->setAttribute(Qt::WA_DeleteOnClose, false);
}

void MainWindow::buildDockPanel()
{
    // The minimum width of 100 pixels set here is the measure for the rows below: what goes into
    // the tool bar has to fit it. The widgets are made without parents and get their owner from
    // the layout or tab widget they are added to.
    dockListPanel = new QWidget;
    dockListPanel->setObjectName(QStringLiteral("dockListPanel"));
    dockListPanel->setMinimumSize(100, 100);
    auto *dockLayout = new QVBoxLayout(dockListPanel);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    dockLayout->setSpacing(0);

    toolBarPanel = new QWidget;
    toolBarPanel->setObjectName(QStringLiteral("toolBarPanel"));
    // Short rows, so that everything fits the panel's narrowest width (100
    // pixels): the player and calculator, the shortcut buttons (on as many
    // lines as they need), the alarm, the volume with the clock.
    toolBarPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *rows = new QVBoxLayout(toolBarPanel);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(1);
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(0);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(1);
    auto *row3 = new QHBoxLayout;
    row3->setSpacing(0);
    auto *strip = new ShortcutStrip;
    shortcutButtonStrip = strip;
    shortcutButtonStrip->setObjectName(QStringLiteral("shortcutButtonStrip"));
    rows->addLayout(row1);
    rows->addWidget(shortcutButtonStrip);
    rows->addLayout(row2);
    rows->addLayout(row3);

    // The fixed 19 pixels keep the first row inside the panel's narrowest width: play, next, main
    // page and calculator take 4 x 19 = 76 pixels, and the margins of the rows layout add 2.
    auto button = [this](const char *name, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setFixedSize(19, 19);
        b->setIconSize(QSize(15, 15));
        return b;
    };
    playButton = button("playButton", QStringLiteral("Play Music"), QStyle::SP_MediaPlay);
    playButton->setCheckable(true);
    playNextButton = button("playNextButton", QStringLiteral("Next Song"), QStyle::SP_MediaSkipForward);
    mainPageButton = button("mainPageButton", QStringLiteral("Goto Mainpage"), QStyle::SP_DirHomeIcon);
    // Addressed to the main window and not to the active child, so the button does not depend on
    // an open document.
    connect(mainPageButton, &QToolButton::clicked, this,
            [this] { sendChildCommand(this, ccShowMainNode, 0, this); });
    firstShortcutButton = button("firstShortcutButton", QString(), QStyle::SP_FileIcon);
    calculatorButton = button("calculatorButton", QStringLiteral("Calculator"), QStyle::SP_ComputerIcon);
    connect(calculatorButton, &QToolButton::clicked, this, [] { ToolRegistry::show(ToolId::Calculator); });
    clockLabel = new QLabel(QStringLiteral("00:00"));
    clockLabel->setObjectName(QStringLiteral("clockLabel"));
    clockLabel->setToolTip(QStringLiteral("Klok"));
    strip->setButtons({firstShortcutButton});
    for (QWidget *w : {static_cast<QWidget *>(playButton), static_cast<QWidget *>(playNextButton),
                       static_cast<QWidget *>(mainPageButton)})
        row1->addWidget(w);
    row1->addStretch(1);
    row1->addWidget(calculatorButton);
    // The clock never loses a digit to a narrow panel.
    clockLabel->setMinimumWidth(clockLabel->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 2);

    volumeSlider = new QSlider(Qt::Horizontal);
    volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider->setRange(0, 100);
    volumeSlider->setPageStep(10);
    volumeSlider->setTickPosition(QSlider::NoTicks);
    alarmTimeEdit = new QLineEdit(QStringLiteral("00:00"));
    alarmTimeEdit->setObjectName(QStringLiteral("alarmTimeEdit"));
    // In a Qt input mask 9 demands a digit and 0 allows one, and the part after the semicolon
    // shows an underscore for a blank. The text is set again below, now that the mask governs the
    // field.
    alarmTimeEdit->setInputMask(QStringLiteral("90:00;_"));
    alarmTimeEdit->setText(QStringLiteral("00:00"));
    alarmTimeEdit->setToolTip(QStringLiteral("Dbl Click Enable/Disable"));
    alarmTimeEdit->setFixedWidth(alarmTimeEdit->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 8);
    alarmHourSpin = new SpinButton;
    alarmHourSpin->setObjectName(QStringLiteral("alarmHourSpin"));
    alarmHourSpin->setToolTip(QStringLiteral("Change Hours"));
    alarmMinuteSpin = new SpinButton;
    alarmMinuteSpin->setObjectName(QStringLiteral("alarmMinuteSpin"));
    alarmMinuteSpin->setToolTip(QStringLiteral("Change Minutes"));
    row2->addWidget(alarmTimeEdit);
    row2->addWidget(alarmHourSpin);
    row2->addWidget(alarmMinuteSpin);
    row2->addStretch(1);
    row3->addWidget(volumeSlider, 1);
    row3->addWidget(clockLabel);

    treeTabs = new QTabWidget;
    treeTabs->setObjectName(QStringLiteral("treeTabs"));
    documentTreeTab = new QWidget;
    documentTreeTab->setObjectName(QStringLiteral("documentTreeTab"));
    historyTreeTab = new QWidget;
    historyTreeTab->setObjectName(QStringLiteral("historyTreeTab"));
    // Both pages get an empty QVBoxLayout now. setDockTabWidget casts the page's layout to exactly
    // that type, and dockTabWidget reads its first item, so a page must not be given another kind
    // of layout.
    for (QWidget *t : {documentTreeTab, historyTreeTab}) {
        auto *l = new QVBoxLayout(t);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // Both tabs fit the panel's narrowest width: small text, little padding.
    QFont tabFont = treeTabs->font();
    // pointSize() is -1 for a font that was sized in pixels, and 8 is used then. Larger fonts are
    // cut to 8 and smaller ones stay: 11 gives 8, 7 gives 7, -1 gives 8.
    tabFont.setPointSize(qMin(tabFont.pointSize() > 0 ? tabFont.pointSize() : 8, 8));
    treeTabs->tabBar()->setFont(tabFont);
    treeTabs->tabBar()->setElideMode(Qt::ElideNone);
    treeTabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 2px 3px; min-width: 0px; }"));
    treeTabs->addTab(documentTreeTab, QStringLiteral("DocList"));
    treeTabs->addTab(historyTreeTab, QStringLiteral("History"));

    dockLayout->addWidget(toolBarPanel);
    dockLayout->addWidget(treeTabs, 1);
    dockListPanel->installEventFilter(this);
}

// Two pictures share the corner of the menu bar and take turns: the disk normally, the other one
// while a save is shown. startSaveIndicator swaps them and the savingTimer handler swaps them
// back. A QLabel has no clicked signal, so a click on the disk reaches saveActiveChildNow through
// eventFilter.
void MainWindow::buildSaveIndicator()
{
    auto *indicator = new QWidget;
    indicator->setObjectName(QStringLiteral("saveIndicatorPanel"));
    auto *l = new QHBoxLayout(indicator);
    l->setContentsMargins(0, 0, 4, 0);
    saveNowImage = new QLabel;
    saveNowImage->setObjectName(QStringLiteral("saveNowImage"));
    saveNowImage->setPixmap(style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(24, 24));
    saveNowImage->setCursor(Qt::PointingHandCursor);
    saveNowImage->installEventFilter(this);
    savingImage = new QLabel;
    savingImage->setObjectName(QStringLiteral("savingImage"));
    savingImage->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    savingImage->hide();
    l->addWidget(saveNowImage);
    l->addWidget(savingImage);
    menuBar()->setCornerWidget(indicator, Qt::TopRightCorner);
}

// Makes one menu item that can be found in two ways: by object name, and by command number when
// the tag is above 0. A tag of 0 means the item has no command number and menuItemByTag cannot
// find it. Tags must be unique, since a second item with the same tag would take the first one's
// place in the lookup.
QAction *MainWindow::addItem(QMenu *menu, const QString &caption, int tag, const QString &shortcut,
                         const QString &name, std::function<void()> action)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setData(tag);
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    if (tag > 0)
        m_itemsByTag[tag] = a;
    // Only the name is captured, and the handler is looked up at each click. A handler that
    // setMenuHandler installs later therefore works without connecting the item again.
    connect(a, &QAction::triggered, this, [this, name, action] { runMenuItem(name, action); });
    return a;
}

// A handler set from outside replaces the built-in action, so the two do not both run. An empty
// handler counts as none and brings the built-in action back; with neither of them the click does
// nothing.
void MainWindow::runMenuItem(const QString &name, const std::function<void()> &defaultAction)
{
    auto it = m_menuHandlers.find(name);
    if (it != m_menuHandlers.end() && it->second)
        it->second();
    else if (defaultAction)
        defaultAction();
}

namespace {

// "const_multiply.exe" (or the same name without ".exe") in the program's
// folder when it is there and can be run, else "".
QString constMultiplyProgram()
{
    const QString dir = QFileInfo(programFileName()).absolutePath();
    for (const QString &name : {QStringLiteral("const_multiply.exe"), QStringLiteral("const_multiply")}) {
        const QString program = dir + QLatin1Char('/') + name;
        if (QFileInfo(program).isFile() && QFileInfo(program).isExecutable())
            return program;
    }
    return {};
}

} // namespace

void MainWindow::buildMenus()
{
    auto mkMenu = [this](const QString &caption, const char *name, int tag) {
        QMenu *m = menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        // The menu and the action that stands for it in the menu bar carry the same object name. A
        // search for an action by name can therefore meet a menu's own action, which menuItem
        // skips.
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setData(tag);
        return m;
    };
    // Makes the default action of an item that belongs to the active window. The tag is captured
    // by value because the closure is called long after buildMenus has returned.
    auto fwd = [this](int tag) { return [this, tag] { forwardCommand(tag); }; };

    QMenu *file = mkMenu(QStringLiteral("&File"), MenuNames::fileMenu, 1);
    // This item has no built-in action, so it stays off until setMenuHandler supplies a handler
    // for it.
    addItem(file, QStringLiteral("New/&Open..."), 12, {}, QLatin1String(MenuNames::openAction), nullptr)->setEnabled(false);
    addItem(file, QStringLiteral("&Save"), 13, QStringLiteral("Ctrl+S"), QLatin1String(MenuNames::saveAction), fwd(13));
    addItem(file, QStringLiteral("Save &As..."), 14, {}, QLatin1String(MenuNames::saveAsAction), fwd(14));
    addItem(file, QStringLiteral("&Print..."), 15, QStringLiteral("Ctrl+P"), QLatin1String(MenuNames::printAction), fwd(15));
    addItem(file, QStringLiteral("Print Preview"), 16, {}, QLatin1String(MenuNames::printPreviewAction), fwd(16));
    addItem(file, QStringLiteral("Page Setup ..."), 18, {}, QLatin1String(MenuNames::pageSetupAction), fwd(18));
    addItem(file, QStringLiteral("P&rinter Setup..."), 0, {}, QLatin1String(MenuNames::printerSetupAction), [this] {
        // Static, so that what the user chooses in the dialog is still there the next time it is
        // opened during this run.
        static QPrinter printer;
        QPrintDialog dialog(&printer, this);
        dialog.exec();
    });
    addItem(file, QStringLiteral("Export ..."), 19, {}, QLatin1String(MenuNames::exportAction), fwd(19));
    file->addSeparator();
    addItem(file, QStringLiteral("E&xit"), 0, {}, QLatin1String(MenuNames::exitAction), [this] { close(); });

    QMenu *edit = mkMenu(QStringLiteral("&Edit"), MenuNames::editMenu, 2);
    const struct {
        const char *caption;
        int tag;
        const char *shortcut;
        const char *name;
    } editItems[] = {
        {"&Undo", 31, "Ctrl+Z", MenuNames::undoAction},        {"Redo", 32, "Ctrl+Shift+Z", MenuNames::redoAction},
        {"Cu&t", 33, "Ctrl+X", MenuNames::cutAction},          {"&Copy", 34, "Ctrl+C", MenuNames::copyAction},
        {"&Paste", 35, "Ctrl+V", MenuNames::pasteAction},      {"Paste As ...", 36, "", MenuNames::pasteAsAction},
        {"Insert File ...", 37, "", MenuNames::insertFileAction}, {"Delete", 38, "", MenuNames::deleteAction},
        {"Select All", 39, "Ctrl+A", MenuNames::selectAllAction}, {"&Find...", 40, "Ctrl+F", MenuNames::findAction},
        {"R&eplace...", 41, "", MenuNames::replaceAction},     {"&Go To...", 42, "", MenuNames::goToAction},
    };
    // applyMenuGroup switches these items as one range from ccUndo to ccGoTo. An item added here
    // with a tag outside that range would not follow the active window's abilities.
    for (const auto &e : editItems) {
        QAction *a = addItem(edit, QString::fromLatin1(e.caption), e.tag, QString::fromLatin1(e.shortcut),
                             QString::fromLatin1(e.name), fwd(e.tag));
        // The editors handle these keys themselves while they have the focus.
        if (e.tag >= 31 && e.tag <= 35)
            a->setShortcutContext(Qt::WidgetShortcut);
    }

    // Left empty on purpose: updateMenus puts the active window's own items in and takes them out
    // again when another window becomes active.
    mkMenu(QStringLiteral("Format"), MenuNames::formatMenu, 3);

    QMenu *settings = mkMenu(QStringLiteral("&Settings"), MenuNames::settingsMenu, 4);
    addItem(settings, QStringLiteral("Global Settings ..."), 0, {}, QLatin1String(MenuNames::globalSettingsAction),
            [this] { showGlobalSettings(); });
    addItem(settings, QStringLiteral("Module Settings ..."), 92, {}, QLatin1String(MenuNames::moduleSettingsAction), fwd(92));

    QMenu *tools = mkMenu(QStringLiteral("&Tools"), MenuNames::toolsMenu, 5);
    // The tags 101 and 102 also carry the compile variant: compile() subtracts 100 and passes 1 or
    // 2 to the compile hook.
    addItem(tools, QStringLiteral("Compile"), 101, QStringLiteral("F9"), QLatin1String(MenuNames::compileAction),
            [this] { compile(101); });
    addItem(tools, QStringLiteral("Compile-2"), 102, QStringLiteral("Shift+F9"), QLatin1String(MenuNames::compile2Action),
            [this] { compile(102); });
    QAction *templ = addItem(tools, QStringLiteral("Show Templates"), 0, QStringLiteral("F7"),
                             QLatin1String(MenuNames::showTemplatesAction), [this] { showTemplates(); });
    templ->setCheckable(true);
    addItem(tools, QStringLiteral("General Viewer"), 0, {}, QLatin1String(MenuNames::generalViewerAction),
            [this] { toggleGeneralViewer(); })
        ->setCheckable(true);
    addItem(tools, QStringLiteral("Calculator"), 0, {}, QLatin1String(MenuNames::calculatorAction),
            [] { ToolRegistry::show(ToolId::Calculator); });
    addItem(tools, QStringLiteral("Picture Manager"), 0, {}, QLatin1String(MenuNames::pictureManagerAction),
            [] { ToolRegistry::show(ToolId::ImageManager); });
    addItem(tools, QStringLiteral("File Manager"), 0, {}, QLatin1String(MenuNames::fileManagerAction),
            [] { ToolRegistry::show(ToolId::FileBrowser); });
    addItem(tools, QStringLiteral("Icon Manager"), 0, {}, QLatin1String(MenuNames::iconManagerAction),
            [] { ToolRegistry::show(ToolId::IconBrowser); });
    QAction *multiply = addItem(tools, QStringLiteral("JAL Multiply real Constant"), 0, {},
                                QLatin1String(MenuNames::jalMultiplyAction), [] {
                                    // Looked up again at the click, because the helper may have
                                    // been removed after the menu was opened. It starts detached,
                                    // so it can outlive this program, with its own folder as
                                    // working directory.
                                    const QString program = constMultiplyProgram();
                                    if (!program.isEmpty())
                                        QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
                                });
    // An outside helper beside the program: its item is on only while the
    // helper is there (a click that silently did nothing helped no one).
    multiply->setEnabled(!constMultiplyProgram().isEmpty());
    connect(tools, &QMenu::aboutToShow, multiply, [multiply] { multiply->setEnabled(!constMultiplyProgram().isEmpty()); });
    // A place holder of the menu without an action: shown, but off.
    addItem(tools, QStringLiteral("Testing"), 0, {}, QLatin1String(MenuNames::testingAction), nullptr)->setEnabled(false);

    QMenu *windows = mkMenu(QStringLiteral("&Windows"), MenuNames::windowsMenu, 6);
    addItem(windows, QStringLiteral("Tile Horizontal"), 0, {}, QLatin1String(MenuNames::tileHorizontalAction),
            [this] { tileChildren(true); });
    addItem(windows, QStringLiteral("Tile Vertical"), 0, {}, QLatin1String(MenuNames::tileVerticalAction),
            [this] { tileChildren(false); });
    addItem(windows, QStringLiteral("Cascade"), 0, {}, QLatin1String(MenuNames::cascadeAction), [this] { cascadeChildren(); });
    addItem(windows, QStringLiteral("Arrange Icons"), 0, {}, QLatin1String(MenuNames::arrangeIconsAction),
            [this] { arrangeIcons(); });
    windows->addSeparator();
    QAction *docList = addItem(windows, QStringLiteral("Document List"), 0, QStringLiteral("F11"),
                               QLatin1String(MenuNames::documentListAction), nullptr);
    docList->setCheckable(true);
    docList->setChecked(true);
    // Connected after the first setChecked(true), so building the menu does not already call
    // setDockPanelVisible. It listens to toggled and not to triggered, so a check set by code
    // moves the panel as well unless signals are blocked.
    connect(docList, &QAction::toggled, this, [this](bool on) { setDockPanelVisible(on); });
    addItem(windows, QStringLiteral("Anchor / BookMark"), 121, QStringLiteral("F12"), QLatin1String(MenuNames::anchorBookmarkAction),
            fwd(121));
    addItem(windows, QStringLiteral("General Viewer"), 0, {}, QLatin1String(MenuNames::windowsGeneralViewerAction),
            [this] { toggleGeneralViewer(); })
        ->setCheckable(true);
    addItem(windows, QStringLiteral("Picture Manager"), 0, {}, QLatin1String(MenuNames::windowsPictureManagerAction),
            [] { ToolRegistry::show(ToolId::ImageManager); });

    QMenu *help = mkMenu(QStringLiteral("&Help"), MenuNames::helpMenu, 7);
    addItem(help, QStringLiteral("Zorvo"), 0, {}, QLatin1String(MenuNames::helpZorvoAction), [this] { showHelpPage(); });
    addItem(help, QStringLiteral("language"), 7, QStringLiteral("F1"), QLatin1String(MenuNames::languageAction), fwd(7));
    addItem(help, QStringLiteral("Send Bug Report"), 0, {}, QLatin1String(MenuNames::sendBugReportAction),
            [this] { sendBugReport(this); });
    addItem(help, QStringLiteral("About"), 0, {}, QLatin1String(MenuNames::aboutAction), [this] { showAbout(); });

    // Opening a menu brings its items up to date with the active window.
    for (QMenu *m : {file, edit, menu(QLatin1String(MenuNames::formatMenu)), settings, tools, windows, help}) {
        // The command set is asked for anew at each opening, because what a window can do may have
        // changed since it was activated. Only the menu being opened is refreshed. With no active
        // window, the menus are reset only if no document window is left at all.
        connect(m, &QMenu::aboutToShow, this, [this, m] {
            ChildWindow *c = activeChild();
            if (!c) {
                applyMenusIfNoWindowIsLeft(nullptr);
                return;
            }
            CommandSet set;
            c->getCommands(set);
            applyMenuGroup(m, set, c);
        });
    }
}

QAction *MainWindow::menuItemByTag(int tag) const
{
    auto it = m_itemsByTag.find(tag);
    return it == m_itemsByTag.end() ? nullptr : it->second;
}

QAction *MainWindow::menuItem(const QString &objectName) const
{
    // A menu's action bears the menu's object name (see mkMenu in buildMenus). Those that own a
    // menu are passed over, so the result is an item that can be clicked, or nullptr for an
    // unknown name.
    for (QAction *a : findChildren<QAction *>(objectName))
        if (!a->menu())
            return a;
    return nullptr;
}

QMenu *MainWindow::menu(const QString &objectName) const
{
    return menuBar()->findChild<QMenu *>(objectName);
}

void MainWindow::setMenuHandler(const QString &objectName, std::function<void()> handler)
{
    // Tested before the move, because a moved-from std::function has no dependable state. Below,
    // an empty handler turns only the "Open" item off, as that one has nothing to fall back on;
    // other items are switched on either way and then run their built-in action.
    const bool has = bool(handler);
    m_menuHandlers[objectName] = std::move(handler);
    if (QAction *a = menuItem(objectName))
        a->setEnabled(has || objectName != QLatin1String(MenuNames::openAction));
}

// Switches the items that depend on what has been registered. It runs on changes of the two
// registries and whenever a single-instance window is recorded or closes, so it may be called
// repeatedly and only sets states.
void MainWindow::refreshRegistryItems()
{
    const bool calc = ToolRegistry::isRegistered(ToolId::Calculator);
    const bool images = ToolRegistry::isRegistered(ToolId::ImageManager);
    if (QAction *a = menuItem(QLatin1String(MenuNames::calculatorAction)))
        a->setEnabled(calc);
    if (calculatorButton)
        calculatorButton->setEnabled(calc);
    for (const char *n : {MenuNames::pictureManagerAction, MenuNames::windowsPictureManagerAction})
        if (QAction *a = menuItem(QString::fromLatin1(n)))
            a->setEnabled(images);
    if (QAction *a = menuItem(QLatin1String(MenuNames::fileManagerAction)))
        a->setEnabled(ToolRegistry::isRegistered(ToolId::FileBrowser));
    if (QAction *a = menuItem(QLatin1String(MenuNames::iconManagerAction)))
        a->setEnabled(ToolRegistry::isRegistered(ToolId::IconBrowser));
    // The viewer items both open and close the viewer, so they stay on while one is open even if
    // no factory is registered at that moment.
    const bool viewer = ChildFactoryRegistry::hasFactory(ItemKind::GeneralViewer);
    for (const char *n : {MenuNames::generalViewerAction, MenuNames::windowsGeneralViewerAction})
        if (QAction *a = menuItem(QString::fromLatin1(n)))
            a->setEnabled(viewer || singleInstance(ctGeneralViewer));
}

// ---------------------------------------------------------------------------
// Document windows

QTabBar *MainWindow::tabStrip() const
{
    return m_tabBar.data();
}

// Takes a window into the MDI area and keeps its tab text under our control. The caption property
// is stored before the title signal is connected, so a title change during show() already finds
// the right text. The lambda may hold the bare child pointer because the connection ends with the
// child that sends the signal.
void MainWindow::addChild(ChildWindow *child, const QString &tabCaption)
{
    if (!child)
        return;
    // A window made with the MDI area as its parent is in it already.
    if (!m_mdi->subWindowList().contains(child))
        m_mdi->addSubWindow(child);
    child->setProperty(tabCaptionProperty, tabCaption);
    // The MDI area names a tab after its window's title; keep ours instead.
    connect(child, &QWidget::windowTitleChanged, this, [this, child] {
        setTabCaption(child, child->property(tabCaptionProperty).toString());
    });
    connect(child, &QObject::destroyed, this, &MainWindow::sessionChanged);
    // A window deleted without closing (the close reports itself) may have
    // been the last one.
    connect(child, &QObject::destroyed, this, [this] { applyMenusIfNoWindowIsLeft(nullptr); }, Qt::QueuedConnection);
    child->show();
    // Done last, when the window is listed and shown, so that there is a tab to write the text on.
    setTabCaption(child, tabCaption);
}

bool MainWindow::isAdded(const ChildWindow *child) const
{
    return child && child->property(tabCaptionProperty).isValid();
}

// The property is written even when no tab is found, so the next title change of the window can
// still restore this caption. sessionChanged is emitted in that case too.
void MainWindow::setTabCaption(ChildWindow *child, const QString &caption)
{
    if (!child)
        return;
    child->setProperty(tabCaptionProperty, caption);
    const int i = tabIndexOf(child);
    if (m_tabBar && i >= 0 && i < m_tabBar->count())
        m_tabBar->setTabText(i, caption);
    emit sessionChanged(); // a new window, or one saved under another name
}

QString MainWindow::tabCaption(ChildWindow *child) const
{
    const int i = tabIndexOf(child);
    if (m_tabBar && i >= 0 && i < m_tabBar->count())
        return m_tabBar->tabText(i);
    return {};
}

// Gives the window's place in creation order, which is also its tab number; -1 stands for null or
// for a window that is not in the area. moveChildTab has to keep the two orders equal, or captions
// and colours would land on the wrong tab.
int MainWindow::tabIndexOf(const ChildWindow *child) const
{
    if (!child)
        return -1;
    const auto list = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < list.size(); ++i)
        if (list[i] == child)
            return i;
    return -1;
}

ChildWindow *MainWindow::childAtTab(int index) const
{
    const auto list = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (index < 0 || index >= list.size())
        return nullptr;
    return qobject_cast<ChildWindow *>(list[index]);
}

ChildWindow *MainWindow::activeChild() const
{
    return qobject_cast<ChildWindow *>(m_mdi->activeSubWindow());
}

// Falls back on the document window used last when the MDI area reports no active one. The
// activation history runs from oldest to newest, hence the walk from the end.
ChildWindow *MainWindow::frontChild() const
{
    if (ChildWindow *active = activeChild())
        return active;
    const auto list = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (auto *c = qobject_cast<ChildWindow *>(*it))
            return c;
    return nullptr;
}

// Lists the document windows with the active one first and the others by last use. If A, B and C
// were used in that order and A is activated again, the result is A, C, B. The list is a copy of
// plain pointers, so closing windows does not disturb a loop over it, but an entry may then point
// to a window that is gone.
QList<ChildWindow *> MainWindow::childForms() const
{
    QList<ChildWindow *> out;
    ChildWindow *active = activeChild();
    if (active)
        out << active;
    const auto list = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        auto *c = qobject_cast<ChildWindow *>(*it);
        if (c && c != active)
            out << c;
    }
    return out;
}

QList<ChildWindow *> MainWindow::childrenInTabOrder() const
{
    QList<ChildWindow *> out;
    for (QMdiSubWindow *w : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (auto *c = qobject_cast<ChildWindow *>(w))
            out << c;
    return out;
}

// Moves a window's tab to a new place. An unknown window, a place outside the strip or the present
// place changes nothing and emits no signal.
void MainWindow::moveChildTab(ChildWindow *child, int index)
{
    const int from = tabIndexOf(child);
    if (!m_tabBar || from < 0 || index < 0 || index >= m_tabBar->count() || from == index)
        return;
    // The MDI area follows a moved tab (its window list takes the tab order)
    // only while tabs are movable.
    m_mdi->setTabsMovable(true);
    m_tabBar->moveTab(from, index);
    m_mdi->setTabsMovable(false);
    emit sessionChanged();
}

// Turns the sender of a message into one of this main window's document windows, or nullptr if it
// is something else. childCommand relies on this to tell its own windows from other senders.
ChildWindow *MainWindow::childBySender(QObject *sender) const
{
    if (!sender)
        return nullptr;
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        if (w == sender)
            return qobject_cast<ChildWindow *>(w);
    // A window made in the MDI area that is still opening its document (a
    // page asking for its script file) is listed only after it has loaded.
    if (auto *child = qobject_cast<ChildWindow *>(sender); child && child->parent() == m_mdi)
        return child;
    return nullptr;
}

// The number is a place in childForms, where the active window is 0. It changes with each
// activation and is not a tab index.
int MainWindow::childIndexByHandle(QObject *sender) const
{
    if (!sender)
        return -1;
    const auto list = childForms();
    for (int i = 0; i < list.size(); ++i)
        if (list[i] == sender)
            return i;
    return -1;
}

// A minimised window is restored first, because making it active alone would leave it minimised.
void MainWindow::bringChildToFront(ChildWindow *child)
{
    if (!child)
        return;
    if (child->isMinimized())
        child->showNormal();
    m_mdi->setActiveSubWindow(child);
    child->raise();
}

// Brings several windows forward in the given order, so the last non-null one ends up in front.
void MainWindow::bringChildrenToFront(const QList<ChildWindow *> &windows)
{
    ChildWindow *last = nullptr;
    {
        // While this flag is set, updateMenus closes no encrypted windows, so none of the windows
        // still waiting in the list is closed on the way. The flag must be back to its old value
        // before the updateMenus call below, which is why it has a scope of its own.
        const QScopedValueRollback<bool> arranging(m_arrangingChildren, true);
        for (ChildWindow *c : windows) {
            if (c) {
                bringChildToFront(c);
                last = c;
            }
        }
    }
    // Now the windows left behind give their encrypted documents up (a window
    // that was active already reported no activation on the way).
    if (last)
        updateMenus(last);
}

QList<QMdiSubWindow *> MainWindow::arrangeableWindows(bool minimised) const
{
    // The active window first, then the others as they were last used.
    QList<QMdiSubWindow *> out;
    const auto list = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (!(*it)->isHidden() && (*it)->isMinimized() == minimised)
            out << *it;
    return out;
}

// Puts windows[i] at rects[i] and stops at the shorter of the two lists. A maximised window is
// restored first so that it can take its new bounds.
void MainWindow::placeChildren(const QList<QMdiSubWindow *> &windows, const QList<QRect> &rects)
{
    // Arranging must never widen the main window: the document windows' own
    // minimum sizes do not count while they are placed.
    const QSize before = size();
    for (int i = 0; i < windows.size() && i < rects.size(); ++i) {
        QMdiSubWindow *w = windows[i];
        if (w->isMaximized())
            w->showNormal();
        w->setMinimumSize(0, 0);
        w->setGeometry(rects[i]);
    }
    // If the layout changed the main window's size after all, the old size is put back. A
    // maximised window is left alone, as its size is not ours to set.
    if (size() != before && !isMaximized())
        resize(before);
}

void MainWindow::tileChildren(bool horizontal)
{
    const auto windows = arrangeableWindows(false);
    placeChildren(windows, WindowArrangement::tile(int(windows.size()), m_mdi->viewport()->rect(), horizontal));
}

void MainWindow::cascadeChildren()
{
    const auto windows = arrangeableWindows(false);
    // Each window is shifted by the title bar height plus 4 pixels, so the title of the one
    // beneath stays readable: a 24 pixel title bar gives steps of 28.
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 4;
    placeChildren(windows, WindowArrangement::cascade(int(windows.size()), m_mdi->viewport()->rect(), step));
}

// Works on minimised windows only. They are moved and not resized, so the rows are computed from
// the sizes they have now.
void MainWindow::arrangeIcons()
{
    const auto windows = arrangeableWindows(true);
    QList<QSize> sizes;
    for (QMdiSubWindow *w : windows)
        sizes << w->size();
    const auto rects = WindowArrangement::iconRows(sizes, m_mdi->viewport()->rect());
    for (int i = 0; i < windows.size() && i < rects.size(); ++i)
        windows[i]->move(rects[i].topLeft());
}

// A valid test override comes first, then the screen the window is on, then the primary screen.
// With no screen at all the result is an invalid rectangle, which makes fitOntoScreen do nothing.
QRect MainWindow::screenArea() const
{
    if (s_screenAreaOverride.isValid())
        return s_screenAreaOverride;
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void MainWindow::setScreenAreaForTests(const QRect &area)
{
    s_screenAreaOverride = area;
}

// Brings the window, frame included, inside the usable screen area: it is shrunk first and then
// shifted. On an area of 1920 by 1040 at 0,0 an outer size of 1100 by 750 at 1000,400 has its
// right edge at 2099 and its bottom at 1149; moving them to 1919 and 1039 puts the window at
// 820,290.
void MainWindow::fitOntoScreen()
{
    const QRect area = screenArea();
    if (!area.isValid())
        return;
    if (isMaximized())
        return; // the normal bounds come back when it is restored
    // The frame around the client area needs room as well.
    const QRect client = geometry();
    const QRect outer = frameGeometry();
    const QMargins frame(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                         outer.bottom() - client.bottom());
    QRect f = client.marginsAdded(frame);
    f.setSize(f.size().boundedTo(area.size()));
    if (f.right() > area.right())
        f.moveRight(area.right());
    if (f.bottom() > area.bottom())
        f.moveBottom(area.bottom());
    // Left and top are corrected after right and bottom. The size has been cut to the area by now,
    // so these shifts cannot push the far edges out again.
    if (f.left() < area.left())
        f.moveLeft(area.left());
    if (f.top() < area.top())
        f.moveTop(area.top());
    const QRect g = f.marginsRemoved(frame);
    if (g != client)
        setGeometry(g);
}

// The map may hold an entry whose window has been deleted; its guarded pointer is null then, so
// the caller gets nullptr just as for a type that was never recorded.
ChildWindow *MainWindow::singleInstance(int childType) const
{
    auto it = m_singleInstances.find(childType);
    return it == m_singleInstances.end() ? nullptr : it->second.data();
}

void MainWindow::setSingleInstance(int childType, ChildWindow *child)
{
    m_singleInstances[childType] = child;
    refreshRegistryItems();
}

// ---------------------------------------------------------------------------
// Dock panel

void MainWindow::setDockTabWidget(DockTab tab, QWidget *widget)
{
    // Replaces what a dock tab shows. The widget that was there is hidden and not deleted, so
    // whoever made it can put it back. takeAt hands the layout item over, and deleting that item
    // leaves its widget alive.
    QWidget *page = tab == DockTab::DocList ? documentTreeTab : historyTreeTab;
    auto *l = static_cast<QVBoxLayout *>(page->layout());
    while (QLayoutItem *item = l->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->hide();
        delete item;
    }
    if (widget) {
        widget->setParent(page);
        // Clears window flags the widget may have had as a window of its own. Changing the flags
        // hides a widget, so show() has to follow.
        widget->setWindowFlags(Qt::Widget);
        l->addWidget(widget);
        widget->show();
    }
    if (tab == DockTab::DocList)
        treeTabs->setCurrentWidget(documentTreeTab);
}

QWidget *MainWindow::dockTabWidget(DockTab tab) const
{
    QWidget *page = tab == DockTab::DocList ? documentTreeTab : historyTreeTab;
    QLayoutItem *item = page->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

// Shows or hides the panel and keeps the menu check in step. The item's toggled signal leads back
// to this function, so it is blocked while the check is set.
void MainWindow::setDockPanelVisible(bool visible)
{
    dockListPanel->setVisible(visible);
    if (QAction *a = menuItem(QLatin1String(MenuNames::documentListAction))) {
        QSignalBlocker block(a);
        a->setChecked(visible);
    }
    updateDockGlobals();
}

// Records the space the dock panel takes and where the document area begins, in main window
// coordinates. isVisible() is also false while the main window itself is not shown, so the width
// reads 0 then.
void MainWindow::updateDockGlobals()
{
    dockPanelWidth = dockListPanel->isVisible() ? dockListPanel->width() : 0;
    if (m_tabBar)
        childAreaTop = m_tabBar->mapTo(this, QPoint(0, 0)).y() + m_tabBar->height();
}

// ---------------------------------------------------------------------------
// Menus and commands

void MainWindow::applyMenuGroup(QMenu *m, const CommandSet &set, ChildWindow *active)
{
    // Switches the items of one menu by the active window's command set; the menu's object name
    // picks the branch. Items that belong to the program itself, such as Exit or the tools from
    // the registry, are not touched. `active` may be null, which means that no document window is
    // there.
    if (!m)
        return;
    const QString name = m->objectName();
    if (name == QLatin1String(MenuNames::fileMenu)) {
        // Save As, printing and export go to the window; a window that cannot
        // do them leaves their bits out and the items are off.
        for (int tag : {ccSaveAs, ccPrint, ccPrintPreview, ccPageSetup, ccExport})
            if (QAction *a = menuItemByTag(tag))
                a->setEnabled(set.test(size_t(tag)));
        // Save is on when the window lists the command or says that it saves a document. The test
        // of `active` comes first, so a null window is not asked.
        if (QAction *a = menuItemByTag(ccSave))
            a->setEnabled(active && (set.test(ccSave) || active->savesDocument()));
    } else if (name == QLatin1String(MenuNames::editMenu)) {
        // Relies on the edit commands being numbered in one run. A number without a menu item
        // gives nullptr and is passed over.
        for (int tag = ccUndo; tag <= ccGoTo; ++tag)
            if (QAction *a = menuItemByTag(tag))
                a->setEnabled(set.test(size_t(tag)));
    } else if (name == QLatin1String(MenuNames::settingsMenu)) {
        menuItem(QLatin1String(MenuNames::globalSettingsAction))->setEnabled(true);
        menuItemByTag(ccModuleSettings)->setEnabled(set.test(ccModuleSettings));
    } else if (name == QLatin1String(MenuNames::toolsMenu)) {
        menuItemByTag(ccCompile)->setEnabled(set.test(ccCompile));
        menuItemByTag(ccCompile2)->setEnabled(set.test(ccCompile2));
        menuItem(QLatin1String(MenuNames::showTemplatesAction))->setEnabled(set.test(ccShowTemplates));
    } else if (name == QLatin1String(MenuNames::windowsMenu)) {
        menuItemByTag(ccAnchorBookmark)->setEnabled(set.test(ccAnchorBookmark));
        // Nothing to arrange without a window.
        for (const char *n : {MenuNames::tileHorizontalAction, MenuNames::tileVerticalAction, MenuNames::cascadeAction,
                              MenuNames::arrangeIconsAction})
            menuItem(QLatin1String(n))->setEnabled(active != nullptr);
    } else if (name == QLatin1String(MenuNames::helpMenu)) {
        // The help page of the active window's language.
        menuItemByTag(ccHelp)->setEnabled(active != nullptr);
    }
}

// Switches the menu titles first and then the items inside them. The Format menu gets only its
// title switched here, because updateMenus exchanges its items.
void MainWindow::applyCommandSet(const CommandSet &set, ChildWindow *active)
{
    const struct {
        const char *menu;
        int bit;
    } groups[] = {{MenuNames::fileMenu, ccFileMenu},         {MenuNames::editMenu, ccEditMenu},       {MenuNames::formatMenu, ccFormatMenu},
                  {MenuNames::settingsMenu, ccSettingsMenu}, {MenuNames::toolsMenu, -1},              {MenuNames::windowsMenu, ccWindowsMenu},
                  {MenuNames::helpMenu, ccHelp}};
    // A bit of -1 marks a menu that does not depend on the window, as Tools does. The comparison
    // comes first, so -1 does not reach the bit test.
    for (const auto &g : groups) {
        QMenu *m = menu(QString::fromLatin1(g.menu));
        m->menuAction()->setEnabled(g.bit < 0 || set.test(size_t(g.bit)));
    }
    for (const char *m : {MenuNames::fileMenu, MenuNames::editMenu, MenuNames::settingsMenu, MenuNames::toolsMenu,
                          MenuNames::windowsMenu, MenuNames::helpMenu})
        applyMenuGroup(menu(QString::fromLatin1(m)), set, active);
}

void MainWindow::applyMenusWithoutWindows()
{
    // What the menus offer with no document window: opening, printer set-up
    // and exit, the settings, the tools, the Windows menu's panels and the
    // help pages. Every item that is handed to the active window is off, and
    // so is the Format menu, which holds only what a window merges into it.
    applyCommandSet(makeCommandSet({ccFileMenu, ccSettingsMenu, ccWindowsMenu, ccHelp}), nullptr);
    QMenu *format = menu(QLatin1String(MenuNames::formatMenu));
    for (QAction *a : m_mergedFormatItems)
        format->removeAction(a);
    // Emptied together with the menu, so that the next updateMenus does not try to remove items
    // that are no longer in it. removeAction takes an action off the menu without deleting it.
    m_mergedFormatItems.clear();
    menuItem(QLatin1String(MenuNames::languageAction))->setText(QStringLiteral("language"));
    menuItem(QLatin1String(MenuNames::moduleSettingsAction))->setText(QStringLiteral("Module Settings ..."));
}

// A window that reports its closing is still listed by the MDI area, so it is passed as `going`
// and not counted. With nullptr every listed document window counts.
void MainWindow::applyMenusIfNoWindowIsLeft(const ChildWindow *going)
{
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        if (w != going && qobject_cast<ChildWindow *>(w))
            return;
    applyMenusWithoutWindows();
}

// Makes the frame follow the active window: menu states, captions, Format items, template window
// and selected tab. Apart from a plain refresh it has one strong effect, the closing of encrypted
// windows that are not active, so it should be called only when the active window is settled or
// while m_arrangingChildren is set.
void MainWindow::updateMenus(QObject *childHandle)
{
    // A window reporting its activation is the active one, even while the
    // MDI area is still switching to it.
    ChildWindow *active = activeChild();
    if (ChildWindow *s = childBySender(childHandle); s && (s->windowState() & Qt::WindowActive))
        active = s;
    if (!active) {
        applyMenusIfNoWindowIsLeft(nullptr);
        return;
    }
    CommandSet set;
    active->getCommands(set);

    // Only the active window may keep an encrypted document open; while the
    // program brings windows forward after an opening, the window passed on
    // the way is not one the user chose (see bringChildrenToFront).
    if (!m_arrangingChildren) {
        const auto children = childForms();
        for (int i = int(children.size()) - 1; i >= 0; --i) {
            ChildWindow *c = children[i];
            if (c && c != active && c->encrypted)
                sendChildCommand(c, ccClose, 0, this);
        }
    }

    applyCommandSet(set, active);
    // A window may have changed its tab colour (settings, preferences).
    if (m_tabBar)
        m_tabBar->update();
    // A window without captions of its own leaves the items their plain
    // captions rather than an empty entry.
    menuItem(QLatin1String(MenuNames::languageAction))
        ->setText(active->languageCaption.isEmpty() ? QStringLiteral("language") : active->languageCaption);
    menuItem(QLatin1String(MenuNames::moduleSettingsAction))
        ->setText(active->settingsCaption.isEmpty() ? QStringLiteral("Module Settings ...") : active->settingsCaption);

    // The active window's own Format items replace the previous window's.
    QMenu *format = menu(QLatin1String(MenuNames::formatMenu));
    for (QAction *a : m_mergedFormatItems)
        format->removeAction(a);
    m_mergedFormatItems = active->formatMenuItems();
    format->addActions(m_mergedFormatItems);

    if (!appClosing && m_showTemplatesWindow) {
        // The same test stands in showTemplates and the two have to agree, or the template window
        // would appear for windows in which the menu item does nothing.
        const bool templatesChild = active->childType == ctCodeEditor
            || (active->childType == ctAcquisition && active->kind == ItemKind::SignalWorkbench);
        m_showTemplatesWindow(templatesChild && menuItem(QLatin1String(MenuNames::showTemplatesAction))->isChecked());
    }

    auto *target = childBySender(childHandle);
    // The tab is selected only when the reporting window is itself the active one. A refresh
    // request from a window in the background must not bring that window forward.
    if (target && target == active && m_tabBar) {
        const int i = tabIndexOf(target);
        if (i >= 0 && i < m_tabBar->count() && m_tabBar->currentIndex() != i)
            m_tabBar->setCurrentIndex(i);
    }
}

// Sends a menu command to the active window, and does nothing if there is none. The save picture
// is started before the command goes out.
void MainWindow::forwardCommand(int tag)
{
    ChildWindow *c = activeChild();
    if (!c)
        return;
    if (tag == ccSave)
        startSaveIndicator();
    sendChildCommand(c, tag, 0, nullptr);
}

// Starting a timer that already runs begins its interval again, so saves in quick succession keep
// the picture up until 3 seconds after the last one.
void MainWindow::startSaveIndicator()
{
    saveNowImage->hide();
    savingImage->show();
    savingTimer->start();
}

// Saves the active window on a click or for a timer. The argument SaveByTimer lets the window tell
// a timed save from one the user asked for, which carries 0.
void MainWindow::saveActiveChildNow(bool byTimer)
{
    ChildWindow *c = activeChild();
    if (!c)
        return;
    startSaveIndicator();
    postChildCommand(c, ccSave, byTimer ? SaveByTimer : 0, this);
}

// Starts the compile in the way compileRouteFor picks for the active window. The hook gets tag -
// 100, so F9 (101) passes 1 and Shift+F9 (102) passes 2. Without a hook the two Run routes start
// nothing.
void MainWindow::compile(int tag)
{
    ChildWindow *c = activeChild();
    if (!c)
        return;
    switch (compileRouteFor(c->childType, c->kind)) {
    case CompileRoute::ForwardToChild:
        forwardCommand(tag);
        break;
    case CompileRoute::SendToChild:
        sendChildCommand(c, tag, 0, this);
        break;
    case CompileRoute::RunOnActive:
        if (m_compileAndRun)
            m_compileAndRun(c, tag - 100);
        break;
    case CompileRoute::RunOnMainSource: {
        // childForms lists the active window first and then by last use, so with several JAL main
        // programs open the one used most recently is compiled.
        ChildWindow *mainSource = nullptr;
        for (ChildWindow *w : childForms())
            if (w->isMainFile && w->kind == ItemKind::JalMain) {
                mainSource = w;
                break;
            }
        if (!mainSource) {
            // A JAL file opened on its own (File > New/Open gives it the
            // plain JAL kind) has no main program to compile: say so.
            DialogService::showMessage(
                QStringLiteral("No JAL main program is open, so there is nothing to compile.\r")
                    + fileNamePart(c->fileName)
                    + QStringLiteral(" is open as a JAL file. Open the main program from the document tree "
                                     "(item kind \"(main) JAL CodeEditor + Compiler\") to compile it."),
                this);
            break;
        }
        if (!m_compileAndRun)
            break;
        // No autosave may run into the compile.
        const bool autosave = saveModificationsTimer->isActive();
        saveModificationsTimer->stop();
        m_compileAndRun(mainSource, tag - 100);
        // Autosave is resumed only if it was running before, so a compile does not switch it on.
        // start() begins a full interval anew.
        if (autosave)
            saveModificationsTimer->start();
        break;
    }
    case CompileRoute::Nothing:
        break;
    }
}

void MainWindow::showTemplates()
{
    ChildWindow *c = activeChild();
    if (!c || !m_hasTemplates)
        return;
    if (!(c->childType == ctCodeEditor || (c->childType == ctAcquisition && c->kind == ItemKind::SignalWorkbench)))
        return;
    QString language;
    QAction *item = menuItem(QLatin1String(MenuNames::showTemplatesAction));
    // The hook answers whether templates exist and also fills in `language`, which the message
    // below needs when there are none.
    if (m_hasTemplates(c, language)) {
        // The item toggled its own check when it was triggered.
        if (m_showTemplatesWindow)
            m_showTemplatesWindow(item->isChecked());
    } else {
        // The click had checked the item, but there is nothing to show. This does not call
        // showTemplates again, because the item's action hangs on triggered and setChecked emits
        // only toggled.
        item->setChecked(false);
        DialogService::showMessage(QStringLiteral("No templates yet defined for ") + language
                                       + QStringLiteral("\r\n")
                                       + QStringLiteral("RightClick on editor | Editor Preferences | Templates | ..."),
                                   this);
    }
}

// Closes the viewer if one is recorded and opens one otherwise. Two menu items stand for the same
// viewer, and clicking one flips only its own check, so both are set by hand on every path with
// their signals blocked.
void MainWindow::toggleGeneralViewer()
{
    auto setChecked = [this](bool on) {
        for (const char *n : {MenuNames::generalViewerAction, MenuNames::windowsGeneralViewerAction})
            if (QAction *a = menuItem(QString::fromLatin1(n))) {
                QSignalBlocker block(a);
                a->setChecked(on);
            }
    };
    if (ChildWindow *viewer = singleInstance(ctGeneralViewer)) {
        viewer->close();
        setChecked(false);
        return;
    }
    ChildWindow *viewer = ChildFactoryRegistry::createExact(ItemKind::GeneralViewer, m_mdi);
    if (!viewer) {
        setChecked(false);
        return;
    }
    setChecked(true);
    // Recorded as the single instance so that the next click finds this window and closes it.
    // childClosing removes the record again.
    setSingleInstance(ctGeneralViewer, viewer);
    addChild(viewer, QStringLiteral("Viewer"));
    viewer->openFile(QString());
}

// Makes the settings dialog on first use, or takes over the one that exists already. m_globalPrefs
// is set before applyProgramIcon is called, since that returns at once without it.
GlobalSettingsDialog *MainWindow::globalPreferences()
{
    if (!m_globalPrefs) {
        m_globalPrefs = theGlobalSettings ? theGlobalSettings.data()
                                                : new GlobalSettingsDialog(m_iniFileName, this);
        m_globalPrefs->shortcutButtonCountSpin->setMaximum(20);
        applyProgramIcon();
    }
    return m_globalPrefs;
}

void MainWindow::applyProgramIcon()
{
    if (!m_globalPrefs)
        return;
    // The program's icon is the chosen image of the tree image list; the
    // window keeps its icon when that image does not exist.
    const QIcon icon = treeIcon(m_globalPrefs->values().mainIcon);
    if (icon.isNull())
        return;
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

// The new icon is in place before the signals go out, so receivers find the settings applied. The
// updateNow test stands outside the Accepted branch: a request to close the program counts however
// the dialog was left.
void MainWindow::showGlobalSettings()
{
    GlobalSettingsDialog *prefs = globalPreferences();
    if (prefs->exec() == QDialog::Accepted) {
        applyProgramIcon();
        emit globalSettingsAccepted();
        emit sessionChanged();
    }
    if (prefs->updateNow)
        close();
}

void MainWindow::showHelpPage()
{
    const QString page = globalDocumentationPage();
    if (QFileInfo::exists(page))
        QDesktopServices::openUrl(QUrl::fromLocalFile(page));
    else
        DialogService::showMessage(QStringLiteral("Helpfile not found:\r") + page, this);
}

void MainWindow::showAbout()
{
    AboutDialog box(this);
    box.exec();
    if (theGlobalSettings && theGlobalSettings->updateNow)
        close();
}

// Handlers for the same code add up and run in the order they were added. Empty ones are dropped
// here because childCommand calls them without a test.
void MainWindow::addCommandHandler(int code, CommandHandler handler)
{
    if (handler)
        m_commandHandlers[code].push_back(std::move(handler));
}

// A query that returns false stops the closing of the program; see closeEvent for when it is
// asked.
void MainWindow::addCloseQuery(std::function<bool()> query)
{
    if (query)
        m_closeQueries.push_back(std::move(query));
}

void MainWindow::setCompileAndRun(std::function<void(ChildWindow *, int)> compile)
{
    m_compileAndRun = std::move(compile);
}

// The first hook tells whether a window has templates and writes the language name into its second
// argument; the other shows the template window with true and hides it with false. Both are tested
// before use, so they may stay unset.
void MainWindow::setTemplatesHooks(std::function<bool(ChildWindow *, QString &)> hasTemplates,
                               std::function<void(bool)> showWindow)
{
    m_hasTemplates = std::move(hasTemplates);
    m_showTemplatesWindow = std::move(showWindow);
}

// Forgets a window that is about to close. The same pass clears out single-instance entries whose
// window has already been deleted.
void MainWindow::childClosing(ChildWindow *child)
{
    if (!child)
        return;
    for (auto it = m_singleInstances.begin(); it != m_singleInstances.end();) {
        if (it->second == child || !it->second)
            it = m_singleInstances.erase(it);
        else
            ++it;
    }
    if (child->childType == ctGeneralViewer) {
        for (const char *n : {MenuNames::generalViewerAction, MenuNames::windowsGeneralViewerAction})
            if (QAction *a = menuItem(QString::fromLatin1(n))) {
                QSignalBlocker block(a);
                a->setChecked(false);
            }
    }
    // Has to come after the entry is erased, because the viewer items stay on as long as
    // singleInstance still finds a viewer.
    refreshRegistryItems();
    applyMenusIfNoWindowIsLeft(child);
}

// Entry point for messages from the document windows and other parts of the program. The built-in
// reactions come first and the registered handlers after them, so a handler finds menus and
// single-instance records already up to date. `sender` is null when the message came from
// something other than a document window, and handlers must expect that.
void MainWindow::childCommand(const ChildMessage &m)
{
    if (m.msg != WM_CHILDCOMMAND)
        return;
    ChildWindow *sender = childBySender(m.sender.data());
    // Requests count only from this window's own document windows; the tree,
    // audio, drop and main-page codes come from anyone.
    if (!acceptRequest(m.code, sender != nullptr))
        return;
    if (isTreeCommand(m.code))
        lastTreeNodeIndex = m.arg;

    switch (m.code) {
    case ccChildActivated:
        updateMenus(sender);
        break;
    // Windows of the same type and kind share their settings, so each of them is told to reload,
    // the sender included. This branch uses `sender` without a test and depends on acceptRequest
    // refusing the code when there is none.
    case ccSettingsChanged: {
        const auto children = childForms();
        for (int i = int(children.size()) - 1; i >= 0; --i) {
            ChildWindow *c = children[i];
            if (c->childType == sender->childType && c->kind == sender->kind)
                sendChildCommand(c, ccReloadSettings, 0, this);
        }
        updateMenus(sender);
        break;
    }
    case ccRefreshMenus:
        updateMenus(sender);
        if (m_tabBar)
            m_tabBar->update();
        break;
    case ccChildClosing:
        childClosing(sender);
        break;
    default:
        break;
    }

    auto it = m_commandHandlers.find(m.code);
    if (it != m_commandHandlers.end()) {
        const auto handlers = it->second; // a handler may add handlers
        for (const CommandHandler &h : handlers)
            h(m, sender);
    }
}

// ---------------------------------------------------------------------------
// Events

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Right clicks on the tab strip are consumed even beside the tabs: tabAt gives -1 there,
    // childAtTab turns that into nullptr, and nothing is closed. The general viewer is closed
    // directly, while other windows are sent the close command.
    if (watched == m_tabBar && event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::RightButton) {
            // A right click on a tab closes its window.
            ChildWindow *c = childAtTab(m_tabBar->tabAt(e->position().toPoint()));
            if (c) {
                if (c->childType == ctGeneralViewer)
                    c->close();
                else
                    sendChildCommand(c, ccClose, 0, this);
            }
            return true;
        }
    } else if (watched == m_tabBar && event->type() == QEvent::ContextMenu) {
        // The right press has closed a tab already; the window menu the tab
        // strip would open now belongs to the tab that slid under the pointer.
        return true;
    } else if (watched == saveNowImage && event->type() == QEvent::MouseButtonRelease) {
        saveActiveChildNow();
        return true;
    } else if (watched == dockListPanel && event->type() == QEvent::Resize) {
        // Only watched: the event still goes on to the panel, which needs it for its own layout.
        updateDockGlobals();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Without this handler, minimising works in the ordinary way; changeEvent hides the window only
// when one is set.
void MainWindow::setMinimizeHandler(std::function<void()> hideIntoDropTool)
{
    m_minimizeHandler = std::move(hideIntoDropTool);
}

// Puts the window away while an outside program is in use. The state to return to is taken only on
// the first call; a second one would see the minimised state and lose, say, that the window was
// maximised.
void MainWindow::minimiseForOutsideProgram()
{
    if (!m_minimisedForProgram)
        m_stateBeforeOutsideProgram = windowState() & ~Qt::WindowMinimized;
    // Must be set before showMinimized, because the state change it causes reaches changeEvent,
    // which would otherwise hide the window and call the minimise handler.
    m_minimisedForProgram = true;
    showMinimized();
}

// One call undoes however many minimise calls came before, and further calls do nothing. The flag
// is cleared first, so a later minimise by the user is treated normally again.
void MainWindow::restoreAfterOutsideProgram()
{
    if (!m_minimisedForProgram)
        return;
    m_minimisedForProgram = false;
    setWindowState(m_stateBeforeOutsideProgram);
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A shown main window counts as activated even where no window manager
    // hands out the focus (a bare X server, offscreen).
    if (!m_firstActivationDone) {
        // Delayed until the event loop runs again, when the show is finished. firstActivated can
        // come from here or from changeEvent; the shared flag is set before the signal, so it goes
        // out once only.
        QTimer::singleShot(0, this, [this] {
            // Only a shown window knows its frame: bounds that were fitted
            // without it are fitted again.
            fitOntoScreen();
            if (!m_firstActivationDone && isVisible()) {
                m_firstActivationDone = true;
                emit firstActivated();
            }
        });
    }
    // Set only when the window was hidden by the minimise handler's path, so this marks the return
    // from there. The pointer is cleared so that the next ordinary show neither moves the focus
    // nor beeps.
    if (m_rememberedFocus) {
        m_rememberedFocus->setFocus();
        m_rememberedFocus = nullptr;
        QApplication::beep();
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && m_minimizeHandler
        && !m_minimisedForProgram) {
        // Not a task-bar button: the window hides and the drop tool shows.
        m_rememberedFocus = QApplication::focusWidget();
        // The hiding waits until the state change has been dealt with, and the state is checked
        // again then, because the window may have been restored in between. The minimised flag is
        // removed before hide(), so a later show() brings up a normal window.
        QTimer::singleShot(0, this, [this] {
            if (m_minimisedForProgram || !(windowState() & Qt::WindowMinimized))
                return; // the program minimised it, or it is back already
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
            if (m_minimizeHandler)
                m_minimizeHandler();
        });
    }
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_firstActivationDone) {
        m_firstActivationDone = true;
        emit firstActivated();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The close tells of every file it could not write, in one message at its
    // end (finishWorkbenchWrites): the files that failed now, and those that
    // failed earlier in the run and have not been written since.
    // Every window's close query runs first; one refusal stops the close
    // and keeps the program running with that window. The windows whose
    // query agreed before it are closed: their documents are saved or given
    // up with the user's word, and a window left open after its close query
    // would take edits that nothing saves any more.
    QList<QPointer<ChildWindow>> agreed;
    // The active window is asked first and the others by last use. If A and B agree and C refuses,
    // A and B are closed, while C and the windows not yet asked stay open. The list holds guarded
    // pointers, because closing one window may delete another.
    for (ChildWindow *c : childForms()) {
        if (!c->closeQuery()) {
            for (const QPointer<ChildWindow> &done : agreed)
                if (done)
                    done->close();
            event->ignore();
            return;
        }
        agreed << c;
    }
    // These run only after every document window has agreed, in the order they were added; the
    // first one that refuses keeps the program running and the rest are not asked.
    for (const auto &query : m_closeQueries) {
        if (query && !query()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

} // namespace zorvo
