#pragma once
// The program's side of the file handshake: starts the acquisition program,
// writes the start line, waits for the answer and reads it, stops and ends
// the program. The waits keep the event loop running and are bounded; a
// window that closes during a wait calls cancelWait() first.
#include "measurement/acquisition/acquisition_protocol.h"
#include "measurement/acquisition/acquisition_settings.h"

#include <QLockFile>
#include <QProcess>
#include <QString>
#include <array>
#include <memory>

namespace zorvo {

class AcquisitionClient
{
public:
    // The five handshake files are named in the settings' data folder, and
    // any of them left from an earlier run is deleted. The folder is held
    // for this client by a lock file in it: while another client (of this
    // or another copy of the program) holds it, nothing there is deleted or
    // written, and start() says who has the folder.
    explicit AcquisitionClient(const AcquisitionSettings &settings);
    ~AcquisitionClient();
    AcquisitionClient(const AcquisitionClient &) = delete;
    AcquisitionClient &operator=(const AcquisitionClient &) = delete;

    const HandshakeFiles &files() const { return m_files; }
    const AcquisitionSettings &settings() const { return m_settings; }

    // What the next start asks for. Signals are numbered from 1; channelMap[c]
    // is the 1-based position of acquired channel c within a frame.
    int adcType = AdcFile;
    int channelCount = 2;
    std::array<int, 11> channelMap{0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    int sampleFrequency = 100;
    int fileSwitchSize = 30000;
    static constexpr int CalcCount = 4;
    static constexpr int MaxSignals = 10;

    // The start line for the current set-up: n is channelCount for the debug
    // source and the highest frame position needed for every other one.
    QByteArray startLine() const;
    // The highest frame position of the acquired channels (the script may
    // declare them in any order); 0 when there is none.
    int highestFramePosition() const;

    enum class StartResult { Answered, Refused, NoAnswer, Cancelled, Failed };
    // Starts the program (once per client), writes the start line and waits
    // for an answer of more than 4 bytes, at most the answer time-out. On
    // anything but Answered the start file is deleted again and
    // errorString() says why.
    StartResult start();
    const AcquisitionAnswer &answer() const { return m_answer; }
    QString errorString() const { return m_error; }

    // Ends a wait in progress (start or stop) at once.
    void cancelWait() { m_cancelled = true; }
    bool waiting() const { return m_waiting; }

    // Deletes the start file and waits at most timeoutMs for the program to
    // remove its answer. True when the answer went (or the folder was never
    // this client's).
    bool stop(int timeoutMs = 3000);
    // Writes "kill" into the kill file (created anew); nothing when the
    // folder is another client's.
    bool kill();

    // The name of the lock file that keeps the data folder to one client.
    static QString lockFileName(const QString &dataFolder);
    bool holdsDataFolder() const { return m_lock != nullptr; }

    bool programStarted() const { return m_process != nullptr; }
    // The program's standard output is dropped unless it is kept for a
    // reader of process() (tests that step the stand-in program).
    void setKeepProgramOutput(bool keep) { m_keepOutput = keep; }
    QProcess *process() const { return m_process.get(); }

private:
    bool startProgram();
    bool writeStartFile();
    // Runs the event loop until `done` holds, the time passes or a cancel.
    enum class WaitEnd { Done, TimedOut, Cancelled, ProgramEnded };
    template <class Done> WaitEnd waitFor(Done done, int timeoutMs, bool watchProgram);
    bool checkSetup();
    // Takes the data folder's lock unless this client has it; a folder
    // newly taken loses the handshake files of an earlier run.
    bool claimDataFolder();

    AcquisitionSettings m_settings;
    HandshakeFiles m_files;
    AcquisitionAnswer m_answer;
    QString m_error;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QLockFile> m_lock;
    bool m_cancelled = false;
    bool m_waiting = false;
    bool m_keepOutput = false;
};

} // namespace zorvo
