#include "shell/encryption/archive_names.h"

#include "shell/data/app_paths.h"

QString encryptedArchiveName(const QString &plainFileName)
{
    QString name = ExtractFileName(plainFileName);
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name + QStringLiteral(".7z");
}

QString plainNameOfArchive(const QString &archiveFileName)
{
    QString inner = ExtractFileName(archiveFileName);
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
    return ExtractFileExt(path).compare(QLatin1String(".7z"), Qt::CaseInsensitive) == 0;
}
