#pragma once
// The outline shown beside a source: a plain tree of captioned nodes, each
// optionally carrying the declaration it stands for. Language scanners fill
// it without any widget; the editor's code-tree panel mirrors it on screen.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zorvo {

enum tpath_type { pt_main, pt_library, pt_nonexisting };

// One declaration or file of a code tree.
struct CodeTreeNodeData {
    tpath_type path_type = pt_main;
    QString filename;   // name (without folder) of the file holding the node
    int linenr = 0;     // 1-based line of the declaration
    QString naam;       // declared name
    int commentL1 = 0; // separator line opening the header comment
    int commentL2 = 0; // separator line closing it
    int typ = 0;        // declaration kind, equal to the node's image index

    // Copies where the node lives but not what it declares.
    void assign(const CodeTreeNodeData &source)
    {
        path_type = source.path_type;
        filename = source.filename;
        linenr = source.linenr;
        commentL1 = source.commentL1;
        commentL2 = source.commentL2;
    }
};

class CodeTreeNode {
public:
    explicit CodeTreeNode(QString caption, CodeTreeNode *parent = nullptr)
        : caption(std::move(caption)), m_parent(parent) {}

    QString caption;
    int imageIndex = -1;
    bool expanded = false;
    // Shared so that symbol lists can keep referring to a declaration after
    // the tree that showed it was rebuilt or closed.
    std::shared_ptr<CodeTreeNodeData> data;

    CodeTreeNode *parent() const { return m_parent; }
    int level() const;
    int childCount() const { return int(m_children.size()); }
    CodeTreeNode *child(int i) const { return m_children.at(size_t(i)).get(); }
    int indexInParent() const;

    CodeTreeNode *addChild(const QString &caption);
    CodeTreeNode *insertChild(int index, const QString &caption);
    void removeChild(int index);
    // Moves a node (with its subtree) out of this node / into it at index.
    std::unique_ptr<CodeTreeNode> takeChild(int index);
    CodeTreeNode *insertNode(int index, std::unique_ptr<CodeTreeNode> node);
    // The node's data, created on first use.
    CodeTreeNodeData &nodeData();

private:
    friend class CodeTreeModel;
    CodeTreeNode *m_parent;
    std::vector<std::unique_ptr<CodeTreeNode>> m_children;
};

// A forest of code-tree nodes (top-level nodes are children of a hidden root).
class CodeTreeModel {
public:
    CodeTreeModel() : m_root(QString()) {}

    void clear();
    int topLevelCount() const { return m_root.childCount(); }
    CodeTreeNode *topLevel(int i) const { return m_root.child(i); }
    CodeTreeNode *addTopLevel(const QString &caption) { return m_root.addChild(caption); }
    CodeTreeNode *insertTopLevel(int index, const QString &caption) { return m_root.insertChild(index, caption); }
    void removeTopLevel(int index) { m_root.removeChild(index); }
    CodeTreeNode *invisibleRoot() { return &m_root; }

    // All nodes in display order (depth first), as a tree control counts them.
    std::vector<CodeTreeNode *> allNodes() const;
    // Indented text form, one node a line, for tests and debugging.
    QStringList dump(bool withImages = true) const;

private:
    CodeTreeNode m_root;
};

} // namespace zorvo
