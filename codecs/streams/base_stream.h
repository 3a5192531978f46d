#pragma once
// Root of the program's own byte streams, the filter base that
// wraps another stream, and the seekable base.
#include <cstdint>

namespace diagram {

class BaseStream
{
public:
    BaseStream() = default;
    virtual ~BaseStream() = default;
    BaseStream(const BaseStream &) = delete;
    BaseStream &operator=(const BaseStream &) = delete;

    virtual const char *ClassName() const { return "TBaseStream"; }

    virtual void SetStrict(bool Value);
    virtual int32_t Write(const void *Buffer, int32_t Count) = 0;
    virtual int32_t Read(void *Buffer, int32_t Count) = 0;
    virtual bool EndOfStream();
    virtual int32_t Available() = 0;
    virtual void Flush();
    virtual void CopyFrom(BaseStream &Source);

    // Reads up to Count bytes and writes them to Dest; Dest null skips them.
    // Returns the bytes moved.
    int32_t CopyTo(BaseStream *Dest, int32_t Count);

    // The last work a stream does before it goes (flushing buffers, writing
    // the final deflate block). FreeAll runs it so that its failures reach
    // the caller; a destructor that finds it not yet done runs it quietly,
    // since a destructor cannot report an error.
    void Finish();

    bool CanWrite = false;
    bool CanRead = false;
    bool Strict = true;

protected:
    virtual void BeforeDestruction() {}
    // For destructors of classes that override BeforeDestruction.
    void FinishQuietly() noexcept;

private:
    bool FinishDone = false;
};

class FilterStream : public BaseStream
{
public:
    explicit FilterStream(BaseStream *Stream);
    const char *ClassName() const override { return "TFilterStream"; }

    void SetStrict(bool Value) override;
    int32_t Write(const void *Buffer, int32_t Count) override;
    int32_t Read(void *Buffer, int32_t Count) override;
    int32_t Available() override;

    // Frees this filter (which must have been made with new), then the
    // stream under it, through its own FreeAll when it is a filter too.
    // Every layer is freed even when one fails; the first failure is raised
    // afterwards.
    void FreeAll();

    BaseStream *Stream; // not owned
};

// Frees a stream chain from its outermost layer (see FilterStream::FreeAll).
void FreeAll(BaseStream *Stream);

class SeekableStream : public BaseStream
{
public:
    const char *ClassName() const override { return "TSeekableStream"; }
    virtual int32_t GetPosition() = 0;
    virtual int32_t GetSize() = 0;
    virtual void SetPosition(int32_t Pos) = 0;
    virtual void Truncate() = 0;
};

} // namespace diagram
