#pragma once
// "Batch Processing": shown while the program waits for a batch job. A bar
// counts the seconds up to the time-out; when it is reached a note says so
// and the job goes on. Abort ends the job (and what it started) and closes
// the window. One window serves every editor; it is created on first use.
#include <QDialog>

#include <atomic>

#include "platform/process_runner.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zorvo {

class BatchWaitWindow : public QDialog
{
    Q_OBJECT
public:
    explicit BatchWaitWindow(QWidget *parent = nullptr);

    // Runs the job and waits for it with the window shown; the result says
    // `cancelled` when it was aborted.
    RunResult run(const QString &program, const QStringList &args, const RunOptions &options, int timeoutSeconds);

    bool isWaiting() const { return m_waiting; }
    int secondsLeft() const { return m_secondsLeft; }
    bool aborted() const { return m_aborted; }
    // The runner of the batch jobs (only its own jobs are ever stopped).
    ProcessRunner &runner() { return m_runner; }

    QLabel *timeoutText = nullptr;
    QPushButton *abortButton = nullptr;
    QProgressBar *progressBar = nullptr;
    QTimer *secondTimer = nullptr;

public slots:
    // One second passed.
    void tick();
    // Ends the job that is waited for.
    void abort();

signals:
    // The job was started and the wait begins.
    void waitStarted();

protected:
    void reject() override; // Escape does not end a job; only Abort does

private:
    ProcessRunner m_runner;
    std::atomic_bool m_abortFlag{false};
    bool m_waiting = false;
    bool m_aborted = false;
    int m_secondsLeft = 0;
};

// The shared window (created on first use, kept for the run).
BatchWaitWindow *batchWaitWindow();

} // namespace zorvo
