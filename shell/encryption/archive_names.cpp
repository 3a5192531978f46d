/*
 * Maps a plain file name to its archive name and back by plain text replacement, without looking
 * at the disk.
 */
#include "shell/encryption/archive_names.h"

#include "shell/data/app_paths.h"

namespace zorvo {

QString encryptedArchiveName(const QString &plainFileName)
{
    QString name = fileNamePart(plainFileName);
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name + QStringLiteral(".7z");
}

QString plainNameOfArchive(const QString &archiveFileName)
{
    QString inner = fileNamePart(archiveFileName);
    // Three characters are the length of ".7z"; a name without that ending is used whole.
    if (isSevenZipArchive(inner))
        inner.chop(3);
    const qsizetype us = inner.lastIndexOf(QLatin1Char('_'));
    if (us < 0)
        return {};
    inner[us] = QLatin1Char('.');
    return inner;
}

bool isSevenZipArchive(const QString &path)
{
    return dottedSuffix(path).compare(QLatin1String(".7z"), Qt::CaseInsensitive) == 0;
}

} // namespace zorvo
