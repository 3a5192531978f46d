#pragma once
// The file handshake with the acquisition program. Everything lives in one
// data folder: this program writes the start line into the start file (and
// deletes it to stop) and "kill" into the kill file; the acquisition program
// answers in the answer file and writes raw frames of little-endian int32
// values alternately into the two data files. Plain functions, no windows.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zorvo {

struct HandshakeFiles {
    QString start;  // "jebadc_start.txt"
    QString answer; // "jebadc_answer.txt"
    QString data1;  // "jebadc1.dat"
    QString data2;  // "jebadc2.dat"
    QString kill;   // "jebadc_kill.txt"

    // The five names inside `dataFolder` (with or without a closing "/").
    static HandshakeFiles inFolder(const QString &dataFolder);
    QStringList all() const { return {start, answer, data1, data2, kill}; }
    QString dataFile(int which) const { return which == 2 ? data2 : data1; }
};

// The acquisition sources the program knows by number.
enum AdcSource { AdcTimer = 0, AdcFile = 1, AdcDebug = 2, AdcVantrel = 3, AdcDaqmx = 4 };

// Values per frame the sampling loop can hold: the answer must announce 1..100.
constexpr int MaxChannelsInFile = 100;
// No text file of the handshake is read beyond this many bytes.
constexpr qint64 MaxHandshakeFileSize = 64 * 1024;

// "2/5/100/30000/" followed by the file name in double quotes.
QByteArray acquisitionStartLine(int adcType, int channels, int sampleFrequency, int fileSwitchSize,
                                const QString &fileName);

// The start line as the acquisition program reads it back.
struct StartRequest {
    int adcType = 0;
    int channels = 0;
    int sampleFrequency = 0;
    int fileSwitchSize = 0;
    QString fileName;
};
// False when the line is not complete (the closing quote missing) or a
// number is missing or out of range.
bool parseStartLine(const QByteArray &text, StartRequest &request);

struct AcquisitionAnswer {
    int first = 1;
    int last = 1;
    int sampleFrequency = 100;
    QStringList names; // line 2 of a debug-source answer
    QString firstLine; // as read, for messages

    int channelsInFile() const { return last - first + 1; }
};

// Reads the answer text: line 1 holds first, last and frequency separated by
// "/" (a field that is not a number takes 1, 1 and 100); with `withNames` line
// 2 gives tab-separated signal names. The announced channel count must be
// 1..MaxChannelsInFile and the frequency 1..1000000, else false with a
// message that names the line.
bool parseAcquisitionAnswer(const QByteArray &text, bool withNames, AcquisitionAnswer &answer,
                            QString *error = nullptr);

} // namespace zorvo
