/*
 * Rewrites the TG text of a tree's nodes in place, either by pairs of path beginnings read from an
 * ini file or by one source and destination. Nodes without data are passed over. The pairs are
 * read first and then handed to applyPathChanges().
 */
#include "shell/tree/path_changes.h"

#include <QFileInfo>

#include "platform/ini_file.h"
#include "shell/data/app_paths.h"
#include "shell/tree/tree_model.h"

namespace zorvo {

QString pathChangesFileName(const QString &programFilePath)
{
    return replaceSuffix(programFilePath, ".path_changes");
}

QVector<PathChange> readPathChanges(const QString &fileName)
{
    QVector<PathChange> out;
    if (!QFileInfo::exists(fileName))
        return out;
    IniFile ini(fileName);
    for (int n = 1;; ++n) {
        const QString key = "p" + QString::number(n);
        PathChange c{ini.readString("path_old", key, QString()), ini.readString("path_new", key, QString())};
        if (c.oldPath.isEmpty() || c.newPath.isEmpty())
            break;
        out.push_back(c);
    }
    return out;
}

int applyPathChanges(TreeData &tree, const QVector<PathChange> &changes)
{
    int changed = 0;
    if (changes.isEmpty())
        return 0;
    tree.forEach([&](TreeNode *n) {
        if (!n->hasData())
            return;
        TreeItemRecord &d = *n->data();
        // Pairs apply in order, each to the result of the one before: with c:\a to d:\b and then
        // d:\b to e:\c, C:\A\x ends as e:\c\x.
        for (const PathChange &c : changes) {
            // Only an old value written in lower case can match.
            if (d.TG.toLower().startsWith(c.oldPath)) {
                d.TG = c.newPath + d.TG.mid(c.oldPath.size());
                ++changed;
            }
        }
    });
    return changed;
}

int applyInstallationMove(TreeData &tree, const QString &source, const QString &dest)
{
    if (source.isEmpty())
        return 0;
    int changed = 0;
    tree.forEach([&](TreeNode *n) {
        if (!n->hasData())
            return;
        TreeItemRecord &d = *n->data();
        // A match anywhere counts, not just at the start: for source C:\Old and dest D:\New, "/r
        // c:\old\a" matches at 3 and becomes "/r D:\New\a".
        int at = d.TG.indexOf(source, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            d.TG.replace(at, source.size(), dest);
            ++changed;
        }
    });
    return changed;
}

} // namespace zorvo
