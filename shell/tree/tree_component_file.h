#pragma once
// A tree control stored as a binary component stream ("TPF0"): the root
// component of the tree's class with its properties and its node list
// ("Items.Data"), then optionally one child component per node, named "ID"
// followed by the node's absolute index. The document and history trees use
// it with their node record; the tool windows with their own record or none.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <vector>

#include "platform/component_stream.h"
#include "shell/tree/tree_model.h"
#include "shell/tree/tree_node_list.h"

// The child component that a tree file carries for its nodes. The file holds
// at most one per node; where the data lives is the implementation's affair.
namespace zorvo {

class TreeNodeComponent
{
public:
    virtual ~TreeNodeComponent() = default;

    // The class name stored in the file ("TND", "tWebNode_Data", ...).
    virtual QByteArrayView className() const = 0;

    // Writing: whether `node` gets a component (a node may be without one),
    // and its properties (the writer adds the header and the list ends).
    virtual bool hasComponent(const TreeNode &node) const
    {
        Q_UNUSED(node);
        return true;
    }
    virtual void writeProperties(ComponentWriter &writer, const TreeNode &node) const = 0;

    // Reading: a new component begins (forget any half-read one), its
    // properties in turn (a reader skips
    // those it does not know with ComponentReader::skipValue), then the
    // node it belongs to: nullptr when its name fits no node or a node
    // already has one, in which case it is to be dropped.
    virtual void beginComponent() = 0;
    virtual void readProperty(ComponentReader &reader, QByteArrayView name) = 0;
    virtual void finishComponent(TreeNode *node) = 0;

    // Whether a finished component lives in the node's own record and
    // nowhere else. Such components may then be read before their nodes
    // exist (into a stand-in node) and moved onto them afterwards.
    virtual bool keepsDataInTheNode() const { return false; }
};

struct TreeLoadResult {
    enum Status { Loaded, Missing, Damaged };
    Status status = Missing;
    QString error;      // why a damaged file could not be read
    QString movedTo;    // where the damaged file was put aside ("" if it could not be moved)
    // The file's bytes when loaded, kept to tell at the next save whether
    // anything changed (see TreeComponentFile::save).
    QByteArray contents;
};

// A free name beside a tree file under which that file is kept rather than
// lost: "<file>.<label>-<yyyyMMdd-HHmmss>", then "-2", "-3", ... while the
// name is taken ("damaged" for a file that could not be read).
QString asideFileName(const QString &fileName, const QString &label);

// The message shown for a damaged tree file.
QString damagedTreeFileMessage(const QString &fileName, const TreeLoadResult &result);

class TreeComponentFile
{
public:
    // `nodeComponent` (not owned; may be nullptr for a tree without node
    // data) must outlive this object.
    explicit TreeComponentFile(const QString &className, TreeNodeComponent *nodeComponent = nullptr);
    virtual ~TreeComponentFile() = default;

    // Written as the root's class; after reading, the class the file holds
    // (read, not checked).
    QString className() const { return m_className; }
    void setClassName(const QString &name) { m_className = name; }
    // The root's component name, usually empty.
    QString componentName() const { return m_componentName; }
    void setComponentName(const QString &name) { m_componentName = name; }

    // The tree control's properties other than its node list, in file order,
    // written before the node list. Reading replaces them with the file's,
    // kept as read, so that a file reads and writes back unchanged.
    const std::vector<ComponentProperty> &properties() const { return m_properties; }
    void setProperties(std::vector<ComponentProperty> properties) { m_properties = std::move(properties); }

    // The whole file image of `tree`.
    QByteArray write(const TreeData &tree) const;
    // Reads a file image into `tree` (cleared first). Throws TreeFileError
    // for anything it cannot read; `tree` is then left empty.
    void read(const QByteArray &bytes, TreeData &tree);

    // Reads the file. A missing file leaves the tree empty. A file that
    // cannot be read leaves the tree empty and is renamed aside (never
    // deleted, so that the next save cannot replace it).
    TreeLoadResult load(const QString &fileName, TreeData &tree);
    // Writes the file through a temporary file and rename. With `contents`
    // (what the file held when it was last read or written) the file is left
    // untouched when it would get the same bytes again and is still there;
    // `contents` then holds the file's bytes as they are.
    bool save(const QString &fileName, const TreeData &tree, QString *errorString = nullptr,
              QByteArray *contents = nullptr) const;

    // From this size on a node list is read on a thread of its own while
    // the node components are read (see keepsDataInTheNode).
    static constexpr qsizetype kNodeListBytesReadAlongside = 64 * 1024;

protected:
    // The root's properties before the node list. By default they are
    // properties(); a tree with a fixed set of its own overrides all three.
    virtual void beginReadingProperties() { m_properties.clear(); }
    virtual void writeProperties(ComponentWriter &writer) const;
    virtual void readProperty(ComponentReader &reader, const QString &name);

private:
    void readStream(const QByteArray &bytes, TreeData &tree);
    // Reads `items` (the node list) on a thread of its own while the node
    // components are read here, then gives the components to their nodes;
    // false, with nothing read, when no thread is to be had.
    bool readBesideNodeList(ComponentReader &reader, const QByteArray &items, TreeData &tree);
    // The node components after the root, up to the end of the stream:
    // `nodeFor` gives the node for a component's index (-1 for a name that
    // fits none of `nodeCount` nodes), nullptr to drop it; `finished` is
    // called once the component was given its node.
    void readNodeComponents(ComponentReader &reader, qsizetype nodeCount,
                            const std::function<TreeNode *(int)> &nodeFor,
                            const std::function<void(TreeNode *)> &finished);

    QString m_className;
    QString m_componentName;
    std::vector<ComponentProperty> m_properties;
    TreeNodeComponent *m_nodeComponent = nullptr;
};

} // namespace zorvo
