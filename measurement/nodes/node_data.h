#pragma once
// The data every node of the acquisition and workbench trees carries: how
// its caption looks, whether it is expanded, the processing step's script
// and, for the workbench, whether its output is shown and where its editor
// was. The display window belongs to the running workbench and is never
// stored.
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/bgr_color.h"
#include "shell/tree/tree_node.h"

namespace zorvo {

class NodeData
{
public:
    bool operator==(const NodeData &o) const
    {
        return fontStyle == o.fontStyle && fontColor == o.fontColor && expanded == o.expanded && code == o.code
               && displayWanted == o.displayWanted && editorPos == o.editorPos;
    }

    // Takes everything but the editor position, which stays the node's own.
    void assign(const NodeData &source)
    {
        fontStyle = source.fontStyle;
        fontColor = source.fontColor;
        expanded = source.expanded;
        code = source.code;
        displayWindow = source.displayWindow;
        displayWanted = source.displayWanted;
        displayOpen = source.displayOpen;
    }

    // Stored, in this order.
    quint8 fontStyle = 0;        // TFontStyleBit bits of the caption
    BgrColor fontColor = 0;        // caption colour when not selected
    bool expanded = false;       // refreshed from the view just before a save
    QString code;                // the node's script text
    bool displayWanted = true;   // the workbench shows the node's output
    qint32 editorPos = 0;        // editor position remembered for the node

    // Not stored.
    QPointer<QObject> displayWindow;
    bool displayOpen = false;
};

} // namespace zorvo
