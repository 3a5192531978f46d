#pragma once
// The 16-colour grid of the editor preferences: the left mouse button picks
// the foreground, the right button the background; -1 means no selection.
#include <QWidget>

#include "platform/tcolor.h"

class ColorGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ColorGrid(QWidget *parent = nullptr);

    int ForegroundIndex() const { return m_fg; }
    int BackgroundIndex() const { return m_bg; }
    void SetForegroundIndex(int index);
    void SetBackgroundIndex(int index);
    static TColor ColorAt(int index);
    // The cell under a point of the widget, -1 outside.
    int IndexAt(const QPoint &pos) const;
    QRect CellRect(int index) const;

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
