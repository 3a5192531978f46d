#pragma once
// Reads a picture as QImageReader does, except that the image plug-ins
// linked into the program come before those installed on the system.
//
// Qt asks the installed plug-ins first and keeps the first that claims a
// format: with Qt's MNG plug-in or KDE's image plug-ins installed, MNG and
// PCX pictures went to them instead of the program's own readers, and a
// picture they refuse was then not shown at all. Every place the program
// reads the pixels of a picture of any kind goes through this class.
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QFile;
class QIODevice;
class QImageIOHandler;

namespace zorvo {

class PictureReader
{
public:
    // format: the kind named by the caller (lower case, as Qt names it);
    // empty to go by the file's suffix and then by the bytes.
    explicit PictureReader(const QString &fileName, const QByteArray &format = {});
    explicit PictureReader(QIODevice *device, const QByteArray &format = {});
    ~PictureReader();
    PictureReader(const PictureReader &) = delete;
    PictureReader &operator=(const PictureReader &) = delete;

    bool canRead() const;
    QByteArray format() const;
    // The picture's size; for the program's own formats read with the
    // picture itself (their readers check it against the bytes anyway).
    QSize size();
    void setAutoTransform(bool enabled);
    void setScaledSize(const QSize &size);
    QImage read();
    QString errorString() const;

private:
    void chooseHandler(const QByteArray &format, const QByteArray &suffix);
    bool readOwn();

    std::unique_ptr<QFile> m_file;
    QIODevice *m_device = nullptr;
    std::unique_ptr<QImageIOHandler> m_own;
    std::optional<QImageReader> m_qt;
    QImage m_read;
    bool m_readDone = false;
    QSize m_scaledSize;
};

} // namespace zorvo
