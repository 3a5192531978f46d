/*
 * Turns what a QPainter draws into the bytes of an EMF or WMF file. The paint engine maps the
 * painter's calls to device pixels and appends them to a list of operations, without writing a
 * record yet. toEmf and toWmf replay that list through writeOps into a writer for their format,
 * which has uemf build the records and completes the header in finish. Converting leaves the list
 * unchanged, so one recording can be written in both formats. Painting has to come first, because
 * a conversion holds just the operations collected so far.
 */
#include "codecs/image/metafile_recorder.h"

#include <QPainterPath>
#include <QTextItem>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <uemf.h>
// libwmf's api.h, which the metafile reader includes, declares a C function
// wmf_free of its own. This file never calls uwmf's, so its declaration takes
// another name here and the two headers can meet in one translation unit.
#define wmf_free uwmf_wmf_free
#include <uwmf.h>
#undef wmf_free
}

namespace zorvo {

namespace diagram {

// The drawing operations the paint engine records. The engine (a class the
// header names) keeps them in a member, so they are not file-local.

// What one drawing operation needs of the painter's state.
struct RecordedStyle {
    // When false the writers select a null pen, and the colour, width and dash style below have no
    // visible effect.
    bool pen = true;
    QRgb penColor = qRgb(0, 0, 0);
    // In device pixels: currentStyle has already applied the painter's scale and raised the result
    // to at least 1.
    int penWidth = 1;
    // Also the index into the styles tables of both writers, so the order here and there must
    // agree and the value must stay within 0 to 4.
    int penStyle = 0; // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
    bool brush = false;
    QRgb brushColor = qRgb(255, 255, 255);
    bool winding = false;
    bool operator==(const RecordedStyle &o) const
    {
        // writeOps skips the selection records when two styles compare equal. A new field must be
        // compared here too, or a change in it alone would not reach the file.
        return pen == o.pen && penColor == o.penColor && penWidth == o.penWidth && penStyle == o.penStyle
               && brush == o.brush && brushColor == o.brushColor && winding == o.winding;
    }
};

struct RecordedFont {
    QString family;
    // The writers negate it, because a negative height in a logical font means character height
    // and a positive one means cell height.
    int height = 12; // character height in pixels
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    // Ranges from 0 to 3599 as drawTextItem fills it.
    int escapement = 0; // tenths of a degree, counter-clockwise
    bool operator==(const RecordedFont &o) const
    {
        return family == o.family && height == o.height && weight == o.weight && italic == o.italic
               && underline == o.underline && strikeOut == o.strikeOut && escapement == o.escapement;
    }
};

// One recorded call, in device pixels. Polygon and Polyline use style and points, Ellipse uses
// style and rect, Image uses rect and image. Text uses text, font, textColor and the first of
// points as the start of its baseline. The engine fills the struct by position, so reordering the
// members means changing those initialisers.
struct RecordedOp {
    enum Type { Polygon, Polyline, Ellipse, Text, Image } type;
    RecordedStyle style;
    QPolygon points;
    QRect rect;
    QString text;
    RecordedFont font;
    QRgb textColor = 0;
    QImage image; // RGB888
};

namespace {

// WMF coordinates are signed 16-bit numbers. A bare cast would turn 40000 into -25536 and throw
// the point to the other side; clamped, it stays at the edge as 32767.
int clamp16(int v)
{
    return std::clamp(v, -32768, 32767);
}

U_COLORREF colorRef(QRgb c)
{
    // QRgb keeps blue in its low byte while a metafile colour keeps red there, so the channels are
    // passed one by one. Alpha is dropped.
    return colorref3_set(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

// The pixels of an image as a bottom-up 24-bit DIB (rows padded to 4 bytes).
QByteArray dibPixels(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    // Rounds the row up to a multiple of 4: 5 pixels take 15 bytes, and (15 + 3) / 4 * 4 gives 16.
    const int stride = (image.width() * 3 + 3) / 4 * 4;
    // Filled with zeros so that the padding bytes, which the loop does not write, have a defined
    // value.
    QByteArray px(qsizetype(stride) * image.height(), '\0');
    for (int y = 0; y < image.height(); ++y) {
        const uchar *src = image.constScanLine(y);
        // The top row goes to the end of the buffer, matching the positive height writeOps puts in
        // the bitmap header, which means bottom-up.
        uchar *dst = reinterpret_cast<uchar *>(px.data()) + qsizetype(image.height() - 1 - y) * stride;
        for (int x = 0; x < image.width(); ++x) {
            // A DIB stores blue, green, red; RGB888 stores red first, so the outer two bytes
            // change places.
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    return px;
}

} // namespace

// Collects drawing calls as RecordedOp entries. The painter reports state changes through
// updateState, and the draw methods combine that stored state with their own geometry, so an
// operation keeps the pen, brush and transform in force when it was drawn.
class MetafilePaintEngine : public QPaintEngine
{
public:
    // Claiming the transform features makes Qt hand over untransformed coordinates, so the draw
    // methods have to apply the transform themselves.
    MetafilePaintEngine()
        : QPaintEngine(QPaintEngine::PrimitiveTransform | QPaintEngine::PainterPaths | QPaintEngine::PixmapTransform)
    {
    }

    // The list of operations is not cleared here, so a second painter on the same recorder adds to
    // what the first one drew.
    bool begin(QPaintDevice *) override
    {
        setActive(true);
        return true;
    }
    bool end() override
    {
        setActive(false);
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override
    {
        // The flags tell which parts of the state changed; the rest keep the values stored
        // earlier.
        const QPaintEngine::DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            pen = state.pen();
        if (flags & DirtyBrush)
            brush = state.brush();
        if (flags & DirtyFont)
            font = state.font();
        if (flags & DirtyTransform)
            transform = state.transform();
    }

    // Callers state whether the shape can be filled and outlined at all; the current pen and brush
    // then decide whether it is.
    RecordedStyle currentStyle(bool fill, bool outline, Qt::FillRule rule = Qt::OddEvenFill) const
    {
        RecordedStyle s;
        s.pen = outline && pen.style() != Qt::NoPen && pen.brush().style() != Qt::NoBrush;
        s.penColor = pen.color().rgb();
        // The mean scale of the transform: scaling by 2 across and 8 down has determinant 16 and
        // gives 4, so a pen of 1.5 becomes 6 wide. The absolute value keeps the root valid for
        // mirrored drawings, whose determinant is negative.
        const double scale = std::sqrt(std::abs(transform.determinant()));
        // A pen of width 0 is Qt's thinnest line, hence the lower limit of one pixel.
        s.penWidth = std::max(1, int(std::lround(pen.widthF() * scale)));
        // Custom dash patterns have no counterpart in the five recorded styles and fall to solid.
        switch (pen.style()) {
        case Qt::DashLine: s.penStyle = 1; break;
        case Qt::DotLine: s.penStyle = 2; break;
        case Qt::DashDotLine: s.penStyle = 3; break;
        case Qt::DashDotDotLine: s.penStyle = 4; break;
        default: s.penStyle = 0; break;
        }
        // Patterns and gradients count as a brush too and are recorded as a solid fill in the
        // brush's colour.
        s.brush = fill && brush.style() != Qt::NoBrush;
        s.brushColor = brush.color().rgb();
        s.winding = rule == Qt::WindingFill;
        return s;
    }

    void addPolygon(const QPolygonF &polygon, RecordedOp::Type type, const RecordedStyle &style)
    {
        // A single point joins nothing, and a shape with neither pen nor brush would add records
        // that show nothing.
        if (polygon.size() < 2 || (!style.pen && !style.brush))
            return;
        // Mapping comes before rounding to whole pixels: at scale 10 a coordinate of 0.4 becomes
        // 4, whereas rounding first would make it 0.
        RecordedOp op{type, style, transform.map(polygon).toPolygon(), {}, {}, {}, 0, {}};
        ops.push_back(std::move(op));
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        QPolygonF polygon(count);
        for (int i = 0; i < count; ++i)
            polygon[i] = points[i];
        // A polyline stays open and unfilled; the other modes are closed by the polygon record.
        // Convex polygons take the odd-even rule, which fills them the same as winding.
        if (mode == PolylineMode)
            addPolygon(polygon, RecordedOp::Polyline, currentStyle(false, true));
        else
            addPolygon(polygon, RecordedOp::Polygon,
                       currentStyle(true, true, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill));
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        std::vector<QPointF> f(points, points + count);
        drawPolygon(f.data(), count, mode);
    }

    void drawRects(const QRectF *rects, int count) override
    {
        // QPolygonF repeats the first corner as a fifth point, which mid drops because a polygon
        // record closes itself. Recording corners instead of a box keeps rotated and sheared
        // rectangles correct.
        for (int i = 0; i < count; ++i)
            addPolygon(QPolygonF(rects[i]).mid(0, 4), RecordedOp::Polygon, currentStyle(true, true));
    }
    void drawRects(const QRect *rects, int count) override
    {
        // The temporary vector lives until the end of the statement, so its pointer stays valid
        // during the call.
        for (int i = 0; i < count; ++i)
            drawRects(std::vector<QRectF>{QRectF(rects[i])}.data(), 1);
    }

    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            addPolygon(QPolygonF({lines[i].p1(), lines[i].p2()}), RecordedOp::Polyline, currentStyle(false, true));
    }
    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            addPolygon(QPolygonF({QPointF(lines[i].p1()), QPointF(lines[i].p2())}), RecordedOp::Polyline,
                       currentStyle(false, true));
    }

    void drawEllipse(const QRectF &r) override
    {
        // An ellipse record holds just an upright box, which cannot describe a turned or sheared
        // ellipse. Such an ellipse goes through drawPath as line segments.
        if (transform.isRotating()) {
            QPainterPath path;
            path.addEllipse(r);
            drawPath(path);
            return;
        }
        const RecordedStyle style = currentStyle(true, true);
        if (!style.pen && !style.brush)
            return;
        RecordedOp op{RecordedOp::Ellipse, style, {}, transform.mapRect(r).toRect(), {}, {}, 0, {}};
        ops.push_back(std::move(op));
    }
    void drawEllipse(const QRect &r) override { drawEllipse(QRectF(r)); }

    void drawPath(const QPainterPath &path) override
    {
        // Fill and outline are recorded separately, the fill first so that the outline lies on top
        // of it.
        const RecordedStyle fill = currentStyle(true, false, path.fillRule());
        if (fill.brush) {
            // Fill polygons can join several subpaths into one so that holes come out right.
            // Outlining them would show the joining lines, which is why the outline below uses the
            // subpath polygons.
            for (const QPolygonF &polygon : path.toFillPolygons())
                addPolygon(polygon, RecordedOp::Polygon, fill);
        }
        const RecordedStyle outline = currentStyle(false, true);
        if (outline.pen) {
            for (const QPolygonF &polygon : path.toSubpathPolygons())
                addPolygon(polygon, RecordedOp::Polyline, outline);
        }
    }

    void drawPoints(const QPointF *points, int count) override
    {
        // addPolygon needs two points, so a point becomes a line one unit long, drawn with the
        // pen.
        for (int i = 0; i < count; ++i)
            addPolygon(QPolygonF({points[i], points[i] + QPointF(1, 0)}), RecordedOp::Polyline, currentStyle(false, true));
    }

    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QString text = item.text();
        if (text.isEmpty())
            return;
        const QFont f = item.font();
        // Qt paints text in the pen's colour, so that becomes the text colour and the style stays
        // at its defaults.
        RecordedOp op{RecordedOp::Text, {}, {}, {}, text, {}, pen.color().rgb(), {}};
        // Qt passes the left end of the baseline; toEmf and toWmf set baseline alignment to match.
        op.points = QPolygon({transform.map(p).toPoint()});
        const double scale = std::sqrt(std::abs(transform.determinant()));
        // pixelSize is -1 for a font set in points. Its size is then converted at 96 per inch: 9
        // points become 12 pixels.
        const double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
        op.font.family = f.family();
        op.font.height = std::max(1, int(std::lround(px * scale)));
        // Two weights are kept; whatever is lighter than bold is written as normal.
        op.font.weight = f.weight() >= QFont::Bold ? 700 : 400;
        op.font.italic = f.italic();
        op.font.underline = f.underline();
        op.font.strikeOut = f.strikeOut();
        // Mapping a unit step along x shows which way the text runs. A painter turned 90 degrees
        // clockwise gives an angle of 270, written as 2700.
        const QLineF axis = transform.map(QLineF(0, 0, 1, 0));
        // The remainder catches rounding at the top: 359.97 degrees round to 3600 tenths and
        // become 0.
        op.font.escapement = int(std::lround(axis.angle() * 10)) % 3600;
        ops.push_back(std::move(op));
    }

    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override
    {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags) override
    {
        // Just the source part is kept, at its own resolution; the player stretches it to the
        // target box.
        QImage part = image.copy(sr.toRect());
        if (part.isNull())
            return;
        RecordedOp op{RecordedOp::Image, {}, {}, transform.mapRect(r).toRect(), {}, {}, 0,
              part.convertToFormat(QImage::Format_RGB888)};
        ops.push_back(std::move(op));
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &offset) override
    {
        // A null pixmap has no width or height, so the steps below would not advance.
        if (pm.isNull())
            return;
        // Tiles as single pictures, at most a bounded number of them.
        int tiles = 0;
        // The first tile starts before the rectangle by the offset. With left 0, offset 3 and a
        // width of 10, tiles start at -3, 7, 17 and so on.
        for (double y = r.top() - offset.y(); y < r.bottom() && tiles < 10000; y += pm.height())
            for (double x = r.left() - offset.x(); x < r.right() && tiles < 10000; x += pm.width(), ++tiles) {
                // Cuts the tile to the rectangle and shifts it back to get the matching source
                // part: the tile at -3 covers 0 to 7 on the target and takes 3 to 10 of the
                // pixmap.
                const QRectF tile = QRectF(x, y, pm.width(), pm.height()).intersected(r);
                if (!tile.isEmpty())
                    drawPixmap(tile, pm, tile.translated(-x, -y));
            }
    }

    // In painting order, which is also the stacking order of the picture. Public because the
    // recorder passes it to writeOps.
    std::vector<RecordedOp> ops;

private:
    // The painter's state as last reported; updateState is the one place that changes these four.
    QPen pen;
    QBrush brush;
    QFont font;
    QTransform transform;
};

namespace {

// The records of the painted operations, written through `out` (an EmfWriter
// or a WmfWriter). Which pen, brush, font and text colour are selected is
// tracked here, so both formats change them at the same places.
template<typename Writer>
void writeOps(const std::vector<RecordedOp> &ops, Writer &out)
{
    RecordedStyle selected;
    // Needed because the first operation may equal the default RecordedStyle. Without the flag its
    // selection would be skipped and the player's own initial pen and brush would be used.
    bool haveStyle = false;
    RecordedFont selectedFont;
    bool haveFont = false;
    QRgb textColor = 0xFFFFFFFF;
    bool winding = false;

    const auto selectStyle = [&](const RecordedStyle &s) {
        if (haveStyle && s == selected)
            return;
        out.selectPenAndBrush(s);
        // The fill rule is a separate record, written when it changes and once at the first style,
        // so the file does not depend on the player's initial mode.
        if (s.winding != winding || !haveStyle) {
            out.setPolyFillMode(s.winding);
            winding = s.winding;
        }
        selected = s;
        haveStyle = true;
    };

    for (const RecordedOp &op : ops) {
        switch (op.type) {
        case RecordedOp::Polygon:
        case RecordedOp::Polyline:
            selectStyle(op.style);
            out.poly(op.type == RecordedOp::Polygon, op.points);
            break;
        case RecordedOp::Ellipse:
            selectStyle(op.style);
            out.ellipse(op.rect);
            break;
        case RecordedOp::Text:
            // The flag serves the same purpose as haveStyle: the first font is selected even if it
            // equals the default one.
            if (!haveFont || !(op.font == selectedFont)) {
                out.selectFont(op.font);
                selectedFont = op.font;
                haveFont = true;
            }
            if (op.textColor != textColor) {
                out.setTextColor(op.textColor);
                textColor = op.textColor;
            }
            out.text(op.points.value(0), op.text, op.font);
            break;
        case RecordedOp::Image: {
            QByteArray px = dibPixels(op.image);
            // The positive height announces the bottom-up rows that dibPixels produces, and the
            // size includes their padding.
            const U_BITMAPINFOHEADER bmih = bitmapinfoheader_set(op.image.width(), op.image.height(), 1, 24, U_BI_RGB,
                                                                 uint32_t(px.size()), 0, 0, 0, 0);
            PU_BITMAPINFO bmi = bitmapinfo_set(bmih, nullptr);
            out.image(op.rect, op.image.size(), bmi, px);
            // bitmapinfo_set allocates with malloc, and out.image has built its record by now, so
            // the block is released here.
            free(bmi);
            break;
        }
        }
    }
}

// ---- enhanced metafile ------------------------------------------------------

U_RECTL rectOf(const QRect &r)
{
    // QRect::right is the last pixel inside, the record wants the edge after it: left 10 and width
    // 5 give right() 14 and an edge of 15.
    return rectl_set(point32_set(r.left(), r.top()), point32_set(r.right() + 1, r.bottom() + 1));
}

std::vector<uint16_t> utf16z(const QString &s)
{
    // One unit more than the text, left at zero as the terminator; an empty string gives just that
    // zero.
    std::vector<uint16_t> out(size_t(s.size()) + 1, 0);
    std::memcpy(out.data(), s.utf16(), size_t(s.size()) * 2);
    return out;
}

// Collects EMF records in a memory buffer and keeps the table of object handles. The header must
// be the first record added and finish the last call, because finish fills in the header at the
// start of the buffer. Handle 0 stands for "none" in the members, since index 0 belongs to the
// metafile itself.
class EmfWriter
{
public:
    EmfWriter()
    {
        // Set up by hand because the library's own start function opens an output file; calloc
        // leaves the counters and the file pointer at zero.
        track = static_cast<EMFTRACK *>(calloc(1, sizeof(EMFTRACK)));
        // The buffer begins with 65536 bytes, and the chunk sets how far it grows when full.
        track->allocated = 1 << 16;
        track->chunk = 1 << 16;
        track->buf = static_cast<char *>(malloc(track->allocated));
        emf_htable_create(128, 128, &handles);
    }
    ~EmfWriter()
    {
        // The buffer is reached through track, so it has to go first.
        free(track->buf);
        free(track);
        emf_htable_free(&handles);
    }
    // A copy would share the raw pointers and free them twice.
    EmfWriter(const EmfWriter &) = delete;
    EmfWriter &operator=(const EmfWriter &) = delete;

    void add(char *record)
    {
        // Takes over the record: U_REC_FREE has it freed once it is copied into the buffer. A null
        // from a builder that failed is skipped.
        if (record)
            emf_append(reinterpret_cast<U_ENHMETARECORD *>(record), track, U_REC_FREE);
    }

    void selectPenAndBrush(const RecordedStyle &s)
    {
        // Handles stay 0 when the stock null pen or brush is used; these are not created, so there
        // is nothing to delete later.
        uint32_t newPen = 0, newBrush = 0;
        if (s.pen) {
            const uint32_t styles[] = {U_PS_SOLID, U_PS_DASH, U_PS_DOT, U_PS_DASHDOT, U_PS_DASHDOTDOT};
            add(createpen_set(&newPen, handles,
                              logpen_set(styles[s.penStyle], point32_set(s.penWidth, 0), colorRef(s.penColor))));
            add(selectobject_set(newPen, handles));
        } else {
            add(selectobject_set(U_NULL_PEN, handles));
        }
        if (s.brush) {
            add(createbrushindirect_set(&newBrush, handles, logbrush_set(U_BS_SOLID, colorRef(s.brushColor), 0)));
            add(selectobject_set(newBrush, handles));
        } else {
            add(selectobject_set(U_NULL_BRUSH, handles));
        }
        // The old objects are deleted after the new ones are selected, because an object still
        // selected must not be deleted.
        if (penHandle)
            add(deleteobject_set(&penHandle, handles));
        if (brushHandle)
            add(deleteobject_set(&brushHandle, handles));
        penHandle = newPen;
        brushHandle = newBrush;
    }
    void setPolyFillMode(bool winding) { add(U_EMRSETPOLYFILLMODE_set(winding ? U_WINDING : U_ALTERNATE)); }
    void poly(bool closed, const QPolygon &points)
    {
        std::vector<U_POINTL> pts;
        for (const QPoint &p : points)
            pts.push_back(point32_set(p.x(), p.y()));
        const U_RECTL r = rectOf(points.boundingRect());
        add(closed ? U_EMRPOLYGON_set(r, uint32_t(pts.size()), pts.data())
                   : U_EMRPOLYLINE_set(r, uint32_t(pts.size()), pts.data()));
    }
    void ellipse(const QRect &r) { add(U_EMRELLIPSE_set(rectOf(r))); }
    void selectFont(const RecordedFont &font)
    {
        // 31 units leave room for the terminator in the 32-unit name field; resize fills the rest
        // with zeros.
        std::vector<uint16_t> face = utf16z(font.family.left(31));
        face.resize(U_LF_FACESIZE, 0);
        // The angle is given twice, as escapement and as orientation, so that the letters turn
        // together with the line.
        const U_LOGFONT lf = logfont_set(-font.height, 0, font.escapement, font.escapement, font.weight, font.italic,
                                         font.underline, font.strikeOut, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS,
                                         U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE,
                                         face.data());
        U_LOGFONT_PANOSE elfw = logfont_panose_set(lf, nullptr, nullptr, 0, panose_set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        uint32_t newFont = 0;
        add(extcreatefontindirectw_set(&newFont, handles, nullptr, reinterpret_cast<const char *>(&elfw)));
        add(selectobject_set(newFont, handles));
        if (fontHandle)
            add(deleteobject_set(&fontHandle, handles));
        fontHandle = newFont;
    }
    void setTextColor(QRgb color) { add(U_EMRSETTEXTCOLOR_set(colorRef(color))); }
    void text(const QPoint &at, const QString &s, const RecordedFont &font)
    {
        const std::vector<uint16_t> text = utf16z(s);
        const uint32_t n = uint32_t(s.size());
        // Advances of an average letter; renderers that lay text out
        // themselves ignore them.
        std::vector<uint32_t> dx(n, uint32_t(std::max(1, font.height / 2)));
        // The count n is in UTF-16 units of 2 bytes, without the terminator. This block is an
        // intermediate that goes into the record below, so it is freed separately.
        char *emrtext = emrtext_set(point32_set(at.x(), at.y()), n, 2, const_cast<uint16_t *>(text.data()), 0,
                                    rectl_set(point32_set(0, 0), point32_set(-1, -1)), dx.data());
        add(U_EMREXTTEXTOUTW_set(rectOf(QRect(at, QSize(1, 1))), U_GM_COMPATIBLE, 1.0f, 1.0f,
                                 reinterpret_cast<PU_EMRTEXT>(emrtext)));
        free(emrtext);
    }
    void image(const QRect &r, const QSize &size, PU_BITMAPINFO bmi, QByteArray &px)
    {
        add(U_EMRSTRETCHDIBITS_set(rectOf(r), point32_set(r.x(), r.y()), point32_set(r.width(), r.height()),
                                   point32_set(0, 0), point32_set(size.width(), size.height()), U_DIB_RGB_COLORS,
                                   U_SRCCOPY, bmi, uint32_t(px.size()), px.data()));
    }

    QByteArray finish()
    {
        // The stock objects back in, the program's own deleted.
        if (penHandle || brushHandle || fontHandle) {
            // The last pen, brush and font are still selected, so stock objects replace them
            // before they are deleted.
            add(selectobject_set(U_BLACK_PEN, handles));
            add(selectobject_set(U_WHITE_BRUSH, handles));
            add(selectobject_set(U_SYSTEM_FONT, handles));
            if (penHandle)
                add(deleteobject_set(&penHandle, handles));
            if (brushHandle)
                add(deleteobject_set(&brushHandle, handles));
            if (fontHandle)
                add(deleteobject_set(&fontHandle, handles));
        }
        add(U_EMREOF_set(0, nullptr, track));
        // Taken after the last append, since growing the buffer can move it.
        auto *header = reinterpret_cast<U_EMRHEADER *>(track->buf);
        // The totals are known only now, so they are written over the values the header was
        // created with.
        header->nBytes = uint32_t(track->used);
        header->nRecords = track->records;
        // The peak is the highest index used; one more accounts for index 0.
        header->nHandles = uint16_t(handles->peak + 1);
        // Copies the bytes, as the destructor frees the buffer.
        return QByteArray(track->buf, qsizetype(track->used));
    }

private:
    EMFTRACK *track;
    EMFHANDLES *handles = nullptr;
    uint32_t penHandle = 0, brushHandle = 0, fontHandle = 0;
};

// ---- placeable Windows metafile ----------------------------------------------

U_POINT16 point16(int x, int y)
{
    return point16_set(int16_t(clamp16(x)), int16_t(clamp16(y)));
}

U_RECT16 rect16(const QRect &r)
{
    // The 1 is added before clamping, so an edge at 32768 becomes 32767 instead of wrapping to a
    // negative number.
    return U_RECT16_set(point16(r.left(), r.top()), point16(r.right() + 1, r.bottom() + 1));
}

// Collects WMF records in body; finish puts the headers in front, as they need the total size, the
// largest record and the number of object slots. WMF create records carry no object number, so
// this class works out the slot a player will assign.
class WmfWriter
{
public:
    void add(char *record)
    {
        if (!record)
            return;
        // A record starts with its own length in 16-bit words, hence the doubling for bytes: an
        // end record of 3 words is 6 bytes.
        const uint32_t words = qFromLittleEndian<quint32>(record);
        body.append(record, qsizetype(words) * 2);
        largest = std::max(largest, words);
        free(record);
    }

    void selectPenAndBrush(const RecordedStyle &s)
    {
        const uint16_t styles[] = {U_PS_SOLID, U_PS_DASH, U_PS_DOT, U_PS_DASHDOT, U_PS_DASHDOTDOT};
        // createObject must be called in the same order as the create records are added, or the
        // slot numbers here and in the player drift apart.
        const int newPen = createObject();
        // There are no stock objects to select in a WMF, so an absent pen or brush is created as a
        // null one.
        add(U_WMRCREATEPENINDIRECT_set(
            U_PEN_set(s.pen ? styles[s.penStyle] : uint16_t(U_PS_NULL), uint16_t(s.penWidth), colorRef(s.penColor))));
        const int newBrush = createObject();
        add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(s.brush ? U_BS_SOLID : U_BS_NULL, colorRef(s.brushColor), 0)));
        add(U_WMRSELECTOBJECT_set(uint16_t(newPen)));
        add(U_WMRSELECTOBJECT_set(uint16_t(newBrush)));
        // Old slots are freed after the new selection. Without a font, the first style takes slots
        // 0 and 1, the second 2 and 3, and the third 0 and 1 again.
        if (penSlot >= 0)
            deleteObject(penSlot);
        if (brushSlot >= 0)
            deleteObject(brushSlot);
        penSlot = newPen;
        brushSlot = newBrush;
    }
    void setPolyFillMode(bool winding) { add(U_WMRSETPOLYFILLMODE_set(winding ? U_WINDING : U_ALTERNATE)); }
    void poly(bool closed, const QPolygon &points)
    {
        // A record's point count is 16 bits.
        std::vector<U_POINT16> pts;
        // Points after the first 8000 are left out of the record.
        for (const QPoint &p : points.mid(0, 8000))
            pts.push_back(point16(p.x(), p.y()));
        add(closed ? U_WMRPOLYGON_set(uint16_t(pts.size()), pts.data())
                   : U_WMRPOLYLINE_set(uint16_t(pts.size()), pts.data()));
    }
    void ellipse(const QRect &r) { add(U_WMRELLIPSE_set(rect16(r))); }
    void selectFont(const RecordedFont &spec)
    {
        QByteArray face = spec.family.left(31).toLatin1();
        // The height is clamped before it is negated, so the result fits 16 bits. U_FONT_set
        // allocates the font, which is freed once its record is built.
        U_FONT *font = U_FONT_set(int16_t(-clamp16(spec.height)), 0, int16_t(spec.escapement),
                                  int16_t(spec.escapement), int16_t(spec.weight), spec.italic, spec.underline,
                                  spec.strikeOut, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS,
                                  U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face.data());
        const int newFont = createObject();
        add(U_WMRCREATEFONTINDIRECT_set(font));
        free(font);
        add(U_WMRSELECTOBJECT_set(uint16_t(newFont)));
        if (fontSlot >= 0)
            deleteObject(fontSlot);
        fontSlot = newFont;
    }
    void setTextColor(QRgb color) { add(U_WMRSETTEXTCOLOR_set(colorRef(color))); }
    void text(const QPoint &at, const QString &s, const RecordedFont &)
    {
        // Old metafiles hold 8-bit text: Latin-1, other characters as "?".
        const QByteArray text = s.left(8000).toLatin1();
        // Without this the background colour would fill the box behind the letters. Opaque mode
        // returns afterwards because the solid fills depend on it, as toWmf explains.
        add(U_WMRSETBKMODE_set(U_TRANSPARENT));
        add(U_WMREXTTEXTOUT_set(point16(at.x(), at.y()), int16_t(text.size()), 0, text.constData(), nullptr,
                                U_RECT16{}));
        add(U_WMRSETBKMODE_set(U_OPAQUE));
    }
    void image(const QRect &r, const QSize &size, PU_BITMAPINFO bmi, QByteArray &px)
    {
        add(U_WMRSTRETCHDIB_set(point16(r.x(), r.y()), point16(r.width(), r.height()), point16_set(0, 0),
                                point16(size.width(), size.height()), U_DIB_RGB_COLORS, U_SRCCOPY, bmi,
                                uint32_t(px.size()), px.data()));
    }

    QByteArray finish(int width, int height, int unitsPerInch)
    {
        // Added before the headers are written, so that the end record counts in the size and in
        // the largest record.
        add(U_WMREOF_set());
        QByteArray out;
        // Writes the low byte first whatever the machine's byte order.
        const auto put16 = [&out](uint32_t v) {
            out.append(char(v & 0xFF));
            out.append(char((v >> 8) & 0xFF));
        };
        const auto put32 = [&](uint32_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        // The placeable header takes 22 bytes: key, handle, the box as left, top, right and
        // bottom, units per inch, a reserved field and the checksum.
        put32(0x9AC6CDD7u);
        put16(0);
        put16(0);
        put16(0);
        put16(uint32_t(clamp16(width)));
        put16(uint32_t(clamp16(height)));
        put16(uint32_t(unitsPerInch));
        put32(0);
        uint16_t checksum = 0;
        // The checksum is the exclusive or of the ten words before it, 20 bytes, so it must be
        // computed once they are in place.
        for (int i = 0; i < 10; ++i)
            checksum ^= qFromLittleEndian<quint16>(out.constData() + i * 2);
        put16(checksum);
        // The metafile header: memory metafile, 9 words, version 3.
        put16(1);
        put16(9);
        put16(0x300);
        // The size is in words and leaves out the placeable header: a body of 100 bytes gives 9 +
        // 50 = 59.
        put32(uint32_t(9 + body.size() / 2));
        // Slots are reused but not removed, so the table's length is the largest number of objects
        // that existed at once.
        put16(uint32_t(std::max<size_t>(1, objectSlots.size())));
        put32(largest);
        put16(0);
        return out + body;
    }

private:
    // Objects go to the lowest free slot of the table, as a player expects.
    int createObject()
    {
        // With slots 0 and 2 in use the new object gets 1; the table grows when no slot is free.
        for (size_t i = 0; i < objectSlots.size(); ++i)
            if (!objectSlots[i]) {
                objectSlots[i] = true;
                return int(i);
            }
        objectSlots.push_back(true);
        return int(objectSlots.size()) - 1;
    }
    void deleteObject(int slot)
    {
        // Callers select the replacement first, so the object is no longer in use when it is
        // deleted.
        add(U_WMRDELETEOBJECT_set(uint16_t(slot)));
        objectSlots[size_t(slot)] = false;
    }

    QByteArray body;
    uint32_t largest = 9;
    std::vector<bool> objectSlots;
    // -1 means no object yet, because 0 is a valid slot here, unlike in EmfWriter.
    int penSlot = -1, brushSlot = -1, fontSlot = -1;
};

} // namespace

// Size and resolution are raised to at least 1, so the divisions by resolution below are valid and
// the picture is not empty.
MetafileRecorder::MetafileRecorder(const QSize &pixelSize, int dpi)
    : pixels(pixelSize.expandedTo(QSize(1, 1))), resolution(std::max(1, dpi)),
      engine(std::make_unique<MetafilePaintEngine>())
{
}

// Defined here because destroying the unique_ptr needs the complete engine class, which the header
// just names.
MetafileRecorder::~MetafileRecorder() = default;

QPaintEngine *MetafileRecorder::paintEngine() const
{
    // The recorder keeps ownership and hands out the same engine on each call, so its operations
    // survive the painter.
    return engine.get();
}

int MetafileRecorder::metric(PaintDeviceMetric m) const
{
    switch (m) {
    case PdmWidth: return pixels.width();
    case PdmHeight: return pixels.height();
    // 96 pixels at 96 per inch are 25.4 mm, reported as 25.
    case PdmWidthMM: return int(std::lround(pixels.width() * 25.4 / resolution));
    case PdmHeightMM: return int(std::lround(pixels.height() * 25.4 / resolution));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 24;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return resolution;
    case PdmDevicePixelRatio: return 1;
    // The ratio of 1 expressed in Qt's fixed-point scale.
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}

QByteArray MetafileRecorder::toEmf() const
{
    EmfWriter w;
    // The frame in 0.01 mm; the reference device is this resolution.
    const int mmW = int(std::lround(pixels.width() * 2540.0 / resolution));
    // 2540 is one inch in 0.01 mm, so 96 pixels at 96 per inch give 2540.
    const int mmH = int(std::lround(pixels.height() * 2540.0 / resolution));
    // The bounds include their last pixel, hence the minus 1.
    const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(pixels.width() - 1, pixels.height() - 1));
    const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(mmW, mmH));
    // The reference device: this resolution over an A4-sized area.
    const U_SIZEL deviceMm = sizel_set(210, 297);
    // At 96 per inch this gives 794 x 1123 pixels. Together with the millimetres it tells a player
    // the pixel density.
    const U_SIZEL devicePx = sizel_set(int32_t(std::lround(210 * resolution / 25.4)),
                                       int32_t(std::lround(297 * resolution / 25.4)));
    std::vector<uint16_t> description = utf16z(QStringLiteral("Zorvo"));
    // The header's description ends with two zeros; utf16z supplied the first.
    description.push_back(0);
    // Has to be the first record, because finish treats the start of the buffer as the header.
    w.add(U_EMRHEADER_set(bounds, frame, nullptr, U_CBSTR(description.size()), description.data(), devicePx, deviceMm, 0));
    // One unit is one pixel with y pointing down, the same coordinates the operations were
    // recorded in.
    w.add(U_EMRSETMAPMODE_set(U_MM_TEXT));
    w.add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    w.add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
    w.add(U_EMRSETSTRETCHBLTMODE_set(U_COLORONCOLOR));
    writeOps(engine->ops, w);
    return w.finish();
}

QByteArray MetafileRecorder::toWmf() const
{
    WmfWriter w;
    w.add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    w.add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    // The window equals the picture in pixels, so recorded coordinates are used as they are and a
    // player can stretch the window to its own target size.
    w.add(U_WMRSETWINDOWEXT_set(point16_set(int16_t(clamp16(pixels.width())), int16_t(clamp16(pixels.height())))));
    // Opaque background mode: libwmf draws solid fills half transparent in
    // transparent mode. Text is drawn in transparent mode (below).
    w.add(U_WMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
    w.add(U_WMRSETSTRETCHBLTMODE_set(U_COLORONCOLOR));
    writeOps(engine->ops, w);
    return w.finish(pixels.width(), pixels.height(), resolution);
}

Metafile MetafileRecorder::toMetafile(Metafile::Kind kind) const
{
    // Kinds other than Windows, NoPicture included, give an EMF. The bytes pass through the same
    // checks as a loaded file, so this can raise the same error.
    return Metafile::fromBytes(kind == Metafile::Windows ? toWmf() : toEmf());
}

} // namespace diagram

} // namespace zorvo
