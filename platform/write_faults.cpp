/*
 * Holds a table from file path to fault, guarded by a mutex, with an atomic flag beside it that
 * lets faultFor() leave without locking while the table is empty. inject() and clear() change the
 * table and the flag together under the mutex.
 */
#include "platform/write_faults.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace zorvo {

namespace {

std::atomic<bool> g_any{false};
std::mutex g_mutex;

QHash<QString, WriteFault> &faults()
{
    static QHash<QString, WriteFault> table;
    return table;
}

QString keyOf(const QString &path)
{
    // With "/tmp" as the current folder, "a/../b.ini" becomes "/tmp/b.ini". Symbolic links are not
    // resolved, so a link and its target are two keys.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

namespace WriteFaults {

void inject(const QString &path, WriteFault fault)
{
    const std::lock_guard lock(g_mutex);
    faults().insert(keyOf(path), fault);
    // Relaxed order is enough: the flag only says whether to look, and the table itself is read
    // under the mutex.
    g_any.store(true, std::memory_order_relaxed);
}

void clear(const QString &path)
{
    const std::lock_guard lock(g_mutex);
    if (path.isEmpty())
        faults().clear();
    else
        faults().remove(keyOf(path));
    g_any.store(!faults().isEmpty(), std::memory_order_relaxed);
}

std::optional<WriteFault> faultFor(const QString &path)
{
    if (!g_any.load(std::memory_order_relaxed) || path.isEmpty())
        return std::nullopt;
    const std::lock_guard lock(g_mutex);
    const auto it = faults().constFind(keyOf(path));
    if (it == faults().cend())
        return std::nullopt;
    return it.value();
}

int errorNumberOf(WriteFault fault)
{
    switch (fault) {
    case WriteFault::NoSpace:
    case WriteFault::ShortWrite:
        return ENOSPC;
    case WriteFault::ReadOnlyFileSystem:
        return EROFS;
    case WriteFault::PermissionDenied:
        return EACCES;
    case WriteFault::SyncFailure:
        return EIO;
    }
    return EIO;
}

} // namespace WriteFaults

} // namespace zorvo
