/*
 * Checks that bytes become text and go back without loss. decodeText() recognises byte-order marks
 * and well-formed UTF-8, takes other bytes as Windows-1252, and reports its choice so that
 * encodeText() can restore the same bytes. Line ends stay in the text as they are, and separate
 * functions detect, split and convert them. readTextFile() and writeTextFile() do the same for
 * files, while Utf16ToUtf8 converts piece by piece and carries unfinished data from one call to
 * the next.
 */
#include "platform/text_codec.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"

using namespace zorvo;

TEST(TextCodec, Windows1252HighRangeMapsToItsCharacters)
{
    const struct { unsigned char byte; char16_t ch; } cases[] = {
        {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
        {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
        {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
        {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
        {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178},
        // Undefined in the code page: kept as the control character of the same number.
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
        // Outside 0x80..0x9F the byte is the Latin-1 character.
        {0x41, 0x0041}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const auto &c : cases) {
        const QByteArray b(1, static_cast<char>(c.byte));
        // Each row is checked both ways, so no two bytes may share a character. That is why the
        // undefined bytes need characters of their own.
        EXPECT_EQ(decodeWindows1252(b), QString(QChar(c.ch))) << int(c.byte);
        EXPECT_EQ(encodeWindows1252(QString(QChar(c.ch))), b) << int(c.byte);
    }
}

TEST(TextCodec, EveryByteSurvivesAWindows1252RoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    // Starts with another value so that the check below shows it was set. The bytes cannot pass as
    // UTF-8, because 0x80 follows 0x7F without a lead byte.
    TextEncoding used = TextEncoding::Utf8;
    const QString text = decodeText(all, &used);
    EXPECT_EQ(used, TextEncoding::Windows1252);
    EXPECT_EQ(encodeText(text, used), all);
}

TEST(TextCodec, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // The last character takes two UTF-16 units but gives a single "?". The literal is split
    // because the letters b and c would otherwise be read as further digits of the hex escapes.
    EXPECT_EQ(encodeWindows1252(QString::fromUtf8("a\xCE\xA9" "b\xF0\x9F\x98\x80" "c")), QByteArray("a?b?c"));
}

TEST(TextCodec, RecognisesWellFormedUtf8)
{
    // Fitting the bit pattern is not enough: "c0af" spells 0x2F in two bytes where one would do,
    // and "eda080" spells the surrogate U+D800. "f4908080" is U+110000, one past the last allowed
    // character.
    const struct { const char *hex; bool valid; } cases[] = {
        {"", true},
        {"616263", true},
        {"c3a9", true},             // é
        {"e282ac", true},           // €
        {"f09f9880", true},         // U+1F600
        {"f48fbfbf", true},         // U+10FFFF
        {"c3", false},              // cut short
        {"e282", false},
        {"c0af", false},            // overlong "/"
        {"e080af", false},          // overlong
        {"eda080", false},          // surrogate
        {"f4908080", false},        // above U+10FFFF
        {"f5808080", false},
        {"80", false},              // lone continuation byte
        {"4dfc6c6c6572", false},    // "Müller" in Windows-1252
        {"c328", false},
        // Longer ASCII runs, read a word at a time, before and around the
        // byte that decides.
        {"6162636465666768696a6b6c6d6e6f70", true},
        {"6162636465666768c3a9", true},       // é right after a whole word
        {"61626364656667c3a9", true},         // é across a word's end
        {"6162636465666768c3", false},        // cut short after a word
        {"616263646566676869fe6a", false},    // bad byte inside the second word
        {"6162636465666768696a6b6c6d6e6f7080", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isValidUtf8(QByteArray::fromHex(c.hex)), c.valid) << c.hex;
}

TEST(TextCodec, DecodesAndEncodesInTheEncodingFound)
{
    // The UTF-16 rows give their length because they contain zero bytes, at which a plain literal
    // would end. A UTF-8 mark does not decide alone: with the invalid byte 0xFC behind it, the
    // mark's three bytes become Windows-1252 characters.
    const struct { QByteArray bytes; TextEncoding encoding; const char *utf8; } cases[] = {
        {"plain", TextEncoding::Utf8, "plain"},
        {"M\xc3\xbcller", TextEncoding::Utf8, "M\xc3\xbcller"},
        {"\xef\xbb\xbfM\xc3\xbcller", TextEncoding::Utf8Bom, "M\xc3\xbcller"},
        {"M\xfcller \x80", TextEncoding::Windows1252, "M\xc3\xbcller \xe2\x82\xac"},
        {"\xef\xbb\xbf\xfc", TextEncoding::Windows1252, "\xc3\xaf\xc2\xbb\xc2\xbf\xc3\xbc"},
        // A second mark is text.
        {"\xef\xbb\xbf\xef\xbb\xbf" "a", TextEncoding::Utf8Bom, "\xef\xbb\xbf" "a"},
        // UTF-16 with its mark, as Windows tools write it: CR LF kept, a
        // character outside the BMP as a pair of surrogates.
        {QByteArray("\xff\xfeM\0\xfc\0\r\0\n\0", 10), TextEncoding::Utf16LeBom, "M\xc3\xbc\r\n"},
        {QByteArray("\xfe\xff\0M\0\xfc\0\r\0\n", 10), TextEncoding::Utf16BeBom, "M\xc3\xbc\r\n"},
        {QByteArray("\xff\xfe=\xd8\x00\xde", 6), TextEncoding::Utf16LeBom, "\xf0\x9f\x98\x80"},
        {QByteArray("\xfe\xff\xfe\xff\0a", 6), TextEncoding::Utf16BeBom, "\xef\xbb\xbf" "a"},
        {"\xff\xfe", TextEncoding::Utf16LeBom, ""},
    };
    for (const auto &c : cases) {
        TextEncoding used = TextEncoding::Utf8;
        const QString text = decodeText(c.bytes, &used);
        EXPECT_EQ(used, c.encoding) << c.bytes.toHex().constData();
        EXPECT_EQ(text.toUtf8(), QByteArray(c.utf8));
        // The mark is not part of the text, so encodeText() has to write it again from the
        // encoding alone.
        EXPECT_EQ(encodeText(text, used), c.bytes);
    }
}

TEST(TextCodec, LineEnds)
{
    // The first line end decides: "a\n\r\nb" counts as Lf although CR LF follows. A CR belongs to
    // a CR LF only when the LF comes right after it, so "a\r\r\nb" counts as Cr.
    const struct { const char *text; LineEnd found; QStringList lines; } cases[] = {
        {"a\r\nb\r\n", LineEnd::CrLf, {"a", "b"}},
        {"a\nb", LineEnd::Lf, {"a", "b"}},
        {"a\rb\r", LineEnd::Cr, {"a", "b"}},
        {"a\n\r\nb", LineEnd::Lf, {"a", "", "b"}},
        {"a\r\r\nb", LineEnd::Cr, {"a", "", "b"}},
        {"no end", LineEnd::CrLf, {"no end"}}, // the fallback given below
        {"", LineEnd::CrLf, {}},
        {"\n", LineEnd::Lf, {""}},
    };
    for (const auto &c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(detectLineEnd(t, LineEnd::CrLf), c.found) << c.text;
        // A line end closes its line and does not open another: "a\r\nb\r\n" has two lines, "\n"
        // has one empty line and empty text has none.
        EXPECT_EQ(splitLines(t), c.lines) << c.text;
    }
    // CR LF has to be taken as one line end, or each would turn into two. In "a\r\n\nb" there are
    // two line ends, which become "\r\r".
    EXPECT_EQ(convertLineEnds("a\r\nb\nc\rd", LineEnd::CrLf), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(convertLineEnds("a\r\nb\nc\rd\r", LineEnd::Lf), "a\nb\nc\nd\n");
    EXPECT_EQ(convertLineEnds("a\r\n\nb", LineEnd::Cr), "a\r\rb");
    EXPECT_EQ(lineEndString(LineEnd::CrLf), "\r\n");
}

TEST(TextCodec, TextFilesKeepEncodingAndLineEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.txt");
    // 0x93 and 0x94 are curly quotes in Windows-1252. In UTF-8 they can only continue a character,
    // so the file cannot be taken for UTF-8.
    const QByteArray original("first line \x93quoted\x94\r\nsecond\r\n");
    ASSERT_TRUE(testsupport::writeAll(path, original));

    QString text;
    TextFileInfo info;
    ASSERT_TRUE(readTextFile(path, text, &info));
    EXPECT_EQ(info.encoding, TextEncoding::Windows1252);
    EXPECT_EQ(info.lineEnd, LineEnd::CrLf);
    EXPECT_EQ(text, QString::fromUtf8("first line \xE2\x80\x9Cquoted\xE2\x80\x9D\r\nsecond\r\n"));
    // The text still holds its "\r\n", so the encoding is all that is needed to get the same bytes
    // back.
    ASSERT_TRUE(writeTextFile(path, text, info.encoding));
    EXPECT_EQ(testsupport::readAll(path), original);

    QString error;
    EXPECT_FALSE(readTextFile(dir.filePath("missing.txt"), text, &info, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(writeTextFile(dir.filePath("missing/x.txt"), "x", TextEncoding::Utf8, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TextCodec, RealLatin1FilesAreReadAsWindows1252)
{
    // Debian documents still written in ISO-8859-1: they must decode to the
    // right names and come back byte for byte.
    const struct { const char *path; const char *utf8; } cases[] = {
        {"/usr/share/doc/ed/AUTHORS", "Fran\xC3\xA7ois Pinard"},
        {"/usr/share/doc/libxslt1-dev/html/news.html", "Jan Pokorn\xC3\xBD"},
    };
    int checked = 0;
    for (const auto &c : cases) {
        const QByteArray bytes = testsupport::readAll(QString::fromLatin1(c.path));
        // A document that is not installed is passed over, and the other one is still tested. If
        // neither is there, the test reports itself as skipped rather than passed.
        if (bytes.isEmpty())
            continue;
        ++checked;
        TextEncoding used = TextEncoding::Utf8;
        const QString text = decodeText(bytes, &used);
        EXPECT_EQ(used, TextEncoding::Windows1252) << c.path;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.utf8))) << c.path;
        EXPECT_EQ(encodeText(text, used), bytes) << c.path;
    }
    if (checked == 0)
        GTEST_SKIP() << "no Latin-1 document installed";
}

TEST(TextCodec, Utf16InPiecesOfAnySizeGivesTheWholeTextAndFindsBadData)
{
    // The bytes "=\xd8\x00\xde" are the units D83D and DE00, low byte first, which together make
    // U+1F600.
    const struct { QByteArray units; bool bigEndian; QByteArray utf8; bool valid; } cases[] = {
        {QByteArray("a\0\xe9\0\xac\x20=\xd8\x00\xde\r\0\n\0", 14), false, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\r\n", true},
        {QByteArray("\0a\0\xe9\x20\xac\xd8=\xde\x00\0\r\0\n", 14), true, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\r\n", true},
        {QByteArray("\0\0\xff\xfe", 4), true, QByteArray("\0\xef\xbf\xbe", 4), true},
        // A lone surrogate, high or low, and a last byte without its pair:
        // written back they would not be the same bytes.
        {QByteArray("=\xd8" "a\0", 4), false, "\xef\xbf\xbd" "a", false},
        {QByteArray("\x00\xde" "a\0", 4), false, "\xef\xbf\xbd" "a", false},
        {QByteArray("a\0=\xd8", 4), false, "a", false},
        {QByteArray("a\0b", 3), false, "a", false},
    };
    for (const auto &c : cases) {
        // Trying each size from one byte to the whole input puts cuts inside a unit and between
        // the halves of a surrogate pair. The decoder keeps state between calls, so each size gets
        // a new one.
        for (qsizetype piece = 1; piece <= c.units.size(); ++piece) {
            const std::string what = c.units.toHex().toStdString() + " in pieces of " + std::to_string(piece);
            Utf16ToUtf8 decoder(c.bigEndian);
            QByteArray utf8;
            for (qsizetype at = 0; at < c.units.size(); at += piece)
                decoder.convert(c.units.constData() + at, qMin(piece, c.units.size() - at), utf8);
            EXPECT_EQ(utf8, c.utf8) << what;
            // Asked after the last piece, since only then is a single byte or a high surrogate
            // known to lack its partner. Such a rest writes nothing, so "a\0=\xd8" gives just "a",
            // whereas a lone surrogate with text behind it becomes U+FFFD.
            EXPECT_EQ(decoder.finishedValid(), c.valid) << what;
            if (c.valid)
                EXPECT_EQ(utf8ToUtf16(utf8.constData(), utf8.size(), c.bigEndian), c.units) << what;
        }
    }
}

TEST(TextCodec, EveryLeadingZeroWidthNoBreakSpaceIsText)
{
    // After a file's own byte-order mark, further U+FEFF are the file's text.
    const struct {
        QByteArray utf8;
        int marks;
    } cases[] = {{"", 0}, {"x", 0}, {"\xEF\xBB\xBF", 1}, {"\xEF\xBB\xBFx", 1},
                 {"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFx\xEF\xBB\xBF", 3}};
    for (const auto &c : cases) {
        const QString text = utf8ToText(c.utf8);
        EXPECT_EQ(text.toUtf8(), c.utf8) << c.utf8.toHex().toStdString();
        // Counts the marks up to the first other character: the last row holds four, but the one
        // behind the "x" does not count, so 3 is expected.
        int leading = 0;
        while (leading < text.size() && text[leading] == QChar(0xFEFF))
            ++leading;
        EXPECT_EQ(leading, c.marks) << c.utf8.toHex().toStdString();
    }
}
