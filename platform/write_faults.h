#pragma once
// Faults that tests inject into the program's file writes (AtomicFile) for
// one chosen file, so that every writer can be tried on a full disk, a
// read-only file system, a refused permission or a write cut short without
// such a disk at hand. With nothing injected a write pays one relaxed load.
#include <QString>

#include <optional>

namespace zorvo {

enum class WriteFault {
    NoSpace,            // writes fail with ENOSPC
    ReadOnlyFileSystem, // the file cannot be created or replaced (EROFS)
    PermissionDenied,   // the file may not be written (EACCES)
    ShortWrite,         // the first write stores half its bytes, the next fails with ENOSPC
    SyncFailure,        // the data cannot be synced to the disk (EIO)
};

namespace WriteFaults {
// Every write of `path` (compared as an absolute, cleaned path) fails so
// until cleared. A fault on a backup's name makes the backup fail.
void inject(const QString &path, WriteFault fault);
// Removes the fault of `path`, or every fault when `path` is empty.
void clear(const QString &path = QString());
// The fault injected for `path`, if any.
std::optional<WriteFault> faultFor(const QString &path);
// The error number a write meets under `fault`.
int errorNumberOf(WriteFault fault);
} // namespace WriteFaults

} // namespace zorvo
