// The workbench display reads signal files by seeking; the files here are
// written by numpy.
#include "measurement/workbench_display/signal_plot_reader.h"
#include "tests/common/test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace zorvo;

namespace {

// Writes version 8 (int32, value = frame * 10 + channel) and version 7
// (float64 with NaN at every 7th frame) files with numpy.
bool writeFixtures(const QString &folder, int frames8, int frames7)
{
    // The struct format '<' packs without padding, so the header is 1 + 8 + 2 + 4 + 4 = 19 bytes:
    // length byte, name, version, channels, frequency. The samples follow frame by frame, the
    // channels of one frame side by side.
    const QString code = QStringLiteral(
        "import numpy, struct, sys\n"
        "def write(path, version, data):\n"
        "    with open(path, 'wb') as f:\n"
        "        f.write(struct.pack('<B8shii', 8, b'JEB-poly', version, data.shape[1], 360))\n"
        "        f.write(data.tobytes())\n"
        "n8, n7 = int(sys.argv[2]), int(sys.argv[3])\n"
        "d8 = (numpy.arange(n8)[:, None] * 10 + numpy.arange(3)[None, :]).astype('<i4')\n"
        "write(sys.argv[1] + '/v8.sig', 8, d8)\n"
        "d7 = numpy.arange(n7 * 2, dtype='<f8').reshape(n7, 2)\n"
        "d7[::7, 0] = numpy.nan\n"
        "write(sys.argv[1] + '/v7.sig', 7, d7)\n");
    QProcess python;
    python.start("/usr/bin/python3", {"-c", code, folder, QString::number(frames8), QString::number(frames7)});
    // False covers a missing interpreter, a timeout and a failed numpy import alike, so the
    // callers skip instead of failing.
    return python.waitForFinished(60000) && python.exitCode() == 0;
}

} // namespace

TEST(SignalPlotReader, OverviewAndPlotByOverviewCursors)
{
    QTemporaryDir dir;
    if (!writeFixtures(dir.path(), 1000, 20))
        GTEST_SKIP() << "python3 with numpy is needed";
    SignalPlotReader r;
    ASSERT_TRUE(r.open(dir.path() + "/v8.sig")) << r.errorString().toStdString();
    EXPECT_EQ(r.channels(), 3);
    EXPECT_EQ(r.frames(), 1000);
    EXPECT_EQ(r.sampleFrequency(), 360);

    const OverviewStep step = r.overviewStep(400); // 1000 / 400 = 2.5 rounds to 2
    EXPECT_EQ(step.framesPerPixel, 2);
    EXPECT_EQ(step.pixelsPerFrame, 1);
    const QVector<double> overview = r.readOverview(1, step);
    ASSERT_EQ(overview.size(), 500);
    EXPECT_EQ(overview[0], 1);
    // Pixel 123 shows frame 246, whose channel 1 holds 246 * 10 + 1 = 2461.
    EXPECT_EQ(overview[123], 123 * 2 * 10 + 1);

    // Cursors 50 and 10 give the plot of 10 and 50.
    const PlotRange a = r.plotRange(50, 10, 400, step, 300);
    const PlotRange b = r.plotRange(10, 50, 400, step, 300);
    EXPECT_EQ(a.firstFrame, b.firstFrame);
    EXPECT_EQ(a.points, b.points);
    // Cursors are overview pixels: 10 * 2 is frame 20, and (50 - 10) * 2 gives 80 points. 300
    // pixels for 80 points is 3.75, cut down to 3 pixels per point.
    EXPECT_EQ(a.firstFrame, 20);
    EXPECT_EQ(a.points, 80);
    EXPECT_EQ(a.pixelStep, 3);
    const QVector<double> points = r.readPoints(a);
    ASSERT_EQ(points.size(), 80 * 3);
    EXPECT_EQ(points[0], 200);
    // Points are stored frame by frame with all 3 channels, so this index is the last point, frame
    // 20 + 79 = 99, at channel 2.
    EXPECT_EQ(points[79 * 3 + 2], 99 * 10 + 2);

    // Without cursors: the whole overview, thinned to the plot width.
    const PlotRange all = r.plotRange(-1, -1, 400, step, 300);
    EXPECT_EQ(all.firstFrame, 0);
    EXPECT_EQ(all.frameStep, 3); // 798 points on 300 pixels
    EXPECT_EQ(all.points, 798 / 3);
    const QVector<double> thinned = r.readPoints(all);
    // Point 5 is frame 5 * 3 = 15 because of the frame step; the other 3 in the index is the
    // channel count.
    EXPECT_EQ(thinned[5 * 3], 5 * 3 * 10);

    // Fewer than 3 frames between the cursors still plot 3 points.
    const PlotRange narrow = r.plotRange(10, 11, 400, step, 300);
    // One overview pixel apart is only 2 frames here, which the minimum of 3 points raises.
    EXPECT_EQ(narrow.points, 3);
}

TEST(SignalPlotReader, FewFramesStretchTheOverviewAndNotANumberTakesThePrevious)
{
    QTemporaryDir dir;
    if (!writeFixtures(dir.path(), 10, 20))
        GTEST_SKIP() << "python3 with numpy is needed";
    SignalPlotReader r;
    ASSERT_TRUE(r.open(dir.path() + "/v7.sig"));
    EXPECT_EQ(r.version(), 7);
    const OverviewStep step = r.overviewStep(400);
    EXPECT_EQ(step.framesPerPixel, 1);
    EXPECT_EQ(step.pixelsPerFrame, 20);
    const QVector<double> overview = r.readOverview(0, step);
    // A stretched overview still holds one value per frame, not one per pixel: 20 values for 400
    // pixels.
    ASSERT_EQ(overview.size(), 20);
    EXPECT_EQ(overview[0], 0); // NaN first: 0
    // Channel 0 holds twice the frame number, so frame 7 would be 14 had it not been NaN.
    EXPECT_EQ(overview[6], 12);
    EXPECT_EQ(overview[7], 12); // NaN: the previous value
    EXPECT_EQ(overview[8], 16);
    // Unlike the overview, the plot's points keep NaN as read from the file.
    const QVector<double> points = r.readPoints(r.plotRange(0, 0, 400, step, 300));
    EXPECT_TRUE(std::isnan(points[0]));
    EXPECT_EQ(points[1], 1);
}

TEST(SignalPlotReader, FilesWithoutSamplesSayWhy)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray bytes;
        const char *reason;
    };
    // The sizes are given because the bytes contain zeros, which would end a plain C string. The
    // first case stops after the version, at 11 of 19 bytes; the second has data but a channel
    // count of 0; the third has 4 bytes where one frame of 2 int32 channels takes 8.
    const Case cases[] = {
        {QByteArray("\x08JEB-poly\x08\x00", 11), "shorter than its header"},
        {QByteArray("\x08JEB-poly\x08\x00\x00\x00\x00\x00\x64\x00\x00\x00", 19) + QByteArray(40, 'x'), "no channels"},
        {QByteArray("\x08JEB-poly\x08\x00\x02\x00\x00\x00\x64\x00\x00\x00", 19) + QByteArray(4, 'x'), "no samples"},
    };
    for (const Case &c : cases) {
        const QString path = dir.path() + "/bad.sig";
        ASSERT_TRUE(testsupport::writeAll(path, c.bytes));
        SignalPlotReader r;
        EXPECT_FALSE(r.open(path));
        EXPECT_TRUE(r.errorString().contains(c.reason)) << r.errorString().toStdString();
        // A reader that refused its file has no frames, yet asking for a step and an overview must
        // still work and give nothing.
        EXPECT_TRUE(r.readOverview(0, r.overviewStep(100)).isEmpty());
    }
    SignalPlotReader missing;
    EXPECT_FALSE(missing.open(dir.path() + "/none.sig"));
}
