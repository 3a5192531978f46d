#include "editor/prefs/color_grid.h"

#include <QMouseEvent>
#include <QPainter>

#include "editor/prefs/editor_preferences_logic.h"

ColorGrid::ColorGrid(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(tr("Left button: foreground, right button: background"));
}

void ColorGrid::SetForegroundIndex(int index)
{
    m_fg = index >= 0 && index < 16 ? index : -1;
    update();
}

void ColorGrid::SetBackgroundIndex(int index)
{
    m_bg = index >= 0 && index < 16 ? index : -1;
    update();
}

TColor ColorGrid::ColorAt(int index)
{
    return index >= 0 && index < 16 ? kColorGridColors[size_t(index)] : clNone;
}

QRect ColorGrid::CellRect(int index) const
{
    const int cw = (width() - 1) / 4, ch = (height() - 1) / 4;
    return QRect((index % 4) * cw, (index / 4) * ch, cw, ch);
}

int ColorGrid::IndexAt(const QPoint &pos) const
{
    for (int i = 0; i < 16; ++i)
        if (CellRect(i).contains(pos))
            return i;
    return -1;
}

void ColorGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < 16; ++i) {
        const QRect r = CellRect(i);
        p.fillRect(r, tcolorToQColor(ColorAt(i)));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r);
        QString mark;
        if (i == m_fg)
            mark += QStringLiteral("FG");
        if (i == m_bg)
            mark += mark.isEmpty() ? QStringLiteral("BG") : QStringLiteral("\nBG");
        if (!mark.isEmpty()) {
            // Readable on dark and light cells alike.
            const QColor c = tcolorToQColor(ColorAt(i));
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
    const int i = IndexAt(event->position().toPoint());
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
