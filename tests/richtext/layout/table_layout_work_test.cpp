// What laying out a long table costs: the layout hands each top-level table
// to Qt's layout as a whole, so every time it does costs what the table
// holds. A page of many one-cell rows must cost that a fixed number of times
// (once when shown, once per new width, once per edit), however many rows it
// has; an edit or a reading that laid the table out again per row would make
// opening such a page grow with the square of its rows.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "richtext/html/html_importer.h"
#include "richtext/layout/rich_text_layout.h"
#include "richtext/model/rich_document.h"

using namespace zorvo;

namespace {

struct Work {
    int tables = 0;        // top-level tables in the document
    int rows = 0;          // rows of the first
    int whenShown = 0;     // table layouts until the page is laid out
    int atNewWidth = 0;    // then at a new page width
    int afterTyping = 0;   // then after a letter typed in the last cell
};

Work openPageOfRows(int rows)
{
    QString html = QStringLiteral("<html><body><table>");
    for (int r = 0; r < rows; ++r)
        html += QStringLiteral("<tr><td>x</td></tr>");
    html += QStringLiteral("</table></body></html>");
    const HtmlImporter::Result page = HtmlImporter().read(html, StyleSet());

    RichDocument doc;
    QTextDocument *text = doc.textDocument();
    // The page has its width before it is read, as in a window.
    text->setPageSize(QSizeF(500, -1));
    doc.setItems(page.items);
    auto *layout = qobject_cast<RichTextLayout *>(text->documentLayout());
    if (!layout)
        return {};
    Work work;
    for (QTextFrame *frame : text->rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            if (++work.tables == 1)
                work.rows = table->rows();
        }
    layout->documentSize();
    work.whenShown = layout->tableLayouts();
    text->setPageSize(QSizeF(480, -1));
    layout->documentSize();
    work.atNewWidth = layout->tableLayouts() - work.whenShown;
    QTextCursor cursor(text);
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousCharacter);
    cursor.insertText(QStringLiteral("y"));
    layout->documentSize();
    work.afterTyping = layout->tableLayouts() - work.whenShown - work.atNewWidth;
    return work;
}

} // namespace

TEST(TableLayoutWork, APageOfManyOneCellRowsLaysItsTableOutAFixedNumberOfTimes)
{
    for (int rows : {300, 1200}) {
        SCOPED_TRACE(rows);
        const Work work = openPageOfRows(rows);
        EXPECT_EQ(work.tables, 1);
        EXPECT_EQ(work.rows, rows);
        EXPECT_EQ(work.whenShown, 1);
        EXPECT_EQ(work.atNewWidth, 1);
        EXPECT_EQ(work.afterTyping, 1);
    }
}

TEST(TableLayoutWork, AKeyTypedAfterALongTableDrawsFromItsParagraphDown)
{
    // The table before the paragraph is laid out again at its place, as it
    // was: drawing it anew would cost what its rows on the screen hold.
    QString html = QStringLiteral("<html><body><table>");
    for (int r = 0; r < 300; ++r)
        html += QStringLiteral("<tr><td>x</td><td>y</td></tr>");
    html += QStringLiteral("</table><p>after</p></body></html>");
    RichDocument doc;
    QTextDocument *text = doc.textDocument();
    text->setPageSize(QSizeF(500, -1));
    doc.setItems(HtmlImporter().read(html, StyleSet()).items);
    auto *layout = qobject_cast<RichTextLayout *>(text->documentLayout());
    ASSERT_NE(layout, nullptr);
    layout->documentSize();
    QTextFrame *table = text->rootFrame()->childFrames().value(0);
    ASSERT_NE(qobject_cast<QTextTable *>(table), nullptr);
    const qreal tableBottom = layout->frameBoundingRect(table).bottom();

    QList<QRectF> drawnAnew;
    QObject::connect(layout, &QAbstractTextDocumentLayout::update, [&drawnAnew](const QRectF &r) { drawnAnew << r; });
    QTextCursor cursor(text);
    cursor.movePosition(QTextCursor::End);
    for (const QChar ch : QStringLiteral("typed")) {
        cursor.insertText(QString(ch));
        layout->documentSize();
    }
    ASSERT_EQ(drawnAnew.size(), 5);
    for (const QRectF &r : drawnAnew)
        EXPECT_GT(r.top(), tableBottom - 10); // the paragraph, not the rows above it
}
