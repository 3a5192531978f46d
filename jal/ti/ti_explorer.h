#pragma once
// The code explorer of TI-84 BASIC documents: procedures, the letter
// variables with their notes, lists, strings and the calculator's commands
// by topic, built into the editor's code-tree model.
#include <QString>

namespace zorvo {

class CodeTreeModel;
class CodeTreeNode;
class TiTokenTable;

namespace TiExplorer {

// Builds the fixed nodes when the tree holds at most 5 nodes; a fuller tree
// is left as it is.
void build(CodeTreeModel &tree, const TiTokenTable &table);
// The "Procedures" and "Variables" nodes of a built explorer, or nullptr.
CodeTreeNode *proceduresNode(CodeTreeModel *tree);
CodeTreeNode *variablesNode(CodeTreeModel *tree);

} // namespace TiExplorer

} // namespace zorvo
