/*
 * Builds the search window and turns a picked result into a command for the receiver.
 * setSearchedTree stores the tree, its window and the receiver; search then fills the list, and
 * showResult or openResult hand the picked row to sendForResult. Rows hold node indexes rather
 * than pointers, and each index is looked up again before a command goes out. The three stored
 * partners are QPointers, so one destroyed in the meantime reads as null.
 */
#include "shell/tree/tree_search_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/command_bus.h"
#include "shell/child/child_command.h"
#include "shell/tree/document_tree_view.h"

namespace zorvo {

namespace {
// Becomes null when the dialog is destroyed along with its parent, and the next instance() call
// then builds a new one.
QPointer<TreeSearchDialog> g_instance;

bool isEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

TreeSearchDialog::TreeSearchDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("treeSearchDialog"));
    setWindowTitle(QStringLiteral("Search in Document List"));

    searchLabel = new QLabel(QStringLiteral("The full string will be searched"));
    searchEdit = new QLineEdit;
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    searchEdit->installEventFilter(this);
    searchButton = new QPushButton(QStringLiteral("Search"));
    searchButton->setObjectName(QStringLiteral("searchButton"));
    // Push buttons in a QDialog are auto-default, so Enter could press this one as well; the event
    // filter handles Enter instead.
    searchButton->setAutoDefault(false);
    connect(searchButton, &QPushButton::clicked, this, &TreeSearchDialog::search);

    textCheck = new QCheckBox(QStringLiteral("Text"));
    textCheck->setObjectName(QStringLiteral("textCheck"));
    textCheck->setChecked(true);
    textCheck->setEnabled(false);  // captions are always searched
    fullPathCheck = new QCheckBox(QStringLiteral("Target Full Path"));
    fullPathCheck->setObjectName(QStringLiteral("fullPathCheck"));
    fullPathCheck->setChecked(true);
    fileNameCheck = new QCheckBox(QStringLiteral("Target Only FileName"));
    fileNameCheck->setObjectName(QStringLiteral("fileNameCheck"));
    // At most one of the two target boxes; both may be off.
    connect(fullPathCheck, &QCheckBox::toggled, this, [this](bool on) {
        // Reacts only to switching on. Clearing the other box fires its toggled(false), which does
        // nothing, so the two handlers cannot chase each other.
        if (on)
            fileNameCheck->setChecked(false);
    });
    connect(fileNameCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            fullPathCheck->setChecked(false);
    });

    resultsTree = new QTreeWidget;
    resultsTree->setObjectName(QStringLiteral("resultsTree"));
    resultsTree->setHeaderHidden(true);
    resultsTree->setRootIsDecorated(false);
    resultsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultsTree->installEventFilter(this);
    connect(resultsTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { showResult(item); });
    connect(resultsTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { openResult(item); });

    auto *textRow = new QHBoxLayout;
    textRow->addWidget(searchEdit, 1);
    textRow->addWidget(searchButton);
    auto *boxRow = new QHBoxLayout;
    boxRow->addWidget(textCheck);
    boxRow->addWidget(fullPathCheck);
    boxRow->addWidget(fileNameCheck);
    boxRow->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(searchLabel);
    layout->addLayout(textRow);
    layout->addLayout(boxRow);
    layout->addWidget(resultsTree, 1);
    resize(420, 460);
}

// The parent counts only when the dialog is created; a later call with another parent gets the
// existing dialog as it is.
TreeSearchDialog *TreeSearchDialog::instance(QWidget *parent)
{
    if (!g_instance)
        g_instance = new TreeSearchDialog(parent);
    return g_instance;
}

void TreeSearchDialog::searchInList(TreeFileRoot *tree, QWidget *treeWindow, QObject *receiver)
{
    TreeSearchDialog *dialog = instance(treeWindow ? treeWindow->window() : nullptr);
    // Has to come before exec, which returns only after the dialog is closed.
    dialog->setSearchedTree(tree, treeWindow, receiver);
    dialog->searchEdit->setFocus();
    dialog->exec();
}

// Opening the dialog again for the same tree and window keeps the earlier results; a new receiver
// alone does not clear them.
void TreeSearchDialog::setSearchedTree(TreeFileRoot *tree, QWidget *treeWindow, QObject *receiver)
{
    // Results carry node indexes of the tree they came from; kept for
    // another tree they would show and open that tree's nodes.
    if (tree != m_tree || treeWindow != m_treeWindow)
        resultsTree->clear();
    m_tree = tree;
    m_treeWindow = treeWindow;
    m_receiver = receiver;
}

TargetSearch TreeSearchDialog::targetSearch() const
{
    if (fullPathCheck->isChecked())
        return TargetSearch::FullPath;
    if (fileNameCheck->isChecked())
        return TargetSearch::FileNameOnly;
    return TargetSearch::None;
}

void TreeSearchDialog::search()
{
    // Cleared before the check, so that results of a tree that is gone do not stay in the list.
    resultsTree->clear();
    if (!m_tree)
        return;
    const TreeData &tree = m_tree->tree();
    const QVector<int> hits = searchTreeNodes(tree, searchEdit->text(), targetSearch());
    // One walk for all hits: a search that finds most of a big tree must not
    // walk the tree once per hit.
    const QVector<TreeNode *> nodes = hits.isEmpty() ? QVector<TreeNode *>() : tree.nodes();
    QList<QTreeWidgetItem *> items;
    items.reserve(hits.size());
    for (int index : hits) {
        auto *item = new QTreeWidgetItem(QStringList(nodes.at(index)->caption));
        // The row's place in the list differs from the node's place in the tree, so the node index
        // travels with the item: for hits 2, 5 and 9 the second row holds 5.
        item->setData(0, Qt::UserRole, index);
        items.push_back(item);
    }
    // Added in one call, so the view handles one insertion instead of one per hit.
    resultsTree->addTopLevelItems(items);
}

// Does nothing for a null item, a destroyed tree or an index that no longer yields a node.
void TreeSearchDialog::sendForResult(QTreeWidgetItem *item, int code, bool select)
{
    if (!item || !m_tree)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    // The tree may have changed since the search.
    TreeNode *node = m_tree->tree().nodeAt(index);
    if (!node)
        return;
    // Selected before the command goes out, so that the receiver acts after the tree's selection
    // has been requested.
    if (select)
        m_tree->selectNode(node);
    sendChildCommand(m_receiver, code, index, m_treeWindow);
}

void TreeSearchDialog::showResult(QTreeWidgetItem *item)
{
    sendForResult(item, ccTreeView, true);
}

void TreeSearchDialog::openResult(QTreeWidgetItem *item)
{
    // Leaves the selection alone; with the mouse, the first click of the double click has already
    // gone through showResult.
    sendForResult(item, ccTreeOpen, false);
}

bool TreeSearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (isEnter(event)) {
        if (watched == searchEdit) {
            search();
            // Consuming the key keeps it from the text field and from the dialog's own handling of
            // Enter.
            return true;
        }
        if (watched == resultsTree) {
            // The current item is null in an empty list, which sendForResult ignores.
            openResult(resultsTree->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvo
