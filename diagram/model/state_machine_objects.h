#pragma once
// The two figures of state-machine drawings from which code is generated:
// a rounded box that is the machine's init block or one of its states, with
// the state's code lines shown beside it, and the transition between states,
// a three-leg path with two control points and its condition as label.
#include "diagram/model/connector_objects.h"

#include <QStringList>

namespace zorvo {

namespace diagram {

// The kinds of state-machine box.
enum StateMachineKind : int32_t {
    smInit = 129,
    smState = 130,
    smTransition = 131,
};

// TStateMachineObject.
class StateMachineShape : public ShapeObject
{
public:
    StateMachineShape() = default;
    // A box of Kind with the editor's style and the kind's name.
    static StateMachineShape *create(int32_t kind);
    const char *className() const override { return "TStateMachineObject"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    ObjectProperties supportedProperties() const override;
    // The form in which a state arrives from the palette: a bare template
    // (no text, no code lines) gets sample text and code lines, and for a
    // state sixteen link points; one with a text or code of its own keeps
    // them and its link points.
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    uint8_t typeId() const override { return otStateMachine; }

    bool isInitBlock() const { return kind == smInit; }

    int32_t kind = 0;
    // The state's code lines, one statement or comment each.
    QStringList lines;
    // Screen rectangle of the code lines at the last draw; empty without lines.
    QRect linesRect;
};

// The name of a state-machine kind, or an empty text.
QString stateMachineKindName(int32_t kind);

// TStateTransitionObject: control points in design units relative to the
// start point, so they follow it.
class StateTransition : public ConnectorBase
{
public:
    StateTransition() = default;
    const char *className() const override { return "TStateTransitionObject"; }

    void saveToStream(BaseStream &stream) override;
    void saveSelectedToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    ObjectProperties supportedProperties() const override;
    DiagramObject *clone() const override;
    void draw(QPainter &canvas, const DrawContext &c, int index) override;
    void drawSelection(QPainter &canvas, const DrawContext &c, int index) override;
    void moveHandle(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta) override;
    uint8_t typeId() const override { return otStateTransition; }
    void setDefaults() override;

    // The screen positions of the two control points.
    QPoint controlPointOnScreen(const DrawContext &c, int which) const;

    QStringList lines; // the label's lines, rebuilt at every draw
    int32_t textOffsetX = 0;
    int32_t textOffsetY = 0;
    QPointF controlPoint1;
    QPointF controlPoint2;

private:
    void writeTail(BaseStream &stream);
};

// The arrowhead every transition ends in (style 51, size 5).
constexpr uint32_t TransitionLineEnd = 1331;

} // namespace diagram

} // namespace zorvo
