/*
 * Finds the files of a search and turns their matching lines into hit rows. For a folder search
 * splitFileMask() yields the folder and pattern, collectFiles() lists relative names, and
 * searchListedFiles() resolves each name through the scope, decodes the file and runs the matcher.
 * A hit row is one string with TAB between its parts: hitRow() writes this form and the row
 * functions at the end take it apart, so they must change together.
 */
#include "editor/search/multi_file_search.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <functional>

#include "platform/small_helpers.h"
#include "platform/text_document.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

// Translates the wildcards into an anchored expression: "lcd?.jal" becomes "\Alcd.\.jal\z". The
// text between wildcards is escaped piece by piece, so a dot or plus sign in a name stands for
// itself, and the anchors demand that the whole name matches.
QRegularExpression namePatternExpression(const QString &pattern)
{
    // "*.*" is every name, also one without a dot.
    const QString p = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    QString rx = QStringLiteral("\\A");
    QString literal;
    for (const QChar c : p) {
        if (c != QLatin1Char('*') && c != QLatin1Char('?')) {
            literal += c;
            continue;
        }
        rx += QRegularExpression::escape(literal);
        literal.clear();
        rx += c == QLatin1Char('*') ? QStringLiteral(".*") : QStringLiteral(".");
    }
    // The characters after the last wildcard are still waiting in literal; without this "*.jal"
    // would match every name.
    rx += QRegularExpression::escape(literal);
    rx += QStringLiteral("\\z");
    return QRegularExpression(rx, QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::DotMatchesEverythingOption);
}

// Hidden files take part in the search, folders do not. A folder that does not exist gives an
// empty list.
QStringList matchingFiles(const QDir &dir, const QRegularExpression &pattern)
{
    QStringList names;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (pattern.match(name).hasMatch())
            names << name;
    return names;
}

} // namespace

QStringList collectFiles(const QString &startFolder, const QString &namePattern, bool subfolders,
                         const MultiSearchLimits &limits, bool *truncated)
{
    if (truncated)
        *truncated = false;
    QStringList result;
    const QRegularExpression pattern = namePatternExpression(namePattern);
    if (!pattern.isValid())
        return result;
    if (!subfolders) {
        result = matchingFiles(QDir(startFolder), pattern);
        // With a limit of 100, a folder of exactly 100 matches is complete; the 101st is what cuts
        // the list and sets the flag.
        if (result.size() > limits.maxFiles) {
            result = result.mid(0, limits.maxFiles);
            if (truncated)
                *truncated = true;
        }
        return result;
    }
    // A symbolic link may lead back to a folder already walked: every folder
    // is visited once, by its canonical path.
    QSet<QString> visited;
    // A std::function, because the lambda has to call itself. It carries two paths: folder is the
    // one to open, prefix the one to report. From "/prj/" the sub-folder "inc" is walked as
    // "/prj/inc" with prefix "inc/", so its file is listed as "inc/a.jal".
    std::function<void(const QString &, const QString &, int)> walk = [&](const QString &folder,
                                                                          const QString &prefix, int depth) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // The canonical path is empty when the folder does not exist, as with a link whose target
        // is gone.
        if (canonical.isEmpty() || visited.contains(canonical))
            return;
        visited.insert(canonical);
        const QDir dir(folder);
        for (const QString &name : matchingFiles(dir, pattern)) {
            // Tested before adding, so filling the list to the limit does not count as cutting it;
            // a further match in this folder does.
            if (result.size() >= limits.maxFiles) {
                if (truncated)
                    *truncated = true;
                return;
            }
            result << prefix + name;
        }
        // The files of this folder are already listed by now. The start folder has depth 0, so a
        // maxDepth of 1 covers it and its direct sub-folders.
        if (depth >= limits.maxDepth) {
            if (truncated && !dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
                *truncated = true;
            return;
        }
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
            if (sub.startsWith(QLatin1Char('.')))
                continue;
            walk(dir.filePath(sub), prefix + sub + QLatin1Char('/'), depth + 1);
            if (result.size() >= limits.maxFiles)
                return;
        }
    };
    walk(startFolder, QString(), 0);
    return result;
}

void splitFileMask(const QString &mask, const QString &baseFolder, QString &folder, QString &pattern)
{
    QString path = mask.trimmed();
    const QString base = baseFolder.isEmpty() ? QDir::homePath() : baseFolder;
    if (path.isEmpty())
        path = QStringLiteral("*");
    if (QDir::isRelativePath(path))
        path = QDir(base).absoluteFilePath(path);
    // A folder typed without a name pattern is searched as a whole.
    if (!path.endsWith(QLatin1Char('/')) && !path.contains(QLatin1Char('*')) && !path.contains(QLatin1Char('?'))
        && QFileInfo(path).isDir())
        path += QLatin1Char('/');
    // The path is absolute by now, so a slash is found. Only the part up to it is cleaned; the
    // pattern stays as typed.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    folder = addTrailingSeparator(QDir::cleanPath(path.left(slash + 1)));
    pattern = path.mid(slash + 1);
    if (pattern.isEmpty())
        pattern = QStringLiteral("*");
}

// ---------------------------------------------------------------------------

QString MultiSearchScope::resolve(const QString &listed) const
{
    // Stays empty when no case finds a candidate.
    QString path;
    switch (where) {
    case SearchWhere::Project:
        // The main folder is asked first, so its file wins over one of the same name in the
        // library folder.
        if (isJalKind(ownerKind)) {
            if (const QString inMain = pathInFolder(mainPath, listed); QFileInfo(inMain).isFile())
                path = inMain;
            else if (const QString inLib = pathInFolder(libPath, listed); QFileInfo(inLib).isFile())
                path = inLib;
        } else {
            path = expandExeRelativePath(listed);
        }
        break;
    case SearchWhere::OpenFiles:
        path = expandExeRelativePath(listed);
        break;
    case SearchWhere::Directory:
        path = pathInFolder(startFolder, listed);
        break;
    }
    // Applies to all three cases: a path is returned only if it names an existing file, so a
    // folder never passes.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    return path;
}

// For a project "lib/lcd.jal" is shown as "lcd.jal"; the other searches show the name as listed,
// since its folder tells files apart.
QString MultiSearchScope::displayName(const QString &listed) const
{
    if (where == SearchWhere::Project)
        return QFileInfo(listed).fileName();
    return listed;
}

QString MultiSearchScope::resolveDisplayed(const QString &displayed) const
{
    const QString path = resolve(displayed);
    if (path.isEmpty())
        return {};
    // An absolute path passes absoluteFilePath() unchanged; a relative one is taken from the
    // program's folder, not from the current directory.
    return QDir::cleanPath(QDir(exeDir).absoluteFilePath(path));
}

MultiSearchResult searchListedFiles(const MultiSearchScope &scope, const QStringList &listed,
                                    const TextMatcher &matcher, const MultiSearchLimits &limits,
                                    const std::function<void(int)> &progress)
{
    MultiSearchResult result;
    int done = 0;
    for (const QString &name : listed) {
        // Reports how many names were dealt with before this one, starting at 0. Skipped files
        // count too, because the counter moves before any continue.
        if (progress)
            progress(done);
        ++done;
        // A TAB in a name would make its hit rows name another file.
        const QString shown = scope.displayName(name);
        if (shown.contains(QLatin1Char('\t')))
            continue;
        const QString path = scope.resolve(name);
        if (path.isEmpty())
            continue;
        QFile file(path);
        // The size is tested first, so a file over the limit is not even opened.
        if (file.size() > limits.maxFileBytes || !file.open(QIODevice::ReadOnly))
            continue;
        // Read in the file's size (plus one byte to see it grow): a buffer
        // of the size limit for every small file would cost more than the search.
        const QByteArray bytes = file.read(qMin(file.size(), limits.maxFileBytes) + 1);
        // With a limit of 100 bytes at most 101 are requested; getting all 101 proves that the
        // file has passed the limit.
        if (bytes.size() > limits.maxFileBytes)
            continue; // grew while being read
        // Searched in the text the editors show, whatever its code page:
        // the hit rows hold the letters the file has.
        QByteArray text;
        TextFileFormat format;
        decodeDocumentBytes(bytes, text, format);
        // The limit covers the whole search, not one file: with maxHits 1000 and 990 rows so far,
        // 10 remain for this file.
        const int room = limits.maxHits - int(result.rows.size());
        const QList<LineHit> hits = matcher.searchBytes(text, room, limits.maxRowText);
        if (hits.isEmpty())
            continue;
        // Holds the listed name while the rows hold the shown one; the results window keeps both
        // for each file to match them up.
        result.filesWithHits << name;
        for (const LineHit &h : hits)
            result.rows << hitRow(shown, h);
        if (result.rows.size() >= limits.maxHits) {
            result.truncated = true;
            break;
        }
    }
    return result;
}

// Gives rows such as "lcd.jal", TAB, "12/5", TAB and the line. TABs inside the line's text do no
// harm, since readers split at the first two only.
QString hitRow(const QString &displayName, const LineHit &hit)
{
    return displayName + QLatin1Char('\t') + QString::number(hit.line) + QLatin1Char('/')
           + QString::number(hit.column) + QLatin1Char('\t') + hit.text;
}

QString hitRowFile(const QString &row)
{
    const qsizetype tab = row.indexOf(QLatin1Char('\t'));
    return tab < 0 ? row : row.left(tab);
}

HitRowParts parseHitRow(const QString &row)
{
    HitRowParts parts;
    const qsizetype tab1 = row.indexOf(QLatin1Char('\t'));
    parts.file = tab1 < 0 ? row : row.left(tab1);
    if (tab1 < 0)
        return parts;
    const qsizetype tab2 = row.indexOf(QLatin1Char('\t'), tab1 + 1);
    // Without a second TAB the length -1 takes everything to the end of the row.
    const QString position = row.mid(tab1 + 1, tab2 < 0 ? -1 : tab2 - tab1 - 1);
    const qsizetype slash = position.indexOf(QLatin1Char('/'));
    bool ok = false;
    const int line = position.left(slash < 0 ? position.size() : slash).toInt(&ok);
    parts.line = ok ? line : 1;
    if (tab2 >= 0)
        parts.text = trimControlAndBlanks(QStringView(row).mid(tab2 + 1, 200));
    return parts;
}

bool hitRowShown(const QString &row, bool comments)
{
    if (comments)
        return true;
    const qsizetype tab1 = row.indexOf(QLatin1Char('\t'));
    const qsizetype tab2 = tab1 < 0 ? -1 : row.indexOf(QLatin1Char('\t'), tab1 + 1);
    // Trimmed before the test, so an indented comment such as "   -- init" is recognized too. A
    // row without a second TAB counts as empty and is hidden.
    const QString text = tab2 < 0 ? QString() : trimControlAndBlanks(QStringView(row).mid(tab2 + 1));
    return !text.isEmpty() && !text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char(';'));
}

} // namespace zorvo
