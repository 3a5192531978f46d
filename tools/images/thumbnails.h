#pragma once
// Thumbnails of pictures, kept in the freedesktop thumbnail cache that other
// Linux programs share (~/.cache/thumbnails/normal and large: a PNG named
// by the MD5 of the file's URI, carrying "Thumb::URI" and "Thumb::MTime"),
// and made in worker threads so that a window stays responsive while a
// folder of camera pictures is read.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <memory>

namespace zorvo {

class ThumbnailCache
{
public:
    // Edge of the cache's two sizes.
    static constexpr int NormalSize = 128;
    static constexpr int LargeSize = 256;
    // Pictures above this many bytes are not read for a thumbnail.
    static constexpr qint64 MaxFileBytes = qint64(512) * 1024 * 1024;

    // The cache folder: "thumbnails" in the user's cache folder.
    static QString rootFolder();
    // "file:///..." as the cache names it.
    static QString uriOf(const QString &file);
    // Where the thumbnail of `file` for a box of `box` pixels is kept.
    static QString cacheFileFor(const QString &file, int box);

    // The thumbnail of `file` fitting `box` × `box`: from the cache when it
    // is there and not older than the file, else made from the file (read at
    // reduced scale where the format allows) and stored. A null image for
    // what is not a readable picture.
    static QImage thumbnail(const QString &file, int box);
    // Reads the picture scaled to fit the cache size, without the cache.
    static QImage readScaled(const QString &file, int edge);
    // Whether the file's name says it is a picture Qt can read.
    static bool isPictureName(const QString &file);
};

// Makes thumbnails in a pool of worker threads and hands them to the main
// thread as they come. A new request drops what the last one still had to do.
class ThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailLoader(QObject *parent = nullptr);
    ~ThumbnailLoader() override;

    void request(const QStringList &files, int box);
    // Drops everything still to do.
    void cancel();
    // Waits until the workers are idle (for tests and the benchmark).
    void waitForDone();

signals:
    void thumbnailReady(const QString &file, const QImage &image);

private:
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<quint64>> m_generation;
};

} // namespace zorvo
