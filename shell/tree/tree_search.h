#pragma once
// Finding nodes of a document or history tree by a piece of text: always in
// the captions, and by choice in the whole target or in its file name.
#include <QString>
#include <QVector>

namespace zorvo {

class TreeData;

enum class TargetSearch {
    None,          // captions only
    FullPath,      // captions and the whole target
    FileNameOnly,  // captions and the target's file name
};

// The absolute indexes of the nodes that contain `text` (case-insensitive),
// in absolute-index order, each node once. An empty text finds nothing.
QVector<int> searchTreeNodes(const TreeData &tree, const QString &text, TargetSearch targets);

} // namespace zorvo
