#pragma once
// A seekable stream over an operating-system file descriptor.
#include "codecs/streams/base_stream.h"

#include <QString>

namespace zorvo {

namespace diagram {

class FileStream : public SeekableStream
{
public:
    // Open-mode bits of the constructor.
    enum : int { foRead = 1, foWrite = 2, foCreate = 4, foShareRead = 8, foShareWrite = 16 };

    // Opens (or with foCreate creates or empties) fileName.
    FileStream(const QString &fileName, int Mode);
    // Wraps an open descriptor, which the stream then closes.
    static FileStream *createFromHandle(int handle);
    ~FileStream() override;

    const char *className() const override { return "TFileStream"; }

    int32_t Write(const void *buffer, int32_t Count) override;
    int32_t Read(void *buffer, int32_t Count) override;
    int32_t available() override;
    void flush() override;
    int32_t getPosition() override;
    int32_t getSize() override;
    void setPosition(int32_t Pos) override;
    void truncate() override;
    // Closes and deletes the file, then frees this stream (made with new).
    virtual void closeAndDelete();

    int handle = -1;
    QString fileName;

private:
    FileStream() = default;
};

} // namespace diagram

} // namespace zorvo
