#pragma once
// What the document tree window decides without a screen: the commands that
// keys send, the item hint, the tree-content text, the clipboard of nodes,
// deleting, the music search and the captions of dropped files and links.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "shell/child/child_command.h"
#include "shell/tree/tree_model.h"

namespace zorvo {

class TreeItemModel;

namespace doctree {

// The command Enter sends for an item that is not the root; 0 for none.
// Ctrl is tested before Shift, so Ctrl+Shift+Enter acts as Ctrl+Enter.
int enterCommand(const TreeItemRecord &record, bool ctrl, bool shift);

// What Enter or a double click says about an item that nothing is set to
// open (its first kind is 0), naming its target and where to choose one.
QString nothingOpensMessage(const QString &target);

// Kinds outside 0..63 are cleared when an item is clicked.
void sanitizeKinds(TreeItemRecord &record);

// The hint shown for a clicked item. `kindName` gives a kind's name.
QString itemHintText(const TreeNode &node, bool isRoot, const std::function<QString(ItemKind)> &kindName);

// The tree-content lines of a node's subtree, each ended by CR LF.
QString treeContentText(const TreeNode &node);

// The selection buffer of Copy, Cut and drags.
enum class PasteMode { Copy, Move };
constexpr int MaxBufferedNodes = 5001;

struct NodeBuffer {
    QVector<TreeNode *> nodes;  // absolute-index order
    PasteMode mode = PasteMode::Copy;
    quint64 generation = 0;     // the tree's removal count when collected
    void clear() { nodes.clear(); }
};

// Fills the buffer with the selected nodes in absolute-index order, at most
// MaxBufferedNodes of them.
void collectNodes(const TreeData &tree, const std::function<bool(const TreeNode *)> &isSelected,
                  PasteMode mode, NodeBuffer &buffer);

struct PasteResult {
    int pasted = 0;
    int refused = 0;  // moves into the moved node's own subtree
    QVector<TreeNode *> newNodes;
};

// Pastes the buffer at `target`: as its last children when `target` is
// top-level or `childFlag` is set, else before it. A buffered node whose
// ancestor is buffered too travels with that ancestor only. The buffer is
// emptied; a stale buffer (nodes removed since it was filled) pastes nothing.
PasteResult pasteNodes(TreeItemModel &model, NodeBuffer &buffer, TreeNode *target, bool childFlag);

// The collected nodes without those whose ancestor is also collected.
QVector<TreeNode *> outermostNodes(const QVector<TreeNode *> &nodes);

// Removes each node once, with its subtree and records. Returns the count.
int removeNodes(TreeItemModel &model, const QVector<TreeNode *> &nodes);

// The targets of the nodes that name an existing file, in node order.
QStringList existingTargetFiles(const QVector<TreeNode *> &nodes);

// The next node after `index` (wrapping to node 0, possibly reaching `index`
// itself) whose target ends in ".mp3" and exists as a file.
bool nextAudioItem(const TreeData &tree, int &index, QString &target);

// Caption of a node made from a dropped file. `htmlTitle` reads a page title.
QString droppedFileCaption(const QString &path, const std::function<QString(const QString &)> &htmlTitle);

// Caption and target of a dropped link; false when nothing is to be inserted.
bool droppedLink(const QString &url, const QString &title, QString &caption, QString &target);

// Fills a new node and its record from a target through the file-association
// table: caption, image, item kinds and target (encrypted ".7z" items and
// internet addresses included).
void assignNodeTarget(const QString &target, TreeNode &node, TreeItemRecord &record);

} // namespace doctree

} // namespace zorvo
