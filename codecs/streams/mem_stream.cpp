/*
 * Holds two seekable streams in memory. MemoryStream keeps its bytes in a linked chain of blocks
 * and describes its place twice, as Position and as currentBlock with blockOffset; Read, Write and
 * setPosition must move both together. Size is the logical end and may lie below the capacity of
 * the chain. MemBlockStream works inside the caller's fixed memory and keeps Position between 0
 * and Size.
 */
#include "codecs/streams/mem_stream.h"

#include "codecs/streams/stream_errors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zorvo {

namespace diagram {

namespace {

// Stands for the state without blocks; never written to or linked.
MemBlock sharedEmptyBlock{0, nullptr};

MemBlock *newBlock(int32_t size)
{
    // Header and data share one allocation, with the data right behind the header, so a single
    // delete frees both.
    void *memory = ::operator new(sizeof(MemBlock) + static_cast<size_t>(size));
    return new (memory) MemBlock{size, nullptr};
}

QString classError(const char *text, const char *className)
{
    return QString::fromLatin1(text).arg(QString::fromLatin1(className));
}

} // namespace

MemoryStream::MemoryStream() : currentBlock(&sharedEmptyBlock)
{
    CanRead = true;
    CanWrite = true;
}

MemoryStream::~MemoryStream()
{
    // firstBlock is null until the first write, so the shared empty block is never freed.
    freeChain(firstBlock);
}

void MemoryStream::freeChain(MemBlock *block)
{
    while (block) {
        // The link must be read before its block is freed.
        MemBlock *next = block->Next;
        ::operator delete(block);
        block = next;
    }
}

void MemoryStream::Clear()
{
    freeChain(firstBlock);
    firstBlock = nullptr;
    currentBlock = &sharedEmptyBlock;
    Size = Position = blockOffset = 0;
}

int32_t MemoryStream::Write(const void *buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    // Tested before any byte is copied, and written as a subtraction because Position + Count
    // could overflow.
    if (Count > INT32_MAX - Position)
        throw EInOutError(classError("Error writing to stream - %1", className()));
    const unsigned char *in = static_cast<const unsigned char *>(buffer);
    int32_t remaining = Count;
    while (remaining > 0) {
        // The shared empty block has size 0, so the first write always comes through here. The
        // step to the next block is delayed until there are bytes to put in it.
        if (blockOffset >= currentBlock->Size) {
            // After a seek back, later blocks are overwritten rather than replaced.
            if (currentBlock->Next) {
                currentBlock = currentBlock->Next;
            } else {
                // Ten bytes get a block of 4096, while 10000 get one block of 10000, so the rest
                // of a write always fits the new block.
                MemBlock *block = newBlock(std::max(MemStreamBlockSize, remaining));
                if (currentBlock == &sharedEmptyBlock)
                    firstBlock = block;
                else
                    currentBlock->Next = block;
                currentBlock = block;
            }
            blockOffset = 0;
        }
        const int32_t n = std::min(remaining, currentBlock->Size - blockOffset);
        std::memcpy(currentBlock->Data() + blockOffset, in, static_cast<size_t>(n));
        blockOffset += n;
        in += n;
        remaining -= n;
    }
    Position += Count;
    // Overwriting inside the stream keeps its end: at position 20 of 100 bytes, writing 30 gives
    // position 50 and size 100.
    Size = std::max(Size, Position);
    return Count;
}

int32_t MemoryStream::Read(void *buffer, int32_t Count)
{
    unsigned char *out = static_cast<unsigned char *>(buffer);
    int32_t wanted = std::max(Count, 0);
    int32_t copied = 0;
    while (wanted > 0 && Position < Size) {
        if (blockOffset >= currentBlock->Size) {
            if (!currentBlock->Next)
                break;
            currentBlock = currentBlock->Next;
            blockOffset = 0;
        }
        // Size - Position keeps unused capacity of the last block from being read. At offset 4090
        // of a 4096-byte block, a read of 20 copies 6 bytes and then 14.
        const int32_t n = std::min({wanted, Size - Position, currentBlock->Size - blockOffset});
        std::memcpy(out + copied, currentBlock->Data() + blockOffset, static_cast<size_t>(n));
        blockOffset += n;
        Position += n;
        copied += n;
        wanted -= n;
    }
    if (strict && wanted > 0)
        throw EInOutError(classError("Error reading from stream - %1", className()));
    return copied;
}

int32_t MemoryStream::available()
{
    return Size - Position;
}

int32_t MemoryStream::getPosition()
{
    return Position;
}

int32_t MemoryStream::getSize()
{
    return Size;
}

void MemoryStream::setPosition(int32_t Pos)
{
    // Also handles a seek to 0 in an empty stream, so the code below can rely on a real block.
    if (Pos == Position)
        return;
    if (Pos < 0 || Pos > Size)
        throw EInOutError(QStringLiteral("Error moving stream pointer"));
    // The chain links forward only, so going back means starting again at the first block.
    if (Pos < Position) {
        currentBlock = firstBlock;
        blockOffset = 0;
        Position = 0;
    }
    if (blockOffset >= currentBlock->Size) {
        if (!currentBlock->Next)
            throw Exception(QStringLiteral("Error in MemStream.Seek"));
        currentBlock = currentBlock->Next;
        blockOffset = 0;
    }
    const int32_t step = std::min(currentBlock->Size - blockOffset, Pos - Position);
    blockOffset += step;
    Position += step;
    // From 0 to 5000 with blocks of 4096, the first step reaches 4096 and this loop sets offset
    // 904 in the second block.
    while (Position < Pos) {
        if (!currentBlock->Next)
            throw Exception(QStringLiteral("Error in MemStream.Seek 2"));
        currentBlock = currentBlock->Next;
        blockOffset = std::min(Pos - Position, currentBlock->Size);
        Position += blockOffset;
    }
}

void MemoryStream::truncate()
{
    // The shared empty block serves all streams and must not be changed. A real current block
    // stays with its full capacity, and only the blocks after it are freed.
    if (currentBlock != &sharedEmptyBlock) {
        freeChain(currentBlock->Next);
        currentBlock->Next = nullptr;
    }
    Size = Position;
}

MemBlockStream::MemBlockStream(void *Data, int32_t Size) : Size(Size < 0 ? 0 : Size), Data(Data)
{
    CanRead = true;
    CanWrite = true;
}

int32_t MemBlockStream::Read(void *buffer, int32_t Count)
{
    // A negative Count becomes 0, and a read past the end is cut to what is left.
    const int32_t n = std::clamp(Count, 0, Size - Position);
    if (n > 0)
        std::memcpy(buffer, static_cast<const char *>(Data) + Position, static_cast<size_t>(n));
    Position += n;
    if (strict && n < Count)
        throw EInOutError(classError("Error reading from stream - %1", className()));
    return n;
}

int32_t MemBlockStream::Write(const void *buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    // Unlike Read, this is all or nothing: 3 bytes at position 8 of 10 throw and copy nothing.
    if (Count > Size - Position)
        throw EInOutError(classError("Error writing to stream - %1", className()));
    std::memcpy(static_cast<char *>(Data) + Position, buffer, static_cast<size_t>(Count));
    Position += Count;
    return Count;
}

int32_t MemBlockStream::available()
{
    return Size - Position;
}

int32_t MemBlockStream::getPosition()
{
    return Position;
}

int32_t MemBlockStream::getSize()
{
    return Size;
}

void MemBlockStream::setPosition(int32_t Pos)
{
    if (Pos < 0 || Pos > Size)
        throw EInOutError(QStringLiteral("Error moving stream pointer"));
    Position = Pos;
}

void MemBlockStream::truncate()
{
    // The lower Size is final, since neither writing nor seeking can raise it again.
    Size = Position;
}

} // namespace diagram

} // namespace zorvo
