/*
 * Lays out, stores and reads back a sheet of ready-made drawing objects. The built-in sheet is
 * placed row by row with nextY as the running top edge, while a saved one is a plain six-byte
 * header followed by a deflated body holding width, nextY and the object list. Saving and loading
 * must keep the same field order. Loading empties the sheet first, checks the header and moves the
 * objects over only after the whole body has been read.
 */
#include "diagram/model/template_sheet.h"

#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/deflate_stream.h"
#include "codecs/streams/file_stream.h"
#include "diagram/model/composite_objects.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/record_io.h"
#include "diagram/model/state_machine_objects.h"

#include <memory>

namespace zorvo {

namespace diagram {

namespace {

// In design units: the space between two rows and above the first one. The same 20160 is the left
// margin in the x values below.
constexpr int32_t RowGap = 20160;

} // namespace

// Uses the bounds of the whole list, so it gives the right row even when objects were not added
// from top to bottom.
void TemplateSheet::updateNextY() { nextY = getBounds().bottom + RowGap; }

void TemplateSheet::buildDefaultPalette()
{
    // The width fits two columns: 20160 margin, 78120 object, 20160 gap, so the second column
    // starts at 118440, and 118440 + 78120 + 20160 = 216720.
    nextY = RowGap;
    width = 216720;
    int32_t rowBottom = 0;
    // Puts an object at the current row without moving nextY, so several calls share one row.
    // rowBottom is overwritten each time, so in a row of mixed heights the tallest object must
    // come last, as the 37800 high ones do after the 25200 high ones.
    auto place = [&](DiagramObject *obj, int32_t x, int32_t w, int32_t h) {
        obj->bounds = {x, nextY, x + w, nextY + h};
        rowBottom = obj->bounds.bottom;
        add(obj);
    };
    // Has to follow the last object of a row. After the first row, 20160 + 12600 high, nextY
    // becomes 32760 + 20160 = 52920.
    auto endRow = [&] { nextY = rowBottom + RowGap; };
    auto text = [](int8_t align) {
        auto *t = new TextObject(QStringLiteral("abc"));
        // The constructor has already named the object after its text "abc", so the name is
        // replaced here.
        t->name = QStringLiteral("Text");
        t->horzAlign = align;
        return t;
    };

    place(text(0), 20160, 78120, 12600);
    place(text(-1), 118440, 78120, 12600);
    endRow();
    place(createObject<RectangleObject>(), 20160, 78120, 47880);
    auto *diamond = createObject<PolygonObject>();
    // Fractions of the bounds: the middles of the top, right, bottom and left sides.
    diamond->linkPoints = {QPointF(0.5, 0), QPointF(1, 0.5), QPointF(0.5, 1), QPointF(0, 0.5)};
    place(diamond, 118440, 47880, 47880);
    endRow();
    place(createObject<EllipseObject>(), 20160, 78120, 47880);
    place(createObject<EllipseObject>(), 118440, 47880, 47880);
    endRow();
    place(FlowchartObject::create(fkRounded2), 20160, 78120, 37800);
    place(FlowchartObject::create(fkSideBars), 118440, 78120, 37800);
    endRow();
    place(FlowchartObject::create(fkSlantLeft), 20160, 73080, 37800);
    place(FlowchartObject::create(fkSlantRight), 118440, 73080, 37800);
    endRow();
    place(FlowchartObject::create(fkOddRounded1), 20160, 78120, 37800);
    place(FlowchartObject::create(fkOddRounded2), 118440, 65520, 37800);
    endRow();
    place(createObject<StraightLine>(), 20160, 78120, 47880);
    place(createObject<ArrowLine>(), 118440, 78120, 47880);
    endRow();
    place(createObject<ElbowLine>(), 20160, 78120, 47880);
    place(createObject<ElbowConnector>(), 118440, 78120, 47880);
    endRow();
    place(FlowchartObject::create(fkCopperTrace), 20160, 181440, 12600);
    endRow();
    place(FlowchartObject::create(fkTestPoint), 80640, 100800, 25200);
    place(FlowchartObject::create(fkLed), 60480, 80640, 25200);
    place(FlowchartObject::create(fkCapacitor), 40320, 60480, 37800);
    place(FlowchartObject::create(fkResistor), 20160, 40320, 37800);
    endRow();
    place(FlowchartObject::create(fkIcDip), 80640, 80640, 50400);
    endRow();
    place(StateMachineShape::create(smState), 20160, 60480, 40320);
    place(StateMachineShape::create(smInit), 100800, 60480, 40320);
    endRow();
    place(createObject<StateTransition>(), 181440, 60480, 60480);
    place(createObject<CurveLine>(), 20160, 60480, 60480);
    endRow();
}

void TemplateSheet::saveToStream(BaseStream &stream)
{
    // Stays outside the compressed part so that loadPalette can judge it before inflating. The
    // version is stored low byte first, with the high byte fixed at 0.
    const unsigned char header[6] = {3, 'Q', 'Z', 't', uint8_t(DiagramFileVersion), 0};
    stream.Write(header, 6);
    DeflateStream deflater(&stream, 1);
    BufferedStream body(0, DefaultBufferSize, &deflater);
    record::writeInt32(body, width);
    record::writeInt32(body, nextY);
    storeReferences();
    DiagramObjectList::saveToStream(body);
    // The order matters: the buffer must hand its last bytes to the deflater before the deflater
    // ends its data.
    body.finish();
    deflater.finish();
}

void TemplateSheet::loadPalette(BaseStream &stream)
{
    Clear();
    unsigned char header[6] = {0, 0, 0, 0, 0, 0};
    int32_t got = 0;
    // A stream that fails while reading counts as zero bytes, so it is reported as an invalid
    // palette like any short file.
    try {
        got = stream.Read(header, 6);
    } catch (const EInOutError &) {
        got = 0;
    }
    if (got < 6 || header[0] != 3 || header[1] != 'Q' || header[2] != 'Z' || header[3] != 't')
        throw Exception(QStringLiteral("Invalid template palette"));
    const int version = header[4] | (header[5] << 8);
    if (version > DiagramFileVersion)
        throw Exception(QStringLiteral("File from newer program version"));
    // Read into a list of its own, so a damaged body leaves no half palette.
    DiagramObjectList loaded;
    int32_t loadedWidth = 0, loadedNextY = 0;
    try {
        DeflateStream inflater(&stream, 0);
        BufferedStream body(DefaultBufferSize, 0, &inflater);
        loadedWidth = record::readInt32(body);
        loadedNextY = record::readInt32(body);
        loaded.readFromStream(body, version);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("The template palette is damaged or incomplete (%1)").arg(e.message()));
    }
    // For a moment both lists hold the same objects. Ownership is switched off before Clear, which
    // would otherwise delete what the sheet has just received.
    for (int32_t i = 0; i < loaded.Count; ++i)
        add(loaded[i]);
    loaded.ownsObjects = false;
    loaded.Clear();
    width = loadedWidth;
    nextY = loadedNextY;
}

// The file is opened before loadPalette empties the sheet, so an exception raised on opening
// leaves the old contents in place.
void TemplateSheet::loadFromFile(const QString &fileName)
{
    FileStream file(fileName, FileStream::foRead);
    BufferedStream buffered(DefaultBufferSize, 0, &file);
    loadPalette(buffered);
}

} // namespace diagram

} // namespace zorvo
