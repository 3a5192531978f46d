/*
 * Shows a read-only text in its own tool window and closes it on certain keys and clicks. showText
 * fills, sizes and places the window before showing it. Showing installs an event filter on the
 * whole application and hiding removes it, so the closing rules apply only while the window is
 * visible.
 */
#include "editor/window/on_top_message.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zorvo {

OnTopMessage::OnTopMessage(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("onTopMessage"));
    // Closing also deletes the window, so a pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    messageText = new QPlainTextEdit(this);
    messageText->setObjectName(QStringLiteral("messageText"));
    messageText->setReadOnly(true);
    messageText->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(messageText);
}

void OnTopMessage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnTopMessage::showText(const QString &caption, const QStringList &lines, const QPoint &topLeft)
{
    setWindowTitle(caption);
    messageText->setPlainText(lines.join(QLatin1Char('\n')));
    const QFontMetrics fm(messageText->font());
    int widest = 50;
    for (const QString &l : lines)
        widest = qMax(widest, fm.horizontalAdvance(l));
    // With three lines, a widest one of 200 and a line height of 15, the window becomes 220 by 75.
    // An empty list gives 70 by 30.
    resize(widest + 20, int(lines.size()) * fm.height() + 30);
    move(topLeft);
    show();
}

void OnTopMessage::showEvent(QShowEvent *event)
{
    // Watched application-wide while shown: the pop-up does not take the
    // keyboard from the editor, yet Escape there must close it.
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void OnTopMessage::hideEvent(QHideEvent *event)
{
    // A filter left in place would go on swallowing Escape for the whole application while the
    // window is hidden.
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool OnTopMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        // The key stops here, so the editor does not act on the same Escape.
        return true;
    }
    // F1 closes it when it has the keyboard (F1 elsewhere asks for help).
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == this || isAncestorOf(w))) {
            close();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::NonClientAreaMouseButtonPress) {
        // The filter also sees events sent to objects that are not widgets, such as native window
        // objects; the cast gives null for them and they close nothing.
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w != this && !isAncestorOf(w))
            close();
    }
    // An outside click is passed on, so it still does its usual work where it landed.
    return false;
}

} // namespace zorvo
