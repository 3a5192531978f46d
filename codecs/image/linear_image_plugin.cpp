/*
 * Bridges Qt's image reading and writing to the bitmap loaders. Qt first asks the plug-in for its
 * capabilities, answered from the loader registry for a named format or from the data's first
 * bytes when no name is given, and then has it create a handler. Reading copies the device into
 * memory, decodes it into a LinearBitmap and converts that to a QImage; writing runs the same path
 * backwards. The handler's upper-case extension picks the loader, but on reading a recognised
 * signature overrides it.
 */
#include "codecs/image/linear_image_plugin.h"

#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/streams/mem_stream.h"
#include "codecs/streams/qt_stream_adapters.h"

#include <QBuffer>
#include <QImage>

namespace zorvo {

namespace diagram {

namespace {

// The most a picture file may hold before it is refused unread.
constexpr qint64 MaxFileBytes = 256 * 1024 * 1024;

// Formats Qt reads and writes itself stay with Qt (our BMP loader even
// goes through Qt's codec, which must not come back here).
bool ownFormat(const QByteArray &format)
{
    static const QList<QByteArray> qtFormats{"png", "bmp", "dib", "jpg", "jpeg", "gif", "ico", "cur",
                                             "ppm", "pgm", "pbm", "pnm", "xbm", "xpm", "svg", "svgz"};
    // An empty name gives false, which sends capabilities() on to its signature test.
    return !format.isEmpty() && !qtFormats.contains(format.toLower());
}

} // namespace

LinearImageHandler::LinearImageHandler(const QByteArray &ext) : ext(ext.toUpper()) {}

QByteArray LinearImageHandler::detectFormat(QIODevice *device)
{
    if (!device)
        return {};
    // Peeking leaves the device position alone, so read() still gets the signature bytes as part
    // of the data.
    const QByteArray head = device->peek(8);
    if (head.startsWith("\x8aMNG\r\n\x1a\n"))
        return "mng";
    if (head.size() >= 4 && head[0] == '\x0a' && head[1] == '\x05' && head[2] == '\x01' && head[3] == '\x08')
        return "pcx";
    return {};
}

bool LinearImageHandler::canRead() const
{
    if (!device())
        return false;
    const QByteArray detected = detectFormat(device());
    // Data named PCX or MNG must show its signature; the name alone is not enough.
    if (!detected.isEmpty()) {
        const_cast<LinearImageHandler *>(this)->setFormat(detected);
        return true;
    }
    // Formats of later loaders have no signature test here: trust the name.
    return ext != "PCX" && ext != "MNG" && !ext.isEmpty();
}

bool LinearImageHandler::read(QImage *image)
{
    QIODevice *in = device();
    if (!in || !image)
        return false;
    QByteArray ext = this->ext;
    const QByteArray detected = detectFormat(in);
    if (!detected.isEmpty())
        ext = detected.toUpper();
    // Asking for one byte over the limit tells a file of exactly 268435456 bytes, which passes,
    // from a larger one. The limit also keeps the size within int32_t for the stream below.
    QByteArray data = in->read(MaxFileBytes + 1);
    if (data.size() > MaxFileBytes)
        return false;
    try {
        LinearBitmap bitmap;
        MemBlockStream stream(data.data(), int32_t(data.size()));
        bitmap.loadFromStream(stream, QString::fromLatin1(ext));
        *image = bitmap.toImage();
    } catch (const std::exception &) {
        return false;
    }
    return !image->isNull();
}

bool LinearImageHandler::write(const QImage &image)
{
    QIODevice *out = device();
    if (!out || image.isNull())
        return false;
    try {
        LinearBitmap bitmap;
        bitmap.fromImage(image);
        if (bitmap.pixelFormat == LinearBitmap::Bgr32)
            bitmap.setPixelFormat(LinearBitmap::Bgr24);
        // The saver writes to memory first, so one that throws midway leaves nothing half-written
        // on the device.
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        DeviceFilterStream stream(&buffer);
        bitmap.saveToStream(stream, QString::fromLatin1(ext));
        // A short write counts as failure, as does an error result of -1.
        return out->write(buffer.data()) == buffer.data().size();
    } catch (const std::exception &) {
        return false;
    }
}

QImageIOPlugin::Capabilities LinearImagePlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    Capabilities result;
    if (ownFormat(format)) {
        const QString ext = QString::fromLatin1(format).toUpper();
        for (const BitmapLoader *loader : BitmapLoaders::instance().loaders) {
            // Names under three letters are not claimed, even if a loader takes them.
            if (loader->canLoad(ext) && ext.size() >= 3) {
                result |= CanRead;
                break;
            }
        }
        for (const BitmapLoader *loader : BitmapLoaders::instance().loaders) {
            if (loader->canSave(ext) && ext.size() >= 3) {
                result |= CanWrite;
                break;
            }
        }
        // A named format is settled by the registry alone, even when the result is empty; the
        // device is not examined.
        return result;
    }
    if (format.isEmpty() && device && device->isReadable() && !LinearImageHandler::detectFormat(device).isEmpty())
        result |= CanRead;
    return result;
}

QImageIOHandler *LinearImagePlugin::create(QIODevice *device, const QByteArray &format) const
{
    QByteArray ext = format;
    if (ext.isEmpty())
        ext = LinearImageHandler::detectFormat(device);
    auto *handler = new LinearImageHandler(ext);
    handler->setDevice(device);
    // Qt is given the lower-case name while the handler keeps the upper-case one: "pcx" here,
    // "PCX" for the loaders.
    handler->setFormat(ext.toLower());
    return handler;
}

} // namespace diagram

} // namespace zorvo
