/*
 * Keeps one process-wide list of failed writes behind a mutex. Writers add and remove entries by
 * file name, and the reader empties the list with take() and passes the result to message(), which
 * touches no shared state and needs no lock.
 */
#include "platform/write_failure_log.h"

#include <mutex>

namespace zorvo {

namespace {

std::mutex g_failureMutex;

QList<WriteFailure> &noted()
{
    static QList<WriteFailure> list;
    return list;
}

} // namespace

namespace WriteFailureLog {

void note(const QString &fileName, const QString &reason)
{
    const std::lock_guard lock(g_failureMutex);
    for (const WriteFailure &f : noted())
        if (f.fileName == fileName)
            return;
    noted().append({fileName, reason});
}

void forget(const QString &fileName)
{
    const std::lock_guard lock(g_failureMutex);
    noted().removeIf([&](const WriteFailure &f) { return f.fileName == fileName; });
}

QList<WriteFailure> take()
{
    const std::lock_guard lock(g_failureMutex);
    // The swap is made under the lock, so a failure noted at the same moment lands in this list or
    // in the next one, not in both.
    return std::exchange(noted(), {});
}

QString message(const QList<WriteFailure> &failures)
{
    if (failures.isEmpty())
        return QString();
    QString text = failures.size() == 1 ? QStringLiteral("This file could not be written and keeps its earlier content:")
                                        : QStringLiteral("These files could not be written and keep their earlier content:");
    for (const WriteFailure &f : failures)
        text += u'\n' + f.fileName + QStringLiteral(": ") + f.reason;
    return text;
}

} // namespace WriteFailureLog

} // namespace zorvo
