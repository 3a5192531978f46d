/*
 * Starts outside programs in two ways. start() launches one detached and records its process id
 * with its start time in m_started; runningProcesses, isOwnProcess, stop and stopAll work from
 * that list. runAndWait() instead keeps the program as a child, spins a local event loop until it
 * ends, times out or is cancelled, and puts the outcome in a RunResult without touching the list.
 * Separately, static functions turn a path or address into a URL and pass it to the desktop or to
 * a replacement handler.
 */
#include "platform/process_runner.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace zorvo {

namespace {

// One handler for the whole process, built on first use; while it is empty the desktop call is
// used.
std::function<bool(const QUrl &)> &openUrlHandler()
{
    static std::function<bool(const QUrl &)> handler;
    return handler;
}

// Each program gets its own process group so that a time-out or cancel also
// ends the processes it started (a script's children). A new session is also
// a new group, and in addition leaves the program without a terminal, so that
// a program which would prompt there reads its standard input instead.
void putInOwnGroup(QProcess &p, bool newSession = false)
{
    // The modifier runs in the child before the program is loaded. Either call makes the child the
    // leader of a group whose id equals its process id, which killGroup relies on.
    if (newSession)
        p.setChildProcessModifier([] { ::setsid(); });
    else
        p.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void killGroup(QProcess &p)
{
    const qint64 pid = p.processId();
    // A negative id signals the whole group. The check matters because an id of 0 would signal our
    // own group.
    if (pid > 0)
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
    p.kill();
}

// The start time of a process (field 22 of /proc/<pid>/stat); empty when
// there is no such process.
QByteArray processStartTime(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // For "42 (a b) S 1" the last ")" is at index 7, so the text from index 9 starts with the
    // state "S". The last one is searched for because the name may itself hold a ")".
    const QByteArray stat = f.readAll();
    // The command name in parentheses may hold spaces; count fields after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    return fields.size() > 19 ? fields[19] : QByteArray();
}

// Running, not a zombie left for its parent to collect.
bool isRunning(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled. Zero and
    // negative ids are turned away first, since kill() takes them for groups.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    // The process answered the signal check, so without a readable stat file it counts as running.
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

} // namespace

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent)
{
}

qint64 ProcessRunner::start(const QString &program, const QStringList &args, const QString &workDir)
{
    RunOptions options;
    options.workDir = workDir;
    return start(program, args, options);
}

qint64 ProcessRunner::start(const QString &program, const QStringList &args, const RunOptions &options)
{
    m_error.clear();
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!options.workDir.isEmpty())
        p.setWorkingDirectory(options.workDir);
    p.setProcessEnvironment(options.environment);
    p.setStandardInputFile(QProcess::nullDevice());
    if (options.outputFile.isEmpty()) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    } else {
        // Both streams append to one file, so that neither writes over the other.
        QFile out(options.outputFile);
        // Opening the file here empties it when not appending, and reports an unwritable file
        // before any program is started.
        if (!out.open(options.appendOutput ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = QStringLiteral("Couldn't write %1: %2").arg(options.outputFile, out.errorString());
            return 0;
        }
        out.close();
        p.setStandardOutputFile(options.outputFile, QIODevice::Append);
        p.setStandardErrorFile(options.outputFile, QIODevice::Append);
    }
    qint64 pid = 0;
    if (!p.startDetached(&pid) || pid <= 0) {
        m_error = p.errorString();
        if (m_error.isEmpty() || m_error == QLatin1String("Unknown error"))
            m_error = QStringLiteral("The program \"%1\" could not be started").arg(program);
        return 0;
    }
    // The start time is taken right after the launch; isOwnProcess compares it later to tell our
    // program from another one with the same id.
    m_started.push_back({pid, processStartTime(pid)});
    return pid;
}

QList<qint64> ProcessRunner::runningProcesses() const
{
    QList<qint64> pids;
    for (const Tracked &t : m_started)
        if (isOwnProcess(t.pid))
            pids.append(t.pid);
    return pids;
}

bool ProcessRunner::isOwnProcess(qint64 pid) const
{
    for (const Tracked &t : m_started)
        if (t.pid == pid)
            return isRunning(pid) && processStartTime(pid) == t.startTime;
    return false;
}

bool ProcessRunner::stop(qint64 pid, int graceMs)
{
    // Checked before any signal goes out, so an id that is unknown or now belongs to another
    // process is left alone.
    if (!isOwnProcess(pid))
        return false;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    // Blocks the calling thread, looking every 10 ms, and ends early once the process is gone.
    // With a graceMs of 0 the kill follows at once if it still runs.
    while (isRunning(pid) && clock.elapsed() < graceMs)
        QThread::msleep(10);
    if (isRunning(pid))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    std::erase_if(m_started, [pid](const Tracked &t) { return t.pid == pid; });
    return true;
}

void ProcessRunner::stopAll(int graceMs)
{
    // A copy of the ids, because stop() erases from m_started. The programs are stopped one after
    // another, so three that ignore SIGTERM take about 6 seconds at the default grace time.
    const QList<qint64> pids = runningProcesses();
    for (qint64 pid : pids)
        stop(pid, graceMs);
    m_started.clear();
}

RunResult ProcessRunner::runAndWait(const QString &program, const QStringList &args, const QString &workDir,
                                    int timeoutMs, const std::atomic_bool *cancel, const QString &outputFile)
{
    RunOptions o;
    o.workDir = workDir;
    o.timeoutMs = timeoutMs;
    o.cancel = cancel;
    o.outputFile = outputFile;
    return runAndWait(program, args, o);
}

RunResult ProcessRunner::runAndWait(const QString &program, const QStringList &args, const RunOptions &options)
{
    RunResult r;
    m_error.clear();
    // Cleared at the start of each run, so a cancelWait() made before it has no effect on it.
    m_cancelRequested = false;

    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(options.environment);
    if (!options.workDir.isEmpty())
        p.setWorkingDirectory(options.workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!options.outputFile.isEmpty())
        p.setStandardOutputFile(options.outputFile,
                                options.appendOutput ? QIODevice::Append : QIODevice::Truncate);
    // Without input the program reads an immediate end of file instead of waiting on a pipe.
    if (options.input.isEmpty())
        p.setStandardInputFile(QProcess::nullDevice());
    putInOwnGroup(p, options.newSession);

    // Declared after p and so destroyed before it. As the context object of the connections it
    // takes them along, and p's destructor cannot call lambdas whose locals are gone.
    QEventLoop loop;
    bool done = false;
    connect(&p, &QProcess::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // QProcess does not emit finished for a program that failed to start, so that case has to end
    // the loop itself. Other errors are left to finished or to the poll.
    connect(&p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            done = true;
            loop.quit();
        }
    });
    if (options.outputFile.isEmpty()) {
        connect(&p, &QProcess::readyReadStandardOutput, &loop, [&] { r.output += p.readAllStandardOutput(); });
    }

    p.start();
    if (!p.waitForStarted(10000)) {
        r.errorString = p.errorString();
        m_error = r.errorString;
        return r;
    }
    r.started = true;
    if (!options.input.isEmpty()) {
        p.write(options.input);
        // The channel closes only after the buffered input has been written; the program then sees
        // the end of its input.
        p.closeWriteChannel();
    }

    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(25);
    // The cancel flag is a plain atomic that sends no signal, so it is looked at every 25 ms.
    // Cancel is tested before the time-out and wins when both are due; a timeoutMs of 0 expires at
    // the first tick.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((options.cancel && options.cancel->load()) || m_cancelRequested) {
            r.cancelled = true;
            loop.quit();
        } else if (options.timeoutMs >= 0 && clock.elapsed() >= options.timeoutMs) {
            r.timedOut = true;
            loop.quit();
        }
    });
    poll.start();
    // A short program may already have ended during waitForStarted. Its quit() would then have
    // come before exec(), and the loop would wait for a signal that never comes again.
    if (!done && p.state() != QProcess::NotRunning)
        loop.exec(options.excludeUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    poll.stop();

    if (r.cancelled || r.timedOut) {
        killGroup(p);
        // Lets QProcess collect the killed child before p is destroyed.
        p.waitForFinished(5000);
        r.errorString = r.timedOut ? QStringLiteral("The program did not finish in time")
                                   : QStringLiteral("Cancelled");
    } else {
        r.finished = p.exitStatus() == QProcess::NormalExit;
        r.crashed = p.exitStatus() == QProcess::CrashExit;
        if (r.crashed)
            r.errorString = p.errorString();
    }
    // Picks up what arrived after the last readyRead signal, including output written before a
    // kill.
    if (options.outputFile.isEmpty())
        r.output += p.readAllStandardOutput();
    // Stays -1 after a crash, a time-out or a cancel, so that an exit code of 0 or more means the
    // program ended by itself.
    r.exitCode = r.finished ? p.exitCode() : -1;
    m_error = r.errorString;
    return r;
}

QUrl ProcessRunner::urlForPathOrUrl(const QString &pathOrUrl)
{
    const QString t = pathOrUrl.trimmed();
    // A scheme needs at least two letters, so that "c:\x" stays a path.
    const qsizetype colon = t.indexOf(u':');
    // "mailto:x" has its colon at 6 and only scheme characters before it, so it is tried as a URL.
    // "c:\x" (colon at 1), "my file:2" (a space) and names without a colon go on as local files.
    if (colon >= 2) {
        bool schemeChars = t[0].isLetter();
        for (qsizetype i = 1; i < colon && schemeChars; ++i) {
            const QChar c = t[i];
            schemeChars = c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.';
        }
        if (schemeChars) {
            const QUrl u(t);
            if (u.isValid())
                return u;
        }
    }
    // A relative name is resolved against the current folder of this process.
    return QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
}

bool ProcessRunner::openWithAssociatedProgram(const QString &pathOrUrl)
{
    const QUrl url = urlForPathOrUrl(pathOrUrl);
    if (openUrlHandler())
        return openUrlHandler()(url);
    return QDesktopServices::openUrl(url);
}

void ProcessRunner::setOpenUrlHandler(std::function<bool(const QUrl &)> handler)
{
    openUrlHandler() = std::move(handler);
}

} // namespace zorvo
