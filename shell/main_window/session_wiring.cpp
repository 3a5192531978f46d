#include "shell/main_window/session_wiring.h"

#include "shell/main_window/menu_names.h"
#include "shell/main_window/session_keeper.h"

#include "platform/close_writers.h"
#include "platform/dialog_service.h"
#include "platform/write_failure_log.h"
#include "shell/data/shared_services.h"
#include "shell/startup/startup.h"
#include "shell/child/child_command.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/history_tree_window.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_dispatch.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/main_window/main_window_timers.h"
#include "shell/main_window/document_opener.h"
#include "shell/item_params/application_chooser_dialog.h"
#include "shell/item_params/icon_chooser_dialog.h"
#include "shell/item_params/item_parameters_dialog.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/tree/old_tree_import_window.h"
#include "shell/tree/tree_search_dialog.h"

namespace zorvo {

void connectWorkbench(MainWindow *w, DocumentTreeWindow *docTree, HistoryTreeWindow *history)
{
    if (!w)
        return;
    DocumentOpener *opener = DocumentOpener::of(w);
    if (history)
        opener->setHistory(history);
    QPointer<DocumentTreeWindow> tree(docTree);
    opener->setTreeTargetProbe([tree]() -> QString {
        if (!tree || !tree->tree()->hasFocus())
            return {};
        TreeNode *n = tree->tree()->selectedNode();
        return n && n->hasData() ? n->data()->TG : QString();
    });
    MainWindowDispatch::of(w)->setTrees(docTree, history);
    MainWindowTimers::of(w);
    MainWindowSession::of(w)->setDocumentTree(docTree);
    w->setMenuHandler(QLatin1String(MenuNames::openAction), [opener] { opener->open1Click(); });

    QPointer<MainWindow> main(w);
    auto viewerExists = [main] { return main && main->singleInstance(ctGeneralViewer) != nullptr; };
    if (docTree) {
        docTree->setCommandReceiver(w);
        docTree->setGeneralViewerProbe(viewerExists);
    }
    if (history) {
        history->setCommandReceiver(w);
        history->setGeneralViewerProbe(viewerExists);
    }

    // "Edit Parameters" of the document tree.
    if (docTree)
        QObject::connect(docTree, &DocumentTreeWindow::editParametersRequested, w, [tree, main](TreeNode *node) {
            if (!tree)
                return;
            ItemParametersDialog::editNode(tree->tree(), node, tree);
            // The item's record may have changed without its caption.
            if (main)
                SessionKeeper::of(main)->noteChange();
        });

    // "Search in List ..." of both trees; the results are shown and opened in
    // the name of the tree that was searched.
    if (docTree)
        QObject::connect(docTree, &DocumentTreeWindow::searchRequested, w, [tree, main] {
            if (tree && main)
                TreeSearchDialog::searchInList(tree->tree(), tree, main);
        });
    if (history) {
        QPointer<HistoryTreeWindow> hist(history);
        QObject::connect(history, &HistoryTreeWindow::searchRequested, w, [hist, main] {
            if (hist && main)
                TreeSearchDialog::searchInList(hist->tree(), hist, main);
        });
    }
    // Global Settings' "Import Brasswick Tree" copies into the document tree.
    GlobalSettingsDialog::setImportOldTree([tree, main] {
        if (!tree)
            return;
        QWidget *parent = theGlobalSettings ? static_cast<QWidget *>(theGlobalSettings.data()) : main.data();
        OldTreeImportWindow::run(tree->tree(), parent);
    });
    // The association grid and the program icon choose images of the shared
    // tree image list, and the grid's kinds in the application chooser.
    GlobalSettingsDialog::setIconChooser([main](const QString &caption, int &icon) {
        QWidget *parent = theGlobalSettings ? static_cast<QWidget *>(theGlobalSettings.data()) : main.data();
        return IconChooserDialog::chooseIcon(icon, caption, parent);
    });
    GlobalSettingsDialog::setApplicationChooser(
        [main](const QString &caption, ItemKind &kind, ItemKind &kind2, bool alternative) {
            QWidget *parent = theGlobalSettings ? static_cast<QWidget *>(theGlobalSettings.data()) : main.data();
            return ApplicationChooserDialog::chooseApplication(kind, kind2, caption, !alternative, parent);
        });
}

void saveWorkbench(MainWindow *w, DocumentTreeWindow *docTree, HistoryTreeWindow *history)
{
    QString error;
    if (w && !MainWindowSession::of(w)->saveSettings(&error))
        WriteFailureLog::note(w->iniFileName(), error);
    if (docTree)
        docTree->close(); // saves the tree file
    if (history)
        history->close();
    finishWorkbenchWrites(w);
}

void finishWorkbenchWrites(QWidget *parent)
{
    CloseWriters::writeAll();
    if (theGlobalSettings)
        theGlobalSettings->writeSettingsAtClose();
    if (theSharedServices)
        theSharedServices->savePageSetupAtClose();
    QString failures = WriteFailureLog::message(WriteFailureLog::take());
    // The lock file goes last; when it cannot, the user hears why in the
    // same message, or the next start asks about a copy that never ran.
    QString lockError;
    if (!deleteLockFile(&lockError))
        failures += (failures.isEmpty() ? QString() : QStringLiteral("\n\n"))
                    + lockFileNotRemovedMessage(lockFileName, lockError);
    if (!failures.isEmpty())
        DialogService::messageDlg(failures, DlgType::Warning, mbOK, parent);
}

} // namespace zorvo
