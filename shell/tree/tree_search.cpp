/*
 * Walks the whole tree once and collects the positions of the nodes whose caption or, if asked
 * for, target contains the text, with both sides in lower case.
 */
#include "shell/tree/tree_search.h"

#include "shell/data/app_paths.h"
#include "shell/tree/tree_model.h"

namespace zorvo {

QVector<int> searchTreeNodes(const TreeData &tree, const QString &text, TargetSearch targets)
{
    QVector<int> hits;
    if (text.isEmpty())
        return hits;
    const QString s = text.toLower();
    int index = 0;
    tree.forEach([&](TreeNode *node) {
        bool hit = node->caption.toLower().contains(s);
        if (!hit && node->hasData() && targets != TargetSearch::None) {
            const QString target = node->data()->TG.toLower();
            hit = (targets == TargetSearch::FullPath ? target : fileNamePart(target)).contains(s);
        }
        if (hit)
            hits.push_back(index);
        // Misses count too, so a hit's number is its place in the walk.
        ++index;
    });
    return hits;
}

} // namespace zorvo
