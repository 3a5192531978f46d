#pragma once
// The cells, layout, selection, darkening and key logic of the colour picker,
// apart from any widget: the picker widget paints and forwards input to it,
// and tests drive it directly.
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QVector>

#include <array>
#include <functional>

#include "platform/bgr_color.h"

namespace zorvo {

struct ColorCell {
    enum Kind : quint8 { Named = 0, Hexagon = 1, Grey = 2 };
    Kind kind = Named;
    BgrColor color = clBlack; // stored colour, plain $00BBGGRR
    QString name;           // named swatches only
    QPoint centre;          // hexagons only
    QPolygon corners;       // hexagons: six corners in drawing order
    QRect rect;             // swatches and grey steps
};

class ColorPickerModel
{
public:
    static constexpr int CellRadius = 4;
    static constexpr int HexRows = 7;
    static const int HexWidth; // 4
    static constexpr int DefaultWidth = 120;
    static constexpr int DefaultHeight = 210;
    static constexpr int NamedCount = 40;
    static constexpr int SliderHeight = 9;

    struct NamedColor {
        const char *name;
        int r, g, b;
    };
    static const std::array<NamedColor, NamedCount> &namedColors();

    ColorPickerModel();

    // Rebuilds the cells for a control of this client size; the selection
    // survives by the selected cell's stored colour.
    void setSize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }

    const QVector<ColorCell> &cells() const { return m_cells; }
    QRect colorBox() const { return m_box; }
    int honeycombTop() const { return m_honeyTop; }
    int honeycombBottom() const { return m_honeyBottom; }
    // The blackness bar: x from barLeft() to barRight(), y from barTop() to barBottom().
    int barLeft() const { return m_width - 10; }
    int barRight() const { return m_width - 5; }
    int barTop() const { return m_honeyTop; }
    int barBottom() const { return m_honeyBottom - 4; }
    int sliderTop() const;

    // -1 when nothing is selected.
    int selectedIndex() const { return m_selected; }
    void selectCell(int index);
    // The shown colour of the selected cell, white when none is selected.
    BgrColor color() const;
    // Selects the first cell (in list order) whose shown colour matches the
    // value; nothing stays selected when none does.
    void setColor(BgrColor value);

    int blackness() const { return m_blackness; }
    // Values above 100 and the present value are ignored; returns whether it changed.
    bool setBlackness(int value);
    static BgrColor darken(BgrColor rgb, int blackness);
    BgrColor shownColor(int index) const;
    static BgrColor hexagonColor(int row, int cellInRow, int cellsInRow);

    // For each kind, the last cell in list order whose shown colour equals the
    // current colour (-1 when none).
    std::array<int, 3> markedCells() const;

    int hitTest(const QPoint &p) const;
    bool inColorBox(const QPoint &p) const { return m_box.contains(p); }
    bool onBar(const QPoint &p) const;

    // Mouse: press (with double click), move while dragging, release.
    void mousePress(const QPoint &p, bool doubleClick);
    void mouseMove(const QPoint &p);
    void mouseRelease() { m_dragging = false; }
    bool dragging() const { return m_dragging; }

    enum Key { KeyEnter, KeyLeft, KeyRight, KeyUp, KeyDown };
    // Returns false when the key did nothing.
    bool keyPress(Key key, bool ctrl);

    // The tool tip at p; `found` is false where the control's own hint applies.
    QString hintText(const QPoint &p, bool &found) const;

    // The box text: "Hex: " and the current colour as RRGGBB.
    QString hexText() const;
    static QString hexDigits(BgrColor rgb);

    std::function<void()> onChange;   // selection or blackness changed
    std::function<void()> onSelected; // the user confirmed the colour

private:
    void build();
    void changed();
    void confirm();
    int groupStart(ColorCell::Kind kind) const;
    int groupEnd(ColorCell::Kind kind) const; // last index of the group

    int m_width = DefaultWidth;
    int m_height = DefaultHeight;
    QVector<ColorCell> m_cells;
    QRect m_box;
    int m_honeyTop = 0;
    int m_honeyBottom = 0;
    int m_selected = -1;
    int m_blackness = 0;
    bool m_dragging = false;
};

// Any colour value (system colours through the palette) as plain $00BBGGRR.
BgrColor colorToRgb(BgrColor color);

} // namespace zorvo
