/*
 * Lays out a row of sunken labels and gives access to their text, colour and place by index. The
 * labels are created once in the constructor, and the setters and getters then work on that fixed
 * array. An index out of range is ignored by the setters and answered with an empty value by the
 * getters. Mouse presses arrive at the bar itself, which works out the panel from the x position
 * and emits it as a signal.
 */
#include "editor/window/editor_status_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "platform/bgr_color.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {
// Fixed widths in pixels; 0 marks a panel that takes the remaining width through its stretch
// factor.
constexpr int PanelWidths[EditorStatusBar::PanelCount] = {120, 90, 70, 70, 90, 80, 0};
}

EditorStatusBar::EditorStatusBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("editorStatusBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < PanelCount; ++i) {
        auto *l = new QLabel(this);
        l->setObjectName(QStringLiteral("Panel%1").arg(i));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(2, 0, 2, 0);
        // Without this a label would not paint its palette's window colour, and setPanelColor
        // would change only the text.
        l->setAutoFillBackground(true);
        // The panels take no mouse presses: the bar sees them and tells which panel.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (PanelWidths[i] > 0)
            l->setFixedWidth(PanelWidths[i]);
        layout->addWidget(l, PanelWidths[i] > 0 ? 0 : 1);
        m_panels[size_t(i)] = l;
    }
    setFixedHeight(fontMetrics().height() + 8);
}

void EditorStatusBar::setPanelText(int index, const QString &text)
{
    if (index >= 0 && index < PanelCount)
        m_panels[size_t(index)]->setText(text);
}

QString EditorStatusBar::panelText(int index) const
{
    return index >= 0 && index < PanelCount ? m_panels[size_t(index)]->text() : QString();
}

void EditorStatusBar::setPanelColor(int index, const QColor &color)
{
    if (index < 0 || index >= PanelCount)
        return;
    m_colors[size_t(index)] = color;
    QLabel *l = m_panels[size_t(index)];
    // Starting from the bar's palette drops the panel's earlier colour, so an invalid colour
    // resets it.
    QPalette p = palette();
    if (color.isValid()) {
        p.setColor(QPalette::Window, color);
        const BgrColor text = contrastTextColor(qcolorToBgr(color));
        p.setColor(QPalette::WindowText, bgrToQColor(text));
    }
    l->setPalette(p);
}

QColor EditorStatusBar::panelColor(int index) const
{
    return index >= 0 && index < PanelCount ? m_colors[size_t(index)] : QColor();
}

QRect EditorStatusBar::panelRect(int index) const
{
    return index >= 0 && index < PanelCount ? m_panels[size_t(index)]->geometry() : QRect();
}

int EditorStatusBar::panelAt(const QPoint &pos) const
{
    // Only right edges are compared, so the gap before a panel counts as that panel. With the
    // first one at x 0 and 120 wide, its right edge is 119, and x 120 already gives panel 1.
    for (int i = 0; i < PanelCount; ++i)
        if (pos.x() <= m_panels[size_t(i)]->geometry().right())
            return i;
    return PanelCount - 1;
}

void EditorStatusBar::mousePressEvent(QMouseEvent *event)
{
    emit panelPressed(panelAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}

} // namespace zorvo
