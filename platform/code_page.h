#pragma once
// Text files in code pages other than UTF-8, UTF-16 and Windows-1252 (the
// program's own): Central European, Baltic, Turkish, Greek, Cyrillic, East
// Asian and the escape-sequence encodings. Nothing in a file's bytes names
// its code page, so a detector (uchardet, the prober Debian keeps and other
// editors use) tells them apart from a bounded sample; the code page is then
// taken only when the whole file decodes and encodes again to exactly the
// same bytes, and its text reads as text. Decoding and encoding go through
// Qt's converters by name (ICU); a page of one byte a character through a
// table those converters fill (SingleByteCodePage).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

#include <array>
#include <memory>

struct uchardet;

namespace zorvo {

// The detector over a file's bytes, fed in pieces of any size. Only bytes
// that tell code pages apart are looked at (blocks holding a byte above 0x7F
// or an escape), and at most SampleBytes of them: a big file costs a bounded
// time, and the detector holds no more than its own tables.
class EncodingDetector
{
public:
    static constexpr qsizetype SampleBytes = qsizetype(1) << 20;
    static constexpr qsizetype BlockBytes = 4096;

    EncodingDetector();
    ~EncodingDetector();
    EncodingDetector(const EncodingDetector &) = delete;
    EncodingDetector &operator=(const EncodingDetector &) = delete;

    void feed(const char *bytes, qsizetype size);
    // The bytes handed to the detector so far.
    qsizetype sampledBytes() const { return m_sampled; }
    // Whether it takes no more.
    bool isFull() const { return m_sampled + BlockBytes > SampleBytes; }
    // The detector's name for the encoding ("WINDOWS-1250", "ISO-8859-2",
    // "SHIFT_JIS", "ISO-2022-JP" ...); empty when it found none.
    QByteArray finish();

private:
    void handle(const char *bytes, qsizetype size);

    ::uchardet *m_detector = nullptr;
    qsizetype m_sampled = 0;
    QByteArray m_block; // the block being gathered
};

// The name Qt's converters know the detector's answer by ("windows-1250",
// "Shift_JIS", "windows-949" ...); empty when they cannot read it (VISCII,
// UTF-16 without its mark, an unknown answer).
QByteArray codePageForDetected(const QByteArray &detected);

// The Windows code page that fills an ISO-8859 page's 0x80..0x9F (control
// characters there) with letters and signs of the same script
// ("ISO-8859-2" gives "windows-1250", "ISO-8859-13" "windows-1257"); empty
// for any other page. A short file gives the detector too little to tell
// the two apart, and only the Windows page reads those bytes as text.
QByteArray windowsSiblingOf(QByteArrayView isoCodePage);

// The Windows code page with the same letters as a Mac page
// ("x-mac-cyrillic" gives "windows-1251", "x-mac-centraleurroman"
// "windows-1250"); empty for any other page. For a short text the detector
// may name the Mac page of a file written in the far more common Windows
// one: both readings give letters of the same script.
QByteArray windowsPageForMac(QByteArrayView macCodePage);

// How often a text's words look broken, as the same bytes read in the wrong
// one of two code pages of one script make them: a symbol (not a letter,
// not punctuation) beside a letter ("®ж", "ли€"), or a capital right after a
// small letter ("живЄт"). What weighs two readings that both give letters
// of one alphabet.
qsizetype brokenWordSigns(QStringView text);

// Whether a code page is one of the program's own names for Windows-1252,
// which it decodes itself ("windows-1252", "cp1252", "x-cp1252").
bool isWindows1252Name(QByteArrayView name);
bool isUtf8Name(QByteArrayView name);

// Whether the code page switches character sets by escape or shift
// sequences (ISO-2022-JP, -KR, -CN, HZ): bytes of another encoding can never
// be put into such a file.
bool isEscapeEncoding(QByteArrayView codePage);

// Whether Qt's converters know the code page, and it reads ASCII as ASCII
// (so that markup and line ends are where their bytes are).
bool isAsciiCompatibleCodePage(const QByteArray &codePage);

// Whether decoded text looks misread: a control character of the range
// U+0080..U+009F (what a byte the code page leaves undefined gives), or, more
// than once in twenty characters above ASCII, a sign or a symbol standing
// between two letters ("Za¿ó³æ": Polish in ISO-8859-2 read as Windows-1252).
// The detector gives no measure of how sure it is; this is the check that
// its answer gave words. Fed in pieces of any size.
class MisreadingCheck
{
public:
    void scan(QStringView text);
    // UTF-8 (as the converters give it): a sequence cut between two pieces
    // waits for the next one.
    void scanUtf8(const char *utf8, qsizetype size);
    // The bytes of a single-byte code page whose bytes below 0x80 are ASCII;
    // `kinds` holds kindOf() of each byte's character, `counts` how often
    // each byte stands in these bytes (256 of each).
    void scanSingleBytes(const char *bytes, qsizetype size, const unsigned char *kinds, const qsizetype *counts);
    bool looksMisread() const;

    // What a character is to the check, for a table of a code page's bytes.
    static unsigned char kindOf(char32_t c);

private:
    enum Kind : unsigned char {
        Letter = 1,     // a letter or a mark
        AboveAscii = 2,
        Control = 4,    // U+0080..U+009F, or what a converter gives for what it cannot read
        OddSign = 8,    // neither a letter nor a sign that stands in words
    };
    void add(char32_t c) { addKind(kindOf(c)); }
    void addKind(unsigned char kind);

    qsizetype m_nonAscii = 0;
    qsizetype m_controls = 0;
    qsizetype m_oddInWords = 0;
    bool m_previousLetter = false;
    bool m_oddAfterLetter = false;
    char16_t m_highSurrogate = 0;
    char32_t m_sequence = 0;
    int m_missing = 0;
};

// How well a text's letters above ASCII fit one language: the share of them
// that the one alphabet holding most of them holds (the letters of a Latin
// language beyond ASCII, or a whole script such as Cyrillic, Greek or the
// East Asian ones). A text read in the right code page gives the letters of
// its language; read in another, the same bytes give letters of several
// (Czech in Windows-1252 gives "ø", "è", "ì" and "ù" together; Portuguese in
// a Central European code page gives "ă", "ő" and "ž"). The detector gives
// no measure of how sure it is; this is how two readings are weighed.
class AlphabetFit
{
public:
    void add(char32_t c, qsizetype times = 1);
    void scan(QStringView text);
    // The letters above ASCII seen.
    qsizetype letters() const { return m_letters; }
    // The share of those letters the best fitting alphabet holds; 1 when
    // there were none.
    double fit() const;

private:
    qsizetype m_letters = 0;
    qsizetype m_covered[64] = {};
};

// A code page of one byte a character whose bytes below 0x80 are ASCII (the
// Windows and ISO-8859 pages, KOI8-R, the Mac pages ...), read through a
// table that Qt's converters filled a byte at a time. A big file in such a
// page is decoded, checked and written a byte at a time, with no text held
// as UTF-16 and no second copy of it on the way. Only a page whose bytes
// read together as they read one by one gets a table; the others go through
// the converters.
class SingleByteCodePage
{
public:
    // The table of the code page; null for a page of several bytes a
    // character, with shifts or escapes, whose bytes below 0x80 are not
    // ASCII, or that Qt cannot read and write.
    static std::shared_ptr<const SingleByteCodePage> of(const QByteArray &codePage);

    // The character a byte reads as.
    char16_t character(unsigned char byte) const { return m_characters[byte]; }
    // Whether the byte reads as a character without error, and that
    // character is written as the same byte again.
    bool comesBack(unsigned char byte) const { return m_comesBack[byte]; }
    // The size of a byte's character in UTF-8.
    int utf8Length(unsigned char byte) const { return m_utf8Length[byte]; }
    // MisreadingCheck::kindOf() of each byte's character.
    const unsigned char *misreadingKinds() const { return m_kinds; }

    // Appends the UTF-8 of the bytes to `utf8`.
    void appendUtf8(const char *bytes, qsizetype size, QByteArray &utf8) const;
    // Turns the bytes into their UTF-8 (of `utf8Size` bytes, the sum of
    // their utf8Length) in the same array: it grows in place, so that a big
    // text is never held twice.
    void toUtf8InPlace(QByteArray &bytes, qsizetype utf8Size) const;
    // UTF-8 in the code page; false (and `out` unspecified) when a character
    // does not come back from it, or the UTF-8 is not well-formed.
    bool fromUtf8(const char *utf8, qsizetype size, QByteArray &out) const;

private:
    char16_t m_characters[256] = {};
    bool m_comesBack[256] = {};
    // Each byte's UTF-8, at the start and at the end of four bytes (for
    // writes of four bytes a character, forwards and backwards).
    unsigned char m_utf8[256][4] = {};
    unsigned char m_utf8AtEnd[256][4] = {};
    unsigned char m_utf8Length[256] = {};
    unsigned char m_kinds[256] = {};
    QHash<char16_t, unsigned char> m_bytes; // the byte of each character above 0x7F that comes back
};

// Decodes a code page to UTF-8 in pieces of any size, and checks on the way
// that the text encodes again to exactly the bytes it came from (a byte the
// code page leaves undefined, a sequence cut at the end, escapes another
// encoder would write differently all fail it) and that it reads as text.
// A single-byte page goes through its table (SingleByteCodePage), with the
// same answers.
class CodePageDecoder
{
public:
    explicit CodePageDecoder(const QByteArray &codePage);
    bool isValid() const { return m_table || (m_decoder.isValid() && m_encoder.isValid()); }
    // Whether the page is read through a table: its text can be decoded
    // afterwards at little cost, and in place.
    bool isSingleByte() const { return m_table != nullptr; }
    // Appends the UTF-8 of the characters complete so far to `utf8` (when
    // given).
    void decode(const char *bytes, qsizetype size, QByteArray *utf8 = nullptr);
    // After the last piece: whether every byte came back the same.
    bool exact() const;
    bool looksMisread() const { return m_check.looksMisread(); }
    // How well the letters decoded fit one language.
    AlphabetFit alphabetFit() const;
    // The size of the UTF-8 decoded so far.
    qsizetype utf8Size() const;
    // How often each byte above 0x7F stood in the bytes so far.
    const std::array<qsizetype, 128> &highBytes() const { return m_high; }

private:
    std::shared_ptr<const SingleByteCodePage> m_table;
    QStringDecoder m_decoder;
    QStringEncoder m_encoder;
    QByteArray m_unmatched; // bytes read that the encoder has not given back yet
    bool m_exact = true;
    qsizetype m_size = 0;     // the bytes decoded
    qsizetype m_utf8Size = 0; // without a table
    std::array<qsizetype, 128> m_high = {};
    MisreadingCheck m_check;
    AlphabetFit m_fit; // without a table: with one, it follows from m_high
};

// UTF-8 in a code page; false (and `out` unspecified) when the code page
// cannot hold one of its characters.
bool utf8ToCodePage(const QByteArray &codePage, const char *utf8, qsizetype size, QByteArray &out);

} // namespace zorvo
