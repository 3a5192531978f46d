// A text file read as an editor shows it and written back: every encoding,
// line end and ending comes back as the same bytes, whole or in pieces.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/text_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;
using testsupport::writeAll;

TEST(TextDocument, WholeTextComesBackAsItWasRead)
{
    // The byte path of big files and the line path, on every kind of line
    // end, encoding and ending: the text shown keeps each line's own end and
    // goes back to the same bytes; the lines are that text cut at its ends.
    const QByteArray cases[] = {
        "", "\n", "\r\n", "a", "a\n", "a\n\n", "a\r\nb\r\n", "a\r\nb", "one\rtwo\r", "x\r\ny\nz\rw",
        "\r\r\n\n", "\n\r", "\r\r\n", "\xEF\xBB\xBFpi = 3\nprint(pi)\n", "\xEF\xBB\xBF\xE9\r\n",
        "\xEF\xBB\xBF\xEF\xBB\xBFx\r\n", "caf\xE9 \x80 \x81\x8D\x9F\xFF\r\n",
        QByteArray("a stray nul\0 byte in a line of ordinary program text\n", 53), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n", QByteArray("\xFF\xFEx\0\r\0\n\0y\0\n\0", 12),
        QByteArray("\xFE\xFF\0x\0\r\0\n\0y\0\r", 12), QByteArray("\xFF\xFE\xFF\xFE\xFF\xFEx\0", 8),
    };
    QTemporaryDir dir;
    for (const QByteArray &bytes : cases) {
        const QString file = dir.filePath("t.txt");
        writeAll(file, bytes);
        const std::string what = bytes.toHex().toStdString();
        QStringList lines;
        TextFileFormat lineFormat, textFormat;
        ASSERT_TRUE(readDocumentLines(file, lines, lineFormat));
        QByteArray text;
        ASSERT_TRUE(readDocumentText(file, text, textFormat));
        EXPECT_TRUE(textFormat.readOnlyReason.isEmpty()) << what;
        EXPECT_EQ(textFormat.encoding, lineFormat.encoding) << what;
        EXPECT_EQ(textFormat.lineEnd, lineFormat.lineEnd) << what;
        EXPECT_EQ(textFormat.finalLineEnd, lineFormat.finalLineEnd) << what;
        EXPECT_EQ(lines, text.isEmpty() && !textFormat.finalLineEnd ? QStringList()
                                                                    : splitTextLines(utf8ToText(text)).lines)
            << what;
        TextFileFormat back = textFormat;
        EXPECT_TRUE(encodeDocumentText(text.constData(), text.size(), back) == bytes) << what;

        // A character the code page cannot hold makes Windows-1252 UTF-8, and
        // changes nothing else.
        const QByteArray typed = QString(QChar(0x2211)).toUtf8() + text;
        TextFileFormat edited = textFormat;
        const QByteArray written = encodeDocumentText(typed.constData(), typed.size(), edited);
        TextFileFormat again;
        QByteArray reread;
        writeAll(file, written);
        ASSERT_TRUE(readDocumentText(file, reread, again));
        EXPECT_EQ(reread, typed) << what;
        EXPECT_EQ(edited.encoding, textFormat.encoding == TextEncoding::Windows1252 ? TextEncoding::Utf8
                                                                                    : textFormat.encoding) << what;
    }
}

TEST(TextDocument, TextInPiecesIsTheWholeText)
{
    // Pieces cut anywhere: inside "\r\n", inside a UTF-8 sequence, inside the
    // byte-order mark, right before the final line end.
    const QByteArray cases[] = {
        "", "\n", "\r", "\r\n", "a", "a\n", "a\r", "a\r\n", "a\n\n", "a\r\nb\r\n", "one\rtwo\r", "x\r\ny\nz\rw",
        "\r\r\n\n", "x\r\r\n", "\n\r", "\xEF\xBB\xBF", "\xEF\xBB\xBF\n", "\xEF\xBB\xBF\r\n", "\xEF\xBB\xBFpi = 3\r\nprint(pi)\r\n",
        "caf\xE9 \x80 \x81\x8D\x9F\xFF\r\n", "\xE9\r\n\xE9", QByteArray("nul\0byte\n", 9),
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n\xE2\x82\xAC",
        "valid \xE2\x82\xAC then cut \xE2\x82", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\x80",
        "\xEF\xBB\xBF" "bad \xFF\n",
        // UTF-16: a pair of surrogates, CR LF and the last line end cut anywhere.
        QByteArray("\xFF\xFE=\xD8\x00\xDE\r\0\n\0x\0\r\0\n\0", 16), QByteArray("\xFE\xFF\0\r\0\r\0\n", 8),
        QByteArray("\xFE\xFF\xFE\xFF\0a\0\n", 8),
        // UTF-16 that would not come back the same: a lone surrogate, an odd byte.
        QByteArray("\xFF\xFEx\0\x00\xD8\r\0\n\0", 10), QByteArray("\xFF\xFEx\0\r\0\n\0\n", 9),
        // Binary data.
        QByteArray("\x01\x02\x03\0\0\0\x10\x11\n", 9),
    };
    QTemporaryDir dir;
    for (const QByteArray &bytes : cases) {
        const QString file = dir.filePath("p.txt");
        writeAll(file, bytes);
        QByteArray whole;
        TextFileFormat wholeFormat;
        ASSERT_TRUE(readDocumentText(file, whole, wholeFormat));
        for (const qsizetype piece : {1, 2, 3, 4, 5, 7, 4096}) {
            const std::string what = bytes.toHex().toStdString() + " in pieces of " + std::to_string(piece);
            QByteArray joined;
            qsizetype reserved = -1;
            TextFileFormat format;
            ASSERT_TRUE(readDocumentTextInPieces(
                file, [&](qsizetype size) { reserved = size; },
                [&](const char *p, qsizetype n) {
                    EXPECT_GE(reserved, 0) << what;
                    EXPECT_LE(n, 3 * piece + (wholeFormat.encoding == TextEncoding::Utf16LeBom
                                              || wholeFormat.encoding == TextEncoding::Utf16BeBom ? 4 : 0))
                        << what;
                    joined.append(p, n);
                },
                format, nullptr, piece))
                << what;
            EXPECT_EQ(joined, whole) << what;
            EXPECT_GE(reserved, joined.size()) << what;
            EXPECT_EQ(format.encoding, wholeFormat.encoding) << what;
            EXPECT_EQ(format.lineEnd, wholeFormat.lineEnd) << what;
            EXPECT_EQ(format.finalLineEnd, wholeFormat.finalLineEnd) << what;
            EXPECT_EQ(format.lastLineEnd, wholeFormat.lastLineEnd) << what;
            EXPECT_EQ(format.readOnlyReason, wholeFormat.readOnlyReason) << what;
        }
    }

    // A missing file reads as a new, empty one; a folder cannot be read.
    QByteArray joined;
    TextFileFormat format;
    EXPECT_TRUE(readDocumentTextInPieces(
        dir.filePath("missing.txt"), [](qsizetype) {}, [&](const char *p, qsizetype n) { joined.append(p, n); },
        format));
    EXPECT_TRUE(joined.isEmpty());
    QString error;
    EXPECT_FALSE(readDocumentTextInPieces(
        dir.path(), [](qsizetype) {}, [&](const char *p, qsizetype n) { joined.append(p, n); }, format, &error));
}
