#pragma once
// Makes the program's writes of one chosen file fail while in scope: no
// space, a read-only file system, a refused permission, a write cut short or
// a failed sync. Used by the tests of every writer.
#include "platform/write_faults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

using namespace zorvo;

class ScopedWriteFault
{
public:
    ScopedWriteFault(const QString &path, WriteFault fault) : m_path(path) { WriteFaults::inject(path, fault); }
    ~ScopedWriteFault() { WriteFaults::clear(m_path); }
    ScopedWriteFault(const ScopedWriteFault &) = delete;
    ScopedWriteFault &operator=(const ScopedWriteFault &) = delete;

private:
    QString m_path;
};

// Every fault a writer must survive, with a name for test output.
struct NamedWriteFault {
    WriteFault fault;
    const char *name;
    const char *reason; // the system's text the user must be shown
};
inline const NamedWriteFault kWriteFaults[] = {
    {WriteFault::NoSpace, "NoSpace", "No space left on device"},
    {WriteFault::ReadOnlyFileSystem, "ReadOnlyFileSystem", "Read-only file system"},
    {WriteFault::PermissionDenied, "PermissionDenied", "Permission denied"},
    {WriteFault::ShortWrite, "ShortWrite", "No space left on device"},
    {WriteFault::SyncFailure, "SyncFailure", "Input/output error"},
};

// Whether the system refuses a write to a file with this fault before any
// byte is written: the file counts as read-only.
inline bool refusesWrites(WriteFault fault)
{
    return fault == WriteFault::ReadOnlyFileSystem || fault == WriteFault::PermissionDenied;
}

// Whether `text` is the close question that asks alone whether to close
// anyway, naming `file`.
inline bool isCloseAnywayAbout(const QString &text, const QString &file)
{
    return text.endsWith(QLatin1String("Close it anyway and lose the changes ?")) && text.contains(file);
}

// The bytes of a file, or a marker for a missing one, so that "unchanged"
// compares existence too.
inline QByteArray bytesOrMissing(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return QByteArrayLiteral("<missing>");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<unreadable>");
}

// Temporary files a failed write might have left in a folder.
inline QStringList leftoverTemporaries(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.tmp"), QStringLiteral("*.tmp")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}
