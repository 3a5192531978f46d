/*
 * Sets the line end mode from the file's format and locks the editor when the format carries a
 * read-only reason; otherwise the read-only state stays untouched.
 */
#include "editor/scintilla/text_format_view.h"

#include <Qsci/qsciscintilla.h>

namespace zorvo {

bool showTextFileFormat(QsciScintilla *editor, const TextFileFormat &format)
{
    editor->setEolMode(format.lineEnd == LineEnd::CrLf ? QsciScintilla::EolWindows
                       : format.lineEnd == LineEnd::Cr ? QsciScintilla::EolMac
                                                       : QsciScintilla::EolUnix);
    if (format.readOnlyReason.isEmpty())
        return false;
    editor->setReadOnly(true);
    return true;
}

} // namespace zorvo
