#include "platform/text_document.h"

#include "platform/atomic_file.h"
#include "platform/code_page.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

namespace zorvo {

namespace {

// The line end at the end of a text's code units (UTF-8 or Windows-1252
// bytes, or UTF-16 code units in their byte order), and how many bytes it
// takes. `tail` holds the text's last bytes (up to four), aligned to its end.
struct FinalLineEnd {
    bool found = false;
    LineEnd lineEnd = LineEnd::Lf;
    qsizetype bytes = 0;
};

FinalLineEnd finalLineEndOf(const char *tail, qsizetype size, TextEncoding encoding)
{
    FinalLineEnd f;
    const bool utf16 = encoding == TextEncoding::Utf16LeBom || encoding == TextEncoding::Utf16BeBom;
    const int unitSize = utf16 ? 2 : 1;
    auto unitAt = [&](qsizetype fromEnd) -> char16_t {  // 1 = the last unit
        const auto *u = reinterpret_cast<const unsigned char *>(tail + size - fromEnd * unitSize);
        if (!utf16)
            return u[0];
        return encoding == TextEncoding::Utf16BeBom ? char16_t((u[0] << 8) | u[1]) : char16_t((u[1] << 8) | u[0]);
    };
    const qsizetype units = size / unitSize;
    if (units < 1)
        return f;
    const char16_t last = unitAt(1);
    if (last == u'\n' && units >= 2 && unitAt(2) == u'\r') {
        f = {true, LineEnd::CrLf, 2 * unitSize};
    } else if (last == u'\n') {
        f = {true, LineEnd::Lf, unitSize};
    } else if (last == u'\r') {
        f = {true, LineEnd::Cr, unitSize};
    }
    return f;
}

// The first line end of a text handed over in pieces (UTF-8).
class FirstLineEnd
{
public:
    void scan(const char *p, qsizetype n)
    {
        if (m_found || n == 0)
            return;
        if (m_crBefore) {
            m_lineEnd = p[0] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
            m_found = true;
            return;
        }
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(n)));
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(nl ? nl - p : n)));
        if (cr) {
            if (cr + 1 < p + n) {
                m_lineEnd = cr[1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
                m_found = true;
            } else {
                m_crBefore = true;
            }
        } else if (nl) {
            m_lineEnd = LineEnd::Lf;
            m_found = true;
        }
    }
    // The line end found; a text ending in a carriage return ends in a lone
    // one; `fallback` for a text without any.
    LineEnd result(LineEnd fallback) const { return m_found ? m_lineEnd : m_crBefore ? LineEnd::Cr : fallback; }

private:
    bool m_found = false;
    bool m_crBefore = false;
    LineEnd m_lineEnd = LineEnd::Lf;
};

bool isUtf16(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LeBom || encoding == TextEncoding::Utf16BeBom;
}

// What the format says once the whole text has been seen: the line end that
// Enter inserts, and whether the text can be held as it is.
void finishFormat(TextFileFormat &format, const FirstLineEnd &first, const FinalLineEnd &final, bool validUtf16)
{
    format.finalLineEnd = final.found;
    format.lastLineEnd = final.found ? final.lineEnd : LineEnd::Lf;
    format.lineEnd = first.result(final.found ? final.lineEnd : LineEnd::Lf);
    // NULs and other control bytes come back from the editor as they were
    // read: only bytes that no text can hold make the file read-only.
    if (!validUtf16)
        format.readOnlyReason = QStringLiteral("it holds bytes that are not valid UTF-16 text, which a save would change");
}

// The pieces a file in memory is checked and decoded in.
constexpr qsizetype kCheckPiece = qsizetype(1) << 20;

// What the first look at a file's bytes found.
struct FirstLook {
    bool validUtf8 = true;
    bool sevenBit = true; // no byte above 0x7F
    bool c1Bytes = false; // a byte of 0x80..0x9F, which no ISO-8859 page reads as text
    bool escapes = false; // an escape byte (0x1B)
};

// Whether the eight bytes at `p` are all ASCII: text that is mostly ASCII
// is looked through a word at a time.
bool eightAsciiBytes(const char *p)
{
    quint64 word;
    std::memcpy(&word, p, 8);
    return !(word & 0x8080808080808080ULL);
}

void lookAt(FirstLook &look, const char *p, qsizetype n)
{
    // Byte by byte only where a word holds a byte above 0x7F, and no further
    // than the first byte of 0x80..0x9F (sevenBit is false by then).
    for (qsizetype i = 0; i < n && !look.c1Bytes; ++i) {
        if (n - i >= 8 && eightAsciiBytes(p + i)) {
            i += 7;
            continue;
        }
        const auto b = static_cast<unsigned char>(p[i]);
        if (b >= 0x80) {
            look.sevenBit = false;
            look.c1Bytes = b < 0xA0;
        }
    }
    if (!look.escapes)
        look.escapes = std::memchr(p, 0x1B, size_t(n)) != nullptr;
}

// Hands a file's bytes to `visit` from the start, in pieces, as long as it
// asks for more; false when the file could not be read.
using PieceVisitor = std::function<bool(const char *, qsizetype)>;
using ReadAgain = std::function<bool(const PieceVisitor &)>;

// Whether every byte above 0x7F that the file holds is the same character in
// a single-byte code page as in Windows-1252: then the bytes do not tell the
// two apart, and the file is the program's own code page.
bool readsAsWindows1252(const QByteArray &codePage, const std::array<qsizetype, 128> &high)
{
    for (int b = 0; b < 128; ++b) {
        if (!high[b])
            continue;
        QStringDecoder decoder(codePage.constData());
        const char byte = char(0x80 + b);
        const QString c = decoder(QByteArrayView(&byte, 1));
        if (decoder.hasError() || c.size() != 1 || c != decodeWindows1252(QByteArrayView(&byte, 1)))
            return false;
    }
    return true;
}

QString escapeEncodingReason(const QByteArray &codePage)
{
    return QStringLiteral("it is written in %1, which could not be read so that a save gives back the same bytes")
        .arg(QString::fromLatin1(codePage));
}

// A Windows-1252 reading checked as the text is decoded: only a guess when
// the bytes look like another code page (Windows1252Check) or the text they
// give does not read as text (MisreadingCheck).
struct Windows1252Checks {
    Windows1252Check bytes;
    MisreadingCheck text;
    bool onlyGuessed() const { return bytes.onlyGuessed() || text.looksMisread(); }
};

// Whether the file's first piece reads with fewer broken words (see
// brokenWordSigns) in `better` than in `than`, with no byte that `better`
// leaves undefined. One piece is plenty for a choice the detector leaves
// open only for short texts.
bool readsBetterIn(const QByteArray &better, const QByteArray &than, const ReadAgain &again, bool *readOk)
{
    bool fewer = false;
    *readOk = again([&](const char *p, qsizetype n) {
        QStringDecoder inBetter(better.constData());
        QStringDecoder inThan(than.constData());
        const QString betterText = inBetter(QByteArrayView(p, n));
        const QString thanText = inThan(QByteArrayView(p, n));
        fewer = inBetter.isValid() && !inBetter.hasError() && brokenWordSigns(betterText) < brokenWordSigns(thanText);
        return false;
    });
    return *readOk && fewer;
}

// What choosing a file's encoding found beside the encoding.
struct EncodingChoice {
    // The size of the text of a code page taken.
    qsizetype utf8Size = 0;
    // The text of a code page taken, when its check decoded it (a page of
    // several bytes a character, when keepText was asked for): the text is
    // decoded once. Else it is decoded afterwards.
    bool decoded = false;
    QByteArray text;
    // The detector's answer as Qt's converters name it, when it was asked.
    QByteArray detected;
};

// The encoding of a file that has no byte-order mark (or a UTF-8 one before
// bytes that are not UTF-8). The encoding its text declares (an XML
// declaration) when the whole file reads in it; else UTF-8 when the bytes
// are UTF-8 (unless they are seven-bit with escapes, where the detector
// looks for an escape-sequence encoding); else the code page the detector
// names (its Windows sibling for an ISO-8859 page when the bytes hold
// 0x80..0x9F), when the whole file decodes and encodes again to the same
// bytes and reads as text; else Windows-1252, only guessed
// (guessedEncoding) when the detector had no sure answer. A Windows-1252 reading is checked again as
// it is decoded (see Windows1252Checks). The whole file is read once to
// check a code page; once more only where whether its Windows-1252 reading
// reads as text decides. False when the file could not be read again.
bool chooseEncoding(const FirstLook &look, QByteArrayView declared, const ReadAgain &again, TextFileFormat &format,
                    EncodingChoice &choice, bool keepText)
{
    bool readOk = true;
    std::array<qsizetype, 128> high = {}; // how often each byte above 0x7F stands in the file, once verified() saw them
    double fit = 1.0;                     // how well the letters verified() decoded fit one language
    auto verified = [&](const QByteArray &codePage, bool mustRead) {
        CodePageDecoder decoder(codePage);
        if (!decoder.isValid())
            return false;
        // A single-byte page is decoded afterwards from its table (in place
        // where the file is in memory); another keeps the text it decodes.
        QByteArray *text = keepText && !decoder.isSingleByte() ? &choice.text : nullptr;
        choice.text.clear();
        readOk = again([&](const char *p, qsizetype n) {
            decoder.decode(p, n, text);
            return true;
        });
        if (!readOk || !decoder.exact() || (mustRead && decoder.looksMisread())) {
            choice.text.clear();
            return false;
        }
        high = decoder.highBytes();
        choice.utf8Size = decoder.utf8Size();
        choice.decoded = text != nullptr;
        fit = decoder.alphabetFit().fit();
        return true;
    };
    auto take = [&](const QByteArray &codePage) {
        format.encoding = TextEncoding::CodePage;
        format.codePage = codePage;
    };
    format.guessedEncoding = false;
    format.codePage.clear();
    if (!declared.isEmpty()) {
        if (isWindows1252Name(declared)) {
            format.encoding = TextEncoding::Windows1252;
            return true;
        }
        const QByteArray name = declared.toByteArray();
        if (!isUtf8Name(declared) && isAsciiCompatibleCodePage(name) && verified(name, false)) {
            take(name);
            return true;
        }
        if (!readOk)
            return false;
    }
    format.encoding = TextEncoding::Utf8;
    if (look.validUtf8 && !(look.sevenBit && look.escapes))
        return true;

    EncodingDetector detector;
    readOk = again([&](const char *p, qsizetype n) {
        detector.feed(p, n);
        return !detector.isFull();
    });
    if (!readOk)
        return false;
    QByteArray codePage = codePageForDetected(detector.finish());
    choice.detected = codePage;
    if (look.validUtf8) {
        // Seven bits with escapes: UTF-8, unless they are an escape-sequence
        // encoding, which UTF-8 bytes must never be put into.
        if (isEscapeEncoding(codePage)) {
            if (verified(codePage, true))
                take(codePage);
            else
                format.readOnlyReason = escapeEncodingReason(codePage);
        }
        return readOk;
    }
    format.encoding = TextEncoding::Windows1252;
    // Bytes 0x80..0x9F are control characters in every ISO-8859 page, and
    // letters or signs in its Windows sibling: in a short file the detector
    // often names the ISO page of a file written in the Windows one, which
    // is then checked as the detector's answer would be.
    if (look.c1Bytes) {
        if (const QByteArray sibling = windowsSiblingOf(codePage); !sibling.isEmpty())
            codePage = sibling;
    }
    // A Mac page named for a file whose words read whole only in the Windows
    // page of the same script is the Windows page; where both read alike
    // the detector's answer stands.
    if (const QByteArray windows = windowsPageForMac(codePage); !windows.isEmpty()) {
        if (readsBetterIn(windows, codePage, again, &readOk))
            codePage = windows;
        if (!readOk)
            return false;
    }
    if (isWindows1252Name(codePage))
        return true;
    if (!codePage.isEmpty() && verified(codePage, true)) {
        if (readsAsWindows1252(codePage, high))
            return true;
        // The detector's reading against Windows-1252's, by the letters each
        // gives: the one whose letters are one language's is taken; where
        // both are (a short text) or neither is, what the bytes say is not
        // known. Windows-1252's reading does not fit at all where it does
        // not read as text.
        AlphabetFit westernLetters;
        for (int b = 0; b < 128; ++b) {
            const char byte = char(0x80 + b);
            if (high[b])
                westernLetters.add(decodeWindows1252(QByteArrayView(&byte, 1)).at(0).unicode(), high[b]);
        }
        constexpr double Fits = 0.9; // the share of letters one language must hold
        constexpr double Margin = 0.02;
        enum class Reading { CodePage, NotKnown, Windows1252 };
        auto reading = [&](double westernFit) {
            if (fit >= Fits && fit > westernFit + Margin)
                return Reading::CodePage;
            if (!(westernFit >= Fits && westernFit > fit + Margin))
                return Reading::NotKnown;
            return Reading::Windows1252;
        };
        Reading chosen = reading(westernLetters.fit());
        // Whether Windows-1252's reading reads as text takes a further look
        // at the whole file: only where it changes the choice (its letters
        // fit about as well as the detector's, or better).
        if (chosen != reading(0.0)) {
            Windows1252Checks western;
            readOk = again([&](const char *p, qsizetype n) {
                western.bytes.scan(p, n);
                const QByteArray text = windows1252ToUtf8(QByteArray::fromRawData(p, n));
                western.text.scanUtf8(text.constData(), text.size());
                return true;
            });
            if (!readOk)
                return false;
            if (western.onlyGuessed())
                chosen = reading(0.0);
        }
        if (chosen == Reading::CodePage)
            take(codePage);
        else if (chosen == Reading::NotKnown)
            format.guessedEncoding = true;
        if (format.encoding != TextEncoding::CodePage) {
            choice.decoded = false;
            choice.text.clear();
        }
        return true;
    }
    if (!readOk)
        return false;
    if (isEscapeEncoding(codePage))
        format.readOnlyReason = escapeEncodingReason(codePage);
    format.guessedEncoding = true;
    return true;
}

} // namespace

bool readDocumentLines(const QString &path, QStringList &lines, TextFileFormat &format, QString *error)
{
    lines.clear();
    QByteArray utf8;
    if (!readDocumentText(path, utf8, format, error))
        return false;
    lines = documentLines(utf8, format);
    return true;
}

QStringList documentLines(const QByteArray &utf8, const TextFileFormat &format)
{
    if (utf8.isEmpty())
        return {};
    QStringList lines = splitTextLines(utf8ToText(utf8)).lines;
    if (format.finalLineEnd)
        lines.removeLast(); // the empty line after the final line end
    return lines;
}

bool readDocumentString(const QString &path, QString &text, TextFileFormat &format, QString *error)
{
    text.clear();
    QByteArray utf8;
    if (!readDocumentText(path, utf8, format, error))
        return false;
    text = utf8ToText(utf8);
    return true;
}

QString decodeDocumentString(QByteArray bytes)
{
    QByteArray utf8;
    TextFileFormat format;
    decodeDocumentBytes(std::move(bytes), utf8, format);
    return utf8ToText(utf8);
}

bool readDocumentText(const QString &path, QByteArray &utf8, TextFileFormat &format, QString *error,
                      const std::function<QByteArray(QByteArrayView bytes)> &declaredEncodingOf)
{
    utf8.clear();
    format = TextFileFormat{};
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray bytes = f.readAll();
    f.close();
    const QByteArray declared = declaredEncodingOf ? declaredEncodingOf(bytes) : QByteArray();
    decodeDocumentBytes(std::move(bytes), utf8, format, declared);
    return true;
}

void decodeDocumentBytes(QByteArray bytes, QByteArray &utf8, TextFileFormat &format, QByteArrayView declaredEncoding,
                         QByteArray *detectedCodePage)
{
    utf8.clear();
    format = TextFileFormat{};
    format.fromFile = true;
    if (detectedCodePage)
        detectedCodePage->clear();
    TextEncoding marked = TextEncoding::Utf8;
    const qsizetype mark = byteOrderMark(bytes, &marked);
    EncodingChoice choice;
    if (mark == 2 || (mark == 3 && isValidUtf8(QByteArray::fromRawData(bytes.constData() + 3, bytes.size() - 3)))) {
        format.encoding = marked;
    } else {
        FirstLook look;
        look.validUtf8 = isValidUtf8(bytes);
        lookAt(look, bytes.constData(), bytes.size());
        chooseEncoding(
            look, declaredEncoding,
            [&](const PieceVisitor &visit) {
                // In pieces, so that a check holds no more than a piece's copies.
                for (qsizetype at = 0; at < bytes.size(); at += kCheckPiece)
                    if (!visit(bytes.constData() + at, qMin(kCheckPiece, bytes.size() - at)))
                        break;
                return true;
            },
            format, choice, true);
        if (detectedCodePage)
            *detectedCodePage = choice.detected;
    }
    const qsizetype start = format.encoding == TextEncoding::Utf8Bom || isUtf16(format.encoding) ? mark : 0;

    // The text runs from after the mark to the end, its final line end
    // included; UTF-16 ends at its last whole code unit.
    qsizetype end = bytes.size();
    if (isUtf16(format.encoding))
        end = start + (end - start) / 2 * 2;
    const qsizetype tail = qMin<qsizetype>(4, end - start);
    FinalLineEnd final = finalLineEndOf(bytes.constData() + end - tail, tail, format.encoding);

    bool validUtf16 = true;
    switch (format.encoding) {
    case TextEncoding::Windows1252: {
        bytes.truncate(end);
        utf8 = windows1252ToUtf8(bytes);
        if (!format.guessedEncoding) {
            Windows1252Checks check;
            check.bytes.scan(bytes.constData(), bytes.size());
            check.text.scanUtf8(utf8.constData(), utf8.size());
            format.guessedEncoding = check.onlyGuessed();
        }
        break;
    }
    case TextEncoding::CodePage: {
        // Decoded once: by its check, or now from its table in the bytes'
        // own array (never held twice, nor as UTF-16 whole).
        if (choice.decoded) {
            utf8 = std::move(choice.text);
        } else if (const auto table = SingleByteCodePage::of(format.codePage)) {
            table->toUtf8InPlace(bytes, choice.utf8Size);
            utf8 = std::move(bytes);
        } else {
            QStringDecoder decoder(format.codePage.constData());
            for (qsizetype at = 0; at < bytes.size(); at += kCheckPiece)
                utf8 += QString(decoder(QByteArrayView(bytes).sliced(at, qMin(kCheckPiece, bytes.size() - at))))
                            .toUtf8();
        }
        const qsizetype textTail = qMin<qsizetype>(4, utf8.size());
        final = finalLineEndOf(utf8.constData() + utf8.size() - textTail, textTail, TextEncoding::Utf8);
        break;
    }
    case TextEncoding::Utf16LeBom:
    case TextEncoding::Utf16BeBom: {
        Utf16ToUtf8 decoder(format.encoding == TextEncoding::Utf16BeBom);
        decoder.convert(bytes.constData() + start, end - start, utf8);
        validUtf16 = decoder.finishedValid() && (bytes.size() - start) % 2 == 0;
        break;
    }
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        bytes.truncate(end);
        bytes.remove(0, start);
        utf8 = std::move(bytes);
        break;
    }
    FirstLineEnd first;
    first.scan(utf8.constData(), utf8.size());
    finishFormat(format, first, final, validUtf16);
}

namespace {

// Where a piece of UTF-8 may be cut: before a sequence that the piece holds
// only the start of (its remaining bytes come with the next piece).
qsizetype completeUtf8Prefix(const unsigned char *p, qsizetype n)
{
    for (qsizetype j = n - 1; j >= 0 && j >= n - 4; --j) {
        const unsigned char c = p[j];
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return (c < 0xF8 && n - j < length) ? j : n;
    }
    return n;
}

qsizetype countHighBytes(const char *p, qsizetype n)
{
    qsizetype high = 0;
    qsizetype i = 0;
    for (; n - i >= 8; i += 8) {
        // The top bits of eight bytes, added up at once in the top byte.
        quint64 word;
        std::memcpy(&word, p + i, 8);
        high += qsizetype((((word & 0x8080808080808080ULL) >> 7) * 0x0101010101010101ULL) >> 56);
    }
    for (; i < n; ++i)
        high += static_cast<unsigned char>(p[i]) >= 0x80;
    return high;
}

} // namespace

bool readDocumentTextInPieces(const QString &path, const std::function<void(qsizetype)> &reserve,
                              const std::function<void(const char *, qsizetype)> &take, TextFileFormat &format,
                              QString *error, qsizetype pieceSize)
{
    format = TextFileFormat{};
    QFile f(path);
    if (!f.exists()) {
        reserve(0);
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    format.fromFile = true;
    pieceSize = qMax<qsizetype>(pieceSize, 1);
    auto readFailed = [&] {
        if (error)
            *error = f.errorString();
        return false;
    };

    // First read: encoding, last bytes, size.
    constexpr qsizetype kCarry = 4;  // a cut UTF-8 sequence waits for the next piece
    QByteArray buffer(pieceSize + kCarry, Qt::Uninitialized);
    auto *raw = reinterpret_cast<unsigned char *>(buffer.data());
    qsizetype carried = 0;
    bool valid = true;
    char head[3] = {0, 0, 0};
    qsizetype headSize = 0;
    qsizetype total = 0;
    qsizetype high = 0;
    FirstLook look;
    char last[5] = {0, 0, 0, 0, 0};  // the file's last bytes
    for (;;) {
        const qint64 n = f.read(buffer.data() + carried, pieceSize);
        if (n < 0)
            return readFailed();
        if (n == 0)
            break;
        const char *piece = buffer.constData() + carried;
        for (qsizetype i = 0; headSize < 3 && i < n; ++i)
            head[headSize++] = piece[i];
        for (qsizetype i = qMax<qsizetype>(0, n - 5); i < n; ++i) {
            std::memmove(last, last + 1, 4);
            last[4] = piece[i];
        }
        high += countHighBytes(piece, n);
        lookAt(look, piece, n);
        total += n;
        if (valid) {
            const qsizetype have = carried + n;
            const qsizetype cut = completeUtf8Prefix(raw, have);
            valid = isValidUtf8(QByteArray::fromRawData(buffer.constData(), cut));
            carried = have - cut;
            std::memmove(raw, raw + cut, size_t(carried));
        } else {
            carried = 0;
        }
    }
    if (valid && carried > 0)
        valid = false;  // the file ends inside a sequence
    auto readWhole = [&] {
        // Changed while it was read: one consistent copy instead.
        f.close();
        QByteArray utf8;
        if (!readDocumentText(path, utf8, format, error))
            return false;
        reserve(utf8.size());
        if (!utf8.isEmpty())
            take(utf8.constData(), utf8.size());
        return true;
    };
    if (f.size() != total)
        return readWhole();
    look.validUtf8 = valid;
    TextEncoding marked = TextEncoding::Utf8;
    const qsizetype mark = byteOrderMark(QByteArrayView(head, headSize), &marked);
    EncodingChoice choice;
    if (mark == 2 || (mark == 3 && valid)) {
        format.encoding = marked;
    } else {
        // Further reads for the encoding's choice, in pieces of a size that
        // reads a big file fast whatever the pieces handed over.
        QByteArray again(qMax<qsizetype>(pieceSize, 1 << 16), Qt::Uninitialized);
        const bool ok = chooseEncoding(
            look, {},
            [&](const PieceVisitor &visit) {
                if (!f.seek(0))
                    return false;
                for (;;) {
                    const qint64 n = f.read(again.data(), again.size());
                    if (n < 0)
                        return false;
                    if (n == 0 || !visit(again.constData(), n))
                        return true;
                }
            },
            format, choice, false);
        if (!ok)
            return readFailed();
        if (f.size() != total)
            return readWhole();
    }
    const bool utf16 = isUtf16(format.encoding);
    const bool codePage = format.encoding == TextEncoding::CodePage;

    // The text runs from after the mark to the end, its final line end
    // included; UTF-16 ends at its last whole code unit.
    const qsizetype start = format.encoding == TextEncoding::Utf8Bom || utf16 ? mark : 0;
    qsizetype end = total;
    const qsizetype odd = utf16 ? (total - start) % 2 : 0;
    end -= odd;
    const qsizetype tail = qMin<qsizetype>(4, end - start);
    FinalLineEnd final = finalLineEndOf(last + 5 - odd - tail, tail, format.encoding);

    // Second read: the text as UTF-8, piece by piece, line ends as they are.
    const qsizetype length = end - start;
    reserve(utf16      ? length / 2 * 3 + 6
            : codePage ? choice.utf8Size
                       : length + (format.encoding == TextEncoding::Windows1252 ? 2 * high : 0));
    if (!f.seek(start))
        return readFailed();
    Utf16ToUtf8 decoder(format.encoding == TextEncoding::Utf16BeBom);
    const auto codePageTable = codePage ? SingleByteCodePage::of(format.codePage) : nullptr;
    QStringDecoder codePageDecoder =
        codePage && !codePageTable ? QStringDecoder(format.codePage.constData()) : QStringDecoder();
    Windows1252Checks check;
    FirstLineEnd first;
    QByteArray converted;
    char textTail[4];  // the text's last bytes, for a code page's final line end
    qsizetype textTailSize = 0;
    auto hand = [&](const char *p, qsizetype n) {
        if (n == 0)
            return;
        first.scan(p, n);
        if (codePage) {
            for (qsizetype i = qMax<qsizetype>(0, n - 4); i < n; ++i) {
                if (textTailSize == 4)
                    std::memmove(textTail, textTail + 1, size_t(--textTailSize));
                textTail[textTailSize++] = p[i];
            }
        }
        take(p, n);
    };
    qsizetype remaining = length;
    while (remaining > 0) {
        const qint64 n = f.read(buffer.data(), qMin(remaining, pieceSize));
        if (n < 0)
            return readFailed();
        if (n == 0) {
            // Cut short meanwhile: showing the rest would let a save shorten the file.
            if (error)
                *error = QStringLiteral("the file changed while it was read");
            return false;
        }
        remaining -= n;
        if (format.encoding == TextEncoding::Windows1252) {
            converted = windows1252ToUtf8(QByteArray::fromRawData(buffer.constData(), n));
            if (!format.guessedEncoding) {
                check.bytes.scan(buffer.constData(), n);
                check.text.scanUtf8(converted.constData(), converted.size());
            }
            hand(converted.constData(), converted.size());
        } else if (codePageTable) {
            // In parts small enough that their text is still in the cache
            // when it is handed on.
            constexpr qsizetype Part = 1 << 16;
            for (qsizetype at = 0; at < n; at += Part) {
                converted.resize(0); // keeps its room for the next part
                codePageTable->appendUtf8(buffer.constData() + at, qMin(Part, qsizetype(n) - at), converted);
                hand(converted.constData(), converted.size());
            }
        } else if (codePage) {
            converted = QString(codePageDecoder(QByteArrayView(buffer.constData(), n))).toUtf8();
            hand(converted.constData(), converted.size());
        } else if (utf16) {
            converted.clear();
            decoder.convert(buffer.constData(), n, converted);
            hand(converted.constData(), converted.size());
        } else {
            hand(buffer.constData(), n);
        }
    }
    if (format.encoding == TextEncoding::Windows1252)
        format.guessedEncoding = format.guessedEncoding || check.onlyGuessed();
    if (codePage)
        final = finalLineEndOf(textTail, textTailSize, TextEncoding::Utf8);
    finishFormat(format, first, final, !utf16 || (decoder.finishedValid() && odd == 0));
    return true;
}

bool textFitsEncoding(const char *utf8, qsizetype size, TextEncoding encoding)
{
    return encoding != TextEncoding::Windows1252 || fitsWindows1252(utf8, size);
}

bool textFitsFormat(const char *utf8, qsizetype size, const TextFileFormat &format)
{
    if (format.encoding != TextEncoding::CodePage)
        return textFitsEncoding(utf8, size, format.encoding);
    QByteArray bytes;
    return utf8ToCodePage(format.codePage, utf8, size, bytes);
}

QString encodingName(const TextFileFormat &format)
{
    if (format.encoding == TextEncoding::CodePage)
        return QString::fromLatin1(format.codePage);
    return encodingName(format.encoding);
}

bool setFormatEncoding(TextFileFormat &format, QByteArrayView name)
{
    if (isUtf8Name(name)) {
        if (format.encoding != TextEncoding::Utf8Bom)
            format.encoding = TextEncoding::Utf8;
    } else if (isWindows1252Name(name)) {
        format.encoding = TextEncoding::Windows1252;
    } else if (isAsciiCompatibleCodePage(name.toByteArray())) {
        format.encoding = TextEncoding::CodePage;
        format.codePage = name.toByteArray();
        return true;
    } else {
        return false;
    }
    format.codePage.clear();
    return true;
}

bool encodeEditorText(const char *utf8, qsizetype size, const TextFileFormat &format, QByteArray &bytes)
{
    if (size > 0 && (utf8[size - 1] == '\n' || utf8[size - 1] == '\r')) {
        // Ends as the file did (or with a line end the user typed): as it is.
        TextFileFormat asShown = format;
        asShown.finalLineEnd = false;
        return encodeDocumentText(utf8, size, asShown, bytes);
    }
    return encodeDocumentText(utf8, size, format, bytes);
}

bool encodeDocumentText(const char *utf8, qsizetype size, const TextFileFormat &format, QByteArray &bytes)
{
    // The lines hold each line end as it was read; only the final one, which
    // starts no line there, is added back.
    QByteArray text(utf8, size);
    if (format.finalLineEnd && (size > 0 || format.fromFile))
        text += format.lastLineEnd == LineEnd::CrLf ? "\r\n" : format.lastLineEnd == LineEnd::Cr ? "\r" : "\n";
    switch (format.encoding) {
    case TextEncoding::Windows1252:
        return utf8ToWindows1252(text.constData(), text.size(), bytes);
    case TextEncoding::CodePage:
        return utf8ToCodePage(format.codePage, text.constData(), text.size(), bytes);
    case TextEncoding::Utf8Bom:
        bytes = text.prepend("\xEF\xBB\xBF");
        return true;
    case TextEncoding::Utf16LeBom:
        bytes = utf8ToUtf16(text.constData(), text.size(), false).prepend("\xFF\xFE");
        return true;
    case TextEncoding::Utf16BeBom:
        bytes = utf8ToUtf16(text.constData(), text.size(), true).prepend("\xFE\xFF");
        return true;
    case TextEncoding::Utf8:
        break;
    }
    bytes = std::move(text);
    return true;
}

TextLines splitTextLines(const QString &text)
{
    TextLines t;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            t.lines.append(text.mid(start, i - start));
            const bool crLf = c == u'\r' && i + 1 < n && text[i + 1] == u'\n';
            t.ends.append(crLf ? QStringLiteral("\r\n") : QString(c));
            if (crLf)
                ++i;
            start = i + 1;
        }
    }
    t.lines.append(text.mid(start));
    return t;
}

QString joinTextLines(const QStringList &lines, const TextLines &before, LineEnd lineEnd)
{
    const bool sameLines = lines.size() == before.lines.size();
    const QString eol = lineEndString(lineEnd);
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += sameLines ? before.ends.at(i - 1) : eol;
        text += lines.at(i);
    }
    return text;
}

namespace {

// Whether the file already holds exactly these bytes.
bool holdsExactly(const QString &path, const QByteArray &bytes)
{
    QFile old(path);
    if (!old.exists() || old.size() != bytes.size() || !old.open(QIODevice::ReadOnly))
        return false;
    // Compared in pieces: a big file is not held twice.
    constexpr qint64 pieceSize = 1 << 20;
    bool same = true;
    for (qint64 at = 0; same && at < bytes.size(); at += pieceSize) {
        const QByteArray piece = old.read(qMin(pieceSize, bytes.size() - at));
        same = piece.size() > 0 && std::memcmp(piece.constData(), bytes.constData() + at, size_t(piece.size())) == 0;
    }
    return same;
}

// Replaces the file with `bytes` through AtomicFile: the new content is
// written and synced beside the file, then the present file becomes its
// backup, and only then is the new file renamed into place. Whatever fails on the way, the file and its ".bak" keep every byte
// they had. A file that already holds exactly these bytes is not touched.
bool replaceWithBackup(const QString &path, const QByteArray &bytes, QString *error, const QString &backupPath)
{
    if (holdsExactly(path, bytes))
        return true;
    return writeFileAtomically(path, bytes, error, backupPath.isEmpty() ? backupPathFor(path) : backupPath);
}

bool encodeOrRefuse(const char *utf8, qsizetype size, const TextFileFormat &format, QByteArray &bytes, QString *error)
{
    if (encodeEditorText(utf8, size, format, bytes))
        return true;
    if (error)
        *error = QStringLiteral("the text holds characters that %1 cannot store; nothing was written")
                     .arg(encodingName(format));
    return false;
}

} // namespace

bool writeDocumentString(const QString &path, const QString &text, const TextFileFormat &format, QString *error)
{
    if (!format.readOnlyReason.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1; nothing was written").arg(format.readOnlyReason);
        return false;
    }
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    if (!encodeOrRefuse(utf8.constData(), utf8.size(), format, bytes, error))
        return false;
    // Nothing changed: the file, its time and whoever watches it stay as they are.
    return holdsExactly(path, bytes) || writeFileAtomically(path, bytes, error);
}

bool saveDocumentTextWithBackup(const QString &path, const char *utf8, qsizetype size, const TextFileFormat &format,
                                QString *error, const QString &backupPath)
{
    QByteArray bytes;
    return encodeOrRefuse(utf8, size, format, bytes, error) && replaceWithBackup(path, bytes, error, backupPath);
}

} // namespace zorvo
