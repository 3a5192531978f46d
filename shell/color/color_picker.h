#pragma once
// The colour picker control: a box with the current colour, 40 named colours,
// a honeycomb of 127 colours with a blackness slider, and a grey ramp.
#include <QPixmap>
#include <QWidget>

#include "shell/color/color_picker_model.h"

namespace zorvo {

class ColorPicker : public QWidget
{
    Q_OBJECT
public:
    explicit ColorPicker(QWidget *parent = nullptr);

    BgrColor color() const { return m_model.color(); }
    void setColor(BgrColor color);
    int blackness() const { return m_model.blackness(); }
    void setBlackness(int value);

    const ColorPickerModel &model() const { return m_model; }
    QSize sizeHint() const override;

signals:
    void selected(); // the user confirmed the colour (Enter, double click, a click on the box)
    void changed();  // the selection or the blackness changed

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void renderPixmap();
    bool showHint(const QPoint &pos, const QPoint &globalPos);

    ColorPickerModel m_model;
    QPixmap m_pixmap;
};

} // namespace zorvo
