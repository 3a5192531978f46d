/*
 * Puts a widget around ColorPickerModel, which supplies the cells, the colours and the positions
 * of everything drawn. Mouse and key events are translated and handed to the model; its callbacks
 * come back as a repaint with changed(), or as selected(). Painting draws the whole picture into a
 * pixmap from the model's present state and copies that to the screen. The widget keeps no colour
 * of its own, so the model's size must follow the widget's for hits and drawing to agree.
 */
#include "shell/color/color_picker.h"

#include <qdrawutil.h>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>

namespace zorvo {

namespace {

QColor toQ(BgrColor c, const QPalette &palette)
{
    return bgrToQColor(c, &palette);
}

// A 1-pixel frame: top and left lines in one colour, bottom and right in the other.
void drawFrame(QPainter &p, const QRect &r, const QColor &topLeft, const QColor &bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, so the shared corners at top right and bottom left take this colour.
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

ColorPicker::ColorPicker(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive without a pressed button too, for the cursor shape and the hints.
    setMouseTracking(true);
    // Qt then skips erasing the background, so renderPixmap has to fill the full area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Programmatic changes such as setColor take this path as well, so listeners of changed()
    // cannot tell them from the user's.
    m_model.onChange = [this] {
        update();
        emit changed();
    };
    m_model.onSelected = [this] { emit selected(); };
    resize(ColorPickerModel::DefaultWidth, ColorPickerModel::DefaultHeight);
}

QSize ColorPicker::sizeHint() const
{
    return QSize(ColorPickerModel::DefaultWidth, ColorPickerModel::DefaultHeight);
}

void ColorPicker::setColor(BgrColor color)
{
    m_model.setColor(color);
}

void ColorPicker::setBlackness(int value)
{
    m_model.setBlackness(value);
}

void ColorPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Compared with the model's size, not the event's old size: setSize rebuilds the cells and
    // loses the selected colour, so it must run only on a real difference.
    if (width() != m_model.width() || height() != m_model.height())
        m_model.setSize(width(), height());
    update();
}

// Draws from back to front: background and focus frame, colour box, cells, marks, blackness bar.
// Marks reach beyond their cells and so must follow all of them.
void ColorPicker::renderPixmap()
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is kept until the size in device pixels changes. At ratio 2 a widget of 121 x 217
    // needs 242 x 434; with the ratio set on the pixmap, the drawing below still uses widget
    // coordinates.
    if (m_pixmap.size() != size() * ratio) {
        m_pixmap = QPixmap(size() * ratio);
        m_pixmap.setDevicePixelRatio(ratio);
    }
    const QPalette &pal = palette();
    const QColor shadow = toQ(clBtnShadow, pal);
    const QColor highlight = toQ(clBtnHighlight, pal);

    QPainter p(&m_pixmap);
    p.fillRect(rect(), pal.color(QPalette::Window));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        option.backgroundColor = pal.color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }

    // The current colour with its hexadecimal value in the inverse colour.
    const BgrColor current = m_model.color();
    const QRect box = m_model.colorBox();
    p.fillRect(box, toQ(current, pal));
    p.setPen(shadow);
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    // XOR with 0xFFFFFF inverts each of the three colour bytes: 0x0000FF becomes 0xFFFF00.
    p.setPen(toQ(current ^ 0xFFFFFF, pal));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_model.hexText());

    const QVector<ColorCell> &cells = m_model.cells();
    for (int i = 0; i < cells.size(); ++i) {
        const ColorCell &c = cells[i];
        const QColor shown = toQ(m_model.shownColor(i), pal);
        switch (c.kind) {
        case ColorCell::Hexagon:
            // The outline has the fill's colour, so no line of another colour separates the
            // hexagons.
            p.setPen(shown);
            p.setBrush(shown);
            p.drawPolygon(c.corners);
            break;
        case ColorCell::Named:
            p.fillRect(c.rect, shown);
            p.setPen(shadow);
            p.setBrush(Qt::NoBrush);
            p.drawRect(c.rect.adjusted(0, 0, -1, -1));
            break;
        case ColorCell::Grey:
            p.fillRect(c.rect, shown);
            break;
        }
    }

    // Marks: the selected cell looks raised; the last other cell of each kind
    // showing the current colour gets an outline that stands out from it.
    const bool xorMode = p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    // A negative entry stands for no cell and must be skipped before it is used as an index.
    for (int i : m_model.markedCells()) {
        if (i < 0)
            continue;
        const ColorCell &c = cells[i];
        p.setBrush(Qt::NoBrush);
        if (i == m_model.selectedIndex()) {
            if (c.kind == ColorCell::Hexagon) {
                // The shadow copy, one pixel down and right, goes first so that the highlight
                // outline lies over it and the cell seems to stand out.
                p.setPen(shadow);
                p.drawPolygon(c.corners.translated(1, 1));
                p.setPen(highlight);
                p.drawPolygon(c.corners);
            } else {
                // Two nested frames with swapped colours form a ridge: the outer one lies a pixel
                // outside the cell, the inner one on the cell's own border pixels.
                const QRect outer = c.rect.adjusted(-1, -1, 1, 1);
                drawFrame(p, outer, highlight, shadow);
                drawFrame(p, outer.adjusted(1, 1, -1, -1), shadow, highlight);
            }
            continue;
        }
        const BgrColor shown = m_model.shownColor(i);
        if (xorMode) {
            // The pen has the cell's own colour, so over pixels of that colour XOR gives 0, black;
            // over other pixels it gives a mix of both.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(toQ(shown, pal));
        } else {
            p.setPen(toQ(shown ^ 0xFFFFFF, pal));
        }
        // For rectangles the outline runs one pixel outside on every side: a cell covering x = 20
        // to 29 gets its lines at 19 and 30, since drawRect adds a pixel at the right and bottom.
        if (c.kind == ColorCell::Hexagon)
            p.drawPolygon(c.corners);
        else
            p.drawRect(c.rect.adjusted(-1, -1, 0, 0));
        // Left in XOR mode, the next mark and the blackness bar would mix with what is already
        // drawn.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // The blackness bar with its slider.
    const QRect bar(QPoint(m_model.barLeft(), m_model.barTop()), QPoint(m_model.barRight() - 1, m_model.barBottom() - 1));
    p.fillRect(bar, toQ(cl3DLight, pal));
    drawFrame(p, bar, shadow, highlight);
    // The slider stands out three pixels on either side of the bar.
    const QRect slider(m_model.barLeft() - 3, m_model.sliderTop(), bar.width() + 6, ColorPickerModel::SliderHeight);
    const QBrush face(toQ(clBtnFace, pal));
    qDrawShadePanel(&p, slider, pal, false, 1, &face);
}

void ColorPicker::paintEvent(QPaintEvent *)
{
    renderPixmap();
    QPainter p(this);
    p.drawPixmap(0, 0, m_pixmap);
}

// Asks the model for a hint at pos first, then falls back to the widget's own tool tip, and hides
// a visible tip if there is neither. Returns true only for a hint from the model.
bool ColorPicker::showHint(const QPoint &pos, const QPoint &globalPos)
{
    bool found = false;
    const QString text = m_model.hintText(pos, found);
    if (found) {
        // A one-pixel area: the next move computes the hint again.
        QToolTip::showText(globalPos, text, this, QRect(pos, QSize(1, 1)), 5000);
        return true;
    }
    if (!toolTip().isEmpty())
        QToolTip::showText(globalPos, toolTip(), this);
    else
        QToolTip::hideText();
    return false;
}

bool ColorPicker::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        showHint(help->pos(), help->globalPos());
        // showHint has already dealt with the widget's own tool tip; passing the event on would
        // let QWidget handle it a second time.
        return true;
    }
    return QWidget::event(event);
}

void ColorPicker::keyPressEvent(QKeyEvent *event)
{
    ColorPickerModel::Key key;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = ColorPickerModel::KeyEnter; break;
    case Qt::Key_Left: key = ColorPickerModel::KeyLeft; break;
    case Qt::Key_Right: key = ColorPickerModel::KeyRight; break;
    case Qt::Key_Up: key = ColorPickerModel::KeyUp; break;
    case Qt::Key_Down: key = ColorPickerModel::KeyDown; break;
    // Other keys go to QWidget, which leaves them unaccepted for the parent; this is how Escape
    // reaches a surrounding dialog and cancels it.
    default: QWidget::keyPressEvent(event); return;
    }
    // Arrows and Enter stay with the picker even when they change nothing, so
    // that a dialog around it does not take them.
    m_model.keyPress(key, event->modifiers().testFlag(Qt::ControlModifier));
    event->accept();
}

void ColorPicker::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_model.mousePress(event->position().toPoint(), false);
}

void ColorPicker::mouseDoubleClickEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // Qt sends this event in place of a second press. Without this handler the base class would
    // call mousePressEvent, and the model would get false instead of true.
    m_model.mousePress(event->position().toPoint(), true);
}

void ColorPicker::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    setCursor(m_model.inColorBox(pos) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_model.mouseMove(pos);
    // Once a tip is showing, it follows the pointer from cell to cell without a new waiting time.
    if (QToolTip::isVisible())
        showHint(pos, event->globalPosition().toPoint());
}

void ColorPicker::mouseReleaseEvent(QMouseEvent *)
{
    m_model.mouseRelease();
}

void ColorPicker::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focus frame is part of the rendered picture, so gaining or losing focus needs a repaint.
    update();
}

void ColorPicker::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace zorvo
