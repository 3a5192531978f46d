/*
 * Gathers small reads and writes into whole-buffer requests to the wrapped stream, and opens files
 * with such a buffer on top. Read serves the bytes between readPos and readCount and refills when
 * they run out; Write fills writeBuffer up to writeCount and passes it on when a request no longer
 * fits. What then remains of a request bypasses the buffer if it is at least a buffer long. The
 * destructor still flushes and touches the wrapped stream, so that stream must outlive the filter.
 */
#include "codecs/streams/buffered_stream.h"

#include "codecs/streams/file_stream.h"
#include "codecs/streams/stream_errors.h"

#include <cstring>
#include <memory>

namespace zorvo {

namespace diagram {

namespace {

int32_t checkedSize(int32_t size)
{
    if (size == -1)
        return DefaultBufferSize;
    if (size == 1 || size < -1)
        throw EStreamCreate(QStringLiteral("Invalid buffer size"));
    return size;
}

} // namespace

BufferedStream::BufferedStream(int32_t ReadBufferSize, int32_t writeBufferSize, BaseStream *stream)
    : FilterStream(stream)
{
    CanRead = stream->CanRead;
    CanWrite = stream->CanWrite;
    // Taken before the wrapped stream is relaxed below, so that this layer still applies the
    // original setting in shortRead.
    strict = stream->strict;
    const int32_t readSize = CanRead ? checkedSize(ReadBufferSize) : 0;
    const int32_t writeSize = CanWrite ? checkedSize(writeBufferSize) : 0;
    // Held by local owners until both allocations have succeeded: if the second throws, the first
    // is freed, which the destructor would not do for a half-built object.
    std::unique_ptr<char[]> readBuffer(readSize > 0 ? new char[readSize] : nullptr);
    std::unique_ptr<char[]> writeBuffer(writeSize > 0 ? new char[writeSize] : nullptr);
    this->ReadBufferSize = readSize;
    this->writeBufferSize = writeSize;
    this->readBuffer = readBuffer.release();
    this->writeBuffer = writeBuffer.release();
    if (CanRead && readSize != 0 && stream->strict) {
        // The refill asks for a whole buffer; the file ending earlier is no error.
        stream->setStrict(false);
        restoreStrict = true;
    }
}

BufferedStream::~BufferedStream()
{
    // Flushes out of writeBuffer, so it has to come before the deletes.
    finishQuietly();
    delete[] writeBuffer;
    delete[] readBuffer;
    if (restoreStrict)
        stream->setStrict(true);
}

void BufferedStream::beforeDestruction()
{
    flush();
}

int32_t BufferedStream::shortRead(int32_t delivered, int32_t Count)
{
    if (strict && delivered < Count)
        throw EInOutError(QStringLiteral("Read less than expected"));
    return delivered;
}

int32_t BufferedStream::Read(void *buffer, int32_t Count)
{
    if (!readBuffer)
        return stream->Read(buffer, Count);
    if (Count <= 0)
        return 0;
    char *out = static_cast<char *>(buffer);
    const int32_t unread = readCount - readPos;
    if (unread >= Count) {
        std::memcpy(out, readBuffer + readPos, static_cast<size_t>(Count));
        readPos += Count;
        return Count;
    }
    if (unread > 0)
        std::memcpy(out, readBuffer + readPos, static_cast<size_t>(unread));
    readPos = readCount = 0;
    // With 10 bytes unread and 100 asked for, 90 remain: a 65536-byte buffer is refilled and
    // readPos ends at 90.
    const int32_t rest = Count - unread;
    if (rest >= ReadBufferSize) {
        const int32_t got = stream->Read(out + unread, rest);
        return shortRead(unread + (got > 0 ? got : 0), Count);
    }
    const int32_t got = stream->Read(readBuffer, ReadBufferSize);
    const int32_t received = got > 0 ? got : 0;
    if (received < rest) {
        if (received > 0)
            std::memcpy(out + unread, readBuffer, static_cast<size_t>(received));
        return shortRead(unread + received, Count);
    }
    std::memcpy(out + unread, readBuffer, static_cast<size_t>(rest));
    readCount = received;
    readPos = rest;
    return Count;
}

int32_t BufferedStream::Write(const void *buffer, int32_t Count)
{
    if (!writeBuffer)
        return stream->Write(buffer, Count);
    if (Count <= 0)
        return 0;
    const char *in = static_cast<const char *>(buffer);
    const int32_t room = writeBufferSize - writeCount;
    if (room >= Count) {
        std::memcpy(writeBuffer + writeCount, in, static_cast<size_t>(Count));
        writeCount += Count;
        return Count;
    }
    std::memcpy(writeBuffer + writeCount, in, static_cast<size_t>(room));
    writeCount = writeBufferSize;
    // The buffered bytes go out first, which keeps the byte order when the rest is written
    // directly.
    const int32_t taken = stream->Write(writeBuffer, writeBufferSize);
    if (taken < writeBufferSize)
        return -(writeBufferSize + (Count - room));
    writeCount = 0;
    const int32_t rest = Count - room;
    if (rest >= writeBufferSize) {
        const int32_t direct = stream->Write(in + room, rest);
        return room + direct;
    }
    std::memcpy(writeBuffer, in + room, static_cast<size_t>(rest));
    writeCount = rest;
    return Count;
}

void BufferedStream::flush()
{
    if (writeCount > 0) {
        const int32_t count = writeCount;
        // Reset before the write: if it throws, the flush run on destruction does not send the
        // same bytes again.
        writeCount = 0;
        stream->Write(writeBuffer, count);
    }
}

int32_t BufferedStream::available()
{
    return stream->available() + readCount - readPos;
}

BufferedStream *openBufferedFile(const QString &fileName, bool Write)
{
    if (Write) {
        auto *file = new FileStream(fileName, FileStream::foRead | FileStream::foWrite | FileStream::foCreate
                                                   | FileStream::foShareRead);
        // The filter does not own the file, so when its constructor throws the file has to be
        // deleted here.
        try {
            return new BufferedStream(0, DefaultBufferSize, file);
        } catch (...) {
            delete file;
            throw;
        }
    }
    auto *file = new FileStream(fileName, FileStream::foRead | FileStream::foShareRead);
    try {
        return new BufferedStream(DefaultBufferSize, 0, file);
    } catch (...) {
        delete file;
        throw;
    }
}

} // namespace diagram

} // namespace zorvo
