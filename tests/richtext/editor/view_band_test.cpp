// The part of a laid-out document that a band of heights shows: the
// paragraphs, page-break lines and cell grid found by searching the layout
// must be those a walk over every paragraph finds there, for bands all down a
// document with plain and borderless tables, spanned and middle-aligned
// cells, a nested table and page breaks; and the editor's view still draws
// the grid and the page-break line of a part scrolled far down.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/editor/view_band.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

namespace {

QString bandWords(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringLiteral("word%1 ").arg(i % 7);
    return s.trimmed();
}

void fillBandTable(QTextTable *table, int seed)
{
    for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() == r && cell.column() == c)
                cell.firstCursorPosition().insertText(bandWords(1 + (r * 5 + c * 3 + seed) % 11));
        }
}

// Paragraphs of several lengths, page breaks, tables with and without a
// border (spans, a middle-aligned tall cell, a table inside a cell) and a
// long table, laid out at a fixed width.
void buildBandDocument(QTextDocument *doc, int sections)
{
    QTextCursor c(doc);
    for (int s = 0; s < sections; ++s) {
        for (int p = 0; p < 3; ++p) {
            QTextBlockFormat f;
            if (p == 1 && s % 3 == 2)
                f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            c.insertBlock(f);
            c.insertText(bandWords(3 + (s * 7 + p * 13) % 40));
        }
        QTextTableFormat tf;
        tf.setBorder(s % 2 ? 1 : 0);
        const int rows = s % 5 == 4 ? 30 : 3 + s % 3;
        QTextTable *table = c.insertTable(rows, 3, tf);
        fillBandTable(table, s);
        if (s % 4 == 1) {
            table->mergeCells(0, 1, 2, 1);
            table->mergeCells(rows - 1, 0, 1, 2);
        }
        if (s % 4 == 3) {
            QTextTableCellFormat middle;
            middle.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            table->cellAt(1, 0).setFormat(middle);
            table->cellAt(1, 2).lastCursorPosition().insertText(bandWords(60));
        }
        if (s % 6 == 5) {
            QTextCursor in = table->cellAt(1, 1).lastCursorPosition();
            in.insertBlock();
            QTextTableFormat inner;
            inner.setBorder(0);
            fillBandTable(in.insertTable(2, 2, inner), s + 1);
        }
        c.movePosition(QTextCursor::End);
    }
    doc->setTextWidth(520);
    doc->documentLayout()->documentSize();
}

bool meetsBand(const QRectF &r, qreal top, qreal bottom)
{
    return r.bottom() >= top && r.top() <= bottom;
}

// What a walk over every paragraph of the document finds in the band.
struct EveryItem
{
    QList<int> blocks;
    QList<qreal> pageBreaks;
    QList<QRectF> cellGrid;
};

EveryItem everyItemInBand(QTextDocument *doc, qreal top, qreal bottom)
{
    EveryItem out;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF r = layout->blockBoundingRect(b);
        if (meetsBand(r, top, bottom)) {
            out.blocks << b.blockNumber();
            if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                out.pageBreaks << r.top();
        }
        QTextCursor c(b);
        QTextTable *table = c.currentTable();
        if (!table || table->format().border() > 0)
            continue;
        const QTextTableCell cell = table->cellAt(c);
        if (!cell.isValid() || cell.firstCursorPosition().block() != b)
            continue;
        QRectF united;
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it)
            if (it.currentBlock().isValid())
                united = united.united(layout->blockBoundingRect(it.currentBlock()));
        if (!united.isNull() && meetsBand(united, top, bottom))
            out.cellGrid << united;
    }
    return out;
}

template <typename T>
QList<T> sortedBand(QList<T> v)
{
    std::sort(v.begin(), v.end(), [](const T &a, const T &b) {
        if constexpr (std::is_same_v<T, QRectF>)
            return std::make_pair(a.top(), a.left()) < std::make_pair(b.top(), b.left());
        else
            return a < b;
    });
    return v;
}

TEST(ViewBand, FindsWhatAWalkOverEveryParagraphFindsInEveryBand)
{
    QTextDocument doc;
    buildBandDocument(&doc, 24);
    const qreal height = doc.documentLayout()->documentSize().height();
    ASSERT_GT(height, 3000);
    struct BandHeight
    {
        qreal height;
        qreal step;
    };
    for (const BandHeight band : {BandHeight{1, 31}, BandHeight{90, 53}, BandHeight{450, 131}}) {
        for (qreal top = -60; top < height + 60; top += band.step) {
            const qreal bottom = top + band.height;
            SCOPED_TRACE(QStringLiteral("band %1..%2").arg(top).arg(bottom).toStdString());
            const EveryItem every = everyItemInBand(&doc, top, bottom);

            QList<int> blocks;
            for (const QTextBlock &b : blocksInBand(&doc, top, bottom))
                blocks << b.blockNumber();
            EXPECT_EQ(sortedBand(blocks), every.blocks);

            const ViewDecorations found = decorationsInBand(&doc, top, bottom, true);
            EXPECT_EQ(sortedBand(found.pageBreaks), every.pageBreaks);
            QList<QRectF> grid;
            for (const QRectF &r : found.cellGrid)
                if (meetsBand(r, top, bottom))
                    grid << r;
            EXPECT_EQ(sortedBand(grid), sortedBand(every.cellGrid));
            // Cells just outside the band may come along, not a table's worth.
            EXPECT_LE(found.cellGrid.size(), grid.size() + 6);

            EXPECT_TRUE(decorationsInBand(&doc, top, bottom, false).cellGrid.isEmpty());
        }
    }
}

TEST(ViewBand, AnEmptyDocumentAndAnUpsideDownBandHoldNothing)
{
    QTextDocument doc;
    doc.setTextWidth(300);
    EXPECT_EQ(blocksInBand(&doc, 0, 100).size(), 1);
    EXPECT_TRUE(decorationsInBand(&doc, 0, 100, true).cellGrid.isEmpty());
    buildBandDocument(&doc, 2);
    EXPECT_TRUE(blocksInBand(&doc, 200, 100).isEmpty());
    EXPECT_TRUE(blocksInBand(nullptr, 0, 100).isEmpty());
}

// The editor's view, scrolled far down a long document: the dotted grid of a
// borderless table and the dashed page-break line are drawn there.
struct ViewBandWindow : ::testing::Test
{
    QTemporaryDir dir;
    editortest::FakeMain main;
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        RichTextEditorWindow::hooks() = {};
    }
    void TearDown() override
    {
        ChildWindow::setMainWindow(nullptr);
        DialogService::resetTestHooks();
    }
};

// How many pixels of `color` lie on the horizontal or vertical segment.
int pixelsOn(const QImage &image, QPoint from, QPoint to, QColor color)
{
    int count = 0;
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    for (QPoint p = from;; p += step) {
        if (image.rect().contains(p) && image.pixelColor(p) == color)
            ++count;
        if (p == to)
            break;
    }
    return count;
}

TEST_F(ViewBandWindow, GridAndPageBreakLinesAreDrawnForAPartScrolledFarDown)
{
    RichTextEditorWindow w(dir.filePath("settings.ini"));
    w.resize(900, 700);
    w.show();
    QTextDocument *doc = w.document().textDocument();
    buildBandDocument(doc, 60);
    w.documentView->setCellGridShown(true);
    QApplication::processEvents();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    layout->documentSize();

    // A borderless table and a page break in the last third of the document.
    QTextTable *table = nullptr;
    QTextBlock pageBreak;
    const QList<QTextFrame *> frames = doc->rootFrame()->childFrames();
    for (qsizetype i = frames.size() * 2 / 3; i < frames.size() && !table; ++i) {
        auto *t = qobject_cast<QTextTable *>(frames[i]);
        if (t && t->format().border() == 0 && t->rows() < 10)
            table = t;
    }
    for (QTextBlock b = doc->findBlock(table->firstPosition()); b.isValid() && !pageBreak.isValid(); b = b.next())
        if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore && !QTextCursor(b).currentTable())
            pageBreak = b;
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(pageBreak.isValid());

    // The first cell: the dotted grey line runs along its left edge.
    QRectF cell;
    const QTextTableCell first = table->cellAt(0, 0);
    for (QTextFrame::iterator it = first.begin(); !it.atEnd(); ++it)
        if (it.currentBlock().isValid())
            cell = cell.united(layout->blockBoundingRect(it.currentBlock()));
    QScrollBar *bar = w.documentView->verticalScrollBar();
    bar->setValue(int(cell.top()) - 40);
    ASSERT_GT(bar->value(), 3000);
    QApplication::processEvents();
    QImage shot = w.documentView->viewport()->grab().toImage();
    const QRect edge = cell.translated(-w.documentView->horizontalScrollBar()->value(), -bar->value()).toAlignedRect();
    int grey = 0;
    for (int x = edge.left() - 2; x <= edge.left(); ++x)
        grey += pixelsOn(shot, QPoint(x, edge.top() + 1), QPoint(x, edge.bottom() - 1), QColor(Qt::gray));
    EXPECT_GT(grey, 2);

    // The page break: the dashed dark grey line across the view.
    const QRectF breakRect = layout->blockBoundingRect(pageBreak);
    bar->setValue(int(breakRect.top()) - 40);
    QApplication::processEvents();
    shot = w.documentView->viewport()->grab().toImage();
    const int y = int(breakRect.top()) - bar->value();
    EXPECT_GT(pixelsOn(shot, QPoint(0, y), QPoint(shot.width() / 2, y), QColor(Qt::darkGray)), 20);
    w.setModified(false);
}

} // namespace
