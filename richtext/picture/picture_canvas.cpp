/*
 * Paints a picture, pen strokes and a drag outline as layers of one widget and turns mouse input
 * into signals. The setters change the stored layers and ask for a repaint, and paintEvent stacks
 * them afresh each time. compose sends that same painting into an image, so what gets saved
 * matches the screen except for the band.
 */
#include "richtext/picture/picture_canvas.h"

#include "platform/bgr_color.h"

#include <QMouseEvent>
#include <QPainter>

namespace zorvo {

PictureCanvas::PictureCanvas(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent starts by filling the whole area, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void PictureCanvas::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void PictureCanvas::setDisplaySize(QSize size)
{
    resize(size);
    // Strokes are copied unscaled from the top left corner: shrinking cuts off what lies outside,
    // and growing again does not bring it back. An empty size still gives a 1x1 image that can be
    // painted on.
    QImage strokes(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    strokes.fill(Qt::transparent);
    if (!m_strokes.isNull()) {
        QPainter p(&strokes);
        p.drawImage(0, 0, m_strokes);
    }
    m_strokes = strokes;
    update();
}

void PictureCanvas::clearStrokes()
{
    m_strokes.fill(Qt::transparent);
    update();
}

void PictureCanvas::drawStroke(QPoint from, QPoint to, const QPen &pen)
{
    if (m_strokes.isNull())
        setDisplaySize(size());
    QPainter p(&m_strokes);
    p.setPen(pen);
    p.drawLine(from, to);
    p.end();
    // A drag may run up or left, so the rectangle is normalized, then widened for the pen: width 6
    // gives a margin of 8 pixels.
    const int margin = pen.width() + 2;
    update(QRect(from, to).normalized().adjusted(-margin, -margin, margin, margin));
}

void PictureCanvas::setBand(Band band, QPoint from, QPoint to)
{
    m_band = band;
    m_bandFrom = from;
    m_bandTo = to;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), bgrToQColor(clSkyBlue));
    if (!m_picture.isNull())
        p.drawImage(rect(), m_picture);
    if (!m_strokes.isNull())
        p.drawImage(0, 0, m_strokes);
    if (m_band == Band::None)
        return;
    // The rubber band inverts what lies under it.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    if (m_band == Band::Line)
        p.drawLine(m_bandFrom, m_bandTo);
    else
        p.drawRect(QRect(m_bandFrom, m_bandTo).normalized());
}

QImage PictureCanvas::compose(const QRect &region)
{
    QImage full(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    full.fill(bgrToQColor(clSkyBlue));
    // render() runs paintEvent, so the band is hidden meanwhile or its dotted outline would end up
    // in the image.
    const Band band = m_band;
    m_band = Band::None;
    render(&full, QPoint(), QRegion(), QWidget::DrawChildren);
    m_band = band;
    return full.copy(region.intersected(QRect(QPoint(0, 0), size())));
}

void PictureCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_leftDown = true;
    emit pressed(event->button(), event->position().toPoint());
}

void PictureCanvas::mouseMoveEvent(QMouseEvent *event)
{
    emit moved(event->position().toPoint(), m_leftDown);
}

void PictureCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_leftDown = false;
    emit released(event->button(), event->position().toPoint());
}

} // namespace zorvo
