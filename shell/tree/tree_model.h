#pragma once
// The node structure of a document or history tree, kept apart from any view
// so that files, key rules and clipboard operations can be driven directly.
// Nodes are numbered by their absolute index: a depth-first, pre-order count
// from 0 over the whole tree.
#include "shell/tree/tree_node.h"

#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace zorvo {

class TreeNode
{
public:
    explicit TreeNode(const QString &caption = {}) : caption(caption) {}
    ~TreeNode();  // frees the subtree without recursion
    TreeNode(const TreeNode &) = delete;
    TreeNode &operator=(const TreeNode &) = delete;

    QString caption;
    qint32 imageIndex = 0;
    qint32 selectedIndex = 0;
    qint32 stateIndex = -1;
    qint32 overlayIndex = -1;
    qint32 dataField = 0;     // carried through the file, meaningless
    bool expanded = false;    // the view's expanded state

    TreeNode *parent() const { return m_parent; }
    int childCount() const { return int(m_children.size()); }
    TreeNode *child(int i) const { return m_children[size_t(i)].get(); }
    int row() const;          // position among the siblings (top level included)
    int level() const;        // 0 for a top-level node
    bool hasData() const { return bool(m_data); }
    TreeItemRecord *data() const { return m_data.get(); }
    TreeItemRecord &ensureData();        // the record, created empty on first need
    void setData(std::unique_ptr<TreeItemRecord> d) { m_data = std::move(d); }
    std::unique_ptr<TreeItemRecord> takeData() { return std::move(m_data); }
    bool isAncestorOf(const TreeNode *other) const;
    int subtreeSize() const;  // this node and all its descendants

private:
    friend class TreeData;
    TreeNode *m_parent = nullptr;
    class TreeData *m_owner = nullptr;
    mutable int m_rowHint = 0;  // last known position among the siblings
    std::vector<std::unique_ptr<TreeNode>> m_children;
    std::unique_ptr<TreeItemRecord> m_data;
};

// The whole tree: an ordered list of top-level nodes with their subtrees.
class TreeData
{
public:
    TreeData() = default;
    TreeData(const TreeData &) = delete;
    TreeData &operator=(const TreeData &) = delete;

    int count() const;                        // all nodes
    int topLevelCount() const { return int(m_top.size()); }
    TreeNode *topLevel(int i) const { return m_top[size_t(i)].get(); }
    TreeNode *root() const { return m_top.empty() ? nullptr : m_top.front().get(); }
    TreeNode *nodeAt(int absoluteIndex) const;  // nullptr when out of range
    int absoluteIndex(const TreeNode *node) const;  // -1 when not in this tree
    QVector<TreeNode *> nodes() const;        // all nodes in absolute-index order
    void forEach(const std::function<void(TreeNode *)> &fn) const;

    // Records: created empty on first need.
    TreeItemRecord &NodeData(TreeNode *node) { return node->ensureData(); }
    TreeItemRecord *nodeDataByIndex(int absoluteIndex);  // nullptr when out of range

    // Structure. `parent` nullptr means the top level; position -1 appends.
    TreeNode *insertNode(TreeNode *parent, int position, const QString &caption);
    TreeNode *addChild(TreeNode *parent, const QString &caption) { return insertNode(parent, -1, caption); }
    TreeNode *insertBefore(TreeNode *sibling, const QString &caption);
    void insertSubtree(TreeNode *parent, int position, std::unique_ptr<TreeNode> node);
    std::unique_ptr<TreeNode> take(TreeNode *node);  // detaches with its subtree
    void remove(TreeNode *node);                    // frees the subtree and its records
    void clear();
    // Replaces this tree's nodes by all of `other`'s (which is left empty).
    void takeNodesFrom(TreeData &other);
    bool contains(const TreeNode *node) const;
    // Grows whenever nodes are freed, so that holders of node pointers can
    // tell that theirs may be stale.
    quint64 removalGeneration() const { return m_removals; }

    // Copies `source` (which may belong to another tree) with its subtree:
    // captions, image index (also as selected image) and records.
    static std::unique_ptr<TreeNode> cloneSubtree(const TreeNode &source);

    std::vector<std::unique_ptr<TreeNode>> &topLevelNodes() { return m_top; }
    const std::vector<std::unique_ptr<TreeNode>> &topLevelNodes() const { return m_top; }

private:
    std::vector<std::unique_ptr<TreeNode>> &siblingsOf(TreeNode *parent);
    void adopt(TreeNode *node, TreeNode *parent);
    // Sets the owner of the node and of every node below it.
    static void setSubtreeOwner(TreeNode *node, TreeData *owner);

    std::vector<std::unique_ptr<TreeNode>> m_top;
    quint64 m_removals = 0;
};

} // namespace zorvo
