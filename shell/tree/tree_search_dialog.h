#pragma once
// "Search in Document List": finds nodes of the document tree or of the
// history tree by a piece of text; a click on a result shows the node, a
// double click or Enter opens it. Both go to the main window as commands
// sent in the name of the searched tree's window, so that the main window
// takes the node from the right tree.
#include <QDialog>
#include <QPointer>

#include "shell/tree/tree_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace zorvo {

class TreeFileRoot;

class TreeSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TreeSearchDialog(QWidget *parent = nullptr);

    // The one dialog of the program, created on first use.
    static TreeSearchDialog *instance(QWidget *parent = nullptr);
    // Searches `tree`; commands go to `receiver` with `treeWindow` as sender.
    // Shows the dialog modally with the focus in the text field.
    static void searchInList(TreeFileRoot *tree, QWidget *treeWindow, QObject *receiver);

    // What searchInList does before showing the dialog.
    void setSearchedTree(TreeFileRoot *tree, QWidget *treeWindow, QObject *receiver);

    TargetSearch targetSearch() const;
    // The button "Search" (also Enter in the text field).
    void search();
    // A click on a result, and a double click or Enter.
    void showResult(QTreeWidgetItem *item);
    void openResult(QTreeWidgetItem *item);

    QLabel *searchLabel = nullptr;
    QLineEdit *searchEdit = nullptr;
    QPushButton *searchButton = nullptr;
    QCheckBox *textCheck = nullptr;
    QCheckBox *fullPathCheck = nullptr;
    QCheckBox *fileNameCheck = nullptr;
    QTreeWidget *resultsTree = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sendForResult(QTreeWidgetItem *item, int code, bool select);

    QPointer<TreeFileRoot> m_tree;
    QPointer<QWidget> m_treeWindow;
    QPointer<QObject> m_receiver;
};

} // namespace zorvo
