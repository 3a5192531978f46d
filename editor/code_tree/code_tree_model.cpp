/*
 * Keeps an owning tree: children are held by unique_ptr and point back to their parent with a raw
 * pointer, so destroying a node destroys its whole subtree. Inserting sets the parent link and
 * taking clears it, while level and index are worked out from the links on demand. The model hangs
 * its top-level nodes under one root, from which the listing functions walk.
 */
#include "editor/code_tree/code_tree_model.h"

#include <algorithm>

namespace zorvo {

int CodeTreeNode::level() const
{
    // Starting at -1 gives the hidden root -1, a top-level node 0 and its child 1.
    int n = -1;
    for (const CodeTreeNode *p = m_parent; p; p = p->m_parent)
        ++n;
    return n;
}

int CodeTreeNode::indexInParent() const
{
    if (!m_parent)
        return -1;
    for (int i = 0; i < m_parent->childCount(); ++i)
        if (m_parent->child(i) == this)
            return i;
    return -1;
}

CodeTreeNode *CodeTreeNode::addChild(const QString &caption)
{
    m_children.push_back(std::make_unique<CodeTreeNode>(caption, this));
    return m_children.back().get();
}

CodeTreeNode *CodeTreeNode::insertChild(int index, const QString &caption)
{
    index = std::clamp(index, 0, childCount());
    auto it = m_children.insert(m_children.begin() + index, std::make_unique<CodeTreeNode>(caption, this));
    return it->get();
}

void CodeTreeNode::removeChild(int index)
{
    if (index >= 0 && index < childCount())
        m_children.erase(m_children.begin() + index);
}

std::unique_ptr<CodeTreeNode> CodeTreeNode::takeChild(int index)
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // The node must leave its slot before the erase, which would otherwise destroy it with its
    // subtree.
    std::unique_ptr<CodeTreeNode> node = std::move(m_children[size_t(index)]);
    m_children.erase(m_children.begin() + index);
    node->m_parent = nullptr;
    return node;
}

CodeTreeNode *CodeTreeNode::insertNode(int index, std::unique_ptr<CodeTreeNode> node)
{
    if (!node)
        return nullptr;
    index = std::clamp(index, 0, childCount());
    node->m_parent = this;
    auto it = m_children.insert(m_children.begin() + index, std::move(node));
    return it->get();
}

CodeTreeNodeData &CodeTreeNode::nodeData()
{
    if (!data)
        data = std::make_shared<CodeTreeNodeData>();
    return *data;
}

void CodeTreeModel::clear()
{
    while (m_root.childCount() > 0)
        m_root.removeChild(m_root.childCount() - 1);
}

static void collect(const CodeTreeNode *node, std::vector<CodeTreeNode *> &out)
{
    // Each node goes out before its own children: A with child A1, then B, yields A, A1, B. The
    // pointers are borrowed from the tree and die with their nodes.
    for (int i = 0; i < node->childCount(); ++i) {
        out.push_back(node->child(i));
        collect(node->child(i), out);
    }
}

std::vector<CodeTreeNode *> CodeTreeModel::allNodes() const
{
    std::vector<CodeTreeNode *> out;
    collect(&m_root, out);
    return out;
}

QStringList CodeTreeModel::dump(bool withImages) const
{
    QStringList out;
    for (CodeTreeNode *n : allNodes()) {
        QString line = QString(n->level() * 2, ' ') + n->caption;
        if (withImages && n->imageIndex >= 0)
            line += QString(" [%1]").arg(n->imageIndex);
        out << line;
    }
    return out;
}

} // namespace zorvo
