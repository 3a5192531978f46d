// Nested lists of an HTML page in the rich-text editor window: each level is
// shown with its own marker, one marker indent deeper than the level around
// it, and a page whose lists were not edited keeps its lists when it is saved.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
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

const QString BulletSign = QString(QChar(0x2022));
const QString Circle = QStringLiteral("o");
const QString Square = QString(QChar(0x25AA));

const std::vector<NestedListCase> &nestedListCases()
{
    static const std::vector<NestedListCase> cases = {
        {"bulleted in bulleted",
         "<ul><li>B1<ul><li>B2<ul><li>B3</li></ul></li></ul></li><li>B1 again</li></ul>",
         {{BulletSign, 0}, {Circle, 1}, {Square, 2}, {BulletSign, 0}}},
        {"bulleted without end tags", "<ul><li>B1<ul><li>B2<ul><li>B3<li>B3 too</ul><li>B2 too</ul></ul>",
         {{BulletSign, 0}, {Circle, 1}, {Square, 2}, {Square, 2}, {Circle, 1}}},
        {"four bulleted levels", "<ul><li>a<ul><li>b<ul><li>c<ul><li>d</ul></ul></ul></ul>",
         {{BulletSign, 0}, {Circle, 1}, {Square, 2}, {Square, 3}}},
        {"numbered in numbered",
         "<ol><li>N1<ol><li>N2<ol><li>N3</li></ol></li><li>N2 again</li></ol></li><li>N1 again</li></ol>",
         {{"1.", 0}, {"1.", 1}, {"1.", 2}, {"2.", 1}, {"2.", 0}}},
        {"bulleted, numbered and bulleted",
         "<ul><li>M1<ol><li>M2<ul><li>M3</li></ul></li><li>M2 again</li></ol></li><li>M1 again</li></ul>",
         {{BulletSign, 0}, {"1.", 1}, {Square, 2}, {"2.", 1}, {BulletSign, 0}}},
        {"bulleted in numbered", "<ol><li>O1<ul><li>U2</li><li>U2 too</li></ul></li><li>O1 again</li></ol>",
         {{"1.", 0}, {Circle, 1}, {Circle, 1}, {"2.", 0}}},
        {"numbers inside lettered items start anew",
         "<ol type=a><li>x<ol><li>y<li>y2</ol><li>z<ol><li>w</ol></ol>",
         {{"a.", 0}, {"1.", 1}, {"2.", 1}, {"b.", 0}, {"1.", 1}}},
        {"items with formatting and links",
         "<ul><li>plain <b>bold words</b> then <a href=\"parts.htm\">a link</a><ol><li><i>slanted</i> and "
         "<font color=red>red</font></ol><li><u>under</u>lined</ul>",
         {{BulletSign, 0}, {"1.", 1}, {BulletSign, 0}}},
        {"markers the page names",
         "<ul type=square><li>S<ul type=disc><li>D</ul></ul><ol type=a start=3><li>c<ol type=I><li>I1</ol></ol>",
         {{Square, 0}, {BulletSign, 1}, {"c.", 0}, {"I.", 1}}},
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

struct BlockItemCase {
    const char *name;
    const char *html;
    QString shown;     // the window's text from "before" to "after"
    const char *saved; // the saved page's lists (listShape)
};

// Items whose content begins with a block (a paragraph, a heading, a division)
// show that block's text after their marker, and their further blocks stay
// in the item when the page is saved, also for the last item of a list.
TEST_F(NestedLists, ItemsThatBeginWithABlockHoldTheirBlocks)
{
    const QString dot = QString(QChar(0x2022)) + QLatin1Char('\t');
    const std::vector<BlockItemCase> cases = {
        {"paragraphs and code",
         "<ul><li><p>First step.</p></li><li><p>Second step.</p><pre>code</pre></li>"
         "<li><p>Last step.</p><p>More of it.</p></li></ul>",
         dot + "First step.\n" + dot + "Second step.\ncode\n" + dot + "Last step.\nMore of it.\n",
         "ul:disc( li:First step. li:Second step.code li:Last step.More of it. )"},
        {"numbered, with a heading and a division",
         "<ol><li><h3>Heading</h3>text</li><li>\n<div>In a division</div></li></ol>",
         "1.\tHeading\ntext\n2.\tIn a division\n", "ol:1( li:1 Heading text li:2 In a division )"},
        {"a further block after a nested list",
         "<ul><li><p>Outer</p><ul><li><p>Inner</p></li></ul><p>Outer again</p></li></ul>",
         dot + "Outer\n" + QStringLiteral("o\t") + "Inner\nOuter again\n",
         "ul:disc( li:Outer ul:circle( li:Inner ) )"},
        {"empty items keep their markers", "<ul><li></li><li><p>Text</p></ul>", dot + "\n" + dot + "Text\n",
         "ul:disc( li: li:Text )"},
    };
    for (const BlockItemCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = path(QStringLiteral("blocks.htm"));
        ASSERT_TRUE(writeAll(page, QByteArray("<html><body><p>before</p>") + c.html + "<p>after</p></body></html>\n"));
        RichTextEditorWindow *w = open(page);
        const QString shown = QStringLiteral("before\n") + c.shown + QStringLiteral("after\n");
        EXPECT_EQ(w->document().toPlainText(), shown);
        for (int round = 1; round <= 2; ++round) {
            w->setModified(true);
            w->saveFile(w->fileName);
            const QString saved = QString::fromUtf8(readAll(page));
            EXPECT_EQ(listShape(saved), c.saved) << "save " << round << "\n" << saved.toStdString();
            w->openFile(page);
            EXPECT_EQ(w->document().toPlainText(), shown) << "save " << round;
        }
    }
}

// A further block of an item stands where the item's text does.
TEST_F(NestedLists, FurtherBlocksOfAnItemStandUnderItsText)
{
    const QString page = path(QStringLiteral("indent.htm"));
    ASSERT_TRUE(writeAll(page, "<html><body>\n<p>before</p>\n<ul><li><p>Item text</p><p>Further</p></li></ul>"
                               "<ol><li>Outer<ol><li><p>Inner text</p><pre>inner code</pre></ol></ol>"
                               "\n<p>after</p>\n</body></html>\n"));
    RichTextEditorWindow *w = open(page);
    w->resize(700, 500);
    w->show();
    QApplication::processEvents();
    QTextDocument *text = w->document().textDocument();
    text->documentLayout()->documentSize();
    const auto textStart = [&](const QString &words) {
        const QTextCursor found = text->find(words);
        const QTextLine line = found.block().layout()->lineForTextPosition(found.selectionStart() - found.block().position());
        return line.cursorToX(found.selectionStart() - found.block().position());
    };
    EXPECT_EQ(textStart(QStringLiteral("Further")), textStart(QStringLiteral("Item text")));
    EXPECT_EQ(textStart(QStringLiteral("inner code")), textStart(QStringLiteral("Inner text")));
    EXPECT_GT(textStart(QStringLiteral("Inner text")), textStart(QStringLiteral("Item text")));
}

// A real page whose three items each begin with a paragraph and hold code.
TEST_F(NestedLists, ARealPageKeepsItsBlockItems)
{
    // postgresql-doc-15 (scripts/install-deps.sh --test).
    const QString source = QStringLiteral("/usr/share/doc/postgresql-doc-15/html/libpq-build.html");
    if (!QFileInfo::exists(source))
        GTEST_SKIP() << "postgresql-doc-15 is not installed (scripts/install-deps.sh --test)";
    const QString page = path(QStringLiteral("libpq-build.html"));
    ASSERT_TRUE(QFile::copy(source, page));
    const QString before = listShape(QString::fromUtf8(readAll(page)));
    RichTextEditorWindow *w = open(page);
    // Each item's first paragraph stands after its marker.
    const QStringList paragraphs = w->document().toPlainText().split(QLatin1Char('\n'));
    const QStringList starts = {"Include", "Point your compiler", "When linking"};
    for (const QString &start : starts)
        EXPECT_TRUE(std::any_of(paragraphs.begin(), paragraphs.end(), [&](const QString &p) {
            return p.startsWith(QString(QChar(0x2022)) + QLatin1Char('\t') + start);
        })) << start.toStdString();
    w->setModified(true);
    w->saveFile(w->fileName);
    const QString after = listShape(QString::fromUtf8(readAll(page)));
    EXPECT_EQ(after.count(QStringLiteral("li:")), 3);
    EXPECT_EQ(after, before);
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
