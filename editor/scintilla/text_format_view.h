#pragma once
// How a text file's format shows in an editor: Enter inserts the file's own
// line end (the lines read keep theirs), and a file whose bytes the editor
// could not write back the same is shown read-only (the document's owner
// tells the user why).
#include "platform/text_document.h"

class QsciScintilla;

namespace zorvo {

// True when the format made the editor read-only.
bool showTextFileFormat(QsciScintilla *editor, const TextFileFormat &format);

} // namespace zorvo
