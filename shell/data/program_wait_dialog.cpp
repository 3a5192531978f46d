/*
 * Runs an outside program while the application's windows keep painting but get no user input,
 * apart from this box. run() puts an event filter on the whole application, starts the timer for
 * the delayed box and then blocks in the runner, whose event loop serves both. m_waiting is true
 * for just that span and gates the filter, the timers and cancelling. Cancelling merely asks the
 * runner to stop; the box is hidden when runAndWait returns.
 */
#include "shell/data/program_wait_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zorvo {

namespace {

// Shortcuts are listed beside plain keys because they can trigger an action without a key press
// reaching a widget, and Close because other windows must stay open during the wait.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

ProgramWaitDialog::ProgramWaitDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("programWaitDialog"));
    setWindowTitle(QStringLiteral("Please wait"));
    setWindowModality(Qt::ApplicationModal);
    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->setWordWrap(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &ProgramWaitDialog::cancelWait);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(textLabel);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

RunResult ProgramWaitDialog::run(const QString &text, const QString &program, const QStringList &args,
                                 RunOptions options)
{
    textLabel->setText(text);
    // User input goes nowhere but to this box while the program runs; the
    // event loop of the wait still paints every window.
    options.excludeUserInput = false;
    qApp->installEventFilter(this);
    m_waiting = true;
    QTimer showTimer;
    showTimer.setSingleShot(true);
    connect(&showTimer, &QTimer::timeout, this, [this] {
        if (m_waiting)
            show();
    });
    // With the default of 400 ms, a program that ends after 100 ms never brings up the box, since
    // the timer is stopped first.
    showTimer.start(m_showDelay);
    // A zero timer fires once the event loop runs, so the signal comes from inside the wait, not
    // before it.
    QTimer::singleShot(0, this, [this] {
        if (m_waiting)
            emit waitStarted();
    });
    const RunResult result = m_runner.runAndWait(program, args, options);
    m_waiting = false;
    showTimer.stop();
    qApp->removeEventFilter(this);
    hide();
    return result;
}

void ProgramWaitDialog::cancelWait()
{
    if (m_waiting)
        m_runner.cancelWait();
}

void ProgramWaitDialog::reject()
{
    // Escape or the close box cancels the program; the box goes when the wait ends.
    cancelWait();
}

bool ProgramWaitDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_waiting || !isUserInput(event->type()))
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget) // window handles and the like: their widget gets its own event
        return false;
    // True swallows the event. Comparing top-level windows lets the box's own children, such as
    // the Cancel button, through.
    return widget->window() != this;
}

} // namespace zorvo
