#include "shell/tree/document_tree_view.h"

#include "shell/drag_and_drop/drop_reader.h"

#include <QDrag>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>

#include <vector>

#include "platform/dialog_service.h"
#include "platform/bgr_color.h"
#include "platform/write_failure_log.h"
#include "shell/tree/tree_preloads.h"

namespace zorvo {

const char *const TreeFileRoot::NodeMimeType = "application/x-zorvo-tree-nodes";

TreeFileRoot::TreeFileRoot(QWidget *parent)
    : QTreeView(parent), m_model(new TreeItemModel(this)), m_scrollTimer(new QTimer(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setAutoExpandDelay(-1);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoScroll(false);  // our own 14-pixel rule below
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    setUniformRowHeights(true);
    m_state = TreeControlState::documentTree();
    m_scrollTimer->setInterval(100);
    connect(m_scrollTimer, &QTimer::timeout, this, &TreeFileRoot::autoScrollStep);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (TreeNode *n = m_model->nodeOf(i))
            n->expanded = true;
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (TreeNode *n = m_model->nodeOf(i))
            n->expanded = false;
    });
    applyControlState(m_state);
}

void TreeFileRoot::Clear()
{
    m_model->beginReset();
    m_model->tree().clear();
    m_model->endReset();
}

TreeNode *TreeFileRoot::nodeAtPoint(const QPoint &viewportPos) const
{
    return m_model->nodeOf(indexAt(viewportPos));
}

TreeNode *TreeFileRoot::selectedNode() const
{
    return m_model->nodeOf(currentIndex());
}

QVector<TreeNode *> TreeFileRoot::selectedNodes() const
{
    QVector<TreeNode *> out;
    for (TreeNode *n : tree().nodes())
        if (isNodeSelected(n))
            out.push_back(n);
    return out;
}

bool TreeFileRoot::isNodeSelected(const TreeNode *node) const
{
    return selectionModel()->isSelected(m_model->indexOf(node));
}

void TreeFileRoot::selectNode(TreeNode *node)
{
    QModelIndex i = m_model->indexOf(node);
    if (!i.isValid())
        return;
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

QRect TreeFileRoot::nodeRect(TreeNode *node) const
{
    return visualRect(m_model->indexOf(node));
}

bool TreeFileRoot::isOnIcon(TreeNode *node, const QPoint &viewportPos) const
{
    QRect r = nodeRect(node);
    if (!r.isValid() || viewportPos.y() < r.top() || viewportPos.y() > r.bottom())
        return false;
    // The image is drawn first in the item's rectangle.
    const int iconWidth = iconSize().isValid() ? iconSize().width() : 16;
    return viewportPos.x() >= r.left() && viewportPos.x() < r.left() + iconWidth + 4;
}

void TreeFileRoot::setNodeExpanded(TreeNode *node, bool expanded)
{
    QModelIndex i = m_model->indexOf(node);
    if (!i.isValid())
        return;
    node->expanded = expanded;
    setExpanded(i, expanded);
}

namespace {

// Calls `visit(node, level)` for every node in pre-order, without recursion.
template <typename Visit>
void walkWithLevels(const TreeData &tree, Visit &&visit)
{
    std::vector<std::pair<TreeNode *, int>> stack;
    const auto &top = tree.topLevelNodes();
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back({it->get(), 0});
    while (!stack.empty()) {
        const auto [n, level] = stack.back();
        stack.pop_back();
        visit(n, level);
        for (int i = n->childCount() - 1; i >= 0; --i)
            stack.push_back({n->child(i), level + 1});
    }
}

} // namespace

void TreeFileRoot::applyRecordExpansion()
{
    walkWithLevels(tree(), [this](TreeNode *n, int level) {
        if (n->hasData() && level < MaxExpandedLevel)
            setNodeExpanded(n, n->data()->NE);
    });
}

void TreeFileRoot::storeExpansionInRecords()
{
    // Below the deepest level the view expands, the records keep what the
    // file said.
    walkWithLevels(tree(), [this](TreeNode *n, int level) {
        TreeItemRecord &r = n->ensureData();
        if (level < MaxExpandedLevel)
            r.NE = isExpanded(m_model->indexOf(n));
    });
}

void TreeFileRoot::setStoredState(const QString &fileName, TreeFileSnapshot snapshot, const TreeControlState &state)
{
    m_storedFile = fileName;
    m_storedNodes = std::move(snapshot);
    m_storedState = state;
    m_outsideVersions.remember(fileName);
}

void TreeFileRoot::forgetStoredState()
{
    m_storedFile.clear();
    m_storedNodes = TreeFileSnapshot();
    m_storedState = TreeControlState();
}

bool TreeFileRoot::isStoredUnchanged(const QString &fileName) const
{
    if (fileName.isEmpty() || fileName != m_storedFile || !m_storedNodes.isValid())
        return false;
    if (controlState() != m_storedState)
        return false;
    // A file removed meanwhile is written again.
    if (!QFileInfo::exists(fileName))
        return false;
    return m_storedNodes.matches(tree());
}

TreeControlState TreeFileRoot::controlState() const
{
    TreeControlState s = m_state;
    s.className = streamClassName();
    s.left = geometry().left();
    s.top = geometry().top();
    s.width = geometry().width();
    s.height = geometry().height();
    return s;
}

void TreeFileRoot::applyControlState(const TreeControlState &state)
{
    m_state = state;
    QPalette p = palette();
    QColor bg = bgrToQColor(state.color);
    if (bg.isValid())
        p.setColor(QPalette::Base, bg);
    QColor fg = bgrToQColor(state.fontColor);
    if (fg.isValid())
        p.setColor(QPalette::Text, fg);
    setPalette(p);
    setFont(listFont());
    m_model->setListFont(listFont());
    setIndentation(qMax(state.indent, 8));
}

void TreeFileRoot::setListColor(qint32 color)
{
    TreeControlState s = m_state;
    s.color = color;
    applyControlState(s);
}

QFont TreeFileRoot::listFont() const
{
    QFont f(m_state.fontName);
    // A negative height is the character height in pixels; a positive one
    // includes the internal leading, close enough to a pixel size here.
    if (m_state.fontHeight != 0)
        f.setPixelSize(qAbs(m_state.fontHeight));
    f.setBold(m_state.fontStyle & fsBold);
    f.setItalic(m_state.fontStyle & fsItalic);
    f.setUnderline(m_state.fontStyle & fsUnderline);
    f.setStrikeOut(m_state.fontStyle & fsStrikeOut);
    return f;
}

void TreeFileRoot::setListFont(const QFont &font, qint32 fontColor)
{
    TreeControlState s = m_state;
    s.fontName = font.family();
    if (font.pixelSize() > 0)
        s.fontHeight = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        s.fontHeight = -qRound(font.pointSizeF() * 96.0 / 72.0);
    s.fontStyle = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                  (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    s.fontColor = fontColor;
    applyControlState(s);
}

void TreeFileRoot::startDrag(Qt::DropActions)
{
    emit dragStarted();  // the window collects the selection in move mode
    auto *mime = new QMimeData;
    mime->setData(NodeMimeType, QByteArray::number(quintptr(this)));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
    m_scrollTimer->stop();
}

static bool acceptable(const QMimeData *m)
{
    return m && (m->hasFormat(TreeFileRoot::NodeMimeType) || DropReader::kindOf(m) != DropReader::NoKind);
}

void TreeFileRoot::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptable(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TreeFileRoot::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptable(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const int y = event->position().toPoint().y();
    m_scrollDirection = y < 14 ? -1 : (y > viewport()->height() - 14 ? 1 : 0);
    if (m_scrollDirection != 0 && !m_scrollTimer->isActive())
        m_scrollTimer->start();
    else if (m_scrollDirection == 0)
        m_scrollTimer->stop();
}

void TreeFileRoot::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_scrollTimer->stop();
    QTreeView::dragLeaveEvent(event);
}

void TreeFileRoot::dropEvent(QDropEvent *event)
{
    m_scrollTimer->stop();
    const QMimeData *m = event->mimeData();
    if (!acceptable(m)) {
        event->ignore();
        return;
    }
    const bool own = m->hasFormat(NodeMimeType);
    const bool fromThisTree = own && m->data(NodeMimeType) == QByteArray::number(quintptr(this));
    event->setDropAction(own ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
    emit dropped(event->position().toPoint(), m, fromThisTree);
}

void TreeFileRoot::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    emit keyPressed(event, &handled);
    if (handled)
        return;
    if (event->key() == Qt::Key_Asterisk && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // "*" expands the current branch, but not below the deepest level the
        // view expands.
        const QModelIndex current = currentIndex();
        if (TreeNode *n = m_model->nodeOf(current)) {
            const int depth = MaxExpandedLevel - 1 - n->level();
            if (depth >= 0) {
                expandRecursively(current, depth);
                expand(current);
            }
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TreeFileRoot::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // The view scrolls by itself only with its automatic scrolling, which is
    // off for the drag rule above: the item the keyboard (Home, End, the
    // arrows, a page) or a search moved to is brought into view here. A
    // drag's own scrolling is left alone.
    if (current.isValid() && isVisible() && !m_scrollTimer->isActive() && state() != DraggingState)
        scrollTo(current);
}

void TreeFileRoot::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    TreeNode *n = m_model->nodeOf(index);
    if (n) {
        int level = n->level();
        while (level >= MaxExpandedLevel && n->parent()) {
            n = n->parent();
            --level;
        }
        QTreeView::scrollTo(m_model->indexOf(n), hint);
        return;
    }
    QTreeView::scrollTo(index, hint);
}

void TreeFileRoot::autoScrollStep()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + m_scrollDirection * bar->singleStep());
}

HistoryFileRoot::HistoryFileRoot(QWidget *parent) : TreeFileRoot(parent)
{
    applyControlState(TreeControlState::historyTree());
}

bool loadTreeControl(TreeFileRoot *tree, const QString &fileName, QWidget *parent)
{
    TreeItemModel *model = tree->treeModel();
    TreeControlState state = tree->controlState();
    TreeLoadResult result;
    TreeFileSnapshot snapshot;
    model->beginReset();
    if (std::unique_ptr<PreloadedTree> preloaded = TreePreloads::take(fileName)) {
        result = preloaded->result;
        snapshot = std::move(preloaded->snapshot);
        model->tree().takeNodesFrom(preloaded->tree);
        if (result.status == TreeLoadResult::Loaded) {
            try {
                readTreeControlState(result.contents, state);  // the same bytes read well a moment ago
            } catch (const TreeFileError &) {
                // The nodes are read; the control keeps its own state.
            }
        }
    } else {
        result = loadTreeFile(fileName, model->tree(), state);
        if (result.status == TreeLoadResult::Loaded)
            snapshot = TreeFileSnapshot(model->tree());
    }
    model->endReset();
    if (result.status != TreeLoadResult::Loaded) {
        // No file, or a damaged one put aside: one that another program
        // puts there later is its version.
        tree->outsideVersions().remember(fileName);
    }
    if (result.status == TreeLoadResult::Damaged) {
        tree->forgetStoredState();
        DialogService::showMessage(damagedTreeFileMessage(fileName, result), parent);
        return !result.movedTo.isEmpty();
    }
    if (result.status == TreeLoadResult::Loaded) {
        tree->applyControlState(state);
        tree->setStoredState(fileName, std::move(snapshot), state);
    } else {
        tree->forgetStoredState();
    }
    return true;
}

namespace {

// What the user changed in a tree since its file was last written is lost
// with a failed write; the message says so beside the file's name.
QString treeNotSavedReason(const QString &error)
{
    return error + QStringLiteral("; the changes to this tree are not saved");
}

} // namespace

bool saveTreeControl(TreeFileRoot *tree, const QString &fileName, QWidget *parent, QString *errorOut,
                     TreeSaveTime when)
{
    tree->storeExpansionInRecords();
    // Another program's version of the file is kept before anything else
    // happens to it, and the user told once where each version is.
    const OutsideVersionKeeper::Check outside = tree->outsideVersions().check(fileName);
    const auto tellKept = [&](OutsideVersionKeeper::ShownTree shownTree) {
        if (outside.keptNow)
            DialogService::showMessage(OutsideVersionKeeper::keptMessage(fileName, outside.keptAs, shownTree), parent);
    };
    // A tree that is only looked at costs neither a file image nor a write
    // (nor a new modification time); another program's version stays while
    // the program runs. At the close the tree shown here is in no file but
    // the one the other program replaced: it is written, the other version
    // being kept aside.
    const bool otherVersionInPlace = outside.changedOutside && !outside.keptAs.isEmpty();
    if (tree->isStoredUnchanged(fileName) && !(when == TreeSaveTime::AtClose && otherVersionInPlace)) {
        tellKept(OutsideVersionKeeper::ShownTree::WrittenLater);
        return true;
    }
    QString error;
    if (outside.changedOutside && outside.keptAs.isEmpty()) {
        // Never written over without a copy of it.
        error = QStringLiteral("changed by another program, and that version could not be kept aside (")
                + outside.error + QStringLiteral(")");
        WriteFailureLog::note(fileName, treeNotSavedReason(error));
        if (errorOut)
            *errorOut = error;
        return false;
    }
    const TreeControlState state = tree->controlState();
    if (saveTreeFile(fileName, tree->tree(), state, &error)) {
        tree->setStoredState(fileName, TreeFileSnapshot(tree->tree()), state);
        WriteFailureLog::forget(fileName); // an earlier failure is mended
        tellKept(OutsideVersionKeeper::ShownTree::WrittenNow);
        return true;
    }
    tellKept(OutsideVersionKeeper::ShownTree::WrittenLater);
    tree->forgetStoredState();
    // A failure is told with the other files of the close, in one message
    // (and by the session keeper at once, while the program runs).
    WriteFailureLog::note(fileName, treeNotSavedReason(error));
    if (errorOut)
        *errorOut = error;
    return false;
}

} // namespace zorvo
