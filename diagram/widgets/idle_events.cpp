#include "diagram/widgets/idle_events.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace zorvo {

namespace diagram {

namespace {

struct Entry {
    const void *owner;
    std::shared_ptr<IdleHandler> handler;
};

class IdleEventMulticast
{
public:
    IdleEventMulticast()
    {
        if (auto *dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()
                                                                       ? QCoreApplication::instance()->thread()
                                                                       : QThread::currentThread()))
            connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                          [] { runIdleRound(); });
    }
    ~IdleEventMulticast() { QObject::disconnect(connection); }

    std::vector<Entry> handlers;
    bool inRound = false;
    bool wakePosted = false;

private:
    QMetaObject::Connection connection;
};

std::unique_ptr<IdleEventMulticast> &multicast()
{
    static std::unique_ptr<IdleEventMulticast> instance;
    return instance;
}

// One notification: an object owned by the control, so that it dies with it.
class ComponentNotifier : public QObject
{
public:
    ComponentNotifier(QWidget *control, std::function<void()> notify)
        : QObject(control), target(control), callback(std::move(notify))
    {
        addIdleHandler(this, [this](bool &) { fire(); });
    }
    ~ComponentNotifier() override { removeIdleHandler(this); }

private:
    void fire()
    {
        if (target) {
            if (callback) {
                callback();
            } else {
                QResizeEvent event(target->size(), target->size());
                QCoreApplication::sendEvent(target, &event);
            }
        }
        // Later in this round or after it; never while the round walks the list.
        removeIdleHandler(this);
        deleteLater();
    }

    QPointer<QWidget> target;
    std::function<void()> callback;
};

} // namespace

void addIdleHandler(const void *owner, IdleHandler handler)
{
    if (!multicast())
        multicast() = std::make_unique<IdleEventMulticast>();
    multicast()->handlers.push_back({owner, std::make_shared<IdleHandler>(std::move(handler))});
}

bool removeIdleHandler(const void *owner)
{
    if (!multicast())
        return false;
    auto &list = multicast()->handlers;
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        if (list[size_t(i)].owner != owner)
            continue;
        // The last entry takes the freed place, as the round expects.
        list[size_t(i)] = list.back();
        list.pop_back();
        if (list.empty() && !multicast()->inRound)
            multicast().reset();
        return true;
    }
    return false;
}

int idleHandlerCount()
{
    return multicast() ? int(multicast()->handlers.size()) : 0;
}

void runIdleRound()
{
    if (!multicast() || multicast()->inRound)
        return;
    multicast()->inRound = true;
    multicast()->wakePosted = false;
    bool done = true;
    // The handlers of this round, newest first; one removed during the round
    // (by itself or another) is not called, and none is called twice.
    std::vector<std::shared_ptr<IdleHandler>> round;
    for (auto it = multicast()->handlers.rbegin(); it != multicast()->handlers.rend(); ++it)
        round.push_back(it->handler);
    for (const std::shared_ptr<IdleHandler> &handler : round) {
        const auto &list = multicast()->handlers;
        const bool registered = std::any_of(list.begin(), list.end(),
                                            [&](const Entry &e) { return e.handler == handler; });
        if (registered)
            (*handler)(done);
    }
    multicast()->inRound = false;
    if (multicast()->handlers.empty()) {
        multicast().reset();
        return;
    }
    if (!done && !multicast()->wakePosted && QCoreApplication::instance()) {
        // Wakes the loop so that it comes back here instead of sleeping.
        multicast()->wakePosted = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }
}

void attachIdleNotifier(QWidget *control, std::function<void()> notify)
{
    if (control)
        new ComponentNotifier(control, std::move(notify));
}

} // namespace diagram

} // namespace zorvo
