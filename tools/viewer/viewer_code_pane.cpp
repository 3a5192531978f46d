#include "tools/viewer/viewer_code_pane.h"

#include "editor/highlight/apply_highlighter.h"
#include "jal/macros/macro_expander.h"

void HighlightViewerCode(QsciScintilla *pane, const QString &ext)
{
    ApplyHighlighter(pane, ext, ItemKind::None);
}

void CompressJalMacros(QStringList &lines)
{
    CompressMacros(lines);
}
