/*
 * Runs the main window's periodic work and keeps the alarm edit's colour. The constructor ties
 * three timers to their ticks and the hour and minute buttons to the edit's text; a change of that
 * text leads through onAlarmTextChanged to updateAlarmColor. The last colour stays in
 * m_alarmColor, which centralTick hands to the beep logic and toggleAlarm reads to choose between
 * on and off. Settings come from the Global Settings dialog where it exists, otherwise from
 * defaults.
 */
#include "shell/main_window/main_window_timers.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "platform/bgr_color.h"
#include "shell/child/child_command.h"
#include "shell/child/child_window.h"
#include "shell/settings/global_settings_dialog.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_part.h"

namespace zorvo {

MainWindowTimers::MainWindowTimers(MainWindow *mainWindow)
    : QObject(mainWindow)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("MainWindowTimers"));
    connect(m_main->centralTimer, &QTimer::timeout, this, &MainWindowTimers::centralTick);
    connect(m_main->saveModificationsTimer, &QTimer::timeout, this, &MainWindowTimers::autosaveTick);
    connect(m_main->closeUnusedEncryptedTimer, &QTimer::timeout, this, &MainWindowTimers::encryptedTick);
    connect(m_main->alarmTimeEdit, &QLineEdit::textChanged, this, &MainWindowTimers::onAlarmTextChanged);
    m_alarmEdit = m_main->alarmTimeEdit;
    m_main->alarmTimeEdit->installEventFilter(this);
    // The buttons only rewrite the text. A text that really changes emits textChanged, so stepping
    // recolours the edit and can switch the alarm on just as typing does.
    auto step = [this](bool hours, int delta) {
        const QString t = m_main->alarmTimeEdit->text();
        m_main->alarmTimeEdit->setText(hours ? alarmclock::stepHours(t, delta) : alarmclock::stepMinutes(t, delta));
    };
    connect(m_main->alarmHourSpin, &SpinButton::upClicked, this, [step] { step(true, 1); });
    connect(m_main->alarmHourSpin, &SpinButton::downClicked, this, [step] { step(true, -1); });
    connect(m_main->alarmMinuteSpin, &SpinButton::upClicked, this, [step] { step(false, 1); });
    connect(m_main->alarmMinuteSpin, &SpinButton::downClicked, this, [step] { step(false, -1); });
    // No alarm at creation: the edit has the tool bar's colour.
    applyAlarmColor(colors().noAlarm);
}

MainWindowTimers *MainWindowTimers::of(MainWindow *mainWindow)
{
    // The constructor is private, so the creation is handed over as a lambda made inside the
    // class. The name below is the one the constructor sets; change both together.
    const auto make = [mainWindow] { return new MainWindowTimers(mainWindow); };
    return mainWindowPart<MainWindowTimers>(mainWindow, QStringLiteral("MainWindowTimers"), make);
}

void MainWindowTimers::beep()
{
    if (m_beep)
        m_beep();
    else
        QApplication::beep();
}

AlarmColors MainWindowTimers::colors() const
{
    AlarmColors c;
    c.noAlarm = qcolorToBgr(m_main->toolBarPanel->palette().color(QPalette::Window));
    // Without the dialog these three keep the values AlarmColors starts with.
    if (GlobalSettingsDialog *gp = theGlobalSettings.data()) {
        c.pretime = gp->preTimeColorPanel->color();
        c.late = gp->lateColorPanel->color();
        c.tooLate = gp->tooLateColorPanel->color();
    }
    return c;
}

void MainWindowTimers::applyAlarmColor(BgrColor color)
{
    m_alarmColor = color;
    QPalette p = m_main->alarmTimeEdit->palette();
    // Base is the role a line edit paints behind its text.
    p.setColor(QPalette::Base, bgrToQColor(color));
    m_main->alarmTimeEdit->setPalette(p);
}

void MainWindowTimers::updateAlarmColor()
{
    GlobalSettingsDialog *gp = theGlobalSettings.data();
    // Without the dialog the alarm counts as off, with 10 and 5 standing in for the two spans.
    const bool on = gp && gp->alarmClockCheck->isChecked();
    const int pre = gp ? gp->preTimeSpin->value() : 10;
    const int late = gp ? gp->lateTimeSpin->value() : 5;
    applyAlarmColor(alarmclock::alarmColor(on, m_main->alarmTimeEdit->text(), now(), pre, late, colors()));
}

void MainWindowTimers::onAlarmTextChanged(const QString &text)
{
    // The text 00:00 leaves the check box as it is, on or off. The box is set before the
    // recolouring because updateAlarmColor reads it.
    if (GlobalSettingsDialog *gp = theGlobalSettings.data())
        if (text != QLatin1String("00:00"))
            gp->alarmClockCheck->setChecked(true);
    updateAlarmColor();
}

void MainWindowTimers::toggleAlarm()
{
    GlobalSettingsDialog *gp = m_main->globalPreferences();
    // The colour on show decides, not the check box: the tool bar's colour means switch on,
    // another colour means switch off.
    gp->alarmClockCheck->setChecked(m_alarmColor == colors().noAlarm);
    updateAlarmColor();
}

bool MainWindowTimers::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_alarmEdit && event->type() == QEvent::MouseButtonDblClick) {
        toggleAlarm();
        // The event ends here, so the line edit does not also select a word.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowTimers::centralTick()
{
    // Works with the colour of the last update; the refresh below comes later, so a new colour
    // reaches this call at the next tick.
    const CentralTick::Result r = m_central.tick(m_alarmColor, colors());
    if (r.beep)
        beep();
    if (r.refreshClock) {
        const QDateTime t = now();
        m_main->clockLabel->setText(alarmclock::clockText(t));
        m_main->clockLabel->setToolTip(alarmclock::clockHint(t));
        updateAlarmColor();
    }
}

void MainWindowTimers::autosaveTick()
{
    // With no active document there is neither a beep nor a save.
    if (!m_main->activeChild())
        return;
    if (saveBeep)
        beep();
    m_main->saveActiveChildNow(true);
}

void MainWindowTimers::encryptedTick()
{
    QTimer *t = m_main->closeUnusedEncryptedTimer;
    // Seconds become milliseconds, with one second as the least: 0 gives 1000, 300 gives 300000.
    const int interval = qMax(1, globalEncryptedTimeout()) * 1000;
    if (interval != t->interval()) {
        // A changed time-out only takes effect from the next tick.
        t->setInterval(interval);
        return;
    }
    const auto children = m_main->childForms();
    if (!children.isEmpty() && children.first()->encrypted)
        sendChildCommand(children.first(), ccEncryptedTimeout, 0, m_main);
}

} // namespace zorvo
