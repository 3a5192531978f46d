#pragma once
// Little-endian fields of the diagram records, and their strings as
// Windows-1252 bytes.
#include "diagram/streams/base_stream.h"
#include "diagram/streams/stream_class.h"
#include "diagram/streams/stream_errors.h"
#include "platform/text_codec.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace diagram::record {

inline void writeInt32(BaseStream &s, int32_t v)
{
    const uint32_t u = uint32_t(v);
    const unsigned char b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    s.Write(b, 4);
}

inline int32_t readInt32(BaseStream &s)
{
    unsigned char b[4] = {0, 0, 0, 0};
    s.Read(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// Fixed-size runs of fields are read in one go and decoded from memory.
inline int32_t le32(const unsigned char *b)
{
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

inline uint16_t le16(const unsigned char *b) { return uint16_t(b[0] | b[1] << 8); }

inline void writeUInt16(BaseStream &s, uint32_t v)
{
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    s.Write(b, 2);
}

inline uint16_t readUInt16(BaseStream &s)
{
    unsigned char b[2] = {0, 0};
    s.Read(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

inline void writeInt8(BaseStream &s, int v)
{
    const unsigned char b = uint8_t(v);
    s.Write(&b, 1);
}

inline uint8_t readUInt8(BaseStream &s)
{
    unsigned char b = 0;
    s.Read(&b, 1);
    return b;
}

inline void writeText(BaseStream &s, const QString &text) { WriteString(encodeWindows1252(text), s); }

// Text fields are read through one reused buffer: a document holds
// thousands of them.
inline QByteArray &textScratch()
{
    thread_local QByteArray scratch;
    return scratch;
}

// Most texts are short: they are read onto the stack.
constexpr int ShortText = 256;

inline QString readText(BaseStream &s)
{
    const int n = readUInt16(s);
    if (n == 0)
        return QString();
    if (n <= ShortText) {
        char local[ShortText];
        const int32_t got = s.Read(local, n);
        return decodeWindows1252(QByteArrayView(local, std::max(got, 0)));
    }
    QByteArray &bytes = textScratch();
    bytes.resize(n);
    const int32_t got = s.Read(bytes.data(), n);
    return decodeWindows1252(QByteArrayView(bytes.constData(), std::max(got, 0)));
}

// A text that repeats from object to object (the names of lines and
// connectors are their kind's name): equal short texts read one after the
// other share one string instead of each holding a copy.
inline QString readSharedText(BaseStream &s)
{
    const int n = readUInt16(s);
    if (n == 0)
        return QString();
    constexpr int Longest = 32;
    if (n > Longest) {
        // Read as readText does, the length already taken.
        if (n <= ShortText) {
            char local[ShortText];
            const int32_t got = s.Read(local, n);
            return decodeWindows1252(QByteArrayView(local, std::max(got, 0)));
        }
        QByteArray &bytes = textScratch();
        bytes.resize(n);
        const int32_t got = s.Read(bytes.data(), n);
        return decodeWindows1252(QByteArrayView(bytes.constData(), std::max(got, 0)));
    }
    // One slot per hash of the bytes: a lookup is one comparison.
    struct Entry
    {
        int size = 0;
        char bytes[Longest];
        QString text;
    };
    thread_local Entry recent[16];
    char local[Longest];
    const int got = std::max(s.Read(local, n), 0);
    if (got == 0)
        return QString();
    const unsigned char first = uint8_t(local[0]), last = uint8_t(local[got - 1]);
    Entry &e = recent[(unsigned(got) * 7u + first + last * 3u) & 15u];
    if (e.size == got && std::memcmp(e.bytes, local, size_t(got)) == 0)
        return e.text;
    e.size = got;
    std::memcpy(e.bytes, local, size_t(got));
    e.text = decodeWindows1252(QByteArrayView(local, got));
    return e.text;
}

inline void writeLongText(BaseStream &s, const QString &text) { WriteLongString(encodeWindows1252(text), s); }

inline QString readLongText(BaseStream &s)
{
    const int32_t n = readInt32(s);
    if (n < 0)
        throw EInOutError(QStringLiteral("Invalid string length %1").arg(n));
    if (n == 0)
        return QString();
    if (n <= ShortText) {
        char local[ShortText];
        const int32_t got = s.Read(local, n);
        return decodeWindows1252(QByteArrayView(local, std::max(got, 0)));
    }
    // A damaged length must not make us allocate gigabytes before the data
    // runs out: the text is taken in pieces as it arrives.
    constexpr int32_t piece = 1 << 20;
    QByteArray &bytes = textScratch();
    bytes.resize(std::min(n, piece));
    int32_t done = 0;
    while (done < n) {
        const int32_t want = std::min(piece, n - done);
        if (bytes.size() < done + want)
            bytes.resize(done + want);
        const int32_t got = s.Read(bytes.data() + done, want);
        if (got <= 0)
            break;
        done += got;
    }
    QString text = decodeWindows1252(QByteArrayView(bytes.constData(), done));
    if (bytes.size() > piece)
        bytes = QByteArray(); // give a large text's memory back
    return text;
}

inline void writeDouble(BaseStream &s, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = uint8_t(u >> (8 * i));
    s.Write(b, 8);
}

inline double leDouble(const unsigned char *b)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= uint64_t(b[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

inline double readDouble(BaseStream &s)
{
    unsigned char b[8] = {};
    s.Read(b, 8);
    return leDouble(b);
}

inline void writeSingle(BaseStream &s, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    writeInt32(s, int32_t(u));
}

inline float readSingle(BaseStream &s)
{
    const uint32_t u = uint32_t(readInt32(s));
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// Link points and polygon corners: uint16 count, then X and Y doubles.
inline void writePointArray(BaseStream &s, const QList<QPointF> &points)
{
    const qsizetype n = std::min<qsizetype>(points.size(), 65535);
    writeUInt16(s, uint32_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        writeDouble(s, points[i].x());
        writeDouble(s, points[i].y());
    }
}

inline QList<QPointF> readPointArray(BaseStream &s)
{
    const int n = readUInt16(s);
    QList<QPointF> points;
    points.reserve(n);
    unsigned char b[16];
    for (int i = 0; i < n; ++i) {
        s.Read(b, 16);
        points.append(QPointF(leDouble(b), leDouble(b + 8)));
    }
    return points;
}

} // namespace diagram::record
