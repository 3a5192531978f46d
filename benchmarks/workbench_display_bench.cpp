// Times what the workbench display reads when it shows a whole signal file
// on a window 1200 pixels wide: one sample of channel 0 per overview pixel,
// then one frame per plotted point over the whole range. One run per call;
// on stdout
//   display <ms> frames <n> fpp <frames per pixel> step <frame step> points <n>
//   overview <pixel> <value>      (first and last pixel)
//   point <p> <channel> <value>   (first and last point, every channel)
// benchmarks/workbench_display_vs_numpy.py calls it and compares with numpy.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "measurement/workbench_display/signal_plot_reader.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: workbench_display_bench <signal file>\n");
        return 2;
    }
    constexpr int width = 1200;
    QElapsedTimer t;
    t.start();
    SignalPlotReader reader;
    if (!reader.open(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(reader.errorString()));
        return 1;
    }
    const OverviewStep step = reader.overviewStep(width);
    const QVector<double> overview = reader.readOverview(0, step);
    const PlotRange range = reader.plotRange(-1, -1, width, step, width);
    const QVector<double> points = reader.readPoints(range);
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("display %.3f frames %lld fpp %lld step %lld points %d\n", ms, (long long)reader.frames(),
                (long long)step.framesPerPixel, (long long)range.frameStep, range.points);
    if (overview.isEmpty() || range.points < 1)
        return 1;
    std::printf("overview 0 %.17g\n", overview.first());
    std::printf("overview %lld %.17g\n", (long long)overview.size() - 1, overview.last());
    for (int p : {0, range.points - 1})
        for (int c = 0; c < reader.channels(); ++c)
            std::printf("point %d %d %.17g\n", p, c, points[qsizetype(p) * reader.channels() + c]);
    return 0;
}
