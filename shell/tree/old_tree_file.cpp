/*
 * Reads a tree file of the older program and turns it into nodes for the document tree.
 * loadOldTreeFile checks the file and hands its bytes to readOldTreeStream, which fills a TreeData
 * and a separate list of records; translateOldTree later joins the two into detached subtrees.
 * What ties a node to its record is only its absolute index, so both must come from the same read
 * and the tree must not be changed in between. Parse errors travel as OldTreeFileError and become
 * a result status in loadOldTreeFile.
 */
#include "shell/tree/old_tree_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include "platform/component_stream.h"
#include "shell/data/app_paths.h"
#include "shell/tree/tree_file.h"

namespace zorvo {

namespace {

// Never returns, so the code after a failed check can rely on that check. The text is stored as
// UTF-8 and must be read back with fromUtf8.
[[noreturn]] void refuse(const QString &why)
{
    throw OldTreeFileError(why.toStdString());
}

void readRecordProperty(ComponentReader &r, const QString &name, OldTreeItemRecord &d)
{
    // Property names are matched without regard to case. Each branch has to consume exactly one
    // value, skipValue included, or the next name would be read from the middle of a value.
    const QString n = name.toLower();
    if (n == "fontstyle") d.fontStyle = fontStyleFromSet(r.readSet());
    else if (n == "fontcolor") d.fontColor = r.readColor();
    else if (n == "filekind") d.fileKind = qint32(r.readInteger());
    else if (n == "onlyread") d.onlyRead = r.readBoolean();
    else if (n == "nodexp") d.nodeExpanded = r.readBoolean();
    else if (n == "target") d.target = readTreeFileString(r);
    else if (n == "exepars") d.exeParameters = readTreeFileString(r);
    else if (n == "defdir") d.defaultDir = readTreeFileString(r);
    else if (n == "winstyle") d.windowStyle = qint32(r.readInteger());
    else r.skipValue();  // Name, Tag, or a property of another version
}

// Top-level nodes are level 0, so a chain of three nodes gives 2; an empty tree also gives 0. An
// explicit stack is used because the depth comes from the file and is not yet limited when this
// runs.
int deepestLevel(const TreeData &tree)
{
    int deepest = 0;
    std::vector<std::pair<const TreeNode *, int>> stack;
    for (int i = 0; i < tree.topLevelCount(); ++i)
        stack.push_back({tree.topLevel(i), 0});
    while (!stack.empty()) {
        const auto [node, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        for (int i = 0; i < node->childCount(); ++i)
            stack.push_back({node->child(i), level + 1});
    }
    return deepest;
}

// Parses in the order of the stream: signature, root header, root properties, then one child
// component per record. On a throw it may leave both outputs half filled; readOldTreeStream clears
// them.
void readStream(const QByteArray &bytes, TreeData &tree, std::vector<OldTreeItemRecord> &records)
{
    if (!bytes.startsWith("TPF0"))
        refuse(QStringLiteral("it does not start with the signature of a component stream (TPF0)"));
    ComponentReader r(bytes);
    r.readSignature();
    const ComponentHeader root = r.readComponentHeader();
    if (root.className.compare(QLatin1String(StoredOldTreeNames::treeClass), Qt::CaseInsensitive) != 0)
        refuse(QStringLiteral("it holds a \"%1\", not an old tree").arg(root.className));
    QByteArray items;
    bool haveItems = false;
    while (!r.endOfList()) {
        const QString name = r.readPropertyName();
        if (name.compare(QLatin1String("Items.Data"), Qt::CaseInsensitive) == 0) {
            items = r.readBinary();
            haveItems = true;
        } else {
            r.skipValue();  // the control's look and geometry: not imported
        }
    }
    // The end mark of the root's properties must be consumed here, or the record loop below would
    // take it for the end of the records.
    r.readListEnd();
    // Without Items.Data the tree stays empty, and every record that follows is read but dropped.
    if (haveItems)
        readTreeNodeList(items, tree);
    // Levels count from 0, so with a limit of 1000 a deepest level of 999 passes and 1000 is
    // refused.
    if (deepestLevel(tree) >= MaxOldTreeDepth)
        refuse(QStringLiteral("its nodes are nested more than %1 levels deep").arg(MaxOldTreeDepth));

    // Nodes and records share one numbering: the record named "ID0" belongs to the first node,
    // "ID1" to the next one in absolute order. All slots start with default values, which stay for
    // nodes that no record names.
    const QVector<TreeNode *> nodes = tree.nodes();
    records.assign(size_t(nodes.size()), OldTreeItemRecord());
    QHash<QString, int> indexByName;
    for (int i = 0; i < nodes.size(); ++i)
        indexByName.insert(QStringLiteral("ID") + QString::number(i), i);
    while (true) {
        // Tested before endOfList so that a file cut between two records gets this clear reason
        // and not a reader error.
        if (r.atEnd())
            refuse(QStringLiteral("the file is truncated: it ends before its last record"));
        if (r.endOfList()) {
            r.readListEnd();
            break;
        }
        const ComponentHeader h = r.readComponentHeader();
        if (h.className.compare(QLatin1String(StoredOldTreeNames::itemClass), Qt::CaseInsensitive) != 0) {
            // A current document tree is told apart from a really unknown class, so that the user
            // learns which kind of file was chosen.
            if (h.className.compare(QLatin1String(StoredTreeNames::itemClass), Qt::CaseInsensitive) == 0)
                refuse(QStringLiteral("its records are of the current format (TND): "
                                      "it is a document tree of this program, not an old tree"));
            refuse(QStringLiteral("it holds a record of the unknown class \"%1\"").arg(h.className));
        }
        OldTreeItemRecord record;
        while (!r.endOfList())
            readRecordProperty(r, r.readPropertyName(), record);
        r.readListEnd();
        // A record whose name fits no node, or one already taken, is dropped.
        auto it = indexByName.find(h.name);
        if (it != indexByName.end()) {
            records[size_t(it.value())] = record;
            indexByName.erase(it);
        }
        // A child may end with a second 0 (its empty child list) or not.
        if (!r.atEnd() && r.endOfList()) {
            // Example: if one 0 follows the last record's properties and then the data ends, it
            // closed the whole list and the loop stops here. If two follow, this takes the
            // record's own 0 and the test at the top of the loop takes the list's.
            r.readListEnd();
            if (r.atEnd())
                break;  // that 0 ended the whole child list
        }
    }
    if (!r.atEnd())
        refuse(QStringLiteral("there is data after the last record"));
}

// Depends on the wording of the reader's errors. If those texts change, the message falls back to
// the raw text.
QString readableReason(const QString &readerText)
{
    if (readerText.contains(QLatin1String("unexpected end of data")) || readerText.contains(QLatin1String("truncated")))
        return QStringLiteral("the file is truncated (it ends in the middle of its data)");
    return readerText;
}

} // namespace

void readOldTreeStream(const QByteArray &bytes, TreeData &tree, std::vector<OldTreeItemRecord> &records)
{
    tree.clear();
    records.clear();
    try {
        // OldTreeFileError derives from std::runtime_error, so its handler has to come first;
        // otherwise its finished text would go through readableReason too. Both handlers empty the
        // outputs, so a caller never sees part of a tree.
        readStream(bytes, tree, records);
    } catch (const OldTreeFileError &) {
        tree.clear();
        records.clear();
        throw;
    } catch (const std::runtime_error &e) {  // ComponentStreamError, TreeFileError
        tree.clear();
        records.clear();
        // Reader errors leave as OldTreeFileError, the one type loadOldTreeFile catches.
        refuse(readableReason(QString::fromUtf8(e.what())));
    }
}

OldTreeLoadResult loadOldTreeFile(const QString &fileName, TreeData &tree, std::vector<OldTreeItemRecord> &records)
{
    OldTreeLoadResult result;
    tree.clear();
    records.clear();
    const QFileInfo info(fileName);
    if (!info.exists()) {
        result.status = OldTreeLoadResult::Missing;
        return result;
    }
    // Set in advance so that each early return below reports a failure; only a complete read
    // changes it to Loaded.
    result.status = OldTreeLoadResult::Failed;
    if (!info.isFile()) {
        result.error = QStringLiteral("it is not a file");
        return result;
    }
    if (info.size() > MaxOldTreeFileSize) {
        result.error = QStringLiteral("it is too large (%1 bytes) for a tree").arg(info.size());
        return result;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        result.error = f.errorString();
        return result;
    }
    // Asks for one byte more than allowed. If the file grew after the size check, or its reported
    // size was wrong, the extra byte shows it without reading the rest.
    const QByteArray bytes = f.read(MaxOldTreeFileSize + 1);
    if (bytes.size() > MaxOldTreeFileSize) {
        result.error = QStringLiteral("it is too large for a tree");
        return result;
    }
    try {
        readOldTreeStream(bytes, tree, records);
        result.status = OldTreeLoadResult::Loaded;
    } catch (const OldTreeFileError &e) {
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

QString oldTreeFailureMessage(const QString &fileName, const QString &why)
{
    return QStringLiteral("This file can not be imported as an old Brasswick tree:\n") + fileName + "\n(" + why +
           ")\nNothing was imported.";
}

// Only old kind 4 yields a second kind. Kinds 1 to 16 ignore the target completely, so kind 2 with
// a target ending in .pdf still becomes AsciiEditor.
ImportedItemKinds importedItemKinds(qint32 fileKind, const QString &target)
{
    // The older program numbered its kinds its own way.
    switch (fileKind) {
    case 1:
    case 3: return {ItemKind::HtmlRtfEditor, ItemKind::None};
    case 2: return {ItemKind::AsciiEditor, ItemKind::None};
    case 4: return {ItemKind::HtmlRtfEditor, ItemKind::HtmlSource};
    case 5: return {ItemKind::Executable, ItemKind::None};
    case 6: return {ItemKind::MailAddress, ItemKind::None};
    case 7:
    case 8: return {ItemKind::WindowsAssociate, ItemKind::None};
    case 9: return {ItemKind::WebBrowser, ItemKind::None};
    case 10: return {ItemKind::Graphics, ItemKind::None};
    case 11:
    case 14:
    case 15:
    case 16: return {ItemKind::None, ItemKind::None};
    case 12: return {ItemKind::BatchFile, ItemKind::None};
    case 13: return {ItemKind::DefaultAudio, ItemKind::None};
    default: break;
    }
    if (fileKind > 0 && fileKind <= 16)
        return {ItemKind::None, ItemKind::None};
    // Kind 0, anything above 16 (and negative kinds, which no version wrote):
    // the extension decides.
    const QString ext = dottedSuffix(target).mid(1).toLower();
    // The suffix is compared without its dot and in lower case, so "List.PDF" is tested as "pdf".
    // A target without a suffix matches none of these and ends with no kind.
    if (ext == "iss" || ext == "pdf" || ext == "chm" || ext == "xls" || ext == "zip")
        return {ItemKind::WindowsAssociate, ItemKind::None};
    if (ext == "au3")
        return {ItemKind::BatchFile, ItemKind::None};
    if (ext == "hex" || ext == "ini")
        return {ItemKind::AsciiEditor, ItemKind::None};
    if (ext == "url")
        return {ItemKind::WebBrowser, ItemKind::None};
    return {ItemKind::None, ItemKind::None};
}

// The old nodeExpanded value is not carried over. RO2, NE, EI1 and EI2 get the same fixed values
// for every imported item.
TreeItemRecord importedRecord(const OldTreeItemRecord &old)
{
    TreeItemRecord d;
    d.TG = old.target;
    d.EP = old.exeParameters;
    d.DD = old.defaultDir;
    d.FC = old.fontColor;
    d.FS = old.fontStyle;
    d.WS = old.windowStyle;
    d.RO1 = old.onlyRead;
    d.RO2 = true;
    d.NE = false;
    d.EI1 = 0;
    d.EI2 = 0;
    const ImportedItemKinds kinds = importedItemKinds(old.fileKind, old.target);
    d.setDefaultKind(kinds.kind);
    d.setAlternativeKind(kinds.kind2);
    return d;
}

int importedItemIcon(const std::vector<AssocGridRow> &rows, int storedRowCount, ItemKind kind)
{
    // The count is forced into the range of the rows, so neither a negative nor an oversized one
    // can index outside them. With 5 rows and a count of 3, rows 0 to 2 are searched and row 3 is
    // the fallback; with a count of 5 there is no fallback row and the result is 0.
    const size_t stored = size_t(std::clamp(storedRowCount, 0, int(rows.size())));
    for (size_t i = 0; i < stored; ++i)
        if (rows[i].kind == kind)
            return rows[i].icon;
    return stored < rows.size() ? rows[stored].icon : 0;
}

std::vector<std::unique_ptr<TreeNode>> translateOldTree(const TreeData &tree,
                                                        const std::vector<OldTreeItemRecord> &records,
                                                        const std::function<int(ItemKind)> &iconForKind)
{
    std::vector<std::unique_ptr<TreeNode>> out;
    // Only what lies below the first top-level node is translated. That node itself and any
    // further top-level nodes are left out.
    TreeNode *first = tree.root();
    if (!first)
        return out;
    // Built in a scratch tree, then detached. The walk is iterative so that a
    // deeply nested file cannot exhaust the stack; the old first node has
    // absolute index 0 and its subtree is numbered from 1 in pre-order.
    TreeData scratch;
    struct Step {
        const TreeNode *old;
        TreeNode *newParent;
    };
    std::vector<Step> stack;
    // Pushed last to first, so that the first child is popped first. The walk must visit nodes in
    // pre-order, because index is merely counted up and has to match the numbering of the records.
    for (int i = first->childCount() - 1; i >= 0; --i)
        stack.push_back({first->child(i), nullptr});
    // Example: if the first node has children A and B, and A has a child A1, the visits are A = 1,
    // A1 = 2, B = 3. Record 0 belongs to the first node and is not used.
    size_t index = 1;
    static const OldTreeItemRecord fresh;
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        // A record list shorter than the tree is allowed; the nodes beyond its end get default
        // values.
        const OldTreeItemRecord &old = index < records.size() ? records[index] : fresh;
        ++index;
        TreeNode *node = scratch.addChild(step.newParent, step.old->caption);
        auto record = std::make_unique<TreeItemRecord>(importedRecord(old));
        // The kind is read before the record is moved into the node, since the local pointer is
        // empty afterwards. Without a callback the image is 0.
        const int image = iconForKind ? iconForKind(record->defaultKind()) : 0;
        node->setData(std::move(record));
        node->imageIndex = image;
        node->selectedIndex = image;
        node->stateIndex = -1;
        node->overlayIndex = -1;
        for (int i = step.old->childCount() - 1; i >= 0; --i)
            stack.push_back({step.old->child(i), node});
    }
    // Always takes the front node, which keeps the order of the old children and shortens the list
    // until it is empty.
    while (scratch.topLevelCount() > 0)
        out.push_back(scratch.take(scratch.topLevel(0)));
    return out;
}

} // namespace zorvo
