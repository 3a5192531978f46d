/*
 * Two thin wrappers that keep the highlighter and macro headers out of their callers; colouring
 * passes ItemKind::None.
 */
#include "tools/viewer/viewer_code_pane.h"

#include "editor/highlight/apply_highlighter.h"
#include "jal/macros/macro_expander.h"

namespace zorvo {

void highlightViewerCode(QsciScintilla *pane, const QString &ext)
{
    applyHighlighter(pane, ext, ItemKind::None);
}

void compressJalMacros(QStringList &lines)
{
    compressMacros(lines);
}

} // namespace zorvo
