#pragma once
// Files that could not be written where no window was there to say so (the
// settings file and its side files written as windows close): each failure
// is noted here, and the main window tells the user once, in one message,
// which files they were and why.
#include <QList>
#include <QString>

namespace zorvo {

struct WriteFailure {
    QString fileName;
    QString reason;
};

namespace WriteFailureLog {
// Notes a failed write; a file already noted keeps its first reason.
void note(const QString &fileName, const QString &reason);
// Drops the failure of `fileName`: the file was written since, or the user
// has already been told.
void forget(const QString &fileName);
// The failures noted since the last take, in the order noted; the log is
// left empty.
QList<WriteFailure> take();
// One message naming every file with its reason; empty for no failures.
QString message(const QList<WriteFailure> &failures);
} // namespace WriteFailureLog

} // namespace zorvo
