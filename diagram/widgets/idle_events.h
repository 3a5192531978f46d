#pragma once
// Several handlers sharing the moment the event loop has nothing left to do
// ("idle"): each round calls them newest first, just before the main thread's
// event loop waits for new events. Handlers may remove themselves or others
// during a round. Main thread only.
#include <functional>

class QObject;
class QWidget;

namespace zorvo {

namespace diagram {

// done starts true; a handler that sets it false asks for another round
// straight away instead of waiting for the next event.
using IdleHandler = std::function<void(bool &done)>;

// Registers handler for owner (an owner may hold several entries).
void addIdleHandler(const void *owner, IdleHandler handler);
// Takes out the newest entry of owner; returns false when it has none.
bool removeIdleHandler(const void *owner);
// Entries registered now.
int idleHandlerCount();
// Runs one round by hand (the event loop does it by itself).
void runIdleRound();

// On the next idle round, control gets notify() called, or without one a
// resize event of its current size so that it lays itself out again; then the
// notification is gone. A control deleted before takes the notification with it.
void attachIdleNotifier(QWidget *control, std::function<void()> notify = {});

} // namespace diagram

} // namespace zorvo
