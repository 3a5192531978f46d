// The main window's own names for opening documents, tree actions and its
// settings; the work is done by the opener, the request dispatch and the
// settings keeper that belong to it.
#include "shell/main_window/main_window.h"

#include "shell/main_window/main_window_dispatch.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/main_window/document_opener.h"

namespace zorvo {

ChildWindow *MainWindow::openDocument(const QString &fileName, ItemKind kind, int line, bool reload)
{
    return DocumentOpener::of(this)->openDocument(fileName, kind, line, reload);
}

ChildWindow *MainWindow::createChildForKind(const QString &fileName, ItemKind &kind, bool flag, bool bringToFront)
{
    return DocumentOpener::of(this)->createChildForKind(fileName, kind, flag, bringToFront);
}

void MainWindow::doTreeAction(int code, int nodeIndex, TreeNode *node, bool fromDocumentTree)
{
    MainWindowDispatch::of(this)->doTreeAction(code, nodeIndex, node, fromDocumentTree);
}

int MainWindow::tabIndexByFileName(const QString &path) const
{
    return MainWindowDispatch::of(const_cast<MainWindow *>(this))->tabIndexByFileName(path);
}

ChildWindow *MainWindow::mainFileEditorOf(ChildWindow *child) const
{
    return MainWindowDispatch::of(const_cast<MainWindow *>(this))->mainFileEditorOf(child);
}

void MainWindow::loadWindowGeometry()
{
    MainWindowSession::of(this)->loadWindowGeometry();
}

void MainWindow::restoreSession()
{
    MainWindowSession::of(this)->restoreSession();
}

bool MainWindow::saveSettings()
{
    return MainWindowSession::of(this)->saveSettings();
}

} // namespace zorvo
