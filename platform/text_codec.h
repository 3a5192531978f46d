#pragma once
// Text as the program's files hold it: UTF-16 when the file starts with a
// UTF-16 byte-order mark (as Windows tools write it), UTF-8 when the bytes
// are valid UTF-8, else Windows-1252 (files written by the old Windows
// program). Text is written back in the encoding it was read with, and keeps
// its line ends.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace zorvo {

// The UTF-16 encodings always carry their byte-order mark: without one a
// file is never read as UTF-16. CodePage: a user's document in another code
// page, named by its format (platform/text_document.h, platform/code_page.h);
// the program's own files are never read so.
enum class TextEncoding { Utf8, Utf8Bom, Windows1252, Utf16LeBom, Utf16BeBom, CodePage };

enum class LineEnd { Lf, CrLf, Cr };

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF). An empty array is valid.
bool isValidUtf8(const QByteArray &bytes);

// Decodes a file's bytes. A UTF-16 byte-order mark gives UTF-16 in its byte
// order; a UTF-8 byte-order mark is dropped and reported as Utf8Bom; valid
// UTF-8 gives Utf8; anything else is read as Windows-1252. Only the first
// mark is the encoding's: a second one is text.
QString decodeText(const QByteArray &bytes, TextEncoding *used = nullptr);

// UTF-8 as text, keeping every leading U+FEFF: QString::fromUtf8 drops the
// first as a byte-order mark, but after the file's own mark they are the
// file's text.
QString utf8ToText(QByteArrayView utf8);

// The encoding a file's first bytes announce by their byte-order mark, and
// the mark's length (0 without one).
qsizetype byteOrderMark(QByteArrayView head, TextEncoding *encoding = nullptr);

// Encodes text in the given encoding. For Windows-1252, characters the code
// page cannot hold become '?'; the five bytes it leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) were read as U+0081.. and are written back unchanged.
QByteArray encodeText(const QString &text, TextEncoding encoding);

// Single-byte helpers for the Windows-1252 code page.
QString decodeWindows1252(QByteArrayView bytes);
QByteArray encodeWindows1252(const QString &text);

// The first line end in the text; `fallback` when it has none.
LineEnd detectLineEnd(const QString &text, LineEnd fallback = LineEnd::Lf);
QString lineEndString(LineEnd lineEnd);

// Splits at "\r\n", "\n" or "\r". A final line end does not start another line
// ("a\n" gives {"a"}); an empty text gives an empty list.
QStringList splitLines(const QString &text);

// Rewrites every line end ("\r\n", "\n", "\r") as the given one.
QString convertLineEnds(const QString &text, LineEnd lineEnd);

// Whole-file helpers for the program's own files (the settings file, the
// calculator's memo, a compile log, a temporary batch file): readTextFile
// reports the encoding and line end found; writeTextFile saves through
// AtomicFile, so the old file stays whole when the write fails and the error
// says why, but turns a character Windows-1252 cannot hold into '?'. A
// user's document is read and written by platform/text_document.h instead.
struct TextFileInfo {
    TextEncoding encoding = TextEncoding::Utf8;
    LineEnd lineEnd = LineEnd::Lf;
};
bool readTextFile(const QString &path, QString &text, TextFileInfo *info = nullptr,
                  QString *errorString = nullptr);
bool writeTextFile(const QString &path, const QString &text, TextEncoding encoding,
                   QString *errorString = nullptr);

// Byte-level conversions for big texts (an editor's whole document), without
// a UTF-16 copy in between.
// Windows-1252 bytes as UTF-8, the inverse of the code page table above.
QByteArray windows1252ToUtf8(const QByteArray &bytes);
// UTF-8 as Windows-1252; false (and `out` unspecified) when the text holds a
// character the code page cannot store or is not well-formed UTF-8.
bool utf8ToWindows1252(const char *utf8, qsizetype size, QByteArray &out);
// Whether utf8ToWindows1252 would succeed, without writing anything.
bool fitsWindows1252(const char *utf8, qsizetype size);
// The character of the well-formed two- or three-byte UTF-8 sequence that
// starts at p[i] (U+0080..U+FFFF, surrogates included), with i moved past
// it; false for anything else (what a single-byte code page can hold).
bool twoOrThreeByteUtf8At(const unsigned char *p, qsizetype size, qsizetype &i, char16_t &character);

// The encoding's name as the user is told it ("Windows-1252", "UTF-8", ...).
QString encodingName(TextEncoding encoding);

// Whether bytes that are read as Windows-1252 (because they are not UTF-8)
// are Windows-1252 at all, fed in pieces of any size. Nothing in the bytes
// says which code page they were written in; the reading is only a guess
// when they hold one of the five bytes the code page leaves undefined, when
// most of their bytes above 0x7F stand in runs of three or more different
// ones (the words of a Cyrillic, Greek or East Asian code page: Latin text
// has its accented letters one or two at a time between ASCII ones), or
// when most of them form UTF-8 sequences (UTF-8 text with a broken byte).
class Windows1252Check
{
public:
    void scan(const char *bytes, qsizetype size);
    // True when the bytes so far are likely to be in another encoding.
    bool onlyGuessed() const;

private:
    void endRun();

    bool m_undefined = false;
    qsizetype m_high = 0;   // bytes above 0x7F
    qsizetype m_inRuns = 0; // of them, in runs of three or more holding two different bytes
    qsizetype m_inUtf8 = 0; // of them, in well-formed UTF-8 sequences
    // The run of bytes above 0x7F going on at the end of the bytes so far.
    qsizetype m_run = 0;
    unsigned char m_runFirst = 0;
    bool m_runMixed = false;
    // The UTF-8 sequence going on: its length and the bytes still missing.
    int m_sequence = 0;
    int m_missing = 0;
};

// UTF-16 code units (without the byte-order mark) as UTF-8, fed in pieces of
// any size: a pair of surrogates or a code unit cut between two pieces waits
// for the next one. Data that is not valid UTF-16 (a lone surrogate, an odd
// byte at the end) would not come back the same when encoded again, so the
// converter reports it instead of guessing.
class Utf16ToUtf8
{
public:
    explicit Utf16ToUtf8(bool bigEndian) : m_bigEndian(bigEndian) {}
    // Appends the UTF-8 of the complete characters so far to `out`.
    void convert(const char *bytes, qsizetype size, QByteArray &out);
    // True when every byte so far was valid UTF-16 and none is left waiting.
    bool finishedValid() const { return m_valid && !m_haveByte && !m_highSurrogate; }

private:
    bool m_bigEndian;
    bool m_valid = true;
    bool m_haveByte = false;
    unsigned char m_byte = 0;
    char16_t m_highSurrogate = 0;
};

// UTF-8 as UTF-16 code units in the given byte order, without a byte-order
// mark.
QByteArray utf8ToUtf16(const char *utf8, qsizetype size, bool bigEndian);

} // namespace zorvo
