// The editor's language registry for the workbench editor tools test, in a
// unit of its own (the editor's highlighting names clash with the tree's).
#include "editor/highlight/highlighter_registry.h"
#include "editor/highlight/standard_highlighters.h"

#include <QString>

using namespace zorvo;

namespace workbenchtest {

QString languageFile(const SyntaxHighlighter *highlighter, const QString &ending)
{
    return highlighterRegistry().languageFile(highlighter, ending);
}

QString setLanguageFolder(const QString &folder)
{
    const QString old = highlighterRegistry().programDir();
    highlighterRegistry().setProgramDir(folder);
    return old;
}

} // namespace workbenchtest
