/*
 * Maps the TreeNode objects in m_tree onto Qt's row and parent indexes and brackets each
 * structural edit with the begin and end calls that attached views rely on. An index carries its
 * node's pointer, which nodeOf reads back, and an invalid index stands for the invisible root
 * above the top-level nodes, just as a null parent does. Edits work out their rows first, announce
 * them, change m_tree and then close the bracket.
 */
#include "shell/tree/tree_model_adapter.h"

#include <QColor>
#include <QFont>

#include "platform/bgr_color.h"
#include "shell/data/tree_image_list.h"

// Every tree shows the images of the shared list unless told otherwise.
namespace zorvo {

TreeItemModel::TreeItemModel(QObject *parent) : QAbstractItemModel(parent), m_icons(treeIcon) {}

QModelIndex TreeItemModel::indexOf(const TreeNode *node) const
{
    if (!node || !m_tree.contains(node))
        return {};
    // The row is asked of the node each time, since edits among its siblings shift it.
    return createIndex(node->row(), 0, const_cast<TreeNode *>(node));
}

TreeNode *TreeItemModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TreeNode *>(index.internalPointer()) : nullptr;
}

TreeNode *TreeItemModel::insertNode(TreeNode *parent, int position, const QString &caption)
{
    auto node = std::make_unique<TreeNode>(caption);
    TreeNode *raw = node.get();
    insertSubtree(parent, position, std::move(node));
    return raw;
}

void TreeItemModel::insertSubtree(TreeNode *parent, int position, std::unique_ptr<TreeNode> node)
{
    int n = parent ? parent->childCount() : m_tree.topLevelCount();
    // An out-of-range position appends: with three children, -1 and 7 both become 3. Qt must be
    // told the final row, so this comes before beginInsertRows.
    if (position < 0 || position > n)
        position = n;
    beginInsertRows(indexOf(parent), position, position);
    m_tree.insertSubtree(parent, position, std::move(node));
    endInsertRows();
}

void TreeItemModel::removeNode(TreeNode *node)
{
    if (!m_tree.contains(node))
        return;
    int row = node->row();
    // Announced while the node is still in place, because the row and the parent index have to
    // describe the tree before the removal.
    beginRemoveRows(indexOf(node->parent()), row, row);
    m_tree.remove(node);
    endRemoveRows();
}

bool TreeItemModel::moveNode(TreeNode *node, TreeNode *newParent, int position)
{
    // Taking the node out would take a newParent inside its subtree along, leaving no place in the
    // tree to put it back.
    if (!m_tree.contains(node) || node == newParent || node->isAncestorOf(newParent))
        return false;
    TreeNode *oldParent = node->parent();
    int from = node->row();
    int n = newParent ? newParent->childCount() : m_tree.topLevelCount();
    if (position < 0 || position > n)
        position = n;
    // The gaps before and after the node both mean its present place. beginMoveRows refuses them,
    // so they are answered as success first.
    if (oldParent == newParent && (position == from || position == from + 1))
        return true;  // already there
    // `position` counts in the coordinates before the move, as Qt expects.
    if (!beginMoveRows(indexOf(oldParent), from, from, indexOf(newParent), position))
        return false;
    auto taken = m_tree.take(node);
    // Taking the node out moves its later siblings up by one. With A B C D, moving A to position 3
    // means before D; once A is gone that gap is 2.
    int insertAt = (oldParent == newParent && position > from) ? position - 1 : position;
    m_tree.insertSubtree(newParent, insertAt, std::move(taken));
    endMoveRows();
    return true;
}

void TreeItemModel::nodeChanged(TreeNode *node)
{
    QModelIndex i = indexOf(node);
    if (i.isValid())
        emit dataChanged(i, i);
}

void TreeItemModel::allChanged()
{
    // One signal reaches nodes at every depth, while dataChanged covers rows under a single
    // parent.
    emit layoutChanged();
}

void TreeItemModel::setListFont(const QFont &font)
{
    m_listFont = font;
    allChanged();
}

void TreeItemModel::setPlainDrawing(bool plain)
{
    if (plain == m_plain)
        return;
    m_plain = plain;
    allChanged();
}

QModelIndex TreeItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    TreeNode *p = nodeOf(parent);
    int n = p ? p->childCount() : m_tree.topLevelCount();
    if (row >= n)
        return {};
    return createIndex(row, 0, p ? p->child(row) : m_tree.topLevel(row));
}

QModelIndex TreeItemModel::parent(const QModelIndex &child) const
{
    TreeNode *n = nodeOf(child);
    if (!n || !n->parent())
        return {};
    // Row and column must match what index() gives for the same node, or Qt would treat the two
    // indexes as different.
    return createIndex(n->parent()->row(), 0, n->parent());
}

int TreeItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    TreeNode *p = nodeOf(parent);
    return p ? p->childCount() : m_tree.topLevelCount();
}

int TreeItemModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TreeItemModel::data(const QModelIndex &index, int role) const
{
    TreeNode *n = nodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->caption;
    case Qt::DecorationRole:
        // An empty provider can be set, and calling an empty std::function throws.
        if (m_icons)
            return m_icons(n->imageIndex);
        return {};
    case Qt::FontRole:
        if (n->hasData() && !plainDrawing()) {
            QFont f = m_listFont;
            // The style bits combine: an FS of 5 is bold (1) plus underline (4).
            quint8 fs = n->data()->FS;
            f.setBold(fs & fsBold);
            f.setItalic(fs & fsItalic);
            f.setUnderline(fs & fsUnderline);
            f.setStrikeOut(fs & fsStrikeOut);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (n->hasData() && !plainDrawing())
            return bgrToQColor(n->data()->FC);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags TreeItemModel::flags(const QModelIndex &index) const
{
    // The invalid index is the empty area of a view; a drop there has no node under it.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

} // namespace zorvo
