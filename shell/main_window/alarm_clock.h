#pragma once
// The alarm clock of the main window's tool bar and the central timer's
// clock and beep rules, without any window so that they can be driven with a
// fixed clock.
#include <QDateTime>
#include <QString>
#include <functional>

#include "platform/bgr_color.h"

namespace zorvo {

struct AlarmColors {
    BgrColor noAlarm = clBtnFace;   // the tool-bar panel's colour: alarm off
    BgrColor pretime = 0x00FF00;    // preTimeColorPanel
    BgrColor late = 0x0000FF;       // lateColorPanel
    BgrColor tooLate = 0xFF00FF;    // tooLateColorPanel
};

namespace alarmclock {

constexpr BgrColor White = 0xFFFFFF;

// Minutes from `now` until `alarm` today, rounded to the nearest integer
// (halves to even); negative once the time has passed.
int minutesUntil(const QTime &alarm, const QDateTime &now);

// "hh:mm" text of the alarm edit as a time; invalid for anything else.
QTime parseAlarmText(const QString &text);

// The edit's colour: off -> noAlarm; else by the minutes M left: Pre < M
// white, Late < M pre-time colour, M <= 0 too-late colour, else late colour.
BgrColor alarmColor(bool on, const QString &alarmText, const QDateTime &now, int preMinutes, int lateMinutes,
                  const AlarmColors &colors);

// Pre-time and late time as typed; `def` when the text is no integer.
int minutesSetting(const QString &text, int def);

// The spin buttons: hours wrap 23 <-> 0, minutes 59 <-> 0; the other part
// stays. The text comes back as hh:mm.
QString stepHours(const QString &alarmText, int delta);
QString stepMinutes(const QString &alarmText, int delta);

// The text the clock label shows: hours and minutes of `now`.
QString clockText(const QDateTime &now);
// Its hint: "d mmmm yyyy" with English month names.
QString clockHint(const QDateTime &now);

} // namespace alarmclock

// The central timer's state: one tick every two seconds. The clock is
// refreshed on the first tick and then every 31st; while the alarm shows the
// pre-time colour the beep sounds every fifth tick, in the late time every
// second one.
class CentralTick
{
public:
    struct Result {
        bool beep = false;
        bool refreshClock = false;
    };
    // `currentColor` is the alarm edit's colour now.
    Result tick(BgrColor currentColor, const AlarmColors &colors);
    int countdown() const { return m_countdown; }

private:
    int m_countdown = 0;
};

} // namespace zorvo
