/*
 * Recognises a stored metafile by its header, takes its size in device units and in 0.01 mm from
 * there, and keeps the bytes unchanged. New recordings come back from the engine as bytes and pass
 * through the same header check as loaded ones. Drawing hands the bytes to the one engine pointer
 * shared by all pictures, so recording needs an engine set beforehand, while drawing has a
 * placeholder to fall back on.
 */
#include "diagram/model/metafile_picture.h"

#include "codecs/streams/stream_errors.h"
#include "diagram/model/record_io.h"

#include <QPainter>

#include <cstdlib>

namespace zorvo {

namespace diagram {

namespace {

// Not owned: nothing here deletes it, and replacing it leaves the old engine to its caller.
MetafileEngine *g_engine = nullptr;

int32_t le32At(const QByteArray &b, int offset)
{
    return record::le32(reinterpret_cast<const unsigned char *>(b.constData()) + offset);
}

int16_t le16At(const QByteArray &b, int offset)
{
    // The cast restores the sign, so 0xFFFF reads as -1; box corners may be negative.
    return int16_t(record::le16(reinterpret_cast<const unsigned char *>(b.constData()) + offset));
}

[[noreturn]] void invalidMetafile() { throw Exception(QStringLiteral("Invalid metafile")); }

} // namespace

void setMetafileEngine(MetafileEngine *engine) { g_engine = engine; }

MetafileEngine *metafileEngine() { return g_engine; }

MetafilePicture MetafilePicture::fromBytes(const QByteArray &bytes)
{
    MetafilePicture picture;
    // No bytes is a valid empty picture, not an error, and draw() then paints nothing.
    if (bytes.isEmpty())
        return picture;
    // The length is tested first, so the header reads below stay inside the bytes.
    if (bytes.size() >= 88 && le32At(bytes, 0) == 1 && le32At(bytes, 40) == 0x464D4520) {
        // Enhanced metafile: bounds in device units, frame in 0.01 mm.
        const int64_t w = int64_t(le32At(bytes, 16)) - le32At(bytes, 8) + 1;
        // The bounds include their last row and column: top 0 and bottom 99 give 100. The 64-bit
        // difference cannot overflow on extreme header values, and the clamp below turns a
        // reversed box into 0.
        const int64_t h = int64_t(le32At(bytes, 20)) - le32At(bytes, 12) + 1;
        const int64_t fw = int64_t(le32At(bytes, 32)) - le32At(bytes, 24);
        const int64_t fh = int64_t(le32At(bytes, 36)) - le32At(bytes, 28);
        picture.m_enhanced = true;
        picture.m_pixels = QSize(int(std::clamp<int64_t>(w, 0, 1 << 24)), int(std::clamp<int64_t>(h, 0, 1 << 24)));
        picture.m_frame = QSize(int(std::clamp<int64_t>(fw, 0, 1 << 28)), int(std::clamp<int64_t>(fh, 0, 1 << 28)));
    } else if (bytes.size() >= 22 + 18 && uint32_t(le32At(bytes, 0)) == 0x9AC6CDD7u) {
        // Placeable Windows metafile: a box in its own units per inch.
        const int w = std::abs(int(le16At(bytes, 10)) - le16At(bytes, 6));
        // The absolute value accepts a box stored with its corners swapped.
        const int h = std::abs(int(le16At(bytes, 12)) - le16At(bytes, 8));
        const int inch = uint16_t(le16At(bytes, 14));
        // The unit count is the divisor below, so zero has to be refused here.
        if (inch == 0)
            invalidMetafile();
        picture.m_pixels = QSize(w, h);
        // An inch is 2540 hundredths of a millimetre: 2880 units at 1440 per inch give 5080, or
        // 50.8 mm.
        picture.m_frame = QSize(int(int64_t(w) * 2540 / inch), int(int64_t(h) * 2540 / inch));
    } else {
        invalidMetafile();
    }
    picture.m_bytes = bytes;
    return picture;
}

MetafilePicture MetafilePicture::record(QSize pixels, QSize frame, const std::function<void(QPainter &)> &paint)
{
    if (!g_engine)
        throw Exception(QStringLiteral("Metafiles cannot be recorded: no metafile engine is installed"));
    return fromBytes(g_engine->record(pixels, frame, paint));
}

void MetafilePicture::draw(QPainter &painter, const QRectF &target) const
{
    if (m_bytes.isEmpty())
        return;
    if (g_engine) {
        painter.save();
        g_engine->draw(m_bytes, painter, target);
        painter.restore();
        return;
    }
    painter.save();
    // A pen of width 0 is cosmetic: one pixel wide at any painter scale.
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
    painter.setBrush(QColor(0xE0, 0xE0, 0xE0));
    painter.drawRect(target);
    painter.drawLine(target.topLeft(), target.bottomRight());
    painter.drawLine(target.topRight(), target.bottomLeft());
    painter.restore();
}

} // namespace diagram

} // namespace zorvo
