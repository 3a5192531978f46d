// Typing at the end of a line that ends with a link, in the rich-text
// editor window as a user does (End or Ctrl+End, then a word, or Enter and
// a word on the new line): the saved page has the word after the link, not
// in it; typing inside a link's text still changes the link.
#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "richtext/editor/rich_text_view.h"
#include "tests/common/test_support.h"
#include "tests/richtext/html/python_page_facts.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_link_end_typing {

// Per link of a page, as Python's HTML parser reads it: its target and its words.
const char *linkWordsScript = R"(
import sys, html.parser, json
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.link, self.words = [], None, []
    def handle_starttag(self, tag, attrs):
        if tag == 'a' and dict(attrs).get('href'):
            self.link = [dict(attrs)['href'], len(self.words)]
    def handle_endtag(self, tag):
        if tag == 'a' and self.link:
            self.links.append(self.link[0] + ' | ' + ' '.join(self.words[self.link[1]:]))
            self.link = None
    def handle_data(self, data):
        self.words += data.split()
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'links': page.links, 'words': page.words}))
)";

struct LinkEndTyping : richtest::RichToolWindow
{
};

TEST_F(LinkEndTyping, AWordTypedAfterALinkIsNoPartOfIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const struct {
        const char *name;
        const char *body;    // the page's body
        const char *caretAt; // the caret goes into the line of this text
        Qt::Key key;         // then this key (with Ctrl for Ctrl+End)
        bool control;
        bool enter;          // Enter before typing
        const char *link;    // the link as saved
    } cases[] = {
        // pandoc 2.17 from Markdown: a list item that ends with a link.
        {"list item", "<ul>\n<li>Get <a href=\"jalv2.zip\">the compiler</a></li>\n<li>the libraries</li>\n</ul>",
         "Get", Qt::Key_End, false, false, "jalv2.zip | the compiler"},
        {"new list item", "<ul>\n<li>Get <a href=\"jalv2.zip\">the compiler</a></li>\n<li>the libraries</li>\n</ul>",
         "Get", Qt::Key_End, false, true, "jalv2.zip | the compiler"},
        // javadoc 17's table of contents: an item that is only a link.
        {"new item after a whole-item link",
         "<ol class=\"toc-list\">\n<li><a href=\"#help-navigation\">Navigation</a>:\n<ol>\n<li><a "
         "href=\"#help-search\">Search</a></li>\n</ol>\n</li>\n</ol>",
         "Search", Qt::Key_End, false, true, "#help-navigation | Navigation\n#help-search | Search"},
        // docutils 0.19: a paragraph that ends with a link, the last of the page.
        {"last paragraph",
         "<div class=\"document\">\n<p>See <a class=\"reference external\" href=\"manual.html\">the manual</a></p>\n</div>",
         "See", Qt::Key_End, true, false, "manual.html | the manual"},
        {"new last paragraph",
         "<div class=\"document\">\n<p>See <a class=\"reference external\" href=\"manual.html\">the manual</a></p>\n</div>",
         "See", Qt::Key_End, true, true, "manual.html | the manual"},
        // A line of its own that is a link, in a font of its own.
        {"whole line", "<p><a href=\"x.zip\"><font size=\"4\">download</font></a></p>\n<p>Next line.</p>",
         "download", Qt::Key_End, false, false, "x.zip | download"},
        {"new line after a whole line", "<p><a href=\"x.zip\"><font size=\"4\">download</font></a></p>\n<p>Next line.</p>",
         "download", Qt::Key_End, false, true, "x.zip | download"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = path(QStringLiteral("page.html"));
        ASSERT_TRUE(testsupport::writeAll(page, QByteArray("<html><head><title>t</title></head><body>\n") + c.body
                                                    + "\n</body></html>\n"));
        RichTextEditorWindow *window = open(page);
        window->resize(700, 500);
        window->show();
        QApplication::processEvents();
        QTextDocument *text = window->document().textDocument();
        QTextCursor at(text);
        at.setPosition(text->find(QString::fromUtf8(c.caretAt)).selectionStart());
        window->documentView->setTextCursor(at);
        window->documentView->setFocus();
        QTest::keyClick(window->documentView, c.key, c.control ? Qt::ControlModifier : Qt::NoModifier);
        if (c.enter)
            QTest::keyClick(window->documentView, Qt::Key_Return);
        QTest::keyClicks(window->documentView, c.enter ? QStringLiteral("Typed") : QStringLiteral(" Typed"));
        sendChildCommand(window, ccSave, 0, &main);
        const std::vector<QJsonObject> facts = pagefacts::runOverPages(linkWordsScript, {page});
        ASSERT_EQ(facts.size(), size_t(1));
        EXPECT_EQ(pagefacts::strings(facts[0][QStringLiteral("links")]), QString::fromUtf8(c.link).split(QLatin1Char('\n')))
            << testsupport::readAll(page).toStdString();
        EXPECT_TRUE(pagefacts::strings(facts[0][QStringLiteral("words")]).contains(QStringLiteral("Typed")));
        window->close();
        delete window;
    }
}

TEST_F(LinkEndTyping, AWordTypedInsideALinkStaysInIt)
{
    const QString page = path(QStringLiteral("page.html"));
    ASSERT_TRUE(testsupport::writeAll(page, "<html><body><p>See <a href=\"manual.html\">the manual</a> now</p></body></html>"));
    RichTextEditorWindow *window = open(page);
    window->show();
    QApplication::processEvents();
    QTextDocument *text = window->document().textDocument();
    QTextCursor at(text);
    at.setPosition(text->find(QStringLiteral("the")).selectionEnd());
    window->documentView->setTextCursor(at);
    window->documentView->setFocus();
    QTest::keyClicks(window->documentView, QStringLiteral(" whole"));
    QTextCursor typed = text->find(QStringLiteral("whole"));
    ASSERT_FALSE(typed.isNull());
    EXPECT_EQ(typed.charFormat().stringProperty(RichDocument::TagProperty).section(QLatin1Char('|'), 0, 0)
                  .endsWith(QLatin1String("manual.html")),
              true);
    window->close();
    delete window;
}

} // namespace html_link_end_typing
