// The workbench display window on signal files written by numpy: what it
// plots, what its cursors read, the limits dialog and the information file
// it leaves behind.
#include "measurement/workbench_display/signal_limits_dialog.h"
#include "measurement/workbench_display/workbench_display_window.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

using namespace zorvo;

namespace {

const char *Python = "/usr/bin/python3";

// Runs python code with the folder as argv[1]; its standard output back.
bool runNumpyScript(const QString &code, const QString &folder, QString *output = nullptr)
{
    QProcess python;
    python.start(QString::fromLatin1(Python), {QStringLiteral("-c"), code, folder});
    // waitForFinished is also false when the interpreter cannot be started, so one check covers a
    // missing python, a timeout and a script that raised.
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return false;
    // The output is set only on success, and trimmed because print ends it with a newline that
    // would spoil a comparison.
    if (output)
        *output = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    return true;
}

// Start of every script here: it defines folder and write(), and the test's own python lines are
// appended to it. Samples are written in the byte type the caller chose with astype, which has to
// agree with the version: int32 for 8, float64 for 7.
const QString Writer = QStringLiteral(
    "import numpy, struct, sys\n"
    "folder = sys.argv[1]\n"
    "def write(name, version, data, freq=360):\n"
    "    with open(folder + '/' + name, 'wb') as f:\n"
    "        f.write(struct.pack('<B8shii', 8, b'JEB-poly', version, data.shape[1], freq))\n"
    "        f.write(data.tobytes())\n");

// Answers the limits dialog once it is shown modally.
void answerLimitsDialog(std::function<void(SignalLimitsDialog *)> answer)
{
    // Must be called before the dialog opens: editLimits blocks until the dialog closes, and the
    // timer then fires inside the dialog's own event loop. The ASSERT lines leave only this
    // lambda, not the test.
    QTimer::singleShot(0, [answer] {
        SignalLimitsDialog *d = SignalLimitsDialog::existing();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->isVisible());
        answer(d);
        // An answer that failed to close the dialog would leave editLimits waiting for ever, so
        // the dialog is rejected here.
        if (d->isVisible())
            d->reject();
    });
}

// Gives each test a folder of its own with the signal files, and puts DialogService into test mode
// so that no message or input box waits for a user.
class DisplayWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        // In v8.sig channel 0 rises by 10 per frame, channel 1 falls from 5000 by 1 per frame and
        // channel 2 repeats 0 to 6. In v7.sig channel 0 is the frame number, with NaN at frames 3,
        // 10, 17 and so on. two.sig has one channel of two frames, none.sig a header with 0
        // channels, and short.sig 7 bytes, less than a header. The tests below depend on these
        // values.
        if (!runNumpyScript(Writer +
                           "n = numpy.arange(1000)\n"
                           "write('v8.sig', 8, numpy.stack([n * 10, 5000 - n, n % 7], axis=1).astype('<i4'))\n"
                           "d = numpy.stack([numpy.arange(100.0), numpy.arange(100.0) * 2], axis=1)\n"
                           "d[3::7, 0] = numpy.nan\n"
                           "write('v7.sig', 7, d.astype('<f8'))\n"
                           "write('two.sig', 8, numpy.array([[1], [2]], dtype='<i4'))\n"
                           "write('none.sig', 8, numpy.zeros((0, 0), dtype='<i4'))\n"
                           "open(folder + '/short.sig', 'wb').write(b'\\x08JEB-po')\n",
                       dir.path()))
            GTEST_SKIP() << "python3 with numpy is needed";
    }
    // The hooks are shared by the whole process, so an answer left in the queue would otherwise
    // reach the next test.
    void TearDown() override { DialogService::resetTestHooks(); }

    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // Call it before loadSettings, which reads the information file. A failed write ends only this
    // helper, though the test is still marked as failed.
    void writeInfo(const QString &name, const QString &text)
    {
        ASSERT_TRUE(testsupport::writeAll(path(name), text.toUtf8()));
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(DisplayWindowTest, FilesWithoutSamplesShowWhyInTheCaption)
{
    // Three different failures: a header without channels, a file shorter than the header, and no
    // file at all. For each the window must open empty rather than refuse.
    for (const char *name : {"none.sig", "short.sig", "missing.sig"}) {
        WorkbenchDisplayWindow w;
        w.loadSettings(path(name), path("x.pi"));
        EXPECT_TRUE(w.overviewValues().isEmpty()) << name;
        EXPECT_TRUE(w.plottedValues().isEmpty()) << name;
        EXPECT_TRUE(w.windowTitle().contains(name)) << name;
        EXPECT_NE(w.windowTitle(), path(name)) << "the caption says why: " << name;
        w.close();
    }
}

TEST_F(DisplayWindowTest, OverviewWidthFollowsTheFrameCountAndPlotsAtLeastThreePoints)
{
    // 100 frames on an overview about 487 pixels wide: 5 pixels per frame,
    // and the window is resized so the overview is exactly 500 wide.
    WorkbenchDisplayWindow w;
    w.loadSettings(path("v7.sig"), path("v7.pi"));
    // 487 / 100 is 4.87, which rounds to 5 pixels per frame; 100 frames at 5 pixels then need
    // exactly 500.
    EXPECT_EQ(w.overviewStep().pixelsPerFrame, 5);
    EXPECT_EQ(w.overview()->width(), 500);
    // One value per frame, not per pixel: the stretching happens when drawing.
    ASSERT_EQ(w.overviewValues().size(), 100);
    // Not-a-number samples take the previous value in the overview.
    EXPECT_EQ(w.overviewValues()[3], 2.0);
    // Frame 10 is NaN (3 + 7) and repeats frame 9; frame 11 is a real sample again.
    EXPECT_EQ(w.overviewValues()[10], 9.0);
    EXPECT_EQ(w.overviewValues()[11], 11.0);

    WorkbenchDisplayWindow two;
    two.loadSettings(path("two.sig"), path("two.pi"));
    // The file has only two frames, so the three-point minimum asks for more than it holds. The
    // first two points must still be the real samples.
    EXPECT_EQ(two.plotRange().points, 3);
    EXPECT_GE(two.plottedValues().size(), 3);
    EXPECT_EQ(two.plottedValues()[0], 1.0);
    EXPECT_EQ(two.plottedValues()[1], 2.0);
}

TEST_F(DisplayWindowTest, OverviewCursorsChooseThePlottedRangeInEitherOrder)
{
    WorkbenchDisplayWindow w;
    w.loadSettings(path("v8.sig"), path("v8.pi"));
    const OverviewStep step = w.overviewStep();
    ASSERT_EQ(step.pixelsPerFrame, 1);
    // Places both cursors, reads the range after the button is released, then removes both with
    // the middle button. The removal matters: with cursors left over, the next call would move
    // them instead of placing new ones in its own order.
    const auto rangeFor = [&](int first, int second) {
        w.overviewMousePress(Qt::LeftButton, QPoint(first, 5));
        w.overviewMousePress(Qt::LeftButton, QPoint(second, 5));
        w.overviewMouseRelease(Qt::LeftButton);
        const PlotRange r = w.plotRange();
        w.overviewMousePress(Qt::MiddleButton, QPoint(first, 5));
        w.overviewMousePress(Qt::MiddleButton, QPoint(second, 5));
        return r;
    };
    const PlotRange a = rangeFor(50, 10);
    const PlotRange b = rangeFor(10, 50);
    EXPECT_EQ(a.firstFrame, 10 * step.framesPerPixel);
    EXPECT_EQ(a.firstFrame, b.firstFrame);
    EXPECT_EQ(a.points, b.points);
    // -1 stands for a cursor that is not set, and both must be so before the whole-file check
    // below.
    EXPECT_EQ(w.overviewCursor(0), -1);
    EXPECT_EQ(w.overviewCursor(1), -1);
    // Without cursors the plot shows the whole file.
    w.overviewMouseRelease(Qt::MiddleButton);
    EXPECT_EQ(w.plotRange().firstFrame, 0);
    // Points times frame step is the number of frames covered. Thinning may drop some frames at
    // the end, so the check asks for more than 900 of the 1000 rather than for all.
    EXPECT_GT(w.plotRange().points * w.plotRange().frameStep, 900);
}

TEST_F(DisplayWindowTest, MeasuringCursorsFollowTheClickRulesAndKeys)
{
    writeInfo("v8.pi", "[signals]\nsignal_name_0=Up mV\nsignal_calibration_0=0,0,10,1\n");
    WorkbenchDisplayWindow w;
    w.loadSettings(path("v8.sig"), path("v8.pi"));
    const PlotRange r = w.plotRange();

    w.plotMousePress(Qt::LeftButton, QPoint(100, 40));
    EXPECT_EQ(w.cursorX(0), 100);
    EXPECT_TRUE(w.readoutBox(0)->isVisible());
    // Pixel to sample: frameStep counts frames per point and pixelStep pixels per point. With 2
    // frames per point and 1 pixel per point, pixel 100 would be sample 200. Multiplying before
    // dividing keeps the part that an integer division would lose.
    const qint64 sample = r.frameStep * 100 / r.pixelStep;
    const QStringList lines = w.readoutLines(0);
    // One line for each of the three channels, then the sample number and the time. The tests take
    // the last two by counting from the end, so they do not depend on the number of channels.
    ASSERT_GE(lines.size(), 5);
    // Channel 0 holds frame * 10, calibrated by 1/10: the frame number.
    EXPECT_EQ(lines[0], QStringLiteral("Up mV = ") + IniFile::formatFloat(roundToSignificantDigits(3, double(sample))));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("NSamp = %1    ").arg(sample));

    // While only one cursor is set, a left click places the second one, even this close to the
    // first.
    w.plotMousePress(Qt::LeftButton, QPoint(103, 40)); // second cursor, 3 pixels right
    EXPECT_EQ(w.cursorX(1), 103);
    const QStringList right = w.readoutLines(1);
    // The second box reads differences from the first cursor, marked by the leading minus in its
    // labels: 3 pixels, turned into frames.
    EXPECT_EQ(right[right.size() - 2], QStringLiteral("-Nsamp = %1    ").arg(3 * r.frameStep / r.pixelStep));
    EXPECT_TRUE(right.last().startsWith(QStringLiteral("-Time [ms] = ")));

    // Right on cursor 1 clicks one step right: at 101 cursor 1 is nearer and
    // moves; from there the click at 102 ties and cursor 2 moves instead.
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(w.cursorX(0), 101);
    // Cursor 1 is now at 101 and cursor 2 at 103, so the click at 102 is 1 pixel from both. In the
    // step before, 101 was 1 pixel from cursor 1 and 2 from cursor 2.
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(w.cursorX(0), 101);
    EXPECT_EQ(w.cursorX(1), 102);

    // The middle button removes the cursor within 9 pixels.
    w.plotMousePress(Qt::MiddleButton, QPoint(95, 40));
    // Pixel 95 is 6 from cursor 1 at 101 and 7 from cursor 2 at 102. Both are within reach, but
    // only the nearer one goes.
    EXPECT_EQ(w.cursorX(0), -1);
    EXPECT_FALSE(w.readoutBox(0)->isVisible());
    // 150 is 48 pixels from the remaining cursor, so this click removes nothing.
    w.plotMousePress(Qt::MiddleButton, QPoint(150, 40));
    EXPECT_EQ(w.cursorX(1), 102);
}

TEST_F(DisplayWindowTest, PopupItemsAndTimeSelections)
{
    writeInfo("v8.pi", "[signals]\nsignal_name_0=Pulse\nsignal_name_2=Flow l/s\n");
    WorkbenchDisplayWindow w;
    w.loadSettings(path("v8.sig"), path("v8.pi"));
    QStringList texts;
    // Separators are actions too and count in the indices popupItem takes: the grid style is item
    // 8, and the channels start at item 13.
    for (QAction *a : w.popup()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Only the first word of a name is shown, so "Flow l/s" becomes Flow. Channel 1 has no name in
    // the information file and is called after channel 0 with its own index.
    EXPECT_EQ(texts, (QStringList{"Selection Set", "Selection Remove", "-", "Transparency", "Background Color",
                                  "Delete Cursors", "Text Memo", "-", "GridStyle = None", "Grid Horizontal = 10",
                                  "Grid Vertical = 10", "Grid Color", "-", "Pulse", "Pulse[1]", "Flow"}));

    // The first argument tells where the popup was opened: true for the plot, false for the
    // overview. It decides which items are enabled and what a channel item does, so it has to be
    // called before an item is triggered.
    w.preparePopup(true, {});
    EXPECT_FALSE(w.popupItem(0)->isEnabled());
    EXPECT_TRUE(w.popupItem(6)->isEnabled());
    // The grid style item names the next style: dotted, none, solid, dotted.
    for (const char *next : {"GridStyle = Solid", "GridStyle = Dotted", "GridStyle = None"}) {
        w.popupItem(8)->trigger();
        w.preparePopup(true, {});
        EXPECT_EQ(w.popupItem(8)->text(), QString::fromLatin1(next));
    }
    // From the plot a channel item hides its signal and its labels.
    w.popupItem(14)->trigger();
    // Item 14 is channel 1, as the channels start at 13.
    EXPECT_FALSE(w.settings().signalSlots[1].visible);
    EXPECT_FALSE(w.topLabel(1)->isVisible());
    EXPECT_TRUE(w.topLabel(2)->isVisible());

    // From the overview: selections at a frame, twice at the same one.
    w.overviewMousePress(Qt::LeftButton, QPoint(40, 5));
    // The left press set a cursor at pixel 40 and this one removes it, but the place of the last
    // click stays and is what Selection Set uses.
    w.overviewMousePress(Qt::MiddleButton, QPoint(40, 5));
    w.preparePopup(false, {});
    EXPECT_TRUE(w.popupItem(0)->isEnabled());
    EXPECT_FALSE(w.popupItem(6)->isEnabled());
    w.popupItem(0)->trigger();
    w.popupItem(0)->trigger();
    const qint64 frame = 40 * w.overviewStep().framesPerPixel;
    // Selections are kept as frames, not pixels, and a second one at the same frame is not merged
    // with the first.
    EXPECT_EQ(w.settings().timeSelections, (QVector<qint64>{frame, frame}));
    w.popupItem(1)->trigger();
    // Removing takes away one entry of the equal pair, not both.
    EXPECT_EQ(w.settings().timeSelections, (QVector<qint64>{frame}));
    // Picking a channel from the overview makes it the overview channel.
    w.popupItem(15)->trigger();
    EXPECT_EQ(w.settings().overviewChannel, 2);
    EXPECT_EQ(w.overviewLabel()->text(), QStringLiteral("Flow"));
    // Channel 2 holds frame % 7, which shows that the overview values were read again for the new
    // channel.
    EXPECT_EQ(w.overviewValues()[10], double((10 * w.overviewStep().framesPerPixel) % 7));

    // Division counts: a text that is no number gives 10.
    DialogService::queueInput(QStringLiteral("4"));
    // The item asks for a number through DialogService, which hands over the queued text; the
    // answer has to be queued before the trigger.
    w.popupItem(9)->trigger();
    EXPECT_EQ(w.settings().gridHorizontal, 4);
    DialogService::queueInput(QStringLiteral("many"));
    w.popupItem(9)->trigger();
    // The fallback is 10 and not the 4 that was set just before.
    EXPECT_EQ(w.settings().gridHorizontal, 10);
}

TEST_F(DisplayWindowTest, LimitsDialog)
{
    writeInfo("v8.pi", "[signals]\nsignal_name_0=Up 300 mV\nsignal_name_1=Down\n");
    WorkbenchDisplayWindow w;
    w.loadSettings(path("v8.sig"), path("v8.pi"));
    // References into the window's settings, so the checks below see each change without fetching
    // the slot again.
    SignalSlot &up = w.settings().signalSlots[0];
    SignalSlot &down = w.settings().signalSlots[1];

    // answer runs while the dialog is open, check after editLimits has returned. top chooses
    // whether the dialog is opened for the upper or the lower limit.
    struct Case {
        const char *what;
        int slot;
        bool top;
        std::function<void(SignalLimitsDialog *)> answer;
        std::function<void()> check;
    };
    // The cases run in this order on one window and build on each other: an upper limit of 200 is
    // expected until Autoscale changes it, and the last case overwrites every channel. A new case
    // that changes limits has to take its place in that order.
    const Case cases[] = {
        {"a limit that is no number changes nothing and names the edit", 1, true,
         [](SignalLimitsDialog *d) {
             d->upperEdit()->setText("high");
             // QLineEdit clears its modified flag in setText, so the flag is set by hand to look
             // like typing.
             d->upperEdit()->setModified(true);
             d->okButton()->click();
         },
         [&] {
             EXPECT_EQ(down.upper, 200);
             ASSERT_EQ(DialogService::messages().size(), 1);
             EXPECT_TRUE(DialogService::messages()[0].contains("Upper Border"));
             EXPECT_TRUE(DialogService::messages()[0].contains("high"));
         }},
        {"Enter in an edit closes with OK", 1, false,
         [](SignalLimitsDialog *d) {
             // Opened for the lower limit, the dialog starts with the focus in the lower edit.
             EXPECT_TRUE(d->lowerEdit()->hasFocus());
             d->lowerEdit()->setText("-5");
             d->lowerEdit()->setModified(true);
             QTest::keyClick(d->lowerEdit(), Qt::Key_Return);
         },
         [&] {
             EXPECT_EQ(down.lower, -5);
             EXPECT_EQ(down.upper, 200);
             EXPECT_EQ(w.bottomLabel(1)->text(), QStringLiteral("Down -5"));
         }},
        {"a number as the name's second word is the upper limit", 0, true,
         [](SignalLimitsDialog *d) {
             // The title is the first word of "Up 300 mV" only; the second word, 300, wins over
             // the 50 entered below.
             EXPECT_EQ(d->windowTitle(), QStringLiteral("Up"));
             d->upperEdit()->setText("50");
             d->upperEdit()->setModified(true);
             d->okButton()->click();
         },
         [&] { EXPECT_EQ(up.upper, 300); }},
        {"OK without a change changes nothing", 1, true,
         [](SignalLimitsDialog *d) {
             // Without setModified the edit counts as untouched, so 77 must not be taken over
             // although it stands in the edit.
             d->upperEdit()->setText("77");
             d->okButton()->click();
         },
         [&] { EXPECT_EQ(down.upper, 200); }},
        {"Autoscale closes at once; a falling signal's first value is the top", 1, true,
         [](SignalLimitsDialog *d) { d->autoscaleBox()->click(); },
         [&] {
             // The signal starts at 5000 and falls to 4001 over the 1000 frames, so the lower
             // limit has to end up below 4100.
             EXPECT_EQ(down.upper, 5000);
             EXPECT_FALSE(down.autoscalePending);
             EXPECT_LT(down.lower, 5000 - 900);
         }},
        {"For All Signals sets every channel's limits", 1, true,
         [](SignalLimitsDialog *d) {
             // With this box ticked both limits are taken even though neither edit is marked as
             // modified. A comma works as the decimal sign: "1,5" is 1.5.
             d->allSignalsBox()->click();
             d->upperEdit()->setText("9");
             d->lowerEdit()->setText("1,5");
             d->okButton()->click();
         },
         [&] {
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(w.settings().signalSlots[size_t(i)].upper, 9) << i;
                 EXPECT_EQ(w.settings().signalSlots[size_t(i)].lower, 1.5) << i;
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first case counts the messages, so each case starts with an empty list.
        DialogService::clearMessages();
        answerLimitsDialog(c.answer);
        w.editLimits(c.slot, c.top);
        c.check();
    }
}

TEST_F(DisplayWindowTest, ClosingWritesEveryKeyAndReadsBackTheSameDisplay)
{
    QObject owner;
    // Collects the codes the window sends to its owner. It is declared outside the window's block
    // and so outlives the window.
    struct Receiver : QObject, ChildCommandReceiver {
        QVector<int> codes;
        void childCommand(const ChildMessage &m) override { codes.append(m.code); }
    } receiver;

    QRect geometry;
    {
        WorkbenchDisplayWindow w;
        w.setOwner(&receiver);
        w.loadSettings(path("v8.sig"), path("v8.pi"));
        // 500 wide: two frames per overview pixel, a width the file keeps.
        w.setGeometry(200, 150, 500, 420);
        // Lets the resize take effect before the clicks below, whose pixels are turned into frames
        // by the overview step.
        QApplication::processEvents();

        sendChildCommand(&w, 200, 0, nullptr, WM_SETALPHA);
        EXPECT_EQ(w.settings().alpha, 200);
        SignalDisplaySettings &s = w.settings();
        // The colour bytes all differ from one another, so a mix-up of red and blue on the way
        // through the file would show.
        s.background = 0x00FFEEDD;
        s.gridColor = 0x00123456;
        // -2.5 and 0.125 have exact binary values, which lets the test compare them with EXPECT_EQ
        // after the way through text.
        s.signalSlots[1].lower = -2.5;
        s.signalSlots[1].upper = 0.125;
        s.signalSlots[2].visible = false;
        s.signalSlots[2].color = 0x00AA00BB;
        w.overviewMousePress(Qt::LeftButton, QPoint(30, 5));
        w.overviewMousePress(Qt::LeftButton, QPoint(300, 5));
        w.overviewMouseRelease(Qt::LeftButton);
        w.plotMousePress(Qt::LeftButton, QPoint(60, 30));
        w.plotMousePress(Qt::LeftButton, QPoint(200, 50));
        // The cursors at 30 and 300 are 70 and 200 pixels away and stay; the selection set below
        // lands at pixel 100.
        w.overviewMousePress(Qt::MiddleButton, QPoint(100, 5)); // no cursor near: only the click is kept
        w.preparePopup(false, {});
        w.popupItem(0)->trigger();
        geometry = w.geometry();

        w.close();
        QApplication::processEvents();
        // Closing tells the owner exactly once.
        EXPECT_EQ(receiver.codes, QVector<int>{ccChildClosing});
        // Detached before the window is destroyed at the end of the block, so the receiver hears
        // nothing more from it.
        w.setOwner(nullptr);
    }

    // Read only after the window is gone, so what is checked is what closing left on disk.
    IniFile ini(path("v8.pi"));
    for (const char *key : {"left", "top", "width", "height", "alpha_blend", "chan_total", "background_color",
                            "grid_N_ver", "grid_N_hor", "grid_style", "grid_color", "prev_cursor_x1",
                            "prev_cursor_x2", "prev_cursor_y1", "prev_cursor_y2", "prev_tot_cursor_x1",
                            "prev_tot_cursor_x2", "Ntime_selection", "time_selection"})
        EXPECT_TRUE(ini.valueExists("display", key)) << key;
    for (int i = 0; i < 3; ++i)
        for (const char *stem : {"signal_color_", "signal_visible_", "signal_min_", "signal_max_",
                                 "signal_calibration_"})
            EXPECT_TRUE(ini.valueExists("signals", QString::fromLatin1(stem) + QString::number(i))) << stem << i;
    // Keys are written for the file's three channels, 0 to 2, and for no further slot.
    EXPECT_FALSE(ini.valueExists("signals", "signal_color_3"));
    EXPECT_EQ(ini.readString("signals", "signal_min_1", ""), QStringLiteral("-2.5"));

    WorkbenchDisplayWindow again;
    again.loadSettings(path("v8.sig"), path("v8.pi"));
    const SignalDisplaySettings &s = again.settings();
    EXPECT_EQ(again.geometry(), geometry);
    EXPECT_EQ(s.alpha, 200);
    EXPECT_EQ(s.background, BgrColor(0x00FFEEDD));
    EXPECT_EQ(s.gridColor, BgrColor(0x00123456));
    EXPECT_EQ(s.signalSlots[1].lower, -2.5);
    EXPECT_EQ(s.signalSlots[1].upper, 0.125);
    EXPECT_FALSE(s.signalSlots[2].visible);
    EXPECT_EQ(s.signalSlots[2].color, BgrColor(0x00AA00BB));
    EXPECT_EQ(again.overviewCursor(0), 30);
    EXPECT_EQ(again.overviewCursor(1), 300);
    EXPECT_EQ(again.cursorX(0), 60);
    EXPECT_EQ(again.cursorX(1), 200);
    // The selection was made at pixel 100 with two frames per pixel, frame 200. Computing it from
    // the new window's step works because the width, and so the step, came back from the file.
    EXPECT_EQ(s.timeSelections, (QVector<qint64>{100 * again.overviewStep().framesPerPixel}));
}

// Compares the readout with values that numpy computes from the same recording. The samples are
// stored times 1000 as int32, and the calibration 0,0,1000,1 divides them back.
TEST(DisplayWindowEcg, CursorReadsTheCalibratedSampleAndItsTime)
{
    QTemporaryDir dir;
    const QString code = Writer + QStringLiteral(
                                      "from scipy.misc import electrocardiogram\n"
                                      "ecg = numpy.round(electrocardiogram() * 1000).astype('<i4')\n"
                                      "write('ecg.sig', 8, ecg.reshape(-1, 1))\n"
                                      "numpy.save(folder + '/ecg.npy', ecg)\n");
    if (!runNumpyScript(code, dir.path()))
        GTEST_SKIP() << "python3 with numpy and scipy is needed";
    testsupport::writeAll(dir.path() + "/ecg.pi", "[signals]\nsignal_name_0=ECG mV\nsignal_calibration_0=0,0,1000,1\n");
    WorkbenchDisplayWindow w;
    w.loadSettings(dir.path() + "/ecg.sig", dir.path() + "/ecg.pi");
    const PlotRange r = w.plotRange();
    for (int x : {1, 100, 333}) {
        // Place, remove, place again: the cursor must come back as the first one with a fresh
        // readout.
        w.plotMousePress(Qt::LeftButton, QPoint(x, 20));
        w.plotMousePress(Qt::MiddleButton, QPoint(x, 20));
        w.plotMousePress(Qt::LeftButton, QPoint(x, 20));
        const QStringList lines = w.readoutLines(0);
        ASSERT_GE(lines.size(), 3);
        const qint64 sample = r.frameStep * x / r.pixelStep;
        QString expected;
        ASSERT_TRUE(runNumpyScript(QStringLiteral("import numpy, sys\n"
                                             "v = numpy.load(sys.argv[1] + '/ecg.npy')[%1] / 1000.0\n"
                                             "print(repr(float(v)))\n")
                                  .arg(sample),
                              dir.path(), &expected));
        EXPECT_EQ(lines[0], QStringLiteral("ECG mV = ") +
                                IniFile::formatFloat(roundToSignificantDigits(3, expected.toDouble())))
            << x;
        EXPECT_EQ(lines[1], QStringLiteral("NSamp = %1    ").arg(sample));
        const double t = double(sample) / 360;
        // The unit changes only above one second: at 360 frames per second sample 360 still reads
        // as 1000 ms, and sample 361 is shown in seconds.
        EXPECT_EQ(lines[2], t > 1 ? QStringLiteral("Time [s] = %1    ")
                                        .arg(IniFile::formatFloat(roundToSignificantDigits(3, t)))
                                  : QStringLiteral("Time [ms] = %1    ")
                                        .arg(IniFile::formatFloat(roundToSignificantDigits(3, 1000 * t))));
        // Removed so that the next pixel starts without a cursor; otherwise its first click would
        // place the second one.
        w.plotMousePress(Qt::MiddleButton, QPoint(x, 20));
    }
}
