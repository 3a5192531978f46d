#pragma once
// The row of shortcut buttons in the tool bar. The buttons keep their size and
// never overlap: they stand side by side and wrap onto further lines when the
// panel is narrower than the row, so every button stays whole and reachable.
#include <QList>
#include <QPointer>
#include <QWidget>

namespace zorvo {

class ShortcutStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ShortcutStrip(QWidget *parent = nullptr);

    // The buttons in their order; each becomes a child of the strip.
    void setButtons(const QList<QWidget *> &buttons);
    QList<QWidget *> buttons() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize cellSize() const;
    int perLine(int width) const;
    void arrange();

    QList<QPointer<QWidget>> m_buttons;
};

} // namespace zorvo
