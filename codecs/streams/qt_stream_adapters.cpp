/*
 * Connects the program's streams with Qt's QIODevice in both directions. DeviceStream and
 * SeekableDeviceStream let Qt read and write one of the program's streams, and turn its exceptions
 * into the return values and error strings that Qt expects. DeviceFilterStream does the reverse
 * and turns Qt's failure results into exceptions. Qt counts in 64 bits and the streams in 32, so
 * values are limited or checked on the way across.
 */
#include "codecs/streams/qt_stream_adapters.h"

#include "codecs/streams/stream_errors.h"

#include <QBuffer>
#include <QFileDevice>

#include <algorithm>
#include <limits>

namespace zorvo {

namespace diagram {

namespace {

// Limiting is enough for a transfer request, because a short count is a valid answer: a request
// for 3000000000 bytes becomes 2147483647.
int32_t toCount(qint64 value)
{
    return static_cast<int32_t>(std::clamp<qint64>(value, 0, std::numeric_limits<int32_t>::max()));
}

// A size or position, unlike a request, would be wrong if cut down, so it throws.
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

DeviceStream::DeviceStream(BaseStream *stream, QObject *parent) : QIODevice(parent), stream(stream)
{
    // Qt expects a short count at the end of the data. A strict stream would throw there, and
    // readData would report an error instead. The setting is changed on the wrapped stream itself.
    stream->setStrict(false);
    // Unbuffered: Qt must not read ahead of what its caller asks for.
    open(modeOf(stream));
}

qint64 DeviceStream::bytesAvailable() const
{
    try {
        // The base class adds bytes held in Qt's own buffer, such as those put back by ungetChar.
        return stream->available() + QIODevice::bytesAvailable();
    } catch (const Exception &) {
        return QIODevice::bytesAvailable();
    }
}

bool DeviceStream::seek(qint64 pos)
{
    // The two-argument overload throws in this class, which becomes false plus an error string
    // here.
    try {
        seek(pos, 0);
    } catch (const Exception &e) {
        setErrorString(e.Message);
        return false;
    }
    return true;
}

qint64 DeviceStream::seek(qint64, int)
{
    throw EStreamError(QStringLiteral("Seeking not supported"));
}

qint64 DeviceStream::readData(char *data, qint64 maxSize)
{
    try {
        return stream->Read(data, toCount(maxSize));
    } catch (const Exception &e) {
        setErrorString(e.Message);
        return -1;
    }
}

qint64 DeviceStream::writeData(const char *data, qint64 maxSize)
{
    try {
        return stream->Write(data, toCount(maxSize));
    } catch (const Exception &e) {
        setErrorString(e.Message);
        return -1;
    }
}

SeekableDeviceStream::SeekableDeviceStream(SeekableStream *stream, QObject *parent) : DeviceStream(stream, parent) {}

qint64 SeekableDeviceStream::size() const
{
    try {
        return seekable()->getSize();
    } catch (const Exception &) {
        return 0;
    }
}

bool SeekableDeviceStream::seek(qint64 pos)
{
    try {
        seek(pos, 0);
    } catch (const Exception &e) {
        setErrorString(e.Message);
        return false;
    }
    // Qt keeps its own position, which this call updates. It comes last, so a failed move of the
    // wrapped stream leaves that position as it was.
    return QIODevice::seek(pos);
}

qint64 SeekableDeviceStream::seek(qint64 Offset, int origin)
{
    qint64 target;
    // The origin is 0 for the start, 1 for the current position and 2 for the end; offset -10 from
    // the end of 100 bytes gives 90.
    switch (origin) {
    case 0:
        target = Offset;
        break;
    case 1:
        target = Offset + seekable()->getPosition();
        break;
    case 2:
        target = Offset + seekable()->getSize();
        break;
    default:
        throw EStreamError(QStringLiteral("Unknown seek origin"));
    }
    // The range must be checked before the cast to 32 bits, which could otherwise turn a huge
    // target into a valid-looking one.
    if (target < 0 || target > std::numeric_limits<int32_t>::max())
        throw EStreamError(QStringLiteral("Error moving stream pointer"));
    seekable()->setPosition(static_cast<int32_t>(target));
    return target;
}

void SeekableDeviceStream::setSize(qint64 size)
{
    const int32_t newSize = checkedQtStreamInt32(size);
    const int32_t remembered = seekable()->getPosition();
    if (newSize < seekable()->getSize()) {
        // truncate cuts at the current position, so the stream must move there first. Cutting 100
        // bytes to 40 puts position 10 back, while position 70 ends up at 40.
        seekable()->setPosition(newSize);
        seekable()->truncate();
        if (remembered < newSize)
            seekable()->setPosition(remembered);
    } else {
        seekable()->setPosition(newSize);
        seekable()->setPosition(remembered);
    }
}

DeviceFilterStream::DeviceFilterStream(QIODevice *stream) : stream(stream)
{
    CanRead = true;
    CanWrite = true;
}

int32_t DeviceFilterStream::Write(const void *buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    // Count is 32-bit, so the result fits the cast below. The device may take fewer bytes, and
    // that count is passed on.
    const qint64 n = stream->write(static_cast<const char *>(buffer), Count);
    if (n < 0)
        throw EInOutError(QStringLiteral("Error writing to stream - %1").arg(stream->errorString()));
    return static_cast<int32_t>(n);
}

int32_t DeviceFilterStream::Read(void *buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    // Zero is passed on as a plain short read; only a negative result is an error.
    const qint64 n = stream->read(static_cast<char *>(buffer), Count);
    if (n < 0)
        throw EInOutError(QStringLiteral("Error reading from stream - %1").arg(stream->errorString()));
    return static_cast<int32_t>(n);
}

int32_t DeviceFilterStream::available()
{
    return checkedQtStreamInt32(stream->size()) - checkedQtStreamInt32(stream->pos());
}

int32_t DeviceFilterStream::getPosition()
{
    return checkedQtStreamInt32(stream->pos());
}

int32_t DeviceFilterStream::getSize()
{
    return checkedQtStreamInt32(stream->size());
}

void DeviceFilterStream::setPosition(int32_t Pos)
{
    // The test for a negative Pos comes first, so the device is not asked to seek there.
    if (Pos < 0 || !stream->seek(Pos))
        throw EInOutError(QStringLiteral("Error moving stream pointer"));
}

void DeviceFilterStream::truncate()
{
    // QIODevice has no call to shorten its data, so the concrete class decides: file devices are
    // resized and a QBuffer has its byte array cut. Any other device throws.
    const qint64 pos = stream->pos();
    if (auto *file = qobject_cast<QFileDevice *>(stream)) {
        if (!file->resize(pos))
            throw EInOutError(QStringLiteral("Error truncating file \"%1\" - %2").arg(file->fileName(), file->errorString()));
        return;
    }
    if (auto *buffer = qobject_cast<QBuffer *>(stream)) {
        buffer->buffer().truncate(pos);
        return;
    }
    throw EStreamError(QStringLiteral("Truncating not supported"));
}

} // namespace diagram

} // namespace zorvo
