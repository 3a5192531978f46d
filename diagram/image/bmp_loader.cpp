/*
 * Reads and writes BMP pictures by way of Qt's image classes, with a memory buffer between Qt and
 * the program's own streams. Loading collects the rest of the stream, decodes it and leaves the
 * bitmap as Indexed8 or Bgr24. Saving encodes the whole picture first and then copies the bytes
 * out, so an encoding error leaves the stream untouched.
 */
#include "diagram/image/bmp_loader.h"

#include "diagram/image/linear_bitmap.h"
#include "diagram/streams/base_stream.h"
#include "diagram/streams/stream_errors.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>

namespace diagram {

namespace {

constexpr qint64 MaxPictureFile = 512 * 1024 * 1024;

} // namespace

// Reads pieces of up to 64 KB until a read returns nothing. Strict is off meanwhile, since running
// into the end is how the loop finishes, and the caller's setting comes back on both ways out.
QByteArray readWholeStream(BaseStream &stream, qint64 limit)
{
    QByteArray data;
    const bool wasStrict = stream.Strict;
    stream.SetStrict(false);
    try {
        char piece[65536];
        for (;;) {
            const int32_t got = stream.Read(piece, sizeof piece);
            if (got <= 0)
                break;
            // Tested before the append, so the array never grows past the limit.
            if (data.size() + got > limit)
                throw ELinearBitmap(QStringLiteral("Invalid bitmap size"));
            data.append(piece, got);
        }
    } catch (...) {
        stream.SetStrict(wasStrict);
        throw;
    }
    stream.SetStrict(wasStrict);
    return data;
}

void writeWholeStream(BaseStream &stream, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // Pieces of at most 1 MB keep the count within int32_t: 2.5 MB goes out as 1, 1 and 0.5
        // MB. A short write is an error and is not retried.
        const int32_t n = int32_t(std::min<qsizetype>(data.size() - done, 1 << 20));
        if (stream.Write(data.constData() + done, n) != n)
            throw EInOutError(QStringLiteral("Error writing to stream"));
        done += n;
    }
}

bool BmpLoader::canLoad(const QString &ext) const
{
    return ext.compare(QLatin1String("BMP"), Qt::CaseInsensitive) == 0;
}

bool BmpLoader::canSave(const QString &ext) const
{
    return canLoad(ext);
}

QString BmpLoader::loadFilter() const
{
    return QStringLiteral("Windows bitmap (*.bmp)|*.bmp");
}

void BmpLoader::loadFromStream(BaseStream &stream, const QString &, LinearBitmap &bitmap)
{
    QByteArray data = readWholeStream(stream, MaxPictureFile);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw ELinearBitmap(QStringLiteral("Error in bitmap data"));
    // One-bit pixels are packed eight to a byte; widening them keeps the two palette colours and
    // gives one byte per pixel.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(QImage::Format_Indexed8);
    bitmap.fromImage(image);
    if (bitmap.pixelFormat != LinearBitmap::Indexed8 && bitmap.pixelFormat != LinearBitmap::Bgr24)
        bitmap.setPixelFormat(LinearBitmap::Bgr24);
}

void BmpLoader::saveToStream(BaseStream &stream, const QString &, const LinearBitmap &bitmap)
{
    if (!bitmap.present)
        throw ELinearBitmap(QStringLiteral("Unsupported pixel format"));
    QImage image = bitmap.toImage();
    // 16-bit grey is written as 8-bit grey with a palette.
    if (image.format() == QImage::Format_Grayscale8) {
        QImage indexed(image.width(), image.height(), QImage::Format_Indexed8);
        QList<QRgb> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i] = qRgb(i, i, i);
        indexed.setColorTable(grey);
        // Entry i of the palette is grey i, so the grey bytes serve unchanged as indices. The copy
        // goes row by row and takes only the width, leaving out any padding at the row ends.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(indexed.scanLine(y), image.constScanLine(y), size_t(image.width()));
        image = indexed;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(image))
        throw EInOutError(QStringLiteral("Error writing bitmap - %1").arg(writer.errorString()));
    writeWholeStream(stream, data);
}

} // namespace diagram
