/*
 * Keeps the favourites as a tree whose top-level branches are known by position, and stores it
 * through a component reader and writer. WebNodeComponent translates between a node's record and
 * three named properties, one node at a time; FavouritesTree runs it for load and save and does
 * the editing. Nodes are inserted, moved and removed through the model, so an attached view hears
 * of the change. Copy, cut and drag share one list of plain node pointers, which paste() consumes.
 * A separate function at the end collects addresses from shortcut files.
 */
#include "tools/browser/favourites_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

#include "platform/component_stream.h"
#include "platform/ini_file.h"
#include "shell/data/app_paths.h"
#include "shell/tree/tree_file.h"

namespace zorvo {

namespace {
// Both load() and save() hand this name to the file code, so the two stay in step.
const char kTreeClass[] = "tstreaming_webtree";
// The order matters: openUrlsRoot() takes position 0 and tabsRoot() position 1, whatever the
// captions say.
const char *const kRootCaptions[] = {"Open URLs", "Tabs", "Bookmarks", "History"};

// Compares without regard to case and passes both lengths, so the name need not end in a zero
// byte: "tag" matches "Tag", "Tags" does not.
bool sameName(QByteArrayView name, const char *property)
{
    return qstrnicmp(name.data(), name.size(), property, qsizetype(std::strlen(property))) == 0;
}
} // namespace

// ---------------------------------------------------------------------------

void WebNodeComponent::writeProperties(ComponentWriter &w, const TreeNode &node) const
{
    // A node without a record would be written as false, 0 and an empty URL, though hasComponent()
    // already answers false for it.
    const TreeItemRecord *d = node.data();
    w.writePropertyName(QLatin1String("NodExp"));
    w.writeBoolean(d && d->NE);
    w.writePropertyName(QLatin1String("Tag"));
    w.writeInteger(d ? d->FK1 : 0);
    w.writePropertyName(QLatin1String("URL"));
    w.writeValue(ComponentValue::fromString(d ? d->TG : QString()));
}

void WebNodeComponent::beginComponent()
{
    // One component object serves a whole load, so the members are reset here; otherwise a node
    // lacking a property would inherit the value of the node read before it.
    m_expanded = false;
    m_tag = 0;
    m_url.clear();
}

// The value of an unknown property must still be consumed, or the reader would take it for the
// next property's name.
void WebNodeComponent::readProperty(ComponentReader &r, QByteArrayView name)
{
    if (sameName(name, "NodExp"))
        m_expanded = r.readBoolean();
    else if (sameName(name, "Tag"))
        m_tag = qint32(r.readInteger());
    else if (sameName(name, "URL"))
        m_url = readTreeFileString(r);
    else
        r.skipValue();
}

// The values wait in the members until now and reach the node together. Without a node they are
// dropped.
void WebNodeComponent::finishComponent(TreeNode *node)
{
    if (!node)
        return;
    TreeItemRecord &d = node->ensureData();
    d.NE = m_expanded;
    d.FK1 = m_tag;
    d.TG = m_url;
}

// ---------------------------------------------------------------------------

FavouritesTree::FavouritesTree() = default;

QString FavouritesTree::fileNameFor(const QString &settingsFile)
{
    return replaceSuffix(QFileInfo(settingsFile).absoluteFilePath(), QStringLiteral("_browser_tree.bin"));
}

// Null when the tree has fewer top-level nodes, so callers must check. Only the upper bound is
// tested; `i` must not be negative.
TreeNode *FavouritesTree::topLevel(int i) const
{
    const TreeData &t = m_model.tree();
    return i < t.topLevelCount() ? t.topLevel(i) : nullptr;
}

// Direct children only: a node two levels below the first root gives false.
bool FavouritesTree::isOpenUrlsChild(const TreeData &tree, const TreeNode *node)
{
    return node && node->parent() && tree.topLevelCount() > 0 && node->parent() == tree.topLevel(0);
}

void FavouritesTree::addDefaultRoots()
{
    for (const char *caption : kRootCaptions) {
        TreeNode *n = m_model.insertNode(nullptr, -1, QString::fromLatin1(caption));
        // With a record even an empty root passes hasComponent(), so its expanded flag can be
        // saved.
        n->ensureData();
    }
}

void FavouritesTree::setUrl(TreeNode *node, const QString &url)
{
    if (!node)
        return;
    node->ensureData().TG = url;
    m_model.nodeChanged(node);
}

void FavouritesTree::setTag(TreeNode *node, int tag)
{
    if (node)
        node->ensureData().FK1 = tag;
}

void FavouritesTree::setCaption(TreeNode *node, const QString &caption)
{
    if (!node)
        return;
    node->caption = caption;
    m_model.nodeChanged(node);
}

int FavouritesTree::iconFor(const QString &url)
{
    if (url.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive))
        return 13;
    return url.isEmpty() ? 0 : 15;
}

void FavouritesTree::setNodeIcon(TreeNode *node, const QString &url)
{
    if (!node)
        return;
    node->imageIndex = iconFor(url);
    // Both indexes are kept equal so that selecting a node does not change its icon.
    node->selectedIndex = node->imageIndex;
    m_model.nodeChanged(node);
}

TreeLoadResult FavouritesTree::load(const QString &fileName)
{
    WebNodeComponent component;
    TreeComponentFile file(QString::fromLatin1(kTreeClass), &component);
    // The remembered pointers belong to the old nodes, which the load replaces.
    m_selection.clear();
    // The file code fills the tree data directly, behind the model's back, so the load is wrapped
    // in a reset. The default roots are inserted through the model and therefore come after
    // endReset().
    m_model.beginReset();
    m_loadResult = file.load(fileName, m_model.tree());
    // A file that loads but holds no nodes also gets the default roots, while the returned status
    // still says Loaded.
    if (m_loadResult.status != TreeLoadResult::Loaded || m_model.tree().topLevelCount() == 0) {
        m_model.tree().clear();
        m_model.endReset();
        addDefaultRoots();
    } else {
        m_model.endReset();
    }
    tree().forEach([](TreeNode *n) { n->expanded = n->hasData() && n->data()->NE; });
    // Runs after the stored flags are applied and overrides them for this branch. The lambda calls
    // itself, hence the std::function.
    if (TreeNode *first = openUrlsRoot()) {
        std::function<void(TreeNode *)> expandAll = [&](TreeNode *n) {
            n->expanded = true;
            for (int i = 0; i < n->childCount(); ++i)
                expandAll(n->child(i));
        };
        expandAll(first);
    }
    return m_loadResult;
}

void FavouritesTree::storeExpanded(const std::function<bool(TreeNode *)> &isExpanded)
{
    tree().forEach([&](TreeNode *n) {
        n->expanded = isExpanded(n);
        n->ensureData().NE = n->expanded;
    });
}

bool FavouritesTree::save(const QString &fileName, QString *error)
{
    // The file stores NE, while `expanded` is the live state, so it is copied over just before
    // writing.
    tree().forEach([](TreeNode *n) { n->ensureData().NE = n->expanded; });
    WebNodeComponent component;
    TreeComponentFile file(QString::fromLatin1(kTreeClass), &component);
    return file.save(fileName, tree(), error);
}

void FavouritesTree::replacePaths(QString oldText, QString newText)
{
    oldText.replace(QLatin1Char('\\'), QLatin1Char('/'));
    newText.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty text would be found at position 0 and put `newText` in front of each URL.
    if (oldText.isEmpty())
        return;
    tree().forEach([&](TreeNode *n) {
        if (!n->hasData())
            return;
        QString &u = n->data()->TG;
        const int at = u.indexOf(oldText, 0, Qt::CaseInsensitive);
        if (at >= 0)
            u.replace(at, oldText.size(), newText);
    });
}

TreeNode *FavouritesTree::addUrlNode(TreeNode *current, bool asChild, const QString &url, const QString &title)
{
    if (!current)
        current = openUrlsRoot();
    TreeNode *n;
    // A sibling of a root would itself become a root and shift the positions the others are found
    // by, so a root takes the node as a child.
    if (!current || asChild || isRoot(current)) {
        n = m_model.insertNode(current, -1, title);
        if (current)
            current->expanded = true;
    } else {
        // The new node takes the row of `current`: with `current` at row 2, it gets row 2 and
        // `current` moves to 3.
        n = m_model.insertNode(current->parent(), current->row(), title);
    }
    setUrl(n, url);
    setNodeIcon(n, url);
    return n;
}

TreeNode *FavouritesTree::addOpenUrl(const QString &url, const QString &caption, int tag)
{
    TreeNode *root = openUrlsRoot();
    TreeNode *n = m_model.insertNode(root, -1, caption);
    n->ensureData().TG = url;
    n->ensureData().FK1 = tag;
    // Comes last because it also sends the change notice, which covers the URL and tag written
    // directly above.
    setNodeIcon(n, url);
    return n;
}

QVector<TreeNode *> FavouritesTree::collect(const std::function<bool(TreeNode *)> &pick) const
{
    QVector<TreeNode *> out;
    for (TreeNode *n : m_model.tree().nodes()) {
        if (out.size() >= kMaxSelection)
            break;
        if (pick(n))
            out << n;
    }
    return out;
}

void FavouritesTree::sortSelection()
{
    // Tree order, as collected from the whole tree.
    const TreeData &t = m_model.tree();
    std::stable_sort(m_selection.begin(), m_selection.end(),
                     [&t](TreeNode *a, TreeNode *b) { return t.absoluteIndex(a) < t.absoluteIndex(b); });
    // Cutting after the sort drops the nodes that stand last in the tree: of 5003, the last two.
    if (m_selection.size() > kMaxSelection)
        m_selection.resize(kMaxSelection);
}

void FavouritesTree::remember(const QVector<TreeNode *> &selected, ClipboardMode mode)
{
    m_selection = selected;
    sortSelection();
    m_mode = mode;
}

// Leaves m_mode alone, so a drop follows the mode last set by remember(), Move at the start.
void FavouritesTree::rememberForDrag(const QVector<TreeNode *> &selected)
{
    m_selection = selected;
    sortSelection();
}

void FavouritesTree::dropStaleSelection()
{
    const TreeData &t = m_model.tree();
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [&t](TreeNode *n) { return !t.contains(n); }),
                      m_selection.end());
}

TreeNode *FavouritesTree::copyNode(const TreeNode &source, TreeNode *parent, int position)
{
    std::unique_ptr<TreeNode> copy = TreeData::cloneSubtree(source);
    // The plain pointer is taken first, because the model owns the copy after the move and `copy`
    // is then empty.
    TreeNode *raw = copy.get();
    m_model.insertSubtree(parent, position, std::move(copy));
    return raw;
}

int FavouritesTree::paste(TreeNode *current, bool asChild)
{
    dropStaleSelection();
    if (!current)
        current = openUrlsRoot();
    int placed = 0;
    // Works on a copy with the member already emptied, so the selection is spent even when there
    // is no target.
    const QVector<TreeNode *> items = m_selection;
    m_selection.clear();
    if (!current)
        return 0;
    // A root target always takes children, so nothing is ever pasted at top level.
    const bool intoCurrent = asChild || isRoot(current);
    for (TreeNode *node : items) {
        if (!tree().contains(node) || !tree().contains(current))
            continue;
        TreeNode *parent = intoCurrent ? current : current->parent();
        // The row is asked for anew on each pass. Copying A and B before X at row 3 puts A at 3,
        // pushes X to 4 and puts B at 4, which keeps the order A, B, X.
        const int position = intoCurrent ? -1 : current->row();
        if (m_mode == Copy) {
            copyNode(*node, parent, position);
            ++placed;
            continue;
        }
        // The browser finds its roots by position: they stay where they are.
        if (isRoot(node) || node == current || node->isAncestorOf(current))
            continue;
        if (m_model.moveNode(node, parent, position))
            ++placed;
    }
    return placed;
}

bool FavouritesTree::removeWithChildren(TreeNode *node)
{
    if (!node || isRoot(node) || !tree().contains(node))
        return false;
    m_model.removeNode(node);
    // The removed subtree may have held remembered nodes, so the list is pruned afterwards.
    dropStaleSelection();
    return true;
}

// ---------------------------------------------------------------------------

namespace {
// `filesLeft` is one budget shared by the whole recursion. A folder's own files are taken before
// its subfolders.
void collectUrls(const QString &folder, int depth, int maxDepth, int &filesLeft, QStringList &out)
{
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.url")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &f : files) {
        if (filesLeft <= 0)
            return;
        // Oversized files use up the budget too, since they are counted before the size test.
        --filesLeft;
        // A shortcut file is a few lines; a big one is no shortcut.
        if (f.size() > 64 * 1024)
            continue;
        IniFile ini(f.absoluteFilePath());
        // The value is read through a 2048-character buffer (with its end).
        out << ini.readString(QStringLiteral("InternetShortcut"), QStringLiteral("URL"), QString()).left(2047);
    }
    // The starting folder has depth 0, so a `maxDepth` of 1 reads it and its direct subfolders.
    if (depth >= maxDepth)
        return;
    const QFileInfoList subs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &s : subs) {
        // Not following links keeps a link to a parent folder from sending the walk round in
        // circles.
        if (s.fileName().startsWith(QLatin1Char('.')) || s.isSymLink())
            continue;
        collectUrls(s.absoluteFilePath(), depth + 1, maxDepth, filesLeft, out);
        if (filesLeft <= 0)
            return;
    }
}
} // namespace

QStringList collectShortcutUrls(const QString &folder, int maxFiles, int maxDepth)
{
    QStringList out;
    int left = maxFiles;
    collectUrls(folder, 0, maxDepth, left, out);
    return out;
}

} // namespace zorvo
