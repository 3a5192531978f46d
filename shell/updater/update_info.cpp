/*
 * Reads an update description from an ini file and checks the strings it lists. read fills an
 * UpdateInfo from the sections program, version and downloads, and offered narrows its entries to
 * those above the installed update. The two free functions judge a source address and a
 * destination path by their text alone.
 */
#include "shell/updater/update_info.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "platform/ini_file.h"

namespace zorvo {

UpdateInfo UpdateInfo::read(const QString &infoFile)
{
    UpdateInfo info;
    IniFile ini(infoFile);
    const QString program = QStringLiteral("program");
    info.installedUpdate = ini.readInteger(program, QStringLiteral("update"), 0);
    info.program = ini.readString(program, QStringLiteral("program"), QString());
    // The keys count from 1, so a count of 2 reads paramstr_1 and paramstr_2. A negative count
    // reads none, and a huge one stops at MaxEntries.
    const int paramCount = qBound(0, ini.readInteger(program, QStringLiteral("paramcount"), 0), MaxEntries);
    for (int i = 1; i <= paramCount; ++i)
        info.parameters << ini.readString(program, QStringLiteral("paramstr_") + QString::number(i), QString());
    info.newestUpdate = ini.readInteger(QStringLiteral("version"), QStringLiteral("update"), 0);
    const QString downloads = QStringLiteral("downloads");
    info.memoAddress = ini.readString(downloads, QStringLiteral("memo"), QString());
    const int n = qBound(0, ini.readInteger(downloads, QStringLiteral("n"), 0), MaxEntries);
    for (int i = 1; i <= n; ++i) {
        const QString k = QString::number(i);
        UpdateEntry e;
        e.update = ini.readInteger(downloads, QStringLiteral("update_") + k, 0);
        e.name = ini.readString(downloads, QStringLiteral("name_") + k, QString());
        e.checked = ini.readBool(downloads, QStringLiteral("checked_") + k, true);
        e.sizeKB = ini.readInteger(downloads, QStringLiteral("size_") + k, 100);
        e.source = ini.readString(downloads, QStringLiteral("download_") + k, QString());
        e.destination = ini.readString(downloads, QStringLiteral("fileto_") + k, QString());
        info.entries.push_back(e);
    }
    return info;
}

std::vector<UpdateEntry> UpdateInfo::offered() const
{
    std::vector<UpdateEntry> out;
    for (const UpdateEntry &e : entries)
        if (e.update > installedUpdate)
            out.push_back(e);
    return out;
}

bool isWebUpdateSource(const QString &source)
{
    const QUrl url(source.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

QString updateDestinationPath(const QString &targetFolder, const QString &destination)
{
    QString rel = destination;
    // Comes first so that the split below sees both separators; otherwise "..\x" would count as
    // one harmless-looking part.
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The colon test catches drive-relative paths such as "c:a.txt", which isAbsolutePath does not
    // report.
    if (rel.isEmpty() || QDir::isAbsolutePath(rel) || (rel.size() > 1 && rel[1] == QLatin1Char(':')))
        return {};
    for (const QString &part : rel.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return {};
    const QString base = QDir::cleanPath(QFileInfo(targetFolder).absoluteFilePath());
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + rel);
    // The slash after base matters: without it a sibling "app2" would pass as lying inside "app".
    // A destination of "." cleans to base itself and is refused too.
    if (!full.startsWith(base + QLatin1Char('/')))
        return {};
    return full;
}

} // namespace zorvo
