#pragma once
// Little-endian fields of the diagram records, and their strings as
// Windows-1252 bytes.
#include "codecs/streams/base_stream.h"
#include "codecs/streams/stream_class.h"
#include "codecs/streams/stream_errors.h"
#include "platform/text_codec.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <memory>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zorvo {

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

inline void writeText(BaseStream &s, const QString &text) { writeString(encodeWindows1252(text), s); }

// Text fields are read through one reused buffer: a document holds
// thousands of them.
inline QByteArray &textScratch()
{
    thread_local QByteArray scratch;
    return scratch;
}

// Most texts are short: they are read onto the stack.
constexpr int ShortText = 256;

// A Windows-1252 text of n bytes taken through read(buffer, count), which
// returns how many bytes it gave. A damaged length must not make us allocate
// gigabytes before the data runs out: a long text is taken in pieces as it
// arrives.
template <typename Read>
QString readWindows1252Text(int32_t n, Read &&read)
{
    if (n == 0)
        return QString();
    if (n <= ShortText) {
        char local[ShortText];
        const int32_t got = read(local, n);
        return decodeWindows1252(QByteArrayView(local, std::max(got, 0)));
    }
    constexpr int32_t piece = 1 << 20;
    QByteArray &bytes = textScratch();
    bytes.resize(std::min(n, piece));
    int32_t done = 0;
    while (done < n) {
        const int32_t want = std::min(piece, n - done);
        if (bytes.size() < done + want)
            bytes.resize(done + want);
        const int32_t got = read(bytes.data() + done, want);
        if (got <= 0)
            break;
        done += got;
    }
    QString text = decodeWindows1252(QByteArrayView(bytes.constData(), done));
    if (bytes.size() > piece)
        bytes = QByteArray(); // give a large text's memory back
    return text;
}

inline QString readText(BaseStream &s)
{
    return readWindows1252Text(readUInt16(s), [&s](char *b, int32_t n) { return s.Read(b, n); });
}

inline void writeLongText(BaseStream &s, const QString &text) { writeLongString(encodeWindows1252(text), s); }

inline QString readLongText(BaseStream &s)
{
    const int32_t n = readInt32(s);
    if (n < 0)
        throw EInOutError(QStringLiteral("Invalid string length %1").arg(n));
    return readWindows1252Text(n, [&s](char *b, int32_t count) { return s.Read(b, count); });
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

// What one reader may build. A file of a few hundred kilobytes can inflate
// into millions of empty layers or curve points, each costing many times its
// bytes in memory; a reader that reaches one of these stops with a message
// before it spends anything on the part beyond it.
// Three layers a page, for as many pages as a file can hold (the document's
// one inherited layer is not a page's and not counted).
constexpr int64_t MaxLayersPerRead = 3 * 65535;
constexpr int64_t MaxObjectsPerRead = 262144;
// A curve is drawn through 32 screen points for each of its points, at every
// paint: beyond this many a page no longer draws in a second.
constexpr int64_t MaxPointsPerRead = 262144;
// The bytes taken from the stream under the records (a file's inflated
// body): bounds what texts and pictures can cost.
constexpr int64_t MaxBytesPerRead = int64_t(256) << 20;

// Reads the fields of records. With a read-ahead size it takes the stream
// in pieces of that size, and a field then comes straight from memory: for
// a stream nothing else reads after the records, such as a file's
// compressed body. Without one it asks the stream for each field's bytes
// only, so the stream can be read on after the records.
class RecordReader
{
public:
    explicit RecordReader(BaseStream &source, int32_t readAhead = 0);
    ~RecordReader();
    RecordReader(const RecordReader &) = delete;
    RecordReader &operator=(const RecordReader &) = delete;

    // The longest field take hands out.
    static constexpr int32_t MaxField = 64;

    // The next n bytes (at most MaxField), valid until the next read. A
    // stream that is not strict gives zeros past its end.
    const unsigned char *take(int32_t n)
    {
        if (m_end - m_pos >= n) {
            const unsigned char *p = m_pos;
            m_pos += n;
            return p;
        }
        return takeSlow(n);
    }
    // Up to n bytes into dest; fewer only from a stream that is not strict.
    int32_t read(void *dest, int32_t n);

    int32_t int32() { return le32(take(4)); }
    uint16_t uint16() { return le16(take(2)); }
    uint8_t uint8() { return *take(1); }
    double float64() { return leDouble(take(8)); }
    float single();
    QString text();
    QString longText();
    QList<QPointF> pointArray();

    // Count what the records about to be read will build; each throws an
    // Exception naming the limit when the read as a whole would pass it, and
    // how many the file gives up to there: at least that many it holds.
    void countLayers(int64_t n) { count(m_layers, n, MaxLayersPerRead, "layers on its pages"); }
    void countObjects(int64_t n) { count(m_objects, n, MaxObjectsPerRead, "objects"); }
    void countPoints(int64_t n) { count(m_points, n, MaxPointsPerRead, "points"); }

    // The records from here on as a stream, for readers written for one.
    BaseStream &stream();
    // Read-ahead: makes the stream under the reader reach its end when all
    // it delivered has been used (a compressed body its end mark).
    void probeEnd();

private:
    const unsigned char *takeSlow(int32_t n);
    QString textOfLength(int32_t n);
    static void count(int64_t &total, int64_t n, int64_t limit, const char *what);
    int32_t readSource(void *dest, int32_t n);

    BaseStream &m_source;
    bool m_strict;
    bool m_restoreStrict = false;
    int32_t m_capacity;
    std::unique_ptr<unsigned char[]> m_buffer;
    const unsigned char *m_pos = nullptr;
    const unsigned char *m_end = nullptr;
    unsigned char m_field[MaxField];
    std::unique_ptr<BaseStream> m_stream;
    int64_t m_layers = 0;
    int64_t m_objects = 0;
    int64_t m_points = 0;
    int64_t m_sourceBytes = 0;
};

} // namespace diagram::record

} // namespace zorvo
