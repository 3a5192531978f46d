#pragma once
// The main window's four timers and its alarm clock: the central timer
// (clock, alarm colour and beeps), autosave (ccSave to the active window),
// the save indicator, and the time-out of encrypted documents left alone.
// The clock is injectable so that the alarm rules can be driven at fixed
// times.
#include <QDateTime>
#include <QObject>
#include <functional>

#include "shell/main_window/alarm_clock.h"

namespace zorvo {

class MainWindow;

class MainWindowTimers : public QObject
{
    Q_OBJECT
public:
    static MainWindowTimers *of(MainWindow *mainWindow);

    // The current time (tests set a fixed clock) and the system beep.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setBeeper(std::function<void()> beep) { m_beep = std::move(beep); }

    // "save_beep": a beep on every autosave.
    bool saveBeep = false;

    // One tick of each timer (the timers call these).
    void centralTick();
    void autosaveTick();
    void encryptedTick();

    // Recomputes the alarm edit's colour from the clock and the settings.
    void updateAlarmColor();
    BgrColor alarmColor() const { return m_alarmColor; }
    // The colours the alarm works with (Global Settings' panels, the tool
    // bar's colour for "off").
    AlarmColors colors() const;
    // Switches the alarm as a double click on the edit does.
    void toggleAlarm();

    const CentralTick &centralState() const { return m_central; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MainWindowTimers(MainWindow *mainWindow);
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }
    void beep();
    void onAlarmTextChanged(const QString &text);
    void applyAlarmColor(BgrColor color);

    MainWindow *m_main;
    // The watched alarm edit, kept apart from m_main: the filter still sees
    // the edit's events while the main window is being destroyed.
    const QObject *m_alarmEdit = nullptr;
    std::function<QDateTime()> m_now;
    std::function<void()> m_beep;
    CentralTick m_central;
    BgrColor m_alarmColor = 0;
};

} // namespace zorvo
