#pragma once
// The node list of a tree control as its component stream stores it (the
// "Items.Data" property): per node its caption, image, selected image, state
// and overlay index and the nesting. Shared by every tree file: the document
// and history trees, the imported older trees and the tool windows' trees.
#include <QByteArray>
#include <stdexcept>

#include "shell/tree/tree_model.h"

// Anything a tree file reader cannot read.
namespace zorvo {

class TreeFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The node list of the whole tree. Captions longer than 255 bytes are cut on
// a character boundary.
QByteArray writeTreeNodeList(const TreeData &tree);

// Reads the node list into `tree` (appending); throws TreeFileError when it
// is damaged (the tree may then hold the nodes read so far).
void readTreeNodeList(const QByteArray &itemsData, TreeData &tree);

} // namespace zorvo
