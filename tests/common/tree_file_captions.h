#pragma once
// The captions a tree file holds, in file order: what a start would show of
// a tree the program wrote (or a crash left) on disk.
#include <QString>
#include <QStringList>

#include "shell/tree/tree_file.h"

namespace testsupport {

inline QStringList captionsInTreeFile(const QString &treeFile)
{
    zorvo::TreeData tree;
    zorvo::TreeControlState state;
    zorvo::loadTreeFile(treeFile, tree, state);
    QStringList captions;
    tree.forEach([&captions](zorvo::TreeNode *n) { captions << n->caption; });
    return captions;
}

} // namespace testsupport
