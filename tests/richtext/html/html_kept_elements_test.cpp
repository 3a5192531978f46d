// Pages of other programs saved by the editor keep what a browser and a
// screen reader see of their structure: headings, definition lists,
// quotations, preformatted text, code, big and nobr as the elements they were read
// as, every link as written (also one without text, two side by side to
// one target, the blank between two links outside both), a table that
// stands in a list item inside it, and text a table row holds outside its
// cells. Saved unedited and with a word typed elsewhere.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextBlock>
#include <QTextImageFormat>

#include <functional>

#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_kept_elements {

// What Python's HTML parser finds of a page's structure: the elements the
// editor has no style of its own for (name and attributes but the anchors),
// every link with its text, the words in order, and per list item the
// blocks it holds.
const char *structureScript = R"(
import sys, html.parser, json
HIDDEN = {'head', 'title', 'script', 'style'}
# Where a browser ends a line: words on either side stay apart.
BLOCKS = set('''p div h1 h2 h3 h4 h5 h6 ul ol li dl dt dd table caption tr td th pre blockquote br hr
section header details summary main'''.split())
KEPT = set('h1 h2 h3 h4 h5 h6 dl dt dd blockquote pre code kbd samp var tt big nobr'.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.elements, self.links, self.items, self.text = [], [], [], ''
        self.link = None
        self.open_items = []
    def handle_starttag(self, tag, attrs):
        if tag in HIDDEN:
            self.hidden += 1
        if tag in BLOCKS:
            self.text += ' '
        if tag in KEPT:
            kept = sorted('%s=%s' % (k, v or '') for k, v in attrs if k not in ('id', 'name'))
            self.elements.append(' '.join([tag] + kept))
        if tag == 'a' and dict(attrs).get('href') is not None:
            self.link = [dict(attrs)['href'], '']
            self.links.append(self.link)
        if tag == 'li':
            self.open_items.append([])
            self.items.append(self.open_items[-1])
        if tag in ('table', 'pre', 'dl', 'blockquote') and self.open_items:
            self.open_items[-1].append(tag)
    def handle_endtag(self, tag):
        if tag in HIDDEN and self.hidden:
            self.hidden -= 1
        if tag in BLOCKS:
            self.text += ' '
        if tag == 'a':
            self.link = None
        if tag == 'li' and self.open_items:
            self.open_items.pop()
        if tag in ('ol', 'ul'):
            self.open_items = []
    def handle_data(self, data):
        if self.hidden:
            return
        self.text += data
        if self.link is not None:
            self.link[1] += data
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, encoding='utf-8', errors='replace').read())
    page.close()
    print(json.dumps({'elements': page.elements,
                      'links': [href + ' -> ' + ' '.join(text.split()) for href, text in page.links],
                      'words': page.text.split(),
                      'items': [' '.join(i) for i in page.items]}))
)";

struct Structure {
    QStringList elements;
    QStringList links;
    QStringList words;
    QStringList items;
};

std::vector<Structure> structures(const QStringList &pages)
{
    std::vector<Structure> out;
    for (const QJsonObject &o : pagefacts::runOverPages(structureScript, pages))
        out.push_back({pagefacts::strings(o[QStringLiteral("elements")]), pagefacts::strings(o[QStringLiteral("links")]),
                       pagefacts::strings(o[QStringLiteral("words")]), pagefacts::strings(o[QStringLiteral("items")])});
    return out;
}

// The word every fixture has in a plain paragraph; the edit types in front of it.
const QString EditMark = QStringLiteral("Elsewhere");
const QString Typed = QStringLiteral("Typed");

TEST(HtmlKeptElements, PagesOfOtherWritersKeepTheirStructure)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QString fixtures = testsupport::fixture(QStringLiteral("html_pages"));
    const QStringList names = {
        QStringLiteral("pandoc_structure.html"),     // headings, dl, blockquote, pre, code, empty links, table in an item
        QStringLiteral("rustdoc_items.html"),        // code headings, "Run" and icon links, kbd, var, samp, tt
        QStringLiteral("groff_rows.html"),           // text of a row outside its cells
        QStringLiteral("texinfo_definitions.html"),  // dl with samp and var, pre, blockquote
        QStringLiteral("libreoffice_list_table.html"), // a table and a paragraph after an item's first paragraph
        QStringLiteral("latex2html_methods.html"),   // big brackets, a method name in nobr
    };
    QStringList originals;
    for (const QString &name : names)
        originals << fixtures + QLatin1Char('/') + name;
    const std::vector<Structure> before = structures(originals);
    ASSERT_EQ(before.size(), size_t(originals.size()));

    QTemporaryDir dir;
    QStringList saved;
    for (bool edit : {false, true}) {
        for (int i = 0; i < originals.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString() + (edit ? " (edited)" : " (unedited)"));
            const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(i).arg(edit));
            QDir().mkpath(folder);
            const QString page = folder + QLatin1Char('/') + names[i];
            ASSERT_TRUE(QFile::copy(originals[i], page));
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            if (edit) {
                QTextCursor at = doc.textDocument()->find(EditMark);
                EXPECT_FALSE(at.isNull()) << "the page's text lost \"Elsewhere\"";
                if (!at.isNull()) {
                    at.setPosition(at.selectionStart());
                    at.insertText(Typed + QLatin1Char(' '));
                }
            }
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
            saved << page;
        }
    }
    const std::vector<Structure> after = structures(saved);
    ASSERT_EQ(after.size(), 2 * before.size());
    for (size_t k = 0; k < after.size(); ++k) {
        const size_t i = k % before.size();
        const bool edited = k >= before.size();
        SCOPED_TRACE(names[int(i)].toStdString() + (edited ? " (edited)" : " (unedited)"));
        QStringList words = after[k].words;
        if (edited)
            EXPECT_TRUE(words.removeOne(Typed)) << "the typed word";
        EXPECT_EQ(pagefacts::firstDifference(before[i].words, words), std::string()) << "words";
        EXPECT_EQ(pagefacts::firstDifference(before[i].elements, after[k].elements), std::string()) << "elements";
        EXPECT_EQ(pagefacts::firstDifference(before[i].links, after[k].links), std::string()) << "links";
        EXPECT_EQ(pagefacts::firstDifference(before[i].items, after[k].items), std::string()) << "what list items hold";
    }
}

// Inline code and its kin keep a fixed font on screen (var: italic), and a
// blank between two links is text of its own.
TEST(HtmlKeptElements, CodeLooksFixedAndBlanksStayBetweenLinks)
{
    HtmlImporter importer;
    const HtmlImporter::Result r = importer.read(
        QStringLiteral("<p>a <code>c</code> <kbd>k</kbd> <samp>s</samp> <tt>t</tt> <var>v</var> "
                       "<a href=\"x.html\">one</a> <a href=\"x.html\">two</a></p>"),
        StyleSet());
    struct Expected {
        const char *text;
        bool fixed;
        bool italic;
    } expected[] = {{"c", true, false}, {"k", true, false}, {"s", true, false}, {"t", true, false}, {"v", false, true}};
    for (const Expected &e : expected) {
        const auto it = std::find_if(r.items.begin(), r.items.end(),
                                     [&](const RichItem &item) { return item.text == QLatin1String(e.text); });
        ASSERT_NE(it, r.items.end()) << e.text;
        const FontInfo &font = r.styles.textStyle(it->style).font;
        EXPECT_EQ(font.name == importer.fixedFontName, e.fixed) << e.text;
        EXPECT_EQ(font.italic, e.italic) << e.text;
    }
    QStringList runs;
    for (const RichItem &item : r.items)
        if (item.isText())
            runs << item.text + (item.tag.isEmpty() ? QString() : QStringLiteral("{link}"));
    EXPECT_EQ(runs.join(QLatin1Char('|')).section(QStringLiteral("|one"), 1),
              QStringLiteral("{link}| |two{link}"));
}

// A page saved and read again gives the items of the first reading, with
// the elements they keep.
TEST(HtmlKeptElements, APageReadAgainFromItsSaveGivesTheSameItems)
{
    const char *pages[] = {
        "<dl class=\"docutils\"><dt>Term</dt><dd><p>Text</p><ul><li>one</li><li>two</li></ul></dd></dl><p>after</p>",
        "<blockquote><p>said</p><ol><li>a<pre>x = 1\n  y</pre></li><li><h3>Title</h3>b</li></ol></blockquote>",
        "<ul><li><p>First</p><table><tr><td>c</td></tr></table><p>More</p></li><li>Next</li></ul>",
        "<p>See <a href=\"x.html\"><code>f()</code></a>, <a href=\"#top\" class=\"anchor\"></a>"
        "<a href=\"y.html\">one</a><a href=\"y.html\">two</a> <kbd>Ctrl</kbd></p>",
        "<table><tr>stray words<td>cell</td></tr></table>",
        "<pre class=\"example\"><code>first\n\n  third <var>v</var></code></pre><h2 align=center>End</h2>",
        // Tag soup: a row inside a link, a heading in a heading, an anchor in a link.
        "<p>a <a href=\"#y\" class=\"c\"><tr></a> b</p><h1>one<h2>two</h2></h1>",
        "<p><a href=\"x.html\">in <span id=\"k\"></span>link</a></p>",
    };
    // Quotations nested deeper than the elements an item keeps, with code
    // in them: the deepest are read but not kept.
    const QByteArray deep = QByteArray("<blockquote>").repeated(HtmlImporter::MaxKeptNesting + 8)
                            + "<p>deep <code>" + QByteArray("<kbd>").repeated(HtmlImporter::MaxKeptNesting + 8) + "c"
                            + QByteArray("</kbd>").repeated(HtmlImporter::MaxKeptNesting + 8) + "</code> end</p>"
                            + QByteArray("</blockquote>").repeated(HtmlImporter::MaxKeptNesting + 8) + "<p>after</p>";
    std::vector<QByteArray> all(std::begin(pages), std::end(pages));
    all.push_back(deep);
    QTemporaryDir dir;
    for (const QByteArray &html : all) {
        SCOPED_TRACE(html.left(200).constData());
        const QString page = dir.filePath(QStringLiteral("page.html"));
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<html><body>") + html + "</body></html>\n");
        file.close();
        RichDocument first;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(first, page, &error)) << error.toStdString();
        const RichItemList items = first.items();
        ASSERT_TRUE(HtmlPageFile::save(first, page, 1, &error)) << error.toStdString();
        RichDocument second;
        ASSERT_TRUE(HtmlPageFile::load(second, page, &error)) << error.toStdString();
        const RichItemList again = second.items();
        ASSERT_EQ(again.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_TRUE(again[i] == items[i]) << "item " << i << ": " << items[i].text.toStdString() << " "
                                              << items[i].htmlBlocks.join(QLatin1Char('/')).toStdString() << " | "
                                              << again[i].htmlBlocks.join(QLatin1Char('/')).toStdString() << " | "
                                              << items[i].htmlInline.join(QLatin1Char('/')).toStdString() << " | "
                                              << again[i].htmlInline.join(QLatin1Char('/')).toStdString();
        }
    }
}

// Example text ("xmp", as sqlite's and python's documentation still write
// it) is saved as the preformatted text browsers draw it as: its block with
// its margins and lines, in the fixed font, its markup as text.
TEST(HtmlKeptElements, ExampleTextIsSavedAsPreformattedText)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("example.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body><p>Before</p><xmp><A HREF=\"other.html\"><IMG SRC=\"pic.gif\"></A>\n"
               "  &amp; stays</xmp><p>After</p></body></html>");
    file.close();
    RichDocument doc;
    QString error;
    ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
    ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("<pre>&lt;A HREF=\"other.html\"&gt;&lt;IMG SRC=\"pic.gif\"&gt;&lt;/A&gt;\n"
                               "  &amp;amp; stays</pre>"))
        << saved.toStdString();
    EXPECT_FALSE(saved.contains("rvts")) << "no text style of the editor's";
}

// An anchor around text ("<a name=x>Old</a>", as hand-written pages and
// old converters have it) keeps its text in an element of its own, which a
// browser draws as its own box; the element carries the anchor that stands
// at it, another one stands in front, and a second save writes the page
// the first one wrote.
TEST(HtmlKeptElements, AnAnchorAroundTextKeepsItsText)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("anchors.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body><p><a name=\"old\">Old</a> and <a name=\"named\" id=\"other\">both</a> anchors, "
               "<a href=\"#old\">back</a>.</p></body></html>");
    file.close();
    QByteArray saves[2];
    for (QByteArray &saved : saves) {
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        saved = file.readAll();
        file.close();
    }
    for (const char *part : {"<a name=\"old\">Old</a> and ",
                             "<a name=\"named\"></a><a id=\"other\">both</a> anchors, ",
                             "<a href=\"#old\">back</a>."})
        EXPECT_TRUE(saves[0].contains(part)) << part << "\n" << saves[0].toStdString();
    EXPECT_EQ(saves[1], saves[0]);
}

// What a browser's parser reads of a page's pictures and line breaks, in
// the order of the text: each "img" and "br" with all its attributes
// (sorted), and the words between them.
const char *pictureScript = R"(
import sys, html.parser, json
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.seen = []
    def handle_starttag(self, tag, attrs):
        if tag in ('head', 'style', 'script'):
            self.hidden += 1
        if tag in ('img', 'br'):
            self.seen.append(' '.join(['<' + tag] + sorted('%s=%s' % (k, v or '') for k, v in attrs)) + '>')
    handle_startendtag = handle_starttag
    def handle_endtag(self, tag):
        if tag in ('head', 'style', 'script') and self.hidden:
            self.hidden -= 1
    def handle_data(self, data):
        if not self.hidden:
            self.seen.extend(data.split())
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, encoding='utf-8', errors='replace').read())
    page.close()
    print(json.dumps({'seen': page.seen}))
)";

// The position of the document's `n`th picture.
int picturePosition(QTextDocument &doc, int n)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                for (int i = 0; i < it.fragment().length(); ++i)
                    if (n-- == 0)
                        return it.fragment().position() + i;
            }
    return -1;
}

// A page's pictures keep their tag as read (Doxygen's footer picture its
// class) while they show what they showed then: unedited, with a word typed
// beside one, after Enter in front of one. A copy keeps the class but not
// the id; a picture shown at another size gets that size and keeps the rest.
TEST(HtmlKeptElements, PicturesKeepTheirTagAsRead)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QString original = testsupport::fixture(QStringLiteral("html_pages/doxygen_footer.html"));
    const QString figure = QStringLiteral(
        "<img alt=flow class=diagram height=31 id=flow src=doxygen.svg style=border:1px solid;width:104px title=Flow "
        "width=104>");
    const QString footer = QStringLiteral("<img alt=doxygen class=footer height=31 src=doxygen.svg width=104>");
    const QStringList read = {QStringLiteral("Elsewhere"), QStringLiteral("in"), QStringLiteral("the"),
                              QStringLiteral("text"), QStringLiteral("a"), QStringLiteral("figure:"), figure,
                              QStringLiteral("ends"), QStringLiteral("here."), QStringLiteral("Generated"),
                              QStringLiteral("by"), footer, QStringLiteral("1.9.4")};
    struct Case {
        const char *name;
        std::function<void(QTextDocument &)> edit;
        QStringList expected;
    };
    const auto with = [&](qsizetype at, const QString &inserted) {
        QStringList out = read;
        out.insert(at, inserted);
        return out;
    };
    const auto replaced = [&](qsizetype at, const QString &by) {
        QStringList out = read;
        out[at] = by;
        return out;
    };
    const Case cases[] = {
        {"unedited", [](QTextDocument &) {}, read},
        {"a word typed after the footer picture",
         [](QTextDocument &doc) {
             QTextCursor c(&doc);
             c.setPosition(picturePosition(doc, 1) + 1);
             c.insertText(QStringLiteral(" Typed"));
         },
         with(12, QStringLiteral("Typed"))},
        {"a word typed in front of the footer picture",
         [](QTextDocument &doc) {
             QTextCursor c(&doc);
             c.setPosition(picturePosition(doc, 1));
             c.insertText(QStringLiteral("Typed "));
         },
         with(11, QStringLiteral("Typed"))},
        {"a word typed after the figure",
         [](QTextDocument &doc) {
             QTextCursor c(&doc);
             c.setPosition(picturePosition(doc, 0) + 1);
             c.insertText(QStringLiteral(" Typed"));
         },
         with(7, QStringLiteral("Typed"))},
        {"Enter after the figure",
         [](QTextDocument &doc) {
             QTextCursor c(&doc);
             c.setPosition(picturePosition(doc, 0) + 1);
             c.insertBlock();
         },
         with(7, QStringLiteral("<br>"))},
        {"the figure copied behind the footer picture",
         [](QTextDocument &doc) {
             QTextCursor c(&doc);
             c.setPosition(picturePosition(doc, 0));
             c.setPosition(picturePosition(doc, 0) + 1, QTextCursor::KeepAnchor);
             const QTextDocumentFragment copy = c.selection();
             c.setPosition(picturePosition(doc, 1) + 1);
             c.insertFragment(copy);
         },
         with(12, QString(figure).remove(QStringLiteral(" id=flow")))},
        {"the figure shown at half its size",
         [](QTextDocument &doc) {
             QTextCursor c(&doc);
             c.setPosition(picturePosition(doc, 0));
             c.setPosition(picturePosition(doc, 0) + 1, QTextCursor::KeepAnchor);
             QTextImageFormat f = c.charFormat().toImageFormat();
             f.setWidth(52);
             f.setHeight(16);
             c.setCharFormat(f);
         },
         replaced(6, QStringLiteral("<img alt=flow class=diagram height=16 id=flow src=doxygen.svg style=border:1px "
                                    "solid title=Flow width=52>"))},
    };
    QTemporaryDir dir;
    QStringList saved;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::number(saved.size()));
        QDir().mkpath(folder);
        const QString page = folder + QStringLiteral("/a_8h.html");
        ASSERT_TRUE(QFile::copy(original, page));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        c.edit(*doc.textDocument());
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        saved << page;
    }
    const std::vector<QJsonObject> facts = pagefacts::runOverPages(pictureScript, QStringList{original} + saved);
    ASSERT_EQ(facts.size(), size_t(saved.size() + 1));
    EXPECT_EQ(pagefacts::firstDifference(read, pagefacts::strings(facts[0][QStringLiteral("seen")])), std::string())
        << "the fixture as read";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(pagefacts::firstDifference(cases[i].expected, pagefacts::strings(facts[i + 1][QStringLiteral("seen")])),
                  std::string());
    }
}

} // namespace html_kept_elements
