#pragma once
// Cell tools of a rich-text editor window: the three vertical-alignment
// buttons (enabled only while the caret is in a table) and the colour of the
// selected cells (the background button while in a table). One per window,
// made by install()'s creation hook.
#include <QObject>
#include <QTextCursor>

#include "platform/bgr_color.h"

class QToolButton;
namespace zorvo {

class RichDocument;
class RichTextEditorWindow;

namespace TableCells {
// The cells the cursor selects (the caret's cell without a cell selection):
// false outside a table.
bool selectedRange(const QTextCursor &cursor, int &firstRow, int &rows, int &firstColumn, int &columns);
// Every existing cell of the selection gets the alignment (RichCellAlign) or colour.
bool setVerticalAlignment(RichDocument &doc, const QTextCursor &cursor, int align);
bool setColor(RichDocument &doc, const QTextCursor &cursor, BgrColor color);
// The colour of the selection's top-left cell (clNone when it has none).
BgrColor topLeftColor(const QTextCursor &cursor);
// The caret cell's vertical alignment (RichCellAlign), -1 outside a table.
int caretAlignment(const QTextCursor &cursor);
} // namespace TableCells

class TableCellTools : public QObject
{
    Q_OBJECT
public:
    explicit TableCellTools(RichTextEditorWindow *window);
    static void install();
    static TableCellTools *of(RichTextEditorWindow *window);

    // Buttons sb_Valign_top, sb_Valign_middle, sb_Valign_bottom (tags 1, 2, 3).
    QToolButton *alignButtons[3] = {nullptr, nullptr, nullptr};

    // A button or menu item by tag: 1 top, 2 middle, anything else bottom.
    void alignCells(int tag);
    // The cell-colour dialog near the last mouse press on the document.
    void colorSelectedCells();
    void followCaret();

private:
    RichTextEditorWindow *m_window;
};

} // namespace zorvo
