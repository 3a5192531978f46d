// A page that nobody touches costs nothing, whatever stands where the caret
// blinks. Each blink paints the caret's few pixels again, and Qt draws every
// piece of the line under them for it: a line of thousands of empty links
// (each a zero-width character with a link of its own) kept a core busy for
// as long as the page was open. So did the caret after a long table: it
// stands in the table's lower right corner, and Qt drew every row of the
// table for a clip that started below its last row's top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "richtext/editor/rich_text_view.h"
#include "richtext/html/html_importer.h"
#include "richtext/layout/rich_text_layout.h"
#include "richtext/layout/table_copy.h"
#include "richtext/model/rich_document.h"

using namespace zorvo;

namespace {

QString emptyLinks(int count)
{
    QString html = QStringLiteral("<html><body><p>");
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<a href=\"#x%1\"></a>").arg(i);
    return html + QStringLiteral("</p></body></html>");
}

// A spreadsheet's export: an empty paragraph, then a table of rows of six cells.
QString sheet(int rows)
{
    QString html = QStringLiteral("<html><body><p></p><table cellspacing=\"0\" cellpadding=\"3\"><caption>sheet</caption>");
    for (int r = 0; r < rows; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < 6; ++c)
            html += QStringLiteral("<td valign=\"bottom\" align=\"right\">%1</td>").arg(r * 6 + c);
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table></body></html>");
}

int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

struct ShownPage
{
    RichDocument doc;
    std::unique_ptr<RichTextView> view;
    RichTextLayout *layout = nullptr;

    explicit ShownPage(const QString &html)
    {
        doc.setItems(HtmlImporter().read(html, StyleSet()).items);
        view = std::make_unique<RichTextView>(&doc);
        view->resize(600, 400);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        layout = qobject_cast<RichTextLayout *>(doc.textDocument()->documentLayout());
        doc.textDocument()->documentLayout()->documentSize();
        QApplication::processEvents();
    }
    void caretAt(QTextCursor::MoveOperation where)
    {
        view->moveCursor(where);
        view->ensureCursorVisible();
        QApplication::processEvents();
    }
    // The pixels of the view's place on the screen as the window shows them.
    QImage onScreen(const QRect &place) const
    {
        const QPoint at = view->viewport()->mapTo(view->window(), place.topLeft());
        return view->screen()->grabWindow(view->window()->winId(), at.x(), at.y(), place.width(), place.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The pixels a blink of the caret paints again.
    QRect blinkRect() const { return view->cursorRect().adjusted(-4, 0, 4, 0) & view->viewport()->rect(); }
};

} // namespace

TEST(CaretBlinkWork, ABlinkingCaretDrawsWhatItStandsInOnceWhileNothingChanges)
{
    const struct
    {
        const char *name;
        QString html;
        QTextCursor::MoveOperation caret;
    } pages[] = {{"in a paragraph of 3,000 empty links", emptyLinks(3000), QTextCursor::Start},
                 {"after a table of 600 rows", sheet(600), QTextCursor::End}};
    // The repaints below stand for the blinks; a real blink between the two
    // pictures of the screen would show or hide the caret in one of them.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restoreFlashTime = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    for (const auto &page : pages) {
        SCOPED_TRACE(page.name);
        ShownPage shown(page.html);
        ASSERT_NE(shown.layout, nullptr);
        shown.caretAt(page.caret);
        const QRect blink = shown.blinkRect();
        ASSERT_TRUE(shown.view->viewport()->rect().contains(blink));

        const QImage shownBefore = shown.onScreen(blink);
        const int before = shown.layout->itemDraws();
        for (int i = 0; i < 20; ++i)
            shown.view->viewport()->repaint(blink);
        EXPECT_LE(shown.layout->itemDraws() - before, 6);
        // What is on the screen is what was drawn there before.
        EXPECT_LE(largestDifference(shown.onScreen(blink), shownBefore), 2);

        // After a change of the text the place is drawn anew.
        QTextCursor c(shown.doc.textDocument());
        c.insertText(QStringLiteral("x"));
        shown.layout->documentSize();
        const int afterTyping = shown.layout->itemDraws();
        shown.view->viewport()->repaint(blink);
        EXPECT_GT(shown.layout->itemDraws(), afterTyping);
    }
}

TEST(CaretBlinkWork, ALineOfZeroWidthPiecesHoldsABoundedPartOfThem)
{
    // Qt finds the blinking caret's place by walking every piece of its
    // line, twice a second: a paragraph of empty links (each a zero-width
    // character of a link of its own) fits one line of any width, and a
    // million of them kept a core busy.
    constexpr int Pieces = 100000;
    QTextDocument doc;
    auto *layout = new RichTextLayout(&doc);
    doc.setDocumentLayout(layout);
    QTextCursor cursor(&doc);
    QTextCharFormat link;
    link.setAnchor(true);
    for (int i = 0; i < 200; ++i) {
        link.setAnchorHref(QStringLiteral("#x%1").arg(i));
        cursor.insertText(QString(Pieces / 200, QChar(0x200B)), link);
    }
    cursor.insertText(QStringLiteral(" end"), QTextCharFormat());
    doc.setPageSize(QSizeF(500, -1));
    layout->documentSize();

    const QTextBlock block = doc.firstBlock();
    const QTextLayout *lines = block.layout();
    ASSERT_GT(lines->lineCount(), 0);
    int next = 0;
    for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        EXPECT_EQ(line.textStart(), next);
        EXPECT_LE(line.textLength(), Pieces / 4) << "line " << i;
        next = line.textStart() + line.textLength();
    }
    // Every character is laid out, the word after them last.
    EXPECT_EQ(next, block.length() - 1);
    const QTextLine last = lines->lineForTextPosition(block.length() - 2);
    EXPECT_EQ(last.lineNumber(), lines->lineCount() - 1);
}

TEST(CaretBlinkWork, AClipAtALongTablesCornerReachesItsLastRowsForQt)
{
    // Qt's layout finds the rows a clip reaches by the clip's top; one that
    // starts below the top of the last row reads to it as one above the
    // first, and every row is drawn.
    for (int rows : {2, 600}) {
        SCOPED_TRACE(rows);
        QTextDocument doc;
        doc.setPageSize(QSizeF(500, -1));
        QTextCursor cursor(&doc);
        QTextTable *table = cursor.insertTable(rows, 3);
        for (int r = 0; r < rows; ++r)
            table->cellAt(r, 0).firstCursorPosition().insertText(QString::number(r));
        TableCopy copy(&doc, table, doc.documentLayout());
        const QRectF box(copy.origin(), copy.size());
        // The caret's place in the lower right corner, inside the table's box.
        const QRectF corner(box.right() - 6, box.bottom() - 4, 6, 4);
        const QRectF lastRow = copy.blockRect(table->cellAt(rows - 1, 0).firstCursorPosition().block());
        ASSERT_GT(corner.top() - copy.origin().y(), lastRow.top());
        const QRectF handed = copy.clipForLayout(corner.translated(-copy.origin()));
        EXPECT_LE(handed.top(), lastRow.top() - 1);
        EXPECT_GE(handed.bottom(), corner.translated(-copy.origin()).bottom());
    }
}
