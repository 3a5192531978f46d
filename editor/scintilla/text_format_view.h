#pragma once
// How a text file's format shows in an editor: Enter inserts the file's own
// line end (the lines read keep theirs), and a file whose bytes the editor
// could not write back the same is shown read-only, with a word why.
#include <QString>

#include "platform/text_document.h"

class QsciScintilla;
class QWidget;

namespace zorvo {

void showTextFileFormat(QsciScintilla *editor, const TextFileFormat &format, const QString &fileName,
                        QWidget *messageParent);

} // namespace zorvo
