#pragma once
// "Import old Brasswick tree": shows a tree file of the older document-tree
// program and copies its content under the root of the document tree,
// translating every record. Started from the Global Settings.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

#include "shell/settings/file_associations.h"
#include "shell/tree/old_tree_file.h"

class QLabel;
class QPushButton;
class QTreeView;
namespace zorvo {

class TreeFileRoot;
class TreeItemModel;

class OldTreeImportWindow : public QDialog
{
    Q_OBJECT
public:
    explicit OldTreeImportWindow(QWidget *parent = nullptr);

    // The whole import: asks for the file (Cancel ends it), reads it and
    // shows the window modally. A file that is no old tree is reported and
    // nothing is shown or changed.
    static void run(TreeFileRoot *documentTree, QWidget *parent = nullptr);

    // Asks for the file to import ("" for Cancel). Tests set their own.
    using FileChooser = std::function<QString(QWidget *parent)>;
    static void setFileChooser(FileChooser chooser);
    static const QString FileFilter;

    // Reads the file into the window's tree. A missing file leaves it empty;
    // a file that is no old tree is reported and false returned.
    bool openFile(const QString &fileName);

    // Where "Import" copies to, and the association rows that give the
    // images (by default those of the Global Settings).
    void setDocumentTree(TreeFileRoot *tree) { m_documentTree = tree; }
    void setAssociationRows(const std::vector<AssocGridRow> &rows, int storedRowCount);

    // The button "Import": asks, then copies every child of the old first
    // node, with its subtree, as last child of the document tree's root.
    // Returns the number of subtrees copied.
    int importTree();

    const TreeData &oldTree() const;
    QTreeView *oldTreeView = nullptr;
    QLabel *noteLabel = nullptr;
    QPushButton *importButton = nullptr;

private:
    TreeItemModel *m_model;
    std::vector<OldTreeItemRecord> m_records;
    QPointer<TreeFileRoot> m_documentTree;
    std::vector<AssocGridRow> m_rows;
    int m_storedRowCount = 0;
};

} // namespace zorvo
