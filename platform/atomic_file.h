#pragma once
// The one way this program writes a file. The new content goes to a
// temporary file beside the target; every write is checked (data is kept in a
// small buffer of our own whose flushes are checked too), the temporary file
// is synced to the disk and only then renamed over the target. Until that
// rename the target, and its backup copy when one is asked for, keep every
// byte they had, whatever failed: a full disk, a read-only file system, a
// file the user may not write. Failures are reported with the system's own
// reason ("No space left on device", "Read-only file system", "Permission
// denied").
//
// QSaveFile is not used: in Qt 6.4 its commit() renames the temporary file
// into place even when writing its buffered data failed, which leaves an
// empty file after a save on a full disk.
//
// A new file gets the usual permissions (0666 less the umask); a replaced
// file keeps its permissions (and, where allowed, its owner). A target that
// is a symbolic link is written through: the link stays and the file it
// points to is replaced.
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

namespace zorvo {

class AtomicFile : public QIODevice
{
    Q_OBJECT
public:
    explicit AtomicFile(const QString &fileName, QObject *parent = nullptr);
    ~AtomicFile() override; // an uncommitted file is dropped

    QString fileName() const { return m_fileName; }

    // When set and the target exists, the target's present content becomes
    // this file at commit, after the new content is safely on disk and before
    // it replaces the target. If the backup cannot be made, nothing is
    // replaced and commit() fails.
    void setBackupFileName(const QString &backupName) { m_backupName = backupName; }

    // Only WriteOnly (Truncate and Text are accepted and change nothing).
    bool open(OpenMode mode) override;
    // Writes what is buffered, syncs, makes the backup and renames the file
    // into place. False when anything failed on the way: the target and the
    // backup are then as they were and errorString() says why.
    bool commit();
    // Drops the temporary file; the target is left alone.
    void cancelWriting();

    bool isSequential() const override { return true; }
    // The errno of the first failure, 0 when none.
    int errorNumber() const { return m_errno; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(int error, const QString &prefix = QString());
    bool flushBuffer();
    bool writeAll(const char *data, qint64 size);
    bool makeBackup();
    void dropTemporary();
    void removeLeftoversAfterFailure();

    QString m_fileName;   // as given
    QString m_target;     // the file really replaced (a link's target)
    QString m_backupName;
    QString m_temporary;
    QString m_token; // the random part of the temporary's name
    QByteArray m_buffer;
    int m_fd = -1;
    int m_errno = 0;
    bool m_targetExisted = false;
    bool m_leftoversRemoved = false;
};

// Writes `bytes` as the whole content of `path` through an AtomicFile. With a
// `backupPath` the present file is kept there once the new content is safe.
// On false `errorString` gets the system's reason and nothing was changed.
bool writeFileAtomically(const QString &path, QByteArrayView bytes, QString *errorString = nullptr,
                         const QString &backupPath = QString());

// Removes what saves of `path` that never finished (the program was killed
// or the machine stopped) left beside it: the hidden temporary
// ".name.<n>.tmp", and with `backupPath` the second name "<backup>.<n>.tmp"
// given to the file just before it became the backup, and the backup's own
// ".<backup>.<n>.tmp", where <n> is one of the few small numbers a save
// takes for its temporary (0 to 7). These names are looked up one by one:
// the folder is never read, however many files it holds. Only regular files
// are touched, and none that a running save (in this or another copy of the
// program) holds its lock on. Returns how many files were removed.
//
// A save does not look for these itself (except when it fails, or finds
// every name taken): call this once when a file is opened for editing.
int removeAbandonedTemporaries(const QString &path, const QString &backupPath = QString());

// The name under which a file's previous version is kept when a save
// replaces it: the whole file name followed by `extension` ("led.c" gives
// "led.c.bak"), so that files differing only in their extension ("led.c",
// "led.h") never share, and so never replace, each other's backup. Every
// editor that keeps a backup takes its name from here. An empty extension
// means ".bak", one without a leading dot gets it; an extension holding a
// "/" would name a file in another folder and gives ".bak" too.
QString backupPathFor(const QString &path, const QString &extension = QStringLiteral(".bak"));

// Removes the file `path`; one that is not there counts as removed. On
// false `errorString` gets the system's reason ("Read-only file system",
// "Permission denied") and the file is still there.
bool removeFile(const QString &path, QString *errorString = nullptr);

// The system's text for an errno value ("No space left on device").
QString systemErrorText(int error);

// Appends `bytes` to the end of the existing file `path` and syncs them to
// the disk, for a file that grows while it is written (a recording). Every
// write is checked; when one fails, the file is cut back to the length it
// had, so that no part of `bytes` stays in it, and `errorString` gets the
// system's reason. Faults injected for `path` (write_faults.h) apply.
bool appendToFile(const QString &path, QByteArrayView bytes, QString *errorString = nullptr);

} // namespace zorvo
