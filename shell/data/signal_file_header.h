#pragma once
// The header of the measurement windows' signal files: a short string of
// declared length 8 ("JEB-poly" in the files the program writes), a 16-bit
// version, a 32-bit channel count and a 32-bit sample frequency in hertz, all
// little-endian (19 bytes). Samples follow, 4 bytes each in version 8 and 8
// bytes each in every other version.
#include <QString>
#include <QStringList>

namespace zorvo {

struct SignalFileHeader {
    QString fileId;
    int version = 0;
    int channels = 0;
    int sampleFrequency = 0;
    qint64 headerSize = 0;
    qint64 samples = 0;
};

constexpr int SignalFileHeaderSize = 19;

// Bytes per sample of a file version.
int signalSampleSize(int version);

// Reads the header of `fileName`. A missing or unreadable file returns false
// and leaves the outputs as they were; so does a file shorter than the
// header. A header with no channels (or a negative count) gives 0 samples.
// When `lines` is given it receives the six description lines.
bool readSignalFileHeader(const QString &fileName, int &channels, qint64 &samples,
                          QStringList *lines, int &version, qint64 &headerSize,
                          int &sampleFrequency);
bool readSignalFileHeader(const QString &fileName, SignalFileHeader &header,
                          QStringList *lines = nullptr);

} // namespace zorvo
