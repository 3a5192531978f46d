#pragma once
// A paint device that records what is painted on it as metafile records:
// pens, brushes, polylines, polygons, ellipses, text as text records and
// stretched images, so that any drawing routine that paints with QPainter
// can produce an enhanced (EMF) or placeable Windows metafile (WMF).
// Coordinates are device pixels at the recorder's resolution, rounded.
#include "codecs/image/metafile.h"

#include <QPaintDevice>
#include <QPaintEngine>

#include <memory>

namespace zorvo {

namespace diagram {

class MetafilePaintEngine;

class MetafileRecorder : public QPaintDevice
{
public:
    explicit MetafileRecorder(const QSize &pixelSize, int dpi = 96);
    ~MetafileRecorder() override;

    QPaintEngine *paintEngine() const override;
    QSize size() const { return pixels; }
    int dpi() const { return resolution; }

    // The recording so far as a file of that kind (the painter need not be
    // ended first).
    QByteArray toEmf() const;
    QByteArray toWmf() const;
    Metafile toMetafile(Metafile::Kind kind) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize pixels;
    int resolution;
    std::unique_ptr<MetafilePaintEngine> engine;
};

} // namespace diagram

} // namespace zorvo
