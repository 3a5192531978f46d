#pragma once
// Waiting for an outside program that may take long (7-Zip on a big file):
// the windows stay painted, take no clicks or keys, and a small box with a
// Cancel button appears when the wait lasts. Cancel stops the program.
#include "platform/process_runner.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace zorvo {

class ProgramWaitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProgramWaitDialog(QWidget *parent = nullptr);

    // Runs the program and waits; `text` is shown in the box. The result says
    // `cancelled` when the user cancelled.
    RunResult run(const QString &text, const QString &program, const QStringList &args, RunOptions options);

    // How long a wait lasts before the box shows (milliseconds; 0 at once).
    void setShowDelay(int ms) { m_showDelay = ms; }

    // True while a program runs.
    bool isWaiting() const { return m_waiting; }

    QLabel *textLabel = nullptr;
    QPushButton *cancelButton = nullptr;

public slots:
    // Stops the program being waited for.
    void cancelWait();

signals:
    // The program has been started and the wait begins.
    void waitStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    ProcessRunner m_runner;
    int m_showDelay = 400;
    bool m_waiting = false;
};

} // namespace zorvo
