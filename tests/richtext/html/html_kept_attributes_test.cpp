// Pages of other programs keep their own look through a save, as a
// browser's parser reads them: the classes and inline styles of their
// paragraphs, boxes and spans, the text-formatting elements of highlighted
// code, and a head without the editor's style sheet and style rules.
// Opened in the editor window, saved unedited and with a word typed inside
// a highlighted word (which stays in its span), and with a word the user
// gave a style of the editor (which alone gets the editor's look).
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include "richtext/editor/rich_text_view.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_kept_attributes {

// For each page, one line of JSON as Python's HTML parser reads its body:
//   elements: in order, the paragraphs, boxes, spans, headings, code and
//             text-formatting elements with their attributes but the ids;
//   words:    the text a reader sees;
//   typed:    the elements the word "Typed" stands in, innermost last;
//   editor:   what the editor adds of its own look: its classes ("rvts5",
//             "rvps0"), a link to "rvf.css", style rules for its classes;
//   doctype:  the document type declaration ("" when none), which chooses
//             how a browser draws the page.
const char *lookScript = R"(
import sys, html.parser, json
TAGS = set('p div span b strong i em u strike font tt code h1 h2 h3 h4 h5 h6 pre'.split())
VOID = set('br img hr meta link input col base wbr'.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.body = False
        self.open = []
        self.instyle = False
        self.elements, self.words, self.typed, self.editor = [], [], [], []
        self.doctype = ''
    def handle_decl(self, decl):
        self.doctype = ' '.join(decl.split())
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'body':
            self.body = True
        if tag == 'style':
            self.instyle = True
        if tag == 'link' and a.get('href') == 'rvf.css':
            self.editor.append('link rvf.css')
        if (a.get('class') or '').startswith(('rvts', 'rvps')):
            self.editor.append('class ' + a['class'])
        if not self.body:
            return
        # An empty span without attributes (pygments starts its code with
        # one) shows nothing.
        if tag in TAGS and (tag != 'span' or attrs):
            self.elements.append(' '.join([tag] + sorted('%s=%s' % (k, v or '') for k, v in attrs if k != 'id')))
        if tag not in VOID:
            self.open.append(' '.join([tag] + sorted('%s=%s' % (k, v or '') for k, v in attrs if k == 'class' or k == 'color')))
        if tag in ('p', 'div', 'br', 'h1', 'h2', 'pre', 'li', 'td'):
            self.words.append(' ')
    def handle_endtag(self, tag):
        if tag == 'style':
            self.instyle = False
        if tag in self.open_tags():
            while self.open and self.open.pop().split(' ')[0] != tag:
                pass
        if tag in ('p', 'div', 'h1', 'h2', 'pre', 'li', 'td'):
            self.words.append(' ')
    def open_tags(self):
        return [o.split(' ')[0] for o in self.open]
    def handle_data(self, data):
        if self.instyle and 'rvts' in data:
            self.editor.append('style rules')
        if not self.body:
            return
        self.words.append(data)
        if 'Typed' in data:
            self.typed = list(self.open)
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'elements': page.elements, 'words': ''.join(page.words).split(),
                      'typed': page.typed, 'editor': page.editor, 'doctype': page.doctype}))
)";

struct Look {
    QStringList elements;
    QStringList words;
    QStringList typed;
    QStringList editor;
    QString doctype;
};

Look lookOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(lookScript, {page});
    if (out.empty())
        return {};
    return {pagefacts::strings(out[0][QStringLiteral("elements")]), pagefacts::strings(out[0][QStringLiteral("words")]),
            pagefacts::strings(out[0][QStringLiteral("typed")]), pagefacts::strings(out[0][QStringLiteral("editor")]),
            out[0][QStringLiteral("doctype")].toString()};
}

struct KeptAttributes : richtest::RichToolWindow
{
    RichTextEditorWindow *window = nullptr;

    // Opens a copy of the fixture `name`; its path.
    QString openCopy(const QString &name) { return openPageCopy(name, window); }
    // Puts the caret after the first `text`, or selects it.
    void caretAfter(const QString &text, bool select = false)
    {
        QTextDocument *doc = window->document().textDocument();
        const QTextCursor found = doc->find(text, 0, QTextDocument::FindCaseSensitively);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor at(doc);
        at.setPosition(select ? found.selectionStart() : found.selectionEnd());
        if (select)
            at.setPosition(found.selectionEnd(), QTextCursor::KeepAnchor);
        window->documentView->setTextCursor(at);
        window->documentView->setFocus();
    }
    void save()
    {
        sendChildCommand(window, ccSave, 0, &main);
        EXPECT_FALSE(window->isModified());
        delete window;
        window = nullptr;
    }
};

TEST_F(KeptAttributes, HighlightedAndStyledPagesKeepTheirOwnLook)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const struct Case {
        const char *page;
        const char *word;    // a highlighted word: the caret goes after it and a word is typed
        const char *typedIn; // the element the typed word must stand in
    } cases[] = {
        // pygmentize -f html -O full (its style rules cut to those the body uses)
        {"pygments_highlight.html", "blink", "span class=nf"},
        // Vim's :TOhtml of the same lines
        {"vim_tohtml.html", "blink", "span class=Identifier"},
        // GNU source-highlight -s python (its body in a page of its own)
        {"source_highlight.html", "toggle", "font color=#000000"},
        // docutils' rst2html (its style sheet cut to three rules; the last
        // paragraph's inline styles added by hand)
        {"docutils_literals.html", "RA0", "tt class=docutils literal"},
        // libxslt 1.1.35's API pages: a link in preformatted text after an
        // XHTML "<a name/>", which a browser leaves open
        {"gtkdoc_function.html", "xmlNodePtr", "pre class=programlisting"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        const QString name = QLatin1String(c.page);
        const Look before = lookOf(testsupport::fixture(QStringLiteral("html_pages/") + name));
        ASSERT_FALSE(before.elements.isEmpty());
        ASSERT_TRUE(before.editor.isEmpty());

        // Unedited: every element with its attributes, nothing of the editor's.
        QString page = path(name);
        QFile::remove(page);
        ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("html_pages/") + name), page));
        {
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        }
        Look after = lookOf(page);
        EXPECT_EQ(pagefacts::firstDifference(before.elements, after.elements), std::string()) << "elements";
        EXPECT_EQ(pagefacts::firstDifference(before.words, after.words), std::string()) << "words";
        EXPECT_EQ(after.editor, QStringList()) << testsupport::readAll(page).toStdString();

        // A word typed at the end of a highlighted word goes on in its element.
        page = openCopy(name);
        caretAfter(QString::fromUtf8(c.word));
        QTest::keyClicks(window->documentView, QStringLiteral("Typed"));
        save();
        after = lookOf(page);
        EXPECT_EQ(pagefacts::firstDifference(before.elements, after.elements), std::string()) << "elements";
        QStringList words = before.words;
        const qsizetype at = words.indexOf(QRegularExpression(QStringLiteral(".*") + QLatin1String(c.word) + QStringLiteral(".*")));
        ASSERT_GE(at, 0);
        words[at].replace(QLatin1String(c.word), QLatin1String(c.word) + QStringLiteral("Typed"));
        EXPECT_EQ(pagefacts::firstDifference(words, after.words), std::string()) << "words";
        ASSERT_FALSE(after.typed.isEmpty());
        EXPECT_EQ(after.typed.last(), QString::fromUtf8(c.typedIn)) << after.typed.join(QLatin1String(" / ")).toStdString();
        EXPECT_EQ(after.editor, QStringList()) << testsupport::readAll(page).toStdString();

        // A word the user gives a style of the editor gets the editor's look, and alone.
        page = openCopy(name);
        caretAfter(QStringLiteral("Elsewhere"), true);
        FormatToolPanels::of(window)->styleButtons[TextStyleRole::Subheading]->click();
        save();
        after = lookOf(page);
        EXPECT_TRUE(after.elements.removeOne(QStringLiteral("span class=rvts2"))) << "the styled word's span";
        EXPECT_EQ(pagefacts::firstDifference(before.elements, after.elements), std::string()) << "elements";
        EXPECT_EQ(pagefacts::firstDifference(before.words, after.words), std::string()) << "words";
        EXPECT_EQ(after.editor, QStringList({QStringLiteral("link rvf.css"), QStringLiteral("class rvts2")}))
            << testsupport::readAll(page).toStdString();
    }
}

// A page whose objects, media and controls stand between its blocks
// (pandoc's page of a diagram, a video and a button) names nothing of the
// editor's after an unedited save: no link to its style sheet, which would
// give the page's text the editor's look.
TEST_F(KeptAttributes, PartsBetweenBlocksNameNothingOfTheEditors)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QString name = QStringLiteral("pandoc_media.html");
    const QString page = path(name);
    QFile::remove(page);
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("html_pages/") + name), page));
    RichDocument doc;
    QString error;
    ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
    ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
    EXPECT_EQ(lookOf(page).editor, QStringList()) << testsupport::readAll(page).toStdString();
}

TEST_F(KeptAttributes, PagesKeepTheModeABrowserDrawsThemIn)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    // A browser draws a page without a document type declaration in its
    // quirks mode, one with "<!DOCTYPE html>" in standards mode and one with
    // HTML 4.01 Transitional's in the mode between: margins at the top of
    // the body and of cells, and the lines around pictures, differ.
    const struct Case {
        const char *lead; // what stands before the html element
        const char *doctype;
    } cases[] = {
        // GNU source-highlight writes no declaration
        {"", ""},
        // pandoc, docutils' HTML5 writer
        {"<!DOCTYPE html>\n", "DOCTYPE html"},
        // an XHTML writer: XML declaration, then its declaration over two lines
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\n"
         " \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n",
         "DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\""},
        // a comment first, declaration in lower case
        {"<!-- made by hand -->\n<!doctype html>\n", "doctype html"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lead);
        const QString page = path(QStringLiteral("mode.html"));
        testsupport::writeAll(page, (QString::fromUtf8(c.lead)
                                        + QStringLiteral("<html><head><title>Mode</title></head>\n"
                                                         "<body><table><tr><td><p>Cell</p></td></tr></table></body></html>\n")).toUtf8());
        ASSERT_EQ(lookOf(page).doctype, QString::fromUtf8(c.doctype));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        EXPECT_EQ(lookOf(page).doctype, QString::fromUtf8(c.doctype)) << testsupport::readAll(page).toStdString();
    }
}

// XHTML writers start their pages with an XML declaration before the
// document type declaration. A save keeps it there as it was written, reads
// the page's text in the character set it read before (its meta element's,
// whatever the declaration names) and writes no script file for it.
TEST_F(KeptAttributes, AnXmlDeclarationStaysInFrontOfTheDoctype)
{
    const QByteArray rest = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    const struct Case {
        const char *what;
        QByteArray page;        // a fixture's name, or the page itself
        QByteArray declaration; // what the saved page starts with
        const char *word;       // a word of the page's text
    } cases[] = {
        // DocBook's style sheets (PostgreSQL's manual): the declaration on a
        // line of its own, the document type declaration joined to the html element
        {"docbook", "docbook_body_id.html", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n",
         "Example Program"},
        // docutils' rst2html
        {"docutils", "docutils_literals.html", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n", "Blinking"},
        // the declaration names another character set than the meta element
        {"UTF-8 page, declaration naming Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE html>\n" + rest
             + "utf-8\"></head><body><p>caf\xc3\xa9 cr\xc3\xa8me</p></body></html>\n",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "caf\xc3\xa9 cr\xc3\xa8me"},
        {"Windows-1252 page, declaration naming UTF-8",
         "<?xml version='1.0' encoding='utf-8'?>\r\n\r\n<!DOCTYPE html>\n" + rest
             + "windows-1252\"></head><body><p>caf\xe9 cr\xe8me</p></body></html>\n",
         "<?xml version='1.0' encoding='utf-8'?>\r\n\r\n", "caf\xc3\xa9 cr\xc3\xa8me"},
        // no blank before the document type declaration, a byte order mark first
        {"byte order mark", "\xef\xbb\xbf<?xml version=\"1.0\"?><!DOCTYPE html>" + rest
             + "utf-8\"></head><body><p>Plain</p></body></html>\n",
         "<?xml version=\"1.0\"?>", "Plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString page = path(QStringLiteral("declared.html"));
        QFile::remove(page);
        const QByteArray original = c.page.endsWith(".html")
                                        ? testsupport::readAll(testsupport::fixture(QStringLiteral("html_pages/")
                                                                                    + QString::fromUtf8(c.page)))
                                        : c.page;
        ASSERT_TRUE(testsupport::writeAll(page, original));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        const QString text = doc.textDocument()->toPlainText();
        ASSERT_TRUE(text.contains(QString::fromUtf8(c.word))) << text.toStdString();
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();

        QByteArray saved = testsupport::readAll(page);
        if (saved.startsWith("\xef\xbb\xbf"))
            saved.remove(0, 3);
        EXPECT_TRUE(saved.startsWith(c.declaration + "<!DOCTYPE")) << saved.left(300).toStdString();
        EXPECT_EQ(saved.count("<?xml"), 1) << saved.toStdString();
        EXPECT_FALSE(QFile::exists(HtmlPageFile::scriptFileName(page)));

        RichDocument again;
        ASSERT_TRUE(HtmlPageFile::load(again, page, &error)) << error.toStdString();
        EXPECT_EQ(again.textDocument()->toPlainText().toStdString(), text.toStdString());
    }
}

} // namespace html_kept_attributes
