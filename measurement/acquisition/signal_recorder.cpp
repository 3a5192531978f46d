#include "measurement/acquisition/signal_recorder.h"

#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/write_failure_log.h"
#include "shell/data/signal_file_header.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace zorvo {

SignalRecorder::SignalRecorder(const QString &fileName) : m_fileName(fileName)
{
    m_markers.append(0);
    m_clock = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
}

SignalRecorder::~SignalRecorder()
{
    // The last values of a window going away: no window is left to say
    // that they could not be written, so the main window tells at its close
    // (unless the user knows of this failure already).
    if (m_created && m_count > 0 && !flush() && !failureToTell().isEmpty())
        WriteFailureLog::note(m_fileName, m_writeReason);
}

QString SignalRecorder::failureToTell()
{
    if (m_error.isEmpty() || m_error == m_failureTold)
        return QString();
    m_failureTold = m_error;
    return m_error;
}

bool SignalRecorder::startRecording(int channelCount, int sampleFrequency)
{
    m_error.clear();
    if (QFile::exists(m_fileName)) {
        const int answer = DialogService::messageDlg(
            QStringLiteral("Zorvo (module DataAcquisition) tries to rewrite an existing file\rOverwrite ?"),
            DlgType::Confirmation, mbYesNo);
        if (answer != mrYes)
            return false;
    }
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    char header[SignalFileHeaderSize];
    header[0] = 8;
    memcpy(header + 1, "JEB-poly", 8);
    qToLittleEndian<qint16>(8, header + 9);
    qToLittleEndian<qint32>(channelCount, header + 11);
    qToLittleEndian<qint32>(sampleFrequency, header + 15);
    // A file that was there is replaced only once the new header is on disk.
    QString error;
    if (!writeFileAtomically(m_fileName, QByteArrayView(header, sizeof header), &error)) {
        m_error = QStringLiteral("The recording file %1 could not be made: %2").arg(m_fileName, error);
        return false;
    }
    m_created = true;
    m_count = 0;
    return true;
}

void SignalRecorder::addMarker(qint64 sampleNumber)
{
    if (m_markers.size() < MaxMarkers)
        m_markers.append(sampleNumber);
}

bool SignalRecorder::setRecording(bool on, qint64 sampleNumber, int channelCount, int sampleFrequency)
{
    if (on && !m_created && !startRecording(channelCount, sampleFrequency))
        return false;
    // The markers alternate start, stop: past the list's end recording stays
    // as it is, so that the stretches the markers tell stay true.
    if (m_markers.size() >= MaxMarkers)
        return on == m_recording;
    m_recording = on;
    addMarker(sampleNumber);
    // What the user stopped is on disk at once.
    return on || m_count == 0 || flush();
}

bool SignalRecorder::appendFrame(const qint32 *values, int count)
{
    if (!m_recording)
        return true;
    if (m_count + count > BufferSize && !flush())
        return false;
    if (m_count == 0)
        m_firstBufferedMs = m_clock();
    for (int i = 0; i < count && m_count < BufferSize; ++i)
        m_buffer[size_t(m_count++)] = values[i];
    return true;
}

bool SignalRecorder::flushIfDue()
{
    if (m_count == 0 || m_clock() - m_firstBufferedMs < FlushIntervalMs)
        return true;
    return flush();
}

bool SignalRecorder::flush(qint64 *fileSize)
{
    if (!m_created) {
        m_count = 0;
        if (fileSize)
            *fileSize = 0;
        return true;
    }
    if (m_count > 0) {
        QByteArray bytes(m_count * 4, Qt::Uninitialized);
        for (int i = 0; i < m_count; ++i)
            qToLittleEndian<qint32>(m_buffer[size_t(i)], bytes.data() + i * 4);
        // No part of a frame stays behind a failed write: the file ends at
        // its last whole one, and the values wait for the next write.
        QString reason;
        if (!appendToFile(m_fileName, bytes, &reason)) {
            m_writeReason = reason;
            m_error = QStringLiteral("The recording file %1 could not be written: %2").arg(m_fileName, reason);
            return false;
        }
        m_count = 0;
    }
    m_error.clear();
    m_failureTold.clear();
    if (fileSize)
        *fileSize = QFileInfo(m_fileName).size();
    return true;
}

qint64 SignalRecorder::recordedOffset(const QVector<qint64> &markers, qint64 currentPosition, qint64 sample)
{
    if (markers.size() < 2)
        return -1;
    // The current position ends a stretch that is still open.
    QVector<qint64> m = markers;
    m.append(currentPosition);
    const qsizetype count = markers.size();
    qint64 offset = 0;
    for (qsizetype k = 1; k <= count; ++k) {
        if (sample < m[k]) {
            if (k % 2 == 0)
                offset += sample - m[k - 1];
            return offset;
        }
        if (k % 2 == 0)
            offset += m[k] - m[k - 1];
    }
    return -1;
}

QVector<QVector<qint32>> SignalRecorder::readBack(qint64 frameOffset, int channelCount, qint64 maxBytes,
                                                  int averagingFactor)
{
    QVector<QVector<qint32>> rows;
    if (channelCount < 1 || frameOffset < 0 || !flush())
        return rows;
    const qint64 position = frameOffset * channelCount * 4 + SignalFileHeaderSize;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() < position || !f.seek(position))
        return rows;
    const QByteArray data = f.read(qBound(qint64(0), maxBytes, qint64(50000)));
    const int factor = qMax(1, averagingFactor);
    const qint64 frames = data.size() / (channelCount * 4);
    for (qint64 group = 0; (group + 1) * factor <= frames; ++group) {
        QVector<qint32> row(channelCount);
        for (int c = 0; c < channelCount; ++c) {
            qint64 sum = 0;
            for (int i = 0; i < factor; ++i)
                sum += qFromLittleEndian<qint32>(data.constData() + ((group * factor + i) * channelCount + c) * 4);
            row[c] = qint32(factor > 1 ? sum / factor : sum);
        }
        rows.append(row);
    }
    return rows;
}

} // namespace zorvo
