#pragma once
// Outside programs. Programs are always started with an argument list (never
// through a shell command line). A runner remembers the processes it started,
// so that stop() can only ever end one of its own.
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zorvo {

struct RunResult {
    bool started = false;   // false: the program could not be started (see errorString)
    bool finished = false;  // ran to its end by itself
    bool timedOut = false;  // stopped because the time-out passed
    bool cancelled = false; // stopped because the wait was cancelled
    bool crashed = false;   // ended by a signal
    int exitCode = -1;
    QByteArray output;      // stdout + stderr when no output file was given
    QString errorString;

    bool ok() const { return finished && !crashed && exitCode == 0; }
};

struct RunOptions {
    QString workDir;
    int timeoutMs = -1;                        // <0: no time-out
    const std::atomic_bool *cancel = nullptr;  // set to stop waiting (and the program)
    QString outputFile;                        // stdout + stderr go here when set
    bool appendOutput = false;
    bool excludeUserInput = false;             // repaint while waiting, but no clicks or keys
    QByteArray input;                          // written to stdin, which is then closed
    bool newSession = false;                   // no controlling terminal: the program can't ask one
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

class ProcessRunner : public QObject
{
    Q_OBJECT
public:
    explicit ProcessRunner(QObject *parent = nullptr);

    // Starts a program detached: it runs on after this call, and after the
    // runner and the program itself have gone. Returns its process id, or 0
    // when it could not be started (errorString() says why).
    qint64 start(const QString &program, const QStringList &args, const QString &workDir = {});
    // The same with a working folder, an environment and an output file
    // (stdout and stderr, emptied first unless appendOutput) from `options`;
    // its time-out, cancel and input do not apply to a detached program.
    qint64 start(const QString &program, const QStringList &args, const RunOptions &options);
    // Starts a program and waits for it, keeping the windows painted. The
    // program is killed (with the processes it started) on time-out or cancel.
    RunResult runAndWait(const QString &program, const QStringList &args, const QString &workDir = {},
                         int timeoutMs = -1, const std::atomic_bool *cancel = nullptr,
                         const QString &outputFile = {});
    RunResult runAndWait(const QString &program, const QStringList &args, const RunOptions &options);

    // Asks a wait in progress to stop (for a Cancel button).
    void cancelWait() { m_cancelRequested = true; }

    // Process ids of started programs that are still running.
    QList<qint64> runningProcesses() const;
    // True while the process id still belongs to a program this runner
    // started (a process id reused by the system after our program ended does
    // not count).
    bool isOwnProcess(qint64 pid) const;
    // Stops one of our own programs (terminate, then kill after graceMs).
    // Returns false for any other process id.
    bool stop(qint64 pid, int graceMs = 2000);
    void stopAll(int graceMs = 2000);

    QString errorString() const { return m_error; }

    // Opens a file or an address with the desktop's associated program.
    static bool openWithAssociatedProgram(const QString &pathOrUrl);
    // The URL that openWithAssociatedProgram passes on: an address with a
    // scheme as it is, anything else as a local file.
    static QUrl urlForPathOrUrl(const QString &pathOrUrl);
    // Tests replace the desktop call (nullptr restores it).
    static void setOpenUrlHandler(std::function<bool(const QUrl &)> handler);

private:
    QString m_error;
    std::atomic_bool m_cancelRequested{false};
    struct Tracked {
        qint64 pid;
        QByteArray startTime; // from /proc, tells our process from a later one with the same id
    };
    std::vector<Tracked> m_started;
};

} // namespace zorvo
