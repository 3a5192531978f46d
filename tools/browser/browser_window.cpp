/*
 * Runs a tabbed web browser as a child window, with a favourites tree on the left and one web view
 * per tab. Tabs are known by a record number, which indexes parallel arrays of views, tree entries
 * and requested addresses. Opening an address first looks for a tab that already shows it;
 * otherwise newTab takes a record, builds and wires the view, and the caller then loads the page
 * and links a tree entry. Signals from the view keep caption, entry and buttons up to date.
 * closeRecord undoes all this in a fixed order, and closing the last tab closes the window.
 */
#include "tools/browser/browser_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/print/page_setup_dialog.h"
#include "editor/print/print_services.h"
#include "platform/close_writers.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/web_view.h"
#include "shell/child/child_factory.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window.h"
#include "shell/data/item_kinds.h"
#include "tools/browser/browser_preferences.h"

namespace zorvo {

using namespace BrowserRules;

namespace {

const char kBrowserSection[] = "webbrowser";
// Dynamic property on each view that holds its record number, so a signal handler can get from the
// view back to its record through recordOf.
const char kRecordProperty[] = "browserRecord";

// Tabs filled with their record's colour, the active one underlined, the
// caption centred.
class BrowserTabBar : public QTabBar
{
public:
    BrowserTabBar(WebBrowserWindow *browser, QWidget *parent) : QTabBar(parent), m_browser(browser) {}

protected:
    // Paints the tabs entirely by itself; the base class is not called. The record comes from the
    // tab's data and not from its position, because the tabs are movable and position and record
    // soon differ.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int i = 0; i < count(); ++i) {
            const QRect r = tabRect(i);
            const int record = tabData(i).toInt();
            // The button-face colour is a preset: recordColor leaves it untouched when the record
            // is not in use.
            BgrColor fill = clBtnFace;
            m_browser->recordColor(record, fill);
            fill = tabFill(m_browser->locationUrl(record), fill, m_browser->fileTabColor, m_browser->httpsTabColor);
            p.fillRect(r.adjusted(1, 1, -1, 0), bgrToQColor(fill, &palette()));
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(r.adjusted(1, 1, -2, -1));
            QFont f = font();
            f.setUnderline(i == currentIndex());
            p.setFont(f);
            p.setPen(tabTextIsBlack(fill, &palette()) ? Qt::black : Qt::white);
            const QFontMetrics fm(f);
            const QString text = tabText(i);
            // Offsets that centre the caption inside the tab. A tab 120 wide with an 80 wide
            // caption gives 60 - 40 = 20, so 20 pixels stay free on both sides.
            const int x = r.width() / 2 - fm.horizontalAdvance(text) / 2;
            const int y = r.height() / 2 - fm.height() / 2;
            p.drawText(QRect(r.left() + x, r.top() + y, fm.horizontalAdvance(text) + 1, fm.height()), text);
        }
    }
    // The hint must leave room for the whole caption, since paintEvent draws it unshortened: at
    // least the text width plus 16, which is 8 pixels on each side once centred.
    QSize tabSizeHint(int index) const override
    {
        QSize s = QTabBar::tabSizeHint(index);
        s.setWidth(std::max(s.width(), fontMetrics().horizontalAdvance(tabText(index)) + 16));
        return s;
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::MiddleButton) {
            m_browser->closeActiveTab();
            return;
        }
        QTabBar::mouseReleaseEvent(e);
    }

private:
    WebBrowserWindow *m_browser;
};

// Exists to reach QTabWidget::setTabBar, which is protected. Qt wants the bar replaced before the
// first page is added, so the constructor is the place for it.
class BrowserTabs : public QTabWidget
{
public:
    BrowserTabs(WebBrowserWindow *browser, QWidget *parent) : QTabWidget(parent)
    {
        setTabBar(new BrowserTabBar(browser, this));
    }
};

} // namespace

// ---------------------------------------------------------------------------

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    // A step of 30 degrees every 80 ms makes a full turn in 12 ticks, a little under one second.
    // The modulo keeps the angle between 0 and 330.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    setFixedSize(20, 20);
}

// Repaints at once instead of waiting for the first tick. The angle is not reset, so the arc goes
// on from where it last stopped.
void BusyIndicator::start()
{
    m_timer->start();
    update();
}

// The extra update is needed because no further tick will come to wipe the arc that was drawn
// last.
void BusyIndicator::stop()
{
    m_timer->stop();
    update();
}

// The timer is the one source of the busy state. Saving, printing, preview and page setup ask here
// and do nothing while a page loads.
bool BusyIndicator::running() const
{
    return m_timer->isActive();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(palette().color(QPalette::Mid), 2));
    p.drawEllipse(r);
    if (!running())
        return;
    p.setPen(QPen(QColor(0, 90, 200), 3));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign turns the
    // arc clockwise: at m_angle 30 it starts at -480 and spans 1600, which is 100 degrees.
    p.drawArc(r, -m_angle * 16, 100 * 16);
}

// ---------------------------------------------------------------------------

WebBrowserWindow::WebBrowserWindow(const QString &settingsFile, QWidget *parent)
    : ChildWindow(parent),
      m_settingsFile(settingsFile),
      m_cycle([](const QString &name, BgrColor &c) { return BrowserPreferencesDialog::instance()->preferences().lookup(name, c); })
{
    // Written as the window goes, or by the program's close while it still
    // holds the settings file; never after that close.
    CloseWriters::add(this, [this] {
        // Without a settings file nothing is stored, and the constructor then starts with the
        // default panel width.
        if (m_settingsFile.isEmpty())
            return;
        IniFile ini(m_settingsFile);
        const QList<int> sizes = m_splitter->sizes();
        // A shown panel is measured by the splitter. When the panel or the whole window is hidden
        // the splitter's figure is not used, and the panel's own last width is stored instead, so
        // hiding the tree does not save a width of 0.
        const int width = m_panel1->isVisible() && !sizes.isEmpty() && sizes[0] > 0 ? sizes[0] : m_panel1->width();
        ini.writeInteger(QString::fromLatin1(kBrowserSection), QStringLiteral("Panel1"), width);
        ini.updateFile();
    });
    setObjectName(QStringLiteral("Tform_webbrowser_main"));
    childType = ctWebBrowser;
    // The same list stands in getCommands, which assigns it again; change both together.
    Commands = makeCommandSet({1, 2, 4, 6, 7, 12, 14, 15, 16, 18, 34, 39, 40, 91, 92});
    languageCaption = QStringLiteral("Webbrowser");
    settingsCaption = QStringLiteral("Webbrowser Settings");
    helpFile = kindHelpPage(ItemKind::WebBrowser);
    firstActivation = true;
    // Makes the first openFile call reopen the entries kept under "Open URLs".
    firstOpenPending = true;

    BrowserPreferencesDialog *prefs = BrowserPreferencesDialog::instance();
    connect(prefs, &BrowserPreferencesDialog::colorsChanged, this, [this] { takeColors(); });
    // Runs before the tab widget is built, which is why takeColors tests m_pages first.
    takeColors();

    int panelWidth = 145;
    if (!m_settingsFile.isEmpty()) {
        IniFile ini(m_settingsFile);
        panelWidth = ini.readInteger(QString::fromLatin1(kBrowserSection), QStringLiteral("Panel1"), 145);
    }
    setWindowTitle(QStringLiteral("Zorvo webbrowser  V2.6"));

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("panel_main"));

    // The tool row.
    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(2, 2, 2, 2);
    tools->setSpacing(2);
    // Builds one flat button and appends it to the row, so the order of the calls below is the
    // order on screen. SP_CustomBase serves as the mark for "no icon" and makes the button show
    // its text instead.
    auto button = [&](const char *name, const QString &hint, const QString &text, QStyle::StandardPixmap icon, auto slot) {
        auto *b = new QToolButton(body);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        if (icon != QStyle::SP_CustomBase)
            b->setIcon(style()->standardIcon(icon));
        else
            b->setText(text);
        connect(b, &QToolButton::clicked, this, slot);
        tools->addWidget(b);
        return b;
    };
    button("shrinkFontButton", QStringLiteral("Decrease FontSize"), QStringLiteral("A-"), QStyle::SP_CustomBase,
           [this] { changeFontStep(-1); });
    button("increaseFontButton", QStringLiteral("Increase FontSize"), QStringLiteral("A+"), QStyle::SP_CustomBase,
           [this] { changeFontStep(1); });
    button("saveTabSetButton", QStringLiteral("Save TabSet"), QString(), QStyle::SP_DialogSaveButton, [this] { saveTabSet(); });
    button("preferencesButton", QStringLiteral("Preferences"), QString(), QStyle::SP_FileDialogDetailedView,
           [this] { showPreferences(); });
    button("showHideTreeListButton", QStringLiteral("Open/Close TreeList"), QString(), QStyle::SP_FileDialogListView,
           [this] { toggleTreeList(); });
    button("openAllLinksButton", QStringLiteral("Open All Links"), QString(), QStyle::SP_FileDialogNewFolder,
           [this] { openAllLinks(); });
    m_back = button("backwardButton", QStringLiteral("Back"), QString(), QStyle::SP_ArrowBack, [this] {
        if (WebView *v = activeBrowser())
            v->back();
    });
    m_forward = button("forwardButton", QStringLiteral("Forward"), QString(), QStyle::SP_ArrowForward, [this] {
        if (WebView *v = activeBrowser())
            v->forward();
    });
    // Both stay off until a view reports its history through updateButtons or a tab change
    // restores the stored state.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    button("reloadButton", QStringLiteral("Reload"), QString(), QStyle::SP_BrowserReload, [this] {
        if (WebView *v = activeBrowser())
            v->reload();
    });
    button("closeTabButton", QStringLiteral("Close Active Tab"), QString(), QStyle::SP_DialogCloseButton,
           [this] { closeActiveTab(); });
    m_address = new QLineEdit(body);
    m_address->setObjectName(QStringLiteral("edit_address"));
    connect(m_address, &QLineEdit::returnPressed, this, [this] { openAddress(m_address->text()); });
    tools->addWidget(m_address, 1);
    auto *choose = new QToolButton(body);
    choose->setObjectName(QStringLiteral("openFileButton"));
    choose->setToolTip(QStringLiteral("Choose File"));
    choose->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    choose->setAutoRaise(true);
    connect(choose, &QToolButton::clicked, this, [this] { chooseFile(); });
    tools->addWidget(choose);
    m_busy = new BusyIndicator(body);
    m_busy->setObjectName(QStringLiteral("Animation"));
    tools->addWidget(m_busy);

    // Favourites on the left, the tabs on the right.
    m_panel1 = new QWidget(body);
    m_panel1->setObjectName(QStringLiteral("favouritesPanel"));
    auto *panelLayout = new QVBoxLayout(m_panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_pages = new BrowserTabs(this, body);
    m_pages->setObjectName(QStringLiteral("pages"));
    // Moving tabs means a tab index must not be kept as a tab's identity; use the record number or
    // look the view up with indexOf.
    m_pages->tabBar()->setMovable(true);
    m_pages->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pages->tabBar()->setExpanding(false);
    connect(m_pages->tabBar(), &QWidget::customContextMenuRequested, this, &WebBrowserWindow::showTabMenu);
    // Connected after the Back and Forward buttons exist, because onPageChanged sets them, and
    // already the first added tab triggers it.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { onPageChanged(); });
    m_splitter = new QSplitter(Qt::Horizontal, body);
    m_splitter->addWidget(m_panel1);
    auto *right = new QWidget(body);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(m_pages, 1);
    // Ctrl+F in a page: a small find bar.
    m_findBar = new QWidget(right);
    auto *findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(2, 2, 2, 2);
    findLayout->addWidget(new QLabel(QStringLiteral("Find:"), m_findBar));
    m_findEdit = new QLineEdit(m_findBar);
    m_findEdit->setObjectName(QStringLiteral("findEdit"));
    findLayout->addWidget(m_findEdit, 1);
    auto *closeFind = new QToolButton(m_findBar);
    closeFind->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    closeFind->setAutoRaise(true);
    findLayout->addWidget(closeFind);
    // Searches again at each change of the text, while Return below sends the same text once more.
    // Both act on the tab that is active at that moment.
    connect(m_findEdit, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (WebView *v = activeBrowser())
            v->findText(t);
    });
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] {
        if (WebView *v = activeBrowser())
            v->findText(m_findEdit->text());
    });
    connect(closeFind, &QToolButton::clicked, this, [this] {
        if (WebView *v = activeBrowser())
            v->findText(QString());
        m_findBar->hide();
    });
    m_findBar->hide();
    rightLayout->addWidget(m_findBar);
    m_splitter->addWidget(right);
    // The stretch goes to the right side, so widening the window enlarges the pages and leaves the
    // favourites panel at its width.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({panelWidth, 600});

    auto *status = new QStatusBar(body);
    status->setObjectName(QStringLiteral("statusbar"));
    status->setSizeGripEnabled(false);
    m_progress = new QProgressBar(status);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFixedWidth(148);
    m_progress->setTextVisible(false);
    m_statusText = new QLabel(status);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setMinimumWidth(250);
    status->addWidget(m_progress);
    status->addWidget(m_statusText, 1);

    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(tools);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(status);
    setWidget(body);

    auto *findKey = new QAction(this);
    findKey->setShortcut(QKeySequence::Find);
    // Limits the shortcut to focus inside this window's body. With a wider context, two open
    // browser windows would both claim Ctrl+F and Qt would treat the key as ambiguous.
    findKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(findKey, &QAction::triggered, this, [this] { showFindBar(); });
    body->addAction(findKey);

    m_tabMenu = new QMenu(this);
    m_tabMenu->setObjectName(QStringLiteral("Popup_tabs"));
    // True spares the tabs that share the active tab's colour; false spares the active tab alone.
    m_tabMenu->addAction(QStringLiteral("Close all other colors"), this, [this] { closeAllOtherTabs(true); });
    m_tabMenu->addAction(QStringLiteral("Close all other tabs"), this, [this] { closeAllOtherTabs(false); });
    resize(900, 600);
}

WebBrowserWindow::~WebBrowserWindow()
{
    // Set first, so that a tab closed during destruction does not schedule another close(). The
    // settings are written next, while the splitter and the panel they are measured from still
    // exist.
    m_closing = true;
    CloseWriters::writeNow(this);
    // The favourites window saves its file as it goes.
    delete m_favourites;
    // The favourites window is deleted here, and not left to Qt's cleanup of child widgets,
    // because it holds a pointer to this window, whose members are gone by the time that cleanup
    // runs. Code that tests m_favourites then finds null.
    m_favourites = nullptr;
}

// Copies the preference colours into the fields the tab bar reads while painting, so a repaint is
// enough to show a change. It runs at construction, when the preferences report new colours, and
// after the preferences dialog.
void WebBrowserWindow::takeColors()
{
    const BrowserPreferences &p = BrowserPreferencesDialog::instance()->preferences();
    fileTabColor = p.fileTabColor();
    httpsTabColor = p.httpsTabColor();
    tabColor = p.parentTabColor();
    if (m_pages)
        m_pages->tabBar()->update();
    // This window's own tab in the main window shows the parent-tab colour.
    if (auto *main = qobject_cast<MainWindow *>(mainForm()))
        if (QTabBar *strip = main->tabStrip())
            strip->update();
}

// Creates the favourites window on first need and places it in the left panel. Repeated calls do
// nothing, so any method that is about to use m_favourites can call this first without a check of
// its own.
void WebBrowserWindow::ensureFavourites()
{
    if (m_favourites)
        return;
    m_favourites = new FavouritesWindow(this, m_settingsFile, m_panel1);
    m_panel1->layout()->addWidget(m_favourites);
}

void WebBrowserWindow::formActivate()
{
    if (firstActivation)
        ensureFavourites();
    ChildWindow::formActivate();
}

void WebBrowserWindow::getCommands(CommandSet &commands)
{
    Commands = makeCommandSet({1, 2, 4, 6, 7, 12, 14, 15, 16, 18, 34, 39, 40, 91, 92});
    commands = Commands;
}

QString WebBrowserWindow::tabsFullMessage()
{
    return QStringLiteral("All 101 tabs are in use.\rClose a tab before opening another one.");
}

QString WebBrowserWindow::engineMissingMessage(const QString &reason)
{
    return QStringLiteral("Web pages cannot be shown: the web engine could not be loaded.\r") + reason;
}

QString WebBrowserWindow::linksNotOpenedMessage(int count)
{
    return QStringLiteral("All 101 tabs are in use:\r%1 links were not opened.").arg(count);
}

// ---- tabs ----

int WebBrowserWindow::recordOf(QObject *view) const
{
    // A null view or one without the property gives -1, the value used throughout for "no record".
    const QVariant v = view ? view->property(kRecordProperty) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

// Checks the range before anything is indexed, and then that the record is taken. Null means there
// is no such tab, so callers can pass the -1 from recordOf straight in.
WebView *WebBrowserWindow::browserOf(int record) const
{
    return TabRecords::valid(record) && m_records.inUse(record) ? m_views[size_t(record)] : nullptr;
}

int WebBrowserWindow::activeRecord() const
{
    // With no tab left currentWidget is null, and the result is -1.
    return recordOf(m_pages->currentWidget());
}

WebView *WebBrowserWindow::activeBrowser() const
{
    return browserOf(activeRecord());
}

int WebBrowserWindow::tabCount() const
{
    return m_pages->count();
}

// The one notion of a tab's address: searching for open tabs, painting, saving tab sets and tree
// entries all go through it. It is empty for a record that is not in use.
QString WebBrowserWindow::locationUrl(int record) const
{
    WebView *v = browserOf(record);
    if (!v)
        return {};
    const QUrl u = v->url();
    // Until the page commits, the address asked for.
    return u.isEmpty() ? m_requested[size_t(record)] : u.toString();
}

// The stored node pointer can outlive its entry, since entries can leave the tree without the tab
// being told. The tree is asked whether it still holds the node; go through this method and never
// use m_nodes directly to reach an entry.
TreeNode *WebBrowserWindow::liveNode(int record) const
{
    TreeNode *n = TabRecords::valid(record) ? m_nodes[size_t(record)] : nullptr;
    if (!n || !m_favourites || !m_favourites->favourites().tree().contains(n))
        return nullptr;
    return n;
}

void WebBrowserWindow::updateEntryAddress(int record)
{
    // What the tab shows, not what was typed or asked for: the entry finds
    // its tab again by it, and the next start opens it.
    TreeNode *n = m_records.inUse(record) ? liveNode(record) : nullptr;
    const QString address = locationUrl(record);
    // Both the address and the title signal lead here, often with nothing new, so an unchanged
    // address is left alone. An empty address never overwrites a stored one.
    if (!n || address.isEmpty() || FavouritesTree::url(n) == address)
        return;
    FavouritesTree &fav = m_favourites->favourites();
    fav.setUrl(n, address);
    fav.setNodeIcon(n, address);
}

// On false the colour is left as it was, so callers preset the fallback they want before the call.
bool WebBrowserWindow::recordColor(int tag, BgrColor &color)
{
    if (!m_records.inUse(tag))
        return false;
    color = m_records[tag].color;
    return true;
}

// Builds an empty tab, makes it active and returns its record, or -1 on failure; loading a page is
// the caller's task. BgrColor(-1) asks for the next colour of the cycle. reportFull silences just
// the message about full tabs: a missing web engine is reported either way.
int WebBrowserWindow::newTab(BgrColor color, bool reportFull)
{
    const int i = m_records.allocate();
    if (i < 0) {
        if (reportFull)
            DialogService::showMessage(tabsFullMessage(), this);
        return -1;
    }
    WebView *view = WebView::create(m_pages, WebEngineModule::ErrorPages | WebEngineModule::NewWindowsAsked);
    if (!view) {
        // Gives the record back, otherwise each failed attempt would use up one of the limited
        // slots.
        m_records.release(i);
        DialogService::showMessage(engineMissingMessage(WebView::loadError()), this);
        return -1;
    }
    view->setProperty(kRecordProperty, i);
    // Pages that ask for a window get a new tab in their own colour, behind
    // the active one.
    view->setNewWindowHandler([this, view]() -> WebView * {
        // If the opener's record is no longer in use, this value stays and the new tab takes the
        // next colour of the cycle.
        BgrColor color = BgrColor(-1);
        recordColor(recordOf(view), color);
        // newTab makes its tab the active one, so the old index is restored afterwards. It still
        // points to the same page because addTab appends: with tab 2 of 5 active, the new tab
        // becomes index 5 and index 2 is unmoved.
        const int active = m_pages->currentIndex();
        const int record = newTab(color);
        m_pages->setCurrentIndex(active);
        return record >= 0 ? browserOf(record) : nullptr;
    });
    // The slots are filled before the view becomes a page, because addTab and setCurrentIndex can
    // run onPageChanged, which already reads this record. Clearing them also removes what an
    // earlier tab left under the same number.
    m_views[size_t(i)] = view;
    m_nodes[size_t(i)] = nullptr;
    m_requested[size_t(i)].clear();
    m_records[i].color = color == BgrColor(-1) ? nextTabColor() : color;

    connect(view, &WebView::loadStarted, this, [this] { m_busy->start(); });
    connect(view, &WebView::loadProgress, this, [this](int p) { m_progress->setValue(progressPercent(p, 100)); });
    connect(view, &WebView::loadFinished, this, [this, view](bool ok) {
        m_busy->stop();
        m_progress->setValue(0);
        const int r = recordOf(view);
        updateButtons(r);
        m_pages->tabBar()->update();
        emit pageLoaded(r, ok);
    });
    connect(view, &WebView::urlChanged, this, [this, view] {
        const int r = recordOf(view);
        updateButtons(r);
        updateEntryAddress(r);
        m_pages->tabBar()->update();
    });
    connect(view, &WebView::linkHovered, this, [this](const QString &url) { m_statusText->setText(url); });
    connect(view, &WebView::titleChanged, this, [this, view](const QString &title) {
        const int r = recordOf(view);
        if (!m_records.inUse(r))
            return;
        const QString caption = tabCaption(title);
        // Looked up for each title, since the user may have dragged the tab elsewhere in the
        // meantime.
        const int index = m_pages->indexOf(view);
        if (index >= 0)
            m_pages->setTabText(index, caption);
        ensureFavourites();
        TreeNode *n = liveNode(r);
        FavouritesTree &fav = m_favourites->favourites();
        // Tabs opened by a page itself have no entry yet and get one here, once their title is
        // known. The same happens when a tab's entry has been removed from the tree.
        if (!n) {
            n = fav.model().insertNode(fav.openUrlsRoot(), -1, caption);
            m_nodes[size_t(r)] = n;
        }
        fav.setCaption(n, caption);
        fav.setTag(n, r);
        updateEntryAddress(r);
    });

    const int index = m_pages->addTab(view, QString());
    // Tab data travels with the tab when it is dragged, so the painter finds the right record at
    // any position.
    m_pages->tabBar()->setTabData(index, i);
    m_pages->setCurrentIndex(index);
    return i;
}

void WebBrowserWindow::updateButtons(int record)
{
    WebView *v = browserOf(record);
    if (!v)
        return;
    // Kept in the record as well as shown, so that onPageChanged can restore the buttons on a tab
    // switch without asking the view.
    m_records[record].canGoBack = v->canGoBack();
    m_records[record].canGoForward = v->canGoForward();
    // The buttons follow the reporting tab.
    m_back->setEnabled(m_records[record].canGoBack);
    m_forward->setEnabled(m_records[record].canGoForward);
}

// Brings the buttons and the tree selection in line with the new active tab. After the last tab is
// removed there is no active record and nothing happens.
void WebBrowserWindow::onPageChanged()
{
    const int r = activeRecord();
    if (!m_records.inUse(r))
        return;
    m_back->setEnabled(m_records[r].canGoBack);
    m_forward->setEnabled(m_records[r].canGoForward);
    if (TreeNode *n = liveNode(r)) {
        // Raised just around the selection, to mark it as made by the program and not by the user.
        // Without it, following the active tab could be taken for a click on the entry.
        m_favourites->ignoreNextChange = true;
        m_favourites->selectNode(n);
        m_favourites->ignoreNextChange = false;
    }
    m_pages->tabBar()->update();
}

// Rewrites target to its normalized form, which the callers go on to use, and returns true when
// nothing is left to open. That is the case for the browser's own address, where no tab is
// switched, and for an address some tab already shows, which is then made active.
bool WebBrowserWindow::findOpenTab(QString &target)
{
    target = normalizeTarget(target);
    if (target == QLatin1String(kSelfAddress))
        return true;
    const QString address = comparisonAddress(target);
    // locationUrl gives the requested address until the page commits, so a tab that is still
    // loading can be found too, and a second request does not open it twice.
    for (int i = 0; i < kTabRecordCount; ++i)
        if (m_records.inUse(i) && locationUrl(i) == address) {
            m_pages->setCurrentWidget(m_views[size_t(i)]);
            return true;
        }
    return false;
}

void WebBrowserWindow::openFile(const QString &target)
{
    ensureFavourites();
    QString t = target;
    if (findOpenTab(t))
        return;
    // The first call that gets this far restores the last session from the entries under "Open
    // URLs". A target that findOpenTab settles returns earlier and leaves this pending for the
    // next call.
    if (firstOpenPending) {
        FavouritesTree &fav = m_favourites->favourites();
        TreeNode *root = fav.openUrlsRoot();
        setFileName(QString::fromLatin1(kSelfName));
        firstOpenPending = false;
        m_favourites->currentNode = root;
        if (root) {
            m_favourites->treeView()->setExpanded(fav.model().indexOf(root), true);
            for (int c = 0; c < root->childCount(); ++c) {
                TreeNode *child = root->child(c);
                const QString url = FavouritesTree::url(child);
                // Entries without an address have nothing to load and get no tab.
                if (url.isEmpty())
                    continue;
                const int r = newTab(BgrColor(-1));
                // A lack of free records or of the web engine would hit the remaining entries as
                // well, so the loop ends here. Entries not reached stay in the tree.
                if (r < 0)
                    break;
                // Stored before the load starts, so locationUrl has an answer while the view has
                // no address yet.
                m_requested[size_t(r)] = loadAddress(normalizeTarget(url));
                m_views[size_t(r)]->load(QUrl(m_requested[size_t(r)]));
                // Ties the tab to the entry it came from. Otherwise the first title would add a
                // second entry for the same page.
                m_nodes[size_t(r)] = child;
                fav.setTag(child, r);
            }
        }
    }
    // The browser's own name asks for the restored tabs alone. Any other target goes through
    // openAddress, whose second search can find it among the tabs just restored and switch there
    // instead of opening it again.
    if (t != QLatin1String(kSelfName)) {
        setFileName(t);
        m_address->setText(t);
        openAddress(t);
    }
}

// Serves the address line, the file chooser and openFile. If a tab already shows the address it
// comes to the front; otherwise a new tab loads it and gets an entry under "Open URLs".
void WebBrowserWindow::openAddress(const QString &text)
{
    ensureFavourites();
    QString t = text;
    if (findOpenTab(t))
        return;
    const int r = newTab(BgrColor(-1));
    if (r < 0)
        return;
    m_requested[size_t(r)] = loadAddress(t);
    m_views[size_t(r)]->load(QUrl(m_requested[size_t(r)]));
    FavouritesTree &fav = m_favourites->favourites();
    m_nodes[size_t(r)] = fav.addOpenUrl(m_requested[size_t(r)], t, r);
}

// Works like openAddress but with the caller's colour and without the message about full tabs; the
// false result tells the caller instead. True also covers an address that was already open, in
// which case the colour is not used.
bool WebBrowserWindow::openInNewTab(const QString &url, BgrColor color)
{
    ensureFavourites();
    QString t = url;
    if (findOpenTab(t))
        return true;
    const int r = newTab(color, false);
    if (r < 0)
        return false;
    m_requested[size_t(r)] = loadAddress(t);
    m_views[size_t(r)]->load(QUrl(m_requested[size_t(r)]));
    FavouritesTree &fav = m_favourites->favourites();
    m_nodes[size_t(r)] = fav.addOpenUrl(m_requested[size_t(r)], t, r);
    m_favourites->expandAll(fav.openUrlsRoot());
    return true;
}

void WebBrowserWindow::chooseFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open"));
    if (!file.isEmpty())
        openAddress(file);
}

// Takes a tab apart. The tree entry goes first, because liveNode needs the stored pointer. Record
// and slots are cleared before removeTab, since that can switch pages and run onPageChanged, which
// must not find half a tab. With removeNode false the entry stays and is opened again at the next
// start.
void WebBrowserWindow::closeRecord(int record, bool removeNode)
{
    WebView *v = browserOf(record);
    if (!v)
        return;
    if (removeNode && m_favourites) {
        if (TreeNode *n = liveNode(record)) {
            // Cleared before the node is deleted, so the favourites window does not keep a pointer
            // to a freed entry.
            if (m_favourites->currentNode == n)
                m_favourites->currentNode = nullptr;
            m_favourites->favourites().removeWithChildren(n);
        }
    }
    m_records.release(record);
    m_nodes[size_t(record)] = nullptr;
    m_views[size_t(record)] = nullptr;
    m_requested[size_t(record)].clear();
    const int index = m_pages->indexOf(v);
    if (index >= 0)
        m_pages->removeTab(index);
    // QTabWidget::removeTab leaves the page widget alive, so it is deleted here. Waiting for the
    // event loop lets any handler of this view that is still running finish first.
    v->deleteLater();
}

void WebBrowserWindow::closeActiveTab()
{
    const int r = activeRecord();
    if (!m_records.inUse(r))
        return;
    // Removing an entry can move the tree's selection, and that change must not count as the user
    // picking another page.
    if (m_favourites)
        m_favourites->ignoreNextChange = true;
    closeRecord(r, true);
    if (m_favourites)
        m_favourites->ignoreNextChange = false;
    if (m_pages->count() == 0) {
        // Closing waits for the event loop, because the call may come from the tab bar's own mouse
        // handler or from closeTabOf, which still have to return into this window.
        if (!m_closing)
            QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    m_pages->tabBar()->update();
}

// Closes the tab that belongs to a tree entry and tells whether there was one. The link between
// tab and entry is tried first, then the address. Both loops stop at the first match, and the
// second does not run if the first found a record.
bool WebBrowserWindow::closeTabOf(const TreeNode *entry)
{
    if (!entry)
        return false;
    int record = -1;
    for (int i = 0; i < kTabRecordCount && record < 0; ++i)
        if (m_records.inUse(i) && liveNode(i) == entry)
            record = i;
    // An entry left by "Close all other tabs" belongs to no tab.
    const QString url = FavouritesTree::url(entry);
    for (int i = 0; i < kTabRecordCount && record < 0 && !url.isEmpty(); ++i)
        if (m_records.inUse(i) && locationUrl(i) == url)
            record = i;
    if (record < 0)
        return false;
    // closeActiveTab works on the active tab, so the tab found is brought to the front before it
    // is called.
    m_pages->setCurrentWidget(m_views[size_t(record)]);
    closeActiveTab();
    return true;
}

void WebBrowserWindow::closeAllOtherTabs(bool sameColorOnly)
{
    const int active = activeRecord();
    if (!m_records.inUse(active))
        return;
    const BgrColor keep = m_records[active].color;
    // Their entries under "Open URLs" stay, so they come back next time.
    for (int index = m_pages->count() - 1; index >= 0; --index) {
        const int r = recordOf(m_pages->widget(index));
        if (r == active || (sameColorOnly && m_records[r].color == keep))
            continue;
        closeRecord(r, false);
    }
    m_pages->tabBar()->update();
}

void WebBrowserWindow::showTabMenu(const QPoint &pos)
{
    // The position arrives in the tab bar's coordinates, while popup expects screen coordinates.
    m_tabMenu->popup(m_pages->tabBar()->mapToGlobal(pos));
}

void WebBrowserWindow::toggleTreeList()
{
    m_panel1->setVisible(!m_panel1->isVisible());
}

void WebBrowserWindow::favouritesChanged()
{
    m_pages->tabBar()->update();
}

QString WebBrowserWindow::activeLocationUrl()
{
    return locationUrl(activeRecord());
}

QString WebBrowserWindow::activeLocationName()
{
    WebView *v = activeBrowser();
    return v ? v->title() : QString();
}

// ---- commands ----

void WebBrowserWindow::changeFontStep(int delta)
{
    m_fontStep += delta;
    applyZoom();
}

void WebBrowserWindow::applyZoom()
{
    // Clamping the stored step, and not just the factor, keeps extra clicks from piling up: after
    // ten clicks beyond the limit, one click the other way already has an effect.
    m_fontStep = clampZoomStep(m_fontStep);
    if (WebView *v = activeBrowser())
        v->setZoomFactor(zoomFactor(m_fontStep));
}

// Stores the addresses and titles of the open tabs as a new named group in the tree. Nothing is
// saved when the title dialog is cancelled or the tree has no root for tab sets.
void WebBrowserWindow::saveTabSet()
{
    ensureFavourites();
    if (!BrowserTitleDialog::instance()->ask(QStringLiteral("New Tab"), QString(), true))
        return;
    FavouritesTree &fav = m_favourites->favourites();
    TreeNode *tabs = fav.tabsRoot();
    if (!tabs)
        return;
    TreeNode *set = fav.model().insertNode(tabs, -1, BrowserTitleDialog::instance()->titleEdit->text());
    set->ensureData();
    m_favourites->treeView()->setExpanded(fav.model().indexOf(tabs), true);
    // Goes through the records, so the saved entries follow record numbers and not the order of
    // the tabs on screen.
    for (int i = 0; i < kTabRecordCount; ++i) {
        if (!m_records.inUse(i))
            continue;
        const QString url = locationUrl(i);
        TreeNode *n = fav.model().insertNode(set, -1, m_views[size_t(i)]->title());
        fav.setUrl(n, url);
        fav.setNodeIcon(n, url);
    }
    m_favourites->expandAll(set);
}

void WebBrowserWindow::showPreferences()
{
    if (BrowserPreferencesDialog::instance()->showModal() == QDialog::Accepted)
        sendToMain(ccRefreshMenus);
    takeColors();
}

void WebBrowserWindow::openAllLinks()
{
    WebView *v = activeBrowser();
    if (!v)
        return;
    // Taken now, since the script answers later and the tab may have moved on by then. Turning a
    // link into a string yields its full address, so relative links arrive already resolved
    // against the page.
    const QString page = locationUrl(activeRecord());
    // Turns null when the view is deleted before the answer comes, and the answer is then dropped.
    QPointer<WebView> source(v);
    // The links of the page where the command started, whatever tab is
    // active when the answer comes.
    v->runJavaScript(
        QStringLiteral("(function(){var r=[];for(var i=0;i<document.links.length;i++)r.push(String(document.links.item(i)));return r;})()"),
        [this, page, source](const QVariant &result) {
            if (!source)
                return;
            openLinks(linksToOpen(page, result.toStringList()));
        });
}

// Opens each link in a tab of the preferred colour, without looking for tabs that already show it.
// linksOpened is emitted at the end in any case, also for an empty list.
void WebBrowserWindow::openLinks(const QStringList &links)
{
    ensureFavourites();
    FavouritesTree &fav = m_favourites->favourites();
    int opened = 0, refused = 0;
    for (const QString &link : links) {
        const BgrColor color = BrowserPreferencesDialog::instance()->preferences().openAllLinksColor();
        const int r = newTab(color, false);
        if (r < 0) {
            // Goes on counting instead of stopping, so one message can give the total. Five links
            // with three free records give opened 3 and refused 2; newTab is told not to report
            // each one.
            ++refused;
            continue;
        }
        m_requested[size_t(r)] = link;
        m_views[size_t(r)]->load(QUrl(link));
        m_nodes[size_t(r)] = fav.addOpenUrl(link, link, r);
        ++opened;
    }
    if (refused > 0)
        DialogService::showMessage(linksNotOpenedMessage(refused), this);
    emit linksOpened(opened, refused);
}

void WebBrowserWindow::execError(const QString &text, const QString &detail)
{
    DialogService::messageDlg(text + detail + QStringLiteral("."), DlgType::Error, mbOK, this);
}

void WebBrowserWindow::savePage()
{
    WebView *v = activeBrowser();
    if (!v || m_busy->running())
        return;
    // The page title supplies the suggested file name; cancelling returns an empty name and
    // nothing is saved.
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), saveAsFileName(v->title()));
    if (name.isEmpty())
        return;
    v->saveComplete(name);
}

void WebBrowserWindow::printPage()
{
    WebView *v = activeBrowser();
    if (!v || m_busy->running())
        return;
    // Lives on the heap because the page prints asynchronously and the printer must outlast this
    // method. It is deleted when printing finishes, or at once if the dialog is cancelled.
    auto *printer = new QPrinter(QPrinter::HighResolution);
    QPrintDialog dialog(printer, this);
    if (dialog.exec() != QDialog::Accepted) {
        delete printer;
        return;
    }
    // The connection hangs on this helper object. Deleting it after the first printFinished also
    // ends the connection, so a later print of the same view cannot delete the printer a second
    // time.
    auto *guard = new QObject(this);
    connect(v, &WebView::printFinished, guard, [printer, guard](bool) {
        delete printer;
        guard->deleteLater();
    });
    v->print(printer);
}

void WebBrowserWindow::printPreviewPage()
{
    WebView *v = activeBrowser();
    if (!v || m_busy->running())
        return;
    // Can stay on the stack, unlike in printPage: exec returns after the preview closes, and each
    // paint request waits for its print to end.
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    // The page may be closed while the preview is open; later paint requests then do nothing.
    QPointer<WebView> view(v);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [view](QPrinter *p) {
        if (!view)
            return;
        // The page prints asynchronously; the preview needs it done.
        QEventLoop loop;
        QObject::connect(view, &WebView::printFinished, &loop, &QEventLoop::quit);
        view->print(p);
        loop.exec();
    });
    preview.exec();
}

void WebBrowserWindow::pageSetupDialogShow()
{
    if (!activeBrowser() || m_busy->running())
        return;
    PageSetupDialog dlg(this);
    PageSetup &setup = sharedPageSetup();
    // The dialog works on the settings shared beyond this window. They change when it is accepted,
    // and are saved only if storeToPrint succeeds as well.
    dlg.loadFromPrint(setup);
    if (dlg.exec() != QDialog::Accepted || !dlg.storeToPrint(setup))
        return;
    saveSharedPageSetup();
}

void WebBrowserWindow::copySelection()
{
    if (WebView *v = activeBrowser())
        v->copy();
}

void WebBrowserWindow::selectAllText()
{
    if (WebView *v = activeBrowser())
        v->selectAll();
}

void WebBrowserWindow::showFindBar()
{
    if (!activeBrowser())
        return;
    m_findBar->show();
    m_findEdit->setFocus(Qt::ShortcutFocusReason);
    // Selects the previous search text, so typing replaces it and Return repeats it.
    m_findEdit->selectAll();
}

// Turns the main window's commands into calls on the active tab. Other messages, a non-zero
// argument and codes not listed go to the base class; the listed ones end here, even if there is
// no tab to act on.
void WebBrowserWindow::childCommand(const ChildMessage &message)
{
    if (message.msg != WM_CHILDCOMMAND || message.arg != 0) {
        ChildWindow::childCommand(message);
        return;
    }
    switch (message.code) {
    case ccOpen:
        chooseFile();
        return;
    case ccSave:
        // The main window's autosave sends this every few minutes: a page
        // has nothing to save, and a Save As dialog popping up on its own
        // would be in the user's way.
        return;
    case ccSaveAs:
        savePage();
        return;
    case ccPrint:
        printPage();
        return;
    case ccPrintPreview:
        printPreviewPage();
        return;
    case ccPageSetup:
        pageSetupDialogShow();
        return;
    case ccCopy:
        copySelection();
        return;
    case ccSelectAll:
        selectAllText();
        return;
    case ccFind:
        if (activeBrowser())
            DialogService::showMessage(
                QStringLiteral("Due to a bug this function is not available\rinstead use Ctrl-F in the webbrowser"), this);
        return;
    case ccModuleSettings:
        showPreferences();
        return;
    default:
        ChildWindow::childCommand(message);
    }
}

// ---------------------------------------------------------------------------

void installWebBrowser(QWidget *owner, const QString &settingsFile)
{
    // Must run before the first browser window is made, because the window's constructor reads its
    // colours from this shared dialog.
    BrowserPreferencesDialog::setup(settingsFile, owner);
    BrowserTitleDialog::setOwner(owner);
    // Keeps its own copy of the path, since the registry calls the factory long after this
    // function has returned.
    const ChildFactory browser = [settingsFile](QWidget *parent) -> ChildWindow * {
        return new WebBrowserWindow(settingsFile, parent);
    };
    // Without the web-engine module the opener hands addresses to the
    // desktop's browser.
    if (WebView::engineInstalled())
        ChildFactoryRegistry::registerFactory(ItemKind::WebBrowser, browser);
}

} // namespace zorvo
