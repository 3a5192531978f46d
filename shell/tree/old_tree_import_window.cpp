/*
 * Lets the user pick an old tree file, look at it and copy its content into the document tree. run
 * drives the whole path: it gets a file name, builds the window on the stack, sets the target
 * tree, loads the file and only then shows the dialog. openFile fills the preview model and
 * m_records together, and importTree reads both, with the association rows supplying the icons.
 * The preview itself is left unchanged by the import.
 */
#include "shell/tree/old_tree_import_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/bgr_color.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/tree/document_tree_view.h"
#include "shell/tree/tree_model_adapter.h"

namespace zorvo {

namespace {
// Shared by all windows of this class; while it is empty, run uses the normal file dialog.
OldTreeImportWindow::FileChooser g_chooseFile;
} // namespace

const QString OldTreeImportWindow::FileFilter = QStringLiteral("brasswick trees (*.bin);;All Files (*)");

void OldTreeImportWindow::setFileChooser(FileChooser chooser)
{
    g_chooseFile = std::move(chooser);
}

OldTreeImportWindow::OldTreeImportWindow(QWidget *parent) : QDialog(parent), m_model(new TreeItemModel(this))
{
    setObjectName(QStringLiteral("oldTreeImportWindow"));
    setWindowTitle(QStringLiteral("Import old Brasswick tree"));

    // Created without a parent, like the label and button below; the layout installed on the
    // dialog takes them over, and the dialog then deletes them.
    oldTreeView = new QTreeView;
    oldTreeView->setObjectName(QStringLiteral("oldTreeView"));
    oldTreeView->setModel(m_model);
    oldTreeView->setHeaderHidden(true);
    oldTreeView->setFrameShape(QFrame::NoFrame);
    oldTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    oldTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    oldTreeView->setRootIsDecorated(true);
    oldTreeView->setUniformRowHeights(true);
    QPalette p = oldTreeView->palette();
    p.setColor(QPalette::Base, bgrToQColor(clInfoBk));
    oldTreeView->setPalette(p);

    noteLabel = new QLabel(QStringLiteral(
        "If the current tree contains valuable content, it's advised to make a copy of the current treeview, \n"
        "before importing another tree.\n"
        "\n"
        "The imported tree is translated as well as possible. \n"
        "Icons can not be converted. Instead each imported treenode gets the icon by searching the first\n"
        "application in the associated list."));
    noteLabel->setObjectName(QStringLiteral("noteLabel"));
    noteLabel->setWordWrap(false);

    importButton = new QPushButton(QStringLiteral("Import"));
    importButton->setObjectName(QStringLiteral("importButton"));
    // Push buttons in a dialog are auto-default, so without this Enter could start the import
    // while the user is in the tree.
    importButton->setAutoDefault(false);
    connect(importButton, &QPushButton::clicked, this, [this] { importTree(); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(noteLabel, 1);
    bottom->addWidget(importButton, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(oldTreeView, 1);
    layout->addLayout(bottom);
    resize(640, 480);

    // Rows and stored count must come from the same source, because importedItemIcon uses the
    // count to decide which rows are searched and which one is the fallback.
    if (theGlobalSettings) {
        setAssociationRows(theGlobalSettings->associationRows(), theGlobalSettings->assocCount());
    } else {
        const IniFile none{QString()};
        int stored = 0;
        const auto rows = FileAssociations::read(none, &stored);
        setAssociationRows(rows, stored);
    }
}

void OldTreeImportWindow::setAssociationRows(const std::vector<AssocGridRow> &rows, int storedRowCount)
{
    m_rows = rows;
    m_storedRowCount = storedRowCount;
}

const TreeData &OldTreeImportWindow::oldTree() const
{
    return m_model->tree();
}

bool OldTreeImportWindow::openFile(const QString &fileName)
{
    // The loader fills the TreeData directly, without telling the model. The reset around it makes
    // the view drop its old indexes, and it has to be closed on failure too, as the tree has been
    // emptied by then.
    m_model->beginReset();
    const OldTreeLoadResult result = loadOldTreeFile(fileName, m_model->tree(), m_records);
    m_model->endReset();
    // Tested after endReset, since the message box runs an event loop in which the view may
    // repaint. A missing file is not a failure here: the result is an empty tree and true.
    if (result.status == OldTreeLoadResult::Failed) {
        DialogService::messageDlg(oldTreeFailureMessage(fileName, result.error), DlgType::Error, mbOK, this);
        return false;
    }
    // Opens only the first top-level node and what is below it, which is the part importTree
    // copies from.
    if (TreeNode *first = m_model->tree().root())
        oldTreeView->expandRecursively(m_model->indexOf(first));
    return true;
}

int OldTreeImportWindow::importTree()
{
    // Any answer but Yes returns 0 and leaves the dialog open, so the user can still look at the
    // tree or try again.
    if (DialogService::messageDlg(QStringLiteral("Importing Brasswick Treeview\nAre you sure ?"),
                                  DlgType::Confirmation, mbYesNoCancel, this) != mrYes)
        return 0;
    int copied = 0;
    if (m_documentTree) {
        // The callback is used only while translateOldTree runs, so capturing this is enough. It
        // gives each new node the icon for its translated kind, not for its old one.
        auto subtrees = translateOldTree(m_model->tree(), m_records, [this](ItemKind kind) {
            return importedItemIcon(m_rows, m_storedRowCount, kind);
        });
        TreeItemModel *target = m_documentTree->treeModel();
        TreeNode *root = target->tree().root();
        // Each subtree is handed over to the target model, which leaves an empty pointer in the
        // list. The count is of subtrees, not nodes: A with one child plus B gives 2.
        for (auto &subtree : subtrees) {
            target->insertSubtree(root, -1, std::move(subtree));
            ++copied;
        }
    }
    DialogService::showMessage(QStringLiteral("Brasswick Tree Imported"), this);
    // Ends the exec call in run, after which the window is destroyed.
    accept();
    return copied;
}

void OldTreeImportWindow::run(TreeFileRoot *documentTree, QWidget *parent)
{
    const QString fileName = g_chooseFile
                                 ? g_chooseFile(parent)
                                 : QFileDialog::getOpenFileName(parent, QString(), QString(), FileFilter);
    // A cancelled choice gives an empty name, and no window is built.
    if (fileName.isEmpty())
        return;
    OldTreeImportWindow window(parent);
    window.setDocumentTree(documentTree);
    // openFile has already told the user why it failed, so the dialog is simply not shown.
    if (!window.openFile(fileName))
        return;
    window.exec();
}

} // namespace zorvo
