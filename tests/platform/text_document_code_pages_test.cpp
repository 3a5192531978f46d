// Files in code pages other than Windows-1252 (Vim's tutors as Debian
// installs them, each beside its UTF-8 version): read as the text of their
// UTF-8 version, whole and in pieces; written back unedited as the same
// bytes; a letter typed that their code page holds is written in it, one
// that it lacks is written only when the whole file goes to UTF-8, and then
// every other letter is the one the user saw.
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/code_page.h"
#include "platform/encoding_question.h"
#include "platform/text_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

QByteArray vimTutor(const QString &name)
{
    return readAll(QStringLiteral("/usr/share/vim/vim90/tutor/") + name);
}

// Whether a save of `utf8` in `format` keeps the format (the text fits it).
bool fits(const QByteArray &utf8, const TextFileFormat &format)
{
    return chooseSaveEncoding(QStringLiteral("x"), format, utf8.constData(), utf8.size(), false, nullptr)
           == SaveEncoding::Keep;
}

void expectSameReadInPieces(const QString &file, const QByteArray &whole, const TextFileFormat &format,
                            const std::string &what,
                            std::initializer_list<qsizetype> pieces = {1, 7, 4096, qsizetype(1) << 20})
{
    for (const qsizetype piece : pieces) {
        QByteArray joined;
        TextFileFormat inPieces;
        ASSERT_TRUE(readDocumentTextInPieces(
            file, [](qsizetype) {},
            [&](const char *p, qsizetype n) {
                EXPECT_LE(n, 3 * piece + 4) << what;
                joined.append(p, n);
            },
            inPieces, nullptr, piece))
            << what;
        EXPECT_TRUE(joined == whole) << what << " in pieces of " << piece;
        EXPECT_EQ(inPieces.encoding, format.encoding) << what << " in pieces of " << piece;
        EXPECT_EQ(inPieces.codePage, format.codePage) << what << " in pieces of " << piece;
        EXPECT_EQ(inPieces.guessedEncoding, format.guessedEncoding) << what << " in pieces of " << piece;
        EXPECT_EQ(inPieces.readOnlyReason, format.readOnlyReason) << what << " in pieces of " << piece;
    }
}

} // namespace

TEST(TextDocumentCodePages, RealFilesReadAsTheirUtf8VersionAndTypedLettersStayInTheirCodePage)
{
    const struct {
        const char *tutor;
        const char *utf8Version;
        const char *typed;      // UTF-8: a letter the file's code page holds
        QByteArray typedBytes;  // that letter in the code page
    } cases[] = {
        {"tutor.pl.cp1250", "tutor.pl.utf-8", "\xC5\x82", "\xB3"},  // ł
        {"tutor.pl", "tutor.pl.utf-8", "\xC5\x82", "\xB3"},         // ISO-8859-2
        {"tutor.cs.cp1250", "tutor.cs.utf-8", "\xC5\x99", "\xF8"},  // ř
        {"tutor.cs", "tutor.cs.utf-8", "\xC5\x99", "\xF8"},
        {"tutor.hr.cp1250", "tutor.hr.utf-8", "\xC4\x91", "\xF0"},  // đ
        {"tutor.hu.cp1250", "tutor.hu.utf-8", "\xC5\x91", "\xF5"},  // ő
        {"tutor.sr.cp1250", "tutor.sr.utf-8", "\xC4\x8D", "\xE8"},  // č
        {"tutor.tr.iso9", "tutor.tr.utf-8", "\xC4\x9F", "\xF0"},    // ğ, ISO-8859-9
        {"tutor.eo", "tutor.eo.utf-8", "\xC4\x89", "\xE6"},         // ĉ, ISO-8859-3
        {"tutor.el", "tutor.el.utf-8", "\xCE\xA9", "\xD9"},         // Ω, ISO-8859-7
        {"tutor.ru.cp1251", "tutor.ru.utf-8", "\xD0\xB6", "\xE6"},  // ж
        {"tutor.ru", "tutor.ru.utf-8", "\xD0\xB6", "\xD6"},         // KOI8-R
        {"tutor.ja.euc", "tutor.ja.utf-8", "\xE3\x81\x82", "\xA4\xA2"},  // あ
        {"tutor.ko.euc", "tutor.ko.utf-8", "\xED\x95\x9C", "\xC7\xD1"},  // 한
        // Western files stay Windows-1252, the program's own code page.
        {"tutor.de", "tutor.de.utf-8", "\xE2\x82\xAC", "\x80"},  // €
        {"tutor.nb", "tutor.nb.utf-8", "\xE2\x82\xAC", "\x80"},
    };
    const QByteArray emoji("\xF0\x9F\x98\x80");  // in none of them
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const std::string what = c.tutor;
        const QByteArray bytes = vimTutor(QString::fromLatin1(c.tutor));
        const QByteArray utf8Version = vimTutor(QString::fromLatin1(c.utf8Version));
        ASSERT_FALSE(bytes.isEmpty() || utf8Version.isEmpty())
            << what << ": scripts/install-deps.sh --test installs vim-runtime";
        const QString file = dir.filePath(QString::fromLatin1(c.tutor));
        ASSERT_TRUE(writeAll(file, bytes));

        QByteArray text;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentText(file, text, format)) << what;
        EXPECT_TRUE(text == utf8Version) << what << " read as " << encodingName(format).toStdString();
        EXPECT_FALSE(format.guessedEncoding) << what;
        EXPECT_TRUE(format.readOnlyReason.isEmpty()) << what;
        expectSameReadInPieces(file, text, format, what);

        // Unedited: the same bytes.
        QByteArray back;
        ASSERT_TRUE(encodeEditorText(text.constData(), text.size(), format, back)) << what;
        EXPECT_TRUE(back == bytes) << what;
        // A letter of its own code page: written in it, nothing else changes.
        const QByteArray typed = QByteArray(c.typed) + text;
        EXPECT_TRUE(fits(typed, format)) << what;
        ASSERT_TRUE(encodeEditorText(typed.constData(), typed.size(), format, back)) << what;
        EXPECT_TRUE(back == c.typedBytes + bytes) << what;
        // A character it lacks: the whole file in UTF-8, every other letter
        // as shown.
        const QByteArray foreign = emoji + text;
        EXPECT_FALSE(fits(foreign, format)) << what;
        EXPECT_FALSE(encodeEditorText(foreign.constData(), foreign.size(), format, back)) << what;
        TextFileFormat utf8 = format;
        utf8.encoding = TextEncoding::Utf8;
        ASSERT_TRUE(encodeEditorText(foreign.constData(), foreign.size(), utf8, back)) << what;
        EXPECT_TRUE(back == emoji + utf8Version) << what;
    }
}

// Writes `text` (UTF-8) to `file` in `codePage` and checks that it is read
// back in that page, whole and in pieces, not as a guess, and that an
// unedited save gives the same bytes. Gives the bytes, the text read and
// its format.
namespace {
struct ReadInCodePage {
    QByteArray bytes;
    QByteArray text;
    TextFileFormat format;
};
ReadInCodePage expectReadInCodePage(const QString &file, const char *codePage, const char *text, bool c1Bytes)
{
    ReadInCodePage r;
    QStringEncoder encoder(codePage);
    EXPECT_TRUE(encoder.isValid());
    r.bytes = encoder(QString::fromUtf8(text));
    EXPECT_FALSE(encoder.hasError());
    if (c1Bytes)
        EXPECT_TRUE(std::any_of(r.bytes.begin(), r.bytes.end(), [](char b) { return (b & 0xE0) == 0x80; }));
    EXPECT_TRUE(writeAll(file, r.bytes));
    EXPECT_TRUE(readDocumentText(file, r.text, r.format));
    EXPECT_EQ(encodingName(r.format).toLower().toStdString(), codePage);
    EXPECT_TRUE(r.text == text) << r.text.toStdString();
    EXPECT_FALSE(r.format.guessedEncoding);
    expectSameReadInPieces(file, r.text, r.format, text, {1, 3, 4096});
    QByteArray back;
    EXPECT_TRUE(encodeEditorText(r.text.constData(), r.text.size(), r.format, back));
    EXPECT_TRUE(back == r.bytes);
    return r;
}
} // namespace

// Short notes (one to three lines) written in a Windows code page with bytes
// of 0x80..0x9F: so little text gives the detector too little to tell the
// page from its ISO-8859 sibling, which reads those bytes as control
// characters. Each is read as its Windows page, whole and in pieces, comes
// back byte for byte, and takes a letter of that page typed into it.
TEST(TextDocumentCodePages, ShortNotesInAWindowsCodePageAreReadInIt)
{
    const struct {
        const char *what;
        const char *codePage;
        const char *text;   // UTF-8
        const char *typed;  // UTF-8: a letter of the code page
    } cases[] = {
        // 103 bytes: "š", "ť" and "ž" are 0x9A, 0x9D and 0x9E.
        {"a Czech note", "windows-1250",
         "Příliš žluťoučký kůň úpěl ďábelské ódy.\nToto je krátká poznámka k večeři.\nDěkuji, nashledanou zítra...\n",
         "č"},
        {"a Polish line", "windows-1250", "Źródło: „Świat” – śnieg.\n", "ł"},
        {"a Russian line with quotes and a dash", "windows-1251", "Он сказал: “Привет” – и ушёл.\n", "ж"},
        {"a Russian note", "windows-1251", "Добрый день!\nКак дела? – Хорошо…\n", "ж"},
        {"a Greek line with quotes and a dash", "windows-1253", "Είπε: “Καλημέρα” – και έφυγε.\n", "Ω"},
        {"a Turkish line", "windows-1254", "Şişli’de “güzel” bir gün.\n", "ğ"},
        {"a Turkish note", "windows-1254", "Öğrenci “İstanbul” dedi.\nTeşekkürler…\n", "ğ"},
        {"a Hebrew line", "windows-1255", "הוא אמר: “שלום” – והלך.\n", "א"},
        {"an Arabic line", "windows-1256", "قال: “مرحبا” – ثم ذهب.\n", "ع"},
        {"a Persian line", "windows-1256", "پدر و مادر گفتند: «چرا؟»\n", "ع"},
        {"a Lithuanian line", "windows-1257", "Jis pasakė: „Labas“ – ir išėjo.\n", "ų"},
        {"a Latvian line", "windows-1257", "Viņš teica: „Labdien” – un aizgāja.\n", "ų"},
        {"a French line with œ", "windows-1252", "Œuvre: “déjà vu” – l’œil.\n", "œ"},
        {"a French note with œ", "windows-1252", "Le cœur de l’œuvre.\nMerci…\n", "Ÿ"},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("note.txt");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [bytes, text, format] = expectReadInCodePage(file, c.codePage, c.text, true);
        QStringEncoder encoder(c.codePage);
        QByteArray back;
        const QByteArray typed = QByteArray(c.typed) + text;
        EXPECT_TRUE(textFitsFormat(typed.constData(), typed.size(), format));
        EXPECT_TRUE(fits(typed, format));
        EXPECT_TRUE(encodeEditorText(typed.constData(), typed.size(), format, back)
                    && back == encoder(QString::fromUtf8(c.typed)) + bytes);
    }
}

// Short Cyrillic lines that the detector takes for Mac Cyrillic, though
// written in Windows-1251: read as Mac Cyrillic their words break ("ўука
// живЄт", "ёли€"), so they are read in Windows-1251. Lines really written in
// Mac Cyrillic read whole in it, and stay Mac Cyrillic.
TEST(TextDocumentCodePages, ShortCyrillicLinesAreReadInThePageTheirWordsReadIn)
{
    const struct {
        const char *codePage;
        const char *text; // UTF-8
    } cases[] = {
        {"windows-1251", "Ёж – ёлка.\n"},
        {"windows-1251", "Щука живёт в реке.\n"},
        {"windows-1251", "Юлия и Яна.\n"},
        {"windows-1251", "Привет, как дела?\n"},
        {"x-mac-cyrillic", "Щука живёт в реке.\n"},
        {"x-mac-cyrillic", "Юлия и Яна пошли домой. Я тоже.\n"},
        {"x-mac-cyrillic", "Москва — столица России. Это тест, моя дорогая.\n"},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("line.txt");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + ": " + c.text);
        expectReadInCodePage(file, c.codePage, c.text, false);
    }
}

// An escape-sequence encoding: a kana typed goes in with its escapes, never
// as UTF-8 bytes in the middle of the file.
TEST(TextDocumentCodePages, Iso2022JpIsWrittenInIso2022Jp)
{
    const QByteArray utf8Version = vimTutor(QStringLiteral("tutor.ja.utf-8"));
    ASSERT_FALSE(utf8Version.isEmpty()) << "scripts/install-deps.sh --test installs vim-runtime";
    QStringEncoder toJis("ISO-2022-JP");
    ASSERT_TRUE(toJis.isValid()) << "Qt reads ISO-2022-JP through ICU";
    const QByteArray bytes = toJis(QString::fromUtf8(utf8Version));
    ASSERT_FALSE(toJis.hasError());
    QTemporaryDir dir;
    const QString file = dir.filePath("tutor.ja.jis");
    ASSERT_TRUE(writeAll(file, bytes));

    QByteArray text;
    TextFileFormat format;
    ASSERT_TRUE(readDocumentText(file, text, format));
    EXPECT_TRUE(text == utf8Version) << encodingName(format).toStdString();
    expectSameReadInPieces(file, text, format, "ISO-2022-JP");
    QByteArray back;
    ASSERT_TRUE(encodeEditorText(text.constData(), text.size(), format, back));
    EXPECT_TRUE(back == bytes);

    const QByteArray kana("\xE3\x81\x82");  // あ
    const QByteArray typed = text.left(100) + kana + text.mid(100);
    ASSERT_TRUE(fits(typed, format));
    ASSERT_TRUE(encodeEditorText(typed.constData(), typed.size(), format, back));
    QStringEncoder again("ISO-2022-JP");
    EXPECT_TRUE(back == again(QString::fromUtf8(typed)));
    EXPECT_FALSE(back.contains(kana));
    EXPECT_EQ(QStringDecoder("ISO-2022-JP")(back), QString::fromUtf8(typed));
}

// An escape-sequence file that the converters would write back otherwise
// (here: without the escape back to ASCII that ends it) opens read-only: no
// byte of another encoding is ever put into it.
TEST(TextDocumentCodePages, AnIso2022JpFileThatWouldNotComeBackOpensReadOnly)
{
    const QByteArray bytes("Vim \x1b$BF|K\\\x1b(B");  // "Vim 日本", the escape back ending the file
    QTemporaryDir dir;
    const QString file = dir.filePath("jis.txt");
    ASSERT_TRUE(writeAll(file, bytes));
    QByteArray text;
    TextFileFormat format;
    ASSERT_TRUE(readDocumentText(file, text, format));
    EXPECT_TRUE(format.readOnlyReason.contains(QLatin1String("ISO-2022-JP"))) << format.readOnlyReason.toStdString();
    expectSameReadInPieces(file, text, format, "ISO-2022-JP cut");
    QString error;
    EXPECT_FALSE(writeDocumentString(file, QStringLiteral("x") + utf8ToText(text), format, &error));
    EXPECT_TRUE(readAll(file) == bytes);
}

// Without a sure reading the file opens as before (its bytes kept, shown as
// Windows-1252), and a save the program makes by itself never converts it:
// letters the user never touched may be written as the wrong ones, which
// only the user may agree to (see the encoding question).
TEST(TextDocumentCodePages, AFileWhoseCodePageIsNotKnownIsKeptAndNeverConvertedByItself)
{
    QByteArray cp1250 = vimTutor(QStringLiteral("tutor.pl.cp1250"));
    ASSERT_FALSE(cp1250.isEmpty()) << "scripts/install-deps.sh --test installs vim-runtime";
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"a Greek tutor in cp737 (the detector does not know it)", vimTutor(QStringLiteral("tutor.el.cp737"))},
        // "ěščř" in ISO-8859-2, which the detector takes for Windows-1252.
        {"four Czech letters (libxml-libxml-perl)",
         readAll(QStringLiteral("/usr/share/doc/libxml-libxml-perl/examples/enc2_latin2.html"))},
        {"Polish in ISO-8859-2, one line", "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1\n"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty()) << "scripts/install-deps.sh --test installs it";
        const QString file = dir.filePath("n.txt");
        ASSERT_TRUE(writeAll(file, c.bytes));
        QByteArray text;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentText(file, text, format));
        EXPECT_EQ(format.encoding, TextEncoding::Windows1252);
        EXPECT_TRUE(format.guessedEncoding);
        EXPECT_TRUE(text == decodeWindows1252(c.bytes).toUtf8());
        expectSameReadInPieces(file, text, format, c.what);
        QByteArray back;
        ASSERT_TRUE(encodeEditorText(text.constData(), text.size(), format, back));
        EXPECT_TRUE(back == c.bytes);
        const QByteArray typed = QByteArray("\xC5\x99") + text;  // ř
        EXPECT_EQ(chooseSaveEncoding(file, format, typed.constData(), typed.size(), false, nullptr),
                  SaveEncoding::Cancel);
    }
}

// The detector sees a bounded sample of a big file; the whole file must still
// decode and come back the same, else its code page is not known.
TEST(TextDocumentCodePages, ABigFileIsDecodedWholeWhateverTheDetectorSaw)
{
    const QByteArray tutor = vimTutor(QStringLiteral("tutor.pl.cp1250"));
    const QByteArray utf8Version = vimTutor(QStringLiteral("tutor.pl.utf-8"));
    ASSERT_FALSE(tutor.isEmpty() || utf8Version.isEmpty()) << "scripts/install-deps.sh --test installs vim-runtime";
    QByteArray big;
    QByteArray bigText;
    while (big.size() <= 3 * EncodingDetector::SampleBytes) {
        big += tutor;
        bigText += utf8Version;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("big.txt");
    const struct {
        const char *what;
        QByteArray tail;
        bool known;
    } cases[] = {
        {"all of it in cp1250", "", true},
        {"a byte cp1250 leaves undefined at the end", "\x98\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeAll(file, big + c.tail));
        QByteArray text;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentText(file, text, format));
        EXPECT_EQ(format.guessedEncoding, !c.known);
        if (c.known)
            EXPECT_TRUE(text == bigText);
        else
            EXPECT_TRUE(text == decodeWindows1252(big + c.tail).toUtf8());
        expectSameReadInPieces(file, text, format, c.what, {4096, qsizetype(1) << 20});
    }

    // However much it is given, the detector looks at no more than its sample.
    EncodingDetector detector;
    for (int i = 0; i < 20; ++i)
        detector.feed(big.constData(), big.size());
    EXPECT_LE(detector.sampledBytes(), EncodingDetector::SampleBytes);
    EXPECT_EQ(detector.finish(), QByteArray("WINDOWS-1250"));
}

namespace {

// A paragraph repeated with its line ends to at least `size` bytes of UTF-8.
QByteArray paragraphs(const char *utf8, qsizetype size, const char *lineEnd = "\r\n")
{
    QByteArray text;
    for (int i = 1; text.size() < size; ++i)
        text += QByteArray::number(i) + ". " + utf8 + lineEnd;
    return text;
}

QByteArray inCodePage(const char *codePage, const QByteArray &utf8)
{
    QStringEncoder encoder(codePage);
    EXPECT_TRUE(encoder.isValid()) << codePage;
    const QByteArray bytes = encoder(QString::fromUtf8(utf8));
    EXPECT_FALSE(encoder.hasError()) << codePage;
    return bytes;
}

const char Polish[] = "Źródło „wiedzy” – książka, którą dzieci czytają wieczorem; żółta łąka, gęś i ściana… "
                      "Pójdźże, kiń tę chmurność w głąb flaszy!";
const char Czech[] = "Příliš žluťoučký kůň úpěl ďábelské ódy; ťukal na dveře a šťastně se smál.";
const char Russian[] = "Съешь же ещё этих мягких французских булок, да выпей чаю, сказал он.";
const char Greek[] = "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία, είπε ο δάσκαλος στους μαθητές του.";
const char Japanese[] = "日本語の文章です。これはテストのための文で、ひらがなとカタカナと漢字を含みます。";
const char French[] = "Le cœur déçu mais l'âme plutôt naïve, Louÿs rêva de crapaüter en canoë au delà des îles.";

} // namespace

// Every way a text is read (whole from its file, from bytes in memory, in
// pieces of any size, as a string) gives the same text and the same
// encoding, for files of every kind: in a code page of one byte a
// character, of several, UTF-8, UTF-16, Western and mixed files whose code
// page is not known. The text is what Qt's converters read in the encoding
// chosen, and an unedited save gives back the file's bytes.
TEST(TextDocumentCodePages, EveryWayOfReadingGivesTheSameTextAndEncoding)
{
    const QByteArray polish = paragraphs(Polish, 8000);
    const QByteArray russian = paragraphs(Russian, 8000);
    const struct {
        const char *what;
        QByteArray bytes;
        TextEncoding encoding;
        const char *codePage; // with CodePage
        bool guessed;
    } cases[] = {
        {"Polish in windows-1250", inCodePage("windows-1250", polish), TextEncoding::CodePage, "windows-1250", false},
        {"Polish in ISO-8859-2", inCodePage("ISO-8859-2", paragraphs("Źródło wiedzy, książka, którą dzieci "
                                                                     "czytają wieczorem; żółta łąka, gęś i ściana.",
                                                                     8000, "\n")),
         TextEncoding::CodePage, "ISO-8859-2", false},
        {"Czech in windows-1250, lone CRs", inCodePage("windows-1250", paragraphs(Czech, 6000, "\r")),
         TextEncoding::CodePage, "windows-1250", false},
        {"Russian in windows-1251", inCodePage("windows-1251", russian), TextEncoding::CodePage, "windows-1251",
         false},
        {"Russian in KOI8-R", inCodePage("KOI8-R", russian), TextEncoding::CodePage, "KOI8-R", false},
        // The same bytes as in ISO-8859-7, which the detector names.
        {"Greek in windows-1253", inCodePage("windows-1253", paragraphs(Greek, 8000)), TextEncoding::CodePage,
         "ISO-8859-7", false},
        {"Japanese in Shift_JIS", inCodePage("Shift_JIS", paragraphs(Japanese, 8000)), TextEncoding::CodePage,
         "Shift_JIS", false},
        {"Japanese in EUC-JP", inCodePage("EUC-JP", paragraphs(Japanese, 8000)), TextEncoding::CodePage, "EUC-JP",
         false},
        {"French in windows-1252", inCodePage("windows-1252", paragraphs(French, 8000)), TextEncoding::Windows1252,
         "", false},
        {"Polish in UTF-8", polish, TextEncoding::Utf8, "", false},
        {"Russian in UTF-8 with its mark", "\xEF\xBB\xBF" + russian, TextEncoding::Utf8Bom, "", false},
        {"Polish in UTF-16 (little-endian)", "\xFF\xFE" + inCodePage("UTF-16LE", polish), TextEncoding::Utf16LeBom,
         "", false},
        {"Russian in UTF-16 (big-endian)", "\xFE\xFF" + inCodePage("UTF-16BE", russian), TextEncoding::Utf16BeBom, "",
         false},
        {"ASCII", paragraphs("Plain text, nothing above 0x7F.", 8000, "\n"), TextEncoding::Utf8, "", false},
        // Mixed: what the bytes say is not known.
        {"Polish in windows-1250, then Russian in windows-1251",
         inCodePage("windows-1250", polish) + inCodePage("windows-1251", russian), TextEncoding::Windows1252, "",
         true},
        {"Polish in UTF-8 with one windows-1250 letter", polish + inCodePage("windows-1250", "ż\n"),
         TextEncoding::Windows1252, "", true},
        {"Polish in windows-1250 with a byte it leaves undefined", inCodePage("windows-1250", polish) + "\x98\r\n",
         TextEncoding::Windows1252, "", true},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("text.txt");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeAll(file, c.bytes));
        QByteArray expected;
        switch (c.encoding) {
        case TextEncoding::CodePage:
            expected = QString(QStringDecoder(c.codePage)(c.bytes)).toUtf8();
            break;
        case TextEncoding::Windows1252:
            expected = decodeWindows1252(c.bytes).toUtf8();
            break;
        case TextEncoding::Utf8Bom:
            expected = c.bytes.mid(3);
            break;
        case TextEncoding::Utf16LeBom:
        case TextEncoding::Utf16BeBom:
            expected = QString(QStringDecoder(c.encoding == TextEncoding::Utf16LeBom ? "UTF-16LE" : "UTF-16BE")(
                                   c.bytes.mid(2)))
                           .toUtf8();
            break;
        case TextEncoding::Utf8:
            expected = c.bytes;
            break;
        }

        QByteArray text;
        TextFileFormat format;
        ASSERT_TRUE(readDocumentText(file, text, format));
        EXPECT_EQ(format.encoding, c.encoding) << encodingName(format).toStdString();
        EXPECT_EQ(format.codePage, QByteArray(c.codePage));
        EXPECT_EQ(format.guessedEncoding, c.guessed);
        EXPECT_TRUE(format.readOnlyReason.isEmpty()) << format.readOnlyReason.toStdString();
        EXPECT_TRUE(text == expected);

        QByteArray fromBytes;
        TextFileFormat bytesFormat;
        decodeDocumentBytes(c.bytes, fromBytes, bytesFormat);
        EXPECT_TRUE(fromBytes == expected);
        EXPECT_EQ(bytesFormat.encoding, c.encoding);
        EXPECT_EQ(bytesFormat.codePage, QByteArray(c.codePage));
        EXPECT_EQ(bytesFormat.guessedEncoding, c.guessed);
        expectSameReadInPieces(file, expected, format, c.what, {1, 5, 4096, qsizetype(1) << 20});

        QString string;
        ASSERT_TRUE(readDocumentString(file, string, format));
        EXPECT_EQ(string, utf8ToText(expected));

        QByteArray back;
        ASSERT_TRUE(encodeEditorText(text.constData(), text.size(), format, back));
        EXPECT_TRUE(back == c.bytes);
    }
}

// A code page of one byte a character is read and written through a table
// that must agree with Qt's converters, which it stands in for: each byte
// reads as the character the converter reads it as on its own, and comes
// back only where the converter writes that character as the same byte; a
// text is written as the converter writes it, and refused where the
// converter fails or its bytes would read back as other characters; a text
// decoded through the table is the converter's. Pages of several bytes a
// character, or with escapes, get no table.
TEST(TextDocumentCodePages, ASingleBytePageReadsAndWritesAsQtsConverters)
{
    const char *const singleByte[] = {
        "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",  "windows-1255",
        "windows-1256", "windows-1257", "windows-1258", "windows-874",  "ISO-8859-2",    "ISO-8859-3",
        "ISO-8859-4",   "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",    "ISO-8859-9",
        "ISO-8859-13",  "ISO-8859-15",  "KOI8-R",       "KOI8-U",       "x-mac-cyrillic", "x-mac-centraleurroman",
    };
    // The converters' way of writing a text, as the program wrote before it
    // had tables.
    auto converterWrites = [](const char *page, const QByteArray &utf8, QByteArray &out) {
        const QString text = utf8ToText(utf8);
        QStringEncoder encoder(page);
        out = encoder(text);
        if (encoder.hasError())
            return false;
        QStringDecoder decoder(page);
        return decoder(out) == text && !decoder.hasError();
    };
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += char(b);
    for (const char *page : singleByte) {
        SCOPED_TRACE(page);
        const auto table = SingleByteCodePage::of(page);
        ASSERT_TRUE(table);
        QByteArray comingBack; // UTF-8 of every character that comes back
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            QStringDecoder decoder(page);
            const QString c = decoder(QByteArrayView(&byte, 1));
            ASSERT_EQ(c.size(), 1) << b;
            EXPECT_EQ(table->character(uchar(b)), c.at(0).unicode()) << b;
            QStringEncoder encoder(page);
            const bool back = !decoder.hasError() && encoder(c) == QByteArray(1, byte) && !encoder.hasError();
            EXPECT_EQ(table->comesBack(uchar(b)), back) << b;
            if (back)
                comingBack += c.toUtf8();
        }
        const QByteArray texts[] = {
            comingBack,
            "plain ASCII\r\n",
            comingBack + "\xF0\x9F\x98\x80",  // a character no such page holds
            "\xE2\x82\xAC and \xC5\x91",      // € and ő: in some pages
            "\xEF\xBB\xBF" "a",               // a leading U+FEFF
            "a\xC0\x80z",                     // an overlong NUL
            "a\xED\xA0\x80z",                 // a surrogate
            "cut \xC5",                       // a sequence cut short
        };
        for (const QByteArray &utf8 : texts) {
            QByteArray viaTable, viaConverter;
            const bool written = table->fromUtf8(utf8.constData(), utf8.size(), viaTable);
            EXPECT_EQ(written, converterWrites(page, utf8, viaConverter)) << utf8.toStdString();
            if (written)
                EXPECT_TRUE(viaTable == viaConverter) << utf8.toStdString();
        }
        const QByteArray converted = QString(QStringDecoder(page)(allBytes)).toUtf8();
        QByteArray appended("before");
        table->appendUtf8(allBytes.constData(), allBytes.size(), appended);
        EXPECT_TRUE(appended == "before" + converted);
        QByteArray inPlace = allBytes;
        table->toUtf8InPlace(inPlace, converted.size());
        EXPECT_TRUE(inPlace == converted);
    }
    for (const char *page : {"Shift_JIS", "EUC-JP", "GB18030", "Big5", "EUC-KR", "ISO-2022-JP", "UTF-16LE", "UTF-8"})
        EXPECT_FALSE(SingleByteCodePage::of(page)) << page;
}
