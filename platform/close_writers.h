#pragma once
// Windows that keep their own settings in the settings file write them as
// the program closes: while it still holds the lock on that file and can
// still tell the user which files could not be written. Nothing is written
// once that close is over, and a window's destructor writes nothing: a
// window that closes on its own writes as it closes.
#include <QObject>

#include <functional>

namespace zorvo {

namespace CloseWriters {
// `write` writes the settings of `owner` (through the checked write, noting
// a failure in the WriteFailureLog). One writer per owner; it is dropped
// when the owner is destroyed.
void add(QObject *owner, std::function<void()> write);
// The owner closes on its own: its writer runs now, once, and is dropped.
void writeNow(QObject *owner);
// The program closes: every writer runs, in the order added, and is dropped.
void writeAll();
// How many writers wait for the close.
int count();
} // namespace CloseWriters

} // namespace zorvo
