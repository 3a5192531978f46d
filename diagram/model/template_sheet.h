#pragma once
// A template palette: ready-made objects laid out in a column, from which
// copies are dragged onto the page. Stored as ".qzt" (the byte 3, "QZt", a
// 16-bit version, then a raw deflate body).
#include "diagram/model/object_list.h"

namespace diagram {

// TTemplateSheet.
class TemplateSheet : public DiagramObjectList
{
public:
    const char *ClassName() const override { return "TTemplateSheet"; }

    // The built-in templates, for when no palette file is at hand; the
    // sheet is expected empty.
    void buildDefaultPalette();
    // The next free row: 20160 below all objects.
    void updateNextY();

    void SaveToStream(BaseStream &Stream) override;
    // Raises "Invalid template palette" or "File from newer program version"
    // with the sheet emptied; a damaged body leaves the sheet empty too.
    void loadPalette(BaseStream &stream);
    void LoadFromFile(const QString &FileName) override;

    int32_t width = 0;
    int32_t nextY = 0;
};

} // namespace diagram
