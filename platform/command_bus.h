#pragma once
// The one private message all windows use to talk to each other. A message is
// a command code with a full-int argument and the sending object; the sender
// is held by QPointer so a receiver can never reach a window that is gone.
#include <QObject>
#include <QPointer>

namespace zorvo {

constexpr int WM_USER = 0x0400;
constexpr int WM_CHILDCOMMAND = WM_USER + 110; // 1134
constexpr int WM_SETALPHA = WM_USER + 113;     // 1137

struct ChildMessage {
    int msg = WM_CHILDCOMMAND;
    int code = 0;
    int arg = 0;
    QPointer<QObject> sender;

    // The argument and code packed the old way (argument * 65536 + code), for
    // texts that show the whole command number. 64-bit, so nothing wraps.
    qint64 packed() const { return static_cast<qint64>(arg) * 65536 + code; }
};

// Implemented by every window that takes commands (main window, document
// windows, trees, tool windows). The implementing class must also derive from
// QObject; the bus finds the interface with dynamic_cast.
class ChildCommandReceiver
{
public:
    virtual ~ChildCommandReceiver() = default;
    virtual void childCommand(const ChildMessage &message) = 0;
};

// Delivers the command at once; the receiver may call back into the sender
// before this returns. Returns false when the receiver is null or takes no
// commands.
bool sendChildCommand(QObject *receiver, int code, int arg, QObject *sender, int msg = WM_CHILDCOMMAND);
bool sendChildCommand(QObject *receiver, const ChildMessage &message);

// Delivers the command after the current event has been handled. Dropped
// silently when the receiver has been destroyed by then. Returns false when
// the receiver is null or takes no commands.
bool postChildCommand(QObject *receiver, int code, int arg, QObject *sender, int msg = WM_CHILDCOMMAND);
bool postChildCommand(QObject *receiver, const ChildMessage &message);

// WM_SETALPHA: a window's new opacity (50..255) travels in `code`; it is
// always posted.
inline bool postSetAlpha(QObject *receiver, int alpha, QObject *sender = nullptr)
{
    return postChildCommand(receiver, alpha, 0, sender, WM_SETALPHA);
}

// The receiver interface of an object, or null.
ChildCommandReceiver *childCommandReceiver(QObject *object);

} // namespace zorvo
