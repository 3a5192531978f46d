/*
 * Keeps a tree of nodes in step with a side table, m_data, that holds each node's script, font and
 * display settings under the node's address. Inserting, copying and deleting nodes have to keep
 * both in agreement, because a record is found by nothing but that pointer. Loading fills tree and
 * table from a binary file through a per-node component, then hangs the templates, read from a
 * separate text file, under the root as a group. Saving goes the other way: the group is turned
 * into text and taken out before the tree is written. The bytes last read or written are
 * remembered so that an unchanged file is left alone.
 */
#include "measurement/nodes/node_tree_model.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QScopeGuard>

#include "platform/atomic_file.h"
#include "platform/text_codec.h"
#include "shell/data/app_paths.h"
#include "shell/data/shared_services.h"
#include "shell/tree/tree_file.h"
#include "shell/tree/tree_node_list.h"

namespace zorvo {

namespace {

// Stored property names of the node data, in the order they are written.
const char kFS[] = "FS";
const char kFC[] = "FC";
const char kNE[] = "NE";
const char kCode[] = "code";
const char kDisplayWanted[] = "Display_Wanted";
const char kEditorPos[] = "Editor_pos";

// Indexed by bit number: a fontStyle of 5 has bits 0 and 2 set and is stored as fsBold and
// fsUnderline. The order has to match the style bits.
const char *const kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// Letter case is ignored, so a property stored as "CODE" is still read as the script.
bool sameName(QByteArrayView a, const char *b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

// The largest templates file read; it holds a few lines per template.
constexpr qint64 kMaxTemplatesFile = 4 * 1024 * 1024;

// A snapshot of a subtree, so that a node can be copied into itself.
struct NodeCopy {
    QString caption;
    int imageIndex = 0;
    // Stays false for a source without a record; the copy then gets a record with default values.
    bool hasData = false;
    NodeData data;
    std::vector<NodeCopy> children;
};

} // namespace

// The tree file's per-node component: one "TD" per node that has data.
class NodeTreeModel::DataComponent : public TreeNodeComponent
{
public:
    explicit DataComponent(NodeTreeModel &model) : m_model(model) {}

    QByteArrayView className() const override { return StoredNodeTreeNames::dataClass; }
    // Also guards writeProperties(), which uses the record without a null check and so must run
    // just for nodes found here.
    bool hasComponent(const TreeNode &node) const override { return m_model.m_data.contains(&node); }
    void writeProperties(ComponentWriter &w, const TreeNode &node) const override
    {
        const NodeData *d = m_model.m_data.value(&node);
        QStringList style;
        for (int bit = 0; bit < 4; ++bit)
            if (d->fontStyle & (1 << bit))
                style << QLatin1String(kStyleNames[bit]);
        w.writePropertyName(QLatin1String(kFS));
        w.writeSet(style);
        w.writePropertyName(QLatin1String(kFC));
        w.writeColor(d->fontColor);
        w.writePropertyName(QLatin1String(kNE));
        w.writeBoolean(d->expanded);
        w.writePropertyName(QLatin1String(kCode));
        w.writeString(d->code);
        w.writePropertyName(QLatin1String(kDisplayWanted));
        w.writeBoolean(d->displayWanted);
        w.writePropertyName(QLatin1String(kEditorPos));
        w.writeInteger(d->editorPos);
    }
    // Starts from defaults, so a property absent from the file does not inherit the value read for
    // the previous node.
    void beginComponent() override { m_reading = NodeData(); }
    // Properties are matched by name, so their order in the file does not matter. An unknown one
    // is skipped by value, which leaves the reader at the next name.
    void readProperty(ComponentReader &r, QByteArrayView name) override
    {
        if (sameName(name, kFS))
            m_reading.fontStyle = fontStyleFromSet(r.readSet());
        else if (sameName(name, kFC))
            m_reading.fontColor = r.readColor();
        else if (sameName(name, kNE))
            m_reading.expanded = r.readBoolean();
        else if (sameName(name, kCode))
            m_reading.code = readTreeFileString(r);
        else if (sameName(name, kDisplayWanted))
            m_reading.displayWanted = r.readBoolean();
        else if (sameName(name, kEditorPos))
            m_reading.editorPos = qint32(r.readInteger());
        else
            r.skipValue();
    }
    void finishComponent(TreeNode *node) override
    {
        // A plain assignment, not assign(): the stored editor position belongs to this node and
        // must come along.
        if (node)
            m_model.ensureNodeData(node) = m_reading;
    }

private:
    NodeTreeModel &m_model;
    NodeData m_reading;
};

// The component just stores the reference here, so handing it *this while the model is still being
// built is fine.
NodeTreeModel::NodeTreeModel(QObject *parent)
    : TreeItemModel(parent), m_component(std::make_unique<DataComponent>(*this))
{
}

NodeTreeModel::~NodeTreeModel()
{
    // The table owns its records through raw pointers; the nodes know nothing of them.
    qDeleteAll(m_data);
}

// The colour also chooses the style: clNone gives a plain caption, any other colour a bold one.
TreeNode *NodeTreeModel::addNode(TreeNode *parent, const QString &caption, BgrColor color, int imageIndex)
{
    TreeNode *node = insertNode(parent, -1, caption);
    node->imageIndex = imageIndex;
    node->selectedIndex = imageIndex;
    node->stateIndex = -1;
    node->overlayIndex = -1;
    NodeData &d = ensureNodeData(node);
    d.fontColor = color;
    d.fontStyle = color == clNone ? 0 : fsBold;
    // The row was inserted before its images and data were set, so the change is reported once
    // they are complete.
    nodeChanged(node);
    return node;
}

NodeData *NodeTreeModel::nodeData(const TreeNode *node) const
{
    return m_data.value(node, nullptr);
}

// A missing entry is created as a null pointer and then filled. The returned reference is to the
// heap object, not to the table's slot, so it survives later insertions, but not freeNodeData() or
// clearTree().
NodeData &NodeTreeModel::ensureNodeData(TreeNode *node)
{
    NodeData *&d = m_data[node];
    if (!d)
        d = new NodeData;
    return *d;
}

// Drops the records of the whole subtree. A key left behind would be a dangling address, and a
// later node allocated at the same place would pick up the old record. Nodes without a record are
// harmless, as take() then yields null.
void NodeTreeModel::freeNodeData(TreeNode *node)
{
    if (!node)
        return;
    delete m_data.take(node);
    for (int i = 0; i < node->childCount(); ++i)
        freeNodeData(node->child(i));
}

void NodeTreeModel::deleteNode(TreeNode *node)
{
    if (!node || !tree().contains(node))
        return;
    // The data goes first: freeing it walks the children, which must still be there.
    freeNodeData(node);
    removeNode(node);
}

void NodeTreeModel::clearTree()
{
    // Table and tree are emptied inside one reset, so that views do not ask for rows whose nodes
    // or data are half gone.
    beginReset();
    qDeleteAll(m_data);
    m_data.clear();
    tree().clear();
    endReset();
}

static void snapshot(const NodeTreeModel &from, const TreeNode *node, NodeCopy &out)
{
    out.caption = node->caption;
    out.imageIndex = node->imageIndex;
    if (const NodeData *d = from.nodeData(node)) {
        out.hasData = true;
        // assign() leaves out the editor position, so the snapshot keeps the default 0 there.
        out.data.assign(*d);
    }
    // Sized once before the recursion, so the references passed down stay valid.
    out.children.resize(size_t(node->childCount()));
    for (int i = 0; i < node->childCount(); ++i)
        snapshot(from, node->child(i), out.children[size_t(i)]);
}

// The source may belong to another model. A target that is null or not in this tree makes the copy
// a new last node at the top level, whatever the placement. Null is returned just for a source
// that is not in its own tree.
TreeNode *NodeTreeModel::copyNode(const NodeTreeModel &from, const TreeNode *source, TreeNode *target,
                                  Placement placement)
{
    if (!source || !from.tree().contains(source))
        return nullptr;
    NodeCopy copy;
    // The subtree is read completely before the first insertion; otherwise copying a node into
    // itself would keep finding the children just added.
    snapshot(from, source, copy);

    std::function<void(const NodeCopy &, TreeNode *)> fill = [&](const NodeCopy &c, TreeNode *node) {
        node->imageIndex = c.imageIndex;
        node->selectedIndex = c.imageIndex;
        // A copy always has data: new data takes the source's, and keeps
        // its own editor position.
        NodeData &d = ensureNodeData(node);
        if (c.hasData)
            d.assign(c.data);
        nodeChanged(node);
        for (const NodeCopy &child : c.children)
            fill(child, insertNode(node, -1, child.caption));
    };
    TreeNode *node = nullptr;
    if (placement == Placement::InsertBefore && target && tree().contains(target))
        node = insertNode(target->parent(), target->row(), copy.caption);
    else
        node = insertNode(target && tree().contains(target) ? target : nullptr, -1, copy.caption);
    fill(copy, node);
    return node;
}

// Records need no attention here, since the table is keyed by the node and not by its place.
bool NodeTreeModel::moveNode(TreeNode *node, TreeNode *target, Placement placement)
{
    if (!node || !tree().contains(node) || (target && !tree().contains(target)))
        return false;
    if (placement == Placement::InsertBefore && target) {
        // Placing a node before itself counts as done, with nothing changed.
        if (node == target)
            return true;
        // The row is the target's position before the node leaves its old place, which matters
        // when both have the same parent.
        return TreeItemModel::moveNode(node, target->parent(), target->row());
    }
    return TreeItemModel::moveNode(node, target, -1);
}

TreeNode *NodeTreeModel::dropNode(TreeNode *node, TreeNode *target, bool onIcon, bool copy)
{
    if (!node || !target)
        return nullptr;
    // A drop on a top-level node goes inside it even when it misses the icon, so dropping cannot
    // place a node beside the root.
    const Placement placement = (target->level() == 0 || onIcon) ? Placement::LastChild : Placement::InsertBefore;
    if (copy)
        return copyNode(node, target, placement);
    return moveNode(node, target, placement) ? node : nullptr;
}

// ---------------------------------------------------------------------------

QByteArray NodeTreeModel::writeTreeImage() const
{
    // Writes the tree as it stands, including a templates group if there is one. The expanded
    // flags are those last copied into the records; unlike writeFiles(), nothing refreshes them
    // here.
    TreeComponentFile file(QLatin1String(StoredNodeTreeNames::treeClass), m_component.get());
    return file.write(tree());
}

void NodeTreeModel::readTreeImage(const QByteArray &bytes)
{
    clearTree();
    beginReset();
    TreeComponentFile file(QLatin1String(StoredNodeTreeNames::treeClass), m_component.get());
    try {
        file.read(bytes, tree());
    } catch (...) {
        // A failed read may have left some nodes and records. Both are dropped and the reset is
        // closed before rethrowing, so the caller gets an empty but usable model.
        qDeleteAll(m_data);
        m_data.clear();
        tree().clear();
        endReset();
        throw;
    }
    endReset();
}

// A missing or damaged tree file is no exception to the caller: the result carries status and
// message, and buildDefault, if given, supplies the tree. The templates are read in either case,
// and trouble with them adds to the message without changing the status.
NodeTreeModel::LoadResult NodeTreeModel::loadTree(const QString &treeFile, const QString &templatesFile,
                                                   const std::function<void(NodeTreeModel &)> &buildDefault)
{
    LoadResult result;
    clearTree();
    // Everything remembered from an earlier load is reset first. Line feed and UTF-8 are what a
    // templates file gets when there was none to take the format from.
    m_saveRefused = false;
    m_treeContents.clear();
    m_templatesContents.clear();
    m_templatesLineEnd = QStringLiteral("\n");
    m_templatesEncoding = TextEncoding::Utf8;

    beginReset();
    TreeComponentFile file(QLatin1String(StoredNodeTreeNames::treeClass), m_component.get());
    const TreeLoadResult loaded = file.load(treeFile, tree());
    if (loaded.status != TreeLoadResult::Loaded) {
        // A damaged file left data for nodes that are gone.
        qDeleteAll(m_data);
        m_data.clear();
        tree().clear();
    }
    endReset();
    result.status = loaded.status;
    if (loaded.status == TreeLoadResult::Loaded) {
        m_treeContents = loaded.contents;
    } else {
        if (loaded.status == TreeLoadResult::Damaged) {
            result.message = damagedTreeFileMessage(treeFile, loaded);
            // A file that could not be put aside must not be replaced.
            m_saveRefused = loaded.movedTo.isEmpty() && QFileInfo::exists(treeFile);
        }
        // Runs after the reset has ended, so the callback can add nodes through the ordinary
        // calls.
        if (buildDefault)
            buildDefault(*this);
    }
    // Until this is set, writeFiles() does nothing, so a model that was not loaded cannot replace
    // files on disk.
    m_loaded = true;
    tree().forEach([&](TreeNode *n) {
        if (const NodeData *d = nodeData(n))
            n->expanded = d->expanded;
    });

    QString text;
    if (QFileInfo(templatesFile).isFile()) {
        QFile f(templatesFile);
        // The size is tested first, so an oversized file is not even opened. A file of exactly 4
        // MiB is still read.
        if (f.size() > kMaxTemplatesFile || !f.open(QIODevice::ReadOnly)) {
            const QString why = f.size() > kMaxTemplatesFile ? QStringLiteral("it is too large") : f.errorString();
            if (!result.message.isEmpty())
                result.message += QLatin1Char('\n');
            result.message += QStringLiteral("The templates file could not be read:\n") + templatesFile + " (" + why
                              + ")";
        } else {
            // The raw bytes are kept, not the text, because saving compares encoded bytes.
            m_templatesContents = f.read(kMaxTemplatesFile);
            text = decodeText(m_templatesContents, &m_templatesEncoding);
            m_templatesLineEnd = lineEndString(detectLineEnd(text));
        }
    }
    // Comes last, since it needs a root from the file or from buildDefault. Empty text still gives
    // an empty group.
    addTemplatesGroup(text);
    return result;
}

bool NodeTreeModel::saveTree(const QString &treeFile, const QString &templatesFile, QString *error,
                             const FileWriter &write)
{
    // The group is deleted from the model here, so a second saveTree() without a load in between
    // finds no templates to write.
    return writeFiles(treeFile, templatesFile, error, write, false);
}

bool NodeTreeModel::writeTreeFiles(const QString &treeFile, const QString &templatesFile, const FileWriter &write)
{
    // For writing while the tree stays in use: the group is back in place afterwards, and no error
    // text is returned.
    return writeFiles(treeFile, templatesFile, nullptr, write, true);
}

// Returns true when neither file failed; a file the writer left alone is no failure. A failed
// templates file does not stop the tree file from being tried. With a writer given, error stays
// untouched.
bool NodeTreeModel::writeFiles(const QString &treeFile, const QString &templatesFile, QString *error,
                               const FileWriter &write, bool keepTemplatesGroup)
{
    if (!m_loaded)
        return true;
    // Each file through the window's writer, or here; `why` is the system's
    // reason when written here.
    const auto writeFile = [&write](const QString &file, const QByteArray &bytes, const QString &refusal,
                                    QString *why) {
        if (write)
            return write(file, bytes, refusal);
        if (!refusal.isEmpty()) {
            *why = refusal;
            return FileWrite::Failed;
        }
        return writeFileAtomically(file, bytes, why) ? FileWrite::Written : FileWrite::Failed;
    };
    bool ok = true;
    // A group kept in the tree is out of it while the tree file is made,
    // and back at its place before anything else can see the tree.
    std::unique_ptr<TreeNode> takenGroup;
    TreeNode *groupParent = nullptr;
    int groupRow = -1;
    // Covers every return below and exceptions too. It is declared after the three variables it
    // uses, so it runs before they are destroyed.
    const auto putGroupBack = qScopeGuard([&] {
        if (takenGroup)
            tree().insertSubtree(groupParent, groupRow, std::move(takenGroup));
    });
    if (TreeNode *group = templatesGroup()) {
        // The text must be made while the group is still in the tree. Using the line end and
        // encoding found at loading lets unedited templates compare equal.
        const QByteArray bytes = encodeText(templatesText(m_templatesLineEnd), m_templatesEncoding);
        QString why;
        // Templates nobody changed here leave the file (perhaps changed in
        // another window since) as it is.
        const bool unchanged = bytes == m_templatesContents && QFileInfo::exists(templatesFile);
        const FileWrite written = unchanged ? FileWrite::Written : writeFile(templatesFile, bytes, {}, &why);
        // When the writer leaves the file alone, neither branch runs: the remembered contents stay
        // old, and the next save compares against them again.
        if (written == FileWrite::Written) {
            m_templatesContents = bytes;
        } else if (written == FileWrite::Failed) {
            ok = false;
            if (error && !write)
                *error = QStringLiteral("The templates file could not be written:\n") + templatesFile + " (" + why
                         + ")";
        }
        if (keepTemplatesGroup) {
            // Parent and row are noted before take(), which detaches the node. Its records stay in
            // the table, since the same nodes come back.
            groupParent = group->parent();
            groupRow = group->row();
            takenGroup = tree().take(group);
        } else {
            deleteNode(group);
        }
    }
    // The view's state is copied into the records just before they are written. It is part of the
    // bytes, so expanding a node is enough to make the tree count as changed.
    tree().forEach([&](TreeNode *n) {
        if (NodeData *d = nodeData(n))
            d->expanded = n->expanded;
    });
    QString why;
    QByteArray bytes;
    // Without a writer the save ends here. With one, the reason is passed on as a refusal with
    // empty bytes, and the writer decides how it ends.
    if (m_saveRefused) {
        if (!write) {
            if (error)
                *error = QStringLiteral("The tree file was not saved: its damaged copy could not be kept aside.");
            return false;
        }
        why = QStringLiteral("its damaged copy could not be kept aside");
    } else {
        TreeComponentFile file(QLatin1String(StoredNodeTreeNames::treeClass), m_component.get());
        try {
            bytes = file.write(tree());
        } catch (const ComponentStreamError &e) {
            // Something the stream cannot hold: the file keeps what it had.
            why = QString::fromUtf8(e.what());
        }
    }
    // A tree that is only looked at is never written, whatever another
    // program made of its file meanwhile; a file removed meanwhile is
    // written again.
    if (why.isEmpty() && !m_treeContents.isEmpty() && bytes == m_treeContents && QFileInfo::exists(treeFile))
        return ok;
    // why serves as both the refusal and the place for the system's reason. That works because a
    // reason is written by the system just when the refusal was empty.
    switch (writeFile(treeFile, bytes, why, &why)) {
    case FileWrite::Written:
        m_treeContents = bytes;
        return ok;
    // The remembered bytes are not updated, so a later save does not mistake this tree for the one
    // on disk.
    case FileWrite::Left:
        return ok;
    case FileWrite::Failed:
        break;
    }
    if (error && !write) {
        // An existing message is kept just when this call put it there, that is, when the
        // templates failed too. Text the caller left in the string from before is cleared.
        if (!error->isEmpty() && !ok)
            *error += QLatin1Char('\n');
        else
            error->clear();
        *error += QStringLiteral("The tree file could not be written:\n") + treeFile + " (" + why + ")";
    }
    return false;
}

// A line starting with "==" opens a template, and the lines after it become its commands. Blank
// lines and lines before the first template are dropped.
TreeNode *NodeTreeModel::addTemplatesGroup(const QString &templatesText)
{
    TreeNode *root = tree().root();
    if (!root)
        return nullptr;  // a group of its own at the top would be stored with the tree
    TreeNode *group = addNode(root, QStringLiteral("Templates"), 0xC0DCC0, NodeTreeImages::templatesGroup);
    TreeNode *current = nullptr;
    for (const QString &raw : splitLines(templatesText)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("=="))) {
            QString caption = line.mid(2);
            int d = 3;
            const qsizetype n = caption.size();
            // A final space and digit 0 to 3 give the state. "==Scan 2" yields the caption "Scan"
            // and d = 2; "==Scan 7" keeps "Scan 7" as caption with the default 3. At least one
            // character must precede the space.
            if (n >= 3 && caption.at(n - 2) == QLatin1Char(' ') && caption.at(n - 1) >= QLatin1Char('0')
                && caption.at(n - 1) <= QLatin1Char('3')) {
                d = caption.at(n - 1).unicode() - '0';
                caption = caption.left(n - 2).trimmed();
            }
            current = addNode(group, caption, 0xFF0000, NodeTreeImages::firstTemplate + d);
        } else if (current) {
            // The command "color" in any letter case is highlighted; clNone leaves the others
            // plain and in the view's own colour.
            const bool color = line.toLower() == QLatin1String("color");
            addNode(current, line, color ? BgrColor(0x0000FF) : clNone, NodeTreeImages::command);
        }
    }
    return group;
}

// The caption is the group's one mark: the first child of the root called "templates", in any
// letter case, is taken. Under another caption the group would be stored with the tree instead.
TreeNode *NodeTreeModel::templatesGroup() const
{
    TreeNode *root = tree().root();
    if (!root)
        return nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->caption.toLower() == QLatin1String("templates"))
            return root->child(i);
    return nullptr;
}

// The reverse of addTemplatesGroup(): a template "Scan" with image firstTemplate + 2 becomes
// "==Scan 2", followed by one line per command. Nodes below the commands are not written.
QString NodeTreeModel::templatesText(const QString &lineEnd) const
{
    QString out;
    TreeNode *group = templatesGroup();
    if (!group)
        return out;
    for (int i = 0; i < group->childCount(); ++i) {
        const TreeNode *t = group->child(i);
        // A template whose image is none of the four states is stored as
        // the last one: any other number would become part of its caption.
        int d = t->imageIndex - NodeTreeImages::firstTemplate;
        if (d < 0 || d > 3)
            d = 3;
        out += QStringLiteral("==") + t->caption + QLatin1Char(' ') + QString::number(d) + lineEnd;
        for (int j = 0; j < t->childCount(); ++j)
            out += t->child(j)->caption + lineEnd;
    }
    return out;
}

QVariant NodeTreeModel::data(const QModelIndex &index, int role) const
{
    // An editor therefore starts with the caption that is shown.
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    if (role != Qt::FontRole && role != Qt::ForegroundRole)
        return TreeItemModel::data(index, role);
    const NodeData *d = nodeData(nodeOf(index));
    // An invalid value lets the view use its own font and colour.
    if (!d || plainDrawing())
        return {};
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(d->fontStyle & fsBold);
        f.setItalic(d->fontStyle & fsItalic);
        f.setUnderline(d->fontStyle & fsUnderline);
        f.setStrikeOut(d->fontStyle & fsStrikeOut);
        return f;
    }
    if (d->fontColor == clNone || d->fontColor == clDefault)
        return {};
    return bgrToQColor(d->fontColor);
}

Qt::ItemFlags NodeTreeModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = TreeItemModel::flags(index);
    const TreeNode *node = nodeOf(index);
    // Without the callback no node gains the editable flag here.
    if (node && m_captionEditable && m_captionEditable(node))
        f |= Qt::ItemIsEditable;
    return f;
}

bool NodeTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TreeNode *node = nodeOf(index);
    if (role != Qt::EditRole || !node || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString caption = value.toString();
    // A blank caption is refused, but an accepted one is stored as typed, with its outer spaces.
    if (caption.trimmed().isEmpty())
        return false;
    if (caption != node->caption) {
        node->caption = caption;
        emit dataChanged(index, index);
    }
    // An unchanged caption is still a success, just without a signal.
    return true;
}

QString adcTemplatesFile()
{
    const QString name = QFileInfo(replaceSuffix(programFileName(), QStringLiteral("_adc_templates.txt"))).fileName();
    // The name is appended directly, so userDataDir() has to end with a separator.
    return userDataDir() + name;
}

QString nodeTreeFileName(const QString &documentFile)
{
    return replaceSuffix(documentFile, QStringLiteral("_tree.bin"));
}

// The returned function refers to owner, which must outlive it.
NodeTreeModel::FileWriter writeNodeTreeFilesThrough(DocumentFile &owner, DocumentFile::Occasion occasion)
{
    return [&owner, occasion](const QString &file, const QByteArray &bytes, const QString &refusal) {
        DocumentFile::Content content;
        content.refusal = refusal;
        // bytes is captured by reference and lasts as long as the writer's call, so this callback
        // is for use inside save().
        content.write = [&bytes](const QString &name, const QString &, QString *error) {
            return writeFileAtomically(name, bytes, error);
        };
        switch (owner.save(file, occasion, content)) {
        case DocumentFile::Outcome::Saved:
            return NodeTreeModel::FileWrite::Written;
        case DocumentFile::Outcome::Failed:
            return NodeTreeModel::FileWrite::Failed;
        // These outcomes count as neither written nor failed: the save goes on, and the remembered
        // contents stay as they were.
        case DocumentFile::Outcome::NothingToWrite:
        case DocumentFile::Outcome::Reloaded:
        case DocumentFile::Outcome::Cancelled:
            break;
        }
        return NodeTreeModel::FileWrite::Left;
    };
}

} // namespace zorvo
