/*
 * Saves and loads objects through chains of streams, and packs strings into length-prefixed forms.
 * A save or load by file name builds a buffered chain over the file, hands it to the object's own
 * saveToStream or loadFromStream, and then frees the whole chain, also on failure. The base
 * versions of those two raise, so a derived class has to override the direction it supports. The
 * list functions build on the long-string ones, and each write function has a read function that
 * expects the same layout.
 */
#include "codecs/streams/stream_class.h"

#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/qt_stream_adapters.h"
#include "codecs/streams/stream_errors.h"
#include "platform/atomic_file.h"


#include <algorithm>
#include <cstring>

namespace zorvo {

namespace diagram {

void StreamClass::saveToStream(BaseStream &)
{
    throw Exception(QString::fromLatin1(className()) + QStringLiteral(".SaveToStream not implemented"));
}

void StreamClass::loadFromStream(BaseStream &)
{
    throw Exception(QString::fromLatin1(className()) + QStringLiteral(".LoadFromStream not implemented"));
}

void StreamClass::saveToFile(const QString &fileName)
{
    AtomicFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Error opening \"%1\" - %2").arg(fileName, file.errorString()));
    // A failed write of the file is told with its name and the system's
    // reason; other failures go on as they were raised.
    const auto writeFailed = [&file, &fileName] {
        // The error is read before cancelWriting(), so that giving up the temporary file cannot
        // change what is reported.
        const int error = file.errorNumber();
        const QString why = file.errorString();
        file.cancelWriting();
        // Without an error number the lambda returns, and the throw after its call passes on the
        // original exception.
        if (error != 0)
            throw EInOutError(QStringLiteral("Error writing \"%1\" - %2").arg(fileName, why));
    };
    auto *chain = new BufferedStream(0, DefaultBufferSize, new DeviceFilterStream(&file));
    try {
        saveToStream(*chain);
    } catch (...) {
        // Freeing the chain can try to write the buffer again and fail a second time; that failure
        // is dropped so that the first one is reported.
        try {
            chain->freeAll();
        } catch (...) {
        }
        writeFailed();
        throw;
    }
    try {
        chain->freeAll(); // writes the buffer's rest
    } catch (...) {
        writeFailed();
        throw;
    }
    // Reached only after the object and the buffer's rest are written; the failures above leave by
    // an exception, before the old file is replaced.
    if (!file.commit())
        throw EInOutError(QStringLiteral("Error writing \"%1\" - %2").arg(fileName, file.errorString()));
}

void StreamClass::loadFromFile(const QString &fileName)
{
    BufferedStream *chain = openBufferedFile(fileName, false);
    try {
        loadFromStream(*chain);
    } catch (...) {
        try {
            chain->freeAll();
        } catch (...) {
        }
        // The inner handler has ended here, so this raises the exception of loadFromStream again,
        // not one from freeAll().
        throw;
    }
    chain->freeAll();
}

void writeString(const QByteArray &S, BaseStream &stream)
{
    // The same cut length goes into the prefix and the write, so the two agree; 300 bytes give the
    // prefix 0x2C, 0x01.
    const uint16_t length = static_cast<uint16_t>(std::min<qsizetype>(S.size(), 65535));
    const unsigned char bytes[2] = {static_cast<unsigned char>(length & 0xFF), static_cast<unsigned char>(length >> 8)};
    stream.Write(bytes, 2);
    stream.Write(S.constData(), length);
}

void readString(QByteArray &S, BaseStream &stream)
{
    unsigned char bytes[2] = {0, 0};
    stream.Read(bytes, 2);
    const int32_t length = bytes[0] | (bytes[1] << 8);
    S = QByteArray(length, '\0');
    stream.Read(S.data(), length);
}

void writeLongString(const QByteArray &S, BaseStream &stream)
{
    if (S.size() > INT32_MAX)
        throw EInOutError(QStringLiteral("String too long"));
    const int32_t length = static_cast<int32_t>(S.size());
    const unsigned char bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                    static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    stream.Write(bytes, 4);
    stream.Write(S.constData(), length);
}

void readLongString(QByteArray &S, BaseStream &stream)
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    stream.Read(bytes, 4);
    const int32_t length = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16
                                                | uint32_t(bytes[3]) << 24);
    // The four bytes are read as a signed number, so FF FF FF FF arrives as -1 and is refused
    // before anything is allocated.
    if (length < 0)
        throw EInOutError(QStringLiteral("Invalid string length %1").arg(length));
    // A damaged length must not make us allocate gigabytes before the data
    // runs out: take the text in pieces as it arrives.
    constexpr int32_t piece = 1 << 20;
    S.clear();
    if (length <= piece) {
        S = QByteArray(length, '\0');
        stream.Read(S.data(), length);
        return;
    }
    int32_t done = 0;
    while (done < length) {
        // With a length of 2,621,440 the pieces are 1,048,576 twice and then 524,288; after a
        // short read the next piece starts where the data stopped.
        const int32_t n = std::min(piece, length - done);
        S.resize(done + n);
        const int32_t got = stream.Read(S.data() + done, n);
        if (got <= 0) {
            // The data ended early: what has arrived is kept, without the unused part of this
            // piece.
            S.resize(done);
            return;
        }
        done += got;
    }
    S.resize(done);
}

void writeStringList(const QByteArrayList *List, BaseStream &stream)
{
    QByteArray text;
    if (List) {
        for (const QByteArray &line : *List) {
            text += line;
            // The break after the last line too lets a list of one empty line (CR LF) differ from
            // an empty list (length 0).
            text += "\r\n";
        }
    }
    writeLongString(text, stream);
}

void readStringList(QByteArrayList &List, BaseStream &stream)
{
    QByteArray text;
    readLongString(text, stream);
    // Cleared only after the text has been read, so an invalid length leaves the caller's list as
    // it was.
    List.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        List.append(text.mid(start, end - start));
        // Steps over one break, with CR LF as a single one: a, CR LF, CR LF, b gives "a", "" and
        // "b", while a break at the very end adds no empty line.
        if (end < n) {
            if (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n')
                ++end;
            ++end;
        }
        start = end;
    }
}

} // namespace diagram

} // namespace zorvo
