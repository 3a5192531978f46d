/*
 * Shows the history tree with a path line below it and turns keys and clicks into commands for a
 * receiver object. loadTree has to succeed first: it sets m_loaded, without which addOpenedItem
 * and saveTree do nothing. Opened documents then go through addDayNode to the history functions,
 * which change the tree's model. In the other direction, onKey and onClicked pick a node and send
 * passes on its absolute index. The path line follows the current node and the window's width.
 */
#include "shell/tree/history_tree_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "platform/bgr_color.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"
#include "shell/tree/document_tree_logic.h"

namespace zorvo {

// A QPointer turns null by itself when the window is destroyed, so users must test it before each
// use.
QPointer<HistoryTreeWindow> theHistoryTree;

HistoryTreeWindow::HistoryTreeWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("historyTree"));
    setWindowTitle(QStringLiteral("History"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tree = new HistoryFileRoot(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    // The history is read-only: no drops, no caption editing.
    m_tree->setAcceptDrops(false);
    m_tree->setDragEnabled(false);
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setListColor(TreeControlState::historyTree().color);
    layout->addWidget(m_tree, 1);

    pathLabel = new QLabel(this);
    pathLabel->setObjectName(QStringLiteral("pathLabel"));
    // Without an explicit minimum, a long path would set the label's minimum width and keep the
    // window from being made narrower.
    pathLabel->setMinimumWidth(1);
    pathLabel->setContentsMargins(2, 1, 2, 1);
    layout->addWidget(pathLabel);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("contextMenu"));
    connect(contextMenu->addAction(QStringLiteral("Search in List ...")), &QAction::triggered, this,
            &HistoryTreeWindow::searchRequested);
    contextMenu->addSeparator();
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The node under the pointer is selected before the menu opens. A click on empty space
        // leaves the selection as it was.
        if (TreeNode *n = m_tree->nodeAtPoint(pos))
            m_tree->selectNode(n);
        contextMenu->popup(m_tree->viewport()->mapToGlobal(pos));
    });

    connect(m_tree, &TreeFileRoot::keyPressed, this, &HistoryTreeWindow::onKey);
    connect(m_tree, &QTreeView::clicked, this, &HistoryTreeWindow::onClicked);
    // This binds to the selection model the tree has now; giving the tree another model later
    // would need a new connection.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &HistoryTreeWindow::updateFullPath);
    m_tree->treeModel()->setPlainProbe([] { return appFirstActivation && !startupAborted; });
}

QString HistoryTreeWindow::treeFileName() const
{
    return zorvo::treeFileName(m_iniFileName.isEmpty() ? settingsPath : m_iniFileName, true);
}

void HistoryTreeWindow::loadTree()
{
    // The same fallback as in treeFileName: the window's own settings name first, then
    // settingsPath. With both empty, m_loaded stays false and nothing can be saved later.
    if ((m_iniFileName.isEmpty() ? settingsPath : m_iniFileName).isEmpty()) {
        DialogService::showMessage(QStringLiteral("error2 inifilename unknown"), this);
        return;
    }
    if (!loadTreeControl(m_tree, treeFileName(), this))
        return; // a damaged file that could not be put aside must not be replaced
    m_loaded = true;
    m_tree->setListColor(TreeControlState::historyTree().color);
    TreeItemModel &model = *m_tree->treeModel();
    // The root must be ready before addDayNode, which inserts today's node below it.
    TreeNode *root = history::prepareRoot(model, today());
    addDayNode();
    m_tree->applyRecordExpansion();
    // Done after the recorded expansion is applied, so that the root ends up open whatever its
    // record says.
    m_tree->setNodeExpanded(root, true);
    m_tree->setAutoExpandDelay(-1);
    // A selection that exists after loading is kept; the root is only the fallback.
    if (!m_tree->selectedNode())
        m_tree->setCurrentIndex(model.indexOf(root));
    updateFullPath();
}

void HistoryTreeWindow::addDayNode()
{
    if (m_dayHandled)
        return;
    m_dayHandled = true;
    TreeNode *day = history::ensureDayNode(*m_tree->treeModel(), today());
    m_tree->setNodeExpanded(day, true);
}

void HistoryTreeWindow::addOpenedItem(const QString &target, ItemKind kind)
{
    // Before the history is loaded there is no day to list it under (and
    // nothing that could be saved).
    if (!m_loaded)
        return;
    addDayNode();
    TreeData &tree = treeData();
    // ensureDayNode keeps the day as the root's first child, which is absolute index 1. If the
    // root has no children, that index may belong to another top-level node, hence the parent
    // test.
    TreeNode *day = tree.nodeAt(1);
    if (!day || day->parent() != tree.root())
        return;
    // A document that is already listed does not reopen a day node the user has folded.
    if (history::addOpenedItem(*m_tree->treeModel(), day, target, kind, m_assign))
        m_tree->setNodeExpanded(day, true);
}

bool HistoryTreeWindow::saveTree(QString *error, TreeSaveTime when)
{
    // Not having loaded counts as success. Writing here would replace the stored history with a
    // tree that was never read from it.
    if (!m_loaded)
        return true;
    return saveTreeControl(m_tree, treeFileName(), this, error, when);
}

void HistoryTreeWindow::closeEvent(QCloseEvent *event)
{
    m_tree->setVisible(true);
    saveTree(nullptr, TreeSaveTime::AtClose);
    QWidget::closeEvent(event);
}

void HistoryTreeWindow::send(int code, TreeNode *node)
{
    // A null node goes out as 0, which is also the root's index. The callers in this window
    // therefore test the node first.
    sendChildCommand(m_receiver, code, node ? treeData().absoluteIndex(node) : 0, this);
}

void HistoryTreeWindow::onKey(QKeyEvent *event, bool *handled)
{
    const int key = event->key();
    // The key is marked handled before the node is looked up, so Enter is taken even when nothing
    // is selected. Space below works the same way.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        *handled = true;
        TreeNode *node = m_tree->selectedNode();
        if (!node)
            return;
        const int code = doctree::enterCommand(NodeData(node), event->modifiers() & Qt::ControlModifier,
                                               event->modifiers() & Qt::ShiftModifier);
        // Code 0 from enterCommand means that this node has no command for the key and its
        // modifiers.
        if (code)
            send(code, node);
    } else if (key == Qt::Key_Space) {
        *handled = true;
        if (TreeNode *n = m_tree->selectedNode())
            send(ccTreeView, n);
        m_tree->setFocus();
    }
}

void HistoryTreeWindow::onClicked(const QModelIndex &index)
{
    TreeNode *node = m_tree->treeModel()->nodeOf(index);
    if (!node || node->level() < 2)
        return; // the root and the day nodes do nothing
    TreeItemRecord &r = NodeData(node);
    // A kind without a name is replaced in the tree's own record, before the command goes out, so
    // the receiver finds None there.
    if (!hasKindName(r.defaultKind()))
        r.setDefaultKind(ItemKind::None);
    // With no probe set, a click sends nothing.
    if (m_viewerExists && m_viewerExists())
        send(ccTreeView, node);
}

void HistoryTreeWindow::updateFullPath()
{
    TreeNode *node = m_tree->selectedNode();
    const QString target = node && node->hasData() ? node->data()->TG : QString();
    pathLabel->setToolTip(target);
    const QFontMetrics fm(pathLabel->font());
    // Cutting on the left keeps the end of the path, and so the file name, readable; the tooltip
    // holds the whole target. The floor of 10 pixels covers a label that has no real width yet.
    pathLabel->setText(fm.elidedText(target, Qt::ElideLeft, qMax(pathLabel->width(), 10)));
}

void HistoryTreeWindow::resizeEvent(QResizeEvent *event)
{
    // The text was cut to the old width, so it is built again once the base class has handled the
    // new size.
    QWidget::resizeEvent(event);
    updateFullPath();
}

} // namespace zorvo
