/*
 * Reads Windows and enhanced metafiles, checks their record chains, and draws them by converting
 * them to SVG. Metafile::fromBytes decides the kind, cuts off what follows the last record and
 * works out the size in hundredths of a millimetre; pixelSize turns that into the pixels used for
 * rendering. toSvg hands the data to the C library for its kind, and draw renders the SVG either
 * smoothly or through a forwarding paint engine that keeps edges hard. Conversion to the other
 * kind replays the drawing into a recorder. Reducing a bitmap to 256 colours stands apart from all
 * this.
 */
#include "diagram/image/metafile.h"

#include "diagram/image/linear_bitmap.h"
#include "diagram/image/metafile_recorder.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextItem>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace diagram {

namespace {

constexpr uint32_t PlaceableKey = 0x9AC6CDD7u;
constexpr int PlaceableSize = 22;
// The largest metafile taken (records are walked one by one).
constexpr qsizetype MaxMetafileBytes = 256 * 1024 * 1024;
constexpr int LastEmfRecordType = 122;

// The renderers are old C libraries; one conversion at a time.
std::mutex &rendererLock()
{
    static std::mutex m;
    return m;
}

// Marked noreturn so that the checks in fromBytes can treat a call as the end of the path.
[[noreturn]] void invalid()
{
    throw ELinearBitmap(QStringLiteral("Invalid metafile"));
}

// An unlisted function does not make a metafile invalid; fromBytes only counts it.
bool knownWmfFunction(uint16_t f)
{
    static const uint16_t known[] = {
        0x0000, 0x001E, 0x0035, 0x0037, 0x00F7, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108,
        0x0127, 0x012A, 0x012B, 0x012C, 0x012D, 0x012E, 0x0139, 0x0142, 0x0149, 0x01F0, 0x01F9, 0x0201,
        0x0209, 0x020A, 0x020B, 0x020C, 0x020D, 0x020E, 0x020F, 0x0211, 0x0213, 0x0214, 0x0220, 0x0228,
        0x0231, 0x0234, 0x02FA, 0x02FB, 0x02FC, 0x0324, 0x0325, 0x0400, 0x0410, 0x0412, 0x0415, 0x0416,
        0x0418, 0x0419, 0x041B, 0x041F, 0x0429, 0x0436, 0x0521, 0x0538, 0x0548, 0x061C, 0x061D, 0x0626,
        0x06FF, 0x0817, 0x081A, 0x0830, 0x0922, 0x0940, 0x0A32, 0x0B23, 0x0B41, 0x0D33, 0x0F43};
    return std::find(std::begin(known), std::end(known), f) != std::end(known);
}

// Builds the 22-byte header that gives a Windows metafile its box and its units per inch. The
// fields are little-endian at fixed offsets, and those not written here stay zero.
QByteArray placeableHeader(int left, int top, int right, int bottom, int inch)
{
    QByteArray h(PlaceableSize, '\0');
    auto *d = reinterpret_cast<uchar *>(h.data());
    qToLittleEndian<quint32>(PlaceableKey, d);
    qToLittleEndian<qint16>(qint16(left), d + 6);
    qToLittleEndian<qint16>(qint16(top), d + 8);
    qToLittleEndian<qint16>(qint16(right), d + 10);
    qToLittleEndian<qint16>(qint16(bottom), d + 12);
    qToLittleEndian<quint16>(quint16(inch), d + 14);
    // The checksum is the XOR of the first ten 16-bit words, so it can be worked out only after
    // the other fields are filled in.
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= qFromLittleEndian<quint16>(d + i * 2);
    qToLittleEndian<quint16>(sum, d + 20);
    return h;
}

// Returns an empty array when the conversion fails, which draw takes as nothing to paint.
QByteArray emfToSvg(const QByteArray &emf, QSize size)
{
    generatorOptions options{};
    char nameSpace[] = "";
    options.nameSpace = nameSpace;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = size.width();
    options.imgHeight = size.height();
    char *out = nullptr;
    size_t length = 0;
    // The library takes a pointer to writable data, so it gets its own copy and the caller's array
    // stays as it was.
    QByteArray copy = emf;
    int ok;
    {
        // The lock covers only the library call; copying the result out needs no protection.
        std::lock_guard<std::mutex> lock(rendererLock());
        ok = emf2svg(copy.data(), size_t(copy.size()), &out, &length, &options);
    }
    QByteArray svg;
    if (ok && out)
        svg = QByteArray(out, qsizetype(length));
    // The library allocates the output with the C allocator, so it is released with free, also
    // after a failure, where a null pointer does no harm.
    free(out);
    return svg;
}

// The renderer sizes its buffers by the header's largest-record and file-size fields, which
// a damaged file can set to gigabytes: give it the figures of the records actually there
// (they were walked and bounded when the metafile was read).
void setTrueWmfHeaderSizes(QByteArray &wmf)
{
    auto *d = reinterpret_cast<unsigned char *>(wmf.data());
    const qsizetype n = wmf.size();
    qsizetype start = 0;
    if (n >= PlaceableSize && qFromLittleEndian<quint32>(d) == PlaceableKey)
        start = PlaceableSize;
    if (n < start + 18)
        return;
    // The header itself is 9 words long, and that is the least value given for the largest record.
    quint32 largest = 9;
    qsizetype pos = start + 18;
    while (pos + 6 <= n) {
        const quint32 words = qFromLittleEndian<quint32>(d + pos);
        // A record is at least 3 words, a 32-bit length and a 16-bit function, so each pass moves
        // forward. The length is doubled in 64 bits, where a huge value cannot wrap round and pass
        // the test.
        if (words < 3 || quint64(words) * 2 > quint64(n - pos))
            break;
        const quint16 function = qFromLittleEndian<quint16>(d + pos + 4);
        largest = std::max(largest, words);
        pos += qsizetype(words) * 2;
        if (function == 0)
            break;
    }
    // Both figures count 16-bit words, and the placeable header is left out. Records of 5 and 3
    // words after the 9-word header give a file size of 17 and a largest record of 9.
    qToLittleEndian<quint32>(quint32((pos - start) / 2), d + start + 6);
    qToLittleEndian<quint32>(largest, d + start + 12);
}

// Plays the metafile on libwmf's SVG device into a memory stream. The steps depend on each other:
// the API is created first, the data is opened, the scan finds the bounding box, and only then can
// the device be set up and played. Any failure on the way gives an empty array.
QByteArray wmfToSvg(const QByteArray &wmf, QSize size)
{
    std::lock_guard<std::mutex> lock(rendererLock());
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    wmfAPI *api = nullptr;
    if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG,
                       &options)
        != wmf_E_None) {
        // Creation can fail and still leave a partly built API behind, which has to be released.
        if (api)
            wmf_api_destroy(api);
        return {};
    }
    // The sizes are corrected in a copy, which has to outlive wmf_mem_close because the library
    // reads from it in place.
    QByteArray copy = wmf;
    setTrueWmfHeaderSizes(copy);
    QByteArray svg;
    char *buffer = nullptr;
    size_t length = 0;
    FILE *memory = open_memstream(&buffer, &length);
    wmfD_Rect bbox;
    if (memory && wmf_mem_open(api, reinterpret_cast<unsigned char *>(copy.data()), long(copy.size())) == wmf_E_None
        && wmf_scan(api, 0, &bbox) == wmf_E_None) {
        wmf_svg_t *device = WMF_SVG_GetData(api);
        device->out = wmf_stream_create(api, memory);
        device->Description = const_cast<char *>("Zorvo");
        device->bbox = bbox;
        device->width = unsigned(size.width());
        device->height = unsigned(size.height());
        device->flags |= WMF_SVG_INLINE_IMAGES;
        const wmf_error_t played = wmf_play(api, 0, &bbox);
        // The stream record belongs to the API's memory, freed with it; the
        // file is ours.
        device->out = nullptr;
        // The buffer pointer and length of open_memstream are valid only after a flush or a close,
        // so the flush comes before they are read.
        fflush(memory);
        if (played == wmf_E_None)
            svg = QByteArray(buffer, qsizetype(length));
        wmf_mem_close(api);
    }
    // Closing may still write to the buffer, so the buffer is freed after it.
    if (memory)
        fclose(memory);
    free(buffer);
    wmf_api_destroy(api);
    return svg;
}

// Passes what a painter draws on to another painter, but keeps its render
// hints from reaching it: the SVG renderer always asks for smoothing, and a
// metafile loaded as a bitmap is drawn as the system drew metafiles, with
// hard edges and only the colours it names.
class AliasingEngine : public QPaintEngine
{
public:
    // The target's transform is kept as it was at this moment; each later transform is applied on
    // top of it. The target has to outlive the engine, which holds only a reference.
    explicit AliasingEngine(QPainter &target)
        : QPaintEngine(QPaintEngine::AllFeatures), t(target), base(target.transform())
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &s) override
    {
        const DirtyFlags f = s.state();
        // The renderer's own transform acts first and the target's after it, so the picture lands
        // where the target painter was set to draw. This comes before the pen, whose width test
        // needs the new scale.
        if (f & DirtyTransform)
            t.setTransform(s.transform() * base);
        if (f & DirtyPen)
            pen = s.pen();
        // A change of scale alone can push a pen below one pixel or lift it above, so the pen is
        // judged again from the unmodified copy kept in the member.
        if (f & (DirtyPen | DirtyTransform))
            t.setPen(atLeastOnePixel(pen, t.transform()));
        if (f & DirtyBrush)
            t.setBrush(s.brush());
        if (f & DirtyBrushOrigin)
            t.setBrushOrigin(s.brushOrigin());
        if (f & DirtyFont)
            t.setFont(aliased(s.font()));
        if (f & DirtyBackground)
            t.setBackground(s.backgroundBrush());
        if (f & DirtyBackgroundMode)
            t.setBackgroundMode(s.backgroundMode());
        if (f & DirtyClipPath)
            t.setClipPath(s.clipPath(), s.clipOperation());
        if (f & DirtyClipRegion)
            t.setClipRegion(s.clipRegion(), s.clipOperation());
        if (f & DirtyClipEnabled)
            t.setClipping(s.isClipEnabled());
        if (f & DirtyOpacity)
            t.setOpacity(s.opacity());
        if (f & DirtyCompositionMode)
            t.setCompositionMode(s.compositionMode());
    }

    void drawPath(const QPainterPath &path) override { t.drawPath(path); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        if (mode == PolylineMode)
            t.drawPolyline(points, count);
        else
            t.drawPolygon(points, count, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawRects(const QRectF *rects, int count) override { t.drawRects(rects, count); }
    void drawLines(const QLineF *lines, int count) override { t.drawLines(lines, count); }
    void drawEllipse(const QRectF &r) override { t.drawEllipse(r); }
    void drawPoints(const QPointF *points, int count) override { t.drawPoints(points, count); }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override { t.drawPixmap(r, pm, sr); }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags flags) override
    {
        t.drawImage(r, image, sr, flags);
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The text's font is set only for this call; the font passed on by updateState is back
        // afterwards.
        t.save();
        t.setFont(aliased(item.font()));
        t.drawText(p, item.text());
        t.restore();
    }

private:
    // The system drew every pen at least one pixel wide; without smoothing, a
    // pen scaled below a pixel covers no pixel centre and the line vanishes.
    static QPen atLeastOnePixel(QPen p, const QTransform &m)
    {
        if (p.style() == Qt::NoPen || p.isCosmetic())
            return p;
        // The root of the determinant is the mean scale of both axes. With both halved it is 0.25,
        // so the scale is 0.5 and a pen of width 1 would cover half a pixel.
        const qreal scale = std::sqrt(std::abs(m.determinant()));
        if (p.widthF() * scale < 1.0) {
            // A cosmetic pen of width 0 is drawn one pixel wide whatever the transform.
            p.setWidthF(0);
            p.setCosmetic(true);
        }
        return p;
    }
    static QFont aliased(QFont f)
    {
        f.setStyleStrategy(QFont::NoAntialias);
        return f;
    }
    QPainter &t;
    QTransform base;
    QPen pen;
};

// Gives QPainter something to paint on whose engine is the forwarding one. It answers questions
// about size, resolution and depth with the figures of the target's device, so that fonts and
// scaling come out as they would there.
class AliasingDevice : public QPaintDevice
{
public:
    explicit AliasingDevice(QPainter &target) : device(target.device()), engine(target) {}
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return device->width();
        case PdmHeight: return device->height();
        case PdmWidthMM: return device->widthMM();
        case PdmHeightMM: return device->heightMM();
        case PdmNumColors: return device->colorCount();
        case PdmDepth: return device->depth();
        case PdmDpiX: return device->logicalDpiX();
        case PdmDpiY: return device->logicalDpiY();
        case PdmPhysicalDpiX: return device->physicalDpiX();
        case PdmPhysicalDpiY: return device->physicalDpiY();
        case PdmDevicePixelRatio: return int(device->devicePixelRatio());
        // Qt expects this ratio as an integer in fixed point, which keeps fractions such as 1.5.
        case PdmDevicePixelRatioScaled: return int(device->devicePixelRatio() * devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QPaintDevice *device;
    // paintEngine is const but has to hand out a pointer that can be written through.
    mutable AliasingEngine engine;
};

} // namespace

// Accepts either kind of metafile and throws on anything whose records don't form a complete
// chain. Empty input fails the header length test. Unknown record kinds are counted and kept in
// the data.
Metafile Metafile::fromBytes(const QByteArray &input)
{
    if (input.size() > MaxMetafileBytes)
        invalid();
    Metafile m;
    const auto *d = reinterpret_cast<const uchar *>(input.constData());
    const qsizetype n = input.size();
    // The length is tested first, so the fixed header fields read below lie inside the data. Input
    // without both marks is tried as a Windows metafile.
    if (n >= 88 && qFromLittleEndian<quint32>(d) == 1 && qFromLittleEndian<quint32>(d + 40) == 0x464D4520u) {
        // Enhanced: records of type and size (a multiple of 4, at least 8),
        // ending with the end-of-file record.
        qsizetype pos = 0;
        bool ended = false;
        while (pos + 8 <= n) {
            const uint32_t type = qFromLittleEndian<quint32>(d + pos);
            const uint32_t size = qFromLittleEndian<quint32>(d + pos + 4);
            // The least size keeps the walk moving, and the comparison with the bytes left keeps
            // each record inside the data.
            if (size < 8 || size % 4 || size > uint64_t(n - pos))
                invalid();
            if (type < 1 || type > LastEmfRecordType)
                ++m.unknown;
            pos += size;
            if (type == 14) {
                ended = true;
                break;
            }
        }
        if (!ended)
            invalid();
        // Bytes after the end record are dropped, so the renderer gets exactly the records that
        // were walked.
        m.data = input.left(pos);
        m.kind_ = Enhanced;
        const qint32 left = qFromLittleEndian<qint32>(d + 24), top = qFromLittleEndian<qint32>(d + 28);
        const qint32 right = qFromLittleEndian<qint32>(d + 32), bottom = qFromLittleEndian<qint32>(d + 36);
        // The frame is already in hundredths of a millimetre. Subtracting as double avoids an
        // overflow when the edges lie far apart, and the absolute value takes swapped edges.
        m.sizeMm100 = QSizeF(std::abs(double(right) - left), std::abs(double(bottom) - top));
    } else {
        QByteArray data = input;
        qsizetype start = 0;
        double inch = 96;
        QSizeF units;
        if (n >= PlaceableSize && qFromLittleEndian<quint32>(d) == PlaceableKey) {
            const qint16 left = qFromLittleEndian<qint16>(d + 6), top = qFromLittleEndian<qint16>(d + 8);
            const qint16 right = qFromLittleEndian<qint16>(d + 10), bottom = qFromLittleEndian<qint16>(d + 12);
            inch = qFromLittleEndian<quint16>(d + 14);
            // The units per inch are divided by further down, so zero cannot be let through.
            if (inch <= 0)
                invalid();
            units = QSizeF(std::abs(right - left), std::abs(bottom - top));
            start = PlaceableSize;
        }
        // The metafile header: type 1 or 2, 9 words.
        if (n < start + 18)
            invalid();
        const uint16_t type = qFromLittleEndian<quint16>(d + start);
        const uint16_t headerWords = qFromLittleEndian<quint16>(d + start + 2);
        if ((type != 1 && type != 2) || headerWords != 9)
            invalid();
        qsizetype pos = start + 18;
        bool ended = false;
        QSize windowExt;
        while (pos + 6 <= n) {
            const uint32_t words = qFromLittleEndian<quint32>(d + pos);
            const uint16_t function = qFromLittleEndian<quint16>(d + pos + 4);
            // The same bounds rule as for enhanced records, but lengths count 16-bit words: a
            // record of 5 words takes 10 bytes.
            if (words < 3 || uint64_t(words) * 2 > uint64_t(n - pos))
                invalid();
            if (!knownWmfFunction(function))
                ++m.unknown;
            // The record that sets the window extent holds the height before the width, and a
            // negative extent only flips an axis. If there are several, the last one counts.
            if (function == 0x020C && words >= 5)
                windowExt = QSize(std::abs(qFromLittleEndian<qint16>(d + pos + 8)),
                                  std::abs(qFromLittleEndian<qint16>(d + pos + 6)));
            pos += qsizetype(words) * 2;
            if (function == 0) {
                ended = true;
                break;
            }
        }
        if (!ended)
            invalid();
        if (start == 0) {
            // A metafile without its placeable header: the window extent
            // gives the size, at 96 units per inch.
            if (windowExt.isEmpty())
                invalid();
            units = QSizeF(windowExt);
            // A header is put in front so that the stored data has one whichever way it came, and
            // the renderer finds the size there.
            data = placeableHeader(0, 0, windowExt.width(), windowExt.height(), 96) + input.left(pos);
        } else {
            data = input.left(pos);
        }
        m.data = data;
        m.kind_ = Windows;
        // An inch is 2540 hundredths of a millimetre: 960 units at 96 per inch are 10 inches, or
        // 25400.
        m.sizeMm100 = QSizeF(units.width() * 2540.0 / inch, units.height() * 2540.0 / inch);
    }
    if (m.unknown)
        qDebug("metafile: %d records of unknown kinds are not drawn", m.unknown);
    return m;
}

// Converts the size in hundredths of a millimetre to pixels: 25400 at 96 dpi is 960. The clamp
// gives even a flat or empty frame one pixel and keeps huge ones within 32767.
QSize Metafile::pixelSize(double dpi) const
{
    const int w = int(std::lround(sizeMm100.width() * dpi / 2540.0));
    const int h = int(std::lround(sizeMm100.height() * dpi / 2540.0));
    return QSize(std::clamp(w, 1, 32767), std::clamp(h, 1, 32767));
}

QByteArray Metafile::toSvg() const
{
    switch (kind_) {
    case Enhanced: return emfToSvg(data, pixelSize());
    case Windows: return wmfToSvg(data, pixelSize());
    case NoPicture: break;
    }
    return {};
}

// Paints nothing when there is no picture or when the conversion fails; the caller gets no error.
// The SVG is made anew on each call, so repeated drawing repeats the whole conversion.
void Metafile::draw(QPainter &painter, const QRectF &rect, bool smooth) const
{
    const QByteArray svg = toSvg();
    if (svg.isEmpty())
        return;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    if (smooth) {
        renderer.render(&painter, rect);
        return;
    }
    // The forwarding engine sets pens, clips and transforms directly on the caller's painter, so
    // its state is saved here and restored at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    AliasingDevice device(painter);
    {
        // The inner painter has to finish before the restore below, and before the device that
        // owns its engine goes away.
        QPainter forward(&device);
        renderer.render(&forward, rect);
    }
    painter.restore();
}

// The same kind, or no picture on either side, gives back an unchanged copy. Otherwise the picture
// is drawn again at its pixel size and recorded as the wanted kind.
Metafile Metafile::converted(Kind kind) const
{
    if (kind == kind_ || kind_ == NoPicture || kind == NoPicture)
        return *this;
    const QSize size = pixelSize();
    MetafileRecorder recorder(size);
    {
        // The painter ends with this block, so that the recording is complete when toMetafile asks
        // for it.
        QPainter painter(&recorder);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return recorder.toMetafile(kind);
}

// Turns a 24-bit bitmap into an indexed one in two passes, the first collecting colours and the
// second choosing an index for each pixel. Other formats and absent bitmaps are left alone.
void reduceToPalette(LinearBitmap &bitmap)
{
    if (!bitmap.present || bitmap.pixelFormat != LinearBitmap::Bgr24)
        return;
    uint8_t palette[PaletteBytes];
    // Entries beyond the colours found stay black.
    std::memset(palette, 0, sizeof palette);
    int count = 0;
    bool overflow = false;
    for (int y = 0; y < bitmap.height && !overflow; ++y) {
        const uint8_t *p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width; ++x, p += 3) {
            int i = 0;
            while (i < count && std::memcmp(palette + i * 3, p, 3) != 0)
                ++i;
            if (i < count)
                continue;
            // A 257th colour ends the collecting. The palette then holds the first 256 colours in
            // scan order, and the second pass gives the others their nearest match.
            if (count == 256) {
                overflow = true;
                break;
            }
            std::memcpy(palette + count * 3, p, 3);
            ++count;
        }
    }
    LinearBitmap reduced;
    reduced.create(bitmap.width, bitmap.height, LinearBitmap::Indexed8);
    std::memcpy(reduced.palette.get(), palette, PaletteBytes);
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t *p = bitmap.scanLine(y);
        uint8_t *out = reduced.scanLine(y);
        for (int x = 0; x < bitmap.width; ++x, p += 3) {
            int best = 0;
            int bestDistance = INT_MAX;
            for (int i = 0; i < count; ++i) {
                const int db = p[0] - palette[i * 3], dg = p[1] - palette[i * 3 + 1], dr = p[2] - palette[i * 3 + 2];
                // The squared distance is enough for comparing. A grey of 6 is 108 away from black
                // and 48 from a grey of 10, so it takes the latter; on a tie the earlier entry
                // stays.
                const int distance = db * db + dg * dg + dr * dr;
                if (distance < bestDistance) {
                    best = i;
                    bestDistance = distance;
                    if (distance == 0)
                        break;
                }
            }
            out[x] = uint8_t(best);
        }
    }
    // The result replaces the bitmap only now, since the loop above still reads its pixels.
    bitmap.takeOver(reduced);
}

} // namespace diagram
