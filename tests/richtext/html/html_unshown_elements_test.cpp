// Pages of other writers keep, through a save unedited or with a word
// typed, the elements the editor has no look of its own for: superscripts
// and subscripts (shown raised and lowered), underlined, cited, marked,
// deleted text and acronyms, centred blocks, addresses, the blocks of HTML5
// pages, details and their summaries, header cells, a table's column
// widths, and objects, videos, buttons and inputs outside a form.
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
#include <QTextTable>

#include "richtext/html/html_page_file.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;

// A namespace of its own: the test files of a folder share one unity source.
namespace html_unshown_elements {

// What Python's HTML parser finds of the elements concerned: in order, each
// with its attributes (but ids, which are anchors) and the words inside it;
// and the words of the page.
const char *elementsScript = R"(
import sys, html.parser, json
HIDDEN = {'head', 'title', 'script', 'style'}
BLOCKS = set('''p div h1 h2 h3 h4 h5 h6 ul ol li dl dt dd table caption tr td th pre blockquote br hr
center address article section aside nav main header footer figure figcaption details summary'''.split())
KEPT = set('''sup sub u cite mark del acronym center address article section aside nav main header footer
figure figcaption details summary th col colgroup object embed video audio canvas button input select
textarea'''.split())
EMPTY = {'col', 'input', 'embed'}
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.open, self.elements, self.text = [], [], ''
    def handle_starttag(self, tag, attrs):
        if tag in HIDDEN:
            self.hidden += 1
        if tag in BLOCKS:
            self.data(' ')
        if tag in KEPT:
            entry = [' '.join([tag] + sorted('%s=%s' % (k, v or '') for k, v in attrs if k != 'id')), '']
            self.elements.append(entry)
            if tag not in EMPTY:
                self.open.append((tag, entry))
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if self.open and self.open[-1][0] == tag:
            self.open.pop()
    def handle_endtag(self, tag):
        if tag in HIDDEN and self.hidden:
            self.hidden -= 1
        if tag in BLOCKS:
            self.data(' ')
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i][0] == tag:
                del self.open[i:]
                break
    def data(self, text):
        self.text += text
        for tag, entry in self.open:
            entry[1] += text
    def handle_data(self, data):
        if not self.hidden:
            self.data(data)
for name in sys.argv[1:]:
    page = Page()
    page.feed(open(name, encoding='utf-8', errors='replace').read())
    page.close()
    print(json.dumps({'elements': [e + ': ' + ' '.join(text.split()) for e, text in page.elements],
                      'words': page.text.split()}))
)";

struct Elements {
    QStringList elements;
    QStringList words;
};

std::vector<Elements> elementsOf(const QStringList &pages)
{
    std::vector<Elements> out;
    for (const QJsonObject &o : pagefacts::runOverPages(elementsScript, pages))
        out.push_back({pagefacts::strings(o[QStringLiteral("elements")]), pagefacts::strings(o[QStringLiteral("words")])});
    return out;
}

const QString Typed = QStringLiteral("Typed");

// Types "Typed " in front of the first occurrence of `at`.
bool typeBefore(RichDocument &doc, const QString &at)
{
    QTextCursor found = doc.textDocument()->find(at);
    if (found.isNull())
        return false;
    found.setPosition(found.selectionStart());
    found.insertText(Typed + QLatin1Char(' '));
    return true;
}

TEST(HtmlUnshownElements, PagesOfOtherWritersKeepThemThroughASave)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh)";
    struct Case {
        const char *page;
        const char *typeBefore; // a word is typed in front of this text
        const char *around;     // the element the typed word stands in
        std::vector<const char *> kept; // some of what must be kept, for the message when it is not
    } cases[] = {
        // docutils 0.19, HTML5 writer.
        {"docutils_html5.html", "The LED sits", "section",
         {"main: LED blinker reference Wiring The LED sits on pin RA0 [1]. See The JAL manual or Programming PICs. "
          "Pins Pin Use RA0 LED, through 330 ohm RB1 Push button Timing H2O and x2. [1] The pin of the first port.",
          "cite: Programming PICs", "colgroup: ", "col style=width: 20.0%: ", "th class=head: Pin", "sub: 2",
          "sup: 2", "aside class=footnote brackets role=note: [1] The pin of the first port."}},
        // hevea 2.36 (the page's comments and most of its style sheet cut away).
        {"hevea_formula.html", "water", nullptr, {"sup: 2", "sub: 2", "sup: A", "sub: E", "sup: E"}},
        // python-markdown 3.4 with tables and footnotes; the underlined, marked,
        // deleted and centred text, the acronym and the address written in the
        // source as HTML.
        {"markdown_extras.html", "Brasswick", "address",
         {"sup: 1", "u: underlined", "mark: marked", "del: old", "acronym title=Analog to Digital Converter: ADC",
          "th: Register", "th style=text-align: right;: Value", "center: Centred note",
          "address: Brasswick, 1 Quay Street"}},
        // Vim 9.0 :TOhtml with line numbers that a copy leaves out.
        {"vim_line_numbers.html", "procedure blink", nullptr,
         {"input class=LineNr onclick=this.blur(); return false; onmousedown=this.blur(); return false; "
          "onselect=this.blur(); return false; readonly=readonly size=2 type=invalid_input_type value=1: "}},
        // pandoc 2.17 (standalone, table of contents, section divisions),
        // the object, button, details, article and input written in the source.
        {"pandoc_media.html", "An article", "article",
         {"header: Blinker media", "nav role=doc-toc: Circuit Footer",
          "object data=wiring.svg type=image/svg+xml width=300: Wiring diagram", "video controls= src=board.mp4: Video",
          "button class=copy type=button: Copy code", "details: Parts list One LED and one resistor.",
          "summary: Parts list", "input checked= type=checkbox: "}},
    };
    QStringList originals;
    for (const Case &c : cases)
        originals << testsupport::fixture(QStringLiteral("html_pages/") + QLatin1String(c.page));
    const std::vector<Elements> before = elementsOf(originals);
    ASSERT_EQ(before.size(), size_t(originals.size()));

    QTemporaryDir dir;
    QStringList saved;
    for (const bool edit : {false, true}) {
        for (int i = 0; i < originals.size(); ++i) {
            const Case &c = cases[i];
            SCOPED_TRACE(std::string(c.page) + (edit ? " (edited)" : " (unedited)"));
            for (const char *k : c.kept)
                EXPECT_TRUE(before[size_t(i)].elements.contains(QString::fromUtf8(k)))
                    << k << "\n" << before[size_t(i)].elements.join(QLatin1Char('\n')).toStdString();
            const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(i).arg(edit));
            QDir().mkpath(folder);
            const QString page = folder + QLatin1Char('/') + QLatin1String(c.page);
            ASSERT_TRUE(QFile::copy(originals[i], page));
            RichDocument doc;
            QString error;
            ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
            if (edit)
                EXPECT_TRUE(typeBefore(doc, QString::fromUtf8(c.typeBefore))) << c.typeBefore;
            ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
            saved << page;
        }
    }
    const std::vector<Elements> after = elementsOf(saved);
    ASSERT_EQ(after.size(), 2 * before.size());
    for (size_t k = 0; k < after.size(); ++k) {
        const size_t i = k % before.size();
        const bool edited = k >= before.size();
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.page) + (edited ? " (edited)" : " (unedited)"));
        QStringList words = after[k].words;
        QStringList elements = after[k].elements;
        if (edited) {
            EXPECT_TRUE(words.removeOne(Typed)) << "the typed word";
            if (c.around) {
                // The typed word stands in the element its paragraph stood in.
                const QString inside = Typed + QLatin1Char(' ') + QString::fromUtf8(c.typeBefore);
                EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [&](const QString &e) {
                    return e.startsWith(QLatin1String(c.around)) && e.contains(inside);
                })) << elements.join(QLatin1Char('\n')).toStdString();
            }
            for (QString &e : elements)
                e.replace(Typed + QLatin1Char(' '), QString());
        }
        EXPECT_EQ(pagefacts::firstDifference(before[i].words, words), std::string()) << "words";
        EXPECT_EQ(pagefacts::firstDifference(before[i].elements, elements, QStringLiteral("\n   ")), std::string())
            << "elements";
    }
}

// Superscripts and subscripts are shown raised and lowered, also after the
// document takes another style set.
TEST(HtmlUnshownElements, SuperscriptsAndSubscriptsAreShownRaisedAndLowered)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("hevea_formula.html"));
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("html_pages/hevea_formula.html")), page));
    RichDocument doc;
    QString error;
    ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
    const auto alignmentAfter = [&](const QString &text) {
        const QTextCursor found = doc.textDocument()->find(text);
        if (found.isNull())
            return QTextCharFormat::VerticalAlignment(-1);
        QTextCursor c(doc.textDocument());
        c.setPosition(found.selectionEnd() + 1); // the format of the character after `text`
        return c.charFormat().verticalAlignment();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(alignmentAfter(QStringLiteral("The theorem says a")), QTextCharFormat::AlignSuperScript);
        EXPECT_EQ(alignmentAfter(QStringLiteral("+")), QTextCharFormat::AlignNormal);
        EXPECT_EQ(alignmentAfter(QStringLiteral("water is H")), QTextCharFormat::AlignSubScript);
        EXPECT_EQ(alignmentAfter(QStringLiteral("water is H2")), QTextCharFormat::AlignNormal);
        StyleSet other = doc.styleSet();
        other.textStyles[0].font.size += 2;
        doc.setStyleSet(other);
    }
}

// A header cell is shown centred and saved as a header cell with its
// attributes; a table's column widths are written back while it keeps its
// columns, a table given another column drops them (they would size the
// wrong ones).
TEST(HtmlUnshownElements, HeaderCellsAndColumnTagsOfATable)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("columns.html"));
    for (const bool addColumn : {false, true}) {
        SCOPED_TRACE(addColumn);
        ASSERT_TRUE(testsupport::writeAll(page, "<html><body><table><colgroup span=\"2\"><col width=\"30%\"></colgroup>"
                                                "<tr><th scope=\"col\">Pin</th><td>Use</td></tr></table></body></html>\n"));
        RichDocument doc;
        QString error;
        ASSERT_TRUE(HtmlPageFile::load(doc, page, &error)) << error.toStdString();
        // Shown centred, as a browser shows a header cell.
        const QTextCursor header = doc.textDocument()->find(QStringLiteral("Pin"));
        ASSERT_FALSE(header.isNull());
        EXPECT_EQ(header.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        if (addColumn) {
            QTextCursor c = doc.textDocument()->find(QStringLiteral("Use"));
            ASSERT_FALSE(c.isNull());
            ASSERT_TRUE(c.currentTable());
            c.currentTable()->appendColumns(1);
        }
        ASSERT_TRUE(HtmlPageFile::save(doc, page, 1, &error)) << error.toStdString();
        const QString saved = QString::fromUtf8(testsupport::readAll(page));
        EXPECT_EQ(saved.contains(QLatin1String("<colgroup span=\"2\"\n><col width=\"30%\"\n></colgroup\n><tr>")),
                  !addColumn)
            << saved.toStdString();
        EXPECT_TRUE(saved.contains(QRegularExpression(QStringLiteral("<th scope=\"col\">.*Pin.*</th>"),
                                                      QRegularExpression::DotMatchesEverythingOption)))
            << saved.toStdString();
    }
}

} // namespace html_unshown_elements
