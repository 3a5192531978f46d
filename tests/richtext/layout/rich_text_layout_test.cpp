// The rich-text layout places everything where Qt's own document layout
// places it, after reading a page and after each kind of edit; what changes
// is only the cost of an edit.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <functional>

#include "richtext/layout/rich_text_layout.h"
#include "tests/richtext/layout/layout_comparison.h"

using namespace zorvo;

namespace {

constexpr qreal PageWidth = 420;

// Two documents with the same page: one laid out by Qt, one by ours.
struct TwoLayouts
{
    QTextDocument qt, ours;
    RichTextLayout *layout = nullptr;

    explicit TwoLayouts(const QString &html)
    {
        layout = new RichTextLayout(&ours);
        ours.setDocumentLayout(layout);
        for (QTextDocument *d : {&qt, &ours}) {
            d->setHtml(html);
            d->setPageSize(QSizeF(PageWidth, -1));
        }
    }

    void edit(const std::function<void(QTextCursor &)> &change)
    {
        for (QTextDocument *d : {&qt, &ours}) {
            QTextCursor c(d);
            change(c);
        }
    }
};

// Everything a view asks of a layout, in both documents.
void expectSameLayout(TwoLayouts &t, const QString &step)
{
    const QStringList differences =
        layoutcomparison::differences(t.qt, t.ours, step, {-3.0, 2.0, 15.0, 60.0, 150.0, 260.0, 400.0, 500.0});
    ASSERT_TRUE(differences.isEmpty()) << qPrintable(differences.join(QLatin1Char('\n')));
}

const QString Words = QStringLiteral("the quick brown fox jumps over the lazy dog and keeps running far away ");

QString longText(int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += Words;
    return s;
}

struct PageCase
{
    const char *name;
    QString html;
};

class LayoutLikeQt : public ::testing::TestWithParam<PageCase>
{};

TEST_P(LayoutLikeQt, PlacesEverythingAsQtDoes)
{
    TwoLayouts t(GetParam().html);
    expectSameLayout(t, QStringLiteral("read"));
}

TEST_P(LayoutLikeQt, AndAfterEachKindOfEdit)
{
    TwoLayouts t(GetParam().html);
    const int end = t.qt.characterCount() - 1;
    struct Edit
    {
        const char *name;
        std::function<void(QTextCursor &)> change;
    };
    const std::vector<Edit> edits = {
        {"typed at the start", [](QTextCursor &c) { c.insertText(QStringLiteral("abc")); }},
        {"typed until the line wraps", [](QTextCursor &c) { c.insertText(longText(2)); }},
        {"new paragraph", [](QTextCursor &c) { c.setPosition(5); c.insertBlock(); }},
        {"paragraphs joined", [](QTextCursor &c) { c.setPosition(5); c.deletePreviousChar(); c.deletePreviousChar(); }},
        {"typed in the middle", [end](QTextCursor &c) { c.setPosition(end / 2); c.insertText(QStringLiteral("xyz ")); }},
        {"typed at the end", [](QTextCursor &c) { c.movePosition(QTextCursor::End); c.insertText(longText(1)); }},
        {"table inserted", [](QTextCursor &c) { c.setPosition(8); c.insertTable(2, 2)->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("cell")); }},
        {"typed in a cell", [](QTextCursor &c) {
             QTextFrame *root = c.document()->rootFrame();
             if (root->childFrames().isEmpty())
                 return;
             QTextCursor in = root->childFrames().front()->firstCursorPosition();
             in.insertText(longText(1));
         }},
        {"page made narrower", [](QTextCursor &c) { c.document()->setPageSize(QSizeF(PageWidth * 0.7, -1)); }},
        {"indent changed", [](QTextCursor &c) { QTextBlockFormat f; f.setIndent(2); f.setTopMargin(7.3); c.setPosition(2); c.mergeBlockFormat(f); }},
        {"table removed", [](QTextCursor &c) {
             QTextFrame *root = c.document()->rootFrame();
             if (root->childFrames().isEmpty())
                 return;
             QTextFrame *f = root->childFrames().back();
             c.setPosition(f->firstPosition() - 1);
             c.setPosition(f->lastPosition() + 1, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         }},
        {"everything selected and replaced", [](QTextCursor &c) { c.select(QTextCursor::Document); c.insertText(QStringLiteral("all new")); }},
    };
    for (const Edit &e : edits) {
        t.edit(e.change);
        expectSameLayout(t, QString::fromLatin1(e.name));
        if (HasFatalFailure())
            return;
    }
}

// Pages taken through widths and edits in a given order, each step compared:
// the orders in which the layouts once parted.
struct Step
{
    const char *name;
    std::function<void(QTextDocument &)> change;
};

Step width(const char *name, qreal pixels)
{
    return {name, [pixels](QTextDocument &d) { d.setPageSize(QSizeF(pixels, -1)); }};
}

struct StepsCase
{
    const char *name;
    QString html;
    std::vector<Step> steps;
};

class LayoutLikeQtThroughSteps : public ::testing::TestWithParam<StepsCase>
{};

TEST_P(LayoutLikeQtThroughSteps, EveryStepPlacesEverythingAsQtDoes)
{
    TwoLayouts t(GetParam().html);
    for (const Step &step : GetParam().steps) {
        for (QTextDocument *d : {&t.qt, &t.ours})
            step.change(*d);
        const QStringList differences = layoutcomparison::differences(
            t.qt, t.ours, QString::fromLatin1(step.name), layoutcomparison::clickColumns(t.qt.pageSize().width()), 1);
        ASSERT_TRUE(differences.isEmpty()) << qPrintable(differences.join(QLatin1Char('\n')));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, LayoutLikeQtThroughSteps,
    ::testing::Values(
        // Left of the tables, below two short lines: Qt's layout answers
        // with the end of the last line above, not the document's start.
        StepsCase{"click_left_of_tables_below_short_lines",
                  QStringLiteral("<p style=\"line-height:7; -qt-line-height-type:fixed\"><br /></p>"
                                 "<p style=\"line-height:7; -qt-line-height-type:fixed\"><br /></p>"
                                 "<table border=\"1\" cellspacing=\"2\"><tr><td>cell</td></tr></table>"
                                 "<table border=\"2\" width=\"95%\" cellspacing=\"0\" cellpadding=\"1\"><tr><td></td><td></td><td></td></tr></table>"),
                  {width("112 pixels", 112)}},
        // A first line in a cell narrower than its first word, after its
        // indent grew: the word is broken there, in the copy and in the
        // original's lines the text cursor moves by.
        StepsCase{"word_broken_on_an_indented_first_line_in_a_cell",
                  QStringLiteral("<table border=\"1\" align=\"center\" cellspacing=\"2\" cellpadding=\"4\">"
                                 "<tr><td></td><td>over a a a a  a a  a a a</td></tr></table>"),
                  {width("33 pixels", 33),
                   {"indent of the first line", [](QTextDocument &d) {
                        QTextCursor c(&d);
                        c.setPosition(2);
                        QTextBlockFormat f;
                        f.setTextIndent(47);
                        c.mergeBlockFormat(f);
                    }}}}),
    [](const ::testing::TestParamInfo<StepsCase> &info) { return std::string(info.param.name); });

// Clicks beside the page, where Qt's layout starts its search at a mark it
// keeps every 2000 pixels down the page (the end of the page being the last
// mark), and where a paragraph's own top margin counts as part of it.
INSTANTIATE_TEST_SUITE_P(
    ClicksBeside, LayoutLikeQtThroughSteps,
    ::testing::Values(
        StepsCase{"below_the_last_mark_of_a_tall_page",
                  QStringLiteral("<table border=\"1\" cellspacing=\"2\"><tr><td></td><td>"
                                 "<p>fox fox a running the quick brown fox<br />dog<br />over a fox fox<br />and<br />a<br />W<br />"
                                 "W brown far W a<br />running a Averyveryverylongwordwithoutanyspace x running quick quick and "
                                 "Averyveryverylongwordwithoutanyspacecell</p></td></tr></table>"
                                 "<table border=\"2\" cellspacing=\"0\" cellpadding=\"3\">"
                                 "<tr><td></td><td></td></tr><tr><td></td><td></td></tr><tr><td></td><td></td></tr></table>"),
                  {width("6 pixels", 6)}},
        StepsCase{"in_the_top_margin_of_a_paragraph_right_after_a_table",
                  QStringLiteral("<table border=\"1\" cellspacing=\"2\"><tr><td></td><td></td></tr>"
                                 "<tr><td></td><td><p style=\"margin-top:0px; margin-bottom:0px; margin-left:20px; margin-right:7px\">cell</p></td></tr></table>"
                                 "<p style=\"margin-top:0px; margin-bottom:0px\">a a a a a a a a a a a a</p>"),
                  {width("322 pixels", 322),
                   {"empty paragraph after the table joined to the next", [](QTextDocument &d) {
                        QTextCursor c(&d);
                        c.setPosition(d.rootFrame()->childFrames().front()->lastPosition() + 1);
                        c.deleteChar();
                    }},
                   {"top margin set", [](QTextDocument &d) {
                        QTextCursor c(d.lastBlock());
                        QTextBlockFormat f;
                        f.setTopMargin(8.33333);
                        f.setBottomMargin(2);
                        c.mergeBlockFormat(f);
                    }}}},
        StepsCase{"on_a_line_break_moved_up_beside_a_table",
                  QStringLiteral("<p>top</p><table border=\"1\" cellspacing=\"2\"><tr><td></td><td>cell</td></tr></table>"
                                 "<table border=\"1\" cellspacing=\"2\"><tr><td></td><td>cell</td></tr></table>"
                                 "<p style=\"margin-top:0px\"><span style=\"font-size:21pt\"><br />W<br />W a a a</span></p>"),
                  {width("322 pixels", 322),
                   {"empty paragraph after the second table joined to the next", [](QTextDocument &d) {
                        QTextCursor c(&d);
                        c.setPosition(d.rootFrame()->childFrames().back()->lastPosition() + 1);
                        if (c.block().length() == 1)
                            c.deleteChar();
                    }}}}),
    [](const ::testing::TestParamInfo<StepsCase> &info) { return std::string(info.param.name); });

// A rule right before a table is a paragraph of its own, with room and lines
// of its own: a click on it lands on it, at each width.
INSTANTIATE_TEST_SUITE_P(
    Rules, LayoutLikeQtThroughSteps,
    ::testing::Values(
        StepsCase{"click_on_a_rule_before_a_table",
                  QStringLiteral("<p><br /></p><hr width=\"100%\" /><table border=\"1\" cellspacing=\"2\"><tr><td></td><td>cell</td></tr></table>"),
                  {width("6 pixels", 6), width("200 pixels", 200)}}),
    [](const ::testing::TestParamInfo<StepsCase> &info) { return std::string(info.param.name); });

// The whole text replaced while the page keeps its width, as when a page is
// read again or reverted: each way lays out the new text, wherever the old
// one was, also when the new text has as many characters as the old.
TEST_P(LayoutLikeQt, AndAfterItsWholeTextIsReplaced)
{
    const QString other = QStringLiteral("<p>") + longText(4) + QStringLiteral("</p><h2>Other</h2><ul><li>item</li></ul>"
                                                                          "<table border=\"1\"><tr><td>cell</td></tr></table><p>last</p>");
    const QString same = GetParam().html;
    struct Replacement
    {
        const char *name;
        std::function<void(QTextDocument &)> replace;
    };
    const std::vector<Replacement> replacements = {
        {"another page read", [&other](QTextDocument &d) { d.setHtml(other); }},
        {"the same page read again", [&same](QTextDocument &d) { d.setHtml(same); }},
        {"plain text set", [](QTextDocument &d) { d.setPlainText(longText(3) + QStringLiteral("\nsecond\n\nfourth")); }},
        {"emptied", [](QTextDocument &d) { d.clear(); }},
        {"another page read into a selection of all", [&other](QTextDocument &d) {
             QTextCursor c(&d);
             c.select(QTextCursor::Document);
             c.insertHtml(other);
         }},
        {"the page read before undone", [](QTextDocument &d) { d.undo(); }},
    };
    TwoLayouts t(same);
    for (const Replacement &r : replacements) {
        for (QTextDocument *d : {&t.qt, &t.ours})
            r.replace(*d);
        expectSameLayout(t, QString::fromLatin1(r.name));
        if (HasFatalFailure())
            return;
    }
}

// A view takes its scroll bar away when told a page shorter than its
// window, and so changes the page's width again: the same text laid out at
// a new width keeps the height told before until it is laid out again. A new
// text does not.
TEST(RichTextLayoutSize, ANewWidthKeepsTheToldHeightUntilLaidOutAgainANewTextDoesNot)
{
    QString html;
    for (int i = 0; i < 400; ++i)
        html += QStringLiteral("<p>") + longText(2) + QStringLiteral("</p>");
    TwoLayouts t(html);
    QAbstractTextDocumentLayout *o = t.ours.documentLayout();
    const qreal before = o->documentSize().height();
    QList<qreal> told;
    QObject::connect(o, &QAbstractTextDocumentLayout::documentSizeChanged, [&told](const QSizeF &s) { told << s.height(); });

    for (QTextDocument *d : {&t.qt, &t.ours})
        d->setPageSize(QSizeF(PageWidth / 2, -1));
    ASSERT_FALSE(told.isEmpty());
    for (qreal h : told)
        EXPECT_GE(h, before);
    EXPECT_NEAR(o->documentSize().height(), t.qt.documentLayout()->documentSize().height(), 0.02);
    EXPECT_GT(o->documentSize().height(), before);

    told.clear();
    t.ours.setHtml(QStringLiteral("<p>short</p>"));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_LT(told.last(), 100);
}

// A view sets its width again on every resize, also when only its height
// changed; and while it handles its own events it asks for the size without
// having the whole page laid out at once.
TEST(RichTextLayoutSize, TheSameWidthAgainLaysNothingOutAndAViewEventGetsThePartLaidOut)
{
    QString html;
    for (int i = 0; i < 400; ++i)
        html += QStringLiteral("<p>") + longText(2) + QStringLiteral("</p>");
    TwoLayouts t(html);
    auto *o = static_cast<RichTextLayout *>(t.ours.documentLayout());
    const QSizeF whole = o->documentSize();
    const int items = o->laidOutItems();
    ASSERT_EQ(items, t.ours.blockCount());

    t.ours.setPageSize(QSizeF(PageWidth, -1));
    EXPECT_EQ(o->laidOutItems(), items);

    t.ours.setPageSize(QSizeF(PageWidth / 2, -1));
    {
        const RichTextLayout::ViewEvent asking(o);
        EXPECT_LT(o->laidOutItems(), items);
        // The height laid out before is kept until the new layout passes it.
        EXPECT_GE(o->documentSize().height(), whole.height());
        EXPECT_LT(o->laidOutItems(), items);
    }
    EXPECT_GT(o->documentSize().height(), whole.height());
    EXPECT_EQ(o->laidOutItems(), items);
}

// A word without a break opportunity, as in a pasted base64 picture: the
// same letters for the same length.
QString wordWithoutBreaks(int chars)
{
    QString s(chars, Qt::Uninitialized);
    quint32 x = 7;
    for (int i = 0; i < chars; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = QChar(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[(x >> 16) % 62]);
    }
    return s;
}

// Two documents laid out at one width in one wrap mode, by Qt and by ours.
struct LongWordLayouts
{
    QTextDocument qt, ours;
    RichTextLayout *layout = nullptr;

    LongWordLayouts(const QString &html, QTextOption::WrapMode mode, qreal width)
    {
        layout = new RichTextLayout(&ours);
        ours.setDocumentLayout(layout);
        for (QTextDocument *d : {&qt, &ours}) {
            QTextOption option = d->defaultTextOption();
            option.setWrapMode(mode);
            d->setDefaultTextOption(option);
            d->setHtml(html);
            d->setPageSize(QSizeF(width, -1));
            d->documentLayout()->documentSize();
        }
    }
};

// The lines of a paragraph without spaces break where Qt's layout breaks
// them, alone, between words and beside short words, at narrow and wide
// pages and in each wrap mode.
TEST(RichTextLayoutLongWord, BreaksWhereQtBreaks)
{
    const QString word = wordWithoutBreaks(6000);
    const struct
    {
        const char *name;
        QString html;
    } pages[] = {
        {"alone", QStringLiteral("<p>") + word + QStringLiteral("</p>")},
        {"between words", QStringLiteral("<p>") + longText(3) + word + QStringLiteral(" ") + longText(3) + QStringLiteral("</p>")},
        {"two words in a row", QStringLiteral("<p>a ") + word + QStringLiteral(" ") + word.left(700) + QStringLiteral(" b</p>")},
        {"bold in its middle", QStringLiteral("<p style=\"text-indent:25px\">") + word.left(3000) + QStringLiteral("<b>")
                                   + word.mid(3000, 400) + QStringLiteral("</b>") + word.mid(3400) + QStringLiteral("</p>")},
        {"beside a narrow word", QStringLiteral("<p>") + longText(60) + QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii</p>")},
    };
    for (const auto &page : pages)
        for (const QTextOption::WrapMode mode :
             {QTextOption::WrapAtWordBoundaryOrAnywhere, QTextOption::WordWrap, QTextOption::WrapAnywhere})
            for (const qreal width : {9.0, 61.0, 420.0, 1900.0}) {
                const QString what = QStringLiteral("%1, mode %2, width %3").arg(QLatin1String(page.name)).arg(int(mode)).arg(width);
                LongWordLayouts t(page.html, mode, width);
                ASSERT_EQ(t.qt.blockCount(), t.ours.blockCount()) << qPrintable(what);
                for (QTextBlock a = t.qt.begin(), b = t.ours.begin(); a.isValid(); a = a.next(), b = b.next()) {
                    const QTextLayout *la = a.layout(), *lb = b.layout();
                    ASSERT_EQ(la->lineCount(), lb->lineCount()) << qPrintable(what);
                    for (int i = 0; i < la->lineCount(); ++i) {
                        ASSERT_EQ(la->lineAt(i).textStart(), lb->lineAt(i).textStart()) << qPrintable(what) << " line " << i;
                        EXPECT_TRUE(layoutcomparison::near(la->lineAt(i).rect(), lb->lineAt(i).rect()))
                            << qPrintable(what) << " line " << i << ": " << qPrintable(layoutcomparison::show(la->lineAt(i).rect()))
                            << " against " << qPrintable(layoutcomparison::show(lb->lineAt(i).rect()));
                        EXPECT_NEAR(la->lineAt(i).naturalTextWidth(), lb->lineAt(i).naturalTextWidth(), 0.02) << qPrintable(what);
                    }
                }
                const QSizeF qs = t.qt.documentLayout()->documentSize(), os = t.ours.documentLayout()->documentSize();
                EXPECT_NEAR(qs.width(), os.width(), 0.02) << qPrintable(what);
                EXPECT_NEAR(qs.height(), os.height(), 0.02) << qPrintable(what);
            }
}

// Breaking a word longer than a line looks at each of its characters a
// bounded number of times: twice the word, about twice the looking.
TEST(RichTextLayoutLongWord, LooksAtAWordInProportionToItsLength)
{
    qint64 examined[2] = {};
    const int lengths[2] = {20000, 40000};
    for (int k = 0; k < 2; ++k) {
        LongWordLayouts t(QStringLiteral("<p>") + wordWithoutBreaks(lengths[k]) + QStringLiteral("</p>"),
                          QTextOption::WrapAtWordBoundaryOrAnywhere, 420);
        ASSERT_GT(t.ours.begin().layout()->lineCount(), 100);
        examined[k] = t.layout->examinedCharacters();
        EXPECT_LT(examined[k], 4 * lengths[k]) << lengths[k] << " characters";
    }
    EXPECT_GE(examined[0], lengths[0]);
    EXPECT_LT(examined[1], 3 * examined[0]);
}

// Opening a page under a progress bar: told to stop, the layout stops
// within a few dozen lines, also inside one long paragraph; what follows is
// laid out at no width until the document gets another text.
TEST(RichTextLayoutInterruption, StopsInsideALongParagraphAndStaysStopped)
{
    QTextDocument doc;
    auto *layout = new RichTextLayout(&doc);
    doc.setDocumentLayout(layout);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setHtml(QStringLiteral("<p>") + wordWithoutBreaks(60000) + QStringLiteral("</p><p>after</p>"));
    constexpr int StopFrom = 5000;
    int asked = 0;
    layout->setInterruption([&asked](int position) {
        ++asked;
        return position < StopFrom;
    });
    doc.setPageSize(QSizeF(PageWidth, -1));
    doc.documentLayout()->documentSize();
    layout->setInterruption({});
    EXPECT_GT(asked, 1);
    ASSERT_GE(layout->stoppedAt(), StopFrom);
    const QTextLayout *first = doc.begin().layout();
    const int perLine = first->lineAt(0).textLength();
    EXPECT_LT(layout->stoppedAt(), StopFrom + 100 * perLine);
    EXPECT_LT(layout->examinedCharacters(), 3 * qint64(layout->stoppedAt()));
    const QTextLine last = first->lineAt(first->lineCount() - 1);
    EXPECT_EQ(last.textStart() + last.textLength(), layout->stoppedAt());
    EXPECT_EQ(doc.lastBlock().layout()->lineCount(), 0);

    // Another width lays out as far as before, no further.
    const int stop = layout->stoppedAt();
    doc.setPageSize(QSizeF(PageWidth / 2, -1));
    doc.documentLayout()->documentSize();
    const QTextLine narrow = first->lineAt(first->lineCount() - 1);
    EXPECT_GE(narrow.textStart() + narrow.textLength(), stop);
    EXPECT_LT(narrow.textStart(), stop);
    EXPECT_EQ(doc.lastBlock().layout()->lineCount(), 0);

    // Typing changes the text: laid out to its end again.
    QTextCursor(&doc).insertText(QStringLiteral("x"));
    doc.documentLayout()->documentSize();
    EXPECT_EQ(layout->stoppedAt(), -1);
    EXPECT_EQ(doc.lastBlock().layout()->lineCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LayoutLikeQt,
    ::testing::Values(
        PageCase{"paragraphs", QStringLiteral("<h1>Title</h1><p>") + longText(3) + QStringLiteral("</p><p style=\"margin-top:20px; margin-bottom:3px\">")
                                   + longText(2) + QStringLiteral("</p><h3>Small</h3><p>end</p>")},
        PageCase{"lists", QStringLiteral("<p>before</p><ul><li>one</li><li>two ") + longText(2)
                              + QStringLiteral("<ol><li>a</li><li>b</li></ol></li></ul><ol type=\"i\"><li>x</li></ol><p>after</p>")},
        PageCase{"tables", QStringLiteral("<p>") + longText(1)
                               + QStringLiteral("</p><table border=\"1\" cellpadding=\"4\" cellspacing=\"2\"><tr><td>a</td><td colspan=\"2\">")
                               + longText(2) + QStringLiteral("</td></tr><tr><td>b</td><td>c<table border=\"1\"><tr><td>in</td></tr></table></td><td>d</td></tr></table>"
                                              "<p>between</p><table align=\"center\" width=\"50%\" border=\"0\"><tr><td>centre</td></tr></table><p>end</p>")},
        PageCase{"paragraphs beside tables", QStringLiteral("<p>top</p><p></p><table border=\"1\"><tr><td>one</td></tr></table><p></p>"
                                                            "<table border=\"1\"><tr><td>two</td></tr></table><p><br />after a break</p>"
                                                            "<table><tr><td>three</td></tr></table>")},
        PageCase{"looks", QStringLiteral("<p align=\"right\">right</p><p align=\"center\">") + longText(2)
                              + QStringLiteral("</p><pre>pre  formatted\n  text that is long and does not wrap at all, not even here</pre><hr />"
                                               "<p style=\"text-indent:30px; line-height:150%\">") + longText(2)
                              + QStringLiteral("</p><p style=\"background-color:#ffee00\">yellow</p><p>Averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongword here</p>")},
        PageCase{"empty", QString()}),
    [](const ::testing::TestParamInfo<PageCase> &info) {
        QString n = QString::fromLatin1(info.param.name);
        n.replace(QLatin1Char(' '), QLatin1Char('_'));
        return n.toStdString();
    });

} // namespace
