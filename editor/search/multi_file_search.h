#pragma once
// The search over many files behind "Find in File": which files a search
// covers (the project's files, the open files or the files of a folder),
// how a listed name becomes a path, and the hits of one file, one row per
// line that holds the text. No widgets: the results window shows what this
// finds.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

#include "editor/search/text_matcher.h"
#include "shell/data/item_kinds.h"

// Where a multi-file search looks; the values are the find dialog's "Where" items.
namespace zorvo {

enum class SearchWhere { Project = 0, OpenFiles = 1, Directory = 2 };

// Bounds of one search, so that a huge folder or file cannot take the
// program's memory or time without end.
struct MultiSearchLimits {
    int maxFiles = 100000;               // files listed by a folder walk
    int maxDepth = 64;                   // folder levels below the start folder
    qint64 maxFileBytes = 256ll << 20;   // bigger files are skipped
    int maxHits = 1000000;               // hit rows of the whole search
    int maxRowText = 1000;               // characters of a hit's line text kept
};

// The files of a folder search, as paths relative to `startFolder` with "/"
// between folders: the files whose names match `namePattern` (wildcards
// "*" and "?", any case; "*.*" matches every name), sorted by name, then
// with `subfolders` the same in every sub-folder whose name does not begin
// with "." (each folder visited once, also through symbolic links).
// `truncated` is set when a limit stopped the walk.
QStringList collectFiles(const QString &startFolder, const QString &namePattern, bool subfolders,
                         const MultiSearchLimits &limits = {}, bool *truncated = nullptr);

// How the names of one search's file list become paths and displayed names.
struct MultiSearchScope {
    SearchWhere where = SearchWhere::Project;
    ItemKind ownerKind = ItemKind::None; // item kind of the window that started the search
    QString startFolder;   // Directory: the mask's folder, ending in "/"
    QString mainPath;      // Project: the language's main and library folders,
    QString libPath;       // with or without their last "/" (JAL owners only)

    // The file a listed name stands for; "" when there is none.
    QString resolve(const QString &listed) const;
    // The name shown for a listed file in the hit rows.
    QString displayName(const QString &listed) const;
    // The file a hit row's name stands for, made absolute against the
    // program's folder.
    QString resolveDisplayed(const QString &displayed) const;
};

// The hits of every listed file: each name resolved by the scope (names
// with no file, and files that cannot be read or are too big, are skipped),
// its text searched as the editors read it (in its code page), one hit row
// per line with a hit.
struct MultiSearchResult {
    QStringList rows;          // hit rows, file by file in the listed order
    QStringList filesWithHits; // listed names of the files that have hits
    bool truncated = false;    // the hit limit stopped the search
};
MultiSearchResult searchListedFiles(const MultiSearchScope &scope, const QStringList &listed,
                                    const TextMatcher &matcher, const MultiSearchLimits &limits = {},
                                    const std::function<void(int done)> &progress = {});

// Splits a file mask ("folder/*.inc", "*.jal", "src/*.jal") into its
// absolute folder (ending in "/") and its name pattern. A relative mask lies
// in `baseFolder` (the folder of the document the search starts from; the
// home folder when there is none); a mask that names a folder searches
// every file in it.
void splitFileMask(const QString &mask, const QString &baseFolder, QString &folder, QString &pattern);

// A hit row: name TAB line "/" column TAB text.
QString hitRow(const QString &displayName, const LineHit &hit);
struct HitRowParts {
    QString file;
    int line = 1;    // 1 when the row holds no number
    QString text;    // from the second TAB on, at most 200 characters, trimmed
};
HitRowParts parseHitRow(const QString &row);
// The file name of a row (the text before the first TAB).
QString hitRowFile(const QString &row);
// A row shows unless it is a comment: with `comments` every row shows,
// otherwise rows whose text is empty or begins with "-" or ";" are hidden.
bool hitRowShown(const QString &row, bool comments);

} // namespace zorvo
