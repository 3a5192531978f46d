#pragma once
// A seekable stream over an operating-system file descriptor.
#include "codecs/streams/base_stream.h"

#include <QString>

namespace diagram {

class FileStream : public SeekableStream
{
public:
    // Open-mode bits of the constructor.
    enum : int { foRead = 1, foWrite = 2, foCreate = 4, foShareRead = 8, foShareWrite = 16 };

    // Opens (or with foCreate creates or empties) FileName.
    FileStream(const QString &FileName, int Mode);
    // Wraps an open descriptor, which the stream then closes.
    static FileStream *CreateFromHandle(int Handle);
    ~FileStream() override;

    const char *ClassName() const override { return "TFileStream"; }

    int32_t Write(const void *Buffer, int32_t Count) override;
    int32_t Read(void *Buffer, int32_t Count) override;
    int32_t Available() override;
    void Flush() override;
    int32_t GetPosition() override;
    int32_t GetSize() override;
    void SetPosition(int32_t Pos) override;
    void Truncate() override;
    // Closes and deletes the file, then frees this stream (made with new).
    virtual void CloseAndDelete();

    int Handle = -1;
    QString FileName;

private:
    FileStream() = default;
};

} // namespace diagram
