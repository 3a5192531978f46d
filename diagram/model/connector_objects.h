#pragma once
// Open figures: lines whose two ends can be joined to link points of other
// objects and follow them (straight lines, arrows, right-angled elbow
// lines), and smooth curves through a list of points.
#include "diagram/model/shape_objects.h"

#include <QList>
#include <QPoint>

namespace zorvo {

namespace diagram {

struct ConnectorEnd
{
    DiagramObject *object = nullptr; // the joined object, or null
    int32_t objectIndex = -1; // its index in the connector's list; -1 = not joined (what files store)
    int32_t linkIndex = 0; // which link point of the object
};

// TBaseConnectorObject: (left, top) is the start, (right, bottom) the end.
class ConnectorBase : public OutlinedObject
{
public:
    ConnectorBase() = default;
    ~ConnectorBase() override;
    const char *className() const override { return "TBaseConnectorObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    ObjectProperties supportedProperties() const override;
    DesignRect getBounds() const override;
    void drawSelection(QPainter &canvas, const DrawContext &c, int index) override;
    void moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta) override;
    void rotate(bool mirrorX, bool mirrorY, QPoint center, double angle) override;
    void setDefaults() override { lineWidth = 666; }
    ConnectorBase *toConnector() override { return this; }

    void objectChanged(DiagramObject *obj) override;
    void objectRemoved(DiagramObject *obj) override;
    void linkPointChanged(DiagramObject *obj, int linkIndex) override;
    void storeReferences() override;
    void resolveReferences() override;

    // Joins end 1 (start) or 2 (end) to link point LinkIndex of Obj, which
    // must be in the same list; a connector joined this way joins back.
    virtual void connectEnd(int endNo, DiagramObject *obj, int linkIndex);
    void disconnectEnd(int endNo);
    bool isEndJoined(int endNo) const { return ends[endNo - 1].object != nullptr; }
    bool hasJoinedEnd() const { return ends[0].object || ends[1].object; }
    // Moves both points by Delta, joined or not: the move of a selection
    // that the connector is part of (followJoinedObjects then puts the
    // joined ends on their objects).
    void translate(QPoint delta);
    // Every joined end takes the position of its object's link point, also
    // while the connector is selected; connectors joined to this one follow.
    void followJoinedObjects();
    // The clipboard form: ends count among the selected objects only.
    virtual void saveSelectedToStream(BaseStream &stream);

    QPoint startPoint() const { return QPoint(bounds.left, bounds.top); }
    QPoint endPoint() const { return QPoint(bounds.right, bounds.bottom); }

    uint32_t lineStart = 0; // low byte mark style, high byte size in points
    uint32_t lineEnd = 0;
    uint32_t lineStyle = 0; // dash pattern, 0 solid
    bool updating = false;
    ConnectorEnd ends[2];

protected:
    void writeRecord(BaseStream &stream, const int32_t indices[2]);
    // The label: drawn under the line first, then again on a white box.
    void drawLabelOnTop(QPainter &canvas, const DrawContext &c, int index);
    void drawEndMarks(QPainter &canvas, const DrawContext &c, QPoint s0, QPoint startFrom, QPoint s1,
                      QPoint endFrom);
};

class StraightLine : public ConnectorBase
{
public:
    const char *className() const override { return "TStraightLineObject"; }
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    uint8_t typeId() const override { return otStraightLine; }
};

// Stored as a straight line and read back as one.
class ArrowLine : public StraightLine
{
public:
    const char *className() const override { return "TArrowObject"; }
    void setDefaults() override
    {
        lineWidth = 666;
        lineEnd = 563;
    }
};

// TAxisLineObject: a right-angled route between the two ends.
class ElbowLine : public ConnectorBase
{
public:
    const char *className() const override { return "TAxisLineObject"; }
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    uint8_t typeId() const override { return otAxisLine; }
    void connectEnd(int endNo, DiagramObject *obj, int linkIndex) override;
    void resolveReferences() override;

    // Sets whether the route leaves (end 1) or enters (end 2) horizontally,
    // from the link point the end is joined to.
    void updateDirection(int endNo);
    // The corners of the route, design units.
    QList<QPoint> route() const;

    bool horizontalStart = false;
    bool horizontalEnd = false;
};

// TConnectorObject: stored as an elbow line and read back as one.
class ElbowConnector : public ElbowLine
{
public:
    const char *className() const override { return "TConnectorObject"; }
    void setDefaults() override
    {
        lineWidth = 666;
        lineEnd = 563;
    }
};

// A smooth curve through its points (cubic Lagrange spans); no joins.
class CurveLine : public OutlinedObject
{
public:
    CurveLine();
    const char *className() const override { return "TCurveLineObject"; }

    void Assign(const AssignObject &Source) override;
    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    ObjectProperties supportedProperties() const override;
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    void drawSelection(QPainter &canvas, const DrawContext &c, int index) override;
    void moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta) override;
    void rotate(bool mirrorX, bool mirrorY, QPoint center, double angle) override;
    uint8_t typeId() const override { return otCurveLine; }
    void setDefaults() override
    {
        lineWidth = 666;
        name = QStringLiteral("Curved Line, RM+LM to add a point");
    }

    // Adds a copy of point HandleNo after it; returns the new point's handle.
    int insertPoint(int handleNo);
    void updateBounds();
    // The screen polyline the curve is drawn as.
    QPolygon screenPolyline(const DrawContext &c) const;

    QList<QPoint> points;
};

// Limit of curve points.
constexpr int MaxCurvePoints = 253;

// A line-end mark at screen point At, pointing from From to At.
void drawLineEnd(QPainter &canvas, const DrawContext &c, QPoint at, QPoint from, uint32_t style, int32_t lineWidth);
// The segment P0-P1 (design units) in dash pattern Code with the current pen.
void drawDashedLine(QPainter &canvas, QPoint p0, QPoint p1, const DrawContext &c, uint32_t code);

} // namespace diagram

} // namespace zorvo
