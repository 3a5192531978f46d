#pragma once
// The worker thread of the open-picture dialog: loads the newest requested
// file through the bitmap registry, one at a time, and hands a result over
// only while it is still the one wanted, inside a call that the GUI thread
// runs while the worker waits (so the bitmap changes hands, never is shared).
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <functional>

namespace zorvo {

namespace diagram {

class PreviewLoader : public QThread
{
    Q_OBJECT
public:
    // Runs in the GUI thread with the loaded image (empty after a failure)
    // and the failure's message.
    using LoadedHandler = std::function<void(PreviewLoader &, LinearBitmap &, const QString &errorText)>;
    // Loads a file into the bitmap (raises on failure); runs in the worker.
    using LoadFunction = std::function<void(const QString &, LinearBitmap &)>;

    explicit PreviewLoader(LoadedHandler handler, LoadFunction load = {});
    ~PreviewLoader() override;

    // Asks for a preview of fileName; an older request still loading is
    // dropped when it ends. Starts the thread on the first request.
    void request(const QString &fileName);
    QString requestedFile() const;
    // During the hand-over: the picture of a metafile file as read, for
    // drawing it at the size it is shown at; empty for other files.
    const Metafile &metafile() const { return vector; }

    // Removes the handler and stops the thread. When a load is running it is
    // left to finish on its own and discarded; this returns at once and the
    // object deletes itself once the thread has ended (all such threads are
    // joined when the application quits). Otherwise the thread is joined.
    // The caller must not use the object afterwards.
    static void close(PreviewLoader *loader);

    // Blocks until the worker asks the GUI thread to take a result, then
    // hands it over now (for tests; the event loop does it by itself).
    void waitForHandOver();
    // Blocks until every loader closed while loading has ended.
    static void joinClosedLoaders();

protected:
    void run() override;

private:
    // Runs fn in the GUI thread and waits for it (or for close()).
    void handOver();
    void runPendingHandOver();

    mutable QMutex lock;
    QWaitCondition wakeup;
    bool signalled = false;
    QWaitCondition handOverDone;
    QWaitCondition handOverAsked;
    bool handOverPending = false;
    bool stopping = false;
    bool loading = false;
    QString requested;
    QString current;
    QString errorText;
    LinearBitmap image;
    Metafile vector;
    LoadedHandler onLoaded;
    LoadFunction loadFunction;
};

} // namespace diagram

} // namespace zorvo
