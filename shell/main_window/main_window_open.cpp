// The main window's own names for opening documents, tree actions and its
// settings; the work is done by the opener, the request dispatch and the
// settings keeper that belong to it.
#include "shell/main_window/main_window.h"

#include "shell/main_window/main_window_dispatch.h"
#include "shell/main_window/main_window_settings.h"
#include "shell/main_window/document_opener.h"

ChildWindow *MainWindow::OpenDocument(const QString &fileName, ItemKind kind, int line, bool reload)
{
    return DocumentOpener::of(this)->OpenDocument(fileName, kind, line, reload);
}

ChildWindow *MainWindow::CreateChildForKind(const QString &fileName, ItemKind &kind, bool flag, bool bringToFront)
{
    return DocumentOpener::of(this)->CreateChildForKind(fileName, kind, flag, bringToFront);
}

void MainWindow::DoTreeAction(int code, int nodeIndex, TreeNode *node, bool fromDocumentTree)
{
    MainWindowDispatch::of(this)->DoTreeAction(code, nodeIndex, node, fromDocumentTree);
}

int MainWindow::TabIndexByFileName(const QString &path) const
{
    return MainWindowDispatch::of(const_cast<MainWindow *>(this))->TabIndexByFileName(path);
}

ChildWindow *MainWindow::MainFileEditorOf(ChildWindow *child) const
{
    return MainWindowDispatch::of(const_cast<MainWindow *>(this))->MainFileEditorOf(child);
}

void MainWindow::LoadWindowGeometry()
{
    MainWindowSession::of(this)->LoadWindowGeometry();
}

void MainWindow::RestoreSession()
{
    MainWindowSession::of(this)->RestoreSession();
}

bool MainWindow::SaveSettings()
{
    return MainWindowSession::of(this)->SaveSettings();
}
