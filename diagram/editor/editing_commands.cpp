// The diagram window's editing commands: the clipboard (copy, cut, paste),
// paste special, inserted pictures, alignment, turning, and the conversion
// of a selection to a metafile.
#include "platform/small_helpers.h"
#include "diagram/editor/diagram_canvas.h"
#include "diagram/editor/diagram_editor_window.h"
#include "diagram/editor/paste_special_dialog.h"
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/ico_loader.h"
#include "codecs/image/linear_bitmap.h"
#include "diagram/model/picture_objects.h"
#include "diagram/model/text_object.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/widgets/message_form.h"
#include "diagram/widgets/open_picture_dialog.h"
#include "platform/round_int.h"
#include "platform/dialog_service.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>

#include <numbers>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

// Copies the whole stream into an array of its own. The position is set back to 0 first, because
// writing leaves it behind the last byte; afterwards it stands at the end again.
QByteArray streamBytes(MemoryStream &m)
{
    QByteArray out(m.getSize(), '\0');
    m.setPosition(0);
    m.Read(out.data(), int32_t(out.size()));
    return out;
}

// The copied selection, offered in three forms that are made only when a
// program asks for them.
class DiagramMimeData : public QMimeData
{
public:
    // Record, scale and font are kept by value, since a program may ask for the data long after
    // the window has changed its selection, zoom or font.
    DiagramMimeData(QByteArray record, double scale, QFont font)
        : m_record(std::move(record)), m_scale(scale), m_font(std::move(font))
    {
    }

    QStringList formats() const override
    {
        // The order is a preference: paste() takes the first format it knows, so the editor's own
        // form leads. With a metafile engine the list is own form, EMF, PNG; without one EMF is
        // left out.
        QStringList f = {QLatin1String(DiagramClipboardMimeType), QStringLiteral("image/png")};
        if (metafileEngine())
            f.insert(1, QStringLiteral("image/x-emf"));
        return f;
    }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    // The own form is the record with its size in front. The two picture forms are made by pasting
    // the record into a temporary layer and drawing that, so the document itself is not touched.
    QVariant retrieveData(const QString &mimeType, QMetaType) const override
    {
        if (mimeType == QLatin1String(DiagramClipboardMimeType)) {
            // The size goes in front as four bytes, lowest first, whatever the machine's byte
            // order: 300 is 0x12C and becomes 2C 01 00 00. The Diagram case of paste() reads it
            // back the same way.
            QByteArray block(4, '\0');
            const uint32_t n = uint32_t(m_record.size());
            for (int i = 0; i < 4; ++i)
                block[i] = char(n >> (8 * i));
            return block + m_record;
        }
        if (mimeType != QLatin1String("image/png") && mimeType != QLatin1String("image/x-emf"))
            return QVariant();
        // The selection drawn on its own.
        DiagramLayer layer;
        // The stream needs writable bytes, which a const method can't get from m_record; this copy
        // has to live as long as the stream.
        QByteArray record = m_record;
        MemBlockStream s(record.data(), int32_t(record.size()));
        try {
            // An exception must not travel into Qt's clipboard code that called this, so a bad
            // record gives an empty answer.
            layer.pasteSelection(s);
        } catch (const Exception &) {
            return QVariant();
        }
        // Pasted objects arrive selected, as paste() relies on too; the picture is drawn with none
        // selected.
        layer.clearSelection();
        const DesignRect b = layer.getBounds();
        DrawContext c;
        c.scaleX = c.scaleY = m_scale;
        c.printing = true;
        c.font = m_font;
        // The offsets bring the top left corner of the bounds to pixel 1, and the 2 added to width
        // and height leaves a pixel of margin on both sides. With left 25200, right 50400 and a
        // scale of 0.01 the offset is -251 and the width 254, so the edges fall on 1 and 253.
        c.offsetX = roundInt(-b.left * m_scale) + 1;
        c.offsetY = roundInt(-b.top * m_scale) + 1;
        // Subtracting as double keeps far apart bounds from overflowing an int, and the lower
        // limit of 1 keeps the image from being empty.
        const int w = std::max(1, roundInt((double(b.right) - b.left) * m_scale) + 2);
        const int h = std::max(1, roundInt((double(b.bottom) - b.top) * m_scale) + 2);
        if (mimeType == QLatin1String("image/x-emf")) {
            try {
                // The second size is the frame in hundredths of a millimetre. A millimetre is 2520
                // design units, a hundredth is 25.2, so 25200 units give 1000, which is 10 mm.
                const MetafilePicture picture = MetafilePicture::record(
                    QSize(w, h), QSize(roundInt((double(b.right) - b.left) / 25.2), roundInt((double(b.bottom) - b.top) / 25.2)),
                    [&](QPainter &p) { layer.draw(p, c); });
                return picture.bytes();
            } catch (const Exception &) {
                return QVariant();
            }
        }
        QImage image(w, h, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the background has to be filled before drawing.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter p(&image);
            layer.draw(p, c);
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }

private:
    QByteArray m_record;
    double m_scale;
    QFont m_font;
};

} // namespace

void DiagramEditorWindow::copySelection()
{
    if (!activeObject)
        return;
    // The record is made from the selected objects, so the active one is marked to be sure it is
    // among them.
    activeObject->selected = true;
    MemoryStream m;
    currentLayer().copySelection(m);
    // The clipboard takes ownership of the mime data. A clipboard scale below 1 from the settings
    // counts as 1, which keeps the pictures at least at screen size.
    QApplication::clipboard()->setMimeData(
        new DiagramMimeData(streamBytes(m), std::max(1, settings.clipboardScale) * screenScale, canvasContext.font));
}

void DiagramEditorWindow::cutSelection()
{
    if (!activeObject)
        return;
    // The copy has to come first, as the deletion takes away the objects it is made from.
    copySelection();
    deleteSelection();
}

// Maps the mime types to the formats paste() can handle, in the order of the source program's
// preference. Unknown types are passed over and a format is listed once, so EMF together with WMF
// gives a single Metafile entry.
QList<PasteFormat> pasteFormatsInClipboardOrder(const QMimeData &data)
{
    QList<PasteFormat> out;
    for (const QString &type : data.formats()) {
        // The metafile types also begin with "image/", so they have to be tested before the
        // general bitmap rule.
        PasteFormat f = PasteFormat::None;
        if (type == QLatin1String(DiagramClipboardMimeType))
            f = PasteFormat::Diagram;
        else if (type == QLatin1String("image/x-emf") || type == QLatin1String("image/x-wmf"))
            f = PasteFormat::Metafile;
        else if (type.startsWith(QLatin1String("image/")) || type == QLatin1String("application/x-qt-image"))
            f = PasteFormat::Bitmap;
        else if (type == QLatin1String("text/plain") || type.startsWith(QLatin1String("text/plain;")))
            f = PasteFormat::Text;
        if (f != PasteFormat::None && !out.contains(f))
            out.append(f);
    }
    return out;
}

// Tag 1 lets the user pick among the formats present; other tags take the clipboard's first one.
// If nothing usable is found the format stays None and the switch throws. The data pointer is
// therefore not followed when the clipboard has no data.
void DiagramEditorWindow::paste(int tag)
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    const QList<PasteFormat> available = data ? pasteFormatsInClipboardOrder(*data) : QList<PasteFormat>();
    PasteFormat format = PasteFormat::None;
    if (tag == 1) {
        PasteSpecialDialog dialog(this);
        const std::pair<PasteFormat, QString> entries[] = {
            {PasteFormat::Diagram, DialogService::applicationTitle()},
            {PasteFormat::Metafile, QStringLiteral("Windows metafile")},
            {PasteFormat::Bitmap, QStringLiteral("Bitmap")},
            {PasteFormat::Text, QStringLiteral("Text")}};
        // The list shows the formats in this fixed order and leaves out those not present, so a
        // row number says nothing about the format. That is why each item carries the format's
        // number.
        for (const auto &[f, caption] : entries) {
            if (!available.contains(f))
                continue;
            auto *item = new QListWidgetItem(caption, dialog.listBox);
            item->setData(Qt::UserRole, int(f));
        }
        if (dialog.listBox->count() > 0) {
            dialog.listBox->setCurrentRow(0);
            Hooks &h = hooks();
            // The hook gets the filled dialog and stands in for exec(). A refusal or a list
            // without a current item returns before the layer is touched.
            const bool accepted = h.pasteSpecial ? h.pasteSpecial(dialog) : dialog.exec() == QDialog::Accepted;
            if (!accepted || !dialog.listBox->currentItem())
                return;
            format = PasteFormat(dialog.listBox->currentItem()->data(Qt::UserRole).toInt());
        }
    } else if (!available.isEmpty()) {
        format = available.first();
    }

    DiagramLayer &layer = currentLayer();
    // New objects start at the pointer position taken down to a multiple of the grid step; with a
    // step of 2520 an x of 3000 becomes 2520.
    const QPoint topLeft(floorToMultiple(mousePos.x(), settings.gridX), floorToMultiple(mousePos.y(), settings.gridY));
    // Makes the new object the selected and active one, in place of what was selected before.
    auto addObject = [&](DiagramObject *obj) {
        layer.clearSelection();
        layer.add(obj);
        activeObject = nullptr;
        selectObject(obj);
    };
    switch (format) {
    case PasteFormat::Diagram: {
        QByteArray block = data->data(QLatin1String(DiagramClipboardMimeType));
        // This also keeps the subtraction of 4 below from going negative, which as an unsigned
        // number would let a huge size pass.
        if (block.size() < 4)
            throw Exception(QStringLiteral("Unsupported clipboard format"));
        // The bytes go through uint8_t because char may be signed: E8 would otherwise widen to
        // FFFFFFE8 and spoil the upper bytes of the sum.
        const uint32_t n = uint32_t(uint8_t(block[0])) | uint32_t(uint8_t(block[1])) << 8
                           | uint32_t(uint8_t(block[2])) << 16 | uint32_t(uint8_t(block[3])) << 24;
        // A size that claims more than the block holds is not read past.
        if (n > uint32_t(block.size() - 4))
            throw Exception(QStringLiteral("Unsupported clipboard format"));
        // The old selection has to go before the paste, since the bounds and moves below work on
        // whatever is selected and should reach the pasted objects alone.
        selectObject(nullptr);
        layer.clearSelection();
        // Compared with the count after the paste, this tells whether the record held any object.
        const int32_t first = layer.Count;
        MemBlockStream s(block.data() + 4, int32_t(n));
        layer.pasteSelection(s);
        QPoint moved;
        // One grid step of shift keeps a copy from lying exactly on the object it was copied from.
        // With both steps at 1 it would hardly show and is left out.
        if (settings.gridX > 1 || settings.gridY > 1)
            layer.moveSelected(settings.gridX, settings.gridY, -1, QPoint(1, 1), 0, moved);
        // Taken after the shift. If the centre of the pasted objects lies outside the visible
        // canvas, they are moved until it is near the pointer, in whole grid steps, so that the
        // user sees what arrived.
        const DesignRect b = layer.getSelectedBounds();
        const QPoint centre((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        const QPoint screen = designToScreen(canvasContext, centre);
        if (layer.Count > first && !canvasFrame->rect().contains(screen))
            layer.moveSelected(mousePos.x() - centre.x(), mousePos.y() - centre.y(), 0,
                               QPoint(settings.gridX, settings.gridY), 0, moved);
        // The last object of the layer becomes the active one.
        if (layer.Count > 0)
            selectObject(layer[layer.Count - 1]);
        break;
    }
    case PasteFormat::Metafile: {
        // EMF is preferred where the clipboard offers both metafile types.
        const QByteArray bytes = data->data(data->hasFormat(QStringLiteral("image/x-emf")) ? QStringLiteral("image/x-emf")
                                                                                            : QStringLiteral("image/x-wmf"));
        const MetafilePicture picture = MetafilePicture::fromBytes(bytes);
        MetafileObject *obj = MetafileObject::createFromMetafile(picture);
        const QSize f = picture.frameSize();
        // The frame is in hundredths of a millimetre and a millimetre is 2520 design units, so a
        // frame 1000 wide becomes 25200 units.
        obj->bounds = {topLeft.x(), topLeft.y(), topLeft.x() + roundInt(f.width() * 2520 / 100.0),
                       topLeft.y() + roundInt(f.height() * 2520 / 100.0)};
        addObject(obj);
        break;
    }
    case PasteFormat::Bitmap: {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            throw Exception(QStringLiteral("Unsupported clipboard format"));
        LinearBitmap bitmap;
        bitmap.fromImage(image);
        BitmapObject *obj = BitmapObject::createFromBitmap(bitmap);
        // The lower limit of 1 guards the division below.
        const int dpi = std::max(1, logicalDpiX());
        // An inch is 64008 design units, so 96 pixels at 96 dots per inch are 64008 wide. The
        // product needs 64 bits: 40000 pixels times 64008 is already more than an int32_t holds.
        obj->bounds = {topLeft.x(), topLeft.y(), int(topLeft.x() + int64_t(bitmap.width) * 64008 / dpi),
                       int(topLeft.y() + int64_t(bitmap.height) * 64008 / dpi)};
        addObject(obj);
        break;
    }
    case PasteFormat::Text: {
        QString text = data->text();
        text.replace(QLatin1Char('\r'), QLatin1Char('\\'));
        text.replace(QLatin1Char('\n'), QLatin1Char('n'));
        auto *obj = new TextObject(text);
        const QFontMetrics fm(canvasContext.font);
        // Measured on the clipboard's text, where the line breaks are still real ones. The large
        // rectangle keeps the limits out of play, and dividing by the screen scale turns pixels
        // into design units.
        const QRect r = fm.boundingRect(QRect(0, 0, 100000, 100000), 0, data->text());
        obj->bounds = {topLeft.x(), topLeft.y(), topLeft.x() + roundInt(r.width() / screenScale),
                       topLeft.y() + roundInt(r.height() / screenScale)};
        addObject(obj);
        break;
    }
    default:
        throw Exception(QStringLiteral("Unsupported clipboard format"));
    }
    objectsChanged(QStringLiteral("paste"), true);
    redraw();
}

// Places a picture file at the pointer. Without the dialog it takes the name already in
// pictureFileName, which a cancelled dialog leaves alone.
void DiagramEditorWindow::insertPicture(bool withDialog)
{
    if (withDialog) {
        QString filter = BitmapLoaders::instance().loadFilter();
        // The first entry lists every known pattern; it shows under its own name.
        const int bar = int(filter.indexOf(QLatin1Char('|')));
        if (bar >= 0)
            filter.insert(bar, QLatin1Char(')'));
        filter.prepend(QStringLiteral("Known image formats ("));
        QString name = pictureFileName;
        if (!executeOpenPictureDialog(name, filter, ofHideReadOnly | ofFileMustExist | ofEnableSizing, this))
            return;
        pictureFileName = name;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard gives the cursor back on the normal way out and on the exceptions thrown below.
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // Upper case makes "emf" and "EMF" take the same branch; other extensions go to the bitmap
    // loaders.
    const QString ext = extractExtension(pictureFileName).toUpper();
    PictureObject *obj = nullptr;
    if (ext == QLatin1String("EMF") || ext == QLatin1String("WMF")) {
        QFile file(pictureFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(pictureFileName, file.errorString()));
        // Metafiles are read whole; one larger than this is not a picture
        // anybody means to place in a diagram.
        constexpr qint64 maxMetafileSize = 256 * 1024 * 1024;
        if (file.size() > maxMetafileSize)
            throw Exception(QStringLiteral("Invalid metafile"));
        const MetafilePicture picture = MetafilePicture::fromBytes(file.readAll());
        auto *m = MetafileObject::createFromMetafile(picture);
        const QSize f = picture.frameSize();
        // Same units as in paste(), but the pointer position is used as it is, without the grid.
        m->bounds = {mousePos.x(), mousePos.y(), mousePos.x() + roundInt(f.width() * 2520 / 100.0),
                     mousePos.y() + roundInt(f.height() * 2520 / 100.0)};
        obj = m;
    } else {
        LinearBitmap bitmap;
        {
            // Of an icon file with several images the user picks one.
            IconOptions options;
            options.useFirstImage = false;
            // The scope ends with the inner block, right after the load it is meant for.
            IconOptionsScope scope(options);
            bitmap.loadFromFile(pictureFileName);
        }
        auto *b = BitmapObject::createFromBitmap(bitmap);
        const int dpi = std::max(1, logicalDpiX());
        b->bounds = {mousePos.x(), mousePos.y(), int(mousePos.x() + int64_t(bitmap.width) * 64008 / dpi),
                     int(mousePos.y() + int64_t(bitmap.height) * 64008 / dpi)};
        obj = b;
    }
    // completeBaseName cuts at the last dot, so "scan.v2.png" adds "scan.v2" to the name.
    obj->name += QLatin1Char(' ') + QFileInfo(pictureFileName).completeBaseName();
    DiagramLayer &layer = currentLayer();
    layer.clearSelection();
    layer.add(obj);
    selectObject(obj);
    objectsChanged(QStringLiteral("add %1").arg(obj->name), true);
}

// Replaces the selected objects with one metafile of the same look. They are copied through a
// record into a temporary layer, drawn from there, and removed from the document after the
// recording has succeeded.
void DiagramEditorWindow::convertToMetafile()
{
    DiagramLayer &layer = currentLayer();
    const int32_t selected = layer.selectedCount();
    // A single metafile is already the result, so there is nothing to do for it.
    if (selected == 0 || (selected == 1 && dynamic_cast<MetafileObject *>(activeObject)))
        return;
    // Has to be read before the deletion. With several objects no one name fits and the new object
    // gets an empty one.
    const QString keptName = selected == 1 ? layer.lastSelected()->name : QString();
    MemoryStream m;
    layer.copySelection(m);
    QByteArray record = streamBytes(m);
    DiagramLayer copy;
    MemBlockStream s(record.data(), int32_t(record.size()));
    copy.pasteSelection(s);
    copy.clearSelection();
    const DesignRect b = copy.getBounds();
    // 1200 pixels to the inch of 64008 design units, which makes a pixel 53.34 units.
    constexpr double scale = 1200.0 / 64008;
    DrawContext c;
    c.scaleX = c.scaleY = scale;
    c.printing = true;
    c.font = canvasContext.font;
    // As for the clipboard pictures, the drawing starts at pixel 1 and the size has 2 pixels to
    // spare, a margin of one on each side.
    c.offsetX = roundInt(-b.left * scale) + 1;
    c.offsetY = roundInt(-b.top * scale) + 1;
    const QSize pixels(roundInt((double(b.right) - b.left) * scale) + 2, roundInt((double(b.bottom) - b.top) * scale) + 2);
    // One pixel at 1200 dots per inch is 2540 / 1200 hundredths of a millimetre.
    const QSize frame(roundInt(pixels.width() * 2540 / 1200.0), roundInt(pixels.height() * 2540 / 1200.0));
    // Recorded before anything is taken away: without a metafile engine the
    // selection stays as it was.
    const MetafilePicture picture = MetafilePicture::record(pixels, frame, [&](QPainter &p) { copy.draw(p, c); });
    // The active object is let go first, so that it does not point to something the next line
    // deletes.
    selectObject(nullptr);
    layer.deleteSelected();
    MetafileObject *obj = MetafileObject::createFromMetafile(picture);
    obj->name = keptName;
    // The 53 units are the margin of one pixel in the recording. Without them the picture would be
    // squeezed into the old bounds and come out a little smaller than the objects were.
    obj->bounds = {b.left - 53, b.top - 53, b.right + 53, b.bottom + 53};
    layer.add(obj);
    selectObject(obj);
    objectsChanged(QStringLiteral("Convert to metafile"), true);
}

void DiagramEditorWindow::alignSelection(int tag)
{
    DiagramLayer &layer = currentLayer();
    if (!activeObject)
        return;
    const bool single = layer.selectedCount() == 1;
    // A single object is aligned to the page, several to the bounds they have together. The
    // rectangle is taken once before the loop, so objects moved early don't shift the target for
    // later ones.
    const DesignRect r = single ? DesignRect{0, 0, currentPage().width, currentPage().height} : layer.getSelectedBounds();
    for (int32_t i = 0; i < layer.Count; ++i) {
        DiagramObject *obj = layer[i];
        if (single ? obj != activeObject : !obj->selected)
            continue;
        const DesignRect b = obj->getBounds();
        QPoint move;
        switch (tag) {
        case 1: move = QPoint(r.left - b.left, 0); break;
        // Centring works out the new left edge and subtracts the old one. With a target from 0 to
        // 1000 and an object from 100 to 300 the new edge is 400 and the move 300.
        case 2: move = QPoint((r.left + r.right + b.left - b.right) / 2 - b.left, 0); break;
        case 3: move = QPoint(r.right - b.right, 0); break;
        case 4: move = QPoint(0, r.top - b.top); break;
        case 5: move = QPoint(0, (r.top + r.bottom + b.top - b.bottom) / 2 - b.top); break;
        case 6: move = QPoint(0, r.bottom - b.bottom); break;
        case 7: move = QPoint(r.left - b.left, r.top - b.top); break;
        // The tag is the same for all objects, so an unknown one leaves on the first, before
        // anything has moved.
        default: return;
        }
        QPoint delta;
        obj->moveHandle(move.x(), move.y(), -1, QPoint(1, 1), 0, delta);
        // Fill first brings the top left corners together, then handle 4 takes up the difference
        // in size. The sizes in b still hold, since the move does not change them.
        if (tag == 7)
            obj->moveHandle(r.width() - b.width(), r.height() - b.height(), 4, QPoint(1, 1), 0, delta);
    }
    // Lines joined to the aligned objects follow them, selected or not.
    layer.followJoins();
    static const char *names[] = {"", "Left", "Center", "Right", "Top", "Center", "Bottom", "Fill"};
    objectsChanged(QString::fromLatin1(names[tag]), false);
}

void DiagramEditorWindow::rotateSelection(int tag, double anyAngleDegrees)
{
    DiagramLayer &layer = currentLayer();
    if (!activeObject)
        return;
    // The selection turns as a whole about the middle of its joint bounds, which keeps the
    // objects' places relative to each other.
    const DesignRect b = layer.getSelectedBounds();
    const QPoint centre((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    constexpr double pi = std::numbers::pi;
    switch (tag) {
    case 1: layer.rotateSelected(true, false, centre, 0); break;
    case 2: layer.rotateSelected(false, true, centre, 0); break;
    // Angles are passed in radians with the sign reversed. Tag 6 does the same for any number of
    // degrees, so 90 there equals this case.
    case 3: layer.rotateSelected(false, false, centre, -pi / 2); break;
    case 4: layer.rotateSelected(false, false, centre, -pi); break;
    case 5: layer.rotateSelected(false, false, centre, -3 * pi / 2); break;
    case 6: layer.rotateSelected(false, false, centre, -anyAngleDegrees * pi / 180); break;
    default: return;
    }
    static const char *names[] = {"", "Mirror", "Flip", "Rotate 90\u00b0", "Rotate 180\u00b0", "Rotate 270\u00b0",
                                  "Any angle"};
    // The degree sign is not ASCII, hence fromUtf8 here where the alignment names do with
    // fromLatin1.
    objectsChanged(QString::fromUtf8(names[tag]), false);
}

} // namespace diagram

} // namespace zorvo
