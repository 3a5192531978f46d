/*
 * Makes the parts that belong to the main window, gives them the trees, and makes the main window
 * the receiver of the trees' commands. The lambdas installed here run long after ConnectWorkbench
 * has returned, so they hold the trees and windows they ask about through QPointers.
 */
#include "shell/session_wiring.h"

#include "platform/dialog_service.h"
#include "shell/child_command.h"
#include "shell/document_tree_window.h"
#include "shell/history_tree.h"
#include "shell/main_window.h"
#include "shell/main_window_dispatch.h"
#include "shell/main_window_settings.h"
#include "shell/main_window_timers.h"
#include "shell/open_document.h"

void ConnectWorkbench(TForm8 *w, TForm_test_list *docTree, TForm_history_list *history)
{
    if (!w)
        return;
    TDocumentOpener *opener = TDocumentOpener::of(w);
    if (history)
        opener->setHistory(history);
    QPointer<TForm_test_list> tree(docTree);
    // Gives the selected node's TG only while the tree has the keyboard focus; otherwise, or
    // without node data, the text is empty.
    opener->setTreeTargetProbe([tree]() -> QString {
        if (!tree || !tree->tree()->hasFocus())
            return {};
        TreeNode *n = tree->tree()->selectedNode();
        return n && n->hasData() ? n->data()->TG : QString();
    });
    TMainWindowDispatch::of(w)->setTrees(docTree, history);
    // Called for its effect: making the object connects the timers.
    TMainWindowTimers::of(w);
    TMainWindowSession::of(w)->setDocumentTree(docTree);
    w->setMenuHandler(QStringLiteral("Open1"), [opener] { opener->Open1Click(); });

    QPointer<TForm8> main(w);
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

// A failed settings write is reported but does not stop the close, so both trees are still closed.
void SaveWorkbench(TForm8 *w, TForm_test_list *docTree, TForm_history_list *history)
{
    if (w && !TMainWindowSession::of(w)->SaveSettings())
        DialogService::showMessage(QStringLiteral("Couldn't write the settings file:\n") + w->iniFileName(), w);
    if (docTree)
        docTree->close();
    if (history)
        history->close();
}
