#pragma once
// The rich-text editor's status bar: panel 0 shows the page title, the tag of
// the link under the mouse or report progress; panel 1 is 100 pixels wide and
// shows "ReadOnly" or "Edit" on the global settings' passive or active status
// colour. A mouse press reports the panel it hit.
#include <QColor>
#include <QWidget>

namespace zorvo {

class RichEditorStatusBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ModePanelWidth = 100;
    explicit RichEditorStatusBar(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setReadOnlyMode(bool readOnly, const QColor &color);
    QString modeText() const { return m_readOnly ? QStringLiteral("ReadOnly") : QStringLiteral("Edit"); }
    QColor modeColor() const { return m_modeColor; }
    int panelAt(const QPoint &pos) const;
    QRect panelRect(int index) const;
    QSize sizeHint() const override;

signals:
    void panelPressed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_text;
    bool m_readOnly = false;
    QColor m_modeColor;
};

} // namespace zorvo
