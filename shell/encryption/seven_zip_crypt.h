#pragma once
// Encrypting one file into a password-protected 7-Zip archive beside it, and
// back, by running the outside 7-Zip program (7zz). No screens here: the
// password dialog asks and reports, this class does the work.
//
// The password goes to the program on its standard input, never into its
// arguments; the program runs in a session of its own so that it cannot ask
// a terminal. Nothing the user has is lost on the way:
// - encryption writes a temporary archive in the same folder, tests it with
//   the same password, and only then replaces the archive and deletes the
//   plain file (and its ".bak");
// - decryption extracts into a temporary folder beside the archive, and a
//   different plain file already there is kept under a free name.
#include "platform/process_runner.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace zorvo {

struct SevenZipOutcome {
    enum Status {
        Ok,
        DoubleEncrypt,  // the file to encrypt is already an archive
        NoPlainName,    // the archive's name holds no "_": nothing to decrypt to
        ProgramMissing, // the 7-Zip program was not found
        WrongPassword,  // 7-Zip reported a data error (exit code 2)
        Failed,         // anything else; `detail` says what
        Cancelled,      // the wait was cancelled; everything is as it was
    };
    Status status = Failed;
    QString path;   // the archive (encryption) or the plain file (decryption)
    QString keptAs; // decryption: where a differing plain file that was in the way now is
    QString detail; // the program's last error line, or what went wrong

    bool ok() const { return status == Ok; }
};

class SevenZipCrypt
{
public:
    // Runs the program and waits for it; the default is a plain ProcessRunner
    // wait. The password dialog puts in its cancelable wait.
    using Runner = std::function<RunResult(const QString &program, const QStringList &args, const RunOptions &options)>;

    // `programSetting`: the 7-Zip program as set in the Global Settings (a
    // path or a name looked up on PATH; empty means the Debian programs).
    explicit SevenZipCrypt(QString programSetting = {});

    void setRunner(Runner runner) { m_runner = std::move(runner); }

    // The program to run, or "" when it doesn't exist.
    static QString resolveProgram(const QString &programSetting);

    // Packs `file` into its archive (named by encryptedArchiveName) with
    // `password`; on success `path` is the archive and the plain file and its
    // ".bak" are gone.
    SevenZipOutcome encrypt(const QString &file, const QString &password);

    // Unpacks `archive` with `password` beside it; on success `path` is the
    // plain file. The archive stays.
    SevenZipOutcome decrypt(const QString &archive, const QString &password);

    // The line of the program's output that best says what went wrong: the
    // last "ERROR" line, else the last "WARNING" line, else the last line.
    static QString lastErrorLine(const QByteArray &output);

    // A name beside `path` that no file has yet, for keeping a file out of the way.
    static QString freeKeepName(const QString &path);

private:
    RunResult run(const QString &program, const QStringList &args, const QString &workDir, const QString &password);

    QString m_programSetting;
    Runner m_runner;
};

} // namespace zorvo
