#pragma once
// Figures with an outline: the line-style base shared with lines and
// connectors, closed shapes with a fill colour and five link points, and the
// rectangle, ellipse and flowchart symbols (with a few circuit-board parts).
#include "diagram/model/text_object.h"

#include <QBrush>
#include <QPen>

namespace zorvo {

namespace diagram {

// Line width and colour on top of a text object (TBaseLineObject).
class OutlinedObject : public TextObject
{
public:
    OutlinedObject();
    const char *className() const override { return "TBaseLineObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    DesignRect getBounds() const override;
    ObjectProperties supportedProperties() const override;

    // The drawing pen, and the pen that paints the figure into the picking
    // image (at least 3 pixels wide, so thin lines can be hit).
    QPen linePen(const DrawContext &c) const;
    QPen hitPen(const DrawContext &c, int index) const;
    // Half the line width, the margin outside the geometric figure.
    int32_t penMargin() const;

    uint32_t lineColor = 0;
    int32_t lineWidth = 0;

protected:
    // For classes with link points of their own: the list is set once
    // instead of being replaced right after construction.
    explicit OutlinedObject(const FloatPointArray &points);
};

class ShapeObject : public OutlinedObject
{
public:
    ShapeObject();
    const char *className() const override { return "TShapeObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    ObjectProperties supportedProperties() const override;
    // With Ctrl a corner handle keeps the shape square.
    void moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta) override;

    QBrush fillBrush() const;
    QBrush hitBrush(int index) const;

    void setDefaults() override;

    uint32_t fillColor = 0;
};

class RectangleObject : public ShapeObject
{
public:
    const char *className() const override { return "TRectangleObject"; }
    DiagramObject *clone() const override { return createObject<RectangleObject>(this); }
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    uint8_t typeId() const override { return otRectangle; }
};

class EllipseObject : public ShapeObject
{
public:
    const char *className() const override { return "TEllipseObject"; }
    DiagramObject *clone() const override { return createObject<EllipseObject>(this); }
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    ObjectProperties supportedProperties() const override;
    uint8_t typeId() const override { return otEllipse; }
};

// The symbol kinds of flowchart objects.
enum FlowchartKind : int32_t {
    fkSideBars = 17,
    fkRounded1 = 33,
    fkRounded2 = 34,
    fkRounded3 = 35,
    fkSlantRight = 49,
    fkSlantLeft = 50,
    fkOddRounded1 = 65,
    fkOddRounded2 = 81,
    fkCopperTrace = 97,
    fkResistor = 98,
    fkCapacitor = 99,
    fkLed = 100,
    fkTestPoint = 101,
    fkIcDip = 102,
};

// The kind's name, or an empty text for a kind not in the table.
QString flowchartKindName(int32_t kind);

class FlowchartObject : public ShapeObject
{
public:
    FlowchartObject() = default;
    // A new symbol of Kind named after it, with the editor's style defaults.
    static FlowchartObject *create(int32_t kind);
    const char *className() const override { return "TFlowchartObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    DiagramObject *clone() const override { return createObject<FlowchartObject>(this); }
    DesignRect getBounds() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    ObjectProperties supportedProperties() const override;
    uint8_t typeId() const override { return otFlowchart; }

    int32_t kind = 0;
};

} // namespace diagram

} // namespace zorvo
