/*
 * Lays buttons out in a grid of equal cells that wraps at the strip's width. The largest button
 * sets the cell, and cell and width give the columns, which decide both the positions and the
 * height asked of the layout. A new list or a resize places them again.
 */
#include "shell/main_window/shortcut_strip.h"

#include <QResizeEvent>

namespace zorvo {

ShortcutStrip::ShortcutStrip(QWidget *parent)
    : QWidget(parent)
{
    // The strip never widens the panel; its height follows its width.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ShortcutStrip::setButtons(const QList<QWidget *> &buttons)
{
    m_buttons.clear();
    for (QWidget *b : buttons) {
        if (!b)
            continue;
        if (b->parentWidget() != this)
            b->setParent(this);
        // setParent hides a widget, so a button just taken over must be shown again.
        b->show();
        m_buttons.append(b);
    }
    arrange();
    updateGeometry();
}

QList<QWidget *> ShortcutStrip::buttons() const
{
    QList<QWidget *> list;
    // A button deleted elsewhere leaves a null pointer; skipping it closes the gap at the next
    // arrange.
    for (const QPointer<QWidget> &b : m_buttons)
        if (b)
            list.append(b);
    return list;
}

QSize ShortcutStrip::cellSize() const
{
    QSize cell(19, 19);
    for (const QPointer<QWidget> &b : m_buttons)
        if (b)
            cell = cell.expandedTo(b->size().expandedTo(b->minimumSize()));
    return cell;
}

int ShortcutStrip::perLine(int width) const
{
    return qMax(1, width / qMax(1, cellSize().width()));
}

QSize ShortcutStrip::sizeHint() const
{
    const QSize cell = cellSize();
    return QSize(cell.width() * qMax<qsizetype>(1, buttons().size()), cell.height());
}

QSize ShortcutStrip::minimumSizeHint() const
{
    return cellSize();
}

int ShortcutStrip::heightForWidth(int width) const
{
    const qsizetype n = qMax<qsizetype>(1, buttons().size());
    // Rounds up: 7 buttons at 5 per line give (7 + 4) / 5 = 2 lines.
    const int lines = int((n + perLine(width) - 1) / perLine(width));
    return lines * cellSize().height();
}

void ShortcutStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void ShortcutStrip::arrange()
{
    const QSize cell = cellSize();
    const int columns = perLine(width());
    int i = 0;
    for (QWidget *b : buttons()) {
        b->setGeometry(QRect(QPoint((i % columns) * cell.width(), (i / columns) * cell.height()), b->size()));
        ++i;
    }
}

} // namespace zorvo
