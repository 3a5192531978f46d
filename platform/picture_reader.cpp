/*
 * Settles at construction whether a linked-in image plug-in or a QImageReader serves a picture.
 * chooseHandler sets m_own when a plug-in takes the picture; otherwise the constructor fills m_qt,
 * so the other methods test m_own to know where to go. On the plug-in path the picture is decoded
 * once, by readOwn, and both size and read answer from that copy.
 */
#include "platform/picture_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageIOPlugin>
#include <QPluginLoader>

namespace zorvo {

namespace {

// The image plug-ins linked into the program, in the order they were
// imported.
QList<QImageIOPlugin *> linkedImagePlugins()
{
    QList<QImageIOPlugin *> plugins;
    for (QObject *instance : QPluginLoader::staticInstances()) {
        if (auto *plugin = qobject_cast<QImageIOPlugin *>(instance))
            plugins.append(plugin);
    }
    return plugins;
}

} // namespace

PictureReader::PictureReader(const QString &fileName, const QByteArray &format)
    : m_file(std::make_unique<QFile>(fileName))
{
    m_device = m_file.get();
    if (m_file->open(QIODevice::ReadOnly))
        chooseHandler(format.toLower(), QFileInfo(fileName).suffix().toLower().toLatin1());
    // QImageReader opens the file itself by name, so ours is closed first. A file that could not
    // be opened also ends up here, and QImageReader then reports the error.
    if (!m_own) {
        m_file->close();
        m_device = nullptr;
        m_qt.emplace(fileName, format);
    }
}

PictureReader::PictureReader(QIODevice *device, const QByteArray &format) : m_device(device)
{
    if (device && (device->isOpen() || device->open(QIODevice::ReadOnly)))
        chooseHandler(format.toLower(), {});
    if (!m_own)
        m_qt.emplace(device, format);
}

// Defined here because the header only forward-declares QFile and QImageIOHandler, and unique_ptr
// needs the complete types to delete them.
PictureReader::~PictureReader() = default;

void PictureReader::chooseHandler(const QByteArray &format, const QByteArray &suffix)
{
    // As Qt does: the format named, else the suffix, else the bytes.
    const QByteArray named = format.isEmpty() ? suffix : format;
    const QList<QImageIOPlugin *> plugins = linkedImagePlugins();
    // For "a.pcx" with no format given, the first pass asks for "pcx" and the second, with an
    // empty name, lets the plug-ins look at the bytes.
    for (const QByteArray &test : {named, QByteArray()}) {
        if (test.isEmpty() && !named.isEmpty() && !format.isEmpty())
            break; // a format the caller named is not second-guessed
        for (QImageIOPlugin *plugin : plugins) {
            if (!(plugin->capabilities(m_device, test) & QImageIOPlugin::CanRead))
                continue;
            m_own.reset(plugin->create(m_device, test));
            // A handler matched by name is kept as it is; one matched by content must also confirm
            // that it can read.
            if (m_own && (!test.isEmpty() || m_own->canRead()))
                return;
            m_own.reset();
        }
    }
}

bool PictureReader::readOwn()
{
    if (!m_readDone) {
        // Set before decoding, so that a failed read is not tried again.
        m_readDone = true;
        const qint64 start = m_device->pos();
        if (!m_own->read(&m_read))
            m_read = QImage();
        // Puts the device back where the picture began; a sequential device cannot seek.
        if (!m_device->isSequential())
            m_device->seek(start);
    }
    return !m_read.isNull();
}

bool PictureReader::canRead() const
{
    return m_own ? m_own->canRead() : m_qt->canRead();
}

QByteArray PictureReader::format() const
{
    return m_own ? m_own->format() : m_qt->format();
}

QSize PictureReader::size()
{
    if (!m_own)
        return m_qt->size();
    return readOwn() ? m_read.size() : QSize();
}

void PictureReader::setAutoTransform(bool enabled)
{
    if (m_qt)
        m_qt->setAutoTransform(enabled);
}

void PictureReader::setScaledSize(const QSize &size)
{
    m_scaledSize = size;
    if (m_qt)
        m_qt->setScaledSize(size);
}

QImage PictureReader::read()
{
    if (!m_own)
        return m_qt->read();
    if (!readOwn())
        return {};
    // An unset QSize is invalid and means no scaling. size() goes on giving the unscaled size.
    if (m_scaledSize.isValid() && m_scaledSize != m_read.size())
        return m_read.scaled(m_scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return m_read;
}

QString PictureReader::errorString() const
{
    if (!m_own)
        return m_qt->errorString();
    return m_readDone && m_read.isNull() ? QStringLiteral("Unable to read image data")
                                         : QStringLiteral("Unknown error");
}

} // namespace zorvo
