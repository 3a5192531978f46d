#pragma once
// Root of the program's own byte streams, the filter base that
// wraps another stream, and the seekable base.
#include <cstdint>

namespace zorvo {

namespace diagram {

class BaseStream
{
public:
    BaseStream() = default;
    virtual ~BaseStream() = default;
    BaseStream(const BaseStream &) = delete;
    BaseStream &operator=(const BaseStream &) = delete;

    virtual const char *className() const { return "TBaseStream"; }

    virtual void setStrict(bool Value);
    virtual int32_t Write(const void *buffer, int32_t Count) = 0;
    virtual int32_t Read(void *buffer, int32_t Count) = 0;
    virtual bool endOfStream();
    virtual int32_t available() = 0;
    virtual void flush();
    virtual void copyFrom(BaseStream &Source);

    // Reads up to Count bytes and writes them to Dest; Dest null skips them.
    // Returns the bytes moved.
    int32_t copyTo(BaseStream *Dest, int32_t Count);

    // The last work a stream does before it goes (flushing buffers, writing
    // the final deflate block). freeAll runs it so that its failures reach
    // the caller; a destructor that finds it not yet done runs it quietly,
    // since a destructor cannot report an error.
    void finish();

    bool CanWrite = false;
    bool CanRead = false;
    bool strict = true;

protected:
    virtual void beforeDestruction() {}
    // For destructors of classes that override beforeDestruction.
    void finishQuietly() noexcept;

private:
    bool finishDone = false;
};

class FilterStream : public BaseStream
{
public:
    explicit FilterStream(BaseStream *stream);
    const char *className() const override { return "TFilterStream"; }

    void setStrict(bool Value) override;
    int32_t Write(const void *buffer, int32_t Count) override;
    int32_t Read(void *buffer, int32_t Count) override;
    int32_t available() override;

    // Frees this filter (which must have been made with new), then the
    // stream under it, through its own freeAll when it is a filter too.
    // Every layer is freed even when one fails; the first failure is raised
    // afterwards.
    void freeAll();

    BaseStream *stream; // not owned
};

// Frees a stream chain from its outermost layer (see FilterStream::freeAll).
void freeAll(BaseStream *stream);

class SeekableStream : public BaseStream
{
public:
    const char *className() const override { return "TSeekableStream"; }
    virtual int32_t getPosition() = 0;
    virtual int32_t getSize() = 0;
    virtual void setPosition(int32_t Pos) = 0;
    virtual void truncate() = 0;
};

} // namespace diagram

} // namespace zorvo
