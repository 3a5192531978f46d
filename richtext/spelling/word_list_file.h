#pragma once
// Word lists on disk (the personal dictionary, the ignore list): one word a
// line, read with a size bound, written whole through a temporary file so
// that a list is never left half-written.
#include <QString>
#include <QStringList>

// Files larger than this are refused rather than read.
namespace zorvo {

constexpr qint64 MaxWordListBytes = 32 * 1024 * 1024;

// The lines of `file` (line ends "\r\n", "\n" or "\r") in `charset` ("UTF-8"
// when empty). A missing file reads as empty and succeeds.
bool readWordListFile(const QString &file, QStringList &lines, QString *error = nullptr,
                      const QString &charset = QString());
// Writes `lines`, each ended by "\n".
bool writeWordListFile(const QString &file, const QStringList &lines, QString *error = nullptr,
                       const QString &charset = QString());

} // namespace zorvo
