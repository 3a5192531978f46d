/*
 * Keeps a three-level tree of root, days and opened items, changed through TreeItemModel so that
 * its views follow. prepareRoot supplies the node that ensureDayNode hangs a day under, and
 * addOpenedItem puts items below that day after asking isListed. A day has no stored date: it is
 * recognised by its caption alone, so a change to the text dayCaption builds would stop existing
 * day nodes from being found again.
 */
#include "shell/tree/history_tree_logic.h"

#include "shell/tree/document_tree_logic.h"

namespace zorvo {

namespace history {

QString weekdayName(const QDate &date)
{
    static const char *const names[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    const int d = date.dayOfWeek();
    // An invalid date has day number 0 and yields an empty name; Monday is 1 and reads names[0].
    return d >= 1 && d <= 7 ? QString::fromLatin1(names[d - 1]) : QString();
}

QString dayCaption(const QDate &date)
{
    return weekdayName(date) + QLatin1Char(' ')
        + QStringLiteral("%1-%2-%3")
              .arg(date.day(), 2, 10, QLatin1Char('0'))
              .arg(date.month(), 2, 10, QLatin1Char('0'))
              .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString rootCaption(const QDate &date)
{
    return QStringLiteral("History: ") + dayCaption(date);
}

TreeNode *prepareRoot(TreeItemModel &model, const QDate &today)
{
    TreeData &tree = model.tree();
    if (tree.topLevelCount() == 0) {
        TreeNode *root = model.insertNode(nullptr, -1, QStringLiteral("History"));
        root->imageIndex = root->selectedIndex = 18;
        TreeItemRecord &r = root->ensureData();
        r.setDefaultKind(ItemKind::Sonivex);
        r.TG = QStringLiteral("Main Node");
        r.NE = true;
    }
    TreeNode *root = tree.root();
    root->caption = rootCaption(today);
    root->imageIndex = root->selectedIndex = 15;
    TreeItemRecord &r = root->ensureData();
    r.setDefaultKind(ItemKind::Sonivex);
    r.TG = QStringLiteral("Main Node");
    model.nodeChanged(root);
    return root;
}

TreeNode *ensureDayNode(TreeItemModel &model, const QDate &today)
{
    TreeData &tree = model.tree();
    TreeNode *root = tree.root();
    if (!root)
        root = prepareRoot(model, today);
    const QString caption = dayCaption(today);
    // Absolute index 1 is the root's first child when it has one, otherwise a second top-level
    // node. The parent test below rules out the latter.
    if (root->childCount() > 0 || tree.topLevelCount() > 1) {
        TreeNode *first = tree.nodeAt(1);
        if (first && first->parent() == root && first->caption == caption)
            return first;
    }
    return model.insertNode(root, 0, caption);
}

bool isListed(const TreeNode &day, const QString &target, ItemKind kind)
{
    // Children without a record are passed over, and the same target with another kind counts as a
    // different item.
    for (int i = 0; i < day.childCount(); ++i) {
        const TreeNode *c = day.child(i);
        if (c->hasData() && c->data()->TG == target && c->data()->defaultKind() == kind)
            return true;
    }
    return false;
}

TreeNode *addOpenedItem(TreeItemModel &model, TreeNode *day, const QString &target, ItemKind kind,
                        const TargetAssigner &assign)
{
    if (!day || isListed(*day, target, kind))
        return nullptr;
    TreeNode *node = model.insertNode(day, 0, target);
    TreeItemRecord &record = node->ensureData();
    if (assign)
        assign(target, *node, record);
    else
        doctree::assignNodeTarget(target, *node, record);
    // Set after the assigner has run, so the caller's kind wins over any kind the assigner chose,
    // and isListed finds the item by that kind next time.
    record.setDefaultKind(kind);
    model.nodeChanged(node);
    return node;
}

} // namespace history

} // namespace zorvo
