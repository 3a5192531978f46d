/*
 * Draws sixteen colours as a four by four grid and lets the mouse pick two of them, shown as FG
 * and BG marks. Painting and hit testing both go through cellRect, so a click lands on the cell
 * that was drawn there. An index outside 0 to 15 becomes -1, and the setters repaint without
 * emitting changed; a left or right click on a cell does both.
 */
#include "editor/prefs/color_grid.h"

#include <QMouseEvent>
#include <QPainter>

#include "editor/prefs/editor_preferences_logic.h"

namespace zorvo {

ColorGrid::ColorGrid(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(tr("Left button: foreground, right button: background"));
}

void ColorGrid::setForegroundIndex(int index)
{
    m_fg = index >= 0 && index < 16 ? index : -1;
    update();
}

void ColorGrid::setBackgroundIndex(int index)
{
    m_bg = index >= 0 && index < 16 ? index : -1;
    update();
}

BgrColor ColorGrid::colorAt(int index)
{
    return index >= 0 && index < 16 ? kColorGridColors[size_t(index)] : clNone;
}

// Cells are numbered row by row. At the hinted width of 113 a cell is (113 - 1) / 4 = 28 wide, and
// index 6 gives column 2, row 1, so its corner is at (56, 28). The spare pixel leaves room for the
// last border line.
QRect ColorGrid::cellRect(int index) const
{
    const int cw = (width() - 1) / 4, ch = (height() - 1) / 4;
    return QRect((index % 4) * cw, (index / 4) * ch, cw, ch);
}

int ColorGrid::indexAt(const QPoint &pos) const
{
    for (int i = 0; i < 16; ++i)
        if (cellRect(i).contains(pos))
            return i;
    return -1;
}

void ColorGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < 16; ++i) {
        const QRect r = cellRect(i);
        p.fillRect(r, bgrToQColor(colorAt(i)));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r);
        QString mark;
        if (i == m_fg)
            mark += QStringLiteral("FG");
        if (i == m_bg)
            mark += mark.isEmpty() ? QStringLiteral("BG") : QStringLiteral("\nBG");
        if (!mark.isEmpty()) {
            // Readable on dark and light cells alike.
            const QColor c = bgrToQColor(colorAt(i));
            p.setPen(c.lightness() < 128 ? Qt::white : Qt::black);
            QFont f = font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 0.8);
            p.setFont(f);
            p.drawText(r, Qt::AlignCenter, mark);
        }
    }
}

void ColorGrid::mousePressEvent(QMouseEvent *event)
{
    const int i = indexAt(event->position().toPoint());
    if (i < 0)
        return;
    if (event->button() == Qt::LeftButton)
        m_fg = i;
    else if (event->button() == Qt::RightButton)
        m_bg = i;
    else
        return;
    update();
    emit changed();
}

} // namespace zorvo
