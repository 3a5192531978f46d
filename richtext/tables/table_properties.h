#pragma once
// The values of the table dialog: what a new table gets and what an edited
// table is given, the 4 x 4 preview they are shown on, and their section of
// the settings file. Plain logic; the dialog is table_dialog.h.
#include <QString>
#include <array>

#include "platform/bgr_color.h"
#include "richtext/model/rich_item.h"

namespace zorvo {

class IniFile;

// The preview of the dialog: 4 x 4 cells with colours and visible borders.
// Its first row and column stand for the table's first row and column, the
// inner cells for all the others; (0,3) and (3,0) hold the counts.
struct TablePreview {
    static constexpr int Size = 4;
    std::array<std::array<BgrColor, Size>, Size> colors{};

    // What a click on a preview cell picks.
    enum class Pick { Corner, Top, Left, All, Body, ColumnCount, RowCount };
    static Pick pickAt(int row, int column);
    // Paints the cells that a pick of that kind stands for.
    void paint(Pick pick, BgrColor color);
    // The lines of preview cell (row, column) (RichCellBorder flags).
    static int borders(int row, int column, bool onlyTopBorder);
};

class TableProperties
{
public:
    static const QString Section; // "Table Properties"
    static constexpr int MaxRows = 1000;
    static constexpr int MaxColumns = 100;
    static constexpr int MaxPixelWidth = 32767;

    // A colour of clNone is "none": the cell shows the table's colour.
    int columns = 5;
    int rows = 7;
    BgrColor borderColor = clRed;
    int borderWidthIndex = 2; // "0", "1", "2", "4"
    int tableWidth = -33;     // negative: percent of the page, positive: pixels
    BgrColor topColor = clNone;
    BgrColor cornerColor = clNone;
    BgrColor leftColor = clNone;
    BgrColor bodyColor = clNone;
    int horizontalAlign = 1; // 0 left, 1 center, 2 right
    int verticalAlign = 1;   // 0 top, 1 center, 2 bottom (RichCellAlign)
    bool repeatTopRow = true;
    bool onlyTopBorder = false;
    // The page colour: what the table itself gets, and what "none" looks like.
    BgrColor dialogColor = clNone;

    // From the section when it exists; otherwise the values stay.
    void load(const IniFile &ini);
    // The section is erased and written again.
    void save(IniFile &ini) const;

    static int borderWidthFor(int index); // 0, 1, 2, 4
    static int borderIndexFor(int width); // 0, 1, 2 for those widths, else 3

    // Edit mode: the values of an existing table (`presentWidth` is its
    // width on screen, for a table without a best width). False when some
    // cell is merged away: colours and lines are then not taken.
    bool takeFrom(const RichTable &table, int presentWidth);
    static bool everyCellExists(const RichTable &table);

    // The preview for these values.
    TablePreview preview() const;

    // OK: counts and width as typed, colours from the preview.
    void accept(const QString &columnsText, const QString &rowsText, const QString &widthText, bool percent,
                const TablePreview &preview);
    // The width field: the number shown and whether "%" is chosen.
    QString widthText() const { return QString::number(std::abs(tableWidth)); }
    bool widthInPercent() const { return tableWidth <= 0; }

    // A new table with these values.
    RichTable newTable() const;
    // Gives an existing table these values (edit mode).
    void applyTo(RichTable &table) const;

    // The colour a picked colour stands for: the page colour is "none".
    BgrColor stored(BgrColor picked) const { return picked == dialogColor ? clNone : picked; }

private:
    void apply(RichTable &table, bool create) const;
};

} // namespace zorvo
