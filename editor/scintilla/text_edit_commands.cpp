#include "editor/scintilla/text_edit_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <Qsci/qsciscintilla.h>

namespace zorvo {

void leaveOutWhatTheTextCannotDo(QsciScintilla *text, CommandSet &set)
{
    if (!text)
        return;
    if (!text->isUndoAvailable())
        set.reset(ccUndo);
    if (!text->isRedoAvailable())
        set.reset(ccRedo);
    // Delete works on the selection only, like the pop-up menu's item.
    if (!text->hasSelectedText()) {
        set.reset(ccCut);
        set.reset(ccCopy);
        set.reset(ccDelete);
    }
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    if (text->isReadOnly() || !clip || !clip->hasText()) {
        set.reset(ccPaste);
        if (text->isReadOnly()) {
            set.reset(ccCut);
            set.reset(ccDelete);
        }
    }
    // Asked on every window state change: the length, not a copy of the text.
    if (text->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0)
        set.reset(ccSelectAll);
}

} // namespace zorvo
