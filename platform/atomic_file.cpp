#include "platform/atomic_file.h"

#include "platform/write_faults.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvo {

namespace {

constexpr qsizetype AtomicFileBufferSize = 64 * 1024;

QByteArray encodedFileName(const QString &path)
{
    return QFile::encodeName(path);
}

// The file a write of `path` really replaces: the end of a chain of links.
QString resolvedWriteTarget(const QString &path)
{
    QFileInfo info(path);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    // A dangling link gets its target created, as an editor would.
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

void syncFolderEntry(const QString &folder)
{
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    Q_UNUSED(folder);
#else
    const int fd = ::open(encodedFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: some file systems refuse it for folders
        ::close(fd);
    }
#endif
}

// Takes the write lock on `fd` and checks that `name` still is that file.
bool lockedUnderName(int fd, const QByteArray &name)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return true; // a file system without locks: the name is all there is
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

// A descriptor to take a file's lock with, without following a link or
// waiting on a pipe: for reading, or for writing when the file may only be
// written (nothing is ever written through it).
int openForLock(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// Removes `path` when it is a regular file whose write lock nobody holds,
// and only while this process holds that lock itself.
bool removeWhenUnlocked(const QString &path)
{
    const QByteArray name = encodedFileName(path);
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    const int fd = openForLock(name);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino)
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

// True while a process holds the write lock of the file `path`.
bool isLockedByWriter(const QString &path)
{
    const QByteArray name = encodedFileName(path);
    const int fd = openForLock(name);
    if (fd < 0)
        return errno != ENOENT; // there but not to be looked into: taken as in use
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// The part of a temporary's name between the file's name and ".tmp": one
// of a few small numbers, so that the temporaries a file can have are found
// by their names alone, without reading its folder. Only when all of them
// are taken (saves running at once, or files that may not be removed) does a
// save take a random part, which no later look finds.
constexpr int TemporarySlots = 8;

QString slotToken(int slot)
{
    return QString::number(slot);
}

QString temporaryName(const QString &folder, const QString &prefix, const QString &token)
{
    return folder + u'/' + prefix + token + QStringLiteral(".tmp");
}

bool isRegularFile(const QString &path)
{
    struct stat named {};
    return ::lstat(encodedFileName(path).constData(), &named) == 0 && S_ISREG(named.st_mode);
}

// Writes all of `data` to `fd`, carrying on after a write cut short; the
// errno of the write that failed, 0 when all went. A fault injected for the
// file acts as the disk would.
int writeAllTo(int fd, const char *data, qint64 size, std::optional<WriteFault> fault)
{
    bool shortenOnce = fault && *fault == WriteFault::ShortWrite;
    while (size > 0) {
        ssize_t written;
        if (fault && *fault == WriteFault::NoSpace) {
            written = -1;
            errno = ENOSPC;
        } else if (shortenOnce) {
            // What a disk that fills up mid-write does: part of the data, then
            // ENOSPC for the rest.
            written = ::write(fd, data, size_t(qMax<qint64>(1, size / 2)));
            shortenOnce = false;
            if (written > 0) {
                data += written;
                size -= written;
                written = -1;
                errno = ENOSPC;
            }
        } else {
            written = ::write(fd, data, size_t(size));
        }
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        data += written;
        size -= written;
    }
    return 0;
}

} // namespace

int removeAbandonedTemporaries(const QString &path, const QString &backupPath)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo target(resolvedWriteTarget(path));
    const QString folder = target.absolutePath();
    const QString dataPrefix = QStringLiteral(".") + target.fileName() + u'.';
    int removed = 0;
    for (int slot = 0; slot < TemporarySlots; ++slot)
        removed += removeWhenUnlocked(temporaryName(folder, dataPrefix, slotToken(slot))) ? 1 : 0;
    if (backupPath.isEmpty())
        return removed;
    // The second name a save gives the present file just before it becomes
    // the backup carries the token of that save's temporary, which is locked
    // while the save runs.
    const QFileInfo backup(QFileInfo(backupPath).absoluteFilePath());
    for (int slot = 0; slot < TemporarySlots; ++slot) {
        const QString file = temporaryName(backup.absolutePath(), backup.fileName() + u'.', slotToken(slot));
        if (!isRegularFile(file) || isLockedByWriter(temporaryName(folder, dataPrefix, slotToken(slot))))
            continue;
        if (::unlink(encodedFileName(file).constData()) == 0)
            ++removed;
    }
    // A backup that could not be linked is written as a file of its own,
    // with a temporary of its own.
    const QString backupPrefix = QStringLiteral(".") + backup.fileName() + u'.';
    for (int slot = 0; slot < TemporarySlots; ++slot)
        removed += removeWhenUnlocked(temporaryName(backup.absolutePath(), backupPrefix, slotToken(slot))) ? 1 : 0;
    return removed;
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool removeFile(const QString &path, QString *errorString)
{
    int error = 0;
    if (const auto fault = WriteFaults::faultFor(path))
        error = WriteFaults::errorNumberOf(*fault);
    else if (::unlink(encodedFileName(path).constData()) != 0 && errno != ENOENT)
        error = errno;
    if (error == 0)
        return true;
    if (errorString)
        *errorString = systemErrorText(error);
    return false;
}

AtomicFile::AtomicFile(const QString &fileName, QObject *parent)
    : QIODevice(parent), m_fileName(fileName)
{
}

AtomicFile::~AtomicFile()
{
    dropTemporary();
}

bool AtomicFile::fail(int error, const QString &prefix)
{
    if (m_errno == 0) {
        m_errno = error;
        setErrorString(prefix.isEmpty() ? systemErrorText(error) : prefix + QStringLiteral(": ") + systemErrorText(error));
    }
    return false;
}

bool AtomicFile::open(OpenMode mode)
{
    if (isOpen())
        return false;
    if ((mode & ReadOnly) || (mode & Append) || !(mode & WriteOnly)) {
        setErrorString(QStringLiteral("Only writing a whole new content is supported"));
        m_errno = EINVAL;
        return false;
    }
    m_errno = 0;
    m_leftoversRemoved = false;
    m_buffer.clear();
    if (m_fileName.isEmpty())
        return fail(ENOENT);
    m_target = resolvedWriteTarget(m_fileName);

    const auto fault = WriteFaults::faultFor(m_fileName);
    if (fault && (*fault == WriteFault::ReadOnlyFileSystem || *fault == WriteFault::PermissionDenied))
        return fail(WriteFaults::errorNumberOf(*fault));

    const QByteArray target = encodedFileName(m_target);
    struct stat st {};
    m_targetExisted = ::stat(target.constData(), &st) == 0;
    if (m_targetExisted) {
        if (S_ISDIR(st.st_mode))
            return fail(EISDIR);
        if (!S_ISREG(st.st_mode))
            return fail(EINVAL);
        // A file the user may not write (or an immutable one) is not
        // replaced behind his back, even though its folder would allow it.
        if (::access(target.constData(), W_OK) != 0)
            return fail(errno);
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    const QFileInfo targetInfo(m_target);
    const QString folder = targetInfo.absolutePath();
    const QString prefix = QStringLiteral(".") + targetInfo.fileName() + u'.';
    // A new file under `token`, locked as ours; -1 with errno when not.
    auto createTemporary = [&](const QString &token) {
        m_token = token;
        m_temporary = temporaryName(folder, prefix, token);
        const QByteArray temporary = encodedFileName(m_temporary);
        // 0666: the kernel takes the umask off, as for any new file.
        const int created = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created < 0)
            return -1;
        // The lock tells every other copy of the program that this temporary
        // is being written; it goes with the process, however that ends.
        // Another copy may have taken the unlocked file for an abandoned one
        // in the moment before the lock: then the name no longer leads to
        // this file, and another name is taken.
        if (!lockedUnderName(created, temporary)) {
            ::close(created);
            errno = EEXIST;
            return -1;
        }
        return created;
    };
    // The folder is not searched for what earlier saves left: that is looked
    // for when the file is opened and after a save that failed. A name taken
    // by such a leftover is passed over; when every name is taken, the
    // leftovers among them go and the names are tried once more.
    int fd = -1;
    for (int round = 0; round < 2 && fd < 0; ++round) {
        if (round == 1)
            removeAbandonedTemporaries(m_target, m_backupName);
        for (int slot = 0; slot < TemporarySlots && fd < 0; ++slot) {
            fd = createTemporary(slotToken(slot));
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0 && errno != EEXIST)
            break;
    }
    for (int attempt = 0; attempt < 100 && fd < 0 && errno == EEXIST; ++attempt)
        fd = createTemporary(QString::number(QRandomGenerator::global()->generate(), 36));
    if (fd < 0) {
        const int error = errno;
        m_temporary.clear();
        m_token.clear();
        return fail(error);
    }
    m_fd = fd;
    if (m_targetExisted) {
        // The replacement keeps the file's permissions and, where the system
        // lets us, its owner and group.
        if (::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
            // Not the owner: the file becomes ours, as any editor's save makes it.
        }
        ::fchmod(m_fd, st.st_mode & 07777);
    }
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 AtomicFile::readData(char *, qint64)
{
    return -1;
}

bool AtomicFile::writeAll(const char *data, qint64 size)
{
    const int error = writeAllTo(m_fd, data, size, WriteFaults::faultFor(m_fileName));
    return error == 0 || fail(error);
}

bool AtomicFile::flushBuffer()
{
    if (m_buffer.isEmpty())
        return m_errno == 0;
    const bool ok = m_errno == 0 && writeAll(m_buffer.constData(), m_buffer.size());
    m_buffer.clear();
    return ok;
}

qint64 AtomicFile::writeData(const char *data, qint64 size)
{
    if (m_fd < 0 || m_errno != 0)
        return -1;
    if (m_buffer.size() + size <= AtomicFileBufferSize) {
        if (m_buffer.capacity() < AtomicFileBufferSize)
            m_buffer.reserve(AtomicFileBufferSize);
        m_buffer.append(data, qsizetype(size));
        return size;
    }
    if (!flushBuffer())
        return -1;
    if (size >= AtomicFileBufferSize)
        return writeAll(data, size) ? size : -1;
    m_buffer.append(data, qsizetype(size));
    return size;
}

bool AtomicFile::makeBackup()
{
    if (m_backupName.isEmpty() || !m_targetExisted)
        return true;
    const QString backup = QFileInfo(m_backupName).absoluteFilePath();
    if (const auto fault = WriteFaults::faultFor(backup))
        return fail(WriteFaults::errorNumberOf(*fault), backup);
    // A second name for the present file, then renamed over the backup: the
    // old backup stays whole until the new one is complete, and no data is
    // copied.
    const QString linkName = backup + QStringLiteral(".") + m_token + QStringLiteral(".tmp");
    const QByteArray link = encodedFileName(linkName);
    if (::link(encodedFileName(m_target).constData(), link.constData()) == 0) {
        if (::rename(link.constData(), encodedFileName(backup).constData()) == 0)
            return true;
        const int error = errno;
        ::unlink(link.constData());
        return fail(error, backup);
    }
    // No links here (or not allowed): a copy, written as any other file.
    QFile old(m_target);
    if (!old.open(QIODevice::ReadOnly))
        return fail(EACCES, m_target);
    const QByteArray bytes = old.readAll();
    AtomicFile copy(backup);
    if (!copy.open(WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        return fail(copy.errorNumber() ? copy.errorNumber() : EIO, backup);
    return true;
}

bool AtomicFile::commit()
{
    if (m_fd < 0) {
        if (m_errno == 0)
            fail(EBADF);
        return false;
    }
    bool ok = flushBuffer();
    if (ok) {
        const auto fault = WriteFaults::faultFor(m_fileName);
        if (fault && *fault == WriteFault::SyncFailure)
            ok = fail(EIO);
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        else if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
            ok = fail(errno);
#endif
    }
    const int fd = m_fd;
    m_fd = -1;
    // The lock is the file's, shared by the duplicate: the temporary stays
    // marked as being written until it has its final name.
    const int lockFd = ::dup(fd);
    if (::close(fd) != 0 && ok && errno != EINTR)
        ok = fail(errno);
    QIODevice::close();
    if (ok)
        ok = makeBackup();
    if (ok && ::rename(encodedFileName(m_temporary).constData(), encodedFileName(m_target).constData()) != 0)
        ok = fail(errno);
    if (!ok) {
        dropTemporary();
        if (lockFd >= 0)
            ::close(lockFd);
        removeLeftoversAfterFailure();
        return false;
    }
    m_temporary.clear();
    if (lockFd >= 0)
        ::close(lockFd);
    syncFolderEntry(QFileInfo(m_target).absolutePath());
    return true;
}

void AtomicFile::cancelWriting()
{
    dropTemporary();
    if (m_errno != 0)
        removeLeftoversAfterFailure();
}

void AtomicFile::removeLeftoversAfterFailure()
{
    // A save that failed may have failed for the space that saves killed
    // earlier still hold: what they left goes before the user tries again.
    if (m_leftoversRemoved || m_target.isEmpty())
        return;
    m_leftoversRemoved = true;
    removeAbandonedTemporaries(m_target, m_backupName);
}

void AtomicFile::dropTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (isOpen())
        QIODevice::close();
    m_buffer.clear();
    if (!m_temporary.isEmpty()) {
        ::unlink(encodedFileName(m_temporary).constData());
        m_temporary.clear();
    }
}

QString backupPathFor(const QString &path, const QString &extension)
{
    QString ext = extension.trimmed();
    if (ext.isEmpty() || ext.contains(QLatin1Char('/')) || ext.contains(QChar(0)))
        ext = QStringLiteral(".bak");
    else if (!ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    return path + ext;
}

bool writeFileAtomically(const QString &path, QByteArrayView bytes, QString *errorString, const QString &backupPath)
{
    AtomicFile file(path);
    file.setBackupFileName(backupPath);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes.data(), bytes.size()) == bytes.size() && file.commit())
        return true;
    if (errorString)
        *errorString = file.errorString();
    file.cancelWriting();
    return false;
}

bool appendToFile(const QString &path, QByteArrayView bytes, QString *errorString)
{
    const auto failed = [errorString](int error) {
        if (errorString)
            *errorString = systemErrorText(error);
        return false;
    };
    const auto fault = WriteFaults::faultFor(path);
    if (fault && (*fault == WriteFault::ReadOnlyFileSystem || *fault == WriteFault::PermissionDenied))
        return failed(WriteFaults::errorNumberOf(*fault));
    const int fd = ::open(encodedFileName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int error = writeAllTo(fd, bytes.data(), bytes.size(), fault);
    if (error == 0) {
        if (fault && *fault == WriteFault::SyncFailure)
            error = EIO;
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        else if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS)
            error = errno;
#endif
    }
    // Nothing of a write that failed stays: the file ends where it ended.
    if (error != 0 && regular && ::ftruncate(fd, st.st_size) != 0) {
        // The reason told is the write's; the cut failing changes nothing for it.
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error == 0 || failed(error);
}

} // namespace zorvo
