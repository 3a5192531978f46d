/*
 * Lets the user mark a rectangle on a dimmed picture of the screen and cuts that part out.
 * markRectangle() runs the overlay as a modal dialog; the mouse handlers keep m_rect up to date
 * and paintEvent() shows it undimmed. Releasing the left button accepts, and the rectangle is then
 * trimmed to the picture.
 */
#include "richtext/picture/screen_capture_overlay.h"

#include <QMouseEvent>
#include <QPainter>

namespace zorvo {

std::function<QRect(const QImage &)> &ScreenCaptureOverlay::chooseRectangle()
{
    static std::function<QRect(const QImage &)> choose;
    return choose;
}

ScreenCaptureOverlay::ScreenCaptureOverlay(const QImage &screen, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_screen(screen)
{
    setCursor(Qt::CrossCursor);
    setGeometry(QRect(QPoint(0, 0), screen.size()));
}

QImage ScreenCaptureOverlay::markRectangle(const QImage &screen)
{
    if (screen.isNull())
        return {};
    QRect r;
    if (chooseRectangle()) {
        r = chooseRectangle()(screen);
    } else {
        ScreenCaptureOverlay overlay(screen);
        overlay.showFullScreen();
        if (overlay.exec() != QDialog::Accepted)
            return {};
        r = overlay.chosenRect();
    }
    // The rectangle can come reversed or reach outside the picture. An empty result must stop
    // before copy(), since QImage::copy() takes a null rectangle to mean the whole image.
    r = r.normalized().intersected(screen.rect());
    if (r.width() <= 0 || r.height() <= 0)
        return {};
    return screen.copy(r);
}

void ScreenCaptureOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_screen);
    p.fillRect(rect(), QColor(0, 0, 0, 60));
    // m_rect is null until the first press; copy() would then return the whole picture undimmed.
    if (!m_rect.isNull()) {
        p.drawImage(m_rect.topLeft(), m_screen.copy(m_rect));
        p.setPen(QPen(Qt::red, 1, Qt::DashLine));
        p.drawRect(m_rect.adjusted(0, 0, -1, -1));
    }
}

void ScreenCaptureOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        reject();
        return;
    }
    m_dragging = true;
    m_start = event->position().toPoint();
    // Both corners are inclusive, so a click without a drag marks 1 x 1 pixel.
    m_rect = QRect(m_start, m_start);
    update();
}

void ScreenCaptureOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_rect = QRect(m_start, event->position().toPoint()).normalized();
    update();
}

void ScreenCaptureOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_rect = QRect(m_start, event->position().toPoint()).normalized();
    accept();
}

} // namespace zorvo
