#include "shell/main_window/session_wiring.h"

#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/tree/document_tree_window.h"
#include "shell/tree/history_tree_window.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_dispatch.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/main_window/main_window_timers.h"
#include "shell/opening/open_document.h"

void ConnectWorkbench(MainWindow *w, DocumentTreeWindow *docTree, HistoryTreeWindow *history)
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
    w->setMenuHandler(QStringLiteral("Open1"), [opener] { opener->Open1Click(); });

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
}

void SaveWorkbench(MainWindow *w, DocumentTreeWindow *docTree, HistoryTreeWindow *history)
{
    if (w && !MainWindowSession::of(w)->SaveSettings())
        DialogService::showMessage(QStringLiteral("Couldn't write the settings file:\n") + w->iniFileName(), w);
    if (docTree)
        docTree->close();
    if (history)
        history->close();
}
