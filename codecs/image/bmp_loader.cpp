/*
 * Reads and writes BMP pictures by passing the whole file through memory to Qt's codec. A load
 * collects the stream, checks the header's claims against the number of bytes present, and only
 * then decodes and converts to a palette or 24-bit bitmap. A save encodes into a byte array first
 * and sends it to the stream once that has succeeded. The two whole-stream helpers are shared with
 * the icon loader.
 */
#include "codecs/image/bmp_loader.h"

#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/base_stream.h"
#include "codecs/streams/stream_errors.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zorvo {

namespace diagram {

namespace {

constexpr qint64 MaxPictureFile = 512 * 1024 * 1024;

} // namespace


bool bmpBitsPresent(const QByteArray &data)
{
    const auto *d = reinterpret_cast<const uint8_t *>(data.constData());
    // 26 bytes are the 14-byte file header plus the smallest, 12-byte info header, whose last
    // field is the bit count at offset 24.
    if (data.size() < 26 || d[0] != 'B' || d[1] != 'M')
        return true; // the decoder gives its own verdict
    const qint64 bitsOffset = qFromLittleEndian<quint32>(d + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(d + 14);
    qint64 width, height;
    int bitCount;
    quint32 compression = 0;
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(d + 18);
        height = qFromLittleEndian<quint16>(d + 20);
        bitCount = qFromLittleEndian<quint16>(d + 24);
    } else if (headerSize >= 40 && data.size() >= 34) {
        width = qFromLittleEndian<qint32>(d + 18);
        height = qFromLittleEndian<qint32>(d + 22);
        bitCount = qFromLittleEndian<quint16>(d + 28);
        compression = qFromLittleEndian<quint32>(d + 30);
    } else {
        return true;
    }
    // A negative height marks rows stored top-down. The values are already 64 bits wide, so even
    // -2^31 has a valid absolute value.
    width = std::abs(width);
    height = std::abs(height);
    if (compression == 1 || compression == 2) {
        // Run-length data: two bytes end a row or set up to 255 pixels, four
        // skip up to 255 rows and columns. A picture far larger than its
        // runs could cover is damaged, not mostly blank.
        const qint64 runBytes = std::max<qint64>(0, data.size() - bitsOffset);
        // A generous upper bound: 1000 bytes of runs allow 65536 * 501 = 32833536 pixels. Testing
        // each side as well refuses a huge width paired with a height of 0, whose product would
        // pass.
        const qint64 coverable = 65536 * (runBytes / 2 + 1);
        return width <= coverable && height <= coverable && width * height <= coverable;
    }
    if (compression != 0 && compression != 3)
        return true; // the decoder refuses what it does not know
    // Rows are padded to a multiple of four bytes: 10 pixels of 24 bits are 240 bits, and (240 +
    // 31) / 32 * 4 gives 32 bytes.
    const qint64 rowBytes = (width * bitCount + 31) / 32 * 4;
    if (rowBytes > data.size())
        return height == 0;
    // Both factors are now below 2^31: the product cannot overflow.
    return bitsOffset + rowBytes * height <= data.size();
}

// Reads pieces until one comes back empty. The stream's strict setting is put back on both the
// normal and the exception path.
QByteArray readWholeStream(BaseStream &stream, qint64 limit)
{
    QByteArray data;
    const bool wasStrict = stream.strict;
    stream.setStrict(false);
    try {
        char piece[65536];
        for (;;) {
            const int32_t got = stream.Read(piece, sizeof piece);
            if (got <= 0)
                break;
            // Checked before appending, so data never exceeds the limit; exactly limit bytes are
            // still accepted.
            if (data.size() + got > limit)
                throw ELinearBitmap(QStringLiteral("Invalid bitmap size"));
            data.append(piece, got);
        }
    } catch (...) {
        stream.setStrict(wasStrict);
        throw;
    }
    stream.setStrict(wasStrict);
    return data;
}

void writeWholeStream(BaseStream &stream, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // Write() takes a 32-bit count, so the data goes out in pieces of at most 1 MiB. A short
        // write counts as failure, not as a reason to retry.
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
    // Must come before the reader, which allocates the picture from the size in the header.
    if (!bmpBitsPresent(data))
        throw ELinearBitmap(QStringLiteral("Error in bitmap data"));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw ELinearBitmap(QStringLiteral("Error in bitmap data"));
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
        // Entry i is grey level i, so the grey bytes can be copied unchanged as palette indices.
        QList<QRgb> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i] = qRgb(i, i, i);
        indexed.setColorTable(grey);
        // Copied row by row and only width bytes each, because QImage pads its scan lines.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(indexed.scanLine(y), image.constScanLine(y), size_t(image.width()));
        image = indexed;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    // An encoder failure throws here, before anything has reached the caller's stream.
    if (!writer.write(image))
        throw EInOutError(QStringLiteral("Error writing bitmap - %1").arg(writer.errorString()));
    writeWholeStream(stream, data);
}

} // namespace diagram

} // namespace zorvo
