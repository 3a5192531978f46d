#pragma once
// A filter that buffers reads and writes of the stream it wraps.
#include "codecs/streams/base_stream.h"

#include <QString>

namespace diagram {

// Buffer size used when -1 is given.
constexpr int32_t DefaultBufferSize = 65536;

class BufferedStream : public FilterStream
{
public:
    // Sizes: -1 = DefaultBufferSize, 0 = no buffer, 1 or other negatives are invalid.
    BufferedStream(int32_t ReadBufferSize, int32_t WriteBufferSize, BaseStream *Stream);
    ~BufferedStream() override;
    const char *ClassName() const override { return "TBufferedStream"; }

    int32_t Write(const void *Buffer, int32_t Count) override;
    int32_t Read(void *Buffer, int32_t Count) override;
    int32_t Available() override;
    void Flush() override;

    bool RestoreStrict = false;
    char *ReadBuffer = nullptr;
    int32_t ReadPos = 0;
    int32_t ReadCount = 0;
    int32_t ReadBufferSize = 0;
    char *WriteBuffer = nullptr;
    int32_t WriteCount = 0;
    int32_t WriteBufferSize = 0;

protected:
    void BeforeDestruction() override;

private:
    int32_t shortRead(int32_t delivered, int32_t Count);
};

// A file opened for buffered writing (created or emptied) or reading (must
// exist). The caller frees the pair with FreeAll.
BufferedStream *OpenBufferedFile(const QString &FileName, bool Write);

} // namespace diagram
