// Times the thumbnails of a folder as the image manager makes them when it
// shows the folder: every picture through the thumbnail cache, in the
// worker threads, until the last one has arrived. Run it with an empty
// cache (XDG_CACHE_HOME pointing at an empty folder) to time their making.
// On stdout:
//   thumbnails <ms> count <n> made <n with a thumbnail>
// benchmarks/thumbnails_vs_mogrify.py calls it and compares with mogrify.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>

#include "tools/images/folder_files.h"
#include "tools/images/thumbnails.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: thumbnail_bench <folder> [box]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int box = argc > 2 ? std::atoi(argv[2]) : 100;
    QStringList pictures;
    for (const QString &file : filesOfFolder(folder))
        if (ThumbnailCache::isPictureName(file))
            pictures << file;

    QElapsedTimer t;
    t.start();
    ThumbnailLoader loader;
    int arrived = 0, made = 0;
    QEventLoop loop;
    QObject::connect(&loader, &ThumbnailLoader::thumbnailReady, [&](const QString &, const QImage &image) {
        ++arrived;
        made += image.isNull() ? 0 : 1;
        if (arrived == pictures.size())
            loop.quit();
    });
    loader.request(pictures, box);
    if (!pictures.isEmpty())
        loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("thumbnails %.3f count %lld made %d\n", ms, (long long)pictures.size(), made);
    return made == pictures.size() ? 0 : 1;
}
