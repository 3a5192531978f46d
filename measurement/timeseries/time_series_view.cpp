/*
 * Does the arithmetic of the viewer without touching widgets or files: it turns pixels into
 * points, frames and times, and sample values into pixel heights. Its few fields hold where the
 * window starts, how many frames make a point and where the cursor stands; the other functions are
 * static and depend on their arguments. A press stores timebaseX, and clickTimebase() later turns
 * that into the position. The overview factor, frames per time-base point, comes from the reader,
 * and zero or less means there is no overview yet.
 */
#include "measurement/timeseries/time_series_view.h"

#include <Qt>
#include <algorithm>
#include <climits>

#include "measurement/timeseries/voqel_recording.h"
#include "platform/delphi_math.h"
#include "platform/ini_file.h"

namespace zorvo {

namespace {

int clampedRoundToPixel(double v)
{
    // NaN is the one value that differs from itself; clamping would let it through and converting
    // it to int is undefined.
    if (!(v == v))
        return 0;
    // Half the int range leaves the caller room to add an offset or a length without overflowing.
    v = std::clamp(v, double(INT_MIN / 2), double(INT_MAX / 2));
    return int(delphi::Round(v));
}

int numberOr(const QString &s, int fallback)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

// The comparison is case-sensitive and without a dot, so `fileExt` is expected as "cfs" or "sms".
// Any other text selects the Voqel reader.
RecordingReaderKind TimeSeriesView::readerKindFor(const QString &fileExt)
{
    if (fileExt == QLatin1String("cfs"))
        return RecordingReaderKind::Cfs;
    if (fileExt == QLatin1String("sms"))
        return RecordingReaderKind::Sms;
    return RecordingReaderKind::Voqel;
}

void TimeSeriesView::increaseCompression(qint64 frames, int points)
{
    cursorX = -1;
    // Past the compression at which one window shows the whole recording
    // doubling only adds frames past the end (and would overflow at last).
    if (compression > INT_MAX / 2)
        return;
    // With 1000 points and 8000 frames, compression 4 may still double to 8, and 8 stays. The
    // product is taken in 64 bits. Without a known frame count just the overflow limit applies.
    if (frames > 0 && points > 0 && qint64(compression) * points >= frames)
        return;
    compression *= 2;
}

void TimeSeriesView::decreaseCompression()
{
    cursorX = -1;
    if (compression > 1)
        compression /= 2;
}

int TimeSeriesView::pointsFor(int width)
{
    return std::clamp(width, 0, MaxPoints);
}

int TimeSeriesView::pointAt(int x, int width)
{
    if (width <= MaxPoints)
        return std::max(0, x);
    // On a graph 2400 pixels wide pixel 2399 shows point 1199, so each point covers two pixels.
    // The product is taken in 64 bits to avoid overflow.
    return int(qint64(std::max(0, x)) * MaxPoints / width);
}

int TimeSeriesView::pageStep(int timebaseWidth, int compression, int overviewFactor, bool ctrl)
{
    // A page is the window's own length in time-base pixels: 800 pixels at compression 10 and
    // factor 20 give 400, or 200 with Ctrl. The minimum of 2 keeps the halved step at 1 or more,
    // so that a key press moves the window.
    int step = overviewFactor > 0 ? clampedRoundToPixel(double(timebaseWidth) * compression / overviewFactor) : 2;
    step = std::max(step, 2);
    return ctrl ? step / 2 : step;
}

int TimeSeriesView::keyTarget(int key, bool ctrl, int timebaseWidth, int overviewFactor) const
{
    const int step = pageStep(timebaseWidth, compression, overviewFactor, ctrl);
    switch (key) {
    case Qt::Key_PageUp:
        return std::max(0, timebaseX - step);
    case Qt::Key_PageDown:
        return std::min(timebaseWidth, int(std::min<qint64>(qint64(timebaseX) + step, INT_MAX)));
    case Qt::Key_Home:
        return 0;
    default:
        return -1;
    }
}

void TimeSeriesView::clickTimebase(int timebaseWidth)
{
    cursorX = -1;
    if (timebaseWidth > 0)
        position = std::clamp(double(timebaseX) / timebaseWidth, 0.0, 1.0);
}

std::vector<TimeSeriesView::Band> TimeSeriesView::bands(const std::vector<bool> &switchedOn, int height, double gain)
{
    int units = 0;
    for (bool on : switchedOn)
        units += on ? 4 : 1;
    std::vector<Band> result;
    if (units == 0)
        return result;
    // For one channel on and one off in 100 pixels there are 5 units and h is 10. The first band
    // has its centre at 40 and spans 0 to 80, the second has its centre at 90 and spans 80 to 100.
    const double h = double(height) / (2.0 * units);
    double top = 0;
    for (bool on : switchedOn) {
        const int u = on ? 4 : 1;
        Band b;
        b.centre = top + u * h;
        b.halfUnit = h;
        b.scale = gain * u;
        result.push_back(b);
        top = b.centre + u * h;
    }
    return result;
}

int TimeSeriesView::traceY(const Band &band, qint32 value, double mean, double sd)
{
    if (!(sd > 0))
        sd = 1.0;
    // The minus sign is there because y grows downwards. In a switched-on band with h = 10 and
    // gain 1, a value 6 deviations above the mean lies 10 * 4 = 40 pixels above the centre, on the
    // band's top edge.
    return clampedRoundToPixel(band.centre - band.halfUnit * band.scale * (double(value) - mean) / (6.0 * sd));
}

int TimeSeriesView::timebaseY(int height, qint32 value, double mean, double sd)
{
    if (!(sd > 0))
        sd = 1.0;
    const int g = height / 2;
    return clampedRoundToPixel(g - (double(value) - mean) * g / (6.0 * sd));
}

int TimeSeriesView::barX(int width, double position)
{
    return clampedRoundToPixel(width * position);
}

int TimeSeriesView::barLength(int width, int compression, int overviewFactor)
{
    if (overviewFactor <= 0)
        return 0;
    return clampedRoundToPixel(double(width) * compression / overviewFactor);
}

std::vector<TimeSeriesView::MarkerLine> TimeSeriesView::markerLines(const QStringList &lines, int overviewFactor)
{
    std::vector<MarkerLine> result;
    if (overviewFactor <= 0)
        return result;
    int previous = -1;
    // The first two lines are skipped. The others hold tab-separated fields, the type and then the
    // sample number; a line without a valid sample number is passed over, while an unreadable type
    // just counts as not 0.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        const int type = numberOr(fields.value(0), -1);
        const int sample = fields.size() > 1 ? numberOr(fields[1], -1) : -1;
        if (sample < 0)
            continue;
        int x = sample / overviewFactor;
        // Markers that fall on one pixel are pushed apart to stay visible: with factor 10, samples
        // 50, 52 and 58 get x 5, 6 and 7.
        if (x <= previous)
            x = previous + 1;
        previous = x;
        result.push_back({x, type == 0});
    }
    return result;
}

QString TimeSeriesView::timebaseTimeText(int overviewFactor, int x, double sampleFrequency)
{
    const double t = sampleFrequency != 0 ? double(overviewFactor) * x / sampleFrequency : 0.0;
    return QStringLiteral("time(s)=") + IniFile::formatFloat(t);
}

QString TimeSeriesView::cursorTimeText(int overviewFactor, double sampleFrequency) const
{
    // The press in the time base counts in overview points and the cursor in window points. With
    // factor 20, press 100, compression 4 and cursor 50 this is 2000 + 200 frames, or 2.2 s at
    // 1000 Hz.
    const double frames = double(overviewFactor) * timebaseX + double(compression) * cursorX;
    const double t = sampleFrequency != 0 ? frames / sampleFrequency : 0.0;
    return QStringLiteral("time(s)=") + IniFile::formatFloat(t);
}

QString TimeSeriesView::frequencyText(double sampleFrequency)
{
    return QStringLiteral("Fsamp=") + QString::number(delphi::Round(sampleFrequency));
}

std::vector<ChannelTreeNode> voqelChannelNodes(const VoqelRecording &recording)
{
    std::vector<ChannelTreeNode> nodes;
    for (int c = recording.firstChannel; c <= recording.lastShownChannel(); ++c) {
        // Numbers outside the channel array are skipped rather than used as an index.
        if (c < 1 || c > VoqelRecording::MaxChannels)
            continue;
        const VoqelChannel &ch = recording.channels[size_t(c)];
        ChannelTreeNode n;
        n.text = ch.name + QStringLiteral(" [") + ch.units + QStringLiteral("]");
        n.details << ch.lowerCal + QLatin1Char(' ') + ch.units + QStringLiteral(" = ") + ch.lowerAdv + QStringLiteral(" V")
                  << ch.upperCal + QLatin1Char(' ') + ch.units + QStringLiteral(" = ") + ch.upperAdv + QStringLiteral(" V")
                  << (ch.ac == QLatin1String("0") ? QStringLiteral("DC") : QStringLiteral("AC ") + ch.ac + QStringLiteral(" Hz"));
        nodes.push_back(n);
    }
    return nodes;
}

} // namespace zorvo
