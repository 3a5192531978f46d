/*
 * Opens a recording through its SMT file and turns the interleaved samples into point arrays for
 * drawing. load() must come first: it converts when needed, checks the header and sets
 * channelCount, headerSize and dataOpen, on which the reading methods rely. readOverview() then
 * goes through the whole file for the time base and also gathers each channel's mean and standard
 * deviation. readWindow() seeks to one stretch and averages just the frames it shows. Both share
 * the open file m_data and seek for themselves, so neither depends on where the other stopped.
 */
#include "measurement/timeseries/sms_recording.h"

#include <QFileInfo>
#include <QtEndian>
#include <cmath>

#include "measurement/timeseries/sms_converter.h"
#include "platform/delphi_math.h"
#include "platform/dialog_service.h"
#include "platform/text_codec.h"

namespace zorvo {

namespace {

const QString kSmsSummaryRule = QStringLiteral("==================================");

} // namespace

QString SmsRecording::smtNameFor(const QString &file)
{
    const QFileInfo fi(file);
    // Just the last suffix is replaced: "a.b.sms" gives "a.b.smt" in the same folder.
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".smt");
}

bool SmsRecording::smtUsable(const QString &smt, const QString &sms)
{
    QFile f(smt);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(5);
    if (head.size() != 5 || !head.startsWith("SMT"))
        return false;
    const qint64 m = qFromLittleEndian<qint16>(head.constData() + 3);
    if (m < 1 || m > MaxSmtChannels)
        return false;
    // The header is 5 bytes plus 11 per channel, and a frame is 2 bytes per channel. With 2
    // channels the header takes 27 bytes, and what follows must be a multiple of 4; a remainder
    // means the last frame was cut off.
    const qint64 data = f.size() - (5 + 11 * m);
    if (data < 0 || data % (2 * m) != 0)
        return false;
    const QFileInfo smsInfo(sms);
    // Without an SMS file there is nothing to compare dates with or convert from, so a well-formed
    // SMT file is accepted.
    return !smsInfo.exists() || QFileInfo(smt).lastModified() >= smsInfo.lastModified();
}

void SmsRecording::load(const QString &file, QStringList &files, QStringList &markers)
{
    tree = RecordingTreeNode{QFileInfo(file).fileName(), {{QStringLiteral("Meet Kanalen"), {}}}};
    files << QString() << QStringLiteral("Configuration File (summary)") << kSmsSummaryRule;
    dataOpen = false;
    channelCount = 0;
    sampleFrequency = 1000;
    firstChannel = 1;

    smtPath = smtNameFor(file);
    bool convert = !QFileInfo(smtPath).exists();
    // The user is asked just when an SMT file exists, fails the check and the SMS file is there to
    // convert. Answering no leaves `convert` false, and the existing SMT file is opened as it is.
    if (!convert && !smtUsable(smtPath, file) && QFileInfo(file).isFile()) {
        convert = DialogService::messageDlg(
                      QStringLiteral("The SMT file of this recording is incomplete or older than the recording:\n")
                          + smtPath + QStringLiteral("\nConvert the SMS recording again?"),
                      DlgType::Confirmation, mbYesNo)
                  == mrYes;
    }
    reportProgress(QStringLiteral("Opening Data File"));
    if (convert) {
        SmsConverter converter;
        converter.progress = progress;
        const SmsConverter::Outcome outcome = converter.convert(file, smtPath);
        // Taken over before the outcome is looked at, so that a failed conversion still hands its
        // list of gaps and refused blocks to the window.
        importErrors = converter.errors;
        converted = outcome == SmsConverter::Converted;
        // Both early returns leave dataOpen false, which tells the caller that there are no
        // samples to read; the summary lines still get their header section.
        if (outcome == SmsConverter::Failed) {
            files << QStringLiteral("  ERROR: ") + converter.failure;
            files << QString() << QStringLiteral("DataFile Header") << kSmsSummaryRule;
            return;
        }
        if (outcome == SmsConverter::NoWaveform) {
            files << QString() << QStringLiteral("DataFile Header") << kSmsSummaryRule;
            return;
        }
    }
    files << QString() << QStringLiteral("DataFile Header") << kSmsSummaryRule;

    reportProgress(QStringLiteral("Opening Data File"));
    m_data.setFileName(smtPath);
    if (!m_data.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot open " + smtPath + ": " + m_data.errorString()).toStdString());
    const QByteArray head = m_data.read(5);
    const qint64 m = head.size() == 5 ? qFromLittleEndian<qint16>(head.constData() + 3) : 0;
    // This check is looser than smtUsable(): age and a cut-off last frame are not tested, because
    // the user may have chosen to keep such a file. smtFrameCount() leaves the incomplete frame
    // out.
    if (!head.startsWith("SMT") || m < 1 || m > MaxSmtChannels || m_data.size() < 5 + 11 * m) {
        files << QStringLiteral("  ERROR: not an SMT file: ") + smtPath;
        m_data.close();
        return;
    }
    channelCount = qint16(m);
    reportProgress(QStringLiteral("Reading Signal Information"));
    const QByteArray records = m_data.read(11 * m);
    for (int n = 1; n <= m; ++n) {
        // Channels count from 1 while the records in the file count from 0, hence the n - 1 in the
        // offset.
        VoqelChannel &ch = channels[size_t(n)];
        ch = VoqelChannel();
        ch.name = smsRecordName(records.mid((n - 1) * 11, 11));
        ch.adLabel = QStringLiteral("AD%1").arg(n);
        tree.children[0].children.push_back({ch.name.isEmpty() ? QStringLiteral("Chan %1").arg(n) : ch.name, {}});
    }
    headerSize = 5 + 11 * m;
    // Set once the header and the channel records have been taken in, because the reading methods
    // divide by channelCount and seek by headerSize as soon as it is true.
    dataOpen = true;

    reportProgress(QStringLiteral("Reading Marker File"));
    QFile marks(QFileInfo(smtPath).path() + QLatin1Char('/') + QFileInfo(smtPath).completeBaseName()
                + QStringLiteral(".smsM"));
    // The marker file is optional: when it cannot be opened `markers` stays as it was passed in.
    // At most 16 MiB of it is read.
    if (marks.open(QIODevice::ReadOnly))
        markers = splitLines(decodeText(marks.read(16 * 1024 * 1024)));
}

qint64 SmsRecording::smtFrameCount() const
{
    if (!dataOpen || channelCount <= 0)
        return 0;
    // The division drops an incomplete last frame: 1003 data bytes of 2 channels give 250 frames,
    // with 3 bytes left over.
    return std::max<qint64>(0, (m_data.size() - headerSize) / (2 * channelCount));
}

qint64 SmsRecording::readValues(std::vector<qint16> &values, qint64 count)
{
    // Near the end of the file fewer values come back than were asked for, and zero ends the
    // callers' loops. An odd last byte is dropped.
    const QByteArray b = m_data.read(count * 2);
    values.resize(size_t(b.size() / 2));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = qFromLittleEndian<qint16>(b.constData() + 2 * i);
    return qint64(values.size());
}

void SmsRecording::readOverview(int width)
{
    if (!dataOpen || width <= 0)
        return;
    width = std::min(width, int(MaxPoints));
    m_data.seek(headerSize);
    // The + 1 keeps the points within the width. 10000 frames on 1000 pixels give a factor of 11
    // and 909 complete points; the one frame left over counts in the statistics but makes no
    // point.
    const qint64 factor = smtFrameCount() / width + 1;
    // The same factor would give the same points, so a small resize does not read the whole file
    // again.
    if (factor == overviewFactor)
        return;
    overviewFactor = qint32(std::min<qint64>(factor, 2147483647));
    const int m = channelCount;
    std::array<double, MaxRows + 1> sum{}, squares{}, pointSum{};
    std::array<qint32, MaxRows + 1> pMin{}, pMax{};
    qint64 n = 0, inPoint = 0;
    int p = 0, channel = 0;
    std::vector<qint16> values;
    // A block of whole frames.
    const qint64 blockValues = (BlockValues / m) * m;
    reportProgress(QStringLiteral("Reading Signal Data"));
    for (int b = 1; readValues(values, blockValues) > 0; ++b) {
        reportProgress(QStringLiteral("Reading Signal Data"), QStringLiteral("Block %1").arg(b));
        for (const qint16 v : values) {
            const int c = firstChannel + channel;
            if (p < MaxPoints) {
                // The first frame of a point sets the minimum, maximum and sum. Starting from the
                // zeros in the arrays would pull the minimum of an all-positive signal down to 0.
                if (inPoint == 0) {
                    pMin[size_t(c)] = pMax[size_t(c)] = v;
                    pointSum[size_t(c)] = v;
                } else {
                    pMin[size_t(c)] = std::min<qint32>(pMin[size_t(c)], v);
                    pMax[size_t(c)] = std::max<qint32>(pMax[size_t(c)], v);
                    pointSum[size_t(c)] += v;
                }
                sum[size_t(c)] += v;
                squares[size_t(c)] += double(v) * v;
            }
            // What follows runs once per frame, after the last channel's value. `channel` lives
            // outside the block loop and so keeps its place from one block to the next.
            if (++channel < m)
                continue;
            channel = 0;
            if (p >= MaxPoints)
                continue;
            ++n;
            if (++inPoint >= factor) {
                for (int k = firstChannel; k < firstChannel + m; ++k) {
                    overviewMin[size_t(k)][size_t(p)] = pMin[size_t(k)];
                    overviewMax[size_t(k)][size_t(p)] = pMax[size_t(k)];
                    overviewMean[size_t(k)][size_t(p)] = clampedPoint(pointSum[size_t(k)] / double(factor));
                }
                ++p;
                inPoint = 0;
            }
        }
    }
    reportProgress(QStringLiteral("Calculating Standard Deviation"));
    for (int c = firstChannel; c < firstChannel + m; ++c) {
        if (n > 3) {
            const double mean = sum[size_t(c)] / double(n);
            // The variance is the mean of the squares minus the square of the mean. For 2, 4, 4
            // and 6 that is 72 / 4 - 16 = 2, a deviation of about 1.41. A flat channel, or a
            // rounding error below zero, gets 1.0, because the drawing code divides by the
            // deviation.
            const double variance = squares[size_t(c)] / double(n) - mean * mean;
            channelMean[size_t(c)] = mean;
            channelSD[size_t(c)] = variance > 0 ? std::sqrt(variance) : 1.0;
        } else {
            channelMean[size_t(c)] = 1.0;
            channelSD[size_t(c)] = 1.0;
        }
    }
}

void SmsRecording::readWindow(int width, int compression, double position)
{
    if (!dataOpen || width < 0 || compression < 1)
        return;
    width = std::min(width, int(MaxPoints));
    const int m = channelCount;
    const qint64 frames = smtFrameCount();
    // A position of 0.25 in 10000 frames starts at frame 2500. The clamp keeps a position outside
    // 0..1 from seeking before the data or past its end.
    const qint64 start = std::clamp<qint64>(delphi::Round(double(frames) * position), 0, frames);
    if (!m_data.seek(headerSize + 2 * m * start) || start >= frames)
        return;
    std::array<double, MaxRows + 1> pointSum{};
    int p = 0, channel = 0;
    qint64 inPoint = 0;
    std::vector<qint16> values;
    const qint64 blockValues = (BlockValues / m) * m;
    while (p < width && readValues(values, blockValues) > 0) {
        for (size_t i = 0; i < values.size() && p < width; ++i) {
            const int c = firstChannel + channel;
            // The first frame of a point replaces the sum of the previous point, so the sums need
            // no clearing in between. They therefore still hold the last point after the loop.
            pointSum[size_t(c)] = inPoint == 0 ? values[i] : pointSum[size_t(c)] + values[i];
            if (++channel < m)
                continue;
            channel = 0;
            if (++inPoint >= compression) {
                for (int k = firstChannel; k < firstChannel + m; ++k)
                    windowPoints[size_t(k)][size_t(p)] = clampedPoint(pointSum[size_t(k)] / double(compression));
                ++p;
                inPoint = 0;
            }
        }
    }
    // Fills the rest of the arrays up to and including index `width`. When the window was filled
    // completely, or the data ended exactly on a point, the value repeats the last point.
    for (int k = firstChannel; k < firstChannel + m; ++k) {
        const qint32 tail = clampedPoint(pointSum[size_t(k)] / double(compression));
        for (int i = p; i <= width; ++i)
            windowPoints[size_t(k)][size_t(i)] = tail;
    }
}

} // namespace zorvo
