#pragma once
// Where the acquisition window finds the acquisition program and its files.
// Read from the settings file's section "DataAcquisition"; every key is
// optional.
#include <QString>
#include <QStringList>

namespace zorvo {

class IniFile;

struct AcquisitionSettings {
    QString dataFolder;        // "data folder": the handshake and data files, ends in "/"
    QString program;           // "acquisition program"
    QStringList programArguments; // after the data folder (tests choose the stand-in's switches)
    QString debugFile;         // "debug file": replayed by source type 2
    QString polygraphFile;     // "polygraph file": replayed by source type 1
    QString recordingFile;     // "recording file"
    int answerTimeoutMs = 10000; // "answer timeout", in seconds in the file
    QString octaveProgram = QStringLiteral("octave-cli"); // "octave program": MatLab mode
    int octaveTimeoutMs = 10000; // "octave timeout", in seconds in the file

    // A data folder in the user's data location, the stand-in acquisition
    // program beside this program.
    static AcquisitionSettings defaults();
    static AcquisitionSettings load(const IniFile &ini);
    // The debug, polygraph and recording files in the data folder.
    void deriveFileNames();
    static QString sectionName() { return QStringLiteral("DataAcquisition"); }
};

} // namespace zorvo
