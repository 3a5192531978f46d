// The code editor's reader of text files, whole and in pieces: for any file
// both give the same text and format (with the code page the detector told,
// and whether the encoding was only guessed), the pieces stay within their
// bound, a
// file the editor may change (no reason to keep it read-only) is written back
// unedited as the same bytes and reads as the same text again, and the text
// of a read-only file written back in its format can be read again; the
// same holds for the text read and written as a string.
#include "tests/fuzz/fuzz_support.h"
#include "platform/text_document.h"

#include <QFile>
#include <QTemporaryDir>

using namespace zorvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.txt"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data) + 1, qint64(size - 1));
    }
    const qsizetype piece = 1 + data[0] % 16;

    QByteArray whole;
    TextFileFormat wholeFormat;
    if (!readDocumentText(file, whole, wholeFormat))
        fuzzsupport::fail();
    // UTF-16 and code pages: a character cut between two pieces comes with the next.
    const bool carries = wholeFormat.encoding == TextEncoding::Utf16LeBom
                         || wholeFormat.encoding == TextEncoding::Utf16BeBom
                         || wholeFormat.encoding == TextEncoding::CodePage;
    QByteArray joined;
    qsizetype reserved = -1;
    TextFileFormat format;
    const bool ok = readDocumentTextInPieces(
        file, [&](qsizetype n) { reserved = n; },
        [&](const char *p, qsizetype n) {
            if (reserved < 0 || n > 3 * piece + (carries ? 4 : 0))
                fuzzsupport::fail();
            joined.append(p, n);
        },
        format, nullptr, piece);
    if (!ok || joined != whole || reserved < joined.size() || format.encoding != wholeFormat.encoding
        || format.codePage != wholeFormat.codePage
        || format.lineEnd != wholeFormat.lineEnd || format.finalLineEnd != wholeFormat.finalLineEnd
        || format.lastLineEnd != wholeFormat.lastLineEnd || format.readOnlyReason != wholeFormat.readOnlyReason
        || format.guessedEncoding != wholeFormat.guessedEncoding)
        fuzzsupport::fail();

    // The same text as a string, for the tools that read a whole document:
    // written back it gives the file's bytes, or is refused when the file
    // could not come back the same.
    QString text;
    TextFileFormat stringFormat;
    if (!readDocumentString(file, text, stringFormat) || text.toUtf8() != whole
        || stringFormat.encoding != wholeFormat.encoding || stringFormat.codePage != wholeFormat.codePage
        || stringFormat.readOnlyReason != wholeFormat.readOnlyReason)
        fuzzsupport::fail();
    const QString copy = dir.filePath(QStringLiteral("copy.txt"));
    const bool copied = writeDocumentString(copy, text, stringFormat);
    if (copied != stringFormat.readOnlyReason.isEmpty())
        fuzzsupport::fail();
    if (copied) {
        QFile f(copy);
        if (!f.open(QIODevice::ReadOnly)
            || f.readAll() != QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)))
            fuzzsupport::fail();
    }

    // Text as read always fits the encoding it was read in.
    QByteArray written;
    if (!encodeEditorText(whole.constData(), whole.size(), format, written))
        fuzzsupport::fail();
    if (format.readOnlyReason.isEmpty()
        && written != QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)))
        fuzzsupport::fail();
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(written);
    }
    // A file kept read-only (broken UTF-16) shows only what could
    // be read of it; written by Save As it must read again, but a line end
    // that now ends the file ends it as any final line end does.
    QByteArray again;
    TextFileFormat againFormat;
    if (!readDocumentText(file, again, againFormat))
        fuzzsupport::fail();
    if (format.readOnlyReason.isEmpty() && again != whole)
        fuzzsupport::fail();
    return 0;
}
