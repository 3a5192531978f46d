/*
 * Delivers the bytes of diagram records, either straight from a stream or through a read-ahead
 * buffer. Short fields come from the buffer while they lie whole in it; otherwise takeSlow gathers
 * them through read, which refills by way of readSource, where the byte limit is kept. With
 * read-ahead the stream under the reader is not strict while the reader lives, and read itself
 * raises the error when a needed byte is missing.
 */
#include "diagram/model/record_io.h"

#include <algorithm>
#include <cstring>

namespace zorvo {

namespace diagram::record {

namespace {

// What is left of a reader's records, for readers written for a stream.
class ReaderStream final : public BaseStream
{
public:
    ReaderStream(RecordReader &reader, bool strict) : m_reader(reader)
    {
        CanRead = true;
        this->strict = strict;
    }
    // Goes through the reader, so bytes already waiting in its buffer come first and count towards
    // its position.
    int32_t Read(void *buffer, int32_t Count) override { return m_reader.read(buffer, Count); }
    int32_t Write(const void *, int32_t) override
    {
        throw EInOutError(QStringLiteral("Stream not open for write"));
    }
    int32_t available() override { return 0; }

private:
    RecordReader &m_reader;
};

} // namespace

RecordReader::RecordReader(BaseStream &source, int32_t readAhead)
    : m_source(source), m_strict(source.strict), m_capacity(std::max(readAhead, 0))
{
    // Without read-ahead both buffer pointers stay null, so every field goes through takeSlow and
    // asks the source for just its own bytes.
    if (m_capacity == 0)
        return;
    m_buffer.reset(new unsigned char[size_t(m_capacity)]);
    // A piece may come back short where the stream ends; that is an error
    // only when a field needs the missing bytes.
    if (source.strict) {
        source.setStrict(false);
        m_restoreStrict = true;
    }
}

RecordReader::~RecordReader()
{
    // Restoring may throw, and an exception must not leave a destructor. The source has to outlive
    // the reader for this call.
    if (m_restoreStrict) {
        try {
            m_source.setStrict(true);
        } catch (...) {
        }
    }
}

const unsigned char *RecordReader::takeSlow(int32_t n)
{
    DIAGRAM_ASSERT(n >= 0 && n <= MaxField, "DiagramObjects");
    // Cleared first because a stream that is not strict may deliver less: if only the bytes 1 and
    // 2 are left for a 4-byte field, it reads as 513. The next slow field overwrites this memory.
    std::memset(m_field, 0, size_t(n));
    read(m_field, n);
    return m_field;
}

void RecordReader::count(int64_t &total, int64_t n, int64_t limit, const char *what)
{
    // The total grows only after this test, so it stays within the limit. At 262,000 of 262,144
    // points, 144 more pass and 145 throw.
    if (n > limit - total)
        throw Exception(QStringLiteral("The diagram holds at least %1 %2, more than the %3 this program reads")
                            .arg(total + n)
                            .arg(QLatin1String(what))
                            .arg(limit));
    total += n;
}

int32_t RecordReader::readSource(void *dest, int32_t n)
{
    if (m_sourceBytes >= MaxBytesPerRead)
        throw Exception(QStringLiteral("The diagram holds more than %1 bytes of records, more than this program reads")
                            .arg(MaxBytesPerRead));
    // The request is cut to what the limit still allows; the next request after the limit is
    // reached throws.
    const int32_t got = m_source.Read(dest, int32_t(std::min<int64_t>(n, MaxBytesPerRead - m_sourceBytes)));
    if (got > 0)
        m_sourceBytes += got;
    return got;
}

int32_t RecordReader::read(void *dest, int32_t n)
{
    if (n <= 0)
        return 0;
    if (m_capacity == 0)
        return readSource(dest, n);
    auto *out = static_cast<unsigned char *>(dest);
    int32_t done = 0;
    while (done < n) {
        const int32_t buffered = int32_t(m_end - m_pos);
        if (buffered > 0) {
            const int32_t k = std::min(buffered, n - done);
            std::memcpy(out + done, m_pos, size_t(k));
            m_pos += k;
            done += k;
            continue;
        }
        const int32_t want = n - done;
        // Reached only with an empty buffer, so the order of bytes holds. With a capacity of 4096
        // and 100 bytes buffered, a request for 10,000 copies those 100 and reads 9,900 directly
        // into dest.
        if (want >= m_capacity) {
            const int32_t got = readSource(out + done, want);
            if (got <= 0)
                break;
            done += got;
            continue;
        }
        const int32_t got = readSource(m_buffer.get(), m_capacity);
        if (got <= 0)
            break;
        m_pos = m_buffer.get();
        m_end = m_pos + got;
    }
    // Having turned off strictness in the source, the reader must report the shortage itself.
    if (done < n && m_strict)
        throw EInOutError(QStringLiteral("Read less than expected"));
    return done;
}

float RecordReader::single()
{
    const uint32_t u = uint32_t(int32());
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

QString RecordReader::text() { return textOfLength(uint16()); }

QString RecordReader::longText()
{
    const int32_t n = int32();
    if (n < 0)
        throw EInOutError(QStringLiteral("Invalid string length %1").arg(n));
    return textOfLength(n);
}

QString RecordReader::textOfLength(int32_t n)
{
    if (n == 0)
        return QString();
    // Most texts lie whole in the buffer and are decoded from there.
    if (m_end - m_pos >= n) {
        const unsigned char *text = m_pos;
        m_pos += n;
        return decodeWindows1252(QByteArrayView(text, n));
    }
    return readWindows1252Text(n, [this](char *b, int32_t count) { return read(b, count); });
}

QList<QPointF> RecordReader::pointArray()
{
    const int n = uint16();
    // Counted before the reserve, so a file over the limit is refused before memory is spent on
    // its points.
    countPoints(n);
    QList<QPointF> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The bytes are valid only until the next take, so both coordinates are decoded at once.
        const unsigned char *b = take(16);
        points.append(QPointF(leDouble(b), leDouble(b + 8)));
    }
    return points;
}

// Made on first use and owned by the reader, so it must not be used after the reader is gone.
// Later calls return the same stream.
BaseStream &RecordReader::stream()
{
    if (!m_stream)
        m_stream = std::make_unique<ReaderStream>(*this, m_strict);
    return *m_stream;
}

void RecordReader::probeEnd()
{
    // Unused bytes in the buffer mean the records were not read to the end of what was delivered,
    // so nothing is probed.
    if (m_capacity == 0 || m_pos != m_end)
        return;
    unsigned char probe = 0;
    m_source.Read(&probe, 1);
}

} // namespace diagram::record

} // namespace zorvo
