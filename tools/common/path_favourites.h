#pragma once
// The favourites tree of the icon browser, the image manager and the file
// browser: nodes whose captions name files or folders, under a root
// "Preferences", kept in a tree file beside the settings file
// ("<settings without extension>_icon_browser.bin", "_image_manager.bin",
// "_file_browser.bin"). A node's state index 0 marks a node that was
// expanded when the file was written. No widgets: PathFavouritesView shows it.
#include <QString>

#include "shell/tree/tree_component_file.h"
#include "shell/tree/tree_model_adapter.h"

namespace zorvo {

class PathFavouritesTree
{
public:
    PathFavouritesTree();

    TreeItemModel &model() { return m_model; }
    TreeData &tree() { return m_model.tree(); }

    // "<settings file without extension><suffix>".
    static QString fileNameFor(const QString &settingsFile, const QString &suffix);
    // "<file name>     |<path>", the caption of a file entry.
    static QString fileCaption(const QString &path);
    // The part after the first "|", else the whole caption.
    static QString pathOf(const QString &caption);

    // Reads the file (a missing one gives an empty tree, a damaged one is put
    // aside), adds the root "Preferences" to an empty tree, marks the first
    // node expanded and every node with state index 0 expanded (its state
    // index becomes -1).
    TreeLoadResult load(const QString &fileName);
    // Every expanded node gets state index 0; then the file is written anew.
    bool save(const QString &fileName, QString *error = nullptr);

    // "Add Current Path": `anchor` is the node under the last press (the
    // first node when nullptr). The new node becomes its last child when the
    // press hit the node's icon or the node is a root, else it goes before
    // `selected` (before `anchor` without a selection). nullptr for an
    // empty caption.
    TreeNode *addPath(TreeNode *anchor, bool pressOnIcon, TreeNode *selected, const QString &caption);
    // Removes the node with its children; roots and nullptr are refused.
    bool deleteWithChildren(TreeNode *node);

    static bool isRoot(const TreeNode *node) { return node && !node->parent(); }

private:
    TreeItemModel m_model;
    TreeComponentFile m_file;
};

} // namespace zorvo
