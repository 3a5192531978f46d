// What a page of another writer holds beyond the editor's text comes back
// from a save, unedited or with a word typed elsewhere, as a browser's parser
// reads it: comments, forms, inline SVG and MathML, iframes, noscript, the
// head's meta elements, style sheets and links, the "lang" and "dir" of the
// page; each page of a folder keeps its own colour; a page whose bytes are
// another code page than the one they would be read as is not written over.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/text_codec.h"
#include "richtext/html/html_page_file.h"
#include "richtext/html/html_writer.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_kept_parts {

// For each page, one line of JSON as Python's HTML parser reads it:
//   words: the text a reader sees (outside head, script, style, and outside
//          what a browser does not show as the page's text);
//   kept:  in order, the start tags of what the editor does not show (the
//          html and body elements, the head's elements, forms and their
//          controls, SVG and MathML with everything inside, iframes,
//          noscript) with their attributes, the text inside them, and every
//          comment;
//   links: the href of every link.
const char *keptPartsScript = R"(
import sys, re, html.parser, json
HIDDEN = {'head', 'title', 'script', 'style'}
OWN = {'html', 'body', 'meta', 'link', 'base', 'style', 'form', 'input', 'button', 'select', 'option',
       'textarea', 'label', 'fieldset', 'legend', 'svg', 'math', 'iframe', 'noscript', 'template'}
INSIDE = {'svg', 'math', 'iframe', 'noscript', 'form', 'style', 'template'}
BLOCKS = set('p div br hr h1 h2 h3 h4 h5 h6 ul ol li table tr td th pre section main nav header body html'.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.inside = []
        self.words, self.kept, self.links = [], [], []
        self.style_at = 0
    def handle_starttag(self, tag, attrs):
        if tag in HIDDEN:
            self.hidden += 1
        a = dict(attrs)
        if tag == 'style':
            self.style_at = len(self.kept)
        if tag == 'body' and 'style' in a:
            # The page's colour, which a save writes into the body's style.
            style = re.sub(r'background-color\s*:[^;]*;?\s*', '', a['style']).strip()
            attrs = [(k, style if k == 'style' else v) for k, v in attrs if k != 'style' or style]
        own = (tag == 'meta' and ('charset' in a or (a.get('http-equiv') or '').lower() == 'content-type'
                                  or a.get('name') in ('vscrollpos', 'spellcheck'))
               or tag == 'link' and a.get('href') == 'rvf.css')
        if not own and (tag in OWN or any(t in ('svg', 'math') for t in self.inside)):
            self.kept.append([tag] + sorted('%s=%s' % (k, v) for k, v in attrs))
        if tag in INSIDE:
            self.inside.append(tag)
        if tag in BLOCKS:
            self.words.append(' ')
        if tag == 'a' and dict(attrs).get('href') is not None:
            self.links.append(dict(attrs)['href'])
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag in INSIDE and self.inside and self.inside[-1] == tag:
            self.inside.pop()
        if tag in HIDDEN and self.hidden:
            self.hidden -= 1
    def handle_endtag(self, tag):
        if tag in HIDDEN and self.hidden:
            self.hidden -= 1
        if tag == 'style' and any('span.rvts' in ' '.join(k) for k in self.kept[self.style_at:]):
            del self.kept[self.style_at:] # the text styles the editor writes
        if tag in INSIDE and tag in self.inside:
            while self.inside and self.inside.pop() != tag:
                pass
        if tag in BLOCKS:
            self.words.append(' ')
    def handle_comment(self, data):
        self.kept.append(['<!--' + data + '-->'])
    def handle_data(self, data):
        if self.inside:
            if data.split():
                self.kept.append(['text', ' '.join(data.split()), self.inside[-1]])
        elif not self.hidden:
            self.words.append(data)
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'words': ''.join(page.words).split(), 'kept': [' '.join(k) for k in page.kept],
                      'links': page.links}))
)";

struct Facts {
    QStringList words;
    QStringList kept;
    QStringList links;
};

Facts factsOf(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(keptPartsScript, {page});
    if (out.empty())
        return {};
    return {pagefacts::strings(out[0][QStringLiteral("words")]), pagefacts::strings(out[0][QStringLiteral("kept")]),
            pagefacts::strings(out[0][QStringLiteral("links")])};
}

// Types `word` and a blank in front of the first occurrence of `at`, or a
// blank and `word` after it, as a user would.
bool typeAt(RichDocument &doc, const QString &at, const QString &word, bool after)
{
    QTextCursor found = doc.textDocument()->find(at);
    if (found.isNull())
        return false;
    QTextCursor c(doc.textDocument());
    c.setPosition(after ? found.selectionEnd() : found.selectionStart());
    c.insertText(after ? QLatin1Char(' ') + word : word + QLatin1Char(' '));
    return true;
}

bool typeBefore(RichDocument &doc, const QString &at, const QString &word) { return typeAt(doc, at, word, false); }

bool pythonMissing() { return QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty(); }

TEST(HtmlKeptParts, PagesOfOtherWritersKeepWhatTheEditorDoesNotShow)
{
    if (pythonMissing())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    struct Case {
        const char *page;
        const char *typeBefore; // a word is typed in front of this text
        std::vector<const char *> kept; // some of what must be kept, for the message when it is not
    } cases[] = {
        {"pandoc_page.html", "between the two writes",
         {"meta content=pandoc name=generator", "meta content=pic, led name=keywords", "link href=pandoc.css rel=stylesheet",
          "html lang=en xml:lang=en xmlns=http://www.w3.org/1999/xhtml"}},
        {"parts_not_shown.html", "End of the page",
         {"form class=search-form", "svg height=20 viewbox=0 0 120 20 width=120 xmlns=http://www.w3.org/2000/svg",
          "mfrac", "text You need to enable JavaScript to run the examples. noscript",
          "textarea cols=20 name=note rows=2", "text Leave at the door & ring form",
          "iframe height=120 src=https://example.org/sim?led=RA0 title=simulator width=300"}},
        {"right_to_left.html", "للمزيد",
         {"html dir=rtl lang=ar-SA", "body dir=rtl lang=ar-SA link=#000080 vlink=#800000",
          "meta content=دليل تركيب الدارة وبرمجتها name=description", "<!-- a note between two paragraphs -->"}},
        // mdBook's menu bar: icons drawn by an SVG inside a link, unedited
        // or with a word typed into the link in front of the second icon.
        {"mdbook_icon_links.html", "Every value", {"svg viewbox=0 0 512 512 xmlns=http://www.w3.org/2000/svg"}},
        {"mdbook_icon_links.html", "svg-2", {"svg viewbox=0 0 496 512 xmlns=http://www.w3.org/2000/svg"}},
        // Labels: javadoc's search box (a word typed into it) and mdBook's
        // menu button.
        {"javadoc_search_label.html", "SEARCH:", {"label for=search-input"}},
        {"mdbook_menu_label.html", "Every value",
         {"label aria-controls=mdbook-sidebar aria-label=Toggle Table of Contents class=icon-button "
          "for=mdbook-sidebar-toggle-anchor id=mdbook-sidebar-toggle title=Toggle Table of Contents"}},
        // rustdoc's documentation index: a style element after the first
        // heading (it hides the navigation), and a style sheet linked in the
        // body as a server's template does.
        {"rustdoc_style_in_body.html", "Welcome",
         {"style", "text nav { display: none; } h3 { font-size: 1.35rem; } style",
          "link href=/assets/cron.css rel=stylesheet type=text/css"}},
        // mdBook's icons in templates its script copies into each code
        // block's buttons: a browser shows none of them.
        {"mdbook_templates.html", "Now open", {"template id=fa-eye", "template id=fa-copy"}},
    };
    const QString word = QStringLiteral("Typed");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        const QString source = testsupport::fixture(QStringLiteral("html_kept/") + QLatin1String(c.page));
        const Facts before = factsOf(source);
        ASSERT_FALSE(before.words.isEmpty());
        for (const char *k : c.kept)
            ASSERT_TRUE(before.kept.contains(QString::fromUtf8(k))) << k << "\n" << before.kept.join(QLatin1Char('\n')).toStdString();
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(edited ? "a word typed elsewhere" : "unedited");
            QTemporaryDir folder;
            const QString page = folder.filePath(QLatin1String(c.page));
            ASSERT_TRUE(QFile::copy(source, page));
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            if (edited)
                ASSERT_TRUE(typeBefore(doc, QString::fromUtf8(c.typeBefore), word));
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
            Facts after = factsOf(page);
            if (edited) {
                EXPECT_EQ(after.words.count(word), 1);
                after.words.removeOne(word);
            }
            EXPECT_EQ(pagefacts::firstDifference(before.words, after.words), std::string()) << "words";
            EXPECT_EQ(pagefacts::firstDifference(before.kept, after.kept), std::string()) << "kept\n" << testsupport::readAll(page).toStdString();
            EXPECT_EQ(pagefacts::firstDifference(before.links, after.links), std::string()) << "links";

            // Read and saved again, the page stays as it is.
            const QByteArray first = testsupport::readAll(page);
            RichDocument again;
            ASSERT_TRUE(HtmlPageFile::load(again, page, &error)) << error.toStdString();
            ASSERT_TRUE(HtmlPageFile::save(again, page, 1, &error)) << error.toStdString();
            EXPECT_EQ(QString::fromUtf8(testsupport::readAll(page)), QString::fromUtf8(first));
        }
    }
}

TEST(HtmlKeptParts, CutsWholeElementsWhereABrowserEndsThem)
{
    const struct {
        const char *body;
        std::vector<const char *> parts;
    } cases[] = {
        {"<svg><svg/><svg><circle/></svg>in</svg> after", {"<svg><svg/><svg><circle/></svg>in</svg>"}},
        {"<math><mi>x</mi></math>y <MATH display=block><mi>z</mi></MATH>", {"<math><mi>x</mi></math>", "<MATH display=block><mi>z</mi></MATH>"}},
        {"<form>a<form>b</form>c</form>", {"<form>a<form>b</form>"}},
        {"<iframe src=a>fallback <b>text</b></iframe>", {"<iframe src=a>fallback <b>text</b></iframe>"}},
        {"<noscript><p>no</p></noscript>", {"<noscript><p>no</p></noscript>"}},
        // Comments ride on the items beside them (the reader keeps them);
        // one left open swallows the rest of the page, which is kept whole.
        {"a <!-- one --> b <!--> c <!-- open", {"<!-- open</body></html>"}},
        // A style element in the body is a part of its own, whole: what it
        // holds is no comment.
        {"<p title=\"<!-- not -->\">x</p><style>p{} <!-- css --></style><textarea><!-- t --></textarea>",
         {"<style>p{} <!-- css --></style>"}},
        {"<svgx>s</svgx><formal>f</formal><form action=\"a>b\">in</form>", {"<form action=\"a>b\">in</form>"}},
        {"<form>unclosed <p>text", {"<form>unclosed <p>text"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        const QString page = QStringLiteral("<html><head><title>t</title></head><body>") + QString::fromUtf8(c.body)
                             + QStringLiteral("</body></html>");
        const HtmlPageFile::KeptParts kept = HtmlPageFile::cutKeptParts(page);
        QStringList expected;
        for (const char *part : c.parts)
            expected << QString::fromUtf8(part);
        EXPECT_EQ(kept.parts, expected);
        for (const QString &part : kept.parts)
            EXPECT_FALSE(kept.page.contains(part));
        if (QByteArray(c.body).contains("<!-- one -->"))
            EXPECT_TRUE(kept.page.contains(QLatin1String("a <!-- one --> b <!--> c"))) << kept.page.toStdString();
    }
}

TEST(HtmlKeptParts, TextTypedIntoAStandInStaysBesideThePart)
{
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("page.html"));
    ASSERT_TRUE(testsupport::writeAll(page, "<html><body><p>one <!-- note --> two</p>\n<form action=\"x\"><input name=q></form>\n"
                                            "<p>three</p></body></html>"));
    RichDocument doc;
    QString error;
    ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
    // The stand-ins name what they stand for, between the blanks around
    // them; a comment has none (it rides on the text beside it).
    EXPECT_TRUE(doc.toPlainText().contains(QLatin1String("one two"))) << doc.toPlainText().toStdString();
    EXPECT_TRUE(doc.toPlainText().contains(QLatin1String("form-1"))) << doc.toPlainText().toStdString();
    ASSERT_TRUE(typeAt(doc, QStringLiteral("one"), QStringLiteral("After"), true));
    ASSERT_TRUE(typeAt(doc, QStringLiteral("form-1"), QStringLiteral("Below"), true));
    // Text that only looks like a stand-in's address stays text.
    const QString lookalike = QStringLiteral("see <a class=rvts4 href=\"http://kept_1\">form-1</a> here");
    ASSERT_TRUE(typeAt(doc, QStringLiteral("three"), lookalike, true));
    ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
    const QString saved = QString::fromUtf8(testsupport::readAll(page));
    EXPECT_EQ(saved.count(QLatin1String("<form action=\"x\">")), 1) << saved.toStdString();
    RichDocument again;
    ASSERT_TRUE(HtmlPageFile::load(again, page, &error)) << error.toStdString();
    EXPECT_TRUE(again.toPlainText().contains(lookalike)) << again.toPlainText().toStdString();
    EXPECT_TRUE(saved.contains(QRegularExpression(QStringLiteral("one .*After.*<!-- note -->.*two"), QRegularExpression::DotMatchesEverythingOption))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QRegularExpression(QStringLiteral("</form>\\s*Below.*three"), QRegularExpression::DotMatchesEverythingOption))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QLatin1String("<form action=\"x\"><input name=q></form>"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QLatin1String("comment-"))) << saved.toStdString();
}

TEST(HtmlKeptParts, ARightToLeftPageShowsMirrored)
{
    const struct {
        QByteArray page;
        Qt::LayoutDirection direction;
    } cases[] = {
        {testsupport::readAll(testsupport::fixture(QStringLiteral("html_kept/right_to_left.html"))), Qt::RightToLeft},
        {"<html><body dir=\"RTL\"><p>JAL first</p><table><tr><td>cell</td></tr></table></body></html>", Qt::RightToLeft},
        {"<html dir=\"ltr\"><body><p>left to right</p></body></html>", Qt::LeftToRight},
        {"<html dir=\"rtl\"><body dir=\"ltr\"><p>the body says left to right</p></body></html>", Qt::LeftToRight},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.left(60).toStdString());
        QTemporaryDir folder;
        const QString page = folder.filePath(QStringLiteral("page.html"));
        ASSERT_TRUE(testsupport::writeAll(page, c.page));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        // Every paragraph, also one that starts with a Latin word or a stand-in.
        for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
            EXPECT_EQ(b.textDirection(), c.direction) << b.text().toStdString();
    }
}

// The page colour a browser shows for a page of `folder`: the html
// element's background, else the body's, from its style sheets (local
// links and style elements, later rules first), the body's style attribute
// and its "bgcolor"; "" when none.
const char *browserColourScript = R"(
import sys, os, re, html.parser, json
def rules(css):
    css = re.sub(r'/\*.*?\*/', '', css, flags=re.S)
    out, depth, sel, block = [], 0, '', ''
    for ch in css:
        if depth == 0:
            if ch == '{':
                depth, block = 1, ''
            elif ch in ';}':
                sel = ''
            else:
                sel += ch
        else:
            if ch == '{':
                depth += 1
            elif ch == '}':
                depth -= 1
                if depth == 0:
                    if not sel.strip().startswith('@'):
                        out.append((sel.strip().lower(), block))
                    sel = ''
                    continue
            block += ch
    return out
def background(block):
    m = None
    for m in re.finditer(r'background-color\s*:\s*([^;]*)', block, re.I):
        pass
    return m.group(1).strip().lower() if m and m.group(1).strip() else None
class Page(html.parser.HTMLParser):
    def __init__(self, folder):
        super().__init__(convert_charrefs=True)
        self.folder, self.sheets, self.instyle, self.body = folder, [], False, {}
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'link' and 'stylesheet' in (a.get('rel') or '').lower():
            path = os.path.join(self.folder, a.get('href') or '')
            if os.path.isfile(path):
                self.sheets.append(open(path, encoding='utf-8').read())
        if tag == 'style':
            self.instyle = True
            self.sheets.append('')
        if tag == 'body' and not self.body:
            self.body = a
    def handle_endtag(self, tag):
        if tag == 'style':
            self.instyle = False
    def handle_data(self, data):
        if self.instyle:
            self.sheets[-1] += data
for name in sys.argv[1:]:
    page = Page(os.path.dirname(name))
    page.feed(open(name, 'rb').read().decode('utf-8'))
    found = {'html': None, 'body': None}
    for sheet in page.sheets:
        for sel, block in rules(sheet):
            colour = background(block)
            for one in sel.split(','):
                if one.strip() in found and colour:
                    found[one.strip()] = colour
    own = background(page.body.get('style') or '')
    body = own or found['body'] or (page.body.get('bgcolor') or '').lower() or None
    print(json.dumps({'colour': found['html'] or body or ''}))
)";

QString browserColour(const QString &page)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(browserColourScript, {page});
    return out.empty() ? QStringLiteral("?") : out[0][QStringLiteral("colour")].toString();
}

QString bodyRuleOf(const QString &css)
{
    for (const QString &line : QString::fromUtf8(testsupport::readAll(css)).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("BODY{")))
            return line;
    return {};
}

TEST(HtmlKeptParts, EachPageOfAFolderKeepsItsOwnColour)
{
    if (pythonMissing())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    QTemporaryDir folder;
    const QString yellow = folder.filePath(QStringLiteral("yellow.html"));
    const QString pandoc = folder.filePath(QStringLiteral("pandoc.html"));
    const QString plain = folder.filePath(QStringLiteral("plain.html"));
    const QString css = folder.filePath(QStringLiteral("rvf.css"));
    ASSERT_TRUE(testsupport::writeAll(yellow, "<html><head><title>Yellow</title></head>\n"
                                              "<body bgcolor=\"#ffff00\"><p>A yellow page.</p></body></html>\n"));
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("html_kept/pandoc_page.html")), pandoc));
    // A page the editor wrote earlier, whose colour the folder's style sheet gives.
    ASSERT_TRUE(testsupport::writeAll(plain, "<html><head><title>Plain</title>\n"
                                             "<link type=\"text/css\" href=\"rvf.css\" rel=\"stylesheet\">\n"
                                             "</head>\n<body>\n<p class=rvps0><span class=rvts0>Plain.</span></p>\n"
                                             "</body></html>\n"));
    ASSERT_TRUE(testsupport::writeAll(css, "span.rvts0\n{\n font-size: 10pt;\n}\nSTYLESET{set: 1;}\n"
                                           "BODY{background-color: #ccffcc;}\n"));
    const QString cssRule = bodyRuleOf(css);
    const QStringList pages = {yellow, pandoc, plain};
    QStringList colours;
    for (const QString &page : pages)
        colours << browserColour(page);
    ASSERT_EQ(colours, QStringList({QStringLiteral("#ffff00"), QStringLiteral("#fdfdfd"), QStringLiteral("#ccffcc")}));

    // In the editor each page shows its own colour (not that of a rule for
    // something else, such as pandoc's "hr").
    const struct {
        QString page;
        BgrColor colour;
    } shown[] = {{yellow, BgrColor(0x00ffff)}, {pandoc, BgrColor(0xfdfdfd)}};

    // Each edited and saved in turn, twice over; the yellow one then gets
    // another colour from the user.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const auto &s : shown) {
            SCOPED_TRACE(s.page.toStdString());
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, s.page, &error)) << error.toStdString();
            const bool recoloured = round == 2 && s.page == yellow;
            EXPECT_EQ(doc.styleSet().backgroundColor, recoloured ? BgrColor(0xffcc99) : s.colour);
            ASSERT_TRUE(typeBefore(doc, s.page == yellow ? QStringLiteral("page") : QStringLiteral("through"),
                                   QStringLiteral("typed")));
            if (round == 1 && s.page == yellow) {
                StyleSet styles = doc.styleSet();
                styles.backgroundColor = BgrColor(0xffcc99); // #99ccff
                doc.setStyleSet(styles);
            }
            ASSERT_TRUE(HtmlPageFile::save(doc, s.page, 1, &error)) << error.toStdString();
        }
        if (round >= 1)
            colours[0] = QStringLiteral("#99ccff");
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(browserColour(pages[i]), colours[i]) << pages[i].toStdString();
        EXPECT_EQ(bodyRuleOf(css), cssRule);
    }
}

TEST(HtmlKeptParts, AFolderWithoutAStyleSheetGetsOneThatColoursNoPage)
{
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("yellow.html"));
    ASSERT_TRUE(testsupport::writeAll(page, "<html><body bgcolor=\"#ffff00\"><p>Yellow.</p></body></html>\n"));
    RichDocument doc;
    QString error;
    ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
    ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
    EXPECT_EQ(bodyRuleOf(folder.filePath(QStringLiteral("rvf.css"))), QStringLiteral("BODY{background-color: ;}"));
    EXPECT_TRUE(QString::fromUtf8(testsupport::readAll(page)).contains(QLatin1String("<body bgcolor=\"#ffff00\"")));
}

TEST(HtmlKeptParts, APageInAnotherCodePageWithoutACharsetIsNotWrittenOver)
{
    struct Case {
        const char *name;
        const char *codePage; // empty: the fixture's bytes
        const char *text;     // UTF-8 of what the page says
        bool readOnly;
        const char *reason = nullptr; // why, where it matters
        QByteArray tail = {};         // bytes after the page
        bool shortPage = false;       // the text once, on a line of its own, as a charset test page has it
    } cases[] = {
        {"euc_jp_without_charset.html", "", "w3m は、テキストベースのウェブブラウザです。", true},
        {"shift_jis.html", "Shift_JIS", "設定はオプション画面から変更できます。表の表示やフレームにも対応しています。", true},
        {"koi8_r.html", "KOI8-R", "Программа для микроконтроллеров читает этот текст на русском языке без ошибок.", true},
        {"gbk.html", "GB18030", "这是一个用于单片机编程的简单说明页面，文本使用中文书写。", true},
        {"windows_1250.html", "windows-1250", "Źródło „wiedzy” – książka, którą dzieci czytają wieczorem.", true,
         "the page declares no character set and its bytes read as windows-1250, not as Windows-1252"},
        // A byte the code page leaves undefined: shown as Windows-1252, what
        // it says is not known.
        {"windows_1250_broken.html", "windows-1250",
         "Źródło „wiedzy” – książka, którą dzieci czytają wieczorem. Pójdźże, kiń tę chmurność w głąb flaszy! "
         "Zażółć gęślą jaźń; mężny bądź, chroń pułk twój i sześć flag. Łódź, Kraków, Gdańsk, Wrocław, Poznań.",
         true, "the page declares no character set and its bytes may be ISO-8859-2 rather than Windows-1252",
         "\x98\n"},
        // A Western page without a charset stays the editor's to save.
        {"western.html", "windows-1252", "Le café est prêt à côté de la bibliothèque, déjà chaud.", false},
        // A word or two: too little for the detector to name the code page.
        {"short_euc_jp.html", "EUC-JP", "ログイン", true, "may be another code page than Windows-1252", {}, true},
        {"short_shift_jis.html", "Shift_JIS", "ログイン", true, nullptr, {}, true},
        {"short_big5.html", "Big5", "登入系統", true, nullptr, {}, true},
        {"short_gbk.html", "GB18030", "中文", true, nullptr, {}, true},
        {"short_koi8_r.html", "KOI8-R", "Вход", true, nullptr, {}, true},
        {"short_western.html", "windows-1252", "Größe: « déjà » Café™ 20°C", false, nullptr, {}, true},
        {"short_utf8.html", "UTF-8", "ログイン", false, nullptr, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString page = folder.filePath(QLatin1String(c.name));
        QByteArray bytes;
        if (!*c.codePage) {
            bytes = testsupport::readAll(testsupport::fixture(QStringLiteral("html_kept/") + QLatin1String(c.name)));
        } else if (c.shortPage) {
            bytes = "<html>\n<body>\n" + QStringEncoder(c.codePage).encode(QString::fromUtf8(c.text))
                    + "\n</body>\n</html>\n";
        } else {
            const QString html = QStringLiteral("<html><head><title>t</title></head><body><p>")
                                 + QString::fromUtf8(c.text) + QStringLiteral("</p>\n<p>")
                                 + QString::fromUtf8(c.text) + QStringLiteral("</p></body></html>\n");
            QStringEncoder encoder(c.codePage);
            ASSERT_TRUE(encoder.isValid());
            bytes = encoder.encode(html) + c.tail;
        }
        ASSERT_TRUE(testsupport::writeAll(page, bytes));
        RichDocument doc;
        QString error;
        EXPECT_EQ(HtmlPageFile::load(doc, page, &error), !c.readOnly) << error.toStdString();
        // Shown as its bytes say, either way (a page whose code page is not
        // known as Windows-1252 reads them).
        const QString shown = c.tail.isEmpty()
                                  ? QString::fromUtf8(c.text)
                                  : decodeWindows1252(QByteArray(QStringEncoder(c.codePage)(QString::fromUtf8(c.text))));
        // (What a page of a few words says is not known.)
        if (!(c.shortPage && c.readOnly))
            EXPECT_TRUE(doc.toPlainText().contains(shown)) << doc.toPlainText().toStdString();
        if (c.readOnly)
            EXPECT_TRUE(error.contains(QLatin1String("read-only")) && error.contains(QLatin1String("character set")))
                << error.toStdString();
        if (c.reason)
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_EQ(testsupport::readAll(page), bytes);
    }
}

} // namespace html_kept_parts

namespace html_kept_parts {

// Per SVG, MathML, iframe, noscript and button element of a page, as
// Python's HTML parser reads it: the element it stands in.
const char *partParentsScript = R"(
import sys, html.parser, json
PARTS = {'svg', 'math', 'iframe', 'noscript', 'button'}
VOID = {'br', 'img', 'hr', 'meta', 'link', 'input', 'col', 'base'}
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.parents, self.depth = [], [], 0
    def handle_starttag(self, tag, attrs):
        if tag in PARTS and self.depth == 0:
            self.parents.append(tag + ' in ' + (self.open[-1] if self.open else ''))
        if tag in PARTS:
            self.depth += 1
        if tag not in VOID:
            self.open.append(tag)
    def handle_startendtag(self, tag, attrs):
        if tag in PARTS and self.depth == 0:
            self.parents.append(tag + ' in ' + (self.open[-1] if self.open else ''))
    def handle_endtag(self, tag):
        if tag in PARTS and self.depth:
            self.depth -= 1
        if tag in self.open:
            while self.open.pop() != tag:
                pass
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'parents': page.parents}))
)";

// The list `key` a script of page facts prints for `page`.
QStringList pageList(const char *script, const QString &page, const char *key)
{
    const std::vector<QJsonObject> out = pagefacts::runOverPages(script, {page});
    return out.empty() ? QStringList() : pagefacts::strings(out[0][QLatin1String(key)]);
}

// A copy of `source` in `folder`, opened and saved unedited as the editor
// does; its path, empty when it could not be.
QString savedUnedited(const QString &source, const QTemporaryDir &folder)
{
    const QString page = folder.filePath(QFileInfo(source).fileName());
    RichDocument doc;
    QString error;
    if (!QFile::copy(source, page) || !HtmlPageFile::load(doc, page, &error) || !HtmlPageFile::save(doc, page, 1, &error))
        return {};
    return page;
}

TEST(HtmlKeptParts, PartsBetweenBlocksStayOutOfParagraphs)
{
    if (pythonMissing())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const struct {
        const char *what;
        const char *page;
        QStringList parents;
        const char *typedAfter = nullptr; // a word is typed after this text
    } cases[] = {
        // pandoc 2.17 from Markdown with raw HTML blocks: an iframe, a
        // noscript and an SVG between paragraphs, and an SVG inside one.
        {"pandoc", "html_kept/pandoc_block_parts.html",
         {"iframe in body", "noscript in body", "svg in body", "svg in p"}},
        // Node.js's API pages: a button on lines of its own after the
        // heading in the header's box.
        {"node", "html_pages/node_api_header.html", {"button in div"}},
        {"node, a word typed at the heading's end", "html_pages/node_api_header.html", {"button in div"},
         "documentation"},
        {"node, a word typed inside the heading before the button", "html_pages/node_api_header.html", {"button in div"},
         "Node.js"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = testsupport::fixture(QLatin1String(c.page));
        ASSERT_EQ(pageList(partParentsScript, source, "parents"), c.parents);
        QTemporaryDir folder;
        const QString page = folder.filePath(QFileInfo(source).fileName());
        ASSERT_TRUE(QFile::copy(source, page));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        if (c.typedAfter)
            ASSERT_TRUE(typeAt(doc, QLatin1String(c.typedAfter), QStringLiteral("Typed"), true));
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        EXPECT_EQ(pageList(partParentsScript, page, "parents"), c.parents) << testsupport::readAll(page).toStdString();
        if (c.typedAfter)
            EXPECT_TRUE(testsupport::readAll(page).contains(c.typedAfter + QByteArray(" Typed")));
    }
}

} // namespace html_kept_parts

namespace html_kept_parts {

// The headings and paragraphs of a page in their order, with their words:
// "h2:" for an empty heading.
const char *blockWordsScript = R"(
import sys, html.parser, json
BLOCKS = {'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'p'}
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks, self.open = [], None
    def handle_starttag(self, tag, attrs):
        if tag in BLOCKS:
            self.blocks.append([tag, []])
            self.open = self.blocks[-1]
    def handle_endtag(self, tag):
        if tag in BLOCKS:
            self.open = None
    def handle_data(self, data):
        if self.open:
            self.open[1] += data.split()
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'blocks': [t + ':' + ' '.join(w) for t, w in page.blocks]}))
)";

TEST(HtmlKeptParts, EmptyHeadingsStay)
{
    if (pythonMissing())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    // pandoc 2.17 from Markdown headings without text ("## {#empty}", "##").
    const QString source = testsupport::fixture(QStringLiteral("html_kept/pandoc_empty_headings.html"));
    const QStringList before = pageList(blockWordsScript, source, "blocks");
    ASSERT_EQ(before.count(QStringLiteral("h2:")), 2) << before.join(QLatin1Char('\n')).toStdString();
    QTemporaryDir folder;
    const QString page = savedUnedited(source, folder);
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(pagefacts::firstDifference(before, pageList(blockWordsScript, page, "blocks")), std::string())
        << testsupport::readAll(page).toStdString();
    // Read again, it stays so.
    const QByteArray first = testsupport::readAll(page);
    QString error;
    RichDocument again;
    ASSERT_TRUE(HtmlPageFile::load(again, page, &error)) << error.toStdString();
    ASSERT_TRUE(HtmlPageFile::save(again, page, 1, &error)) << error.toStdString();
    EXPECT_EQ(testsupport::readAll(page), first);
}

} // namespace html_kept_parts

namespace html_kept_parts {

// Every link and picture of a page's body as a browser's parser reads it:
// its attributes with their values (references decoded) and, for a link,
// the words under it. A link starting inside another ends that one first,
// as browsers do.
const char *linkFactsScript = R"(
import sys, html.parser, json
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out, self.link = [], None
    def handle_starttag(self, tag, attrs):
        if tag not in ('a', 'img'):
            return
        entry = [' '.join([tag] + sorted('%s=%s' % (k, v or '') for k, v in attrs)), '']
        if tag == 'img':
            self.out.append(entry[0])
            return
        self.end_link()
        self.link = entry
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
    def handle_endtag(self, tag):
        if tag == 'a':
            self.end_link()
    def end_link(self):
        if self.link:
            self.out.append(self.link[0] + ': ' + ' '.join(self.link[1].split()))
        self.link = None
    def handle_data(self, data):
        if self.link:
            self.link[1] += data
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, 'rb').read().decode('utf-8'))
    page.close()
    print(json.dumps({'links': page.out}))
)";

TEST(HtmlKeptParts, LinksAndPicturesKeepTheirAttributesWhole)
{
    if (pythonMissing())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const struct {
        const char *body;
        const char *typeAfter; // a word is typed inside a link's text, after this
    } cases[] = {
        // A Jinja template of a guestbook: a filter in the link target.
        {"<p><a href=\"{{ url|safe }}\" class=\"btn\">{{ url_linktext }}</a></p>", "{{"},
        {"<p><a href=\"a|b\" target=\"_blank\">one link</a> and <a href='say \"hi\".html' title=\"it's\">two "
         "quoted</a></p>",
         "two"},
        {"<p><a href=\"x.html?a=1&amp;b=2%20c\" title=\"a < b > c &lt;d&gt;\">an amp</a> "
         "<a href=\"{% url 'x' %}\" target='say \"x\"'>a tag</a></p>",
         "an"},
        {"<p><img src=\"p|q.png\" alt='a \"b\" | c'> after the picture</p>", "after"},
        // rustdoc's corner box: a remote picture with its size, no link.
        {"<div id=\"versioninfo\"><img src=\"https://www.rust-lang.org/logos/rust-logo-32x32-blk.png\" width=\"32\" "
         "height=\"32\" alt=\"Rust logo\"><br>\n<span>Rust 1.95.0</span></div>",
         "Rust"},
        // npm's documentation: a link inside a link, which ends the outer one.
        {"<ul><li><a href=\"#npm-cache-add\"><a href=\"../commands/npm-cache.html\"><code>npm cache add</code></a></a></li>"
         "\n<li><a href=\"#a\" class=\"x\">outer <a href=\"b.html\">inner</a> after</a> tail</li></ul>",
         "cache"},
    };
    // Each case written, saved unedited and with a word typed; the pages
    // are read by one run of the parser.
    QTemporaryDir folder;
    QStringList sources, saved;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].body);
        const QString source = folder.filePath(QStringLiteral("source%1.html").arg(i));
        ASSERT_TRUE(testsupport::writeAll(source, QByteArray("<!DOCTYPE html>\n<html><body>\n") + cases[i].body
                                                      + "\n</body></html>\n"));
        for (const bool typed : {false, true}) {
            const QString page = folder.filePath(QStringLiteral("%1%2.html").arg(typed ? "typed" : "unedited").arg(i));
            ASSERT_TRUE(QFile::copy(source, page));
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            if (typed)
                ASSERT_TRUE(typeAt(doc, QString::fromUtf8(cases[i].typeAfter), QStringLiteral("Typed"), true));
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
            sources << source;
            saved << page;
        }
    }
    const std::vector<QJsonObject> before = pagefacts::runOverPages(linkFactsScript, sources);
    const std::vector<QJsonObject> after = pagefacts::runOverPages(linkFactsScript, saved);
    ASSERT_EQ(before.size(), size_t(sources.size()));
    ASSERT_EQ(after.size(), size_t(saved.size()));
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(saved[qsizetype(i)].toStdString());
        const QStringList links = pagefacts::strings(before[i][QStringLiteral("links")]);
        ASSERT_FALSE(links.isEmpty());
        QStringList written = pagefacts::strings(after[i][QStringLiteral("links")]);
        for (QString &link : written)
            link.replace(QLatin1String(" Typed"), QString());
        EXPECT_EQ(pagefacts::firstDifference(links, written), std::string())
            << testsupport::readAll(saved[qsizetype(i)]).toStdString();
    }
}

} // namespace html_kept_parts
