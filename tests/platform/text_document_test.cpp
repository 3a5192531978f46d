// A text file read as an editor shows it and written back: every encoding,
// line end and ending comes back as the same bytes, whole or in pieces.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/text_document.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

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
        // The shown text keeps the final line end; the lines do not start
        // another line after it.
        QStringList shownLines = text.isEmpty() ? QStringList() : splitTextLines(utf8ToText(text)).lines;
        if (textFormat.finalLineEnd)
            shownLines.removeLast();
        EXPECT_EQ(lines, shownLines) << what;
        QByteArray back;
        EXPECT_TRUE(encodeEditorText(text.constData(), text.size(), textFormat, back)) << what;
        EXPECT_TRUE(back == bytes) << what;

        // A character the code page cannot hold is never written as '?' nor
        // makes the file UTF-8 by itself: Windows-1252 refuses it, and the
        // file is UTF-8 only when the editor says so (the user's answer).
        const QByteArray typed = QString(QChar(0x2211)).toUtf8() + text;
        const bool windows1252 = textFormat.encoding == TextEncoding::Windows1252;
        EXPECT_EQ(textFitsEncoding(typed.constData(), typed.size(), textFormat.encoding), !windows1252) << what;
        QByteArray written;
        EXPECT_EQ(encodeEditorText(typed.constData(), typed.size(), textFormat, written), !windows1252) << what;
        TextFileFormat utf8 = textFormat;
        if (windows1252)
            utf8.encoding = TextEncoding::Utf8;
        ASSERT_TRUE(encodeEditorText(typed.constData(), typed.size(), utf8, written)) << what;
        TextFileFormat again;
        QByteArray reread;
        writeAll(file, written);
        ASSERT_TRUE(readDocumentText(file, reread, again));
        EXPECT_EQ(reread, typed) << what;
        EXPECT_EQ(again.encoding, utf8.encoding) << what;
    }
}

TEST(TextDocument, TheEmptyLastLineIsShownAndTheFileKeepsItsLastLineEnd)
{
    // The text shown ends with the file's final line end, so the caret
    // reaches the empty line after it; what is typed there ends with the
    // line end the file ended with, and a file without one gets none.
    const struct {
        const char *file; // nullptr: a new file
        const char *shown;
        const char *edited;
        const char *written;
    } cases[] = {
        {"a\n", "a\n", "a\n", "a\n"},
        {"a\n", "a\n", "a\nx", "a\nx\n"},
        {"a\r\n", "a\r\n", "a\r\nx", "a\r\nx\r\n"},
        {"a\rb\r", "a\rb\r", "a\rb\rc", "a\rb\rc\r"},
        {"a\n\n", "a\n\n", "a\n\n", "a\n\n"},
        {"a\n\n", "a\n\n", "a\n\nx", "a\n\nx\n"},
        {"a\n", "a\n", "a\n\n", "a\n\n"},
        {"\n", "\n", "\n", "\n"},
        {"\xEF\xBB\xBF" "a\r\n", "a\r\n", "a\r\nx", "\xEF\xBB\xBF" "a\r\nx\r\n"},
        {"a", "a", "a", "a"},
        {"a", "a", "ab", "ab"},
        {"a", "a", "a\n", "a\n"},
        {"", "", "", ""},
        {nullptr, "", "", ""},
        {nullptr, "", "x", "x\n"},
        {nullptr, "", "x\n", "x\n"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const std::string what = std::string(c.file ? c.file : "(new)") + " edited to " + c.edited;
        const QString file = dir.filePath("end.txt");
        QFile::remove(file);
        if (c.file)
            writeAll(file, c.file);
        QByteArray text;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentText(file, text, format)) << what;
        EXPECT_EQ(text, QByteArray(c.shown)) << what;
        QByteArray pieces;
        TextFileFormat piecesFormat;
        ASSERT_TRUE(readDocumentTextInPieces(
            file, [](qsizetype) {}, [&](const char *p, qsizetype n) { pieces.append(p, n); }, piecesFormat, nullptr, 1))
            << what;
        EXPECT_EQ(pieces, QByteArray(c.shown)) << what;
        QByteArray written;
        ASSERT_TRUE(encodeEditorText(c.edited, qsizetype(qstrlen(c.edited)), format, written)) << what;
        EXPECT_EQ(written, QByteArray(c.written)) << what;
        ASSERT_TRUE(saveDocumentTextWithBackup(file, c.edited, qsizetype(qstrlen(c.edited)), format)) << what;
        EXPECT_EQ(testsupport::readAll(file), QByteArray(c.written)) << what;
    }
}

namespace {

// A Vim tutor (vim-runtime), as Debian installs it.
QByteArray vimTutor(const char *name)
{
    return testsupport::readAll(QStringLiteral("/usr/share/vim/vim90/tutor/") + QLatin1String(name));
}

// One of Vim's translated menus (vim-runtime).
QByteArray vimMenu(const char *name)
{
    return testsupport::readAll(QStringLiteral("/usr/share/vim/vim90/lang/") + QLatin1String(name));
}

} // namespace

TEST(TextDocument, Windows1252IsOnlyAGuessForBytesOfAnotherCodePage)
{
    // Bytes that are not UTF-8 are read in the code page the detector
    // tells, else as Windows-1252; whether that was more than a guess decides
    // whether typed text may ever convert them.
    struct Case {
        const char *what;
        QByteArray bytes;
        bool guessed;
        const char *codePage;  // nullptr: Windows-1252
    };
    const Case cases[] = {
        // Latin text: accented letters one or two at a time.
        {"French", "Le caf\xE9 \xE0 c\xF4t\xE9 de l'\xE9glise co\xFBte 2 \x80.\r\n", false, nullptr},
        {"Portuguese", "As a\xE7\xF5" "es e as na\xE7\xF5" "es \x96 n\xE3o.\n", false, nullptr},
        {"quotes and a line of dashes", "\x93quoted\x94 \x97\x97\x97\x97 \xA9 2024\n", false, nullptr},
        {"a German tutor", vimTutor("tutor.de"), false, nullptr},
        {"a Spanish tutor", vimTutor("tutor.es"), false, nullptr},
        {"a Danish tutor", vimTutor("tutor.da"), false, nullptr},
        // Latin-1 files the detector takes for a Central European or Nordic
        // code page: their letters are one Western language's.
        {"an Icelandic menu", vimMenu("menu_is_is.latin1.vim"), false, nullptr},
        {"an Italian menu", vimMenu("menu_it_it.latin1.vim"), false, nullptr},
        // One letter that reads as a word either way ("ê" or a Czech "Í"):
        // shown as Windows-1252, converted only with the user's word.
        {"a Portuguese menu with one accented letter", vimMenu("menu_pt_pt.latin1.vim"), true, nullptr},
        // A byte that Windows-1252 leaves undefined.
        {"an undefined byte", "plain text \x81 and more\n", true, nullptr},
        {"another undefined byte", "\x9D", true, nullptr},
        // Words of other code pages, which the detector tells.
        {"Russian in cp1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!\n", false, "windows-1251"},
        {"Japanese in Shift-JIS", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\n", false, "Shift_JIS"},
        {"a Russian tutor in cp1251", vimTutor("tutor.ru.cp1251"), false, "windows-1251"},
        {"a Japanese tutor in Shift-JIS", vimTutor("tutor.ja.sjis"), false, "Shift_JIS"},
        {"a Japanese tutor in EUC-JP", vimTutor("tutor.ja.euc"), false, "EUC-JP"},
        {"a Korean tutor in EUC-KR", vimTutor("tutor.ko.euc"), false, "windows-949"},
        // A code page the detector does not know.
        {"a Greek tutor in cp737", vimTutor("tutor.el.cp737"), true, nullptr},
        // UTF-8 with one broken byte.
        {"broken UTF-8", "caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xFF\n", true, nullptr},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.what << ": scripts/install-deps.sh --test installs vim-runtime";
        const QString file = dir.filePath("g.txt");
        writeAll(file, c.bytes);
        QByteArray whole;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentText(file, whole, format)) << c.what;
        EXPECT_EQ(format.encoding, c.codePage ? TextEncoding::CodePage : TextEncoding::Windows1252) << c.what;
        EXPECT_EQ(format.codePage, QByteArray(c.codePage)) << c.what;
        EXPECT_EQ(format.guessedEncoding, c.guessed) << c.what;
        QByteArray back;
        ASSERT_TRUE(encodeEditorText(whole.constData(), whole.size(), format, back)) << c.what;
        EXPECT_TRUE(back == c.bytes) << c.what;
        for (const qsizetype piece : {1, 2, 3, 7, 1 << 20}) {
            TextFileFormat inPieces;
            ASSERT_TRUE(readDocumentTextInPieces(
                file, [](qsizetype) {}, [](const char *, qsizetype) {}, inPieces, nullptr, piece));
            EXPECT_EQ(inPieces.guessedEncoding, c.guessed) << c.what << " in pieces of " << piece;
            EXPECT_EQ(inPieces.codePage, QByteArray(c.codePage)) << c.what << " in pieces of " << piece;
        }
    }
    // UTF-8 and UTF-16 files are no guess.
    for (const QByteArray &bytes : {QByteArray("\xD0\x9F\xD1\x80\xD0\xB8\n"), QByteArray("\xFF\xFE\x1F\x04", 4)}) {
        writeAll(dir.filePath("g.txt"), bytes);
        QByteArray text;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentText(dir.filePath("g.txt"), text, format));
        EXPECT_FALSE(format.guessedEncoding);
    }
}

TEST(TextDocument, ASaveNeverChangesTheEncodingByItself)
{
    // The writer refuses a text its file's encoding cannot hold: the file and
    // its ".bak" keep every byte and the reason names the encoding.
    QTemporaryDir dir;
    const QString file = dir.filePath("latin.txt");
    const QByteArray bytes("caf\xE9\r\n");
    writeAll(file, bytes);
    writeAll(file + ".bak", "older");
    QByteArray text;
    TextFileFormat format;
    ASSERT_TRUE(readDocumentText(file, text, format));
    const QByteArray typed = text + "\xE2\x88\x91";  // "∑"
    QString error;
    EXPECT_FALSE(saveDocumentTextWithBackup(file, typed.constData(), typed.size(), format, &error));
    EXPECT_TRUE(error.contains("Windows-1252")) << error.toStdString();
    EXPECT_EQ(testsupport::readAll(file), bytes);
    EXPECT_EQ(testsupport::readAll(file + ".bak"), QByteArray("older"));
    EXPECT_EQ(format.encoding, TextEncoding::Windows1252);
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

// NULs and other control bytes are text: a file that holds them opens
// editable in both readers and an unedited save gives its bytes back.
TEST(TextDocument, ControlBytesAndNulsAreTextThatComesBackTheSame)
{
    QByteArray program;
    for (int i = 0; i < 40; ++i)
        program += "-- a line of a program\r\n";
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"a diagram palette", testsupport::readAll(testsupport::fixture("text/palette.qzt"))},
        {"a NUL at the start of a program", QByteArray(1, '\0') + program},
        {"one NUL in a short text", QByteArray("ab\0cd\n", 6)},
        {"a few control bytes", "\x01\x02x\x1b\x7f\x10\n"},
        {"form feeds, escapes and DOS end-of-file marks", "page\f\x1b[1mbold\x1b[0m\r\n\x1a"},
        {"NULs only", QByteArray(16, '\0')},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString file = dir.filePath("c.txt");
        ASSERT_TRUE(testsupport::writeAll(file, c.bytes));
        QByteArray whole;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentText(file, whole, format));
        EXPECT_TRUE(format.readOnlyReason.isEmpty()) << format.readOnlyReason.toStdString();
        QByteArray pieces;
        TextFileFormat piecesFormat;
        ASSERT_TRUE(readDocumentTextInPieces(
            file, [](qsizetype) {}, [&](const char *p, qsizetype n) { pieces.append(p, n); }, piecesFormat));
        EXPECT_TRUE(piecesFormat.readOnlyReason.isEmpty());
        QByteArray back;
        ASSERT_TRUE(encodeEditorText(whole.constData(), whole.size(), format, back));
        EXPECT_EQ(back, c.bytes);
    }
}

// A tool that reads a whole document as a string (a page, a template, a
// note) and writes it back: the text as read gives the file's bytes, a
// character the encoding cannot hold and a file whose bytes could not come
// back the same are refused and leave the file as it was.
TEST(TextDocument, AWholeDocumentAsAStringComesBackOrIsRefused)
{
    const QString sigma = QString(QChar(0x03A3));
    const struct {
        const char *fixture;
        QString added;   // typed at the start of the text
        bool written;
    } cases[] = {
        {"frame_cp1252.txt", {}, true},
        {"list_start_utf16le.txt", {}, true},
        {"page_utf16le.html", sigma, true},
        {"page_cp1252.html", QStringLiteral("\u00e9t\u00e9 "), true},
        {"page_cp1252.html", sigma, false},
        {"page_utf16le_cut.html", {}, false},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray bytes =
            testsupport::readAll(testsupport::fixture(QStringLiteral("text/encodings/") + c.fixture));
        ASSERT_FALSE(bytes.isEmpty());
        const QString file = dir.filePath(c.fixture);
        ASSERT_TRUE(writeAll(file, bytes));
        QString text;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentString(file, text, format));
        QString error;
        EXPECT_EQ(writeDocumentString(file, c.added + text, format, &error), c.written) << error.toStdString();
        if (!c.written) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(testsupport::readAll(file), bytes);
            continue;
        }
        QString back;
        TextFileFormat again;
        ASSERT_TRUE(readDocumentString(file, back, again));
        EXPECT_EQ(back, c.added + text);
        EXPECT_EQ(again.encoding, format.encoding);
        if (c.added.isEmpty())
            EXPECT_EQ(testsupport::readAll(file), bytes);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("frame_cp1252.txt.bak")));
}

// A write of a whole text that fails leaves the file's bytes as they were
// and names the system's reason.
TEST(TextDocument, AWholeDocumentWriteThatFailsLeavesTheFileWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("page.html");
    const QByteArray bytes("<p>caf\xe9</p>\r\n");
    ASSERT_TRUE(writeAll(file, bytes));
    QString text;
    TextFileFormat format;
    ASSERT_TRUE(readDocumentString(file, text, format));
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        ScopedWriteFault fault(file, f.fault);
        QString error;
        EXPECT_FALSE(writeDocumentString(file, QStringLiteral("new ") + text, format, &error));
        EXPECT_TRUE(error.contains(QLatin1String(f.reason))) << error.toStdString();
        EXPECT_EQ(testsupport::readAll(file), bytes);
        EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
    }
}
