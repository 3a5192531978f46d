#pragma once
// The diagram editor's options (section "Diagram Settings" of the settings
// file) and the units the editor shows lengths in.
#include <QPoint>
#include <QString>

#include <cstdint>

namespace zorvo {

class IniFile;

namespace diagram {

// TPlotwrightSetup.
struct DiagramEditorSettings
{
    static const QString Section; // "Diagram Settings"

    uint8_t displayUnits = 0;
    int32_t gridX = 2520;
    int32_t gridY = 2520;
    bool showGrid = false;
    bool reversePrint = false;
    int32_t undoHistory = 5;
    int32_t clipboardScale = 1;
    QString dictionaryPath;
    int treeWidth = 0;
    uint32_t tabColor = 0xFF0000;

    // Missing keys take the defaults; the tree width defaults to
    // currentTreeWidth. Grid steps and the tree width are at least 1.
    void read(const IniFile &ini, int currentTreeWidth);
    void write(IniFile &ini) const;
};

struct DisplayUnit
{
    double factor; // design units per unit
    int decimals;
    const char *suffix;
};

// The unit of an index (an index past the table shows millimetres).
const DisplayUnit &displayUnit(int index);
// A length in design units in a unit, with the unit's decimals and suffix.
QString formatLength(double designUnits, int unitIndex);
// "x=12.0 mm  y=3.5 mm": the pointer position of the status bar.
QString formatPointerPosition(QPoint design, int unitIndex);

} // namespace diagram

} // namespace zorvo
