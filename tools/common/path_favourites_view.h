#pragma once
// The favourites tree as the tool windows show it: captions read-only, the
// menu "Add Current Path" / "Delete with Children", the last press
// remembered for "Add Current Path", and Enter (or a double click on a node
// without children) reported as activation.
#include <QPoint>
#include <QTreeView>
#include <functional>

#include "tools/common/path_favourites.h"

class QAction;
class QMenu;

namespace zorvo {

class PathFavouritesView : public QTreeView
{
    Q_OBJECT
public:
    explicit PathFavouritesView(PathFavouritesTree &tree, QWidget *parent = nullptr);

    // The caption "Add Current Path" gives its new node (empty: nothing added).
    void setCurrentPathCaption(std::function<QString()> caption) { m_caption = std::move(caption); }

    // Reads the tree file and shows the stored expanded nodes; a damaged file
    // is reported.
    void loadFile(const QString &fileName);
    // Takes the expanded nodes from the view and writes the file.
    bool saveFile(const QString &fileName);

    TreeNode *selectedNode() const;
    void selectNode(TreeNode *node);
    // The menu's commands, also callable directly.
    void addCurrentPath();
    void deleteWithChildren();
    // Where the last press happened, in viewport coordinates (none yet: -1, -1).
    QPoint lastPress() const { return m_lastPress; }
    void setLastPress(const QPoint &pos) { m_lastPress = pos; }

    QMenu *popupMenu() const { return m_menu; }
    QAction *addCurrentPathAction = nullptr;
    QAction *deleteWithChildrenAction = nullptr;

signals:
    void nodeActivated(TreeNode *node);
    void nodeClicked(TreeNode *node);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showExpanded();
    // Whether `pos` lies on the icon of the node there.
    bool onIcon(const QPoint &pos) const;

    PathFavouritesTree &m_tree;
    std::function<QString()> m_caption;
    QPoint m_lastPress{-1, -1};
    QMenu *m_menu = nullptr;
};

} // namespace zorvo
