#include "platform/code_page.h"

#include "platform/text_codec.h"

#include <uchardet.h>

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace zorvo {

namespace {

// Whether a block tells code pages apart: it holds a byte above 0x7F, or an
// escape (the escape-sequence encodings are seven-bit).
bool holdsEvidence(const char *p, qsizetype n)
{
    qsizetype i = 0;
    for (; n - i >= 8; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return true;
    return std::memchr(p, 0x1B, size_t(n)) != nullptr;
}

// Whether the eight bytes at `p` are all ASCII: most text is looked
// through a word at a time.
bool eightAscii(const unsigned char *p)
{
    quint64 word;
    std::memcpy(&word, p, 8);
    return !(word & 0x8080808080808080ULL);
}

bool isAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isLetterOrMark(char32_t c)
{
    if (c < 0x80)
        return isAsciiLetter(c);
    return QChar::isLetter(c) || QChar::isMark(c);
}

// Signs that do stand inside words: apostrophes, hyphens and dashes, the
// middle dot of Catalan, the soft hyphen, the Hebrew geresh and gershayim.
bool standsInWords(char32_t c)
{
    switch (c) {
    case 0x00AD: case 0x00B4: case 0x00B7: case 0x02BB: case 0x02BC: case 0x0387: case 0x05F3: case 0x05F4:
    case 0x2010: case 0x2011: case 0x2013: case 0x2014: case 0x2018: case 0x2019:
        return true;
    default:
        return QChar::isSpace(c);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The detector

EncodingDetector::EncodingDetector()
    : m_detector(uchardet_new())
{
}

EncodingDetector::~EncodingDetector()
{
    if (m_detector)
        uchardet_delete(m_detector);
}

void EncodingDetector::handle(const char *bytes, qsizetype size)
{
    if (!m_detector || size == 0 || m_sampled + size > SampleBytes || !holdsEvidence(bytes, size))
        return;
    uchardet_handle_data(m_detector, bytes, size_t(size));
    m_sampled += size;
}

void EncodingDetector::feed(const char *bytes, qsizetype size)
{
    while (size > 0 && !isFull()) {
        if (m_block.isEmpty() && size >= BlockBytes) {
            handle(bytes, BlockBytes);
            bytes += BlockBytes;
            size -= BlockBytes;
            continue;
        }
        const qsizetype take = qMin(size, BlockBytes - m_block.size());
        m_block.append(bytes, take);
        bytes += take;
        size -= take;
        if (m_block.size() == BlockBytes) {
            handle(m_block.constData(), m_block.size());
            m_block.clear();
        }
    }
}

QByteArray EncodingDetector::finish()
{
    if (!m_detector)
        return {};
    handle(m_block.constData(), m_block.size());
    m_block.clear();
    uchardet_data_end(m_detector);
    const char *name = uchardet_get_charset(m_detector);
    return name ? QByteArray(name) : QByteArray();
}

// ---------------------------------------------------------------------------
// Names

bool isWindows1252Name(QByteArrayView name)
{
    return name.compare("windows-1252", Qt::CaseInsensitive) == 0 || name.compare("cp1252", Qt::CaseInsensitive) == 0
           || name.compare("x-cp1252", Qt::CaseInsensitive) == 0;
}

bool isUtf8Name(QByteArrayView name)
{
    return name.compare("utf-8", Qt::CaseInsensitive) == 0 || name.compare("utf8", Qt::CaseInsensitive) == 0;
}

bool isEscapeEncoding(QByteArrayView codePage)
{
    return codePage.startsWith("ISO-2022") || codePage.startsWith("iso-2022") || codePage.startsWith("HZ")
           || codePage.startsWith("hz");
}

bool isAsciiCompatibleCodePage(const QByteArray &codePage)
{
    if (codePage.isEmpty())
        return false;
    QStringDecoder decoder(codePage.constData());
    QStringEncoder encoder(codePage.constData());
    if (!decoder.isValid() || !encoder.isValid())
        return false;
    static const QByteArray ascii = [] {
        QByteArray a;
        for (int c = 0x20; c < 0x7F; ++c)
            a.append(char(c));
        return a + "\t\r\n";
    }();
    // Not "~": HZ gives it a meaning of its own (and writes "~~").
    const QByteArray sample = QByteArray(ascii).replace('~', ' ');
    const QString decoded = decoder(sample);
    return decoded == QLatin1String(sample) && !decoder.hasError();
}

QByteArray codePageForDetected(const QByteArray &detected)
{
    QByteArray name = detected;
    if (detected.isEmpty() || detected == "ASCII" || detected.startsWith("UTF") || detected.startsWith("X-ISO-10646"))
        return {};
    // Latin-1 text is Windows-1252 text: the detector names Latin-1 when no
    // byte 0x80..0x9F occurs.
    if (detected == "ISO-8859-1" || detected == "WINDOWS-1252")
        return QByteArrayLiteral("windows-1252");
    if (detected.startsWith("WINDOWS-"))
        name = detected.toLower();
    else if (detected == "UHC")
        name = QByteArrayLiteral("windows-949");
    else if (detected == "MAC-CYRILLIC")
        name = QByteArrayLiteral("x-mac-cyrillic");
    else if (detected == "MAC-CENTRALEUROPE")
        name = QByteArrayLiteral("x-mac-centraleurroman");
    else if (detected == "SHIFT_JIS")
        name = QByteArrayLiteral("Shift_JIS");
    else if (detected == "BIG5")
        name = QByteArrayLiteral("Big5");
    if (!QStringDecoder(name.constData()).isValid() || !QStringEncoder(name.constData()).isValid())
        return {};
    return name;
}

QByteArray windowsSiblingOf(QByteArrayView isoCodePage)
{
    static constexpr struct {
        const char *iso;
        const char *windows;
    } siblings[] = {
        {"ISO-8859-1", "windows-1252"},  {"ISO-8859-15", "windows-1252"}, {"ISO-8859-2", "windows-1250"},
        {"ISO-8859-5", "windows-1251"},  {"ISO-8859-7", "windows-1253"},  {"ISO-8859-9", "windows-1254"},
        {"ISO-8859-8", "windows-1255"},  {"ISO-8859-6", "windows-1256"},  {"ISO-8859-4", "windows-1257"},
        {"ISO-8859-13", "windows-1257"},
    };
    for (const auto &s : siblings)
        if (isoCodePage.compare(s.iso, Qt::CaseInsensitive) == 0)
            return QByteArray(s.windows);
    return {};
}

QByteArray windowsPageForMac(QByteArrayView macCodePage)
{
    if (macCodePage.compare("x-mac-cyrillic", Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("windows-1251");
    if (macCodePage.compare("x-mac-centraleurroman", Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("windows-1250");
    return {};
}

qsizetype brokenWordSigns(QStringView text)
{
    qsizetype broken = 0;
    const auto isSymbol = [](QChar c) {
        switch (c.category()) {
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            return c.unicode() >= 0x80;
        default:
            return false;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar before = i > 0 ? text[i - 1] : QChar();
        const QChar after = i + 1 < text.size() ? text[i + 1] : QChar();
        if (isSymbol(c) && (before.isLetter() || after.isLetter()))
            ++broken;
        else if (c.isUpper() && before.isLower())
            ++broken;
    }
    return broken;
}

// ---------------------------------------------------------------------------
// Whether a text reads as text

unsigned char MisreadingCheck::kindOf(char32_t c)
{
    const bool letter = isLetterOrMark(c);
    unsigned char kind = letter ? Letter : 0;
    if (c >= 0x80) {
        kind |= AboveAscii;
        if (c <= 0x9F || c == 0xFFFD)
            kind |= Control;
        if (!letter && !standsInWords(c))
            kind |= OddSign;
    }
    return kind;
}

void MisreadingCheck::addKind(unsigned char kind)
{
    const bool letter = kind & Letter;
    if (m_oddAfterLetter && letter)
        ++m_oddInWords;
    m_oddAfterLetter = false;
    if (kind & AboveAscii) {
        if (kind & Control)
            ++m_controls;
        ++m_nonAscii;
        if ((kind & OddSign) && m_previousLetter)
            m_oddAfterLetter = true;
    }
    m_previousLetter = letter;
}

void MisreadingCheck::scan(QStringView text)
{
    if (m_controls > 0)
        return; // misread whatever follows
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 && !m_highSurrogate) {
            // Most text: ASCII, only whether it is a letter counts.
            const bool letter = isAsciiLetter(u);
            if (m_oddAfterLetter && letter)
                ++m_oddInWords;
            m_oddAfterLetter = false;
            m_previousLetter = letter;
            continue;
        }
        if (m_highSurrogate) {
            const char16_t high = std::exchange(m_highSurrogate, char16_t(0));
            if (QChar::isLowSurrogate(u)) {
                add(QChar::surrogateToUcs4(high, u));
                continue;
            }
            add(0xFFFD);
        }
        if (QChar::isHighSurrogate(u))
            m_highSurrogate = u;
        else
            add(u);
    }
}

void MisreadingCheck::scanUtf8(const char *utf8, qsizetype size)
{
    if (m_controls > 0)
        return; // misread whatever follows
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = p[i];
        if (m_missing > 0 && (b & 0xC0) == 0x80) {
            m_sequence = (m_sequence << 6) | (b & 0x3F);
            if (--m_missing == 0)
                add(m_sequence);
            continue;
        }
        if (m_missing > 0) {
            m_missing = 0;
            add(0xFFFD);
        }
        if (b < 0x80) {
            add(b);
        } else if (b >= 0xC0 && b < 0xE0) {
            m_sequence = b & 0x1F;
            m_missing = 1;
        } else if (b >= 0xE0 && b < 0xF0) {
            m_sequence = b & 0x0F;
            m_missing = 2;
        } else if (b >= 0xF0 && b < 0xF8) {
            m_sequence = b & 0x07;
            m_missing = 3;
        } else {
            add(0xFFFD);
        }
    }
}

void MisreadingCheck::scanSingleBytes(const char *bytes, qsizetype size, const unsigned char *kinds,
                                      const qsizetype *counts)
{
    if (m_controls > 0 || size == 0)
        return; // misread whatever follows
    // What add() counts of each character, it counts as often as the
    // character stands; only a sign between two letters needs the bytes in
    // their order, and is looked for only where the bytes hold such signs.
    bool signs = false;
    for (int b = 0x80; b < 256; ++b) {
        if (!counts[b])
            continue;
        const unsigned char kind = kinds[b];
        if (kind & AboveAscii)
            m_nonAscii += counts[b];
        if (kind & Control)
            m_controls += counts[b];
        signs = signs || (kind & OddSign);
    }
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    auto letterAt = [&](qsizetype i) -> bool { return kinds[p[i]] & Letter; };
    // A sign after a letter that ended the bytes before, and a letter now.
    if (m_oddAfterLetter && letterAt(0))
        ++m_oddInWords;
    // Each sign between two letters, but the last byte's (it waits for the
    // next bytes): a byte that is such a sign is looked for where it stands.
    auto signAt = [&](qsizetype i) {
        if ((i > 0 ? letterAt(i - 1) : m_previousLetter) && letterAt(i + 1))
            ++m_oddInWords;
    };
    for (int b = 0x80; b < 256 && signs; ++b) {
        if (!counts[b] || !(kinds[b] & OddSign))
            continue;
        const auto *at = p;
        const auto *end = p + size - 1;
        while (at < end) {
            at = static_cast<const unsigned char *>(std::memchr(at, b, size_t(end - at)));
            if (!at)
                break;
            signAt(at - p);
            ++at;
        }
    }
    m_oddAfterLetter = (kinds[p[size - 1]] & OddSign) && (size > 1 ? letterAt(size - 2) : m_previousLetter);
    m_previousLetter = letterAt(size - 1);
}

bool MisreadingCheck::looksMisread() const
{
    return m_controls > 0 || m_highSurrogate || m_missing > 0 || 20 * m_oddInWords > m_nonAscii;
}

// ---------------------------------------------------------------------------
// Which language a text's letters fit

namespace {

// The letters beyond ASCII of the languages written in the Latin code pages
// (lower case).
constexpr const char16_t *LatinAlphabets[] = {
    u"àâæçéèêëîïôœùûüÿ",     // French
    u"äöüß",                 // German
    u"áéíñóúü",              // Spanish, Basque, Galician
    u"àáâãçéêíóôõúü",        // Portuguese
    u"àèéìíîòóùú",           // Italian
    u"àçèéíïòóúü",           // Catalan
    u"áäéëèïíóöúüàô",        // Dutch
    u"æøåéèóòôü",            // Danish, Norwegian
    u"åäöéü",                // Swedish
    u"åäöšž",                // Finnish
    u"áðéíóúýþæö",           // Icelandic
    u"áðíóúýæø",             // Faroese
    u"êëîïôûéèáóúäöü",       // Afrikaans
    u"âêîôûŵŷäëïöüáéíóúàèìòù", // Welsh
    u"çë",                   // Albanian
    u"äöõüšž",               // Estonian
    u"äéëè",                 // Luxembourgish
    u"ąćęłńóśźż",            // Polish
    u"áčďéěíňóřšťúůýž",      // Czech
    u"áäčďéíĺľňóôŕšťúýž",    // Slovak
    u"áéíóöőúüű",            // Hungarian
    u"čćđšž",                // Slovene, Croatian, Bosnian, Serbian
    u"ăâîșțşţ",              // Romanian
    u"ąčęėįšųūž",            // Lithuanian
    u"āčēģīķļņšūž",          // Latvian
    u"çğıöşüâîûi\u0130",     // Turkish
    u"çəğıöşüi\u0130",       // Azerbaijani
    u"ċġħżàèìòù",            // Maltese
    u"ĉĝĥĵŝŭ",               // Esperanto
    u"áčđŋšŧž",              // Northern Sami
    u"àáâãèéêìíòóôõùúýăđĩũơưạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹ", // Vietnamese
};
constexpr int LatinCount = int(std::size(LatinAlphabets));
// The scripts that are alphabets of their own, after the Latin ones.
enum ScriptAlphabet { Cyrillic = LatinCount, Greek, Hebrew, Arabic, Thai, EastAsian, AlphabetCount };
static_assert(AlphabetCount <= 64);

quint64 latinAlphabetsOf(char32_t c)
{
    static const QHash<char32_t, quint64> table = [] {
        QHash<char32_t, quint64> t;
        for (int i = 0; i < LatinCount; ++i)
            for (const char16_t *p = LatinAlphabets[i]; *p; ++p)
                t[*p] |= quint64(1) << i;
        return t;
    }();
    return table.value(c);
}

quint64 alphabetsOf(char32_t c)
{
    if ((c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000)
        return quint64(1) << EastAsian;
    switch (QChar::script(c)) {
    case QChar::Script_Cyrillic:
        return quint64(1) << Cyrillic;
    case QChar::Script_Greek:
        return quint64(1) << Greek;
    case QChar::Script_Hebrew:
        return quint64(1) << Hebrew;
    case QChar::Script_Arabic:
        return quint64(1) << Arabic;
    case QChar::Script_Thai:
        return quint64(1) << Thai;
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return quint64(1) << EastAsian;
    default:
        return latinAlphabetsOf(c) | latinAlphabetsOf(QChar::toLower(c));
    }
}

} // namespace

void AlphabetFit::add(char32_t c, qsizetype times)
{
    // Letters every Western text may hold whatever its language: the
    // ordinals of "1º" and "1ª", the micro sign, the florin.
    if (c < 0x80 || c == 0xAA || c == 0xBA || c == 0xB5 || c == 0x192 || !QChar::isLetter(c))
        return;
    m_letters += times;
    quint64 alphabets = alphabetsOf(c);
    while (alphabets) {
        const int i = qCountTrailingZeroBits(alphabets);
        m_covered[i] += times;
        alphabets &= alphabets - 1;
    }
}

void AlphabetFit::scan(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            add(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else {
            add(u);
        }
    }
}

double AlphabetFit::fit() const
{
    if (m_letters == 0)
        return 1.0;
    qsizetype best = 0;
    for (const qsizetype covered : m_covered)
        best = qMax(best, covered);
    return double(best) / double(m_letters);
}

// ---------------------------------------------------------------------------
// Single-byte code pages

namespace {

// The UTF-8 of a character of the Basic Multilingual Plane (no surrogate);
// its length.
int putUtf8(char16_t c, unsigned char *out)
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
}

} // namespace

std::shared_ptr<const SingleByteCodePage> SingleByteCodePage::of(const QByteArray &codePage)
{
    // Built once per name: a table costs a converter for each byte. The names
    // come from files (an XML declaration), so only a few are kept.
    static QMutex mutex;
    static QHash<QByteArray, std::shared_ptr<const SingleByteCodePage>> tables;
    constexpr qsizetype MaxTables = 32;
    {
        const QMutexLocker lock(&mutex);
        const auto it = tables.constFind(codePage);
        if (it != tables.constEnd())
            return it.value();
    }
    std::shared_ptr<SingleByteCodePage> page;
    QStringDecoder decoder(codePage.constData());
    QStringEncoder encoder(codePage.constData());
    if (!codePage.isEmpty() && decoder.isValid() && encoder.isValid()) {
        page = std::make_shared<SingleByteCodePage>();
        for (int b = 0; b < 256 && page; ++b) {
            // Each byte on its own: a byte that starts a longer character or
            // a shift gives no character by itself. A converter that met an
            // error is replaced, so that an error is this byte's.
            const char byte = char(b);
            if (decoder.hasError())
                decoder = QStringDecoder(codePage.constData());
            decoder.resetState();
            const QString c = decoder(QByteArrayView(&byte, 1));
            if (c.size() != 1 || c.at(0).isSurrogate()) {
                page.reset();
                break;
            }
            const char16_t u = c.at(0).unicode();
            bool back = !decoder.hasError();
            if (back) {
                if (encoder.hasError())
                    encoder = QStringEncoder(codePage.constData());
                encoder.resetState();
                const QByteArray written = encoder(c);
                back = !encoder.hasError() && written.size() == 1 && written.at(0) == byte;
            }
            if (b < 0x80 && (u != char16_t(b) || !back)) {
                page.reset();
                break;
            }
            page->m_characters[b] = u;
            page->m_kinds[b] = MisreadingCheck::kindOf(u);
            page->m_comesBack[b] = back;
            const int length = putUtf8(u, page->m_utf8[b]);
            page->m_utf8Length[b] = static_cast<unsigned char>(length);
            std::memcpy(page->m_utf8AtEnd[b] + 4 - length, page->m_utf8[b], size_t(length));
            if (back && b >= 0x80)
                page->m_bytes.insert(u, static_cast<unsigned char>(b));
        }
        if (page) {
            // The bytes read together as they read one by one, and the
            // characters that come back are written together as one by one:
            // no byte depends on the bytes before it.
            QByteArray all(256, Qt::Uninitialized);
            QString comingBack;
            QByteArray theirBytes;
            for (int b = 0; b < 256; ++b) {
                all[b] = char(b);
                if (page->m_comesBack[b]) {
                    comingBack += QChar(page->m_characters[b]);
                    theirBytes += char(b);
                }
            }
            QStringDecoder together(codePage.constData());
            const QString read = together(all);
            QStringEncoder backTogether(codePage.constData());
            const QByteArray written = backTogether(comingBack);
            if (read.size() != 256
                || !std::equal(read.begin(), read.end(), page->m_characters,
                               [](QChar a, char16_t b) { return a.unicode() == b; })
                || backTogether.hasError() || written != theirBytes)
                page.reset();
        }
    }
    const QMutexLocker lock(&mutex);
    if (tables.size() >= MaxTables)
        tables.clear();
    tables.insert(codePage, page);
    return page;
}

void SingleByteCodePage::appendUtf8(const char *bytes, qsizetype size, QByteArray &utf8) const
{
    const qsizetype start = utf8.size();
    // At most three bytes a character, and room to write four.
    utf8.resize(start + 3 * size + 1);
    auto *d = reinterpret_cast<unsigned char *>(utf8.data()) + start;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    for (; size - i >= 8; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (!(word & 0x8080808080808080ULL)) {
            // Eight ASCII bytes, as they are.
            std::memcpy(d, &word, 8);
            d += 8;
            continue;
        }
        // Four bytes a character, without a branch on its length.
        for (int k = 0; k < 8; ++k, word >>= 8) {
            const auto b = static_cast<unsigned char>(word);
            std::memcpy(d, m_utf8[b], 4);
            d += m_utf8Length[b];
        }
    }
    for (; i < size; ++i) {
        std::memcpy(d, m_utf8[p[i]], 4);
        d += m_utf8Length[p[i]];
    }
    utf8.truncate(reinterpret_cast<char *>(d) - utf8.constData());
}

void SingleByteCodePage::toUtf8InPlace(QByteArray &bytes, qsizetype utf8Size) const
{
    const qsizetype size = bytes.size();
    Q_ASSERT(utf8Size >= size);
    // Grown to exactly the text's size (a big array grows where it is), then
    // filled from the end: every byte's UTF-8 is at least as long as the
    // byte, so what is written never reaches a byte not yet read. The gap
    // between the two is the growth still to come, which only shrinks.
    bytes.reserve(utf8Size);
    bytes.resize(utf8Size);
    auto *d = reinterpret_cast<unsigned char *>(bytes.data());
    qsizetype from = size;
    qsizetype to = utf8Size;
    // Eight bytes at a time, each character written as four bytes ending
    // where it ends, while the gap leaves room for it (eight bytes grow by
    // sixteen at most).
    while (from >= 8 && to - from >= 20) {
        // Memory read backwards is not fetched ahead by itself.
        if (from >= 1024)
            __builtin_prefetch(d + from - 1024);
        quint64 word;
        std::memcpy(&word, d + from - 8, 8);
        from -= 8;
        if (!(word & 0x8080808080808080ULL)) {
            to -= 8;
            std::memcpy(d + to, &word, 8);
            continue;
        }
        for (int k = 0; k < 8; ++k, word <<= 8) {
            const auto b = static_cast<unsigned char>(word >> 56);
            std::memcpy(d + to - 4, m_utf8AtEnd[b], 4);
            to -= m_utf8Length[b];
        }
    }
    // The first bytes, byte by byte.
    while (from > 0) {
        const unsigned char b = d[--from];
        const int length = m_utf8Length[b];
        to -= length;
        for (int k = 0; k < length; ++k)
            d[to + k] = m_utf8[b][k];
    }
    Q_ASSERT(to == 0);
}

bool SingleByteCodePage::fromUtf8(const char *utf8, qsizetype size, QByteArray &out) const
{
    out.resize(size); // never longer than the UTF-8
    auto *d = reinterpret_cast<unsigned char *>(out.data());
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    for (qsizetype i = 0; i < size;) {
        if (size - i >= 8 && eightAscii(p + i)) {
            std::memcpy(d, p + i, 8);
            d += 8;
            i += 8;
            continue;
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            *d++ = c;
            ++i;
            continue;
        }
        // Only two- and three-byte forms can be in the table (and no
        // surrogate is).
        char16_t u;
        if (!twoOrThreeByteUtf8At(p, size, i, u))
            return false;
        const auto it = m_bytes.constFind(u);
        if (it == m_bytes.constEnd())
            return false;
        *d++ = it.value();
    }
    out.truncate(reinterpret_cast<char *>(d) - out.constData());
    return true;
}

// ---------------------------------------------------------------------------
// Decoding and encoding

CodePageDecoder::CodePageDecoder(const QByteArray &codePage)
    : m_table(SingleByteCodePage::of(codePage))
    , m_decoder(m_table ? QStringDecoder() : QStringDecoder(codePage.constData()))
    , m_encoder(m_table ? QStringEncoder() : QStringEncoder(codePage.constData()))
{
}

void CodePageDecoder::decode(const char *bytes, qsizetype size, QByteArray *utf8)
{
    if (!isValid() || size == 0)
        return;
    m_size += size;
    // Every byte counted: cheaper than looking for the high ones where they
    // are every few bytes. Four tables, so that a byte that repeats does not
    // wait for its own count.
    qsizetype counts[4][256] = {};
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    for (; size - i >= 4; i += 4) {
        ++counts[0][p[i]];
        ++counts[1][p[i + 1]];
        ++counts[2][p[i + 2]];
        ++counts[3][p[i + 3]];
    }
    for (; i < size; ++i)
        ++counts[0][p[i]];
    for (int b = 0; b < 256; ++b)
        counts[0][b] += counts[1][b] + counts[2][b] + counts[3][b];
    for (int b = 0; b < 128; ++b)
        m_high[b] += counts[0][0x80 + b];
    if (m_table) {
        // Whether each byte comes back, and the letters, follow from how
        // often each byte stands; only whether the text reads as text needs
        // the bytes in their order.
        m_check.scanSingleBytes(bytes, size, m_table->misreadingKinds(), counts[0]);
        if (utf8)
            m_table->appendUtf8(bytes, size, *utf8);
        return;
    }
    const QString text = m_decoder(QByteArrayView(bytes, size));
    m_check.scan(text);
    m_fit.scan(text);
    if (utf8) {
        const qsizetype before = utf8->size();
        utf8->append(text.toUtf8());
        m_utf8Size += utf8->size() - before;
    } else {
        // Only counted: one byte below U+0080, two below U+0800, four for a
        // pair of surrogates, three else.
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            m_utf8Size += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
        }
    }
    if (!m_exact)
        return;
    // What the encoder gives back for the characters decoded so far must be
    // the bytes they came from; what it holds back (a shift it writes with
    // the next character) waits.
    m_unmatched.append(bytes, size);
    const QByteArray back = m_encoder(text);
    if (m_decoder.hasError() || m_encoder.hasError() || !m_unmatched.startsWith(back)) {
        m_exact = false;
        m_unmatched.clear();
        return;
    }
    m_unmatched.remove(0, back.size());
}

bool CodePageDecoder::exact() const
{
    if (m_table) {
        for (int b = 0; b < 128; ++b)
            if (m_high[b] && !m_table->comesBack(static_cast<unsigned char>(0x80 + b)))
                return false;
        return true;
    }
    return isValid() && m_exact && m_unmatched.isEmpty() && !m_decoder.hasError() && !m_encoder.hasError();
}

AlphabetFit CodePageDecoder::alphabetFit() const
{
    if (!m_table)
        return m_fit;
    AlphabetFit fit;
    for (int b = 0; b < 128; ++b)
        if (m_high[b])
            fit.add(m_table->character(static_cast<unsigned char>(0x80 + b)), m_high[b]);
    return fit;
}

qsizetype CodePageDecoder::utf8Size() const
{
    if (!m_table)
        return m_utf8Size;
    qsizetype size = m_size;
    for (int b = 0; b < 128; ++b)
        size += m_high[b] * (m_table->utf8Length(static_cast<unsigned char>(0x80 + b)) - 1);
    return size;
}

bool utf8ToCodePage(const QByteArray &codePage, const char *utf8, qsizetype size, QByteArray &out)
{
    if (const auto table = SingleByteCodePage::of(codePage))
        return table->fromUtf8(utf8, size, out);
    QStringEncoder encoder(codePage.constData());
    if (!encoder.isValid())
        return false;
    const QString text = utf8ToText(QByteArrayView(utf8, size));
    out = encoder(text);
    if (encoder.hasError())
        return false;
    // A character written as another one (a converter's nearest choice) is
    // not written at all.
    QStringDecoder decoder(codePage.constData());
    const QString back = decoder(out);
    return back == text && !decoder.hasError();
}

} // namespace zorvo
