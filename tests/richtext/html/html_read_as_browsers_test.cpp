// Pages written by other programs read as browsers read them: attribute
// values in single quotes or none, every named character reference of HTML5,
// table captions, example text in "xmp", links with an empty address; and
// saved unedited they keep their links as written and gain no blanks.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_file.h"
#include "richtext/html/html_tokenizer.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_read_as_browsers {

// The attributes of the first tag of `html` as "name=value" joined by " | ".
QString attributesOf(const QString &html)
{
    HtmlTokenizer t(html);
    t.next();
    QStringList out;
    for (const HtmlAttribute &a : t.attributes)
        out << a.name + QLatin1Char('=') + a.value;
    return out.join(QStringLiteral(" | "));
}

TEST(HtmlReadAsBrowsers, QuotesDelimitAttributeValues)
{
    struct Case {
        const char *html;
        const char *attributes;
    } cases[] = {
        // sqlite3-doc's requirements.html, queryplanner.html and famous.html
        {"<a href='matrix/uri.html#R-00013-61831'>", "href=matrix/uri.html#R-00013-61831"},
        {"<li class='search' id='search_menubutton'>", "class=search | id=search_menubutton"},
        {"<a name='fig1'>", "name=fig1"},
        {"<img src='images/sqlitepie.jpg' alt='pie chart' width=280 height=250>",
         "src=images/sqlitepie.jpg | alt=pie chart | width=280 | height=250"},
        {"<a href = 'queryplanner.html'>", "href=queryplanner.html"},
        {"<a href=\"javascript:void(0)\" onclick='toggle_div(\"submenu\")'>",
         "href=javascript:void(0) | onclick=toggle_div(\"submenu\")"},
        {"<a title=\"it's\" href='say \"hi\".html'>", "title=it's | href=say \"hi\".html"},
        {"<a href=support.html title=Support>", "href=support.html | title=Support"},
        {"<a href=a/b.html>", "href=a/b.html"},
        {"<a href='open", "href=open"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(attributesOf(QString::fromUtf8(c.html)), QString::fromUtf8(c.attributes)) << c.html;
}

// The text a run of `html` reads as.
QString textOf(const QString &html)
{
    HtmlTokenizer t(html);
    t.afterBlank = true;
    QString out;
    while (!t.atEnd()) {
        t.next();
        if (t.kind == HtmlTokenizer::Text)
            out += t.text;
    }
    return out;
}

TEST(HtmlReadAsBrowsers, NamedReferencesOfHtml5)
{
    struct Case {
        const char *html;
        const char *text;
    } cases[] = {
        {"&lsqb;expr&rsqb; &lpar;name&rpar;", "[expr] (name)"}, // sqlite3-doc's lang_expr.html
        {"bra: &lang; ket: &rang;", "bra: \u27E8 ket: \u27E9"},  // doxygen-doc's htmlcmds.html
        {"&check; &NotEqualTilde; &AMP;", "\u2713 \u2242\u0338 &"},
        {"&AMp; &lsqbx; &checkmark", "&AMp; &lsqbx; &checkmark"}, // unknown ones stay as written
        // an unknown name that starts with one of HTML 4's is that one and text
        {"&notaname; &copyright &ampx;", "\u00ACaname; \u00A9right &x;"},
        // also a name of HTML5's that needs ";" and has none
        {"&notin x &notin;", "\u00ACin x \u2209"},
        {"&copy 2024 &check tick", "\u00A9 2024 &check tick"},   // only HTML 4's names without ";"
        {"a&nbsp;b&NonBreakingSpace;c&#160;d", "a\u00A0b\u00A0c\u00A0d"}, // non-breaking blanks
    };
    for (const Case &c : cases)
        EXPECT_EQ(textOf(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

TEST(HtmlReadAsBrowsers, EveryNamedReferenceAsPythonReadsIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import html.entities, json; "
                                 "print(json.dumps({k: v for k, v in html.entities.html5.items() if k.endswith(';')}))")});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QJsonObject table = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    ASSERT_GT(table.size(), 2000);
    for (auto it = table.begin(); it != table.end(); ++it) {
        QString expected = it.value().toString();
        // Alone in a run of text a non-breaking blank stands for a plain one.
        expected.replace(QChar(0xA0), QLatin1Char(' '));
        EXPECT_EQ(textOf(QLatin1Char('&') + it.key()), expected) << it.key().toStdString();
    }
}

// Items as one line: "|" starts a paragraph, "^" a caption paragraph, text
// as written, a link's text followed by its target in braces, "B:" before
// bold text, tables as T(rows x columns).
QString describe(const HtmlImporter::Result &r)
{
    QString out;
    for (const RichItem &item : r.items) {
        if (item.newParagraph)
            out += QLatin1Char('|');
        if (item.newParagraph && r.styles.paraStyle(item.paraStyle).name == QLatin1String(HtmlImporter::TableCaptionStyle))
            out += QLatin1Char('^');
        if (item.isText()) {
            if (r.styles.textStyle(item.style).font.bold)
                out += QStringLiteral("B:");
            out += item.text;
            if (!item.tag.isEmpty())
                out += QLatin1Char('{') + item.tag + QLatin1Char('}');
        } else if (item.style == RichItemStyle::Table) {
            out += QStringLiteral("T(%1x%2)").arg(item.table->rows).arg(item.table->columns);
        } else if (item.style == RichItemStyle::Picture || item.style == RichItemStyle::HotPicture) {
            out += QStringLiteral("P");
        }
    }
    return out;
}

TEST(HtmlReadAsBrowsers, PagesOfOtherProgramsKeepTheirText)
{
    struct Case {
        const char *html;
        const char *items;
    } cases[] = {
        // doxygen-doc's tables.html: the caption in front of its table.
        {"<table class=\"doxtable\">\n<caption>Complex table</caption>\n<tr>\n<th>Column 1 </th></tr></table>",
         "|^Complex table|T(1x1)"},
        {"<table><tr><td>a</td></tr><caption>Late <a href='x.html'>one</a></caption></table><p>b",
         "|^Late one{/site/x.html}|T(1x1)|b"},
        // Example text: no links, no pictures, no references, lines kept.
        {"<p>Example:</p><xmp><A HREF=\"other.html\"><IMG SRC=\"pic.gif\"></A>\n  &amp; stays\n</xmp><p>End",
         "|Example:|<A HREF=\"other.html\"><IMG SRC=\"pic.gif\"></A>|  &amp; stays|End"},
        // python3-dev's python-policy.html: a link to the page itself.
        {"<li class=\"nav-item\"><a href=\"\">Debian Python Policy</a></li>", "|Debian Python Policy{/site/}"},
        // Bold around spans stays bold.
        // The blank between two spans is no part of the second one, which is kept as read.
        {"<p>x <b><span class=\"pre\">bold</span> <span>words</span></b> y", "|x B:boldB: B:words y"},
        // A line break between blocks is no blank of the next paragraph.
        {"<h2>Heading</h2>\n<p>First</p>\n<ul>\n<li>One</li>\n</ul>\n<p>After</p>\n<div>\n<p>In a div</p>\n</div>",
         "|B:Heading|First|One|After|In a div"},
        {"<p>text <b>bold</b> </p>\n<p>next</p>", "|text B:bold|next"},
        {"<p>&nbsp;</p><p>two</p>", "| |two"},
        // A heading after text follows it with no empty line between.
        {"<p>Intro</p>\n<h2>Section</h2>\n<p>Text</p>", "|Intro|B:Section|Text"},
        {"Loose text<h3>Heading</h3>", "|Loose text|B:Heading"},
        {"<ul><li>Item<h5>In the item</h5></li></ul>", "|Item|B:In the item"},
        {"<p>a<br><br>b</p><h4>c</h4>", "|a||b|B:c"},
        // Preformatted lines keep their own blanks, and the line end in
        // front of "</pre>" adds no empty line.
        {"<h3>Code</h3>\n<pre class=\"display\">first line\n  second line\n</pre>\n<p>Last",
         "|B:Code|first line|  second line|Last"},
        // The blank white space leaves at the end of a line is none.
        {"<p>see\n<pre>code</pre>", "|see|code"},
        // sqlite3-doc's lang_expr.html: list items inside "pre".
        {"<p>second:\n\n</p><ul><pre>\n<li>CASE x END\n</li><li>CASE y END\n</li></pre></ul><p>After",
         "|second:|CASE x END|CASE y END|After"},
    };
    for (const Case &c : cases) {
        HtmlImporter importer;
        importer.basePath = QStringLiteral("/site/");
        const HtmlImporter::Result r = importer.read(QString::fromUtf8(c.html), StyleSet());
        QString items = describe(r);
        items.remove(QChar(0x2022)); // list markers
        EXPECT_EQ(items, QString::fromUtf8(c.items)) << c.html;
    }
}

// What a page shows a reader, as Python's HTML parser reads it: the links
// and picture sources as written, the anchors, the table captions, the
// non-breaking blanks of its text, the words that a non-breaking blank
// joins, where its empty lines stand (the last word before each; an empty
// table cell shows none) and whether its text starts with an empty line.
const char *pageFactsScript = R"(
import sys, html.parser, json, re
HIDDEN = {'head', 'title', 'script', 'style'}
BLOCKS = set('''p div h1 h2 h3 h4 h5 h6 ul ol li dl dt dd table caption tr td th pre xmp blockquote center
address hr body'''.split())
# Example text is no markup, as browsers read it.
html.parser.HTMLParser.CDATA_CONTENT_ELEMENTS = ('script', 'style', 'xmp')
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.links, self.anchors, self.pictures, self.captions = [], [], [], []
        self.caption = None
        self.text = ''
        self.first_block_empty = None
        self.shown = 0
        self.link_end = None
        self.pre = 0
        self.pre_blanks = 0
        self.before = '\n'
        self.line = ''
        self.last_word = ''
        self.empty_lines = []
        self.joined = []
        self.pre_start = False
        self.cells = []  # per open cell: empty lines before it, whether it shows anything
    # A line ends at a line break, and at a block's edge when it holds text;
    # an empty line ended by a line break is one the reader sees.
    def end_line(self, by_break):
        words = self.line.split()
        if words:
            self.last_word = words[-1]
        elif by_break:
            self.empty_lines.append(self.last_word)
        self.joined += [m for m in re.findall(r'\S*\xa0+\S*', self.line) if m[0] != '\xa0' and m[-1] != '\xa0']
        self.line = ''
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if not self.hidden and (tag == 'br' or tag in BLOCKS):
            self.end_line(tag == 'br')
        if tag in ('td', 'th'):
            self.cells.append([len(self.empty_lines), False])
        if tag == 'img' and not self.hidden:
            self.line += '[img]'
            if self.cells:
                self.cells[-1][1] = True
        if tag in HIDDEN:
            self.hidden += 1
        # A link that goes on right where one to the same target ended (a
        # link split at a change of style) counts once.
        if tag == 'a' and a.get('href') is not None:
            if self.link_end != (a['href'], self.shown):
                self.links.append(a['href'])
            self.link_end = None
        if tag == 'a' and a.get('name'):
            self.anchors.append(a['name'])
        if a.get('id'):
            self.anchors.append(a['id'])
        if tag == 'img':
            self.pictures.append(a.get('src'))
        if tag == 'caption':
            self.caption = ''
        if tag in ('pre', 'xmp'):
            self.pre += 1
            self.before = '\n'
            self.pre_start = True
        if tag == 'br' and self.first_block_empty is None and not self.text.strip():
            self.first_block_empty = True
    def handle_endtag(self, tag):
        if not self.hidden and tag in BLOCKS:
            self.end_line(False)
        if tag in ('td', 'th') and self.cells:
            before, shows = self.cells.pop()
            if not shows:
                del self.empty_lines[before:]
        if tag == 'a' and self.links:
            self.link_end = (self.links[-1], self.shown)
        if tag in HIDDEN and self.hidden:
            self.hidden -= 1
        if tag in ('pre', 'xmp') and self.pre:
            self.pre -= 1
        if tag == 'caption' and self.caption is not None:
            self.captions.append(' '.join(self.caption.split()))
            self.caption = None
    def handle_data(self, data):
        if self.hidden:
            return
        self.text += data
        if self.cells and data.strip():
            self.cells[-1][1] = True
        if self.pre:
            # A line end inside "pre" is a line break; the one right after
            # "<pre>" shows none.
            lines = data.split('\n')
            if self.before == '\n' and not self.line and len(lines) > 1 and not lines[0] and self.pre_start:
                lines = lines[1:]
            for piece in lines[:-1]:
                self.line += piece
                self.end_line(True)
            self.line += lines[-1]
        else:
            self.line += data
        self.pre_start = False
        for c in data:
            # Blanks that only a hard blank keeps outside "pre": at the start
            # of a line and after another blank.
            if self.pre and c == ' ' and self.before in ' \n\xa0':
                self.pre_blanks += 1
            self.before = c
        self.shown += len(''.join(data.split()))
        if self.caption is not None:
            self.caption += data
        if self.first_block_empty is None and data.strip():
            self.first_block_empty = False
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, encoding='utf-8', errors='replace').read())
    page.close()
    page.end_line(False)
    print(json.dumps({'links': page.links, 'anchors': page.anchors, 'pictures': page.pictures,
                      'captions': page.captions, 'hardBlanks': page.text.count('\xa0') + page.pre_blanks,
                      'joined': page.joined, 'emptyLines': page.empty_lines,
                      'firstLineEmpty': bool(page.first_block_empty)}))
)";

struct PageFacts {
    QStringList links;
    QStringList anchors;
    QStringList pictures;
    QStringList captions;
    int hardBlanks = 0;
    QStringList joined;
    QStringList emptyLines;
    bool firstLineEmpty = false;
};

std::vector<PageFacts> pageFacts(const QStringList &pages)
{
    std::vector<PageFacts> out;
    for (const QJsonObject &o : pagefacts::runOverPages(pageFactsScript, pages)) {
        out.push_back({pagefacts::strings(o[QStringLiteral("links")]), pagefacts::strings(o[QStringLiteral("anchors")]),
                       pagefacts::strings(o[QStringLiteral("pictures")]), pagefacts::strings(o[QStringLiteral("captions")]),
                       o[QStringLiteral("hardBlanks")].toInt(), pagefacts::strings(o[QStringLiteral("joined")]),
                       pagefacts::strings(o[QStringLiteral("emptyLines")]), o[QStringLiteral("firstLineEmpty")].toBool()});
    }
    return out;
}

TEST(HtmlReadAsBrowsers, AnUneditedSaveKeepsLinksAsWrittenAndAddsNoBlank)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QString fixtures = testsupport::fixture(QStringLiteral("html_pages"));
    const QStringList sources = {
        fixtures + QStringLiteral("/single_quotes.html"),
        fixtures + QStringLiteral("/captions_and_references.html"),
        fixtures + QStringLiteral("/blanks_and_root_links.html"),
        fixtures + QStringLiteral("/headings_and_hard_blanks.html"),
        QStringLiteral("/usr/share/doc/sqlite3/queryplanner.html"), // sqlite3-doc: single quotes
        QStringLiteral("/usr/share/doc/sqlite3/lang_expr.html"),    // references of HTML5, hard blanks
        QStringLiteral("/usr/share/doc/python3/python-policy.html"), // href=""
    };
    QStringList originals;
    for (const QString &source : sources)
        if (QFileInfo::exists(source)) // else a package not installed yet
            originals << source;
    ASSERT_GE(originals.size(), 3);
    const std::vector<PageFacts> before = pageFacts(originals);
    ASSERT_EQ(before.size(), size_t(originals.size()));
    QTemporaryDir dir;
    QStringList saved;
    for (int i = 0; i < originals.size(); ++i) {
        const QString &source = originals[i];
        SCOPED_TRACE(source.toStdString());
        // Each page in a folder of its own with the pictures it shows:
        // saving writes beside the page.
        const QString folder = dir.filePath(QString::number(i));
        QDir().mkpath(folder);
        const QString page = folder + QLatin1Char('/') + QFileInfo(source).fileName();
        ASSERT_TRUE(QFile::copy(source, page));
        for (const QString &picture : before[size_t(i)].pictures) {
            const QString from = QFileInfo(source).absolutePath() + QLatin1Char('/') + picture;
            if (picture.contains(QLatin1Char(':')) || picture.startsWith(QLatin1Char('/')) || !QFileInfo::exists(from))
                continue;
            QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + picture).absolutePath());
            QFile::copy(from, folder + QLatin1Char('/') + picture);
        }
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        saved << page;
    }
    const std::vector<PageFacts> after = pageFacts(saved);
    ASSERT_EQ(after.size(), size_t(saved.size()));
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(originals[int(i)].toStdString());
        EXPECT_FALSE(before[i].links.isEmpty());
        EXPECT_EQ(pagefacts::firstDifference(before[i].links, after[i].links, QStringLiteral(" ")), std::string()) << "links";
        EXPECT_EQ(pagefacts::firstDifference(before[i].anchors, after[i].anchors, QStringLiteral(" ")), std::string()) << "anchors";
        EXPECT_EQ(pagefacts::firstDifference(before[i].pictures, after[i].pictures, QStringLiteral(" ")), std::string()) << "pictures";
        EXPECT_EQ(pagefacts::firstDifference(before[i].captions, after[i].captions, QStringLiteral(" ")), std::string()) << "captions";
        EXPECT_LE(after[i].hardBlanks, before[i].hardBlanks) << "blanks added";
        EXPECT_EQ(pagefacts::firstDifference(before[i].joined, after[i].joined, QStringLiteral(" ")), std::string()) << "words a non-breaking blank joins";
        EXPECT_EQ(pagefacts::firstDifference(before[i].emptyLines, after[i].emptyLines, QStringLiteral(" ")), std::string()) << "empty lines";
        EXPECT_EQ(after[i].firstLineEmpty, before[i].firstLineEmpty) << "an empty first line";
    }
}

} // namespace html_read_as_browsers
