// Pages of other programs keep their own lists, list items, lines and the
// ids of their blocks, inline elements and pictures through a save, as a
// browser's parser reads them:
// "ol", "ul" and "li" with the attributes they were written with (no
// "type=1", "value=1" or "type=disc" of the editor's), an id on its own
// element (never an "a" of its own, never one directly inside a list), a
// line with its attributes inside the box it stood in, a paragraph the
// page opened around a block, and a media part between blocks without a
// paragraph of the editor's around it. Saved unedited, and after a word
// typed in a list item, Enter in one, a deleted item and a paste: each kept
// attribute and id is still on its own text, and no new item or paragraph
// has a copy of an id.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

#include "richtext/editor/rich_text_view.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_kept_lists {

// For each page, one line of JSON as Python's HTML parser reads its body:
//   elements:  the lists, items, lines, boxes, paragraphs and parts, each
//              as "parent>tag attribute=value ..." with all attributes;
//   ids:       per element with an id, "tag#id words", its first words;
//   misplaced: the "a" elements that stand directly in a list or table;
//   twice:     the ids that more than one element has;
//   words:     the text a reader sees;
//   breaks:    each "br" and "wbr" with all its attributes and the words
//              beside it, "br class=x | before>after".
const char *listScript = R"(
import sys, html.parser, json
WATCH = set('ul ol li dl dt dd hr h1 h2 h3 div section nav header hgroup center p object button blockquote main aside article address'.split())
VOID = set('br img hr meta link input col base wbr'.split())
# A paragraph ends at the start of a block, and an end tag of a paragraph
# that is not open makes an empty one, as browsers read it.
ENDS_P = set('address article aside blockquote center details div dl dd dt fieldset figure footer form h1 h2 h3 h4 h5 '
             'h6 header hgroup hr li main menu nav ol p pre section table ul'.split())
P_SCOPE = set('button table td th caption object'.split())
# Elements a new item, term or description does not close on its way to
# the one before it ("<dt><center>term<dd>" puts the description in the
# centred block); a box, a paragraph or an address gives way.
SPECIAL = set('applet article aside blockquote body button caption center dd details dir dl dt fieldset figcaption '
              'figure footer form h1 h2 h3 h4 h5 h6 header hgroup html iframe li listing main marquee menu nav '
              'noscript object ol pre section select summary table tbody td textarea tfoot th thead tr ul xmp'.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.body = False
        self.open = []
        self.elements, self.misplaced, self.words, self.twice = [], [], [], []
        self.ids = {}
        self.breaks, self.waiting = [], []
    def handle_starttag(self, tag, attrs):
        if tag == 'body':
            self.body = True
            return
        if not self.body:
            return
        a = dict(attrs)
        if tag in ENDS_P and self.open_p() is not None:
            del self.open[self.open_p():]
        # An item ends at the next item of its list, a term or description
        # at the next one of its list, as browsers read it.
        items, lists = (('li',), ('ul', 'ol')) if tag == 'li' else (('dt', 'dd'), ('dl',))
        if tag in ('li', 'dt', 'dd'):
            for i in range(len(self.open) - 1, -1, -1):
                if self.open[i][0] in lists:
                    break
                if self.open[i][0] in items:
                    del self.open[i:]
                    break
                if self.open[i][0] in SPECIAL:
                    break
        parent = self.open[-1][0] if self.open else 'body'
        if tag in WATCH:
            self.elements.append(parent + '>' + ' '.join([tag] + sorted('%s=%s' % (k, v or '') for k, v in attrs)))
        if tag in ('br', 'wbr'):
            before = ''.join(self.words).split()
            self.waiting.append('%s | %s>' % (' '.join([tag] + sorted('%s=%s' % (k, v or '') for k, v in attrs)),
                                              before[-1] if before else ''))
        if tag == 'a' and parent in ('ul', 'ol', 'table', 'tbody', 'thead', 'tr'):
            self.misplaced.append(' '.join('%s=%s' % (k, v or '') for k, v in attrs))
        if a.get('id') in self.ids:
            self.twice.append(a['id'])
        elif a.get('id'):
            self.ids[a['id']] = [tag, '']
        if tag not in VOID:
            self.open.append((tag, a.get('id')))
        if tag in WATCH or tag == 'br':
            self.handle_data(' ')
    def open_p(self):
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i][0] == 'p':
                return i
            if self.open[i][0] in P_SCOPE:
                return None
        return None
    def handle_endtag(self, tag):
        if tag == 'p' and self.body and self.open_p() is None:
            self.elements.append((self.open[-1][0] if self.open else 'body') + '>p')
        if tag in WATCH:
            self.handle_data(' ')
        if tag in [t for t, _ in self.open]:
            while self.open and self.open.pop()[0] != tag:
                pass
    def handle_data(self, data):
        if not self.body:
            return
        if self.waiting and data.split():
            self.breaks += [w + data.split()[0] for w in self.waiting]
            self.waiting = []
        self.words.append(data)
        for _, i in self.open:
            if i:
                self.ids[i][1] += data
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    page.breaks += page.waiting
    ids = ['%s#%s %s' % (v[0], k, ' '.join(v[1].split()[:2])) for k, v in page.ids.items()]
    print(json.dumps({'elements': page.elements, 'ids': ids, 'misplaced': page.misplaced, 'twice': page.twice,
                      'words': ''.join(page.words).split(), 'breaks': page.breaks}))
)";

struct ListFacts {
    QStringList elements;
    QStringList ids;
    QStringList misplaced;
    QStringList words;
    QStringList twice;
    QStringList breaks;
};

// The facts of each page, in one run of Python for all.
std::vector<ListFacts> factsOf(const QStringList &pages)
{
    std::vector<ListFacts> facts;
    for (const QJsonObject &o : pagefacts::runOverPages(listScript, pages))
        facts.push_back({pagefacts::strings(o[QStringLiteral("elements")]), pagefacts::strings(o[QStringLiteral("ids")]),
                         pagefacts::strings(o[QStringLiteral("misplaced")]), pagefacts::strings(o[QStringLiteral("words")]),
                         pagefacts::strings(o[QStringLiteral("twice")]), pagefacts::strings(o[QStringLiteral("breaks")])});
    facts.resize(pages.size());
    return facts;
}

QByteArray pageWith(const QByteArray &body)
{
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>t</title>\n</head>\n<body>\n" + body
           + "\n</body>\n</html>\n";
}

// Cut from the writers' own output.
const struct PageCase {
    const char *name;
    const char *body;
} pages[] = {
    // python-markdown's footnotes and its "<p><center>" (markdown_extras)
    {"python-markdown",
     "<p><center>Centred note</center></p>\n<address>Brasswick, 1 Quay Street</address>\n\n"
     "<div class=\"footnote\">\n<hr />\n<ol>\n<li id=\"fn:1\">\n<p>See the data sheet.&#160;<a class=\"footnote-backref\" "
     "href=\"#fnref:1\" title=\"Jump back to footnote 1 in the text\">&#8617;</a></p>\n</li>\n<li id=\"fn:2\">\n"
     "<p>And the errata.&#160;<a class=\"footnote-backref\" href=\"#fnref:2\">&#8617;</a></p>\n</li>\n</ol>\n</div>"},
    // pandoc's title block, table of contents, sections and an object between paragraphs (pandoc_media)
    {"pandoc",
     "<header id=\"title-block-header\">\n<h1 class=\"title\">Blinker media</h1>\n</header>\n"
     "<nav id=\"TOC\" role=\"doc-toc\">\n<ul>\n<li><a href=\"#circuit\">Circuit</a></li>\n"
     "<li><a href=\"#footer\">Footer</a></li>\n</ul>\n</nav>\n<section id=\"circuit\" class=\"level1\">\n"
     "<h1>Circuit</h1>\n<p>The wiring diagram:</p>\n<object type=\"image/svg+xml\" data=\"wiring.svg\" width=\"300\">\n"
     "Wiring diagram\n</object>\n<p>the listing below.</p>\n</section>"},
    // hevea's section heading and its rule (hevea_formula)
    {"hevea",
     "<h2 id=\"sec1\" class=\"section\">1&#X2003;Pythagoras</h2><p>\nThe theorem says a+b.\n</p>\n"
     "<hr class=\"horizontal-rule\" style=\"height:2px\"><blockquote class=\"quote\"><em>This document was translated "
     "from LaTeX by </em><a href=\"http://hevea.inria.fr/index.html\"><em>HEVEA</em></a><em>.</em></blockquote>"},
    // txt2tags' title group and body box (txt2tags_page)
    {"txt2tags",
     "<header>\n<hgroup>\n<h1>Colours</h1>\n<h2>txt2tags</h2>\n</hgroup>\n</header>\n<article>\n\n"
     "<div class=\"body\" id=\"body\">\n<p>\nA paragraph of <strong>plain</strong> text.\n</p>\n</div>\n</article>"},
    // docutils' lists with their classes, one starting at 3 (docutils_html5)
    {"docutils",
     "<main id=\"led-blinker-reference\">\n<h1 class=\"title\">LED blinker reference</h1>\n"
     "<section id=\"wiring\">\n<h2>Wiring</h2>\n<ol class=\"arabic simple\" start=\"3\">\n<li><p>Connect the LED.</p></li>\n"
     "<li><p>Add the resistor.</p></li>\n</ol>\n<ul class=\"simple\">\n<li><p>RA0</p></li>\n<li><p>RB1</p></li>\n"
     "</ul>\n</section>\n</main>"},
    // LibreOffice's numbered list with a further paragraph in an item (libreoffice_list_table)
    {"LibreOffice",
     "<h2 class=\"western\">Parts list</h2>\n<ol>\n\t<li><p>Resistors</p>\n\t<p>Checked by hand.</p>\n\t</li>\n"
     "\t<li><p>Capacitors</p></li>\n</ol>"},
    // python-markdown's footnote reference (markdown_extras), and by hand
    // in the form of its footnotes an empty note and one that begins with
    // a list of its own
    {"python-markdown ids",
     "<p>Set the TRIS register first<sup id=\"fnref:1\"><a class=\"footnote-ref\" href=\"#fn:1\">1</a></sup>.</p>\n"
     "<div class=\"footnote\">\n<hr />\n<ol>\n<li id=\"fn:1\"></li>\n<li id=\"fn:2\"><ol><li id=\"fn:2-a\">Port A.</li>\n"
     "<li id=\"fn:2-b\">Port B.</li></ol></li>\n</ol>\n</div>"},
    // ids written by hand on a span, a picture and anchors around text (anchors_by_id)
    {"ids by hand",
     "<p><a name=\"old-style\" id=\"old-style\">Old</a> and <a name=\"named\" id=\"other-id\">both</a> anchors.</p>\n"
     "<p><span id=\"inline-span\">inline</span> text and a picture <img id=\"picture\" src=\"missing.png\" alt=\"none\">.</p>"},
    // pandoc's numbered lines of code (pandoc_structure), and Vim's :TOhtml
    // with line numbers (vim_line_numbers)
    {"code lines",
     "<div class=\"sourceCode\" id=\"cb1\"><pre class=\"sourceCode c\"><code class=\"sourceCode c\"><span id=\"cb1-1\">"
     "<a href=\"#cb1-1\" aria-hidden=\"true\" tabindex=\"-1\"></a><span class=\"dt\">int</span> x <span class=\"op\">=</span> "
     "<span class=\"dv\">1</span><span class=\"op\">;</span></span>\n<span id=\"cb1-2\"><a href=\"#cb1-2\" "
     "aria-hidden=\"true\" tabindex=\"-1\"></a><span class=\"cf\">return</span> x<span class=\"op\">;</span></span>"
     "</code></pre></div>\n"
     "<pre id='vimCodeElement'>\n<span id=\"L1\" class=\"LineNr\" data-LineNr-content=\"1 \"><input "
     "type='invalid_input_type' class=\"LineNr\" value=\"1\" readonly='readonly' size=\"2\"></span>procedure blink is\n"
     "<span id=\"L2\" class=\"LineNr\" data-LineNr-content=\"2 \"><input type='invalid_input_type' class=\"LineNr\" "
     "value=\"2\" readonly='readonly' size=\"2\"></span>  -- toggle the led\n</pre>"},
    // By hand, in docutils' form: lists directly one after another, each
    // its own
    {"lists one after another",
     "<ul class=\"simple\">\n<li><p>RA0</p></li>\n</ul>\n<ul class=\"simple\">\n<li><p>RB1</p></li>\n</ul>\n"
     "<ol class=\"arabic\">\n<li><p>Connect.</p></li>\n</ol>\n<ol class=\"arabic\">\n<li><p>Test.</p></li>\n</ol>\n"
     "<ul class=\"first\">\n<li>Left</li>\n</ul>\n<ol class=\"last\">\n<li>Right</li>\n</ol>\n"
     "<ol>\n<li>One</li>\n</ol>\n<ol>\n<li>Two</li>\n</ol>"},
    // By hand: lines inside list items, after text, alone and after a
    // paragraph, each staying in its item
    {"lines in items",
     "<ul>\n<li>Before the line<hr>after it</li>\n<li><hr></li>\n<li>Last</li>\n</ul>\n"
     "<ol class=\"arabic\">\n<li><p>Wire it.</p>\n<hr class=\"rule\"></li>\n<li><p>Test it.</p></li>\n</ol>"},
    // By hand, in the form of docutils' nested lists: an item after one
    // that holds a list of its own
    {"item after a nested list",
     "<ul class=\"simple\">\n<li>Ports<ul>\n<li>RA0</li>\n<li>RA1</li>\n</ul>\n</li>\n<li>Timers</li>\n</ul>"},
    // By hand, in python-markdown's footnote form: an item with an id
    // that begins with a picture with an id of its own
    {"item beginning with a picture",
     "<ol>\n<li id=\"fn:1\"><img id=\"fig1\" src=\"missing.png\" alt=\"board\"> The board.</li>\n"
     "<li id=\"fn:2\">The case.</li>\n</ol>"},
    // By hand, python-markdown's "<p><center>" as hand-written pages of old
    // have it, without the paragraph's end tag: in list items, the last
    // one ended by its list, and in a box
    {"paragraphs left open around centred lines",
     "<ul>\n<li><p><center>one</center>\n<li><p class=\"note\"><center>two</center></ul>\n"
     "<div class=\"box\"><p><center>three</center></div>"},
    // The same with the block inside the paragraph still open where an
    // item, a term's description, a list or a box ends it, and a paragraph
    // around a centred line after them
    {"paragraphs left open around blocks left open",
     "<ul>\n<li><p class=\"note\"><div class=\"box\">one\n<li><p class=\"note\"><center>two</ul>\n"
     "<dl>\n<dt><p class=\"note\"><div class=\"box\">term\n<dd>description</dl>\n"
     "<div class=\"box\"><p class=\"note\"><center>three</div>\n<p><center>Centred note</center></p>"},
    // docutils' HTML 4 writer: an item that holds an empty paragraph with
    // its class (and the item's id), and the same in a box
    {"empty paragraphs with a class",
     "<ul class=\"simple\">\n<li id=\"a1\"><p class=\"first\"></p>\n</li>\n<li><p class=\"first\">Second item</p>\n"
     "</li>\n<li><p class=\"first\"></p>\n</li>\n</ul>\n<div class=\"note\"><p class=\"first\"></p>\n"
     "<p class=\"last\">In a box</p>\n</div>"},
    // By hand, as old hand-written pages have it: a term left open around
    // a centred line, without end tags
    {"term left open around a centred line",
     "<dl><dt><center>term<dd>description</dl>\n<dl>\n<dt><blockquote>quoted term\n<dd>its description\n</dl>"},
    // rustdoc's break opportunity in a heading's path
    {"rustdoc",
     "<h1>Struct <a href=\"index.html\">stack</a>::<wbr><a class=\"struct\" href=\"#\">Stack</a>"
     "<button id=\"copy-path\" title=\"Copy item path to clipboard\">Copy item path</button></h1>"},
    // DocBook's break after a table
    {"docbook",
     "<div class=\"table\" id=\"CONVERSIONS-TABLE\"><p class=\"title\"><strong>Table 24.3. Conversions</strong></p>"
     "<div class=\"table-contents\"><table class=\"table\" border=\"1\"><tbody><tr><td>big5_to_mic</td>"
     "<td>MULE</td></tr></tbody></table></div></div><br class=\"table-break\" />\n<p>After the table.</p>"},
    // hand-written: breaks with attributes, two ids at one text
    {"breaks and ids",
     "<p class=\"note\">First line<br class=\"soft\" style=\"clear: both\" id=\"b1\">Second line<br>"
     "<br class=\"gap\">Fourth line</p>\n<p><br class=\"lead\">After a break</p>\n"
     "<p>Set <b id=\"x\"><i id=\"y\">bold</i></b> and <a id=\"p\"><span id=\"q\">anchored</span></a> words, "
     "<a name=\"n\" id=\"m\"><span id=\"o\">named</span></a> too.</p>"},
    // hand-written: lines of code marked by breaks with a class and an id,
    // the first one in front of the first line, in a box
    {"breaks in preformatted text",
     "<div class=\"listing\"><pre class=\"code\"><br class=\"line\" id=\"l1\">procedure blink is"
     "<br class=\"line\" id=\"l2\">  led = on<br class=\"line\" id=\"l3\">end procedure</pre></div>"},
    // GNOME's translation site ("Damned Lies"): boxes with an id that
    // begin with a list with an id, no line in front of the list
    {"boxes beginning with a list",
     "<div id=\"page\">\n    <ul id=\"general\">\n      <li id=\"siteaction-gnome_home\" class=\"home\">"
     "<a href=\"http://www.gnome.org/\">Home</a></li>\n      <li id=\"siteaction-gnome_news\">"
     "<a href=\"http://news.gnome.org\">News</a></li>\n    </ul>\n    <div id=\"header\">\n      <h1>Damned Lies</h1>\n"
     "      <div id=\"tabs\">\n        <ul id=\"portal-globalnav\">\n          <li\n\n            >"
     "<a href=\"/\" title=\"Back to Damned Lies home page\"><span>Home</span></a>\n          </li>\n      <li\n\n"
     "      class=\"selected\"\n\n       ><a href=\"/teams/\"><span>Teams</span></a></li>\n        </ul>\n"
     "      </div> <!-- end of #tabs -->\n    </div> <!-- end of #header -->\n  </div>"},
    // Jetty's welcome page: a box with an id that begins with a table,
    // after a box of paragraphs, and a paragraph right before one
    {"boxes beginning with a table",
     "<div id=\"content\">\n    <h1>Welcome to Jetty 12</h1>\n    <p>\n        The Jetty project is a 100% Java server.\n"
     "      </p>\n  </div>\n\n  <div id=\"links\">\n    <table>\n      <tr>\n        <td>\n          <h2>EE10 demos</h2>\n"
     "          <ul>\n            <li><a href=\"/ee10-test/\">Demo Jetty Webapp</a></li>\n          </ul>\n        </td>\n"
     "      </tr>\n    </table>\n  </div>\n<p>intro</p>\n<div id=\"more\" class=\"c\"><table><tr><td>a</td><td>b</td></tr>"
     "</table></div>"},
    // mdBook's search panel: the empty list its script fills with results;
    // by hand, an empty list whose style sheet gives it a border
    {"empty lists",
     "<div id=\"mdbook-searchresults-outer\" class=\"searchresults-outer hidden\">\n"
     "    <div id=\"mdbook-searchresults-header\" class=\"searchresults-header\"></div>\n"
     "    <ul id=\"mdbook-searchresults\">\n    </ul>\n</div>\n<p>a</p>\n<ul class=\"box\"></ul>\n<ol></ol>\n<p>b</p>"},
    // npm's table of contents: lists written directly in the list around
    // them, after the item they belong to
    {"lists in lists",
     "<section id=\"table_of_contents\">\n<h2 id=\"table-of-contents\">Table of contents</h2>\n<div id=\"_table_of_contents\">"
     "<ul><li><a href=\"#description\">Description</a></li><li><a href=\"#life-cycle-scripts\">Life Cycle Scripts</a></li>"
     "<ul><li><a href=\"#prepare-and-prepublish\">Prepare and Prepublish</a></li><li><a href=\"#dependencies\">"
     "Dependencies</a></li></ul><li><a href=\"#life-cycle-operation-order\">Life Cycle Operation Order</a></li><ul><li>"
     "<a href=\"#npm-ci\"><code>npm ci</code></a></li></ul><li><a href=\"#see-also\">See Also</a></li></ul>\n\n</div>\n"
     "</section>"},
};

struct KeptLists : richtest::RichToolWindow
{
    RichTextEditorWindow *window = nullptr;

    QString writePage(const QByteArray &body, const QString &name = QStringLiteral("page.html"))
    {
        const QString page = path(name);
        EXPECT_TRUE(testsupport::writeAll(page, pageWith(body)));
        return page;
    }
    void openPage(const QByteArray &body)
    {
        window = open(writePage(body));
        window->resize(700, 500);
        window->show();
        QApplication::processEvents();
        window->documentView->setFocus();
    }
    QTextCursor found(const QString &text)
    {
        QTextDocument *doc = window->document().textDocument();
        const QTextCursor f = doc->find(text, 0, QTextDocument::FindCaseSensitively);
        EXPECT_FALSE(f.isNull()) << text.toStdString();
        return f;
    }
    void caretAfter(const QString &text)
    {
        QTextCursor at(window->document().textDocument());
        at.setPosition(found(text).selectionEnd());
        window->documentView->setTextCursor(at);
    }
    void setCursor(const QTextCursor &c) { window->documentView->setTextCursor(c); }
    // Selects from the end of `after` through the end of `through`.
    void selectAfterThrough(const QString &after, const QString &through)
    {
        QTextCursor c = found(after);
        c.setPosition(c.selectionEnd());
        c.setPosition(found(through).selectionEnd(), QTextCursor::KeepAnchor);
        setCursor(c);
    }
    void type(const QString &text) { QTest::keyClicks(window->documentView, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(window->documentView, k, m); }
    // Copies the selection and pastes it after the first `text` and a blank.
    void copyAndPasteAfter(const QString &text)
    {
        key(Qt::Key_C, Qt::ControlModifier);
        caretAfter(text);
        type(QStringLiteral(" "));
        key(Qt::Key_V, Qt::ControlModifier);
    }
    void save()
    {
        sendChildCommand(window, ccSave, 0, &main);
        EXPECT_FALSE(window->isModified());
        delete window;
        window = nullptr;
    }
    // Each case's steps made on `body` opened afresh, and saved: per case
    // the saved page and its facts.
    struct Saved {
        std::string page;
        ListFacts facts;
    };
    template <typename Case, size_t N>
    std::vector<Saved> savedAfterEach(const QByteArray &body, const Case (&cases)[N])
    {
        QStringList saves;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            openPage(body);
            c.steps(*this);
            save();
            saves << path(QStringLiteral("edit-%1.html").arg(saves.size()));
            QFile::remove(saves.last()); // an earlier call's
            EXPECT_TRUE(QFile::rename(path(QStringLiteral("page.html")), saves.last()));
        }
        std::vector<Saved> saved;
        const std::vector<ListFacts> facts = factsOf(saves);
        for (qsizetype i = 0; i < saves.size(); ++i)
            saved.push_back({testsupport::readAll(saves[i]).toStdString(), facts[i]});
        return saved;
    }
};

TEST_F(KeptLists, AnUneditedSaveKeepsListsIdsLinesAndTheirPlaces)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    QStringList originals;
    QStringList saves;
    for (const PageCase &c : pages) {
        originals << writePage(c.body, QStringLiteral("%1-original.html").arg(QLatin1String(c.name)));
        saves << writePage(c.body, QStringLiteral("%1.html").arg(QLatin1String(c.name)));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, saves.last(), &error)) << error.toStdString();
        ASSERT_TRUE(HtmlPageFile::save(doc, saves.last(), 1, &error)) << error.toStdString();
    }
    const std::vector<ListFacts> before = factsOf(originals);
    const std::vector<ListFacts> after = factsOf(saves);
    for (qsizetype i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE(pages[i].name);
        ASSERT_FALSE(before[i].elements.isEmpty());
        const std::string saved = testsupport::readAll(saves[i]).toStdString();
        EXPECT_EQ(pagefacts::firstDifference(before[i].elements, after[i].elements), std::string()) << "elements\n" << saved;
        EXPECT_EQ(pagefacts::firstDifference(before[i].ids, after[i].ids), std::string()) << "ids\n" << saved;
        EXPECT_EQ(after[i].misplaced, QStringList()) << saved;
        EXPECT_EQ(pagefacts::firstDifference(before[i].words, after[i].words), std::string()) << "words\n" << saved;
        EXPECT_EQ(pagefacts::firstDifference(before[i].breaks, after[i].breaks), std::string()) << "breaks\n" << saved;
    }
}

// python-markdown's footnotes, three of them.
const QByteArray footnotes =
    "<p>Text<sup id=\"fnref:1\"><a class=\"footnote-ref\" href=\"#fn:1\">1</a></sup>.</p>\n"
    "<div class=\"footnote\">\n<hr />\n<ol class=\"notes\">\n"
    "<li id=\"fn:1\" class=\"note\">\n<p>First note.</p>\n</li>\n"
    "<li id=\"fn:2\" class=\"note\">\n<p>Second note.</p>\n</li>\n"
    "<li id=\"fn:3\" class=\"note\">\n<p>Third note.</p>\n</li>\n</ol>\n</div>";

TEST_F(KeptLists, EditsLeaveEachItemsAttributesOnItsOwnText)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QStringList hr{QStringLiteral("div>hr")};
    const struct Case {
        const char *name;
        std::function<void(KeptLists &)> steps;
        QStringList ids;   // the items' ids with their first words
        QStringList items; // every "li" and its list's tag
    } cases[] = {
        {"a word typed at the end of an item",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Second note."));
             t.type(QStringLiteral(" Typed"));
         },
         {"li#fn:1 First note.", "li#fn:2 Second note.", "li#fn:3 Third note."},
         {"div>ol class=notes", "ol>li class=note id=fn:1", "ol>li class=note id=fn:2", "ol>li class=note id=fn:3"}},
        {"Enter at the end of an item and a word typed: a new item without an id",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Second note."));
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Added"));
         },
         {"li#fn:1 First note.", "li#fn:2 Second note.", "li#fn:3 Third note."},
         {"div>ol class=notes", "ol>li class=note id=fn:1", "ol>li class=note id=fn:2", "ol>li class=note",
          "ol>li class=note id=fn:3"}},
        {"Enter at the start of an item's text: the new item in front gets no id",
         [](KeptLists &t) {
             QTextCursor c(t.window->document().textDocument());
             c.setPosition(t.found(QStringLiteral("Second note.")).selectionStart());
             t.setCursor(c);
             t.key(Qt::Key_Return);
         },
         {"li#fn:1 First note.", "li#fn:2 Second note.", "li#fn:3 Third note."},
         {"div>ol class=notes", "ol>li class=note id=fn:1", "ol>li class=note", "ol>li class=note id=fn:2",
          "ol>li class=note id=fn:3"}},
        {"the second item deleted",
         [](KeptLists &t) {
             t.selectAfterThrough(QStringLiteral("First note."), QStringLiteral("Second note."));
             t.key(Qt::Key_Delete);
         },
         {"li#fn:1 First note.", "li#fn:3 Third note."},
         {"div>ol class=notes", "ol>li class=note id=fn:1", "ol>li class=note id=fn:3"}},
        {"a word of one item pasted into another",
         [](KeptLists &t) {
             t.setCursor(t.found(QStringLiteral("Third")));
             t.copyAndPasteAfter(QStringLiteral("First note."));
         },
         {"li#fn:1 First note.", "li#fn:2 Second note.", "li#fn:3 Third note."},
         {"div>ol class=notes", "ol>li class=note id=fn:1", "ol>li class=note id=fn:2", "ol>li class=note id=fn:3"}},
    };
    const std::vector<Saved> saves = savedAfterEach(footnotes, cases);
    for (size_t i = 0; i < saves.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const ListFacts &after = saves[i].facts;
        const std::string &saved = saves[i].page;
        QStringList ids;
        for (const QString &id : after.ids)
            if (id.startsWith(QLatin1String("li#")))
                ids << id;
        EXPECT_EQ(ids, c.ids) << saved;
        QStringList items;
        for (const QString &e : after.elements)
            if (e.startsWith(QLatin1String("ol>")) || e.startsWith(QLatin1String("div>ol")) || e.contains(QLatin1String(">hr")))
                items << e;
        EXPECT_EQ(items, hr + c.items) << saved;
        EXPECT_EQ(after.misplaced, QStringList()) << saved;
    }
}

// Two lists directly one after another (docutils' form, by hand).
const QByteArray twoLists = "<ul class=\"first\">\n<li>A one</li>\n<li>A two</li>\n</ul>\n"
                            "<ul class=\"second\">\n<li>B one</li>\n<li>B two</li>\n</ul>";

TEST_F(KeptLists, EditsInListsOneAfterAnotherKeepThemTwo)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const struct Case {
        const char *name;
        std::function<void(KeptLists &)> steps;
        QStringList elements; // every list and item, with its parent
        QStringList words;
    } cases[] = {
        {"Enter in an item of the second list and a word typed",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("B one"));
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Added"));
         },
         {"body>ul class=first", "ul>li", "ul>li", "body>ul class=second", "ul>li", "ul>li", "ul>li"},
         {"A", "one", "A", "two", "B", "one", "Added", "B", "two"}},
        {"the last item of the first list deleted",
         [](KeptLists &t) {
             t.selectAfterThrough(QStringLiteral("A one"), QStringLiteral("A two"));
             t.key(Qt::Key_Delete);
         },
         {"body>ul class=first", "ul>li", "body>ul class=second", "ul>li", "ul>li"},
         {"A", "one", "B", "one", "B", "two"}},
        {"the first item of the second list deleted",
         [](KeptLists &t) {
             t.selectAfterThrough(QStringLiteral("A two"), QStringLiteral("B one"));
             t.key(Qt::Key_Delete);
         },
         {"body>ul class=first", "ul>li", "ul>li", "body>ul class=second", "ul>li"},
         {"A", "one", "A", "two", "B", "two"}},
    };
    const std::vector<Saved> saves = savedAfterEach(twoLists, cases);
    for (size_t i = 0; i < saves.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        QStringList lists;
        for (const QString &e : saves[i].facts.elements)
            if (e.contains(QLatin1String(">ul")) || e.contains(QLatin1String(">li")))
                lists << e;
        EXPECT_EQ(lists, c.elements) << saves[i].page;
        EXPECT_EQ(saves[i].facts.words, c.words) << saves[i].page;
    }
}

// mdBook's empty list of search results, and npm's table of contents with
// a list directly in the list around it (cut down).
const QByteArray emptyAndInnerLists =
    "<div class=\"outer\"><ul id=\"results\">\n</ul></div>\n<p>after</p>\n"
    "<ul><li><a href=\"#a\">Configuration</a></li><ul><li><a href=\"#c\">all</a></li><li><a href=\"#d\">json</a></li>"
    "</ul><li><a href=\"#e\">See Also</a></li></ul>";

TEST_F(KeptLists, EditsBesideEmptyListsAndListsInListsKeepThemInPlace)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QStringList emptyList{"body>div class=outer", "div>ul id=results"};
    const QStringList tree{"body>ul", "ul>li", "ul>ul", "ul>li", "ul>li", "ul>li"};
    const struct Case {
        const char *name;
        std::function<void(KeptLists &)> steps;
        QStringList elements; // every box, list and item, with its parent
        QString words;
    } cases[] = {
        {"a word typed after the empty list",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("after"));
             t.key(Qt::Key_Home);
             t.type(QStringLiteral("Typed "));
         },
         emptyList + tree, "Typed after Configuration all json See Also"},
        {"Enter on the empty list's line and a word typed",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("after"));
             t.key(Qt::Key_Home);
             t.key(Qt::Key_Up);
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Typed"));
         },
         emptyList + tree, "Typed after Configuration all json See Also"},
        {"a word typed on the empty list's line: text of the box, no list",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("after"));
             t.key(Qt::Key_Home);
             t.key(Qt::Key_Up);
             t.type(QStringLiteral("Typed"));
         },
         QStringList{"body>div class=outer"} + tree, "Typed after Configuration all json See Also"},
        {"a word typed after the item in front of the inner list",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Configuration"));
             t.type(QStringLiteral(" Typed"));
         },
         emptyList + tree, "after Configuration Typed all json See Also"},
        {"Enter after the item in front of the inner list and a word typed",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Configuration"));
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Added"));
         },
         emptyList + QStringList{"body>ul", "ul>li", "ul>li", "ul>ul", "ul>li", "ul>li", "ul>li"},
         "after Configuration Added all json See Also"},
        {"Enter in the inner list and a word typed",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("json"));
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Added"));
         },
         emptyList + QStringList{"body>ul", "ul>li", "ul>ul", "ul>li", "ul>li", "ul>li", "ul>li"},
         "after Configuration all json Added See Also"},
        {"a word typed in the inner list",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("all"));
             t.type(QStringLiteral(" Typed"));
         },
         emptyList + tree, "after Configuration all Typed json See Also"},
    };
    const std::vector<Saved> saves = savedAfterEach(emptyAndInnerLists, cases);
    for (size_t i = 0; i < saves.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        QStringList elements;
        for (const QString &e : saves[i].facts.elements)
            if (!e.contains(QLatin1String(">p")))
                elements << e;
        EXPECT_EQ(elements, c.elements) << saves[i].page;
        EXPECT_EQ(saves[i].facts.words.join(QLatin1Char(' ')), c.words) << saves[i].page;
        EXPECT_EQ(saves[i].facts.twice, QStringList()) << saves[i].page;
    }
}

// A paragraph's text with ids on a footnote reference, a span and a
// picture (python-markdown's "sup", hand-written ones as in anchors_by_id),
// and a paragraph with an id of its own.
const QByteArray inlineIds =
    "<p id=\"intro\">Set the TRIS register first<sup id=\"fnref:1\"><a class=\"footnote-ref\" href=\"#fn:1\">1</a></sup>, "
    "then <span id=\"inline-span\">inline</span> text and a picture <img id=\"picture\" src=\"missing.png\" alt=\"none\">.</p>\n"
    "<p id=\"second\">A second paragraph.</p>";

TEST_F(KeptLists, EditsLeaveEachIdOnItsOwnElementAndText)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QStringList unchanged{"p#intro Set the", "sup#fnref:1 1", "span#inline-span inline", "img#picture ",
                                "p#second A second"};
    const struct Case {
        const char *name;
        std::function<void(KeptLists &)> steps;
        QStringList ids;        // each id with its first words
        QStringList paragraphs; // every "p" with its attributes
    } cases[] = {
        {"a word typed in front of the span",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("then "));
             t.type(QStringLiteral("Typed "));
         },
         unchanged,
         {"body>p id=intro", "body>p id=second"}},
        {"a word typed at the start of the span's text",
         [](KeptLists &t) {
             QTextCursor c(t.window->document().textDocument());
             c.setPosition(t.found(QStringLiteral("inline")).selectionStart());
             t.setCursor(c);
             t.type(QStringLiteral("Typed"));
         },
         {"p#intro Set the", "sup#fnref:1 1", "span#inline-span Typedinline", "img#picture ", "p#second A second"},
         {"body>p id=intro", "body>p id=second"}},
        {"a word typed at the end of the span",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("inline"));
             t.type(QStringLiteral("Typed"));
         },
         {"p#intro Set the", "sup#fnref:1 1", "span#inline-span inlineTyped", "img#picture ", "p#second A second"},
         {"body>p id=intro", "body>p id=second"}},
        {"Home and a word typed in the paragraph with an id",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("A second"));
             t.key(Qt::Key_Home);
             t.type(QStringLiteral("Typed "));
         },
         {"p#intro Set the", "sup#fnref:1 1", "span#inline-span inline", "img#picture ", "p#second Typed A"},
         {"body>p id=intro", "body>p id=second"}},
        {"Enter at the start of a paragraph's text: the new paragraph in front gets no id",
         [](KeptLists &t) {
             QTextCursor c(t.window->document().textDocument());
             c.setPosition(t.found(QStringLiteral("A second")).selectionStart());
             t.setCursor(c);
             t.key(Qt::Key_Return);
         },
         unchanged,
         {"body>p id=intro", "body>p", "body>p id=second"}},
        {"Enter in the middle of a paragraph: the new paragraph after it gets no id",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("A second"));
             t.key(Qt::Key_Return);
         },
         unchanged,
         {"body>p id=intro", "body>p id=second", "body>p"}},
        {"the span's word pasted into the other paragraph",
         [](KeptLists &t) {
             t.setCursor(t.found(QStringLiteral("inline")));
             t.copyAndPasteAfter(QStringLiteral("paragraph."));
         },
         unchanged,
         {"body>p id=intro", "body>p id=second"}},
        {"the span pasted with its id into the other paragraph",
         [](KeptLists &t) {
             t.selectAfterThrough(QStringLiteral("then "), QStringLiteral("inline "));
             t.copyAndPasteAfter(QStringLiteral("paragraph."));
         },
         unchanged,
         {"body>p id=intro", "body>p id=second"}},
        {"the span deleted with its word",
         [](KeptLists &t) {
             t.selectAfterThrough(QStringLiteral("then "), QStringLiteral("inline "));
             t.key(Qt::Key_Delete);
         },
         {"p#intro Set the", "sup#fnref:1 1", "img#picture ", "p#second A second"},
         {"body>p id=intro", "body>p id=second"}},
    };
    const std::vector<Saved> saves = savedAfterEach(inlineIds, cases);
    for (size_t i = 0; i < saves.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string &saved = saves[i].page;
        EXPECT_EQ(saves[i].facts.ids, c.ids) << saved;
        EXPECT_EQ(saves[i].facts.twice, QStringList()) << saved;
        QStringList paragraphs;
        for (const QString &e : saves[i].facts.elements)
            if (e.startsWith(QLatin1String("body>p")))
                paragraphs << e;
        EXPECT_EQ(paragraphs, c.paragraphs) << saved;
    }
}

// Two elements that open at the same text, each with an id of its own
// (hand-written, as pages that mark a term and its emphasis have them).
const QByteArray nestedIds = "<p>Set <b id=\"x\"><i id=\"y\">bold</i></b> and <a id=\"p\"><span id=\"q\">anchored</span></a> "
                             "words.</p>\n<p>A second paragraph.</p>";

TEST_F(KeptLists, EditsLeaveEachOfTwoIdsAtOneTextOnItsOwnElement)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QStringList unchanged{"b#x bold", "i#y bold", "a#p anchored", "span#q anchored"};
    const struct Case {
        const char *name;
        std::function<void(KeptLists &)> steps;
        QStringList ids;
    } cases[] = {
        {"a word typed in front of the elements",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Set "));
             t.type(QStringLiteral("Typed "));
         },
         unchanged},
        {"a word typed at the end of their text",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("bold"));
             t.type(QStringLiteral("er"));
         },
         {"b#x bolder", "i#y bolder", "a#p anchored", "span#q anchored"}},
        {"Enter after their text",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("bold"));
             t.key(Qt::Key_Return);
         },
         unchanged},
        {"their word pasted into the other paragraph",
         [](KeptLists &t) {
             t.setCursor(t.found(QStringLiteral("anchored")));
             t.copyAndPasteAfter(QStringLiteral("paragraph."));
         },
         unchanged},
    };
    const std::vector<Saved> saves = savedAfterEach(nestedIds, cases);
    for (size_t i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(saves[i].facts.ids, cases[i].ids) << saves[i].page;
        EXPECT_EQ(saves[i].facts.twice, QStringList()) << saves[i].page;
        EXPECT_EQ(saves[i].page.find("<a name="), std::string::npos) << saves[i].page;
    }
}

// A line break with a class, a style and an id (hand-written), rustdoc's
// break opportunity in a heading's path, and DocBook's break after a table.
const QByteArray breaks =
    "<p class=\"note\">First line<br class=\"soft\" style=\"clear: both\" id=\"b1\">Second line<br>Third line"
    "<br class=\"gap\"><a name=\"here\"></a>Fourth line</p>\n"
    "<h1 class=\"fqn\">Struct <a href=\"index.html\">stack</a>::<wbr><a class=\"struct\" href=\"#\">Stack</a></h1>\n"
    "<div class=\"table\"><table border=\"1\"><tr><td>big5</td></tr></table></div><br class=\"table-break\" />\n"
    "<p>After the table.</p>";

TEST_F(KeptLists, EditsLeaveEachBreakWithItsAttributesInItsPlace)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QString soft = QStringLiteral("br class=soft id=b1 style=clear: both | line>Second");
    const QString plain = QStringLiteral("br | line>Third");
    const QString gap = QStringLiteral("br class=gap | line>Fourth");
    const QString path = QStringLiteral("wbr | stack::>Stack");
    const QString table = QStringLiteral("br class=table-break | big5>After");
    const struct Case {
        const char *name;
        std::function<void(KeptLists &)> steps;
        QStringList breaks;
    } cases[] = {
        {"a word typed in front of the break",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("First line"));
             t.type(QStringLiteral(" typed"));
         },
         {"br class=soft id=b1 style=clear: both | typed>Second", plain, gap, path, table}},
        {"a word typed after the break",
         [](KeptLists &t) {
             QTextCursor c(t.window->document().textDocument());
             c.setPosition(t.found(QStringLiteral("Second")).selectionStart());
             t.setCursor(c);
             t.type(QStringLiteral("Typed "));
         },
         {"br class=soft id=b1 style=clear: both | line>Typed", plain, gap, path, table}},
        {"Home and a word typed on the line after the break with an id",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Second"));
             t.key(Qt::Key_Home);
             t.type(QStringLiteral("Typed "));
         },
         {"br class=soft id=b1 style=clear: both | line>Typed", plain, gap, path, table}},
        {"Home and a word typed on the line after the break with a class, in front of an anchor",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Fourth"));
             t.key(Qt::Key_Home);
             t.type(QStringLiteral("Typed "));
         },
         {soft, plain, "br class=gap | line>Typed", path, table}},
        {"Enter and a word after the broken line: a paragraph of its own",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Second line"));
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("New"));
         },
         {soft, "br | New>Third", gap, path, table}},
        {"the break copied: the copy has its class and style, not its id",
         [](KeptLists &t) {
             t.selectAfterThrough(QStringLiteral("First "), QStringLiteral("Second"));
             t.copyAndPasteAfter(QStringLiteral("Third line"));
         },
         {soft, plain, "br class=soft style=clear: both | line>Second",
          "br class=gap | Second>Fourth", path, table}},
        {"a word typed elsewhere in the heading",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Struct"));
             t.type(QStringLiteral("ure"));
         },
         {soft, plain, gap, path, table}},
    };
    const std::vector<Saved> saves = savedAfterEach(breaks, cases);
    for (size_t i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(saves[i].facts.breaks, cases[i].breaks) << saves[i].page;
        EXPECT_TRUE(saves[i].facts.ids.contains(QStringLiteral("br#b1 "))) << saves[i].page;
        EXPECT_EQ(saves[i].facts.twice, QStringList()) << saves[i].page;
    }
}

// Lines of code marked by breaks with a class and an id (hand-written).
const QByteArray codeLines = "<pre class=\"code\">procedure blink is<br class=\"line\" id=\"l2\">  led = on"
                             "<br class=\"line\" id=\"l3\">end procedure</pre>";

TEST_F(KeptLists, EditsInPreformattedTextLeaveEachBreakWithItsAttributesInItsPlace)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QString second = QStringLiteral("br class=line id=l2 | is>led");
    const QString third = QStringLiteral("br class=line id=l3 | on>end");
    const struct Case {
        const char *name;
        std::function<void(KeptLists &)> steps;
        QStringList breaks;
        QStringList ids;
    } cases[] = {
        {"saved unedited", [](KeptLists &) {}, {second, third}, {"br#l2 ", "br#l3 "}},
        {"a word typed at the end of the line before the break",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("blink is"));
             t.type(QStringLiteral(" now"));
         },
         {"br class=line id=l2 | now>led", third},
         {"br#l2 ", "br#l3 "}},
        {"Home and a word typed on the line after the break",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("led = on"));
             t.key(Qt::Key_Home);
             t.type(QStringLiteral("Typed"));
         },
         {"br class=line id=l2 | is>Typed", third},
         {"br#l2 ", "br#l3 "}},
        {"Enter and a line typed after the line after the break",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("led = on"));
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("led = off"));
         },
         {second, "br class=line id=l3 | off>end"},
         {"br#l2 ", "br#l3 "}},
        // No line end stands there any more: no break either, and its id
        // is a named place in the joined line.
        {"Backspace at the start of the line after the break",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("led = on"));
             t.key(Qt::Key_Home);
             t.key(Qt::Key_Backspace);
         },
         {third},
         {"br#l3 "}},
    };
    const std::vector<Saved> saves = savedAfterEach(codeLines, cases);
    for (size_t i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(saves[i].facts.breaks, cases[i].breaks) << saves[i].page;
        EXPECT_EQ(saves[i].facts.ids, cases[i].ids) << saves[i].page;
        EXPECT_EQ(saves[i].facts.twice, QStringList()) << saves[i].page;
    }
}

// Items with a paragraph of their own as the page wrote it: an empty one
// with a class (docutils' HTML 4 writer, by hand), and ones the page left
// open around a centred line (by hand, python-markdown's "<p><center>"
// without its end tag).
const QByteArray emptyItem = "<ul class=\"simple\">\n<li id=\"a1\"><p class=\"first\"></p>\n</li>\n"
                             "<li><p class=\"first\">Second item</p>\n</li>\n</ul>";
// By hand: an item with an id that holds only an icon the style sheet draws.
const QByteArray iconItem = "<ul class=\"simple\">\n<li id=\"a1\"><span class=\"icon\"></span></li>\n"
                            "<li>Second item</li>\n</ul>";
const QByteArray centredItems = "<ul>\n<li><p><center>one</center>\n<li><p class=\"note\"><center>two</center></ul>";

TEST_F(KeptLists, EditsInItemsKeepTheParagraphsThePageGaveThem)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    struct Case {
        const char *name;
        std::function<void(KeptLists &)> steps;
        QStringList elements;
        QStringList words;
        // The elements with an id and their first words, where the case looks.
        std::optional<QStringList> ids = std::nullopt;
    };
    // The caret in the empty first item, as the arrow key up from the second
    // item puts it: in front of the item's anchor (its id).
    const auto intoFirstItem = [](KeptLists &t) {
        QTextCursor c(t.window->document().textDocument());
        c.setPosition(t.found(QStringLiteral("Second item")).selectionStart());
        t.setCursor(c);
        t.key(Qt::Key_Up);
    };
    const Case emptyItemCases[] = {
        {"a word typed in the next item",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Second item"));
             t.type(QStringLiteral(" Typed"));
         },
         {"body>ul class=simple", "ul>li id=a1", "li>p class=first", "ul>li", "li>p class=first"},
         {"Second", "item", "Typed"}},
        // The item keeps its id, the word stands in the item's paragraph.
        {"a word typed in the empty item",
         [intoFirstItem](KeptLists &t) {
             intoFirstItem(t);
             t.type(QStringLiteral("Typed"));
         },
         {"body>ul class=simple", "ul>li id=a1", "li>p class=first", "ul>li", "li>p class=first"},
         {"Typed", "Second", "item"},
         QStringList{"li#a1 Typed"}},
        {"Enter in the empty item and a word typed: a new item after it",
         [intoFirstItem](KeptLists &t) {
             intoFirstItem(t);
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Typed"));
         },
         {"body>ul class=simple", "ul>li id=a1", "li>p class=first", "ul>li", "li>p class=first", "ul>li",
          "li>p class=first"},
         {"Typed", "Second", "item"},
         QStringList{"li#a1 "}},
    };
    const Case iconItemCases[] = {
        {"a word typed in the item of an icon: in front of the icon",
         [intoFirstItem](KeptLists &t) {
             intoFirstItem(t);
             t.type(QStringLiteral("Typed"));
         },
         {"body>ul class=simple", "ul>li id=a1", "ul>li"},
         {"Typed", "Second", "item"},
         QStringList{"li#a1 Typed"}},
    };
    const Case centredItemCases[] = {
        {"a word typed in the first item",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("one"));
             t.type(QStringLiteral(" Typed"));
         },
         {"body>ul", "ul>li", "li>p", "li>center", "ul>li", "li>p class=note", "li>center"},
         {"one", "Typed", "two"}},
        {"Enter at the end of the first item and a word typed",
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("one"));
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Added"));
         },
         {"body>ul", "ul>li", "li>p", "li>center", "ul>li", "li>p", "li>center", "ul>li", "li>p class=note",
          "li>center"},
         {"one", "Added", "two"}},
    };
    // `kept`: text every save holds (none: nothing more to check).
    const auto check = [this](const QByteArray &body, const auto &cases, const char *kept) {
        const std::vector<Saved> saves = savedAfterEach(body, cases);
        for (size_t i = 0; i < saves.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(saves[i].facts.elements, cases[i].elements) << saves[i].page;
            EXPECT_EQ(saves[i].facts.words, cases[i].words) << saves[i].page;
            if (cases[i].ids)
                EXPECT_EQ(saves[i].facts.ids, *cases[i].ids) << saves[i].page;
            if (kept)
                EXPECT_NE(saves[i].page.find(kept), std::string::npos) << saves[i].page;
        }
    };
    check(emptyItem, emptyItemCases, "=\"a1\"");
    check(iconItem, iconItemCases, "Typed<span class=\"icon\"></span>");
    check(centredItems, centredItemCases, nullptr);
}

} // namespace html_kept_lists

namespace html_kept_lists {

// A named anchor in front of a comment that holds an old start tag with the
// anchor's name as its id (by hand, as pages keep markup commented out).
const QByteArray commentedId =
    "<p>See <b id=\"term\">term </b><a name=\"note\"></a><!-- <span id=\"note\"> -->note.</p>\n<p>Second.</p>";

TEST_F(KeptLists, AWordTypedAfterAnAnchorFollowsNoIdInAComment)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    // Right after the anchor the word goes on in the bold text in front of
    // it, as after any anchor that no element carries: the comment is no span.
    const struct Case {
        const char *name;
        std::function<void(KeptLists &)> steps;
    } typed[] = {{"a word typed right after the anchor", [](KeptLists &t) {
                      QTextCursor c(t.window->document().textDocument());
                      c.setPosition(t.found(QStringLiteral("note.")).selectionStart());
                      t.setCursor(c);
                      t.type(QStringLiteral("Typed"));
                  }}};
    const std::vector<Saved> saves = savedAfterEach(commentedId, typed);
    EXPECT_EQ(saves[0].facts.ids, QStringList{"b#term term Typed"}) << saves[0].page;
    EXPECT_NE(saves[0].page.find("<!-- <span id=\"note\"> -->"), std::string::npos) << saves[0].page;
}

} // namespace html_kept_lists

namespace html_kept_lists {

// For each page, one line of JSON: per list, what stands directly in it as
// a browser's parser reads it, apart by "|": "li", "br", a blank (white
// space between two of those) or the words of text, which a browser shows
// in the list, a line of its own. White space at the list's start and end
// shows nothing and is left out.
const char *listChildrenScript = R"(
import sys, html.parser, json
VOID = set('br img hr meta link input col base wbr'.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.lists = [], []
    def handle_starttag(self, tag, attrs):
        if tag == 'li':
            for i in range(len(self.open) - 1, -1, -1):
                if self.open[i][0] in ('ul', 'ol'):
                    break
                if self.open[i][0] == 'li':
                    del self.open[i:]
                    break
        if self.open and self.open[-1][1] is not None:
            self.open[-1][1].append([tag])
        if tag in ('ul', 'ol'):
            children = []
            self.lists.append((tag, children))
            self.open.append((tag, children))
        elif tag not in VOID:
            self.open.append((tag, None))
    def handle_endtag(self, tag):
        if tag in [t for t, _ in self.open]:
            while self.open.pop()[0] != tag:
                pass
    def handle_data(self, data):
        if self.open and self.open[-1][1] is not None:
            children = self.open[-1][1]
            if children and isinstance(children[-1], str):
                children[-1] += data
            else:
                children.append(data)
def shown(tag, children):
    out = [c[0] if isinstance(c, list) else (' '.join(c.split()) or ' ') for c in children]
    while out and out[0] == ' ':
        out.pop(0)
    while out and out[-1] == ' ':
        out.pop()
    return tag + ': ' + '|'.join(out)
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'lists': [shown(t, c) for t, c in page.lists]}))
)";

QStringList listChildrenOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(listChildrenScript, {page});
    return out.empty() ? QStringList() : pagefacts::strings(out[0][QStringLiteral("lists")]);
}

// javadoc 17's help page: its table of contents sets the items of the inner
// lists side by side ("ul.help-subtoc > li { display: inline-block }"), so
// the white space between them shows as a blank.
const QByteArray javadocContents =
    "<ul class=\"help-toc\">\n<li><a href=\"#help-navigation\">Navigation</a>: \n<ul class=\"help-subtoc\">\n"
    "<li><a href=\"#help-search\">Search</a></li>\n</ul>\n</li>\n<li><a href=\"#help-pages\">Kinds of Pages</a>: \n"
    "<ul class=\"help-subtoc\">\n<li><a href=\"#package\">Package</a></li>\n<li><a href=\"#class\">Class or "
    "Interface</a></li>\n<li><a href=\"#doc-file\">Other Files</a></li>\n</ul>\n</li>\n</ul>";
// App Engine's cron page, a template whose loop stands in a list, in front
// of its item and after its end.
const QByteArray cronTimes =
    "<div class=\"ae-cron-times\">\nIn production, this would run at these times:\n<ol>\n"
    "  {% for run in job.times %}\n    <li>\n      {{ run.runtime }} <span class=\"unimportant\">"
    "{{ run.difference }} from now</span>\n    </li>\n  {% endfor %}\n</ol>\n</div>";

TEST_F(KeptLists, WhatAListHoldsBesideItsItemsStaysInTheList)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QString contents = QStringLiteral("ul: li| |li");
    const QString search = QStringLiteral("ul: li");
    const QString kinds = QStringLiteral("ul: li| |li| |li");
    const QString loop = QStringLiteral("ol: {% for run in job.times %}|li|{% endfor %}");
    const struct Case {
        const char *name;
        const QByteArray *body;
        std::function<void(KeptLists &)> steps; // none: saved unedited
        QStringList lists;
    } cases[] = {
        {"javadoc unedited", &javadocContents, nullptr, {contents, search, kinds}},
        {"javadoc: a word typed in an item", &javadocContents,
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Package"));
             t.type(QStringLiteral(" Typed"));
         },
         {contents, search, kinds}},
        {"javadoc: Enter in an item and a word", &javadocContents,
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("Package"));
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Added"));
         },
         {contents, search, QStringLiteral("ul: li| |li| |li| |li")}},
        {"cron unedited", &cronTimes, nullptr, {loop}},
        {"cron: a word typed in the loop's text", &cronTimes,
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("job.times %}"));
             t.type(QStringLiteral(" Typed"));
         },
         {QStringLiteral("ol: {% for run in job.times %} Typed|li|{% endfor %}")}},
        {"cron: a word typed in the item", &cronTimes,
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("from now"));
             t.type(QStringLiteral(" Typed"));
         },
         {loop}},
        {"cron: Enter in the loop's text and a word", &cronTimes,
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("job.times %}"));
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Added"));
         },
         {QStringLiteral("ol: {% for run in job.times %}|br|Added|li|{% endfor %}")}},
        {"cron: a word typed after the loop's end", &cronTimes,
         [](KeptLists &t) {
             t.caretAfter(QStringLiteral("{% endfor %}"));
             t.type(QStringLiteral(" Typed"));
         },
         {QStringLiteral("ol: {% for run in job.times %}|li|{% endfor %} Typed")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = writePage(*c.body);
        const QStringList asWritten = c.body == &javadocContents ? QStringList{contents, search, kinds} : QStringList{loop};
        ASSERT_EQ(listChildrenOf(page), asWritten) << "the page as written";
        if (!c.steps) {
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        } else {
            window = open(page);
            window->resize(700, 500);
            window->show();
            QApplication::processEvents();
            window->documentView->setFocus();
            c.steps(*this);
            save();
        }
        EXPECT_EQ(listChildrenOf(page), c.lists) << testsupport::readAll(page).toStdString();
    }
}

} // namespace html_kept_lists
