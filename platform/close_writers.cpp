#include "platform/close_writers.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace zorvo {

namespace {

struct Writer {
    QPointer<QObject> owner;
    std::function<void()> write;
    QMetaObject::Connection destroyed;
};

std::vector<Writer> &writers()
{
    static std::vector<Writer> list;
    return list;
}

// Takes the writer of `owner` out of the list (a dead owner's go too).
std::function<void()> takeWriter(QObject *owner)
{
    std::function<void()> found;
    auto &list = writers();
    for (auto it = list.begin(); it != list.end();) {
        if (it->owner == owner || !it->owner) {
            if (it->owner == owner)
                found = std::move(it->write);
            QObject::disconnect(it->destroyed);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

} // namespace

namespace CloseWriters {

void add(QObject *owner, std::function<void()> write)
{
    if (!owner || !write)
        return;
    takeWriter(owner);
    Writer w{owner, std::move(write), {}};
    w.destroyed = QObject::connect(owner, &QObject::destroyed, [owner] { takeWriter(owner); });
    writers().push_back(std::move(w));
}

void writeNow(QObject *owner)
{
    if (std::function<void()> write = takeWriter(owner))
        write();
}

void writeAll()
{
    // A writer may close a window and so reach this list: the list is
    // taken first.
    std::vector<Writer> list = std::exchange(writers(), {});
    for (Writer &w : list) {
        QObject::disconnect(w.destroyed);
        if (w.owner && w.write)
            w.write();
    }
}

int count()
{
    int n = 0;
    for (const Writer &w : writers())
        n += w.owner ? 1 : 0;
    return n;
}

} // namespace CloseWriters

} // namespace zorvo
