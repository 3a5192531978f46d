#include "platform/http_download.h"

#include "platform/atomic_file.h"
#include "platform/http_response_parser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace zorvo {

namespace {

constexpr qint64 BlockSize = 1024;
constexpr qint64 ReadBufferSize = 256 * 1024;
constexpr int MaxRedirects = 50; // as many as the network access manager follows
constexpr int WatchIntervalMs = 50;

// What one download has received and why it stopped, shared by both ways of fetching.
struct Transfer {
    Transfer(QIODevice &s, int kb, const HttpGetOptions &o)
        : stream(s)
        , sizeKB(kb)
        , options(o)
    {
    }

    QIODevice &stream;
    int sizeKB;
    const HttpGetOptions &options;
    qint64 bytes = 0;  // body bytes received
    qint64 blocks = 0; // blocks of 1024 bytes counted for the progress
    bool tooLong = false;
    bool writeFailed = false;
    bool cancelled = false;
    bool timedOut = false;
    int status = 0;
    qint64 announced = -1; // Content-Length of the answer, -1 when none
    QString networkError;
    // One buffer for the whole download: a fresh large allocation per read costs a page fault
    // for every 4 KB it touches, which took far longer than the copying itself.
    QByteArray chunk = QByteArray(ReadBufferSize, Qt::Uninitialized);

    bool stopped() const { return tooLong || writeFailed || cancelled || timedOut; }
    bool cancelRequested()
    {
        if (options.cancel && options.cancel->load())
            cancelled = true;
        return cancelled;
    }
    void countBlocks(qint64 upTo)
    {
        while (blocks < upTo) {
            ++blocks;
            if (options.progress)
                options.progress(QString::number(qint64(std::nearbyint(double(blocks) * 100.0 / sizeKB))));
        }
    }
    // Appends body bytes to the stream; false when the download has to stop.
    bool take(const char *data, qint64 size)
    {
        bytes += size;
        if (bytes > options.maxBytes) {
            tooLong = true;
            return false;
        }
        if (stream.write(data, size) != size) {
            writeFailed = true;
            return false;
        }
        countBlocks(bytes / BlockSize);
        return true;
    }
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// True when the system's proxy settings send `url` straight to the server.
bool reachedDirectly(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

// The request target of `url`: its encoded path and query, never holding a space or a control byte.
QByteArray requestTarget(const QUrl &url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    for (char c : target)
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7F)
            return {};
    return target;
}

// A plain HTTP/1.1 GET on a socket of our own. The network access manager reads on a
// thread of its own and hands every piece over to ours, which made a local download
// two to three times slower than it needs to be; here the bytes go from the socket's
// buffer through the answer's parser straight into the stream. Returns the address of
// a redirect to follow, or an empty URL when the answer is final.
QUrl plainGet(const QUrl &url, Transfer &t)
{
    const QByteArray target = requestTarget(url);
    if (target.isEmpty()) {
        t.networkError = QStringLiteral("Not a valid internet address: ") + url.toString();
        return {};
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0 && url.port() != 80)
        host += ':' + QByteArray::number(url.port());
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host
                               + "\r\nUser-Agent: MyApp\r\nCache-Control: no-cache\r\nPragma: no-cache"
                                 "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";

    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    // A bounded buffer: the socket stops reading until we have taken the last piece, so the
    // bytes are copied out while they are still in the cache.
    socket.setReadBufferSize(ReadBufferSize);
    HttpResponseParser parser;
    QEventLoop loop;
    QElapsedTimer idle;
    idle.start();
    bool closed = false;
    // Only a 2xx body belongs to the stream; refusing any other body ends the reading.
    const HttpResponseParser::BodySink sink = [&](const char *data, qint64 size) {
        return parser.status() >= 200 && parser.status() <= 299 && t.take(data, size);
    };
    auto drain = [&] {
        idle.restart();
        while (socket.bytesAvailable() > 0 && !t.stopped() && !t.cancelRequested()) {
            const qint64 got = socket.read(t.chunk.data(), t.chunk.size());
            if (got <= 0 || !parser.feed(t.chunk.constData(), got, sink) || parser.isDone())
                break;
        }
        if (t.stopped() || parser.isDone() || parser.hasFailed())
            loop.quit();
    };
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        idle.restart();
        socket.write(request);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, drain);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        closed = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) {
            closed = true;
        } else if (t.networkError.isEmpty()) {
            t.networkError = socket.errorString();
        }
        loop.quit();
    });
    QTimer watch;
    watch.setInterval(WatchIntervalMs);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (t.cancelRequested()) {
            loop.quit();
        } else if (t.options.idleTimeoutMs >= 0 && idle.elapsed() > t.options.idleTimeoutMs) {
            t.timedOut = true;
            loop.quit();
        }
    });
    if (t.cancelRequested())
        return {};
    socket.connectToHost(url.host(QUrl::FullyEncoded), quint16(url.port(80)));
    watch.start();
    loop.exec();
    watch.stop();
    // What arrived together with the close is still in the socket's buffer.
    if (!t.stopped() && !parser.isDone() && !parser.hasFailed() && socket.bytesAvailable() > 0)
        drain();
    if (closed && !t.stopped() && !parser.hasFailed() && socket.bytesAvailable() == 0)
        parser.finishInput();
    socket.abort();

    t.status = parser.headComplete() ? parser.status() : 0;
    t.announced = parser.contentLength();
    if (t.stopped())
        return {};
    if (parser.headComplete() && isRedirect(parser.status())) {
        const QByteArray location = parser.header("location");
        if (!location.isEmpty()) {
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            if (next.isValid())
                return next;
        }
        return {};
    }
    if (parser.hasFailed() && !parser.wasCutOff()) {
        t.networkError = parser.errorText();
    } else if (parser.headComplete() && t.status >= 200 && t.status <= 299 && !parser.isDone()) {
        // Cut off: with a Content-Length the caller names the missing bytes.
        if (t.announced < 0 && t.networkError.isEmpty())
            t.networkError = QStringLiteral("The connection closed before the answer was complete");
    } else if (!parser.headComplete() && t.networkError.isEmpty()) {
        t.networkError = QStringLiteral("The server closed the connection without an answer");
    }
    return {};
}

// Through the network access manager: https, and addresses the system sends through a proxy.
void managedGet(const QUrl &url, Transfer &t)
{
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
    bool aborted = false;
    auto cancelRequested = [&] {
        if (t.cancelRequested() && !aborted) {
            aborted = true;
            reply->abort();
        }
        return t.cancelled;
    };
    auto drain = [&] {
        idle.restart();
        // Only a 2xx body belongs to the stream; the page of an error answer is read and dropped.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool wanted = status >= 200 && status <= 299;
        while (reply->bytesAvailable() > 0 && !t.stopped() && !cancelRequested()) {
            const qint64 got = reply->read(t.chunk.data(), t.chunk.size());
            if (got <= 0)
                break;
            if (wanted && !t.take(t.chunk.constData(), got)) {
                reply->abort();
                break;
            }
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    watch.setInterval(WatchIntervalMs);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancelRequested()) {
        } else if (t.options.idleTimeoutMs >= 0 && idle.elapsed() > t.options.idleTimeoutMs) {
            t.timedOut = true;
            reply->abort();
        }
    });
    watch.start();
    if (!reply->isFinished() && !cancelRequested())
        loop.exec();
    watch.stop();
    if (!t.stopped())
        drain();

    t.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    t.announced = length.isValid() ? length.toLongLong() : -1;
    if (reply->error() != QNetworkReply::NoError)
        t.networkError = reply->errorString();
    delete reply;
}

} // namespace

HttpGetResult httpGetToStream(const QString &address, int sizeKB, QIODevice &stream, const HttpGetOptions &options)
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

    Transfer t(stream, sizeKB, options);
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        if (current.scheme() != QLatin1String("http") || !current.userInfo().isEmpty() || !reachedDirectly(current)) {
            managedGet(current, t);
            break;
        }
        const QUrl next = plainGet(current, t);
        if (next.isEmpty())
            break;
        if (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https")) {
            t.networkError = QStringLiteral("The server sent us on to an address we do not fetch: ") + next.toString();
            break;
        }
        if (redirects >= MaxRedirects) {
            t.networkError = QStringLiteral("Too many redirections for ") + address;
            break;
        }
        current = next;
    }
    if (!t.stopped())
        t.countBlocks((t.bytes + BlockSize - 1) / BlockSize); // the last, short block

    result.status = t.status;
    result.bytes = t.bytes;
    if (t.cancelled) {
        result.error = QStringLiteral("Download cancelled: ") + address;
    } else if (t.timedOut) {
        result.error = QStringLiteral("No answer in time from ") + address;
    } else if (t.tooLong) {
        result.error = QStringLiteral("Download too large: ") + address;
    } else if (t.writeFailed) {
        result.error = QStringLiteral("Could not store the download of ") + address
                       + (t.stream.errorString().isEmpty() ? QString() : QStringLiteral(": ") + t.stream.errorString());
    } else if (result.status < 200 || result.status > 299) {
        result.error = result.status ? QStringLiteral("The server answered %1 for %2").arg(result.status).arg(address)
                                     : t.networkError;
        if (result.error.isEmpty())
            result.error = QStringLiteral("No answer from ") + address;
    } else if (!t.networkError.isEmpty() && !(t.announced >= 0 && t.announced != t.bytes)) {
        result.error = t.networkError;
    } else if (t.announced >= 0 && t.announced != t.bytes) {
        result.error = QStringLiteral("The download of %1 stopped after %2 of %3 bytes")
                           .arg(address)
                           .arg(t.bytes)
                           .arg(t.announced);
    } else {
        result.ok = true;
    }
    if (result.ok && options.progress)
        options.progress(QStringLiteral("100"));
    return result;
}

HttpGetResult httpGetToFile(const QString &address, int sizeKB, const QString &path, const HttpGetOptions &options)
{
    HttpGetResult result;
    QDir().mkpath(QFileInfo(path).absolutePath());
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString();
        return result;
    }
    result = httpGetToStream(address, sizeKB, file, options);
    if (!result.ok) {
        if (file.errorNumber() != 0)
            result.error = QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString();
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.ok = false;
        result.error = QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString();
    }
    return result;
}

} // namespace zorvo
