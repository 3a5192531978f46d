// The comments of a page come back from a save where they were, as a
// browser's parser reads the page: inside a link with the link's words
// still in it, between table rows and cells, between list items, around
// paragraphs; the editor never shows them and never writes a stand-in's
// name as words.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "richtext/tables/table_operations.h"
#include "tests/common/test_support.h"

#include <functional>

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_comments {

// For each page, one line of JSON as Python's HTML parser reads it:
//   comments: per comment, its text, the innermost element it stands in of
//             those that give a page its shape (a link, a paragraph, a
//             list or its item, a table, row or cell, a heading, the
//             body), and the two words before and after it;
//   links:    per link, its target and its words;
//   words:    the words a reader sees, but for the word "Typed";
//   typed:    how many times that one is there.
const char *commentPlacesScript = R"(
import sys, html.parser, json
SHAPE = {'a', 'p', 'ul', 'ol', 'li', 'table', 'tr', 'td', 'th', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'body'}
AS = {'th': 'td', 'thead': 'table', 'tbody': 'table'}
VOID = {'br', 'img', 'hr', 'meta', 'link', 'input', 'col', 'base'}
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.words, self.comments, self.links, self.link = [], [], [], [], None
        self.hidden, self.typed = 0, 0
    def handle_starttag(self, tag, attrs):
        if tag in ('head', 'title', 'style', 'script'):
            self.hidden += 1
        if tag in VOID:
            return
        self.open.append(tag)
        if tag == 'a' and dict(attrs).get('href'):
            self.link = [dict(attrs)['href'], len(self.words)]
    def handle_startendtag(self, tag, attrs):
        pass
    def handle_endtag(self, tag):
        if tag in ('head', 'title', 'style', 'script') and self.hidden:
            self.hidden -= 1
        if tag == 'a' and self.link:
            self.links.append(self.link[0] + ' | ' + ' '.join(self.words[self.link[1]:]))
            self.link = None
        if tag in self.open:
            while self.open.pop() != tag:
                pass
    def handle_data(self, data):
        if not self.hidden:
            # The word a test types is counted apart.
            self.words += [w for w in data.split() if w != 'Typed']
            self.typed += data.split().count('Typed')
    def handle_comment(self, data):
        if self.hidden or 'body' not in self.open:
            return
        shape = [AS.get(t, t) for t in self.open if AS.get(t, t) in SHAPE]
        self.comments.append([' '.join(data.split()), shape[-1], len(self.words)])
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    w = page.words
    places = ['%s | in %s | after "%s" | before "%s"' % (text, inside, ' '.join(w[max(0, at - 2):at]), ' '.join(w[at:at + 2]))
              for text, inside, at in page.comments]
    print(json.dumps({'comments': places, 'links': page.links, 'words': w, 'typed': page.typed}))
)";

struct Facts {
    QStringList comments;
    QStringList links;
    QStringList words;
    int typed = 0;
};

// Reads a copy of `source` at `page`, makes `change` in it (none: an
// unedited save) and saves it there.
void saveEditedCopy(const QString &source, const QString &page, const std::function<bool(RichDocument &)> &change)
{
    ASSERT_TRUE(QFile::copy(source, page));
    RichDocument doc;
    QString error;
    ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
    if (change)
        ASSERT_TRUE(change(doc));
    ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
}

Facts factsOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(commentPlacesScript, {page});
    if (out.empty())
        return {};
    return {pagefacts::strings(out[0][QStringLiteral("comments")]), pagefacts::strings(out[0][QStringLiteral("links")]),
            pagefacts::strings(out[0][QStringLiteral("words")]), out[0][QStringLiteral("typed")].toInt()};
}

TEST(HtmlComments, ComeBackWhereTheyWereInPagesOfOtherWriters)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    struct Case {
        const char *page;
        const char *typeBefore; // a word is typed in front of this text
        std::vector<const char *> places; // some of the places, for the message when they are not there
    } cases[] = {
        // Written by hand after the shapes of mimetex's manual page: a
        // comment inside a download link before its font, comments between
        // rows, between cells, after the last row, between list items.
        {"hand_mimetex_like.html", "Last words",
         {"the package itself | in a | after \"the source:\" | before \"download the\"",
          "first row: the titles | in table | after \"unzip it.\" | before \"option meaning\"",
          "between cells | in tr | after \"meaning -d\" | before \"write a\"",
          "end of the rows | in table | after \"a gif\" | before \"first item\"",
          "between items | in ul | after \"first item\" | before \"second item\"",
          "end of page | in body | after \"Last words.\" | before \"\""}},
        // pandoc 2.17 from Markdown with raw comments: before a list, in an
        // item after its link, after a table.
        {"pandoc_comments.html", "Last words",
         {"kept up to date | in li | after \"the compiler\" | before \"the libraries\"",
          "after the table | in body | after \"-d debug\" | before \"Last words.\""}},
        // docutils 0.19 (rst2html) from reStructuredText comments.
        {"docutils_comments.html", "Last words",
         {"the list of tools starts here | in body | after \"Tools\" | before \"the compiler\"",
          "kept up to date | in li | after \"the compiler\" | before \"the libraries\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        const QString source = testsupport::fixture(QStringLiteral("html_comments/") + QLatin1String(c.page));
        const Facts before = factsOf(source);
        ASSERT_FALSE(before.words.isEmpty());
        for (const char *place : c.places)
            ASSERT_TRUE(before.comments.contains(QString::fromUtf8(place)))
                << place << "\n" << before.comments.join(QLatin1Char('\n')).toStdString();
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(edited ? "a word typed elsewhere" : "unedited");
            QTemporaryDir folder;
            const QString page = folder.filePath(QLatin1String(c.page));
            ASSERT_TRUE(QFile::copy(source, page));
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            EXPECT_FALSE(doc.toPlainText().contains(QLatin1String("comment"))) << doc.toPlainText().toStdString();
            if (edited) {
                QTextCursor found = doc.textDocument()->find(QString::fromUtf8(c.typeBefore));
                ASSERT_FALSE(found.isNull());
                QTextCursor at(doc.textDocument());
                at.setPosition(found.selectionStart());
                at.insertText(QStringLiteral("Typed "));
            }
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
            const Facts after = factsOf(page);
            EXPECT_EQ(after.typed, edited ? 1 : 0);
            EXPECT_EQ(pagefacts::firstDifference(before.words, after.words), std::string()) << "words";
            EXPECT_EQ(pagefacts::firstDifference(before.comments, after.comments), std::string()) << "comments";
            EXPECT_EQ(pagefacts::firstDifference(before.links, after.links), std::string()) << "links";
            for (const char *place : c.places)
                EXPECT_TRUE(after.comments.contains(QString::fromUtf8(place)))
                    << place << "\n" << after.comments.join(QLatin1Char('\n')).toStdString();

            // Read and saved again, the page stays as it is.
            const QByteArray first = testsupport::readAll(page);
            RichDocument again;
            ASSERT_TRUE(HtmlPageFile::load(again, page, &error)) << error.toStdString();
            ASSERT_TRUE(HtmlPageFile::save(again, page, 1, &error)) << error.toStdString();
            EXPECT_EQ(QString::fromUtf8(testsupport::readAll(page)), QString::fromUtf8(first));
        }
    }
}

// Comments around tables stay outside them where the page had them: in
// front of a table inside the blocks it stands in (Doxygen's "top" div
// before its title area), after a table's end inside its box (Doxygen's
// "directory" div, Node.js's slot markers). A word typed in the first cell
// and a row deleted leave them there.
TEST(HtmlComments, StayBesideTablesThroughEdits)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    // A caret at the start of `text` (null when the page has no such text).
    const auto caretAtStartOf = [](RichDocument &doc, const char *text) {
        const QTextCursor found = doc.textDocument()->find(QString::fromUtf8(text));
        QTextCursor at;
        if (!found.isNull()) {
            at = QTextCursor(doc.textDocument());
            at.setPosition(found.selectionStart());
        }
        return at;
    };
    const auto typeAtStartOf = [caretAtStartOf](const char *text) {
        return [caretAtStartOf, text](RichDocument &doc) {
            QTextCursor at = caretAtStartOf(doc, text);
            if (at.isNull())
                return false;
            at.insertText(QStringLiteral("Typed "));
            return true;
        };
    };
    const auto deleteRowOf = [caretAtStartOf](const char *text) {
        return [caretAtStartOf, text](RichDocument &doc) {
            QTextCursor at = caretAtStartOf(doc, text);
            return !at.isNull() && TableOperations::deleteRows(at);
        };
    };
    struct Case {
        const char *page;
        const char *edit;
        std::function<bool(RichDocument &)> change; // empty: the unedited save
        std::vector<const char *> places;           // where the save has them
    };
    // Doxygen 1.9.4's class list of a header with two structs.
    const std::vector<const char *> classList = {
        "do not remove this div, it is closed by doxygen! | in body | after \"\" | before \"Tiny Class\"",
        "directory | in body | after \"C point\" | before \"Generated by\""};
    // Node.js 20's "About this documentation", its stability table cut to three rows.
    const std::vector<const char *> stability = {
        "STABILITY_OVERVIEW_SLOT_BEGIN | in body | after \"overview #\" | before \"API Stability\"",
        "STABILITY_OVERVIEW_SLOT_END | in body | after \"(2) Stable\" | before \"JSON output\""};
    const Case cases[] = {
        {"doxygen_class_list.html", "unedited", {}, classList},
        {"doxygen_class_list.html", "a word typed in the first cell", typeAtStartOf("Tiny"), classList},
        {"doxygen_class_list.html", "the first row of the list deleted", deleteRowOf("line"), classList},
        {"doxygen_class_list.html", "the last row of the list deleted", deleteRowOf("point"),
         {classList[0], "directory | in body | after \"C line\" | before \"Generated by\""}},
        {"nodejs_stability_overview.html", "unedited", {}, stability},
        {"nodejs_stability_overview.html", "a word typed in the first cell", typeAtStartOf("API"), stability},
        {"nodejs_stability_overview.html", "the first row deleted", deleteRowOf("API"),
         {"STABILITY_OVERVIEW_SLOT_BEGIN | in body | after \"overview #\" | before \"Assert (2)\"", stability[1]}},
        {"nodejs_stability_overview.html", "the last row deleted", deleteRowOf("Asynchronous context"),
         {stability[0], "STABILITY_OVERVIEW_SLOT_END | in body | after \"(1) Experimental\" | before \"JSON output\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + ", " + c.edit);
        const QString source = testsupport::fixture(QStringLiteral("html_comments/") + QLatin1String(c.page));
        const Facts before = factsOf(source);
        ASSERT_FALSE(before.words.isEmpty());
        QTemporaryDir folder;
        const QString page = folder.filePath(QLatin1String(c.page));
        ASSERT_NO_FATAL_FAILURE(saveEditedCopy(source, page, c.change));
        const Facts after = factsOf(page);
        EXPECT_EQ(after.typed, c.change && std::string(c.edit).find("typed") != std::string::npos ? 1 : 0);
        EXPECT_EQ(after.comments.size(), before.comments.size()) << after.comments.join(QLatin1Char('\n')).toStdString();
        for (const char *place : c.places)
            EXPECT_TRUE(after.comments.contains(QString::fromUtf8(place)))
                << place << "\n" << after.comments.join(QLatin1Char('\n')).toStdString();
        if (!c.change || after.typed == 1) {
            EXPECT_EQ(pagefacts::firstDifference(before.words, after.words), std::string()) << "words";
            EXPECT_EQ(pagefacts::firstDifference(before.comments, after.comments), std::string()) << "comments";
        }
    }
}

} // namespace html_comments

namespace html_comments {

// For each page, one line of JSON as Python's HTML parser reads it: per
// comment and per script, in page order, the elements it stands in (tag,
// id, classes; a script or link with its source), the element or comment
// before it and the one after it among its parent's children, and for a
// script after a script the text between them.
const char *neighboursScript = R"(
import sys, html.parser, json
VOID = {'br', 'img', 'hr', 'meta', 'link', 'input', 'col', 'base', 'area', 'wbr'}
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = {'name': '', 'tag': None, 'children': []}
        self.open, self.shown, self.text = [self.root], [], ''
    def add(self, name, tag=None):
        node = {'name': name, 'tag': tag, 'children': [], 'parent': self.open[-1], 'before': self.text}
        self.open[-1]['children'].append(node)
        self.text = ''
        return node
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        name = tag + ('#' + a['id'] if a.get('id') else '') + ''.join('.' + c for c in (a.get('class') or '').split())
        if a.get('src') or (tag == 'link' and a.get('href')):
            name += '[%s]' % (a.get('src') or a.get('href'))
        node = self.add(name, tag)
        if tag == 'script':
            self.shown.append(node)
        if tag not in VOID:
            self.open.append(node)
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
    def handle_endtag(self, tag):
        if any(n['tag'] == tag for n in self.open):
            while self.open.pop()['tag'] != tag:
                pass
        self.text = ''
    def handle_data(self, data):
        script = self.open[-1]
        if script['tag'] == 'script' and data.strip() and not script.get('named'):
            script['name'] += '{%s}' % ' '.join(data.split())[:24]
            script['named'] = True
        self.text += data
    def handle_comment(self, data):
        self.shown.append(self.add('<!--%s-->' % ' '.join(data.split())))
def place(node):
    path, p = [], node['parent']
    while p['name']:
        path.insert(0, p['name'])
        p = p['parent']
    siblings = node['parent']['children']
    at = siblings.index(node)
    before = siblings[at - 1]['name'] if at > 0 else '-'
    after = siblings[at + 1]['name'] if at + 1 < len(siblings) else '-'
    out = '%s | in %s | after %s | before %s' % (node['name'], ' > '.join(path), before, after)
    if node['tag'] == 'script' and at > 0 and siblings[at - 1]['tag'] == 'script':
        out += ' | text in front %r' % node['before']
    return out
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'places': [place(n) for n in page.shown]}))
)";

QStringList neighboursOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(neighboursScript, {page});
    return out.empty() ? QStringList() : pagefacts::strings(out[0][QStringLiteral("places")]);
}

// Comments right after a block's end ("</div><!--header-->"), in front of
// a block inside another ("<div id=top><!-- x --><div><table>"), in front
// of a line ("<!-- x --><hr>"), and scripts in the head and on lines of
// their own in the body stay between the elements they stood between, in
// the head or in the body as read, through a word typed into the title and
// Enter in the contents.
TEST(HtmlComments, CommentsAndScriptsStayBetweenTheirNeighbours)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const auto caretAt = [](RichDocument &doc, const char *text, bool atEnd) {
        const QTextCursor found = doc.textDocument()->find(QString::fromUtf8(text));
        QTextCursor at;
        if (!found.isNull()) {
            at = QTextCursor(doc.textDocument());
            at.setPosition(atEnd ? found.selectionEnd() : found.selectionStart());
        }
        return at;
    };
    const auto typeAt = [caretAt](const char *text, bool atEnd) {
        return [caretAt, text, atEnd](RichDocument &doc) {
            QTextCursor at = caretAt(doc, text, atEnd);
            if (at.isNull())
                return false;
            at.insertText(atEnd ? QStringLiteral(" Typed") : QStringLiteral("Typed "));
            return true;
        };
    };
    const auto enterAt = [caretAt](const char *text, bool atEnd) {
        return [caretAt, text, atEnd](RichDocument &doc) {
            QTextCursor at = caretAt(doc, text, atEnd);
            if (at.isNull())
                return false;
            at.insertBlock();
            return true;
        };
    };
    struct Case {
        const char *page;
        const char *edit;
        std::function<bool(RichDocument &)> change; // empty: the unedited save
    };
    // Doxygen 1.9.4's source page of a small header.
    const Case cases[] = {
        {"doxygen_file_page.html", "unedited", {}},
        {"doxygen_file_page.html", "a word typed at the start of the title", typeAt("bar.h", false)},
        {"doxygen_file_page.html", "a word typed at the end of the title", typeAt("bar.h", true)},
        {"doxygen_file_page.html", "Enter in the contents", enterAt("documentation", false)},
        {"doxygen_file_page.html", "Enter at the end of the last line of the contents", enterAt("bar.h:3", true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + ", " + c.edit);
        const QString source = testsupport::fixture(QStringLiteral("html_comments/") + QLatin1String(c.page));
        const QStringList before = neighboursOf(source);
        ASSERT_FALSE(before.isEmpty());
        QTemporaryDir folder;
        const QString page = folder.filePath(QLatin1String(c.page));
        ASSERT_NO_FATAL_FAILURE(saveEditedCopy(source, page, c.change));
        EXPECT_EQ(pagefacts::firstDifference(before, neighboursOf(page), QStringLiteral("\n          ")), std::string());
    }
}

} // namespace html_comments
