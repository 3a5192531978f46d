/*
 * Gives the program's stream interface over a POSIX file descriptor. Read, Write and the position
 * calls go straight to the system, and the file offset lives in the kernel, so the object keeps no
 * position of its own. System failures on these paths are thrown as EInOutError with the text for
 * errno. The strict flag decides whether a transfer that ends early throws or returns a smaller
 * count.
 */
#include "codecs/streams/file_stream.h"

#include "codecs/streams/stream_errors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvo {

namespace diagram {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void ioError(const QString &text)
{
    throw EInOutError(text);
}

int32_t checkedFileOffsetInt32(off_t value)
{
    // Positions and sizes are 32-bit in the file formats of this code base;
    // a larger file must not be reported with a wrapped-around size.
    if (value > std::numeric_limits<int32_t>::max())
        ioError(QStringLiteral("IO-error: %1").arg(QStringLiteral("File too large")));
    return static_cast<int32_t>(value);
}

} // namespace

FileStream::FileStream(const QString &fileName, int Mode) : fileName(fileName)
{
    const bool read = Mode & foRead;
    const bool write = Mode & foWrite;
    if (!read && !write)
        ioError(QStringLiteral("Either read, write or full access must be specified in call to CreateFile"));
    int flags = O_CLOEXEC;
    // Mode 7 (read, write, create) gives O_RDWR with O_CREAT and O_TRUNC, so an existing file is
    // emptied at once.
    flags |= read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    if (Mode & foCreate)
        flags |= O_CREAT | O_TRUNC;
    const QByteArray name = QFile::encodeName(fileName);
    int fd;
    do {
        fd = ::open(name.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ioError(QStringLiteral("Error opening \"%1\" - %2").arg(fileName, systemText(errno)));
    // The system lets a directory be opened for reading, so the type is checked here. The
    // descriptor must be closed by hand, because the destructor does not run when a constructor
    // throws.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        ioError(QStringLiteral("Error opening \"%1\" - %2").arg(fileName, systemText(EISDIR)));
    }
    handle = fd;
    CanRead = read;
    CanWrite = write;
}

FileStream *FileStream::createFromHandle(int handle)
{
    if (handle < 0)
        ioError(systemText(EBADF));
    // fileName stays empty, and both access flags are set without asking the descriptor; a
    // forbidden direction fails only in the system call.
    auto *stream = new FileStream();
    stream->handle = handle;
    stream->CanRead = true;
    stream->CanWrite = true;
    return stream;
}

FileStream::~FileStream()
{
    if (handle >= 0)
        ::close(handle);
}

int32_t FileStream::Write(const void *buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    const char *p = static_cast<const char *>(buffer);
    int32_t done = 0;
    // A single write may take only part of the data, so the loop goes on from p + done, and a call
    // interrupted by a signal is repeated.
    while (done < Count) {
        const ssize_t n = ::write(handle, p + done, static_cast<size_t>(Count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ioError(QStringLiteral("Error writing to stream - %1").arg(systemText(errno)));
        }
        // Without this exit a call that keeps accepting nothing would loop forever.
        if (n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    if (strict && done < Count)
        ioError(QStringLiteral("Error writing to stream - %1").arg(QStringLiteral("Wrote less than expected")));
    return done;
}

int32_t FileStream::Read(void *buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    char *p = static_cast<char *>(buffer);
    int32_t done = 0;
    while (done < Count) {
        const ssize_t n = ::read(handle, p + done, static_cast<size_t>(Count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ioError(QStringLiteral("Error reading from stream - %1").arg(systemText(errno)));
        }
        // Zero means end of file, the normal way to get a short count.
        if (n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    // When this throws, the bytes before the end are already in the buffer and the file offset has
    // moved past them.
    if (strict && done < Count)
        ioError(QStringLiteral("Read less than expected"));
    return done;
}

int32_t FileStream::available()
{
    // With 100 bytes and position 30 this gives 70. It turns negative after a seek beyond the end.
    return getSize() - getPosition();
}

void FileStream::flush()
{
    ::fsync(handle);
}

int32_t FileStream::getPosition()
{
    const off_t pos = ::lseek(handle, 0, SEEK_CUR);
    if (pos < 0)
        ioError(QStringLiteral("IO-error: %1").arg(systemText(errno)));
    return checkedFileOffsetInt32(pos);
}

int32_t FileStream::getSize()
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        ioError(QStringLiteral("IO-error: %1").arg(systemText(errno)));
    return checkedFileOffsetInt32(st.st_size);
}

void FileStream::setPosition(int32_t Pos)
{
    // A negative Pos never reaches lseek, so errno would be stale and EINVAL is reported instead.
    // Positions past the end are accepted.
    if (Pos < 0 || ::lseek(handle, Pos, SEEK_SET) < 0)
        ioError(QStringLiteral("Error moving file pointer - %1").arg(systemText(Pos < 0 ? EINVAL : errno)));
}

void FileStream::truncate()
{
    // Cuts at the current position, which ftruncate leaves unchanged.
    const int32_t pos = getPosition();
    if (::ftruncate(handle, pos) != 0)
        ioError(QStringLiteral("Error truncating file \"%1\" - %2").arg(fileName, systemText(errno)));
}

void FileStream::closeAndDelete()
{
    // The handle is cleared before closing, so that the destructor cannot close the same number
    // again, even if an error is thrown below. On an error the object is not freed and still
    // belongs to the caller.
    const int fd = handle;
    handle = -1;
    if (::close(fd) != 0)
        ioError(QStringLiteral("Error closing \"%1\" - %2").arg(fileName, systemText(errno)));
    if (::unlink(QFile::encodeName(fileName).constData()) != 0)
        ioError(QStringLiteral("Error deleting \"%1\" - %2").arg(fileName, systemText(errno)));
    delete this;
}

} // namespace diagram

} // namespace zorvo
