#pragma once
// Fetching a file over HTTP for the update tool and the update check: the
// body arrives in blocks of 1024 bytes, with a progress figure after each
// block, while the program's events keep running. The request names the
// agent "MyApp", goes through the system's proxy and is never answered from
// a cache. Only a 2xx answer with its whole body counts as a success.
#include <QString>
#include <atomic>
#include <functional>

class QIODevice;

namespace zorvo {

struct HttpGetOptions {
    int idleTimeoutMs = 30000;                 // no data for this long ends the download
    const std::atomic_bool *cancel = nullptr;  // set to stop the download
    qint64 maxBytes = 1LL << 30;               // a longer body is refused
    // The progress text after each block: round(k * 100 / sizeKB), and "100" at the end.
    std::function<void(const QString &)> progress;
};

struct HttpGetResult {
    bool ok = false;
    int status = 0;    // the HTTP status (0 when no answer came)
    qint64 bytes = 0;  // body bytes received
    QString error;     // a sentence for the user when !ok
};

// Appends the body of `address` to `stream`; sizeKB is the expected size
// used for the progress figure (values below 1 count as 1).
HttpGetResult httpGetToStream(const QString &address, int sizeKB, QIODevice &stream, const HttpGetOptions &options = {});

// The same into a file: written beside it and renamed only after a
// successful download, so an existing file stays as it was on failure.
HttpGetResult httpGetToFile(const QString &address, int sizeKB, const QString &path, const HttpGetOptions &options = {});

} // namespace zorvo
