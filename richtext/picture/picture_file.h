#pragma once
// Writing an annotated picture back into its own file, in the file's own
// format, and the "_org" copy of the unedited file beside it.
#include <QImage>
#include <QString>

namespace zorvo {

namespace PictureFile {

// "<path without extension>_org<extension in lower case>".
QString backupPath(const QString &picturePath);

// True for the kinds that can be written: ".bmp", ".gif", ".jpg", ".jpeg",
// ".png" (extension compared in lower case).
bool canWrite(const QString &picturePath);

// Writes the picture by the file's extension through a temporary file and a
// rename: the old file stays whole when anything fails.
bool write(const QImage &image, const QString &picturePath, QString *error);

// Copies the picture to its backup unless the backup already exists.
bool makeBackupOnce(const QString &picturePath, QString *error);

// Moves the backup over the picture in one rename, so a failure leaves the
// picture as it was.
bool restoreBackup(const QString &picturePath, QString *error);

} // namespace PictureFile

} // namespace zorvo
