#pragma once
// Trees of the older document-tree program ("brasswick trees", *.bin): the
// same component stream as our tree files, root class "tstreaming_tree", but
// every node record is of the older class "tTreenode_Data" with its own nine
// properties. Read only, for the import into the document tree; the
// translation into our records lives here too, apart from any window.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "shell/settings/file_associations.h"
#include "shell/tree/tree_model.h"

namespace zorvo {

namespace StoredOldTreeNames {
inline constexpr char treeClass[] = "tstreaming_tree";
inline constexpr char itemClass[] = "tTreenode_Data";
} // namespace StoredOldTreeNames

// The node record of the older program.
struct OldTreeItemRecord {
    quint8 fontStyle = 0;   // TFontStyleBit bits
    qint32 fontColor = 0;   // BgrColor
    qint32 fileKind = 0;    // the older program's item kind
    bool onlyRead = true;
    bool nodeExpanded = false;
    QString target;
    QString exeParameters;
    QString defaultDir;
    qint32 windowStyle = 0;

    bool operator==(const OldTreeItemRecord &) const = default;
};

class OldTreeFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a file image into `tree`, and into `records` one record per node by
// absolute index (a node without a record named for it gets a new record's
// defaults).
// Throws OldTreeFileError with a reason a user can read; `tree` is then empty.
void readOldTreeStream(const QByteArray &bytes, TreeData &tree, std::vector<OldTreeItemRecord> &records);

// Larger files are refused unread, and deeper trees after reading: no tree
// of that program came near either, and the views walk a tree's levels.
constexpr qint64 MaxOldTreeFileSize = 64 * 1024 * 1024;
constexpr int MaxOldTreeDepth = 1000;

struct OldTreeLoadResult {
    enum Status { Loaded, Missing, Failed };
    Status status = Missing;
    QString error;   // why the file is not an old tree (Failed)
};
// Reads the file; a missing file leaves the tree empty.
OldTreeLoadResult loadOldTreeFile(const QString &fileName, TreeData &tree, std::vector<OldTreeItemRecord> &records);
// The message shown when a file could not be read as an old tree.
QString oldTreeFailureMessage(const QString &fileName, const QString &why);

// The two item kinds an old item gets: the old kind, and for kind 0 and
// kinds above 16 the target's extension (compared in lower case).
struct ImportedItemKinds {
    ItemKind kind = ItemKind::None;
    ItemKind kind2 = ItemKind::None;
};
ImportedItemKinds importedItemKinds(qint32 fileKind, const QString &target);

// The record an old item becomes.
TreeItemRecord importedRecord(const OldTreeItemRecord &old);

// The image of an imported item of `kind`: the icon of the first row read
// from the settings file (the first `storedRowCount` rows) whose default kind
// is `kind`; without one, the icon of the row after them; 0 when there is no
// such row either.
int importedItemIcon(const std::vector<AssocGridRow> &rows, int storedRowCount, ItemKind kind);

// Every child of the old tree's first node, with its subtree, translated:
// captions, records and images (from `iconForKind`). The subtrees are
// detached, ready to be inserted into another tree in this order.
std::vector<std::unique_ptr<TreeNode>> translateOldTree(const TreeData &tree,
                                                        const std::vector<OldTreeItemRecord> &records,
                                                        const std::function<int(ItemKind kind)> &iconForKind);

} // namespace zorvo
