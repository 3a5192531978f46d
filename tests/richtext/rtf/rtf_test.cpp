// RTF: real files written by pandoc, our writer read by unrtf and pandoc, and
// hostile input.
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "richtext/model/rich_document.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "tests/richtext/rich_test_documents.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using namespace richtest;

namespace {

// False covers a tool that is not installed, does not start within ten seconds, runs past two
// minutes, crashes or exits with an error, so a test that wants to skip and not fail has to look
// for the executable beforehand. `out` stays as it was unless the process finished by itself;
// after an exit with an error it still receives what was printed.
bool runRtfTool(const QString &program, const QStringList &args, QByteArray &out, const QByteArray &input = {})
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    // End of file on standard input: a tool that reads its input to the end would otherwise wait
    // until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        // The killed process is waited for, so that `p` is not destroyed while it still runs.
        p.kill();
        p.waitForFinished();
        return false;
    }
    out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Words as runs of letters and digits; `asciiOnly` for readers that print
// "?" or Latin-1 bytes for what is not ASCII (unrtf's text output).
QMap<QString, int> words(const QString &text, bool asciiOnly = false)
{
    // Counts are per lower-cased word: "The cat the" gives cat 1 and the 2. With `asciiOnly` an
    // accented letter is a separator, so "été" comes down to "t" on both sides of a comparison,
    // whether the tool printed "?" or a Latin-1 byte for it.
    QMap<QString, int> m;
    static const QRegularExpression unicodeSplit(QStringLiteral("[^\\p{L}\\p{N}]+"));
    static const QRegularExpression asciiSplit(QStringLiteral("[^A-Za-z0-9]+"));
    const QRegularExpression &split = asciiOnly ? asciiSplit : unicodeSplit;
    for (const QString &w : text.split(split, Qt::SkipEmptyParts))
        ++m[w.toLower()];
    return m;
}

// Words of `oracle` missing from `ours` (each counted as often as it is missing).
QStringList missingWords(const QString &oracle, const QString &ours, bool asciiOnly = false)
{
    const QMap<QString, int> want = words(oracle, asciiOnly);
    const QMap<QString, int> have = words(ours, asciiOnly);
    const QString lowerOurs = ours.toLower();
    QStringList missing;
    // A word that our text holds glued to its neighbour (a superscript "st"
    // after "1", where the oracle writes "1^st^") still counts as kept.
    for (auto it = want.begin(); it != want.end(); ++it)
        if (have.value(it.key()) < it.value() && lowerOurs.count(it.key()) < it.value())
            missing << QStringLiteral("%1 (%2 of %3)").arg(it.key()).arg(have.value(it.key())).arg(it.value());
    return missing;
}

int tableCount(const RichItemList &items)
{
    int n = 0;
    // The callback answers true for each item so that the walk goes on to the end; the search for
    // a link further down answers false once it has found one.
    forEachRichItem(items, [&](const RichItem &item, int) {
        n += item.style == RichItemStyle::Table;
        return true;
    });
    return n;
}

} // namespace

// One RTF file, made by pandoc from an installed HTML page, is read twice: by RtfReader and by
// pandoc itself, whose reading is the oracle for the words and for the number of tables.
TEST(RtfReader, RealPandocFilesKeepEveryWordAndEveryTable)
{
    const QString pages[] = {QStringLiteral("/usr/share/doc/mimetex/mimetex.html"),
                             QStringLiteral("/usr/share/doc/geany/html/index.html")};
    QTemporaryDir dir;
    for (const QString &page : pages) {
        SCOPED_TRACE(page.toStdString());
        // GTEST_SKIP returns from the whole test, not from this round of the loop: when only the
        // second page is missing, the test is reported as skipped although the checks on the first
        // have run.
        if (!QFileInfo::exists(page) || QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
            GTEST_SKIP() << "needs pandoc, mimetex and geany-common (scripts/install-deps.sh)";
        // Named after the page's folder, which keeps the two results apart: "mimetex.rtf" and
        // "html.rtf".
        const QString rtfPath = dir.filePath(QFileInfo(page).dir().dirName() + QStringLiteral(".rtf"));
        QByteArray ignored;
        // Pictures are left out: pandoc writes a picture's address unescaped
        // into the RTF (a stray backslash there stops its own reader).
        const QString filter = dir.filePath(QStringLiteral("nopictures.lua"));
        ASSERT_TRUE(testsupport::writeAll(filter, "function Image(el) return {} end\n"));
        ASSERT_TRUE(runRtfTool(QStringLiteral("pandoc"),
                            {"-s", "-f", "html", "-t", "rtf", "--lua-filter", filter, page, "-o", rtfPath}, ignored));
        // pandoc's reader takes the character after the fallback of "\\uN" too;
        // its oracle reads the same RTF with the delimiting blank spelled out.
        QByteArray rtf = testsupport::readAll(rtfPath);
        // Only pandoc reads this altered copy. RtfReader gets the untouched file at `rtfPath`
        // below, so the change cannot hide a mistake of ours.
        const QString oraclePath = dir.filePath(QStringLiteral("oracle.rtf"));
        ASSERT_TRUE(testsupport::writeAll(
            oraclePath, QString::fromLatin1(rtf)
                            .replace(QRegularExpression(QStringLiteral("\\\\u(-?\\d+)([^\\\\ {}])")),
                                     QStringLiteral("\\u\\1 \\2"))
                            .toLatin1()));
        QByteArray plain, html;
        ASSERT_TRUE(runRtfTool(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "plain", "--wrap=none", oraclePath}, plain));
        ASSERT_TRUE(runRtfTool(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "html", oraclePath}, html));
        const QString oracle = QString::fromUtf8(plain);
        // Tables are counted in the HTML rendering because each one has an opening tag there,
        // while plain text has no sure sign of where a table starts.
        const int tables = QString::fromUtf8(html).count(QLatin1String("<table"));

        const RtfReader::Result r = RtfReader::read(testsupport::readAll(rtfPath), StyleSet(), rtfPath);
        ASSERT_TRUE(r.ok);
        EXPECT_FALSE(r.damaged);
        RichDocument doc;
        doc.setItems(r.items);
        // pandoc prints some links as their address: those words live in the tags.
        QString ours = doc.toPlainText();
        forEachRichItem(doc.items(), [&](const RichItem &item, int) {
            ours += QLatin1Char(' ') + item.tag;
            return true;
        });
        // The comparison goes one way: words of the oracle must be in ours, but extra words on our
        // side do not fail. The tags appended above rely on that, since most readers' plain text
        // would not hold them.
        const QStringList missing = missingWords(oracle, ours);
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1String(", ")).left(2000).toStdString();
        EXPECT_EQ(tableCount(doc.items()), tables);
        // Links become text style 4 with their target as the tag.
        bool link = false;
        forEachRichItem(doc.items(), [&](const RichItem &item, int) {
            link = link || (item.style == TextStyleRole::Link && !item.tag.isEmpty());
            return !link;
        });
        EXPECT_TRUE(link);
    }
}

namespace {

RichItemList writerDocument()
{
    // The order is relied on by OurReaderReadsOurWriterBack, which looks at items by index: 0
    // heading, 1 plain, 2 bold, 3 plain, 4 link, 5 table, 6 closing paragraph. Add new items at
    // the end, or in the test itself, or those indexes shift.
    RichItemList items;
    items.push_back(para(QStringLiteral("Heading words here"), 1, 2));
    items.push_back(para(QStringLiteral("Plain start "), 0));
    items.push_back(run(QStringLiteral("Subheading bold run"), 2));
    // Each odd character needs its own treatment in RTF: "é" lies within Latin-1, the euro sign
    // outside it, and braces and the backslash are RTF syntax that has to be escaped to come out
    // as text.
    items.push_back(run(QStringLiteral(" then plain with \u00e9t\u00e9 and \u20ac and {braces} \\ backslash "), 0));
    // The tag holds an address and, after "|", extra attributes. Both tests that use this document
    // expect the address alone in the RTF's link.
    items.push_back(run(QStringLiteral("linked words"), 4, QStringLiteral("http://example.org/x.html|target=\"_top\"")));
    items.push_back(mergedTable());
    items.push_back(para(QStringLiteral("closing paragraph"), 12, 1));
    return items;
}

} // namespace

// Each tool is asked twice, as text for the words and as HTML for bold, cells and links, because
// the plain renderings do not show formatting reliably.
TEST(RtfWriter, OutsideReadersSeeTheSameWordsBoldRunsAndCells)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
        GTEST_SKIP() << "needs unrtf and pandoc (scripts/install-deps.sh)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.rtf"));
    const RichItemList items = writerDocument();
    ASSERT_TRUE(testsupport::writeAll(path, RtfWriter::write(items, StyleSet(), path)));
    const QString ourText = richItemsPlainText(items);

    QByteArray unrtfText, unrtfHtml, pandocPlain, pandocHtml;
    ASSERT_TRUE(runRtfTool(QStringLiteral("unrtf"), {"--text", path}, unrtfText));
    ASSERT_TRUE(runRtfTool(QStringLiteral("unrtf"), {"--html", path}, unrtfHtml));
    ASSERT_TRUE(runRtfTool(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "plain", "--wrap=none", path}, pandocPlain));
    ASSERT_TRUE(runRtfTool(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "html", path}, pandocHtml));

    // unrtf shows a link field as its target, not as its text.
    RichItemList withoutLinks;
    for (const RichItem &item : items)
        if (item.style != TextStyleRole::Link)
            withoutLinks.push_back(item);
    // unrtf's text is not dependable outside ASCII, so it is decoded as Latin-1, which accepts any
    // byte, and compared by ASCII words only. pandoc's UTF-8 output is compared below with the
    // accented words whole.
    const QString unrtfWords = QString::fromLatin1(unrtfText);
    EXPECT_TRUE(missingWords(richItemsPlainText(withoutLinks), unrtfWords, true).isEmpty())
        << missingWords(richItemsPlainText(withoutLinks), unrtfWords, true).join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(unrtfWords.contains(QLatin1String("http://example.org/x.html")));
    EXPECT_TRUE(missingWords(ourText, QString::fromUtf8(pandocPlain)).isEmpty())
        << missingWords(ourText, QString::fromUtf8(pandocPlain)).join(QStringLiteral(", ")).toStdString();

    const QString ph = QString::fromUtf8(pandocHtml);
    const QString uh = QString::fromUtf8(unrtfHtml);
    for (const QString bold : {QStringLiteral("Heading words here"), QStringLiteral("Subheading bold run")}) {
        // For pandoc the closing tag must follow the text directly, so bold has to end with the
        // run; for unrtf only the start is checked.
        EXPECT_TRUE(ph.contains(QStringLiteral("<strong>") + bold + QStringLiteral("</strong>"))) << ph.toStdString();
        EXPECT_TRUE(uh.contains(QStringLiteral("<b>") + bold)) << uh.toStdString();
    }
    // The counterpart of the bold checks: bold of the heading must not run on into the plain text
    // that follows it.
    EXPECT_FALSE(ph.contains(QStringLiteral("<strong>Plain")));
    // Every cell's text is a cell for pandoc.
    for (const QString cell : {"wide", "c02", "c10", "c11", "tall", "c21"})
        EXPECT_TRUE(ph.contains(QRegularExpression(QStringLiteral("<td[^>]*>(\\s|<[^>]+>)*") + cell)))
            << cell.toStdString() << "\n" << ph.toStdString();
    // The closing quote right after the address matters: a tag written out whole, with its
    // "|target=" part, would not match.
    EXPECT_TRUE(ph.contains(QStringLiteral("href=\"http://example.org/x.html\"")));
}

TEST(RtfWriter, OurReaderReadsOurWriterBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.rtf"));
    RichItemList items = writerDocument();
    RichItem pic;
    pic.style = RichItemStyle::Picture;
    // The picture continues the closing paragraph and does not start one of its own.
    pic.newParagraph = false;
    pic.picture = picture(dir.filePath(QStringLiteral("page_img1.png")));
    // The RTF only names this picture, so the file has to exist beside page.rtf for the reader to
    // load it; without it the check of `image()` below would find a null image.
    testsupport::writeAll(pic.picture->name, pic.picture->data);
    items.push_back(pic);
    RichItem anchored = para(QStringLiteral("anchored"));
    anchored.checkpoint = RichCheckpoint{QStringLiteral("here"), QString()};
    items.push_back(anchored);
    RichItem line;
    line.style = RichItemStyle::BreakLine;
    items.push_back(line);

    const QByteArray rtf = RtfWriter::write(items, StyleSet(), path);
    // The full path is written relative to the page's folder, as "page_img1.png". The four
    // backslashes of the literal are two in the file, which is RTF's escape for the single
    // backslash of the field's \d switch.
    EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst INCLUDEPICTURE \"page_img1.png\" \\\\d }}")) << rtf.toStdString();
    const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), path);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.damaged);
    RichDocument doc;
    doc.setItems(r.items);
    const RichItemList back = doc.items();
    EXPECT_EQ(richItemsPlainText(back), richItemsPlainText(items));
    // Guards the indexes up to 8 used below: seven items come from writerDocument(), then the
    // picture is 7 and the anchored paragraph 8. The break line is looked up as the last item.
    ASSERT_GE(back.size(), 9u);
    EXPECT_EQ(back[0].style, 1);
    EXPECT_EQ(back[0].paraStyle, 2);
    EXPECT_EQ(back[2].style, 2);
    EXPECT_EQ(back[4].style, TextStyleRole::Link);
    // The "|target=" part of the original tag does not come back; only the address does.
    EXPECT_EQ(back[4].tag, QStringLiteral("http://example.org/x.html"));
    ASSERT_EQ(back[5].style, RichItemStyle::Table);
    EXPECT_EQ(back[5].table->rows, 3);
    EXPECT_EQ(back[5].table->columns, 3);
    EXPECT_EQ(back[5].table->cellAt(0, 1)->columnSpan, 2);
    EXPECT_EQ(back[5].table->cellAt(2, 2)->rowSpan, 2);
    EXPECT_EQ(back[5].table->cellAt(2, 1)->color, clYellow);
    // A style may come back as another number with the same look, so the fonts are compared and
    // not the numbers.
    EXPECT_EQ(StyleSet().textStyle(back[6].style).font, StyleSet().textStyle(12).font); // 3 looks the same
    EXPECT_EQ(back[6].paraStyle, 1);
    EXPECT_EQ(back[7].style, RichItemStyle::Picture);
    EXPECT_EQ(back[7].picture->name, QStringLiteral("page_img1.png"));
    EXPECT_FALSE(back[7].picture->image().isNull());
    EXPECT_EQ(back[8].checkpoint->name, QStringLiteral("here"));
    EXPECT_EQ(back.back().style, RichItemStyle::BreakLine);
}

TEST(RtfReader, FormattingMapsToTheClosestStyles)
{
    // \fs counts half points, so \fs32 is 16 point, which together with bold makes the heading.
    // \li counts twentieths of a point, so \li750 is an indent of 37.5 points. Each \pard drops
    // the paragraph settings before it, so centring does not carry over to the indented paragraph.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fmodern Courier New;}}"
                           "{\\colortbl;\\red255\\green0\\blue0;}"
                           "\\pard\\qc{\\b\\fs32 Big title}\\par"
                           "\\pard\\li750 plain {\\f1 code} {\\super 2} {\\sub x} caf\\'e9 \\u8364? \\uc2\\u8212 xy end\\par"
                           "\\pard\\qr right\\page\\par"
                           "\\pard\\qj{\\*\\unknowndest hidden words}{\\*\\bkmkstart mark}{\\*\\bkmkend mark}after\\par}";
    const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), QStringLiteral("/tmp/x.rtf"));
    ASSERT_TRUE(r.ok);
    const RichItemList &items = r.items;
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(items[0].style, TextStyleRole::Heading);
    EXPECT_EQ(items[0].paraStyle, ParaStyleRole::Centered);
    EXPECT_EQ(items[1].paraStyle, ParaStyleRole::LeftIndent);
    QString text;
    std::vector<int> styles;
    for (const RichItem &item : items) {
        // The bar marks where an item ends, so finding "code|" below shows that the word in the
        // second font closes an item and does not run on into the plain text.
        text += item.text + QLatin1Char('|');
        styles.push_back(item.style);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("code|"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("caf\u00e9 \u20ac \u2014 end"))) << text.toStdString();
    // A group opened with \* and a word the reader does not know is left out with its text. The
    // bookmark groups start with \* as well, but are known and give the checkpoint checked at the
    // end.
    EXPECT_FALSE(text.contains(QStringLiteral("hidden")));
    EXPECT_NE(std::find(styles.begin(), styles.end(), 8), styles.end()); // superscript
    EXPECT_NE(std::find(styles.begin(), styles.end(), 7), styles.end()); // subscript
    const auto right = std::find_if(items.begin(), items.end(), [](const RichItem &i) { return i.text == "right"; });
    ASSERT_NE(right, items.end());
    EXPECT_EQ(right->paraStyle, ParaStyleRole::Right);
    const RichItem &last = items.back();
    EXPECT_EQ(last.text, QStringLiteral("after"));
    // \page stands after "right" in the paragraph before; the break is kept on the paragraph that
    // follows it.
    EXPECT_TRUE(last.pageBreakBefore);
    EXPECT_EQ(last.paraStyle, ParaStyleRole::Justify);
    EXPECT_EQ(last.checkpoint->name, QStringLiteral("mark"));
}

TEST(RtfReader, EmbeddedPicturesAndIncludedPictures)
{
    const std::shared_ptr<RichPicture> png = picture(QStringLiteral("x.png"));
    // The same PNG comes in both encodings: as hex digits, and as raw bytes after \bin with their
    // count. Raw bytes may hold braces and backslashes, so only the count tells where they end;
    // the one blank after the number belongs to the control word.
    const QByteArray rtf = "{\\rtf1{\\pict\\pngblip\\picwgoal600\\pichgoal300 " + png->data.toHex()
                           + "}{\\pict\\wmetafile8 0102}{\\field{\\*\\fldinst{HYPERLINK \"http://a.b/\"}}{\\fldrslt{\\pict\\pngblip\\bin"
                           + QByteArray::number(png->data.size()) + " " + png->data + "}}}\\par}";
    const RtfReader::Result r = RtfReader::read(rtf, StyleSet(), QStringLiteral("/tmp/x.rtf"));
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[0].style, RichItemStyle::Picture);
    // The size comes from the goal in twips and not from the image: 600 / 1440 inch at 96 dots per
    // inch is 40 pixels, and 300 gives 20. The image itself stays 4 by 3.
    EXPECT_EQ(r.items[0].picture->width, 40);
    EXPECT_EQ(r.items[0].picture->height, 20);
    EXPECT_EQ(r.items[0].picture->image().size(), QSize(4, 3));
    // A metafile, damaged or not, is kept with its bytes to be written back.
    EXPECT_EQ(r.items[1].style, RichItemStyle::Picture);
    EXPECT_EQ(r.items[1].picture->format, QByteArray("wmf"));
    EXPECT_EQ(r.items[1].picture->data, QByteArray("\x01\x02", 2));
    // A picture inside the result of a HYPERLINK field becomes a picture that is a link, with the
    // field's address as its tag.
    EXPECT_EQ(r.items[2].style, RichItemStyle::HotPicture);
    EXPECT_EQ(r.items[2].tag, QStringLiteral("http://a.b/"));
    EXPECT_EQ(r.items[2].picture->data, png->data);
}

TEST(RtfReader, HostileInputEndsWithADocumentAndNoCrash)
{
    QByteArray deep = "{\\rtf1 ";
    // A reader that called itself for each group would need 100000 nested calls here. `deepClosed`
    // closes exactly these groups and leaves the outer one open, so "after" still belongs to the
    // document.
    for (int i = 0; i < 100000; ++i)
        deep += "{\\b ";
    deep += "deep text";
    QByteArray deepClosed = deep + QByteArray(100000, '}') + "after\\par}";
    // Stays empty when the page or pandoc is not there. The last case then has no expected word
    // and is checked like empty input.
    QByteArray geany;
    if (QFileInfo::exists(QStringLiteral("/usr/share/doc/geany/html/index.html"))) {
        QByteArray dummy;
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("g.rtf"));
        if (runRtfTool(QStringLiteral("pandoc"),
                {"-s", "-f", "html", "-t", "rtf", "/usr/share/doc/geany/html/index.html", "-o", p}, dummy))
            geany = testsupport::readAll(p);
    }
    struct Case {
        const char *name;
        QByteArray rtf;
        const char *expectText; // a word that must survive, or nullptr
    };
    // Some cases hold traps beyond their name. Reading /dev/zero to its end would never return.
    // The count after \bin lies far beyond the input, or below zero, and must not be used as it
    // stands. The case with a NUL gives its length, since a plain literal would stop at that byte;
    // 16 takes in the literal's own terminating NUL too.
    const Case cases[] = {
        {"unbalanced open braces", "{\\rtf1 {{{ {\\b bold text", "bold"},
        {"too many closing braces", "{\\rtf1 one}}}}}} two\\par}", "one"},
        {"huge bin", "{\\rtf1 before \\bin999999999999 tail}", "before"},
        {"negative bin", "{\\rtf1 before \\bin-5 tail\\par}", "tail"},
        {"100000 nested groups", deep, "deep"},
        {"100000 nested groups closed", deepClosed, "after"},
        {"truncated in a control word", "{\\rtf1 text \\par\\tr", "text"},
        {"truncated in a hex escape", "{\\rtf1 text \\'", "text"},
        {"truncated in a picture", "{\\rtf1 text {\\pict\\pngblip 89504e47", "text"},
        {"huge numbers", "{\\rtf1\\fs99999999999999\\u-99999999999 x\\cellx999999999999999\\cell\\row y\\par}", "y"},
        {"cells without rows", "{\\rtf1 \\cell\\cell a\\cell\\row\\row\\cell b\\par}", "a"},
        {"rows without cells", "{\\rtf1\\trowd\\trowd\\cellx5\\row\\row text\\par}", "text"},
        {"field without result", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK}}{\\field}x\\par}", "x"},
        {"include of a missing picture", "{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"/no/such.png\"}}y\\par}", "y"},
        {"include of a device without end", "{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"/dev/zero\"}}z\\par}", "z"},
        {"nul bytes", QByteArray("{\\rtf1 a\0b\\par}", 16), "a"},
        {"not rtf", "plain words", nullptr},
        {"empty", "", nullptr},
        {"truncated real file", geany.left(geany.size() / 2), geany.isEmpty() ? nullptr : "Geany"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReader::Result r = RtfReader::read(c.rtf, StyleSet(), QStringLiteral("/tmp/h.rtf"));
        RichDocument doc;
        doc.setItems(r.items);
        // Where a word is expected, only the text is checked, not whether the reader reports
        // damage. Without one, the reading must fail and give a reason.
        if (c.expectText) {
            EXPECT_TRUE(doc.toPlainText().contains(QLatin1String(c.expectText))) << doc.toPlainText().left(300).toStdString();
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
}

TEST(RtfReader, ADestinationMarkWithoutItsWordMarksNothingAfterIt)
{
    // "\*" marks the control word right after it; where none follows, the
    // words later on are read as ever.
    const QByteArray cases[] = {
        "{\\rtf1\\ansi {\\* 89}{\\b after} end\\par}",
        "{\\rtf1\\ansi {\\*}{\\f0 after} end\\par}",
        "{\\rtf1\\ansi \\*\\'e9{\\i after} end\\par}",
    };
    // If the mark lingered it would fall on \b, \f0 or \i of the next group, which would then look
    // like an unknown destination and lose its text, so "after" would be missing.
    for (const QByteArray &rtf : cases) {
        SCOPED_TRACE(rtf.constData());
        RichDocument doc;
        doc.setItems(RtfReader::read(rtf, StyleSet(), QStringLiteral("/tmp/mark.rtf")).items);
        EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("after end"))) << doc.toPlainText().toStdString();
    }
}
