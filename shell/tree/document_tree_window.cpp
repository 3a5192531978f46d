/*
 * Runs the window that shows the document tree above a label with the current item's path. It
 * loads and saves the tree file, turns keys, clicks and menu actions into child commands for a
 * receiver, and inserts, moves and deletes nodes by menu, paste and drop. A successful load has to
 * come before a save that writes. Two nodes steer the work: the tree's current node, and the
 * target node noted at a mouse press or a drop, which together with a child flag decides where
 * pasted and newly created items go.
 */
#include "shell/tree/document_tree_window.h"

#include "shell/child/child_factory.h"

#include <QMetaMethod>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/process_runner.h"
#include "platform/text_codec.h"
#include "platform/text_document.h"
#include "shell/data/shared_services.h"
#include "shell/data/app_paths.h"
#include "shell/drag_and_drop/drop_reader.h"
#include "shell/drag_and_drop/shell_link.h"
#include "shell/data/item_kinds.h"
#include "shell/tree/path_changes.h"

namespace zorvo {

using namespace doctree;

namespace {

// While the item hint is up: any other window coming up (a question, a file
// dialog, Global Settings, a menu, another hint) and the program losing the
// keyboard to another one take the hint away, since it stays above them all.
class ItemHintDismisser : public QObject
{
public:
    // The hint is kept just to tell its own events from those of other windows. The callback is
    // held by value, so it lives as long as this object.
    ItemHintDismisser(QWidget *hint, std::function<void()> dismiss, QObject *parent)
        : QObject(parent), m_hint(hint), m_dismiss(std::move(dismiss))
    {
    }
    // Installed on the application object, so it sees the events of all objects of the program. It
    // returns false in every case: it watches and swallows nothing.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        bool dismiss = false;
        switch (event->type()) {
        case QEvent::Show:
            // The order of the tests matters: the type check comes before the cast, because
            // non-widget objects pass through here too. Child widgets being shown do not count, as
            // only windows can end up beneath the hint.
            dismiss = watched != m_hint && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow();
            break;
        case QEvent::ApplicationStateChange:
            dismiss = static_cast<QApplicationStateChangeEvent *>(event)->applicationState() != Qt::ApplicationActive;
            break;
        case QEvent::ApplicationDeactivate:
            dismiss = true;
            break;
        default:
            break;
        }
        // The callback takes this filter off the application and schedules its deletion with
        // deleteLater, so the object is still alive when the call comes back here.
        if (dismiss)
            m_dismiss();
        return false;
    }

private:
    QWidget *m_hint;
    std::function<void()> m_dismiss;
};

// How long a hint stays when nothing else takes it away: as long as Qt keeps
// a tooltip of that text up, within bounds.
int itemHintShowTime(const QString &text)
{
    // Up to 100 characters the lower bound holds, each further character adds 40 ms, and the upper
    // bound is reached at 600. So 200 characters give 14000 ms, and an empty text works out at
    // 6000 and is raised to 10000. The signed type keeps the difference correct for texts shorter
    // than 100.
    const qsizetype ms = 10000 + 40 * (text.size() - 100);
    return int(qBound(qsizetype(10000), ms, qsizetype(30000)));
}

// Dropped shortcuts (".lnk", ".desktop") give their targets to the tree.
bool readShortcutForTree(const QString &file, DocumentTreeWindow::ShellLinkInfo &out)
{
    LinkInfo link;
    // On failure `out` is left untouched, and the dropped item keeps the shortcut file itself as
    // its target.
    if (!readLinkInfo(file, link))
        return false;
    out.targetPath = link.path;
    out.workingDir = link.workingDir;
    out.arguments = link.arguments;
    out.displayName = link.displayName;
    // The tree's window style is 2 for minimized, 1 for maximized.
    out.windowStyle = link.showState == 1 ? 2 : (link.showState == 2 ? 1 : 0);
    return true;
}

} // namespace

// The order counts here: the label, the hint timer and the menu actions must exist before the
// current-item signal is connected, since its slot stops the timer, updates the label and enables
// the actions.
DocumentTreeWindow::DocumentTreeWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName("documentTree");
    setWindowTitle("Document list");
    m_readShellLink = readShortcutForTree;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    treePanel = new QWidget(this);
    treePanel->setObjectName("treePanel");
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new TreeFileRoot(treePanel);
    m_tree->setObjectName("tree");
    treeLayout->addWidget(m_tree);
    layout->addWidget(treePanel, 1);

    pathPanel = new QWidget(this);
    pathPanel->setObjectName("pathPanel");
    auto *pathLayout = new QVBoxLayout(pathPanel);
    pathLayout->setContentsMargins(2, 1, 2, 1);
    pathLabel = new QLabel(pathPanel);
    pathLabel->setObjectName("pathLabel");
    // Without this the label would ask for the width of its whole text and a long path would keep
    // the window wide. updateFullPath fits the text to whatever width is left.
    pathLabel->setMinimumWidth(1);
    pathLayout->addWidget(pathLabel);
    layout->addWidget(pathPanel);

    // Both are needed: mouse events arrive at the viewport, focus events at the tree view itself.
    // eventFilter tells them apart by the watched object.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_hintTimer = new QTimer(this);
    m_hintTimer->setObjectName("itemHintTimer");
    m_hintTimer->setSingleShot(true);
    connect(m_hintTimer, &QTimer::timeout, this, &DocumentTreeWindow::hideHint);
    buildMenu();

    connect(m_tree, &TreeFileRoot::keyPressed, this, &DocumentTreeWindow::onKey);
    connect(m_tree, &QTreeView::clicked, this, &DocumentTreeWindow::onClicked);
    connect(m_tree, &QTreeView::doubleClicked, this, &DocumentTreeWindow::onDoubleClicked);
    // The selection model belongs to the model the view has now. Giving the view another model
    // would replace it and this connection would no longer report anything.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DocumentTreeWindow::onCurrentChanged);
    // The buffer is filled when the drag starts. A later drop carrying the node format pastes from
    // that buffer, not from the dropped data.
    connect(m_tree, &TreeFileRoot::dragStarted, this, [this] { collect(PasteMode::Move); });
    connect(m_tree, &TreeFileRoot::dropped, this, &DocumentTreeWindow::onDropped);
    // A scroll area reports the position in viewport coordinates, hence the mapping through the
    // viewport and not through the tree.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        updateMenu();
        contextMenu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    m_programFilePath = QCoreApplication::applicationFilePath();
    // Until the main window's first activation has finished, nodes are drawn
    // plainly in the list font.
    m_tree->treeModel()->setPlainProbe([] { return appFirstActivation && !startupAborted; });
}

// Hint and dismisser were created without a parent, so nothing else deletes them. The dismisser
// goes first, so that taking down the hint cannot call back into this half-destroyed window.
DocumentTreeWindow::~DocumentTreeWindow()
{
    delete m_hintDismisser;
    delete m_hint;
}

// ---------------------------------------------------------------------------
// Loading and saving

QString DocumentTreeWindow::settingsFileName() const
{
    // A file name set for this window goes before the program's settings path. Both may be empty,
    // which loadTree and saveTree check for.
    return m_iniFileName.isEmpty() ? settingsPath : m_iniFileName;
}

QString DocumentTreeWindow::treeFileName() const
{
    return zorvo::treeFileName(settingsFileName(), false);
}

// The move is only noted here. The next successful loadTree applies it once and drops the flag.
void DocumentTreeWindow::setInstallationMove(const QString &source, const QString &dest)
{
    m_installMove = true;
    m_installSource = source;
    m_installDest = dest;
}

void DocumentTreeWindow::loadTree()
{
    if (settingsFileName().isEmpty()) {
        DialogService::showMessage("error2 inifilename unknown", this);
        return;
    }
    // The buffer holds pointers to nodes, and the load deletes every node of the old tree, so it
    // has to be emptied first.
    m_buffer.clear();
    hideHint();
    TreeItemModel *model = m_tree->treeModel();
    if (!loadTreeControl(m_tree, treeFileName(), this))
        return;  // a damaged file that could not be put aside must not be replaced
    // Until this is set saveTree writes nothing, so an unread file cannot be replaced by an empty
    // tree.
    m_loaded = true;

    TreeData &tree = model->tree();
    // The installation move runs once and before the recorded path changes, which therefore work
    // on the tree as the move left it. The path changes are read and applied on every load.
    if (m_installMove) {
        applyInstallationMove(tree, m_installSource, m_installDest);
        m_installMove = false;
    }
    applyPathChanges(tree, readPathChanges(pathChangesFileName(m_programFilePath)));

    // A missing or empty tree file leaves no node at all. The default tree guarantees a root,
    // which the lines below use without a check.
    if (tree.topLevelCount() == 0)
        addDefaultTree();
    TreeNode *root = tree.root();
    // Caption, images, kind and target of the root are set anew on every load, whatever the file
    // held for them. Other fields of its record stay as read.
    root->caption = "Brasswick";
    root->imageIndex = root->selectedIndex = 18;
    TreeItemRecord &rd = root->ensureData();
    rd.setDefaultKind(ItemKind::Sonivex);
    rd.TG = "Main Node";
    model->nodeChanged(root);

    m_tree->setNodeExpanded(root, true);
    m_tree->applyRecordExpansion();
    // Gives the tree a current node in any case, since most menu actions and keys do nothing
    // without one.
    if (!m_tree->selectedNode())
        m_tree->setCurrentIndex(model->indexOf(root));
    // Needed although a change of the current item updates the label too: the current node may
    // have stayed the same while its target was rewritten above.
    updateFullPath();
}

// Called for an empty tree only, so the first insertion, which has no parent, becomes the root.
// The document's file name follows the program's: a program file "tool.exe" gives "tool.txt". No
// file is created here, the node just names it.
void DocumentTreeWindow::addDefaultTree()
{
    TreeItemModel *model = m_tree->treeModel();
    TreeNode *root = model->insertNode(nullptr, -1, "Brasswick");
    root->imageIndex = root->selectedIndex = 18;
    TreeItemRecord &rd = root->ensureData();
    rd.setDefaultKind(ItemKind::Sonivex);
    rd.TG = "Main Node";
    rd.NE = true;
    TreeNode *doc = model->insertNode(root, -1, "My First Text Document");
    doc->imageIndex = doc->selectedIndex = 10;
    TreeItemRecord &dd = doc->ensureData();
    // The first text document is the user's to write: in the per-user data
    // folder, never in the program's folder, which a build or install replaces.
    dd.TG = userDataDir() + fileNamePart(replaceSuffix(m_programFilePath, ".txt"));
    dd.setDefaultKind(ItemKind::AsciiEditor);
    dd.NE = true;
    m_tree->setNodeExpanded(root, true);
    m_tree->selectNode(doc);
}

// True means that there is nothing to report, which includes the case that no tree was ever loaded
// and nothing was written.
bool DocumentTreeWindow::saveTree(QString *error, TreeSaveTime when)
{
    if (!m_loaded)
        return true;
    // Without a settings file there is no name for the tree file. The expanded states still go
    // into the records, the user gets a message, and the caller sees no failure.
    if (settingsFileName().isEmpty()) {
        m_tree->storeExpansionInRecords();
        DialogService::showMessage("error inifilename unknown", this);
        return true;
    }
    return saveTreeControl(m_tree, treeFileName(), this, error, when);  // stores the expanded states first
}

// The result of the save is not looked at, and the close goes on either way. AtClose is what
// permits writing over a version of the file that another program left there.
void DocumentTreeWindow::closeEvent(QCloseEvent *event)
{
    hideHint();
    m_tree->setVisible(true);
    saveTree(nullptr, TreeSaveTime::AtClose);
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------
// Commands to the main window

void DocumentTreeWindow::send(int code, TreeNode *node)
{
    // A missing node goes out as index 0, so callers may pass selectedNode() on without checking
    // it.
    const int index = node ? treeData().absoluteIndex(node) : 0;
    sendChildCommand(m_receiver, code, index, this);
}

void DocumentTreeWindow::enterOnNode(TreeNode *node, bool ctrl, bool shift)
{
    // The item opens over the document area: its hint must not stay there.
    hideHint();
    if (!node)
        return;
    // The root has no item to open: it is expanded, never collapsed, and the main window is told
    // to show the main node.
    if (node == treeData().root()) {
        m_tree->setNodeExpanded(node, true);
        sendChildCommand(m_receiver, ccShowMainNode, 0, this);
        return;
    }
    const TreeItemRecord &record = NodeData(node);
    // The record and the two modifiers choose the command, and 0 means there is none. The message
    // appears just for a plain Enter on an item without a kind. With Ctrl or Shift held, or with a
    // kind set, nothing happens silently.
    const int code = enterCommand(record, ctrl, shift);
    if (code)
        send(code, node);
    else if (!ctrl && !shift && record.defaultKind() == ItemKind::None)
        DialogService::showMessage(nothingOpensMessage(record.TG), this);
}

// Keys not dealt with here leave `*handled` as it came in, so the caller can go on with its own
// treatment of them.
void DocumentTreeWindow::onKey(QKeyEvent *event, bool *handled)
{
    hideHint();
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        *handled = true;
        enterOnNode(m_tree->selectedNode(), event->modifiers() & Qt::ControlModifier,
                    event->modifiers() & Qt::ShiftModifier);
    } else if (key == Qt::Key_Space) {
        *handled = true;
        if (TreeNode *n = m_tree->selectedNode())
            send(ccTreeView, n);
        // The command may have moved the focus to the window showing the item. Taking it back lets
        // the user go on through the tree by keyboard.
        m_tree->setFocus();
    }
}

void DocumentTreeWindow::clickAction(TreeNode *node, bool withHint)
{
    if (!node)
        return;
    // Must come first: it may change the kinds in the record, and both the hint text and the
    // receivers of the commands below go by them.
    sanitizeKinds(NodeData(node));
    if (withHint)
        showHint(node);
    // Noted before the commands are sent, because afterwards the focus may already be elsewhere.
    // If the tree did not have the keyboard to begin with, it does not grab it.
    const bool keepKeyboard = m_tree->hasFocus();
    send(ccTreeShowTab, node);
    if (viewerExists())
        send(ccTreeView, node);
    // Showing the item's tab must not take the keyboard from the tree: keys
    // typed next (Delete, Insert, Ctrl+C) are meant for the tree, not for the
    // text of the document brought to the front.
    if (keepKeyboard && !m_tree->hasFocus())
        m_tree->setFocus(Qt::OtherFocusReason);
}

// The index is not needed: the press that began the click has already made that row the current
// one.
void DocumentTreeWindow::onClicked(const QModelIndex &index)
{
    Q_UNUSED(index);
    clickAction(m_tree->selectedNode());
}

void DocumentTreeWindow::onDoubleClicked(const QModelIndex &index)
{
    TreeNode *node = m_tree->treeModel()->nodeOf(index);
    if (!node)
        return;
    if (node == treeData().root()) {
        // A double click on the root counts as Enter whether or not it has children. Other nodes
        // with children get no command here, so a double click on a branch opens nothing.
        enterOnNode(node, false, false);
    } else if (node->childCount() == 0) {
        enterOnNode(node, false, false);
    }
}

// An index for which the tree has no node is ignored. The node becomes current first, so the menu
// and the path label already match it when the commands go out.
void DocumentTreeWindow::selectByIndex(int absoluteIndex, bool withHint)
{
    TreeNode *node = treeData().nodeAt(absoluteIndex);
    if (!node)
        return;
    m_tree->selectNode(node);
    clickAction(node, withHint);
}

bool DocumentTreeWindow::nextPlayableItem(int &index, QString &target)
{
    return nextAudioItem(treeData(), index, target);
}

// ---------------------------------------------------------------------------
// Mouse, hint and full-path label

bool DocumentTreeWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Windows that take the menu's requests may have started listening
    // since the item was selected; the keys follow before they are typed.
    if (watched == m_tree && event->type() == QEvent::FocusIn)
        updateMenu();
    if (watched == m_tree->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(event);
            const QPoint pos = me->position().toPoint();
            // Kept for the MouseMove case, which measures how far the pointer has gone since the
            // press.
            m_mouseDownPos = pos;
            TreeNode *node = m_tree->nodeAtPoint(pos);
            if (!node)
                node = treeData().root();
            // A press on a node's image means "insert below it", a press on its text "insert
            // beside it". The root, which has no siblings, takes children in both cases. In an
            // empty tree the node is null and the flag false.
            setTargetNode(node, node && (node->parent() == nullptr || m_tree->isOnIcon(node, pos)));
            // The point is looked up again because `node` has fallen back to the root for a press
            // on the empty area, and such a press must not open anything.
            if (me->button() == Qt::MiddleButton && m_tree->nodeAtPoint(pos)) {
                if (viewerExists())
                    send(ccTreeExternalOpened, m_tree->selectedNode());
                ProcessRunner::openWithAssociatedProgram(NodeData(node).TG);
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *me = static_cast<QMouseEvent *>(event);
            const QPoint d = me->position().toPoint() - m_mouseDownPos;
            // Small movements are tolerated: 10 pixels on either axis leave the hint up, 11 take
            // it away.
            if (m_hint && m_hint->isVisible() && (qAbs(d.x()) > 10 || qAbs(d.y()) > 10))
                hideHint();
            break;
        }
        case QEvent::Leave:
            hideHint();
            break;
        default:
            break;
        }
    }
    // The event is passed on, so the tree still does its own selecting, scrolling and dragging.
    return QWidget::eventFilter(watched, event);
}

TreeNode *DocumentTreeWindow::targetNode() const
{
    // The persistent index follows its node when rows are inserted or removed around it and turns
    // invalid when the node goes. The root then stands in, so a paste after a deletion still has a
    // place. Null comes back just for an empty tree.
    TreeNode *n = m_tree->treeModel()->nodeOf(m_targetIndex);
    return n ? n : treeData().root();
}

void DocumentTreeWindow::setTargetNode(TreeNode *node, bool childFlag)
{
    // An index and not the pointer is stored, because the node may be deleted before the target is
    // used.
    m_targetIndex = QPersistentModelIndex(m_tree->treeModel()->indexOf(node));
    m_childFlag = childFlag;
}

void DocumentTreeWindow::showHint(TreeNode *node)
{
    const bool isRoot = node == treeData().root();
    const QString text = itemHintText(*node, isRoot, [](ItemKind k) { return itemKindName(k); });
    if (!m_hint) {
        // The label is created once, at the first hint, and reused afterwards. It has no parent,
        // so it is a window of its own and the destructor has to delete it.
        m_hint = new QLabel(nullptr, Qt::ToolTip);
        m_hint->setObjectName("item_hint");
        m_hint->setAutoFillBackground(true);
        QPalette p = m_hint->palette();
        p.setColor(QPalette::Window, QColor(0, 255, 255));  // clAqua
        p.setColor(QPalette::WindowText, Qt::black);
        m_hint->setPalette(p);
        m_hint->setMargin(3);
        // Captions and targets go into the text. As plain text, any "<" in them is shown and not
        // read as markup.
        m_hint->setTextFormat(Qt::PlainText);
    }
    m_hint->setText(text);
    m_hint->adjustSize();
    if (QScreen *screen = m_tree->screen())
        m_hint->setMaximumWidth(screen->availableGeometry().width());
    const QRect row = m_tree->nodeRect(node);
    const QPoint topRight = m_tree->mapToGlobal(QPoint(m_tree->width(), 0));
    const QPoint rowTop = m_tree->viewport()->mapToGlobal(row.topLeft());
    // The hint stands at the tree's right edge, clear of the rows, and 100 pixels below the top of
    // the item's row. A row whose top is at 240 on the screen gets its hint at 340.
    m_hint->move(topRight.x(), rowTop.y() + 100);
    m_hint->show();
    // Starting a running timer restarts it, so another click while the hint is up gives the new
    // text its full time.
    m_hintTimer->start(itemHintShowTime(text));
    // Installed after the hint is on screen, and not a second time while one is active, so that
    // one event calls hideHint once.
    if (!m_hintDismisser) {
        m_hintDismisser = new ItemHintDismisser(m_hint, [this] { hideHint(); }, nullptr);
        qApp->installEventFilter(m_hintDismisser);
    }
}

// May be called at any time, also with no hint up: each part checks for itself. The label is
// hidden and kept, the dismisser is made anew for the next hint.
void DocumentTreeWindow::hideHint()
{
    m_hintTimer->stop();
    if (m_hintDismisser) {
        // Not deleted here: this may run inside its own event filter.
        qApp->removeEventFilter(m_hintDismisser);
        m_hintDismisser->deleteLater();
        m_hintDismisser = nullptr;
    }
    if (m_hint)
        m_hint->hide();
}

QString DocumentTreeWindow::hintText() const
{
    return m_hint && m_hint->isVisible() ? m_hint->text() : QString();
}

void DocumentTreeWindow::onCurrentChanged()
{
    hideHint();
    updateFullPath();
    // The menu's shortcuts act on the selected item: what the last menu
    // shown allowed for another item (the root's greyed "Edit Parameters")
    // must not hold its key.
    updateMenu();
}

// Shortens from the front until the text fits. "C:\a\b\c.txt" is tried as "C:\...\b\c.txt", then
// as "C:\...\c.txt". If that is still too wide, the full path is cut from the left, so that its
// end stays readable.
static QString shortenPath(const QString &path, const QFontMetrics &fm, int width)
{
    if (fm.horizontalAdvance(path) <= width)
        return path;
    // Keep the file name; drop leading folders first.
    const QChar sep = path.contains('/') ? '/' : '\\';
    QStringList parts = path.split(sep);
    // A drive is kept at the front when something besides the file name follows it. It is taken
    // out of the parts here, or the loop would drop it as the first folder.
    const QString head = parts.size() > 2 && parts.first().endsWith(':') ? parts.first() + sep : QString();
    if (!head.isEmpty())
        parts.removeFirst();
    // The last part, the file name, is never removed. Each pass drops one part before it measures,
    // as the full path is already known to be too wide.
    while (parts.size() > 1) {
        parts.removeFirst();
        const QString candidate = head + "..." + sep + parts.join(sep);
        if (fm.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return fm.elidedText(path, Qt::ElideLeft, width);
}

void DocumentTreeWindow::updateFullPath()
{
    TreeNode *node = m_tree->selectedNode();
    // A copy, with an empty record standing in for a missing node or missing data. The label and
    // its tool tip then simply become blank.
    const TreeItemRecord record = node && node->hasData() ? *node->data() : TreeItemRecord();
    pathLabel->setToolTip(record.TG);
    const QFontMetrics fm(pathLabel->font());
    // Keeps a minimum for a label that has hardly any width, such as before the first layout.
    const int width = qMax(pathLabel->width(), 10);
    QString text = record.TG;
    if (record.defaultKind() == ItemKind::MediaPlayer) {
        if (fm.horizontalAdvance(text) > width) {
            const int slash = text.indexOf('/');
            if (slash >= 0)
                text = text.mid(slash);
            while (!text.isEmpty() && fm.horizontalAdvance(text) > width)
                text.chop(1);
        }
    } else {
        text = shortenPath(text, fm, width);
    }
    pathLabel->setText(text);
}

void DocumentTreeWindow::hideEvent(QHideEvent *event)
{
    // The hint is a window of its own; it goes with the tree (also when the
    // main window hides into the drop window).
    hideHint();
    QWidget::hideEvent(event);
}

void DocumentTreeWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The label's text was shortened for the old width, so it has to be worked out again from the
    // record.
    updateFullPath();
}

// ---------------------------------------------------------------------------
// Node menu

void DocumentTreeWindow::buildMenu()
{
    contextMenu = new QMenu(this);
    contextMenu->setObjectName("contextMenu");
    // An action with a key is also added to this window, because the shortcut context refers to
    // the widgets an action belongs to. The key then works while the focus is in this window or a
    // child of it, and Ctrl+C or Delete in a document window stays with the document.
    auto add = [this](const QString &text, const QKeySequence &key, void (DocumentTreeWindow::*slot)()) {
        QAction *a = contextMenu->addAction(text);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        // Entries given no slot are connected by the caller, where a signal or extra arguments are
        // involved.
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("Create && Insert New", QKeySequence(Qt::Key_Insert), &DocumentTreeWindow::createAndInsertNew);
    add("Open in Extern Program", {}, &DocumentTreeWindow::openInExternProgram);
    m_actHexEdit = add("Open in HEX editor", {}, &DocumentTreeWindow::openInHexEditor);
    m_actEditParams = add("Edit Parameters", QKeySequence(Qt::CTRL | Qt::Key_E), nullptr);
    connect(m_actEditParams, &QAction::triggered, this, [this] {
        TreeNode *n = m_tree->selectedNode();
        // Checked here as well as in updateMenu, so the root is never handed to the parameter
        // dialog.
        if (n && n != treeData().root()) {
            emit editParametersRequested(n);
            // The dialog may have given the item another target.
            updateFullPath();
        }
    });
    m_actPlayList = add("Start MP3 PlayList here", {}, &DocumentTreeWindow::startPlayList);
    m_actSearch = add("Search in List ...", {}, nullptr);
    connect(m_actSearch, &QAction::triggered, this, &DocumentTreeWindow::searchRequested);
    contextMenu->addSeparator();
    add("Open Explorer here ...", {}, &DocumentTreeWindow::openExplorerHere);
    m_actFastSite = add("Fast WebSite", QKeySequence(Qt::CTRL | Qt::Key_W), nullptr);
    // The web site starts at the target node from the last press, not at the current node. The
    // flag tells the receiver which of the two entries was chosen: true for "Fast WebSite".
    connect(m_actFastSite, &QAction::triggered, this, [this] { emit webSiteRequested(targetNode(), true); });
    m_actFullSite = add("Generate WebSite", {}, nullptr);
    connect(m_actFullSite, &QAction::triggered, this, [this] { emit webSiteRequested(targetNode(), false); });
    add("Print Tree from here", QKeySequence(Qt::ALT | Qt::Key_P), &DocumentTreeWindow::printTreeFromHere);
    add("AutoScan", {}, nullptr)->setEnabled(false);
    m_actGenerateDoc = add("Generate HTML doc (JAL only)", {}, &DocumentTreeWindow::generateHtmlDoc);
    contextMenu->addSeparator();
    add("Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &DocumentTreeWindow::copySelection);
    add("Paste", QKeySequence(Qt::CTRL | Qt::Key_V), &DocumentTreeWindow::pasteAtTarget);
    add("Paste in New Doc", {}, &DocumentTreeWindow::pasteInNewDoc);
    add("Cut", QKeySequence(Qt::CTRL | Qt::Key_X), &DocumentTreeWindow::cutSelection);
    add("Delete", QKeySequence(Qt::Key_Delete), &DocumentTreeWindow::deleteSelected);
    add("Delete (File inclusive)", {}, &DocumentTreeWindow::deleteSelectedWithFiles);
    // The states are worked out again right before the menu appears, since factories, players and
    // listeners come and go without notice to this window.
    connect(contextMenu, &QMenu::aboutToShow, this, &DocumentTreeWindow::updateMenu);
}

void DocumentTreeWindow::updateMenu()
{
    TreeNode *n = m_tree->selectedNode();
    // The suffix includes its dot and is lowered, so "Song.MP3" compares equal to ".mp3". Without
    // a current node it is empty and the entries bound to a suffix are greyed.
    const QString ext = n ? dottedSuffix(NodeData(n).TG).toLower() : QString();
    // Items handed to windows elsewhere are offered only once such a window
    // listens for them.
    auto listened = [this](auto signal) { return isSignalConnected(QMetaMethod::fromSignal(signal)); };
    m_actEditParams->setEnabled(n && n != treeData().root() && listened(&DocumentTreeWindow::editParametersRequested));
    m_actSearch->setEnabled(listened(&DocumentTreeWindow::searchRequested));
    const bool site = listened(&DocumentTreeWindow::webSiteRequested);
    m_actFastSite->setEnabled(site);
    m_actFullSite->setEnabled(site);
    // The probe is optional. While none is set the entry stays greyed, as if there were no player.
    m_actPlayList->setEnabled(ext == ".mp3" && m_playerExists && m_playerExists());
    // Offered once a hex editor window exists to take the file.
    m_actHexEdit->setEnabled(ChildFactoryRegistry::hasFactory(ItemKind::HexEditor));
    // The documentation is written by the window of its own kind; the code
    // editor that opens kinds without one would leave an empty item.
    m_actGenerateDoc->setEnabled(ext == ".jal" && ChildFactoryRegistry::hasFactory(HtmlDocumentKind));
}

void DocumentTreeWindow::openInExternProgram()
{
    if (TreeNode *n = m_tree->selectedNode())
        ProcessRunner::openWithAssociatedProgram(NodeData(n).TG);
}

void DocumentTreeWindow::openInHexEditor()
{
    send(ccTreeHexEdit, m_tree->selectedNode());
    // Lets the events caused by the command run before returning. They may change the tree, so no
    // node pointer is used after this call.
    QCoreApplication::processEvents();
}

void DocumentTreeWindow::startPlayList()
{
    if (TreeNode *n = m_tree->selectedNode())
        send(ccPlayTreeItem, n);
}

void DocumentTreeWindow::openExplorerHere()
{
    send(ccTreeExplore, m_tree->selectedNode());
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// New nodes

void DocumentTreeWindow::assignTarget(const QString &target, TreeNode &node)
{
    // An assignment function that was set replaces the standard one entirely. Both get the node
    // and its record and may change either, which is why the model is told afterwards.
    if (m_assign)
        m_assign(target, node, NodeData(&node));
    else
        assignNodeTarget(target, node, NodeData(&node));
    m_tree->treeModel()->nodeChanged(&node);
}

TreeNode *DocumentTreeWindow::insertNewNode(TreeNode *target, bool asChild, const QString &caption)
{
    TreeItemModel *model = m_tree->treeModel();
    if (!target)
        return model->insertNode(nullptr, -1, caption);
    // The root is never given a sibling, so the flag does not matter for it. The parent is
    // expanded so that the new item can be seen.
    if (asChild || target == treeData().root()) {
        TreeNode *n = model->insertNode(target, -1, caption);
        m_tree->setNodeExpanded(target, true);
        return n;
    }
    // The new node takes the target's own row and so stands in front of it: with the target in row
    // 2, the new node gets row 2 and the target moves to row 3.
    return model->insertNode(target->parent(), target->row(), caption);
}

// Without a place to go the root is used. If there is no root either, insertNewNode puts the node
// at the top level.
TreeNode *DocumentTreeWindow::insertTarget(const QString &target, TreeNode *where, bool asChild)
{
    TreeNode *node = insertNewNode(where ? where : treeData().root(), asChild, target);
    assignTarget(target, *node);
    return node;
}

void DocumentTreeWindow::createAndInsertNew()
{
    createNewFileNode(false);
}

void DocumentTreeWindow::pasteInNewDoc()
{
    createNewFileNode(true);
}

void DocumentTreeWindow::createNewFileNode(bool pasteClipboard)
{
    TreeNode *target = targetNode();
    if (!target)
        return;
    const QString tg = NodeData(target).TG;
    // The dialog proposes the target's own file type: "notes.txt" gives "txt", used below for the
    // filter and the default suffix.
    QString ext = dottedSuffix(tg).mid(1);
    if (ext.contains('/') || ext.contains('\\'))
        ext.clear(); // a dot in a folder name is no extension
    QString folder = folderPart(tg);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder.clear(); // an address or a lost folder: the dialog's own start
    // A target without an extension gives no filter of its own: a "*." one
    // would hide every file of the folder.
    const QString filter = ext.isEmpty() ? QStringLiteral("all files (*)")
                                         : ext + "-files (*." + ext + ");;all files (*)";
    const QString title = "Create & Insert New File";
    QString file;
    // A chooser set from outside takes the place of the dialog. From here on its answer is treated
    // the same way, an empty one meaning that the user gave up.
    if (m_chooseFile) {
        file = m_chooseFile(title, folder, ext, filter);
    } else {
        QFileDialog dialog(this, title, folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Nothing is written here ("Paste in New Doc" asks its own question),
        // so choosing an existing file must not ask whether to replace it.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDefaultSuffix(ext);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            file = dialog.selectedFiles().first();
            // The dialog reads a typed address as a path below its folder
            // ("http:/host/page"); the address as typed is what the user meant.
            if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                const QString typed = edit->text().trimmed();
                if (isInternetUrl(typed))
                    file = typed;
            }
        }
    }
    if (file.isEmpty())
        return;
    if (isInternetUrl(file)) {
        // An address stays an address: nothing to write, and its kind comes
        // from the target as for every other new item.
        if (pasteClipboard) {
            DialogService::showMessage("The clipboard can only be written to a file, not to an internet address:\n" + file,
                                       this);
            return;
        }
        QString caption = replaceSuffix(fileNamePart(file), QString());
        if (caption.isEmpty())
            caption = file;
        TreeNode *node = insertNewNode(target, m_childFlag, caption);
        assignTarget(file, *node);
        m_tree->selectNode(node);
        return;
    }
    // The file is written before any node is inserted, so each early return below leaves the tree
    // as it was.
    if (pasteClipboard) {
        QString old;
        // A new file holds the clipboard's text as it is; an existing one
        // keeps its encoding and its bytes after the pasted text.
        TextFileFormat format;
        format.finalLineEnd = false;
        const bool existed = QFileInfo::exists(file);
        if (existed) {
            if (DialogService::messageDlg("File already exists !!\rYou still want to write the clipboard\r"
                                          "to the (beginning) of the file ?",
                                          DlgType::Warning, mbYesNo, this) != mrYes)
                return;
            QString error;
            // Reading also fills in `format` from the file. That is how the later write keeps the
            // file's encoding and line ends.
            if (!readDocumentString(file, old, format, &error)) {
                DialogService::showMessage("The file could not be read:\n" + file + "\n" + error, this);
                return;
            }
        }
        QString text = QGuiApplication::clipboard()->text();
        const QString eol = lineEndString(format.lineEnd);
        // Converted before joining, so that the test for a closing line end below compares with
        // the line end the file really uses.
        text = convertLineEnds(text, format.lineEnd);
        // The old text follows on a line of its own. Clipboard "abc" and old text "x" give "abc",
        // a line end, "x". A clipboard text that already ends a line gets no second line end, and
        // an empty one adds nothing before the old text.
        if (existed && !old.isEmpty())
            text += (text.endsWith(eol) || text.isEmpty() ? QString() : eol) + old;
        QString error;
        if (!writeDocumentString(file, text, format, &error)) {
            DialogService::showMessage("The file could not be written:\n" + file + "\n" + error, this);
            return;
        }
    }
    TreeNode *node = insertNewNode(target, m_childFlag, replaceSuffix(fileNamePart(file), QString()));
    // Stored as an absolute path, so that the item does not depend on the program's current
    // folder.
    assignTarget(QFileInfo(file).absoluteFilePath(), *node);
    m_tree->selectNode(node);
}

// ---------------------------------------------------------------------------
// Copy, cut, paste and delete

void DocumentTreeWindow::collect(PasteMode mode)
{
    // Replaces what an earlier copy, cut or drag had gathered. The buffer refers to nodes of this
    // tree and has nothing to do with the system clipboard.
    collectNodes(treeData(), [this](const TreeNode *n) { return m_tree->isNodeSelected(n); }, mode, m_buffer);
}

void DocumentTreeWindow::copySelection()
{
    collect(PasteMode::Copy);
}

void DocumentTreeWindow::cutSelection()
{
    collect(PasteMode::Move);
}

void DocumentTreeWindow::pasteAtTarget()
{
    TreeNode *target = targetNode();
    // With no node to paste at, the gathered nodes are given up as well.
    if (!target) {
        m_buffer.clear();
        return;
    }
    const PasteResult r = pasteNodes(*m_tree->treeModel(), m_buffer, target, m_childFlag);
    // One message covers all refused nodes, however many there were.
    if (r.refused > 0)
        DialogService::showMessage("A node can not be moved into its own subtree", this);
    m_tree->viewport()->update();
}

void DocumentTreeWindow::deleteSelected()
{
    TreeNode *sel = m_tree->selectedNode();
    if (sel && sel->caption == "Drops") {
        DialogService::showMessage("Drops node can not be deleted", this);
        return;
    }
    if (DialogService::messageDlg("Delete all selected items from the list,\rand ALL IT'S CHILDREN !!\rAre you sure ?",
                                  DlgType::Confirmation, mbYesNo, this) != mrYes)
        return;
    // The buffer is used just to gather the selected nodes, so an earlier copy or cut is lost by a
    // deletion. It is emptied before the removal, because its pointers would otherwise outlive
    // their nodes.
    collect(PasteMode::Copy);
    const QVector<TreeNode *> nodes = m_buffer.nodes;
    m_buffer.clear();
    removeNodes(*m_tree->treeModel(), nodes);
    m_tree->setFocus();
    updateFullPath();
}

void DocumentTreeWindow::deleteSelectedWithFiles()
{
    collect(PasteMode::Copy);
    const QVector<TreeNode *> nodes = m_buffer.nodes;
    m_buffer.clear();
    // Worked out before the question, so the user sees exactly which files are at stake before
    // agreeing.
    const QStringList files = existingTargetFiles(nodes);
    QString question = "Delete all selected FILES and items from the list,\rand ALL IT'S CHILDREN !!\rAre you sure ?";
    if (!files.isEmpty())
        question += "\r\rThese files go to the trash:\r" + files.join('\r');
    if (DialogService::messageDlg(question, DlgType::Confirmation, mbYesNo, this) != mrYes)
        return;
    // A file goes to the trash, never away for good; a node whose file could
    // not be moved stays so that nothing is lost silently.
    QStringList failed;
    QVector<TreeNode *> removable;
    for (TreeNode *n : nodes) {
        const QString tg = n->hasData() ? n->data()->TG : QString();
        const QFileInfo fi(tg);
        // Only an existing ordinary file is moved. Nodes with a folder, an address, a lost file or
        // no target just leave the list, and what they name is not touched.
        if (!tg.isEmpty() && fi.isFile()) {
            QFile f(fi.absoluteFilePath());
            if (!f.moveToTrash()) {
                failed << fi.absoluteFilePath();
                continue;
            }
        }
        removable.push_back(n);
    }
    // Nodes are removed after the loop and not inside it: deleting a node takes its children
    // along, and those may stand later in the same list.
    removeNodes(*m_tree->treeModel(), removable);
    if (!failed.isEmpty())
        DialogService::showMessage("These files could not be moved to the trash; their items stay in the list:\n" +
                                       failed.join('\n'),
                                   this);
    m_tree->setFocus();
    updateFullPath();
}

// ---------------------------------------------------------------------------
// Tree content and HTML documentation

void DocumentTreeWindow::printTreeFromHere()
{
    // Two different nodes are at work: the text describes the branch of the current node, while
    // the target node decides the folder of the file and the place of the new item.
    TreeNode *target = targetNode();
    TreeNode *sel = m_tree->selectedNode();
    if (!target || !sel)
        return;
    const QString content = treeContentText(*sel);
    QString folder = folderPart(NodeData(target).TG);
    if (folder.isEmpty() || QFileInfo(folder).isRelative())
        folder = folderPart(settingsFileName());  // the root's "Main Node" names no folder
    const QString file = withTrailingSeparator(folder) + "Tree_Content.txt";
    QString error;
    TextFileFormat format; // UTF-8, the content as it is
    format.finalLineEnd = false;
    if (!writeDocumentString(file, content, format, &error)) {
        DialogService::showMessage("The file could not be written:\n" + file + "\n" + error, this);
        return;
    }
    // The new item goes beside the target, and the root has no siblings. For the root the file is
    // written and the tree stays as it is.
    if (target == treeData().root())
        return;
    // Keeps repeated printing from adding the item again. With the target at index 5 the new item
    // takes index 5 and the target becomes 6, so the next run finds the item right before the
    // target and stops.
    const int index = treeData().absoluteIndex(target);
    TreeNode *before = treeData().nodeAt(index - 1);
    if (before && fileNamePart(NodeData(before).TG) == "Tree_Content.txt")
        return;
    TreeNode *node = insertNewNode(target, false, "Tree_Content");
    assignTarget(file, *node);
}

void DocumentTreeWindow::generateHtmlDoc()
{
    TreeNode *sel = m_tree->selectedNode();
    if (!sel || sel == treeData().root())
        return;
    // Taken before the insertion on purpose: the new node goes in at the row of the selected one
    // and takes over its index. If that was 7, the command sent below with 7 names the new item,
    // and the source file's item is at 8.
    const int index = treeData().absoluteIndex(sel);
    const QString html = replaceSuffix(NodeData(sel).TG, ".html");
    TreeNode *node = m_tree->treeModel()->insertNode(sel->parent(), sel->row(),
                                                     replaceSuffix(fileNamePart(html), QString()));
    node->imageIndex = node->selectedIndex = 14;
    TreeItemRecord &r = NodeData(node);
    r.setDefaultKind(HtmlDocumentKind);
    r.RO1 = true;
    r.TG = html;
    r.NE = true;
    sendChildCommand(m_receiver, ccTreeGenerateDoc, index, this);
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// Drag and drop

void DocumentTreeWindow::onDropped(const QPoint &pos, const QMimeData *data, bool fromThisTree)
{
    Q_UNUSED(fromThisTree);
    TreeNode *node = m_tree->nodeAtPoint(pos);
    const bool onIcon = node && m_tree->isOnIcon(node, pos);
    if (!node)
        node = treeData().root();
    if (data->hasFormat(TreeFileRoot::NodeMimeType)) {
        // Our own drags (from this or another tree) paste this tree's buffer.
        setTargetNode(node, onIcon);
        pasteAtTarget();
        return;
    }
    // Foreign data ends up here. Data the reader makes nothing of is ignored, and the target node
    // stays as it was.
    DropReader drop;
    if (!drop.read(data))
        return;
    if (drop.kind == DropReader::Files)
        dropFiles(drop.files, node, onIcon);
    else if (drop.kind == DropReader::Link)
        dropLink(drop.url, drop.title, node, onIcon);
}

void DocumentTreeWindow::dropFiles(const QStringList &files, TreeNode *target, bool onIcon)
{
    if (!target)
        target = treeData().root();
    // The same rule as for a mouse press: children for the root or when dropped on the image,
    // otherwise siblings in front of the target.
    const bool asChild = target->parent() == nullptr || onIcon;
    setTargetNode(target, asChild);
    // Siblings keep the order of the list, because the target's row is asked for anew each time.
    // With the target in row 2, the first file gets row 2, the second row 3, and the target ends
    // in row 4.
    for (const QString &path : files) {
        const QString caption = droppedFileCaption(path, [](const QString &f) { return getHtmlTitle(f); });
        TreeNode *node = insertNewNode(target, asChild, caption);
        assignTarget(path, *node);
        // Set again after assignTarget, which is handed the node and may have given it another
        // caption.
        node->caption = caption;
        TreeItemRecord &r = NodeData(node);
        const QString ext = dottedSuffix(path).toLower();
        if (ext == ".exe" || ext == ".com") {
            r.DD = folderPart(path);
        } else if (ext == ".url") {
            // The item is to open the address, not the small file that holds it. The kind chosen
            // for the ".url" path no longer fits, so it is worked out again from the address.
            IniFile ini(path);
            r.TG = ini.readString("InternetShortcut", "URL", QString());
            r.setDefaultKind(kindOfTarget(r.TG));
        } else if ((ext == ".lnk" || ext == ".desktop") && m_readShellLink) {
            ShellLinkInfo link;
            if (m_readShellLink(path, link)) {
                // A shortcut without a target path keeps its own file as the item's target and
                // gives at most its display name. The window style is taken over in both cases.
                if (!link.targetPath.isEmpty()) {
                    r.TG = link.targetPath;
                    r.DD = link.workingDir;
                    r.EP = link.arguments;
                } else if (!link.displayName.isEmpty()) {
                    node->caption = link.displayName;
                }
                r.WS = link.windowStyle;
            }
        }
        // The record was changed after assignTarget had told the model, so the model must be told
        // once more.
        m_tree->treeModel()->nodeChanged(node);
    }
}

void DocumentTreeWindow::dropLink(const QString &url, const QString &title, TreeNode *target, bool onIcon)
{
    QString caption, tg;
    // Leaves before the target node is set, so a link that cannot be used changes nothing.
    if (!droppedLink(url, title, caption, tg))
        return;
    if (!target)
        target = treeData().root();
    const bool asChild = target->parent() == nullptr || onIcon;
    setTargetNode(target, asChild);
    TreeNode *node = insertNewNode(target, asChild, caption);
    assignTarget(tg, *node);
}

} // namespace zorvo
