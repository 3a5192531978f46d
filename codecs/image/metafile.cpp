#include "codecs/image/metafile.h"

#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile_recorder.h"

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

namespace zorvo {


// libemf2svg ends fontconfig (FcFini) after it matched the font of some
// text, which frees the caches Qt's font database still holds patterns of:
// fontconfig then aborts the program on its own assertion, or Qt reads freed
// memory later. Fontconfig lives as long as the program, so its end is left
// to the process exit.
extern "C" void FcFini(void) {}

namespace diagram {

namespace {

constexpr uint32_t PlaceableKey = 0x9AC6CDD7u;
constexpr int PlaceableSize = 22;
// The largest metafile taken (records are walked one by one).
constexpr qsizetype MaxMetafileBytes = 256 * 1024 * 1024;
constexpr int LastEmfRecordType = 122;
// What a metafile may ask of the renderers, checked before it reaches them:
// every record becomes an element of the SVG text and of the renderer's
// document, and every bitmap a record carries is unpacked whole by the
// renderer (from the size its header states, whatever data follows).
constexpr qsizetype MaxMetafileRecords = 250000;
// A bitmap inside a metafile: 16 megapixels (4096 x 4096), and 64
// megapixels for all of a metafile's bitmaps together.
constexpr qint64 MaxMetafileBitmapPixels = qint64(1) << 24;
constexpr qint64 MaxMetafileAllBitmapPixels = qint64(1) << 26;
// The memory libwmf may hold at once while it converts one metafile.
constexpr size_t MaxWmfRendererBytes = size_t(192) << 20;

// The renderers are old C libraries; one conversion at a time.
std::mutex &rendererLock()
{
    static std::mutex m;
    return m;
}

[[noreturn]] void invalid()
{
    throw ELinearBitmap(QStringLiteral("Invalid metafile"));
}

[[noreturn]] void metafileTooLarge(const QString &what)
{
    throw ELinearBitmap(QStringLiteral("Metafile too large: ") + what);
}

// The bitmaps of one metafile as its records are walked: each header is
// checked against the data its record holds and the limits above.
class MetafileBitmapCheck
{
public:
    // A device-independent bitmap: its header (and colour table) in
    // info[0, infoBytes), the pixels in bits[0, bitsBytes). bitsInline: the
    // pixels follow the colour table within info (bitsBytes unused).
    void checkDib(const uchar *info, qint64 infoBytes, qint64 bitsBytes, bool bitsInline)
    {
        if (infoBytes < 12)
            invalid();
        const quint32 headerSize = qFromLittleEndian<quint32>(info);
        qint64 width, height;
        quint32 bitCount, compression = 0, colorsUsed = 0;
        if (headerSize == 12) {
            width = qFromLittleEndian<quint16>(info + 4);
            height = qFromLittleEndian<quint16>(info + 6);
            bitCount = qFromLittleEndian<quint16>(info + 10);
        } else if (headerSize >= 40 && headerSize <= quint64(infoBytes)) {
            width = std::abs(qint64(qFromLittleEndian<qint32>(info + 4)));
            height = std::abs(qint64(qFromLittleEndian<qint32>(info + 8)));
            bitCount = qFromLittleEndian<quint16>(info + 14);
            compression = qFromLittleEndian<quint32>(info + 16);
            colorsUsed = qFromLittleEndian<quint32>(info + 32);
        } else {
            invalid();
        }
        addPixels(width, height);
        // Uncompressed pixels (plain or with colour masks) must all be there.
        if (compression != 0 && compression != 3)
            return;
        if (bitCount == 0 || bitCount > 32)
            invalid();
        if (bitsInline) {
            // Colour table entries take 2 bytes (palette indices) or more.
            const qint64 entries = colorsUsed ? qint64(colorsUsed) : bitCount <= 8 ? qint64(1) << bitCount : 0;
            const qint64 tableBytes = std::min<qint64>(entries, 1 << 16) * 2 + (compression == 3 && headerSize == 40 ? 12 : 0);
            bitsBytes = infoBytes - headerSize - tableBytes;
        }
        const qint64 stride = (width * bitCount + 31) / 32 * 4;
        if (stride * height > bitsBytes)
            invalid();
    }
    // An old device-dependent bitmap: width, height and bytes per line.
    void checkDdb(const uchar *bitmap, qint64 bytes)
    {
        if (bytes < 10)
            invalid();
        addPixels(qFromLittleEndian<qint16>(bitmap + 2), qFromLittleEndian<qint16>(bitmap + 4));
    }

private:
    void addPixels(qint64 width, qint64 height)
    {
        const qint64 pixels = std::abs(width) * std::abs(height);
        if (pixels > MaxMetafileBitmapPixels)
            metafileTooLarge(QStringLiteral("a bitmap of %1 x %2 pixels").arg(std::abs(width)).arg(std::abs(height)));
        total += pixels;
        if (total > MaxMetafileAllBitmapPixels)
            metafileTooLarge(QStringLiteral("its bitmaps hold more than %1 pixels").arg(MaxMetafileAllBitmapPixels));
    }
    qint64 total = 0;
};

// Where the bitmap of a Windows metafile record of the given function and
// size starts (0: none); independent tells a DIB from an old device bitmap.
qsizetype wmfBitmapOffset(uint16_t function, qint64 bytes, bool &independent)
{
    independent = true;
    switch (function) {
    case 0x0940: // DIB bit-block transfer: none in its short form
        return bytes == (0x09 + 3) * 2 ? 0 : 22;
    case 0x0B41: // DIB stretched transfer
        return bytes == (0x0B + 3) * 2 ? 0 : 26;
    case 0x0F43: return 28; // stretched DIB
    case 0x0D33: return 24; // DIB to the device
    case 0x0142: return 10; // DIB pattern brush
    case 0x0922: // bit-block transfer of a device bitmap
        independent = false;
        return bytes == (0x09 + 3) * 2 ? 0 : 22;
    case 0x0B23:
        independent = false;
        return bytes == (0x0B + 3) * 2 ? 0 : 26;
    case 0x01F9: // pattern brush of a device bitmap
        independent = false;
        return 6;
    default: return 0;
    }
}

// Checks the bitmaps an enhanced metafile record carries: their header and
// pixel offsets and sizes lie inside the record.
void checkEmfBitmaps(uint32_t type, const uchar *r, quint32 size, MetafileBitmapCheck &check)
{
    // Offsets of the header offset field of each bitmap the record kind carries.
    int fields[2] = {0, 0};
    switch (type) {
    case 76: // bit-block transfer
    case 77: // stretched
    case 114: // alpha blend
    case 116: // transparent
        fields[0] = 84;
        break;
    case 78: // masked
        fields[0] = 84;
        fields[1] = 112;
        break;
    case 79: // parallelogram
        fields[0] = 96;
        fields[1] = 124;
        break;
    case 80: // DIB bits to the device
    case 81: // stretched DIB bits
        fields[0] = 48;
        break;
    case 93: // mono brush
    case 94: // DIB pattern brush
        fields[0] = 16;
        break;
    default: return;
    }
    for (const int at : fields) {
        if (at == 0 || quint64(at) + 16 > size)
            continue;
        const quint32 offInfo = qFromLittleEndian<quint32>(r + at), infoBytes = qFromLittleEndian<quint32>(r + at + 4);
        const quint32 offBits = qFromLittleEndian<quint32>(r + at + 8), bitsBytes = qFromLittleEndian<quint32>(r + at + 12);
        if (infoBytes == 0)
            continue;
        if (quint64(offInfo) + infoBytes > size || quint64(offBits) + bitsBytes > size)
            invalid();
        check.checkDib(r + offInfo, infoBytes, bitsBytes, false);
    }
}

// Memory for libwmf, counted against MaxWmfRendererBytes: a request beyond
// it fails, and the library gives up the conversion.
struct WmfMemory
{
    size_t held = 0;
    static constexpr size_t Head = 16;

    static void *allocate(void *context, size_t size)
    {
        auto *m = static_cast<WmfMemory *>(context);
        if (size > MaxWmfRendererBytes - m->held)
            return nullptr;
        auto *block = static_cast<unsigned char *>(std::malloc(size + Head));
        if (!block)
            return nullptr;
        std::memcpy(block, &size, sizeof size);
        m->held += size;
        return block + Head;
    }
    static size_t sizeOf(void *memory)
    {
        size_t size;
        std::memcpy(&size, static_cast<unsigned char *>(memory) - Head, sizeof size);
        return size;
    }
    static void release(void *context, void *memory)
    {
        if (!memory)
            return;
        static_cast<WmfMemory *>(context)->held -= sizeOf(memory);
        std::free(static_cast<unsigned char *>(memory) - Head);
    }
    static void *reallocate(void *context, void *memory, size_t size)
    {
        if (!memory)
            return allocate(context, size);
        auto *m = static_cast<WmfMemory *>(context);
        const size_t old = sizeOf(memory);
        if (size > old && size - old > MaxWmfRendererBytes - m->held)
            return nullptr;
        auto *block = static_cast<unsigned char *>(std::realloc(static_cast<unsigned char *>(memory) - Head, size + Head));
        if (!block)
            return nullptr;
        std::memcpy(block, &size, sizeof size);
        m->held = m->held - old + size;
        return block + Head;
    }
};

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
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= qFromLittleEndian<quint16>(d + i * 2);
    qToLittleEndian<quint16>(sum, d + 20);
    return h;
}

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
    QByteArray copy = emf;
    int ok;
    {
        std::lock_guard<std::mutex> lock(rendererLock());
        ok = emf2svg(copy.data(), size_t(copy.size()), &out, &length, &options);
    }
    QByteArray svg;
    if (ok && out)
        svg = QByteArray(out, qsizetype(length));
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
    quint32 largest = 9;
    qsizetype pos = start + 18;
    while (pos + 6 <= n) {
        const quint32 words = qFromLittleEndian<quint32>(d + pos);
        if (words < 3 || quint64(words) * 2 > quint64(n - pos))
            break;
        const quint16 function = qFromLittleEndian<quint16>(d + pos + 4);
        largest = std::max(largest, words);
        pos += qsizetype(words) * 2;
        if (function == 0)
            break;
    }
    qToLittleEndian<quint32>(quint32((pos - start) / 2), d + start + 6);
    qToLittleEndian<quint32>(largest, d + start + 12);
}

QByteArray wmfToSvg(const QByteArray &wmf, QSize size)
{
    std::lock_guard<std::mutex> lock(rendererLock());
    WmfMemory memory;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    options.context = &memory;
    options.malloc = &WmfMemory::allocate;
    options.realloc = &WmfMemory::reallocate;
    options.free = &WmfMemory::release;
    wmfAPI *api = nullptr;
    if (wmf_api_create(&api,
                       WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG,
                       &options)
        != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return {};
    }
    QByteArray copy = wmf;
    setTrueWmfHeaderSizes(copy);
    QByteArray svg;
    char *buffer = nullptr;
    size_t length = 0;
    FILE *output = open_memstream(&buffer, &length);
    wmfD_Rect bbox;
    if (output && wmf_mem_open(api, reinterpret_cast<unsigned char *>(copy.data()), long(copy.size())) == wmf_E_None
        && wmf_scan(api, 0, &bbox) == wmf_E_None) {
        wmf_svg_t *device = WMF_SVG_GetData(api);
        device->out = wmf_stream_create(api, output);
        device->Description = const_cast<char *>("Zorvo");
        device->bbox = bbox;
        device->width = unsigned(size.width());
        device->height = unsigned(size.height());
        device->flags |= WMF_SVG_INLINE_IMAGES;
        const wmf_error_t played = wmf_play(api, 0, &bbox);
        // The stream record belongs to the API's memory, freed with it; the
        // file is ours.
        device->out = nullptr;
        fflush(output);
        if (played == wmf_E_None)
            svg = QByteArray(buffer, qsizetype(length));
        wmf_mem_close(api);
    }
    if (output)
        fclose(output);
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
        if (f & DirtyTransform)
            t.setTransform(s.transform() * base);
        if (f & DirtyPen)
            pen = s.pen();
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
        const qreal scale = std::sqrt(std::abs(m.determinant()));
        if (p.widthF() * scale < 1.0) {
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
        case PdmDevicePixelRatioScaled: return int(device->devicePixelRatio() * devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QPaintDevice *device;
    mutable AliasingEngine engine;
};

} // namespace

Metafile Metafile::fromBytes(const QByteArray &input)
{
    if (input.size() > MaxMetafileBytes)
        invalid();
    Metafile m;
    const auto *d = reinterpret_cast<const uchar *>(input.constData());
    const qsizetype n = input.size();
    if (n >= 88 && qFromLittleEndian<quint32>(d) == 1 && qFromLittleEndian<quint32>(d + 40) == 0x464D4520u) {
        // Enhanced: records of type and size (a multiple of 4, at least 8),
        // ending with the end-of-file record.
        qsizetype pos = 0;
        bool ended = false;
        qsizetype records = 0;
        MetafileBitmapCheck bitmaps;
        while (pos + 8 <= n) {
            const uint32_t type = qFromLittleEndian<quint32>(d + pos);
            const uint32_t size = qFromLittleEndian<quint32>(d + pos + 4);
            if (size < 8 || size % 4 || size > uint64_t(n - pos))
                invalid();
            if (++records > MaxMetafileRecords)
                metafileTooLarge(QStringLiteral("more than %1 records").arg(MaxMetafileRecords));
            if (type < 1 || type > LastEmfRecordType)
                ++m.unknown;
            checkEmfBitmaps(type, d + pos, size, bitmaps);
            pos += size;
            if (type == 14) {
                ended = true;
                break;
            }
        }
        if (!ended)
            invalid();
        m.data = input.left(pos);
        m.kind_ = Enhanced;
        const qint32 left = qFromLittleEndian<qint32>(d + 24), top = qFromLittleEndian<qint32>(d + 28);
        const qint32 right = qFromLittleEndian<qint32>(d + 32), bottom = qFromLittleEndian<qint32>(d + 36);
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
        qsizetype records = 0;
        MetafileBitmapCheck bitmaps;
        while (pos + 6 <= n) {
            const uint32_t words = qFromLittleEndian<quint32>(d + pos);
            const uint16_t function = qFromLittleEndian<quint16>(d + pos + 4);
            if (words < 3 || uint64_t(words) * 2 > uint64_t(n - pos))
                invalid();
            if (++records > MaxMetafileRecords)
                metafileTooLarge(QStringLiteral("more than %1 records").arg(MaxMetafileRecords));
            if (!knownWmfFunction(function))
                ++m.unknown;
            const qint64 recordBytes = qint64(words) * 2;
            bool independent = true;
            if (const qsizetype at = wmfBitmapOffset(function, recordBytes, independent)) {
                if (at >= recordBytes)
                    invalid();
                if (independent)
                    bitmaps.checkDib(d + pos + at, recordBytes - at, 0, true);
                else
                    bitmaps.checkDdb(d + pos + at, recordBytes - at);
            }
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
            data = placeableHeader(0, 0, windowExt.width(), windowExt.height(), 96) + input.left(pos);
        } else {
            data = input.left(pos);
        }
        m.data = data;
        m.kind_ = Windows;
        m.sizeMm100 = QSizeF(units.width() * 2540.0 / inch, units.height() * 2540.0 / inch);
    }
    if (m.unknown)
        qDebug("metafile: %d records of unknown kinds are not drawn", m.unknown);
    return m;
}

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
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    AliasingDevice device(painter);
    {
        QPainter forward(&device);
        renderer.render(&forward, rect);
    }
    painter.restore();
}

QImage Metafile::toImage(QSize size) const
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter, QRectF(image.rect()));
    return image;
}

Metafile Metafile::converted(Kind kind) const
{
    if (kind == kind_ || kind_ == NoPicture || kind == NoPicture)
        return *this;
    const QSize size = pixelSize();
    MetafileRecorder recorder(size);
    {
        QPainter painter(&recorder);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return recorder.toMetafile(kind);
}

void reduceToPalette(LinearBitmap &bitmap)
{
    if (!bitmap.present || bitmap.pixelFormat != LinearBitmap::Bgr24)
        return;
    uint8_t palette[PaletteBytes];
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
    bitmap.takeOver(reduced);
}

} // namespace diagram

} // namespace zorvo
