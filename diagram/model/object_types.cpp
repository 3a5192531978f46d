// The classes that the type ids of the file format stand for.
#include "diagram/model/connector_objects.h"

namespace diagram {

DiagramObject *createObjectOfType(uint8_t typeId)
{
    switch (typeId) {
    case otText: return new TextObject;
    case otRectangle: return new RectangleObject;
    case otEllipse: return new EllipseObject;
    case otStraightLine: return new StraightLine;
    case otAxisLine: return new ElbowLine;
    case otFlowchart: return new FlowchartObject;
    case otCurveLine: return new CurveLine;
    default: return nullptr;
    }
}

} // namespace diagram
