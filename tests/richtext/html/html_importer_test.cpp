/*
 * Feeds HTML pages to HtmlImporter and compares the items, styles, title and meta entries that
 * come back with values worked out by hand, or, for installed documentation pages, with what two
 * other HTML parsers find. A page usually goes through readHtml, and its item list is then
 * flattened to one string for an exact comparison or searched for items of one style, such as
 * tables or list markers. Style numbers in a result belong to the style set returned with it,
 * because reading can add styles to the set passed in; the tests therefore look them up there or
 * take them from an item. A few tests import into a RichDocument instead, to see list numbers or
 * text as the document holds them. Tests share only the helper functions, so they can run in any
 * order.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include "tests/common/test_support.h"
#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_text.h"
#include "richtext/model/rich_document.h"

using namespace zorvo;

namespace {

// Builds a new importer for each call, so nothing one page sets in it can reach the next. The
// style set is passed by const reference and stays as it was; added or changed styles are found
// only in the returned result.
HtmlImporter::Result readHtml(const QString &html, const StyleSet &styles = StyleSet(),
                              const QString &basePath = QString())
{
    HtmlImporter importer;
    importer.basePath = basePath;
    return importer.read(html, styles);
}

// Items as one line: "|" starts a paragraph, text as [style]text, list
// markers as #list.level, tables as T(rows x columns), pictures as P(w x h),
// break lines as "---", checkpoints as @name.
QString describeImported(const RichItemList &items)
{
    // Only the list itself is walked. A table shows as its size alone, and the contents of a cell
    // need a call of their own with that cell's items.
    QString out;
    for (const RichItem &item : items) {
        // An item without the "|" continues the paragraph of the item before it, so "|[0]a[1]b" is
        // one paragraph in two styles and "|[0]a|[0]b" is two paragraphs.
        if (item.newParagraph)
            out += QLatin1Char('|');
        // The name comes before the item's own content, so "@x[0]text" means that the text item
        // itself carries the anchor, not an item in front of it.
        if (item.checkpoint)
            out += QLatin1Char('@') + item.checkpoint->name;
        // The style number is filled in before the text. Page text that happens to contain "%1" or
        // "%2" is put in last and so is not taken for a placeholder.
        if (item.isText())
            out += QStringLiteral("[%1]%2").arg(item.style).arg(item.text);
        else if (item.style == RichItemStyle::ListMarker)
            out += QStringLiteral("#%1.%2").arg(item.listStyle).arg(item.listLevel);
        else if (item.style == RichItemStyle::Table)
            out += QStringLiteral("T(%1x%2)").arg(item.table->rows).arg(item.table->columns);
        else if (item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture)
            out += QStringLiteral("P(%1x%2)").arg(item.picture->width).arg(item.picture->height);
        else if (item.style == RichItemStyle::BreakLine)
            out += QStringLiteral("---");
    }
    return out;
}

// Unlike describeImported this also finds items inside table cells, at whatever depth, since the
// walk goes into them. The pointers lead into the list passed in and hold only while that list
// lives unchanged, so the caller has to keep the import result in a variable.
std::vector<const RichItem *> itemsOfStyle(const RichItemList &items, int style)
{
    std::vector<const RichItem *> out;
    forEachRichItem(items, [&](const RichItem &item, int) {
        if (item.style == style)
            out.push_back(&item);
        // Returned for matching and other items alike, so that the walk goes on to the end of the
        // list instead of stopping at the first find.
        return true;
    });
    return out;
}

QByteArray pngOfSize(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage of a given size has undefined pixels; filling it makes the encoded bytes the
    // same on every run.
    image.fill(Qt::blue);
    QByteArray bytes;
    // The buffer writes straight into the byte array, so the encoded picture is there without a
    // file on disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(HtmlImporter, TextParagraphsAndStyles)
{
    const StyleSet set;
    // A blank alone between two inline elements stays between them, in
    // the text style around them, as a browser reads it.
    {
        // The three items are "bold", the blank and "it". The blank takes style 0 and not the bold
        // of the element just closed.
        const auto r = readHtml(QStringLiteral("<b>bold</b> <i>it</i>"), set);
        ASSERT_EQ(r.items.size(), 3u);
        EXPECT_EQ(r.items[1].text, QStringLiteral(" "));
        EXPECT_EQ(r.items[1].style, 0);
        EXPECT_EQ(r.items[2].text, QStringLiteral("it"));
        EXPECT_TRUE(r.styles.textStyle(r.items[0].style).font.bold);
        EXPECT_TRUE(r.styles.textStyle(r.items[2].style).font.italic);
        EXPECT_FALSE(r.styles.textStyle(r.items[2].style).font.bold);
    }
    // A heading is a paragraph of its own with no empty one in front; two br
    // give a line break and an empty paragraph.
    {
        const auto r = readHtml(QStringLiteral("<p>a</p><h1>T</h1>b<br><br>c"), set);
        // The heading's style has no number known beforehand, so it is read from the second item
        // and put into the expected string. The checks of size and weight below then make sure
        // that it is a heading style and not just some number.
        const int h1 = r.items[1].style;
        EXPECT_EQ(describeImported(r.items), QStringLiteral("|[0]a|[%1]T|[0]b|[0]|[0]c").arg(h1));
        EXPECT_EQ(r.styles.textStyle(h1).font.size, 36);
        EXPECT_TRUE(r.styles.textStyle(h1).font.bold);
    }
    // Closing b, i, u and strike each drop one stack entry, so "/font" restores
    // the style from before its "font".
    {
        const auto r = readHtml(QStringLiteral("<font color=red>r<b>b<i>bi</i></b>r2</font>n"), set);
        // The items are "r", "b", "bi", "r2" and "n". Items 0 and 3 must share a style, because
        // closing i and b leads back to the red one, and item 4 must be plain again once the font
        // element is closed.
        ASSERT_EQ(r.items.size(), 5u);
        EXPECT_EQ(r.items[0].style, r.items[3].style);
        EXPECT_EQ(r.styles.textStyle(r.items[0].style).font.color, clRed);
        EXPECT_EQ(r.items[4].style, 0);
        const FontInfo bi = r.styles.textStyle(r.items[2].style).font;
        EXPECT_TRUE(bi.bold && bi.italic);
        EXPECT_EQ(bi.color, clRed);
    }
    // Styles are added only where plain formatting needs them, and reused.
    {
        const auto r = readHtml(QStringLiteral("<b>x</b> y <b>z</b>"), set);
        // Three pieces of text need just one new style: "x" and "z" share the bold one and " y "
        // uses style 0, which is there already.
        EXPECT_EQ(r.styles.textStyles.size(), set.textStyles.size() + 1);
        EXPECT_EQ(r.items[0].style, r.items[2].style);
    }
    // Preformatted text keeps its blanks; each line is a paragraph.
    {
        const auto r = readHtml(QStringLiteral("<pre>a  b\nc</pre>"), set);
        const int fixed = r.items[0].style;
        // The line feed gives an empty text item that starts the second paragraph, and "c" follows
        // it as another item of the same paragraph. That is why the fixed style appears twice
        // before "c".
        EXPECT_EQ(describeImported(r.items), QStringLiteral("|[%1]a  b|[%1][%1]c").arg(fixed));
        EXPECT_EQ(r.styles.textStyle(fixed).font.name, QStringLiteral("Courier New"));
    }
}

TEST(HtmlImporter, ParagraphClassesPageBreaksAndCheckpoints)
{
    StyleSet few;
    // Three paragraph styles have the indexes 0 to 2, so class rvps3 names one that does not exist
    // here. The paragraph must then fall back to style 0 instead of keeping an index out of range.
    few.paraStyles.resize(3);
    for (const StyleSet &set : {StyleSet(), few}) {
        const auto r = readHtml(QStringLiteral("<p class=rvps3>x</p><p>y</p>"), set);
        ASSERT_EQ(r.items.size(), 2u);
        EXPECT_EQ(r.items[0].paraStyle, set.paraStyles.size() > 3 ? 3 : 0);
        EXPECT_EQ(r.items[1].paraStyle, 0);
    }
    const auto r = readHtml(QStringLiteral("a<p style=\"page-break-before: always;\"></p>b<a name=\"here\"></a>c<hr>"));
    // The empty p leaves a paragraph of its own between "a" and "b", and this item holds the page
    // break. The anchor has no text, so its name goes to the next item, "c", and no extra item
    // appears.
    EXPECT_EQ(describeImported(r.items), QStringLiteral("|[0]a|[0]|[0]b@here[0]c|---"));
    EXPECT_TRUE(r.items[1].pageBreakBefore);
    // A page break on a paragraph with a style class stays on that paragraph;
    // break lines keep their thickness and colour.
    const auto styled = readHtml(QStringLiteral("<p class=rvps2 style=\"page-break-before: always;\">t</p>"
                                                "<hr size=3 color=\"#ff0000\">"));
    // With a class on the paragraph, the page break sits on an empty item that starts it, and "t"
    // follows in the same paragraph. Items 0 and 1 therefore both have to carry paragraph style 2,
    // and the break line is item 2.
    EXPECT_EQ(describeImported(styled.items), QStringLiteral("|[0][0]t|---"));
    EXPECT_TRUE(styled.items[0].pageBreakBefore);
    EXPECT_EQ(styled.items[0].paraStyle, 2);
    EXPECT_EQ(styled.items[1].paraStyle, 2);
    EXPECT_EQ(styled.items[2].lineWidth, 3);
    EXPECT_EQ(styled.items[2].lineColor, clRed);
}

TEST(HtmlImporter, TitleMetaLinksAndBackground)
{
    {
        const auto r = readHtml(QStringLiteral("<html><head><title>A &amp; B</title>"
                                               "<meta name=\"vscrollpos\" content=\"12\" /><meta content=x></head>"
                                               "<body bgcolor=\"#00ff00\" text=navy><a href=\"page.html\" "
                                               "target=\"_blank\">go</a> <a href=\"http://x.org/\">web</a></body>"),
                                StyleSet(), QStringLiteral("/site/"));
        // The entity is decoded in the title as it would be in text.
        EXPECT_EQ(r.title, QStringLiteral("A & B"));
        // An entry is stored as name=content. The second meta element has no name and leaves no
        // entry, so the list has one element.
        EXPECT_EQ(r.meta, QStringList({"vscrollpos=12"}));
        EXPECT_EQ(r.styles.backgroundColor, clLime);
        // The text colour of the body changes style 0 of the returned set, so plain text takes it
        // on without a style of its own.
        EXPECT_EQ(r.styles.textStyles[0].font.color, clNavy);
        // The blank between the links belongs to neither.
        ASSERT_EQ(r.items.size(), 3u);
        // A relative target gets the base path in front and the target attribute behind a "|". The
        // second link has a full address, which stays as written even though a base path is set.
        EXPECT_EQ(r.items[0].tag, QStringLiteral("/site/page.html|target=\"_blank\""));
        EXPECT_EQ(r.items[0].style, TextStyleRole::Link);
        EXPECT_EQ(r.items[1].text, QStringLiteral(" "));
        EXPECT_TRUE(r.items[1].tag.isEmpty());
        EXPECT_EQ(r.items[2].tag, QStringLiteral("http://x.org/"));
        EXPECT_EQ(r.items[2].text, QStringLiteral("web"));
    }
    {
        const auto r = readHtml(QStringLiteral("<p>no title</p>"));
        EXPECT_TRUE(r.title.isEmpty());
        EXPECT_TRUE(r.meta.isEmpty());
    }
    // A style element gives the page colour only through a rule for the body
    // or the html element, as a browser shows it.
    HtmlImporter importer;
    // The entries expecting clWindow are those where no rule sets the page colour: the rule is for
    // another element, inside a print block, inside a comment, or for a p within the body.
    // BgrColor has red in its lowest byte, so the CSS colour #ffff00, with red ff, green ff and
    // blue 00, is written 0x00ffff.
    const struct {
        const char *css;
        BgrColor colour;
    } sheets[] = {
        {"p {x:y} body { background-color: white; }", clWhite},
        {"body { background-color: white }", clWhite},
        {"html, body { color: #111; background-color: #ffff00 }", BgrColor(0x00ffff)},
        {"hr { background-color: #1a1a1a; }", clWindow},
        {"body { color: black } hr {background-color:#1a1a1a}", clWindow},
        {"@media print { body { background-color: white; } }", clWindow},
        {"/* body { background-color: white; } */ p {}", clWindow},
        {"body > p { background-color: white; }", clWindow},
    };
    // One importer reads every sheet in turn. The fourth sheet expects the default colour right
    // after a yellow page, so a colour kept from an earlier read would show up here.
    for (const auto &sheet : sheets)
        EXPECT_EQ(importer.read(QStringLiteral("<style>") + QLatin1String(sheet.css) + QStringLiteral("</style>"),
                                StyleSet())
                      .styles.backgroundColor,
                  sheet.colour)
            << sheet.css;
    // Script and noembed content is skipped.
    EXPECT_EQ(describeImported(readHtml(QStringLiteral("a<script>if (a<b) x();</script>b<noembed>n</noembed>")).items),
              QStringLiteral("|[0]ab"));
}

TEST(HtmlImporter, TextInALinkKeepsTheLinkWhateverStyleASpanGivesIt)
{
    // The inner elements bring styles of their own, through a class with no style behind it, a
    // code element, or rvts0, which names an existing plain style. In each case the text still has
    // to use a style marked as a jump.
    struct Case {
        const char *html;
        const char *linkText; // all of it in link items with the target "x.html"
    } cases[] = {
        {"<a href=\"x.html\"><span class=\"std std-ref\">Packaging tools</span></a>", "Packaging tools"},
        {"<a href=\"x.html\"><code class=\"xref\"><span class=\"pre\">len()</span></code></a>", "len()"},
        {"<a href=\"x.html\"><span class=\"pre\">a</span> and <span>b</span></a>", "a and b"},
        {"<a href=\"x.html\">c<span class=rvts0>d</span><b>e</b></a>", "cde"},
    };
    for (const Case &c : cases) {
        const auto r = readHtml(QString::fromUtf8(c.html));
        QString linked;
        // The page is nothing but the link, so every item is checked, including the blanks around
        // "and". Without both the target and the jump style, part of the link's text would not act
        // as a link.
        for (const RichItem &item : r.items) {
            EXPECT_EQ(item.tag, QStringLiteral("x.html")) << c.html << " [" << item.text.toStdString() << "]";
            EXPECT_TRUE(r.styles.textStyle(item.style).jump) << c.html << " [" << item.text.toStdString() << "]";
            linked += item.text;
        }
        // Joining the pieces ignores how the text was divided into items. "c", "d" and "e" may
        // come as three items or fewer, but no character may be lost or doubled.
        EXPECT_EQ(linked, QString::fromUtf8(c.linkText)) << c.html;
    }
    // Text after the link is no link again.
    const auto after = readHtml(QStringLiteral("<a href=x.html><span class=pre>in</span></a> out"));
    // Item 0 is "in" and item 1 is " out". The second must have neither the target nor a jump
    // style, which shows that closing the link ends both.
    ASSERT_EQ(after.items.size(), 2u);
    EXPECT_TRUE(after.items[1].tag.isEmpty());
    EXPECT_FALSE(after.styles.textStyle(after.items[1].style).jump);
}

TEST(HtmlImporter, IdsAndNamesAreAnchors)
{
    // An item can hold one checkpoint. A second name for the same place therefore needs an empty
    // text item to carry the first one, as in "@n[0]@i[0]text", while an equal name and id give
    // just one anchor.
    struct Case {
        const char *html;
        const char *expected; // as describeImported writes it; "@" marks an anchor
    } cases[] = {
        {"<a id=\"x\"></a>text", "|@x[0]text"},
        {"<a name=\"n\" id=\"n\">text</a>", "|@n[0]text"},
        {"<a name=\"n\" id=\"i\">text</a>", "|@n[0]@i[0]text"}, // one anchor an item
        {"<a>no anchor</a>", "|[0]no anchor"},
        {"<p id=\"p\">para</p>", "|@p[0]para"},
        {"<section id=\"s\"><h2 id=\"h\">Title</h2></section>", "|@s[%1]@h[%1]Title"}, // no empty line first
        {"one <span id=\"sp\">two</span>", "|[0]one @sp[0]two"},
        {"a<img id=\"pic\" src=\"none.png\">b", "|[0]a@picP(0x0)[0]b"},
        {"<ul><li id=\"li\">item</li></ul>", "|#0.0@li[0]item"},
        {"<table><tr id=\"r\"><td id=\"c\">cell</td></tr></table>", "|T(1x1)"},
    };
    // The row and cell anchors of the last case do not show in its string, because the description
    // of a table stops at its size; the check after the loop looks inside the cell.
    for (const Case &c : cases) {
        const auto r = readHtml(QString::fromUtf8(c.html));
        // The placeholder stands for the heading's style, whose number is known only after
        // reading, and both places in the string are filled by one call. Strings without it skip
        // arg, which would print a warning about the missing placeholder.
        QString expected = QString::fromUtf8(c.expected);
        if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(r.items.back().style);
        EXPECT_EQ(describeImported(r.items), expected) << c.html;
    }
    // Anchors of a row and of a cell go to the cell's first item.
    const auto table = readHtml(QStringLiteral("<table id=\"t\"><tr id=\"r\"><td id=\"c\">cell</td></tr></table>"));
    // A table's anchor sits on an item of its own in front, so the table is item 1. A picture
    // differs: it carries its anchor itself, as "@picP(0x0)" above shows.
    ASSERT_EQ(table.items.size(), 2u);
    ASSERT_TRUE(table.items[0].checkpoint);
    EXPECT_EQ(table.items[0].checkpoint->name, QStringLiteral("t"));
    EXPECT_EQ(describeImported(table.items[1].table->cells.at(0).items), QStringLiteral("|@r[0]@c[0]cell"));
}

TEST(HtmlImporter, BlockElementsSeparateTheirTextAsParagraphs)
{
    // White space between block elements must leave no item: the line feeds and blanks around dt
    // and dd vanish, and so does the blank between "bold" and the section. The blank after "words"
    // stays, since text in the same paragraph follows it.
    struct Case {
        const char *html;
        const char *expected;
    } cases[] = {
        {"<dl><dt>Introduction</dt><dd>1.2.</dd></dl>", "|[0]Introduction|[0]1.2."},
        {"<dl>\n <dt>Term</dt>\n <dd>Meaning</dd>\n</dl>after", "|[0]Term|[0]Meaning|[0]after"},
        {"<header>Head</header><nav>Nav</nav><main>Main</main><footer>Foot</footer>",
         "|[0]Head|[0]Nav|[0]Main|[0]Foot"},
        {"<article><section>One</section><section>Two</section></article><aside>Side</aside>",
         "|[0]One|[0]Two|[0]Side"},
        {"<figure><figcaption>Caption</figcaption></figure>text", "|[0]Caption|[0]text"},
        {"words <b>bold</b> <section>block</section>", "|[0]words [%1]bold|[0]block"},
    };
    for (const Case &c : cases) {
        const auto r = readHtml(QString::fromUtf8(c.html));
        // Only the case with the bold word needs a style filled in. Its bold text is the second
        // item, after "words ".
        QString expected = QString::fromUtf8(c.expected);
        if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(r.items[1].style);
        EXPECT_EQ(describeImported(r.items), expected) << c.html;
    }
}

TEST(HtmlImporter, ALessThanThatStartsNoTagIsText)
{
    // None of these signs is followed by a letter: after them come a blank, a digit, "=" or
    // another "<". The ">" in the first paragraph has no tag to close and stays text as well.
    const auto r = readHtml(QStringLiteral("<p>Examples are <tt>zpipe < foo.txt > foo.txt.z</tt> to compress</p>"
                                           "<p>1 <2, a<=b, x<<3</p>"));
    EXPECT_EQ(describeImported(r.items),
              QStringLiteral("|[0]Examples are [3]zpipe < foo.txt > foo.txt.z[0] to compress|[0]1 <2, a<=b, x<<3"));
}

TEST(HtmlImporter, Tables)
{
    // A td without tr starts row 0; a td outside any table is ignored.
    {
        const auto r = readHtml(QStringLiteral("<table><td>x</td></table><td>y"));
        EXPECT_EQ(describeImported(r.items), QStringLiteral("|T(1x1)|[0]y"));
        // The cell's text is read from the table itself, while "y" has become an ordinary
        // paragraph after it. This shows that the ignored td loses its cell but not its text.
        EXPECT_EQ(describeImported(r.items[0].table->cells[0].items), QStringLiteral("|[0]x"));
    }
    // colspan 2 on the last cell of the first row adds a column to every row; th is bold.
    {
        // Cells and rows are left unclosed on purpose, as the next td, tr or the end of the table
        // closes them. "a" takes column 0 and "b" columns 1 and 2, which makes three columns,
        // although the second row gives only one cell.
        const auto r = readHtml(QStringLiteral("<table border=1><tr><th>a<td colspan=2>b<tr><td>c</table>"));
        const RichTable &t = *r.items[0].table;
        EXPECT_EQ(t.rows, 2);
        EXPECT_EQ(t.columns, 3);
        EXPECT_EQ(t.borderWidth, 1);
        ASSERT_NE(t.cellAt(0, 1), nullptr);
        EXPECT_EQ(t.cellAt(0, 1)->columnSpan, 2);
        // Places covered by a span lead to the same cell object, so comparing the pointers proves
        // the merge where comparing contents would not.
        EXPECT_EQ(t.cellAt(0, 2), t.cellAt(0, 1));
        EXPECT_TRUE(r.styles.textStyle(t.cellAt(0, 0)->items[0].style).font.bold);
        EXPECT_EQ(t.cellAt(1, 0)->items[0].text, QStringLiteral("c"));
        // The bold of the th must end with its cell and not carry over to the next row.
        EXPECT_EQ(t.cellAt(1, 0)->items[0].style, 0);
    }
    // rowspan covers the cells below; the next cell of that row moves on.
    {
        const auto r = readHtml(QStringLiteral("<table><tr><td rowspan=2 bgcolor=red>a<td>b<tr><td>c</table>"));
        const RichTable &t = *r.items[0].table;
        EXPECT_EQ(t.rows, 2);
        EXPECT_EQ(t.columns, 2);
        // "a" fills column 0 of both rows. "c" is the first cell written in the second row but
        // finds that place taken and lands in column 1.
        EXPECT_EQ(t.cellAt(1, 0), t.cellAt(0, 0));
        EXPECT_EQ(t.cellAt(1, 1)->items[0].text, QStringLiteral("c"));
        EXPECT_EQ(t.cellAt(0, 0)->color, clRed);
        // The background colour belongs to the cell that names it and does not pass to the next
        // cell of the row.
        EXPECT_EQ(t.cellAt(0, 1)->color, clNone);
    }
    // Tables left open inside one another are all closed at the end.
    {
        const auto r = readHtml(QStringLiteral("<table><tr><td>a<table><tr><td>b<table><tr><td>c"));
        // The inner tables lie in cells, so the top list has one item, while the search through
        // the cells must find three. Had an open table been dropped at the end of input, its text
        // would be missing from the plain text as well.
        ASSERT_EQ(r.items.size(), 1u);
        EXPECT_EQ(itemsOfStyle(r.items, RichItemStyle::Table).size(), 3u);
        EXPECT_EQ(richItemsPlainText(r.items).simplified(), QStringLiteral("a b c"));
    }
    // Spacing, border colour, widths, heights, vertical alignment and
    // background pictures of tables and cells.
    {
        QTemporaryDir dir;
        // The picture has to be on disk before the page is read, because the importer loads it
        // while reading and leaves out a background it cannot load.
        ASSERT_TRUE(testsupport::writeAll(dir.filePath(QStringLiteral("bg.png")), pngOfSize(4, 4)));
        const auto r = readHtml(QStringLiteral("<table cellspacing=5 bordercolor=red width=\"60%\" background=\"bg.png\" "
                                               "valign=bottom><tr><td width=40 height=20 bordercolor=blue "
                                               "background=bg.png>a<td valign=top>b<td background=gone.png>c</table>"
                                               "<table width=300><tr valign=top><td width=\"25%\">d</table>"),
                                StyleSet(), dir.path() + QLatin1Char('/'));
        ASSERT_EQ(r.items.size(), 2u);
        const RichTable &t = *r.items[0].table;
        EXPECT_EQ(t.cellSpacing, 5);
        EXPECT_EQ(t.borderColor, clRed);
        // A width in percent is kept as a negative number and one in pixels as a positive one:
        // "60%" becomes -60, while the cell's 40 stays 40.
        EXPECT_EQ(t.bestWidth, -60);
        ASSERT_TRUE(t.background);
        EXPECT_EQ(t.background->name, dir.filePath(QStringLiteral("bg.png")));
        EXPECT_FALSE(t.background->image().isNull());
        const RichCell &a = *t.cellAt(0, 0);
        EXPECT_EQ(a.vAlign, RichCellAlign::Bottom); // from the table
        EXPECT_EQ(a.bestWidth, 40);
        EXPECT_EQ(a.bestHeight, 20);
        EXPECT_EQ(a.borderColor, clBlue);
        ASSERT_TRUE(a.background);
        EXPECT_EQ(t.cellAt(0, 1)->vAlign, RichCellAlign::Top);
        EXPECT_FALSE(t.cellAt(0, 2)->background); // a background that cannot be loaded is left out
        // The table's red border colour is not copied into its cells. A cell without a colour of
        // its own keeps clNone, unlike the vertical alignment, which does come down from the table
        // or row.
        EXPECT_EQ(t.cellAt(0, 2)->borderColor, clNone);
        const RichTable &u = *r.items[1].table;
        EXPECT_EQ(u.cellSpacing, 2); // the default
        EXPECT_EQ(u.borderColor, clNone);
        EXPECT_EQ(u.bestWidth, 300);
        EXPECT_FALSE(u.background);
        EXPECT_EQ(u.cellAt(0, 0)->vAlign, RichCellAlign::Top); // from the row
        EXPECT_EQ(u.cellAt(0, 0)->bestWidth, -25);
    }
    // Cells read as "middle" unless told otherwise.
    {
        const auto r = readHtml(QStringLiteral("<table><tr><td>x</table>"));
        EXPECT_EQ(r.items[0].table->cells[0].vAlign, RichCellAlign::Middle);
    }
    // Hostile spans are capped.
    {
        const auto r = readHtml(QStringLiteral("<table><tr><td colspan=999999 rowspan=999999>x</table>"));
        const RichTable &t = *r.items[0].table;
        EXPECT_EQ(t.columns, HtmlImporter::MaxColSpan);
        // The product is taken in 64 bits, so a large row count cannot overflow and slip under the
        // limit as a small or negative number.
        EXPECT_LE(qint64(t.rows) * t.columns, HtmlImporter::MaxTableCells);
    }
}

TEST(HtmlImporter, PagesCannotAskQtsTableLayoutForHours)
{
    // Qt's layout adds a table's lengths up in fixed-point numbers and
    // never ended past them; it lays a merged cell out once for each of its
    // rows, so three merged cells of 100 rows within one another kept it
    // busy for hours. Lengths are bounded; such a table's rows are no
    // longer merged, each keeping its text.
    {
        // The values still fit a 32-bit int, so the results below come from the bounds and not
        // from numbers that failed to parse.
        const auto r = readHtml(QStringLiteral("<table border=300000 cellpadding=1000000000 cellspacing=2000000000 "
                                               "width=99999999><tr><td width=99999999 height=99999999>x</table>"));
        const RichTable &t = *r.items[0].table;
        EXPECT_EQ(t.borderWidth, RichTable::MaxLineWidth);
        EXPECT_EQ(t.cellPadding, RichTable::MaxCellRoom);
        EXPECT_EQ(t.cellSpacing, RichTable::MaxCellRoom);
        EXPECT_EQ(t.bestWidth, RichTable::MaxBestLength);
        EXPECT_EQ(t.cells[0].bestWidth, RichTable::MaxBestLength);
        EXPECT_EQ(t.cells[0].bestHeight, RichTable::MaxBestLength);
    }
    // `levels` tables within one another, each a cell of `rowCount` rows
    // around the next, and a cell of its own in each row beside it.
    const auto page = [](int levels, int rowCount) {
        QString rows;
        // Counting starts at 1 because the row with the merged cell is already the first. For a
        // rowCount of 10 this adds the rows r1 to r9.
        for (int i = 1; i < rowCount; ++i)
            rows += QStringLiteral("<tr><td>r%1").arg(i);
        QString html;
        for (int i = 0; i < levels; ++i)
            html += QStringLiteral("<table><tr><td rowspan=%1>level %2").arg(rowCount).arg(i + 1);
        // The tables are closed from the inside out. "beside" and the further rows come after the
        // nested table, so they belong to the table around it and fill its second column.
        for (int i = 0; i < levels; ++i)
            html += QStringLiteral("<td>beside%1").arg(rows) + QStringLiteral("</table>");
        return html;
    };
    const auto mergedRows = [](const RichTable &t) {
        // A merged cell is stored once, however many rows it covers, so this counts merged cells
        // and not the places they take.
        return std::count_if(t.cells.begin(), t.cells.end(), [](const RichCell &c) { return c.rowSpan > 1; });
    };
    {
        // Two levels of ten rows ask for little: both stay merged.
        const auto r = readHtml(page(2, 10));
        const RichTable &outer = *r.items[0].table;
        EXPECT_EQ(mergedRows(outer), 1);
        // Item 0 of the merged cell is its text "level 1" and item 1 the nested table. At one
        // layout per row, the inner merged cell is laid out 10 x 10 = 100 times.
        EXPECT_EQ(mergedRows(*outer.cellAt(0, 0)->items[1].table), 1);
    }
    {
        // Here the innermost cell would be laid out 100 x 100 x 100 = 1,000,000 times, so the
        // outer table has to give up its merging.
        const auto r = readHtml(page(3, 100));
        const RichTable &outer = *r.items[0].table;
        EXPECT_EQ(mergedRows(outer), 0);
        EXPECT_EQ(outer.rows, 100);
        // 100 rows of 2 columns make 200 cells. The places once covered in column 0 get cells of
        // their own, and so "r1" is still found in row 1, column 1.
        ASSERT_EQ(outer.cells.size(), 200u); // every place a cell of its own
        EXPECT_EQ(outer.cells[0].items[0].text, QStringLiteral("level 1"));
        EXPECT_EQ(outer.cellAt(1, 0)->items.size(), 1u);
        EXPECT_EQ(outer.cellAt(1, 1)->items[0].text, QStringLiteral("r1"));
        // The tables inside ask for little once the outer rows are not merged.
        const RepeatedLayouts repeated = repeatedTableLayouts(r.items, RichDocument::MaxShownTableNesting);
        EXPECT_LE(repeated.items, double(RichTable::MaxRepeatedLayouts) + repeated.heldItems);
    }
}

TEST(HtmlImporter, TableHeadingRowsCellLinesAndColours)
{
    struct Case {
        const char *html;
        // Counts the rows of a thead only when it opens the table: two rows in the first case, but
        // 0 when an ordinary row comes before it.
        int headingRows;
        // -1 means that no cell gave a width, which is not the same as a width of 0 given on
        // purpose. A property whose name merely ends in "border-width" counts as none given.
        int cellBorderWidth;
        // The styles follow the CSS order for several values. Two are top and bottom, then the
        // sides, so "none solid" leaves left and right. Three are top, sides, bottom, so "solid
        // solid none" drops the bottom line. Four go clockwise from the top, so "solid none solid
        // none" keeps top and bottom.
        int firstCellBorders;
    } cases[] = {
        {"<table><thead><tr><td>a<tr><td>b</thead><tr><td>c</table>", 2, -1, RichCellBorder::All},
        {"<table><tr><td>a</tr><thead><tr><td>b</thead></table>", 0, -1, RichCellBorder::All}, // not at the top
        {"<table><tr><td style=\"border-width: 3px; border-style: solid\">a</table>", 0, 3, RichCellBorder::All},
        {"<table><tr><td style=\"border-width: 2px; border-style: none solid\">a</table>", 0, 2,
         RichCellBorder::Left | RichCellBorder::Right},
        {"<table><tr><td style=\"border-width:1px;border-style:solid solid none\">a</table>", 0, 1,
         RichCellBorder::Left | RichCellBorder::Right | RichCellBorder::Top},
        {"<table><tr><td style=\"border-width: 0px; border-style: solid none solid none\">a</table>", 0, 0,
         RichCellBorder::Top | RichCellBorder::Bottom},
        {"<table><tr><td style=\"border-width: 99999px\">a</table>", 0, HtmlImporter::MaxCellBorderWidth,
         RichCellBorder::All},
        {"<table><tr><td style=\"my-border-width: 2px\">a</table>", 0, -1, RichCellBorder::All},
    };
    for (const Case &k : cases) {
        const auto r = readHtml(QString::fromLatin1(k.html));
        ASSERT_FALSE(r.items.empty()) << k.html;
        const RichTable &t = *r.items[0].table;
        EXPECT_EQ(t.headingRows, k.headingRows) << k.html;
        // The width is written on a cell in the page but kept for the table as a whole, while the
        // visible sides stay with the cell.
        EXPECT_EQ(t.cellBorderWidth, k.cellBorderWidth) << k.html;
        EXPECT_EQ(t.cells[0].visibleBorders, k.firstCellBorders) << k.html;
    }
    // A cell shows the table's colour without taking it; a row's colour is its own.
    const auto r = readHtml(QStringLiteral("<table style=\"background-color: #00ff00;\"><tr><td>a<td bgcolor=red>b"
                                           "<tr bgcolor=blue><td>c</table>"));
    const RichTable &t = *r.items[0].table;
    EXPECT_EQ(t.color, clLime);
    EXPECT_EQ(t.cellAt(0, 0)->color, clNone);
    EXPECT_EQ(t.cellAt(0, 1)->color, clRed);
    // The row's colour is stored in its cells, so "c" is blue without naming a colour itself.
    EXPECT_EQ(t.cellAt(1, 0)->color, clBlue);
}

TEST(HtmlImporter, Lists)
{
    // Nested bulleted lists: bullet, circle, square.
    {
        const auto r = readHtml(QStringLiteral("<ul><li>a<ul><li>b<ul><li>c</ul></ul></ul>"));
        const auto markers = itemsOfStyle(r.items, RichItemStyle::ListMarker);
        ASSERT_EQ(markers.size(), 3u);
        const QString expected[] = {QString(QChar(0x2022)), QStringLiteral("o"), QString(QChar(0x25AA))};
        for (int i = 0; i < 3; ++i) {
            // A marker holds two indexes, the list style and the level within it. Both refer to
            // the returned styles, where the importer put the lists it needed.
            const ListLevel &level = r.styles.listStyles[markers[i]->listStyle].levels[markers[i]->listLevel];
            EXPECT_EQ(level.bulletText, expected[i]) << i;
            // Each level moves in by 24, which gives 0, 24 and 48 for the three lists.
            EXPECT_EQ(level.markerIndent, 24 * i) << i;
        }
    }
    // "value" 5 numbers that item 5 and the next 6; ol restarts only when no other is open.
    {
        RichDocument doc;
        HtmlImporter importer;
        // Traced: "a" is 1, "b" is set to 5 and "c" follows with 6. The second list starts at 3,
        // the list inside it counts from 1 by itself, and "f" goes on with 4, so the inner list
        // must not disturb the count of the outer one.
        importer.importInto(doc, QStringLiteral("<ol><li>a<li value=5>b<li>c</ol>"
                                                "<ol start=3><li>d<ol><li>e</ol><li>f</ol>"));
        QStringList shown;
        for (const RichItem &item : doc.items())
            if (item.style == RichItemStyle::ListMarker)
                shown << item.text.trimmed();
        EXPECT_EQ(shown, QStringList({"1.", "5.", "6.", "3.", "1.", "4."}));
    }
    // A type on li overrides the list's marker.
    {
        // The ol alone would give plain numbers, so a lower roman level can only come from the
        // type on the item.
        const auto r = readHtml(QStringLiteral("<ol><li type=i>a</ol>"));
        const auto markers = itemsOfStyle(r.items, RichItemStyle::ListMarker);
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(r.styles.listStyles[markers[0]->listStyle].levels[markers[0]->listLevel].type,
                  ListLevel::LowerRoman);
    }
}

TEST(HtmlImporter, ListsNestedTooDeepStayOnTheDeepestLevelAndCloseInPairs)
{
    // Lists nested far deeper than a list style has levels, for both kinds:
    // each closed again, then a list at the first level.
    for (const QString kind : {QStringLiteral("ul"), QStringLiteral("ol")}) {
        // Names the kind of list in a failure message, since both kinds run through the same
        // checks.
        SCOPED_TRACE(kind.toStdString());
        constexpr int Deep = 50;
        QString html;
        for (int i = 0; i < Deep; ++i)
            html += QStringLiteral("<%1><li>d%2").arg(kind).arg(i);
        // One closing tag for each opening one. Lists that were too deep for a level of their own
        // must be closed without leaving a level, or the outer levels would end too early and the
        // closing tags no longer match.
        for (int i = 0; i < Deep; ++i)
            html += QStringLiteral("</%1>").arg(kind);
        html += QStringLiteral("<p>after</p><%1><li>again</%1>").arg(kind);
        const auto r = readHtml(html);
        const auto markers = itemsOfStyle(r.items, RichItemStyle::ListMarker);
        // The 50 nested items and the one after them all keep a marker. Being too deep changes an
        // item's level and does not remove it.
        ASSERT_EQ(markers.size(), size_t(Deep + 1));
        int deepest = 0;
        for (const RichItem *m : markers) {
            // The level must be a valid index into the levels of its list style. How deep the list
            // really lies follows from style and level together, which is why listDepth takes
            // both.
            EXPECT_LT(m->listLevel, StyleSet::MaxListLevels);
            deepest = std::max(deepest, r.styles.listDepth(m->listStyle, m->listLevel));
        }
        EXPECT_GE(deepest, 3);
        EXPECT_LT(deepest, HtmlImporter::MaxListNesting);
        // Back at the first level, numbered from 1 again.
        const RichItem &again = *markers.back();
        // Depth 0 shows that opening and closing came out even. For ol the number 1 also shows
        // that the count of the deep lists was not carried on.
        EXPECT_EQ(r.styles.listDepth(again.listStyle, again.listLevel), 0);
        EXPECT_EQ(again.text.trimmed(), kind == QLatin1String("ul") ? QString(QChar(0x2022)) : QStringLiteral("1."));
        EXPECT_TRUE(describeImported(r.items).contains(QStringLiteral("|[0]after|#"))) << describeImported(r.items).toStdString();
    }
    // Never closed: read in a moment.
    QString unclosed;
    // 40,000 lists are opened and none is closed. The count below then shows that every li still
    // gave its marker.
    for (int i = 0; i < 20000; ++i)
        unclosed += QStringLiteral("<ul><ol><li>x");
    const auto r = readHtml(unclosed);
    EXPECT_EQ(itemsOfStyle(r.items, RichItemStyle::ListMarker).size(), 20000u);
}

TEST(HtmlImporter, PicturesAreLoadedFromLocalFilesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeAll(dir.filePath("p.png"), pngOfSize(40, 20)));
    const QString base = dir.path() + QLatin1Char('/');
    // Relative names are joined to the base path, so the path needs its closing slash. The page
    // has a scaled picture by height, one by width, one in a link, a remote one, a missing one and
    // an img with no source.
    const auto r = readHtml(QStringLiteral("<img src=\"p.png\" height=10 alt=\"pic\"> <img src=p.png width=8>"
                                           "<a href=\"x.html\"><img src=\"p.png\"></a>"
                                           "<img src=\"http://example.org/p.png\"><img src=missing.png><img>"),
                            StyleSet(), base);
    const auto pictures = itemsOfStyle(r.items, RichItemStyle::Picture);
    const auto hot = itemsOfStyle(r.items, RichItemStyle::HotPicture);
    // Four and not five, because the img without a source leaves no item. The remote and the
    // missing picture do leave one, and the one inside the link is counted as a hot picture.
    ASSERT_EQ(pictures.size(), 4u);
    ASSERT_EQ(hot.size(), 1u);
    // The file is 40 x 20. Height 10 halves it, giving width 40 x 10 / 20 = 20, and width 8 of the
    // second picture gives height 20 x 8 / 40 = 4.
    EXPECT_EQ(pictures[0]->picture->width, 20); // in proportion to the picture
    EXPECT_EQ(pictures[0]->picture->height, 10);
    EXPECT_EQ(pictures[0]->picture->altText, QStringLiteral("pic"));
    EXPECT_EQ(pictures[0]->picture->imageFileName, base + QStringLiteral("p.png"));
    // Scaling changes only the size to show; the loaded image keeps its own 40 x 20 pixels.
    EXPECT_EQ(pictures[0]->picture->image().size(), QSize(40, 20));
    EXPECT_EQ(pictures[1]->picture->height, 4);
    EXPECT_EQ(hot[0]->tag, base + QStringLiteral("x.html"));
    const QByteArray placeholder = HtmlImporter::placeholderPicture()->data;
    // The remote picture gets the same data as the missing file, which shows that it was not
    // fetched.
    EXPECT_EQ(pictures[2]->picture->data, placeholder);
    EXPECT_EQ(pictures[3]->picture->data, placeholder);
    EXPECT_NE(pictures[0]->picture->data, placeholder);
}

TEST(HtmlImporter, BrokenInputEndsWithoutHang)
{
    // 10,000 tables within one another, none of them closed, with one word in the innermost cell.
    QString nested;
    for (int i = 0; i < 10000; ++i)
        nested += QStringLiteral("<table><tr><td>");
    nested += QStringLiteral("deep");
    // Besides cut-off tags and closing tags with no opening one, the inputs push numbers to their
    // limits. 2147483647 is the largest 32-bit int, so counting on to the next li would overflow
    // it, and 65534 rows of 1000 columns would ask for over 65 million places.
    const QString inputs[] = {
        QStringLiteral("<p"),
        QStringLiteral("<a href=\"x"),
        QStringLiteral("<!-- x"),
        QStringLiteral("text <"),
        QStringLiteral("<"),
        QStringLiteral("&#99999999999999999999;&"),
        QStringLiteral("<li><li value=2147483647><li><ol start=2147483647><li><li>"),
        QStringLiteral("</table></tr></td><td></ul></ol></a></font></span></pre></p></div>"),
        QStringLiteral("<table><tr><td rowspan=65534 colspan=1000>x<tr><td colspan=1000>y</table>"),
        QStringLiteral("<table><table><tr><tr><td><td><a href=x><a name=y><img src=z></table>"),
        nested,
    };
    for (const QString &html : inputs) {
        RichDocument doc;
        HtmlImporter importer;
        importer.importInto(doc, html);
        // Nothing about the result is checked here; the case passes once the import has returned.
        SUCCEED();
    }
    RichDocument doc;
    HtmlImporter importer;
    // Imported once more to look at the content: however the importer bounds the nesting, the
    // innermost text must still reach the document.
    importer.importInto(doc, nested);
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("deep")));
}

// ---------------------------------------------------------------------------
// Real pages nobody here wrote: tables, pictures, title and words as xmllint
// and Python's HTML parser see them.

QString runImportTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // The wait ends after two minutes, and it also fails if the program could not be started. The
    // caller gets no text in both cases. Only standard output is returned, so complaints a parser
    // writes to standard error do not mix with the result.
    if (!p.waitForFinished(120000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// For each page (arguments: page, encoding, page, encoding, ...) the text
// outside title, script and style without any white space, and a NUL.
const char *wordsScript = R"(
import sys, html.parser, re
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.skip = 0
        self.out = []
    def handle_starttag(self, tag, attrs):
        if tag in ('script', 'style', 'title'):
            self.skip += 1
    def handle_endtag(self, tag):
        if tag in ('script', 'style', 'title') and self.skip:
            self.skip -= 1
    def handle_data(self, data):
        if not self.skip:
            self.out.append(data)
args = sys.argv[1:]
for page, encoding in zip(args[0::2], args[1::2]):
    p = P()
    p.feed(open(page, 'rb').read().decode(encoding, errors='replace'))
    p.close()
    sys.stdout.buffer.write(re.sub(r'\s+', '', ''.join(p.out)).encode('utf-8') + b'\0')
)";

// Counts items inside table cells too, as the XPath expressions count elements at any depth. The
// int matches the type toInt gives for the other side.
int countImportedItems(const RichItemList &items, int style)
{
    return int(itemsOfStyle(items, style).size());
}

TEST(HtmlImporter, RealPagesMatchXmllintAndPython)
{
    QStringList candidates = {QStringLiteral("/usr/share/doc/geany/html/index.html"),
                              QStringLiteral("/usr/share/doc/mimetex/mimetex.html")};
    // The iterator gives files in no fixed order. That does no harm, because pages, results and
    // script arguments are filled in the same step and share an index.
    QDirIterator it(QStringLiteral("/usr/share/doc/libxslt1-dev/html/html"), {QStringLiteral("*.html")});
    while (it.hasNext())
        candidates << it.next();
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed (scripts/install-deps.sh)";
    QStringList pages;
    // Python takes the script text after -c, and the rest reaches it as sys.argv[1:], where it is
    // read as pairs of page and encoding.
    QStringList pythonArgs = {QStringLiteral("-c"), QLatin1String(wordsScript)};
    std::vector<HtmlImporter::Result> results;
    for (const QString &page : candidates) {
        const QByteArray bytes = testsupport::readAll(page);
        // Candidates that are not installed read as empty and are left out here, before anything
        // is added to the lists that have to stay in step.
        if (bytes.isEmpty())
            continue;
        QString encoding;
        // The encoding found is handed on to Python, so both sides decode the bytes alike and a
        // difference in words comes from the parsing.
        const QString html = decodeHtmlPage(bytes, &encoding);
        HtmlImporter importer;
        importer.basePath = QFileInfo(page).absolutePath() + QLatin1Char('/');
        results.push_back(importer.read(html, StyleSet()));
        pages << page;
        pythonArgs << page << encoding;
    }
    if (pages.isEmpty())
        GTEST_SKIP() << "no documentation pages installed (scripts/install-deps.sh)";
    // One run of Python covers all pages. Its output has a NUL after each page, so splitting three
    // pages gives four parts, the last one empty; the check below therefore asks for at least as
    // many parts as pages.
    const QStringList expectedWords = runImportTool(QStringLiteral("python3"), pythonArgs).split(QChar(0));
    ASSERT_GE(expectedWords.size(), pages.size());

    for (int i = 0; i < pages.size(); ++i) {
        const QString &page = pages[i];
        const HtmlImporter::Result &r = results[i];
        // xmllint answers in one line such as "12 3 Some title". Split at blanks, the first two
        // parts are the counts, and the rest is joined again as the title, which may contain
        // blanks itself.
        const QString counts = runImportTool(QStringLiteral("xmllint"),
                                       {QStringLiteral("--html"), QStringLiteral("--xpath"),
                                        QStringLiteral("concat(count(//table), ' ', count(//img), ' ', string(//title))"),
                                        page});
        const QStringList parts = counts.split(QLatin1Char(' '));
        // Output with fewer than two parts, as when the tool gave nothing, stops the test before
        // parts[1] is read.
        ASSERT_GE(parts.size(), 2) << page.toStdString();
        EXPECT_EQ(countImportedItems(r.items, RichItemStyle::Table), parts[0].toInt()) << page.toStdString();
        // A picture inside a link has a style of its own here but is a plain img to xmllint, so
        // the two counts are added.
        const int pictures = countImportedItems(r.items, RichItemStyle::Picture) + countImportedItems(r.items, RichItemStyle::HotPicture);
        EXPECT_EQ(pictures, parts[1].toInt()) << page.toStdString();
        // Line breaks and runs of blanks in a title are reduced on both sides, which also removes
        // the line feed ending the tool's output.
        EXPECT_EQ(r.title.simplified(), parts.mid(2).join(QLatin1Char(' ')).simplified()) << page.toStdString();

        // The text is gathered through table cells as well and compared without white space, since
        // paragraphs and cells separate words here in ways the plain character data of the page
        // does not show.
        QString words;
        forEachRichItem(r.items, [&](const RichItem &item, int) {
            // (the zero-width blank of an empty element is none of its words)
            if (item.isText() && !item.htmlEmptyInline)
                words += item.text;
            return true;
        });
        // White space as Python's expression reads it, non-breaking blanks included.
        words.remove(QRegularExpression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption));
        const QString &expected = expectedWords[i];
        if (words != expected) {
            // Counts the characters both texts have in common from the start; if one is the
            // beginning of the other, it stops at the shorter length. The message shows 100
            // characters from 40 before that point, or from the start when the difference comes
            // earlier.
            qsizetype at = 0;
            while (at < words.size() && at < expected.size() && words.at(at) == expected.at(at))
                ++at;
            ADD_FAILURE() << page.toStdString() << ": words differ at " << at << "\n ours:   "
                          << words.mid(std::max<qsizetype>(at - 40, 0), 100).toStdString() << "\n python: "
                          << expected.mid(std::max<qsizetype>(at - 40, 0), 100).toStdString();
        }
        // Only this page has known picture files beside it. The fixed count guards against both
        // parsers agreeing on too few.
        if (page.contains(QLatin1String("geany"))) {
            // Every picture comes from the page's images folder.
            EXPECT_EQ(pictures, 21);
            // A picture that failed to load would still be counted, so its data is compared with
            // the placeholder to show that the base path led to the real files.
            const QByteArray placeholder = HtmlImporter::placeholderPicture()->data;
            for (const RichItem *item : itemsOfStyle(r.items, RichItemStyle::Picture))
                EXPECT_NE(item->picture->data, placeholder) << item->picture->imageFileName.toStdString();
        }
    }
}

} // namespace
