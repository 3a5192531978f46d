#pragma once
// The view of the acquisition window's settings tree: Enter, a double click
// on a leaf and the middle button ask for the selected node to be executed;
// Delete asks to delete it; captions are edited in place; nodes are dragged
// inside the tree (the window decides what a drop does); nodes captioned
// "color" or "grid_color" are drawn on a colour the window gives.
#include <QTreeView>
#include <functional>

class QLineEdit;

namespace zorvo {

class NodeTreeModel;
class TreeNode;

class SettingsTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit SettingsTreeView(NodeTreeModel *model, QWidget *parent = nullptr);

    TreeNode *selectedNode() const;
    void selectNode(TreeNode *node);
    // The node under the last mouse-down (the root when none) and whether
    // the press hit its icon.
    TreeNode *pressedNode() const;
    bool pressedOnIcon() const { return m_pressedOnIcon; }

    // Starts editing the selected node's caption; `canEdit` decides first.
    void editSelected();
    bool editing() const { return m_editor != nullptr; }
    // Ends an edit in progress as Enter would.
    void commitEdit();

    std::function<void(TreeNode *)> executeRequested;
    std::function<void(TreeNode *)> deleteRequested;
    std::function<bool(TreeNode *)> canEdit;
    std::function<void(TreeNode *, const QString &)> edited;
    std::function<void(TreeNode *node, TreeNode *target, bool onIcon)> dropped;
    std::function<QColor()> colorNodeBackground;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool hitsIcon(const QModelIndex &index, const QPoint &pos) const;
    void endEdit(bool keep);

    NodeTreeModel *m_model;
    TreeNode *m_pressed = nullptr;
    bool m_pressedOnIcon = false;
    TreeNode *m_dragged = nullptr;
    QLineEdit *m_editor = nullptr;
    TreeNode *m_editNode = nullptr;
};

} // namespace zorvo
