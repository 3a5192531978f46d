// The classes that the type ids of the file format stand for.
#include "diagram/model/composite_objects.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/picture_objects.h"
#include "diagram/model/state_machine_objects.h"

namespace zorvo {

namespace diagram {

// Turns a stored type id into a new, still empty object that the caller owns and then fills
// through readRecord. An unknown id gives null, which list reading treats as a damaged record.
// Each id here must match what the class returns from typeId(), since saving writes that value.
DiagramObject *createObjectOfType(uint8_t typeId)
{
    switch (typeId) {
    case otText: return new TextObject;
    case otRectangle: return new RectangleObject;
    case otEllipse: return new EllipseObject;
    case otStraightLine: return new StraightLine;
    case otAxisLine: return new ElbowLine;
    case otBitmap: return new BitmapObject;
    case otMetafile: return new MetafileObject;
    case otGroup: return new GroupObject;
    case otPolygon: return new PolygonObject;
    case otFlowchart: return new FlowchartObject;
    case otCurveLine: return new CurveLine;
    case otInheritedLayer: return new InheritedLayerObject;
    case otStateMachine: return new StateMachineShape;
    case otStateTransition: return new StateTransition;
    default: return nullptr;
    }
}

} // namespace diagram

} // namespace zorvo
