#include "codecs/streams/buffered_stream.h"

#include "codecs/streams/file_stream.h"
#include "codecs/streams/stream_errors.h"

#include <cstring>
#include <memory>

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

BufferedStream::BufferedStream(int32_t ReadBufferSize, int32_t WriteBufferSize, BaseStream *Stream)
    : FilterStream(Stream)
{
    CanRead = Stream->CanRead;
    CanWrite = Stream->CanWrite;
    Strict = Stream->Strict;
    const int32_t readSize = CanRead ? checkedSize(ReadBufferSize) : 0;
    const int32_t writeSize = CanWrite ? checkedSize(WriteBufferSize) : 0;
    std::unique_ptr<char[]> readBuffer(readSize > 0 ? new char[readSize] : nullptr);
    std::unique_ptr<char[]> writeBuffer(writeSize > 0 ? new char[writeSize] : nullptr);
    this->ReadBufferSize = readSize;
    this->WriteBufferSize = writeSize;
    ReadBuffer = readBuffer.release();
    WriteBuffer = writeBuffer.release();
    if (CanRead && readSize != 0 && Stream->Strict) {
        // The refill asks for a whole buffer; the file ending earlier is no error.
        Stream->SetStrict(false);
        RestoreStrict = true;
    }
}

BufferedStream::~BufferedStream()
{
    FinishQuietly();
    delete[] WriteBuffer;
    delete[] ReadBuffer;
    if (RestoreStrict)
        Stream->SetStrict(true);
}

void BufferedStream::BeforeDestruction()
{
    Flush();
}

int32_t BufferedStream::shortRead(int32_t delivered, int32_t Count)
{
    if (Strict && delivered < Count)
        throw EInOutError(QStringLiteral("Read less than expected"));
    return delivered;
}

int32_t BufferedStream::Read(void *Buffer, int32_t Count)
{
    if (!ReadBuffer)
        return Stream->Read(Buffer, Count);
    if (Count <= 0)
        return 0;
    char *out = static_cast<char *>(Buffer);
    const int32_t unread = ReadCount - ReadPos;
    if (unread >= Count) {
        std::memcpy(out, ReadBuffer + ReadPos, static_cast<size_t>(Count));
        ReadPos += Count;
        return Count;
    }
    if (unread > 0)
        std::memcpy(out, ReadBuffer + ReadPos, static_cast<size_t>(unread));
    ReadPos = ReadCount = 0;
    const int32_t rest = Count - unread;
    if (rest >= ReadBufferSize) {
        const int32_t got = Stream->Read(out + unread, rest);
        return shortRead(unread + (got > 0 ? got : 0), Count);
    }
    const int32_t got = Stream->Read(ReadBuffer, ReadBufferSize);
    const int32_t received = got > 0 ? got : 0;
    if (received < rest) {
        if (received > 0)
            std::memcpy(out + unread, ReadBuffer, static_cast<size_t>(received));
        return shortRead(unread + received, Count);
    }
    std::memcpy(out + unread, ReadBuffer, static_cast<size_t>(rest));
    ReadCount = received;
    ReadPos = rest;
    return Count;
}

int32_t BufferedStream::Write(const void *Buffer, int32_t Count)
{
    if (!WriteBuffer)
        return Stream->Write(Buffer, Count);
    if (Count <= 0)
        return 0;
    const char *in = static_cast<const char *>(Buffer);
    const int32_t room = WriteBufferSize - WriteCount;
    if (room >= Count) {
        std::memcpy(WriteBuffer + WriteCount, in, static_cast<size_t>(Count));
        WriteCount += Count;
        return Count;
    }
    std::memcpy(WriteBuffer + WriteCount, in, static_cast<size_t>(room));
    WriteCount = WriteBufferSize;
    const int32_t taken = Stream->Write(WriteBuffer, WriteBufferSize);
    if (taken < WriteBufferSize)
        return -(WriteBufferSize + (Count - room));
    WriteCount = 0;
    const int32_t rest = Count - room;
    if (rest >= WriteBufferSize) {
        const int32_t direct = Stream->Write(in + room, rest);
        return room + direct;
    }
    std::memcpy(WriteBuffer, in + room, static_cast<size_t>(rest));
    WriteCount = rest;
    return Count;
}

void BufferedStream::Flush()
{
    if (WriteCount > 0) {
        const int32_t count = WriteCount;
        WriteCount = 0;
        Stream->Write(WriteBuffer, count);
    }
}

int32_t BufferedStream::Available()
{
    return Stream->Available() + ReadCount - ReadPos;
}

BufferedStream *OpenBufferedFile(const QString &FileName, bool Write)
{
    if (Write) {
        auto *file = new FileStream(FileName, FileStream::foRead | FileStream::foWrite | FileStream::foCreate
                                                   | FileStream::foShareRead);
        try {
            return new BufferedStream(0, DefaultBufferSize, file);
        } catch (...) {
            delete file;
            throw;
        }
    }
    auto *file = new FileStream(FileName, FileStream::foRead | FileStream::foShareRead);
    try {
        return new BufferedStream(DefaultBufferSize, 0, file);
    } catch (...) {
        delete file;
        throw;
    }
}

} // namespace diagram
