#pragma once
// "Pack all sources in zip-file": the files of a program's code tree (found
// in the program's folder, else in the library folder) and its ".asm" are
// packed into "<program>.zip" by the outside 7-Zip program, run with an
// argument list. The list of files goes to 7-Zip in
// "<program>_temp_zip_list.txt". 7-Zip writes a temporary archive beside the
// target, which replaces "<program>.zip" only when 7-Zip succeeded: a failed
// or stopped pack leaves the previous archive as it was.
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/process_runner.h"

namespace zorvo {

struct PackOutcome {
    enum Status { Ok, ProgramMissing, ListNotWritten, Failed, TimedOut, Cancelled };
    Status status = Failed;
    QString archive;
    QString detail; // 7-Zip's message, or what went wrong

    bool ok() const { return status == Ok; }
};

class SourcePacker
{
public:
    // Runs 7-Zip and waits; the default is a plain ProcessRunner wait. The
    // editor puts in a wait with a Cancel button.
    using Runner = std::function<RunResult(const QString &program, const QStringList &args, const RunOptions &options)>;

    // The files to pack: for the first name and every later one that differs
    // from it, mainPath + name when it exists, else libPath + name when that
    // exists (missing files are left out); then mainPath + the first name
    // with the extension ".asm" when it exists. A folder may be given with
    // or without its last "/"; an empty one holds no file.
    static QStringList packList(const QStringList &topLevelNames, const QString &mainPath, const QString &libPath);
    // "<program without extension>_temp_zip_list.txt" and "<program without extension>.zip".
    static QString listFileFor(const QString &program);
    static QString archiveFor(const QString &program);

    // `programSetting`: the 7-Zip program of the Global Settings (a path or a
    // name looked up on PATH; empty: 7zz, then 7z).
    explicit SourcePacker(QString programSetting = {});
    void setRunner(Runner runner) { m_runner = std::move(runner); }
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // Packs `files` into the program's archive.
    PackOutcome pack(const QString &program, const QStringList &files);

private:
    QString m_programSetting;
    Runner m_runner;
    int m_timeoutMs = 10 * 60 * 1000;
};

} // namespace zorvo
