#pragma once
// Runs the real zorvo program for a test: offscreen, with the per-user
// folders kept inside a temporary home, questions answered from the
// environment and an optional automatic quit.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace {

constexpr const char *kShown = "zorvo: main window shown";

struct ProcessRun {
    int exitCode = -1;
    bool crashed = false; // ended by a signal (exitCode is then meaningless)
    QString stderrText;
    QString stdoutText;
    bool finished = false;
};

class ZorvoProcess
{
public:
    ZorvoProcess(const QStringList &args, const QString &answers, int quitAfterMs, const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZORVO_TEST_ANSWERS"), answers);
        if (quitAfterMs > 0)
            env.insert(QStringLiteral("ZORVO_TEST_QUIT_AFTER_MS"), QString::number(quitAfterMs));
        // keep the per-user folders of the test run out of the real home
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(home);
        m_process.start(QStringLiteral(ZORVO_EXE), args);
    }
    ~ZorvoProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // Waits (blocking on the pipe, without sleeping) until the program has
    // written `text` to stderr; false when it ended or the time ran out first.
    bool waitForStderr(const QString &text, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        m_process.setReadChannel(QProcess::StandardError);
        bool seen = false;
        for (;;) {
            m_stderr += m_process.readAllStandardError();
            seen = QString::fromLocal8Bit(m_stderr).contains(text);
            const qint64 left = timeoutMs - t.elapsed();
            if (seen || left <= 0 || !running())
                break;
            m_process.waitForReadyRead(int(left));
        }
        m_process.setReadChannel(QProcess::StandardOutput);
        return seen;
    }
    ProcessRun finish(int timeoutMs = 30000)
    {
        ProcessRun r;
        r.finished = m_process.waitForFinished(timeoutMs);
        r.exitCode = m_process.exitCode();
        r.crashed = m_process.exitStatus() == QProcess::CrashExit;
        m_stderr += m_process.readAllStandardError();
        r.stderrText = QString::fromLocal8Bit(m_stderr);
        r.stdoutText = QString::fromLocal8Bit(m_process.readAllStandardOutput());
        return r;
    }

private:
    QProcess m_process;
    QByteArray m_stderr; // read so far by waitForStderr
};

} // namespace
