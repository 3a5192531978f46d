#pragma once
// The pictures of a JAL code tree's nodes, drawn by the program: a page for
// a file (blue band: found in the main folder, amber band: found in the
// library folder, crossed out: not found) and a badge for a declaration,
// coloured by kind (variable, constant, procedure, macro, pseudo-variable)
// and lettered by type, volatile variables with a red corner.
//
// A node's kind code alone does not tell its kind: a word constant and a
// procedure share 17, a byte 'put and a volatile byte share 7. The category
// the node sits in and the pseudo-variable's caption decide.
#include <QIcon>
#include <QString>

namespace zorvo {

class CodeTreeNode;

// The name of the picture a node of a JAL code tree shows: "file-main",
// "file-library", "file-missing", "procedure", "macro", "get", "put",
// "get-byte", "put-byte", "var-<type>", "volatile-<type>", "const-<type>"
// or "const" (a constant without a type); "" for a category caption.
QString jalNodePictureName(const CodeTreeNode &node);

// The picture of a name of jalNodePictureName (16 and 32 pixels square);
// a null icon for "" or an unknown name.
QIcon jalNodePicture(const QString &name);

// The picture of a node; null for a category caption.
QIcon jalNodeIcon(const CodeTreeNode &node);

} // namespace zorvo
