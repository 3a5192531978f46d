#include "platform/code_page.h"

#include "platform/text_codec.h"

#include <uchardet.h>

#include <QHash>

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

void MisreadingCheck::add(char32_t c)
{
    const bool letter = isLetterOrMark(c);
    if (m_oddAfterLetter && letter)
        ++m_oddInWords;
    m_oddAfterLetter = false;
    if (c >= 0x80) {
        if (c <= 0x9F || c == 0xFFFD)
            ++m_controls;
        ++m_nonAscii;
        if (!letter && m_previousLetter && !standsInWords(c))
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
// Decoding and encoding

CodePageDecoder::CodePageDecoder(const QByteArray &codePage)
    : m_decoder(codePage.constData())
    , m_encoder(codePage.constData())
{
}

void CodePageDecoder::decode(const char *bytes, qsizetype size, QByteArray *utf8)
{
    if (!isValid() || size == 0)
        return;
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
    return isValid() && m_exact && m_unmatched.isEmpty() && !m_decoder.hasError() && !m_encoder.hasError();
}

bool utf8ToCodePage(const QByteArray &codePage, const char *utf8, qsizetype size, QByteArray &out)
{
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
