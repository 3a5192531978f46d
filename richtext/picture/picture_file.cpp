/*
 * Saves an edited image into its own file and keeps a copy of that file from before the first
 * save. makeBackupOnce has to run before write, because it copies whatever is on disk at that
 * moment. restoreBackup moves the copy back, which uses it up, so the next makeBackupOnce creates
 * a new one. Failures return false, with a message for the user in error.
 */
#include "richtext/picture/picture_file.h"

#include "richtext/picture/gif_encoder.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zorvo {

namespace PictureFile {

namespace {

QString lowerSuffix(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// Returns false in every case, so that a caller can report and leave in one statement; error may
// be null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString backupPath(const QString &picturePath)
{
    const QFileInfo info(picturePath);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return picturePath + QStringLiteral("_org");
    // Drops the suffix and its dot: "a/Photo.JPG" gives the base "a/Photo" and the backup
    // "a/Photo_org.jpg".
    const QString base = picturePath.left(picturePath.size() - suffix.size() - 1);
    return base + QStringLiteral("_org.") + suffix.toLower();
}

bool canWrite(const QString &picturePath)
{
    const QString s = lowerSuffix(picturePath);
    return s == QLatin1String("bmp") || s == QLatin1String("gif") || s == QLatin1String("jpg")
           || s == QLatin1String("jpeg") || s == QLatin1String("png");
}

bool write(const QImage &image, const QString &picturePath, QString *error)
{
    const QString suffix = lowerSuffix(picturePath);
    // Both checks come before the file is opened, so a save refused here does not touch it.
    if (!canWrite(picturePath))
        return fail(error, QStringLiteral("This kind of picture cannot be saved: %1").arg(picturePath));
    if (image.isNull())
        return fail(error, QStringLiteral("There is no picture to save."));

    AtomicFile file(picturePath);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("Cannot write %1: %2").arg(picturePath, file.errorString()));
    bool ok = false;
    if (suffix == QLatin1String("gif")) {
        QString why;
        // The GIF is encoded in memory first; an empty result means failure, and why then supplies
        // the reason for the message.
        const QByteArray bytes = encodeGif(image, &why);
        if (bytes.isEmpty()) {
            file.cancelWriting();
            return fail(error, QStringLiteral("Cannot write %1: %2").arg(picturePath, why));
        }
        ok = file.write(bytes) == bytes.size();
    } else {
        const QByteArray format = suffix == QLatin1String("jpeg") ? QByteArray("jpg") : suffix.toLatin1();
        QImageWriter writer(&file, format);
        QImage out = image;
        // PNG alone gets the image as it is; for the other formats it is turned into 32-bit RGB
        // without alpha.
        if (format != "png")
            out = image.convertToFormat(QImage::Format_RGB32);
        ok = writer.write(out);
        if (!ok) {
            // A refused write of the file itself says why in the system's words.
            const QString reason = file.errorNumber() != 0 ? file.errorString() : writer.errorString();
            file.cancelWriting();
            return fail(error, QStringLiteral("Cannot write %1: %2").arg(picturePath, reason));
        }
    }
    if (!ok || !file.commit())
        return fail(error, QStringLiteral("Cannot write %1: %2").arg(picturePath, file.errorString()));
    return true;
}

bool makeBackupOnce(const QString &picturePath, QString *error)
{
    const QString backup = backupPath(picturePath);
    // An existing backup is not overwritten: it holds the picture from before the first save,
    // while the file itself may already be edited.
    if (QFileInfo::exists(backup))
        return true;
    QFile source(picturePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Cannot read %1: %2").arg(picturePath, source.errorString()));
    AtomicFile target(backup);
    if (!target.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("Cannot write %1: %2").arg(backup, target.errorString()));
    // Bounded by the file itself; read in pieces so a large picture does not
    // need a second copy in memory.
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return fail(error, QStringLiteral("Cannot write %1: %2").arg(backup, target.errorString()));
        }
    }
    // read() returns an empty array at the end of the file and on an error alike, so the error
    // state decides whether the copy is complete.
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return fail(error, QStringLiteral("Cannot read %1: %2").arg(picturePath, source.errorString()));
    }
    if (!target.commit())
        return fail(error, QStringLiteral("Cannot write %1: %2").arg(backup, target.errorString()));
    return true;
}

bool restoreBackup(const QString &picturePath, QString *error)
{
    const QString backup = backupPath(picturePath);
    if (!QFileInfo::exists(backup))
        return fail(error, QStringLiteral("There is no original picture %1.").arg(backup));
    // rename() replaces the picture atomically.
    if (std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(picturePath).constData()) != 0)
        return fail(error, QStringLiteral("Cannot bring back %1: %2")
                               .arg(backup, QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

} // namespace PictureFile

} // namespace zorvo
