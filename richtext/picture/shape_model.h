#pragma once
// The geometry, painting and mouse behaviour of an annotation shape: block
// arrows, toggles, triangles and the shapes the user stretches with the
// mouse (flexible line, line arrow, flexible square, rounded rectangle).
// No widget here: the shape paints onto any QPainter in its own coordinates,
// and the mouse handlers change its bounds in its parent's coordinates.
#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPoint>
#include <QRect>

class QPainter;

// Stored numbers 0..20; the order matters.
namespace zorvo {

enum class ShapeKind {
    Rectangle,
    Square,
    RoundRect,
    RoundSquare,
    Ellipse,
    Circle,
    FlexLine,
    BlockArrowDown,
    BlockArrowUp,
    BlockArrowRight,
    BlockArrowLeft,
    Toggle2,
    Toggle3,
    TriangleDown,
    TriangleUp,
    TriangleLeft,
    TriangleRight,
    Diamond,
    LineArrow,
    FlexSquare,
    FlexRoundRect,
};

class ShapeModel
{
public:
    // Drag states of mousePoint().
    static constexpr int NeverPressed = -1;
    static constexpr int NoDrag = 0;     // none, or the whole shape is moved
    static constexpr int EndDrag = 1;    // an end or the top-left corner
    // 2..4: top-right, bottom-right and bottom-left corner of the rounded rectangle

    ShapeModel();

    ShapeKind shape() const { return m_shape; }
    void setShape(ShapeKind shape) { m_shape = shape; }
    const QPen &pen() const { return m_pen; }
    void setPen(const QPen &pen) { m_pen = pen; }
    const QBrush &brush() const { return m_brush; }
    void setBrush(const QBrush &brush) { m_brush = brush; }

    // Bounds in the parent's coordinates.
    QRect geometry() const { return m_geometry; }
    void setGeometry(const QRect &r) { m_geometry = r; }
    int left() const { return m_geometry.x(); }
    int top() const { return m_geometry.y(); }
    int width() const { return m_geometry.width(); }
    int height() const { return m_geometry.height(); }

    int mousePoint() const { return m_mousePoint; }
    QPoint fixedPoint() const { return m_fixed; }
    void setFixedPoint(QPoint p) { m_fixed = p; }
    bool headAtDragEnd() const { return m_headAtDragEnd; }

    // A non-zero width (height) keeps a dragged shape at that left and width
    // (top and height).
    int fixedLeft = 0, fixedWidth = 0, fixedTop = 0, fixedHeight = 0;
    // Where a dragged shape may go, in parent coordinates.
    int minLeft = 0, maxRight = 800, minTop = 0, maxBottom = 600;

    QColor activeColor = Qt::red;
    int activeKnob() const { return m_activeKnob; }
    // For the line arrow the knob is the corner it points at (0 top-left,
    // 1 bottom-left, 2 bottom-right, 3 and above top-right): the opposite
    // corner becomes the fixed one.
    void setActiveKnob(int knob);

    // Draws the shape with its top-left corner at (0, 0).
    void paint(QPainter &painter) const;

    // Left-button handling; x and y relative to the shape.
    void mousePress(int x, int y);
    void mouseMove(int x, int y);
    void mouseRelease();

    // True when the shape is drawn along the top-left to bottom-right
    // diagonal: the fixed point is the top-left or the bottom-right corner.
    bool onMainDiagonal() const;

    // The arrow's shaft ends, tip first (shape coordinates), and the ends of
    // its two head strokes.
    struct ArrowLines {
        QPoint tip, tail, head1, head2;
    };
    ArrowLines arrowLines() const;

private:
    void pressLineEnd(int x, int y, int reach, bool flipHead);
    void moveLineEnd(int x, int y);
    void moveFlexSquare(int x, int y);
    void moveRoundRect(int x, int y);

    ShapeKind m_shape = ShapeKind::FlexLine;
    QPen m_pen;
    QBrush m_brush;
    QRect m_geometry{0, 0, 65, 65};
    int m_mousePoint = NeverPressed;
    QPoint m_fixed{0, 0};
    bool m_headAtDragEnd = false;
    int m_activeKnob = 0;
};

} // namespace zorvo
