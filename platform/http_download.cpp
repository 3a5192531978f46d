#include "platform/http_download.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace {

constexpr qint64 BlockSize = 1024;
constexpr qint64 ReadBufferSize = 256 * 1024;

} // namespace

HttpGetResult HttpGetToStream(const QString &address, int sizeKB, QIODevice &stream, const HttpGetOptions &options)
{
    HttpGetResult result;
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        result.error = QStringLiteral("Not an internet address: ") + address;
        return result;
    }
    if (sizeKB < 1)
        sizeKB = 1;
    static const bool proxies = [] {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return true;
    }();
    Q_UNUSED(proxies);

    QNetworkAccessManager manager;
    manager.setCache(nullptr);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("MyApp"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    QNetworkReply *reply = manager.get(request);
    // A bounded read buffer keeps the network thread reading into small, reused blocks that
    // are still in the cache when we copy them out; unbounded, it piles up fresh megabytes.
    reply->setReadBufferSize(ReadBufferSize);

    QEventLoop loop;
    QElapsedTimer idle;
    idle.start();
    qint64 blocks = 0; // blocks of 1024 bytes received
    bool tooLong = false;
    bool writeFailed = false;
    bool cancelled = false;
    bool timedOut = false;
    auto cancelRequested = [&] {
        if (options.cancel && options.cancel->load() && !cancelled) {
            cancelled = true;
            reply->abort();
        }
        return cancelled;
    };
    auto countBlocks = [&](qint64 upTo) {
        while (blocks < upTo) {
            ++blocks;
            if (options.progress)
                options.progress(QString::number(qint64(std::nearbyint(double(blocks) * 100.0 / sizeKB))));
        }
    };
    // One buffer for the whole download: a fresh large allocation per read costs a page fault
    // for every 4 KB it touches, which took far longer than the copying itself.
    QByteArray chunk(ReadBufferSize, Qt::Uninitialized);
    auto drain = [&] {
        idle.restart();
        while (reply->bytesAvailable() > 0 && !tooLong && !writeFailed && !cancelRequested()) {
            const qint64 got = reply->read(chunk.data(), chunk.size());
            if (got <= 0)
                break;
            result.bytes += got;
            if (result.bytes > options.maxBytes) {
                tooLong = true;
                reply->abort();
                break;
            }
            if (stream.write(chunk.constData(), got) != got) {
                writeFailed = true;
                reply->abort();
                break;
            }
            countBlocks(result.bytes / BlockSize);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancelRequested()) {
        } else if (options.idleTimeoutMs >= 0 && idle.elapsed() > options.idleTimeoutMs) {
            timedOut = true;
            reply->abort();
        }
    });
    watch.start();
    if (!reply->isFinished() && !cancelRequested())
        loop.exec();
    watch.stop();
    if (!tooLong && !writeFailed && !cancelled && !timedOut)
        drain();
    if (!tooLong && !writeFailed && !cancelled)
        countBlocks((result.bytes + BlockSize - 1) / BlockSize); // the last, short block

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (cancelled) {
        result.error = QStringLiteral("Download cancelled: ") + address;
    } else if (timedOut) {
        result.error = QStringLiteral("No answer in time from ") + address;
    } else if (tooLong) {
        result.error = QStringLiteral("Download too large: ") + address;
    } else if (writeFailed) {
        result.error = QStringLiteral("Could not store the download of ") + address;
    } else if (result.status < 200 || result.status > 299) {
        result.error = result.status ? QStringLiteral("The server answered %1 for %2").arg(result.status).arg(address)
                                     : reply->errorString();
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else if (length.isValid() && length.toLongLong() != result.bytes) {
        result.error = QStringLiteral("The download of %1 stopped after %2 of %3 bytes")
                           .arg(address)
                           .arg(result.bytes)
                           .arg(length.toLongLong());
    } else {
        result.ok = true;
    }
    if (result.ok && options.progress)
        options.progress(QStringLiteral("100"));
    delete reply;
    return result;
}

HttpGetResult HttpGetToFile(const QString &address, int sizeKB, const QString &path, const HttpGetOptions &options)
{
    HttpGetResult result;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString();
        return result;
    }
    result = HttpGetToStream(address, sizeKB, file, options);
    if (!result.ok) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.ok = false;
        result.error = QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString();
    }
    return result;
}
