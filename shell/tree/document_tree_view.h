#pragma once
// The tree controls of the document tree (TreeFileRoot) and of the history
// tree (HistoryFileRoot): a tree view over a TreeItemModel that knows
// the state its tree file carries (list colour, list font, geometry) and the
// node records by absolute index.
#include <QTreeView>

#include "shell/tree/outside_version_keeper.h"
#include "shell/tree/tree_file.h"
#include "shell/tree/tree_model_adapter.h"

class QMimeData;

namespace zorvo {

class TreeFileRoot : public QTreeView
{
    Q_OBJECT
public:
    explicit TreeFileRoot(QWidget *parent = nullptr);

    // The class name written into the tree file.
    virtual QString streamClassName() const { return QString::fromLatin1(StoredTreeNames::documentTreeClass); }

    TreeItemModel *treeModel() const { return m_model; }
    TreeData &tree() const { return m_model->tree(); }

    TreeItemRecord &NodeData(TreeNode *node) { return node->ensureData(); }
    TreeItemRecord *nodeDataByIndex(int absoluteIndex) { return tree().nodeDataByIndex(absoluteIndex); }
    int absoluteIndex(const TreeNode *node) const { return tree().absoluteIndex(node); }

    // Frees every record and deletes every node.
    void Clear();

    TreeNode *nodeAtPoint(const QPoint &viewportPos) const;
    TreeNode *selectedNode() const;          // the current node
    QVector<TreeNode *> selectedNodes() const;
    bool isNodeSelected(const TreeNode *node) const;
    void selectNode(TreeNode *node);         // makes it current and the only selected node
    // True when the point lies on the node's image (or left of its text).
    bool isOnIcon(TreeNode *node, const QPoint &viewportPos) const;
    QRect nodeRect(TreeNode *node) const;

    void setNodeExpanded(TreeNode *node, bool expanded);
    // Shows every node with a record expanded or collapsed by its NE.
    void applyRecordExpansion();
    // The view lays out an expanded branch with one call per level, so it
    // expands nodes only above this level; deeper nodes are shown collapsed.
    static constexpr int MaxExpandedLevel = 1000;
    // Copies the view's expanded state into every node's record (NE).
    void storeExpansionInRecords();

    // The state of the tree file: geometry from the widget, colour and font
    // as last set.
    TreeControlState controlState() const;
    void applyControlState(const TreeControlState &state);
    qint32 listColor() const { return m_state.color; }
    void setListColor(qint32 color);
    QFont listFont() const;
    void setListFont(const QFont &font, qint32 fontColor);

    // What the tree file held when it was last read or written: a save that
    // would store the same nodes and the same control state into the same
    // file writes nothing (and builds no file image). The file as it is on
    // disk now is taken as this program's own (see outsideVersions).
    void setStoredState(const QString &fileName, TreeFileSnapshot snapshot, const TreeControlState &state);
    // Nothing is known of what the file holds: the next save writes. What
    // the disk holds stays as noted.
    void forgetStoredState();
    // True when nothing changed here since the file was last read or written
    // (and it is still there): saving to `fileName` now is not needed. The
    // file may meanwhile hold another program's version, which is then left
    // as it is.
    bool isStoredUnchanged(const QString &fileName) const;
    // Which version of the tree file on disk is this program's own.
    OutsideVersionKeeper &outsideVersions() { return m_outsideVersions; }

    // Drag and drop hand-over to the owning window.
    static const char *const NodeMimeType;

    // Showing a node expands its parents; a node below MaxExpandedLevel is
    // shown through its ancestor at that level.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

signals:
    void dragStarted();
    void dropped(const QPoint &viewportPos, const QMimeData *data, bool fromThisTree);
    void keyPressed(QKeyEvent *event, bool *handled);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void autoScrollStep();

    TreeItemModel *m_model;
    TreeControlState m_state;
    QString m_storedFile;
    TreeFileSnapshot m_storedNodes;
    TreeControlState m_storedState;
    OutsideVersionKeeper m_outsideVersions;
    class QTimer *m_scrollTimer;
    int m_scrollDirection = 0;
};

class HistoryFileRoot : public TreeFileRoot
{
    Q_OBJECT
public:
    explicit HistoryFileRoot(QWidget *parent = nullptr);
    QString streamClassName() const override { return QString::fromLatin1(StoredTreeNames::historyTreeClass); }
};

// Loading and saving a tree control from and to its file, shared by the
// document tree and the history tree windows.
//
// loadTreeControl clears the tree and reads the file (a missing file leaves
// the tree empty), or takes what TreePreloads read of it. A damaged file is reported through the dialog service and
// renamed aside; the result is true when the tree now counts as loaded (so
// that it may be saved later), false when a damaged file could not be put
// aside and must not be written over.
bool loadTreeControl(TreeFileRoot *tree, const QString &fileName, QWidget *parent = nullptr);
// Stores the expanded states in the records (NE) and writes the file; a
// failure is noted in the WriteFailureLog, which the close of the main
// window reports with the other files of the close. A version of the file
// that another program wrote is kept aside first and the user told once
// where each version is (see OutsideVersionKeeper). While the program runs
// and nothing changes here that version is left in place; the close writes
// the tree shown here over it, as nothing else holds that tree. When it
// could not be kept aside it is not written over.
enum class TreeSaveTime { WhileRunning, AtClose };
bool saveTreeControl(TreeFileRoot *tree, const QString &fileName, QWidget *parent = nullptr, QString *error = nullptr,
                     TreeSaveTime when = TreeSaveTime::WhileRunning);

} // namespace zorvo
