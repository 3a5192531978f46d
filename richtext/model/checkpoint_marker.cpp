/*
 * Sizes and paints the inline marker that stands for an anchor's object character: the layout
 * first asks for its room, taken from the font of the character's format, and then passes the
 * rectangle in which the shape is drawn to scale.
 */
#include "richtext/model/checkpoint_marker.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>

namespace zorvo {

CheckpointMarker::CheckpointMarker(QObject *parent)
    : QObject(parent)
{
}

QSizeF CheckpointMarker::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    // Half as wide as the font is high: 16 high gives 8 by 16.
    const QFontMetricsF metrics(format.toCharFormat().font());
    return QSizeF(metrics.height() / 2, metrics.height());
}

void CheckpointMarker::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                  const QTextFormat &)
{
    // A small green flag on a pole, like an anchor mark in a margin.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor green(0, 128, 0);
    painter->setPen(QPen(green, 1));
    const qreal x = rect.left() + 1;
    painter->drawLine(QPointF(x, rect.top() + 1), QPointF(x, rect.bottom() - 1));
    QPainterPath flag;
    // In a rectangle 20 high the tip lies 4 below the top.
    flag.moveTo(x, rect.top() + 1);
    flag.lineTo(rect.right() - 1, rect.top() + rect.height() / 5);
    flag.lineTo(x, rect.top() + rect.height() * 2 / 5);
    flag.closeSubpath();
    painter->fillPath(flag, green);
    painter->restore();
}

} // namespace zorvo
