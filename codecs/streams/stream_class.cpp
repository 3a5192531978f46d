#include "codecs/streams/stream_class.h"

#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/qt_stream_adapters.h"
#include "codecs/streams/stream_errors.h"
#include "platform/atomic_file.h"


#include <algorithm>
#include <cstring>

namespace diagram {

void StreamClass::SaveToStream(BaseStream &)
{
    throw Exception(QString::fromLatin1(ClassName()) + QStringLiteral(".SaveToStream not implemented"));
}

void StreamClass::LoadFromStream(BaseStream &)
{
    throw Exception(QString::fromLatin1(ClassName()) + QStringLiteral(".LoadFromStream not implemented"));
}

void StreamClass::SaveToFile(const QString &FileName)
{
    AtomicFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Error opening \"%1\" - %2").arg(FileName, file.errorString()));
    // A failed write of the file is told with its name and the system's
    // reason; other failures go on as they were raised.
    const auto writeFailed = [&file, &FileName] {
        const int error = file.errorNumber();
        const QString why = file.errorString();
        file.cancelWriting();
        if (error != 0)
            throw EInOutError(QStringLiteral("Error writing \"%1\" - %2").arg(FileName, why));
    };
    auto *chain = new BufferedStream(0, DefaultBufferSize, new DeviceFilterStream(&file));
    try {
        SaveToStream(*chain);
    } catch (...) {
        try {
            chain->FreeAll();
        } catch (...) {
        }
        writeFailed();
        throw;
    }
    try {
        chain->FreeAll(); // writes the buffer's rest
    } catch (...) {
        writeFailed();
        throw;
    }
    if (!file.commit())
        throw EInOutError(QStringLiteral("Error writing \"%1\" - %2").arg(FileName, file.errorString()));
}

void StreamClass::LoadFromFile(const QString &FileName)
{
    BufferedStream *chain = OpenBufferedFile(FileName, false);
    try {
        LoadFromStream(*chain);
    } catch (...) {
        try {
            chain->FreeAll();
        } catch (...) {
        }
        throw;
    }
    chain->FreeAll();
}

void WriteString(const QByteArray &S, BaseStream &Stream)
{
    const uint16_t length = static_cast<uint16_t>(std::min<qsizetype>(S.size(), 65535));
    const unsigned char bytes[2] = {static_cast<unsigned char>(length & 0xFF), static_cast<unsigned char>(length >> 8)};
    Stream.Write(bytes, 2);
    Stream.Write(S.constData(), length);
}

void ReadString(QByteArray &S, BaseStream &Stream)
{
    unsigned char bytes[2] = {0, 0};
    Stream.Read(bytes, 2);
    const int32_t length = bytes[0] | (bytes[1] << 8);
    S = QByteArray(length, '\0');
    Stream.Read(S.data(), length);
}

void WriteLongString(const QByteArray &S, BaseStream &Stream)
{
    if (S.size() > INT32_MAX)
        throw EInOutError(QStringLiteral("String too long"));
    const int32_t length = static_cast<int32_t>(S.size());
    const unsigned char bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                    static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    Stream.Write(bytes, 4);
    Stream.Write(S.constData(), length);
}

void ReadLongString(QByteArray &S, BaseStream &Stream)
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    Stream.Read(bytes, 4);
    const int32_t length = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16
                                                | uint32_t(bytes[3]) << 24);
    if (length < 0)
        throw EInOutError(QStringLiteral("Invalid string length %1").arg(length));
    // A damaged length must not make us allocate gigabytes before the data
    // runs out: take the text in pieces as it arrives.
    constexpr int32_t piece = 1 << 20;
    S.clear();
    if (length <= piece) {
        S = QByteArray(length, '\0');
        Stream.Read(S.data(), length);
        return;
    }
    int32_t done = 0;
    while (done < length) {
        const int32_t n = std::min(piece, length - done);
        S.resize(done + n);
        const int32_t got = Stream.Read(S.data() + done, n);
        if (got <= 0) {
            S.resize(done);
            return;
        }
        done += got;
    }
    S.resize(done);
}

void WriteStringList(const QByteArrayList *List, BaseStream &Stream)
{
    QByteArray text;
    if (List) {
        for (const QByteArray &line : *List) {
            text += line;
            text += "\r\n";
        }
    }
    WriteLongString(text, Stream);
}

void ReadStringList(QByteArrayList &List, BaseStream &Stream)
{
    QByteArray text;
    ReadLongString(text, Stream);
    List.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        List.append(text.mid(start, end - start));
        if (end < n) {
            if (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n')
                ++end;
            ++end;
        }
        start = end;
    }
}

} // namespace diagram
