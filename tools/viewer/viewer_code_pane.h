#pragma once
// What the General Viewer's code pane borrows from the code editor and the
// JAL tools, kept apart from the viewer window: the editor's style names
// clash with the tree record's.
#include <QString>
#include <QStringList>

class QsciScintilla;

// Colours the pane by the file's extension (no document type).
namespace zorvo {

void highlightViewerCode(QsciScintilla *pane, const QString &ext);
// Turns an expanded JAL text back into its macro form.
void compressJalMacros(QStringList &lines);

} // namespace zorvo
