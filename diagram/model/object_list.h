#pragma once
// The containers of a diagram: object lists (a layer is one), pages of
// layers, and the document of pages with its file format (".qzd": the byte 3,
// "QZd", a 16-bit version, then a raw deflate body).
#include "codecs/streams/dynamic_lists.h"
#include "diagram/model/diagram_object.h"

#include <QRect>

#include <memory>

class QImage;

namespace zorvo {

namespace diagram {

// The clipboard format under which the editor puts the copySelection
// record (an int32 byte count, then the record).
constexpr char DiagramClipboardFormat[] = "Plotwright diagram";
// The MIME type the record travels under on this platform's clipboard.
constexpr char DiagramClipboardMimeType[] = "application/x-plotwright-diagram";

// At most this many objects in one list: the stream count is 16 bits.
constexpr int32_t MaxObjectsPerList = 65535;

class DiagramObjectList : public DynamicObjectList<DiagramObject>
{
public:
    const char *className() const override { return "TBaseObjectList"; }

    // Appends and makes the list the object's owner.
    int32_t add(DiagramObject *obj);
    void insert(int32_t index, DiagramObject *obj);

    // The topmost object whose rectangle holds the screen point.
    DiagramObject *objectAt(QPoint screen, const DrawContext &c) const;
    virtual void draw(QPainter &canvas, const DrawContext &c);
    void drawSelection(QPainter &canvas, const DrawContext &c);
    // Selects every object whose colour appears in the rectangle of the
    // picking image; returns the last one so selected.
    DiagramObject *selectInHitBitmap(QRect r, const QImage &hitBitmap);

    void selectAll();
    void clearSelection();
    int32_t selectedCount() const;
    DiagramObject *lastSelected() const;
    // How many selected objects come before Obj; -1 when it is not selected.
    int32_t selectedIndex(const DiagramObject *obj) const;
    void deleteSelected();
    void bringSelectedToFront();
    void sendSelectedToBack();
    void storeReferences();
    void resolveReferences();
    DesignRect getBounds() const;
    DesignRect getSelectedBounds() const;
    DesignRect getInnerBounds() const;
    // One selected object: its MoveHandle. Several: each moves by the
    // snapped distance, and every line joined to a moved object follows it,
    // selected or not (followJoins).
    void moveSelected(int dx, int dy, int handleNo, QPoint grid, uint8_t shift, QPoint &delta);
    // Every connector of the list with a joined end takes the link points of
    // its objects again, the selected ones too (which the objects' own
    // notices skip): after the objects of a selection moved one by one.
    void followJoins();
    void rotateSelected(bool mirrorX, bool mirrorY, QPoint center, double angle);

    void saveToStream(BaseStream &stream) override;
    virtual void readRecord(record::RecordReader &in, int version);
    // The same, taking from the stream only the record's bytes.
    void readFromStream(BaseStream &stream, int version);
    // Appends a copy of every object of Source, in order, made from the
    // objects' stored records: the copies hold all that a file holds (texts,
    // code lines, control points, links) and the lines among them are joined
    // to the same objects at the same points.
    void appendCopiesOf(DiagramObjectList &source);
};

class DiagramLayer : public DiagramObjectList
{
public:
    const char *className() const override { return "TDiagramLayer"; }

    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version) override;
    // The clipboard record of the selected objects.
    void copySelection(BaseStream &stream);
    // Appends the objects of a clipboard record, selected; returns the last.
    DiagramObject *pasteSelection(BaseStream &stream);

    int32_t color = -1; // kept and stored, never drawn
};

class DiagramPage : public DynamicObjectList<DiagramLayer>
{
public:
    const char *className() const override { return "TDiagramPage"; }

    // One empty layer; the size of Template, or A4.
    void reset(const DiagramPage *templatePage = nullptr);
    void saveToStream(BaseStream &stream) override;
    void readRecord(record::RecordReader &in, int version);

    QString title;
    int32_t width = 529200;
    int32_t height = 748440;
};

class DiagramDocument : public DynamicObjectList<DiagramPage>
{
public:
    DiagramDocument();
    ~DiagramDocument() override;
    const char *className() const override { return "TDiagramContainer"; }

    // One new A4 page with one layer, an empty inherited layer; the font and
    // the reserved field stay.
    void reset();
    void saveToStream(BaseStream &stream) override;
    // Reads the whole file into a new document and takes it over only when
    // all of it was read: a bad file leaves this document as it was.
    void loadFromStream(BaseStream &stream) override;

    DiagramLayer &inheritedLayer() const { return *m_inheritedLayer; }

    QString fontName;
    int32_t fontSize = 0;
    int32_t reserved = 0; // written back as read, never interpreted

private:
    void readBody(BaseStream &stream, int version);
    void takeOver(DiagramDocument &other);

    DiagramLayer *m_inheritedLayer;
};

// A bag of property values with which a dialog edits what several selected
// objects have in common. Never stored or copied.
class PropertyBag : public DiagramObject
{
public:
    const char *className() const override { return "TPropertyObject"; }

    QVariant getProperty(int n) const override;
    void setProperty(int n, const QVariant &value) override;
    ObjectProperties supportedProperties() const override { return supported; }
    DiagramObject *clone() const override;
    uint8_t typeId() const override;

    // Takes each property from the first selected object of the list that
    // has it.
    void fillFromSelection(DiagramObjectList &list);

    ObjectProperties supported = 0;
    QVariant values[LastObjectProperty + 1];
    DiagramObjectList *sourceList = nullptr;
};

// The page's title, or "Page n" for an untitled one.
QString pageTitle(const DiagramPage *page, int index);
void drawPageBackground(const DiagramPage &page, QPainter &canvas, const DrawContext &c);
// The document's inherited layer (when the context has the document), then
// every layer of the page.
void drawPage(const DiagramPage &page, QPainter &canvas, const DrawContext &c);

} // namespace diagram

} // namespace zorvo
