// The workbench display's settings in the information file beside a signal
// file: the read rules, the calibration texts and a round trip.
#include "measurement/workbench_display/signal_display_settings.h"
#include "platform/ini_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

TEST(SignalDisplaySettings, SlotNamesAreNumberedAfterTheLastName)
{
    // Braces matter here: with parentheses, IniFile ini(QString()) would declare a function. The
    // ini is filled from text, so no file is needed.
    IniFile ini{QString()};
    ini.setText("[signals]\nsignal_name_0=Pulse\nsignal_name_3=Flow [l/s]\n");
    SignalDisplaySettings s;
    // The bracketed number counts slots since the last given name, so it starts again at 1 after
    // slot 3. Slot 4 is named too, although the load asks for four channels.
    s.load(ini, 4, true);
    EXPECT_EQ(s.signalSlots[0].name, "Pulse");
    EXPECT_EQ(s.signalSlots[1].name, "Pulse[1]");
    EXPECT_EQ(s.signalSlots[2].name, "Pulse[2]");
    EXPECT_EQ(s.signalSlots[3].name, "Flow [l/s]");
    EXPECT_EQ(s.signalSlots[4].name, "Flow [l/s][1]");

    // With no stored name to build on, numbering starts from the built-in name "Signal".
    IniFile none{QString()};
    SignalDisplaySettings d;
    d.load(none, 2, true);
    EXPECT_EQ(d.signalSlots[0].name, "Signal");
    EXPECT_EQ(d.signalSlots[1].name, "Signal[1]");
}

TEST(SignalDisplaySettings, CalibrationTexts)
{
    struct Case {
        const char *text;
        double x1, y1, x2, y2;
    };
    // Eight fields are taken as whole and fraction pairs: 0,5 0,1 100,0 2,5 gives 0.5, 0.1, 100
    // and 2.5. In "x,2" the unreadable field becomes 0 and the missing second point stays at 1,1.
    // A second coordinate equal to the first is raised by one, which keeps the two points apart.
    const Case cases[] = {
        {"0,0,1,1", 0, 0, 1, 1},
        {"5,0,5,1", 5, 0, 6, 1},          // x2 = x1 moves up
        {"0,3,10,3", 0, 3, 10, 4},        // y2 = y1 moves up
        {"0.5,1.25,100,200", 0.5, 1.25, 100, 200},
        {"0,5,0,1,100,0,2,5", 0.5, 0.1, 100, 2.5}, // written with a decimal comma
        {"", 0, 0, 1, 1},
        {"x,2", 0, 2, 1, 1},
    };
    for (const Case &c : cases) {
        // A fresh slot for each case keeps values from the previous text out of the result.
        SignalSlot slot;
        SignalDisplaySettings::parseCalibration(c.text, slot);
        EXPECT_DOUBLE_EQ(slot.x1, c.x1) << c.text;
        EXPECT_DOUBLE_EQ(slot.y1, c.y1) << c.text;
        EXPECT_DOUBLE_EQ(slot.x2, c.x2) << c.text;
        EXPECT_DOUBLE_EQ(slot.y2, c.y2) << c.text;
        // What is written reads back the same.
        SignalSlot again;
        SignalDisplaySettings::parseCalibration(SignalDisplaySettings::formatCalibration(slot), again);
        EXPECT_DOUBLE_EQ(again.x1, slot.x1);
        EXPECT_DOUBLE_EQ(again.y2, slot.y2);
    }
    SignalSlot slot;
    // Gain is (210 - 10) / (100 - 0) = 2, and offset is 10 - 2 * 0 = 10.
    SignalDisplaySettings::parseCalibration("0,10,100,210", slot);
    EXPECT_DOUBLE_EQ(slot.calibrationGain(), 2);
    EXPECT_DOUBLE_EQ(slot.calibrationOffset(), 10);
}

TEST(SignalDisplaySettings, FirstLoadTakesEverythingLaterLoadsOnlyNamesCalibrationsAndSelections)
{
    IniFile ini{QString()};
    ini.setText("[display]\nleft=-1000\ntop=50\nwidth=400\nheight=300\ngrid_style=0\nchan_total=1\n"
                "Ntime_selection=3\ntime_selection=10,x,30,\n"
                "[signals]\nsignal_min_0=-5\nsignal_max_0=5\nsignal_color_1=255\n");
    SignalDisplaySettings s;
    s.load(ini, 3, true, QRect(0, 0, 1280, 800));
    // Left moves from -1000 to -370, because -370 + 400 leaves 30 pixels inside the screen
    // rectangle passed to load.
    EXPECT_EQ(s.bounds, QRect(-370, 50, 400, 300)); // 30 pixels stay on the screen
    EXPECT_EQ(s.gridStyle, 0);
    EXPECT_EQ(s.overviewChannel, 1);
    EXPECT_EQ(s.signalSlots[1].lower, -5); // from the slot before
    EXPECT_EQ(s.signalSlots[2].upper, 5);
    EXPECT_EQ(s.signalSlots[1].color, 255);
    // An unreadable entry keeps its place in the list as the lowest 32-bit integer, and the
    // trailing comma adds no entry.
    EXPECT_EQ(s.timeSelections, (QVector<qint64>{10, -2147483648LL, 30}));

    // The new text has no selections, so the reload must empty the old list, while grid_style=5
    // must not replace the 0 from the first load.
    ini.setText("[display]\ngrid_style=5\nchan_total=7\n[signals]\nsignal_name_0=ECG\n");
    s.load(ini, 3, false);
    EXPECT_EQ(s.gridStyle, 0);
    EXPECT_EQ(s.overviewChannel, 0); // not below the channel count
    EXPECT_EQ(s.signalSlots[0].name, "ECG");
    EXPECT_TRUE(s.timeSelections.isEmpty());
}

TEST(SignalDisplaySettings, SavedSettingsReadBackTheSame)
{
    QTemporaryDir dir;
    SignalDisplaySettings s;
    s.bounds = QRect(10, 20, 500, 420);
    s.alpha = 200;
    s.background = clWhite;
    s.gridHorizontal = 4;
    s.cursorX1 = 33;
    s.overviewCursor2 = 120;
    s.signalSlots[1].lower = -0.5;
    s.signalSlots[1].upper = 12.75;
    s.signalSlots[1].visible = false;
    s.signalSlots[1].x1 = 0.5;
    s.signalSlots[1].y2 = 3.25;
    // Inserted out of order and with a duplicate: the list is kept sorted and holds both 40s.
    s.insertSelection(40);
    s.insertSelection(10);
    s.insertSelection(40);
    {
        // The inner scope ends the writing IniFile before a second one opens the same path, so the
        // values checked below come from the file.
        IniFile ini(dir.path() + "/sig.pi");
        s.save(ini, 2);
        ASSERT_TRUE(ini.updateFile());
    }
    IniFile ini(dir.path() + "/sig.pi");
    // The fraction is written with a decimal point, not a comma, which would be mistaken for a
    // field separator.
    EXPECT_TRUE(ini.readString("signals", "signal_calibration_1", "").contains("0.5"));
    SignalDisplaySettings r;
    r.load(ini, 2, true, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(r.bounds, s.bounds);
    EXPECT_EQ(r.alpha, 200);
    EXPECT_EQ(r.background, clWhite);
    EXPECT_EQ(r.gridHorizontal, 4);
    EXPECT_EQ(r.cursorX1, 33);
    EXPECT_EQ(r.overviewCursor2, 120);
    EXPECT_EQ(r.signalSlots[1].lower, -0.5);
    EXPECT_EQ(r.signalSlots[1].upper, 12.75);
    EXPECT_FALSE(r.signalSlots[1].visible);
    EXPECT_EQ(r.signalSlots[1].x1, 0.5);
    EXPECT_EQ(r.signalSlots[1].y2, 3.25);
    EXPECT_EQ(r.timeSelections, (QVector<qint64>{10, 40, 40}));
    // 44 is 4 away from 40, and just one of the two equal entries goes. 20 is 10 away from its
    // nearest entry, too far to match.
    EXPECT_TRUE(r.removeSelectionNear(44));
    EXPECT_FALSE(r.removeSelectionNear(20));
    EXPECT_EQ(r.timeSelections, (QVector<qint64>{10, 40}));
}

TEST(SignalDisplaySettings, ScaleAndAutoscale)
{
    SignalSlot slot;
    SignalDisplaySettings::parseCalibration("0,10,100,210", slot); // value = 2 raw + 10
    slot.lower = 10;
    slot.upper = 210;
    // Rows count downwards, so the gain is negative: over 200 rows, row = 200 - 2 * raw.
    slot.computeScale(200);
    EXPECT_DOUBLE_EQ(slot.pixelGain * 100 + slot.pixelOffset, 0);   // raw 100 = 210: top row
    EXPECT_DOUBLE_EQ(slot.pixelGain * 0 + slot.pixelOffset, 200);   // raw 0 = 10: bottom

    // A signal that only falls: its first value becomes the upper limit.
    const double falling[] = {90, 0, 70, 0, 40, 0, 5, 0};
    slot.autoscalePending = true;
    // Four samples with a stride of 2 read 90, 70, 40 and 5, which calibrate to 190, 150, 90 and
    // 20. Reading the zeros between them would pull the lower limit down to 10.
    slot.applyAutoscale(falling, 4, 2);
    EXPECT_FALSE(slot.autoscalePending);
    EXPECT_DOUBLE_EQ(slot.upper, 190);
    EXPECT_DOUBLE_EQ(slot.lower, 20);

    SignalSlot flat;
    // Equal limits leave no span to divide by, so computeScale raises the upper one from 3 to 4.
    flat.lower = flat.upper = 3;
    flat.computeScale(100);
    EXPECT_EQ(flat.upper, 4);
}
