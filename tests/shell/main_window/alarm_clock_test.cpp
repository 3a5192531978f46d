// The main window's timers: the alarm clock's colours and beeps at fixed
// clock values, the spin buttons, autosave and the encrypted-document
// time-out.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "platform/ini_file.h"
#include "shell/main_window/alarm_clock.h"
#include "shell/settings/global_settings_dialog.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using namespace openwb;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 0, 0));

// With limits of 10 and 5, more than 10 minutes left is white, 6 to 10 the pre-time colour, 1 to 5
// the late colour, and 0 or less too late. A time already past, such as 09:30 at 10:00, counts as
// minus 30 minutes and not as tomorrow.
TEST(AlarmClockRules, ColourFollowsTheMinutesLeft)
{
    AlarmColors c;
    // A value of its own, so that "no alarm" cannot be mistaken for one of the other colours. It
    // is expected both when the alarm is off and when the text is no time.
    c.noAlarm = 0x123456;
    struct Case {
        bool on;
        const char *alarm;
        QTime now;
        BgrColor expected;
    } cases[] = {
        {true, "10:12", QTime(10, 0), alarmclock::White},
        {true, "10:11", QTime(10, 0), alarmclock::White},
        {true, "10:10", QTime(10, 0), c.pretime},  // Pre < M fails at exactly the pre-time
        {true, "10:08", QTime(10, 0), c.pretime},
        {true, "10:05", QTime(10, 0), c.late},
        {true, "10:03", QTime(10, 0), c.late},
        {true, "10:01", QTime(10, 0, 31), c.tooLate}, // 0.48 minutes round to 0
        {true, "10:00", QTime(10, 0), c.tooLate},
        {true, "09:30", QTime(10, 0), c.tooLate},
        {true, "10:01", QTime(10, 0, 30), c.tooLate}, // 0.5 rounds to the even 0
        {true, "10:02", QTime(10, 0, 30), c.late},    // 1.5 rounds to 2
        {false, "10:08", QTime(10, 0), c.noAlarm},
        {true, "xx", QTime(10, 0), c.noAlarm},
    };
    for (const Case &k : cases) {
        const QDateTime now(QDate(2026, 12, 14), k.now);
        const BgrColor got = alarmclock::alarmColor(k.on, QString::fromLatin1(k.alarm), now, 10, 5, c);
        EXPECT_EQ(got, k.expected) << k.alarm << " at " << k.now.toString().toStdString();
    }
}

// There is no carry between the parts: 07:59 plus a minute is 07:00, not 08:00, and 23:45 plus an
// hour keeps its minutes. Single digits are accepted and written back with two, so "9:5" becomes
// "10:05".
TEST(AlarmClockRules, SpinButtonsWrapOnlyTheirOwnPart)
{
    EXPECT_EQ(alarmclock::stepHours(QStringLiteral("23:45"), 1), QStringLiteral("00:45"));
    EXPECT_EQ(alarmclock::stepHours(QStringLiteral("00:05"), -1), QStringLiteral("23:05"));
    EXPECT_EQ(alarmclock::stepMinutes(QStringLiteral("07:59"), 1), QStringLiteral("07:00"));
    EXPECT_EQ(alarmclock::stepMinutes(QStringLiteral("07:00"), -1), QStringLiteral("07:59"));
    EXPECT_EQ(alarmclock::stepHours(QStringLiteral("9:5"), 1), QStringLiteral("10:05"));
}

// Drives the tick by hand, with no timer and no clock. One countdown inside CentralTick decides
// both when the clock label is refreshed and on which ticks a colour beeps.
TEST(AlarmClockRules, CentralTickRefreshesEvery31TicksAndBeepsByColour)
{
    AlarmColors c;
    CentralTick t;
    int refreshes = 0, beeps = 0;
    // 62 ticks are two full rounds of 31, so the refresh at the start of a round is seen twice.
    for (int i = 0; i < 62; ++i) {
        const auto r = t.tick(c.pretime, c);
        refreshes += r.refreshClock;
        beeps += r.beep;
        if (i == 0)
            EXPECT_TRUE(r.refreshClock) << "the clock shows on the first tick";
    }
    EXPECT_EQ(refreshes, 2);
    // Each round of 31 ticks sees the countdown -1, 29, 28, .., 0: a beep at
    // 25, 20, .., 0, none at -1.
    EXPECT_EQ(beeps, 2 * 6);

    // The countdown lives in the object, so each colour gets a new one and starts at -1 again.
    CentralTick late;
    beeps = 0;
    // One full round plus the first tick of the next. The extra tick is at -1 again, which is even
    // neither here nor for the beeps and so adds none.
    for (int i = 0; i < 32; ++i)
        beeps += late.tick(c.late, c).beep;
    EXPECT_EQ(beeps, 15); // 28, 26, .., 0 and nothing at -1

    CentralTick quiet;
    beeps = 0;
    for (int i = 0; i < 40; ++i)
        beeps += quiet.tick(alarmclock::White, c).beep;
    EXPECT_EQ(beeps, 0);
}

// Adds nothing to the workbench fixture; it gives these tests a suite name of their own.
class TimerTest : public WorkbenchTest
{
};

TEST_F(TimerTest, AlarmEditSwitchesOnByTypingAndColoursAtAFixedClock)
{
    Workbench wb(iniPath());
    MainWindowTimers *t = MainWindowTimers::of(wb.w.get());
    // All the minutes below are counted from this fixed ten o'clock, so the clock has to be
    // replaced before the first alarm time is entered.
    t->setClock([] { return kNow; });
    GlobalSettingsDialog *gp = wb.w->globalPreferences();
    gp->alarmClockCheck->setChecked(false);
    const AlarmColors colors = t->colors();

    // The text 00:00 stands for no alarm: unlike the other times typed below, it does not switch
    // the alarm on.
    wb.w->alarmTimeEdit->setText(QStringLiteral("00:00"));
    EXPECT_FALSE(gp->alarmClockCheck->isChecked());
    EXPECT_EQ(t->alarmColor(), colors.noAlarm);

    wb.w->alarmTimeEdit->setText(QStringLiteral("10:08"));
    EXPECT_TRUE(gp->alarmClockCheck->isChecked()) << "typing a time switches the alarm on";
    EXPECT_EQ(t->alarmColor(), colors.pretime);

    // The hour spin button at 10 goes to 11: white again.
    emit wb.w->alarmHourSpin->upClicked();
    EXPECT_EQ(wb.w->alarmTimeEdit->text(), QStringLiteral("11:08"));
    EXPECT_EQ(t->alarmColor(), alarmclock::White);

    // A double click switches the alarm off, another on again.
    QTest::mouseDClick(wb.w->alarmTimeEdit, Qt::LeftButton);
    EXPECT_FALSE(gp->alarmClockCheck->isChecked());
    EXPECT_EQ(t->alarmColor(), colors.noAlarm);
    QTest::mouseDClick(wb.w->alarmTimeEdit, Qt::LeftButton);
    EXPECT_TRUE(gp->alarmClockCheck->isChecked());

    // The panel colours of Global Settings are the ones used.
    gp->lateColorPanel->setColor(0x00AA00AA);
    // Two minutes are left, which is within the late range. The new panel colour must be read at
    // this moment, as the colours fetched at the start of the test are an older copy.
    wb.w->alarmTimeEdit->setText(QStringLiteral("10:02"));
    EXPECT_EQ(t->alarmColor(), BgrColor(0x00AA00AA));

    // The clock label shows hours and minutes on the first central tick.
    t->centralTick();
    EXPECT_EQ(wb.w->clockLabel->text(), QStringLiteral("10:00"));
    EXPECT_EQ(wb.w->clockLabel->toolTip(), QStringLiteral("14 December 2026"));
}

TEST_F(TimerTest, AutosaveEverySecondSavesTheActiveWindow)
{
    // Has to come before the documents are opened: the casts to RecordingChild below rely on the
    // opener building that class for code editor windows.
    registerDefaultRecording(ctCodeEditor);
    {
        // The settings are written and the file object is gone before the workbench is created and
        // restored, so the values are on disk when they are read.
        IniFile ini(iniPath());
        ini.writeInteger(QStringLiteral("general"), QStringLiteral("save_interval"), 1);
        ini.writeBool(QStringLiteral("general"), QStringLiteral("save_beep"), true);
        ASSERT_TRUE(ini.updateFile());
    }
    const QString a = makeFile(QStringLiteral("a.jal"));
    const QString b = makeFile(QStringLiteral("b.jal"));
    Workbench wb(iniPath());
    int beeps = 0;
    MainWindowTimers::of(wb.w.get())->setBeeper([&] { ++beeps; });
    wb.restore();
    // The setting is in seconds, the timer's interval in milliseconds.
    EXPECT_EQ(wb.w->saveModificationsTimer->interval(), 1000);

    // No window: nothing happens.
    MainWindowTimers::of(wb.w.get())->autosaveTick();
    EXPECT_EQ(beeps, 0);

    auto *first = static_cast<RecordingChild *>(wb.opener()->openDocument(a, ItemKind::JalSource, 0, false));
    auto *active = static_cast<RecordingChild *>(wb.opener()->openDocument(b, ItemKind::JalSource, 0, false));
    ASSERT_EQ(wb.w->activeChild(), active);
    wb.w->saveModificationsTimer->start();
    // Waits for the real timer, with ample time for an interval of one second. At least one save
    // is asked for, not exactly one, because a slow machine may see more ticks before the wait
    // ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return active->saves >= 1; }, 4000));
    wb.w->saveModificationsTimer->stop();
    // The window opened last is the active one; the other must not have been saved.
    EXPECT_EQ(first->saves, 0);
    EXPECT_GE(beeps, 1);
    EXPECT_TRUE(wb.w->savingImage->isVisible()) << "the saving indicator shows";
}

// The first tick arms the active window and the next one closes it, so an encrypted document gets
// at least one full interval before it goes.
TEST_F(TimerTest, EncryptedActiveWindowClosesOnTheSecondTick)
{
    Workbench wb(iniPath());
    MainWindowTimers *t = MainWindowTimers::of(wb.w.get());
    const QString a = makeFile(QStringLiteral("secret.txt"));
    const QString b = makeFile(QStringLiteral("open.txt"));
    registerDefaultRecording(ctCodeEditor);
    // QPointer turns null when its window is destroyed, which is how the test sees the closing.
    // The encrypted document is opened second because the ticks look at the active window.
    QPointer<ChildWindow> other = wb.opener()->openDocument(b, ItemKind::AsciiEditor, 0, false);
    QPointer<ChildWindow> enc = wb.opener()->openDocument(a, ItemKind::AsciiEditor, 0, false);
    enc->encrypted = true;
    ASSERT_EQ(wb.w->activeChild(), enc.data());

    // Must equal the configured time-out in milliseconds; with any other value the first tick
    // would be spent on correcting the interval and would not arm the window.
    wb.w->closeUnusedEncryptedTimer->setInterval(10000);
    t->encryptedTick();
    ASSERT_TRUE(enc);
    EXPECT_TRUE(enc->closeArmed);
    t->encryptedTick();
    // Closing leaves the deletion to a posted event. No event loop is running here, so that event
    // is delivered by hand before the pointer is tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(enc) << "closed on the second tick";
    ASSERT_TRUE(other);

    // A changed time-out only sets the interval on that tick.
    wb.w->closeUnusedEncryptedTimer->setInterval(5000);
    other->encrypted = true;
    // The tick deals with the active window, so the remaining one is brought to the front;
    // otherwise an unarmed window would prove nothing about the changed interval.
    wb.w->bringChildToFront(other);
    t->encryptedTick();
    EXPECT_EQ(wb.w->closeUnusedEncryptedTimer->interval(), globalEncryptedTimeout() * 1000);
    EXPECT_FALSE(other->closeArmed);
}

} // namespace
