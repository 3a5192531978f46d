// Times the overview of a whole recording as the time-series viewer reads
// it on opening: the data header, then 1200 points of minimum, maximum and
// mean per channel over the whole data file. One run per call; on stdout
//   overview <ms> frames <n> factor <frames per point>
//   check <channel> <point> <min> <max> <mean>   (first and last full point)
// benchmarks/voqel_overview_vs_numpy.py calls it and compares with numpy.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <stdexcept>

#include "measurement/timeseries/voqel_recording.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: voqel_overview_bench <file.d1>\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    constexpr int width = VoqelRecording::MaxPoints;

    QElapsedTimer t;
    t.start();
    VoqelRecording rec;
    QStringList lines;
    try {
        if (!rec.readPolygraphHeader(file, lines)) {
            std::fprintf(stderr, "%s\n", qPrintable(lines.join('\n')));
            return 1;
        }
        rec.readOverview(width);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("overview %.3f frames %lld factor %d\n", ms, (long long)rec.framesInFile(), rec.overviewFactor);
    const int lastFull = int(qMin<qint64>(rec.framesInFile() / rec.overviewFactor, width)) - 1;
    for (int c = rec.firstChannel; c <= qMin(rec.lastShownChannel(), int(VoqelRecording::MaxRows)); ++c)
        for (int p : {0, lastFull})
            std::printf("check %d %d %d %d %d\n", c, p, rec.overviewMin[size_t(c)][size_t(p)],
                        rec.overviewMax[size_t(c)][size_t(p)], rec.overviewMean[size_t(c)][size_t(p)]);
    return 0;
}
