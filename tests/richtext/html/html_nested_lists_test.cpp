// Nested lists of an HTML page in the rich-text editor window: each level is
// shown with its own marker, one marker indent deeper than the level around
// it, and a page whose lists were not edited keeps its lists when it is saved.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <tuple>

#include "tests/richtext/list_shape.h"
#include "tests/richtext/rich_tool_fixture.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using namespace richtest;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

struct NestedListCase {
    const char *name;
    const char *html;
    // Per list item in page order: the marker shown (without its tab) and
    // how many lists it stands inside, less one.
    std::vector<std::pair<QString, int>> markers;
};

const QString Bullet = QString(QChar(0x2022));
const QString Circle = QStringLiteral("o");
const QString Square = QString(QChar(0x25AA));

const std::vector<NestedListCase> &nestedListCases()
{
    static const std::vector<NestedListCase> cases = {
        {"bulleted in bulleted",
         "<ul><li>B1<ul><li>B2<ul><li>B3</li></ul></li></ul></li><li>B1 again</li></ul>",
         {{Bullet, 0}, {Circle, 1}, {Square, 2}, {Bullet, 0}}},
        {"bulleted without end tags", "<ul><li>B1<ul><li>B2<ul><li>B3<li>B3 too</ul><li>B2 too</ul></ul>",
         {{Bullet, 0}, {Circle, 1}, {Square, 2}, {Square, 2}, {Circle, 1}}},
        {"four bulleted levels", "<ul><li>a<ul><li>b<ul><li>c<ul><li>d</ul></ul></ul></ul>",
         {{Bullet, 0}, {Circle, 1}, {Square, 2}, {Square, 3}}},
        {"numbered in numbered",
         "<ol><li>N1<ol><li>N2<ol><li>N3</li></ol></li><li>N2 again</li></ol></li><li>N1 again</li></ol>",
         {{"1.", 0}, {"1.", 1}, {"1.", 2}, {"2.", 1}, {"2.", 0}}},
        {"bulleted, numbered and bulleted",
         "<ul><li>M1<ol><li>M2<ul><li>M3</li></ul></li><li>M2 again</li></ol></li><li>M1 again</li></ul>",
         {{Bullet, 0}, {"1.", 1}, {Square, 2}, {"2.", 1}, {Bullet, 0}}},
        {"bulleted in numbered", "<ol><li>O1<ul><li>U2</li><li>U2 too</li></ul></li><li>O1 again</li></ol>",
         {{"1.", 0}, {Circle, 1}, {Circle, 1}, {"2.", 0}}},
        {"numbers inside lettered items start anew",
         "<ol type=a><li>x<ol><li>y<li>y2</ol><li>z<ol><li>w</ol></ol>",
         {{"a.", 0}, {"1.", 1}, {"2.", 1}, {"b.", 0}, {"1.", 1}}},
        {"items with formatting and links",
         "<ul><li>plain <b>bold words</b> then <a href=\"parts.htm\">a link</a><ol><li><i>slanted</i> and "
         "<font color=red>red</font></ol><li><u>under</u>lined</ul>",
         {{Bullet, 0}, {"1.", 1}, {Bullet, 0}}},
        {"markers the page names",
         "<ul type=square><li>S<ul type=disc><li>D</ul></ul><ol type=a start=3><li>c<ol type=I><li>I1</ol></ol>",
         {{Square, 0}, {Bullet, 1}, {"c.", 0}, {"I.", 1}}},
    };
    return cases;
}

struct NestedLists : RichToolWindow
{
    RichTextEditorWindow *openPage(const NestedListCase &c)
    {
        const QString page = path(QStringLiteral("lists.htm"));
        const QByteArray html = QByteArray("<html><head><title>lists</title></head><body>\n<p>before</p>\n")
                                + c.html + "\n<p>after</p>\n</body></html>\n";
        EXPECT_TRUE(writeAll(page, html));
        RichTextEditorWindow *w = open(page);
        w->resize(700, 500);
        w->show();
        QApplication::processEvents();
        return w;
    }
};

TEST_F(NestedLists, EachLevelShowsItsOwnMarkerOneIndentDeeper)
{
    for (const NestedListCase &c : nestedListCases()) {
        SCOPED_TRACE(c.name);
        RichTextEditorWindow *w = openPage(c);
        QTextDocument *text = w->document().textDocument();
        text->documentLayout()->documentSize();
        // Where the text of a plain paragraph starts: the marker of a list
        // of the first level stands there.
        qreal left = -1;
        // Per item: its marker, how many indents of 24 pixels it stands
        // deeper than a plain paragraph, and how far after the marker's
        // start its text begins.
        std::vector<std::tuple<QString, qreal, qreal>> shown;
        for (QTextBlock b = text->begin(); b.isValid(); b = b.next()) {
            ASSERT_TRUE(b.layout() && b.layout()->lineCount() > 0);
            const QTextLine line = b.layout()->lineAt(0);
            if (b.text() == QLatin1String("before"))
                left = line.x();
            if (!b.text().contains(QLatin1Char('\t')))
                continue;
            const QString marker = b.text().section(QLatin1Char('\t'), 0, 0);
            shown.emplace_back(marker, (line.x() - left) / 24, line.cursorToX(marker.size() + 1) - line.x());
        }
        EXPECT_GE(left, 0);
        std::vector<std::tuple<QString, qreal, qreal>> expected;
        for (const auto &[marker, depth] : c.markers)
            expected.emplace_back(marker, depth, 24);
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(NestedLists, AnUneditedPageKeepsItsListsWhenSaved)
{
    for (const NestedListCase &c : nestedListCases()) {
        SCOPED_TRACE(c.name);
        RichTextEditorWindow *w = openPage(c);
        const QString before = listShape(QString::fromUtf8(readAll(w->fileName)));
        ASSERT_FALSE(before.isEmpty());
        // Saved twice: as it was read, and as it reads back from its own save.
        for (int round = 1; round <= 2; ++round) {
            w->setModified(true);
            w->saveFile(w->fileName);
            EXPECT_FALSE(w->isModified());
            const QString saved = QString::fromUtf8(readAll(w->fileName));
            EXPECT_EQ(listShape(saved), before) << "save " << round << "\n" << saved.toStdString();
            w->openFile(w->fileName);
        }
    }
}

TEST(ListShape, ReadsTheListsABrowserShows)
{
    EXPECT_EQ(listShape("<p>x</p><UL><li>a <b>b</b></li><li>c<ul type=\"SQUARE\"><li>d</ul></ul>"),
              "ul:disc( li:a b li:c ul:square( li:d ) )");
    EXPECT_EQ(listShape("<ol start=4><li>a<li value=9>b<li>c<ol type=i><li>d</ol></ol>"),
              "ol:1( li:4 a li:9 b li:10 c ol:i( li:1 d ) )");
    EXPECT_EQ(listShape("<ul><li><b>R&amp;D</b>&nbsp;x &lt;y&gt;</ul>"), "ul:disc( li:R&D x <y> )");
    EXPECT_EQ(listShape("<ul><li>a<ol><li>b<ul><li>c</ul></ol></ul>"),
              "ul:disc( li:a ol:1( li:1 b ul:square( li:c ) ) )");
}

} // namespace
