/*
 * Reads a recording kept as sibling files that differ in the first letter of their suffix, and
 * reduces its interleaved samples to points for drawing. load() takes the configuration first,
 * then the binary data header, then the markers, because the header step relies on firstChannel
 * and the marker step divides by sampleFrequency. Later readOverview() scans the whole data and
 * readWindow() a stretch of it; both pass blocks from readValues() through consume(), which walks
 * the channels frame by frame. The reductions, reductionCounters and lastValues are shared state
 * and must agree with the file position before consume() runs.
 */
#include "measurement/timeseries/voqel_recording.h"

#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <stdexcept>

#include "platform/delphi_math.h"
#include "platform/ini_file.h"
#include "platform/text_codec.h"
#include "shell/data/app_paths.h"
#include "shell/data/signal_file_header.h"

namespace zorvo {

namespace {

// A length byte of 8 followed by the eight characters, so the comparison covers 9 bytes.
const char kMagic[] = "\x08JEB-poly";

qint32 clampedRoundToSample(double v)
{
    // The limits are applied before rounding, so the conversion to qint32 cannot overflow. They
    // are symmetric: the smallest result is -2147483647.
    if (v > 2147483647.0)
        v = 2147483647.0;
    if (v < -2147483647.0)
        v = -2147483647.0;
    return qint32(delphi::Round(v));
}

QString cut(const QString &s, int capacity)
{
    return s.left(capacity);
}

QString general(double v)
{
    return IniFile::formatFloat(v);
}

// Text lines of a small side file, or none when it is missing.
bool readSideFile(const QString &file, QStringList &lines)
{
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    // At most 16 MB are read; the rest of a larger file is left out of the listing.
    lines = splitLines(decodeText(f.read(16 * 1024 * 1024)));
    return true;
}

} // namespace

VoqelRecording::VoqelRecording() = default;

QString VoqelRecording::siblingName(const QString &file, QChar letter)
{
    const QString ext = dottedSuffix(file);  // with its dot
    // mid(2) drops the dot and the first letter of the suffix: ".cfg" with letter 'd' becomes
    // ".dfg".
    return replaceSuffix(file, QStringLiteral(".") + letter + ext.mid(2));
}

void VoqelRecording::readConfiguration(const QString &file, QStringList &lines)
{
    IniFile ini(file);
    const QString ad = QStringLiteral("AD-converter");
    int first = ini.readInteger(ad, QStringLiteral("AD-channel first"), 1);
    if (first < 1)
        first = 1;
    // Channel numbers name one of the 64 channels; anything else is cut.
    first = qMin(first, int(MaxChannels));
    const int last = ini.readInteger(ad, QStringLiteral("AD-channel last"), 0);
    // Both ends are included: first 3 and last 6 give 4 channels. A missing "last" reads as 0,
    // gives a count below 1 and is raised to one channel.
    int count = qint16(last - first + 1);
    if (count < 1)
        count = 1;
    // Keeps first + count - 1 within MaxChannels, since these numbers index the channel arrays
    // directly.
    count = qMin(count, MaxChannels - first + 1);
    firstChannel = first;
    channelCount = qint16(count);
    lines << QStringLiteral("  channels = %1 .. %2").arg(first).arg(first + count - 1);

    // The preferred frequency only decides whether the other key is looked at; its own value is
    // not used. Without it the frequency stays 100. The data file's header replaces this value
    // later.
    const QString preferred = ini.readString(ad, QStringLiteral("Prefered Sample Frequency (Hz)"), QString());
    double frequency = 100;
    if (!preferred.isEmpty()) {
        const QString text = ini.readString(ad, QStringLiteral("Sample Frequency (Hz)"), QString());
        // Unreadable text ends the method here, before sampleFrequency is set and before the
        // channel sections are read.
        if (!text.isEmpty() && !IniFile::parseFloat(text, frequency)) {
            lines << QStringLiteral("ERROR reading configuration file");
            return;
        }
    }
    sampleFrequency = frequency;
    lines << QStringLiteral("  sample frequency = ") + general(frequency);

    // Sections are read for all channel numbers, not just the configured range, because the data
    // header may still move firstChannel to another channel.
    for (int n = 1; n <= MaxChannels; ++n) {
        const QString sec = QStringLiteral("Signal-") + QString::number(n);
        VoqelChannel &ch = channels[size_t(n)];
        auto text = [&](const char *key, const QString &def, int capacity) {
            return cut(ini.readString(sec, QLatin1String(key), def), capacity);
        };
        auto number = [&](const char *key, int def) -> qint32 {
            return ini.readInteger(sec, QLatin1String(key), def);
        };
        try {
            ch.name = text("name", QString(), 20);
            // An empty name becomes the letter S and the number, such as S7, so a channel can be
            // told apart in the listings.
            if (ch.name.isEmpty())
                ch.name = QStringLiteral("S") + QString::number(n);
            ch.adLabel = QStringLiteral("AD") + QString::number(n);
            ch.units = text("measurement units", QStringLiteral("Volt"), 10);
            ch.lowerAdv = text("lower ADV-value", QString(), 10);
            if (ch.lowerAdv.isEmpty())
                ch.lowerAdv = QStringLiteral("-5");
            ch.upperAdv = text("upper ADV-value", QString(), 10);
            if (ch.upperAdv.isEmpty())
                ch.upperAdv = QStringLiteral("5");
            ch.lowerCal = text("lower cal-value", QStringLiteral("-5"), 10);
            ch.upperCal = text("upper cal-value", QStringLiteral("5"), 10);
            ch.ac = text("AC", QStringLiteral("0"), 10);
            ch.alarmMode = number("alarm-mode", 0);
            ch.lowerAlarm = number("lower alarm-value", 0);
            ch.upperAlarm = number("upper alarm-value", 4095);
            ch.v = number("v", 0);
            ch.g = number("g", 0);
            ch.a = number("a", 0);
            ch.s = ini.readString(sec, QStringLiteral("s"), QString());
            ch.r = number("r", 0);
        } catch (const std::exception &) {
            lines << QStringLiteral("ERROR reading configuration file");
            return;
        }
        // The summary lists the range as configured; the data header, read afterwards, can change
        // both its start and its length.
        if (n >= firstChannel && n <= lastShownChannel()) {
            lines << QStringLiteral("  S%1 = ").arg(n) + ch.name + " [" + ch.units + "]";
            lines << QStringLiteral("    ")
                         + (ch.ac == QLatin1String("0") ? QStringLiteral("  DC,")
                                                        : QStringLiteral("  AC ") + ch.ac + QStringLiteral(" Hz,"))
                         + "    Cal Low: " + ch.lowerCal + " " + ch.units + "=" + ch.lowerAdv + " V"
                         + "    Cal High: " + ch.upperCal + " " + ch.units + "=" + ch.upperAdv + " V";
        }
    }
}

// Reads the fixed header fields in file order and leaves the file open at the first sample. A
// wrong magic, an unsupported version, no recorded channel or an excessive reduction closes the
// file and returns false; a file that cannot be opened or ends too early throws instead.
// firstChannel must already hold the configured value.
bool VoqelRecording::readPolygraphHeader(const QString &file, QStringList &lines)
{
    m_data.close();
    dataOpen = false;
    m_data.setFileName(file);
    if (!m_data.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot open file " + file + ": " + m_data.errorString()).toStdString());
    dataOpen = true;
    auto fail = [&]() {
        m_data.close();
        dataOpen = false;
        return false;
    };
    // Each call advances the file position, so the order of the calls is the layout of the header.
    // A short read throws, so the conversions below get all the bytes they decode.
    auto need = [&](qint64 n) -> QByteArray {
        const QByteArray b = m_data.read(n);
        if (b.size() != n)
            throw std::runtime_error(("Read beyond end of file: " + file).toStdString());
        return b;
    };
    const QByteArray magic = need(9);
    if (magic != QByteArray(kMagic, 9))
        return fail();
    version = qFromLittleEndian<qint16>(need(2).constData());
    // Version 7 stores samples in 4 bytes, versions 4 to 6 in 2. Each byte offset computed later
    // depends on this flag.
    int32Samples = version >= 7;
    lines << QStringLiteral("  file version = %1").arg(version);
    if (version < 4 || version > 7) {
        lines << QStringLiteral("ERROR: Datafile Version %1 not supported").arg(version);
        return fail();
    }
    sampleArraySize = qFromLittleEndian<qint16>(need(2).constData());
    lines << QStringLiteral("  sample array size = %1").arg(sampleArraySize);
    const qint16 channelsInFile = qFromLittleEndian<qint16>(need(2).constData());
    lines << QStringLiteral("  number of channels = %1").arg(channelsInFile);
    sampleFrequency = qFromLittleEndian<double>(need(8).constData());
    lines << QStringLiteral("  sample frequency = ") + general(sampleFrequency);
    // The shown channels must stay within the 64 channel numbers.
    channelCount = qint16(qBound(1, int(channelsInFile), MaxChannels - firstChannel + 1));

    // A reduction of r means the channel stores a sample in one frame out of r, and 0 means it
    // stores none. Version 7 has no table in its header, so its channels keep 1, a sample in each
    // frame.
    reductions.fill(1);
    const int stored = (version == 4 || version == 5) ? 26 : version == 6 ? 64 : 0;
    if (stored) {
        const QByteArray r = need(2 * stored);
        for (int c = 1; c <= stored; ++c)
            reductions[size_t(c)] = qFromLittleEndian<qint16>(r.constData() + 2 * (c - 1));
    }
    // In version 4 the configured start and the channel count of the file decide which channels
    // exist; those outside are marked as storing nothing.
    if (version == 4) {
        for (int c = 1; c < firstChannel; ++c)
            reductions[size_t(c)] = 0;
        for (int c = firstChannel + channelCount; c <= MaxChannels; ++c)
            reductions[size_t(c)] = 0;
    } else if (version == 5 || version == 6) {
        // Versions 5 and 6 take the start from the table itself: the first channel with a positive
        // reduction. Version 5 stores 26 entries, but only the first 20 are searched.
        const int range = version == 5 ? 20 : 64;
        firstChannel = 0;
        for (int c = 1; c <= range && !firstChannel; ++c)
            if (reductions[size_t(c)] > 0)
                firstChannel = c;
        if (!firstChannel) {
            lines << QStringLiteral("ERROR: no channel recorded");
            // Put back to a valid channel number, because firstChannel is used as an array index
            // elsewhere.
            firstChannel = 1;
            return fail();
        }
        // firstChannel may have moved up since the count was bounded, so the count is bounded
        // again: 10 channels from channel 60 become 5.
        channelCount = qint16(qMin(int(channelCount), MaxChannels - firstChannel + 1));
    }
    // Every frame visits every shown channel, so a reduction of thousands
    // would make a small file stand for billions of frames.
    for (int c = firstChannel; c <= lastShownChannel(); ++c) {
        if (reductions[size_t(c)] > MaxReduction) {
            lines << QStringLiteral("ERROR: sample reduction %1 of channel %2 not supported")
                         .arg(reductions[size_t(c)])
                         .arg(c);
            return fail();
        }
    }
    // When several channels share one reduction above 1, the frames between samples carry nothing
    // new. The reduction is moved into the frequency: 400 Hz with 4 on each channel becomes 100 Hz
    // with 1 on each. A single channel keeps its reduction, and so do channels whose reductions
    // differ.
    if (channelCount > 1) {
        const qint16 r0 = reductions[size_t(firstChannel)];
        bool above1 = false, same = true;
        for (int c = firstChannel; c <= lastShownChannel(); ++c) {
            if (c > firstChannel && reductions[size_t(c)] > 1)
                above1 = true;
            if (reductions[size_t(c)] != r0)
                same = false;
        }
        if (above1 && same && r0 > 0) {
            sampleFrequency /= r0;
            for (qint16 &r : reductions)
                if (r > 0)
                    r = 1;
        }
    }
    lines << QStringLiteral("  Sample Reduction (Actual) = ");
    for (int k = 0; k <= channelCount / 8; ++k) {
        QString line = QStringLiteral("    ");
        for (int c = 8 * k + 1; c <= 8 * k + 8 && c <= MaxChannels; ++c)
            line += QLatin1Char('/') + QString::number(reductions[size_t(c)]);
        lines << line;
    }
    // consume() decrements before it tests, so a counter of 1 makes the channel take a sample in
    // the very first frame.
    for (int c = 1; c <= MaxChannels; ++c)
        reductionCounters[size_t(c)] = reductions[size_t(c)] > 0 ? 1 : 0;
    // Samples begin here; all later seeks are computed from this offset.
    headerSize = m_data.pos();
    lines << QStringLiteral("  header size = %1").arg(headerSize);
    return true;
}

void VoqelRecording::readMarkers(const QString &file, QStringList &markers, QStringList &summary)
{
    markers.clear();
    markers << QStringLiteral("marker\tsamp\ttime[s]\ttext") << QString(46, QLatin1Char('='));
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
        return;
    // Without a prefix the records start at byte 0 and hold 80 bytes of text. A file beginning
    // with 'x' gives its own text length in the next four bytes, and its records start at byte 5.
    qint64 pos = 0;
    qint64 length = 80;
    const qint64 size = f.size();
    if (size > 0 && f.peek(1) == "x") {
        const QByteArray l = f.read(5);
        if (l.size() < 5)
            return;
        length = qFromLittleEndian<qint32>(l.constData() + 1);
        pos = 5;
    }
    // A record longer than the file, or of no length, cannot be read.
    if (length < 0 || length > size) {
        summary << QStringLiteral("  Marker file refused: record length %1").arg(length);
        return;
    }
    markerRecordLength = qint32(length);
    // Sample number, type byte, text length byte, then the text field at its full width: 86 bytes
    // for a length of 80.
    const qint64 record = 4 + 1 + length + 1;
    f.seek(pos);
    while (true) {
        const QByteArray r = f.read(record);
        if (r.size() < record)
            break;
        const qint32 sample = qFromLittleEndian<qint32>(r.constData());
        // A negative sample number ends the list, even if more records follow.
        if (sample < 0)
            break;
        const int type = quint8(r[4]);
        // The text holds at most 255 characters, as its length byte says.
        const int n = int(qMin<qint64>(quint8(r[5]), length));
        const QString text = decodeWindows1252(QByteArrayView(r.constData() + 6, n));
        // The time is rounded to whole seconds: sample 1000 at 200 Hz is listed as 5. This needs
        // the frequency from the data header, so the header has to be read before.
        markers << QStringLiteral("     %1\t%2\t%3\t").arg(type).arg(sample).arg(delphi::Round(sample / sampleFrequency))
                       + text;
    }
}

QString VoqelRecording::acquisitionRecordingMessage(const QString &file)
{
    return QStringLiteral("%1 is a recording of the \"Data Acquisition\" window (a \"JEB-poly\" signal file of "
                          "version 8), not one of the acquisition system.\n"
                          "The time-series viewer reads only the acquisition system's recordings; the signal "
                          "workbench (\"Revara DodoVedez\") reads this one as its input (\"Select Input File\" "
                          "in its tree's pop-up).")
        .arg(file);
}

void VoqelRecording::load(const QString &file, QStringList &files, QStringList &markers)
{
    // The acquisition window's own recordings share the data files' magic;
    // taken as a configuration they would only lead to a data file that
    // does not exist.
    SignalFileHeader own;
    if (readSignalFileHeader(file, own) && own.fileId == QLatin1String("JEB-poly") && own.version == 8)
        throw std::runtime_error(acquisitionRecordingMessage(file).toStdString());
    const QString rule = QStringLiteral("==================================");
    files << QString() << QStringLiteral("Configuration File (summary)") << rule;
    readConfiguration(file, files);
    files << QString() << QStringLiteral("DataFile Header") << rule;
    // The result is not checked: a refused header leaves dataOpen false, the side files are still
    // listed, and readOverview() and readWindow() return without reading. A missing data file
    // throws and ends the load.
    readPolygraphHeader(siblingName(file, 'd'), files);
    readMarkers(siblingName(file, 'r'), markers, files);
    const std::pair<QChar, const char *> listings[] = {
        {'g', "G-file"}, {'m', "Memo file"}, {'c', "Configuration File (complete)"}};
    for (const auto &[letter, title] : listings) {
        files << QString() << QLatin1String(title) << rule;
        QStringList lines;
        if (readSideFile(siblingName(file, letter), lines)) {
            for (const QString &l : lines)
                files << QStringLiteral("  ") + l;
        } else {
            files << QStringLiteral("  Not Available");
        }
    }
}

// Must hold before framesInBytes() divides by the samples per frame and before consume() runs,
// whose inner loop only moves on when some channel takes a value.
bool VoqelRecording::anyStoringChannel() const
{
    for (int c = firstChannel; c <= lastShownChannel(); ++c)
        if (reductions[size_t(c)] > 0)
            return true;
    return false;
}

// Counts the samples stored in the first `frames` frames. A channel with reduction r stores in
// frames 0, r, 2r and so on, hence 1 + (frames - 1) / r. For 10 frames and reductions 1 and 4 that
// is 10 + 3 = 13.
qint64 VoqelRecording::countFrameSamples(qint64 frames) const
{
    if (frames <= 0 || !dataOpen)
        return 0;
    qint64 n = 0;
    for (int c = firstChannel; c <= lastShownChannel(); ++c)
        if (const qint64 r = reductions[size_t(c)]; r > 0)
            n += 1 + (frames - 1) / r;
    return n;
}

// Estimates frames from the average samples per frame, since the true number varies from frame to
// frame. Reductions 1 and 4 average 1.25 samples, or 2.5 bytes in 16 bits, so 1000 bytes give 400
// - 1 = 399. Zero bytes give -1.
qint64 VoqelRecording::framesInBytes(qint64 bytes) const
{
    if (!dataOpen || !anyStoringChannel())
        return 0;
    double perFrame = 0;
    for (int c = firstChannel; c <= lastShownChannel(); ++c)
        if (const qint64 r = reductions[size_t(c)]; r > 0)
            perFrame += 1.0 / double(r);
    const double s = int32Samples ? 4 : 2;
    return delphi::Round(double(bytes) / (s * perFrame)) - 1;
}

// Finds the index of the channel's latest sample at or before `frame`, and sets `counter` so that
// consume(), started at that frame, takes the channel's next sample at the right time. For a
// channel that stores nothing it gives the start of the frame and a counter of 0.
qint64 VoqelRecording::sampleFilePosition(int channel, qint64 frame, int &counter) const
{
    const qint64 r = reductions[size_t(channel)];
    if (r <= 0) {
        counter = 0;
        return countFrameSamples(frame);
    }
    // b is the last frame in which the channel stored. With r = 4 and frame 10, b is 8 and the
    // counter is (4 + 8 - 10) % 4 + 1 = 3: it reaches 0 in frame 12, the next storing frame.
    const qint64 b = r * (frame / r);
    counter = int((r + b - frame) % r + 1);
    // Samples before frame b, plus those that lower channels store within it. With reductions 1
    // and 4 on channels 1 and 2, channel 2 at frame 10 gives 10 + 1 = 11.
    qint64 index = countFrameSamples(b);
    for (int i = firstChannel; i < channel; ++i)
        if (const qint64 ri = reductions[size_t(i)]; ri > 0 && b % ri == 0)
            ++index;
    return index;
}

qint64 VoqelRecording::framesToEnd()
{
    // Measured from the current file position, so the caller has to seek first; framesInFile()
    // does not depend on it.
    return qMax<qint64>(0, framesInBytes(m_data.size() - m_data.pos()));
}

qint64 VoqelRecording::framesInFile() const
{
    return framesInBytes(m_data.size() - headerSize);
}

qint64 VoqelRecording::readValues(std::vector<qint32> &values, qint64 count)
{
    const int s = int32Samples ? 4 : 2;
    const QByteArray b = m_data.read(count * s);
    // Only whole samples count. At the end of the file the result is 0, which ends the reading
    // loops.
    const qint64 n = b.size() / s;
    values.resize(size_t(n));
    for (qint64 i = 0; i < n; ++i)
        values[size_t(i)] = int32Samples ? qFromLittleEndian<qint32>(b.constData() + 4 * i)
                                         : qFromLittleEndian<qint16>(b.constData() + 2 * i);
    // A value cut off at the end is left for no one.
    return n;
}

namespace {

// Visits the channels value by value: `visit(c, value)` for every channel
// visit (the value it holds in this frame), `frameDone()` after the last
// shown channel of a frame. False from `frameDone` stops.
template<typename Visit, typename FrameDone>
bool consume(VoqelRecording &rec, const std::vector<qint32> &values, int &current, Visit visit, FrameDone frameDone)
{
    // Frames hold samples in channel order, but a channel is absent from frames in which it is not
    // due. The inner loop therefore visits channels until one takes v. `current` belongs to the
    // caller because a block may end in the middle of a frame.
    for (const qint32 v : values) {
        while (true) {
            const int c = current;
            bool consumed = false;
            if (rec.reductions[size_t(c)] > 0) {
                qint16 &counter = rec.reductionCounters[size_t(c)];
                // The counter falls once per frame, and at 0 the channel takes the value and
                // starts over at its reduction. With a reduction of 4 it takes one in every fourth
                // frame.
                if (--counter <= 0) {
                    rec.lastValues[size_t(c)] = v;
                    counter = rec.reductions[size_t(c)];
                    consumed = true;
                }
            }
            // A channel that is not due is visited with its last value, so reduced channels appear
            // as steps and each frame has a value for each shown channel.
            visit(c, rec.lastValues[size_t(c)]);
            current = c + 1;
            if (current > rec.lastShownChannel()) {
                current = rec.firstChannel;
                if (!frameDone())
                    return false;
            }
            if (consumed)
                break;
        }
    }
    return true;
}

} // namespace

void VoqelRecording::readOverview(int width)
{
    if (!dataOpen || !anyStoringChannel() || width <= 0)
        return;
    // framesToEnd() below measures from this position, and the counters set to 1 match frame 0.
    m_data.seek(headerSize);
    for (int c = firstChannel; c <= lastShownChannel(); ++c)
        reductionCounters[size_t(c)] = 1;
    // Adding 1 keeps the factor above zero and the points within the width: 10000 frames on 800
    // points give 12 + 1 = 13 frames per point, about 769 points.
    const qint64 factor = framesToEnd() / width + 1;
    // The stored points depend on the width only through this factor, so an unchanged factor
    // spares another pass over the file.
    if (factor == overviewFactor)
        return;
    overviewFactor = qint32(qMin<qint64>(factor, 2147483647));

    std::array<long double, MaxRows + 1> sum{}, squares{};
    std::array<qint64, MaxRows + 1> pointSum{};
    std::array<qint32, MaxRows + 1> pMin{}, pMax{};
    qint64 n = 0;
    int p = 0;
    qint64 frameInPoint = 0;
    int current = firstChannel;
    std::vector<qint32> values;
    while (readValues(values, BlockValues) > 0) {
        consume(
            *this, values, current,
            [&](int c, qint32 v) {
                // Once the point rows are full the rest of the file is still read, but it adds
                // nothing to the points or the statistics.
                if (p >= MaxPoints)
                    return;
                // Counts frames, as the first channel is visited once in each. Held values count
                // again in each frame, so mean and deviation are weighted by time, not by stored
                // samples.
                if (c == firstChannel)
                    ++n;
                if (c > MaxRows)
                    return;  // listed, but there is no row to draw it in
                // The first frame of a point overwrites the accumulators, so they need no clearing
                // when a point is finished.
                if (frameInPoint == 0) {
                    pMin[size_t(c)] = pMax[size_t(c)] = v;
                    pointSum[size_t(c)] = v;
                } else {
                    pMin[size_t(c)] = qMin(pMin[size_t(c)], v);
                    pMax[size_t(c)] = qMax(pMax[size_t(c)], v);
                    pointSum[size_t(c)] += v;
                }
                sum[size_t(c)] += v;
                // Widened before multiplying: 46341 squared already exceeds 32 bits.
                squares[size_t(c)] += (long double)v * v;
            },
            [&]() {
                if (p >= MaxPoints)
                    return true;
                // A point is stored only when its group of frames is complete; leftover frames at
                // the end make no point but do count in the mean and deviation.
                if (++frameInPoint >= overviewFactor) {
                    for (int c = firstChannel; c <= qMin(lastShownChannel(), int(MaxRows)); ++c) {
                        overviewMin[size_t(c)][size_t(p)] = pMin[size_t(c)];
                        overviewMax[size_t(c)][size_t(p)] = pMax[size_t(c)];
                        overviewMean[size_t(c)][size_t(p)] =
                            clampedRoundToSample(double(pointSum[size_t(c)]) / double(overviewFactor));
                    }
                    ++p;
                    frameInPoint = 0;
                }
                return true;
            });
    }
    for (int c = firstChannel; c <= qMin(lastShownChannel(), int(MaxRows)); ++c) {
        // With three frames or fewer both figures fall back to 1.0. A constant signal has variance
        // 0, or slightly below through rounding, and gets a deviation of 1.0 rather than 0 or the
        // root of a negative number.
        if (n > 3) {
            const long double mean = sum[size_t(c)] / n;
            const long double variance = squares[size_t(c)] / n - mean * mean;
            channelMean[size_t(c)] = double(mean);
            channelSD[size_t(c)] = variance > 0 ? double(std::sqrt(variance)) : 1.0;
        } else {
            channelMean[size_t(c)] = 1.0;
            channelSD[size_t(c)] = 1.0;
        }
    }
}

// Fills the window rows with the mean of `compression` frames per point, starting at `position`, a
// fraction of the recording: 0.25 of 400 frames starts at frame 100. It sets the file position and
// the counters itself, so it does not depend on what was read before.
void VoqelRecording::readWindow(int width, int compression, double position)
{
    if (!dataOpen || !anyStoringChannel() || width < 0 || compression < 1)
        return;
    width = qMin(width, int(MaxPoints));
    const int s = int32Samples ? 4 : 2;
    const qint64 start = delphi::Round(double(framesInFile()) * position);
    const qint64 startPos = headerSize + countFrameSamples(start) * s;
    for (int c = firstChannel; c <= lastShownChannel(); ++c)
        reductionCounters[size_t(c)] = 1;
    std::array<qint64, MaxRows + 1> pointSum{};
    // The start may fall between two samples of a reduced channel. Each channel's latest earlier
    // sample is fetched here, so that consume() has a value to hold until the next one is due;
    // past the end of the file it is 0.
    for (int c = firstChannel; c <= lastShownChannel(); ++c) {
        if (reductions[size_t(c)] <= 0)
            continue;
        int counter = 1;
        const qint64 index = sampleFilePosition(c, start, counter);
        reductionCounters[size_t(c)] = qint16(counter);
        m_data.seek(headerSize + index * s);
        std::vector<qint32> one;
        lastValues[size_t(c)] = readValues(one, 1) == 1 ? one[0] : 0;
        if (c <= MaxRows)
            pointSum[size_t(c)] = lastValues[size_t(c)];
    }
    // Fetching the single samples moved the file position, so it goes back to the first sample of
    // the starting frame, where consume() expects firstChannel.
    m_data.seek(startPos);

    int p = 0;
    qint64 frameInPoint = 0;
    int current = firstChannel;
    std::vector<qint32> values;
    while (p < width && readValues(values, BlockValues) > 0) {
        const bool more = consume(
            *this, values, current,
            [&](int c, qint32 v) {
                // Channels above MaxRows are still walked to keep the samples aligned, but the
                // accumulators have no place for them.
                if (c > MaxRows)
                    return;
                if (frameInPoint == 0)
                    pointSum[size_t(c)] = v;
                else
                    pointSum[size_t(c)] += v;
            },
            [&]() {
                // With a compression of 4, the values 10, 12, 14 and 20 sum to 56 and become the
                // point 14.
                if (++frameInPoint >= compression) {
                    for (int c = firstChannel; c <= qMin(lastShownChannel(), int(MaxRows)); ++c)
                        windowPoints[size_t(c)][size_t(p)] =
                            clampedRoundToSample(double(pointSum[size_t(c)]) / double(compression));
                    ++p;
                    frameInPoint = 0;
                }
                // False ends consume() in the middle of a block. The unused values do not matter,
                // as the next read seeks anew.
                return p < width;
            });
        if (!more)
            break;
    }
    for (int c = firstChannel; c <= qMin(lastShownChannel(), int(MaxRows)); ++c) {
        const qint32 tail = clampedRoundToSample(double(pointSum[size_t(c)]) / double(compression));
        // Runs up to and including `width`, so a row needs one entry more than the widest window.
        // After a full window only that extra entry is written; since the sum is not cleared when
        // a point is finished, it repeats the last point.
        for (int i = p; i <= width; ++i)
            windowPoints[size_t(c)][size_t(i)] = tail;
    }
}

} // namespace zorvo
