/*
 * Presents a CFS file as a text summary, a tree and reduced display points. Loading opens the
 * file, selects its first data section and fixes the channel and point counts that later reads
 * depend on. The overview and window reads then pull samples block by block through one method,
 * multiply them by a per-channel scale and reduce each run of samples to one stored point, with
 * NoData where samples run out. All of this shares the file reader's error flag, which is cleared
 * around the reads so that an old failure is not taken for a new one.
 */
#include "measurement/timeseries/cfs_recording.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "platform/delphi_math.h"
#include "platform/dialog_service.h"

namespace zorvo {

namespace {

const QString kCfsSummaryRule = QStringLiteral("==================================");

// The widths are minimums: shorter numbers are padded on the left and longer ones are not cut.
// One-byte integers use `intWidth`, wider ones `wideWidth`, while reals have a fixed form, so
// 3.14159 becomes "3.14" behind four spaces.
QString valueText(const CfsFile::Value &v, int intWidth, int wideWidth)
{
    switch (v.type) {
    case CfsFile::Int1: case CfsFile::Word1:
        return QStringLiteral("%1").arg(qint64(v.number), intWidth);
    case CfsFile::Int2: case CfsFile::Word2: case CfsFile::Int4:
        return QStringLiteral("%1").arg(qint64(v.number), wideWidth);
    case CfsFile::Real4: case CfsFile::Real8:
        return QStringLiteral("%1").arg(v.number, 8, 'f', 2);
    }
    return v.text;
}

} // namespace

void CfsRecording::load(const QString &file, QStringList &files, QStringList &)
{
    files << QStringLiteral("Spike CFS File (summary)") << kCfsSummaryRule;
    tree = RecordingTreeNode{QFileInfo(file).fileName(), {}};
    dataOpen = false;
    // The scales depend on the samples, so a new file needs them worked out again; pointScale()
    // does that on its first use.
    m_pointScalesKnown = false;
    if (!m_file.open(file)) {
        files << QStringLiteral("  ERROR: ") + m_file.openError();
        channelCount = 0;
        return;
    }
    dataOpen = true;
    const CfsFile::GeneralInfo general = m_file.generalInfo();
    const CfsFile::FileInfo info = m_file.fileInfo();
    // Has to be set before listChannels() and readChannelData() run, as both take their channel
    // limit from it rather than from channelCount.
    fileChannelCount = info.channels;
    channelCount = qint16(info.channels);
    firstChannel = 1;
    files << QStringLiteral("  Created on: ") + general.date.left(8) + QStringLiteral(" at ") + general.time.left(8)
          << QStringLiteral("  %1 channels").arg(info.channels)
          << QStringLiteral("  %1 file variables").arg(info.fileVariables)
          << QStringLiteral("  %1 data section variables").arg(info.sectionVariables)
          << QStringLiteral("  %1 dataSections").arg(info.sections);
    // Sections count from 1, so 0 marks a file without any, and readChannelData() then delivers
    // nothing.
    dataSection = info.sections > 0 ? 1 : 0;

    // The section passed along has no effect for file variables. The first variable that cannot be
    // read ends the list.
    for (int v = 0; v < info.fileVariables; ++v)
        if (!listVariable(v, CfsFile::FileVariable, files, dataSection))
            break;

    RecordingTreeNode channelsNode{QStringLiteral("Channels"), {}};
    files << QString();
    // Fills channels[], from which the tree nodes below take their names and units, so it must run
    // first.
    listChannels(files);
    for (int n = 1; n <= std::min<int>(info.channels, MaxChannels); ++n)
        channelsNode.children.push_back(
            {channels[size_t(n)].name + QStringLiteral(" [") + channels[size_t(n)].units + QStringLiteral("]"), {}});
    tree.children.push_back(channelsNode);
    tree.children.push_back({QStringLiteral("Data Sections"), {}});

    files << QString() << QStringLiteral("  DataSection: %1").arg(dataSection);
    quint16 flags = 0;
    m_file.takeError();
    if (m_file.sectionFlags(dataSection, flags) && flags != 0)
        files << QStringLiteral("  These flags are set: ") + cfsFlagsText(flags);
    else
        files << QStringLiteral("  No flags are set");

    // Stopping at the first failure keeps the user from getting one message box per channel.
    for (int c = 0; c < info.channels; ++c)
        if (!listSectionChannel(c, dataSection, files))
            break;

    // From here on channelCount is ShownChannels whatever the file holds; the file's own count
    // stays in fileChannelCount. The point count is measured on the first channel and bounds the
    // overview and scale reads of the others too.
    channelCount = ShownChannels;
    pointCount = dataSection > 0 ? m_file.availableElements(0, dataSection) : 0;
    m_file.takeError();
}

// Lists every channel of the file but stores only those up to MaxChannels in channels[]. It needs
// dataSection set, since the sample interval is read from that section.
void CfsRecording::listChannels(QStringList &lines)
{
    const int count = fileChannelCount;
    lines << QStringLiteral("  channels = %1 .. %2").arg(firstChannel).arg(firstChannel + count - 1);

    // The sample interval of channel 1 in data section 1, when its x units
    // are seconds or milliseconds.
    sampleFrequency = 100;
    CfsFile::ChannelDesc first;
    CfsFile::SectionChannel sc;
    bool known = false;
    if (count > 0 && dataSection > 0 && m_file.fileChannel(0, first) && m_file.sectionChannel(0, dataSection, sc)) {
        const QString units = first.unitsX.trimmed();
        const double perSecond = units == QLatin1String("s") ? 1.0 : units == QLatin1String("ms") ? 1000.0 : 0.0;
        if (perSecond > 0 && std::isfinite(sc.scaleX) && sc.scaleX > 0) {
            // The x scale is the time between two samples in the channel's x unit: 0.5 with "ms"
            // gives 1000 / 0.5 = 2000 Hz, as does 0.0005 with "s". Zero, negative or non-finite
            // scales and rates above 1e9 leave the default in place.
            const double f = perSecond / sc.scaleX;
            if (std::isfinite(f) && f > 0 && f <= 1e9) {
                sampleFrequency = f;
                known = true;
            }
        }
    }
    // A failed probe is already covered by the default rate, so its error must not reach the next
    // caller that queries the flag.
    m_file.takeError();
    lines << QStringLiteral("  sample frequency = ") + QString::number(sampleFrequency, 'g', 10);
    if (!known)
        lines << QStringLiteral("  no sample interval in s or ms in data section 1: 100 Hz assumed");

    for (int n = 1; n <= count; ++n) {
        CfsFile::ChannelDesc d;
        if (!m_file.fileChannel(n - 1, d)) {
            lines << QStringLiteral("ERROR reading configuration file");
            m_file.takeError();
            return;
        }
        const QString name = QStringLiteral("(S%1)  ").arg(n) + d.name.left(20);
        const QString units = d.unitsY.trimmed().left(10);
        if (n <= MaxChannels) {
            VoqelChannel &ch = channels[size_t(n)];
            ch = VoqelChannel();
            ch.name = name;
            ch.adLabel = QStringLiteral("AD%1").arg(n);
            ch.units = units;
        }
        lines << QStringLiteral("  S%1 = ").arg(n) + name + QStringLiteral(" [") + units + QStringLiteral("]")
              << QStringLiteral("    Xunits=[") + d.unitsX.trimmed() + QStringLiteral("]") + QStringLiteral("    vartype=")
                     + CfsFile::typeName(d.type) + QStringLiteral("    datakind=")
                     + (d.kind == 0 ? QStringLiteral("equally_spaced") : QStringLiteral("matrix"))
                     + QStringLiteral("    spacing=%1    other=%2").arg(d.spacing).arg(d.other);
    }
}

// Clears the flag first, makes both reads and then asks once, so a failure of either one returns
// false before a line is added. The value of a text variable is not listed.
bool CfsRecording::listVariable(int number, CfsFile::VarKind kind, QStringList &lines, int section)
{
    m_file.takeError();
    CfsFile::VarDesc d;
    CfsFile::Value v;
    m_file.varDesc(number, kind, d);
    m_file.varValue(number, kind, section, v);
    if (m_file.takeError())
        return false;
    lines << QStringLiteral(" ");
    if (kind == CfsFile::SectionVariable)
        lines << QStringLiteral("  Data Section: %1").arg(section);
    else
        lines << QStringLiteral("  File variable: %1").arg(number);
    const QString description = d.description.left(21);
    if (!description.isEmpty())
        lines << QStringLiteral("  Description: ") + description;
    if (d.type != CfsFile::Text)
        lines << QStringLiteral("  Value: ") + valueText(v, 4, 8);
    lines << QStringLiteral("  vartype: ") + CfsFile::typeName(d.type);
    return true;
}

// Lists up to the first 30 elements. The channel's heading is added before the error check, so it
// stays in the summary even when the data cannot be read.
bool CfsRecording::listSectionChannel(int channel, int section, QStringList &lines)
{
    m_file.takeError();
    CfsFile::ChannelDesc d;
    m_file.fileChannel(channel, d);
    lines << QStringLiteral("  Channel: %1 ").arg(channel) + d.name.left(21);
    std::vector<double> values;
    m_file.channelData(channel, section, 0, 30, values);
    if (m_file.takeError()) {
        DialogService::showMessage(QStringLiteral("Error encountered in DisplayChan"));
        return false;
    }
    QString line;
    for (double x : values) {
        CfsFile::Value v;
        v.type = d.type;
        v.number = x;
        // Text elements arrive as character codes and are joined without padding. Four-byte
        // integers get 12 places because -2147483648 alone takes 11, which leaves a space between
        // neighbours.
        if (d.type == CfsFile::Text)
            line += QChar(int(x));
        else
            line += valueText(v, 8, d.type == CfsFile::Int4 ? 12 : 8);
    }
    lines << line;
    return true;
}

// Translates channel numbers from 1 into the reader's numbers from 0. The error flag is cleared
// here, so callers learn of missing data only from a count smaller than they asked for.
qint64 CfsRecording::readChannelData(int channel, qint64 first, qint64 count, std::vector<double> &values)
{
    values.clear();
    if (!dataOpen || channel < 1 || channel > fileChannelCount || dataSection < 1)
        return 0;
    const qint64 n = m_file.channelData(channel - 1, dataSection, first, count, values);
    m_file.takeError();
    return n;
}

// The first call works out the scales of all shown channels by reading their samples, and later
// calls return the stored result until another file is loaded. Integer channels keep 1.0; reals
// are scaled so that small fractions survive as large numbers.
double CfsRecording::pointScale(int channel)
{
    if (channel < 1 || channel > ShownChannels)
        return 1.0;
    if (!m_pointScalesKnown) {
        m_pointScalesKnown = true;
        std::vector<double> values;
        for (int c = 1; c <= ShownChannels; ++c) {
            m_pointScale[size_t(c)] = 1.0;
            CfsFile::ChannelDesc d;
            if (c > fileChannelCount || !m_file.fileChannel(c - 1, d)
                || (d.type != CfsFile::Real4 && d.type != CfsFile::Real8))
                continue;
            double largest = 0;
            for (qint64 from = 0; from < pointCount; from += BlockValues) {
                const qint64 got = readChannelData(c, from, std::min<qint64>(BlockValues, pointCount - from), values);
                for (qint64 i = 0; i < got; ++i)
                    if (std::isfinite(values[size_t(i)]))
                        largest = std::max(largest, std::abs(values[size_t(i)]));
                // A short block is taken as the end of the data. BlockValues must therefore not
                // exceed the reader's limit of 1 << 20 elements per call, or a capped block would
                // end the loop early.
                if (got < BlockValues)
                    break;
            }
            if (largest > 0) {
                // Picks the largest power of two that keeps the biggest magnitude within 2^30. For
                // 5.0, log2(2^30 / 5) is about 27.7, so the scale is 2^27 and the peak becomes
                // 671088640. A power of two changes the exponent alone and so adds no rounding of
                // its own.
                const int exponent = std::clamp(int(std::floor(std::log2(double(1 << 30) / largest))), -1000, 1000);
                m_pointScale[size_t(c)] = std::ldexp(1.0, exponent);
            }
        }
    }
    return m_pointScale[size_t(channel)];
}

void CfsRecording::readOverview(int width)
{
    if (!dataOpen || width <= 0)
        return;
    width = std::min(width, int(MaxPoints));
    // The + 1 keeps the factor above zero and lets the points cover the whole recording: 100000
    // samples at width 800 give 126 samples per point, hence 793 full points. The last 82 samples
    // make no point but still count in the mean and deviation.
    const qint64 factor = pointCount / width + 1;
    if (factor == overviewFactor)
        return;
    overviewFactor = qint32(std::min<qint64>(factor, 2147483647));
    std::vector<double> values;
    for (int c = firstChannel; c <= ShownChannels; ++c) {
        const double scale = pointScale(c);
        int p = 0;
        double sum = 0, squares = 0, pointSum = 0, pMin = 0, pMax = 0;
        qint64 n = 0, inPoint = 0;
        for (qint64 from = 0; from < pointCount && p < width; from += BlockValues) {
            const qint64 got = readChannelData(c, from, std::min<qint64>(BlockValues, pointCount - from), values);
            for (qint64 i = 0; i < got && p < width; ++i) {
                const double v = values[size_t(i)] * scale;
                // The first sample of a point starts all three values; starting from 0 would pull
                // the minimum or maximum towards zero.
                if (inPoint == 0) {
                    pMin = pMax = pointSum = v;
                } else {
                    pMin = std::min(pMin, v);
                    pMax = std::max(pMax, v);
                    pointSum += v;
                }
                sum += v;
                squares += v * v;
                ++n;
                if (++inPoint >= factor) {
                    overviewMin[size_t(c)][size_t(p)] = clampedPoint(pMin);
                    overviewMax[size_t(c)][size_t(p)] = clampedPoint(pMax);
                    overviewMean[size_t(c)][size_t(p)] = clampedPoint(pointSum / double(factor));
                    ++p;
                    inPoint = 0;
                }
            }
            if (got < BlockValues)
                break;
        }
        // Columns behind the last full point are overwritten, so nothing from an earlier overview
        // stays there. Channels the file lacks get NoData throughout.
        for (int i = p; i < width; ++i)
            overviewMin[size_t(c)][size_t(i)] = overviewMax[size_t(c)][size_t(i)] = overviewMean[size_t(c)][size_t(i)] =
                NoData;
        if (n > 3) {
            const double mean = sum / double(n);
            // Mean of the squares minus square of the mean, in scaled units: 2, 4, 4, 6 give 18 -
            // 16 = 2. Rounding can push a constant signal slightly below zero, so anything not
            // positive yields a deviation of 1.0 instead of a square root.
            const double variance = squares / double(n) - mean * mean;
            channelMean[size_t(c)] = mean;
            channelSD[size_t(c)] = variance > 0 ? std::sqrt(variance) : 1.0;
        } else {
            channelMean[size_t(c)] = 1.0;
            channelSD[size_t(c)] = 1.0;
        }
    }
}

// Averages `compression` samples into each point, starting at `position`, a fraction of the
// recording from 0 to 1. Width 800 with compression 10 thus uses 8000 samples per channel.
void CfsRecording::readWindow(int width, int compression, double position)
{
    if (!dataOpen || width < 0 || compression < 1)
        return;
    width = std::min(width, int(MaxPoints));
    // Clamping keeps a fraction outside 0 to 1 within the recording: with 100000 points, 0.25
    // starts at sample 25000 and 1.5 at 100000.
    const qint64 start = std::clamp<qint64>(delphi::Round(double(pointCount) * position), 0, pointCount);
    std::vector<double> values;
    for (int c = firstChannel; c <= ShownChannels; ++c) {
        const double scale = pointScale(c);
        int p = 0;
        double pointSum = 0;
        qint64 inPoint = 0;
        // Not bounded by pointCount as the overview is; the loop ends when the row is full or a
        // block comes back short.
        for (qint64 from = start; p < width; from += BlockValues) {
            const qint64 got = readChannelData(c, from, BlockValues, values);
            for (qint64 i = 0; i < got && p < width; ++i) {
                const double v = values[size_t(i)] * scale;
                pointSum = inPoint == 0 ? v : pointSum + v;
                if (++inPoint >= compression) {
                    windowPoints[size_t(c)][size_t(p)] = clampedPoint(pointSum / double(compression));
                    ++p;
                    inPoint = 0;
                }
            }
            if (got < BlockValues)
                break;
        }
        // Runs up to and including index `width`, so a NoData entry follows the last point even in
        // a full row. The rows therefore need room for MaxPoints + 1 entries.
        for (int i = p; i <= width; ++i)
            windowPoints[size_t(c)][size_t(i)] = NoData;
    }
}

} // namespace zorvo
