#pragma once
// Reads what the workbench display draws straight from a signal file by
// seeking, never loading it whole: one sample per overview pixel, one frame
// per plotted point. Version 8 files hold int32 samples, every other version
// float64.
#include <QFile>
#include <QString>
#include <QVector>

namespace zorvo {

struct OverviewStep {
    qint64 framesPerPixel = 1;
    qint64 pixelsPerFrame = 1;
};

struct PlotRange {
    qint64 firstFrame = 0;
    qint64 frameStep = 1;
    int pixelStep = 1;
    int points = 0;
};

class SignalPlotReader
{
public:
    // False when the file is missing, shorter than its header or has no
    // channels or frames; errorString() says which (the window's caption).
    bool open(const QString &fileName);
    QString errorString() const { return m_error; }

    int channels() const { return m_channels; }
    qint64 frames() const { return m_frames; }
    int version() const { return m_version; }
    int sampleFrequency() const { return m_frequency; }

    // Frames per overview pixel (or pixels per frame when the file has fewer
    // frames than the overview is wide) for an overview `width` pixels wide.
    OverviewStep overviewStep(int width) const;
    // One sample of `channel` per overview pixel; a sample that is not a
    // number takes the previous value (0 for the first).
    QVector<double> readOverview(int channel, const OverviewStep &step);

    // The frames between overview cursors a and b (b below 1: the whole
    // overview), at least 3 points, thinned or stretched to `plotWidth`.
    PlotRange plotRange(int a, int b, int overviewWidth, const OverviewStep &step, int plotWidth) const;
    // points x channels values, frame after frame; a read error ends the
    // reading (the rest stays 0).
    QVector<double> readPoints(const PlotRange &range);

private:
    double sampleAt(qint64 frame, int channel, bool *ok);

    QFile m_file;
    QString m_error;
    int m_channels = 0;
    qint64 m_frames = 0;
    int m_version = 0;
    qint64 m_headerSize = 0;
    int m_frequency = 0;
    int m_sampleSize = 4;
};

} // namespace zorvo
