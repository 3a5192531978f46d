#pragma once

#include <QFileInfo>
#include <QString>

// A file name handed to an outside program in a form it cannot take for one
// of its options. A relative name that starts with "-" gets "./" in front,
// which names the same file from the same folder.
namespace zorvo {

inline QString pathArgument(const QString &path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

// The absolute form of a file name, for a program that runs in another
// folder than this one; it starts with "/" and so is never an option.
inline QString absolutePathArgument(const QString &path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

} // namespace zorvo
