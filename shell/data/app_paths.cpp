#include "shell/data/app_paths.h"

namespace zorvo {

namespace {
int lastDelimiter(const QString &path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

int extensionStart(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > lastDelimiter(path) ? dot : -1;
}
} // namespace

QString dottedSuffix(const QString &path)
{
    const int dot = extensionStart(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString fileNamePart(const QString &path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString folderPart(const QString &path)
{
    return path.left(lastDelimiter(path) + 1);
}

QString replaceSuffix(const QString &path, const QString &ext)
{
    const int dot = extensionStart(path);
    return (dot < 0 ? path : path.left(dot)) + ext;
}

QString withTrailingSeparator(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace zorvo
