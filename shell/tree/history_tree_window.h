#pragma once
// The history window: day by day, every document the main window opened, so
// that it can be opened again from here. It sits in the main window's
// "History" dock tab; its keys and clicks become commands to the main window,
// which takes the node from this tree (the sender tells the trees apart).
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "shell/tree/document_tree_view.h"
#include "shell/tree/history_tree_logic.h"

class QLabel;
class QMenu;

namespace zorvo {

class HistoryTreeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryTreeWindow(QWidget *parent = nullptr);

    // Reads the history file named after the settings file, then prepares the
    // root and today's day node.
    void loadTree();
    // Writes it back (unless it is stored unchanged and, at the close, the
    // file still holds it); nothing happens unless loadTree ran in this run.
    // False, with the system's reason, when the file could not be written.
    // The close of the window saves with TreeSaveTime::AtClose.
    bool saveTree(QString *error = nullptr, TreeSaveTime when = TreeSaveTime::WhileRunning);
    bool isLoaded() const { return m_loaded; }

    // Makes sure today's day node exists. Works once per run: later calls
    // (also after midnight) keep using the day node of the run's first day.
    void addDayNode();
    // Records an opened document (file or address) with its kind under the
    // day node, unless it is listed there already with that kind. Nothing
    // happens before loadTree.
    void addOpenedItem(const QString &target, ItemKind kind);

    TreeItemRecord &NodeData(TreeNode *node) { return m_tree->NodeData(node); }
    TreeItemRecord *nodeDataByIndex(int absoluteIndex) { return m_tree->nodeDataByIndex(absoluteIndex); }
    HistoryFileRoot *tree() const { return m_tree; }
    TreeData &treeData() const { return m_tree->tree(); }

    // ---- wiring ----
    void setCommandReceiver(QObject *receiver) { m_receiver = receiver; }
    void setSettingsFileName(const QString &iniFileName) { m_iniFileName = iniFileName; }
    QString treeFileName() const;
    // Whether the General Viewer window exists (item clicks then send 266).
    void setGeneralViewerProbe(std::function<bool()> probe) { m_viewerExists = std::move(probe); }
    // Today's date; tests set a fixed day.
    void setDateSource(std::function<QDate()> today) { m_today = std::move(today); }
    // Fills a new item from its target; defaults to the association table.
    void setTargetAssigner(history::TargetAssigner assign) { m_assign = std::move(assign); }

    QLabel *fullPathLabel() const { return pathLabel; }
    QMenu *popupMenu() const { return contextMenu; }

signals:
    // "Search in List ..." of the node menu.
    void searchRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QDate today() const { return m_today ? m_today() : QDate::currentDate(); }
    void send(int code, TreeNode *node);
    void onKey(QKeyEvent *event, bool *handled);
    void onClicked(const QModelIndex &index);
    void updateFullPath();

    HistoryFileRoot *m_tree;
    QLabel *pathLabel;
    QMenu *contextMenu;
    QPointer<QObject> m_receiver;
    QString m_iniFileName;
    bool m_loaded = false;
    bool m_dayHandled = false;
    std::function<bool()> m_viewerExists;
    std::function<QDate()> m_today;
    history::TargetAssigner m_assign;
};

// The one history window of the program (null until created).
extern QPointer<HistoryTreeWindow> theHistoryTree;

} // namespace zorvo
