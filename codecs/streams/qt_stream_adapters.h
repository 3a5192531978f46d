#pragma once
// Adapters between our streams and Qt's QIODevice, in both directions.
#include "codecs/streams/base_stream.h"

#include <QIODevice>

namespace zorvo {

namespace diagram {

// A sequential QIODevice whose reads and writes go to one of our streams.
// Errors of the wrapped stream end the Qt call with -1 and errorString().
class DeviceStream : public QIODevice
{
public:
    // Switches Stream's Strict off for good; Stream is not owned.
    explicit DeviceStream(BaseStream *stream, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool seek(qint64 pos) override;
    // Raises EStreamError "Seeking not supported" here.
    virtual qint64 seek(qint64 Offset, int origin);

    BaseStream *stream;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;
};

// The same over a seekable stream, with positions and size.
class SeekableDeviceStream : public DeviceStream
{
public:
    explicit SeekableDeviceStream(SeekableStream *stream, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    // Origin 0 = from the start, 1 = from the position, 2 = from the end.
    qint64 seek(qint64 Offset, int origin) override;
    void setSize(qint64 newSize);

private:
    SeekableStream *seekable() const { return static_cast<SeekableStream *>(stream); }
};

// One of our seekable streams over a QIODevice (not owned), which must be
// open already.
class DeviceFilterStream : public SeekableStream
{
public:
    explicit DeviceFilterStream(QIODevice *stream);
    const char *className() const override { return "TVCLFilterStream"; }

    int32_t Write(const void *buffer, int32_t Count) override;
    int32_t Read(void *buffer, int32_t Count) override;
    int32_t available() override;
    int32_t getPosition() override;
    int32_t getSize() override;
    void setPosition(int32_t Pos) override;
    void truncate() override;

    QIODevice *stream;
};

} // namespace diagram

} // namespace zorvo
