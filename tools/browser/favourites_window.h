#pragma once
// The favourites window of the web browser: the favourites tree with its
// menu, hints, drag and drop, and below it a folder view of the user's
// "History" and "Favorites" folders. It talks to the browser only through
// FavouritesHost, so it runs without a page engine.
#include <QPointer>
#include <QWidget>

#include "platform/bgr_color.h"
#include "tools/browser/favourites_tree.h"

class QAction;
class QFileSystemModel;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeView;

// What the favourites window needs of the browser.
namespace zorvo {

class FavouritesHost
{
public:
    virtual ~FavouritesHost() = default;
    // Activates a tab showing `target` (normalised in place); false if none.
    virtual bool findOpenTab(QString &target) = 0;
    // Opens `url` in a new tab unless a tab shows it; color -1: next colour.
    // False when no tab could be made.
    virtual bool openInNewTab(const QString &url, BgrColor color) = 0;
    // The colour of the cycle's current position.
    virtual BgrColor currentCycleColor() = 0;
    virtual QString activeLocationUrl() = 0;
    virtual QString activeLocationName() = 0;
    // The fill of record `tag` when it is in use.
    virtual bool recordColor(int tag, BgrColor &color) = 0;
    // Closes the tab that `entry` (a child of "Open URLs") was made for,
    // whatever address it shows by now; for an entry of no open tab, the
    // first tab (by record) showing the entry's URL. False when neither is
    // open.
    virtual bool closeTabOf(const TreeNode *entry) = 0;
    // The "Open/Close TreeList" button's action.
    virtual void toggleTreeList() = 0;
    // The tree changed a node that a tab record points at.
    virtual void favouritesChanged() {}
};

class FavouritesWindow : public QWidget
{
    Q_OBJECT
public:
    FavouritesWindow(FavouritesHost *host, const QString &settingsFile, QWidget *parent = nullptr);
    // Writes the panel height and the favourites file.
    ~FavouritesWindow() override;

    FavouritesTree &favourites() { return m_tree; }
    QTreeView *treeView() const { return m_view; }
    QTreeView *shellView() const { return m_shellView; }
    QString fileName() const { return m_fileName; }

    // Reads the favourites file (with the path replacement), reporting a
    // damaged file; then shows every node's expanded state.
    void loadFavourites();
    void saveFavourites();

    TreeNode *currentNode = nullptr;
    bool insertAsChild = false;
    bool ignoreNextChange = false;

    // The node's expanded state shown by the view.
    void syncExpanded();
    void expandAll(TreeNode *node);
    // Selects `node` in the view (the browser after a tab change).
    void selectNode(TreeNode *node);
    TreeNode *selectedNode() const;
    QVector<TreeNode *> selectedNodes() const;

    // Menu actions (also reachable by their shortcuts).
    void InsertNewLabel();
    void InsertActivePage();
    void editTitleUrl();
    void openCurrent();
    void OpenInDefaultBrowser();
    void CopyWithChildren();
    void CutWithChildren();
    void Paste();
    void DeleteWithChildren();
    // Opens the children of `folder` with URLs, last first; returns how many
    // could not be opened for want of tab records.
    int openTabset(TreeNode *folder);

    QAction *action(const QString &objectName) const;
    // Adjusts the "Open"/"Open Tabset" caption and the default-browser item.
    void updateMenu();

    // The shell panel: folder selection, and a double click's URLs.
    QString historyFolder() const;
    QString favoritesFolder() const;
    void showShellFolder(bool history);
    QStringList shellDoubleClick();

    // Drop handling (also the drag's end): currentNode and insertAsChild from
    // the point, then the paste.
    void dropAt(const QPoint &viewportPos);
    // Whether the point is on a node's icon.
    bool onIcon(const QPoint &viewportPos) const;

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void nodeSelected(TreeNode *node);
    void startDrag();
    void autoScroll(const QPoint &viewportPos);

    FavouritesHost *m_host;
    QString m_settingsFile;
    QString m_fileName;
    bool m_saveAllowed = true;
    FavouritesTree m_tree;
    QTreeView *m_view = nullptr;
    QMenu *m_menu = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_shellPanel = nullptr;
    QTreeView *m_shellView = nullptr;
    QFileSystemModel *m_shellModel = nullptr;
    QPushButton *m_historyButton = nullptr;
    QPushButton *m_favoritesButton = nullptr;
    QTimer *m_scrollTimer = nullptr;
    bool m_scrollUp = false;
    QPoint m_pressPos;
    bool m_pressed = false;
};

} // namespace zorvo
