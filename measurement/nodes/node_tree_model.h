#pragma once
// The tree of settings and processing steps that the acquisition window and
// the signal workbench share: nodes with their NodeData, the operations both
// windows use alike (adding, freeing, copying and moving nodes), and the
// tree file with the "Templates" group that lives in the templates file
// between a load and a save. Both windows show it in a QTreeView; the view
// state they own (expansion) is handed over through TreeNode::expanded.
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "measurement/nodes/node_data.h"
#include "platform/text_codec.h"
#include "shell/child/document_file.h"
#include "shell/tree/tree_component_file.h"
#include "shell/tree/tree_model_adapter.h"

// The class names the tree file carries.
namespace zorvo {

namespace StoredNodeTreeNames {
inline constexpr char treeClass[] = "tstreaming_tree2";
inline constexpr char dataClass[] = "TD";
} // namespace StoredNodeTreeNames

// Images of the shared tree image list the node tree uses.
namespace NodeTreeImages {
inline constexpr int templatesGroup = 16;
inline constexpr int command = 44;
inline constexpr int firstTemplate = 211;  // 211 .. 214: the four template states
inline constexpr int lastTemplate = 214;
} // namespace NodeTreeImages

class NodeTreeModel : public TreeItemModel
{
    Q_OBJECT
public:
    enum class Placement { InsertBefore, LastChild };

    explicit NodeTreeModel(QObject *parent = nullptr);
    ~NodeTreeModel() override;

    // A new child of `parent` (a root node for nullptr) with the caption and
    // image (also as selected image), and new data of colour `color`, bold
    // unless the colour is clNone.
    TreeNode *addNode(TreeNode *parent, const QString &caption, BgrColor color, int imageIndex);

    NodeData *nodeData(const TreeNode *node) const;   // nullptr for a node without
    NodeData &ensureNodeData(TreeNode *node);          // created on first need
    // Frees the data of `node` and of all its descendants.
    void freeNodeData(TreeNode *node);
    // Frees the data of the subtree, then the nodes.
    void deleteNode(TreeNode *node);
    // Every node and all data.
    void clearTree();

    // A copy of `source` (of `from`, which may be this model) with its
    // subtree, placed before `target` or as its last child (target nullptr:
    // a new root node). Every copy gets data assigned from its source's (the
    // editor position of new data stays 0).
    TreeNode *copyNode(const NodeTreeModel &from, const TreeNode *source, TreeNode *target, Placement placement);
    TreeNode *copyNode(const TreeNode *source, TreeNode *target, Placement placement)
    {
        return copyNode(*this, source, target, placement);
    }
    // Moves `node` with its subtree and data; false when `target` lies in
    // that subtree.
    bool moveNode(TreeNode *node, TreeNode *target, Placement placement);
    // A drop (or paste) of `node` on `target`: the last child when the target
    // is a root node or the drop hit its icon, else before it; copies or
    // moves. Returns the node at its new place (nullptr when refused).
    TreeNode *dropNode(TreeNode *node, TreeNode *target, bool onIcon, bool copy);

    // ---- the tree file and the templates file
    struct LoadResult {
        TreeLoadResult::Status status = TreeLoadResult::Missing;
        QString message;       // for the user: a damaged tree file or templates file
    };
    // Clears the tree and reads the tree file; when there is none (or it is
    // damaged: it is then renamed aside and reported) `buildDefault` builds
    // the window's default tree. Applies every node's stored expansion to
    // TreeNode::expanded, then adds the "Templates" group under the first
    // root node from the templates file.
    LoadResult loadTree(const QString &treeFile, const QString &templatesFile,
                        const std::function<void(NodeTreeModel &)> &buildDefault);
    // What became of a file handed to a FileWriter.
    enum class FileWrite {
        Written,
        Left,   // left as it is, by the user's word (no failure)
        Failed, // not written; the writer told why
    };
    // Writes one of the model's files in its stead, for a window whose
    // document's owner writes every file of the document: `bytes` are the
    // file's new content or, with `refusal` set, there is none and this is
    // why (nothing may then be written).
    using FileWriter =
        std::function<FileWrite(const QString &file, const QByteArray &bytes, const QString &refusal)>;
    // Writes the "Templates" group back to the templates file and removes it,
    // stores each node's TreeNode::expanded in its data and writes the tree
    // file. Does nothing unless the tree was loaded. Each file is written
    // only when its bytes change from what was read or last written here
    // (or it is gone). Without `write` the model writes the files itself:
    // false with `error` when a file could not be written (the tree file is
    // then left as it was). With `write` every file goes through it, and
    // false means that it failed one.
    bool saveTree(const QString &treeFile, const QString &templatesFile, QString *error = nullptr,
                  const FileWriter &write = {});
    // The same writes for a window that stays open: the "Templates" group
    // stays in the tree.
    bool writeTreeFiles(const QString &treeFile, const QString &templatesFile, const FileWriter &write = {});
    bool treeLoaded() const { return m_loaded; }

    // The tree file's image of this tree, and the reverse (throws
    // TreeFileError; the tree is then left empty).
    QByteArray writeTreeImage() const;
    void readTreeImage(const QByteArray &bytes);

    // The "Templates" group: adds it under the first root node from the
    // templates file's text (nullptr when the tree has no node), or gives the
    // file's text for the group (empty when the first root node has none).
    // `lineEnd` separates the lines written.
    TreeNode *addTemplatesGroup(const QString &templatesText);
    TreeNode *templatesGroup() const;
    QString templatesText(const QString &lineEnd = QStringLiteral("\n")) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Captions edited in place (F2, the view's edit()): only of the nodes
    // `editable` accepts; none while it is unset. A caption edited to blanks
    // is refused.
    void setCaptionEditable(std::function<bool(const TreeNode *)> editable) { m_captionEditable = std::move(editable); }
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    class DataComponent;
    bool writeFiles(const QString &treeFile, const QString &templatesFile, QString *error,
                    const FileWriter &write, bool keepTemplatesGroup);
    TreeNode *placeSubtree(std::unique_ptr<TreeNode> node, TreeNode *target, Placement placement);
    void copyData(const NodeTreeModel &from, const TreeNode *source, TreeNode *copy);

    QHash<const TreeNode *, NodeData *> m_data;  // owned
    std::function<bool(const TreeNode *)> m_captionEditable;
    std::unique_ptr<DataComponent> m_component;
    bool m_loaded = false;
    bool m_saveRefused = false;  // a damaged tree file could not be put aside
    QByteArray m_treeContents;   // the tree file as last read or written
    QByteArray m_templatesContents; // the templates file as read or last written here
    QString m_templatesLineEnd = QStringLiteral("\n");
    TextEncoding m_templatesEncoding = TextEncoding::Utf8;
};

// The templates file: the program file's name with "_adc_templates.txt" in
// place of its extension, in the program's folder, or in the per-user data
// folder when the program's folder is not writable.
QString adcTemplatesFile();
// "<document without extension>_tree.bin".
QString nodeTreeFileName(const QString &documentFile);

// The writer for a window whose document's owner writes the tree's files:
// each goes through `owner`'s save for `occasion` (the tree file checked
// against another program's change, a file that may not be written refused,
// and what kept one from being written told in the owner's words). The
// tree file keeps no backup.
NodeTreeModel::FileWriter writeNodeTreeFilesThrough(DocumentFile &owner, DocumentFile::Occasion occasion);

} // namespace zorvo
