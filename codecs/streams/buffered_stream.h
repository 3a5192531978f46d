#pragma once
// A filter that buffers reads and writes of the stream it wraps.
#include "codecs/streams/base_stream.h"

#include <QString>

namespace zorvo {

namespace diagram {

// Buffer size used when -1 is given.
constexpr int32_t DefaultBufferSize = 65536;

class BufferedStream : public FilterStream
{
public:
    // Sizes: -1 = DefaultBufferSize, 0 = no buffer, 1 or other negatives are invalid.
    BufferedStream(int32_t ReadBufferSize, int32_t writeBufferSize, BaseStream *stream);
    ~BufferedStream() override;
    const char *className() const override { return "TBufferedStream"; }

    int32_t Write(const void *buffer, int32_t Count) override;
    int32_t Read(void *buffer, int32_t Count) override;
    int32_t available() override;
    void flush() override;

    bool restoreStrict = false;
    char *readBuffer = nullptr;
    int32_t readPos = 0;
    int32_t readCount = 0;
    int32_t ReadBufferSize = 0;
    char *writeBuffer = nullptr;
    int32_t writeCount = 0;
    int32_t writeBufferSize = 0;

protected:
    void beforeDestruction() override;

private:
    int32_t shortRead(int32_t delivered, int32_t Count);
};

// A file opened for buffered writing (created or emptied) or reading (must
// exist). The caller frees the pair with freeAll.
BufferedStream *openBufferedFile(const QString &fileName, bool Write);

} // namespace diagram

} // namespace zorvo
