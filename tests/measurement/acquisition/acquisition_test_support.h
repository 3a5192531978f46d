#pragma once
// Shared by the acquisition tests: a temporary data folder, a client that
// starts the stand-in acquisition program, a display that records what it
// gets, and stepping the stand-in program frame by frame.
#include "measurement/acquisition/acquisition_client.h"
#include "measurement/acquisition/acquisition_document.h"
#include "measurement/acquisition/sampling_loop.h"
#include "platform/ini_file.h"
#include "shell/child/ini_document_file.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace zorvo;

namespace acqtest {

// Writes `doc` to `path` as the acquisition window saves it; `written` says
// whether the file changed.
inline bool saveDocument(const AcquisitionDocument &doc, const QString &path, bool *written = nullptr,
                         QString *error = nullptr)
{
    IniDocumentFile file;
    file.noteRead(path);
    QString reason;
    const DocumentFile::Outcome outcome = file.save(
        path, DocumentFile::Occasion::Save, [&doc](IniFile &ini) { doc.write(ini); },
        [&reason](const QString &, const QString &why) { return reason = why; });
    if (written)
        *written = outcome == DocumentFile::Outcome::Saved;
    if (error)
        *error = reason;
    return outcome == DocumentFile::Outcome::Saved || outcome == DocumentFile::Outcome::NothingToWrite;
}

inline AcquisitionSettings settingsIn(const QTemporaryDir &dir, const QStringList &arguments = {})
{
    AcquisitionSettings s;
    s.dataFolder = dir.path() + QStringLiteral("/");
    s.program = QStringLiteral(ZORVO_ACQSIM);
    s.programArguments = arguments;
    s.debugFile = dir.path() + QStringLiteral("/Debug.txt");
    s.polygraphFile = dir.path() + QStringLiteral("/ipc_4.d1");
    s.recordingFile = dir.path() + QStringLiteral("/output_data.c1");
    s.answerTimeoutMs = 10000;
    return s;
}

// Asks the stand-in program (started with --step) to write `frames` frames
// and waits for its acknowledgement.
inline bool step(QProcess *program, int frames)
{
    program->write(QByteArray::number(frames) + "\n");
    while (!program->canReadLine()) {
        if (!program->waitForReadyRead(10000))
            return false;
    }
    return program->readLine().startsWith("ok");
}

struct RecordingDisplay : AcquisitionDisplay {
    std::vector<std::vector<qint32>> frames;
    std::vector<qint32> timebase;
    int readouts = 0;
    QStringList names;
    bool throwOnNextFrame = false;

    void addFrame(int count, const qint32 *values) override
    {
        if (throwOnNextFrame) {
            throwOnNextFrame = false;
            throw std::runtime_error("display failed");
        }
        frames.emplace_back(values, values + count);
    }
    void updateTimebase(qint32 value, int) override { timebase.push_back(value); }
    void drawReadouts(const double *, int) override { ++readouts; }
    void signalNamesAnswered(const QStringList &n) override { names = n; }
};

} // namespace acqtest
