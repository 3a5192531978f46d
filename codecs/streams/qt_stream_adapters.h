#pragma once
// Adapters between our streams and Qt's QIODevice, in both directions.
#include "codecs/streams/base_stream.h"

#include <QIODevice>

namespace diagram {

// A sequential QIODevice whose reads and writes go to one of our streams.
// Errors of the wrapped stream end the Qt call with -1 and errorString().
class DeviceStream : public QIODevice
{
public:
    // Switches Stream's Strict off for good; Stream is not owned.
    explicit DeviceStream(BaseStream *Stream, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool seek(qint64 pos) override;
    // Raises EStreamError "Seeking not supported" here.
    virtual qint64 Seek(qint64 Offset, int Origin);

    BaseStream *Stream;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;
};

// The same over a seekable stream, with positions and size.
class SeekableDeviceStream : public DeviceStream
{
public:
    explicit SeekableDeviceStream(SeekableStream *Stream, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    // Origin 0 = from the start, 1 = from the position, 2 = from the end.
    qint64 Seek(qint64 Offset, int Origin) override;
    void SetSize(qint64 NewSize);

private:
    SeekableStream *seekable() const { return static_cast<SeekableStream *>(Stream); }
};

// One of our seekable streams over a QIODevice (not owned), which must be
// open already.
class DeviceFilterStream : public SeekableStream
{
public:
    explicit DeviceFilterStream(QIODevice *Stream);
    const char *ClassName() const override { return "TVCLFilterStream"; }

    int32_t Write(const void *Buffer, int32_t Count) override;
    int32_t Read(void *Buffer, int32_t Count) override;
    int32_t Available() override;
    int32_t GetPosition() override;
    int32_t GetSize() override;
    void SetPosition(int32_t Pos) override;
    void Truncate() override;

    QIODevice *Stream;
};

} // namespace diagram
