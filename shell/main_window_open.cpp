// The main window's own names for opening documents, tree actions and its
// settings; the work is done by the opener, the request dispatch and the
// settings keeper that belong to it.
#include "shell/main_window.h"

#include "shell/main_window_dispatch.h"
#include "shell/main_window_settings.h"
#include "shell/open_document.h"

TChild_Form *TForm8::OpenDocument(const QString &fileName, int kind, int line, bool reload)
{
    return TDocumentOpener::of(this)->OpenDocument(fileName, kind, line, reload);
}

TChild_Form *TForm8::CreateChildForKind(const QString &fileName, int &kind, bool flag, bool bringToFront)
{
    return TDocumentOpener::of(this)->CreateChildForKind(fileName, kind, flag, bringToFront);
}

void TForm8::DoTreeAction(int code, int nodeIndex, TreeNode *node, bool fromDocumentTree)
{
    TMainWindowDispatch::of(this)->DoTreeAction(code, nodeIndex, node, fromDocumentTree);
}

int TForm8::TabIndexByFileName(const QString &path) const
{
    return TMainWindowDispatch::of(const_cast<TForm8 *>(this))->TabIndexByFileName(path);
}

TChild_Form *TForm8::MainFileEditorOf(TChild_Form *child) const
{
    return TMainWindowDispatch::of(const_cast<TForm8 *>(this))->MainFileEditorOf(child);
}

void TForm8::LoadWindowGeometry()
{
    TMainWindowSession::of(this)->LoadWindowGeometry();
}

void TForm8::RestoreSession()
{
    TMainWindowSession::of(this)->RestoreSession();
}

bool TForm8::SaveSettings()
{
    return TMainWindowSession::of(this)->SaveSettings();
}
