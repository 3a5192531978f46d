/*
 * Processes a site in two phases. verifyFolder() resets the run's state and starts walk(), which
 * takes the files of a folder first and then, for scope 2, its subfolders; verifyFile() renames or
 * deletes a file and sends pages through the rewriters. After the walk, checkPages() reads the
 * pages noted in m_pagesToCheck again from disk and looks up their links. A page that cannot be
 * read or written sets m_error and ends the run with false, while a refused rename or deletion
 * only adds a note to the report line.
 */
#include "richtext/website/site_verifier.h"

#include "platform/text_codec.h"
#include "platform/text_document.h"
#include "richtext/html/html_entities.h"
#include "richtext/website/html_link_scanner.h"
#include "shell/data/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace zorvo {

namespace {

bool isOneOf(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

bool hasUpperAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            return true;
    return false;
}

// Characters that would end the path are encoded, so a '#' or '?' in a file name is not taken for
// the start of a fragment or query: a#b.html becomes a%23b.html. A colon becomes %3A, which keeps
// checkLinks() from reading the link as absolute.
QString encodeLinkPath(const QString &relative)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(relative, QByteArrayLiteral("/!$'()*+,;=@~")));
}

// "&amp;", "&#38;", "&#x26;" and the named entities of HTML 4.
QString decodeEntities(const QString &value)
{
    if (!value.contains(QLatin1Char('&')))
        return value;
    QString out;
    qsizetype i = 0;
    while (i < value.size()) {
        const QChar c = value.at(i);
        const qsizetype semi = c == QLatin1Char('&') ? value.indexOf(QLatin1Char(';'), i + 1) : -1;
        if (semi > i + 1 && semi - i <= 12) {
            const QString name = value.mid(i + 1, semi - i - 1);
            char32_t code = 0;
            bool ok = false;
            if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
                code = name.mid(2).toUInt(&ok, 16);
            else if (name.startsWith(QLatin1Char('#')))
                code = name.mid(1).toUInt(&ok, 10);
            else
                ok = (code = htmlNamedEntity(name)) != 0;
            if (ok && code > 0 && code <= 0x10FFFF) {
                out += QString::fromUcs4(&code, 1);
                // Decoded text is not looked at again: "&amp;lt;" gives "&lt;" and no further
                // step.
                i = semi + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

bool renameNoReplace(const QString &from, const QString &to)
{
    // exists() follows links and is false for a link whose target is gone, so isSymLink() is asked
    // as well.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return false;
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    // The kernel tests and renames in one step, so a file created since the check above is not
    // overwritten.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system without the no-replace flag: the check above has to do.
    if (errno == EINVAL || errno == ENOSYS)
        return ::rename(a.constData(), b.constData()) == 0;
    return false;
}

QString linkValueToPath(const QString &value)
{
    // The order matters: an entity may stand for the '?', while a %3F belongs to the file name and
    // must not be cut off. So a%20b.html?x=1&amp;y=2 loses everything from the '?' and becomes "a
    // b.html".
    QString v = decodeEntities(value);
    const qsizetype query = v.indexOf(QLatin1Char('?'));
    if (query >= 0)
        v.truncate(query);
    return QUrl::fromPercentEncoding(v.toUtf8());
}

void SiteVerifier::setCurrentFile(const QString &path)
{
    m_currentFile = path;
    // The header waits for the first fileLine(), so a file with nothing to tell leaves no header.
    m_headerWritten = false;
}

void SiteVerifier::reportLine(const QString &text)
{
    if (report)
        report(text);
}

void SiteVerifier::fileLine(const QString &text)
{
    if (!m_headerWritten) {
        reportLine(QString());
        reportLine(QStringLiteral("== ") + m_currentFile);
        m_headerWritten = true;
    }
    reportLine(text);
}

void SiteVerifier::brokenLine(const QString &page, const QString &text)
{
    if (!broken)
        return;
    // Relies on the lines of one page coming in a row, as checkLinks() sends them, to give the
    // page a single header.
    if (page != m_brokenPage) {
        broken(QString());
        broken(QStringLiteral("== ") + page);
        m_brokenPage = page;
    }
    broken(text);
}

bool SiteVerifier::verifyFolder(const QString &folder)
{
    m_error.clear();
    m_files = 0;
    m_stopped = false;
    m_brokenPage.clear();
    const QFileInfo fi(folder);
    if (!fi.isDir()) {
        reportLine(QStringLiteral("Folder not found: ") + folder);
        return true;
    }
    // A run that ended in an error leaves its pages in the list.
    m_pagesToCheck.clear();
    // walk() joins folder and name without a separator, so the path needs its trailing one.
    if (!walk(withTrailingSeparator(fi.absoluteFilePath()), 0))
        return false;
    return checkPages();
}

// The links are checked once every file has its final name, so that a link
// to a page renamed later in the walk is not taken for broken.
bool SiteVerifier::checkPages()
{
    for (const QString &path : std::as_const(m_pagesToCheck)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("Couldn't read ") + path + QStringLiteral(": ") + file.errorString();
            return false;
        }
        checkLinks(decodeText(file.read(MaxPageBytes)), path);
        if (progress)
            progress();
    }
    m_pagesToCheck.clear();
    return true;
}

bool SiteVerifier::walk(const QString &folder, int depth)
{
    const QDir dir(folder);
    // The list is taken before the first rename, so a file given a new name is not met a second
    // time.
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &f : files) {
        if (m_stopped)
            return true;
        // m_files counts over all folders. File 100001 sets m_stopped, which ends the walk at
        // every level without an error, and the pages gathered so far are still checked.
        if (++m_files > MaxFiles) {
            reportLine(QStringLiteral("== stopped after %1 files ==").arg(MaxFiles));
            m_stopped = true;
            return true;
        }
        if (!verifyFile(folder, f.fileName()))
            return false;
        if (progress)
            progress();
    }
    // The start folder has depth 0, so files down to depth 64 are handled and nothing below.
    if (m_options.scope != 2 || depth >= MaxDepth)
        return true;
    const QFileInfoList dirs = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &d : dirs) {
        if (m_stopped)
            return true;
        // A link to a folder could lead back up the tree: never followed.
        if (d.isSymLink())
            continue;
        QString name = d.fileName();
        // A folder is renamed before the walk enters it, because verifyFile() stores full paths
        // that a later rename would break. name changes only when the rename worked, so the walk
        // continues in the folder that is on disk.
        if (m_options.lowercase && hasUpperAscii(name)) {
            const QString lower = name.toLower();
            QString line = QStringLiteral("== renaming DIR == ") + folder + name;
            if (QFileInfo::exists(folder + lower) || QFileInfo(folder + lower).isSymLink())
                line += QStringLiteral(" ----  NOT renamed: ") + lower + QStringLiteral(" exists  ----");
            else if (!m_options.reportOnly) {
                if (renameNoReplace(folder + name, folder + lower))
                    name = lower;
                else
                    line += QStringLiteral(" ----  FAILED  ----");
            }
            reportLine(line);
        }
        if (!walk(folder + name + QLatin1Char('/'), depth + 1))
            return false;
    }
    return true;
}

bool SiteVerifier::verifyFile(const QString &folder, const QString &name)
{
    QString newName = name;
    // With both options on, Index.HTM turns into Index.html here and into index.html in the next
    // step.
    if (m_options.htmToHtml && dottedSuffix(newName).compare(QLatin1String(".htm"), Qt::CaseInsensitive) == 0)
        newName = newName.left(newName.size() - 4) + QStringLiteral(".html");
    if (m_options.lowercase)
        newName = newName.toLower();
    setCurrentFile(folder + newName);

    // diskPath follows a rename only when it succeeded; deleting, reading and writing below use
    // it, not the name merely wished for.
    QString diskPath = folder + name;
    if (newName != name) {
        QString line = QStringLiteral("Renaming file : ") + name;
        const QString target = folder + newName;
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            line += QStringLiteral(" ----  NOT renamed: ") + newName + QStringLiteral(" exists  ----");
        } else if (!m_options.reportOnly) {
            if (renameNoReplace(diskPath, target))
                diskPath = target;
            else
                line += QStringLiteral(" ----  FAILED  ----");
        }
        fileLine(line);
    }

    const QFileInfo info(diskPath);
    if (m_options.deleteEmptyFiles && info.isFile() && !info.isSymLink() && info.size() == 0) {
        QString line = QStringLiteral("Zero Size : ") + diskPath;
        bool deleted = false;
        if (!m_options.reportOnly) {
            line += QStringLiteral(" ... deleted");
            deleted = QFile::remove(diskPath);
            if (!deleted)
                line += QStringLiteral(" ----  FAILED  ----");
        }
        reportLine(line);
        // In a report-only run or after a failed deletion the empty file still goes on to the page
        // steps.
        if (deleted)
            return true;
    }

    // The listing also holds sockets, pipes and broken links, which isFile() keeps away from the
    // read below. The name test accepts ".htm" anywhere, so .html pages pass too.
    if (!newName.toLower().contains(QLatin1String(".htm")) || !info.isFile())
        return true;
    if (info.size() > MaxPageBytes) {
        reportLine(QStringLiteral("Too big to check : ") + diskPath);
        return true;
    }
    QString page;
    TextFileFormat format;
    QString readError;
    if (!readDocumentString(diskPath, page, format, &readError)) {
        m_error = QStringLiteral("Couldn't read ") + diskPath + QStringLiteral(": ") + readError;
        return false;
    }
    const QString pageFolder = folderPart(diskPath);
    bool changed = false;
    // Each rewriter scans the page as the one before left it, so a link Page.HTM becomes Page.html
    // and then page.html. The absolute rewrite lowers its own result, since the lower-case pass
    // leaves "file:" values alone. The |= runs the chosen passes even after one has returned true.
    if (m_options.htmToHtml)
        changed |= rewriteHtmToHtml(page);
    if (m_options.lowercase)
        changed |= rewriteLowerCase(page);
    if (m_options.absoluteToRelative)
        changed |= rewriteAbsoluteToRelative(page, pageFolder);
    if (changed && !m_options.reportOnly) {
        QString errorText;
        if (!writeDocumentString(diskPath, page, format, &errorText)) {
            m_error = QStringLiteral("Couldn't write ") + diskPath + QStringLiteral(": ") + errorText;
            return false;
        }
        reportLine(QStringLiteral("MODIFIED: ") + diskPath);
    }
    // What is checked is what stands on disk: with "Report Only" the page
    // as it was, not the rewrites that were only reported.
    if (m_options.reportBrokenLocal)
        m_pagesToCheck.append(diskPath);
    return true;
}

bool SiteVerifier::rewriteHtmToHtml(QString &page)
{
    QList<HtmlLinkScanner::Edit> edits;
    bool changed = false;
    for (const ScannedAttribute &a : HtmlLinkScanner::attributes(page)) {
        if (a.name != QLatin1String("href"))
            continue;
        // An upper-case HREF is lowered too, but this does not set changed: such an edit reaches
        // the disk only together with a changed value.
        if (page.mid(a.namePos, a.nameLength) != a.name)
            edits.append({a.namePos, a.nameLength, a.name});
        const QString value = a.value(page);
        if (!a.hasValue() || value.contains(QLatin1String("http"), Qt::CaseInsensitive))
            continue;
        // The fragment is set aside for the suffix test and put back afterwards: Page.HTM#Top
        // becomes Page.html#Top.
        const qsizetype hash = value.indexOf(QLatin1Char('#'));
        const QString file = hash < 0 ? value : value.left(hash);
        if (dottedSuffix(file).compare(QLatin1String(".htm"), Qt::CaseInsensitive) != 0)
            continue;
        fileLine(QStringLiteral("HTM link: ") + value);
        edits.append({a.valuePos, a.valueLength,
                      file.left(file.size() - 4) + QStringLiteral(".html") + (hash < 0 ? QString() : value.mid(hash))});
        changed = true;
    }
    HtmlLinkScanner::applyEdits(page, edits);
    return changed;
}

bool SiteVerifier::rewriteLowerCase(QString &page)
{
    QList<HtmlLinkScanner::Edit> edits;
    bool changed = false;
    for (const ScannedAttribute &a : HtmlLinkScanner::attributes(page)) {
        // A link's fragment and target must match a name in the same case, so name and target are
        // lowered along with href and src.
        if (!isOneOf(a.name, {"href", "src", "name", "target"}))
            continue;
        if (page.mid(a.namePos, a.nameLength) != a.name)
            edits.append({a.namePos, a.nameLength, a.name});
        const QString value = a.value(page);
        // Absolute "file:" links name folders above the site, which keep
        // their case; the absolute-to-relative rewrite lowers what is left.
        if (!a.hasValue() || value.contains(QLatin1String("http"), Qt::CaseInsensitive)
            || value.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            continue;
        const QString lower = value.toLower();
        if (lower == value)
            continue;
        fileLine(QStringLiteral("UpperCase-") + a.name + QStringLiteral(": ") + value);
        edits.append({a.valuePos, a.valueLength, lower});
        changed = true;
    }
    HtmlLinkScanner::applyEdits(page, edits);
    return changed;
}

bool SiteVerifier::rewriteAbsoluteToRelative(QString &page, const QString &pageFolder)
{
    static const QLatin1String prefix("file:///");
    QList<HtmlLinkScanner::Edit> edits;
    bool changed = false;
    for (const ScannedAttribute &a : HtmlLinkScanner::attributes(page)) {
        if (!a.hasValue())
            continue;
        const QString value = a.value(page);
        if (!value.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // The prefix takes the path's leading slash with it; it is put back below for paths of
        // this machine.
        const QString rest = value.mid(prefix.size());
        const qsizetype hash = rest.indexOf(QLatin1Char('#'));
        const QString file = hash < 0 ? rest : rest.left(hash);
        // The report names the path the link points at: "/tmp/..." here,
        // "c:/..." for a Windows drive.
        const bool windowsDrive = file.size() >= 2 && file.at(1) == QLatin1Char(':');
        fileLine(QStringLiteral("ABS link: ") + (windowsDrive ? QString() : QStringLiteral("/")) + rest);
        // A Windows drive names nothing on this machine.
        if (windowsDrive) {
            if (!value.startsWith(prefix))
                edits.append({a.valuePos, prefix.size(), prefix});
            continue;
        }
        const QString path = QStringLiteral("/") + QUrl::fromPercentEncoding(file.toUtf8());
        // For a page in /site/pages/, the rest site/img/A%20b.png#x gives the path "/site/img/A
        // b.png", relative "../img/A b.png", and the link ../img/A%20b.png#x. The path was decoded
        // first because relativeFilePath() works on file names, not on URLs.
        QString link = encodeLinkPath(QDir(pageFolder).relativeFilePath(path)) + (hash < 0 ? QString() : rest.mid(hash));
        if (m_options.lowercase)
            link = link.toLower();
        edits.append({a.valuePos, a.valueLength, link});
        changed = true;
    }
    HtmlLinkScanner::applyEdits(page, edits);
    return changed;
}

void SiteVerifier::checkLinks(const QString &page, const QString &pagePath)
{
    const QString pageFolder = folderPart(pagePath);
    for (const ScannedAttribute &a : HtmlLinkScanner::attributes(page)) {
        if (!a.hasValue() || !isOneOf(a.name, {"href", "src"}))
            continue;
        const QString value = a.value(page);
        const QString lower = value.toLower();
        if (lower.contains(QLatin1String("http")) || lower.contains(QLatin1String("ftp:"))
            || lower.contains(QLatin1String("mailto:")))
            continue;
        // What still has a colon, such as a Windows drive link the rewrite left in place, is
        // listed as absolute without a look at the disk.
        if (value.contains(QLatin1Char(':'))) {
            brokenLine(pagePath, QStringLiteral("ABS: ") + value);
            continue;
        }
        const QString part = value.section(QLatin1Char('#'), 0, 0);
        if (part.isEmpty())
            continue;
        const QString path = linkValueToPath(part);
        if (path.isEmpty())
            continue;
        // Relative links count from the page's own folder, not from the site's start folder.
        const QString full = QDir(pageFolder).filePath(path);
        if (!QFileInfo::exists(full))
            brokenLine(pagePath, QStringLiteral("NOT: ") + part);
    }
}

} // namespace zorvo
