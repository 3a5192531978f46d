#pragma once
// The document tree window: the user's catalogue of files, programs,
// addresses and mail addresses. Keys, mouse, the node menu and drag and drop
// arrange the tree; every opening gesture becomes a command to the main
// window (the command receiver), which does the opening.
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "shell/tree/document_tree_logic.h"
#include "shell/tree/document_tree_view.h"

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QTimer;

namespace zorvo {

class DocumentTreeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit DocumentTreeWindow(QWidget *parent = nullptr);
    ~DocumentTreeWindow() override;

    // ---- what other windows call ----
    // Reads the tree file named after the settings file (see setSettingsFileName).
    void loadTree();
    // Writes it back (unless it is stored unchanged and, at the close, the
    // file still holds it); nothing happens unless loadTree ran in this run.
    // False, with the system's reason, when the file could not be written.
    // The close of the window saves with TreeSaveTime::AtClose.
    bool saveTree(QString *error = nullptr, TreeSaveTime when = TreeSaveTime::WhileRunning);
    bool isLoaded() const { return m_loaded; }

    TreeItemRecord &NodeData(TreeNode *node) { return m_tree->NodeData(node); }
    TreeItemRecord *nodeDataByIndex(int absoluteIndex) { return m_tree->nodeDataByIndex(absoluteIndex); }
    // Selects node i and runs the click action; other indexes are ignored.
    // The selection kept from the last session comes back without the item
    // hint, which belongs to a click while the pointer is over the tree.
    void selectByIndex(int absoluteIndex, bool withHint = true);
    // The next ".mp3" item after `index` that exists (wrapping to node 0).
    bool nextPlayableItem(int &index, QString &target);

    TreeFileRoot *tree() const { return m_tree; }
    TreeData &treeData() const { return m_tree->tree(); }

    // ---- wiring by the main window ----
    // Receives the tree's commands (code, argument = absolute node index).
    void setCommandReceiver(QObject *receiver) { m_receiver = receiver; }
    // Settings file whose name the tree file takes ("" = the program's).
    void setSettingsFileName(const QString &iniFileName) { m_iniFileName = iniFileName; }
    QString settingsFileName() const;
    QString treeFileName() const;
    // The program file (".path_changes" file and the default first document).
    void setProgramFilePath(const QString &path) { m_programFilePath = path; }
    // First installation: targets under `source` move to `dest` at the next load.
    void setInstallationMove(const QString &source, const QString &dest);
    // Whether the General Viewer window exists (clicks then also send 266).
    void setGeneralViewerProbe(std::function<bool()> probe) { m_viewerExists = std::move(probe); }
    // Tells whether the main window has a music player to take "Start MP3
    // PlayList here"; without one the item stays off.
    void setMusicPlayerProbe(std::function<bool()> probe) { m_playerExists = std::move(probe); }
    // While the main window is still starting up, nodes are drawn plainly.
    void setPlainDrawing(bool plain) { m_tree->treeModel()->setPlainDrawing(plain); }
    // Fills a new node from a target (caption, image, kinds, target).
    using NodeTargetAssigner = std::function<void(const QString &, TreeNode &, TreeItemRecord &)>;
    void setNodeTargetAssigner(NodeTargetAssigner assigner) { m_assign = std::move(assigner); }
    // Chooses the file of "Create & Insert New" (title, folder, default
    // extension, filter); "" cancels. Defaults to a save dialog.
    using SaveFileChooser = std::function<QString(const QString &, const QString &, const QString &, const QString &)>;
    void setSaveFileChooser(SaveFileChooser chooser) { m_chooseFile = std::move(chooser); }

    // Reads a dropped shortcut (".lnk" shell link, ".desktop" launcher);
    // false when it cannot be read. Reads the real files unless replaced.
    struct ShellLinkInfo {
        QString targetPath;   // empty for a link to something that is no file
        QString workingDir;
        QString arguments;
        QString displayName;  // of the linked item, for links without a path
        int windowStyle = 0;  // 0 normal, 1 maximized, 2 minimized
    };
    using ShellLinkReader = std::function<bool(const QString &, ShellLinkInfo &)>;
    void setShellLinkReader(ShellLinkReader reader) { m_readShellLink = std::move(reader); }

    // ---- the node menu's actions (also reachable from tests) ----
    void createAndInsertNew();
    void pasteInNewDoc();
    void openInExternProgram();
    void openInHexEditor();
    void startPlayList();
    void openExplorerHere();
    void printTreeFromHere();
    void generateHtmlDoc();
    void copySelection();
    void cutSelection();
    void pasteAtTarget();
    void deleteSelected();
    void deleteSelectedWithFiles();

    // The node under the last mouse-down or drop, and the child flag.
    TreeNode *targetNode() const;
    void setTargetNode(TreeNode *node, bool childFlag);
    bool childFlag() const { return m_childFlag; }
    const doctree::NodeBuffer &buffer() const { return m_buffer; }

    // A new node for `target` (file, address), filled from the association
    // table: as last child of `where` (expanded) when `asChild` is set or
    // `where` is the root, else before `where`. For the main window's "add
    // to tree" request and for dropped items.
    TreeNode *insertTarget(const QString &target, TreeNode *where, bool asChild);

    // Drops from other programs and from the tree itself.
    void dropFiles(const QStringList &files, TreeNode *target, bool onIcon);
    void dropLink(const QString &url, const QString &title, TreeNode *target, bool onIcon);

    QString hintText() const;  // the item hint shown now ("" when hidden)
    QLabel *fullPathLabel() const { return pathLabel; }
    QMenu *popupMenu() const { return contextMenu; }

signals:
    void editParametersRequested(TreeNode *node);
    void searchRequested();
    void webSiteRequested(TreeNode *node, bool fast);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildMenu();
    // Enables the node menu's items, and so their shortcuts, for the
    // selected item: as the menu opens, as the selection moves and as the
    // tree takes the keyboard.
    void updateMenu();
    void send(int code, TreeNode *node);
    void onKey(QKeyEvent *event, bool *handled);
    void onClicked(const QModelIndex &index);
    void onDoubleClicked(const QModelIndex &index);
    void onCurrentChanged();
    void onDropped(const QPoint &pos, const QMimeData *data, bool fromThisTree);
    void enterOnNode(TreeNode *node, bool ctrl, bool shift);
    void clickAction(TreeNode *node, bool withHint = true);
    void showHint(TreeNode *node);
    void hideHint();
    void updateFullPath();
    void createNewFileNode(bool pasteClipboard);
    TreeNode *insertNewNode(TreeNode *target, bool asChild, const QString &caption);
    void assignTarget(const QString &target, TreeNode &node);
    void collect(doctree::PasteMode mode);
    void addDefaultTree();
    bool viewerExists() const { return m_viewerExists && m_viewerExists(); }

    QWidget *treePanel;
    QWidget *pathPanel;
    QLabel *pathLabel;
    TreeFileRoot *m_tree;
    QMenu *contextMenu;
    QAction *m_actEditParams = nullptr, *m_actPlayList = nullptr, *m_actGenerateDoc = nullptr;
    QAction *m_actHexEdit = nullptr;
    // Where "Generate HTML doc" writes the documentation.
    static constexpr ItemKind HtmlDocumentKind = ItemKind::HtmlRtfEditor;
    QAction *m_actSearch = nullptr, *m_actFastSite = nullptr, *m_actFullSite = nullptr;
    QLabel *m_hint = nullptr;
    QTimer *m_hintTimer = nullptr;         // hides the hint after its time
    QObject *m_hintDismisser = nullptr;    // the application's filter while it shows
    QPoint m_mouseDownPos;
    QPersistentModelIndex m_targetIndex;
    bool m_childFlag = false;
    doctree::NodeBuffer m_buffer;
    bool m_loaded = false;
    QPointer<QObject> m_receiver;
    QString m_iniFileName;
    QString m_programFilePath;
    QString m_installSource, m_installDest;
    bool m_installMove = false;
    std::function<bool()> m_viewerExists;
    std::function<bool()> m_playerExists;
    NodeTargetAssigner m_assign;
    SaveFileChooser m_chooseFile;
    ShellLinkReader m_readShellLink;
};

} // namespace zorvo
