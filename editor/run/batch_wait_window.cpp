/*
 * Keeps a modal window with a seconds bar on screen while a batch job runs. run() resets the state
 * left by the previous job, starts the timer and stays in the runner until the job ends or is
 * cancelled. Meanwhile tick() and abort() are driven by the timer and the button; abort() reaches
 * the runner only through the shared atomic flag.
 */
#include "editor/run/batch_wait_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zorvo {

BatchWaitWindow::BatchWaitWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("form_parsing_batch"));
    setWindowTitle(QStringLiteral("Batch Processing"));
    setWindowModality(Qt::ApplicationModal);

    timeoutText = new QLabel(this);
    timeoutText->setObjectName(QStringLiteral("timeoutText"));
    timeoutText->setAlignment(Qt::AlignCenter);
    timeoutText->setText(QStringLiteral("\n\nBatch File timed out !!\n\nby pressing Abort,\nyou'll terminate the "
                                        "Batchjob\nand will go back to Zorvo."));
    timeoutText->setAutoFillBackground(true);
    QPalette info = timeoutText->palette();
    info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
    timeoutText->setPalette(info);
    timeoutText->hide();

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setTextVisible(false);
    abortButton = new QPushButton(QStringLiteral("Abort"), this);
    abortButton->setObjectName(QStringLiteral("abortButton"));
    connect(abortButton, &QPushButton::clicked, this, &BatchWaitWindow::abort);

    secondTimer = new QTimer(this);
    secondTimer->setObjectName(QStringLiteral("secondTimer"));
    secondTimer->setInterval(1000);
    connect(secondTimer, &QTimer::timeout, this, &BatchWaitWindow::tick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(abortButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(timeoutText);
    layout->addWidget(progressBar);
    layout->addLayout(buttons);
    setMinimumWidth(300);
}

RunResult BatchWaitWindow::run(const QString &program, const QStringList &args, const RunOptions &options,
                               int timeoutSeconds)
{
    m_aborted = false;
    // Must be cleared before the runner gets its address: a flag still set by an earlier Abort
    // would cancel the new job.
    m_abortFlag = false;
    timeoutText->hide();
    m_secondsLeft = timeoutSeconds;
    // At least 1, because a range of 0 to 0 turns a QProgressBar into a busy indicator.
    progressBar->setRange(0, qMax(1, timeoutSeconds));
    progressBar->setValue(0);
    adjustSize();
    if (QWidget *w = parentWidget() ? parentWidget()->window() : QApplication::activeWindow())
        move(w->geometry().center() - rect().center());
    show();
    secondTimer->start();
    m_waiting = true;
    // Queued, so the signal goes out once events are processed; the m_waiting test drops it if the
    // job has ended by then.
    QTimer::singleShot(0, this, [this] {
        if (m_waiting)
            emit waitStarted();
    });
    RunOptions o = options;
    o.cancel = &m_abortFlag;
    o.timeoutMs = -1; // the time-out only shows its note: Abort is the way out
    const RunResult result = m_runner.runAndWait(program, args, o);
    m_waiting = false;
    secondTimer->stop();
    hide();
    return result;
}

void BatchWaitWindow::tick()
{
    --m_secondsLeft;
    // With 30 seconds, the first tick leaves 29 and shows 30 - 29 = 1. With 0 seconds, the maximum
    // is 1 and -1 is left, so qMin holds the resulting 2 at 1 and the note appears on that tick.
    progressBar->setValue(qMin(progressBar->maximum(), progressBar->maximum() - m_secondsLeft));
    if (m_secondsLeft <= 0) {
        secondTimer->stop();
        timeoutText->show();
        adjustSize();
    }
}

void BatchWaitWindow::abort()
{
    secondTimer->stop();
    m_aborted = true;
    m_abortFlag = true;
    hide();
}

void BatchWaitWindow::reject()
{
}

BatchWaitWindow *batchWaitWindow()
{
    // A QPointer turns null when the parent window deletes this one, so the next call creates a
    // new window instead of returning a dangling pointer.
    static QPointer<BatchWaitWindow> window;
    if (!window)
        window = new BatchWaitWindow(QApplication::activeWindow());
    return window;
}

} // namespace zorvo
