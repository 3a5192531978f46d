#pragma once
// Presents a TreeData to Qt's item views. Every structural change of a shown
// tree goes through this class so that views keep their selection and
// expanded state.
#include "shell/tree/tree_model.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QIcon>
#include <functional>

namespace zorvo {

class TreeItemModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TreeItemModel(QObject *parent = nullptr);

    TreeData &tree() { return m_tree; }
    const TreeData &tree() const { return m_tree; }

    QModelIndex indexOf(const TreeNode *node) const;
    TreeNode *nodeOf(const QModelIndex &index) const;

    TreeNode *insertNode(TreeNode *parent, int position, const QString &caption);
    void insertSubtree(TreeNode *parent, int position, std::unique_ptr<TreeNode> node);
    void removeNode(TreeNode *node);
    // Moves `node` with its subtree; refuses (returns false) a move into
    // the node's own subtree.
    bool moveNode(TreeNode *node, TreeNode *newParent, int position);
    void nodeChanged(TreeNode *node);  // caption, image or record changed
    void allChanged();                 // repaint every node (fonts, colours)

    // Wraps a change of the whole tree (loading, clearing).
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

    // Node images by index; the shared tree image list unless set.
    void setIconProvider(std::function<QIcon(int)> provider) { m_icons = std::move(provider); }
    // The list font; a node's own style (bold, italic, ...) is added to it.
    void setListFont(const QFont &font);
    // While set, nodes are drawn plainly in the list font.
    void setPlainDrawing(bool plain);
    bool plainDrawing() const { return m_plain || (m_plainProbe && m_plainProbe()); }
    // Asked at every paint, for a state that changes without notice.
    void setPlainProbe(std::function<bool()> probe) { m_plainProbe = std::move(probe); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    TreeData m_tree;
    std::function<QIcon(int)> m_icons;
    bool m_plain = false;
    std::function<bool()> m_plainProbe;
    QFont m_listFont;
};

} // namespace zorvo
