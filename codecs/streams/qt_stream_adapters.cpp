#include "codecs/streams/qt_stream_adapters.h"

#include "codecs/streams/stream_errors.h"

#include <QBuffer>
#include <QFileDevice>

#include <algorithm>
#include <limits>

namespace diagram {

namespace {

int32_t toCount(qint64 value)
{
    return static_cast<int32_t>(std::clamp<qint64>(value, 0, std::numeric_limits<int32_t>::max()));
}

int32_t checkedQtStreamInt32(qint64 value)
{
    if (value > std::numeric_limits<int32_t>::max())
        throw EInOutError(QStringLiteral("IO-error: %1").arg(QStringLiteral("File too large")));
    return static_cast<int32_t>(value);
}

QIODevice::OpenMode modeOf(const BaseStream *stream)
{
    QIODevice::OpenMode mode = QIODevice::Unbuffered;
    if (stream->CanRead)
        mode |= QIODevice::ReadOnly;
    if (stream->CanWrite)
        mode |= QIODevice::WriteOnly;
    return mode;
}

} // namespace

DeviceStream::DeviceStream(BaseStream *Stream, QObject *parent) : QIODevice(parent), Stream(Stream)
{
    Stream->SetStrict(false);
    // Unbuffered: Qt must not read ahead of what its caller asks for.
    open(modeOf(Stream));
}

qint64 DeviceStream::bytesAvailable() const
{
    try {
        return Stream->Available() + QIODevice::bytesAvailable();
    } catch (const Exception &) {
        return QIODevice::bytesAvailable();
    }
}

bool DeviceStream::seek(qint64 pos)
{
    try {
        Seek(pos, 0);
    } catch (const Exception &e) {
        setErrorString(e.Message);
        return false;
    }
    return true;
}

qint64 DeviceStream::Seek(qint64, int)
{
    throw EStreamError(QStringLiteral("Seeking not supported"));
}

qint64 DeviceStream::readData(char *data, qint64 maxSize)
{
    try {
        return Stream->Read(data, toCount(maxSize));
    } catch (const Exception &e) {
        setErrorString(e.Message);
        return -1;
    }
}

qint64 DeviceStream::writeData(const char *data, qint64 maxSize)
{
    try {
        return Stream->Write(data, toCount(maxSize));
    } catch (const Exception &e) {
        setErrorString(e.Message);
        return -1;
    }
}

SeekableDeviceStream::SeekableDeviceStream(SeekableStream *Stream, QObject *parent) : DeviceStream(Stream, parent) {}

qint64 SeekableDeviceStream::size() const
{
    try {
        return seekable()->GetSize();
    } catch (const Exception &) {
        return 0;
    }
}

bool SeekableDeviceStream::seek(qint64 pos)
{
    try {
        Seek(pos, 0);
    } catch (const Exception &e) {
        setErrorString(e.Message);
        return false;
    }
    return QIODevice::seek(pos);
}

qint64 SeekableDeviceStream::Seek(qint64 Offset, int Origin)
{
    qint64 target;
    switch (Origin) {
    case 0:
        target = Offset;
        break;
    case 1:
        target = Offset + seekable()->GetPosition();
        break;
    case 2:
        target = Offset + seekable()->GetSize();
        break;
    default:
        throw EStreamError(QStringLiteral("Unknown seek origin"));
    }
    if (target < 0 || target > std::numeric_limits<int32_t>::max())
        throw EStreamError(QStringLiteral("Error moving stream pointer"));
    seekable()->SetPosition(static_cast<int32_t>(target));
    return target;
}

void SeekableDeviceStream::SetSize(qint64 NewSize)
{
    const int32_t newSize = checkedQtStreamInt32(NewSize);
    const int32_t remembered = seekable()->GetPosition();
    if (newSize < seekable()->GetSize()) {
        seekable()->SetPosition(newSize);
        seekable()->Truncate();
        if (remembered < newSize)
            seekable()->SetPosition(remembered);
    } else {
        seekable()->SetPosition(newSize);
        seekable()->SetPosition(remembered);
    }
}

DeviceFilterStream::DeviceFilterStream(QIODevice *Stream) : Stream(Stream)
{
    CanRead = true;
    CanWrite = true;
}

int32_t DeviceFilterStream::Write(const void *Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    const qint64 n = Stream->write(static_cast<const char *>(Buffer), Count);
    if (n < 0)
        throw EInOutError(QStringLiteral("Error writing to stream - %1").arg(Stream->errorString()));
    return static_cast<int32_t>(n);
}

int32_t DeviceFilterStream::Read(void *Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    const qint64 n = Stream->read(static_cast<char *>(Buffer), Count);
    if (n < 0)
        throw EInOutError(QStringLiteral("Error reading from stream - %1").arg(Stream->errorString()));
    return static_cast<int32_t>(n);
}

int32_t DeviceFilterStream::Available()
{
    return checkedQtStreamInt32(Stream->size()) - checkedQtStreamInt32(Stream->pos());
}

int32_t DeviceFilterStream::GetPosition()
{
    return checkedQtStreamInt32(Stream->pos());
}

int32_t DeviceFilterStream::GetSize()
{
    return checkedQtStreamInt32(Stream->size());
}

void DeviceFilterStream::SetPosition(int32_t Pos)
{
    if (Pos < 0 || !Stream->seek(Pos))
        throw EInOutError(QStringLiteral("Error moving stream pointer"));
}

void DeviceFilterStream::Truncate()
{
    const qint64 pos = Stream->pos();
    if (auto *file = qobject_cast<QFileDevice *>(Stream)) {
        if (!file->resize(pos))
            throw EInOutError(QStringLiteral("Error truncating file \"%1\" - %2").arg(file->fileName(), file->errorString()));
        return;
    }
    if (auto *buffer = qobject_cast<QBuffer *>(Stream)) {
        buffer->buffer().truncate(pos);
        return;
    }
    throw EStreamError(QStringLiteral("Truncating not supported"));
}

} // namespace diagram
