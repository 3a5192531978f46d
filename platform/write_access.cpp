/*
 * The checks run from cheap to real: an empty path or a missing file is no refusal, an injected
 * fault answers next, and the system's own access check comes last.
 */
#include "platform/write_access.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/write_faults.h"

namespace zorvo {

QString writeRefusal(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || ::access(name.constData(), F_OK) != 0)
        return QString();
    if (const std::optional<WriteFault> fault = WriteFaults::faultFor(path)) {
        // Only these two faults forbid writing beforehand; the others strike during a write and
        // fall through to the real check.
        if (*fault == WriteFault::ReadOnlyFileSystem)
            return systemErrorText(EROFS);
        if (*fault == WriteFault::PermissionDenied)
            return systemErrorText(EACCES);
    }
    if (::access(name.constData(), W_OK) != 0)
        return systemErrorText(errno);
    return QString();
}

} // namespace zorvo
