// Blanks and line ends between the elements of a page stay where the page
// had them through a save: a blank between two formatted words stays
// outside both ("</b> <b>"), a line end of preformatted code outside the
// element it followed, a blank in front of a picture or an anchor in
// front of it and outside the link before it. A browser shows the
// difference: underlines, backgrounds and the place a line wraps move with
// the blank; a blank at the end of inline code stays in the code, whose font
// it shows in. The elements around each text and anchor stay too: a heading
// that another level's end tag ends, an element around a list (sqlite's side
// bar), an anchor (or a row of them) in front of a heading or of an empty box. Compared as
// Python's HTML parser reads the pages (a heading's end tag and a list item
// left open as a browser reads them); opened in the editor window, a word
// typed next to such a blank stays beside it, and a word or Enter next to
// those elements leaves them.
// A rule between them keeps its own attributes (its class, its height).
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "richtext/editor/rich_text_view.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_kept_blanks {

// For each page, one line of JSON: the body's text nodes, pictures, rules
// and anchors in order, each as "parents|text", "parents|<img alt>",
// "parents|<hr attributes>" or "parents|#name", the parents being the open elements below the body, the
// inline ones with their attributes but the id ("p/a href=x.html"). White space is read as
// a browser shows it: outside "pre" a run of it is one blank, none at the
// start or end of a line or after another blank; inside "pre" the line end
// right after "<pre>" and the one at its end show nothing, and a line
// break is a line end.
const char *nodesScript = R"(
import sys, re, html.parser, json
VOID = set('br img hr meta link input col base wbr area embed source track param'.split())
BLOCKS = set('''p div br hr h1 h2 h3 h4 h5 h6 ul ol li dl dt dd table caption thead tbody tfoot tr td th
pre blockquote center address body html'''.split())
HEADINGS = set('h1 h2 h3 h4 h5 h6'.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.body = False
        self.open = []
        self.nodes = []         # [parents, kind, text]
        self.line_start = True  # no blank shows here
        self.pre_start = False
    def parents(self):
        return '/'.join(self.open)
    def in_pre(self):
        return any(o.split(' ')[0] == 'pre' for o in self.open)
    def end_line(self):
        # The last text of the line, behind any anchors (which show nothing).
        last = len(self.nodes) - 1
        while last >= 0 and self.nodes[last][1] == 'anchor':
            last -= 1
        if not self.in_pre() and last >= 0 and self.nodes[last][1] == 'text':
            self.nodes[last][2] = self.nodes[last][2].rstrip(' ')
            if not self.nodes[last][2]:
                del self.nodes[last]
        self.line_start = True
    def handle_starttag(self, tag, attrs):
        if tag == 'body':
            self.body = True
            return
        if not self.body:
            return
        a = dict(attrs)
        if tag in BLOCKS:
            self.end_line()
        if tag == 'li':
            # as a browser reads "<li>a<li>b": the item before ends
            opened = [o.split(' ')[0] for o in self.open]
            for i in range(len(opened) - 1, -1, -1):
                if opened[i] in ('ul', 'ol'):
                    break
                if opened[i] == 'li':
                    del self.open[i:]
                    break
        if tag == 'br' and self.in_pre():
            # as a browser shows it there: a line end
            self.pre_start = False
            self.handle_data('\n')
        if tag == 'img':
            self.nodes.append([self.parents(), 'img', a.get('alt') or ''])
            self.line_start = False
        if tag == 'hr':
            self.nodes.append([self.parents(), 'hr', ' '.join('%s=%s' % (k, v or '') for k, v in sorted(attrs))])
        for name in ([a['name']] if tag == 'a' and a.get('name') else []) + ([a['id']] if a.get('id') else []):
            self.nodes.append([self.parents(), 'anchor', name])
        if tag not in VOID:
            kept = [] if tag in BLOCKS else ['%s=%s' % (k, v or '') for k, v in sorted(attrs) if k != 'id']
            self.open.append(' '.join([tag] + kept))
        self.pre_start = tag == 'pre'
    def handle_endtag(self, tag):
        opened = [o.split(' ')[0] for o in self.open]
        if tag in HEADINGS and tag not in opened:
            # as a browser reads "<h2>Title</h1>": it ends the heading open
            tag = next((o for o in reversed(opened) if o in HEADINGS), tag)
        if not self.body or tag not in opened:
            return
        if tag == 'pre' and self.nodes and self.nodes[-1][1] == 'text' and self.nodes[-1][2].endswith('\n'):
            self.nodes[-1][2] = self.nodes[-1][2][:-1]
            if not self.nodes[-1][2]:
                self.nodes.pop()
        if tag in BLOCKS:
            self.end_line()
        while self.open.pop().split(' ')[0] != tag:
            pass
    def handle_data(self, data):
        if not self.body or not self.open:
            return
        if self.in_pre():
            if self.pre_start and data.startswith('\n'):
                data = data[1:]
        else:
            data = re.sub(r'[ \t\r\n\f]+', ' ', data)
            if self.line_start or (self.nodes and self.nodes[-1][1] == 'text' and self.nodes[-1][2].endswith(' ')):
                data = data.lstrip(' ')
        self.pre_start = False
        if not data:
            return
        self.line_start = False
        if self.nodes and self.nodes[-1][0] == self.parents() and self.nodes[-1][1] == 'text':
            self.nodes[-1][2] += data
        else:
            self.nodes.append([self.parents(), 'text', data])
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    shown = {'text': '%s', 'img': '<img %s>', 'hr': '<hr %s>', 'anchor': '#%s'}
    print(json.dumps({'nodes': [p + '|' + shown[k] % t for p, k, t in page.nodes]}))
)";

QStringList nodesOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(nodesScript, {page});
    return out.empty() ? QStringList() : pagefacts::strings(out[0][QStringLiteral("nodes")]);
}

// Small pieces of real pages: GNU source-highlight's code (in a page of its
// own and in a table cell), a hand-written page of a web site, pygments'
// docstring over lines with an empty one, hevea's closing note, the
// navigation and a function's synopsis of libxslt 1.1.35's API pages,
// libtifiles' FAQ page (an old HTML editor's markup), sqlite's keyword
// index, xsltproc's manual page and gtk-doc's API index of libtasn1.
const struct Piece {
    const char *name;
    const char *body;
} pieces[] = {
    {"source-highlight: blanks between formatted words, line ends after them",
     "<pre><tt><b><font color=\"#0000FF\">def</font></b> <b><font color=\"#000000\">blink</font></b>"
     "<font color=\"#990000\">(</font>pin<font color=\"#990000\">,</font> times<font color=\"#990000\">=</font>"
     "<font color=\"#993399\">3</font><font color=\"#990000\">):</font>\n"
     "<i><font color=\"#9A1900\">    \"\"\"Blink a LED.\"\"\"</font></i>\n"
     "    <b><font color=\"#0000FF\">for</font></b> i <b><font color=\"#0000FF\">in</font></b> "
     "<b><font color=\"#000000\">range</font></b><font color=\"#990000\">(</font>times<font color=\"#990000\">):</font>\n"
     "    <b><font color=\"#0000FF\">return</font></b> <font color=\"#FF0000\">\"done\"</font>\n"
     "</tt></pre>"},
    {"source-highlight in a table cell",
     "<table BGCOLOR=\"#ff0\"><tr><td>\n<pre><tt><font color=\"brown\">int</font> main(<font color=\"brown\">void</font>) "
     "{ <i><font color=\"lightblue\">/* hi */</font></i> <b><font color=\"#f00\">return</font></b> "
     "<font color=\"rgb(0,128,0)\">0</font>; }\n</tt></pre>\n</td></tr></table>"},
    {"a web site's page: blanks between links, in front of pictures and of an anchor",
     "<p><a HREF=\"About.html\">About</a> <a href=\"Docs/Guide.htm#Start\">Guide</a>\n"
     "<a href=\"Docs/Chapter2.HTM\">Chapter 2</a> <img SRC=\"logo.gif\" alt=\"logo\"></p>\n"
     "<p><a href=\"missing.html\">Missing</a> <img src=\"Nothing.gif\" alt=\"broken\"></p>\n"
     "<p><a href=\"http://Example.com/Page.HTM\">Out</a> <a name=\"Top\"></a></p>\n"
     "<p><b>Bold</b> <a href=\"Next.html\">next</a> <a name=\"Mid\"></a>tail</p>"},
    {"a picture in a sentence", "<p>See <img src=\"logo.gif\" alt=\"logo\"> here and <u>there</u> <i>too</i>.</p>"},
    {"pygments: a docstring over lines, one of them empty",
     "<div class=\"highlight\"><pre><span></span><span class=\"k\">def</span> <span class=\"nf\">blink</span>"
     "<span class=\"p\">():</span>\n<span class=\"w\">    </span><span class=\"sd\">&quot;&quot;&quot;Blink a LED.\n"
     "\n    Twice.&quot;&quot;&quot;</span>\n    <span class=\"k\">return</span>\n</pre></div>"},
    {"hevea: a rule of its own height in front of the closing note",
     "<p>The theorem.</p>\n<hr class=\"horizontal-rule\" style=\"height:2px\"><blockquote class=\"quote\"><em>This "
     "document was translated by\n</em><a href=\"http://hevea.inria.fr/index.html\"><em>H</em><em>EVEA</em></a>"
     "<em>.</em></blockquote>"},
    {"libxslt's API pages: a navigation link around a picture, a synopsis whose last line break ends an empty line",
     "<table class=\"navigation\" width=\"100%\" summary=\"Navigation header\" cellpadding=\"2\" cellspacing=\"2\">\n"
     "  <tr valign=\"middle\">\n    <td>\n      <a accesskey=\"p\" href=\"libxslt-pattern.html\">\n"
     "        <img src=\"left.png\" width=\"24\" height=\"24\" border=\"0\" alt=\"Prev\"/>\n      </a>\n    </td>\n"
     "  </tr>\n</table>\n"
     "<pre class=\"programlisting\">void\txsltStylePreCompute\t\t(<a href=\"libxslt-xsltInternals.html#xsltStylesheetPtr\">"
     "xsltStylesheetPtr</a> style, <br/>\t\t\t\t\t xmlNodePtr inst)<br/>\n</pre><p>Precompute an XSLT stylesheet element</p>"},
    {"libtifiles' FAQ page: preformatted text of non-breaking blanks alone",
     "<h1> Frequently Asked Questions </h1>\n \n<hr> \n<pre>&nbsp;<em>&nbsp;</em></pre>\n There is no specific FAQ for "
     "this library. But, you can take\na look at the TiLP's FAQ. <br>\n<br>\n \n<hr>  <strong></strong> "},
    {"sqlite's keyword index: a heading that another level's end tag ends, a side bar element around a list",
     "<h2 align=center>Keyword Index</h1>\n\n<var class=\"rightsidebar border2px desktoponly\">\n"
     "Other Documentation Indexes:\n<ul>\n<li>\n<a href=\"docs.html\">Categorical Document List</a>\n<li>\n"
     "<a href=\"books.html\">Books About SQLite</a>\n</ul>\n</var>\n\n<ul class='lessindent'>\n"
     "<li> <a href=\"printf.html#percentq\">%q</a> </li>\n<li> <a href=\"printf.html#percentw\">%w</a> </li>\n</ul>"},
    {"xsltproc's page (DocBook): a blank at the end of an option's code, which shows in its font, and the anchor "
     "in front of the empty title page",
     "<div class=\"refentry\"><a name=\"idm1\"></a><div class=\"titlepage\"></div><div class=\"refsynopsisdiv\">"
     "<h2>Synopsis</h2><div class=\"cmdsynopsis\"><p><code class=\"command\">xsltproc</code>  [ "
     "<code class=\"option\">--encoding <em class=\"replaceable\"><code>ENCODING</code></em>\n\t\t\t</code>  |   "
     "<code class=\"option\">--param <em class=\"replaceable\"><code>PARAMNAME</code></em>\n\t\t\t</code>  |   "
     "<code class=\"option\">--nonet</code> ]</p></div></div></div>"},
    {"xsltproc's page (DocBook): the anchor in front of a section's heading",
     "<div class=\"refsect1\"><a name=\"description\"></a><h2>DESCRIPTION</h2><p><span class=\"command\">"
     "<strong>xsltproc</strong></span> is a command line tool.</p></div>"},
    {"gtk-doc's API index: two anchors in a row in front of a letter's heading, after the ends of the title's "
     "boxes, and one in front of the next letter's",
     "<div class=\"index\">\n<div class=\"titlepage\"><div><div><h1 class=\"title\">\n"
     "<a name=\"api-index-full\"></a>API Index</h1></div></div></div>\n"
     "<a name=\"idx\"></a><a name=\"idxA\"></a><h3 class=\"title\">A</h3>\n<dt>\n"
     "<a class=\"link\" href=\"libtasn1-libtasn1.html#ASN1-API:CAPS\" title=\"ASN1_API\">ASN1_API</a>, macro in "
     "<a class=\"link\" href=\"libtasn1-libtasn1.html\" title=\"libtasn1\">libtasn1</a>\n</dt>\n<dd></dd>\n"
     "<a name=\"idxN\"></a><h3 class=\"title\">N</h3>\n<dt>\n"
     "<a class=\"link\" href=\"libtasn1-libtasn1.html#node-asn\" title=\"node_asn\">node_asn</a>, macro in "
     "<a class=\"link\" href=\"libtasn1-libtasn1.html\" title=\"libtasn1\">libtasn1</a>\n</dt>\n<dd></dd>\n"
     "</div>"},
};

struct KeptBlanks : richtest::RichToolWindow
{
    RichTextEditorWindow *window = nullptr;

    QString writePiece(const Piece &piece)
    {
        const QString page = path(QStringLiteral("page.html"));
        testsupport::writeAll(page, QByteArray("<html><head><title>t</title></head><body>\n") + piece.body
                                        + "\n</body></html>\n");
        return page;
    }
    // Saves `page` unedited where no caret place is given, else as
    // typeAndSave does.
    void saveUneditedOrTyped(const QString &page, const char *caretText, bool after, const char *typed)
    {
        if (!caretText) {
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        } else {
            ASSERT_NO_FATAL_FAILURE(typeAndSave(page, QString::fromUtf8(caretText), after, typed));
        }
    }
    // Opens `page`, types `typed` with the caret before (or after) the
    // first `text` and saves the page through its window.
    void typeAndSave(const QString &page, const QString &text, bool after, const char *typed)
    {
        window = open(page);
        window->resize(700, 500);
        window->show();
        QApplication::processEvents();
        QTextDocument *doc = window->document().textDocument();
        const QTextCursor found = doc->find(text, 0, QTextDocument::FindCaseSensitively);
        ASSERT_FALSE(found.isNull());
        QTextCursor caret(doc);
        caret.setPosition(after ? found.selectionEnd() : found.selectionStart());
        window->documentView->setTextCursor(caret);
        window->documentView->setFocus();
        QTest::keyClicks(window->documentView, QString::fromUtf8(typed));
        sendChildCommand(window, ccSave, 0, &main);
        EXPECT_FALSE(window->isModified());
        delete window;
        window = nullptr;
    }
};

TEST_F(KeptBlanks, AnUneditedSaveKeepsEachBlankBetweenTheElementsItStoodBetween)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    for (const Piece &piece : pieces) {
        SCOPED_TRACE(piece.name);
        const QString page = writePiece(piece);
        const QStringList before = nodesOf(page);
        ASSERT_FALSE(before.isEmpty());
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        EXPECT_EQ(pagefacts::firstDifference(before, nodesOf(page), QStringLiteral("\n  ")), std::string())
            << testsupport::readAll(page).toStdString();
    }
}

TEST_F(KeptBlanks, AWordTypedNextToABlankBetweenElementsStaysBesideIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const struct Case {
        int piece;
        const char *caretAfter; // the caret goes after this text and the word is typed
        const char *typed;
        const char *node;  // the node that changes
        const char *saved; // what it becomes (nodes apart by line ends)
    } cases[] = {
        {0, "def ", "new ", "pre/tt| ", "pre/tt| new "},
        {0, "def", " one", "pre/tt/b/font color=#0000FF|def", "pre/tt/b/font color=#0000FF|def one"},
        {1, "/* hi */ ", "new ", "table/tr/td/pre/tt| ", "table/tr/td/pre/tt| new "},
        // in front of the anchor at the end of a line (which shows no blank
        // after its last word)
        {2, "Out ", "more", "p|#Top", "p| more\np|#Top"},
        {3, "there ", "new ", "p| ", "p| new "},
        // after the anchor at the end of the line: the anchor's text style
        // is none, the link's is not the word's
        {2, "Out \xEF\xBF\xBC", "more", "p|#Top", "p| \np|#Top\np|more"},
        // after a picture in a link (the word is none of the link, which
        // keeps its own attributes), and in preformatted text whose last
        // line is an empty one
        {6, "\xEF\xBF\xBC", "Typed", "table/tr/td/a accesskey=p href=libxslt-pattern.html|<img Prev>",
         "table/tr/td/a accesskey=p href=libxslt-pattern.html|<img Prev>\ntable/tr/td/span class=rvts0|Typed"},
        {6, "xsltStylePreCompute", " new", "pre|void\txsltStylePreCompute\t\t(", "pre|void\txsltStylePreCompute new\t\t("},
        // a word and Enter ("\r") in the heading and in the side bar: the
        // heading ends where it did, the side bar holds its list
        {8, "Keyword Index", " More", "h2|Keyword Index", "h2|Keyword Index More"},
        {8, "Keyword Index", "\r", "h2|Keyword Index", "h2|Keyword Index"},
        {8, "Indexes:", " More", "var class=rightsidebar border2px desktoponly|Other Documentation Indexes:",
         "var class=rightsidebar border2px desktoponly|Other Documentation Indexes: More"},
        {8, "Indexes:", "\r", "var class=rightsidebar border2px desktoponly|Other Documentation Indexes:",
         "var class=rightsidebar border2px desktoponly|Other Documentation Indexes:"},
        // a word in the option's code: its blank stays in the code
        {9, "PARAMNAME", "X", "div/div/div/p/code class=option/em class=replaceable/code|PARAMNAME",
         "div/div/div/p/code class=option/em class=replaceable/code|PARAMNAMEX"},
        // a word and Enter after the anchor: it stays in front of the heading
        {10, "\xEF\xBF\xBC", "Typed ", "div/h2|DESCRIPTION", "div/h2|Typed DESCRIPTION"},
        {10, "\xEF\xBF\xBC", "\r", "div|#description", "div|#description"},
        // the same after a row of anchors: they stay in front of the heading
        {11, "\xEF\xBF\xBC\xEF\xBF\xBC", "Typed ", "div/h3|A", "div/h3|Typed A"},
        {11, "\xEF\xBF\xBC\xEF\xBF\xBC", "\r", "div|#idxA", "div|#idxA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caretAfter);
        const QString page = writePiece(pieces[c.piece]);
        QStringList expected = nodesOf(page);
        // The changing node: the first of its text from the one the caret's
        // text stands in.
        const QString caretText = QString::fromUtf8(c.caretAfter);
        const QString word = QString(caretText).remove(QChar::ObjectReplacementCharacter).trimmed();
        qsizetype at = 0;
        while (at < expected.size() && !expected[at].section(QLatin1Char('|'), 1).contains(word))
            ++at;
        while (at < expected.size() && expected[at] != QLatin1String(c.node))
            ++at;
        ASSERT_LT(at, expected.size()) << expected.join(QLatin1Char('\n')).toStdString();
        expected.removeAt(at);
        for (const QString &node : QString::fromUtf8(c.saved).split(QLatin1Char('\n')))
            expected.insert(at++, node);

        ASSERT_NO_FATAL_FAILURE(typeAndSave(page, caretText, true, c.typed));
        EXPECT_EQ(pagefacts::firstDifference(expected, nodesOf(page), QStringLiteral("\n  ")), std::string())
            << testsupport::readAll(page).toStdString();
    }
}

// Lines of Doxygen's page of a header's source: its style sheet keeps the
// white space of each line ("div.line { white-space: pre-wrap }"), so the
// blanks in front of a line number, an indent and two blanks before a
// comment show in a browser.
const char *doxygenLines =
    "<div class=\"fragment\"><div class=\"line\"><a id=\"l00001\" name=\"l00001\"></a><span class=\"lineno\">"
    "<a class=\"line\" href=\"bar_8h.html#aa99823a0fc8313c9c32541ce768fb801\">    1</a></span>"
    "<span class=\"keywordtype\">int</span> <a class=\"code hl_function\" href=\"bar_8h.html#aa99823a0fc8313c9c32541ce768fb801\">"
    "add</a>(<span class=\"keywordtype\">int</span> a, <span class=\"keywordtype\">int</span> b);</div>\n"
    "<div class=\"line\"><a id=\"l00004\" name=\"l00004\"></a><span class=\"lineno\">"
    "<a class=\"line\" href=\"structpoint.html#ad679b07fb69d55f5ad454d0f1f2891d5\">    4</a></span>    "
    "<span class=\"keywordtype\">int</span> <a class=\"code hl_variable\" href=\"structpoint.html#ad679b07fb69d55f5ad454d0f1f2891d5\">"
    "x</a>;  <span class=\"comment\">/* across */</span></div>\n"
    "<div class=\"line\"><a id=\"l00006\" name=\"l00006\"></a><span class=\"lineno\">    6</span>};</div>\n"
    "</div><!-- fragment -->";

TEST_F(KeptBlanks, ARunWhoseTextIsUnchangedKeepsItsBlanksAsWritten)
{
    const char *lineOne = ">    1</a></span>";
    const char *indent = "</span>    <span class=\"keywordtype\">";
    const char *twoBlanks = ";  <span class=\"comment\">";
    const char *lineSix = "<span class=\"lineno\">    6</span>";
    const struct Case {
        const char *name;
        const char *caretBefore; // none: saved unedited
        const char *typed;
        std::vector<const char *> kept;    // in the saved page as the page wrote them
        std::vector<const char *> written; // the edited run as saved
    } cases[] = {
        {"unedited", nullptr, "", {lineOne, indent, twoBlanks, lineSix}, {}},
        {"a word typed in another line", "b);", "c, ", {lineOne, indent, twoBlanks, lineSix}, {" c, b);</div>"}},
        // The caret after the "6" types into the line number's run.
        {"a figure typed after a line number", "};", "0", {lineOne, indent, twoBlanks}, {">60</span>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = writePiece({"doxygen", doxygenLines});
        ASSERT_NO_FATAL_FAILURE(saveUneditedOrTyped(page, c.caretBefore, false, c.typed));
        const QByteArray saved = testsupport::readAll(page);
        for (const char *kept : c.kept)
            EXPECT_TRUE(saved.contains(kept)) << kept << "\n" << saved.toStdString();
        for (const char *written : c.written)
            EXPECT_TRUE(saved.contains(written)) << written << "\n" << saved.toStdString();
    }
}

// javadoc's class signature, whose style sheet keeps its white space
// (".type-signature { white-space: pre-wrap }"): a browser shows it on three
// lines.
const char *javadocSignature =
    "<div class=\"type-signature\"%1><span class=\"modifiers\">public class </span>"
    "<span class=\"element-name type-name-label\">Ring</span>\n"
    "<span class=\"extends-implements\">extends <a href=\"https://docs.oracle.com/Object.html\" "
    "class=\"external-link\">Object</a>\nimplements <a href=\"https://docs.oracle.com/Comparable.html\" "
    "class=\"external-link\">Comparable</a>&lt;<a href=\"Ring.html\">Ring</a>&gt;</span></div>\n"
    "<p>A fixed-size ring buffer of integers.</p>";

TEST_F(KeptBlanks, LineEndsInAnElementWhoseStyleKeepsWhiteSpaceStayAsWritten)
{
    const char *linesOneAndTwo = "Ring</span>\n<span class=\"extends-implements\">";
    const char *lineThree = "Object</a>\nimplements ";
    const struct Case {
        const char *name;
        const char *head;       // in the page's head
        const char *linkedCss;  // the style sheet beside the page, if any
        const char *attributes; // on the signature
    } rules[] = {
        {"the page's own style element", "<style>.type-signature { white-space: pre-wrap; }</style>", nullptr, ""},
        {"a linked style sheet beside the page", "<link rel=\"stylesheet\" href=\"stylesheet.css\">",
         ".module-signature,\n.type-signature,\n.member-signature {\n    font-family: monospace;\n"
         "    white-space: pre-wrap;\n}\n",
         ""},
        {"a rule for screens", "<style>@media screen { div.type-signature { white-space: pre } }</style>", nullptr, ""},
        {"its own style", "", nullptr, " style=\"white-space: pre-line\""},
    };
    for (const Case &c : rules) {
        for (const char *typed : {"", "Typed "}) {
            SCOPED_TRACE(std::string(c.name) + (*typed ? ", a word typed" : ", unedited"));
            const QString page = path(QStringLiteral("page.html"));
            testsupport::writeAll(page, QStringLiteral("<html><head><title>t</title>%1</head><body>\n%2\n</body></html>\n")
                                            .arg(QString::fromUtf8(c.head),
                                                 QString::fromUtf8(javadocSignature).arg(QString::fromUtf8(c.attributes)))
                                            .toUtf8());
            QFile::remove(path(QStringLiteral("stylesheet.css")));
            if (c.linkedCss)
                testsupport::writeAll(path(QStringLiteral("stylesheet.css")), QByteArray(c.linkedCss));
            ASSERT_NO_FATAL_FAILURE(saveUneditedOrTyped(page, *typed ? "public" : nullptr, false, typed));
            const QByteArray saved = testsupport::readAll(page);
            for (const char *kept : {linesOneAndTwo, lineThree})
                EXPECT_TRUE(saved.contains(kept)) << kept << "\n" << saved.toStdString();
        }
    }
}

// Line ends of preformatted code inside the elements a page put them in:
// mdBook's lines of a code example that a reader may hide ("<span
// class=boring>", which its style sheet hides with the line end inside),
// and pygments' white space ("<span class=w>\n</span>", an element that
// begins after the line's text and holds its line end alone). A line end
// moved out of its span makes a hidden line show as an empty one.
const Piece lineEndPieces[] = {
    {"mdBook: hidden lines of a code example",
     "<pre class=\"playground\"><code class=\"language-rust edition2024\"><span class=\"boring\">#![allow(unused)]\n"
     "</span><span class=\"boring\">fn main() {\n"
     "</span>let guess: u32 = \"42\".parse().expect(\"Not a number!\");\n"
     "<span class=\"boring\">}</span></code></pre>\n"
     "<p>If we don\xE2\x80\x99t add the <code>: u32</code> type annotation</p>"},
    {"pygments: white space of its own after a line's text",
     "<div class=\"highlight\"><pre><span></span><span class=\"kt\">int</span><span class=\"w\"> </span>"
     "<span class=\"nf\">main</span><span class=\"p\">()</span><span class=\"w\"> </span><span class=\"p\">{</span>"
     "<span class=\"w\">\n</span><span class=\"w\">    </span><span class=\"k\">return</span><span class=\"w\"> </span>"
     "<span class=\"mi\">0</span><span class=\"p\">;</span><span class=\"w\">\n</span><span class=\"p\">}</span>\n"
     "</pre></div>"},
};

TEST_F(KeptBlanks, ALineEndOfCodeStaysInTheElementItWasReadIn)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    // (The text of two spans one after the other is one node.)
    const QString boring = QStringLiteral("pre/code class=language-rust edition2024/span class=boring|");
    const QString code = QStringLiteral("pre/code class=language-rust edition2024|");
    const struct Case {
        int piece;
        const char *caretAt; // none: saved unedited
        bool after;          // the caret goes after that text, else in front of it
        const char *typed;   // "\r": Enter
        QString node;        // the node that changes
        QString saved;       // what it becomes
    } cases[] = {
        {0, nullptr, false, "", {}, {}},
        {1, nullptr, false, "", {}, {}},
        // A word and Enter at the end of a hidden line stay in it, with its line end.
        {0, "fn main() {", true, " x", boring + "#![allow(unused)]\nfn main() {\n",
         boring + "#![allow(unused)]\nfn main() { x\n"},
        {0, "fn main() {", true, "\r", boring + "#![allow(unused)]\nfn main() {\n",
         boring + "#![allow(unused)]\nfn main() {\n\n"},
        // A word at the start of the shown line after it stays outside the span.
        {0, "let guess", false, "mut ", code + "let guess: u32 = \"42\".parse().expect(\"Not a number!\");\n",
         code + "mut let guess: u32 = \"42\".parse().expect(\"Not a number!\");\n"},
        {1, "{", true, " x", QStringLiteral("div/pre/span class=p|{"), QStringLiteral("div/pre/span class=p|{ x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(lineEndPieces[c.piece].name) + ": " + (c.caretAt ? c.caretAt : "unedited"));
        const QString page = writePiece(lineEndPieces[c.piece]);
        QStringList expected = nodesOf(page);
        ASSERT_FALSE(expected.isEmpty());
        if (c.caretAt) {
            const qsizetype at = expected.indexOf(c.node);
            ASSERT_GE(at, 0) << expected.join(QLatin1Char('\n')).toStdString();
            expected[at] = c.saved;
        }
        ASSERT_NO_FATAL_FAILURE(saveUneditedOrTyped(page, c.caretAt, c.after, c.typed));
        EXPECT_EQ(pagefacts::firstDifference(expected, nodesOf(page), QStringLiteral("\n  ")), std::string())
            << testsupport::readAll(page).toStdString();
    }
}

// Lines of Doxygen's graph legend, whose style sheet keeps the white space
// of each line too: blanks at a line's start in front of an element, a
// blank after an empty span at its end, and a line holding a blank alone
// (an empty line has no height in a browser: the code loses its empty
// lines).
const char *legendLines[] = {
    "<div class=\"line\"><span class=\"keyword\">class </span>Invisible { };</div>",
    "<div class=\"line\"><span class=\"comment\"></span> </div>",
    "<div class=\"line\">                  <span class=\"keyword\">protected</span> ProtectedBase,</div>",
    "<div class=\"line\">                  <span class=\"keyword\">private</span> PrivateBase,</div>",
    "<div class=\"line\"> </div>",
    "<div class=\"line\">  <span class=\"keyword\">private</span>:</div>",
    "<div class=\"line\">};</div>",
};

TEST_F(KeptBlanks, ACodeLineKeepsTheBlanksAroundItsElementsWhileItsTextIsUnchanged)
{
    QByteArray fragment("<div class=\"fragment\">");
    for (const char *line : legendLines)
        fragment += QByteArray(line) + '\n';
    fragment += "</div><!-- fragment -->";
    const QByteArray indent(18, ' ');
    const struct Case {
        const char *name;
        const char *caretAfter; // none: saved unedited
        int stepsOn;            // characters the caret goes on past that text
        bool enter;             // Enter first
        const char *typed;
        std::vector<int> unchanged;        // lines saved as the page wrote them
        std::vector<const char *> written; // the edited lines as saved
        int indents;                       // lines saved with the 18 blanks
        const char *copied = nullptr;      // copied first, and pasted at the caret last
    } cases[] = {
        {"unedited", nullptr, 0, false, "", {0, 1, 2, 3, 4, 5, 6}, {}, 2},
        {"a word typed in another line", "Invisible", 0, false, " X", {1, 2, 3, 4, 5, 6}, {"Invisible X { };</div>"}, 2},
        {"a word typed after the text of a line that starts with blanks", "ProtectedBase,", 0, false, " X",
         {0, 1, 3, 4, 5, 6}, {"<span class=\"keyword\">protected</span> ProtectedBase, X</div>"}, 2},
        // Typed into the run the blanks stand in front of: the line is
        // written the editor's way, the blanks go with nothing else.
        {"a word typed at the start of a line that starts with blanks", "ProtectedBase,", 1, false, "X",
         {0, 1, 2, 4, 5, 6}, {"Xprivate</span> PrivateBase,</div>"}, 1},
        // The line goes down whole with its blanks (after a line break in
        // its element, as Enter in a box makes); the new line in front of
        // it holds none.
        {"Enter at the start of a line that starts with blanks", "ProtectedBase,", 1, true, "",
         {0, 1, 2, 4, 5, 6},
         {"<div class=\"line\"><br>                  <span class=\"keyword\">private</span> PrivateBase,</div>"}, 2},
        {"a word typed on a line of a blank alone", "PrivateBase,", 1, false, "X", {0, 1, 2, 3, 5, 6},
         {"<div class=\"line\"><span class=rvts0>X</span></div>"}, 2},
        {"Enter on a line of a blank alone", "PrivateBase,", 1, true, "", {0, 1, 2, 3, 4, 5, 6}, {}, 2},
        // After the empty span: the blank stays at the end of the line
        // while the span ends it, never in front of the typed word.
        {"a word typed after an empty span", "Invisible { };", 2, false, "X", {0, 2, 3, 4, 5, 6},
         {"<span class=\"comment\"></span>X</div>"}, 2},
        {"a word typed in front of an empty span", "Invisible { };", 1, false, "X", {0, 2, 3, 4, 5, 6},
         {">X<span class=\"comment\"></span> </div>"}, 2},
        // A word of a line pasted at the start of another line brings no
        // blanks with it.
        {"a line's first word pasted at the start of another line", "private:", 1, false, "", {0, 1, 2, 3, 4, 5},
         {"<div class=\"line\"><span class=\"keyword\">protected</span>};</div>"}, 2, "protected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = writePiece({"doxygen", fragment.constData()});
        if (!c.caretAfter) {
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        } else {
            window = open(page);
            window->resize(700, 500);
            window->show();
            QApplication::processEvents();
            QTextDocument *doc = window->document().textDocument();
            if (c.copied) {
                const QTextCursor copied = doc->find(QString::fromUtf8(c.copied), 0, QTextDocument::FindCaseSensitively);
                ASSERT_FALSE(copied.isNull());
                window->documentView->setTextCursor(copied);
                QTest::keyClick(window->documentView, Qt::Key_C, Qt::ControlModifier);
            }
            const QTextCursor found = doc->find(QString::fromUtf8(c.caretAfter), 0, QTextDocument::FindCaseSensitively);
            ASSERT_FALSE(found.isNull());
            QTextCursor caret(doc);
            caret.setPosition(found.selectionEnd() + c.stepsOn);
            window->documentView->setTextCursor(caret);
            window->documentView->setFocus();
            if (c.enter)
                QTest::keyClick(window->documentView, Qt::Key_Return);
            QTest::keyClicks(window->documentView, QString::fromUtf8(c.typed));
            if (c.copied)
                QTest::keyClick(window->documentView, Qt::Key_V, Qt::ControlModifier);
            sendChildCommand(window, ccSave, 0, &main);
            EXPECT_FALSE(window->isModified());
            delete window;
            window = nullptr;
        }
        const QByteArray saved = testsupport::readAll(page);
        for (int line : c.unchanged)
            EXPECT_EQ(saved.count(legendLines[line]), 1) << legendLines[line] << "\n" << saved.toStdString();
        for (const char *written : c.written)
            EXPECT_TRUE(saved.contains(written)) << written << "\n" << saved.toStdString();
        EXPECT_EQ(saved.count(indent), c.indents) << saved.toStdString();
    }
}

// Breaks and blanks a browser shows where Python's parser reads none: for
// each page, its body's words in order, with "<br>" for each line break a
// browser makes ("</br>" is one too: "<br></br>" makes an empty line) and
// "_<p>" for a paragraph that white space separates from an inline element
// ending in front of it (a blank where a style sheet shows that paragraph
// inline: docutils' footnotes). A break that ends the last line of text in
// front of a block's start or end shows nothing ("text<br></td>") and is
// none; one that ends an empty line there shows it ("text<br><br><table>").
const char *breaksScript = R"(
import sys, html.parser, json
INLINE = set('a span b i em strong code tt abbr'.split())
BLOCKS = set('''p div table caption thead tbody tfoot tr td th ul ol li dl dt dd h1 h2 h3 h4 h5 h6 hr pre
blockquote center address aside body'''.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.body = False
        self.shown = []
        self.last_tag = ''
        self.between = ''
        self.line_text = False  # the line so far holds text or a picture
        self.line_end = -1      # the break that ended a line of text, while nothing shows after it
    def block_edge(self):
        if self.line_end >= 0:
            del self.shown[self.line_end]
        self.line_end, self.line_text = -1, False
    def line_break(self):
        self.shown.append('<br>')
        self.line_end = len(self.shown) - 1 if self.line_text else -1
        self.line_text = False
    def handle_starttag(self, tag, attrs):
        if self.body and tag in BLOCKS:
            self.block_edge()
        if tag == 'body':
            self.body = True
        elif self.body and tag == 'br':
            self.line_break()
        elif self.body and tag == 'p':
            after_inline = self.last_tag[1:] in INLINE and self.last_tag.startswith('/')
            self.shown.append('_<p>' if after_inline and self.between and not self.between.strip() else '<p>')
        elif self.body and tag == 'img':
            self.line_text, self.line_end = True, -1
        self.last_tag, self.between = tag, ''
    def handle_endtag(self, tag):
        if self.body and tag in BLOCKS:
            self.block_edge()
        if self.body and tag == 'br':
            self.line_break()
        self.last_tag, self.between = '/' + tag, ''
    def handle_data(self, data):
        if self.body:
            self.shown.extend(data.split())
            self.between += data
            if data.strip():
                self.line_text, self.line_end = True, -1
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    page.block_edge()
    print(json.dumps({'shown': page.shown}))
)";

QStringList breaksOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(breaksScript, {page});
    return out.empty() ? QStringList() : pagefacts::strings(out[0][QStringLiteral("shown")]);
}

// sqlite's syntax diagrams page: "<br></br>" makes the empty line in front
// of each list of references. docutils' html5 footnote: its style sheet
// shows the paragraph inline, after the label, the line end between them
// a blank.
const char *sqliteReferences =
    "<div class=\"imgcontainer\">\n<p>Used by:&nbsp;&nbsp; <a href=\"#sql-stmt\">sql-stmt</a></p>\n<br></br>\n"
    "References:&nbsp;&nbsp; <a href=\"#expr\">expr</a>&nbsp;&nbsp; <a href=\"#filter-clause\">filter-clause</a>"
    "<br></br>\nSee also:&nbsp;&nbsp; <a href=\"lang_aggfunc.html\">lang_aggfunc.html</a>\n</div>";
const char *docutilsFootnote =
    "<aside class=\"footnote-list brackets\">\n<aside class=\"footnote brackets\" id=\"footnote-1\" role=\"note\">\n"
    "<span class=\"label\"><span class=\"fn-bracket\">[</span><a role=\"doc-backlink\" "
    "href=\"#footnote-reference-1\">1</a><span class=\"fn-bracket\">]</span></span>\n"
    "<p>A footnote.</p>\n</aside>\n</aside>";

// libtifiles' API pages (an old HTML editor's markup): the empty line in
// front of each table of arguments, and in front of a heading on its
// overview page, and at the end of the page.
const char *tifilesEntry =
    "<h3><a name=\"tifiles_te_delete\"></a>tifiles_te_delete</h3>\n<table style=\"width: 100%; text-align: left;\" "
    "border=\"0\" cellpadding=\"2\" cellspacing=\"2\">\n<tbody>\n<tr>\n<td style=\"vertical-align: top;\">"
    "TIEXPORT2 int TICALL tifiles_te_delete(TigEntry* entry)\n</td>\n</tr>\n</tbody>\n</table>\n<br>\n"
    "Destroy a #TigEntry structure as well as fields.\n<br>\n<br>\n<table style=\"width: 100%; text-align: left;\" "
    "border=\"0\" cellpadding=\"2\" cellspacing=\"2\">\n<tbody>\n<tr>\n<td style=\"vertical-align: top;\">"
    "entry :<br></td>\n<td style=\"vertical-align: top;\">a #TigEntry structure.\n<br></td>\n</tr>\n</tbody>\n"
    "</table>\n<br>";
const char *tifilesOverview =
    "<h3>Overview </h3>\nThe library provides a complete API which is very easy to use and makes\nthings easier.<br>\n"
    "<br>\n<h3></h3>\n<h3>Requirements </h3>\nThis library is dependent on GLib (version 2.x) and libticonv.<br>\n"
    "<br>\n";
// docbook-dsssl's title page of shared-mime-info: carriage returns written
// as references, white space to a browser.
const char *docbookReturns =
    "<H3\nCLASS=\"corpauthor\"\n>&#13;\t\t\t<A\nHREF=\"http://www.freedesktop.org\"\nTARGET=\"_top\"\n>&#13;\t\t\t"
    "X Desktop Group\n\t\t\t</A\n>\n\t\t</H3\n><TABLE><TR><TD>&#13;\t\t\tThomas Leonard &#13; &#13;\twrote</TD></TR></TABLE>";

TEST_F(KeptBlanks, BreaksAndBlanksABrowserShowsComeBackShown)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const struct Case {
        const char *name;
        const char *body;
        const char *caretAfter; // none: saved unedited
        const char *typed;
        const char *shown; // as saved, when edited
        const char *written = nullptr; // in the saved page as the page wrote it
    } cases[] = {
        {"sqlite's references, unedited", sqliteReferences, nullptr, "", nullptr},
        {"a word typed in front of the references", sqliteReferences, "sql-stmt", " Typed",
         "<p> Used by: sql-stmt Typed <br> <br> References: expr filter-clause <br> <br> See also: lang_aggfunc.html"},
        {"a word typed at the end of the references", sqliteReferences, "filter-clause", " Typed",
         "<p> Used by: sql-stmt <br> <br> References: expr filter-clause Typed <br> <br> See also: lang_aggfunc.html"},
        {"docutils' footnote, unedited", docutilsFootnote, nullptr, "", nullptr,
         "</span></span>\n<p>A footnote.</p>"},
        {"a word typed in the footnote", docutilsFootnote, "A footnote", " Typed", "[ 1 ] _<p> A footnote Typed."},
        // The line end stays where the label's text changed too.
        {"a word typed after the footnote's label", docutilsFootnote, "]", "Typed", "[ 1 ]Typed _<p> A footnote."},
        {"libtifiles' function, unedited", tifilesEntry, nullptr, "", nullptr},
        {"a word typed at the end of the function's description", tifilesEntry, "as well as fields.", " Typed",
         "tifiles_te_delete TIEXPORT2 int TICALL tifiles_te_delete(TigEntry* entry) <br> Destroy a #TigEntry "
         "structure as well as fields. Typed <br> <br> entry : a #TigEntry structure. <br>"},
        {"Enter at the end of the function's description", tifilesEntry, "as well as fields.", "\r",
         "tifiles_te_delete TIEXPORT2 int TICALL tifiles_te_delete(TigEntry* entry) <br> Destroy a #TigEntry "
         "structure as well as fields. <br> <br> <br> entry : a #TigEntry structure. <br>"},
        {"libtifiles' overview, unedited", tifilesOverview, nullptr, "", nullptr},
        {"DocBook's carriage returns, unedited", docbookReturns, nullptr, "", nullptr, ">&#13;\t\t\tX Desktop Group"},
        {"a word typed after a carriage return", docbookReturns, "Group", " Typed",
         "X Desktop Group Typed Thomas Leonard wrote"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = writePiece({c.name, c.body});
        const QStringList expected = c.shown ? QString::fromUtf8(c.shown).split(QLatin1Char(' ')) : breaksOf(page);
        ASSERT_NO_FATAL_FAILURE(saveUneditedOrTyped(page, c.caretAfter, true, c.typed));
        const QByteArray saved = testsupport::readAll(page);
        EXPECT_EQ(pagefacts::firstDifference(expected, breaksOf(page)), std::string()) << saved.toStdString();
        if (c.written)
            EXPECT_TRUE(saved.contains(c.written)) << c.written << "\n" << saved.toStdString();
    }
}

// Preformatted text whose line end follows a line break ("a<br>\nb", which
// a browser shows with an empty line between a and b) or whose first line
// is empty ("<pre>\n\nd": a browser drops the line end right after
// "<pre>", not the second), a pre without that empty line, and a
// paragraph whose last word the page's white space follows ("try:\n\n</p>",
// no blank in a browser). By hand, in the shapes sqlite's and libxslt's
// pages have them; then a pre whose line end follows its "<b>" (zlib's
// example, an empty first line to a browser) and one with empty lines.
const char *preLines =
    "<pre>a<br>\nb\nc</pre>\n<p>Please try:\n\n</p>\n<pre>\n\nfirst\nlast</pre>\n<p>Then</p>\n<pre>\nonly</pre>\n"
    "<pre><b>\n/* zpipe.c */\nint main(void);\n</b></pre>\n<pre>one\n\n\ntwo</pre>";

TEST_F(KeptBlanks, PreformattedLinesAndALinesLastBlankComeBackAsABrowserShowsThem)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const struct Case {
        const char *name;
        const char *caretAfter; // none: saved unedited
        int stepsOn;            // characters the caret goes on past that text (back when negative)
        Qt::Key key;            // pressed first (Qt::Key_unknown: none)
        const char *typed;
        const char *node;                // the node that changes, as read from the page
        std::vector<const char *> saved; // what it becomes
        std::vector<const char *> written; // in the saved page
    } cases[] = {
        {"unedited", nullptr, 0, Qt::Key_unknown, "", nullptr, {},
         {"<pre>a<br>\nb\nc</pre>", "<p>Please try: </p>", "<pre>\n\nfirst\nlast</pre>", "<pre>only</pre>",
          "<pre><b>\n/* zpipe.c */\nint main(void);\n</b></pre>", "<pre>one\n\n\ntwo</pre>"}},
        // (typed text in the editor's own style)
        {"a word typed on the empty line after a line break", "a", 1, Qt::Key_unknown, "Word", "pre|a\n\nb\nc",
         {"pre|a\n", "pre/span class=rvts3|Word", "pre|\nb\nc"}, {}},
        {"a word typed at the end of the line with the break", "a", 0, Qt::Key_unknown, " Word", "pre|a\n\nb\nc",
         {"pre|a Word\n\nb\nc"}, {}},
        {"Enter in front of the line break", "a", 0, Qt::Key_Return, "", "pre|a\n\nb\nc", {"pre|a\n\n\nb\nc"}, {}},
        {"Backspace at the start of the line after the empty one", "a", 2, Qt::Key_Backspace, "", "pre|a\n\nb\nc",
         {"pre|a\nb\nc"}, {}},
        {"a word typed at the end of a pre whose first line is empty", "last", 0, Qt::Key_unknown, " Word",
         "pre|\nfirst\nlast", {"pre|\nfirst\nlast Word"}, {}},
        {"Enter at the start of the line after an empty first line", "first", -5, Qt::Key_Return, "",
         "pre|\nfirst\nlast", {"pre|\n\nfirst\nlast"}, {}},
        {"Backspace at the start of the last line after an empty first line", "last", -4, Qt::Key_Backspace, "",
         "pre|\nfirst\nlast", {"pre|\nfirstlast"}, {}},
        {"a word typed on the first line after a line end inside an element", "int main(void);", 0,
         Qt::Key_unknown, " Word", "pre/b|\n/* zpipe.c */\nint main(void);",
         {"pre/b|\n/* zpipe.c */\nint main(void); Word"}, {"<pre><b>\n/* zpipe.c */"}},
        {"Enter at the start of the first text after a line end inside an element", "/* zpipe.c */", -13,
         Qt::Key_Return, "", "pre/b|\n/* zpipe.c */\nint main(void);",
         {"pre/b|\n\n/* zpipe.c */\nint main(void);"}, {"<pre><b>\n\n/* zpipe.c */"}},
        {"Enter on an empty line", "one", 1, Qt::Key_Return, "", "pre|one\n\n\ntwo", {"pre|one\n\n\n\ntwo"},
         {"<pre>one\n\n\n\ntwo</pre>"}},
        {"Enter on the last empty line", "two", -4, Qt::Key_Return, "", "pre|one\n\n\ntwo", {"pre|one\n\n\n\ntwo"},
         {"<pre>one\n\n\n\ntwo</pre>"}},
        // The page's blank after "try:" shows none: the typed blank is the one.
        {"a word typed after a paragraph's last word", "try:", 0, Qt::Key_unknown, " Word", "p|Please try:",
         {"p|Please try: Word"}, {"<p>Please try: Word</p>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = writePiece({c.name, preLines});
        QStringList expected = nodesOf(page);
        if (c.node) {
            const qsizetype at = expected.indexOf(QString::fromUtf8(c.node));
            ASSERT_GE(at, 0) << expected.join(QLatin1Char('\n')).toStdString();
            expected.removeAt(at);
            for (qsizetype i = 0; i < qsizetype(c.saved.size()); ++i)
                expected.insert(at + i, QString::fromUtf8(c.saved[size_t(i)]));
        }
        if (!c.caretAfter) {
            ASSERT_NO_FATAL_FAILURE(saveUneditedOrTyped(page, nullptr, false, ""));
        } else {
            window = open(page);
            window->resize(700, 500);
            window->show();
            QApplication::processEvents();
            QTextDocument *doc = window->document().textDocument();
            const QTextCursor found = doc->find(QString::fromUtf8(c.caretAfter), 0, QTextDocument::FindCaseSensitively);
            ASSERT_FALSE(found.isNull());
            QTextCursor caret(doc);
            caret.setPosition(found.selectionEnd() + c.stepsOn);
            window->documentView->setTextCursor(caret);
            window->documentView->setFocus();
            if (c.key != Qt::Key_unknown)
                QTest::keyClick(window->documentView, c.key);
            QTest::keyClicks(window->documentView, QString::fromUtf8(c.typed));
            sendChildCommand(window, ccSave, 0, &main);
            EXPECT_FALSE(window->isModified());
            delete window;
            window = nullptr;
        }
        const QByteArray saved = testsupport::readAll(page);
        EXPECT_EQ(pagefacts::firstDifference(expected, nodesOf(page), QStringLiteral("\n  ")), std::string())
            << saved.toStdString();
        for (const char *written : c.written)
            EXPECT_TRUE(saved.contains(written)) << written << "\n" << saved.toStdString();
    }
}

// Enter in a page's preformatted text, as the window's Enter answers it:
// one more line of the same "pre", also on an empty line (which Qt's own
// Enter turns into a plain paragraph between two pres) and on the empty
// first line of zlib's example; outside a pre nothing is done.
TEST_F(KeptBlanks, EnterInPreformattedTextAddsALineToThatText)
{
    const char *body = "<pre>one\n\n\ntwo</pre>\n<pre><b>\n/* zpipe.c */\nint main(void);\n</b></pre>\n<p>After</p>";
    const struct Case {
        const char *name;
        const char *found; // the caret goes after the first of this text
        int stepsOn;       // characters on past it (back when negative)
        int selected;      // characters selected from there
        bool handled;
        const char *written; // in the saved page
    } cases[] = {
        {"on the first empty line", "one", 1, 0, true, "<pre>one\n\n\n\ntwo</pre>"},
        {"on the last empty line", "two", -4, 0, true, "<pre>one\n\n\n\ntwo</pre>"},
        {"inside a word", "tw", 0, 0, true, "<pre>one\n\n\ntw\no</pre>"},
        {"over a selection across lines", "on", 0, 5, true, "<pre>on\nwo</pre>"},
        {"on the empty first line in front of an element's text", "/* zpipe.c */", -14, 0, true,
         "<pre><b>\n\n/* zpipe.c */\nint main(void);\n</b></pre>"},
        {"in a paragraph", "Aft", 0, 0, false, "<p>After</p>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = writePiece({c.name, body});
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        QTextDocument *text = doc.textDocument();
        const QTextCursor found = text->find(QString::fromUtf8(c.found), 0, QTextDocument::FindCaseSensitively);
        ASSERT_FALSE(found.isNull());
        QTextCursor caret(text);
        caret.setPosition(found.selectionEnd() + c.stepsOn);
        caret.setPosition(found.selectionEnd() + c.stepsOn + c.selected, QTextCursor::KeepAnchor);
        const int blocks = text->blockCount();
        EXPECT_EQ(doc.splitPreformattedLine(caret), c.handled);
        if (!c.handled)
            EXPECT_EQ(text->blockCount(), blocks);
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        const QByteArray saved = testsupport::readAll(page);
        EXPECT_TRUE(saved.contains(c.written)) << c.written << "\n" << saved.toStdString();
    }
}

// For each page, one line of JSON as Python's HTML parser reads its body:
// every element with the elements around it and its attributes ("h2 >
// a href=#"), and every word with the elements around it ("h2 > a
// href=#|std"), in order. An empty element, a line break a browser shows
// nothing for and an element around a block are all there.
const char *treeScript = R"(
import sys, html.parser, json
VOID = set('br img hr meta link input col base wbr area embed source track param'.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.body = False
        self.open = []
        self.nodes = []
    def handle_starttag(self, tag, attrs):
        if tag == 'body':
            self.body = True
            return
        if not self.body:
            return
        what = ' '.join([tag] + ['%s=%s' % (k, v or '') for k, v in sorted(attrs)])
        self.nodes.append(' > '.join(self.open + [what]))
        if tag not in VOID:
            self.open.append(what)
    def handle_endtag(self, tag):
        opened = [o.split(' ')[0] for o in self.open]
        if tag in opened:
            del self.open[len(opened) - 1 - opened[::-1].index(tag):]
    def handle_data(self, data):
        if self.body:
            self.nodes.extend(' > '.join(self.open) + '|' + word for word in data.split())
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'nodes': page.nodes}))
)";

QStringList treeOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(treeScript, {page});
    return out.empty() ? QStringList() : pagefacts::strings(out[0][QStringLiteral("nodes")]);
}

// Pieces of real pages whose elements stand around other elements, or
// hold nothing: rustdoc's top bar around the crate's heading, sqlite's
// banner (a link around its logo and the line end after it), the empty
// "strong" at the end of libticonv's FAQ page and the empty "b" between a
// list and a heading of libtifiles' API page, the line break that ends
// the last line in front of a block on a page of pydoc, on libticonv's API
// page and after a link on libxslt's API index. Saved unedited, and with a
// word typed next to them.
TEST_F(KeptBlanks, ElementsStayAroundWhatTheyHeldAndEmptyOnesStay)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const char *rustdocTopBar =
        "<rustdoc-topbar><h2><a href=\"#\">println</a></h2></rustdoc-topbar><nav class=\"sidebar\">"
        "<div class=\"sidebar-crate\"><h2><a href=\"../std/index.html\">std</a><span class=\"version\">1.95.0</span>"
        "</h2></div></nav>\n<p>Elsewhere</p>";
    const char *sqliteBanner =
        "<div class=nosearch>\n<a href=\"index.html\">\n<img class=\"logo\" src=\"images/sqlite370_banner.gif\" "
        "alt=\"SQLite\" border=\"0\">\n</a>\n<div class=\"tagline desktoponly\">\nSmall. Fast. Reliable.<br>Choose any "
        "three.\n</div>\n</div>";
    const char *ticonvFaq = "<h1> Frequently Asked Questions </h1>\n \n<hr> \n There is no specific FAQ for this "
                            "library. But, you can take\na look at the TiLP's FAQ. <br>\n<br>\n \n<hr>  <strong></strong> ";
    const char *tifilesApi = "<ul>\n<li><a href=\"tigroup.cc.html#tifiles_file_display_tigcontent\">"
                             "tifiles_file_display_tigcontent</a></li>\n</ul>\n</p>\n<b></b>\n"
                             "<h3> <a href=\"index.html\">Return to the main index</a> </h3>";
    const char *pydocMethods =
        "<hr>\nMethods defined here:<br>\n<dl><dt><a name=\"Fraction-__abs__\"><strong>__abs__</strong></a>(a)</dt>"
        "<dd><span class=\"code\">abs(a)</span></dd></dl>";
    const char *ticonvTopics = "<p>Functions and data types are grouped in different topics, depending on\ntheir "
                               "purpose. Click on a topic for the description of all functions\nand\ndata types "
                               "defined in this topic.<br>\n</p>\n<p>Note: functions suffixed with _s</p>";
    const char *libxsltIndex =
        "<h2>Letter J:</h2><dl><dt>JDK</dt><dd><a href=\"html/libxslt-xsltInternals.html#xsltFormatNumberConversion\">"
        "xsltFormatNumberConversion</a><br />\n</dd><dt>James</dt><dd><a href=\"html/libxslt-extra.html#XSLT_XT_NAMESPACE\">"
        "XSLT_XT_NAMESPACE</a><br />\n</dd></dl>";
    const struct Case {
        const char *name;
        const char *body;
        const char *caretAfter; // none: saved unedited
        const char *typedIn;    // the elements the typed word " Typed" stands in
        // The element the typed word comes in, if any: after a link's last
        // word a word is no link's, and gets the editor's look.
        const char *typedElement = nullptr;
    } cases[] = {
        {"rustdoc's top bar, unedited", rustdocTopBar, nullptr, nullptr},
        {"a word typed in the top bar's heading", rustdocTopBar, "println", "rustdoc-topbar > h2 > span class=rvts0",
         "rustdoc-topbar > h2 > span class=rvts0"},
        {"sqlite's banner, unedited", sqliteBanner, nullptr, nullptr},
        {"a word typed after the banner's tag line", sqliteBanner, "three.",
         "div class=nosearch > div class=tagline desktoponly"},
        {"libticonv's FAQ, unedited", ticonvFaq, nullptr, nullptr},
        {"a word typed in front of the empty strong", ticonvFaq, "FAQ.", ""},
        {"libtifiles' API page, unedited", tifilesApi, nullptr, nullptr},
        {"a word typed in the heading after the empty b", tifilesApi, "main", "h3 > a href=index.html"},
        {"pydoc's methods, unedited", pydocMethods, nullptr, nullptr},
        {"a word typed at the end of the line the break ends", pydocMethods, "here:", ""},
        {"libticonv's topics, unedited", ticonvTopics, nullptr, nullptr},
        {"a word typed at the end of the paragraph the break ends", ticonvTopics, "topic.", "p"},
        // The break after a link stays outside the link.
        {"libxslt's API index, unedited", libxsltIndex, nullptr, nullptr},
        {"a word typed in a term of the index", libxsltIndex, "JDK", "dl > dt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = writePiece({c.name, c.body});
        QStringList expected = treeOf(page);
        ASSERT_FALSE(expected.isEmpty());
        if (c.caretAfter) {
            const qsizetype at = expected.indexOf(QRegularExpression(QStringLiteral(".*\\|") + QRegularExpression::escape(QLatin1String(c.caretAfter))));
            ASSERT_GE(at, 0) << expected.join(QLatin1Char('\n')).toStdString();
            expected.insert(at + 1, QLatin1String(c.typedIn) + QStringLiteral("|Typed"));
            if (c.typedElement)
                expected.insert(at + 1, QLatin1String(c.typedElement));
        }
        ASSERT_NO_FATAL_FAILURE(saveUneditedOrTyped(page, c.caretAfter, true, " Typed"));
        EXPECT_EQ(pagefacts::firstDifference(expected, treeOf(page), QStringLiteral("\n  ")), std::string())
            << testsupport::readAll(page).toStdString();
    }
}

} // namespace html_kept_blanks
