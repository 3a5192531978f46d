/*
 * Loads pictures on a worker thread and passes each wanted result to the GUI thread, with one
 * mutex guarding the request, the flags and the handler. request() stores a name and wakes run(),
 * which loads without the lock and then blocks in handOver() until runPendingHandOver() has
 * finished in the GUI thread. That wait is what lets the handler use the image without a lock.
 * close() ends the cycle from any of these states, either by joining the thread or by leaving a
 * running load to finish.
 */
#include "diagram/widgets/preview_loader.h"

#include "codecs/image/ico_loader.h"
#include "codecs/image/wmf_loader.h"
#include "codecs/streams/stream_errors.h"

#include <QCoreApplication>
#include <QPointer>

#include <set>

namespace zorvo {

namespace diagram {

namespace {

// Loaders closed in the middle of a load, kept here so that they can be joined at exit. Each is
// removed once its thread has ended.
struct ClosedLoaders {
    QMutex lock;
    QWaitCondition changed;
    std::set<PreviewLoader *> running;
};

ClosedLoaders &closedLoaders()
{
    static ClosedLoaders c;
    return c;
}

void defaultLoad(const QString &fileName, LinearBitmap &bitmap)
{
    // Never a dialog from here: icon files show their first image.
    IconOptions options;
    options.useFirstImage = true;
    IconOptionsScope scope(options);
    bitmap.loadFromFile(fileName);
}

} // namespace

PreviewLoader::PreviewLoader(LoadedHandler handler, LoadFunction load)
    : onLoaded(std::move(handler)), loadFunction(load ? std::move(load) : LoadFunction(defaultLoad))
{
    // A static initializer runs once per process, so only the first loader constructed makes the
    // connection, and only if the application object exists by then.
    static bool joinAtExit = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             [] { PreviewLoader::joinClosedLoaders(); });
        return true;
    }();
    (void)joinAtExit;
}

PreviewLoader::~PreviewLoader()
{
    {
        // The flags end both waits of the worker. The join that follows must happen before the
        // members go, because run() uses them to its end.
        QMutexLocker locker(&lock);
        stopping = true;
        signalled = true;
        handOverPending = false;
        wakeup.wakeAll();
        handOverDone.wakeAll();
    }
    wait();
}

void PreviewLoader::request(const QString &fileName)
{
    {
        QMutexLocker locker(&lock);
        // There is no queue, only the newest name. If b and then c are requested while a loads, a
        // is dropped when it ends, b is not loaded and c comes next.
        requested = fileName;
        signalled = true;
        wakeup.wakeAll();
    }
    // True only for a thread that has not been started yet. The name and the flag are already set,
    // so run() does not wait on its first round.
    if (!isRunning() && !isFinished())
        start();
}

QString PreviewLoader::requestedFile() const
{
    QMutexLocker locker(&lock);
    return requested;
}

void PreviewLoader::close(PreviewLoader *loader)
{
    if (!loader)
        return;
    {
        QMutexLocker locker(&loader->lock);
        loader->onLoaded = nullptr;
        loader->requested.clear();
        loader->stopping = true;
        loader->signalled = true;
        // A hand-over the worker waits for is cancelled.
        loader->handOverPending = false;
        loader->wakeup.wakeAll();
        loader->handOverDone.wakeAll();
        loader->handOverAsked.wakeAll();
        if (loader->loading) {
            // The worker cannot end before we let go of the lock, so the
            // signal cannot be missed.
            ClosedLoaders &closed = closedLoaders();
            {
                QMutexLocker closedLocker(&closed.lock);
                closed.running.insert(loader);
            }
            QObject::connect(loader, &QThread::finished, loader, [loader] {
                // finished is emitted by the thread shortly before it really ends, so the object
                // must not be deleted until this wait returns.
                loader->wait();
                ClosedLoaders &c = closedLoaders();
                {
                    QMutexLocker closedLocker(&c.lock);
                    c.running.erase(loader);
                    c.changed.wakeAll();
                }
                loader->deleteLater();
            });
            return;
        }
    }
    // Reached when no load is running, so the join is short. The lock has to be released first:
    // the worker needs it to see stopping, and a locked mutex must not be destroyed.
    loader->wait();
    delete loader;
}

void PreviewLoader::joinClosedLoaders()
{
    std::set<PreviewLoader *> running;
    {
        QMutexLocker locker(&closedLoaders().lock);
        // Waiting on a copy avoids holding the list's lock for the length of a load. Call it in
        // the thread the loaders live in: they are deleted there, so the copied pointers stay
        // valid while it blocks.
        running = closedLoaders().running;
    }
    for (PreviewLoader *loader : running)
        loader->QThread::wait();
}

void PreviewLoader::waitForHandOver()
{
    {
        QMutexLocker locker(&lock);
        while (!handOverPending && !stopping)
            handOverAsked.wait(&lock);
    }
    runPendingHandOver();
}

void PreviewLoader::runPendingHandOver()
{
    LoadedHandler handler;
    {
        QMutexLocker locker(&lock);
        // The queued call may come after waitForHandOver() took the result or close() cancelled
        // it; then there is nothing to do.
        if (!handOverPending)
            return;
        // Only the result still wanted reaches the dialog.
        if (current == requested)
            handler = onLoaded;
    }
    // The worker waits until we are done: the image is ours meanwhile.
    if (handler)
        handler(*this, image, errorText);
    // Done even when the result was outdated and no handler ran, or the worker would wait forever.
    QMutexLocker locker(&lock);
    handOverPending = false;
    handOverDone.wakeAll();
}

void PreviewLoader::handOver()
{
    QMutexLocker locker(&lock);
    if (stopping)
        return;
    handOverPending = true;
    handOverAsked.wakeAll();
    QMetaObject::invokeMethod(this, [this] { runPendingHandOver(); }, Qt::QueuedConnection);
    // The wait releases the lock, so the GUI thread can get in. The loop covers wake-ups without
    // cause, and stopping lets close() end it.
    while (handOverPending && !stopping)
        handOverDone.wait(&lock);
}

void PreviewLoader::run()
{
    // The object lives in the GUI thread: queued hand-overs run there.
    for (;;) {
        {
            QMutexLocker locker(&lock);
            while (!signalled && !stopping)
                wakeup.wait(&lock);
            signalled = false;
            if (stopping)
                break;
            // The name is copied under the lock, so a request() during the load changes requested
            // but not the file being loaded.
            current = requested;
            errorText.clear();
            // Tells close() whether joining could take long. It is set under the same lock that
            // close() holds while reading it.
            loading = !current.isEmpty();
        }
        if (current.isEmpty())
            continue;
        bool failed = false;
        try {
            loadFunction(current, image);
            // A load that raises nothing but leaves no picture counts as a failure too. An
            // exception from metafileOfFile() also fails the whole load.
            if (!image.present)
                throw ELinearBitmap(QStringLiteral("Error in bitmap data"));
            vector = metafileOfFile(current);
        } catch (const Exception &e) {
            failed = true;
            errorText = e.message();
        } catch (const std::exception &e) {
            failed = true;
            errorText = QString::fromLocal8Bit(e.what());
        }
        bool wanted;
        {
            QMutexLocker locker(&lock);
            loading = false;
            // Spares a hand-over for an outdated file. runPendingHandOver() compares again, since
            // a new request can arrive in between.
            wanted = !stopping && current == requested;
        }
        if (failed) {
            // The handler recognises a failure by an empty image, so a partly loaded one must be
            // cleared before the hand-over.
            image.clear();
            if (wanted)
                handOver();
        } else if (wanted) {
            handOver();
        }
        // Frees what the handler did not take, so that an idle worker holds no large picture.
        image.clear();
        vector = Metafile();
    }
    image.clear();
}

} // namespace diagram

} // namespace zorvo
