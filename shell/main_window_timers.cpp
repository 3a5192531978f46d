/*
 * Runs the main window's clock, alarm colour, autosave and encrypted-window time-out from its
 * QTimers. Typing, the spin buttons, a double click and the clock refresh all lead to
 * UpdateAlarmColor, which works out the colour from the preferences, the edit's text and the
 * current time and keeps it in m_alarmColor. The central tick and the double click read that
 * stored colour as the alarm's present state.
 */
#include "shell/main_window_timers.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "platform/tcolor.h"
#include "shell/child_command.h"
#include "shell/child_form.h"
#include "shell/global_prefs.h"
#include "shell/main_window.h"
#include "shell/main_window_part.h"

TMainWindowTimers::TMainWindowTimers(TForm8 *mainWindow)
    : QObject(mainWindow)
    , m_main(mainWindow)
{
    // Must stay the same string as the name that of() passes to mainWindowPart.
    setObjectName(QStringLiteral("MainWindowTimers"));
    connect(m_main->Timer_central, &QTimer::timeout, this, &TMainWindowTimers::centralTick);
    connect(m_main->Timer_save_modifications, &QTimer::timeout, this, &TMainWindowTimers::autosaveTick);
    connect(m_main->Timer_close_unused_encrypted, &QTimer::timeout, this, &TMainWindowTimers::encryptedTick);
    connect(m_main->wekker1, &QLineEdit::textChanged, this, &TMainWindowTimers::onAlarmTextChanged);
    m_alarmEdit = m_main->wekker1;
    m_main->wekker1->installEventFilter(this);
    // Only changes the text; the alarm check box and the colour follow through textChanged,
    // connected above.
    auto step = [this](bool hours, int delta) {
        const QString t = m_main->wekker1->text();
        m_main->wekker1->setText(hours ? alarmclock::stepHours(t, delta) : alarmclock::stepMinutes(t, delta));
    };
    connect(m_main->wekker1_uren, &TSpinButton::upClicked, this, [step] { step(true, 1); });
    connect(m_main->wekker1_uren, &TSpinButton::downClicked, this, [step] { step(true, -1); });
    connect(m_main->wekker1_min, &TSpinButton::upClicked, this, [step] { step(false, 1); });
    connect(m_main->wekker1_min, &TSpinButton::downClicked, this, [step] { step(false, -1); });
    // No alarm at creation: the edit has the tool bar's colour.
    applyAlarmColor(colors().noAlarm);
}

TMainWindowTimers *TMainWindowTimers::of(TForm8 *mainWindow)
{
    const auto make = [mainWindow] { return new TMainWindowTimers(mainWindow); };
    return mainWindowPart<TMainWindowTimers>(mainWindow, QStringLiteral("MainWindowTimers"), make);
}

void TMainWindowTimers::beep()
{
    if (m_beep)
        m_beep();
    else
        QApplication::beep();
}

// The no-alarm colour is read from Panel2 on each call, so it follows a palette change. The other
// three keep the defaults of AlarmColors while there is no preferences window.
AlarmColors TMainWindowTimers::colors() const
{
    AlarmColors c;
    c.noAlarm = qcolorToTColor(m_main->Panel2->palette().color(QPalette::Window));
    if (TForm_global_preferences *gp = Form_global_preferences.data()) {
        c.pretime = gp->Panel_pretime->color();
        c.late = gp->Panel_late->color();
        c.tooLate = gp->Panel_toolate->color();
    }
    return c;
}

void TMainWindowTimers::applyAlarmColor(TColor color)
{
    m_alarmColor = color;
    QPalette p = m_main->wekker1->palette();
    p.setColor(QPalette::Base, tcolorToQColor(color));
    m_main->wekker1->setPalette(p);
}

void TMainWindowTimers::UpdateAlarmColor()
{
    // Without a preferences window the alarm counts as off, and 10 and 5 stand in for the two time
    // settings.
    TForm_global_preferences *gp = Form_global_preferences.data();
    const bool on = gp && gp->cb_alarmclock_on->isChecked();
    const int pre = gp ? gp->Edit_pretime->value() : 10;
    const int late = gp ? gp->Edit_Latetime->value() : 5;
    applyAlarmColor(alarmclock::alarmColor(on, m_main->wekker1->text(), now(), pre, late, colors()));
}

// Any text but "00:00" also switches the alarm on, so entering "07:30" arms it. "00:00" leaves the
// check box as it is and does not switch the alarm off.
void TMainWindowTimers::onAlarmTextChanged(const QString &text)
{
    if (TForm_global_preferences *gp = Form_global_preferences.data())
        if (text != QLatin1String("00:00"))
            gp->cb_alarmclock_on->setChecked(true);
    UpdateAlarmColor();
}

// Takes the shown colour as the state: the no-alarm colour means off, so the box is checked; any
// other colour unchecks it.
void TMainWindowTimers::toggleAlarm()
{
    TForm_global_preferences *gp = m_main->globalPreferences();
    gp->cb_alarmclock_on->setChecked(m_alarmColor == colors().noAlarm);
    UpdateAlarmColor();
}

bool TMainWindowTimers::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_alarmEdit && event->type() == QEvent::MouseButtonDblClick) {
        toggleAlarm();
        // Consumes the double click, so the edit does not also select text with it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TMainWindowTimers::centralTick()
{
    // The tick judges the colour of the last update; a new colour set below counts from the next
    // tick.
    const CentralTick::Result r = m_central.tick(m_alarmColor, colors());
    if (r.beep)
        beep();
    if (r.refreshClock) {
        const QDateTime t = now();
        m_main->label_klok->setText(alarmclock::clockText(t));
        m_main->label_klok->setToolTip(alarmclock::clockHint(t));
        // Lets the colour change as time passes, without any input from the user.
        UpdateAlarmColor();
    }
}

void TMainWindowTimers::autosaveTick()
{
    if (!m_main->activeChild())
        return;
    if (saveBeep)
        beep();
    m_main->saveActiveChildNow();
}

void TMainWindowTimers::encryptedTick()
{
    QTimer *t = m_main->Timer_close_unused_encrypted;
    // The time-out is in seconds with a minimum of 1, so 0 gives 1000 ms and 30 gives 30000 ms.
    const int interval = qMax(1, GlobalEncryptedTimeout()) * 1000;
    if (interval != t->interval()) {
        // A changed time-out only takes effect from the next tick.
        t->setInterval(interval);
        return;
    }
    const auto children = m_main->childForms();
    if (!children.isEmpty() && children.first()->Encrypted)
        sendChildCommand(children.first(), ccEncryptedTimeout, 0, m_main);
}
