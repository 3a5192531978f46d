/*
 * Starts a reader with zeroed point rows and neutral channel statistics, and turns real values
 * into 32-bit points.
 */
#include "measurement/timeseries/recording_reader.h"

#include "platform/delphi_math.h"

namespace zorvo {

RecordingReader::RecordingReader()
    : windowPoints(MaxRows + 1), overviewMin(MaxRows + 1), overviewMax(MaxRows + 1), overviewMean(MaxRows + 1)
{
    for (auto *rows : {&windowPoints, &overviewMin, &overviewMax, &overviewMean})
        for (Points &p : *rows)
            p.fill(0);
    channelMean.fill(1.0);
    channelSD.fill(1.0);
}

RecordingReader::~RecordingReader() = default;

void RecordingReader::reportProgress(const QString &action, const QString &phase) const
{
    if (progress)
        progress(action, phase);
}

qint32 clampedPoint(double v)
{
    // NaN is unequal to itself; it would slip past both limits below, so it becomes 0 before the
    // rounding.
    if (!(v == v))
        return 0;
    if (v > 2147483647.0)
        v = 2147483647.0;
    if (v < -2147483647.0)
        v = -2147483647.0;
    return qint32(delphi::Round(v));
}

} // namespace zorvo
