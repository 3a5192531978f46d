#pragma once
// An annotation shape as a transparent child widget: it paints its
// ShapeModel over whatever its parent shows and lets the user stretch, move
// or turn it with the left mouse button.
#include "richtext/picture/shape_model.h"

#include <QWidget>

namespace zorvo {

class ShapeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ShapeWidget(QWidget *parent = nullptr);

    // The shape's state. After changing it through model(), call
    // modelChanged() so that the widget follows its bounds and repaints.
    ShapeModel &model() { return m_model; }
    const ShapeModel &model() const { return m_model; }
    void modelChanged();

    void setShape(ShapeKind shape);
    void setPen(const QPen &pen);
    void setBrush(const QBrush &brush);
    void setActiveKnob(int knob);
    void setShapeGeometry(const QRect &r);

signals:
    // Sent after the shape's own handling; positions relative to the widget.
    void mousePressed(ShapeWidget *shape, Qt::MouseButton button, QPoint pos);
    void mouseMoved(ShapeWidget *shape, QPoint pos);
    void mouseReleased(ShapeWidget *shape, Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ShapeModel m_model;
    bool m_leftDown = false;
};

} // namespace zorvo
