/*
 * Turns the typed alarm text and a given time into a colour, and that colour into beeps. The
 * colour doubles as the alarm's state: tick compares it with the pre-time and late colours instead
 * of looking at the alarm time again. The functions keep nothing between calls; only CentralTick
 * does, in its countdown.
 */
#include "shell/main_window/alarm_clock.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace zorvo {

namespace alarmclock {

int minutesUntil(const QTime &alarm, const QDateTime &now)
{
    const QDateTime at(now.date(), alarm);
    const double minutes = double(now.msecsTo(at)) / 60000.0;
    // With 90 seconds left 1.5 becomes 2, but with 30 seconds left 0.5 becomes 0, which alarmColor
    // already counts as too late.
    return int(std::nearbyint(minutes));
}

QTime parseAlarmText(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return {};
    bool okH = false, okM = false;
    const int h = parts[0].trimmed().toInt(&okH);
    const int m = parts[1].trimmed().toInt(&okM);
    if (!okH || !okM)
        return {};
    // Out-of-range numbers such as 25:00 give an invalid QTime, which alarmColor shows as no
    // alarm.
    return QTime(h, m);
}

int minutesSetting(const QString &text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : def;
}

BgrColor alarmColor(bool on, const QString &alarmText, const QDateTime &now, int pre, int late,
                  const AlarmColors &colors)
{
    if (!on)
        return colors.noAlarm;
    const QTime alarm = parseAlarmText(alarmText);
    if (!alarm.isValid())
        return colors.noAlarm;
    const int m = minutesUntil(alarm, now);
    // The order of the tests matters. With pre 10 and late 3, 11 minutes give white, 10 to 4
    // pre-time, 3 to 1 late, and 0 or less too late.
    if (pre < m)
        return White;
    if (late < m)
        return colors.pretime;
    if (m <= 0)
        return colors.tooLate;
    return colors.late;
}

static QString formatAlarm(int h, int m)
{
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

static void splitAlarm(const QString &text, int &h, int &m)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // A missing or unreadable part counts as 0, so stepping works from any text: "7" is taken as
    // 07:00.
    h = parts.value(0).trimmed().toInt();
    m = parts.value(1).trimmed().toInt();
    h = qBound(0, h, 23);
    m = qBound(0, m, 59);
}

QString stepHours(const QString &alarmText, int delta)
{
    int h = 0, m = 0;
    splitAlarm(alarmText, h, m);
    // The remainder keeps the sign in C++, hence the added 24: 0 - 1 gives -1, then 23.
    h = ((h + delta) % 24 + 24) % 24;
    return formatAlarm(h, m);
}

QString stepMinutes(const QString &alarmText, int delta)
{
    int h = 0, m = 0;
    splitAlarm(alarmText, h, m);
    m = ((m + delta) % 60 + 60) % 60;
    return formatAlarm(h, m);
}

QString clockText(const QDateTime &now)
{
    return now.time().toString(QStringLiteral("HH:mm:ss")).left(5);
}

QString clockHint(const QDateTime &now)
{
    return QLocale::c().toString(now.date(), QStringLiteral("d MMMM yyyy"));
}

} // namespace alarmclock

CentralTick::Result CentralTick::tick(BgrColor currentColor, const AlarmColors &colors)
{
    Result r;
    --m_countdown;
    // mod and evenness of the signed value: -1 gives no beep.
    if (currentColor == colors.pretime)
        r.beep = m_countdown % 5 == 0;
    else if (currentColor == colors.late)
        r.beep = m_countdown % 2 == 0;
    // Reset after the beep tests, since 30 divides by both 5 and 2 and would beep.
    if (m_countdown < 0) {
        m_countdown = 30;
        r.refreshClock = true;
    }
    return r;
}

} // namespace zorvo
