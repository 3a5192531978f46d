/*
 * Paints nested frames from the outside in and keeps the space left inside them for owners to draw
 * on. The setters report a changed frame through frameChanged() before they ask for a repaint,
 * which lets DoubleBufferedPanel fit its image to the new inner area first. Painting and
 * innerRect() compute the frame's thickness separately, so a change to one has to be made in the
 * other.
 */
#include "diagram/widgets/panel_frame.h"

#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace zorvo {

namespace diagram {

namespace {

// Draws one ring per pixel of width and shrinks rect past each, so the next frame starts where
// this one ended: 100 x 50 with width 2 leaves 96 x 46. The bottom and right lines come last and
// so own the top-right and bottom-left corners. The loop stops early when a small panel has no
// room left.
void drawBevel(QPainter &painter, QRect &rect, PanelFrame::Bevel bevel, int width, const QPalette &palette)
{
    if (bevel == PanelFrame::BevelNone)
        return;
    const QColor shadow = palette.color(QPalette::Dark);
    const QColor highlight = palette.color(QPalette::Light);
    const QColor topLeft = bevel == PanelFrame::BevelLowered ? shadow : highlight;
    const QColor bottomRight = bevel == PanelFrame::BevelLowered ? highlight : shadow;
    for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
        painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
        painter.setPen(bottomRight);
        painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        rect.adjust(1, 1, -1, -1);
    }
}

} // namespace

PanelFrame::PanelFrame(QWidget *parent) : QWidget(parent)
{
    // The panel paints all of itself; Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Taken once, so a later palette change does not reach the border colour; the bevels read the
    // palette at each paint.
    fillColor = palette().color(QPalette::Window);
}

void PanelFrame::setBevelOuter(Bevel bevel)
{
    outer = bevel;
    frameChanged();
    update();
}

void PanelFrame::setBevelInner(Bevel bevel)
{
    inner = bevel;
    frameChanged();
    update();
}

void PanelFrame::setBevelWidth(int width)
{
    // A negative width counts as 0, since it would otherwise make innerRect() larger than the
    // panel.
    bevelW = std::max(0, width);
    frameChanged();
    update();
}

void PanelFrame::setBorderWidth(int width)
{
    borderW = std::max(0, width);
    frameChanged();
    update();
}

void PanelFrame::setColor(const QColor &color)
{
    fillColor = color;
    // The colour does not alter the frame's size, so frameChanged() is not needed.
    update();
}

int PanelFrame::frameSize() const
{
    // A bevel that is off takes no space. Two bevels of width 1 and a border of 2 give 2 * (1 * 2
    // + 2) = 8, which is 4 on each side.
    const int bevels = (outer != BevelNone ? 1 : 0) + (inner != BevelNone ? 1 : 0);
    return 2 * (bevelW * bevels + borderW);
}

QRect PanelFrame::innerRect() const
{
    const int f = frameSize() / 2;
    return rect().adjusted(f, f, -f, -f);
}

void PanelFrame::paintFrames(QPainter &painter, QRect &r) const
{
    drawBevel(painter, r, outer, bevelW, palette());
    for (int i = 0; i < borderW && r.width() > 0 && r.height() > 0; ++i) {
        painter.setPen(fillColor);
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
        // hence the -1 to stay inside r.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    drawBevel(painter, r, inner, bevelW, palette());
}

void PanelFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRect r = rect();
    // Only the frames are drawn here; the pixels inside them are left to onPaint.
    paintFrames(painter, r);
    if (onPaint)
        onPaint(painter);
}

DoubleBufferedPanel::DoubleBufferedPanel(QWidget *parent) : PanelFrame(parent)
{
    resizeBuffer();
}

void DoubleBufferedPanel::resizeBuffer()
{
    // At least 1 x 1, because a QImage without size cannot be painted on. An unchanged size keeps
    // the image and its contents; a new image starts with undefined pixels, so the owner has to
    // draw all of it again.
    const QSize size = innerRect().size().expandedTo(QSize(1, 1));
    if (image.size() != size)
        image = QImage(size, QImage::Format_RGB32);
}

void DoubleBufferedPanel::frameChanged()
{
    resizeBuffer();
}

void DoubleBufferedPanel::resizeEvent(QResizeEvent *event)
{
    // Comes before onResize, so that the owner draws into the image of the new size.
    resizeBuffer();
    QWidget::resizeEvent(event);
    if (onResize)
        onResize();
}

void DoubleBufferedPanel::paintEvent(QPaintEvent *)
{
    resizeBuffer();
    QPainter painter(this);
    QRect r = rect();
    paintFrames(painter, r);
    if (onPaint)
        onPaint(painter);
    // Copied last, so the buffer covers whatever onPaint drew inside the frames.
    painter.drawImage(innerRect().topLeft(), image);
}

// Qt::Window makes it a window of its own even when it has a parent.
FormFrame::FormFrame(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void setTopLeftAnchors(QWidget *widget)
{
    if (!widget)
        return;
    // Qt keeps a widget placed by position at its top-left corner when its
    // parent resizes, and a widget in a layout is placed by that layout; the
    // mark tells code that stretches widgets with their parent to leave these.
    widget->setProperty("topLeftAnchors", true);
    // Direct children only, as the recursion reaches the deeper levels; a full search at each
    // level would visit widgets repeatedly.
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        setTopLeftAnchors(child);
}

} // namespace diagram

} // namespace zorvo
