#pragma once
// A filled shape with any number of corners (stored as fractions of its
// rectangle, which double as its link points), and groups: objects that own
// a list of other objects and move, turn and draw them as one. Also the
// structural edits built on them: grouping a selection, dissolving a group
// and turning a closed chain of lines into a polygon.
#include "diagram/model/object_list.h"
#include "diagram/model/shape_objects.h"

namespace zorvo {

namespace diagram {

class PolygonObject : public ShapeObject
{
public:
    PolygonObject() = default;
    const char *className() const override { return "TPolygonObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    ObjectProperties supportedProperties() const override;
    DiagramObject *clone() const override { return createObject<PolygonObject>(this); }
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    void rotate(bool mirrorX, bool mirrorY, QPoint center, double angle) override;
    uint8_t typeId() const override { return otPolygon; }

    // Stretches the corners so that they span 0..1 in each direction.
    void normalizePoints();
};

class GroupObject : public DiagramObject
{
public:
    GroupObject();
    ~GroupObject() override;
    const char *className() const override { return "TGroupObject"; }

    // A group of copies of Layer's selected objects, joins among them kept;
    // the selected objects stay in Layer.
    static GroupObject *createFromSelection(DiagramLayer &layer);

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    ObjectProperties supportedProperties() const override;
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    void drawSelection(QPainter &canvas, const DrawContext &c, int index) override;
    void moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta) override;
    void rotate(bool mirrorX, bool mirrorY, QPoint center, double angle) override;
    uint8_t typeId() const override { return otGroup; }
    // A group is only ever made from objects.
    void setDefaults() override;

    void updateBounds();

    // The members, in drawing order; all of them stay selected.
    DiagramObjectList objects;
    // The rectangle is the union of the members' rectangles rather than of
    // their drawn bounds.
    bool innerBounds = false;
};

// Moves the members of Group into Layer (appended and selected, joins
// kept); the group stays in Layer, empty.
void ungroupInto(GroupObject &group, DiagramLayer &layer);

// A new polygon whose corners are the meeting points of a closed chain of
// straight lines; raises Exception with the reason when the group is not
// such a chain.
PolygonObject *createPolygonFromGroup(const GroupObject &group);

} // namespace diagram

} // namespace zorvo
