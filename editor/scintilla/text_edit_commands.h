#pragma once
// Which Edit commands a Scintilla text can carry out now. A window that
// shows one leaves the others out of its command set, so that the main
// menu's items are off instead of doing nothing.
#include "shell/child/child_command.h"

class QsciScintilla;

namespace zorvo {

// Leaves out of `set` Undo and Redo with nothing to undo or redo; Cut, Copy
// and Delete without a selection; Cut, Paste and Delete in a read-only text;
// Paste while the clipboard holds no text; Select All in an empty text.
void leaveOutWhatTheTextCannotDo(QsciScintilla *text, CommandSet &set);

} // namespace zorvo
