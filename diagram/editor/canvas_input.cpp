// The diagram window's canvas: lazy rendering with the picking image, and
// what the pointer, the wheel and the keys do on it.
#include "platform/small_helpers.h"
#include "diagram/editor/diagram_canvas.h"
#include "diagram/editor/diagram_editor_window.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/state_machine_objects.h"
#include "codecs/streams/stream_errors.h"
#include "platform/round_int.h"
#include "platform/dialog_service.h"
#include "shell/child/template_child_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <climits>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

// Fills the canvas image before the page is drawn, so it shows wherever nothing covers it.
const QColor CanvasSkyBlue(0xA6, 0xCA, 0xF0);

// Reads one pixel of the picking image without its alpha byte. The cast needs an image with 32
// bits per pixel.
uint32_t pixelAt(const QImage &image, QPoint p)
{
    // A point outside the image gives white, the colour renderCanvas clears the picking image to,
    // so it reads like empty canvas.
    if (p.x() < 0 || p.y() < 0 || p.x() >= image.width() || p.y() >= image.height())
        return 0xFFFFFF;
    return reinterpret_cast<const uint32_t *>(image.constScanLine(p.y()))[p.x()] & 0xFFFFFF;
}

} // namespace

// --- painting -------------------------------------------------------------------

void DiagramEditorWindow::renderCanvas()
{
    // Nothing is drawn until something has set needsRepaint, so the mouse handlers can call this
    // freely before they read the picking image.
    if (!needsRepaint || m_canvasImage.isNull() || activePage < 0)
        return;
    needsRepaint = false;
    // Both pictures are rebuilt together, so that a pixel in the picking image matches what is
    // seen at the same place.
    hitBitmap.fill(Qt::white);
    m_canvasImage.fill(CanvasSkyBlue);
    // Scrolling right by 50 moves the drawing 50 to the left. The pointer handlers convert
    // positions with this same context, so it has to be current.
    canvasContext.offsetX = -scrollBarX->value();
    canvasContext.offsetY = -scrollBarY->value();
    canvasContext.pageIndex = activePage;
    canvasContext.container = &container;
    const DiagramPage &page = currentPage();
    QPainter p(&m_canvasImage);
    // Two contexts share one view: c has no picking canvas, so what is drawn with it cannot be
    // clicked, while active is given hitBitmap and serves the layer being edited.
    DrawContext c = canvasContext;
    c.hitCanvas = nullptr;
    DrawContext active = canvasContext;
    HitCanvasScope scope(active, hitBitmap);
    if (previewButton->isChecked()) {
        // Preview draws the layers in page order, so the active one may be partly covered by later
        // ones.
        c.printing = active.printing = true;
        drawPageBackground(page, p, c);
        container.inheritedLayer().draw(p, activeLayer == -1 ? active : c);
        for (int32_t i = 0; i < page.Count; ++i)
            page[i]->draw(p, i == activeLayer ? active : c);
    } else {
        c.printing = true;
        active.printing = false;
        drawPageBackground(page, p, active);
        if (settings.showGrid)
            drawGrid(p);
        // Layer -1 is the inherited layer; while it is edited, the page's own layers are not drawn
        // outside preview. Otherwise the active layer comes last and lies on top of the others.
        if (activeLayer == -1) {
            container.inheritedLayer().draw(p, active);
        } else {
            container.inheritedLayer().draw(p, c);
            for (int32_t i = 0; i < page.Count; ++i)
                if (i != activeLayer)
                    page[i]->draw(p, c);
            page[activeLayer]->draw(p, active);
        }
    }
    // Drawn last, over the objects, and with the active context, so this must stay within the life
    // of scope.
    currentLayer().drawSelection(p, active);
}

void DiagramEditorWindow::drawGrid(QPainter &painter)
{
    const DrawContext &c = canvasContext;
    // The lower limit of 1 is needed for the loop below: doubling 0 would never reach 6.
    int s = std::max(1, roundInt(settings.gridX * c.scaleX));
    // Thins the dots when zoomed out, so that they stay at least 6 pixels apart. With gridX 100
    // and scale 0.02 the 2 pixels become 4 and then 8, which gives a step of 400 design units.
    while (s < 6)
        s *= 2;
    const QPoint topLeft = screenToDesign(c, QPoint(0, 0));
    const QPoint bottomRight = screenToDesign(c, QPoint(canvasFrame->width(), canvasFrame->height()));
    const int x0 = floorToMultiple(topLeft.x(), settings.gridX);
    const int y0 = floorToMultiple(topLeft.y(), settings.gridY);
    const int stepX = std::max(1, roundInt(s / c.scaleX));
    const int stepY = std::max(1, roundInt(s / c.scaleY));
    painter.setPen(QPen(Qt::black, 0));
    // Counted in 64 bits, because adding a step near the end of the int range would overflow.
    for (int64_t y = y0; y <= bottomRight.y(); y += stepY)
        for (int64_t x = x0; x <= bottomRight.x(); x += stepX)
            painter.drawPoint(designToScreen(c, QPoint(int(x), int(y))));
}

void DiagramEditorWindow::paintCanvas(QPainter &painter)
{
    if (m_canvasImage.isNull())
        return;
    // Copies the picture as renderCanvas last left it; nothing is rendered here. The band is laid
    // on top and never becomes part of the image, so moving it needs no new rendering.
    painter.drawImage(0, 0, m_canvasImage);
    // The band shows once the left button has dragged it out; a press alone
    // draws nothing.
    if (rubberBandStart && rubberBandEnd != *rubberBandStart) {
        // The band may be dragged in any direction; normalized() swaps the corners when the end
        // lies left of or above the start.
        const QRect band = QRect(*rubberBandStart, rubberBandEnd).normalized().adjusted(0, 0, 1, 1);
        painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

// --- pointer --------------------------------------------------------------------

void DiagramEditorWindow::canvasMouseDown(QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons,
                                          Qt::KeyboardModifiers modifiers)
{
    // The press is offered in a fixed order: a waiting template, the pan tool, a curve point added
    // during a drag, and last the object under the pointer.
    try {
        // Any press ends the placing. The left button drops the template; another button gives it
        // up and then acts as a normal press.
        if (placingTemplate) {
            placingTemplate = false;
            canvasFrame->setCursor(tool == PanTool ? Qt::OpenHandCursor : Qt::ArrowCursor);
            if (button == Qt::LeftButton && templateObject) {
                dropTemplate(templateObject, screen);
                return;
            }
        }
        mousePos = screenToDesign(canvasContext, screen);
        // Kept in design coordinates, so scrolling during a drag does not shift it. The branches
        // below that must not start a drag reset it again.
        dragOrigin = mousePos;
        if (tool == PanTool) {
            // The middle button leaves the pan tool, just as it enters it on empty canvas below.
            if (button == Qt::MiddleButton)
                setTool(SelectTool);
            else
                panPoint = screen;
            return;
        }
        if (button == Qt::RightButton && (buttons & Qt::LeftButton) && dragHandle > 0) {
            // Adds a curve point while one is dragged, at most one per 100 ms.
            if (!lastAddPointTime.isValid() || lastAddPointTime.elapsed() >= 100) {
                lastAddPointTime.start();
                if (auto *curve = dynamic_cast<CurveLine *>(activeObject)) {
                    // insertPoint returns the handle with which the running drag goes on.
                    dragHandle = curve->insertPoint(dragHandle);
                    objectsChanged(QStringLiteral("add point"), true);
                }
            }
            // The press is used up even when no point was added; otherwise it would go on to the
            // selection code in the middle of a drag.
            return;
        }
        // The hit test reads the picking image, which has to show the current state first.
        renderCanvas();
        const uint32_t hit = pixelAt(hitBitmap, screen);
        DiagramLayer &layer = currentLayer();
        const HitValue value = decodeHitPixel(hit);
        // An index outside the layer means no object was hit: the middle button switches to
        // panning, the others start a band at this point.
        if (value.index < 0 || value.index >= layer.Count) {
            if (button == Qt::MiddleButton) {
                setTool(PanTool);
                dragOrigin.reset();
            } else {
                rubberBandStart = screen;
                rubberBandEnd = screen;
            }
            return;
        }
        DiagramObject *obj = layer[value.index];
        // Cleared for each press on an object, so that a click without movement is not reported as
        // a move on release.
        movedSinceDown = false;
        if (modifiers & Qt::ShiftModifier) {
            if (obj->selected) {
                obj->selected = false;
                activeObject = nullptr;
                // The layer's last selected object takes over as the active one; with none left,
                // the active object must not stay the one just deselected.
                selectObject(layer.lastSelected());
                redraw();
            } else {
                selectObject(obj);
            }
            // Shift with a press only changes the selection; without an origin the following moves
            // drag nothing.
            dragOrigin.reset();
            return;
        }
        if (button == Qt::RightButton) {
            dragOrigin.reset();
            // A right click inside the selection keeps all of it, so that a command can work on
            // the group; a click on another object selects that one alone.
            if (!obj->selected) {
                layer.clearSelection();
                selectObject(obj);
            }
            dragHandle = 0;
            updateMenus();
            return;
        }
        dragHandle = value.handle;
        // Handle 0 is the object as a whole. Pressing a selected object keeps the group, so that
        // it moves together, while a handle above 0 shapes one object and drops the rest.
        if (dragHandle > 0 || !obj->selected)
            layer.clearSelection();
        obj->selected = true;
        selectObject(obj);
        redraw();
        if (button == Qt::MiddleButton) {
            dragOrigin.reset();
            auto *state = dynamic_cast<StateMachineShape *>(obj);
            // The rightmost 20000 design units of a state open its code lines; the rest of it
            // opens its text.
            if (state && mousePos.x() > state->bounds.left + state->width() - 20000)
                beginStateCodeEdit(obj);
            else
                beginTextEdit(obj);
        }
    } catch (const Exception &e) {
        // Ends the drag before the message appears, so that later moves do not repeat the step
        // that failed.
        dragOrigin.reset();
        DialogService::messageDlg(e.message(), DlgType::Error, mbOK, this);
    }
}

void DiagramEditorWindow::snapConnector(QPoint screen, QPoint &movement, bool &snapped)
{
    snapped = false;
    // Only handles 1 and 2, the two ends of a connector, can snap to link points.
    auto *connector = activeObject ? activeObject->toConnector() : nullptr;
    if (!connector || dragHandle < 1 || dragHandle > 2 || !dragOrigin)
        return;
    DiagramLayer &layer = currentLayer();
    // Pixels are masked to 24 bits, so this start value matches none of them.
    uint32_t previous = 0xFFFFFFFFu;
    // A squared distance in pixels: a link point 5 across and 2 down counts as 29 and is taken,
    // one 4 across and 4 down gives 32 and is not.
    int best = 32;
    DiagramObject *bestObject = nullptr;
    int bestLink = -1;
    QPoint bestPoint;
    // Limits the search to the image, since constScanLine and row[x] need valid positions. If the
    // pointer is far outside, the loops do not run.
    const int top = std::max(0, screen.y() - 4), bottom = std::min(hitBitmap.height() - 1, screen.y() + 4);
    const int left = std::max(0, screen.x() - 4), right = std::min(hitBitmap.width() - 1, screen.x() + 4);
    for (int y = top; y <= bottom; ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(hitBitmap.constScanLine(y));
        for (int x = left; x <= right; ++x) {
            const uint32_t pixel = row[x] & 0xFFFFFF;
            // White is empty canvas, and a run of equal pixels belongs to one object whose link
            // points have just been measured.
            if (pixel == 0xFFFFFF || pixel == previous)
                continue;
            previous = pixel;
            const int index = int(((pixel >> 16) & 0xFF) + 256 * ((pixel >> 8) & 0xFF));
            if (index >= layer.Count || layer[index] == activeObject)
                continue;
            DiagramObject *obj = layer[index];
            for (int k = 0; k < obj->linkPoints.size(); ++k) {
                const QPoint p = designToScreen(canvasContext, obj->linkPoint(k));
                const int d = (p.x() - screen.x()) * (p.x() - screen.x()) + (p.y() - screen.y()) * (p.y() - screen.y());
                // At equal distance the link point found first is kept.
                if (d < best) {
                    best = d;
                    bestObject = obj;
                    bestLink = k;
                    bestPoint = obj->linkPoint(k);
                }
            }
        }
    }
    if (!bestObject)
        return;
    // A transition joins only its two ends.
    connector->connectEnd(dragHandle, bestObject, bestLink);
    // The caller adds this to dragOrigin, which then lies on the link point. While the end stays
    // on the same point the next movement is zero, and nothing is redrawn.
    movement = bestPoint - *dragOrigin;
    snapped = true;
}

void DiagramEditorWindow::canvasMouseMove(QPoint screen, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // A move with no button held after a band began: its release went to
    // another window (a menu, a dialog), so the band is over.
    if (rubberBandStart && !(buttons & (Qt::LeftButton | Qt::RightButton)))
        cancelRubberBand();
    // Comes before the conversion below because it refreshes the scroll offsets in canvasContext,
    // and before snapConnector, which reads the picking image.
    renderCanvas();
    mousePos = screenToDesign(canvasContext, screen);
    try {
        if (tool == SelectTool && (buttons & Qt::LeftButton)) {
            // Tested before dragOrigin, because a press on empty canvas sets both and must not
            // move the selection.
            if (rubberBandStart) {
                rubberBandEnd = screen;
                canvasFrame->update();
            } else if (dragOrigin) {
                QPoint movement;
                bool snapped = false;
                // Snapping is tried first; if it succeeds, it has already set the movement and
                // moveSelected is left out.
                snapConnector(screen, movement, snapped);
                if (!snapped) {
                    // Alt replaces the grid with steps of one design unit, for free placing.
                    const QPoint grid = modifiers & Qt::AltModifier ? QPoint(1, 1) : QPoint(settings.gridX, settings.gridY);
                    const QPoint d = mousePos - *dragOrigin;
                    uint8_t shift = 0;
                    if (modifiers & Qt::ControlModifier)
                        shift |= CtrlKey;
                    if (modifiers & Qt::ShiftModifier)
                        shift |= ShiftKey;
                    currentLayer().moveSelected(d.x(), d.y(), dragHandle, grid, shift, movement);
                }
                // The origin advances by the movement carried out, not by the pointer's way. If a
                // drag of 130 is carried out as 100, the other 30 still count at the next move.
                if (!movement.isNull()) {
                    *dragOrigin += movement;
                    redraw();
                    movedSinceDown = true;
                }
            }
        } else if (tool == SelectTool) {
            const uint32_t c = pixelAt(hitBitmap, screen);
            Qt::CursorShape shape = Qt::ArrowCursor;
            if (!(modifiers & Qt::ShiftModifier) && c <= 0x8FFFF) {
                switch (c >> 16) {
                case 0: shape = Qt::SizeAllCursor; break;
                case 2:
                case 3: shape = Qt::SizeBDiagCursor; break;
                case 5:
                case 6: shape = Qt::SizeVerCursor; break;
                case 7:
                case 8: shape = Qt::SizeHorCursor; break;
                default: shape = Qt::SizeFDiagCursor; break;
                }
            }
            // While a template waits to be placed, its own cursor stays.
            if (!placingTemplate)
                canvasFrame->setCursor(shape);
            const HitValue v = decodeHitPixel(c);
            DiagramLayer &layer = currentLayer();
            showStatusName(v.index >= 0 && v.index < layer.Count ? layer[v.index]->name : QString());
        } else if (tool == PanTool && (buttons & Qt::LeftButton) && panPoint) {
            // The page follows the pointer: moving from x = 100 to 130 gives -30, so the scroll
            // value falls by 30.
            const QPoint d = *panPoint - screen;
            scrollBarX->setValue(scrollBarX->value() + d.x());
            scrollBarY->setValue(scrollBarY->value() + d.y());
            // Each move is measured from the one before, so the same distance is not scrolled
            // twice.
            panPoint = screen;
        }
    } catch (const Exception &e) {
        dragOrigin.reset();
        DialogService::messageDlg(e.message(), DlgType::Error, mbOK, this);
    }
    const QString position = formatPointerPosition(mousePos, settings.displayUnits);
    // The mouse moves far more often than the text changes, so equal text saves repainting the
    // bar.
    if (statusBar->panels[1].text != position) {
        statusBar->panels[1].text = position;
        statusBar->update();
    }
}

void DiagramEditorWindow::canvasMouseUp(QPoint, Qt::MouseButton button, Qt::MouseButtons buttons,
                                        Qt::KeyboardModifiers modifiers)
{
    // This release belongs to the right click that adds a curve point; the left button still holds
    // the drag.
    if (button == Qt::RightButton && (buttons & Qt::LeftButton))
        return;
    dragOrigin.reset();
    panPoint.reset();
    if (button == Qt::LeftButton && tool == SelectTool) {
        DiagramLayer &layer = currentLayer();
        if (rubberBandStart) {
            // The selection below is read from the picking image, so that has to be up to date.
            renderCanvas();
            // With Shift the band adds to the selection instead of replacing it.
            if (!(modifiers & Qt::ShiftModifier))
                layer.clearSelection();
            // A click without dragging gives a band of one pixel, so on empty canvas it simply
            // clears the selection.
            const QRect band = QRect(*rubberBandStart, rubberBandEnd).normalized();
            DiagramObject *last = layer.selectInHitBitmap(band, hitBitmap);
            // The former active object may just have been deselected; the last one found in the
            // band takes its place, or none.
            activeObject = nullptr;
            selectObject(last);
            redraw();
        } else if (movedSinceDown) {
            // A drag is reported once, on release, not at each step of the way.
            objectsChanged(QStringLiteral("move"), false);
        }
        if (activeObject && activeObject->selected)
            updateMenus();
    }
    // Also reached for the other buttons, so a band begun with the right button ends here without
    // selecting anything.
    rubberBandStart.reset();
    canvasFrame->update();
}

void DiagramEditorWindow::cancelRubberBand()
{
    if (!rubberBandStart)
        return;
    // The band is dropped without touching the selection, unlike a release in canvasMouseUp.
    rubberBandStart.reset();
    canvasFrame->update();
}

void DiagramEditorWindow::canvasDoubleClick()
{
    if (menusStale)
        updateMenus();
}

void DiagramEditorWindow::canvasWheel(int delta, bool overPalette)
{
    // A delta of 120 scrolls by 60; a positive one lowers the scroll value and so moves the view
    // up.
    const int amount = delta / 2;
    if (!overPalette)
        scrollBarY->setValue(scrollBarY->value() - amount);
    else
        personalScrollBox->verticalScrollBar()->setValue(personalScrollBox->verticalScrollBar()->value() - amount);
}

void DiagramEditorWindow::dropTemplate(DiagramObject *templ, QPoint screen)
{
    // The layer receives a copy, so the same template can be used again.
    DiagramObject *copy = templ->clone();
    copy->selected = true;
    // Safe for templ, even though the caller passes this very member: the pointer was handed over
    // by value.
    templateObject = nullptr;
    placingTemplate = false;
    canvasFrame->setCursor(Qt::ArrowCursor);
    DiagramLayer &layer = currentLayer();
    // Comes before add(), because the copy is already marked as selected and would lose its mark.
    layer.clearSelection();
    layer.add(copy);
    selectObject(copy);
    const QPoint at = screenToDesign(canvasContext, screen);
    // The centre of the copy goes to the pointer, subject to the grid. With left 1000 and width
    // 400 the centre is 1200, so a pointer at 5250 asks for a move of 4050.
    const QPoint centre(copy->bounds.left + copy->width() / 2, copy->bounds.top + copy->height() / 2);
    QPoint delta;
    copy->moveHandle(at.x() - centre.x(), at.y() - centre.y(), 0, QPoint(settings.gridX, settings.gridY), 0, delta);
    objectsChanged(QStringLiteral("add %1").arg(copy->name), true);
}

// --- keys -----------------------------------------------------------------------

bool DiagramEditorWindow::keyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    // The result tells the caller whether the key was used here; false leaves it for other
    // handling.
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Escape:
        // The first Escape leaves the pan tool and keeps the selection; a further one clears it.
        if (tool == PanTool) {
            setTool(SelectTool);
        } else {
            currentLayer().clearSelection();
            selectObject(nullptr);
            redraw();
        }
        return true;
    case Qt::Key_Space:
        // A held Space repeats; without these checks a repeat would store the pan tool as the one
        // to go back to.
        if (!autoRepeat && tool != PanTool) {
            toolBeforeSpace = tool;
            setTool(PanTool);
        }
        return true;
    case Qt::Key_PageUp:
        if (activePage > 0)
            setActivePage(activePage - 1);
        return true;
    case Qt::Key_PageDown:
        if (activePage + 1 < container.Count)
            setActivePage(activePage + 1);
        return true;
    case Qt::Key_Home:
        // Without Ctrl, Home and End are not used here.
        if (!ctrl)
            return false;
        setActivePage(0);
        return true;
    case Qt::Key_End:
        if (!ctrl)
            return false;
        setActivePage(container.Count - 1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        scrollBarX->setValue(scrollBarX->value() + (key == Qt::Key_Left ? -16 : 16));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        scrollBarY->setValue(scrollBarY->value() + (key == Qt::Key_Up ? -16 : 16));
        return true;
    default:
        break;
    }
    if (ctrl && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Ctrl+1 to Ctrl+9 lead to pages 0 to 8 and Ctrl+0 to page 9, the tenth. The key counts as
        // used even if there is no such page.
        const int page = key == Qt::Key_0 ? 9 : key - Qt::Key_1;
        if (page < container.Count)
            setActivePage(page);
        return true;
    }
    return false;
}

bool DiagramEditorWindow::keyUp(int key, bool autoRepeat)
{
    // While a key is held, Qt can also send releases marked as repeats; acting on those would end
    // the panning too early.
    if (key != Qt::Key_Space || autoRepeat)
        return false;
    setTool(toolBeforeSpace);
    return true;
}

// --- in-place editor ----------------------------------------------------------------

void DiagramEditorWindow::beginTextEdit(DiagramObject *obj)
{
    // Without an object the active one is edited, provided the current tree node lies at least two
    // levels below the top.
    if (!obj) {
        QTreeWidgetItem *node = treeView->currentItem();
        if (!node || !node->parent() || !node->parent()->parent())
            return;
        obj = activeObject;
        if (!obj)
            return;
    }
    // Objects without a text say so through their property.
    const QString text = obj->getProperty(opText).toString();
    // Set only after the text has been fetched, so an exception from getProperty leaves no edit
    // half begun.
    editedObject = obj;
    editingStateCode = false;
    QString shown = text;
    // The stored text keeps a line break as a backslash and an n; the editor needs real breaks,
    // and endInPlaceEdit turns them back.
    shown.replace(QLatin1String("\\n"), QLatin1String("\n"));
    inPlaceEditor->setPlainText(shown);
    const QFontMetrics fm(inPlaceEditor->font());
    const QStringList lines = shown.split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString &l : lines)
        widest = std::max(widest, fm.horizontalAdvance(l));
    const QPoint topLeft = designToScreen(canvasContext, QPoint(obj->bounds.left, obj->bounds.top));
    if (auto *t = dynamic_cast<StateTransition *>(obj)) {
        // The text of a transition sits at an offset from control point 1. The editor opens there,
        // sized by the text with two spare lines, while other objects are covered by an editor of
        // their own size.
        const QPoint at = t->controlPointOnScreen(canvasContext, 1) + QPoint(t->textOffsetX, t->textOffsetY);
        inPlaceEditor->setGeometry(at.x(), at.y(), std::max(100, widest + 20),
                                   std::max(50, fm.height() * int(lines.size() + 2)));
    } else {
        inPlaceEditor->setGeometry(topLeft.x(), topLeft.y(), std::max(20, roundInt(obj->width() * screenScale)),
                                   std::max(20, roundInt(obj->height() * screenScale)));
    }
    inPlaceEditor->show();
    inPlaceEditor->raise();
    inPlaceEditor->setFocus();
}

void DiagramEditorWindow::beginStateCodeEdit(DiagramObject *obj)
{
    auto *state = dynamic_cast<StateMachineShape *>(obj);
    if (!state)
        return;
    editedObject = obj;
    // Tells endInPlaceEdit to store the text as the state's lines and not as its caption.
    editingStateCode = true;
    inPlaceEditor->setPlainText(state->lines.join(QLatin1Char('\n')));
    const QFontMetrics fm(inPlaceEditor->font());
    int widest = 0;
    for (const QString &l : state->lines)
        widest = std::max(widest, fm.horizontalAdvance(l));
    const DesignRect s = designToScreenRect(canvasContext, state->bounds);
    // The editor stands to the right of the shape. At a height of 80 pixels the gap is 6 + 20, and
    // just 6 for the smInit kind.
    const int shift = state->kind != smInit ? (s.bottom - s.top) / 4 : 0;
    inPlaceEditor->setGeometry(s.right + 6 + shift, s.top, std::max(200, widest + 20),
                               std::max(50, fm.height() * int(state->lines.size() + 2)));
    inPlaceEditor->show();
    inPlaceEditor->raise();
    inPlaceEditor->setFocus();
}

void DiagramEditorWindow::endInPlaceEdit()
{
    if (!editedObject || !inPlaceEditor->isVisible())
        return;
    DiagramObject *obj = editedObject;
    // Cleared before hide(): if losing the focus leads back into this method, the check at the top
    // ends that second call.
    editedObject = nullptr;
    inPlaceEditor->hide();
    const QString text = inPlaceEditor->toPlainText();
    if (editingStateCode) {
        // Splitting an empty text would give one empty line, so it is stored as an empty list.
        if (auto *state = dynamic_cast<StateMachineShape *>(obj))
            state->lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    } else {
        QString stored = text;
        stored.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        // Drops one break at the end, so "A" followed by Enter is stored as "A".
        if (stored.endsWith(QLatin1String("\\n")))
            stored.chop(2);
        if (auto *t = dynamic_cast<TextObject *>(obj))
            t->setText(stored);
        if (auto *transition = dynamic_cast<StateTransition *>(obj)) {
            // The reverse of the placing in beginTextEdit: the editor's position minus the control
            // point gives the offset, so the text stays where it was edited.
            const QPoint cp = transition->controlPointOnScreen(canvasContext, 1);
            transition->textOffsetX = inPlaceEditor->x() - cp.x();
            transition->textOffsetY = inPlaceEditor->y() - cp.y();
        }
    }
    objectsChanged(QStringLiteral("edit text"), true);
    // Gives the keyboard back to the canvas now that the editor is hidden.
    canvasFrame->setFocus();
}

} // namespace diagram

} // namespace zorvo
