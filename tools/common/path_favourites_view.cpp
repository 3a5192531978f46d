/*
 * Shows a favourites tree and turns mouse, keyboard and menu input into calls on it or into
 * signals. Expansion is held both by the view and by the nodes' flags: loading copies it from the
 * nodes to the view, the expanded and collapsed signals copy it back, and saving takes it from the
 * view once more. Each press is remembered before the base class handles it, because the menu
 * command that comes later needs its position.
 */
#include "tools/common/path_favourites_view.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "platform/dialog_service.h"

namespace zorvo {

// The tree is held by reference, so it must outlive the view.
PathFavouritesView::PathFavouritesView(PathFavouritesTree &tree, QWidget *parent) : QTreeView(parent), m_tree(tree)
{
    setObjectName(QStringLiteral("Tree"));
    setModel(&m_tree.model());
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(true);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("Popup_tree"));
    addCurrentPathAction = m_menu->addAction(QStringLiteral("Add Current Path"), this, [this] { addCurrentPath(); });
    deleteWithChildrenAction =
        m_menu->addAction(QStringLiteral("Delete with Children"), this, [this] { deleteWithChildren(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, hence the mapping through viewport(). popup()
    // returns at once; the chosen action runs later.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menu->popup(viewport()->mapToGlobal(pos)); });

    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (TreeNode *n = m_tree.model().nodeOf(i))
            n->expanded = true;
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (TreeNode *n = m_tree.model().nodeOf(i))
            n->expanded = false;
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) {
        if (TreeNode *n = m_tree.model().nodeOf(i))
            emit nodeClicked(n);
    });
}

void PathFavouritesView::loadFile(const QString &fileName)
{
    const TreeLoadResult result = m_tree.load(fileName);
    // A model reset makes the view forget which nodes were open, so the loaded flags have to be
    // applied afresh. This is done before the message, which thus appears over a finished tree.
    showExpanded();
    if (result.status == TreeLoadResult::Damaged)
        DialogService::showMessage(damagedTreeFileMessage(fileName, result), this);
}

bool PathFavouritesView::saveFile(const QString &fileName)
{
    m_tree.tree().forEach([this](TreeNode *n) { n->expanded = isExpanded(m_tree.model().indexOf(n)); });
    return m_tree.save(fileName);
}

void PathFavouritesView::showExpanded()
{
    // Parents first, so that a shown child's expansion takes.
    m_tree.tree().forEach([this](TreeNode *n) {
        if (n->expanded)
            setExpanded(m_tree.model().indexOf(n), true);
    });
}

TreeNode *PathFavouritesView::selectedNode() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? nullptr : m_tree.model().nodeOf(rows.constFirst());
}

void PathFavouritesView::selectNode(TreeNode *node)
{
    const QModelIndex i = m_tree.model().indexOf(node);
    setCurrentIndex(i);
    if (selectionModel())
        selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
}

bool PathFavouritesView::onIcon(const QPoint &pos) const
{
    const QModelIndex i = indexAt(pos);
    if (!i.isValid())
        return false;
    const QRect r = visualRect(i);
    // The node's rectangle starts after the indentation. With an icon width of 16 and a left edge
    // at 40, x from 40 to 59 counts as the icon.
    return pos.x() >= r.left() && pos.x() < r.left() + iconSize().width() + 4;
}

void PathFavouritesView::addCurrentPath()
{
    if (!m_caption)
        return;
    const QString caption = m_caption();
    // The node is looked up now rather than kept from the press, so a node deleted in between is
    // never used. Before the first press x is -1 and the anchor stays null, which makes addPath
    // use the first node.
    TreeNode *anchor = m_lastPress.x() >= 0 ? m_tree.model().nodeOf(indexAt(m_lastPress)) : nullptr;
    const bool icon = anchor && onIcon(m_lastPress);
    TreeNode *node = m_tree.addPath(anchor, icon, selectedNode(), caption);
    // Opens the parent so that the new node can be seen; a top-level node has none to open.
    if (node && node->parent())
        setExpanded(m_tree.model().indexOf(node->parent()), true);
}

void PathFavouritesView::deleteWithChildren()
{
    m_tree.deleteWithChildren(selectedNode());
}

void PathFavouritesView::mousePressEvent(QMouseEvent *event)
{
    m_lastPress = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void PathFavouritesView::mouseDoubleClickEvent(QMouseEvent *event)
{
    TreeNode *n = m_tree.model().nodeOf(indexAt(event->position().toPoint()));
    if (n && n->childCount() == 0) {
        emit nodeActivated(n);
        // The base class is left out here; for nodes with children it does the usual expanding or
        // collapsing.
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void PathFavouritesView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (TreeNode *n = selectedNode())
            emit nodeActivated(n);
        // Enter is used up even when nothing is selected and does not reach the base class.
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace zorvo
