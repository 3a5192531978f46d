/*
 * Converts text between stored bytes and QString, and directly between UTF-8, UTF-16 and
 * Windows-1252 bytes. Reading goes from readTextFile to decodeText, which tries a byte-order mark,
 * then ASCII, then strict UTF-8, and falls back to Windows-1252; writing goes through encodeText
 * to an atomic file write. The Windows-1252 functions share one table for 0x80 to 0x9F, and its
 * reverse is built from it, so both directions agree. Windows1252Check and Utf16ToUtf8 keep state
 * in their members, so a text can be fed to them in consecutive pieces, in order, with one object
 * per text.
 */
#include "platform/text_codec.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QHash>

#include <cstdint>
#include <cstring>

namespace zorvo {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five undefined positions map to the C1
// control with the same number so that such bytes survive a round trip.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Built on the first call and shared afterwards. It also holds the five undefined positions, so
// U+0081 maps back to byte 0x81.
const QHash<char16_t, char> &reverse1252()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 32; ++i)
            t.insert(kHigh1252[i], static_cast<char>(0x80 + i));
        return t;
    }();
    return table;
}

} // namespace

// The mask tests the top bit of eight bytes at once, which works in either byte order. memcpy is
// used because the data need not be aligned for a 64-bit read.
static bool isAscii(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; n - i >= 8; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80)
            return false;
    return true;
}

// Strict check: overlong forms, surrogates, values above U+10FFFF and cut-off sequences are all
// refused. decodeText relies on this strictness to tell UTF-8 from Windows-1252. Empty input is
// valid.
bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Source text is mostly ASCII: skip it eight bytes at a time.
        while (n - i >= 8) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        // The fast skip can end exactly at the end of the data, where p[i] must not be read.
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned lowest;
        unsigned cp;
        // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall through
        // to the refusal. lowest is the smallest character that needs this length.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1; lowest = 0x80; cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2; lowest = 0x800; cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3; lowest = 0x10000; cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its extra bytes need extra + 1 bytes in all. This test must come
        // before the loop that reads them.
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Catches what the lead byte alone cannot show: E0 80 80 yields 0, below 0x800; ED A0 80
        // yields the surrogate 0xD800; F4 90 80 80 yields 0x110000.
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString decodeWindows1252(QByteArrayView bytes)
{
    // Windows-1252 is Latin-1 except for 0x80..0x9F: widen the whole text the fast way (documents
    // hold thousands of short texts), then put the few characters of that range right.
    QString out = QString::fromLatin1(bytes);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    QChar *d = nullptr;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // Eight bytes at a time while they are all below 0x80, as most text is.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    for (; i < n; ++i) {
        const unsigned char b = p[i];
        if (b >= 0x80 && b <= 0x9F) {
            // data() detaches the string, so it is fetched once, and only when there is a
            // character to change. Latin-1 gives one character per byte, so index i is the same
            // place in both.
            if (!d)
                d = out.data();
            d[i] = QChar(kHigh1252[b - 0x80]);
        }
    }
    return out;
}

// Characters outside the code page become '?', with no sign to the caller. The C1 controls U+0080
// to U+009F are looked up in the table too, so only the five that stand for undefined positions
// keep their byte.
QByteArray encodeWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    const auto &rev = reverse1252();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        const auto it = rev.constFind(u);
        if (it != rev.constEnd()) {
            out.append(it.value());
            continue;
        }
        // A surrogate pair is one character the code page cannot hold.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        out.append('?');
    }
    return out;
}

// Returns the mark's length in bytes, or 0. Without a mark, *encoding is left as it was, so
// callers set their default first. encoding may be null.
qsizetype byteOrderMark(QByteArrayView head, TextEncoding *encoding)
{
    if (head.startsWith("\xFF\xFE")) {
        if (encoding)
            *encoding = TextEncoding::Utf16LeBom;
        return 2;
    }
    if (head.startsWith("\xFE\xFF")) {
        if (encoding)
            *encoding = TextEncoding::Utf16BeBom;
        return 2;
    }
    if (head.startsWith("\xEF\xBB\xBF")) {
        if (encoding)
            *encoding = TextEncoding::Utf8Bom;
        return 3;
    }
    return 0;
}

QString utf8ToText(QByteArrayView utf8)
{
    // QString::fromUtf8 drops one leading U+FEFF; every one the text begins
    // with is its own and is kept.
    qsizetype marks = 0;
    // Each match has used up three bytes, so sliced never starts past the end.
    while (utf8.sliced(3 * marks).startsWith("\xEF\xBB\xBF"))
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(utf8);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(utf8.sliced(3 * marks));
}

// The order of the tests matters, because Windows-1252 accepts any bytes and so has to come last.
// Empty input counts as ASCII and is reported as Utf8. used may be null.
QString decodeText(const QByteArray &bytes, TextEncoding *used)
{
    TextEncoding marked = TextEncoding::Utf8;
    const qsizetype mark = byteOrderMark(bytes, &marked);
    if (mark == 2) {
        if (used)
            *used = marked;
        // The file's own mark is skipped here, since the decoder would turn it into a character. A
        // second U+FEFF right after it belongs to the text, and utf8ToText keeps it.
        Utf16ToUtf8 decoder(marked == TextEncoding::Utf16BeBom);
        QByteArray utf8;
        decoder.convert(bytes.constData() + 2, bytes.size() - 2, utf8);
        return utf8ToText(utf8);
    }
    // If the body is not valid UTF-8 the mark is not trusted. The later tests then fail as well,
    // and the whole input, mark bytes included, is decoded as Windows-1252.
    if (mark == 3) {
        const QByteArray body = bytes.mid(3);
        if (isValidUtf8(body)) {
            if (used)
                *used = TextEncoding::Utf8Bom;
            return utf8ToText(body);
        }
    }
    if (isAscii(bytes)) {
        // Most names and paths: the cheapest decoding gives the same text.
        if (used)
            *used = TextEncoding::Utf8;
        return QString::fromLatin1(bytes);
    }
    if (isValidUtf8(bytes)) {
        if (used)
            *used = TextEncoding::Utf8;
        // fromUtf8 cannot drop a leading mark here: valid UTF-8 that begins with one was already
        // returned above.
        return QString::fromUtf8(bytes);
    }
    if (used)
        *used = TextEncoding::Windows1252;
    return decodeWindows1252(bytes);
}

QByteArray encodeText(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Windows1252:
        return encodeWindows1252(text);
    case TextEncoding::CodePage:
        // Never one of the program's own files; without the code page's
        // name, UTF-8.
        break;
    case TextEncoding::Utf16LeBom:
    case TextEncoding::Utf16BeBom: {
        const bool big = encoding == TextEncoding::Utf16BeBom;
        // The code units are written one by one in the chosen byte order, so the result does not
        // depend on the machine's own order.
        QByteArray out(big ? "\xFE\xFF" : "\xFF\xFE");
        out.reserve(2 + 2 * text.size());
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const char hi = char(u >> 8), lo = char(u & 0xFF);
            out.append(big ? hi : lo);
            out.append(big ? lo : hi);
        }
        return out;
    }
    }
    return text.toUtf8();
}

// Only the first line end decides: "a\r\nb\n" gives CrLf. A text without any gives the fallback.
LineEnd detectLineEnd(const QString &text, LineEnd fallback)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            return LineEnd::Lf;
        if (text[i] == u'\r')
            return (i + 1 < text.size() && text[i + 1] == u'\n') ? LineEnd::CrLf : LineEnd::Cr;
    }
    return fallback;
}

QString lineEndString(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::CrLf:
        return QStringLiteral("\r\n");
    case LineEnd::Cr:
        return QStringLiteral("\r");
    case LineEnd::Lf:
        break;
    }
    return QStringLiteral("\n");
}

// A line end closes a line rather than separating two, so "a\n" gives one line, "a\n\n" gives "a"
// and an empty line, and an empty text gives no lines. CR LF counts as one end.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// CR LF, lone CR and lone LF may be mixed in the input; each becomes one line end of the chosen
// kind. The extra sixteenth in the reservation leaves room for growth when single characters
// become CR LF.
QString convertLineEnds(const QString &text, LineEnd lineEnd)
{
    const QString eol = lineEndString(lineEnd);
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            out += eol;
        } else if (c == u'\n') {
            out += eol;
        } else {
            out += c;
        }
    }
    return out;
}

// When the file cannot be opened, text and info stay as they were. The line end is detected on the
// decoded text, because in UTF-16 bytes the CR and LF are not adjacent.
bool readTextFile(const QString &path, QString &text, TextFileInfo *info, QString *errorString)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (errorString)
            *errorString = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    TextEncoding enc = TextEncoding::Utf8;
    text = decodeText(bytes, &enc);
    if (info) {
        info->encoding = enc;
        info->lineEnd = detectLineEnd(text);
    }
    return true;
}

// The result reports on the file write only. With Windows1252, characters the code page lacks are
// written as '?'; fitsWindows1252 can tell beforehand for UTF-8 text.
bool writeTextFile(const QString &path, const QString &text, TextEncoding encoding, QString *errorString)
{
    return writeFileAtomically(path, encodeText(text, encoding), errorString);
}

QByteArray windows1252ToUtf8(const QByteArray &bytes)
{
    // Counting the high bytes first gives an upper bound for the size, so the loop can write
    // through a raw pointer without checks.
    qsizetype high = 0;
    for (const char c : bytes)
        high += static_cast<unsigned char>(c) >= 0x80;
    QByteArray out;
    out.resize(bytes.size() + 2 * high);  // at most three bytes per character
    char *d = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *d++ = char(b);
            continue;
        }
        // Byte 0xE9 is U+00E9 and becomes C3 A9; byte 0x80 is U+20AC and becomes E2 82 AC.
        const char16_t u = (b <= 0x9F) ? kHigh1252[b - 0x80] : char16_t(b);
        if (u < 0x800) {
            *d++ = char(0xC0 | (u >> 6));
            *d++ = char(0x80 | (u & 0x3F));
        } else {
            *d++ = char(0xE0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        }
    }
    out.truncate(d - out.constData());
    return out;
}

// The caller must make sure that i < size. On success i moves past the sequence; on failure both i
// and character are left alone. Four-byte forms are refused, as their characters do not fit one
// char16_t.
bool twoOrThreeByteUtf8At(const unsigned char *p, qsizetype size, qsizetype &i, char16_t &character)
{
    const unsigned char c = p[i];
    if (c >= 0xC2 && c <= 0xDF && i + 1 < size && (p[i + 1] & 0xC0) == 0x80) {
        character = char16_t(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
        i += 2;
        return true;
    }
    if (c >= 0xE0 && c <= 0xEF && i + 2 < size && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
        const auto u = char16_t(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
        if (u < 0x800)
            return false; // overlong
        character = u;
        i += 3;
        return true;
    }
    return false;
}

namespace {

// The Windows-1252 byte of the UTF-8 character (above U+007F) that starts at
// p[i], with i moved past it; false when the code page has no such
// character or the UTF-8 is not well-formed.
bool windows1252ByteAt(const unsigned char *p, qsizetype size, qsizetype &i, char &out)
{
    // Only two- and three-byte forms can be in the code page.
    char16_t u;
    if (!twoOrThreeByteUtf8At(p, size, i, u))
        return false;
    // These characters have the same number as their byte. U+0080 to U+009F must go through the
    // table instead, where those bytes stand for other characters.
    if (u >= 0xA0 && u <= 0xFF) {
        out = char(u);
        return true;
    }
    const auto &rev = reverse1252();
    const auto it = rev.constFind(char16_t(u));
    if (it == rev.constEnd())
        return false;
    out = it.value();
    return true;
}

} // namespace

// Stops at the first character that does not fit. out then still has its full size with only the
// beginning written, so its content must not be used after false.
bool utf8ToWindows1252(const char *utf8, qsizetype size, QByteArray &out)
{
    out.resize(size);  // never longer than the UTF-8
    char *d = out.data();
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    for (qsizetype i = 0; i < size;) {
        if (p[i] < 0x80) {
            *d++ = char(p[i++]);
            continue;
        }
        // The byte is written through the reference while d already moves on. There is room for
        // it, since every character takes at least one byte of the input.
        if (!windows1252ByteAt(p, size, i, *d++))
            return false;
    }
    out.truncate(d - out.constData());
    return true;
}

// Uses the same per-character test as utf8ToWindows1252, so it gives true exactly when that
// conversion would succeed. The byte found is thrown away.
bool fitsWindows1252(const char *utf8, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    char byte;
    for (qsizetype i = 0; i < size;) {
        // Mostly ASCII: skipped eight bytes at a time.
        if (size - i >= 8) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (!(word & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80)
            ++i;
        else if (!windows1252ByteAt(p, size, i, byte))
            return false;
    }
    return true;
}

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        break;
    case TextEncoding::Utf8Bom:
        return QStringLiteral("UTF-8 with byte-order mark");
    case TextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case TextEncoding::Utf16LeBom:
        return QStringLiteral("UTF-16 (little-endian)");
    case TextEncoding::Utf16BeBom:
        return QStringLiteral("UTF-16 (big-endian)");
    case TextEncoding::CodePage:
        return QStringLiteral("its code page");
    }
    // Also reached by Utf8, which leaves the switch with break.
    return QStringLiteral("UTF-8");
}

// A run is an unbroken stretch of bytes from 0x80 up. It counts only from three bytes on and when
// they are not all the same, so a line drawn with one repeated character adds nothing.
void Windows1252Check::endRun()
{
    if (m_run >= 3 && m_runMixed)
        m_inRuns += m_run;
    m_run = 0;
    m_runMixed = false;
}

// Can be called again with the next piece: an open run or a half-seen UTF-8 sequence carries over
// in the members. Pure ASCII changes no count.
void Windows1252Check::scan(const char *bytes, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            endRun();
            m_missing = 0;
            // ASCII ends every run and sequence: the rest of it is skipped
            // eight bytes at a time.
            while (size - i > 8) {
                quint64 word;
                std::memcpy(&word, p + i + 1, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                i += 8;
            }
            continue;
        }
        ++m_high;
        m_undefined = m_undefined || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
        if (m_run == 0)
            m_runFirst = c;
        else if (c != m_runFirst)
            m_runMixed = true;
        ++m_run;
        // A sequence is counted only when its last continuation byte arrives: C3 A9 sets m_missing
        // to 1 and m_sequence to 2, then adds 2 to m_inUtf8.
        if (m_missing > 0 && (c & 0xC0) == 0x80) {
            if (--m_missing == 0)
                m_inUtf8 += m_sequence;
            continue;
        }
        // Any other high byte starts afresh, even in the middle of a sequence. The unfinished one
        // is dropped uncounted, and a byte that cannot lead a sequence sets 0.
        m_missing = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        m_sequence = m_missing + 1;
    }
}

bool Windows1252Check::onlyGuessed() const
{
    // A run that reaches the end of the data has not been closed by endRun, so it is added here
    // without changing the object.
    const qsizetype inRuns = m_inRuns + (m_run >= 3 && m_runMixed ? m_run : 0);
    // Doubling tests for more than half without a division: 3 of 5 high bytes in runs gives 6 > 5,
    // true, while 3 of 6 gives 6 > 6, false. With no high bytes the answer is false.
    return m_undefined || 2 * inRuns > m_high || 2 * m_inUtf8 > m_high;
}

// Appends to out and may be called piece by piece. An odd last byte and a high surrogate without
// its partner are held for the next call, so a piece may end anywhere.
void Utf16ToUtf8::convert(const char *bytes, qsizetype size, QByteArray &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const qsizetype start = out.size();
    // The 6 covers what an earlier call left behind: three bytes for the unit completed by a held
    // byte, and three for the U+FFFD of a held surrogate that finds no partner.
    out.resize(start + size / 2 * 3 + 6);  // at most three bytes per code unit, four per pair
    char *d = out.data() + start;
    auto put = [&d](char32_t u) {
        if (u < 0x80) {
            *d++ = char(u);
        } else if (u < 0x800) {
            *d++ = char(0xC0 | (u >> 6));
            *d++ = char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *d++ = char(0xE0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        } else {
            *d++ = char(0xF0 | (u >> 18));
            *d++ = char(0x80 | ((u >> 12) & 0x3F));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        }
    };
    qsizetype i = 0;
    while (i < size) {
        unsigned char first, second;
        // Only the first unit of a call can begin with a held byte, since holding one ends the
        // loop.
        if (m_haveByte) {
            first = m_byte;
            second = p[i++];
            m_haveByte = false;
        } else if (i + 1 < size) {
            first = p[i];
            second = p[i + 1];
            i += 2;
        } else {
            m_byte = p[i++];
            m_haveByte = true;
            break;
        }
        const char16_t unit = m_bigEndian ? char16_t((first << 8) | second) : char16_t((second << 8) | first);
        // Zero means that no surrogate is held, which is unambiguous because a high surrogate is
        // at least 0xD800.
        if (m_highSurrogate) {
            if (QChar::isLowSurrogate(unit)) {
                put(QChar::surrogateToUcs4(m_highSurrogate, unit));
                m_highSurrogate = 0;
                continue;
            }
            // The held surrogate has no partner: it becomes U+FFFD, and the current unit is still
            // handled below. Two high surrogates in a row give one U+FFFD, and the second is held.
            m_valid = false;
            put(0xFFFD);
            m_highSurrogate = 0;
        }
        if (QChar::isHighSurrogate(unit)) {
            m_highSurrogate = unit;
        } else if (QChar::isLowSurrogate(unit)) {
            m_valid = false;
            put(0xFFFD);
        } else {
            put(unit);
        }
    }
    out.truncate(d - out.constData());
}

// Writes no byte-order mark of its own; one at the start of the UTF-8 is kept as a character. Each
// QChar gives two bytes, so the size is known in advance, and a surrogate pair takes four.
QByteArray utf8ToUtf16(const char *utf8, qsizetype size, bool bigEndian)
{
    const QString text = utf8ToText(QByteArrayView(utf8, size));
    QByteArray out(2 * text.size(), Qt::Uninitialized);
    char *d = out.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        *d++ = bigEndian ? hi : lo;
        *d++ = bigEndian ? lo : hi;
    }
    return out;
}

} // namespace zorvo
