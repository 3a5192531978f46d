/*
 * Turns tree nodes and their records into key commands, display text and structural edits, leaving
 * the view to its callers. A selection travels from collectNodes through a NodeBuffer of plain
 * node pointers to pasteNodes, which empties the buffer and moves or clones through the model. The
 * buffer carries the tree's removal count, and a paste goes ahead only while that count still
 * matches, since a removal may have left its pointers dangling. Pasting and removing both reduce
 * their nodes with outermostNodes first, so a subtree is handled through its topmost collected
 * node.
 */
#include "shell/tree/document_tree_logic.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <vector>

#include "shell/encryption/archive_names.h"
#include "shell/data/app_paths.h"
#include "shell/data/file_assoc_table.h"
#include "shell/data/item_kinds.h"
#include "shell/tree/tree_model_adapter.h"

namespace zorvo {

namespace doctree {

// The kinds that Ctrl+Enter hands to the desktop: programs, batch files and
// "Windows Associate".
static bool isDesktopStartKind(ItemKind kind)
{
    return kind == ItemKind::Executable || kind == ItemKind::BatchFile || kind == ItemKind::WindowsAssociate;
}

int enterCommand(const TreeItemRecord &r, bool ctrl, bool shift)
{
    const ItemKind kind1 = r.defaultKind();
    const ItemKind kind2 = r.alternativeKind();
    if (ctrl)
        return (isDesktopStartKind(kind1) || isDesktopStartKind(kind2)) ? ccTreeShellOpen : 0;
    // Shift looks at the second kind alone, so an item without one sends nothing even when its
    // first kind could open it.
    if (shift) {
        if (kind2 == ItemKind::WindowsAssociate)
            return ccTreeShellOpen;
        if (kind2 == ItemKind::None || kind2 == ItemKind::Executable || kind2 == ItemKind::BatchFile)
            return 0;
        return ccTreeOpenAlternative;
    }
    if (kind1 == ItemKind::WindowsAssociate)
        return ccTreeShellOpen;
    // A batch file is let through here and gives ccTreeOpen, whereas as a second kind under Shift
    // it gives 0.
    if (kind1 == ItemKind::None || kind1 == ItemKind::Executable)
        return 0;
    return ccTreeOpen;
}

QString nothingOpensMessage(const QString &target)
{
    return QStringLiteral("Nothing is set to open this item:\n") + target
        + QStringLiteral("\n\nChoose its application with \"Edit Parameters\" (Ctrl+E), or give its file type "
                         "one on the \"File Associates\" tab of the Global Settings.");
}

void sanitizeKinds(TreeItemRecord &r)
{
    if (!hasKindName(r.defaultKind()))
        r.setDefaultKind(ItemKind::None);
    if (!hasKindName(r.alternativeKind()))
        r.setAlternativeKind(ItemKind::None);
}

QString itemHintText(const TreeNode &node, bool isRoot, const std::function<QString(ItemKind)> &kindName)
{
    if (isRoot)
        return QStringLiteral("MainNode, show Program shortcuts");
    // A node without a record is described with a default record's values, so the code below needs
    // no null checks.
    TreeItemRecord r = node.hasData() ? *node.data() : TreeItemRecord();
    QStringList lines;
    lines << node.caption << "Target = " + r.TG;
    if (r.defaultKind() > ItemKind::None)
        lines << "Application 1 = " + kindName(r.defaultKind()) + (r.RO1 ? " (ReadOnly)" : "");
    if (r.alternativeKind() > ItemKind::None)
        lines << "Application 2 = " + kindName(r.alternativeKind()) + (r.RO2 ? " (ReadOnly)" : "");
    if (r.defaultKind() == ItemKind::Executable || r.defaultKind() == ItemKind::BatchFile) {
        lines << "ExePars = " + r.EP << "DefDir = " + r.DD;
        static const char *styles[] = {"WinStyle = normal", "WinStyle = maximized", "WinStyle = minimized"};
        // WS indexes a three-entry array; a value outside 0..2 adds no style line instead of
        // reading past it.
        if (r.WS >= 0 && r.WS <= 2)
            lines << styles[r.WS];
    }
    return lines.join('\n');
}

static QString boolWord(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

static void appendNodeHead(const TreeNode &node, QString &out)
{
    const TreeItemRecord r = node.hasData() ? *node.data() : TreeItemRecord();
    const quint32 c = quint32(r.FC);
    out += "[ [\"" + node.caption + "\",{\"Filename\":r\"" + r.TG + "\"},";
    out += boolWord(r.NE) + "," + boolWord(r.FS & fsBold) + "," + boolWord(r.FS & fsItalic) + ",";
    // FC keeps red in its lowest byte, so 0xFF8000 is written as (0,128,255).
    out += QString("(%1,%2,%3),").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
    out += "(-1,-1,-1)],[\r\n";
}

// Each node's head, its children, then its closing line; a stack of the
// open nodes stands in for recursion so that any depth can be written.
static void appendContent(const TreeNode &node, QString &out)
{
    std::vector<std::pair<const TreeNode *, int>> open;  // node, next child
    appendNodeHead(node, out);
    open.push_back({&node, 0});
    while (!open.empty()) {
        // Both names refer into the vector's last element, so advancing next below is remembered
        // for the node's later turns. For a node A with one child B the output is A's head, B's
        // head, B's closing line, A's closing line.
        auto &[n, next] = open.back();
        if (next == n->childCount()) {
            out += "]],\r\n";
            open.pop_back();
            continue;
        }
        const TreeNode *c = n->child(next++);
        appendNodeHead(*c, out);
        // This push may reallocate the vector and invalidate n and next, so neither may be used
        // after it in this pass.
        open.push_back({c, 0});
    }
}

QString treeContentText(const TreeNode &node)
{
    QString out;
    appendContent(node, out);
    return out;
}

void collectNodes(const TreeData &tree, const std::function<bool(const TreeNode *)> &isSelected,
                  PasteMode mode, NodeBuffer &buffer)
{
    buffer.nodes.clear();
    buffer.mode = mode;
    buffer.generation = tree.removalGeneration();
    for (TreeNode *n : tree.nodes()) {
        if (!isSelected(n))
            continue;
        buffer.nodes.push_back(n);
        // Tested after the append, so the buffer ends at exactly MaxBufferedNodes and the rest of
        // a larger selection is left out.
        if (buffer.nodes.size() >= MaxBufferedNodes)
            break;
    }
}

QVector<TreeNode *> outermostNodes(const QVector<TreeNode *> &nodes)
{
    QSet<const TreeNode *> set(nodes.begin(), nodes.end());
    QVector<TreeNode *> out;
    for (TreeNode *n : nodes) {
        bool covered = false;
        // The walk goes up to the top rather than stopping at the parent: with A and its
        // grandchild C collected but not the child between them, C is still dropped.
        for (const TreeNode *p = n->parent(); p && !covered; p = p->parent())
            covered = set.contains(p);
        if (!covered)
            out.push_back(n);
    }
    return out;
}

PasteResult pasteNodes(TreeItemModel &model, NodeBuffer &buffer, TreeNode *target, bool childFlag)
{
    PasteResult result;
    TreeData &tree = model.tree();
    // Decided before any buffered pointer is followed, because outermostNodes dereferences each
    // node to reach its parents.
    const bool stale = buffer.generation != tree.removalGeneration();
    QVector<TreeNode *> nodes = stale ? QVector<TreeNode *>() : outermostNodes(buffer.nodes);
    const PasteMode mode = buffer.mode;
    // Emptied before the target is checked, so a paste that is turned down also uses up the
    // buffer, in copy mode as well as move mode.
    buffer.clear();
    if (nodes.isEmpty() || !tree.contains(target))
        return result;

    // A top-level target has no parent node to insert under, so it takes children; this also keeps
    // parent non-null below.
    const bool asChildren = childFlag || target->parent() == nullptr;
    for (TreeNode *n : nodes) {
        if (!tree.contains(n))
            continue;
        TreeNode *parent = asChildren ? target : target->parent();
        if (mode == PasteMode::Move) {
            // Moving a node under itself or its own descendant would cut the branch off from the
            // tree in a cycle.
            if (n == parent || n->isAncestorOf(parent)) {
                ++result.refused;
                continue;
            }
            int position = asChildren ? -1 : target->row();
            // Counted neither as pasted nor as refused.
            if (n == target)  // "before itself": it stays where it is
                continue;
            if (model.moveNode(n, parent, position)) {
                ++result.pasted;
                result.newNodes.push_back(n);
            } else {
                ++result.refused;
            }
        } else {
            auto copy = TreeData::cloneSubtree(*n);
            // Taken before the move below hands the subtree over, as copy no longer points to it
            // afterwards.
            TreeNode *raw = copy.get();
            // The target's row is read afresh for each node, since every insertion pushes it down:
            // with the target at row 2, copies go in at 2 and then 3, which keeps their order.
            model.insertSubtree(parent, asChildren ? -1 : target->row(), std::move(copy));
            ++result.pasted;
            result.newNodes.push_back(raw);
        }
    }
    return result;
}

int removeNodes(TreeItemModel &model, const QVector<TreeNode *> &nodes)
{
    int removed = 0;
    for (TreeNode *n : outermostNodes(nodes)) {
        // outermostNodes keeps duplicates, so a node listed twice is gone from the tree by its
        // second turn and is not counted again.
        if (!model.tree().contains(n))
            continue;
        model.removeNode(n);
        ++removed;
    }
    return removed;
}

QStringList existingTargetFiles(const QVector<TreeNode *> &nodes)
{
    QStringList out;
    for (TreeNode *n : nodes) {
        if (!n->hasData() || n->data()->TG.isEmpty())
            continue;
        QFileInfo fi(n->data()->TG);
        // Compared by absolute path, so two nodes naming the same file in relative and absolute
        // form give one entry.
        if (fi.exists() && fi.isFile() && !out.contains(fi.absoluteFilePath()))
            out << fi.absoluteFilePath();
    }
    return out;
}

// On success index and target describe the item found; on failure index is unchanged and target is
// emptied.
bool nextAudioItem(const TreeData &tree, int &index, QString &target)
{
    const QVector<TreeNode *> all = tree.nodes();
    const int n = all.size();
    auto isAudio = [](const TreeNode *node) {
        if (!node->hasData())
            return false;
        const QString &tg = node->data()->TG;
        return dottedSuffix(tg).toLower() == ".mp3" && QFileInfo(tg).isFile();
    };
    // After the given index first, then again from node 0 up to it.
    QVector<int> order;
    // With 5 nodes and index 2 the order is 3, 4, 0, 1, 2. An index of -1 gives 0 to 4 from this
    // loop alone, and one past the end gives 0 to 4 from the next.
    for (int i = qMax(index + 1, 0); i < n; ++i)
        order.push_back(i);
    for (int i = 0; i <= qMin(index, n - 1); ++i)
        order.push_back(i);
    for (int i : order) {
        if (isAudio(all[i])) {
            index = i;
            target = all[i]->data()->TG;
            return true;
        }
    }
    target.clear();
    return false;
}

QString droppedFileCaption(const QString &path, const std::function<QString(const QString &)> &htmlTitle)
{
    const QString name = fileNamePart(path);
    const QString ext = dottedSuffix(path).toLower();
    QString caption = replaceSuffix(name, QString());
    if (ext == ".html" || ext == ".htm") {
        // The reader may be unset, and a blank title counts as none; in both cases the file name
        // without its suffix stays.
        const QString title = htmlTitle ? htmlTitle(path).trimmed() : QString();
        if (!title.isEmpty())
            caption = title;
        return caption;
    }
    if (!ext.isEmpty()) {
        // A second suffix goes too: "Shortcut to Report.doc.lnk" becomes "Shortcut to Report", and
        // cutting the 12 characters of the prefix leaves "Report".
        caption = replaceSuffix(caption, QString());
        if (caption.toLower().contains("shortcut to "))
            caption = caption.mid(12);
    }
    return caption;
}

bool droppedLink(const QString &url, const QString &title, QString &caption, QString &target)
{
    if (url.isEmpty())
        return false;
    const int at = title.indexOf('@');
    if (at < 0) {
        caption = title;
        target = url;
        // A dropped local file link becomes the file's own path.
        if (url.startsWith("file:///", Qt::CaseInsensitive))
            target = QUrl(url).toLocalFile();
    } else {
        // The caption keeps the "@", and the whole title becomes the target in place of the url.
        caption = title.left(at + 1);
        target = title;
    }
    return true;
}

void assignNodeTarget(const QString &target, TreeNode &node, TreeItemRecord &record)
{
    // The table is searched by lower-case extension without its dot, which mid(1) removes.
    QString ext = dottedSuffix(target).toLower().mid(1);
    if (ext == "7z") {
        // The kind is the plain file's, read from the archive's name.
        const QString plain = plainNameOfArchive(target);
        // When the archive's name yields no plain name, ext stays "7z" and is looked up as such.
        if (!plain.isEmpty())
            ext = dottedSuffix(plain).toLower().mid(1);
        node.caption = replaceSuffix(fileNamePart(target), QString());
        record.EI1 = 1;
    }
    // Tested before the table, so an address ending like a known file type still gets the browser
    // kind. This branch sets no caption; the one the node already has stays.
    if (isInternetUrl(target)) {
        node.imageIndex = 13;
        record.FK1 = record.FK2 = int(ItemKind::WebBrowser);
    } else if (const FileAssocRow *row = fileAssocTable().find(ext)) {
        node.caption = replaceSuffix(fileNamePart(target), QString());
        node.imageIndex = row->icon;
        record.setDefaultKind(row->kind);
        record.setAlternativeKind(row->kind2);
    } else {
        // A type not in the table keeps its suffix in the caption, which also replaces the
        // shortened caption given to an archive above.
        node.caption = fileNamePart(target);
        node.imageIndex = 15;
        record.FK1 = record.FK2 = int(ItemKind::None);
    }
    node.selectedIndex = node.imageIndex;
    node.stateIndex = -1;
    node.overlayIndex = -1;
    record.TG = target;
}

} // namespace doctree

} // namespace zorvo
