#pragma once
// A template palette: ready-made objects laid out in a column, from which
// copies are dragged onto the page. Stored as ".qzt" (the byte 3, "QZt", a
// 16-bit version, then a raw deflate body).
#include "diagram/model/object_list.h"

namespace zorvo {

namespace diagram {

// TTemplateSheet.
class TemplateSheet : public DiagramObjectList
{
public:
    const char *className() const override { return "TTemplateSheet"; }

    // The built-in templates, for when no palette file is at hand; the
    // sheet is expected empty.
    void buildDefaultPalette();
    // The next free row: 20160 below all objects.
    void updateNextY();

    void saveToStream(BaseStream &stream) override;
    // Raises "Invalid template palette" or "File from newer program version"
    // with the sheet emptied; a damaged body leaves the sheet empty too.
    void loadPalette(BaseStream &stream);
    void loadFromFile(const QString &fileName) override;

    int32_t width = 0;
    int32_t nextY = 0;
};

} // namespace diagram

} // namespace zorvo
