#pragma once
// The code editor's status bar: seven panels (0 code tree, 1 caret, 2 state,
// 3 insert mode, 4 chip / listing, 5 view, 6 compile). Panels with a colour
// are filled with it; a mouse press reports the panel it hit.
#include <QColor>
#include <QWidget>
#include <array>

class QLabel;

namespace zorvo {

class EditorStatusBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PanelCount = 7;
    explicit EditorStatusBar(QWidget *parent = nullptr);

    void setPanelText(int index, const QString &text);
    QString panelText(int index) const;
    // An invalid colour: the bar's own colour.
    void setPanelColor(int index, const QColor &color);
    QColor panelColor(int index) const;
    // The panel under a point of the bar (the last one beyond the end).
    int panelAt(const QPoint &pos) const;
    QRect panelRect(int index) const;

signals:
    void panelPressed(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::array<QLabel *, PanelCount> m_panels{};
    std::array<QColor, PanelCount> m_colors{};
};

} // namespace zorvo
