/*
 * Passes the pointer, wheel, menu and drop events of two drawing widgets on to the diagram window,
 * which holds the state they act on. The canvas keeps nothing but its window pointer, while a
 * palette frame remembers its last press to tell a click from a drag. The two meet in the window's
 * templateObject: a press in a palette sets it, and the canvas takes a template drop while it is
 * set.
 */
#include "diagram/editor/diagram_canvas.h"

#include "diagram/editor/diagram_editor_window.h"
#include "platform/delphi_math.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace zorvo {

namespace diagram {

DiagramCanvas::DiagramCanvas(DiagramEditorWindow *window) : QWidget(nullptr), m_window(window)
{
    setObjectName(QStringLiteral("CanvasFrame"));
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    // Qt does not erase the background of an opaque widget, so paintCanvas has to cover the whole
    // area or old pixels stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DiagramCanvas::paintEvent(QPaintEvent *)
{
    m_window->renderCanvas();
    QPainter p(this);
    m_window->paintCanvas(p);
}

void DiagramCanvas::mousePressEvent(QMouseEvent *event)
{
    m_window->canvasMouseDown(event->position().toPoint(), event->button(), event->buttons(), event->modifiers());
}

void DiagramCanvas::mouseMoveEvent(QMouseEvent *event)
{
    m_window->canvasMouseMove(event->position().toPoint(), event->buttons(), event->modifiers());
}

void DiagramCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    m_window->canvasMouseUp(event->position().toPoint(), event->button(), event->buttons(), event->modifiers());
}

void DiagramCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers a double click in place of the second press. The press is therefore replayed
    // afterwards, or the window would get a release without a press before it.
    m_window->canvasDoubleClick();
    mousePressEvent(event);
}

void DiagramCanvas::wheelEvent(QWheelEvent *event)
{
    m_window->canvasWheel(event->angleDelta().y(), false);
    event->accept();
}

void DiagramCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click during a left-button drag adds curve points instead.
    if (QApplication::mouseButtons() & Qt::LeftButton)
        return;
    // The menu takes the mouse: the release of the press that opened it
    // never comes here, so a band that press began ends now.
    m_window->cancelRubberBand();
    if (m_window->menusStale)
        m_window->updateMenus();
    // A menu opened by key has no useful pointer position and goes to the middle: at (400, 300) on
    // a canvas of 800 by 600.
    if (QMenu *menu = m_window->canvasMenu())
        menu->popup(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                 : mapToGlobal(QPoint(width() / 2, height() / 2)));
}

void DiagramCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(TemplateMimeType)) && m_window->templateObject)
        event->acceptProposedAction();
}

void DiagramCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(TemplateMimeType)) && m_window->templateObject)
        event->acceptProposedAction();
}

void DiagramCanvas::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(QLatin1String(TemplateMimeType)) || !m_window->templateObject)
        return;
    event->acceptProposedAction();
    m_window->dropTemplate(m_window->templateObject, event->position().toPoint());
}

// --- PaletteFrame -------------------------------------------------------------

PaletteFrame::PaletteFrame(DiagramEditorWindow *window, TemplateSheet *sheet, QWidget *parent)
    : QWidget(parent), m_window(window), m_sheet(sheet)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaletteFrame::refresh()
{
    const DrawContext &c = m_window->paletteContext;
    // An empty sheet would give a size of zero; the lower bound of 1 keeps the frame a valid
    // widget.
    resize(std::max(1, int(delphi::Round(m_sheet->width * c.scaleX))),
           std::max(1, int(delphi::Round(m_sheet->nextY * c.scaleY))));
    update();
}

DiagramObject *PaletteFrame::objectAt(QPoint p) const { return m_sheet->objectAt(p, m_window->paletteContext); }

void PaletteFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xA6, 0xCA, 0xF0)); // sky blue
    m_sheet->draw(p, m_window->paletteContext);
}

void PaletteFrame::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    m_pressed = event->button() == Qt::LeftButton;
    m_dragged = false;
    m_window->templateObject = objectAt(m_pressAt);
    if (m_window->templateObject)
        m_window->paletteObjectPicked(m_window->templateObject, false);
}

void PaletteFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_window->templateObject || m_dragged)
        return;
    // Shorter moves still count as a click. With a start distance of 10, a move by (6, 3) has
    // length 9 and is ignored, while (6, 4) starts the drag.
    if ((event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragged = true;
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setData(QLatin1String(TemplateMimeType), QByteArray());
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
    // exec returns when the drag is over, and the release that ended it belongs to the drag. The
    // press is closed here so that later moves do not start another one.
    m_pressed = false;
}

void PaletteFrame::mouseReleaseEvent(QMouseEvent *)
{
    // A click on an empty spot reports a null object, which ends the window's placing mode.
    if (m_pressed && !m_dragged)
        m_window->paletteObjectPicked(m_window->templateObject, true);
    m_pressed = false;
}

} // namespace diagram

} // namespace zorvo
