/*
 * Decodes the fixed 19-byte header at the start of a signal file and works out from the file's
 * length how many samples each channel holds. The struct overload does the reading, the other
 * calls it and spreads the fields over separate outputs. Both fill their outputs only after a full
 * header was read.
 */
#include "shell/data/signal_file_header.h"

#include <QFile>
#include <QtEndian>

namespace zorvo {

int signalSampleSize(int version)
{
    // Never 0, so the frame size below is 0 only for a header without channels.
    return version == 8 ? 4 : 8;
}

bool readSignalFileHeader(const QString &fileName, SignalFileHeader &header, QStringList *lines)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray raw = f.read(SignalFileHeaderSize);
    if (raw.size() < SignalFileHeaderSize)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(raw.constData());

    SignalFileHeader h;
    // A short string keeps its declared length; at most 8 characters are stored.
    const int idLength = std::min<int>(p[0], 8);
    // Byte 0 is the length, so the text starts at 1. Its 8 bytes stay reserved even for a shorter
    // string, which puts the version at 9.
    h.fileId = QString::fromLatin1(raw.constData() + 1, idLength);
    h.version = qFromLittleEndian<qint16>(p + 9);
    h.channels = qFromLittleEndian<qint32>(p + 11);
    h.sampleFrequency = qFromLittleEndian<qint32>(p + 15);
    h.headerSize = SignalFileHeaderSize;
    // One frame is a sample of every channel; widening first keeps a large channel count from
    // overflowing 32 bits.
    const qint64 frameSize = qint64(h.channels) * signalSampleSize(h.version);
    // The division drops an incomplete last frame: 2 channels in version 8 make 8-byte frames, so
    // 84 bytes after the header give 10 samples.
    h.samples = frameSize > 0 ? (f.size() - h.headerSize) / frameSize : 0;
    header = h;

    if (lines) {
        lines->append(QStringLiteral("File-ID = ") + h.fileId);
        lines->append(QStringLiteral("File-version = ") + QString::number(h.version));
        lines->append(QStringLiteral("Number of Channels = ") + QString::number(h.channels));
        lines->append(QStringLiteral("Sample Frequency = ") + QString::number(h.sampleFrequency)
                      + QStringLiteral(" [Hz]"));
        lines->append(QStringLiteral("Header Size = ") + QString::number(h.headerSize));
        lines->append(QStringLiteral("Number of Samples = ") + QString::number(h.samples));
    }
    return true;
}

bool readSignalFileHeader(const QString &fileName, int &channels, qint64 &samples, QStringList *lines,
                          int &version, qint64 &headerSize, int &sampleFrequency)
{
    SignalFileHeader h;
    if (!readSignalFileHeader(fileName, h, lines))
        return false;
    channels = h.channels;
    samples = h.samples;
    version = h.version;
    headerSize = h.headerSize;
    sampleFrequency = h.sampleFrequency;
    return true;
}

} // namespace zorvo
