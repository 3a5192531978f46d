#pragma once
// The 16-colour grid of the editor preferences: the left mouse button picks
// the foreground, the right button the background; -1 means no selection.
#include <QWidget>

#include "platform/bgr_color.h"

namespace zorvo {

class ColorGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ColorGrid(QWidget *parent = nullptr);

    int foregroundIndex() const { return m_fg; }
    int backgroundIndex() const { return m_bg; }
    void setForegroundIndex(int index);
    void setBackgroundIndex(int index);
    static BgrColor colorAt(int index);
    // The cell under a point of the widget, -1 outside.
    int indexAt(const QPoint &pos) const;
    QRect cellRect(int index) const;

    QSize sizeHint() const override { return {4 * 28 + 1, 4 * 28 + 1}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A cell was clicked (after the selection changed).
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_fg = -1;
    int m_bg = -1;
};

} // namespace zorvo
