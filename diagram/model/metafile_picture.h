#pragma once
// A vector picture kept as the bytes it is stored in (an enhanced metafile,
// or a Windows metafile with the placeable header). The diagram model only
// keeps, measures and hands these bytes on; drawing them and recording new
// ones is done by a metafile engine that the image code installs.
#include <QByteArray>
#include <QMetaType>
#include <QRectF>
#include <QSize>

#include <functional>

class QPainter;

namespace zorvo {

namespace diagram {

class MetafileEngine
{
public:
    virtual ~MetafileEngine() = default;
    // Draws the stored picture stretched into target.
    virtual void draw(const QByteArray &bytes, QPainter &painter, const QRectF &target) = 0;
    // Records what paint draws on a canvas of pixels (device units) that
    // stands for frame (0.01 mm) and returns the stored bytes of the new
    // enhanced metafile.
    virtual QByteArray record(QSize pixels, QSize frame, const std::function<void(QPainter &)> &paint) = 0;
};

// The installed engine, or null; the caller keeps it alive.
void setMetafileEngine(MetafileEngine *engine);
MetafileEngine *metafileEngine();

class MetafilePicture
{
public:
    MetafilePicture() = default;
    // Checks the header; raises Exception "Invalid metafile" for bytes that
    // are neither kind of metafile.
    static MetafilePicture fromBytes(const QByteArray &bytes);
    // Records a new picture through the engine; raises Exception when no
    // engine is installed.
    static MetafilePicture record(QSize pixels, QSize frame, const std::function<void(QPainter &)> &paint);

    bool isEmpty() const { return m_bytes.isEmpty(); }
    bool isEnhanced() const { return m_enhanced; }
    const QByteArray &bytes() const { return m_bytes; }
    // The picture's size in device units and in 0.01 mm, from its header.
    QSize pixelSize() const { return m_pixels; }
    QSize frameSize() const { return m_frame; }

    // Through the engine; without one a grey box with a cross shows where
    // the picture is.
    void draw(QPainter &painter, const QRectF &target) const;

    bool operator==(const MetafilePicture &o) const { return m_bytes == o.m_bytes; }

private:
    QByteArray m_bytes;
    QSize m_pixels;
    QSize m_frame;
    bool m_enhanced = false;
};

} // namespace diagram

} // namespace zorvo

Q_DECLARE_METATYPE(zorvo::diagram::MetafilePicture)

