// Cell tools of the rich-text editor: the vertical-alignment buttons follow
// the caret and align the selected cells; the background button colours the
// selected cells while in a table, the page colour meaning "none".
#include <QTextTable>
#include <QToolButton>

#include "tests/richtext/rich_test_documents.h"
#include "tests/richtext/rich_tool_fixture.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/tables/table_cell_tools.h"

using namespace zorvo;

using namespace richtest;

namespace {

// Each test builds its window with withTable, acts through the tools, then reads the cells back
// with tableOf, so the checks look at document items as well as button state.
struct CellTools : RichToolWindow
{
    void SetUp() override
    {
        RichToolWindow::SetUp();
        TableCellTools::install();
    }
    // A 2 x 2 table between two paragraphs; the caret in cell (row, column).
    RichTextEditorWindow *withTable(int row, int column)
    {
        RichTextEditorWindow *w = open(path("t.rvf"));
        w->document().setItems({para("before"),
                                table(2, 2, {cell(0, 0, {para("k")}), cell(0, 1, {para("m")}),
                                             cell(1, 0, {para("n")}), cell(1, 1, {para("w")})}),
                                para("after")});
        // The letters stand in row-major order, so row 1, column 0 gives index 2, "n". None of
        // them occurs in "before" or "after", so the search can only stop inside the wanted cell.
        QTextCursor c = w->document().textDocument()->find(QString("kmnw").mid(row * 2 + column, 1));
        // find() returns the match selected; dropping the selection leaves a plain caret just
        // behind the letter, still in its cell.
        c.clearSelection();
        w->documentView->setTextCursor(c);
        return w;
    }
    const RichTable &tableOf(RichTextEditorWindow *w)
    {
        // Static storage keeps the returned reference valid after the call. The next call
        // overwrites it, so use the result at once. Index 1 is the table between the two
        // paragraphs.
        static RichItemList keep;
        keep = w->document().items();
        return *keep[1].table;
    }
};

} // namespace

TEST_F(CellTools, AlignmentButtonsWorkOnlyInATableAndFollowTheCell)
{
    RichTextEditorWindow *w = withTable(1, 0);
    TableCellTools *tools = TableCellTools::of(w);
    ASSERT_TRUE(tools);
    EXPECT_TRUE(tools->alignButtons[0]->isEnabled());
    EXPECT_TRUE(tools->alignButtons[0]->isChecked());
    // The argument is one higher than the button index: 2 means middle and checks alignButtons[1].
    // Cell (0, 0) must stay at the top, since only the caret's cell is aligned.
    tools->alignCells(2);
    EXPECT_EQ(tableOf(w).cellAt(1, 0)->vAlign, RichCellAlign::Middle);
    EXPECT_EQ(tableOf(w).cellAt(0, 0)->vAlign, RichCellAlign::Top);
    EXPECT_TRUE(tools->alignButtons[1]->isChecked());
    tools->alignCells(7); // anything else is bottom
    EXPECT_EQ(tableOf(w).cellAt(1, 0)->vAlign, RichCellAlign::Bottom);
    EXPECT_TRUE(tools->alignButtons[2]->isChecked());

    QTextCursor out = w->document().textDocument()->find("after");
    w->documentView->setTextCursor(out);
    for (QToolButton *b : tools->alignButtons)
        EXPECT_FALSE(b->isEnabled());
}

TEST_F(CellTools, TheBackgroundButtonColoursTheSelectedCellsInATable)
{
    RichTextEditorWindow *w = withTable(0, 0);
    // Select the first row.
    QTextCursor c = w->documentView->textCursor();
    // The anchor stays behind "k" while the position moves behind "m", so the selection spans both
    // cells of row 0 and leaves row 1 out.
    c.setPosition(w->document().textDocument()->find("m").selectionEnd(), QTextCursor::KeepAnchor);
    w->documentView->setTextCursor(c);
    QString caption;
    FormatToolPanels::colorChooser() = [&](int, int, BgrColor &color, BgrColor, const QString &cap) {
        caption = cap;
        color = clLime;
        return true;
    };
    FormatToolPanels::of(w)->chooseBackgroundColor();
    EXPECT_EQ(caption, "transparent");
    EXPECT_EQ(tableOf(w).cellAt(0, 0)->color, clLime);
    EXPECT_EQ(tableOf(w).cellAt(0, 1)->color, clLime);
    EXPECT_EQ(tableOf(w).cellAt(1, 0)->color, clNone);
    // The page colour stores "none".
    StyleSet withPage = w->document().styleSet();
    // The cells are still lime and selected here, so ending at clNone proves that picking white,
    // now the page colour, replaced the stored colour.
    withPage.backgroundColor = clWhite;
    w->document().setStyleSet(withPage);
    FormatToolPanels::colorChooser() = [&](int, int, BgrColor &color, BgrColor autoColor, const QString &) {
        EXPECT_EQ(autoColor, clWhite);
        color = clWhite;
        return true;
    };
    FormatToolPanels::of(w)->chooseBackgroundColor();
    EXPECT_EQ(tableOf(w).cellAt(0, 0)->color, clNone);
    EXPECT_EQ(tableOf(w).cellAt(0, 1)->color, clNone);
}
