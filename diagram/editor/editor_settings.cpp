/*
 * Loads and stores the editor's options under one section of the settings file and turns lengths
 * into text. Lengths are kept in design units, 2520 to the millimetre, and divided by the factor
 * of the chosen unit when shown.
 */
#include "diagram/editor/editor_settings.h"

#include "platform/ini_file.h"
#include "platform/ini_range.h"

#include <algorithm>

namespace zorvo {

namespace diagram {

const QString DiagramEditorSettings::Section = QStringLiteral("Diagram Settings");

void DiagramEditorSettings::read(const IniFile &ini, int currentTreeWidth)
{
    const QString &s = Section;
    displayUnits = uint8_t(ini.readInteger(s, QStringLiteral("DisplayUnits"), 0));
    gridX = readIntegerInRange(ini, s, QStringLiteral("GridX"), 2520, 1);
    gridY = readIntegerInRange(ini, s, QStringLiteral("GridY"), 2520, 1);
    showGrid = ini.readBool(s, QStringLiteral("ShowGrid"), false);
    reversePrint = ini.readBool(s, QStringLiteral("ReversePrint"), false);
    undoHistory = ini.readInteger(s, QStringLiteral("UndoHistory"), 5);
    // Not limited here; copySelection() raises a value below 1 to 1.
    clipboardScale = ini.readInteger(s, QStringLiteral("ClipboardScale"), 1);
    dictionaryPath = ini.readString(s, QStringLiteral("DictionaryPath"), QString());
    treeWidth = readIntegerInRange(ini, s, QStringLiteral("TreeWidth"), currentTreeWidth, 1);
    // The colour is stored as a signed integer, and the casts in both directions keep its 32 bits
    // unchanged.
    tabColor = uint32_t(ini.readInteger(s, QStringLiteral("tab color"), 0xFF0000));
}

void DiagramEditorSettings::write(IniFile &ini) const
{
    const QString &s = Section;
    ini.writeInteger(s, QStringLiteral("DisplayUnits"), displayUnits);
    ini.writeInteger(s, QStringLiteral("GridX"), gridX);
    ini.writeInteger(s, QStringLiteral("GridY"), gridY);
    ini.writeBool(s, QStringLiteral("ShowGrid"), showGrid);
    ini.writeBool(s, QStringLiteral("ReversePrint"), reversePrint);
    ini.writeInteger(s, QStringLiteral("UndoHistory"), undoHistory);
    ini.writeInteger(s, QStringLiteral("ClipboardScale"), clipboardScale);
    ini.writeString(s, QStringLiteral("DictionaryPath"), dictionaryPath);
    ini.writeInteger(s, QStringLiteral("TreeWidth"), treeWidth);
    ini.writeInteger(s, QStringLiteral("tab color"), int(tabColor));
}

const DisplayUnit &displayUnit(int index)
{
    // The factors rest on 64008 units to the inch: a point is 64008 / 72 = 889, and the two dot
    // sizes are 64008 / 300 and 64008 / 600. The order is the meaning of the stored DisplayUnits
    // number, so entries must keep their places.
    static const DisplayUnit units[] = {
        {2520, 1, " mm"}, {25200, 2, " cm"}, {64008, 2, "\""}, {889, 0, " points"}, {213.36, 0, " dots"},
        {106.68, 0, " dots"},
    };
    // A negative index gives millimetres as well.
    return units[index >= 0 && index < 6 ? index : 0];
}

QString formatLength(double designUnits, int unitIndex)
{
    const DisplayUnit &u = displayUnit(unitIndex);
    // With index 0, 30240 units are 30240 / 2520 and read "12.0 mm".
    return QString::number(designUnits / u.factor, 'f', u.decimals) + QLatin1String(u.suffix);
}

QString formatPointerPosition(QPoint design, int unitIndex)
{
    return QStringLiteral("x=") + formatLength(design.x(), unitIndex) + QStringLiteral("  y=")
           + formatLength(design.y(), unitIndex);
}

} // namespace diagram

} // namespace zorvo
