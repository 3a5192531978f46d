/*
 * Turns an SMS recording, in which each channel lies in blocks of its own, into an SMT file of
 * frames with one 16-bit value per channel and millisecond. convert first scans the block headers,
 * picks the channels and bounds the number of frames. After that readFrame asks readValue for a
 * value of each channel, readValue pulls in blocks through loadNextBlock, and writeFrames empties
 * the ring of frames into the output. The channels share one clock, and the first waveform channel
 * decides where the conversion ends. m_writeError stops it early, for failed writes and exceeded
 * limits alike.
 */
#include "measurement/timeseries/sms_converter.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QTextStream>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/atomic_file.h"
#include "platform/delphi_math.h"
#include "platform/dialog_service.h"

namespace zorvo {

namespace {

constexpr qint16 kMarkerValue = 10000;
constexpr qint16 kHighLevel = 1000;
constexpr int kMarkerKind = 8;
constexpr int kWaveformKind = 1;

qint32 milliseconds(double seconds)
{
    const double ms = seconds * 1000.0;
    // NaN fails its own comparison and becomes 0, since std::clamp would let it through to the
    // rounding. The clamp keeps the cast within 32 bits: a start of 0.25 s gives 250, a huge one
    // 2147483647.
    if (!(ms == ms))
        return 0;
    return qint32(delphi::Round(std::clamp(ms, -2147483647.0, 2147483647.0)));
}

double readDouble(const char *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

QString withSuffix(const QString &path, const QString &suffix)
{
    const QFileInfo fi(path);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + suffix;
}

int numberOr1100(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 1100;
}

} // namespace

QString smsRecordName(const QByteArray &record)
{
    const int zero = record.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? record.left(SmsConverter::RecordSize) : record.left(zero));
}

void SmsConverter::report(const QString &action, const QString &phase)
{
    if (progress)
        progress(action, phase);
}

// Moves the channel to its next block and refills samples or events by the kind the block itself
// states, so the kind may change between blocks. False means that the list is used up or the
// header could not be read; readValue then finishes the channel.
bool SmsConverter::loadNextBlock(Channel &k)
{
    if (k.nextBlock >= k.blocks.size())
        return false;
    const qint64 pos = k.blocks[k.nextBlock++];
    if (!m_sms.seek(pos))
        return false;
    const QByteArray head = m_sms.read(BlockHeaderSize);
    if (head.size() != BlockHeaderSize)
        return false;
    k.kind = qFromLittleEndian<qint16>(head.constData() + 2);
    const qint32 count = qFromLittleEndian<qint16>(head.constData() + 4);
    k.blockStart = milliseconds(readDouble(head.constData() + 6));
    k.index = 0;
    if (k.kind == kWaveformKind) {
        // The count is clamped before it sizes the read, and remaining is taken from the bytes
        // that arrived. A short read thus yields fewer values, and the index in readValue stays
        // inside the vector.
        const QByteArray raw = m_sms.read(qint64(std::clamp(count, 0, int(MaxWaveformBlock))) * 2);
        k.samples.resize(size_t(raw.size() / 2));
        for (size_t i = 0; i < k.samples.size(); ++i)
            k.samples[i] = qFromLittleEndian<qint16>(raw.constData() + 2 * i);
        k.remaining = qint32(k.samples.size());
    } else {
        const QByteArray raw = m_sms.read(qint64(std::clamp(count, 0, int(MaxEventBlock))) * 4);
        k.events.resize(size_t(raw.size() / 4));
        for (size_t i = 0; i < k.events.size(); ++i)
            k.events[i] = qFromLittleEndian<qint32>(raw.constData() + 4 * i);
        k.remaining = qint32(k.events.size());
    }
    return true;
}

// Gives the channel's value for the frame at m_clock and uses up at most one sample or event. It
// must be called once per channel and frame, because samples carry no time of their own and simply
// follow each other.
qint16 SmsConverter::readValue(Channel &k)
{
    // A level channel holds its level before its block starts and after its
    // events are used up; the others give 0 there.
    const bool levelChannel = k.kind != kWaveformKind && k.kind != kMarkerKind;
    // Only the first block waits for its start time: later blocks follow
    // without pause, whatever start they state.
    if (k.finished || (k.nextBlock == 0 && m_clock < k.blockStart))
        return levelChannel ? k.level : 0;
    if (k.remaining <= 0) {
        if (!loadNextBlock(k) || k.remaining <= 0) {
            // The end shows on the call after the last value, not with it. A waveform of 1000
            // values starting at 0 delivers them at clocks 0 to 999 and is found finished at clock
            // 1000.
            k.finished = true;
            return levelChannel ? k.level : 0;
        }
    }
    if (k.kind == kWaveformKind) {
        --k.remaining;
        return k.samples[size_t(k.index++)];
    }
    // One event is used up per frame even if several are due: two events at 500 act at clocks 500
    // and 501, so a level of 0 reads 1000 for one frame and then 0 again.
    if (k.events[size_t(k.index)] <= m_clock) {
        ++k.index;
        --k.remaining;
        if (k.kind == kMarkerKind)
            return kMarkerValue;
        k.level = k.level == 0 ? kHighLevel : 0;
    }
    return k.kind == kMarkerKind ? 0 : k.level;
}

bool SmsConverter::readWithinRecording(qint64 recordingFrames)
{
    // One frame more than the values is where the first waveform channel
    // finds its end.
    if (m_clock <= recordingFrames)
        return true;
    if (!m_overrun)
        errors << QStringLiteral("the recording runs past its %1 frames: conversion stopped").arg(recordingFrames);
    m_overrun = true;
    m_writeError = true;
    return false;
}

// Reads one frame into the ring, where channel k of frame f lies at f * m + k. The clock moves on
// only after the last channel, so the whole frame shares one time.
void SmsConverter::readFrame(qint64 ringPos)
{
    const size_t m = m_channels.size();
    for (size_t k = 0; k < m; ++k)
        m_ring[size_t(ringPos) * m + k] = readValue(m_channels[k]);
    ++m_clock;
}

// Writes the n frames that end just before ring frame `end`, as little-endian 16-bit values; n
// must not exceed m_ringFrames. With 1000 ring frames, n = 300 and end = 100, start is -200:
// frames 800 to 999 go out first, then 0 to 99.
void SmsConverter::writeFrames(qint64 n, qint64 end)
{
    if (n <= 0 || m_writeError)
        return;
    const qint64 m = qint64(m_channels.size());
    // Never past the frames the recording holds: stop before writing them.
    if (m_framesWritten + n > m_frameLimit) {
        errors << QStringLiteral("the SMT file would hold more than the %1 frames of the recording: conversion stopped")
                      .arg(m_frameLimit);
        m_writeError = true;
        m_overrun = true;
        return;
    }
    qint64 start = end - n;
    auto write = [&](qint64 from, qint64 count) {
        QByteArray b(int(count * m * 2), Qt::Uninitialized);
        for (qint64 i = 0; i < count * m; ++i)
            qToLittleEndian<qint16>(m_ring[size_t(from * m + i)], b.data() + 2 * i);
        if (m_out->write(b) != b.size())
            m_writeError = true;
    };
    if (start < 0) {
        write(m_ringFrames + start, -start);
        start = 0;
    }
    write(start, end - start);
    m_framesWritten += n;
}

// Clears the state of an earlier run, then converts. Failed leaves its reason in failure, while
// errors also collects notes on blocks and channels that were left out as the conversion went on.
SmsConverter::Outcome SmsConverter::convert(const QString &smsPath, const QString &smtPath)
{
    errors.clear();
    failure.clear();
    m_gaps = false;
    m_writeError = false;
    m_overrun = false;
    m_frameLimit = 0;
    m_framesWritten = 0;
    m_channels.clear();
    m_firstWaveform = -1;
    m_clock = 0;
    const QString action = QStringLiteral("Converting SMS --> SMT");
    report(action, QStringLiteral("Reading File Header"));

    m_sms.setFileName(smsPath);
    if (!m_sms.open(QIODevice::ReadOnly)) {
        failure = m_sms.errorString();
        return Failed;
    }
    m_smsSize = m_sms.size();
    const QByteArray head = m_sms.read(5);
    // Bytes 3 and 4 hold the record count. A short header gives -1, so the test below covers that,
    // a negative count and a table running past the end of the file.
    const qint32 n = head.size() == 5 ? qFromLittleEndian<qint16>(head.constData() + 3) : -1;
    if (n < 0 || 5 + qint64(n) * (RecordSize + 2) > m_smsSize) {
        failure = QStringLiteral("the SMS header is damaged");
        errors << failure;
        m_sms.close();
        return Failed;
    }
    std::vector<QByteArray> records(size_t(n) + 1);
    std::vector<qint16> levels(size_t(n) + 1);
    const QByteArray table = m_sms.read(qint64(n) * (RecordSize + 2));
    for (qint32 i = 1; i <= n; ++i) {
        const char *p = table.constData() + (i - 1) * (RecordSize + 2);
        records[size_t(i)] = QByteArray(p, RecordSize);
        levels[size_t(i)] = qint16(qFromLittleEndian<qint16>(p + RecordSize) * kHighLevel);
    }

    // The block scan: where each channel's blocks lie, and the gaps.
    struct Scan {
        std::vector<qint64> blocks;
        qint64 values = 0;
        qint64 samples = 0;  // values of its waveform blocks
        qint32 kind = 0, firstStart = -1;
        qint64 expected = 0;
        bool present = false, refused = false;
    };
    std::array<Scan, MaxChannelNumber + 1> scan;
    qint64 pos = 5 + qint64(n) * (RecordSize + 2);
    // Blocks lie end to end, so each header gives the position of the next. Damage that makes this
    // position unusable ends the scan, but the blocks found before it are kept.
    for (qint64 b = 1; pos < m_smsSize; ++b) {
        if (b % 100 == 1)
            report(action, QStringLiteral("Reading Block %1").arg(b));
        m_sms.seek(pos);
        const QByteArray h = m_sms.read(BlockHeaderSize);
        if (h.size() < BlockHeaderSize) {
            errors << QStringLiteral("block %1 is cut off at byte %2: ignored").arg(b).arg(pos);
            break;
        }
        const int c = qFromLittleEndian<qint16>(h.constData());
        const int kind = qFromLittleEndian<qint16>(h.constData() + 2);
        const int count = qFromLittleEndian<qint16>(h.constData() + 4);
        const qint32 startMs = milliseconds(readDouble(h.constData() + 6));
        if (count < 0) {
            errors << QStringLiteral("block %1 at byte %2 has a negative count: the rest of the file is ignored")
                          .arg(b)
                          .arg(pos);
            break;
        }
        const qint64 size = BlockHeaderSize + qint64(count) * (kind == kWaveformKind ? 2 : 4);
        if (size > m_smsSize - pos) {
            errors << QStringLiteral("block %1 of channel %2 runs past the end of the file: ignored").arg(b).arg(c);
            break;
        }
        const qint64 here = pos;
        // pos moves on before the channel is judged, so that a skipped block is still stepped
        // over. After the header, 100 samples take 200 bytes and 100 events 400.
        pos += size;
        if (c < 1 || c > MaxChannelNumber) {
            errors << QStringLiteral("channel %1 (block %2) is outside 1..40: skipped").arg(c).arg(b);
            continue;
        }
        Scan &s = scan[size_t(c)];
        s.present = true;
        if (s.refused)
            continue;
        // loadNextBlock clamps its reads to these same limits. Refusing larger blocks here keeps
        // that clamp from cutting off values the scan has counted.
        const int limit = kind == kWaveformKind ? MaxWaveformBlock : MaxEventBlock;
        if (count > limit) {
            errors << QStringLiteral("channel %1: block %2 holds %3 values, more than %4: channel skipped")
                          .arg(c)
                          .arg(b)
                          .arg(count)
                          .arg(limit);
            s.refused = true;
            continue;
        }
        s.blocks.push_back(here);
        s.values += count;
        if (kind == kWaveformKind)
            s.samples += count;
        s.kind = kind;
        if (s.blocks.size() == 1) {
            s.firstStart = startMs;
            if (kind == kWaveformKind && (startMs < 0 || startMs > maxLeadingMs)) {
                errors << QStringLiteral("channel %1 starts at %2 ms: channel skipped").arg(c).arg(startMs);
                s.refused = true;
                continue;
            }
        } else if (kind == kWaveformKind && startMs != s.expected) {
            errors << QStringLiteral("gap in chan=%1  ,block=%2").arg(c).arg(s.blocks.size());
            m_gaps = true;
        }
        // A sample stands for one millisecond: a block at 0 with 500 values makes the next one due
        // at 500. A start of 520 is noted as a gap, yet readValue joins the blocks without a
        // pause.
        s.expected = qint64(startMs) + count;
    }

    // The channels to convert, with their records matched: channel c takes
    // the record at c - s, s counting the channels below c without blocks
    // whose own record is not empty.
    for (int c = 1; c <= MaxChannelNumber; ++c) {
        const Scan &s = scan[size_t(c)];
        if (s.refused || s.kind <= 0 || s.blocks.empty())
            continue;
        // If channels 1 and 2 have blocks and channel 3 has a filled record but none, channel 4
        // takes record 3. A refused channel still counts as present and shifts nothing. An index
        // outside the table gives a zero record and level 0.
        int skipped = 0;
        for (int d = 1; d < c; ++d)
            if (!scan[size_t(d)].present && d <= n && records[size_t(d)].at(0) != '\0')
                ++skipped;
        const int at = c - skipped;
        Channel k;
        k.number = c;
        k.record = at >= 1 && at <= n ? records[size_t(at)] : QByteArray(RecordSize, '\0');
        k.level = at >= 1 && at <= n ? levels[size_t(at)] : 0;
        k.blocks = s.blocks;
        k.blockStart = s.firstStart;
        k.kind = s.kind;
        if (s.kind == kWaveformKind && m_firstWaveform < 0)
            m_firstWaveform = int(m_channels.size());
        m_channels.push_back(std::move(k));
    }
    if (m_firstWaveform < 0) {
        DialogService::showMessage(QStringLiteral("Deze opname bevat geen analoge kanalen, programma wordt afgebroken"));
        m_sms.close();
        return NoWaveform;
    }
    const qint64 m = qint64(m_channels.size());

    // The frames the recording can hold: the conversion ends with the first
    // waveform channel, which gives a frame per value after its start. A
    // channel whose blocks say otherwise (an event block among its samples
    // with a time far ahead) cannot make the SMT file grow past that.
    const Scan &firstScan = scan[size_t(m_channels[size_t(m_firstWaveform)].number)];
    const qint64 leading = std::max<qint64>(0, firstScan.firstStart);
    // The frames before that channel's first block hold nothing of its own.
    // The recording accounts for as many of them as its longest waveform
    // channel has samples (a second at least, never more than maxLeadingMs);
    // a start past that is damage (an event block's time taken as the start
    // of the samples that follow it, say), not a reason to write frames of
    // nothing until the clock runs out.
    qint64 longest = 0;
    for (const Channel &k : m_channels)
        longest = std::max(longest, scan[size_t(k.number)].samples);
    const qint64 accounted = std::min(maxLeadingMs, std::max(MinLeadingMs, longest));
    if (leading > accounted) {
        failure = QStringLiteral("channel %1 starts at %2 ms, past the %3 ms the recording accounts for: "
                                 "conversion stopped")
                      .arg(m_channels[size_t(m_firstWaveform)].number)
                      .arg(firstScan.firstStart)
                      .arg(accounted);
        errors << failure;
        m_sms.close();
        return Failed;
    }
    // A start at 250 ms and 60000 values give 60250 frames. The clock goes one past this number
    // when the end is found, which is why the largest 32-bit value itself is refused below.
    const qint64 recordingFrames = leading + firstScan.values;
    // The clock counts milliseconds in 32 bits.
    if (recordingFrames >= std::numeric_limits<qint32>::max()) {
        failure = QStringLiteral("the recording holds %1 frames, more than the converter can count: "
                                 "conversion stopped")
                      .arg(recordingFrames);
        errors << failure;
        m_sms.close();
        return Failed;
    }
    m_frameLimit = recordingFrames;
    // Two channels over 60250 frames need 241000 bytes for their values, besides the header and
    // one record per channel. The check is passed over when the free space is unknown.
    const qint64 needed = 5 + RecordSize * m + recordingFrames * m * 2;
    const QStorageInfo volume(QFileInfo(smtPath).absolutePath());
    if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < needed) {
        failure = QStringLiteral("not enough free space for the SMT file (%1 bytes needed)").arg(needed);
        errors << failure;
        m_sms.close();
        return Failed;
    }

    AtomicFile out(smtPath);
    if (!out.open(QIODevice::WriteOnly)) {
        failure = QStringLiteral("the SMT file could not be written: ") + out.errorString();
        m_sms.close();
        return Failed;
    }
    m_out = &out;
    QByteArray header("SMT");
    header.append(char(m & 0xFF)).append(char((m >> 8) & 0xFF));
    for (const Channel &k : m_channels)
        header.append(k.record);
    if (out.write(header) != header.size())
        m_writeError = true;

    m_ringFrames = RingValues / m;
    // The ring starts as zeros because a trigger may come before enough frames are read: at clock
    // 300 only 301 frames exist, so a before-part of 1100 begins with 799 zero frames.
    m_ring.assign(size_t(m_ringFrames * m), 0);

    // Trials and trigger marking, for recordings with a trigger channel.
    const QString iniPath = withSuffix(smsPath, QStringLiteral(".ini"));
    bool trials = false, useTriggerFile = false, marking = false;
    QStringList triggerLines;
    // TriggerChannel is an index from 0 into the converted frame, so there must be more channels
    // than its value. It counts the channels that are converted, not the numbers in the SMS file.
    if (m > TriggerChannel) {
        if (QFileInfo(iniPath).isFile()) {
            // Declining the trigger file leaves trials and marking off, so the recording is
            // converted whole. The other two questions come up only when no such file exists.
            useTriggerFile = DialogService::messageDlg(
                                 QStringLiteral("Handmatige Trigger Correctie gevonden\nDeze toepassen ?"),
                                 DlgType::Confirmation, mbYesNo)
                             == mrYes;
            if (useTriggerFile) {
                QFile f(iniPath);
                if (f.open(QIODevice::ReadOnly))
                    triggerLines = QString::fromLatin1(f.read(16 * 1024 * 1024)).split(QLatin1Char('\n'));
                trials = true;
            }
        } else if (DialogService::messageDlg(QStringLiteral("Triggering in kanaal 29 ?"), DlgType::Confirmation,
                                             mbYesNo)
                   == mrYes) {
            trials = true;
        } else {
            marking = DialogService::messageDlg(QStringLiteral("Handmatige Trigger Correctie gewenst ?"),
                                                DlgType::Confirmation, mbYesNo)
                      == mrYes;
        }
    }
    QByteArray marks;

    Channel &first = m_channels[size_t(m_firstWaveform)];
    if (trials) {
        QString before = QStringLiteral("1100"), after = QStringLiteral("2000");
        DialogService::inputQuery(QStringLiteral("Trigger Positie"), QStringLiteral("Samples before trigger = "), before);
        DialogService::inputQuery(QStringLiteral("Trigger Positie"), QStringLiteral("Samples after trigger = "), after);
        // Each part must fit the frame ring.
        const qint64 nBefore = std::clamp<qint64>(numberOr1100(before), 1, m_ringFrames);
        const qint64 nAfter = std::clamp<qint64>(numberOr1100(after), 1, m_ringFrames);
        int line = 0;
        // -1 means no further trigger, and it is final: the loop below asks again only while it
        // holds a valid clock. A line that is not a number thus acts like the end of the list.
        auto nextTrigger = [&]() -> qint64 {
            if (line >= triggerLines.size())
                return -1;
            bool ok = false;
            const qint64 v = triggerLines[line++].trimmed().toLongLong(&ok);
            return ok ? v : -1;
        };
        // Trials close together repeat the frames before a trigger; beyond
        // twice the recording the cut is refused.
        m_frameLimit = 2 * recordingFrames;
        qint64 trigger = useTriggerFile ? nextTrigger() : -1;
        qint64 frame = 0;  // frames read; the ring keeps a continuous history
        int trial = 0;
        while (!m_writeError) {
            const qint64 r = frame % m_ringFrames;
            const qint32 clock = m_clock;
            if (!readWithinRecording(recordingFrames))
                break;
            readFrame(r);
            if (first.finished)
                break;
            ++frame;
            bool fire;
            if (useTriggerFile) {
                // Triggers already passed, such as those inside the previous trial's after-part,
                // are dropped. With 2000 frames after, a trial fired at clock 5000 reads on
                // through 7000, so the next can fire at 7001.
                while (trigger >= 0 && trigger < clock)
                    trigger = nextTrigger();
                fire = trigger == clock;
                if (fire)
                    trigger = nextTrigger();
            } else {
                fire = m_ring[size_t(r * m + TriggerChannel)] > kHighLevel;
            }
            if (!fire)
                continue;
            report(action, QStringLiteral("Writing Trial %1").arg(++trial));
            // frame already counts the trigger frame: a before-part of 1100 for a trigger at 5000
            // covers clocks 3901 to 5000. It must go out before the after-part is read into the
            // same ring.
            writeFrames(nBefore, frame % m_ringFrames);
            qint64 got = 0;
            while (got < nAfter) {
                if (!readWithinRecording(recordingFrames))
                    break;
                readFrame(frame % m_ringFrames);
                if (first.finished)
                    break;
                ++frame;
                ++got;
            }
            // The last ten frames of the after-part carry the trial-end mark.
            for (qint64 i = std::max<qint64>(0, got - 10); i < got; ++i) {
                // The mark replaces values in the ring, so it has to be set before the after-part
                // is written. With 2000 frames read, i runs from 1990 to 1999; a part shorter than
                // ten is marked whole.
                const qint64 rr = (frame - got + i) % m_ringFrames;
                for (qint64 k = 0; k < std::min<qint64>(MarkedChannels, m); ++k)
                    m_ring[size_t(rr * m + k)] = TrialEndMark;
            }
            writeFrames(got, frame % m_ringFrames);
            if (first.finished)
                break;
        }
    } else {
        qint64 r = 0;
        int block = 1;
        while (!m_writeError) {
            const qint32 clock = m_clock;
            if (!readWithinRecording(recordingFrames))
                break;
            readFrame(r);
            // The frame in which the first waveform channel turns out finished is not counted in
            // r, and so stays out of the file.
            if (first.finished)
                break;
            // The value must exceed 1000, so a marker's 10000 counts and a toggled level of
            // exactly 1000 does not. Each such frame adds its clock as one line, the form
            // nextTrigger reads in a later conversion.
            if (marking && m_ring[size_t(r * m + TriggerChannel)] > kHighLevel)
                marks += QByteArray::number(clock) + '\n';
            if (++r == m_ringFrames) {
                writeFrames(r, r);
                report(action, QStringLiteral("Writing Block %1").arg(block++));
                r = 0;
            }
        }
        // Writes the frames left since the last full ring; nothing happens when r is 0 or a stop
        // was signalled.
        writeFrames(r, r);
        report(action, QStringLiteral("Writing Block %1").arg(block));
    }
    if (marking) {
        QString why;
        if (!writeFileAtomically(iniPath, marks, &why))
            errors << QStringLiteral("the trigger file %1 could not be written: %2").arg(iniPath, why);
    }
    m_sms.close();
    m_out = nullptr;
    if (m_overrun) {
        failure = errors.last();
        out.cancelWriting();
        return Failed;
    }
    // m_writeError is tested first, so that commit is not reached once a write has failed.
    if (m_writeError || !out.commit()) {
        failure = QStringLiteral("the SMT file could not be written: ") + out.errorString();
        out.cancelWriting();
        return Failed;
    }
    return Converted;
}

} // namespace zorvo
