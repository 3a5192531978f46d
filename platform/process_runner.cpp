#include "platform/process_runner.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::function<bool(const QUrl &)> &openUrlHandler()
{
    static std::function<bool(const QUrl &)> handler;
    return handler;
}

// Each program gets its own process group so that a time-out or cancel also
// ends the processes it started (a script's children).
void putInOwnGroup(QProcess &p)
{
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void killGroup(QProcess &p)
{
    const qint64 pid = p.processId();
    if (pid > 0)
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
    p.kill();
}

} // namespace

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent)
{
}

ProcessRunner::~ProcessRunner()
{
    // Programs started to run on are left running: detach them from their
    // QProcess objects, which would otherwise kill them when destroyed.
    for (Tracked &t : m_started) {
        if (t.process) {
            t.process->disconnect(this);
            t.process->setParent(nullptr);
            QObject::connect(t.process, &QProcess::finished, t.process, &QObject::deleteLater);
            if (t.process->state() == QProcess::NotRunning)
                t.process->deleteLater();
        }
    }
}

qint64 ProcessRunner::start(const QString &program, const QStringList &args, const QString &workDir)
{
    m_error.clear();
    auto *p = new QProcess(this);
    p->setProgram(program);
    p->setArguments(args);
    if (!workDir.isEmpty())
        p->setWorkingDirectory(workDir);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    putInOwnGroup(*p);
    p->start();
    if (!p->waitForStarted(10000)) {
        m_error = p->errorString();
        delete p;
        return 0;
    }
    const qint64 pid = p->processId();
    m_started.push_back({pid, p});
    connect(p, &QProcess::finished, this, [this, p, pid](int exitCode, QProcess::ExitStatus) {
        for (Tracked &t : m_started)
            if (t.process == p)
                t.process = nullptr;
        std::erase_if(m_started, [](const Tracked &t) { return t.process == nullptr; });
        p->deleteLater();
        emit processFinished(pid, exitCode);
    });
    return pid;
}

QList<qint64> ProcessRunner::runningProcesses()
{
    QList<qint64> pids;
    for (const Tracked &t : m_started)
        if (t.process && t.process->state() != QProcess::NotRunning)
            pids.append(t.pid);
    return pids;
}

bool ProcessRunner::isOwnProcess(qint64 pid) const
{
    for (const Tracked &t : m_started)
        if (t.pid == pid && t.process)
            return true;
    return false;
}

bool ProcessRunner::stop(qint64 pid, int graceMs)
{
    for (const Tracked &t : m_started) {
        if (t.pid != pid || !t.process)
            continue;
        QProcess *p = t.process;
        if (p->state() == QProcess::NotRunning)
            return true;
        p->terminate();
        if (!p->waitForFinished(graceMs))
            killGroup(*p);
        p->waitForFinished(1000);
        return true;
    }
    return false;
}

void ProcessRunner::stopAll(int graceMs)
{
    const QList<qint64> pids = runningProcesses();
    for (qint64 pid : pids)
        stop(pid, graceMs);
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
    if (options.input.isEmpty())
        p.setStandardInputFile(QProcess::nullDevice());
    putInOwnGroup(p);

    QEventLoop loop;
    bool done = false;
    connect(&p, &QProcess::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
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
        p.closeWriteChannel();
    }

    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(25);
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
    if (!done && p.state() != QProcess::NotRunning)
        loop.exec(options.excludeUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    poll.stop();

    if (r.cancelled || r.timedOut) {
        killGroup(p);
        p.waitForFinished(5000);
        r.errorString = r.timedOut ? QStringLiteral("The program did not finish in time")
                                   : QStringLiteral("Cancelled");
    } else {
        r.finished = p.exitStatus() == QProcess::NormalExit;
        r.crashed = p.exitStatus() == QProcess::CrashExit;
        if (r.crashed)
            r.errorString = p.errorString();
    }
    if (options.outputFile.isEmpty())
        r.output += p.readAllStandardOutput();
    r.exitCode = r.finished ? p.exitCode() : -1;
    m_error = r.errorString;
    return r;
}

QUrl ProcessRunner::urlForPathOrUrl(const QString &pathOrUrl)
{
    const QString t = pathOrUrl.trimmed();
    // A scheme needs at least two letters, so that "c:\x" stays a path.
    const qsizetype colon = t.indexOf(u':');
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
