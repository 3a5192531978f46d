/*
 * Draws and records pictures through the Metafile classes and registers one shared engine for the
 * diagram code.
 */
#include "diagram/model/metafile_engine.h"

#include "codecs/image/metafile.h"
#include "codecs/image/metafile_recorder.h"

#include <QPainter>

#include <exception>

namespace zorvo {

namespace diagram {

void ImageMetafileEngine::draw(const QByteArray &bytes, QPainter &painter, const QRectF &target)
{
    try {
        Metafile::fromBytes(bytes).draw(painter, target);
    } catch (const std::exception &) {
        // Nothing to draw from a damaged picture; the box stays empty.
    }
}

QByteArray ImageMetafileEngine::record(QSize pixels, QSize, const std::function<void(QPainter &)> &paint)
{
    MetafileRecorder recorder(pixels);
    {
        // The inner block ends the painter before toEmf reads the recording.
        QPainter painter(&recorder);
        paint(painter);
    }
    return recorder.toEmf();
}

void installImageMetafileEngine()
{
    // Being static, the engine outlives this call, so the registered pointer stays valid.
    static ImageMetafileEngine engine;
    setMetafileEngine(&engine);
}

} // namespace diagram

} // namespace zorvo
