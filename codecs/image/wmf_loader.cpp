/*
 * Converts both ways between metafile bytes and LinearBitmap. Loading reads the whole stream,
 * parses it with Metafile::fromBytes and passes the picture to metafileToBitmap, which checks the
 * size before drawing. Saving paints the bitmap into a MetafileRecorder and writes the recorded
 * bytes out. metafileOfFile skips the bitmap and returns the parsed picture, giving an empty one
 * where the stream methods would throw.
 */
#include "codecs/image/wmf_loader.h"

#include "codecs/image/bmp_loader.h"
#include "codecs/image/color_count.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile.h"
#include "codecs/image/metafile_recorder.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace zorvo {

namespace diagram {

namespace {

constexpr qint64 MaxMetafileFile = 256 * 1024 * 1024;
// A metafile drawn as a bitmap: at most 16 megapixels (4096 x 4096), which
// with its copies stays within a few hundred megabytes.
constexpr qint64 MaxMetafileBitmapArea = qint64(1) << 24;

} // namespace

bool WmfLoader::canLoad(const QString &ext) const
{
    return ext.compare(QLatin1String("WMF"), Qt::CaseInsensitive) == 0
           || ext.compare(QLatin1String("EMF"), Qt::CaseInsensitive) == 0;
}

bool WmfLoader::canSave(const QString &ext) const
{
    return canLoad(ext);
}

QString WmfLoader::loadFilter() const
{
    return QStringLiteral("Windows metafile (*.wmf,*.emf)|*.wmf;*.emf");
}

QString WmfLoader::saveFilter() const
{
    return QStringLiteral("Windows metafile (*.wmf)|*.wmf|Windows Enhanced metafile (*.emf)|*.emf");
}

void metafileToBitmap(const Metafile &metafile, LinearBitmap &bitmap)
{
    const QSize size = metafile.pixelSize();
    // The size comes from the file's header: bounded like any bitmap.
    checkedBitmapSize(size.width(), size.height(), 4);
    // Widened to 64 bits before multiplying, so the product cannot overflow an int. 4096 x 4096 is
    // exactly the limit and passes; 4097 x 4096 throws.
    if (qint64(size.width()) * size.height() > MaxMetafileBitmapArea)
        throw ELinearBitmap(QStringLiteral("Metafile too large: a picture of %1 x %2 pixels")
                                .arg(size.width())
                                .arg(size.height()));
    // Smoothed as the diagram canvas draws it: without, strokes thinner than
    // a pixel (an underscore, an equals sign) vanish.
    const QImage image = metafile.toImage(size);
    // Built in a local bitmap, so an exception in the steps before takeOver leaves the caller's
    // bitmap as it was.
    LinearBitmap result;
    result.fromImage(image);
    result.setPixelFormat(LinearBitmap::Bgr24);
    if (countColors(result) <= 256)
        reduceToPalette(result);
    bitmap.takeOver(result);
}

Metafile metafileOfFile(const QString &fileName)
{
    // Only the last suffix counts: "plan.v2.emf" is accepted, "plan.emf.bak" is not.
    if (!WmfLoader().canLoad(QFileInfo(fileName).suffix()))
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxMetafileFile)
        return {};
    try {
        return Metafile::fromBytes(file.readAll());
    } catch (const std::exception &) {
        return {};
    }
}

QByteArray bitmapToMetafile(const LinearBitmap &bitmap, const QString &ext)
{
    if (!bitmap.present)
        throw ELinearBitmap(QStringLiteral("Unsupported pixel format"));
    // The inner block destroys the painter, which ends painting, before the recorder is asked for
    // its bytes.
    MetafileRecorder recorder(QSize(bitmap.width, bitmap.height));
    {
        QPainter painter(&recorder);
        bitmap.paintToCanvas(painter, QRect(0, 0, bitmap.width, bitmap.height), false);
    }
    // Only the first letter decides, so an empty ext gives a WMF.
    return ext.startsWith(QLatin1Char('E'), Qt::CaseInsensitive) ? recorder.toEmf() : recorder.toWmf();
}

void WmfLoader::loadFromStream(BaseStream &stream, const QString &, LinearBitmap &bitmap)
{
    metafileToBitmap(Metafile::fromBytes(readWholeStream(stream, MaxMetafileFile)), bitmap);
}

void WmfLoader::saveToStream(BaseStream &stream, const QString &ext, const LinearBitmap &bitmap)
{
    writeWholeStream(stream, bitmapToMetafile(bitmap, ext));
}

} // namespace diagram

} // namespace zorvo
