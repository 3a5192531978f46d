/*
 * Builds the main window, a tabbed MDI area beside a dock panel with menus and a save indicator,
 * and carries commands between it and its document windows. A menu item runs a handler installed
 * under its object name or else its default action, which in many cases sends the item's numeric
 * tag to the active document. Documents report back through childCommand, which filters the
 * message, updates menus, tabs or bookkeeping, and then calls the handlers registered for that
 * code. Menu actions are found again by object name or tag, so buildMenus has to run before
 * anything that enables, checks or relabels them. Closing asks each document first and the
 * registered close queries after that.
 */
#include "shell/main_window.h"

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
#include "platform/tcolor.h"
#include "shell/about_box.h"
#include "shell/child_factory.h"
#include "shell/child_form.h"
#include "shell/data_module.h"
#include "shell/global_prefs.h"
#include "shell/tool_registry.h"

// Set by the first TForm8 constructed while it is null. Being a QPointer, it falls back to null
// when that window is destroyed.
QPointer<TForm8> Form8;

const QString TForm8::ProductCaption = QStringLiteral("Zorvo V2.6");

namespace {
// Key of the dynamic property in which each document window carries its tab text, so the text can
// be put back after a title change.
const char *TabCaptionProperty = "zorvoTabCaption";
// Kind handed to the factory registry, both to decide whether the viewer items are enabled and to
// create the viewer.
constexpr int GeneralViewerKind = 46;
} // namespace

// Decides from type and kind alone what compile() does, without touching a window. For example, a
// code editor of kind 27 is compiled itself, kind 4 leads to the open main source instead, and
// kind 5 does nothing. An acquisition window takes part only with kind 63.
CompileRoute compileRouteFor(int childType, int kind)
{
    switch (childType) {
    case ctVectorEditor:
        return CompileRoute::ForwardToChild;
    case ctAcquisition:
        return kind == 63 ? CompileRoute::SendToChild : CompileRoute::Nothing;
    case ctCodeEditor:
        if (kind == 27 || kind == 51 || kind == 54 || kind == 62)
            return CompileRoute::RunOnActive;
        if (kind == 3 || kind == 4)
            return CompileRoute::RunOnMainSource;
        return CompileRoute::Nothing;
    default:
        return CompileRoute::Nothing;
    }
}

// ---------------------------------------------------------------------------

TSpinButton::TSpinButton(QWidget *parent)
    : QWidget(parent)
{
    // The widget holds no value and no limits. It just turns clicks on its two arrows into
    // upClicked and downClicked, and whoever connects to those does the counting.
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
    // Signal connected to signal: the button's click is passed on directly, with no slot in
    // between.
    connect(up, &QToolButton::clicked, this, &TSpinButton::upClicked);
    connect(down, &QToolButton::clicked, this, &TSpinButton::downClicked);
}

// ---------------------------------------------------------------------------

TForm8::TForm8(const QString &iniFileName, QWidget *parent)
    : QMainWindow(parent)
    , m_iniFileName(iniFileName)
{
    setObjectName(QStringLiteral("Form8"));
    if (!Form8)
        Form8 = this;
    // The destructor takes this registration back, but only if it still points to this window.
    TChild_Form::setMainForm(this);

    setWindowTitle(ProductCaption + QStringLiteral("   (") + iniFileName + QStringLiteral(")"));

    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setTabsClosable(false);
    m_mdi->setTabsMovable(false);
    // The tab bar is an internal child of QMdiArea that exists once the view mode is TabbedView,
    // so this lookup must follow setViewMode. Later uses still test the pointer for null.
    m_tabBar = m_mdi->findChild<QTabBar *>();
    if (m_tabBar) {
        m_tabBar->setExpanding(false);
        m_tabBar->setElideMode(Qt::ElideNone);
        m_tabBar->setObjectName(QStringLiteral("TabControl_children"));
        m_tabBar->setToolTip(QStringLiteral("RM = close"));
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(m_tabBar->font().pointSize());
        m_tabBar->setFont(f);
        // Lets eventFilter see right clicks on the tabs.
        m_tabBar->installEventFilter(this);
    }

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(4);
    Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background-color: %1; }")
                                 .arg(tcolorToQColor(clSkyBlue).name()));
    // Has to come before the splitter is filled, because it creates Panel_dock_list.
    buildDockPanel();
    Splitter1->addWidget(Panel_dock_list);
    Splitter1->addWidget(m_mdi);
    // Dragging the handle cannot squeeze either side to nothing. The panel is hidden through
    // setDockPanelVisible instead.
    Splitter1->setCollapsible(0, false);
    Splitter1->setCollapsible(1, false);
    // Stretch 0 against 1 gives extra window width to the document area, while the dock panel
    // keeps its size.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({200, 800});
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { updateDockGlobals(); });
    setCentralWidget(Splitter1);

    buildMenus();
    buildSaveIndicator();

    // The timers get a name and an interval but are not started here.
    auto makeTimer = [this](const char *name, int ms) {
        auto *t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        return t;
    };
    Timer_central = makeTimer("Timer_central", 2000);
    Timer_save_modifications = makeTimer("Timer_save_modifications", 100000);
    Timer_saving = makeTimer("Timer_saving", 3000);
    Timer_close_unused_encrypted = makeTimer("Timer_close_unused_encrypted", 10000);
    // QTimer repeats by default, so the handler stops it first and each start yields one timeout.
    // After 3000 ms the busy picture gives way to the clickable save picture again.
    connect(Timer_saving, &QTimer::timeout, this, [this] {
        Timer_saving->stop();
        Image1->hide();
        Image2->show();
    });

    // Tools and window factories can be registered after this window exists, so each registry
    // change updates the items that depend on them.
    connect(&ToolRegistry::instance(), &ToolRegistry::changed, this, &TForm8::refreshRegistryItems);
    connect(&ChildFactoryRegistry::instance(), &ChildFactoryRegistry::changed, this, &TForm8::refreshRegistryItems);
    // Sets the starting state. It looks actions up by name, so it must come after buildMenus.
    refreshRegistryItems();

    // The data module's lookups (FindChildByFileName, FindMainFileEditor)
    // walk the open windows through this.
    QPointer<TForm8> self(this);
    // The callback is stored outside this object. The QPointer lets it return an empty list once
    // the window is gone, instead of using a dead pointer. The entries keep the order of
    // childForms, active window first.
    SetOpenChildEnumerator([self]() {
        std::vector<OpenChildInfo> out;
        if (!self)
            return out;
        for (TChild_Form *c : self->childForms())
            out.push_back({c, c->FileName, c->Kind, c->IsMainFile});
        return out;
    });

    // The folder of program shortcuts beside the settings file.
    if (!iniFileName.isEmpty()) {
        // The shortcut folder is made only when the settings file's own folder already exists, so
        // a wrong path creates no directories.
        const QString dir = QFileInfo(iniFileName).absolutePath();
        if (QFileInfo(dir).isDir())
            QDir(dir).mkpath(QStringLiteral("brasswick_main"));
    }

    resize(1100, 720);
    // The panel is not visible before the window is shown, so this call records a width of 0.
    // Splitter moves, panel resizes and the Document List item bring the value up to date later.
    updateDockGlobals();
}

// The main form pointer and the enumerator are global, so both are released here before the
// members go.
TForm8::~TForm8()
{
    if (TChild_Form::mainForm() == this)
        TChild_Form::setMainForm(nullptr);
    SetOpenChildEnumerator(nullptr);
    // Children close without their close handlers now; none may report back.
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        w->setAttribute(Qt::WA_DeleteOnClose, false);
}

// Creates the fixed-height tool rows above the DocList and History tabs. The pages start empty and
// are filled later through setDockTabWidget.
void TForm8::buildDockPanel()
{
    Panel_dock_list = new QWidget;
    Panel_dock_list->setObjectName(QStringLiteral("Panel_dock_list"));
    Panel_dock_list->setMinimumSize(100, 100);
    auto *dockLayout = new QVBoxLayout(Panel_dock_list);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    dockLayout->setSpacing(0);

    Panel2 = new QWidget;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(44);
    auto *rows = new QVBoxLayout(Panel2);
    rows->setContentsMargins(2, 1, 2, 1);
    rows->setSpacing(1);
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(1);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(1);
    rows->addLayout(row1);
    rows->addLayout(row2);

    auto button = [this](const char *name, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setFixedSize(20, 20);
        b->setIconSize(QSize(16, 16));
        return b;
    };
    sb_play = button("sb_play", QStringLiteral("Play Music"), QStyle::SP_MediaPlay);
    sb_play->setCheckable(true);
    sb_play_next = button("sb_play_next", QStringLiteral("Next Song"), QStyle::SP_MediaSkipForward);
    knop_main_page = button("knop_main_page", QStringLiteral("Goto Mainpage"), QStyle::SP_DirHomeIcon);
    // The main window addresses this command to itself, so the button takes the same message route
    // as a request coming from elsewhere.
    connect(knop_main_page, &QToolButton::clicked, this,
            [this] { sendChildCommand(this, ccShowMainNode, 0, this); });
    sb_appl_0 = button("sb_appl_0", QString(), QStyle::SP_FileIcon);
    sb_calc = button("sb_calc", QStringLiteral("Calculator"), QStyle::SP_ComputerIcon);
    connect(sb_calc, &QToolButton::clicked, this, [] { ToolRegistry::show(ToolId::Calculator); });
    label_klok = new QLabel(QStringLiteral("00:00"));
    label_klok->setObjectName(QStringLiteral("label_klok"));
    label_klok->setToolTip(QStringLiteral("Klok"));
    for (QWidget *w : {static_cast<QWidget *>(sb_play), static_cast<QWidget *>(sb_play_next),
                       static_cast<QWidget *>(knop_main_page), static_cast<QWidget *>(sb_appl_0),
                       static_cast<QWidget *>(sb_calc)})
        row1->addWidget(w);
    row1->addStretch(1);
    row1->addWidget(label_klok);

    TB_volume = new QSlider(Qt::Horizontal);
    TB_volume->setObjectName(QStringLiteral("TB_volume"));
    TB_volume->setRange(0, 100);
    TB_volume->setPageStep(10);
    TB_volume->setTickPosition(QSlider::NoTicks);
    wekker1 = new QLineEdit(QStringLiteral("00:00"));
    wekker1->setObjectName(QStringLiteral("wekker1"));
    // The mask admits digits around a fixed colon and shows '_' for a missing one. It does not
    // check that the digits form a clock time.
    wekker1->setInputMask(QStringLiteral("90:00;_"));
    wekker1->setText(QStringLiteral("00:00"));
    wekker1->setToolTip(QStringLiteral("Dbl Click Enable/Disable"));
    wekker1->setFixedWidth(44);
    wekker1_uren = new TSpinButton;
    wekker1_uren->setObjectName(QStringLiteral("wekker1_uren"));
    wekker1_uren->setToolTip(QStringLiteral("Change Hours"));
    wekker1_min = new TSpinButton;
    wekker1_min->setObjectName(QStringLiteral("wekker1_min"));
    wekker1_min->setToolTip(QStringLiteral("Change Minutes"));
    row2->addWidget(wekker1);
    row2->addWidget(wekker1_uren);
    row2->addWidget(wekker1_min);
    row2->addWidget(TB_volume, 1);

    PageControl_trees = new QTabWidget;
    PageControl_trees->setObjectName(QStringLiteral("PageControl_trees"));
    tab_doclist = new QWidget;
    tab_doclist->setObjectName(QStringLiteral("tab_doclist"));
    tab_history = new QWidget;
    tab_history->setObjectName(QStringLiteral("tab_history"));
    for (QWidget *t : {tab_doclist, tab_history}) {
        // setDockTabWidget casts the page's layout to QVBoxLayout and dockTabWidget reads its
        // first item, so each page needs exactly this kind of layout.
        auto *l = new QVBoxLayout(t);
        l->setContentsMargins(0, 0, 0, 0);
    }
    PageControl_trees->addTab(tab_doclist, QStringLiteral("DocList"));
    PageControl_trees->addTab(tab_history, QStringLiteral("History"));

    dockLayout->addWidget(Panel2);
    dockLayout->addWidget(PageControl_trees, 1);
    // eventFilter watches the panel's resize events to keep DockPanelWidth current.
    Panel_dock_list->installEventFilter(this);
}

// Two pictures share one corner of the menu bar and take turns: Image2 when idle, Image1 while a
// save is being indicated. Only Image2 has the event filter, so a click during the indication
// starts no further save.
void TForm8::buildSaveIndicator()
{
    auto *panel3 = new QWidget;
    panel3->setObjectName(QStringLiteral("Panel3"));
    auto *l = new QHBoxLayout(panel3);
    l->setContentsMargins(0, 0, 4, 0);
    Image2 = new QLabel;
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(24, 24));
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->installEventFilter(this);
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    Image1->hide();
    l->addWidget(Image2);
    l->addWidget(Image1);
    menuBar()->setCornerWidget(panel3, Qt::TopRightCorner);
}

// Central place for making menu items. The name is the key for setMenuHandler and menuItem, and a
// tag above 0 also makes the item findable by menuItemByTag. Items without a command code pass 0
// and stay out of that map. A tag used twice would leave the later item in it.
QAction *TForm8::addItem(QMenu *menu, const QString &caption, int tag, const QString &shortcut,
                         const QString &name, std::function<void()> action)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setData(tag);
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    if (tag > 0)
        m_itemsByTag[tag] = a;
    // Captures the name rather than a handler, so a handler installed after the menus were built
    // still takes effect at the next click.
    connect(a, &QAction::triggered, this, [this, name, action] { runMenuItem(name, action); });
    return a;
}

// An installed handler replaces the default action, it does not add to it. An empty handler counts
// as none, and an item with neither does nothing.
void TForm8::runMenuItem(const QString &name, const std::function<void()> &defaultAction)
{
    auto it = m_menuHandlers.find(name);
    if (it != m_menuHandlers.end() && it->second)
        it->second();
    else if (defaultAction)
        defaultAction();
}

// Creates the menus with their items and default actions. Object names and tags given here are
// looked up again all over this class, so changing one means changing its lookups too.
void TForm8::buildMenus()
{
    auto mkMenu = [this](const QString &caption, const char *name, int tag) {
        QMenu *m = menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        // The menu and its action share one name: menu() finds the QMenu, while menuItem() skips
        // actions that own a menu.
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        // Stored as data only and not entered in m_itemsByTag. That is why the Help menu can carry
        // 7 while menuItemByTag(7) still finds the "language" item.
        m->menuAction()->setData(tag);
        return m;
    };
    // Returns a closure holding its own copy of the tag, which sends that code to the active
    // document when the item is triggered.
    auto fwd = [this](int tag) { return [this, tag] { forwardCommand(tag); }; };

    QMenu *file = mkMenu(QStringLiteral("&File"), "File1", 1);
    // There is no default action, so the item starts disabled. setMenuHandler enables it as soon
    // as a handler is given.
    addItem(file, QStringLiteral("New/&Open..."), 12, {}, QStringLiteral("Open1"), nullptr)->setEnabled(false);
    addItem(file, QStringLiteral("&Save"), 13, QStringLiteral("Ctrl+S"), QStringLiteral("Save1"), fwd(13));
    addItem(file, QStringLiteral("Save &As..."), 14, {}, QStringLiteral("SaveAs1"), fwd(14));
    addItem(file, QStringLiteral("&Print..."), 15, QStringLiteral("Ctrl+P"), QStringLiteral("Print1"), fwd(15));
    addItem(file, QStringLiteral("Print Preview"), 16, {}, QStringLiteral("PrintPreview1"), fwd(16));
    addItem(file, QStringLiteral("Page Setup ..."), 18, {}, QStringLiteral("PageSetup1"), fwd(18));
    addItem(file, QStringLiteral("P&rinter Setup..."), 0, {}, QStringLiteral("PrinterSetup1"), [this] {
        // Static, so the printer settings chosen here are still there the next time the dialog
        // opens.
        static QPrinter printer;
        QPrintDialog dialog(&printer, this);
        dialog.exec();
    });
    addItem(file, QStringLiteral("Export ..."), 19, {}, QStringLiteral("Export1"), fwd(19));
    file->addSeparator();
    // Goes through closeEvent, so a document or a close query can still refuse.
    addItem(file, QStringLiteral("E&xit"), 0, {}, QStringLiteral("Exit1"), [this] { close(); });

    QMenu *edit = mkMenu(QStringLiteral("&Edit"), "Edit1", 2);
    const struct {
        const char *caption;
        int tag;
        const char *shortcut;
        const char *name;
    } editItems[] = {
        {"&Undo", 31, "Ctrl+Z", "Undo1"},        {"Redo", 32, "Ctrl+Shift+Z", "Redo1"},
        {"Cu&t", 33, "Ctrl+X", "Cut1"},          {"&Copy", 34, "Ctrl+C", "Copy1"},
        {"&Paste", 35, "Ctrl+V", "Paste1"},      {"Paste As ...", 36, "", "PasteAs1"},
        {"Insert File ...", 37, "", "InsertFile1"}, {"Delete", 38, "", "Delete1"},
        {"Select All", 39, "Ctrl+A", "SelectAll1"}, {"&Find...", 40, "Ctrl+F", "Find1"},
        {"R&eplace...", 41, "", "Replace1"},     {"&Go To...", 42, "", "GoTo1"},
    };
    for (const auto &e : editItems) {
        // All of these items forward their tag. The tags run without a gap from 31 to 42, which
        // applyMenuGroup uses to walk through them as a range.
        QAction *a = addItem(edit, QString::fromLatin1(e.caption), e.tag, QString::fromLatin1(e.shortcut),
                             QString::fromLatin1(e.name), fwd(e.tag));
        // The editors handle these keys themselves while they have the focus.
        if (e.tag >= 31 && e.tag <= 35)
            a->setShortcutContext(Qt::WidgetShortcut);
    }

    // Left empty on purpose: UpdateMenus fills it with the items of the active document.
    mkMenu(QStringLiteral("Format"), "Format1", 3);

    QMenu *settings = mkMenu(QStringLiteral("&Settings"), "Settings1", 4);
    addItem(settings, QStringLiteral("Global Settings ..."), 0, {}, QStringLiteral("GlobalSettings1"),
            [this] { showGlobalSettings(); });
    addItem(settings, QStringLiteral("Module Settings ..."), 92, {}, QStringLiteral("ModuleSettings1"), fwd(92));

    QMenu *tools = mkMenu(QStringLiteral("&Tools"), "Tools1", 5);
    // The tags 101 and 102 reach a document unchanged, while the compile hook receives the tag
    // minus 100, so F9 passes 1 and Shift+F9 passes 2.
    addItem(tools, QStringLiteral("Compile"), 101, QStringLiteral("F9"), QStringLiteral("Compile1"),
            [this] { compile(101); });
    addItem(tools, QStringLiteral("Compile-2"), 102, QStringLiteral("Shift+F9"), QStringLiteral("Compile21"),
            [this] { compile(102); });
    QAction *templ = addItem(tools, QStringLiteral("Show Templates"), 0, QStringLiteral("F7"),
                             QStringLiteral("ShowTemplates1"), [this] { showTemplates(); });
    // Qt flips a checkable action before it emits triggered, so showTemplates already reads the
    // new state and has to undo it when there is nothing to show.
    templ->setCheckable(true);
    addItem(tools, QStringLiteral("General Viewer"), 0, {}, QStringLiteral("GeneralViewer1"),
            [this] { toggleGeneralViewer(); })
        ->setCheckable(true);
    addItem(tools, QStringLiteral("Calculator"), 0, {}, QStringLiteral("Calculator1"),
            [] { ToolRegistry::show(ToolId::Calculator); });
    addItem(tools, QStringLiteral("Picture Manager"), 0, {}, QStringLiteral("PictureManager1"),
            [] { ToolRegistry::show(ToolId::ImageManager); });
    addItem(tools, QStringLiteral("File Manager"), 0, {}, QStringLiteral("FileManager1"),
            [] { ToolRegistry::show(ToolId::FileBrowser); });
    addItem(tools, QStringLiteral("Icon Manager"), 0, {}, QStringLiteral("IconManager1"),
            [] { ToolRegistry::show(ToolId::IconBrowser); });
    addItem(tools, QStringLiteral("JAL Multiply real Constant"), 0, {}, QStringLiteral("JalMultiply1"), [] {
        // An outside helper beside the program; nothing is said when it is missing.
        QString dir = ExeDir.isEmpty() ? QCoreApplication::applicationDirPath() : ExeDir;
        // The separator is added again below, so a trailing slash is cut off to keep the path from
        // getting two.
        if (dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        // The name with the extension is tried first, then the bare one, and the first executable
        // found ends the search.
        for (const QString &name : {QStringLiteral("const_multiply.exe"), QStringLiteral("const_multiply")}) {
            const QString program = dir + QLatin1Char('/') + name;
            if (QFileInfo(program).isExecutable()) {
                // Started detached, with its own folder as working directory, so the helper keeps
                // running after this program ends.
                QProcess::startDetached(program, {}, dir);
                return;
            }
        }
    });
    addItem(tools, QStringLiteral("Testing"), 0, {}, QStringLiteral("Testing1"), nullptr);

    QMenu *windows = mkMenu(QStringLiteral("&Windows"), "Windows1", 6);
    addItem(windows, QStringLiteral("Tile Horizontal"), 0, {}, QStringLiteral("TileHorizontal1"),
            [this] { m_mdi->tileSubWindows(); });
    addItem(windows, QStringLiteral("Tile Vertical"), 0, {}, QStringLiteral("TileVertical1"),
            [this] { m_mdi->tileSubWindows(); });
    addItem(windows, QStringLiteral("Cascade"), 0, {}, QStringLiteral("Cascade1"),
            [this] { m_mdi->cascadeSubWindows(); });
    addItem(windows, QStringLiteral("Arrange Icons"), 0, {}, QStringLiteral("ArrangeIcons1"),
            [this] { m_mdi->tileSubWindows(); });
    windows->addSeparator();
    QAction *docList = addItem(windows, QStringLiteral("Document List"), 0, QStringLiteral("F11"),
                               QStringLiteral("DocumentList1"), nullptr);
    docList->setCheckable(true);
    docList->setChecked(true);
    // Follows toggled rather than triggered, so a check set by code works like a click. It is
    // connected after the initial setChecked(true), which therefore does not touch the panel.
    connect(docList, &QAction::toggled, this, [this](bool on) { setDockPanelVisible(on); });
    addItem(windows, QStringLiteral("Anchor / BookMark"), 121, QStringLiteral("F12"), QStringLiteral("AnchorBookmark1"),
            fwd(121));
    addItem(windows, QStringLiteral("General Viewer"), 0, {}, QStringLiteral("GeneralViewer2"),
            [this] { toggleGeneralViewer(); })
        ->setCheckable(true);
    addItem(windows, QStringLiteral("Picture Manager"), 0, {}, QStringLiteral("PictureManager2"),
            [] { ToolRegistry::show(ToolId::ImageManager); });

    QMenu *help = mkMenu(QStringLiteral("&Help"), "Help1", 7);
    addItem(help, QStringLiteral("Zorvo"), 0, {}, QStringLiteral("HelpZorvo1"), [this] { showHelpPage(); });
    addItem(help, QStringLiteral("language"), 7, QStringLiteral("F1"), QStringLiteral("Language1"), fwd(7));
    addItem(help, QStringLiteral("Send Bug Report"), 0, {}, QStringLiteral("SendBugReport1"), nullptr)
        ->setEnabled(false);
    addItem(help, QStringLiteral("About"), 0, {}, QStringLiteral("About1"), [this] { showAbout(); });

    // Opening a menu brings its items up to date with the active window.
    for (QMenu *m : {file, edit, menu(QStringLiteral("Format1")), settings, tools, windows, help}) {
        // Without an active document the items stay as they were. File, Format and Help are
        // connected too, although applyMenuGroup has no branch for them and changes none of their
        // items.
        connect(m, &QMenu::aboutToShow, this, [this, m] {
            TChild_Form *c = activeChild();
            if (!c)
                return;
            TCommandSet set;
            c->GetCommands(set);
            applyMenuGroup(m, set);
        });
    }
}

// Returns null for an unknown tag, and for items created with tag 0.
QAction *TForm8::menuItemByTag(int tag) const
{
    auto it = m_itemsByTag.find(tag);
    return it == m_itemsByTag.end() ? nullptr : it->second;
}

// Searches the whole window by object name and passes over actions that merely open a menu, so a
// name shared with a menu cannot return its title. Returns null when nothing fits.
QAction *TForm8::menuItem(const QString &objectName) const
{
    for (QAction *a : findChildren<QAction *>(objectName))
        if (!a->menu())
            return a;
    return nullptr;
}

QMenu *TForm8::menu(const QString &objectName) const
{
    return menuBar()->findChild<QMenu *>(objectName);
}

// Installs or, with an empty function, removes the handler that replaces an item's default action.
// Open1 and SendBugReport1 have no default, so they are enabled only while they have a handler.
// Any other named item ends up enabled, even when its handler is removed.
void TForm8::setMenuHandler(const QString &objectName, std::function<void()> handler)
{
    // Read before the move, since a moved-from std::function cannot be relied on to tell whether
    // it held a target.
    const bool has = bool(handler);
    m_menuHandlers[objectName] = std::move(handler);
    if (QAction *a = menuItem(objectName))
        a->setEnabled(has || !(objectName == QLatin1String("Open1") || objectName == QLatin1String("SendBugReport1")));
}

// Brings the tool and viewer items into line with what is registered. It runs on changes of either
// registry and when a single-instance window is set or closes, so it must be safe to repeat.
void TForm8::refreshRegistryItems()
{
    const bool calc = ToolRegistry::isRegistered(ToolId::Calculator);
    const bool images = ToolRegistry::isRegistered(ToolId::ImageManager);
    if (QAction *a = menuItem(QStringLiteral("Calculator1")))
        a->setEnabled(calc);
    if (sb_calc)
        sb_calc->setEnabled(calc);
    for (const char *n : {"PictureManager1", "PictureManager2"})
        if (QAction *a = menuItem(QString::fromLatin1(n)))
            a->setEnabled(images);
    if (QAction *a = menuItem(QStringLiteral("FileManager1")))
        a->setEnabled(ToolRegistry::isRegistered(ToolId::FileBrowser));
    if (QAction *a = menuItem(QStringLiteral("IconManager1")))
        a->setEnabled(ToolRegistry::isRegistered(ToolId::IconBrowser));
    // An open viewer keeps its items enabled even without a factory, because the same items are
    // used to close it.
    const bool viewer = ChildFactoryRegistry::hasFactory(GeneralViewerKind);
    for (const char *n : {"GeneralViewer1", "GeneralViewer2"})
        if (QAction *a = menuItem(QString::fromLatin1(n)))
            a->setEnabled(viewer || singleInstance(ctGeneralViewer));
}

// ---------------------------------------------------------------------------
// Document windows

QTabBar *TForm8::tabStrip() const
{
    return m_tabBar.data();
}

// Takes a document window into the MDI area and gives its tab our caption. The caption is stored
// on the window before it is shown, so that a title change from then on finds it.
void TForm8::addChild(TChild_Form *child, const QString &tabCaption)
{
    if (!child)
        return;
    // A window made with the MDI area as its parent is in it already.
    if (!m_mdi->subWindowList().contains(child))
        m_mdi->addSubWindow(child);
    child->setProperty(TabCaptionProperty, tabCaption);
    // The MDI area names a tab after its window's title; keep ours instead.
    connect(child, &QWidget::windowTitleChanged, this, [this, child] {
        // Reads the property again rather than capturing the text passed to addChild, because
        // setTabCaption may have changed the caption since.
        setTabCaption(child, child->property(TabCaptionProperty).toString());
    });
    child->show();
    // The property alone changes nothing on screen. This call writes the text to the tab.
    setTabCaption(child, tabCaption);
}

// The caption is remembered on the window even if no tab for it can be found at the moment, so the
// next title change can still apply it.
void TForm8::setTabCaption(TChild_Form *child, const QString &caption)
{
    if (!child)
        return;
    child->setProperty(TabCaptionProperty, caption);
    const int i = TabIndexOf(child);
    if (m_tabBar && i >= 0 && i < m_tabBar->count())
        m_tabBar->setTabText(i, caption);
}

QString TForm8::tabCaption(TChild_Form *child) const
{
    const int i = TabIndexOf(child);
    if (m_tabBar && i >= 0 && i < m_tabBar->count())
        return m_tabBar->tabText(i);
    return {};
}

// The position in creation order is taken as the tab index, and childAtTab does the reverse, so
// both must use the same order. Returns -1 for null and for windows not in the area.
int TForm8::TabIndexOf(const TChild_Form *child) const
{
    if (!child)
        return -1;
    const auto list = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < list.size(); ++i)
        if (list[i] == child)
            return i;
    return -1;
}

// Accepts what QTabBar::tabAt returns, including -1 for a spot beside the tabs, and answers with
// null then. A window of another class gives null as well.
TChild_Form *TForm8::childAtTab(int index) const
{
    const auto list = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (index < 0 || index >= list.size())
        return nullptr;
    return qobject_cast<TChild_Form *>(list[index]);
}

TChild_Form *TForm8::activeChild() const
{
    return qobject_cast<TChild_Form *>(m_mdi->activeSubWindow());
}

// Lists the active document first and the others from most to least recently used. If A, B and C
// were activated in that order, the result is C, B, A. compile(), closeEvent and
// ChildIndexByHandle depend on this order.
QList<TChild_Form *> TForm8::childForms() const
{
    QList<TChild_Form *> out;
    TChild_Form *active = activeChild();
    if (active)
        out << active;
    const auto list = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    // The activation history ends with the latest window, hence the walk from the back. The active
    // one is already in the list and is skipped.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        auto *c = qobject_cast<TChild_Form *>(*it);
        if (c && c != active)
            out << c;
    }
    return out;
}

// Compares the pointer with the windows in the area and never reads through it, so any object may
// be passed. Null means that the sender is not one of our documents.
TChild_Form *TForm8::childBySender(QObject *sender) const
{
    if (!sender)
        return nullptr;
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        if (w == sender)
            return qobject_cast<TChild_Form *>(w);
    return nullptr;
}

// The index refers to childForms, not to the tabs: the active document has 0, and the numbers
// shift whenever another one is activated.
int TForm8::ChildIndexByHandle(QObject *sender) const
{
    if (!sender)
        return -1;
    const auto list = childForms();
    for (int i = 0; i < list.size(); ++i)
        if (list[i] == sender)
            return i;
    return -1;
}

void TForm8::BringChildToFront(TChild_Form *child)
{
    if (!child)
        return;
    if (child->isMinimized())
        child->showNormal();
    m_mdi->setActiveSubWindow(child);
    child->raise();
}

// Null covers both a type that was never set and a window that has since been destroyed.
TChild_Form *TForm8::singleInstance(int childType) const
{
    auto it = m_singleInstances.find(childType);
    return it == m_singleInstances.end() ? nullptr : it->second.data();
}

void TForm8::setSingleInstance(int childType, TChild_Form *child)
{
    m_singleInstances[childType] = child;
    // The viewer items depend on whether a viewer is open, so they are worked out again.
    refreshRegistryItems();
}

// ---------------------------------------------------------------------------
// Dock panel

void TForm8::setDockTabWidget(DockTab tab, QWidget *widget)
{
    QWidget *page = tab == DockTab::DocList ? tab_doclist : tab_history;
    auto *l = static_cast<QVBoxLayout *>(page->layout());
    // Empties the page. A previous widget is only hidden and remains a child of the page, because
    // deleting a layout item does not delete its widget.
    while (QLayoutItem *item = l->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->hide();
        delete item;
    }
    if (widget) {
        widget->setParent(page);
        // A form made as a window of its own would otherwise stay one. Changing the parent or the
        // flags hides a widget, so show() has to come last.
        widget->setWindowFlags(Qt::Widget);
        l->addWidget(widget);
        widget->show();
    }
    // Filling DocList also brings that tab to the front, whereas filling History leaves the
    // current tab alone.
    if (tab == DockTab::DocList)
        PageControl_trees->setCurrentWidget(tab_doclist);
}

QWidget *TForm8::dockTabWidget(DockTab tab) const
{
    QWidget *page = tab == DockTab::DocList ? tab_doclist : tab_history;
    QLayoutItem *item = page->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

void TForm8::setDockPanelVisible(bool visible)
{
    Panel_dock_list->setVisible(visible);
    if (QAction *a = menuItem(QStringLiteral("DocumentList1"))) {
        // Without the blocker, the toggled signal of this item would call this method a second
        // time.
        QSignalBlocker block(a);
        a->setChecked(visible);
    }
    updateDockGlobals();
}

// Publishes the layout figures as globals. A hidden panel counts as width 0. ChildAreaTop is the
// lower edge of the tab bar in window coordinates: a bar at y 22 with height 26 gives 48.
void TForm8::updateDockGlobals()
{
    DockPanelWidth = Panel_dock_list->isVisible() ? Panel_dock_list->width() : 0;
    if (m_tabBar)
        ChildAreaTop = m_tabBar->mapTo(this, QPoint(0, 0)).y() + m_tabBar->height();
}

// ---------------------------------------------------------------------------
// Menus and commands

void TForm8::applyMenuGroup(QMenu *m, const TCommandSet &set)
{
    if (!m)
        return;
    const QString name = m->objectName();
    // Menus not named in this chain keep their items unchanged.
    if (name == QLatin1String("Edit1")) {
        // Relies on the codes from ccUndo to ccGoTo being consecutive. Codes without an item are
        // skipped.
        for (int tag = ccUndo; tag <= ccGoTo; ++tag)
            if (QAction *a = menuItemByTag(tag))
                a->setEnabled(set.test(size_t(tag)));
    } else if (name == QLatin1String("Settings1")) {
        menuItem(QStringLiteral("GlobalSettings1"))->setEnabled(true);
        // Here and below, buildMenus must have registered items under these same codes, because
        // the result is used directly.
        menuItemByTag(ccModuleSettings)->setEnabled(set.test(ccModuleSettings));
    } else if (name == QLatin1String("Tools1")) {
        menuItemByTag(ccCompile)->setEnabled(set.test(ccCompile));
        menuItemByTag(ccCompile2)->setEnabled(set.test(ccCompile2));
        menuItem(QStringLiteral("ShowTemplates1"))->setEnabled(set.test(ccShowTemplates));
    } else if (name == QLatin1String("Windows1")) {
        menuItemByTag(ccAnchorBookmark)->setEnabled(set.test(ccAnchorBookmark));
    }
}

// Works in two steps, first the menu titles and then the items inside four of the menus. For
// Tools1 the bit is -1, which keeps its title enabled whatever the set says, so its items are
// switched one by one.
void TForm8::applyCommandSet(const TCommandSet &set)
{
    const struct {
        const char *menu;
        int bit;
    } groups[] = {{"File1", ccFileMenu},         {"Edit1", ccEditMenu},       {"Format1", ccFormatMenu},
                  {"Settings1", ccSettingsMenu}, {"Tools1", -1},              {"Windows1", ccWindowsMenu},
                  {"Help1", ccHelp}};
    for (const auto &g : groups) {
        QMenu *m = menu(QString::fromLatin1(g.menu));
        m->menuAction()->setEnabled(g.bit < 0 || set.test(size_t(g.bit)));
    }
    for (const char *m : {"Edit1", "Settings1", "Tools1", "Windows1"})
        applyMenuGroup(menu(QString::fromLatin1(m)), set);
}

// Makes the window's menus match the active document: command states, two captions, the Format
// items, the templates window and the current tab. It also closes encrypted documents in the
// background. With no active document everything stays as it is.
void TForm8::UpdateMenus(QObject *childHandle)
{
    // A window reporting its activation is the active one, even while the
    // MDI area is still switching to it.
    TChild_Form *active = activeChild();
    if (TChild_Form *s = childBySender(childHandle); s && (s->windowState() & Qt::WindowActive))
        active = s;
    if (!active)
        return;
    TCommandSet set;
    active->GetCommands(set);

    // Only the active window may keep an encrypted document open.
    const auto children = childForms();
    // Runs over a list taken beforehand, so windows that close along the way do not shift the
    // indexes. It goes backwards, from the least recently used window.
    for (int i = int(children.size()) - 1; i >= 0; --i) {
        TChild_Form *c = children[i];
        if (c && c != active && c->Encrypted)
            sendChildCommand(c, ccClose, 0, this);
    }

    applyCommandSet(set);
    menuItem(QStringLiteral("Language1"))->setText(active->LanguageCaption);
    menuItem(QStringLiteral("ModuleSettings1"))->setText(active->SettingsCaption);

    // The active window's own Format items replace the previous window's.
    QMenu *format = menu(QStringLiteral("Format1"));
    // removeAction only takes the items off the menu and does not delete them. This must happen
    // before the list is overwritten, or the old items could no longer be found.
    for (QAction *a : m_mergedFormatItems)
        format->removeAction(a);
    m_mergedFormatItems = active->FormatMenuItems();
    format->addActions(m_mergedFormatItems);

    // The window is wanted only for a code editor, or an acquisition window of kind 63, and only
    // while Show Templates is checked. In every other case the hook is told false.
    if (!AppClosing && m_showTemplatesWindow) {
        const bool templatesChild = active->ChildType == ctCodeEditor
            || (active->ChildType == ctAcquisition && active->Kind == 63);
        m_showTemplatesWindow(templatesChild && menuItem(QStringLiteral("ShowTemplates1"))->isChecked());
    }

    auto *target = childBySender(childHandle);
    // Selects a tab only for the window that is both sender and active. A refresh reported by a
    // background document therefore does not pull its tab forward.
    if (target && target == active && m_tabBar) {
        const int i = TabIndexOf(target);
        if (i >= 0 && i < m_tabBar->count() && m_tabBar->currentIndex() != i)
            m_tabBar->setCurrentIndex(i);
    }
}

// Default route of most menu items. For a save it also starts the indicator, before the command
// goes out.
void TForm8::forwardCommand(int tag)
{
    TChild_Form *c = activeChild();
    if (!c)
        return;
    if (tag == ccSave)
        startSaveIndicator();
    sendChildCommand(c, tag, 0, nullptr);
}

// Purely timed: the busy picture stays for the interval of Timer_saving and says nothing about the
// result. Saving again meanwhile restarts the interval.
void TForm8::startSaveIndicator()
{
    Image2->hide();
    Image1->show();
    Timer_saving->start();
}

// Reached by clicking the save picture. It does not pass through runMenuItem, so a handler
// installed for Save1 is not consulted here.
void TForm8::saveActiveChildNow()
{
    TChild_Form *c = activeChild();
    if (!c)
        return;
    startSaveIndicator();
    postChildCommand(c, ccSave, 0, this);
}

// Takes the full tag, 101 or 102. With F9 in a code editor of kind 27, the route is RunOnActive
// and the hook is called with that window and 1.
void TForm8::compile(int tag)
{
    TChild_Form *c = activeChild();
    if (!c)
        return;
    switch (compileRouteFor(c->ChildType, c->Kind)) {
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
        TChild_Form *mainSource = nullptr;
        // childForms puts recent windows first, so if several main files of kind 3 are open, the
        // one used last is taken.
        for (TChild_Form *w : childForms())
            if (w->IsMainFile && w->Kind == 3) {
                mainSource = w;
                break;
            }
        if (!mainSource || !m_compileAndRun)
            break;
        // No autosave may run into the compile.
        const bool autosave = Timer_save_modifications->isActive();
        Timer_save_modifications->stop();
        m_compileAndRun(mainSource, tag - 100);
        // Restarted only if it was running before. The wait then begins anew with a full interval.
        if (autosave)
            Timer_save_modifications->start();
        break;
    }
    case CompileRoute::Nothing:
        break;
    }
}

void TForm8::showTemplates()
{
    TChild_Form *c = activeChild();
    if (!c || !m_hasTemplates)
        return;
    if (!(c->ChildType == ctCodeEditor || (c->ChildType == ctAcquisition && c->Kind == 63)))
        return;
    QString language;
    QAction *item = menuItem(QStringLiteral("ShowTemplates1"));
    // The hook answers whether templates exist and also fills in the language name, which the
    // message below needs.
    if (m_hasTemplates(c, language)) {
        // The item toggled its own check when it was triggered.
        if (m_showTemplatesWindow)
            m_showTemplatesWindow(item->isChecked());
    } else {
        // Takes back the check the click has just set, since no templates window will appear.
        item->setChecked(false);
        DialogService::showMessage(QStringLiteral("No templates yet defined for ") + language
                                       + QStringLiteral("\r\n")
                                       + QStringLiteral("RightClick on editor | Editor Preferences | Templates | ..."),
                                   this);
    }
}

// Opens the viewer if none is registered, and otherwise closes it. The item's own check state is
// not consulted but set afterwards to match what really happened.
void TForm8::toggleGeneralViewer()
{
    // The viewer has an item in Tools and another in Windows. Both are set together, with signals
    // blocked, as clicking one flips only that one.
    auto setChecked = [this](bool on) {
        for (const char *n : {"GeneralViewer1", "GeneralViewer2"})
            if (QAction *a = menuItem(QString::fromLatin1(n))) {
                QSignalBlocker block(a);
                a->setChecked(on);
            }
    };
    if (TChild_Form *viewer = singleInstance(ctGeneralViewer)) {
        viewer->close();
        setChecked(false);
        return;
    }
    TChild_Form *viewer = ChildFactoryRegistry::createExact(GeneralViewerKind, m_mdi);
    if (!viewer) {
        // Qt has already checked the clicked item, so a viewer that could not be created must
        // clear it again.
        setChecked(false);
        return;
    }
    setChecked(true);
    setSingleInstance(ctGeneralViewer, viewer);
    addChild(viewer, QStringLiteral("Viewer"));
    viewer->OpenFile(QString());
}

// Created on first use, taking over an already existing Form_global_preferences instead of making
// a second one. The limit of 20 is set on that first call.
TForm_global_preferences *TForm8::globalPreferences()
{
    if (!m_globalPrefs) {
        m_globalPrefs = Form_global_preferences ? Form_global_preferences.data()
                                                : new TForm_global_preferences(m_iniFileName, this);
        m_globalPrefs->Spin_shortcut_Nbutton->setMaximum(20);
    }
    return m_globalPrefs;
}

void TForm8::showGlobalSettings()
{
    TForm_global_preferences *prefs = globalPreferences();
    if (prefs->exec() == QDialog::Accepted)
        emit globalSettingsAccepted();
    // Tested whether the dialog was accepted or not. close() still asks the documents, so the
    // window may stay open.
    if (prefs->UpdateNow)
        close();
}

void TForm8::showHelpPage()
{
    const QString page = GlobalDocumentationPage();
    if (QFileInfo::exists(page))
        QDesktopServices::openUrl(QUrl::fromLocalFile(page));
    else
        DialogService::showMessage(QStringLiteral("Helpfile not found:\r") + page, this);
}

void TForm8::showAbout()
{
    TAboutBox box(this);
    box.exec();
    // The preferences form may not exist yet, hence the null test before its flag is read.
    if (Form_global_preferences && Form_global_preferences->UpdateNow)
        close();
}

// Several handlers may share a code. childCommand calls them in the order they were added, and an
// empty one is dropped here.
void TForm8::addCommandHandler(int code, CommandHandler handler)
{
    if (handler)
        m_commandHandlers[code].push_back(std::move(handler));
}

// The query returns false to keep the program open. It runs only after every document has agreed
// to close.
void TForm8::addCloseQuery(std::function<bool()> query)
{
    if (query)
        m_closeQueries.push_back(std::move(query));
}

void TForm8::setCompileAndRun(std::function<void(TChild_Form *, int)> compile)
{
    m_compileAndRun = std::move(compile);
}

// Either hook may be empty. Without the first, showTemplates does nothing, and without the second
// the templates window is never switched.
void TForm8::setTemplatesHooks(std::function<bool(TChild_Form *, QString &)> hasTemplates,
                               std::function<void(bool)> showWindow)
{
    m_hasTemplates = std::move(hasTemplates);
    m_showTemplatesWindow = std::move(showWindow);
}

// Forgets a closing window as a single instance and clears the viewer checks. The entry has to go
// before refreshRegistryItems runs, which would otherwise still count the viewer as open.
void TForm8::childClosing(TChild_Form *child)
{
    if (!child)
        return;
    for (auto it = m_singleInstances.begin(); it != m_singleInstances.end();) {
        // Also drops entries whose window has already been destroyed. erase returns the next
        // position, so the iterator moves on only in the other branch.
        if (it->second == child || !it->second)
            it = m_singleInstances.erase(it);
        else
            ++it;
    }
    if (child->ChildType == ctGeneralViewer) {
        for (const char *n : {"GeneralViewer1", "GeneralViewer2"})
            if (QAction *a = menuItem(QString::fromLatin1(n))) {
                QSignalBlocker block(a);
                a->setChecked(false);
            }
    }
    refreshRegistryItems();
}

// Entry point for messages sent to the main window. It goes from checking the sender, through the
// built-in reaction, to the registered handlers, so handlers see menus and bookkeeping already
// updated.
void TForm8::childCommand(const ChildMessage &m)
{
    if (m.msg != WM_CHILDCOMMAND)
        return;
    TChild_Form *sender = childBySender(m.sender.data());
    // Requests count only from this window's own document windows; the tree,
    // audio, drop and main-page codes come from anyone.
    if (!acceptRequest(m.code, sender != nullptr))
        return;
    // Stored before any handler runs, so handlers for tree commands can read the index of the node
    // concerned.
    if (isTreeCommand(m.code))
        LastTreeNodeIndex = m.arg;

    switch (m.code) {
    case ccChildActivated:
        UpdateMenus(sender);
        break;
    // Every open document of the sender's type and kind reloads its settings, the sender included.
    // The sender is read directly here, which relies on acceptRequest having refused this code
    // when there is none.
    case ccSettingsChanged: {
        const auto children = childForms();
        for (int i = int(children.size()) - 1; i >= 0; --i) {
            TChild_Form *c = children[i];
            if (c->ChildType == sender->ChildType && c->Kind == sender->Kind)
                sendChildCommand(c, ccReloadSettings, 0, this);
        }
        // Comes after the reloads, so the menus are built from the new settings.
        UpdateMenus(sender);
        break;
    }
    case ccRefreshMenus:
        UpdateMenus(sender);
        if (m_tabBar)
            m_tabBar->update();
        break;
    case ccChildClosing:
        childClosing(sender);
        break;
    default:
        break;
    }

    // Runs for built-in codes too, so a handler adds to the reaction above and does not replace
    // it.
    auto it = m_commandHandlers.find(m.code);
    if (it != m_commandHandlers.end()) {
        const auto handlers = it->second; // a handler may add handlers
        for (const CommandHandler &h : handlers)
            h(m, sender);
    }
}

// ---------------------------------------------------------------------------
// Events

bool TForm8::eventFilter(QObject *watched, QEvent *event)
{
    // Right clicks on the tab bar and clicks on the save picture are used up here. The panel's
    // resize is only observed and goes on to the base class.
    if (watched == m_tabBar && event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::RightButton) {
            // A right click on a tab closes its window.
            TChild_Form *c = childAtTab(m_tabBar->tabAt(e->position().toPoint()));
            if (c) {
                // The viewer is closed directly, while other documents receive the close command
                // and handle it themselves.
                if (c->ChildType == ctGeneralViewer)
                    c->close();
                else
                    sendChildCommand(c, ccClose, 0, this);
            }
            // Swallowed even when no tab was hit, so the tab bar never sees a right press.
            return true;
        }
    } else if (watched == Image2 && event->type() == QEvent::MouseButtonRelease) {
        saveActiveChildNow();
        return true;
    } else if (watched == Panel_dock_list && event->type() == QEvent::Resize) {
        updateDockGlobals();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Without a handler, minimizing keeps its normal behaviour, since changeEvent steps in only when
// one is set.
void TForm8::setMinimizeHandler(std::function<void()> hideIntoDropTool)
{
    m_minimizeHandler = std::move(hideIntoDropTool);
}

void TForm8::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A shown main window counts as activated even where no window manager
    // hands out the focus (a bare X server, offscreen).
    if (!m_firstActivationDone) {
        // Waits for the event loop to come round. By then changeEvent may have announced the
        // activation or the window may be hidden again, so both are tested once more. The shared
        // flag keeps firstActivated to a single emission.
        QTimer::singleShot(0, this, [this] {
            if (!m_firstActivationDone && isVisible()) {
                m_firstActivationDone = true;
                emit firstActivated();
            }
        });
    }
    // Set by changeEvent when the window was hidden instead of minimized. The focus returns to
    // that widget once, and then the pointer is cleared.
    if (m_rememberedFocus) {
        m_rememberedFocus->setFocus();
        m_rememberedFocus = nullptr;
        QApplication::beep();
    }
}

void TForm8::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && m_minimizeHandler) {
        // Not a task-bar button: the window hides and the drop tool shows.
        m_rememberedFocus = QApplication::focusWidget();
        // Deferred so that the state change in progress can finish first. The minimized flag is
        // cleared before hiding, so the next show brings up a normal window. The handler is tested
        // again because it may have been removed meanwhile.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
            if (m_minimizeHandler)
                m_minimizeHandler();
        });
    }
    // The usual way to the first activation. showEvent covers the case where this event never
    // arrives.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_firstActivationDone) {
        m_firstActivationDone = true;
        emit firstActivated();
    }
    QMainWindow::changeEvent(event);
}

// Asks the active document first, then the others by recent use, and finally the extra queries in
// the order they were added. The first refusal ignores the event and ends the questions, so later
// ones are not asked.
void TForm8::closeEvent(QCloseEvent *event)
{
    // Every window's close query runs first; one refusal keeps all open.
    for (TChild_Form *c : childForms()) {
        if (!c->CloseQuery()) {
            event->ignore();
            return;
        }
    }
    for (const auto &query : m_closeQueries) {
        if (query && !query()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}
