#pragma once
// The picture area of the picture tool: the picture stretched to the display
// size, the freehand strokes in an overlay image of their own (so a repaint
// never wipes them and saving sees them), and the rubber band of a drag.
// Labels and shapes are its child widgets.
#include <QImage>
#include <QLine>
#include <QPen>
#include <QRect>
#include <QWidget>

namespace zorvo {

class PictureCanvas : public QWidget
{
    Q_OBJECT
public:
    enum class Band { None, Rectangle, Line, Focus };

    explicit PictureCanvas(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    // Resizes the area; the strokes keep their places.
    void setDisplaySize(QSize size);

    void clearStrokes();
    void drawStroke(QPoint from, QPoint to, const QPen &pen);
    const QImage &strokes() const { return m_strokes; }

    void setBand(Band band, QPoint from = {}, QPoint to = {});

    // Everything shown in `region`: picture, strokes, labels and shapes.
    QImage compose(const QRect &region);

signals:
    void pressed(Qt::MouseButton button, QPoint pos);
    void moved(QPoint pos, bool leftDown);
    void released(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    QImage m_strokes;
    Band m_band = Band::None;
    QPoint m_bandFrom, m_bandTo;
    bool m_leftDown = false;
};

} // namespace zorvo
