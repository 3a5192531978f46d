#pragma once
// The tree files "_tree.bin" and "_history_tree.bin": the component stream of
// a tree control with its node list (Items.Data) and one "TND" child per node
// named "ID" followed by the node's absolute index. Used by the document tree
// and the history tree alike; the stream itself is TreeComponentFile's.
#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/bgr_color.h"
#include "shell/tree/tree_component_file.h"
#include "shell/tree/tree_model.h"

// The class and owner names that tree files carry. Our classes have other
// names (TreeItemRecord, TreeFileRoot, HistoryFileRoot, DocumentTreeWindow,
// HistoryTreeWindow); the files keep these, so older files and ours stay
// interchangeable.
namespace zorvo {

namespace StoredTreeNames {
inline constexpr char itemClass[] = "TND";
inline constexpr char documentTreeClass[] = "tstreaming_tree";
inline constexpr char historyTreeClass[] = "tstreaming_tree_hist";
inline constexpr char documentTreeOwner[] = "Form_test_list";
inline constexpr char historyTreeOwner[] = "Form_history_list";
} // namespace StoredTreeNames

// The tree control's published state that the file carries besides the nodes.
struct TreeControlState {
    QString className;   // "tstreaming_tree" or "tstreaming_tree_hist"
    // The popup menu's reference exactly as the file holds it (the owning
    // window's name, a point and the menu's name), written back unchanged so
    // that whatever the reader took also fits the writer's 255 bytes.
    QString popupMenu;
    qint32 left = 0, top = 0, width = 200, height = 400;
    qint32 color = 0;    // list background (BgrColor)
    qint32 fontCharset = 1;
    qint32 fontColor = clWindowText;
    qint32 fontHeight = -11;
    QString fontName = QStringLiteral("MS Sans Serif");
    quint8 fontStyle = 0;  // TFontStyleBit bits
    qint32 indent = 19;
    qint32 tabOrder = 0;

    static TreeControlState documentTree();  // TreeFileRoot, clInfoBk
    static TreeControlState historyTree();   // HistoryFileRoot, clMoneyGreen

    bool operator==(const TreeControlState &) const = default;
};

// The document tree's node record ("TND") as the per-node component of its
// tree file.
class TreeItemRecordComponent : public TreeNodeComponent
{
public:
    QByteArrayView className() const override;
    // Every node is written; a node without a record gets an empty one, as
    // the record is created on first need anyway.
    void writeProperties(ComponentWriter &writer, const TreeNode &node) const override;
    void beginComponent() override { m_record = TreeItemRecord(); }
    void readProperty(ComponentReader &reader, QByteArrayView name) override;
    void finishComponent(TreeNode *node) override;
    bool keepsDataInTheNode() const override { return true; }

private:
    TreeItemRecord m_record;
};

// The whole file image of a tree.
QByteArray writeTreeStream(const TreeData &tree, const TreeControlState &state);

// Reads a file image into `tree` (which is cleared first) and `state`.
// Throws TreeFileError for anything it cannot read; `tree` is then left empty.
void readTreeStream(const QByteArray &bytes, TreeData &tree, TreeControlState &state);

// "<settings file without extension>_tree.bin" or "..._history_tree.bin".
QString treeFileName(const QString &iniFileName, bool history);

// Reads the tree file. A missing file leaves the tree empty. A file that
// cannot be read leaves the tree empty and is renamed aside (never deleted).
TreeLoadResult loadTreeFile(const QString &fileName, TreeData &tree, TreeControlState &state);

// Reads only the tree control's state (the root's properties) from a file
// image that readTreeStream read before. Throws TreeFileError when it cannot.
void readTreeControlState(const QByteArray &bytes, TreeControlState &state);

// Writes the tree file through a temporary file and rename (whether it needs
// writing at all is TreeFileSnapshot's question).
bool saveTreeFile(const QString &fileName, const TreeData &tree, const TreeControlState &state,
                  QString *errorString = nullptr);

// What a tree file stores of the nodes (structure, captions, images and
// records), kept when the file is read or written, so that a save can tell
// without building the file image whether anything it would write changed.
// It is a fingerprint of two independent 64-bit hashes over every stored
// field in file order: a tree of 200,000 items costs no memory for it, and
// two different trees give the same fingerprint only by a chance of about
// one in 2^128.
class TreeFileSnapshot
{
public:
    TreeFileSnapshot() = default;
    explicit TreeFileSnapshot(const TreeData &tree);

    bool isValid() const { return m_valid; }
    // True when writing `tree` would store the same nodes and records as
    // the snapshot holds.
    bool matches(const TreeData &tree) const;

private:
    struct Fingerprint {
        quint64 first = 0;
        quint64 second = 0;
        qsizetype nodes = 0;
        bool operator==(const Fingerprint &) const = default;
    };
    static Fingerprint fingerprintOf(const TreeData &tree);

    Fingerprint m_fingerprint;
    bool m_valid = false;
};

// Pieces of the reader that the import of older tree files shares.
// A string value; 8-bit strings that are valid UTF-8 are taken as UTF-8.
QString readTreeFileString(ComponentReader &reader);
// A set of font styles ("fsBold", ...) as TFontStyleBit bits.
quint8 fontStyleFromSet(const QStringList &members);

} // namespace zorvo
