#pragma once
// The day-by-day structure of the history tree, apart from its window: the
// root, one day node per day (newest first) and under each day the documents
// opened that day (newest first).
#include <QDate>
#include <QString>
#include <functional>

#include "shell/tree/tree_model_adapter.h"

namespace zorvo {

namespace history {

// "Monday" .. "Sunday" by the ISO day number, whatever the locale.
QString weekdayName(const QDate &date);
// "Monday 07-03-2005".
QString dayCaption(const QDate &date);
// "History: Monday 07-03-2005".
QString rootCaption(const QDate &date);

// Makes sure the tree has its root (adding "History" to an empty tree) and
// gives it today's caption, image 15 and its record (FK1 11, TG "Main Node").
TreeNode *prepareRoot(TreeItemModel &model, const QDate &today);

// The node for `today` as the root's first child: the present one when it
// already carries that caption, else a new one inserted there.
TreeNode *ensureDayNode(TreeItemModel &model, const QDate &today);

// True when a child of `day` already lists `target` with `kind`. Items are
// told apart by their exact target path, so two files of the same name in
// different folders are two items.
bool isListed(const TreeNode &day, const QString &target, ItemKind kind);

// Fills a new node's caption, image and record from a target.
using TargetAssigner = std::function<void(const QString &target, TreeNode &node, TreeItemRecord &record)>;

// Records an opened document under `day` (as its first child) unless it is
// listed already. Returns the new node, or nullptr when nothing was added.
TreeNode *addOpenedItem(TreeItemModel &model, TreeNode *day, const QString &target, ItemKind kind,
                        const TargetAssigner &assign);

} // namespace history

} // namespace zorvo
