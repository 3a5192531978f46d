/*
 * Turns pixel positions into file offsets and fetches just the samples needed there. open() has to
 * succeed first, because it sets the header size, channel count and sample size behind each
 * offset. overviewStep() gives the ratio of frames to pixels that readOverview() samples by and
 * plotRange() uses to turn cursor pixels back into frames for readPoints(). Samples are
 * interleaved: all channels of one frame, then the next frame.
 */
#include "measurement/workbench_display/signal_plot_reader.h"

#include "platform/delphi_math.h"
#include "shell/data/signal_file_header.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace zorvo {

bool SignalPlotReader::open(const QString &fileName)
{
    // Cleared before anything can fail, so frames() is 0 after a failed open and the window draws
    // nothing.
    m_file.close();
    m_frames = 0;
    SignalFileHeader h;
    if (!readSignalFileHeader(fileName, h)) {
        m_error = QStringLiteral("%1: no signal file (missing or shorter than its header)").arg(fileName);
        return false;
    }
    if (h.channels < 1 || h.samples < 1) {
        m_error = h.channels < 1 ? QStringLiteral("%1: no channels").arg(fileName)
                                 : QStringLiteral("%1: no samples").arg(fileName);
        return false;
    }
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(fileName, m_file.errorString());
        return false;
    }
    m_channels = h.channels;
    m_frames = h.samples;
    m_version = h.version;
    m_headerSize = h.headerSize;
    m_frequency = h.sampleFrequency;
    m_sampleSize = signalSampleSize(h.version);
    m_error.clear();
    return true;
}

// At most one ratio rises above 1. On 487 pixels, 100000 frames give 205 frames per pixel and 100
// frames give 5 pixels per frame.
OverviewStep SignalPlotReader::overviewStep(int width) const
{
    OverviewStep s;
    width = qMax(1, width);
    if (width < m_frames)
        s.framesPerPixel = qMax<qint64>(1, delphi::Round(double(m_frames) / width));
    else if (m_frames > 0)
        s.pixelsPerFrame = qMax<qint64>(1, delphi::Round(double(width) / m_frames));
    return s;
}

double SignalPlotReader::sampleAt(qint64 frame, int channel, bool *ok)
{
    char bytes[8];
    const qint64 at = m_headerSize + (qint64(m_channels) * frame + channel) * m_sampleSize;
    *ok = m_file.seek(at) && m_file.read(bytes, m_sampleSize) == m_sampleSize;
    if (!*ok)
        return 0;
    if (m_sampleSize == 4)
        return qFromLittleEndian<qint32>(bytes);
    // The byte order is settled on the integer, then the bits are copied into the double
    // unchanged.
    const quint64 bits = qFromLittleEndian<quint64>(bytes);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QVector<double> SignalPlotReader::readOverview(int channel, const OverviewStep &step)
{
    QVector<double> values;
    if (!m_file.isOpen() || channel < 0 || channel >= m_channels)
        return values;
    // The division drops an incomplete last step: 1000 frames at 3 per pixel give 333 values.
    const qint64 count = m_frames / qMax<qint64>(1, step.framesPerPixel);
    values.reserve(count);
    double previous = 0;
    for (qint64 q = 0; q < count; ++q) {
        bool ok = false;
        double v = sampleAt(q * step.framesPerPixel, channel, &ok);
        if (!ok)
            break;
        if (std::isnan(v))
            v = previous;
        values.append(v);
        previous = v;
    }
    return values;
}

// With 205 frames per pixel, cursors at 10 and 50 give first frame 2050 and 8200 frames; a plot
// 410 pixels wide then takes every 20th frame, 410 points.
PlotRange SignalPlotReader::plotRange(int a, int b, int overviewWidth, const OverviewStep &step, int plotWidth) const
{
    a = qMax(0, a);
    if (b <= 0)
        b = overviewWidth - 1;
    if (b < a)
        std::swap(a, b);
    PlotRange r;
    r.firstFrame = qint64(a) * step.framesPerPixel / qMax<qint64>(1, step.pixelsPerFrame);
    qint64 points = qint64(b - a) * step.framesPerPixel / qMax<qint64>(1, step.pixelsPerFrame);
    points = qMax<qint64>(points, 3);
    plotWidth = qMax(1, plotWidth);
    if (plotWidth < points)
        r.frameStep = qMax<qint64>(1, delphi::Round(double(points) / plotWidth));
    else
        r.pixelStep = int(qMax<qint64>(1, plotWidth / points));
    r.points = int(qMin<qint64>(points / r.frameStep, 10000000));
    return r;
}

QVector<double> SignalPlotReader::readPoints(const PlotRange &range)
{
    // Filled with zeros at full size, so callers can index every point and channel even when
    // reading stops early.
    QVector<double> values(qsizetype(range.points) * m_channels, 0.0);
    if (!m_file.isOpen())
        return values;
    std::vector<char> frame(size_t(m_channels) * size_t(m_sampleSize));
    for (int p = 0; p < range.points; ++p) {
        const qint64 at = m_headerSize + (range.firstFrame + qint64(p) * range.frameStep) * m_channels * m_sampleSize;
        if (!m_file.seek(at) || m_file.read(frame.data(), qint64(frame.size())) != qint64(frame.size()))
            break;
        for (int c = 0; c < m_channels; ++c) {
            const char *s = frame.data() + size_t(c) * size_t(m_sampleSize);
            double v;
            if (m_sampleSize == 4) {
                v = qFromLittleEndian<qint32>(s);
            } else {
                const quint64 bits = qFromLittleEndian<quint64>(s);
                std::memcpy(&v, &bits, sizeof v);
            }
            values[qsizetype(p) * m_channels + c] = v;
        }
    }
    return values;
}

} // namespace zorvo
