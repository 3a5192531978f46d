#pragma once
// Framed panels: PanelFrame paints its bevels and border without erasing its
// background first (so it does not flicker); DoubleBufferedPanel keeps an
// off-screen image covering exactly the area inside its frames, which owners
// draw into and the panel copies to the screen. FormFrame is a window that
// does not erase its background.
#include <QImage>
#include <QWidget>

#include <functional>

namespace zorvo {

namespace diagram {

class PanelFrame : public QWidget
{
    Q_OBJECT
public:
    enum Bevel { BevelNone, BevelLowered, BevelRaised };

    explicit PanelFrame(QWidget *parent = nullptr);

    // Both bevels are off after construction.
    void setBevelOuter(Bevel bevel);
    void setBevelInner(Bevel bevel);
    void setBevelWidth(int width);
    void setBorderWidth(int width);
    void setColor(const QColor &color);
    Bevel bevelOuter() const { return outer; }
    Bevel bevelInner() const { return inner; }
    int bevelWidth() const { return bevelW; }
    int borderWidth() const { return borderW; }
    QColor color() const { return fillColor; }

    // Total width the frames take, both sides together.
    int frameSize() const;
    // The area inside the frames.
    QRect innerRect() const;

    // Called after the frames are painted, with a painter on the panel.
    std::function<void(QPainter &)> onPaint;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Paints the frames and shrinks rect past them.
    void paintFrames(QPainter &painter, QRect &rect) const;
    virtual void frameChanged() {}

private:
    Bevel outer = BevelNone;
    Bevel inner = BevelNone;
    int bevelW = 1;
    int borderW = 0;
    QColor fillColor;
};

class DoubleBufferedPanel : public PanelFrame
{
    Q_OBJECT
public:
    explicit DoubleBufferedPanel(QWidget *parent = nullptr);

    // The drawing buffer, sized to innerRect() on every resize (at least 1 x
    // 1). Owners paint into it and call update().
    QImage &buffer()
    {
        resizeBuffer();
        return image;
    }

    // Called after every resize of the buffer (the old contents are gone).
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void frameChanged() override;

private:
    void resizeBuffer();
    QImage image;
};

// A top-level window whose background is never erased.
class FormFrame : public QWidget
{
    Q_OBJECT
public:
    explicit FormFrame(QWidget *parent = nullptr);
};

// Keeps the widget and every widget inside it at its top-left corner when
// their parents resize (marks them with the property "topLeftAnchors").
void setTopLeftAnchors(QWidget *widget);

} // namespace diagram

} // namespace zorvo
