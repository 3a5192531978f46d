#include "diagram/editor/save_with_backup.h"

#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/qt_stream_adapters.h"
#include "codecs/streams/stream_class.h"
#include "platform/atomic_file.h"

namespace zorvo {

namespace diagram {

namespace {

[[noreturn]] void failDocumentWrite(const QString &what, const QString &name, const QString &why)
{
    throw DocumentWriteError(QStringLiteral("%1 \"%2\" - %3").arg(what, name, why), why);
}

// After a failure on the way: a failed write of the file itself is told with
// the file's name and the system's reason (the stream's own text would name
// neither); anything else goes on as it was raised.
void writeFailed(AtomicFile &file, const QString &fileName)
{
    const int error = file.errorNumber();
    const QString why = file.errorString();
    file.cancelWriting();
    if (error != 0)
        failDocumentWrite(QStringLiteral("Error writing"), fileName, why);
}

} // namespace

void saveWithBackup(StreamClass &object, const QString &fileName, const QString &backupPath)
{
    // The old content becomes the ".bak" only once the new one is safely on
    // disk; until the file is replaced both keep every byte they had.
    AtomicFile file(fileName);
    file.setBackupFileName(backupPath);
    if (!file.open(QIODevice::WriteOnly))
        failDocumentWrite(QStringLiteral("Error opening"), fileName, file.errorString());
    auto *chain = new BufferedStream(0, DefaultBufferSize, new DeviceFilterStream(&file));
    try {
        object.saveToStream(*chain);
    } catch (...) {
        try {
            chain->freeAll();
        } catch (...) {
        }
        writeFailed(file, fileName);
        throw;
    }
    try {
        chain->freeAll(); // writes the buffer's rest
    } catch (...) {
        writeFailed(file, fileName);
        throw;
    }
    if (!file.commit())
        failDocumentWrite(QStringLiteral("Error writing"), fileName, file.errorString());
}

} // namespace diagram

} // namespace zorvo
