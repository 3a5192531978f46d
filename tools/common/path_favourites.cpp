/*
 * Holds a tree of path captions and carries it to and from a tree file. Expansion exists in two
 * forms: load turns a stored state index of 0 into the expanded flag, and save puts the 0 back
 * just for the write. Insertions and removals go through the model rather than straight to the
 * tree data, and load leaves at least one top-level node for addPath to fall back on.
 */
#include "tools/common/path_favourites.h"

#include <QFileInfo>

namespace zorvo {

namespace {

const char *const RootCaption = "Preferences";
// The tree images of a root and of an entry.
constexpr int RootImage = 0;
constexpr int EntryImage = 1;

} // namespace

PathFavouritesTree::PathFavouritesTree() : m_file(QStringLiteral("TTreeView"))
{
    m_file.setComponentName(QStringLiteral("Tree"));
}

QString PathFavouritesTree::fileNameFor(const QString &settingsFile, const QString &suffix)
{
    // The suffix is what follows the last dot, so one more character is cut for the dot itself:
    // "/cfg/app.ini" with "_file_browser.bin" gives "/cfg/app_file_browser.bin".
    const QFileInfo info(settingsFile);
    QString base = info.absoluteFilePath();
    if (!info.suffix().isEmpty())
        base.chop(info.suffix().size() + 1);
    return base + suffix;
}

QString PathFavouritesTree::fileCaption(const QString &path)
{
    return QFileInfo(path).fileName() + QStringLiteral("     |") + path;
}

QString PathFavouritesTree::pathOf(const QString &caption)
{
    const qsizetype bar = caption.indexOf(QLatin1Char('|'));
    return bar < 0 ? caption : caption.mid(bar + 1);
}

TreeLoadResult PathFavouritesTree::load(const QString &fileName)
{
    m_model.beginReset();
    TreeLoadResult result = m_file.load(fileName, m_model.tree());
    TreeData &t = m_model.tree();
    if (t.topLevelCount() == 0) {
        TreeNode *root = t.addChild(nullptr, QString::fromLatin1(RootCaption));
        root->imageIndex = RootImage;
        root->selectedIndex = RootImage;
        root->stateIndex = -1;
        root->overlayIndex = -1;
    }
    t.forEach([](TreeNode *n) {
        n->expanded = n->stateIndex == 0;
        if (n->expanded)
            n->stateIndex = -1;
    });
    // Has to follow the loop, which clears the flag on a first node stored without the mark.
    t.root()->expanded = true;
    m_model.endReset();
    return result;
}

bool PathFavouritesTree::save(const QString &fileName, QString *error)
{
    tree().forEach([](TreeNode *n) {
        if (n->expanded)
            n->stateIndex = 0;
    });
    const bool ok = m_file.save(fileName, tree(), error);
    // The marks belong to the file; the tree in memory goes on as loaded.
    tree().forEach([](TreeNode *n) {
        if (n->expanded)
            n->stateIndex = -1;
    });
    // By now the marks are off again, whether or not the write succeeded.
    return ok;
}

TreeNode *PathFavouritesTree::addPath(TreeNode *anchor, bool pressOnIcon, TreeNode *selected, const QString &caption)
{
    if (caption.isEmpty())
        return nullptr;
    TreeData &t = tree();
    // A node no longer in the tree counts as not given; this is settled before its parent or row
    // is read.
    if (anchor && !t.contains(anchor))
        anchor = nullptr;
    if (selected && !t.contains(selected))
        selected = nullptr;
    if (!anchor)
        anchor = t.root();
    TreeNode *node = nullptr;
    if (!anchor) {
        node = m_model.insertNode(nullptr, -1, caption);
    } else if (pressOnIcon || isRoot(anchor)) {
        node = m_model.insertNode(anchor, -1, caption);
    } else {
        TreeNode *before = selected ? selected : anchor;
        // The new node takes the row of `before` and pushes that one down: inserted before row 2,
        // it becomes row 2 and the old node row 3.
        node = m_model.insertNode(before->parent(), before->row(), caption);
    }
    node->imageIndex = EntryImage;
    node->selectedIndex = EntryImage;
    node->stateIndex = -1;
    node->overlayIndex = -1;
    m_model.nodeChanged(node);
    return node;
}

bool PathFavouritesTree::deleteWithChildren(TreeNode *node)
{
    if (!node || isRoot(node) || !tree().contains(node))
        return false;
    m_model.removeNode(node);
    return true;
}

} // namespace zorvo
