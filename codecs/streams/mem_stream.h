#pragma once
// Growable memory stream (a chain of blocks that never moves its data) and a
// stream over a fixed block of the caller's memory.
#include "codecs/streams/base_stream.h"

namespace zorvo {

namespace diagram {

// Smallest new block of MemoryStream.
constexpr int32_t MemStreamBlockSize = 4096;

struct MemBlock
{
    int32_t Size; // capacity of the block's data
    MemBlock *Next;
    unsigned char *Data() { return reinterpret_cast<unsigned char *>(this + 1); }
};

class MemoryStream : public SeekableStream
{
public:
    MemoryStream();
    ~MemoryStream() override;
    const char *className() const override { return "TMemStream"; }

    void Clear();
    int32_t Write(const void *buffer, int32_t Count) override;
    int32_t Read(void *buffer, int32_t Count) override;
    int32_t available() override;
    int32_t getPosition() override;
    int32_t getSize() override;
    void setPosition(int32_t Pos) override;
    void truncate() override;

    MemBlock *firstBlock = nullptr;
    MemBlock *currentBlock;
    int32_t blockOffset = 0;
    int32_t Size = 0;
    int32_t Position = 0;

private:
    void freeChain(MemBlock *block);
};

class MemBlockStream : public SeekableStream
{
public:
    // A stream over Size bytes at Data, which stay the caller's.
    MemBlockStream(void *Data, int32_t Size);
    const char *className() const override { return "TMemBlockStream"; }

    int32_t Write(const void *buffer, int32_t Count) override;
    int32_t Read(void *buffer, int32_t Count) override;
    int32_t available() override;
    int32_t getPosition() override;
    int32_t getSize() override;
    void setPosition(int32_t Pos) override;
    void truncate() override;

    int32_t Size;
    int32_t Position = 0;
    void *Data;
};

} // namespace diagram

} // namespace zorvo
