/*
 * Saves an object so that a failure at any step leaves the file on disk as it was. The new content
 * goes through a buffered chain into a QSaveFile, the old content is then copied to the backup,
 * and the commit at the end puts the new file in place.
 */
#include "diagram/editor/document_file.h"

#include "diagram/common/utilities.h"
#include "diagram/streams/buffered_stream.h"
#include "diagram/streams/qt_stream_adapters.h"
#include "diagram/streams/stream_class.h"
#include "diagram/streams/stream_errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace diagram {

QString backupFileName(const QString &fileName) { return removeExtension(fileName) + QStringLiteral(".bak"); }

namespace {

// The arg() call with three strings replaces the places in one pass, so a file name that holds
// "%1" stays as it is.
[[noreturn]] void fail(const QString &what, const QString &name, const QString &why)
{
    throw EInOutError(QStringLiteral("%1 \"%2\" - %3").arg(what, name, why));
}

} // namespace

void saveWithBackup(StreamClass &object, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Error opening"), fileName, file.errorString());
    auto *chain = new BufferedStream(0, DefaultBufferSize, new DeviceFilterStream(&file));
    try {
        object.SaveToStream(*chain);
    } catch (...) {
        // FreeAll writes too and may throw again; that second exception is dropped so that the
        // first reaches the caller.
        try {
            chain->FreeAll();
        } catch (...) {
        }
        file.cancelWriting();
        throw;
    }
    // This must come before the commit, or the tail still in the buffer would be missing from the
    // file.
    try {
        chain->FreeAll(); // writes the buffer's rest
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // A first save has no old content and makes no backup.
    if (QFileInfo::exists(fileName)) {
        // The old content becomes the backup, itself replaced only once it
        // is complete.
        QFile old(fileName);
        if (!old.open(QIODevice::ReadOnly)) {
            file.cancelWriting();
            fail(QStringLiteral("Error reading"), fileName, old.errorString());
        }
        const QString bakName = backupFileName(fileName);
        QSaveFile bak(bakName);
        const QByteArray bytes = old.readAll();
        // If the backup can't be completed the save is given up as well, with the old file still
        // in place.
        if (!bak.open(QIODevice::WriteOnly) || bak.write(bytes) != bytes.size() || !bak.commit()) {
            file.cancelWriting();
            fail(QStringLiteral("Error writing"), bakName, bak.errorString());
        }
    }
    if (!file.commit())
        fail(QStringLiteral("Error writing"), fileName, file.errorString());
}

} // namespace diagram
