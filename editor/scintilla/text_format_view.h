#pragma once
// How a text file's format shows in an editor: Enter inserts the file's own
// line end (the lines read keep theirs), and a file whose bytes the editor
// could not write back the same is shown read-only, with a word why.
#include <QString>

#include <functional>

#include "platform/text_document.h"

class QsciScintilla;
class QWidget;

namespace zorvo {

// The word why goes to `tell` when given (a document window tells it once
// it stands in front), else to a message over `messageParent`.
void showTextFileFormat(QsciScintilla *editor, const TextFileFormat &format, const QString &fileName,
                        QWidget *messageParent, const std::function<void(const QString &)> &tell = {});

} // namespace zorvo
