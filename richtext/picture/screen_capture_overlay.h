#pragma once
// The screen capture's marking of a rectangle: the grabbed screen shown full
// screen; the user drags a rectangle with the mouse (Escape cancels) and gets
// that part of the picture.
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <functional>

namespace zorvo {

class ScreenCaptureOverlay : public QDialog
{
    Q_OBJECT
public:
    explicit ScreenCaptureOverlay(const QImage &screen, QWidget *parent = nullptr);
    QRect chosenRect() const { return m_rect; }

    // The part of `screen` the user marks; null when cancelled or empty.
    static QImage markRectangle(const QImage &screen);
    // Tests choose the rectangle without a modal loop.
    static std::function<QRect(const QImage &)> &chooseRectangle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_screen;
    QPoint m_start;
    QRect m_rect;
    bool m_dragging = false;
};

} // namespace zorvo
