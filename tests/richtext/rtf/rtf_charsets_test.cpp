// Letters under fonts of another character set: word processors read the
// "\'hh" of text in the code page of its font's "\fcharsetN", whatever the
// file's "\ansicpg" says. An unedited save must give every reader the
// letters the file gave, and this editor must read them as they read them.
#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rtf/rtf_test_files.h"

using namespace zorvo;

// Named, for the unity build: helpers of other test files share its unit.
namespace rtf_charsets_test {

// The code page a reader takes a font's "\'hh" in: that of its character
// set, the file's for fonts of none, the default or the symbol set.
QByteArray codePageName(int charset, int fileCodePage)
{
    static const std::map<int, int> pages = {{0, 1252}, {128, 932}, {161, 1253}, {204, 1251}, {238, 1250}};
    const auto page = pages.find(charset);
    return "windows-" + QByteArray::number(page == pages.end() ? fileCodePage : page->second);
}

// The text of RTF as a reader that honours each font's character set
// reads it: the bytes of "\'hh" in the code page of the font in effect
// (together, so that two-byte characters stay whole), "\uN" as the
// character with its "\ucN" stand-ins skipped, "\par" as a line end.
// Destinations ("\*", the font, colour and style tables, "\info", pictures)
// give no text. Written for the test: it knows no more RTF than that.
QString readAsCharsetsSay(const QByteArray &rtf)
{
    struct Group {
        int font = -1;
        int uc = 1;
        bool skip = false;
        bool fontTable = false;
    };
    std::vector<Group> stack{Group()};
    std::map<int, int> charsets;
    int fileCodePage = 1252, defaultFont = 0, definedFont = -1, standIns = 0;
    QString out;
    QByteArray bytes;
    QByteArray bytesPage;
    const auto flush = [&] {
        if (!bytes.isEmpty())
            out += QStringDecoder(bytesPage.constData()).decode(bytes);
        bytes.clear();
    };
    const auto pageOfText = [&] {
        const int font = stack.back().font >= 0 ? stack.back().font : defaultFont;
        return codePageName(charsets.count(font) ? charsets[font] : 1, fileCodePage);
    };
    for (qsizetype i = 0; i < rtf.size();) {
        const char c = rtf[i++];
        if (c == '{' || c == '}') {
            flush();
            standIns = 0;
            if (c == '{')
                stack.push_back(stack.back());
            else if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        Group &g = stack.back();
        if (c == '\\' && i < rtf.size() && QChar::isLetter(rtf[i])) {
            const qsizetype start = i;
            while (i < rtf.size() && QChar::isLetter(rtf[i]))
                ++i;
            const QByteArray word = rtf.mid(start, i - start);
            const qsizetype digits = i;
            if (i < rtf.size() && rtf[i] == '-')
                ++i;
            while (i < rtf.size() && QChar::isDigit(rtf[i]))
                ++i;
            const int value = rtf.mid(digits, i - digits).toInt();
            if (i < rtf.size() && rtf[i] == ' ')
                ++i;
            if (standIns > 0) {
                --standIns;
                continue;
            }
            if (word == "fonttbl") {
                g.skip = g.fontTable = true;
            } else if (g.fontTable && word == "f") {
                definedFont = value;
            } else if (g.fontTable && word == "fcharset") {
                charsets[definedFont] = value;
            } else if (word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict") {
                g.skip = true;
            } else if (word == "ansicpg") {
                fileCodePage = value;
            } else if (word == "deff") {
                defaultFont = value;
            } else if (word == "f") {
                flush();
                g.font = value;
            } else if (word == "uc") {
                g.uc = value;
            } else if (word == "u" && !g.skip) {
                flush();
                out += QChar(char16_t(value < 0 ? value + 65536 : value));
                standIns = g.uc;
            } else if (word == "par" && !g.skip) {
                flush();
                out += QLatin1Char('\n');
            }
            continue;
        }
        if (c == '\\' && i < rtf.size() && rtf[i] == '\'') {
            const char byte = char(rtf.mid(i + 1, 2).toInt(nullptr, 16));
            i += 3;
            if (standIns > 0) {
                --standIns;
            } else if (!g.skip) {
                if (pageOfText() != bytesPage)
                    flush();
                bytesPage = pageOfText();
                bytes += byte;
            }
            continue;
        }
        if (c == '\\' && i < rtf.size()) {
            const char symbol = rtf[i++];
            if (symbol == '*')
                g.skip = true;
            else if (!g.skip && (symbol == '\\' || symbol == '{' || symbol == '}'))
                flush(), out += QLatin1Char(symbol);
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (standIns > 0) {
            --standIns;
            continue;
        }
        if (!g.skip) {
            flush();
            out += QLatin1Char(c);
        }
    }
    flush();
    return out;
}

} // namespace rtf_charsets_test

using namespace rtf_charsets_test;

TEST(RtfCharsets, AnUneditedSaveGivesEveryReaderTheLettersOfTheFile)
{
    struct Case {
        const char *file;
        QStringList words;    // as every reader must read them, before and after the save
        QByteArrayList bytes; // written as read
    };
    const Case cases[] = {
        // calibre 7 (ebook-convert of an HTML page) names every font with
        // "\fcharset128" and writes its text as "\uN?".
        {"calibre_accents_and_quotes.rtf",
         {QStringLiteral("Café"), QStringLiteral("the café and said ‘code’ and “quoted” — naïve résumé."),
          QStringLiteral("Привет, мир: Cyrillic text.")},
         {}},
        // Written by hand as WordPad writes Russian in a Western file:
        // "\'hh" in a "\fcharset204" font, a Western font and a symbol.
        {"wordpad_cyrillic_in_a_western_file.rtf",
         {QStringLiteral("Привет, мир: café, ‘code’"), QStringLiteral("café ")},
         {"caf\\'e9 ", "\\'b7"}},
        // The same in a Russian file ("\ansicpg1251"): the symbol's byte
        // stays the byte it was.
        {"wordpad_russian_file_with_a_symbol.rtf", {QStringLiteral("Привет"), QStringLiteral("мир")}, {"\\'b7"}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString source = testsupport::fixture(QStringLiteral("rtf/writers/") + QLatin1String(c.file));
        RichDocument doc;
        ASSERT_TRUE(richtest::openRtf(doc, source));
        const QString saved = QDir(dir.path()).filePath(QLatin1String(c.file));
        const QByteArray out = richtest::savedRtf(doc, saved);
        ASSERT_TRUE(testsupport::writeAll(saved, out));
        RichDocument back;
        ASSERT_TRUE(richtest::openRtf(back, saved));
        const QString readBefore = readAsCharsetsSay(testsupport::readAll(source));
        const QString readAfter = readAsCharsetsSay(out);
        for (const QString &words : c.words) {
            EXPECT_TRUE(readBefore.contains(words)) << readBefore.toStdString();
            EXPECT_TRUE(readAfter.contains(words)) << readAfter.toStdString() << "\n" << out.toStdString();
            EXPECT_TRUE(doc.toPlainText().contains(words)) << doc.toPlainText().toStdString();
        }
        EXPECT_EQ(back.toPlainText(), doc.toPlainText());
        for (const QByteArray &bytes : c.bytes)
            EXPECT_TRUE(out.contains(bytes)) << bytes.toStdString() << " in\n" << out.toStdString();
    }
}
