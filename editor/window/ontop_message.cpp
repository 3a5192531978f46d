/*
 * Wraps a read-only, unwrapped text in a stay-on-top tool window that showText fills, sizes,
 * places and shows in one call.
 */
#include "editor/window/ontop_message.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm_ontop_message::TForm_ontop_message(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_ontop_message"));
    // The object is deleted once closed, so each further message needs a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1);
}

void TForm_ontop_message::showText(const QString &caption, const QStringList &lines, const QPoint &topLeft)
{
    setWindowTitle(caption);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    const QFontMetrics fm(Memo1->font());
    int widest = 50;
    for (const QString &l : lines)
        widest = qMax(widest, fm.horizontalAdvance(l));
    // Two lines with a widest of 30 and a height of 15 give 70 by 60, as the width starts from 50.
    resize(widest + 20, int(lines.size()) * fm.height() + 30);
    move(topLeft);
    show();
}
