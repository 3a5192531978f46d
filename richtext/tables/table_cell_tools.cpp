/*
 * Changes the vertical alignment and colour of table cells and ties both to an editor window's
 * controls. The functions in TableCells work on a cursor alone: selectedRange finds the block of
 * cells and forSelectedCells rewrites the format of each one in it. TableCellTools puts three
 * buttons into the window's bottom panel, passes clicks to those functions and marks the window
 * modified after a change. followCaret brings the buttons back in line with the caret's cell after
 * each click and caret move.
 */
#include "richtext/tables/table_cell_tools.h"

#include <QHBoxLayout>
#include <QTextTable>
#include <QToolButton>

#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/format/format_tool_panels.h"
#include "richtext/model/rich_document.h"

namespace zorvo {

namespace TableCells {

namespace {

using CellProperty = RichDocument::Property;

// Calls `change` on a copy of each selected cell's format and writes the copy back, so properties
// that `change` leaves alone survive. Returns false, with nothing changed, outside a table.
template<typename F>
bool forSelectedCells(const QTextCursor &cursor, F &&change)
{
    QTextTable *table = cursor.currentTable();
    int r0, nr, c0, nc;
    if (!table || !selectedRange(cursor, r0, nr, c0, nc))
        return false;
    QTextCursor edit(cursor.document());
    // The edit block makes the whole selection a single undo step.
    edit.beginEditBlock();
    for (int r = r0; r < r0 + nr; ++r)
        for (int c = c0; c < c0 + nc; ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            // A merged cell is changed once, at its own corner.
            if (!cell.isValid() || cell.row() != r || cell.column() != c)
                continue;
            QTextTableCellFormat f = cell.format().toTableCellFormat();
            change(f);
            cell.setFormat(f);
        }
    edit.endEditBlock();
    return true;
}

} // namespace

bool selectedRange(const QTextCursor &cursor, int &firstRow, int &rows, int &firstColumn, int &columns)
{
    QTextTable *table = cursor.currentTable();
    if (!table)
        return false;
    if (cursor.hasComplexSelection()) {
        // Qt sets the counts to -1 when the selection does not cover table cells, hence the test
        // for positive numbers.
        cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
        return rows > 0 && columns > 0;
    }
    // Without a cell selection the cell at the cursor position counts as a block of one by one.
    const QTextTableCell cell = table->cellAt(cursor);
    if (!cell.isValid())
        return false;
    firstRow = cell.row();
    firstColumn = cell.column();
    rows = 1;
    columns = 1;
    return true;
}

// The alignment is stored twice: as the document's own property, which caretAlignment reads back,
// and as Qt's alignment, which the layout uses. Any value but Middle and Bottom shows as top.
bool setVerticalAlignment(RichDocument &, const QTextCursor &cursor, int align)
{
    return forSelectedCells(cursor, [align](QTextTableCellFormat &f) {
        f.setProperty(CellProperty::CellVAlignProperty, align);
        f.setVerticalAlignment(align == RichCellAlign::Middle   ? QTextCharFormat::AlignMiddle
                               : align == RichCellAlign::Bottom ? QTextCharFormat::AlignBottom
                                                                : QTextCharFormat::AlignTop);
    });
}

bool setColor(RichDocument &, const QTextCursor &cursor, BgrColor color)
{
    return forSelectedCells(cursor, [color](QTextTableCellFormat &f) {
        // clNone removes the colour property. In both branches the brush is left alone while the
        // cell has a CellBackgroundProperty; only the stored colour changes then.
        if (color == clNone) {
            f.clearProperty(CellProperty::CellColorProperty);
            if (!f.hasProperty(CellProperty::CellBackgroundProperty))
                f.clearBackground();
        } else {
            f.setProperty(CellProperty::CellColorProperty, int(color));
            if (!f.hasProperty(CellProperty::CellBackgroundProperty))
                f.setBackground(bgrToQColor(color));
        }
    });
}

BgrColor topLeftColor(const QTextCursor &cursor)
{
    QTextTable *table = cursor.currentTable();
    int r0, nr, c0, nc;
    if (!table || !selectedRange(cursor, r0, nr, c0, nc))
        return clNone;
    const QTextTableCellFormat f = table->cellAt(r0, c0).format().toTableCellFormat();
    return f.hasProperty(CellProperty::CellColorProperty) ? BgrColor(f.intProperty(CellProperty::CellColorProperty)) : clNone;
}

int caretAlignment(const QTextCursor &cursor)
{
    QTextTable *table = cursor.currentTable();
    if (!table)
        return -1;
    const QTextTableCell cell = table->cellAt(cursor);
    // A cell without the property reads as 0, which followCaret shows as top unless it equals
    // Middle or Bottom.
    return cell.isValid() ? cell.format().intProperty(CellProperty::CellVAlignProperty) : -1;
}

} // namespace TableCells

// Call once, before the first window is created: windows made earlier get no tools, and a second
// call would add a second set to each window.
void TableCellTools::install()
{
    // The new object is owned by its window, which deletes it; of() finds it again among the
    // window's children.
    RichTextEditorWindow::hooks().onCreated.push_back([](RichTextEditorWindow *w) { new TableCellTools(w); });
    FormatToolPanels::cellColorHandler() = [](RichTextEditorWindow *w) {
        if (TableCellTools *t = of(w))
            t->colorSelectedCells();
    };
}

TableCellTools *TableCellTools::of(RichTextEditorWindow *window)
{
    return window ? window->findChild<TableCellTools *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TableCellTools::TableCellTools(RichTextEditorWindow *window)
    : QObject(window), m_window(window)
{
    const char *names[] = {"sb_Valign_top", "sb_Valign_middle", "sb_Valign_bottom"};
    const char *captions[] = {"Top", "Middle", "Bottom"};
    const char *hints[] = {"Allign Top", "Allign Middle", "Allign Bottom"};
    // Before the stretch at the end of the bottom panel.
    const int at = window->paraStyleLayout->count() - 1;
    // With 5 entries in the layout, the stretch being at 4, the buttons go in at 4, 5 and 6 and
    // the stretch moves to 7.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setText(QString::fromLatin1(captions[i]));
        b->setToolTip(QString::fromLatin1(hints[i]));
        b->setCheckable(true);
        window->paraStyleLayout->insertWidget(at + i, b);
        alignButtons[i] = b;
        const int tag = i + 1;
        connect(b, &QToolButton::clicked, this, [this, tag] { alignCells(tag); });
    }
    connect(window->documentView, &QTextEdit::cursorPositionChanged, this, &TableCellTools::followCaret);
    followCaret();
}

void TableCellTools::alignCells(int tag)
{
    RichTextView *view = m_window->documentView;
    if (!view->isReadOnly()) {
        const int align = tag == 1 ? RichCellAlign::Top : tag == 2 ? RichCellAlign::Middle : RichCellAlign::Bottom;
        if (TableCells::setVerticalAlignment(m_window->document(), view->textCursor(), align))
            m_window->setModified(true);
    }
    // A click has already toggled the checkable button, so the state is set anew even when the
    // view is read-only and no cell changed.
    followCaret();
}

void TableCellTools::colorSelectedCells()
{
    RichTextView *view = m_window->documentView;
    if (view->isReadOnly() || !view->textCursor().currentTable())
        return;
    // Goes to the chooser as the starting colour and comes back as the chosen one.
    BgrColor color = TableCells::topLeftColor(view->textCursor());
    const QPoint at = m_window->mapToGlobal(m_window->lastMousePos + QPoint(20, 10));
    const BgrColor page = m_window->document().styleSet().backgroundColor;
    // The handler may be unset; then, as after a cancelled choice, the cells stay as they are.
    auto &choose = FormatToolPanels::colorChooser();
    if (!choose || !choose(at.x(), at.y(), color, page, QStringLiteral("transparent")))
        return;
    // The page colour itself means the cell has none of its own.
    if (color == page)
        color = clNone;
    if (TableCells::setColor(m_window->document(), view->textCursor(), color))
        m_window->setModified(true);
}

void TableCellTools::followCaret()
{
    const QTextCursor c = m_window->documentView->textCursor();
    const bool inTable = c.currentTable() != nullptr;
    // Outside a table this is -1, but inTable then disables and unchecks all three buttons.
    const int align = TableCells::caretAlignment(c);
    for (int i = 0; i < 3; ++i) {
        alignButtons[i]->setEnabled(inTable);
        // Middle, bottom, otherwise top.
        const int shown = align == RichCellAlign::Middle ? 1 : align == RichCellAlign::Bottom ? 2 : 0;
        alignButtons[i]->setChecked(inTable && i == shown);
    }
}

} // namespace zorvo
