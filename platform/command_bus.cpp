/*
 * Hands a command to any QObject that also implements ChildCommandReceiver, so the caller needs no
 * knowledge of the window's class. The overloads taking loose values pack them into a ChildMessage
 * and go on to the message overloads. Those call childCommand either at once or from the
 * receiver's event queue.
 */
#include "platform/command_bus.h"

#include <QMetaObject>

namespace zorvo {

namespace {
ChildMessage childMessage(int code, int arg, QObject *sender, int msg)
{
    ChildMessage m;
    m.msg = msg;
    m.code = code;
    m.arg = arg;
    m.sender = sender;
    return m;
}
} // namespace

ChildCommandReceiver *childCommandReceiver(QObject *object)
{
    return object ? dynamic_cast<ChildCommandReceiver *>(object) : nullptr;
}

bool sendChildCommand(QObject *receiver, const ChildMessage &message)
{
    ChildCommandReceiver *r = childCommandReceiver(receiver);
    if (!r)
        return false;
    r->childCommand(message);
    return true;
}

bool sendChildCommand(QObject *receiver, int code, int arg, QObject *sender, int msg)
{
    return sendChildCommand(receiver, childMessage(code, arg, sender, msg));
}

bool postChildCommand(QObject *receiver, const ChildMessage &message)
{
    // Checked before queueing, so the caller learns at once of a receiver that takes no commands;
    // true means queued, not yet handled.
    if (!childCommandReceiver(receiver))
        return false;
    // The receiver is the context object: Qt drops the call when it is
    // destroyed before the queued call runs.
    QMetaObject::invokeMethod(
        receiver,
        [receiver, message] {
            if (ChildCommandReceiver *r = childCommandReceiver(receiver))
                r->childCommand(message);
        },
        Qt::QueuedConnection);
    return true;
}

bool postChildCommand(QObject *receiver, int code, int arg, QObject *sender, int msg)
{
    return postChildCommand(receiver, childMessage(code, arg, sender, msg));
}

} // namespace zorvo
