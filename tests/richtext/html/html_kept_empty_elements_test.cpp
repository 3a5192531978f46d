// Elements of a page that hold nothing come back as they were, in their
// place: a box a script fills or that gives the page its margins
// ("<div id=main-nav></div>", "<div class=contents></div>"), a span that
// only names a jump target, an icon the page's style sheet draws ("<span
// class=icondoc></span>"), and the body's id. Saved unedited, and after
// the edits a user makes around them in the editor window: a word typed
// after the empty box or icon, or in the box, Enter there, the paragraph
// after it deleted, and at the end of a paragraph that ends in an icon or
// a jump target a word typed (it stays outside) and Backspace.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <optional>

#include "richtext/editor/rich_text_view.h"
#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_kept_empty_elements {

// For each page, one line of JSON as Python's HTML parser reads its body:
//   empty: the boxes, paragraphs, descriptions ("dd") and spans that hold
//          nothing but blanks,
//          and the anchors that say more than their name, each with the
//          boxes around it: "body > div id=top > div id=main-nav";
//   ids:   every element's id and every "a"'s name with the element that
//          carries it, in order: "body#docContent", "span#x", "a#x";
//   words: the text a reader sees;
//   typed: the boxes the word "Typed" stands in, innermost last;
//   typedInline: the spans and links it stands in, innermost last.
const char *emptyScript = R"(
import sys, html.parser, json
VOID = set('br img hr meta link input col base wbr area source track embed param'.split())
# Blocks that end a paragraph open in front of them, as browsers read them.
ENDS_P = set('''p div hr pre ul ol dl dt dd li h1 h2 h3 h4 h5 h6 blockquote center address section
article aside nav header footer main figure figcaption details summary menu form'''.split())
def describe(tag, attrs):
    return ' '.join([tag] + sorted('%s=%s' % (k, v or '') for k, v in attrs))
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.body = False
        self.open = []
        self.empty, self.ids, self.words, self.typed, self.typedInline = [], [], [], [], []
    def boxes(self):
        return [o['what'] for o in self.open if o['tag'] in ('body', 'div')]
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'body':
            self.body = True
        if not self.body:
            return
        if tag in ENDS_P and self.open and self.open[-1]['tag'] == 'p':
            self.handle_endtag('p')
        if a.get('id'):
            self.ids.append('%s#%s' % (tag, a['id']))
        if tag == 'a' and a.get('name'):
            self.ids.append('a#%s' % a['name'])
        if self.open:
            self.open[-1]['empty'] = False
        if tag in ('div', 'p', 'h1', 'h2', 'h3', 'li', 'td', 'th', 'br', 'hr', 'dt', 'dd'):
            self.words.append(' ')
        if tag not in VOID:
            shown = (tag in ('div', 'p', 'span', 'dd') or '-' in tag
                     or (tag == 'a' and any(k not in ('id', 'name') for k, _ in attrs)))
            self.open.append({'tag': tag, 'what': describe(tag, attrs), 'empty': True, 'shown': shown})
    def handle_endtag(self, tag):
        if not any(o['tag'] == tag for o in self.open):
            return
        while self.open:
            o = self.open.pop()
            if o['empty'] and o['shown']:
                self.empty.append(' > '.join(self.boxes() + [o['what']]))
            if o['tag'] == tag:
                break
        if tag in ('div', 'p', 'h1', 'h2', 'h3', 'li', 'td', 'th', 'dt', 'dd'):
            self.words.append(' ')
    def handle_data(self, data):
        if not self.body:
            return
        if self.open and data.strip():
            self.open[-1]['empty'] = False
        self.words.append(data)
        if 'Typed' in data:
            self.typed = self.boxes()
            self.typedInline = [o['what'] for o in self.open if o['tag'] in ('a', 'span')]
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'empty': page.empty, 'ids': page.ids, 'words': ''.join(page.words).split(),
                      'typed': page.typed, 'typedInline': page.typedInline}))
)";

struct Facts {
    QStringList empty;
    QStringList ids;
    QStringList words;
    QStringList typed;
    QStringList typedInline;
};

Facts factsOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(emptyScript, {page});
    if (out.empty())
        return {};
    return {pagefacts::strings(out[0][QStringLiteral("empty")]), pagefacts::strings(out[0][QStringLiteral("ids")]),
            pagefacts::strings(out[0][QStringLiteral("words")]), pagefacts::strings(out[0][QStringLiteral("typed")]),
            pagefacts::strings(out[0][QStringLiteral("typedInline")])};
}

struct KeptEmptyElements : richtest::RichToolWindow
{
    RichTextEditorWindow *window = nullptr;

    // Opens a copy of the fixture `name`; its path.
    QString openCopy(const QString &name) { return openPageCopy(name, window); }
    // Puts the caret in front of the first `text`.
    void caretBefore(const QString &text)
    {
        QTextDocument *doc = window->document().textDocument();
        const QTextCursor found = doc->find(text, 0, QTextDocument::FindCaseSensitively);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor at(doc);
        at.setPosition(found.selectionStart());
        window->documentView->setTextCursor(at);
        window->documentView->setFocus();
    }
    void type(const QString &text) { QTest::keyClicks(window->documentView, text); }
    void key(Qt::Key k) { QTest::keyClick(window->documentView, k); }
    // Deletes the caret's paragraph as a user does: its text selected and
    // deleted, then the empty line it leaves.
    void deleteParagraph()
    {
        QTextCursor c = window->documentView->textCursor();
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        window->documentView->setTextCursor(c);
        key(Qt::Key_Delete);
        key(Qt::Key_Delete);
    }
    void save()
    {
        sendChildCommand(window, ccSave, 0, &main);
        EXPECT_FALSE(window->isModified());
        delete window;
        window = nullptr;
    }
};

const char *const Pages[] = {
    // Doxygen 1.9.4's main page: the box its menu script fills, and the
    // empty contents that give the page its margins
    "doxygen_empty_boxes.html",
    // makeinfo: a jump target in front of a heading and one inside a paragraph
    "texinfo_span_anchor.html",
    // DocBook's style sheets (PostgreSQL's manual): the body's id, linked to
    "docbook_body_id.html",
    // Doxygen 1.9.4's file list: a file's icon, an empty span in a link,
    // and an empty comment in a line of code
    "doxygen_file_list.html",
    // By hand: an icon the style sheet draws and a jump target, each the
    // last thing in its paragraph
    "span_at_paragraph_end.html",
    // PostgreSQL's manual: the empty paragraphs after code, whose margins
    // show, and index terms, anchors with a class
    "docbook_empty_paragraphs.html",
    // Node.js's API pages: the empty paragraphs around a box, and the
    // anchor with a class and "aria-hidden" at each heading's end
    "node_api_header.html",
    // libxslt's API reference (gtk-doc): the XHTML "<p/>" after a variable's
    // code, an empty paragraph to browsers, whose margin shows
    "gtkdoc_empty_paragraph.html",
    // mdBook and rustdoc: elements of the page's own that its scripts fill
    // (the sidebar's table of contents in a box of its own, the toolbar
    // after a heading's name)
    "mdbook_sidebar.html",
    // An old pod2html: "<P>" left open in front of a rule, which ends it
    // empty; its margin shows below the code
    "pod2html_empty_paragraph.html",
    // gtk-doc's API index: an empty description after each entry
    "gtkdoc_api_index.html",
};

TEST_F(KeptEmptyElements, AnUneditedSaveKeepsThemAsRead)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    for (const char *name : Pages) {
        SCOPED_TRACE(name);
        const QString fixture = testsupport::fixture(QStringLiteral("html_pages/") + QLatin1String(name));
        const Facts before = factsOf(fixture);
        const QString page = path(QLatin1String(name));
        QFile::remove(page);
        ASSERT_TRUE(QFile::copy(fixture, page));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        const Facts after = factsOf(page);
        EXPECT_EQ(pagefacts::firstDifference(before.empty, after.empty), std::string()) << "empty elements";
        EXPECT_EQ(pagefacts::firstDifference(before.ids, after.ids), std::string()) << "ids";
        EXPECT_EQ(pagefacts::firstDifference(before.words, after.words), std::string()) << "words";
    }
}

namespace {

// The words of the PostgreSQL page, with "Typed" in front of the word
// `typedBefore` where one is given.
QStringList aggregatePageWords(const char *typedBefore = nullptr)
{
    QStringList words = QStringLiteral("2.7. Aggregate Functions Like most other relational database products, "
                                       "PostgreSQL supports aggregate functions. As an example, we can find the "
                                       "highest low-temperature reading anywhere with: SELECT max(temp_lo) FROM "
                                       "weather; max ----- 46 (1 row) If we wanted to know what city (or cities) "
                                       "that reading occurred in, we might try:")
                            .split(' ');
    if (typedBefore)
        words.insert(words.indexOf(QLatin1String(typedBefore)), QStringLiteral("Typed"));
    return words;
}

// The words of gtk-doc's API index, with "Typed" in front of the word
// `typedBefore` where one is given.
QStringList apiIndexWords(const char *typedBefore = nullptr)
{
    QStringList words = QStringLiteral("API Index A ASN1_API, macro in libtasn1 asn1_array2tree, function in libtasn1 "
                                       "N node_asn, macro in libtasn1 Generated by GTK-Doc V1.33.1")
                            .split(' ');
    if (typedBefore)
        words.insert(words.indexOf(QLatin1String(typedBefore)), QStringLiteral("Typed"));
    return words;
}

// The words of the pod2html page, with "Typed" in front of the word
// `typedBefore`.
QStringList podPageWords(const char *typedBefore)
{
    QStringList words = QStringLiteral("SYNOPSIS use XML::LibXML::Document; DESCRIPTION The Document Class is the "
                                       "result of a parsing process. Elsewhere")
                            .split(' ');
    words.insert(words.indexOf(QLatin1String(typedBefore)), QStringLiteral("Typed"));
    return words;
}

} // namespace

TEST_F(KeptEmptyElements, EditsAroundThemLeaveThemInTheirPlace)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const struct Case {
        const char *what;
        const char *page;
        const char *caretBefore;
        std::function<void(KeptEmptyElements &)> steps;
        QStringList typedIn; // the boxes the typed word stands in (none typed: empty)
        QStringList words;   // the page's words after the edit
        // The empty element the edit takes away (its id stays an anchor).
        const char *removed = nullptr;
        // The spans and links the typed word stands in, where the case looks.
        std::optional<QStringList> typedInline = std::nullopt;
        // The empty element the typed word fills (it keeps its id).
        const char *filled = nullptr;
        // The empty element the edit deletes with its id ("body > span id=x").
        const char *deleted = nullptr;
    } cases[] = {
        {"a word typed after the empty box", "doxygen_empty_boxes.html", "Tiny Documentation",
         [](KeptEmptyElements &t) { t.type(QStringLiteral("Typed ")); },
         {"body", "div class=header", "div class=headertitle", "div class=title"},
         QStringLiteral("Tiny Typed Tiny Documentation Generated by Doxygen 1.9.4 Elsewhere").split(' ')},
        {"Enter after the empty box", "doxygen_empty_boxes.html", "Tiny Documentation",
         [](KeptEmptyElements &t) { t.key(Qt::Key_Return); }, {},
         QStringLiteral("Tiny Tiny Documentation Generated by Doxygen 1.9.4 Elsewhere").split(' ')},
        {"Enter in the empty box, a word typed", "doxygen_empty_boxes.html", "Tiny Documentation",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Up);
             t.key(Qt::Key_Return);
             t.type(QStringLiteral("Typed"));
         },
         {"body", "div id=top"},
         QStringLiteral("Tiny Typed Tiny Documentation Generated by Doxygen 1.9.4 Elsewhere").split(' ')},
        {"a word typed in the empty box: the box keeps its id", "doxygen_empty_boxes.html", "Tiny Documentation",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Up);
             t.type(QStringLiteral("Typed"));
         },
         {"body", "div id=top", "div id=main-nav"},
         QStringLiteral("Tiny Typed Tiny Documentation Generated by Doxygen 1.9.4 Elsewhere").split(' '), nullptr,
         std::nullopt, "body > div id=top > div id=main-nav"},
        {"the paragraph after the empty box deleted", "doxygen_empty_boxes.html", "Tiny Documentation",
         [](KeptEmptyElements &t) { t.deleteParagraph(); }, {},
         QStringLiteral("Tiny Generated by Doxygen 1.9.4 Elsewhere").split(' ')},
        {"Backspace after the empty box: its line goes, the text stays in its boxes",
         "doxygen_empty_boxes.html", "Tiny Documentation",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Backspace);
             t.type(QStringLiteral("Typed "));
         },
         {"body", "div class=header", "div class=headertitle", "div class=title"},
         QStringLiteral("Tiny Typed Tiny Documentation Generated by Doxygen 1.9.4 Elsewhere").split(' '),
         "body > div id=top > div id=main-nav"},
        {"Delete on the empty box's line: its line goes, the text stays in its boxes",
         "doxygen_empty_boxes.html", "Tiny Documentation",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Up);
             t.key(Qt::Key_End); // after its anchor
             t.key(Qt::Key_Delete);
             t.type(QStringLiteral("Typed "));
         },
         {"body", "div class=header", "div class=headertitle", "div class=title"},
         QStringLiteral("Tiny Typed Tiny Documentation Generated by Doxygen 1.9.4 Elsewhere").split(' '),
         "body > div id=top > div id=main-nav"},
        {"a word typed after a jump target", "texinfo_span_anchor.html", "support",
         [](KeptEmptyElements &t) { t.type(QStringLiteral("Typed ")); },
         {"body lang=en", "div class=section id=Multiple-ABIs"},
         QStringLiteral("Next: The Closure API, Previous: Types 2.4 Multiple ABIs A given platform may provide "
                        "multiple different ABIs at once. Elsewhere the libffi Typed support is platform-specific.")
             .split(' ')},
        {"Enter after a jump target", "texinfo_span_anchor.html", "support",
         [](KeptEmptyElements &t) { t.key(Qt::Key_Return); }, {},
         QStringLiteral("Next: The Closure API, Previous: Types 2.4 Multiple ABIs A given platform may provide "
                        "multiple different ABIs at once. Elsewhere the libffi support is platform-specific.")
             .split(' ')},
        {"a word typed at the start of a body with an id", "docbook_body_id.html", "35.5. Example",
         [](KeptEmptyElements &t) { t.type(QStringLiteral("Typed ")); },
         {"body class=container-fluid col-10 id=docContent", "div class=navheader"},
         QStringLiteral("Typed 35.5. Example Program Prev Next 35.5. Example Program Example 35.1 is a sample "
                        "program Elsewhere which shows how the large object interface in libpq can be used.")
             .split(' ')},
        // The icon is its link's only text: the word after it takes the
        // text in front of the link, as after any link.
        {"a word typed after a file's icon", "doxygen_file_list.html", "bar.h",
         [](KeptEmptyElements &t) { t.type(QStringLiteral("Typed ")); },
         {"body", "div class=contents", "div class=directory"},
         QStringLiteral("Here is a list of all files with brief descriptions: Typed bar.h class Invisible { };").split(' '),
         nullptr,
         QStringList{"span style=width:16px;display:inline-block;"}},
        {"Backspace after a file's icon takes it away", "doxygen_file_list.html", "bar.h",
         [](KeptEmptyElements &t) { t.key(Qt::Key_Backspace); }, {},
         QStringLiteral("Here is a list of all files with brief descriptions: bar.h class Invisible { };").split(' '),
         "body > div class=contents > div class=directory > span class=icondoc"},
        {"a word typed after the line with an empty comment", "doxygen_file_list.html", "Invisible",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Down);
             t.key(Qt::Key_End);
             t.type(QStringLiteral(" Typed"));
         },
         {"body", "div class=contents", "div class=fragment", "div class=line"},
         QStringLiteral("Here is a list of all files with brief descriptions: bar.h class Invisible { }; Typed").split(' '),
         nullptr,
         QStringList()},
        {"a word typed after an empty paragraph and an index term", "docbook_empty_paragraphs.html", "If we wanted",
         [](KeptEmptyElements &t) { t.type(QStringLiteral("Typed ")); },
         {"body class=container-fluid col-10 id=docContent", "div class=sect1 id=TUTORIAL-AGG"},
         aggregatePageWords("If")},
        {"Enter after an empty paragraph and an index term", "docbook_empty_paragraphs.html", "If we wanted",
         [](KeptEmptyElements &t) { t.key(Qt::Key_Return); }, {},
         aggregatePageWords()},
        {"a word typed into an empty paragraph", "docbook_empty_paragraphs.html", "If we wanted",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Up);
             t.type(QStringLiteral("Typed"));
         },
         {"body class=container-fluid col-10 id=docContent", "div class=sect1 id=TUTORIAL-AGG"},
         aggregatePageWords("If"),
         "body class=container-fluid col-10 id=docContent > div class=sect1 id=TUTORIAL-AGG > p"},
        {"Backspace in front of the paragraph after an empty one takes the empty one away",
         "docbook_empty_paragraphs.html", "If we wanted",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Home); // in front of its index term
             t.key(Qt::Key_Backspace);
         },
         {},
         aggregatePageWords(),
         "body class=container-fluid col-10 id=docContent > div class=sect1 id=TUTORIAL-AGG > p"},
        {"a word typed after an index term in front of a paragraph", "docbook_empty_paragraphs.html", "Like",
         [](KeptEmptyElements &t) { t.type(QStringLiteral("Typed ")); },
         {"body class=container-fluid col-10 id=docContent", "div class=sect1 id=TUTORIAL-AGG"},
         aggregatePageWords("Like")},
        {"a word typed after the code an empty paragraph follows", "gtkdoc_empty_paragraph.html", "xsltExtMarker;",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_End);
             t.type(QStringLiteral(" Typed"));
         },
         {"body", "div class=refsect1 lang=en", "div class=refsect2 lang=en", "div class=refsect2 lang=en"},
         QStringLiteral("Details Variable xsltExtMarker const xmlChar * xsltExtMarker; Typed xsltFreeStylePreComps () "
                        "Free up the memory allocated by all precomputed stylesheet")
             .split(' ')},
        {"a word typed into the empty paragraph", "gtkdoc_empty_paragraph.html", "const xmlChar",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Down);
             t.type(QStringLiteral("Typed"));
         },
         {"body", "div class=refsect1 lang=en", "div class=refsect2 lang=en", "div class=refsect2 lang=en"},
         QStringLiteral("Details Variable xsltExtMarker const xmlChar * xsltExtMarker; Typed xsltFreeStylePreComps () "
                        "Free up the memory allocated by all precomputed stylesheet")
             .split(' '),
         "body > div class=refsect1 lang=en > div class=refsect2 lang=en > div class=refsect2 lang=en > p"},
        {"a word typed after the code an unclosed empty paragraph follows", "pod2html_empty_paragraph.html",
         "use XML",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_End);
             t.type(QStringLiteral(" Typed"));
         },
         {"body"}, podPageWords("DESCRIPTION")},
        {"a word typed into the unclosed empty paragraph", "pod2html_empty_paragraph.html", "use XML",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Down);
             t.type(QStringLiteral("Typed"));
         },
         {"body"}, podPageWords("DESCRIPTION"), "body > p"},
        // The window lets the caret stand on a line's own row: a word typed
        // there is saved after the line, never dropped.
        {"a word typed on the row of a line", "gtkdoc_empty_paragraph.html", "xsltFreeStylePreComps",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Home);
             t.key(Qt::Key_Up);
             t.type(QStringLiteral("Typed"));
         },
         {"body"},
         QStringLiteral("Details Variable xsltExtMarker const xmlChar * xsltExtMarker; Typed xsltFreeStylePreComps () "
                        "Free up the memory allocated by all precomputed stylesheet")
             .split(' ')},
        {"a word typed after a heading's anchor with a class", "node_api_header.html", "Windows vs.",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_End);
             t.type(QStringLiteral(" Typed"));
         },
         {"body class=alt apidoc id=api-section-path", "div class=clearfix id=content",
          "div class=interior data-id=path id=column1", "div id=apicontent role=main"},
         QStringLiteral("Node.js v20.20.2 documentation Path# Stability: 2 - Stable The node:path module provides "
                        "utilities for working with file and directory paths. Windows vs. POSIX# Typed The default "
                        "operation varies based on the operating system.")
             .split(' ')},
        {"Enter after a heading's anchor with a class", "node_api_header.html", "Windows vs.",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_End);
             t.key(Qt::Key_Return);
         },
         {},
         QStringLiteral("Node.js v20.20.2 documentation Path# Stability: 2 - Stable The node:path module provides "
                        "utilities for working with file and directory paths. Windows vs. POSIX# The default "
                        "operation varies based on the operating system.")
             .split(' ')},
        // A page's own empty element: a word typed after it, or Enter,
        // leaves it in its place, empty.
        {"a word typed after the page's own toolbar", "mdbook_sidebar.html", "1.0.0",
         [](KeptEmptyElements &t) { t.type(QStringLiteral("Typed ")); },
         {"body", "div class=page-wrapper id=mdbook-page-wrapper"},
         QStringLiteral("Primitive Type boolTyped 1.0.0 Every value in Rust is of a certain data type.").split(' ')},
        {"Enter after the page's own toolbar", "mdbook_sidebar.html", "1.0.0",
         [](KeptEmptyElements &t) { t.key(Qt::Key_Return); }, {},
         QStringLiteral("Primitive Type bool 1.0.0 Every value in Rust is of a certain data type.").split(' ')},
        // Empty spans that end their paragraphs: a word typed at the end
        // stands after them, outside; Backspace there takes them away.
        {"a word typed at the end of a paragraph that ends in an icon", "span_at_paragraph_end.html", "Open the file",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_End);
             t.type(QStringLiteral(" Typed"));
         },
         {"body"}, QStringLiteral("Open the file Typed See the notes Elsewhere").split(' '), nullptr, QStringList()},
        {"a word typed at the end of a paragraph that ends in a jump target", "span_at_paragraph_end.html",
         "See the notes",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_End);
             t.type(QStringLiteral(" Typed"));
         },
         {"body"}, QStringLiteral("Open the file See the notes Typed Elsewhere").split(' '), nullptr, QStringList()},
        {"Backspace at the end of a paragraph takes its icon away", "span_at_paragraph_end.html", "Open the file",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_End);
             t.key(Qt::Key_Backspace);
         },
         {}, QStringLiteral("Open the file See the notes Elsewhere").split(' '), "body > span class=icon"},
        // The empty description after an index entry: a word typed in the
        // entry or Enter at its end leaves it in its place, a word typed
        // on its line fills it.
        {"a word typed in an index entry", "gtkdoc_api_index.html", "macro in",
         [](KeptEmptyElements &t) { t.type(QStringLiteral("Typed ")); },
         {"body alink=#0000FF bgcolor=white link=#0000FF text=black vlink=#840084", "div class=index"},
         apiIndexWords("macro")},
        {"Enter at the end of an index entry", "gtkdoc_api_index.html", "macro in",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_End);
             t.key(Qt::Key_Return);
         },
         {}, apiIndexWords()},
        {"a word typed into an empty description", "gtkdoc_api_index.html", "macro in",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_Down);
             t.type(QStringLiteral("Typed"));
         },
         {"body alink=#0000FF bgcolor=white link=#0000FF text=black vlink=#840084", "div class=index"},
         apiIndexWords("asn1_array2tree,"),
         "body alink=#0000FF bgcolor=white link=#0000FF text=black vlink=#840084 > div class=index > dd"},
        {"Backspace at the end of a paragraph takes its jump target away", "span_at_paragraph_end.html",
         "See the notes",
         [](KeptEmptyElements &t) {
             t.key(Qt::Key_End);
             t.key(Qt::Key_Backspace);
         },
         {}, QStringLiteral("Open the file See the notes Elsewhere").split(' '), nullptr, std::nullopt, nullptr,
         "body > span id=end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Facts before = factsOf(testsupport::fixture(QStringLiteral("html_pages/") + QLatin1String(c.page)));
        const QString page = openCopy(QLatin1String(c.page));
        caretBefore(QLatin1String(c.caretBefore));
        c.steps(*this);
        save();
        Facts after = factsOf(page);
        QStringList empty = before.empty;
        if (c.removed)
            EXPECT_TRUE(empty.removeOne(QLatin1String(c.removed)));
        if (c.filled)
            EXPECT_TRUE(empty.removeOne(QLatin1String(c.filled)));
        QStringList ids = before.ids;
        if (c.deleted) {
            const QString element = QString::fromUtf8(c.deleted);
            EXPECT_TRUE(empty.removeOne(element));
            const QString own = element.section(QStringLiteral(" > "), -1);
            EXPECT_TRUE(ids.removeOne(own.section(QLatin1Char(' '), 0, 0) + QLatin1Char('#')
                                      + own.section(QStringLiteral("id="), -1)));
        }
        const QString removedElement = QString::fromUtf8(c.removed).section(QStringLiteral(" > "), -1);
        if (c.removed && removedElement.contains(QStringLiteral("id="))) {
            // Its id stays where its line was, as an anchor of its own.
            const QString id = removedElement.section(QStringLiteral("id="), -1);
            const qsizetype at = after.ids.indexOf(QStringLiteral("a#") + id);
            EXPECT_GE(at, 0) << after.ids.join(QLatin1Char(' ')).toStdString();
            if (at >= 0)
                after.ids[at] = QStringLiteral("div#") + id;
        }
        EXPECT_EQ(pagefacts::firstDifference(empty, after.empty), std::string())
            << "empty elements\n" << testsupport::readAll(page).toStdString();
        EXPECT_EQ(pagefacts::firstDifference(ids, after.ids), std::string()) << "ids";
        EXPECT_EQ(pagefacts::firstDifference(c.words, after.words), std::string()) << "words";
        EXPECT_EQ(after.typed, c.typedIn);
        if (c.typedInline)
            EXPECT_EQ(after.typedInline, *c.typedInline);
    }
}

} // namespace html_kept_empty_elements

namespace html_kept_empty_elements {

// For each page, one line of JSON: every element with an id, and the word
// "Typed", each with all the elements around it below the body as a
// browser's parser reads them: "header/nav/span#skip-navbar-top",
// "div/main/h1|Typed".
const char *placesScript = R"(
import sys, html.parser, json
VOID = set('br img hr meta link input col base wbr'.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.body, self.open, self.places = False, [], []
    def handle_starttag(self, tag, attrs):
        if tag == 'body':
            self.body = True
            return
        if not self.body:
            return
        if tag == 'li' and 'li' in self.open:
            del self.open[len(self.open) - 1 - self.open[::-1].index('li'):]
        if dict(attrs).get('id'):
            self.places.append('/'.join(self.open + [tag]) + '#' + dict(attrs)['id'])
        if tag not in VOID:
            self.open.append(tag)
    def handle_endtag(self, tag):
        if tag in self.open:
            del self.open[len(self.open) - 1 - self.open[::-1].index(tag):]
    def handle_data(self, data):
        if self.body and 'Typed' in data:
            self.places.append('/'.join(self.open) + '|Typed')
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'places': page.places}))
)";

QStringList placesOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(placesScript, {page});
    return out.empty() ? QStringList() : pagefacts::strings(out[0][QStringLiteral("places")]);
}

// javadoc 17's jump target of its "Skip navigation links", an empty span
// last in the navigation bar, after the bar's box: it stays there, not in
// front of the heading that follows, when the page is saved unedited and
// when a word is typed or Enter pressed next to it.
TEST_F(KeptEmptyElements, AnEmptyElementLastInABlockStaysAtItsEnd)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QString name = QStringLiteral("javadoc_skip_nav.html");
    const QStringList read = placesOf(testsupport::fixture(QStringLiteral("html_pages/") + name));
    ASSERT_TRUE(read.contains(QLatin1String("div/header/nav/span#skip-navbar-top"))) << read.join(' ').toStdString();
    // The places as read, with the typed word's place after the element
    // with the id `typedAfter`.
    const auto withTyped = [&](const char *typedAfter, const char *place) {
        QStringList places = read;
        places.insert(places.indexOf(QLatin1String(typedAfter)) + 1, QLatin1String(place));
        return places;
    };
    const struct Case {
        const char *what;
        std::function<void(KeptEmptyElements &)> steps; // none: saved unedited
        QStringList places;
    } cases[] = {
        {"unedited", nullptr, read},
        {"a word typed in front of the heading after it",
         [](KeptEmptyElements &t) {
             t.caretBefore(QStringLiteral("JavaDoc Help"));
             t.type(QStringLiteral("Typed "));
         },
         withTyped("div/header/nav/span#skip-navbar-top", "div/div/main/h1|Typed")},
        {"Enter in front of the heading after it",
         [](KeptEmptyElements &t) {
             t.caretBefore(QStringLiteral("JavaDoc Help"));
             t.key(Qt::Key_Return);
         },
         read},
        {"a word typed after the last item in front of it",
         [](KeptEmptyElements &t) {
             t.caretBefore(QStringLiteral("Help"));
             t.type(QStringLiteral("Typed "));
         },
         withTyped("div/header/nav/div/ul#navbar-top-firstrow", "div/header/nav/div/ul/li|Typed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString page;
        if (!c.steps) {
            page = path(name);
            QFile::remove(page);
            ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("html_pages/") + name), page));
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        } else {
            page = openCopy(name);
            c.steps(*this);
            save();
        }
        EXPECT_EQ(pagefacts::firstDifference(c.places, placesOf(page)), std::string())
            << testsupport::readAll(page).toStdString();
    }
}

} // namespace html_kept_empty_elements
