/*
 * Paints two panels side by side and tells its owner which one was pressed. Painting and hit
 * testing both take their geometry from panelRect, so what is drawn and what reacts to the mouse
 * agree.
 */
#include "richtext/editor/rich_editor_status_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace zorvo {

RichEditorStatusBar::RichEditorStatusBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RichEditorStatusBar::sizeHint() const
{
    // The vertical policy is Fixed, so this height is the bar's height; the width is only a
    // starting wish.
    return QSize(200, fontMetrics().height() + 8);
}

void RichEditorStatusBar::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    update();
}

void RichEditorStatusBar::setReadOnlyMode(bool readOnly, const QColor &color)
{
    m_readOnly = readOnly;
    m_modeColor = color;
    update();
}

QRect RichEditorStatusBar::panelRect(int index) const
{
    // A width of 500 splits at 400. At 80 the split is 0: panel 0 is empty and panel 1 takes all
    // 80.
    const int split = qMax(0, width() - ModePanelWidth);
    if (index == 0)
        return QRect(0, 0, split, height());
    return QRect(split, 0, width() - split, height());
}

int RichEditorStatusBar::panelAt(const QPoint &pos) const
{
    // Whatever lies outside panel 0 counts as panel 1.
    return panelRect(0).contains(pos) ? 0 : 1;
}

void RichEditorStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r0 = panelRect(0);
    const QRect r1 = panelRect(1);
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches a pixel past its rectangle, so it is shrunk to stay visible at
    // the right and bottom.
    p.drawRect(r0.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r0.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_text, Qt::ElideRight, qMax(0, r0.width() - 8)));
    // The colour is invalid until setReadOnlyMode supplies one, and then nothing is filled.
    if (m_modeColor.isValid())
        p.fillRect(r1.adjusted(1, 1, -1, -1), m_modeColor);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r1.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.drawText(r1.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, modeText());
}

void RichEditorStatusBar::mousePressEvent(QMouseEvent *event)
{
    emit panelPressed(panelAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}

} // namespace zorvo
