/*
 * Shows the messages of a running compile and lets the user ask for its end. A run is bracketed by
 * beginRun and endRun, with addLine in between; showUntilClosed may follow to leave the messages
 * up with an OK button. Stopping is cooperative: the button sets a flag, which the code that runs
 * the compiler has to watch.
 */
#include "jal/compile/compile_progress_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/child/child_window.h"

namespace zorvo {

CompileProgressWindow::CompileProgressWindow(const QString &objectName, const QString &title,
                                             const QString &stopCaption, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(objectName);
    setWindowTitle(title);
    resize(383, 220);
    auto *layout = new QVBoxLayout(this);
    messageText = new QPlainTextEdit(this);
    messageText->setObjectName("messageText");
    messageText->setReadOnly(true);
    okButton = new QPushButton("OK", this);
    okButton->setObjectName("okButton");
    okButton->hide();
    connect(okButton, &QPushButton::clicked, this, &QWidget::hide);
    stopButton = new QPushButton(stopCaption, this);
    stopButton->setObjectName(stopCaption.toLower() + "Button");
    stopButton->hide();
    // The button is disabled after one click, as the request stays set until beginRun clears it
    // for the next run.
    connect(stopButton, &QPushButton::clicked, this, [this] {
        stopRequested = true;
        stopButton->setEnabled(false);
    });
    layout->addWidget(messageText);
    layout->addWidget(okButton);
    layout->addWidget(stopButton);
}

void CompileProgressWindow::addLine(const QString &text)
{
    messageText->appendPlainText(text);
    // Lets the new line be painted while the caller is still busy; clicks and keys are held back,
    // so no handler can be entered from here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CompileProgressWindow::beginRun()
{
    messageText->clear();
    okButton->hide();
    stopRequested = false;
    stopButton->setEnabled(true);
    stopButton->show();
    if (auto *main = qobject_cast<QWidget *>(ChildWindow::mainForm()))
        move(main->geometry().center() - rect().center());
    // Qt applies a changed modality at the next show, so a window that is still up has to be
    // hidden first.
    hide();
    setWindowModality(Qt::ApplicationModal);
    show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CompileProgressWindow::endRun()
{
    // Override cursors are stacked, so this must match the one set in beginRun.
    QApplication::restoreOverrideCursor();
    stopButton->hide();
    hide();
    setWindowModality(Qt::NonModal);
}

void CompileProgressWindow::showUntilClosed()
{
    okButton->show();
    show();
    raise();
    activateWindow();
    okButton->setFocus();
}

void CompileProgressWindow::keyPressEvent(QKeyEvent *event)
{
    // While the compiler runs only the stop button ends anything.
    const bool closer = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return
                        || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, which is masked out so that it closes the
    // window too. A visible OK button marks the state in which closing is allowed.
    if (closer && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && okButton->isVisible()) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zorvo
