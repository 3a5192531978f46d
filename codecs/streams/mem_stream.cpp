#include "codecs/streams/mem_stream.h"

#include "codecs/streams/stream_errors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace diagram {

namespace {

// Stands for the state without blocks; never written to or linked.
MemBlock SharedEmptyBlock{0, nullptr};

MemBlock *newBlock(int32_t size)
{
    void *memory = ::operator new(sizeof(MemBlock) + static_cast<size_t>(size));
    return new (memory) MemBlock{size, nullptr};
}

QString classError(const char *text, const char *className)
{
    return QString::fromLatin1(text).arg(QString::fromLatin1(className));
}

} // namespace

MemoryStream::MemoryStream() : CurrentBlock(&SharedEmptyBlock)
{
    CanRead = true;
    CanWrite = true;
}

MemoryStream::~MemoryStream()
{
    freeChain(FirstBlock);
}

void MemoryStream::freeChain(MemBlock *block)
{
    while (block) {
        MemBlock *next = block->Next;
        ::operator delete(block);
        block = next;
    }
}

void MemoryStream::Clear()
{
    freeChain(FirstBlock);
    FirstBlock = nullptr;
    CurrentBlock = &SharedEmptyBlock;
    Size = Position = BlockOffset = 0;
}

int32_t MemoryStream::Write(const void *Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    if (Count > INT32_MAX - Position)
        throw EInOutError(classError("Error writing to stream - %1", ClassName()));
    const unsigned char *in = static_cast<const unsigned char *>(Buffer);
    int32_t remaining = Count;
    while (remaining > 0) {
        if (BlockOffset >= CurrentBlock->Size) {
            if (CurrentBlock->Next) {
                CurrentBlock = CurrentBlock->Next;
            } else {
                MemBlock *block = newBlock(std::max(MemStreamBlockSize, remaining));
                if (CurrentBlock == &SharedEmptyBlock)
                    FirstBlock = block;
                else
                    CurrentBlock->Next = block;
                CurrentBlock = block;
            }
            BlockOffset = 0;
        }
        const int32_t n = std::min(remaining, CurrentBlock->Size - BlockOffset);
        std::memcpy(CurrentBlock->Data() + BlockOffset, in, static_cast<size_t>(n));
        BlockOffset += n;
        in += n;
        remaining -= n;
    }
    Position += Count;
    Size = std::max(Size, Position);
    return Count;
}

int32_t MemoryStream::Read(void *Buffer, int32_t Count)
{
    unsigned char *out = static_cast<unsigned char *>(Buffer);
    int32_t wanted = std::max(Count, 0);
    int32_t copied = 0;
    while (wanted > 0 && Position < Size) {
        if (BlockOffset >= CurrentBlock->Size) {
            if (!CurrentBlock->Next)
                break;
            CurrentBlock = CurrentBlock->Next;
            BlockOffset = 0;
        }
        const int32_t n = std::min({wanted, Size - Position, CurrentBlock->Size - BlockOffset});
        std::memcpy(out + copied, CurrentBlock->Data() + BlockOffset, static_cast<size_t>(n));
        BlockOffset += n;
        Position += n;
        copied += n;
        wanted -= n;
    }
    if (Strict && wanted > 0)
        throw EInOutError(classError("Error reading from stream - %1", ClassName()));
    return copied;
}

int32_t MemoryStream::Available()
{
    return Size - Position;
}

int32_t MemoryStream::GetPosition()
{
    return Position;
}

int32_t MemoryStream::GetSize()
{
    return Size;
}

void MemoryStream::SetPosition(int32_t Pos)
{
    if (Pos == Position)
        return;
    if (Pos < 0 || Pos > Size)
        throw EInOutError(QStringLiteral("Error moving stream pointer"));
    if (Pos < Position) {
        CurrentBlock = FirstBlock;
        BlockOffset = 0;
        Position = 0;
    }
    if (BlockOffset >= CurrentBlock->Size) {
        if (!CurrentBlock->Next)
            throw Exception(QStringLiteral("Error in MemStream.Seek"));
        CurrentBlock = CurrentBlock->Next;
        BlockOffset = 0;
    }
    const int32_t step = std::min(CurrentBlock->Size - BlockOffset, Pos - Position);
    BlockOffset += step;
    Position += step;
    while (Position < Pos) {
        if (!CurrentBlock->Next)
            throw Exception(QStringLiteral("Error in MemStream.Seek 2"));
        CurrentBlock = CurrentBlock->Next;
        BlockOffset = std::min(Pos - Position, CurrentBlock->Size);
        Position += BlockOffset;
    }
}

void MemoryStream::Truncate()
{
    if (CurrentBlock != &SharedEmptyBlock) {
        freeChain(CurrentBlock->Next);
        CurrentBlock->Next = nullptr;
    }
    Size = Position;
}

MemBlockStream::MemBlockStream(void *Data, int32_t Size) : Size(Size < 0 ? 0 : Size), Data(Data)
{
    CanRead = true;
    CanWrite = true;
}

int32_t MemBlockStream::Read(void *Buffer, int32_t Count)
{
    const int32_t n = std::clamp(Count, 0, Size - Position);
    if (n > 0)
        std::memcpy(Buffer, static_cast<const char *>(Data) + Position, static_cast<size_t>(n));
    Position += n;
    if (Strict && n < Count)
        throw EInOutError(classError("Error reading from stream - %1", ClassName()));
    return n;
}

int32_t MemBlockStream::Write(const void *Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    if (Count > Size - Position)
        throw EInOutError(classError("Error writing to stream - %1", ClassName()));
    std::memcpy(static_cast<char *>(Data) + Position, Buffer, static_cast<size_t>(Count));
    Position += Count;
    return Count;
}

int32_t MemBlockStream::Available()
{
    return Size - Position;
}

int32_t MemBlockStream::GetPosition()
{
    return Position;
}

int32_t MemBlockStream::GetSize()
{
    return Size;
}

void MemBlockStream::SetPosition(int32_t Pos)
{
    if (Pos < 0 || Pos > Size)
        throw EInOutError(QStringLiteral("Error moving stream pointer"));
    Position = Pos;
}

void MemBlockStream::Truncate()
{
    Size = Position;
}

} // namespace diagram
