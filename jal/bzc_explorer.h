#pragma once
// The code explorer of BZC documents: the include files a source names (and
// those they name in turn), the fixed "Procedures" and "Variables" nodes and
// the calculator's ROM calls from the compiler's documentation.
#include <QSet>
#include <QString>
#include <QStringList>

namespace zorvo {

class CodeTreeModel;
class CodeTreeNode;

namespace BzcExplorer {

// Builds the explorer when the tree holds at most 5 nodes; a fuller tree is
// left as it is. `programDir` holds "BZC/" (include files, "doc/83-rom.txt").
void build(CodeTreeModel &tree, const QString &sourceFile, const QString &programDir);
// Adds the include files of `file` under `parent`, each file scanned once
// (`scanned` holds the files already scanned).
void scanIncludes(const QString &file, CodeTreeNode *parent, const QString &programDir, QSet<QString> &scanned);
// The ROM call names of a ROM list: the first word after "+- ", sorted,
// each name once whatever its case.
QStringList romCalls(const QString &romListFile);

// Files larger than this are not scanned.
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

} // namespace BzcExplorer

} // namespace zorvo
