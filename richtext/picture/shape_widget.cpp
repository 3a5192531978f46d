/*
 * Puts a ShapeModel on screen. Left-button input goes to the model first, modelChanged() then
 * gives the widget the model's bounds and repaints it, and last a signal reports the event. The
 * model's bounds lead and the widget's follow, so a new position has to go into the model.
 */
#include "richtext/picture/shape_widget.h"

#include <QMouseEvent>
#include <QPainter>

namespace zorvo {

ShapeWidget::ShapeWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setGeometry(m_model.geometry());
    // A new shape's fixed point is its own top-left corner.
    m_model.setFixedPoint(m_model.geometry().topLeft());
}

void ShapeWidget::modelChanged()
{
    if (geometry() != m_model.geometry())
        setGeometry(m_model.geometry());
    // Needed even when the bounds are the same, since the pen, the knob or the line's diagonal may
    // have changed.
    update();
}

void ShapeWidget::setShape(ShapeKind shape)
{
    m_model.setShape(shape);
    modelChanged();
}

void ShapeWidget::setPen(const QPen &pen)
{
    m_model.setPen(pen);
    modelChanged();
}

void ShapeWidget::setBrush(const QBrush &brush)
{
    m_model.setBrush(brush);
    modelChanged();
}

void ShapeWidget::setActiveKnob(int knob)
{
    m_model.setActiveKnob(knob);
    modelChanged();
}

void ShapeWidget::setShapeGeometry(const QRect &r)
{
    m_model.setGeometry(r);
    modelChanged();
}

void ShapeWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_model.paint(p);
}

void ShapeWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_leftDown = true;
        m_model.mousePress(pos.x(), pos.y());
        modelChanged();
    }
    emit mousePressed(this, event->button(), pos);
}

void ShapeWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Moves without the left button must not reach the model, where NoDrag would shift a rounded
    // rectangle.
    if (m_leftDown) {
        m_model.mouseMove(pos.x(), pos.y());
        modelChanged();
    }
    // pos was taken before modelChanged() could move the widget, so it is relative to the earlier
    // bounds.
    emit mouseMoved(this, pos);
}

void ShapeWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_leftDown = false;
        m_model.mouseRelease();
        modelChanged();
    }
    emit mouseReleased(this, event->button(), pos);
}

} // namespace zorvo
