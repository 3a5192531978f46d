/*
 * Finds or makes the small PNG for a picture and, for whole folders, does so in a thread pool.
 * ThumbnailCache::thumbnail first tries the cached file and compares the texts stored in it with
 * the picture; if they disagree it calls readScaled, writes the same texts into the new image and
 * stores it. ThumbnailLoader runs that for each requested file and sends results back through its
 * own thread's event loop. A shared generation number, raised by cancel(), makes tasks and queued
 * results of an earlier request drop out.
 */
#include "tools/images/thumbnails.h"

#include "platform/atomic_file.h"
#include "platform/picture_reader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace zorvo {

QString ThumbnailCache::rootFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
}

QString ThumbnailCache::uriOf(const QString &file)
{
    return QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded());
}

QString ThumbnailCache::cacheFileFor(const QString &file, int box)
{
    const QByteArray md5 = QCryptographicHash::hash(uriOf(file).toUtf8(), QCryptographicHash::Md5).toHex();
    // A box of 128 goes to "normal", one of 129 to "large". Boxes above 256 also use "large", so
    // the image can be smaller than the box.
    return rootFolder() + (box <= NormalSize ? QStringLiteral("/normal/") : QStringLiteral("/large/"))
           + QString::fromLatin1(md5) + QStringLiteral(".png");
}

bool ThumbnailCache::isPictureName(const QString &file)
{
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && formats.contains(suffix);
}

QImage ThumbnailCache::readScaled(const QString &file, int edge)
{
    QFileInfo info(file);
    // The limit is on the file's bytes, checked before anything is decoded.
    if (!info.isFile() || info.size() > MaxFileBytes)
        return {};
    PictureReader reader(file);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    // 4000 x 3000 with edge 128 becomes 128 x 96. A very flat picture such as 10000 x 10 would
    // come to 128 x 0, so each side is kept at 1 or more. Smaller pictures are not enlarged.
    if (full.isValid() && (full.width() > edge || full.height() > edge)) {
        // JPEG decodes straight at the reduced scale; other formats scale
        // after reading.
        reader.setScaledSize(full.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Catches pictures whose size was not known before reading, and readers that did not scale.
    if (image.width() > edge || image.height() > edge)
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage ThumbnailCache::thumbnail(const QString &file, int box)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return {};
    const QString cached = cacheFileFor(file, box);
    // Taken before the picture is decoded: if the file changes meanwhile, the stored time is the
    // old one and the next call makes the thumbnail again.
    const QString mtime = QString::number(info.lastModified().toSecsSinceEpoch());
    const QString uri = uriOf(file);
    {
        QImageReader reader(cached);
        const QImage image = reader.read();
        // The modification time has whole seconds; a picture turned within
        // the same second as its thumbnail still differs in its bytes or its
        // width and height.
        const QString size = image.text(QStringLiteral("Thumb::Size"));
        const QString width = image.text(QStringLiteral("Thumb::Image::Width"));
        const QString height = image.text(QStringLiteral("Thumb::Image::Height"));
        // Time and URI must match. The size is compared only if present, since a thumbnail from
        // another program may lack it.
        bool fresh = !image.isNull() && image.text(QStringLiteral("Thumb::MTime")) == mtime
                     && image.text(QStringLiteral("Thumb::URI")) == uri
                     && (size.isEmpty() || size == QString::number(info.size()));
        if (fresh && !width.isEmpty() && !height.isEmpty()) {
            const QSize full = QImageReader(file).size();
            fresh = !full.isValid() || (QString::number(full.width()) == width && QString::number(full.height()) == height);
        }
        if (fresh)
            return image;
    }
    const int edge = box <= NormalSize ? NormalSize : LargeSize;
    // The full size is asked for separately because readScaled returns only the reduced image.
    const QSize full = QImageReader(file).size();
    QImage image = readScaled(file, edge);
    if (image.isNull())
        return {};
    image.setText(QStringLiteral("Thumb::URI"), uri);
    image.setText(QStringLiteral("Thumb::MTime"), mtime);
    image.setText(QStringLiteral("Thumb::Size"), QString::number(info.size()));
    if (full.isValid()) {
        image.setText(QStringLiteral("Thumb::Image::Width"), QString::number(full.width()));
        image.setText(QStringLiteral("Thumb::Image::Height"), QString::number(full.height()));
    }
    image.setText(QStringLiteral("Software"), QStringLiteral("Zorvo"));

    // The cache is private to the user; a failed store only costs time.
    const QString folder = QFileInfo(cached).absolutePath();
    if (QDir().mkpath(folder)) {
        QFile::setPermissions(rootFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        AtomicFile out(cached);
        if (out.open(QIODevice::WriteOnly)) {
            // The format is named because the writer gets a device, with no file name to tell it
            // from.
            QImageWriter writer(&out, "png");
            // Private like its folders (which already keep others out).
            if (writer.write(image) && out.commit())
                QFile::setPermissions(cached, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            else
                out.cancelWriting();
        }
    }
    return image;
}

// ---------------------------------------------------------------------------

ThumbnailLoader::ThumbnailLoader(QObject *parent)
    : QObject(parent), m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    // Leaves one core to the main thread: 8 cores give 4 workers, 3 give 2, and a single core
    // still gives 1.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
}

ThumbnailLoader::~ThumbnailLoader()
{
    cancel();
    m_pool.waitForDone();
}

void ThumbnailLoader::cancel()
{
    // Clearing the pool removes only tasks that have not started; running ones notice the raised
    // number and give up their result.
    ++*m_generation;
    m_pool.clear();
}

// Finished images may still wait in the event queue after this; thumbnailReady comes once the
// loader's thread handles events.
void ThumbnailLoader::waitForDone()
{
    m_pool.waitForDone();
}

void ThumbnailLoader::request(const QStringList &files, int box)
{
    cancel();
    const quint64 generation = *m_generation;
    auto current = m_generation;
    // The destructor waits for the workers, so `this` outlives every task;
    // a result still queued when the loader goes is dropped with it.
    for (const QString &file : files) {
        // The number is compared before decoding, after it, and again just before the signal,
        // because a new request can come at any of these points.
        m_pool.start([this, file, box, generation, current] {
            if (*current != generation)
                return;
            const QImage image = ThumbnailCache::thumbnail(file, box);
            if (*current != generation)
                return;
            QMetaObject::invokeMethod(
                this,
                [this, file, image, generation, current] {
                    if (*current == generation)
                        emit thumbnailReady(file, image);
                },
                Qt::QueuedConnection);
        });
    }
}

} // namespace zorvo
