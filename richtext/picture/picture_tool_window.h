#pragma once
// "Edit Picture": annotates a picture of a document with freehand strokes,
// arrows, rounded rectangles and text labels, crops it or brings back the
// unedited file, and writes the result into the picture's own file in its
// own format, keeping a "_org" copy of the unedited file beside it.
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>

#include <optional>

class QButtonGroup;
class QFrame;
#include <QLabel>
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace zorvo {

class PictureCanvas;
class ShapeWidget;

class PictureToolWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Freehand, Rectangle, Arrow, Label, Crop };

    // The one window of the program, made on first use.
    static PictureToolWindow *instance();

    explicit PictureToolWindow(QWidget *parent = nullptr);
    ~PictureToolWindow() override;

    // Set by the caller before showing. documentFolder makes the caption a
    // relative path; displaySize is the size in the document (the picture's
    // own size when empty).
    void setPicture(const QString &path, const QImage &picture, QSize displaySize = {},
                    bool freehand = false, const QString &documentFolder = {});

    QString picturePath() const { return m_path; }
    QSize displaySize() const { return m_displaySize; }
    bool atNaturalSize() const { return m_atNaturalSize; }
    bool isModified() const { return m_modified; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QColor currentColor() const { return m_color; }
    int lineWidthChoice() const; // 1, 2 or 3
    void setLineWidthChoice(int choice);
    void setCurrentColorPanel(int panel); // 1..8

    // The annotations; named "newlab"n and "newshape"n.
    QLabel *addLabel(int x, int y);
    ShapeWidget *addRectangle(int left, int top, int knob, int height, int width);
    ShapeWidget *addArrow(int left, int top, int knob, int height, int width);
    const QList<QLabel *> &labels() const { return m_labels; }
    const QList<ShapeWidget *> &shapes() const { return m_shapes; }
    QLabel *selectedLabel() const { return m_selectedLabel; }

    // Sizes the window to the picture: the picture area above the 63-pixel
    // tool panel, at least 233 pixels wide, centred on the screen.
    void fitToPicture();
    // Writes the picture area's region into the picture file.
    bool savePicture();

    PictureCanvas *canvas() const { return m_canvas; }
    QRect saveRegion() const { return m_region; }
    int savingStep() const { return m_step; }
    bool savingPending() const;
    // Runs the remaining saving steps at once instead of waiting for the timer.
    void runSavingSteps();

    // The knob that makes a shape drawn from the press to the release point
    // point its head at the release point.
    static int knobForDrag(QPoint delta);

    static constexpr int ToolPanelHeight = 63;
    static constexpr int MinimumClientWidth = 233;

public slots:
    void okClicked();
    void restoreOriginalSize();
    void restoreOriginalImage();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPanels();
    void prepareForShowing();
    void freeAnnotations();
    void timerTick();
    bool reloadPicture();
    void canvasPressed(Qt::MouseButton button, QPoint pos);
    void canvasMoved(QPoint pos, bool leftDown);
    void canvasReleased(Qt::MouseButton button, QPoint pos);
    void shapePressed(ShapeWidget *shape, Qt::MouseButton button);
    void selectLabel(QLabel *label);
    void setLabelStruckOut(QLabel *label, bool on);
    void colorPanelClicked(int panel);
    void labelTextEdited(const QString &text);
    void labelTextEntered();
    int pointSizeForChoice() const;
    int annotationWidth(int thin, int medium, int thick) const;
    bool annotated() const;

    QString m_path;
    QImage m_picture;
    QSize m_displaySize;
    bool m_atNaturalSize = true;
    bool m_freehand = false;

    PictureCanvas *m_canvas = nullptr;
    QFrame *m_sidePanel = nullptr;
    QFrame *m_toolPanel = nullptr;
    QList<QFrame *> m_colorPanels;
    QButtonGroup *m_widthGroup = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QLineEdit *m_labelEdit = nullptr;
    QPushButton *m_orgSizeButton = nullptr;
    QPushButton *m_orgImageButton = nullptr;
    QTimer *m_timer = nullptr;

    QColor m_color;
    Mode m_mode = Mode::Label;
    QList<QLabel *> m_labels;
    QList<ShapeWidget *> m_shapes;
    int m_labelCount = 0;
    int m_shapeCount = 0;
    QPointer<QLabel> m_selectedLabel;
    QPoint m_labelDragStart;
    bool m_labelDragging = false;
    bool m_labelMoved = false;

    bool m_modified = false;
    int m_step = 0;
    QRect m_region;
    std::optional<Mode> m_dragMode; // the mode a press on the picture started in
    QPoint m_dragStart;
    QPoint m_lastPoint;
};

} // namespace zorvo
