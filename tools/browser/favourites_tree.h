#pragma once
// The browser's favourites: a tree with four roots ("Open URLs", "Tabs",
// "Bookmarks", "History") whose nodes carry a URL, an expanded flag and the
// index of the tab record that shows them, with its file
// "<settings file>_browser_tree.bin" and the editing operations of the
// favourites window (insert, copy, cut, paste, move, delete). No widgets:
// the window (favourites_window.h) shows the model and asks this class.
//
// A node's data lives in the node's record: NE is the expanded flag, TG the
// URL and FK1 the tab record index; the file stores them as "NodExp", "URL"
// and "Tag" of a "tWebNode_Data" per node.
#include <QString>
#include <QStringList>
#include <QVector>

#include "shell/tree/tree_component_file.h"
#include "shell/tree/tree_model_adapter.h"

// The per-node component of the favourites file.
namespace zorvo {

class WebNodeComponent : public TreeNodeComponent
{
public:
    QByteArrayView className() const override { return "tWebNode_Data"; }
    // Nodes without data are written without a component, as they were.
    bool hasComponent(const TreeNode &node) const override { return node.hasData(); }
    void writeProperties(ComponentWriter &writer, const TreeNode &node) const override;
    void beginComponent() override;
    void readProperty(ComponentReader &reader, QByteArrayView name) override;
    void finishComponent(TreeNode *node) override;

private:
    bool m_expanded = false;
    qint32 m_tag = 0;
    QString m_url;
};

class FavouritesTree
{
public:
    enum ClipboardMode { Move = 0, Copy = 1 };
    static constexpr int kMaxSelection = 5001;

    FavouritesTree();

    TreeItemModel &model() { return m_model; }
    TreeData &tree() { return m_model.tree(); }

    // "<settings file without extension>_browser_tree.bin", from the
    // settings file's absolute name.
    static QString fileNameFor(const QString &settingsFile);

    // The four roots, each with data.
    void addDefaultRoots();
    TreeNode *openUrlsRoot() const { return topLevel(0); }
    TreeNode *tabsRoot() const { return topLevel(1); }
    static bool isRoot(const TreeNode *node) { return node && !node->parent(); }
    static bool isOpenUrlsChild(const TreeData &tree, const TreeNode *node);

    // Node data, created on demand.
    static QString url(const TreeNode *node) { return node && node->hasData() ? node->data()->TG : QString(); }
    static int tag(const TreeNode *node) { return node && node->hasData() ? node->data()->FK1 : 0; }
    void setUrl(TreeNode *node, const QString &url);
    void setTag(TreeNode *node, int tag);
    void setCaption(TreeNode *node, const QString &caption);
    // Icon 13 for "file:///" URLs, 15 for other URLs, 0 without.
    void setNodeIcon(TreeNode *node, const QString &url);
    static int iconFor(const QString &url);

    // Reading and writing. Load: a missing file gives the four roots; a
    // damaged one is put aside (loadResult() says where) and the tree starts
    // with the four roots. After loading, every node's expanded state is its
    // stored flag and the first root is expanded with all its descendants.
    TreeLoadResult load(const QString &fileName);
    const TreeLoadResult &loadResult() const { return m_loadResult; }
    // Stores every node's expanded state and writes the file.
    bool save(const QString &fileName, QString *error = nullptr);
    // Replaces in every URL the first occurrence of `oldText` (ignoring
    // case) by `newText`; backslashes become "/" in both first.
    void replacePaths(QString oldText, QString newText);

    // Adds a node: as the last child of `current` when `asChild` (or when
    // `current` is a root), else before `current`. Null `current`: last
    // child of the first root.
    TreeNode *addUrlNode(TreeNode *current, bool asChild, const QString &url, const QString &title);
    // A new node under "Open URLs" for a tab.
    TreeNode *addOpenUrl(const QString &url, const QString &caption, int tag);

    // Copy, cut and paste. The selection keeps at most kMaxSelection nodes
    // in tree order.
    void remember(const QVector<TreeNode *> &selected, ClipboardMode mode);
    void rememberForDrag(const QVector<TreeNode *> &selected);
    const QVector<TreeNode *> &selection() const { return m_selection; }
    ClipboardMode clipboardMode() const { return m_mode; }
    // Pastes the selection at `current` (as last child when it is a root or
    // `asChild`, else before it): moved with its subtree or copied by
    // CopyNode. Roots are never moved, nor a node into its own subtree. The
    // selection is empty afterwards. Returns how many nodes were placed.
    int paste(TreeNode *current, bool asChild);
    // Copies `source` with its subtree, captions, icons and data.
    TreeNode *copyNode(const TreeNode &source, TreeNode *parent, int position);
    // Removes a node with its subtree; roots are kept (false).
    bool removeWithChildren(TreeNode *node);
    // Forget selection entries that are no longer in the tree.
    void dropStaleSelection();

    // All nodes of the tree in index order that `pick` accepts, at most
    // kMaxSelection.
    QVector<TreeNode *> collect(const std::function<bool(TreeNode *)> &pick) const;

    // Every node's expanded flag from the view.
    void storeExpanded(const std::function<bool(TreeNode *)> &isExpanded);

private:
    TreeNode *topLevel(int i) const;
    void sortSelection();

    TreeItemModel m_model;
    TreeLoadResult m_loadResult;
    QVector<TreeNode *> m_selection;
    ClipboardMode m_mode = Move;
};

// The URLs of every "*.url" file in `folder` (key "URL" in section
// "InternetShortcut"), then those of its subfolders not beginning with ".",
// recursively. Bounded: at most `maxFiles` files are read and folders
// deeper than `maxDepth` are not entered.
QStringList collectShortcutUrls(const QString &folder, int maxFiles = 10000, int maxDepth = 32);

} // namespace zorvo
