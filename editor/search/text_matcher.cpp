#include "editor/search/text_matcher.h"

#include <algorithm>
#include <cstring>
#include <string.h>

#include "platform/text_codec.h"

namespace zorvo {

namespace {

constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

bool isEdge(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isEdgeByte(char c)
{
    return c == ' ' || c == '\t';
}

// Length of the leading run of ASCII bytes, eight at a time.
qsizetype asciiPrefix(const char *p, qsizetype n)
{
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

// Characters above ASCII whose case folding is an ASCII letter (the Kelvin
// sign folds to "k"): where a file holds one of them, an ASCII search text
// ignoring case cannot be matched byte by byte.
struct FoldsToAscii {
    QList<QByteArray> utf8;       // their UTF-8 forms
    bool windows1252[256] = {};   // Windows-1252 bytes that decode to one of them

    FoldsToAscii()
    {
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            if (QChar::toCaseFolded(c) < 0x80)
                utf8 << QString(QChar(char16_t(c))).toUtf8();
        }
        for (int b = 0x80; b < 0x100; ++b) {
            const QString s = decodeWindows1252(QByteArray(1, char(b)));
            windows1252[b] = s.size() == 1 && s.at(0).toCaseFolded().unicode() < 0x80;
        }
    }
};

const FoldsToAscii &foldsToAscii()
{
    static const FoldsToAscii table;
    return table;
}

int utf16Length(const char *utf8, qsizetype n)
{
    int count = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) != 0x80)
            ++count;
        if (b >= 0xF0)
            ++count; // a surrogate pair
    }
    return count;
}

void addHit(QList<LineHit> &hits, int line, qsizetype column, QStringView text, int maxRowText)
{
    LineHit h;
    h.line = line;
    h.column = int(column) + 1;
    h.text = trimControlAndBlanks(text).left(maxRowText);
    hits << h;
}

} // namespace

QString trimControlAndBlanks(QStringView text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && text.at(a).unicode() <= 0x20)
        ++a;
    while (b > a && text.at(b - 1).unicode() <= 0x20)
        --b;
    return text.mid(a, b - a).toString();
}

TextMatcher::TextMatcher(const QString &text, bool caseSensitive, bool wholeWords)
    : m_text(text), m_caseSensitive(caseSensitive), m_wholeWords(wholeWords)
{
    m_nothing = text.isEmpty() || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    m_ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

qsizetype TextMatcher::findInLine(QStringView line) const
{
    if (m_nothing)
        return -1;
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(QStringView(m_text), from, cs);
        if (at < 0)
            return -1;
        if (!m_wholeWords)
            return at;
        const qsizetype end = at + m_text.size();
        if ((at == 0 || isEdge(line.at(at - 1))) && (end == line.size() || isEdge(line.at(end))))
            return at;
        from = end;
    }
}

QList<LineHit> TextMatcher::searchDecoded(const QByteArray &bytes, int maxHits, int maxRowText) const
{
    QList<LineHit> hits;
    if (m_nothing || maxHits <= 0)
        return hits;
    const QString text = decodeText(bytes);
    const qsizetype n = text.size();
    qsizetype start = 0;
    int lineNo = 1;
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        const qsizetype at = findInLine(line);
        if (at >= 0) {
            addHit(hits, lineNo, at, line, maxRowText);
            if (hits.size() >= maxHits)
                break;
        }
        if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
        ++lineNo;
    }
    return hits;
}

// The search over the raw bytes: the text is found with memmem, lines are
// counted only up to a find and only the lines that hold a hit are decoded.
// It declines (returns false) where a byte-wise match could differ from the
// decoded search: a lone "\r" line end, or a search ignoring case that has a
// letter beyond ASCII on either side.
bool TextMatcher::fastSearch(const QByteArray &bytes, int maxHits, int maxRowText, QList<LineHit> &hits) const
{
    // A file marked as UTF-16 is searched in its decoded text, never in its
    // bytes.
    if (byteOrderMark(bytes) == 2)
        return false;
    const char *raw = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype offset = 0;
    bool utf8;
    const qsizetype ascii = asciiPrefix(raw, n);
    if (ascii == n) {
        utf8 = true;
    } else if (n >= 3 && std::memcmp(raw, kBom, 3) == 0 && isValidUtf8(bytes.mid(3))) {
        utf8 = true;
        offset = 3;
    } else {
        utf8 = isValidUtf8(bytes);
    }

    // A byte-order mark inside the text is dropped by the decoder where it
    // begins the text and kept elsewhere; the line-by-line search settles that.
    if (utf8 && ascii != n && memmem(raw + offset, size_t(n - offset), kBom, 3))
        return false;

    // A lone "\r" ends a line too; counting "\n" alone would miss it.
    for (const char *cr = static_cast<const char *>(std::memchr(raw, '\r', size_t(n))); cr;) {
        const qsizetype at = cr - raw;
        if (at + 1 >= n || raw[at + 1] != '\n')
            return false;
        cr = static_cast<const char *>(std::memchr(raw + at + 2, '\r', size_t(n - at - 2)));
    }

    QByteArray needle;
    QByteArray lowered;
    const char *hay = raw;
    if (m_caseSensitive) {
        if (utf8 || m_ascii) {
            needle = m_text.toUtf8();
        } else {
            needle = encodeWindows1252(m_text);
            if (decodeWindows1252(needle) != m_text)
                return true; // a character the code page has not: it cannot occur
        }
    } else {
        if (!m_ascii)
            return false;
        if (ascii != n) {
            const FoldsToAscii &folds = foldsToAscii();
            if (utf8) {
                for (const QByteArray &seq : folds.utf8)
                    if (memmem(raw, size_t(n), seq.constData(), size_t(seq.size())))
                        return false;
            } else {
                for (qsizetype i = ascii; i < n; ++i)
                    if (folds.windows1252[static_cast<unsigned char>(raw[i])])
                        return false;
            }
        }
        needle = m_text.toLatin1().toLower();
        lowered.resize(n);
        char *out = lowered.data();
        for (qsizetype i = 0; i < n; ++i) {
            const char c = raw[i];
            out[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
        hay = lowered.constData();
    }

    const qsizetype m = needle.size();
    qsizetype pos = offset;
    qsizetype counted = offset;   // lines are counted up to here
    qsizetype lineStart = offset;
    int lineNo = 1;
    while (pos < n) {
        const void *found = memmem(hay + pos, size_t(n - pos), needle.constData(), size_t(m));
        if (!found)
            break;
        const qsizetype at = static_cast<const char *>(found) - hay;
        for (const char *nl = static_cast<const char *>(std::memchr(hay + counted, '\n', size_t(at - counted)));
             nl; nl = static_cast<const char *>(std::memchr(nl + 1, '\n', size_t(hay + at - nl - 1)))) {
            ++lineNo;
            lineStart = nl - hay + 1;
        }
        counted = at;
        const char *nl = static_cast<const char *>(std::memchr(hay + at, '\n', size_t(n - at)));
        const qsizetype lineEnd = nl ? nl - hay : n;
        const qsizetype contentEnd = (lineEnd > lineStart && raw[lineEnd - 1] == '\r') ? lineEnd - 1 : lineEnd;
        if (m_wholeWords) {
            const qsizetype end = at + m;
            const bool before = at == lineStart || isEdgeByte(raw[at - 1]);
            const bool after = end == contentEnd || isEdgeByte(raw[end]);
            if (!before || !after) {
                pos = end;
                continue;
            }
        }
        const char *line = raw + lineStart;
        const qsizetype length = contentEnd - lineStart;
        if (utf8) {
            addHit(hits, lineNo, utf16Length(line, at - lineStart), QString::fromUtf8(line, length), maxRowText);
        } else {
            addHit(hits, lineNo, at - lineStart, decodeWindows1252(QByteArray(line, length)), maxRowText);
        }
        if (hits.size() >= maxHits)
            break;
        pos = counted = lineStart = lineEnd + 1;
        ++lineNo;
    }
    return true;
}

QList<LineHit> TextMatcher::searchBytes(const QByteArray &bytes, int maxHits, int maxRowText) const
{
    QList<LineHit> hits;
    if (m_nothing || maxHits <= 0)
        return hits;
    if (fastSearch(bytes, maxHits, maxRowText, hits))
        return hits;
    return searchDecoded(bytes, maxHits, maxRowText);
}

} // namespace zorvo

