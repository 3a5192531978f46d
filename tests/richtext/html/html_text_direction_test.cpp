// Right-to-left and mixed-language pages of other programs: the direction
// and language their paragraphs, boxes, quotations and spans say come back
// on a save (unedited and with a word typed elsewhere), and a paragraph
// that says it runs right to left is shown so, whatever its first word.
#include <gtest/gtest.h>

#include "tests/richtext/html/python_page_facts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_text_direction {

// What Python's HTML parser finds: every element that says a direction or
// language (with those attributes), every word with the direction and
// language of the innermost elements around it that say one, and how many
// paragraphs hold nothing (a "p" the next one closes included).
const char *directionScript = R"(
import sys, html.parser, json
HIDDEN = {'head', 'title', 'script', 'style'}
VOID = set('area base br col embed hr img input link meta param source track wbr'.split())
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.open = []
        self.elements, self.words = [], []
        self.empty, self.open_p = 0, None
    def handle_starttag(self, tag, attrs):
        if tag in HIDDEN:
            self.hidden += 1
        if self.open_p and tag == 'p':
            self.empty += 1
        self.open_p = tag == 'p' or None
        a = dict((k, v or '') for k, v in attrs)
        said = sorted('%s=%s' % (k, a[k]) for k in ('dir', 'lang') if k in a)
        if said:
            self.elements.append(' '.join([tag] + said))
        if tag not in VOID:
            self.open.append((tag, a.get('dir'), a.get('lang')))
    def handle_endtag(self, tag):
        if tag in HIDDEN and self.hidden:
            self.hidden -= 1
        if self.open_p and tag == 'p':
            self.empty += 1
        self.open_p = None
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i][0] == tag:
                del self.open[i:]
                break
    def said(self, k):
        for o in reversed(self.open):
            if o[k] is not None:
                return o[k]
        return '-'
    def handle_data(self, data):
        if self.hidden:
            return
        if data.strip():
            self.open_p = None
        for w in data.split():
            self.words.append('%s %s %s' % (w, self.said(1), self.said(2)))
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, encoding='utf-8', errors='replace').read())
    page.close()
    print(json.dumps({'elements': page.elements, 'words': page.words, 'empty': page.empty}))
)";

const QString EditMark = QStringLiteral("Elsewhere");
const QString Typed = QStringLiteral("Typed");

const char *const Fixtures[] = {
    "libreoffice_hebrew.html", // "<p lang dir=rtl>" with a "<span lang>" in a left-to-right body
    "wiki_persian.html",       // "div", "blockquote" and "span" with dir and lang; a plain box inside a kept one
};

TEST(HtmlTextDirection, DirectionAndLanguageComeBackOnASave)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const QString fixtures = testsupport::fixture(QStringLiteral("html_pages"));
    QStringList originals;
    for (const char *name : Fixtures)
        originals << fixtures + QLatin1Char('/') + QLatin1String(name);
    const std::vector<QJsonObject> before = pagefacts::runOverPages(directionScript, originals);
    ASSERT_EQ(before.size(), size_t(originals.size()));

    QTemporaryDir dir;
    QStringList saved;
    for (bool edit : {false, true}) {
        for (int i = 0; i < originals.size(); ++i) {
            SCOPED_TRACE(std::string(Fixtures[i]) + (edit ? " (edited)" : " (unedited)"));
            const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(i).arg(edit));
            QDir().mkpath(folder);
            const QString page = folder + QLatin1Char('/') + QLatin1String(Fixtures[i]);
            ASSERT_TRUE(QFile::copy(originals[i], page));
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            if (edit) {
                QTextCursor at = doc.textDocument()->find(EditMark);
                ASSERT_FALSE(at.isNull()) << "the page's text lost \"Elsewhere\"";
                at.setPosition(at.selectionStart());
                at.insertText(Typed + QLatin1Char(' '));
            }
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
            saved << page;
        }
    }
    const std::vector<QJsonObject> after = pagefacts::runOverPages(directionScript, saved);
    ASSERT_EQ(after.size(), 2 * before.size());
    for (size_t k = 0; k < after.size(); ++k) {
        const size_t i = k % before.size();
        const bool edited = k >= before.size();
        SCOPED_TRACE(std::string(Fixtures[i]) + (edited ? " (edited)" : " (unedited)"));
        const QStringList elementsBefore = pagefacts::strings(before[i][QStringLiteral("elements")]);
        const QStringList wordsBefore = pagefacts::strings(before[i][QStringLiteral("words")]);
        const QStringList elementsAfter = pagefacts::strings(after[k][QStringLiteral("elements")]);
        QStringList wordsAfter = pagefacts::strings(after[k][QStringLiteral("words")]);
        if (edited) {
            const qsizetype typed = wordsAfter.indexOf(QRegularExpression(Typed + QStringLiteral(" .*")));
            const qsizetype mark = wordsBefore.indexOf(QRegularExpression(EditMark + QStringLiteral(" .*")));
            ASSERT_GE(typed, 0) << "the typed word";
            ASSERT_GE(mark, 0);
            // Typed in front of "Elsewhere": in its direction and language.
            EXPECT_EQ(wordsAfter[typed].section(QLatin1Char(' '), 1), wordsBefore[mark].section(QLatin1Char(' '), 1));
            wordsAfter.removeAt(typed);
        }
        EXPECT_EQ(pagefacts::firstDifference(elementsBefore, elementsAfter), std::string()) << "elements";
        EXPECT_EQ(pagefacts::firstDifference(wordsBefore, wordsAfter), std::string()) << "words with direction and language";
    }
}

// Where a kept box, paragraph or span ends, as a browser ends it: a plain
// one inside a kept one, a paragraph its box's end closes, list items,
// more of them nested than items keep. Saved, each word keeps its direction
// and language, and the saved page reads as the same items.
TEST(HtmlTextDirection, KeptElementsEndWhereABrowserEndsThem)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    const int tooMany = HtmlImporter::MaxKeptNesting + 4;
    const QByteArray pages[] = {
        R"(<div dir="rtl" lang="ar"><div class="x">one</div>two</div><p>three</p>)",
        R"(<p>a <span lang="fr"><span class="c">un</span> deux</span> b <span>c</span></p><p lang="de">drei</p>)",
        R"(<div><p dir="rtl">one</div>two<blockquote><p lang="he">three</blockquote><p>four</p>)",
        R"(<ol><li><p dir="rtl" lang="ar">one</p><p dir="rtl">two</p></li><li>three</li></ol><p>four</p>)",
        R"(<div dir="rtl"><ul><li>one<li>two</ul>three</div>four<table><tr><td><p dir="rtl">five</td></tr></table>)",
        // The editor's own paragraph styles with a direction.
        R"(<p class=rvps1 dir="rtl">one</p><p class=rvps1>two</p><p class=rvps2 lang="he">three</p><p>four</p>)",
        QByteArray(R"(<div dir="rtl">)").repeated(tooMany) + "deep" + QByteArray("</div>").repeated(tooMany)
            + "<p>after</p>",
    };
    QTemporaryDir dir;
    QStringList originals, saved;
    std::vector<RichItemList> read;
    for (size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(pages[i].left(200).constData());
        const QString original = dir.filePath(QStringLiteral("page%1.html").arg(i));
        const QString copy = dir.filePath(QStringLiteral("saved%1.html").arg(i));
        for (const QString &name : {original, copy}) {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("<html><body>") + pages[i] + "</body></html>\n");
        }
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, copy, &error)) << error.toStdString();
        read.push_back(doc.items());
        ASSERT_TRUE(HtmlPageFile::save(doc, copy, 1, &error)) << error.toStdString();
        originals << original;
        saved << copy;
    }
    const std::vector<QJsonObject> before = pagefacts::runOverPages(directionScript, originals);
    const std::vector<QJsonObject> after = pagefacts::runOverPages(directionScript, saved);
    ASSERT_EQ(before.size(), std::size(pages));
    ASSERT_EQ(after.size(), std::size(pages));
    for (size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(pages[i].left(200).constData());
        EXPECT_EQ(pagefacts::firstDifference(pagefacts::strings(before[i][QStringLiteral("words")]),
                                             pagefacts::strings(after[i][QStringLiteral("words")])),
                  std::string());
        EXPECT_EQ(after[i][QStringLiteral("empty")].toInt(), before[i][QStringLiteral("empty")].toInt())
            << "paragraphs that hold nothing";
        RichDocument again;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(again, saved[qsizetype(i)], &error)) << error.toStdString();
        const RichItemList items = again.items();
        ASSERT_EQ(items.size(), read[i].size());
        for (size_t k = 0; k < items.size(); ++k)
            EXPECT_TRUE(items[k] == read[i][k]) << "item " << k << ": " << items[k].text.toStdString() << " "
                                                << read[i][k].htmlBlocks.join(QLatin1Char('/')).toStdString() << " | "
                                                << items[k].htmlBlocks.join(QLatin1Char('/')).toStdString();
    }
}

// The paragraph holding a text, and the direction the editor lays it out in.
Qt::LayoutDirection shownDirection(const RichDocument &doc, const QString &text)
{
    const QTextCursor at = doc.textDocument()->find(text);
    return at.isNull() ? Qt::LayoutDirectionAuto : at.block().textDirection();
}

TEST(HtmlTextDirection, AParagraphThatSaysItsDirectionIsShownSo)
{
    struct Case {
        const char *fixture;
        const char *text;
        Qt::LayoutDirection shown;
    } cases[] = {
        // Right to left, also where the first word is a left-to-right one.
        {"libreoffice_hebrew.html", "PIC16F877", Qt::RightToLeft},
        {"libreoffice_hebrew.html", "הבקר", Qt::RightToLeft},
        {"libreoffice_hebrew.html", "Elsewhere the board", Qt::LeftToRight},
        {"wiki_persian.html", "رایانهٔ", Qt::RightToLeft},
        {"wiki_persian.html", "فلش", Qt::RightToLeft},
        // A left-to-right box in a right-to-left page, with what it holds.
        {"wiki_persian.html", "Elsewhere an English", Qt::LeftToRight},
        {"wiki_persian.html", "A plain box", Qt::LeftToRight},
        {"wiki_persian.html", "After the box", Qt::LeftToRight},
        {"wiki_persian.html", "پایان", Qt::RightToLeft},
    };
    const QString fixtures = testsupport::fixture(QStringLiteral("html_pages"));
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + ": " + c.text);
        const QString page = dir.filePath(QLatin1String(c.fixture));
        if (!QFile::exists(page))
            ASSERT_TRUE(QFile::copy(fixtures + QLatin1Char('/') + QLatin1String(c.fixture), page));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        EXPECT_EQ(shownDirection(doc, QString::fromUtf8(c.text)), c.shown);
    }
}

} // namespace html_text_direction
