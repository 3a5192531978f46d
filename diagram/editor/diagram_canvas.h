#pragma once
// The two drawing surfaces of the diagram window: the canvas, which shows
// the rendered page and hands pointer input to the window, and a template
// palette, which shows a palette sheet and is a drag source of its objects.
#include <QWidget>

namespace zorvo {

namespace diagram {

class DiagramEditorWindow;
class DiagramObject;
class TemplateSheet;

// The MIME type of a palette object dragged onto the canvas; the drag
// carries no data of its own (the window knows the picked object).
constexpr char TemplateMimeType[] = "application/x-zorvo-diagram-template";

class DiagramCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DiagramCanvas(DiagramEditorWindow *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    DiagramEditorWindow *m_window;
};

class PaletteFrame : public QWidget
{
    Q_OBJECT
public:
    PaletteFrame(DiagramEditorWindow *window, TemplateSheet *sheet, QWidget *parent);

    // Sizes the frame to the sheet and repaints it.
    void refresh();
    TemplateSheet *sheet() const { return m_sheet; }
    // The palette object under a frame point, or null.
    DiagramObject *objectAt(QPoint p) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    DiagramEditorWindow *m_window;
    TemplateSheet *m_sheet;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragged = false;
};

} // namespace diagram

} // namespace zorvo
