#pragma once
// Target rewriting when a tree is loaded: the one-time move of a first
// installation, and the program's path-changes file, which maps old path
// beginnings (section "path_old") to new ones (section "path_new").
#include <QString>
#include <QVector>

namespace zorvo {

class TreeData;

struct PathChange {
    QString oldPath;  // matched against the lower-cased target
    QString newPath;
};

// The program file's path with its extension replaced by ".path_changes".
QString pathChangesFileName(const QString &programFilePath);

// Pairs p1, p2, ... until the first number for which either side is empty.
// A missing file gives no pairs.
QVector<PathChange> readPathChanges(const QString &fileName);

// Every target whose lower-cased text begins with a pair's old value gets that
// beginning replaced by the new value. Returns the number of targets changed.
int applyPathChanges(TreeData &tree, const QVector<PathChange> &changes);

// Replaces the first occurrence of `source` (ignoring case) in every target.
// An empty source changes nothing.
int applyInstallationMove(TreeData &tree, const QString &source, const QString &dest);

} // namespace zorvo
