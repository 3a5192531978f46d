#pragma once
// A static Qt image-format plug-in over the bitmap loader registry, so that
// QImage and QImageReader open the formats only our loaders know (PCX, MNG
// and whatever later loaders register) like any other picture.
#include <QImageIOHandler>
#include <QImageIOPlugin>

namespace zorvo {

namespace diagram {

class LinearImageHandler : public QImageIOHandler
{
public:
    // ext: the upper-case extension that picks the loader.
    explicit LinearImageHandler(const QByteArray &ext);

    bool canRead() const override;
    bool read(QImage *image) override;
    bool write(const QImage &image) override;

    // The format of the data at the device's position, by its first bytes;
    // empty when it is none of ours.
    static QByteArray detectFormat(QIODevice *device);

private:
    QByteArray ext;
};

class LinearImagePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "linear_image_plugin.json")
public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};

} // namespace diagram

} // namespace zorvo
