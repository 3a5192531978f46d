/*
 * Shows the favourites in a tree view above a small folder panel and turns mouse, key and menu
 * input into edits of a FavouritesTree. A mouse press or drop sets currentNode and insertAsChild,
 * and the insert and paste commands read them as their target, so these must be set before the
 * command runs. Pages are opened, found and closed through the host, never here. The expanded
 * state lives in the nodes and in the view, kept in step by signals one way and syncExpanded() the
 * other. The constructor builds the widgets before it loads the file, and a registered writer
 * saves height and tree at the end.
 */
#include "tools/browser/favourites_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDrag>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/close_writers.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "shell/data/tree_image_list.h"
#include "shell/opening/open_document.h"
#include "tools/browser/browser_preferences.h"

namespace zorvo {

namespace {

// The drag carries this type with empty data. It only marks the drag as one of ours; the dragged
// nodes themselves wait in the tree's selection.
const char kDragMime[] = "application/x-zorvo-favourites";
const char kFavouritesSection[] = "webbrowser tree";

// Children of "Open URLs" whose tab is open are drawn on the tab's colour.
class TabColorDelegate : public QStyledItemDelegate
{
public:
    // The window becomes the delegate's parent and deletes it. The two stored pointers are
    // borrowed.
    TabColorDelegate(FavouritesWindow *window, FavouritesHost *host)
        : QStyledItemDelegate(window), m_window(window), m_host(host)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TreeNode *n = m_window->favourites().model().nodeOf(index);
        BgrColor c;
        if (n && FavouritesTree::isOpenUrlsChild(m_window->favourites().tree(), n)) {
            const int tag = FavouritesTree::tag(n);
            // The tags 0 to 100 are the 101 tab records. When the host has no colour for the
            // record, the row is drawn the normal way.
            if (tag >= 0 && tag <= 100 && m_host->recordColor(tag, c)) {
                // The option arrives const, so the background is changed in a copy.
                QStyleOptionViewItem o(option);
                o.backgroundBrush = bgrToQColor(c);
                QStyledItemDelegate::paint(painter, o, index);
                return;
            }
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    FavouritesWindow *m_window;
    FavouritesHost *m_host;
};

} // namespace

FavouritesWindow::FavouritesWindow(FavouritesHost *host, const QString &settingsFile, QWidget *parent)
    : QWidget(parent), m_host(host), m_settingsFile(settingsFile)
{
    // Written as the window goes, or by the program's close while it still
    // holds the settings file; never after that close.
    CloseWriters::add(this, [this] {
        if (!m_settingsFile.isEmpty()) {
            IniFile ini(m_settingsFile);
            const QList<int> sizes = m_splitter->sizes();
            // The second size is the folder panel's height. A height of 0 is not stored, so the
            // earlier value in the settings stays.
            if (sizes.size() == 2 && sizes[1] > 0)
                ini.writeInteger(QString::fromLatin1(kFavouritesSection), QStringLiteral("Panel1"), sizes[1]);
            ini.updateFile();
        }
        saveFavourites();
    });
    setObjectName(QStringLiteral("favouritesWindow"));
    m_fileName = FavouritesTree::fileNameFor(settingsFile);

    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("webTree"));
    m_view->setModel(&m_tree.model());
    m_tree.model().setIconProvider([](int i) { return TreeImageList::shared().icon(i); });
    m_view->setHeaderHidden(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One row at a time, so copy, cut and delete work on a single node with its subtree although
    // they take lists.
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setItemDelegate(new TabColorDelegate(this, host));
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without tracking, move events would come only with a button held, and the tooltip would not
    // follow the pointer.
    m_view->setMouseTracking(true);
    m_view->setStyleSheet(QStringLiteral("QTreeView { background: #ffffe1; }"));
    m_view->viewport()->setAcceptDrops(true);
    // Mouse and drag events arrive at the viewport, key presses at the view itself, so the filter
    // is installed on both and tells them apart by `watched`.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);

    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setInterval(100);
    // Each tick moves one step, about ten a second, until autoScroll() or the end of the drag
    // stops the timer. The scroll bar itself holds the value within its range.
    connect(m_scrollTimer, &QTimer::timeout, this, [this] {
        QScrollBar *bar = m_view->verticalScrollBar();
        bar->setValue(bar->value() + (m_scrollUp ? -1 : 1) * bar->singleStep());
    });

    // Needs m_view to exist, because the actions are added to the view as well as to the menu.
    buildMenu();
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex i = m_view->indexAt(pos);
        // A right click on a row makes it current first, so the menu describes that row. On empty
        // space the current row stays.
        if (i.isValid())
            m_view->setCurrentIndex(i);
        updateMenu();
        m_menu->popup(m_view->viewport()->mapToGlobal(pos));
    });
    // Must follow setModel(), which gives the view a new selection model. The signal also comes
    // when code changes the current row, not just on a click; ignoreNextChange is there for that.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { nodeSelected(const_cast<FavouritesTree &>(m_tree).model().nodeOf(current)); });
    connect(m_view, &QTreeView::clicked, this, [this](const QModelIndex &i) {
        TreeNode *n = const_cast<FavouritesTree &>(m_tree).model().nodeOf(i);
        m_view->viewport()->setToolTip(n && n->hasData() ? FavouritesTree::url(n) : QStringLiteral("no URL"));
    });
    // Opening or closing a branch by hand is noted in the node at once, since save() reads the
    // flag there and knows nothing of the view.
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (TreeNode *n = const_cast<FavouritesTree &>(m_tree).model().nodeOf(i))
            n->expanded = true;
    });
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (TreeNode *n = const_cast<FavouritesTree &>(m_tree).model().nodeOf(i))
            n->expanded = false;
    });

    // The shell panel: the user's "History" and "Favorites" folders.
    m_shellPanel = new QWidget(this);
    m_shellPanel->setObjectName(QStringLiteral("shellPanel"));
    m_shellPanel->setMinimumHeight(50);
    m_shellModel = new QFileSystemModel(this);
    // Files cannot be renamed or deleted from this panel.
    m_shellModel->setReadOnly(true);
    m_shellView = new QTreeView(m_shellPanel);
    m_shellView->setObjectName(QStringLiteral("ShellTree_History"));
    m_shellView->setModel(m_shellModel);
    m_shellView->setHeaderHidden(true);
    // Column 0, the name, stays; size, type and date are hidden.
    for (int c = 1; c < m_shellModel->columnCount(); ++c)
        m_shellView->hideColumn(c);
    m_shellView->setStyleSheet(QStringLiteral("QTreeView { background: #ffffe1; }"));
    connect(m_shellView, &QTreeView::doubleClicked, this, [this] { shellDoubleClick(); });
    m_historyButton = new QPushButton(QStringLiteral("History"), m_shellPanel);
    m_historyButton->setObjectName(QStringLiteral("History"));
    m_favoritesButton = new QPushButton(QStringLiteral("Favorites"), m_shellPanel);
    m_favoritesButton->setObjectName(QStringLiteral("Favorites"));
    for (QPushButton *b : {m_historyButton, m_favoritesButton}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
    }
    // setChecked() does not emit clicked, so the folder is shown by an explicit call further down.
    m_historyButton->setChecked(true);
    connect(m_historyButton, &QPushButton::clicked, this, [this] { showShellFolder(true); });
    connect(m_favoritesButton, &QPushButton::clicked, this, [this] { showShellFolder(false); });
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addWidget(m_historyButton, 1);
    buttons->addWidget(m_favoritesButton, 1);
    auto *shellLayout = new QVBoxLayout(m_shellPanel);
    shellLayout->setContentsMargins(0, 0, 0, 0);
    shellLayout->setSpacing(0);
    shellLayout->addWidget(m_shellView);
    shellLayout->addLayout(buttons);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_shellPanel);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: blue; }"));
    m_splitter->setHandleWidth(3);
    m_splitter->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    int shellHeight = 129;
    if (!m_settingsFile.isEmpty()) {
        IniFile ini(m_settingsFile);
        shellHeight = ini.readInteger(QString::fromLatin1(kFavouritesSection), QStringLiteral("Panel1"), 129);
    }
    // A stored height of 20 becomes 50, the panel's own minimum. The splitter treats both numbers
    // as proportions and fits them to its real height.
    m_splitter->setSizes({400, std::max(50, shellHeight)});
    showShellFolder(true);

    // Comes last: it needs the file name, the model in the view and the connected signals.
    loadFavourites();
}

FavouritesWindow::~FavouritesWindow()
{
    m_scrollTimer->stop();
    // Written here, while the tree and the splitter still exist; the base class destructor deletes
    // the child widgets later.
    CloseWriters::writeNow(this);
}

void FavouritesWindow::loadFavourites()
{
    // The pointer refers to a node of the old tree, which the load is about to replace.
    currentNode = nullptr;
    const TreeLoadResult result = m_tree.load(m_fileName);
    if (result.status == TreeLoadResult::Damaged) {
        // A damaged file that could not be put aside must not be replaced.
        m_saveAllowed = !result.movedTo.isEmpty();
        DialogService::showMessage(damagedTreeFileMessage(m_fileName, result), this);
    } else if (result.status == TreeLoadResult::Loaded && pathReplaceEnabled) {
        m_tree.replacePaths(pathReplaceOld, pathReplaceNew);
    }
    // The icons are worked out again from the URLs, after any path replacement, so they match the
    // addresses as they now stand.
    m_tree.tree().forEach([this](TreeNode *n) { m_tree.setNodeIcon(n, FavouritesTree::url(n)); });
    // The model reset made the view forget which branches were open.
    syncExpanded();
}

void FavouritesWindow::saveFavourites()
{
    // After a damaged file that is still in its place, saving stays off so that its contents are
    // not overwritten by the default roots.
    if (!m_saveAllowed || m_fileName.isEmpty())
        return;
    QString error;
    if (!m_tree.save(m_fileName, &error))
        DialogService::showMessage(QStringLiteral("The favourites could not be saved:\n") + m_fileName + "\n(" + error + ")",
                                   this);
}

// Pushes each node's flag into the view, needed after a load or a paste. The view's expanded and
// collapsed signals write the same value back, so the flags do not change on the way.
void FavouritesWindow::syncExpanded()
{
    m_tree.tree().forEach([this](TreeNode *n) {
        const QModelIndex i = m_tree.model().indexOf(n);
        if (i.isValid())
            m_view->setExpanded(i, n->expanded);
    });
}

void FavouritesWindow::expandAll(TreeNode *node)
{
    if (!node)
        return;
    // The flag is set as well as the view, so the node is right even if the view emits no signal
    // for it.
    node->expanded = true;
    m_view->setExpanded(m_tree.model().indexOf(node), true);
    for (int i = 0; i < node->childCount(); ++i)
        expandAll(node->child(i));
}

void FavouritesWindow::selectNode(TreeNode *node)
{
    // Callers may hold a pointer to a node that is gone, so membership is checked before the node
    // is used.
    if (!node || !m_tree.tree().contains(node))
        return;
    // This also triggers nodeSelected(), which asks the host for the node's tab unless
    // ignoreNextChange was set beforehand.
    m_view->setCurrentIndex(m_tree.model().indexOf(node));
}

TreeNode *FavouritesWindow::selectedNode() const
{
    const QModelIndex i = m_view->currentIndex();
    if (!i.isValid() || !m_view->selectionModel()->isSelected(i))
        return const_cast<FavouritesTree &>(m_tree).model().nodeOf(i);
    return const_cast<FavouritesTree &>(m_tree).model().nodeOf(i);
}

QVector<TreeNode *> FavouritesWindow::selectedNodes() const
{
    QVector<TreeNode *> out;
    for (const QModelIndex &i : m_view->selectionModel()->selectedIndexes())
        if (TreeNode *n = const_cast<FavouritesTree &>(m_tree).model().nodeOf(i))
            out << n;
    // With nothing selected the current row stands in; the list is empty if there is none.
    if (out.isEmpty())
        if (TreeNode *n = const_cast<FavouritesTree &>(m_tree).model().nodeOf(m_view->currentIndex()))
            out << n;
    return out;
}

void FavouritesWindow::nodeSelected(TreeNode *node)
{
    // The flag is used up by the next change whatever that change is, even one to no node, so it
    // never suppresses more than one.
    const bool ignore = ignoreNextChange;
    ignoreNextChange = false;
    if (ignore || !node || !FavouritesTree::isOpenUrlsChild(m_tree.tree(), node))
        return;
    // A local copy, because findOpenTab() takes its argument by non-const reference.
    QString url = FavouritesTree::url(node);
    if (!url.isEmpty())
        m_host->findOpenTab(url);
}

// ---------------------------------------------------------------------------
// Menu

void FavouritesWindow::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("menu"));
    auto add = [this](const char *name, const QString &caption, const QKeySequence &key, void (FavouritesWindow::*slot)()) {
        QAction *a = m_menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        // Together with adding the action to the view, this makes the key work while the view or a
        // child of it has the focus, and not elsewhere in the program.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        m_view->addAction(a);
        return a;
    };
    add("InsertNewLabel", QStringLiteral("Insert New Label"), QKeySequence(Qt::Key_Insert), &FavouritesWindow::InsertNewLabel);
    add("InsertActivePage", QStringLiteral("Insert Active Page"), QKeySequence(Qt::SHIFT | Qt::Key_Insert),
        &FavouritesWindow::InsertActivePage);
    add("EditTitleURL", QStringLiteral("Edit Title/URL"), QKeySequence(Qt::SHIFT | Qt::Key_Return), &FavouritesWindow::editTitleUrl);
    m_menu->addSeparator();
    add("Open", QStringLiteral("Open"), QKeySequence(Qt::Key_Return), &FavouritesWindow::openCurrent);
    add("OpenInDefaultBrowser", QStringLiteral("Open in Default Browser"), QKeySequence(Qt::CTRL | Qt::Key_Return),
        &FavouritesWindow::OpenInDefaultBrowser);
    QAction *scan = add("ScanActivePage", QStringLiteral("Scan Active Page"), QKeySequence(Qt::CTRL | Qt::Key_L), nullptr);
    scan->setEnabled(false);
    m_menu->addSeparator();
    add("CopyWithChildren", QStringLiteral("Copy with Children"), QKeySequence(Qt::CTRL | Qt::Key_C),
        &FavouritesWindow::CopyWithChildren);
    add("Paste", QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), &FavouritesWindow::Paste);
    add("CutWithChildren", QStringLiteral("Cut With Children"), QKeySequence(Qt::CTRL | Qt::Key_X),
        &FavouritesWindow::CutWithChildren);
    add("DeleteWithChildren", QStringLiteral("Delete with Children"), QKeySequence(Qt::Key_Delete),
        &FavouritesWindow::DeleteWithChildren);
    // Enter on the keypad as well.
    if (QAction *open = action(QStringLiteral("Open")))
        open->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(m_menu, &QMenu::aboutToShow, this, &FavouritesWindow::updateMenu);
}

QAction *FavouritesWindow::action(const QString &objectName) const
{
    // Looks up by object name, not by caption, because updateMenu() changes the caption of "Open".
    for (QAction *a : m_menu->actions())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

void FavouritesWindow::updateMenu()
{
    TreeNode *n = selectedNode();
    // url() gives an empty string for a null node, so no current row is treated like a node
    // without a URL.
    const bool hasUrl = !FavouritesTree::url(n).isEmpty();
    if (QAction *a = action(QStringLiteral("Open")))
        a->setText(hasUrl ? QStringLiteral("Open") : QStringLiteral("Open Tabset"));
    if (QAction *a = action(QStringLiteral("OpenInDefaultBrowser")))
        a->setEnabled(hasUrl);
}

void FavouritesWindow::InsertNewLabel()
{
    // The node last pressed with the mouse wins; failing that the view's current row, then the
    // first root.
    if (!currentNode)
        currentNode = selectedNode() ? selectedNode() : m_tree.openUrlsRoot();
    // Cancelling leaves the tree untouched. On success the texts are read from the same shared
    // dialog object.
    if (!BrowserTitleDialog::instance()->ask(QStringLiteral("New Tab"), QString(), true))
        return;
    BrowserTitleDialog *d = BrowserTitleDialog::instance();
    TreeNode *n = m_tree.addUrlNode(currentNode, insertAsChild, d->urlEdit->text(), d->titleEdit->text());
    // addUrlNode() sets only the node's flag, so the view has to be opened separately to show the
    // new child.
    if (insertAsChild || FavouritesTree::isRoot(currentNode))
        m_view->setExpanded(m_tree.model().indexOf(currentNode), true);
    Q_UNUSED(n);
}

void FavouritesWindow::InsertActivePage()
{
    if (!currentNode)
        currentNode = selectedNode() ? selectedNode() : m_tree.openUrlsRoot();
    const QString url = m_host->activeLocationUrl();
    // Without an address in the active tab there is nothing to insert.
    if (url.isEmpty())
        return;
    m_tree.addUrlNode(currentNode, insertAsChild, url, m_host->activeLocationName());
    if (insertAsChild || FavouritesTree::isRoot(currentNode))
        m_view->setExpanded(m_tree.model().indexOf(currentNode), true);
}

void FavouritesWindow::editTitleUrl()
{
    TreeNode *n = selectedNode();
    if (!n)
        return;
    if (!BrowserTitleDialog::instance()->ask(n->caption, FavouritesTree::url(n), false))
        return;
    BrowserTitleDialog *d = BrowserTitleDialog::instance();
    m_tree.setCaption(n, d->titleEdit->text());
    m_tree.setUrl(n, d->urlEdit->text());
    m_host->favouritesChanged();
}

void FavouritesWindow::openCurrent()
{
    TreeNode *n = currentNode ? currentNode : selectedNode();
    // The host may have removed the node since it was remembered, for instance with its tab, so it
    // must still be in the tree.
    if (!n || !m_tree.tree().contains(n))
        return;
    const QString url = FavouritesTree::url(n);
    if (!url.isEmpty()) {
        // The colour -1 asks for the next colour of the cycle.
        m_host->openInNewTab(url, BgrColor(-1));
        return;
    }
    // A node without a URL is treated as a folder, and its children are opened as a set.
    const int missed = openTabset(n);
    if (missed > 0)
        DialogService::showMessage(QStringLiteral("All 101 tabs are in use: %1 pages of the tab set were not opened.")
                                       .arg(missed),
                                   this);
}

int FavouritesWindow::openTabset(TreeNode *folder)
{
    if (!folder)
        return 0;
    QStringList urls;
    // Walks backwards over direct children only: A, B, C open as C, B, A, and deeper levels are
    // left out. The addresses are gathered first, so the walk is over before opening tabs can add
    // nodes to the tree.
    for (int i = folder->childCount() - 1; i >= 0; --i) {
        const QString u = FavouritesTree::url(folder->child(i));
        if (!u.isEmpty())
            urls << u;
    }
    bool first = true;
    int missed = 0;
    for (const QString &u : urls) {
        // The first page advances the colour cycle and the rest take the colour it arrived at, so
        // one set shares one colour.
        const bool ok = m_host->openInNewTab(u, first ? BgrColor(-1) : m_host->currentCycleColor());
        first = false;
        // A refusal does not end the loop. With five addresses and three opened, the result is 2.
        if (!ok)
            ++missed;
    }
    return missed;
}

void FavouritesWindow::OpenInDefaultBrowser()
{
    TreeNode *n = currentNode ? currentNode : selectedNode();
    const QString url = FavouritesTree::url(n);
    if (!url.isEmpty())
        shellOpenTarget(url, QString(), QString(), this);
}

void FavouritesWindow::CopyWithChildren()
{
    m_tree.remember(selectedNodes(), FavouritesTree::Copy);
}

void FavouritesWindow::CutWithChildren()
{
    // Nothing leaves the tree yet; the nodes move when they are pasted, and until then a new copy
    // or cut simply replaces the list.
    m_tree.remember(selectedNodes(), FavouritesTree::Move);
}

void FavouritesWindow::Paste()
{
    TreeNode *current = currentNode ? currentNode : m_tree.openUrlsRoot();
    m_tree.paste(current, insertAsChild);
    if (insertAsChild || FavouritesTree::isRoot(current))
        m_view->setExpanded(m_tree.model().indexOf(current), true);
    // The placed nodes have new rows in the view, which start closed, so their flags are applied
    // again.
    syncExpanded();
    m_host->favouritesChanged();
}

void FavouritesWindow::DeleteWithChildren()
{
    if (!DialogService::askYesNo(
            QStringLiteral("Delete all selected items from the list,\rand ALL IT'S CHILDREN !!\rAre you sure ?"), this))
        return;
    const QVector<TreeNode *> nodes = selectedNodes();
    for (TreeNode *n : nodes) {
        // An earlier pass may have removed this node along with its parent.
        if (!m_tree.tree().contains(n))
            continue;
        // Closing the tab removes its node.
        if (FavouritesTree::isOpenUrlsChild(m_tree.tree(), n) && m_host->closeTabOf(n))
            break;
        if (FavouritesTree::isRoot(n)) {
            DialogService::showMessage(QStringLiteral("The four main branches cannot be deleted."), this);
            continue;
        }
        // Done before the removal, while the ancestry can still be asked. Otherwise currentNode
        // would point at a deleted node.
        if (currentNode && (currentNode == n || n->isAncestorOf(currentNode)))
            currentNode = nullptr;
        m_tree.removeWithChildren(n);
    }
    m_host->favouritesChanged();
}

// ---------------------------------------------------------------------------
// Shell panel

QString FavouritesWindow::historyFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/History");
}

QString FavouritesWindow::favoritesFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Favorites");
}

void FavouritesWindow::showShellFolder(bool history)
{
    const QString folder = history ? historyFolder() : favoritesFolder();
    // The folder must exist, or the model would return an invalid index and the view would show
    // the top of the file system.
    QDir().mkpath(folder);
    m_shellModel->setRootPath(folder);
    m_shellView->setRootIndex(m_shellModel->index(folder));
}

QStringList FavouritesWindow::shellDoubleClick()
{
    // Collected as the user's history, used for nothing further yet.
    return collectShortcutUrls(historyFolder());
}

// ---------------------------------------------------------------------------
// Mouse, keys, drag and drop

bool FavouritesWindow::onIcon(const QPoint &pos) const
{
    const QModelIndex i = m_view->indexAt(pos);
    if (!i.isValid())
        return false;
    const QRect r = m_view->visualRect(i);
    // The zone that counts as the icon is its width plus 4 pixels, but never more than 22: a width
    // of 16 gives 20, a width of 24 gives 22. `left` already lies past the indentation of the row.
    return pos.x() >= r.left() && pos.x() < r.left() + m_view->iconSize().width() + 4
        && pos.x() < r.left() + 22;
}

void FavouritesWindow::dropAt(const QPoint &pos)
{
    TreeNode *n = const_cast<FavouritesTree &>(m_tree).model().nodeOf(m_view->indexAt(pos));
    // A drop on empty space goes to the first root.
    currentNode = n ? n : m_tree.openUrlsRoot();
    // Dropped on the icon, the nodes become children; on the text, they go before the node.
    // Paste() reads both members, so they are set first.
    insertAsChild = n && onIcon(pos);
    Paste();
}

void FavouritesWindow::startDrag()
{
    // The selection must be filled before the drag starts, because the drop reads it rather than
    // the mime data.
    m_tree.rememberForDrag(selectedNodes());
    if (m_tree.selection().isEmpty())
        return;
    auto *drag = new QDrag(m_view);
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDragMime), QByteArray());
    drag->setMimeData(mime);
    // Blocks until the drag ends. A drop on this view runs dropAt() inside this call, so the
    // selection may be empty afterwards.
    drag->exec(Qt::MoveAction | Qt::CopyAction);
    // A drag cancelled near an edge would otherwise leave the list scrolling.
    m_scrollTimer->stop();
}

void FavouritesWindow::autoScroll(const QPoint &pos)
{
    const int h = m_view->viewport()->height();
    // Scrolls within 15 pixels of either edge: at a height of 200, y = 10 scrolls up, y = 190
    // scrolls down and y = 100 stops.
    if (pos.y() < 15) {
        m_scrollUp = true;
        m_scrollTimer->start();
    } else if (h - pos.y() < 15) {
        m_scrollUp = false;
        m_scrollTimer->start();
    } else {
        m_scrollTimer->stop();
    }
}

bool FavouritesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            const QPoint pos = e->position().toPoint();
            TreeNode *n = const_cast<FavouritesTree &>(m_tree).model().nodeOf(m_view->indexAt(pos));
            currentNode = n ? n : m_tree.openUrlsRoot();
            // The filter runs before the view handles the press, so the target is already set when
            // the current row changes. A root always takes children, other nodes only when pressed
            // on the icon.
            insertAsChild = FavouritesTree::isRoot(currentNode) || (n && onIcon(pos));
            m_pressPos = pos;
            // Only a left press on a node can turn into a drag.
            m_pressed = e->button() == Qt::LeftButton && n;
            break;
        }
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            break;
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            const QPoint pos = e->position().toPoint();
            TreeNode *n = const_cast<FavouritesTree &>(m_tree).model().nodeOf(m_view->indexAt(pos));
            m_view->viewport()->setToolTip(n && n->hasData() && !FavouritesTree::url(n).isEmpty()
                                               ? FavouritesTree::url(n)
                                               : QStringLiteral("no URL"));
            if (m_pressed && (e->buttons() & Qt::LeftButton)
                && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before the drag, which runs its own event loop; further moves must not
                // start a second one.
                m_pressed = false;
                startDrag();
                // The view does not get this move, so it cannot start a selection or drag of its
                // own.
                return true;
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The enter event is derived from the move event, so one cast serves both cases.
            auto *e = static_cast<QDragMoveEvent *>(event);
            // Drags of other kinds are left to the view's own handling.
            if (!e->mimeData()->hasFormat(QString::fromLatin1(kDragMime)))
                return false;
            autoScroll(e->position().toPoint());
            e->acceptProposedAction();
            return true;
        }
        case QEvent::DragLeave:
            m_scrollTimer->stop();
            break;
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            m_scrollTimer->stop();
            if (!e->mimeData()->hasFormat(QString::fromLatin1(kDragMime)))
                return false;
            e->acceptProposedAction();
            dropAt(e->position().toPoint());
            return true;
        }
        default:
            break;
        }
    } else if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        // Enter is the "Open" shortcut, never an edit.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
            // The keyboard may have moved to another row since the last mouse press, and
            // openCurrent() prefers currentNode, so it is brought up to date first.
            currentNode = selectedNode();
            openCurrent();
            return true;
        }
    }
    // Cases that end in a break come here too, so the view still receives the ordinary presses,
    // releases and moves.
    return QWidget::eventFilter(watched, event);
}

void FavouritesWindow::closeEvent(QCloseEvent *event)
{
    // Undocked and closed: the panel is toggled, the window stays.
    event->ignore();
    m_host->toggleTreeList();
}

} // namespace zorvo
