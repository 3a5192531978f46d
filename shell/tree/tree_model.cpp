#include "shell/tree/tree_model.h"

#include <algorithm>

namespace zorvo {

int TreeNode::row() const
{
    if (!m_parent && !m_owner)
        return 0;
    const auto &list = m_parent ? m_parent->m_children : m_owner->topLevelNodes();
    // Views ask for rows all the time; the last answer is usually still
    // right, or one off after a sibling was inserted or removed before it.
    // Only otherwise are the siblings scanned, so that showing a long list
    // of siblings stays linear.
    const qsizetype n = qsizetype(list.size());
    for (qsizetype guess : {qsizetype(m_rowHint), qsizetype(m_rowHint) + 1, qsizetype(m_rowHint) - 1})
        if (guess >= 0 && guess < n && list[size_t(guess)].get() == this)
            return m_rowHint = int(guess);
    for (qsizetype i = 0; i < n; ++i)
        if (list[size_t(i)].get() == this)
            return m_rowHint = int(i);
    return -1;
}

int TreeNode::level() const
{
    int l = 0;
    for (TreeNode *p = m_parent; p; p = p->m_parent)
        ++l;
    return l;
}

TreeItemRecord &TreeNode::ensureData()
{
    if (!m_data)
        m_data = std::make_unique<TreeItemRecord>();
    return *m_data;
}

bool TreeNode::isAncestorOf(const TreeNode *other) const
{
    for (const TreeNode *p = other ? other->m_parent : nullptr; p; p = p->m_parent)
        if (p == this)
            return true;
    return false;
}

TreeNode::~TreeNode()
{
    // Descendants are freed one at a time after their children were moved
    // out of them, so that a deep branch never frees itself recursively.
    if (m_children.empty())
        return;
    std::vector<std::unique_ptr<TreeNode>> pending = std::move(m_children);
    m_children.clear();
    while (!pending.empty()) {
        std::unique_ptr<TreeNode> n = std::move(pending.back());
        pending.pop_back();
        for (auto &c : n->m_children)
            pending.push_back(std::move(c));
        n->m_children.clear();
    }
}

int TreeNode::subtreeSize() const
{
    int n = 0;
    std::vector<const TreeNode *> stack{this};
    while (!stack.empty()) {
        const TreeNode *t = stack.back();
        stack.pop_back();
        ++n;
        for (const auto &c : t->m_children)
            stack.push_back(c.get());
    }
    return n;
}

int TreeData::count() const
{
    int n = 0;
    forEach([&n](TreeNode *) { ++n; });
    return n;
}

void TreeData::forEach(const std::function<void(TreeNode *)> &fn) const
{
    // Iterative pre-order walk: deep trees must not exhaust the stack.
    std::vector<TreeNode *> stack;
    for (auto it = m_top.rbegin(); it != m_top.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TreeNode *n = stack.back();
        stack.pop_back();
        fn(n);
        for (int i = n->childCount() - 1; i >= 0; --i)
            stack.push_back(n->child(i));
    }
}

QVector<TreeNode *> TreeData::nodes() const
{
    QVector<TreeNode *> out;
    forEach([&](TreeNode *n) { out.push_back(n); });
    return out;
}

TreeNode *TreeData::nodeAt(int absoluteIndex) const
{
    if (absoluteIndex < 0)
        return nullptr;
    // Pre-order count that keeps, for each open level, the list and the
    // place in it: the cost is the index plus the depth, however deep or
    // wide the tree.
    int remaining = absoluteIndex;
    std::vector<std::pair<const std::vector<std::unique_ptr<TreeNode>> *, size_t>> open{{&m_top, 0}};
    while (!open.empty()) {
        auto &[list, next] = open.back();
        if (next == list->size()) {
            open.pop_back();
            continue;
        }
        TreeNode *n = (*list)[next++].get();
        if (remaining == 0)
            return n;
        --remaining;
        if (!n->m_children.empty())
            open.push_back({&n->m_children, 0});
    }
    return nullptr;
}

int TreeData::absoluteIndex(const TreeNode *node) const
{
    if (!node || !contains(node))
        return -1;
    int index = 0;
    const TreeNode *cur = node;
    while (cur) {
        const auto &list = cur->m_parent ? cur->m_parent->m_children : m_top;
        for (const auto &s : list) {
            if (s.get() == cur)
                break;
            index += s->subtreeSize();
        }
        if (cur->m_parent)
            index += 1;  // the parent itself precedes its children
        cur = cur->m_parent;
    }
    return index;
}

bool TreeData::contains(const TreeNode *node) const
{
    return node && node->m_owner == this;
}

TreeItemRecord *TreeData::nodeDataByIndex(int absoluteIndex)
{
    TreeNode *n = nodeAt(absoluteIndex);
    return n ? &n->ensureData() : nullptr;
}

std::vector<std::unique_ptr<TreeNode>> &TreeData::siblingsOf(TreeNode *parent)
{
    return parent ? parent->m_children : m_top;
}

void TreeData::setSubtreeOwner(TreeNode *node, TreeData *owner)
{
    // Iterative: a deep tree must not exhaust the stack.
    std::vector<TreeNode *> stack{node};
    while (!stack.empty()) {
        TreeNode *n = stack.back();
        stack.pop_back();
        n->m_owner = owner;
        for (auto &c : n->m_children)
            stack.push_back(c.get());
    }
}

void TreeData::adopt(TreeNode *node, TreeNode *parent)
{
    node->m_parent = parent;
    if (node->m_children.empty())
        node->m_owner = this;  // the common case while a tree file is read
    else
        setSubtreeOwner(node, this);
}

TreeNode *TreeData::insertNode(TreeNode *parent, int position, const QString &caption)
{
    auto node = std::make_unique<TreeNode>(caption);
    TreeNode *raw = node.get();
    insertSubtree(parent, position, std::move(node));
    return raw;
}

TreeNode *TreeData::insertBefore(TreeNode *sibling, const QString &caption)
{
    if (!sibling)
        return insertNode(nullptr, -1, caption);
    return insertNode(sibling->parent(), sibling->row(), caption);
}

void TreeData::insertSubtree(TreeNode *parent, int position, std::unique_ptr<TreeNode> node)
{
    auto &list = siblingsOf(parent);
    if (position < 0 || position > int(list.size()))
        position = int(list.size());
    adopt(node.get(), parent);
    node->m_rowHint = position;
    list.insert(list.begin() + position, std::move(node));
}

std::unique_ptr<TreeNode> TreeData::take(TreeNode *node)
{
    if (!contains(node))
        return nullptr;
    auto &list = siblingsOf(node->parent());
    const int row = node->row();
    if (row < 0)
        return nullptr;
    auto it = list.begin() + row;
    std::unique_ptr<TreeNode> out = std::move(*it);
    list.erase(it);
    out->m_parent = nullptr;
    setSubtreeOwner(out.get(), nullptr);
    return out;
}

void TreeData::remove(TreeNode *node)
{
    if (take(node))  // the unique_ptr frees the subtree and its records
        ++m_removals;
}

void TreeData::clear()
{
    // Last absolute index first, as the original control did; the order is
    // only visible through destructors, but it keeps deep trees iterative.
    for (TreeNode *n : [this] { auto v = nodes(); std::reverse(v.begin(), v.end()); return v; }())
        n->m_children.clear();
    m_top.clear();
    ++m_removals;
}

void TreeData::takeNodesFrom(TreeData &other)
{
    if (&other == this)
        return;
    clear();
    m_top = std::move(other.m_top);
    other.m_top.clear();
    ++other.m_removals;
    for (auto &t : m_top)
        setSubtreeOwner(t.get(), this);
}

std::unique_ptr<TreeNode> TreeData::cloneSubtree(const TreeNode &source)
{
    auto copyOf = [](const TreeNode &from) {
        auto copy = std::make_unique<TreeNode>(from.caption);
        copy->imageIndex = from.imageIndex;
        copy->selectedIndex = from.imageIndex;
        if (from.hasData())
            copy->ensureData().assign(*from.data());
        return copy;
    };
    std::unique_ptr<TreeNode> root = copyOf(source);
    // Each source node with the copy its children go into.
    std::vector<std::pair<const TreeNode *, TreeNode *>> stack{{&source, root.get()}};
    while (!stack.empty()) {
        const auto [from, to] = stack.back();
        stack.pop_back();
        to->m_children.reserve(from->m_children.size());
        for (size_t i = 0; i < from->m_children.size(); ++i) {
            auto c = copyOf(*from->m_children[i]);
            c->m_parent = to;
            c->m_rowHint = int(i);
            stack.push_back({from->m_children[i].get(), c.get()});
            to->m_children.push_back(std::move(c));
        }
    }
    return root;
}

} // namespace zorvo
