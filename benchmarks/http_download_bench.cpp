// Times one HTTP download through the update tool's download routine into a
// buffer that only counts. On stdout:
//   download <ms> bytes <n> ok <0|1>
// benchmarks/http_download_vs_urllib.py calls it and compares with urllib.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QUrl>
#include <cstdio>

#include "platform/http_download.h"

using namespace zorvo;

namespace {

class CountingDevice : public QIODevice
{
public:
    qint64 count = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        count += len;
        return len;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: http_download_bench <url> <size-kB>\n");
        return 2;
    }
    // A first request for a missing file beside it loads and sets up the network code, as
    // the imports do for urllib before the script starts its clock.
    {
        CountingDevice warmUp;
        warmUp.open(QIODevice::WriteOnly);
        httpGetToStream(QUrl(QString::fromLocal8Bit(argv[1])).resolved(QUrl("warm-up.missing")).toString(), 1, warmUp);
    }
    CountingDevice sink;
    sink.open(QIODevice::WriteOnly);
    QElapsedTimer t;
    t.start();
    const HttpGetResult r = httpGetToStream(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]).toInt(), sink);
    const qint64 ms = t.elapsed();
    std::printf("download %lld bytes %lld ok %d\n", static_cast<long long>(ms), static_cast<long long>(sink.count),
                r.ok ? 1 : 0);
    if (!r.ok)
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
    return r.ok ? 0 : 1;
}
