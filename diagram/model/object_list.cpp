/*
 * Holds a diagram as nested lists, a document of pages, pages of layers and layers of objects, and
 * saves, loads, draws and edits them. List order is both the drawing order and the numbering by
 * which stored connector ends name their objects, so edits that reorder or remove objects renew
 * the references afterwards. Saving passes down from the document through pages and layers to each
 * object's type id and fields, and reading takes the same fields in the same order. Loading fills
 * a separate document first and swaps it in at the end.
 */
#include "diagram/model/object_list.h"

#include "diagram/model/connector_objects.h"
#include "platform/small_helpers.h"
#include "diagram/model/record_io.h"
#include "codecs/streams/buffered_stream.h"
#include "codecs/streams/deflate_stream.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"
#include "platform/delphi_math.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <memory>

namespace zorvo {

namespace diagram {

namespace {

// Expects left <= right and top <= bottom in both rectangles; getInnerBounds normalizes its
// rectangles before it calls this.
DesignRect unite(const DesignRect &a, const DesignRect &b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

// --- DiagramObjectList ---------------------------------------------------

int32_t DiagramObjectList::add(DiagramObject *obj)
{
    // The stored count has 16 bits, so one object more than the limit could not be written.
    DIAGRAM_ASSERT(Count < MaxObjectsPerList, "DiagramObjects");
    obj->owner = this;
    return Add(obj);
}

void DiagramObjectList::insert(int32_t index, DiagramObject *obj)
{
    DIAGRAM_ASSERT(Count < MaxObjectsPerList, "DiagramObjects");
    obj->owner = this;
    Insert(index, obj);
}

DiagramObject *DiagramObjectList::objectAt(QPoint screen, const DrawContext &c) const
{
    // The search goes from the end because later objects are drawn over earlier ones. Rectangles
    // are half open: one from 0 to 100 holds 0 but not 100, so two that share an edge never both
    // claim a point on it.
    const QPoint p = screenToDesign(c, screen);
    for (int32_t i = Count - 1; i >= 0; --i) {
        const DesignRect &b = (*this)[i]->bounds;
        if (p.x() >= b.left && p.x() < b.right && p.y() >= b.top && p.y() < b.bottom)
            return (*this)[i];
    }
    return nullptr;
}

void DiagramObjectList::draw(QPainter &canvas, const DrawContext &c)
{
    for (int32_t i = 0; i < Count; ++i)
        (*this)[i]->draw(canvas, c, i);
}

void DiagramObjectList::drawSelection(QPainter &canvas, const DrawContext &c)
{
    for (int32_t i = 0; i < Count; ++i)
        (*this)[i]->drawSelection(canvas, c, i);
}

// Adds to the selection without clearing it first. The result is the object met last in the scan,
// row by row from the top, which need not be the topmost one.
DiagramObject *DiagramObjectList::selectInHitBitmap(QRect r, const QImage &hitBitmap)
{
    // QRect's right and bottom are inclusive, hence the limits of width - 1 and height - 1. A
    // rectangle wholly outside the image ends up reversed and selects nothing.
    const int left = std::max(r.left(), 0);
    const int top = std::max(r.top(), 0);
    const int right = std::min(r.right(), hitBitmap.width() - 1);
    const int bottom = std::min(r.bottom(), hitBitmap.height() - 1);
    if (left > right || top > bottom)
        return nullptr;
    // The rows are read below as 32-bit pixels, so other formats are converted first.
    const QImage image = hitBitmap.format() == QImage::Format_RGB32 || hitBitmap.format() == QImage::Format_ARGB32
                             ? hitBitmap
                             : hitBitmap.convertToFormat(QImage::Format_RGB32);
    DiagramObject *last = nullptr;
    // No masked pixel can equal this value, so the first pixel is always decoded.
    uint32_t previous = 0xFFFFFFFFu;
    for (int y = top; y <= bottom; ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        for (int x = left; x <= right; ++x) {
            const uint32_t pixel = row[x] & 0xFFFFFF;
            // Neighbouring pixels mostly share a colour, so a run of one colour is decoded once.
            // The value carries over from one row to the next.
            if (pixel == previous)
                continue;
            previous = pixel;
            const HitValue hit = decodeHitPixel(pixel);
            // A picture that no longer matches the list selects nothing.
            if (hit.index < 0 || hit.index >= Count)
                continue;
            last = (*this)[hit.index];
            last->selected = true;
        }
    }
    return last;
}

void DiagramObjectList::selectAll()
{
    for (int32_t i = 0; i < Count; ++i)
        (*this)[i]->selected = true;
}

void DiagramObjectList::clearSelection()
{
    for (int32_t i = 0; i < Count; ++i)
        (*this)[i]->selected = false;
}

int32_t DiagramObjectList::selectedCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < Count; ++i)
        n += (*this)[i]->selected ? 1 : 0;
    return n;
}

DiagramObject *DiagramObjectList::lastSelected() const
{
    for (int32_t i = Count - 1; i >= 0; --i)
        if ((*this)[i]->selected)
            return (*this)[i];
    return nullptr;
}

// Gives an object's position among the selected ones: with objects 1, 4 and 6 selected, object 4
// yields 1. A selected object that is not in this list also yields -1.
int32_t DiagramObjectList::selectedIndex(const DiagramObject *obj) const
{
    if (!obj || !obj->selected)
        return -1;
    int32_t n = 0;
    for (int32_t i = 0; i < Count; ++i) {
        if ((*this)[i] == obj)
            return n;
        if ((*this)[i]->selected)
            ++n;
    }
    return -1;
}

void DiagramObjectList::deleteSelected()
{
    // Runs backwards, so a deletion shifts only entries that were already visited.
    for (int32_t i = Count - 1; i >= 0; --i)
        if ((*this)[i]->selected)
            Delete(i);
    // The remaining objects have moved to new positions, which the stored references must follow.
    storeReferences();
}

void DiagramObjectList::bringSelectedToFront()
{
    // Both groups keep their inner order: with B and D selected, A B C D becomes A C B D.
    QList<DiagramObject *> kept, moved;
    for (int32_t i = 0; i < Count; ++i)
        ((*this)[i]->selected ? moved : kept).append((*this)[i]);
    kept += moved;
    // Only the pointers change places; each object is written back exactly once, so none is lost
    // or held twice.
    for (int32_t i = 0; i < Count; ++i)
        Data()[i] = kept[i];
    storeReferences();
}

void DiagramObjectList::sendSelectedToBack()
{
    QList<DiagramObject *> kept, moved;
    for (int32_t i = 0; i < Count; ++i)
        ((*this)[i]->selected ? moved : kept).append((*this)[i]);
    // The mirror case of bringSelectedToFront: with B and D selected, A B C D becomes B D A C.
    moved += kept;
    for (int32_t i = 0; i < Count; ++i)
        Data()[i] = moved[i];
    storeReferences();
}

void DiagramObjectList::storeReferences()
{
    for (int32_t i = 0; i < Count; ++i)
        (*this)[i]->storeReferences();
}

void DiagramObjectList::resolveReferences()
{
    for (int32_t i = 0; i < Count; ++i)
        (*this)[i]->resolveReferences();
}

// Asks each object for its extent through getBounds(), whereas getInnerBounds takes the plain
// bounds rectangles. An empty list gives a default rectangle.
DesignRect DiagramObjectList::getBounds() const
{
    if (Count == 0)
        return {};
    DesignRect r = (*this)[0]->getBounds();
    for (int32_t i = 1; i < Count; ++i)
        r = unite(r, (*this)[i]->getBounds());
    return r;
}

DesignRect DiagramObjectList::getSelectedBounds() const
{
    DesignRect r;
    // Without this flag the default rectangle would be united with the first selected object and
    // could stretch the result.
    bool any = false;
    for (int32_t i = 0; i < Count; ++i) {
        if (!(*this)[i]->selected)
            continue;
        r = any ? unite(r, (*this)[i]->getBounds()) : (*this)[i]->getBounds();
        any = true;
    }
    return r;
}

DesignRect DiagramObjectList::getInnerBounds() const
{
    if (Count == 0)
        return {};
    DesignRect r = normalizedRect((*this)[0]->bounds);
    for (int32_t i = 1; i < Count; ++i)
        r = unite(r, normalizedRect((*this)[i]->bounds));
    return r;
}

void DiagramObjectList::moveSelected(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta)
{
    QList<DiagramObject *> moving;
    for (int32_t i = 0; i < Count; ++i)
        if ((*this)[i]->selected)
            moving.append((*this)[i]);
    // A single object works out the movement itself and reports it in delta; with nothing
    // selected, delta keeps the caller's value.
    if (moving.size() == 1)
        moving.first()->moveHandle(dx, dy, handleNo, grid, shift, delta);
    if (moving.size() < 2)
        return;
    // The distance is snapped once for the whole selection: with a grid of 10, a dx of 14 moves by
    // 10. handleNo and shift play no part from here on.
    delta = QPoint(roundToMultiple(dx, grid.x()), roundToMultiple(dy, grid.y()));
    // Takes what each moveHandle reports, so that the caller's delta keeps the common distance.
    QPoint scratch;
    for (DiagramObject *obj : moving) {
        // A joined line refuses to be moved on its own; as part of the
        // selection it moves along, and its joined ends are put back on
        // their objects below, wherever those went.
        ConnectorBase *line = obj->toConnector();
        if (line && line->hasJoinedEnd())
            line->translate(delta);
        else
            obj->moveHandle(delta.x(), delta.y(), -1, grid, 0, scratch);
    }
    followJoins();
}

void DiagramObjectList::followJoins()
{
    for (int32_t i = 0; i < Count; ++i)
        if (ConnectorBase *line = (*this)[i]->toConnector())
            line->followJoinedObjects();
}

// All selected objects turn about the same center, which keeps their arrangement to each other.
void DiagramObjectList::rotateSelected(bool mirrorX, bool mirrorY, QPoint center, double angle)
{
    for (int32_t i = 0; i < Count; ++i)
        if ((*this)[i]->selected)
            (*this)[i]->rotate(mirrorX, mirrorY, center, angle);
}

void DiagramObjectList::saveToStream(BaseStream &stream)
{
    record::writeUInt16(stream, uint32_t(Count));
    for (int32_t i = 0; i < Count; ++i) {
        DiagramObject *obj = (*this)[i];
        // The id goes before the fields because readRecord needs it to create the right class
        // before it can read them.
        record::writeInt8(stream, obj->typeId());
        obj->saveToStream(stream);
    }
}

// Appends to what the list already holds. Objects read before an exception stay in the list, while
// the one being read is freed by its unique_ptr.
void DiagramObjectList::readRecord(record::RecordReader &in, int version)
{
    const int32_t base = Count;
    const int n = in.uint16();
    in.countObjects(n);
    // Room for the whole record at once (the count is at most 65535); a
    // record cut short keeps what it read.
    if (capacity < base + n)
        setCapacity(base + n);
    for (int i = 0; i < n; ++i) {
        const uint8_t id = in.uint8();
        // An end mark before the counted objects, or an id of no class: the
        // record is damaged, and reading on would take the following bytes
        // for the wrong fields.
        std::unique_ptr<DiagramObject> obj(id == otEndOfList ? nullptr : createObjectOfType(id));
        if (!obj)
            throw Exception(QStringLiteral("Invalid diagram"));
        obj->readRecord(in, version);
        // Stored indexes count from the start of the record. Appended to a list of 5 objects, an
        // end joined to object 2 must name object 7. Negative indexes mark ends without an object
        // and stay as they are.
        if (ConnectorBase *connector = obj->toConnector())
            for (ConnectorEnd &end : connector->ends)
                if (end.objectIndex >= 0)
                    end.objectIndex += base;
        add(obj.release());
    }
    // Waits until all objects are present, since a line may be joined to an object that comes
    // after it in the record.
    resolveReferences();
}

void DiagramObjectList::readFromStream(BaseStream &stream, int version)
{
    record::RecordReader in(stream);
    readRecord(in, version);
}

void DiagramObjectList::appendCopiesOf(DiagramObjectList &source)
{
    // The plain list record on both sides: a layer's colour or a palette's
    // header is not part of the objects.
    MemoryStream copy;
    // Brings the stored indexes up to date before they are written, as the copies are joined by
    // them alone. The record is complete before reading begins, so source may even be this list.
    source.storeReferences();
    source.DiagramObjectList::saveToStream(copy);
    copy.setPosition(0);
    record::RecordReader in(copy);
    DiagramObjectList::readRecord(in, DiagramFileVersion);
}

// --- DiagramLayer ----------------------------------------------------------

void DiagramLayer::saveToStream(BaseStream &stream)
{
    record::writeInt32(stream, color);
    DiagramObjectList::saveToStream(stream);
}

void DiagramLayer::readRecord(record::RecordReader &in, int version)
{
    color = in.int32();
    DiagramObjectList::readRecord(in, version);
}

// Writes the layout of a layer record, but with the selected objects only; the count must match
// the records that follow.
void DiagramLayer::copySelection(BaseStream &stream)
{
    record::writeInt32(stream, color);
    record::writeUInt16(stream, uint32_t(selectedCount()));
    for (int32_t i = 0; i < Count; ++i) {
        DiagramObject *obj = (*this)[i];
        if (!obj->selected)
            continue;
        record::writeInt8(stream, obj->typeId());
        // Positions in this record count selected objects only: object 4 of the layer may be
        // object 1 here. Connectors, which store such positions, therefore have their own way of
        // saving.
        if (auto *connector = obj->toConnector())
            connector->saveSelectedToStream(stream);
        else
            obj->saveToStream(stream);
    }
}

DiagramObject *DiagramLayer::pasteSelection(BaseStream &stream)
{
    record::RecordReader in(stream);
    // Skips the layer colour that copySelection wrote, so this layer keeps its own.
    in.int32();
    const int32_t first = Count;
    DiagramObjectList::readRecord(in, DiagramFileVersion);
    // Only the new objects are marked; an earlier selection stays unless the caller clears it.
    for (int32_t i = first; i < Count; ++i)
        (*this)[i]->selected = true;
    return Count > first ? (*this)[Count - 1] : nullptr;
}

// --- DiagramPage -----------------------------------------------------------

void DiagramPage::reset(const DiagramPage *templatePage)
{
    Clear();
    Add(new DiagramLayer);
    // The default is A4, 210 by 297 mm at 2520 units per millimetre. The title is not changed.
    width = templatePage ? templatePage->width : 529200;
    height = templatePage ? templatePage->height : 748440;
}

void DiagramPage::saveToStream(BaseStream &stream)
{
    record::writeInt32(stream, width);
    record::writeInt32(stream, height);
    record::writeText(stream, title);
    record::writeUInt16(stream, uint32_t(Count));
    for (int32_t i = 0; i < Count; ++i)
        (*this)[i]->saveToStream(stream);
}

void DiagramPage::readRecord(record::RecordReader &in, int version)
{
    width = in.int32();
    height = in.int32();
    title = in.text();
    const int n = in.uint16();
    in.countLayers(n);
    for (int i = 0; i < n; ++i) {
        auto *layer = new DiagramLayer;
        // Added before it is read, so the page already holds the layer if reading throws.
        Add(layer);
        layer->readRecord(in, version);
    }
}

QString pageTitle(const DiagramPage *page, int index)
{
    if (page && !page->title.isEmpty())
        return page->title;
    // The index counts from 0, so the first untitled page is "Page 1"; a null page gets the same
    // kind of title.
    return QStringLiteral("Page %1").arg(index + 1);
}

void drawPageBackground(const DiagramPage &page, QPainter &canvas, const DrawContext &c)
{
    canvas.setBrush(c.printing ? QColor(255, 255, 255) : colorFromValue(0xF0F7F9));
    canvas.setPen(QPen(Qt::black, 0));
    const QPoint a = designToScreen(c, QPoint(0, 0));
    const QPoint b = designToScreen(c, QPoint(page.width, page.height));
    canvas.drawRect(outlineRect(a.x(), a.y(), b.x(), b.y()));
    // The shadow is one millimetre at the horizontal scale. With the page ending at (210, 297) and
    // s = 4, one strip runs down the right side from 4 below the top, the other along the bottom
    // from x = 4 to 214, filling the corner without overlap.
    const int s = int(delphi::Round(c.scaleX * DesignUnitsPerMm));
    const QColor grey(0x80, 0x80, 0x80);
    canvas.fillRect(QRect(b.x(), a.y() + s, s, b.y() - a.y() - s), grey);
    canvas.fillRect(QRect(a.x() + s, b.y(), b.x() - a.x(), s), grey);
}

void drawPage(const DiagramPage &page, QPainter &canvas, const DrawContext &c)
{
    if (c.container)
        c.container->inheritedLayer().draw(canvas, c);
    for (int32_t i = 0; i < page.Count; ++i)
        page[i]->draw(canvas, c);
}

// --- DiagramDocument -------------------------------------------------------

DiagramDocument::DiagramDocument() : m_inheritedLayer(new DiagramLayer) {}

DiagramDocument::~DiagramDocument()
{
    Clear();
    // The inherited layer is not in the page list, so Clear() does not reach it.
    delete m_inheritedLayer;
}

void DiagramDocument::reset()
{
    Clear();
    auto *page = new DiagramPage;
    page->reset(nullptr);
    Add(page);
    m_inheritedLayer->Clear();
}

void DiagramDocument::saveToStream(BaseStream &stream)
{
    // The header stays uncompressed, so loading can check the kind and version before inflating
    // anything. The version is stored low byte first.
    const unsigned char header[6] = {3, 'Q', 'Z', 'd', uint8_t(DiagramFileVersion), 0};
    stream.Write(header, 6);
    // The records are written a few bytes at a time: the buffer hands the
    // compressor whole blocks.
    DeflateStream deflater(&stream, 1);
    BufferedStream body(0, DefaultBufferSize, &deflater);
    record::writeText(body, fontName);
    record::writeInt32(body, fontSize);
    record::writeInt32(body, reserved);
    DIAGRAM_ASSERT(Count <= 65535, "DiagramObjects");
    record::writeUInt16(body, uint32_t(Count));
    for (int32_t i = 0; i < Count; ++i)
        (*this)[i]->saveToStream(body);
    m_inheritedLayer->saveToStream(body);
    // The order matters: the buffer must pass its last bytes to the compressor before the
    // compressor ends its stream.
    body.finish();
    deflater.finish();
}

void DiagramDocument::loadFromStream(BaseStream &stream)
{
    unsigned char header[6] = {0, 0, 0, 0, 0, 0};
    int32_t got = 0;
    try {
        got = stream.Read(header, 6);
    } catch (const EInOutError &) {
        got = 0; // shorter than a header: no diagram
    }
    if (got < 6 || header[0] != 3 || header[1] != 'Q' || header[2] != 'Z' || header[3] != 'd')
        throw Exception(QStringLiteral("Invalid diagram"));
    // Low byte first: the bytes 5 and 0 give version 5.
    const int version = header[4] | (header[5] << 8);
    if (version > DiagramFileVersion)
        throw Exception(QStringLiteral("File from newer program version"));
    DiagramDocument loaded;
    try {
        loaded.readBody(stream, version);
    } catch (const EInOutError &e) {
        throw Exception(QStringLiteral("The diagram file is damaged or incomplete (%1)").arg(e.message()));
    }
    // Reached only after a complete read. The swap leaves the old pages in loaded, whose
    // destructor frees them.
    takeOver(loaded);
}

// Reads in exactly the order in which saveToStream writes. It appends pages, so it expects a fresh
// document; a file below version 5 has no inherited layer and leaves that layer empty.
void DiagramDocument::readBody(BaseStream &stream, int version)
{
    DeflateStream inflater(&stream, 0);
    record::RecordReader body(inflater, DefaultBufferSize);
    fontName = body.text();
    fontSize = body.int32();
    reserved = body.int32();
    const int pages = body.uint16();
    for (int i = 0; i < pages; ++i) {
        auto *page = new DiagramPage;
        Add(page);
        page->readRecord(body, version);
    }
    // The inherited layer is one beside those of the pages: the bound on
    // layers admits as many pages of three layers as a file holds.
    if (version >= 5)
        m_inheritedLayer->readRecord(body, version);
    // The compressed body must reach its end mark: a file cut short after
    // the last field would otherwise read as complete.
    body.probeEnd();
}

void DiagramDocument::takeOver(DiagramDocument &other)
{
    // These three describe one array and must change hands together. Layers and objects stay where
    // they are in memory, so the objects' owner pointers remain valid.
    std::swap(items, other.items);
    std::swap(Count, other.Count);
    std::swap(capacity, other.capacity);
    std::swap(m_inheritedLayer, other.m_inheritedLayer);
    fontName = other.fontName;
    fontSize = other.fontSize;
    reserved = other.reserved;
}

// --- PropertyBag -----------------------------------------------------------

QVariant PropertyBag::getProperty(int n) const
{
    if (n >= 0 && n <= LastObjectProperty && (supported & propertyBit(n)))
        return values[n];
    return DiagramObject::getProperty(n);
}

void PropertyBag::setProperty(int n, const QVariant &value)
{
    // Only the numbered properties have a slot.
    if (n < 0 || n > LastObjectProperty)
        return;
    // Setting a value also marks the property as supported, which makes getProperty answer from
    // the bag.
    supported |= propertyBit(n);
    values[n] = value;
}

DiagramObject *PropertyBag::clone() const
{
    assertionFailure("a property bag is never copied", "DiagramObjects");
}

uint8_t PropertyBag::typeId() const
{
    assertionFailure("a property bag is never stored", "DiagramObjects");
}

// The first selected object that has a property decides its value, and later ones only fill gaps:
// if the first lacks property 3 and the second has it, the second supplies it. Properties already
// in the bag are kept.
void PropertyBag::fillFromSelection(DiagramObjectList &list)
{
    for (int32_t i = 0; i < list.Count; ++i) {
        DiagramObject *obj = list[i];
        if (!obj->selected)
            continue;
        const ObjectProperties has = obj->supportedProperties();
        for (int n = 0; n <= LastObjectProperty; ++n) {
            if (!(has & propertyBit(n)) || (supported & propertyBit(n)))
                continue;
            setProperty(n, obj->getProperty(n));
            // Code that reads the bounds field directly, not through getProperty, needs the
            // rectangle as well.
            if (n == opBounds)
                bounds = obj->bounds;
        }
    }
}

} // namespace diagram

} // namespace zorvo
