// The acquisition window's drawing arithmetic and its images: time scale,
// signal scale, delays, limit labels, the overview strip with its recorded
// bar and the measuring cursors.
#include "measurement/acquisition/signal_display.h"

#include <QPainter>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace zorvo;

namespace {

struct TimeScaleCase {
    int frequency, divisions;
    double seconds;
    int width;
    int averaging, pixels, gridColumn;
};

// A display of `width` x `height` with signal 1 only and a scale of one frame
// per pixel unless the document says otherwise.
struct DisplayFixture {
    AcquisitionDocument doc;
    SignalDisplay display{doc};
    DisplayFixture(int width, int height, int frequency = 100)
    {
        doc.sampleFrequency = frequency;
        doc.display.xDivisions = 10;
        doc.display.secondsPerDivision = 1.0;
        display.setSignalCount(6);
        display.setSignalImageSize(QSize(width, height));
        display.redrawSignalImage();
    }
    void feed(int frames, const std::function<void(int f, qint32 *v)> &values)
    {
        for (int f = 0; f < frames; ++f) {
            qint32 v[10] = {};
            values(f, v);
            display.addFrame(6, v);
        }
    }
    QColor pixel(int x, int y) const { return display.signalImage().pixelColor(x, y); }
};

} // namespace

TEST(AcquisitionDisplay, TimeScaleTable)
{
    const TimeScaleCase cases[] = {
        {100, 10, 1.0, 500, 2, 1, 50},   // Round(0.5) = 0 is raised to 1 pixel
        {100, 10, 0.1, 500, 1, 5, 50},   // Round(0.2) = 0 is raised to 1 frame
        {100, 10, 1.0, 1000, 1, 1, 100},
        {1000, 10, 1.0, 400, 25, 1, 40},
        {100, 10, 2.5, 1000, 2, 1, 125}, // Round(2.5) goes to the even neighbour (2)
    };
    for (const TimeScaleCase &c : cases) {
        const TimeScale t = computeTimeScale(c.frequency, c.divisions, c.seconds, c.width);
        EXPECT_EQ(t.averagingFactor, c.averaging) << c.frequency << " Hz, " << c.seconds << " s";
        EXPECT_EQ(t.pixelsPerFrame, c.pixels) << c.frequency << " Hz, " << c.seconds << " s";
        EXPECT_EQ(t.gridColumnWidth, c.gridColumn) << c.frequency << " Hz, " << c.seconds << " s";
        EXPECT_EQ(t.usableWidth % t.pixelsPerFrame, 0);
        EXPECT_LE(t.usableWidth, c.width);
    }
}

TEST(AcquisitionDisplay, SettingsThatWouldDivideByZeroStillDrawAndEnd)
{
    // 0 Hz, 0 divisions, no time per division, and a width below one division.
    const struct {
        int frequency, divisions;
        double seconds;
        int width;
    } cases[] = {{0, 10, 1.0, 500}, {100, 0, 1.0, 500}, {100, 10, 0.0, 500}, {100, 10, -1.0, 500},
                 {100, 10, 1.0, 0},  {1, 1000, 0.001, 3},  {100000, 1, 100.0, 2}};
    for (const auto &c : cases) {
        const TimeScale t = computeTimeScale(c.frequency, c.divisions, c.seconds, c.width);
        EXPECT_GE(t.averagingFactor, 1);
        EXPECT_GE(t.pixelsPerFrame, 1);
        EXPECT_GE(t.gridColumnWidth, 1);
        EXPECT_GE(t.usableWidth, t.pixelsPerFrame);

        AcquisitionDocument doc;
        doc.sampleFrequency = c.frequency;
        doc.display.xDivisions = c.divisions;
        doc.display.yDivisions = 0;
        doc.display.secondsPerDivision = c.seconds;
        doc.signal[1].maxDisplay = doc.signal[1].minDisplay = 5; // equal limits
        doc.signal[1].calX2 = doc.signal[1].calX1;               // equal calibration points
        SignalDisplay display(doc);
        display.setSignalImageSize(QSize(qMax(1, c.width), 50));
        display.redrawSignalImage();
        const qint32 v[6] = {1, 2, 3, 4, 5, 6};
        for (int i = 0; i < 50; ++i)
            display.addFrame(6, v);
        EXPECT_EQ(doc.signal[1].maxDisplay, 6);
        EXPECT_EQ(doc.signal[1].calX2, doc.signal[1].calX1 + 1);
    }
}

TEST(AcquisitionDisplay, CalibrationPutsFullScaleAtTheTopAndZeroAtTheBottom)
{
    DisplayFixture f(1000, 200);
    const SignalScale &s = f.display.scale(1);
    EXPECT_DOUBLE_EQ(s.calGain, 0.001);
    EXPECT_DOUBLE_EQ(s.calOffset, 0);
    // Frames 0 and 1 at x 1 and 2 on the top row; frames 2 and 3 on y 200,
    // the image's bottom edge.
    f.feed(4, [](int frame, qint32 *v) { v[0] = frame < 2 ? 100000 : 0; });
    EXPECT_EQ(f.pixel(1, 0), QColor(0, 0, 255));
    EXPECT_EQ(f.pixel(2, 0), QColor(0, 0, 255));
    EXPECT_EQ(f.display.lastY(1), 200);
    // Half scale lands on the middle row.
    f.feed(2, [](int, qint32 *v) { v[0] = 50000; });
    EXPECT_EQ(f.display.lastY(1), 100);
    EXPECT_EQ(f.pixel(6, 100), QColor(0, 0, 255));
}

TEST(AcquisitionDisplay, DelayedSignalIsDrawnBehindTheNewestPoint)
{
    DisplayFixture f(1000, 200);
    f.doc.signal[6].delay = 100;
    f.doc.signal[6].color = 0x00FF00; // green, at its own height
    f.doc.signal[6].maxDisplay = 100;
    // Signal 1 at 75 % and signal 6 at 25 % of the height.
    f.feed(300, [](int, qint32 *v) {
        v[0] = 25000;
        v[5] = 75000;
    });
    ASSERT_EQ(f.display.plotX(), 300);
    EXPECT_EQ(f.pixel(299, 150), QColor(0, 0, 255));
    // Signal 6 reaches x 200 and nothing after it.
    EXPECT_EQ(f.pixel(199, 50), QColor(0, 255, 0));
    EXPECT_NE(f.pixel(250, 50), QColor(0, 255, 0));
    EXPECT_NE(f.pixel(299, 50), QColor(0, 255, 0));
}

TEST(AcquisitionDisplay, JumpsBetweenPointsAreDrawnAsConnectedSteps)
{
    // Signal 1 (blue) on 200 rows: raw 80000 is row 40, 20000 row 160, 50000
    // row 100, 300000 far above the image. The first fed point lies at x
    // `ppf`, the second at 2 x `ppf`.
    struct Run {
        int x, top, bottom;
    };
    struct Case {
        const char *what;
        double seconds; // per division: 1 s gives 1 pixel per point, 0.1 s gives 5
        qint32 first, second;
        std::vector<Run> drawn;
        std::vector<QPoint> empty;
    };
    const Case cases[] = {
        {"down", 1.0, 80000, 20000, {{1, 40, 159}, {2, 160, 160}}, {{1, 160}, {2, 159}, {1, 39}}},
        {"up", 1.0, 20000, 80000, {{1, 41, 160}, {2, 40, 40}}, {{1, 40}, {2, 41}, {1, 161}}},
        {"level", 1.0, 50000, 50000, {{1, 100, 100}, {2, 100, 100}}, {{1, 99}, {1, 101}, {2, 99}, {2, 101}}},
        {"off the top", 1.0, 80000, 300000, {{1, 0, 40}}, {{1, 41}, {2, 0}, {2, 1}}},
        {"wide down", 0.1, 80000, 20000, {{5, 40, 160}, {6, 160, 160}, {10, 160, 160}},
         {{5, 39}, {5, 161}, {6, 159}, {11, 160}}},
        {"wide up", 0.1, 20000, 80000, {{5, 40, 160}, {6, 40, 40}, {10, 40, 40}},
         {{5, 39}, {5, 161}, {6, 41}, {11, 40}}},
    };
    const QColor trace(0, 0, 255);
    for (const Case &c : cases) {
        AcquisitionDocument doc;
        doc.sampleFrequency = 100;
        doc.display.xDivisions = 10;
        doc.display.secondsPerDivision = c.seconds;
        SignalDisplay display(doc);
        display.setSignalCount(6);
        display.setSignalImageSize(QSize(500, 200));
        display.redrawSignalImage();
        for (qint32 raw : {c.first, c.second}) {
            const qint32 v[6] = {raw};
            display.addFrame(6, v);
        }
        const QImage &img = display.signalImage();
        for (const Run &r : c.drawn)
            for (int y = r.top; y <= r.bottom; ++y)
                EXPECT_EQ(img.pixelColor(r.x, y), trace) << c.what << " at " << r.x << "," << y;
        for (const QPoint &pt : c.empty)
            EXPECT_NE(img.pixelColor(pt), trace) << c.what << " at " << pt.x() << "," << pt.y();
    }
}

TEST(AcquisitionDisplay, RedrawShowsWhatTheSweepDrew)
{
    // After whole sweeps the image drawn point by point and the one the
    // redraw replays from the ring are the same, delays and steep or
    // clipped jumps included.
    const struct {
        int frequency;
        double seconds;
        int width, height, sweeps;
        std::array<int, 6> delays;
    } cases[] = {
        {100, 1.0, 1000, 400, 1, {0, 0, 0, 0, 0, 0}},
        {100, 1.0, 1000, 400, 2, {0, 37, 150, 0, 999, 1}},
        {100, 0.1, 500, 120, 2, {0, 3, 0, 41, 0, 7}},  // 5 pixels per point
        {1000, 1.0, 400, 90, 1, {0, 10, 0, 0, 333, 0}}, // 25 frames per point
        {37, 0.7, 333, 77, 3, {5, 0, 0, 12, 0, 0}},
    };
    for (const auto &c : cases) {
        AcquisitionDocument doc;
        doc.sampleFrequency = c.frequency;
        doc.display.xDivisions = 10;
        doc.display.secondsPerDivision = c.seconds;
        for (int n = 1; n <= 6; ++n) {
            doc.signal[size_t(n)].delay = c.delays[size_t(n - 1)];
            doc.signal[size_t(n)].color = BgrColor(0x102030 * n);
        }
        SignalDisplay display(doc);
        display.setSignalCount(6);
        display.setSignalImageSize(QSize(c.width, c.height));
        display.redrawSignalImage();
        const int points = c.width / display.timeScale().pixelsPerFrame;
        for (int f = 0; f < c.sweeps * points; ++f) {
            const qint32 v[6] = {qint32(50000 + 45000 * std::sin(f / 7.0)), f % 40 < 20 ? 300000 : -200000,
                                 qint32((f * 7919) % 100000), f * 100, 100000 - f * 100, (f % 3) * 50000};
            display.addFrame(6, v);
        }
        const QImage live = display.signalImage().copy();
        display.redrawSignalImage();
        EXPECT_EQ(display.signalImage(), live) << c.frequency << " Hz, " << c.seconds << " s, " << c.width;
    }
}

TEST(AcquisitionDisplay, AutoScaleTakesTheRangeOfTheLastSweepAtItsOwnStart)
{
    DisplayFixture f(100, 100, 10); // 10 Hz, 10 s on 100 pixels: one frame per pixel
    f.doc.signal[1].autoScale = true;
    // One sweep of values between 20000 and 60000, then the next sweep begins.
    f.feed(100, [](int frame, qint32 *v) { v[0] = frame % 2 ? 60000 : 20000; });
    EXPECT_EQ(f.display.plotX(), 0);
    EXPECT_DOUBLE_EQ(f.doc.signal[1].minDisplay, 20);
    EXPECT_DOUBLE_EQ(f.doc.signal[1].maxDisplay, 60);
}

TEST(AcquisitionDisplay, LimitLabelTexts)
{
    SignalSettings s;
    s.name = QStringLiteral("FinaPres [mmHg]");
    s.maxDisplay = 123.456;
    s.minDisplay = -0.012345;
    s.acMode = true;
    s.autoScale = true;
    const auto none = [](const QString &) { return false; };
    const auto all = [](const QString &) { return true; };
    const auto nameOnly = [](const QString &t) { return !t.endsWith(QLatin1String("mmHg")); };
    EXPECT_EQ(limitLabelText(s, true, none), "! ~ 123");
    EXPECT_EQ(limitLabelText(s, true, nameOnly), "FinaPres ! ~ 123");
    EXPECT_EQ(limitLabelText(s, true, all), "FinaPres ! ~ 123 mmHg");
    EXPECT_EQ(limitLabelText(s, false, none), "! ~ -0.0123");
    s.acMode = false;
    EXPECT_EQ(limitLabelText(s, true, none), "! 123");
    s.autoScale = false;
    EXPECT_EQ(limitLabelText(s, true, none), "123");
}

TEST(AcquisitionDisplay, RecordedBarMarksExactlyTheRecordedColumns)
{
    AcquisitionDocument doc;
    SignalDisplay display(doc);
    display.setStatusColors(0x00FF00, 0xC0C0C0);
    display.setTimebaseImageSize(QSize(800, 60));
    for (int f = 0; f < 500; ++f)
        display.updateTimebase(f, 1, f >= 100 && f < 300);
    ASSERT_EQ(display.overviewCount(), 500);
    const QImage &img = display.timebaseImage();
    for (int c = 0; c < 500; ++c) {
        EXPECT_EQ(display.overviewRecorded(c), c >= 100 && c < 300) << c;
        if (c % 80 == 0)
            continue; // the tick marks
        const QColor want = c >= 100 && c < 300 ? QColor(0, 255, 0) : QColor(192, 192, 192);
        EXPECT_EQ(img.pixelColor(c, 60 - 2), want) << c;
    }
    // The same after a full redraw.
    display.drawTimebase();
    for (int c = 1; c < 499; ++c)
        if (c % 80)
            EXPECT_EQ(display.timebaseImage().pixelColor(c, 58) == QColor(0, 255, 0), c >= 100 && c < 300) << c;
}

TEST(AcquisitionDisplay, OverviewWiderThanItsStartArraysGrowsAndHalves)
{
    AcquisitionDocument doc;
    SignalDisplay display(doc);
    display.setTimebaseImageSize(QSize(2000, 40));
    for (int f = 0; f < 2100; ++f)
        display.updateTimebase(f, 1, f >= 100 && f < 300);
    EXPECT_FALSE(display.overviewGrowing());
    EXPECT_EQ(display.samplesPerOverviewPixel(), 2);
    // Column i now holds frames 2i and 2i + 1.
    EXPECT_EQ(display.overviewMin(10), 20);
    EXPECT_EQ(display.overviewMax(10), 21);
    for (int c = 40; c < 160; ++c)
        EXPECT_EQ(display.overviewRecorded(c), c >= 50 && c < 150) << c;
}

TEST(AcquisitionDisplay, WideImageGrowsTheRingAndReplaysTheNewestPoints)
{
    DisplayFixture f(2500, 100, 250); // 250 Hz, 10 s on 2500 pixels: one frame per pixel
    EXPECT_GE(f.display.ringSize(), 2501);
    f.feed(2400, [](int frame, qint32 *v) { v[0] = frame; });
    EXPECT_EQ(f.display.ringValueBack(0, 1), 2399);
    EXPECT_EQ(f.display.ringValueBack(2300, 1), 99);
    f.display.redrawSignalImage();
    EXPECT_EQ(f.display.ringValueBack(0, 1), 2399);
}

TEST(AcquisitionDisplay, MeasuringCursorReadsThePointUnderIt)
{
    DisplayFixture f(1000, 100);
    f.feed(300, [](int frame, qint32 *v) { v[0] = frame * 1000; });
    f.display.drawMeasureCursor(false, 250, 3.0);
    // 50 points back from the newest (frame 299): frame 249, 249000 raw = 249 real.
    EXPECT_DOUBLE_EQ(f.display.readoutValue(1), 249);
    f.display.drawMeasureCursor(true, 280, 3.0);
    EXPECT_EQ(f.display.cursorText(), "250 // 30");
    EXPECT_TRUE(f.display.moveCursorByKey(Qt::Key_PageUp, 3.0));
    EXPECT_EQ(f.display.cursorX(true), 275);
    EXPECT_EQ(f.display.cursorText(), "250 // 25");
    // The XOR cursor leaves the trace as it was when it moves away and back.
    const QImage before = f.display.signalImage().copy();
    f.display.drawMeasureCursor(true, 400, 3.0);
    EXPECT_NE(f.display.signalImage(), before);
    f.display.drawMeasureCursor(true, 275, 3.0);
    EXPECT_EQ(f.display.signalImage(), before);
}

TEST(AcquisitionDisplay, RecordedRowsReplaceTheAcquiredTraces)
{
    DisplayFixture f(500, 100, 50); // 50 Hz, 10 s on 500 pixels: one frame per pixel
    f.feed(100, [](int, qint32 *v) {
        v[0] = 1;
        v[2] = 7;
    });
    QVector<QVector<qint32>> rows;
    for (int k = 0; k < 20; ++k)
        rows.append({k * 10, -k});
    f.display.showRecorded(rows, 2);
    EXPECT_EQ(f.display.ringWriteIndex(), 500);
    EXPECT_EQ(f.display.ringValue(0, 1), 0);
    EXPECT_EQ(f.display.ringValue(19, 1), 190);
    EXPECT_EQ(f.display.ringValue(19, 2), -19);
    EXPECT_EQ(f.display.ringValue(20, 1), 0);
    EXPECT_EQ(f.display.ringValue(5, 3), 7); // a calculated channel is left alone
}
