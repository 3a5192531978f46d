#pragma once
// The metafile engine of the diagram model made of the image code's
// metafile renderer (drawing) and recorder (new enhanced metafiles).
#include "diagram/model/metafile_picture.h"

namespace zorvo {

namespace diagram {

class ImageMetafileEngine : public MetafileEngine
{
public:
    // A picture that cannot be read draws nothing.
    void draw(const QByteArray &bytes, QPainter &painter, const QRectF &target) override;
    QByteArray record(QSize pixels, QSize frame, const std::function<void(QPainter &)> &paint) override;
};

// Makes one engine for the whole run the diagram model's engine.
void installImageMetafileEngine();

} // namespace diagram

} // namespace zorvo
