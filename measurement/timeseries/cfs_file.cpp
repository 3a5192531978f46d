/*
 * Reads a CFS recording in two stages. Opening checks the general header, copies the channel and
 * variable descriptions into vectors and collects the position of every data-section header; if a
 * check fails, the file is closed again and the open error text tells why. Later calls look up a
 * description, add its offset to a section position, fetch just those bytes through one
 * bounds-checked reader and decode them by type code. A failure in this second stage sets a flag
 * that stays set until it is queried, so a caller can clear it, make several calls and ask once
 * afterwards.
 */
#include "measurement/timeseries/cfs_file.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace zorvo {

namespace {

// Elements delivered by one call at most: the viewer asks for 72000.
constexpr qint64 kMaxElementsPerCall = 1 << 20;

// Works at any byte offset, aligned or not. There is no bounds check, so the caller must already
// hold sizeof(T) bytes from `at` on.
template<typename T> T get(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<T>(b.constData() + at);
}

// The bits are copied with memcpy because reading them through a cast pointer would break the
// aliasing and alignment rules. The float widens to double without loss.
double getReal4(const QByteArray &b, qint64 at)
{
    const quint32 bits = qFromLittleEndian<quint32>(b.constData() + at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double getReal8(const QByteArray &b, qint64 at)
{
    const quint64 bits = qFromLittleEndian<quint64>(b.constData() + at);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// A text stored with its length in the first byte; `size` bytes in all.
QString lengthText(const QByteArray &b, qint64 at, int size)
{
    // A length byte larger than the field is cut to what the field holds: in a 22-byte name a
    // stored length of 200 gives 21 characters. A field of one byte gives an empty text.
    const int n = std::min(int(quint8(b[at])), size - 1);
    return QString::fromLatin1(b.constData() + at + 1, n);
}

// A fixed text, cut at its first zero byte.
QString fixedText(const QByteArray &b, qint64 at, int size)
{
    const QByteArray raw = b.mid(at, size);
    const int zero = raw.indexOf('\0');
    // Without a zero byte the text fills its whole field, as an eight-character time such as
    // 12:34:56 does.
    return QString::fromLatin1(zero < 0 ? raw : raw.left(zero));
}

// Widens one stored element to double, which holds all the integer types here exactly, the widest
// having 32 bits. A Text element is a single byte and comes back as its character code.
double element(const QByteArray &b, qint64 at, int type)
{
    switch (type) {
    case CfsFile::Int1: return qint8(b[at]);
    case CfsFile::Word1: case CfsFile::Text: return quint8(b[at]);
    case CfsFile::Int2: return get<qint16>(b, at);
    case CfsFile::Word2: return get<quint16>(b, at);
    case CfsFile::Int4: return get<qint32>(b, at);
    case CfsFile::Real4: return getReal4(b, at);
    case CfsFile::Real8: return getReal8(b, at);
    }
    return 0;
}

} // namespace

int CfsFile::typeSize(int type)
{
    // Indexed by the DataType values, so the two must keep the same order. Text counts as 1
    // because its channel elements are single bytes; the room of a text variable comes from
    // neighbouring offsets instead.
    static const int sizes[] = {1, 1, 2, 2, 4, 4, 8, 1};
    return type >= 0 && type <= 7 ? sizes[type] : 0;
}

QString CfsFile::typeName(int type)
{
    static const char *names[] = {"integer-1", "word-1", "integer-2", "word-2",
                                  "integer-4", "real-4",  "real-8",    "string"};
    return type >= 0 && type <= 7 ? QLatin1String(names[type]) : QStringLiteral("unknown");
}

QString cfsFlagsText(quint16 flags)
{
    // The position in this table is the printed label, so the low byte is numbered from its
    // highest bit down, then the high byte likewise. Flags 0x0081 give "0,7," and 0x8000 gives
    // "8,".
    static const quint16 order[] = {0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001,
                                    0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100};
    QString text;
    for (int i = 0; i < 16; ++i)
        if (flags & order[i])
            text += QString::number(i) + QLatin1Char(',');
    return text;
}

// Returns false so that a caller can record the failure and leave in one statement. A later
// failure replaces the text of an earlier one.
bool CfsFile::fail(const QString &why)
{
    m_error = true;
    m_lastError = why;
    return false;
}

// close() leaves m_openError alone, so the message outlives the reset. The number is where the
// failed check points: a field, a record or the end of a file that is too short.
bool CfsFile::damaged(qint64 byte)
{
    m_openError = QStringLiteral("file damaged at byte %1").arg(byte);
    close();
    return false;
}

// Clears the flag but keeps m_lastError, so the reason can still be asked for afterwards.
bool CfsFile::takeError()
{
    const bool e = m_error;
    m_error = false;
    return e;
}

// Delivers all the requested bytes or an empty array, never a part, so callers test isEmpty(). The
// size is compared with m_size - pos because pos + size could overflow. A request for zero bytes
// also comes back empty and cannot be told from a failure.
QByteArray CfsFile::readAt(qint64 pos, qint64 size)
{
    if (pos < 0 || size < 0 || pos > m_size || size > m_size - pos || !m_file.seek(pos))
        return QByteArray();
    QByteArray b = m_file.read(size);
    return b.size() == size ? b : QByteArray();
}

void CfsFile::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_channels.clear();
    m_fileVars.clear();
    m_sectionVars.clear();
    m_sections.clear();
    m_header.clear();
    m_info = FileInfo();
    m_general = GeneralInfo();
}

bool CfsFile::open(const QString &path)
{
    close();
    m_openError.clear();
    m_error = false;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_openError = QStringLiteral("cannot open: ") + m_file.errorString();
        return false;
    }
    // Must be set before the first readAt(), which checks its requests against it. A file shorter
    // than the general header is still read, so that a wrong marker and a right marker with too
    // few bytes get different messages.
    m_size = m_file.size();
    const QByteArray head = readAt(0, std::min<qint64>(m_size, GeneralHeaderSize));
    if (head.size() < 8 || !head.startsWith("CEDFILE\"")) {
        m_openError = QStringLiteral("not a CFS file");
        close();
        return false;
    }
    if (head.size() < GeneralHeaderSize)
        return damaged(m_size);

    m_general.time = fixedText(head, 26, 8);
    m_general.date = fixedText(head, 34, 8);
    m_general.comment = lengthText(head, 60, 74);
    const int channels = get<qint16>(head, 42);
    const int fileVars = get<qint16>(head, 44);
    const int sectionVars = get<qint16>(head, 46);
    m_fileHeaderSize = get<quint16>(head, 48);
    m_sectionHeaderSize = get<quint16>(head, 50);
    const qint64 lastSection = get<qint32>(head, 52);
    const int sections = get<quint16>(head, 56);
    const qint64 tablePos = get<qint32>(head, 134);
    if (channels < 0 || channels > MaxChannels || fileVars < 0 || fileVars > MaxVariables || sectionVars < 0
        || sectionVars > MaxVariables)
        return damaged(42);

    // With 2 channels, 1 file variable and 3 section variables the descriptions start at 178 + 2 ×
    // 48 = 274 and the file variables' values at 274 + (2 + 4) × 36 = 490. A header size below
    // that would let the description loops read past the end of m_header.
    const qint64 descStart = GeneralHeaderSize + qint64(channels) * ChannelSize;
    const qint64 varStart = descStart + qint64(fileVars + 1 + sectionVars + 1) * VariableSize;
    if (m_fileHeaderSize < varStart)
        return damaged(48);
    if (m_fileHeaderSize > m_size)
        return damaged(m_size);
    m_header = readAt(0, m_fileHeaderSize);
    if (m_header.size() != m_fileHeaderSize)
        return damaged(0);

    for (int c = 0; c < channels; ++c) {
        const qint64 at = GeneralHeaderSize + qint64(c) * ChannelSize;
        ChannelDesc d;
        d.name = lengthText(m_header, at, 22);
        d.unitsY = lengthText(m_header, at + 22, 10);
        d.unitsX = lengthText(m_header, at + 32, 10);
        d.type = quint8(m_header[at + 42]);
        d.kind = quint8(m_header[at + 43]);
        d.spacing = get<qint16>(m_header, at + 44);
        d.other = get<qint16>(m_header, at + 46);
        // Refusing unknown types here keeps typeSize() at 1 or more for every stored channel, so
        // the spacing tests made later also rule out a division by zero.
        if (d.type > Text)
            return damaged(at + 42);
        m_channels.push_back(d);
    }
    // Returns -1 when all descriptions pass, else the position of the offending one for the damage
    // message. m_header begins at byte 0 of the file, so its indexes are file positions too.
    auto readVars = [&](qint64 at, int count, std::vector<VarDesc> &out, qint64 areaLimit) {
        // count + 1 descriptions: the last one's offset is the area's size.
        std::vector<int> offsets;
        for (int i = 0; i <= count; ++i) {
            const qint64 p = at + qint64(i) * VariableSize;
            VarDesc d;
            d.description = lengthText(m_header, p, 22);
            d.type = quint8(m_header[p + 22]);
            d.units = lengthText(m_header, p + 24, 10);
            d.offset = get<qint16>(m_header, p + 34);
            if (d.offset < 0 || d.offset > areaLimit || (i < count && d.type > Text))
                return p;
            out.push_back(d);
        }
        for (int i = 0; i < count; ++i) {
            VarDesc &d = out[size_t(i)];
            // A text takes the room up to the next offset: with offsets 0, 8 and 28, a text as
            // second variable has 20 bytes, length byte included. That needs the following
            // description, hence the second pass. Offsets that run backwards give a negative size
            // and are refused.
            d.size = d.type == Text ? out[size_t(i) + 1].offset - d.offset : typeSize(d.type);
            if (d.size < 0 || d.offset + d.size > out[size_t(count)].offset)
                return at + qint64(i) * VariableSize;
        }
        return qint64(-1);
    };
    if (const qint64 bad = readVars(descStart, fileVars, m_fileVars, m_fileHeaderSize - varStart); bad >= 0)
        return damaged(bad);
    if (const qint64 bad = readVars(descStart + qint64(fileVars + 1) * VariableSize, sectionVars, m_sectionVars,
                                    m_sectionHeaderSize);
        bad >= 0)
        return damaged(bad);
    m_fileVarArea = varStart;
    const qint64 minSectionHeader = SectionHeaderSize + qint64(channels) * SectionChannelSize;
    // The section variables' values lie behind the fixed header and the channel records, so all
    // three must fit. back() is valid even without section variables, because the extra last
    // description is present.
    if (sections > 0 && m_sectionHeaderSize < minSectionHeader + m_sectionVars.back().offset)
        return damaged(50);

    // The section headers: from the table when the file has one, else by
    // the chain back from the last header.
    if (sections > 0 && tablePos > 0) {
        const QByteArray table = readAt(tablePos, qint64(sections) * 4);
        if (table.isEmpty())
            return damaged(tablePos);
        for (int s = 0; s < sections; ++s)
            m_sections.push_back(get<qint32>(table, qint64(s) * 4));
    } else if (sections > 0) {
        // A header begins with the position of the one before it, so positions are gathered last
        // to first and then reversed. The loop is bounded by the section count, so a chain that
        // points back into itself still ends.
        std::vector<qint64> chain;
        qint64 pos = lastSection;
        for (int s = 0; s < sections; ++s) {
            if (pos <= 0)
                return damaged(52);
            chain.push_back(pos);
            const QByteArray h = readAt(pos, 4);
            if (h.isEmpty())
                return damaged(pos);
            pos = get<qint32>(h, 0);
        }
        m_sections.assign(chain.rbegin(), chain.rend());
    }
    for (qint64 pos : m_sections)
        if (pos < 0 || pos > m_size || m_sectionHeaderSize > m_size - pos)
            return damaged(pos);

    m_info.channels = channels;
    m_info.fileVariables = fileVars;
    m_info.sectionVariables = sectionVars;
    m_info.sections = sections;
    return true;
}

bool CfsFile::varDesc(int number, VarKind kind, VarDesc &out)
{
    const auto &vars = kind == FileVariable ? m_fileVars : m_sectionVars;
    // Taken from m_info and not from the vector's size, because the vector holds one entry more:
    // the extra last description is not a variable.
    const int count = kind == FileVariable ? m_info.fileVariables : m_info.sectionVariables;
    if (!isOpen() || number < 0 || number >= count)
        return fail(QStringLiteral("no such variable"));
    out = vars[size_t(number)];
    return true;
}

// Sections count from 1, unlike variables and channels, so section 0 fails here.
bool CfsFile::sectionHeader(int section, qint64 &pos)
{
    if (!isOpen() || section < 1 || section > int(m_sections.size()))
        return fail(QStringLiteral("no such data section"));
    pos = m_sections[size_t(section - 1)];
    return true;
}

bool CfsFile::varValue(int number, VarKind kind, int section, Value &out)
{
    VarDesc d;
    if (!varDesc(number, kind, d))
        return false;
    // `section` matters for section variables alone. Their area follows the channel records: with
    // 2 channels it starts 30 + 2 × 24 = 78 bytes into the section header, and d.offset counts
    // from there.
    qint64 area = m_fileVarArea;
    if (kind == SectionVariable) {
        if (!sectionHeader(section, area))
            return false;
        area += SectionHeaderSize + qint64(m_info.channels) * SectionChannelSize;
    }
    // At least one byte is requested, because readAt() would answer a zero-sized text with the
    // same empty array as a failure. That one byte then decodes to an empty text.
    const QByteArray b = readAt(area + d.offset, std::max(d.size, 1));
    if (b.isEmpty())
        return fail(QStringLiteral("variable past the end of the file"));
    out = Value();
    out.type = d.type;
    if (d.type == Text)
        out.text = lengthText(b, 0, int(b.size()));
    else
        out.number = element(b, 0, d.type);
    return true;
}

bool CfsFile::fileChannel(int channel, ChannelDesc &out)
{
    if (!isOpen() || channel < 0 || channel >= int(m_channels.size()))
        return fail(QStringLiteral("no such channel"));
    out = m_channels[size_t(channel)];
    return true;
}

bool CfsFile::sectionChannel(int channel, int section, SectionChannel &out)
{
    qint64 pos = 0;
    if (channel < 0 || channel >= int(m_channels.size()))
        return fail(QStringLiteral("no such channel"));
    if (!sectionHeader(section, pos))
        return false;
    const QByteArray b = readAt(pos + SectionHeaderSize + qint64(channel) * SectionChannelSize, SectionChannelSize);
    const QByteArray h = readAt(pos, SectionHeaderSize);
    if (b.isEmpty() || h.isEmpty())
        return fail(QStringLiteral("section header past the end of the file"));
    // Both parts are 32-bit values, so the sum is formed in 64 bits. The result is an absolute
    // file position, not yet compared with the file size; channelData() and availableElements() do
    // that.
    out.offset = qint64(get<qint32>(h, 4)) + get<qint32>(b, 0);
    out.points = std::max<qint32>(0, get<qint32>(b, 4));
    out.scaleY = getReal4(b, 8);
    out.offsetY = getReal4(b, 12);
    out.scaleX = getReal4(b, 16);
    out.offsetX = getReal4(b, 20);
    return true;
}

bool CfsFile::sectionFlags(int section, quint16 &flags)
{
    qint64 pos = 0;
    if (!sectionHeader(section, pos))
        return false;
    const QByteArray h = readAt(pos, SectionHeaderSize);
    if (h.isEmpty())
        return fail(QStringLiteral("section header past the end of the file"));
    flags = get<quint16>(h, 12);
    return true;
}

// A `first` at or behind the last point gives 0 without an error. Data cut off by the end of the
// file is delivered as far as it goes and also sets the error flag, so a set flag does not mean
// that `out` is empty.
qint64 CfsFile::channelData(int channel, int section, qint64 first, qint64 count, std::vector<double> &out)
{
    out.clear();
    SectionChannel sc;
    if (!sectionChannel(channel, section, sc))
        return 0;
    const ChannelDesc &d = m_channels[size_t(channel)];
    const int size = typeSize(d.type);
    // The comma operator discards the false from fail() and returns 0 as the element count.
    if (first < 0 || count < 0 || (sc.points > 0 && d.spacing < size))
        return fail(QStringLiteral("bad element range or spacing")), 0;
    count = std::min({count, sc.points - first, kMaxElementsPerCall});
    if (count <= 0)
        return 0;
    const qint64 start = sc.offset + first * d.spacing;
    if (start < 0 || start >= m_size)
        return fail(QStringLiteral("channel data past the end of the file")), 0;
    // Only the elements the file really holds.
    const qint64 fit = m_size - start < size ? 0 : (m_size - start - size) / d.spacing + 1;
    // The last element needs its own size, not a full spacing: with 101 bytes left, spacing 4 and
    // size 2, fit is (101 - 2) / 4 + 1 = 25. The read below is sized by the same reasoning.
    if (fit < count) {
        fail(QStringLiteral("channel data past the end of the file"));
        count = std::max<qint64>(0, fit);
    }
    if (count <= 0)
        return 0;
    const QByteArray b = readAt(start, (count - 1) * d.spacing + size);
    if (b.isEmpty())
        return fail(QStringLiteral("channel data could not be read")), 0;
    out.resize(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        out[size_t(i)] = element(b, i * d.spacing, d.type);
    return count;
}

// Uses the same end-of-file arithmetic as channelData(), but a channel without points or with an
// unusable layout gives 0 quietly. A wrong channel or section number still sets the error flag.
qint64 CfsFile::availableElements(int channel, int section)
{
    SectionChannel sc;
    if (!sectionChannel(channel, section, sc))
        return 0;
    const ChannelDesc &d = m_channels[size_t(channel)];
    const int size = typeSize(d.type);
    if (sc.points <= 0 || d.spacing < size || sc.offset < 0 || m_size - sc.offset < size)
        return 0;
    return std::min(sc.points, (m_size - sc.offset - size) / d.spacing + 1);
}

} // namespace zorvo
