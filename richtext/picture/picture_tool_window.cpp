/*
 * Runs a modal editor that lays strokes, labels, rectangles and arrows over a picture and writes
 * the result into its file. Canvas signals become drags whose meaning depends on m_mode; labels
 * and shapes are child widgets of the canvas, so composing it captures them. setPicture has to
 * come before the window is shown, as showing starts a session from the stored picture. Saving is
 * a small state machine driven by m_timer: m_step 0 to 2 saves the whole area and closes, 10 and
 * 11 save a cropped region and go on editing.
 */
#include "richtext/picture/picture_tool_window.h"

#include "platform/dialog_service.h"
#include "platform/bgr_color.h"
#include "richtext/picture/picture_canvas.h"
#include "richtext/picture/picture_file.h"
#include "richtext/picture/shape_widget.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace zorvo {

namespace {

const BgrColor panelColors[8] = {clRed, clFuchsia, clYellow, clLime, clNavy, clAqua, clWhite, clBlack};

QImage loadPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read();
}

} // namespace

PictureToolWindow *PictureToolWindow::instance()
{
    // QPointer turns null when the window is deleted, so the next call builds a new one instead of
    // returning a dangling pointer.
    static QPointer<PictureToolWindow> window;
    if (!window)
        window = new PictureToolWindow();
    return window;
}

PictureToolWindow::PictureToolWindow(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_color(bgrToQColor(clRed))
{
    setObjectName(QStringLiteral("pictureToolWindow"));
    setWindowTitle(QStringLiteral("Edit Picture"));
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bgrToQColor(clSkyBlue));
    setPalette(pal);
    setAutoFillBackground(true);

    m_canvas = new PictureCanvas(this);
    m_canvas->setObjectName(QStringLiteral("pictureArea"));
    connect(m_canvas, &PictureCanvas::pressed, this, &PictureToolWindow::canvasPressed);
    connect(m_canvas, &PictureCanvas::moved, this, &PictureToolWindow::canvasMoved);
    connect(m_canvas, &PictureCanvas::released, this, &PictureToolWindow::canvasReleased);

    buildPanels();

    m_timer = new QTimer(this);
    // One saving step runs per tick, so a save started by OK, with its three steps, takes about
    // 600 ms.
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &PictureToolWindow::timerTick);
}

PictureToolWindow::~PictureToolWindow() = default;

void PictureToolWindow::buildPanels()
{
    m_sidePanel = new QFrame(this);
    m_sidePanel->setObjectName(QStringLiteral("sidePanel"));
    m_toolPanel = new QFrame(this);
    m_toolPanel->setObjectName(QStringLiteral("toolPanel"));
    m_toolPanel->setFixedHeight(ToolPanelHeight);

    // Row 1: the colour panels and the line widths.
    for (int i = 0; i < 8; ++i) {
        auto *panel = new QFrame(m_toolPanel);
        panel->setObjectName(QStringLiteral("colorPanel%1").arg(i + 1));
        panel->setGeometry(2 + i * 18, 2, 16, 18);
        panel->setFrameShape(QFrame::Panel);
        panel->setLineWidth(2);
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, bgrToQColor(panelColors[i]));
        panel->setPalette(pal);
        // A QFrame has no click signal, so eventFilter() catches the press and finds the panel by
        // its place in m_colorPanels. The list order therefore has to match panelColors.
        panel->installEventFilter(this);
        m_colorPanels.append(panel);
    }
    m_widthGroup = new QButtonGroup(this);
    const QString widthTexts[3] = {QStringLiteral("-"), QStringLiteral("="), QStringLiteral("\u2261")};
    for (int i = 0; i < 3; ++i) {
        auto *button = new QToolButton(m_toolPanel);
        button->setObjectName(QStringLiteral("lineWidthButton%1").arg(i + 1));
        button->setText(widthTexts[i]);
        button->setToolTip(QStringLiteral("Line Width"));
        button->setCheckable(true);
        button->setGeometry(150 + i * 27, 2, 25, 18);
        // Ids start at 1 because lineWidthChoice() treats anything below 1 as nothing checked;
        // checkedId() is -1 then.
        m_widthGroup->addButton(button, i + 1);
    }
    m_widthGroup->button(3)->setChecked(true);

    // Row 2: the modes and the label text.
    m_modeGroup = new QButtonGroup(this);
    const struct {
        Mode mode;
        const char *name, *text, *hint;
    } modes[] = {
        {Mode::Freehand, "freehandButton", "\u270E", "Freehand Drawing"},
        {Mode::Rectangle, "rectangleButton", "\u25AD", "Draw Rectangle"},
        {Mode::Arrow, "arrowButton", "\u2197", "Draw Arrow"},
        {Mode::Label, "labelButton", "A", "Draw Label"},
        {Mode::Crop, "cropButton", "\u2702", "Crop Image"},
    };
    int x = 2;
    for (const auto &m : modes) {
        auto *button = new QToolButton(m_toolPanel);
        button->setObjectName(QLatin1String(m.name));
        button->setText(QString::fromUtf8(m.text));
        button->setToolTip(QLatin1String(m.hint));
        button->setCheckable(true);
        button->setGeometry(x, 22, 25, 18);
        x += 27;
        m_modeGroup->addButton(button, int(m.mode));
    }
    // idClicked is sent for clicks and not for setChecked(), which is why setMode() sets m_mode
    // itself.
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int id) { m_mode = Mode(id); });
    m_labelEdit = new QLineEdit(QStringLiteral("new"), m_toolPanel);
    m_labelEdit->setObjectName(QStringLiteral("labelEdit"));
    m_labelEdit->setToolTip(QStringLiteral("Label Text"));
    m_labelEdit->setGeometry(x, 22, MinimumClientWidth - x - 2, 18);
    // textEdited is sent for typing and not for setText(), so filling the edit from a selected
    // label does not write back into that label.
    connect(m_labelEdit, &QLineEdit::textEdited, this, &PictureToolWindow::labelTextEdited);
    connect(m_labelEdit, &QLineEdit::returnPressed, this, &PictureToolWindow::labelTextEntered);

    // Row 3: the buttons.
    m_orgSizeButton = new QPushButton(QStringLiteral("org_size"), m_toolPanel);
    m_orgSizeButton->setObjectName(QStringLiteral("originalSizeButton"));
    m_orgSizeButton->setToolTip(QStringLiteral("Resize image to it's orginal size"));
    m_orgImageButton = new QPushButton(QStringLiteral("org_img"), m_toolPanel);
    m_orgImageButton->setObjectName(QStringLiteral("originalImageButton"));
    m_orgImageButton->setToolTip(QStringLiteral("Bring the orginal Image back"));
    auto *okButton = new QPushButton(QStringLiteral("OK"), m_toolPanel);
    okButton->setObjectName(QStringLiteral("okButton"));
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), m_toolPanel);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    QPushButton *row[] = {m_orgSizeButton, m_orgImageButton, okButton, cancelButton};
    for (int i = 0; i < 4; ++i) {
        // Otherwise Enter in the label edit would also press one of the dialog's buttons.
        row[i]->setAutoDefault(false);
        row[i]->setGeometry(2 + i * 57, 42, 55, 19);
    }
    connect(m_orgSizeButton, &QPushButton::clicked, this, &PictureToolWindow::restoreOriginalSize);
    connect(m_orgImageButton, &QPushButton::clicked, this, &PictureToolWindow::restoreOriginalImage);
    connect(okButton, &QPushButton::clicked, this, &PictureToolWindow::okClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    setCurrentColorPanel(1);
    setMode(Mode::Label);
}

void PictureToolWindow::setPicture(const QString &path, const QImage &picture, QSize displaySize, bool freehand,
                                   const QString &documentFolder)
{
    m_path = path;
    m_picture = picture;
    // An empty size stands for the natural one: a 640x480 picture without a display size is shown
    // at 640x480, and m_atNaturalSize becomes true.
    m_displaySize = displaySize.isEmpty() ? picture.size() : displaySize;
    m_atNaturalSize = m_displaySize == picture.size();
    m_freehand = freehand;
    m_canvas->setPicture(picture);
    setWindowTitle(documentFolder.isEmpty() ? path : QDir(documentFolder).relativeFilePath(path));
}

void PictureToolWindow::showEvent(QShowEvent *event)
{
    prepareForShowing();
    QDialog::showEvent(event);
}

// The window is reused, so whatever the last session left has to go first: a running save timer,
// the annotations and the strokes. The starting mode and the size grip follow from m_freehand.
void PictureToolWindow::prepareForShowing()
{
    m_step = 0;
    m_modified = false;
    m_timer->stop();
    freeAnnotations();
    m_canvas->clearStrokes();
    setSizeGripEnabled(m_freehand);
    setMode(m_freehand ? Mode::Freehand : Mode::Label);
    fitToPicture();
    m_orgSizeButton->setEnabled(!m_atNaturalSize);
    m_orgImageButton->setEnabled(QFileInfo::exists(PictureFile::backupPath(m_path)));
    m_labelEdit->setFocus();
}

void PictureToolWindow::freeAnnotations()
{
    // Deletes the widgets and then forgets m_selectedLabel too, since it may point at one of the
    // deleted labels. The counters restart, so names begin at newlab0 and newshape0 again.
    qDeleteAll(m_labels);
    m_labels.clear();
    qDeleteAll(m_shapes);
    m_shapes.clear();
    m_labelCount = 0;
    m_shapeCount = 0;
    m_selectedLabel = nullptr;
    m_labelDragging = false;
}

void PictureToolWindow::setMode(Mode mode)
{
    m_mode = mode;
    if (QAbstractButton *button = m_modeGroup->button(int(mode)))
        button->setChecked(true);
}

int PictureToolWindow::lineWidthChoice() const
{
    const int id = m_widthGroup->checkedId();
    // With no button checked the id is -1, which counts as the thick choice.
    return id < 1 ? 3 : id;
}

void PictureToolWindow::setLineWidthChoice(int choice)
{
    if (QAbstractButton *button = m_widthGroup->button(std::clamp(choice, 1, 3)))
        button->setChecked(true);
}

int PictureToolWindow::annotationWidth(int thin, int medium, int thick) const
{
    switch (lineWidthChoice()) {
    case 1: return thin;
    case 2: return medium;
    default: return thick;
    }
}

int PictureToolWindow::pointSizeForChoice() const
{
    return annotationWidth(8, 12, 15);
}

void PictureToolWindow::setCurrentColorPanel(int panel)
{
    // Panels count from 1 here and in the object names, while panelColors counts from 0: panel 3
    // is yellow, at index 2.
    if (panel < 1 || panel > 8)
        return;
    m_color = bgrToQColor(panelColors[panel - 1]);
    for (int i = 0; i < m_colorPanels.size(); ++i)
        m_colorPanels[i]->setFrameShadow(i == panel - 1 ? QFrame::Raised : QFrame::Plain);
}

// The colour goes to annotations made later and also to what is selected now: the selected label,
// and the shape that shapePressed() marked with the DashDotDotLine pen style.
void PictureToolWindow::colorPanelClicked(int panel)
{
    setCurrentColorPanel(panel);
    if (m_selectedLabel) {
        QPalette pal = m_selectedLabel->palette();
        pal.setColor(QPalette::WindowText, m_color);
        m_selectedLabel->setPalette(pal);
    }
    for (ShapeWidget *shape : std::as_const(m_shapes)) {
        if (shape->model().pen().style() == Qt::DashDotDotLine) {
            QPen pen = shape->model().pen();
            pen.setColor(m_color);
            shape->setPen(pen);
        }
    }
}

QLabel *PictureToolWindow::addLabel(int x, int y)
{
    auto *label = new QLabel(m_canvas);
    const QString name = QStringLiteral("newlab%1").arg(m_labelCount++);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    QFont font = label->font();
    font.setPointSize(pointSizeForChoice());
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, m_color);
    label->setPalette(pal);
    QString text = m_labelEdit->text();
    // With a label selected the edit holds that label's text, so the new one shows its own name,
    // such as newlab2, instead of repeating it.
    if (m_selectedLabel || text.isEmpty())
        text = name;
    label->setText(text);
    label->adjustSize();
    label->move(x, y);
    label->installEventFilter(this);
    label->show();
    m_labels.append(label);
    return label;
}

// The parameters run height then width, the reverse of QRect: a drag from (10, 20) to (110, 60)
// arrives as height 40, width 100.
ShapeWidget *PictureToolWindow::addRectangle(int left, int top, int knob, int height, int width)
{
    auto *shape = new ShapeWidget(m_canvas);
    shape->setObjectName(QStringLiteral("newshape%1").arg(m_shapeCount++));
    shape->setShape(ShapeKind::FlexRoundRect);
    shape->setShapeGeometry(QRect(left, top, width, height));
    shape->model().setFixedPoint(QPoint(left, top));
    shape->setActiveKnob(knob);
    shape->setPen(QPen(m_color, annotationWidth(2, 4, 6), Qt::SolidLine));
    shape->setBrush(Qt::NoBrush);
    connect(shape, &ShapeWidget::mousePressed, this,
            [this](ShapeWidget *s, Qt::MouseButton button, QPoint) { shapePressed(s, button); });
    shape->show();
    m_shapes.append(shape);
    return shape;
}

ShapeWidget *PictureToolWindow::addArrow(int left, int top, int knob, int height, int width)
{
    auto *shape = new ShapeWidget(m_canvas);
    shape->setObjectName(QStringLiteral("newshape%1").arg(m_shapeCount++));
    shape->setShape(ShapeKind::LineArrow);
    shape->setShapeGeometry(QRect(left, top, width, height));
    shape->setPen(QPen(m_color, annotationWidth(1, 2, 4), Qt::SolidLine));
    shape->setBrush(Qt::NoBrush);
    shape->setActiveKnob(knob);
    connect(shape, &ShapeWidget::mousePressed, this,
            [this](ShapeWidget *s, Qt::MouseButton button, QPoint) { shapePressed(s, button); });
    shape->show();
    m_shapes.append(shape);
    return shape;
}

// Marks the selected shape by its pen style. All shapes go back to solid first, so at most one is
// marked; a press with a button other than the left stops there and so clears the selection.
void PictureToolWindow::shapePressed(ShapeWidget *shape, Qt::MouseButton button)
{
    for (ShapeWidget *s : std::as_const(m_shapes)) {
        QPen pen = s->model().pen();
        pen.setStyle(Qt::SolidLine);
        s->setPen(pen);
    }
    if (button != Qt::LeftButton)
        return;
    QPen pen = shape->model().pen();
    pen.setStyle(Qt::DashDotDotLine);
    shape->setPen(pen);
    setLineWidthChoice(pen.width() == 2 ? 1 : pen.width() == 4 ? 2 : 3);
    for (int i = 0; i < 8; ++i) {
        if (bgrToQColor(panelColors[i]) == pen.color())
            setCurrentColorPanel(i + 1);
    }
}

// Turns the drag direction into a knob number: down right gives 2, level or up right 3, up left 0,
// level or down left 1. A purely vertical drag, or no movement, gives 0.
int PictureToolWindow::knobForDrag(QPoint d)
{
    if (d.x() > 0)
        return d.y() > 0 ? 2 : 3;
    if (d.x() < 0)
        return d.y() < 0 ? 0 : 1;
    return 0;
}

void PictureToolWindow::canvasPressed(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    m_dragStart = pos;
    m_lastPoint = pos;
    // The mode at press time is remembered because m_mode can change before the release; moves and
    // the release act only while the two agree.
    m_dragMode = m_mode;
    switch (m_mode) {
    case Mode::Freehand:
        m_modified = true;
        break;
    case Mode::Rectangle:
        m_canvas->setBand(PictureCanvas::Band::Rectangle, pos, pos);
        break;
    case Mode::Arrow:
        m_canvas->setBand(PictureCanvas::Band::Line, pos, pos);
        break;
    case Mode::Crop:
        m_canvas->setBand(PictureCanvas::Band::Focus, pos, pos);
        break;
    case Mode::Label:
        addLabel(pos.x(), pos.y());
        // The next drag then draws an arrow, and finishing that goes back to Label, so labels and
        // arrows alternate without a click on the mode buttons.
        setMode(Mode::Arrow);
        // The release of this press must not draw an arrow.
        m_dragMode.reset();
        break;
    }
}

void PictureToolWindow::canvasMoved(QPoint pos, bool leftDown)
{
    if (!leftDown || m_dragMode != m_mode)
        return;
    switch (m_mode) {
    case Mode::Freehand:
        m_canvas->drawStroke(m_lastPoint, pos,
                             QPen(m_color, annotationWidth(2, 4, 6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m_lastPoint = pos;
        break;
    case Mode::Rectangle:
        m_canvas->setBand(PictureCanvas::Band::Rectangle, m_dragStart, pos);
        break;
    case Mode::Arrow:
        m_canvas->setBand(PictureCanvas::Band::Line, m_dragStart, pos);
        break;
    case Mode::Crop:
        m_canvas->setBand(PictureCanvas::Band::Focus, m_dragStart, pos);
        break;
    case Mode::Label:
        break;
    }
}

void PictureToolWindow::canvasReleased(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    // The band is removed before the mode is compared, so a drag whose mode changed midway leaves
    // no outline behind.
    m_canvas->setBand(PictureCanvas::Band::None);
    // Only a drag that started in this mode ends in it.
    const bool started = m_dragMode == m_mode;
    m_dragMode.reset();
    if (!started)
        return;
    const QPoint d = pos - m_dragStart;
    // Built from position and size because a QRect made from two corner points counts both ends: a
    // drag from x 10 to x 110 is 100 wide here, not 101.
    const QRect box(QPoint(std::min(pos.x(), m_dragStart.x()), std::min(pos.y(), m_dragStart.y())),
                    QSize(std::abs(d.x()), std::abs(d.y())));
    switch (m_mode) {
    case Mode::Rectangle:
        addRectangle(box.left(), box.top(), knobForDrag(d), box.height(), box.width());
        setMode(Mode::Label);
        break;
    case Mode::Arrow:
        addArrow(box.left(), box.top(), knobForDrag(d), box.height(), box.width());
        setMode(Mode::Label);
        break;
    case Mode::Crop: {
        // A drag can end outside the canvas, and only the part inside is kept. A click without
        // movement gives an empty region, and the crop is dropped with the mode already back at
        // Label.
        const QRect region = box.intersected(m_canvas->rect());
        setMode(Mode::Label);
        if (region.width() < 1 || region.height() < 1)
            break;
        if (!PictureFile::canWrite(m_path)) {
            DialogService::showMessage(QStringLiteral("This kind of picture cannot be saved: %1").arg(m_path), this);
            break;
        }
        m_modified = true;
        m_region = region;
        m_step = 10;
        m_timer->start();
        break;
    }
    default:
        break;
    }
}

// Handles presses on the colour panels and the selecting and dragging of labels. Returning true
// ends the event here; otherwise a press on a label would travel on to the canvas beneath it and
// add another label or start a drag there.
bool PictureToolWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *panel = qobject_cast<QFrame *>(watched); panel && m_colorPanels.contains(panel)) {
        if (event->type() == QEvent::MouseButtonPress) {
            colorPanelClicked(int(m_colorPanels.indexOf(panel)) + 1);
            return true;
        }
        return false;
    }
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label || !m_labels.contains(label))
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            m_labelDragging = true;
            m_labelMoved = false;
            // Global positions are used because the label moves under the cursor, which shifts its
            // own coordinates during the drag.
            m_labelDragStart = me->globalPosition().toPoint();
            selectLabel(label);
        } else if (me->button() == Qt::RightButton) {
            selectLabel(nullptr);
            m_labelEdit->clear();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_labelDragging) {
            const QPoint now = me->globalPosition().toPoint();
            const QPoint delta = now - m_labelDragStart;
            if (!delta.isNull()) {
                // Only the movement since the last event is added, as the start point follows the
                // cursor: x going 100, 103, 108 moves the label by 3, then 5.
                label->move(label->pos() + delta);
                m_labelDragStart = now;
                m_labelMoved = true;
            }
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            m_labelDragging = false;
            // A press without movement leaves the label selected for editing; a drag counts as a
            // move only and drops the selection.
            if (m_labelMoved)
                selectLabel(nullptr);
        }
        return true;
    }
    default:
        return false;
    }
}

void PictureToolWindow::setLabelStruckOut(QLabel *label, bool on)
{
    if (!label)
        return;
    QFont font = label->font();
    font.setStrikeOut(on);
    label->setFont(font);
}

// The strike-out shows which label is selected, so the previous one loses it first; null just
// clears the selection. The edit, the width choice and the colour then take over the label's
// values, ready to be changed.
void PictureToolWindow::selectLabel(QLabel *label)
{
    if (m_selectedLabel && m_selectedLabel != label)
        setLabelStruckOut(m_selectedLabel, false);
    m_selectedLabel = label;
    if (!label)
        return;
    setLabelStruckOut(label, true);
    m_labelEdit->setText(label->text());
    m_labelEdit->setFocus();
    const int size = label->font().pointSize();
    setLineWidthChoice(size == 8 ? 1 : size == 12 ? 2 : 3);
    const QColor color = label->palette().color(QPalette::WindowText);
    for (int i = 0; i < 8; ++i) {
        if (bgrToQColor(panelColors[i]) == color)
            setCurrentColorPanel(i + 1);
    }
}

void PictureToolWindow::labelTextEdited(const QString &text)
{
    if (!m_selectedLabel)
        return;
    // The label is in no layout, so it has to be fitted to its text after each change.
    m_selectedLabel->setText(text);
    m_selectedLabel->adjustSize();
}

void PictureToolWindow::labelTextEntered()
{
    const QString text = m_labelEdit->text();
    if (text.isEmpty())
        return;
    if (m_selectedLabel) {
        m_selectedLabel->setText(text);
        m_selectedLabel->adjustSize();
    } else {
        addLabel(10, 10);
    }
}

void PictureToolWindow::fitToPicture()
{
    const int w = m_displaySize.width();
    const int h = m_displaySize.height();
    // The client area is not made narrower than MinimumClientWidth, so the tool panel fits. Beside
    // a narrower picture the side panel fills the gap; beside a wider one its width is 0.
    const int clientWidth = w > MinimumClientWidth - 1 ? w : MinimumClientWidth;
    m_canvas->setGeometry(0, 0, w, h);
    m_canvas->setDisplaySize(QSize(w, h));
    m_sidePanel->setGeometry(w, 0, clientWidth - w, h);
    m_toolPanel->setGeometry(0, h, clientWidth, ToolPanelHeight);
    const QSize client(clientWidth, ToolPanelHeight + h);
    // A fixed size from an earlier session limits both minimum and maximum, so the freehand case
    // has to lift them before resizing.
    if (m_freehand) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(client);
    } else {
        setFixedSize(client);
    }
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(client.width() / 2, client.height() / 2));
    }
}

// m_modified covers changes that leave no widget behind, such as strokes, a crop or a restored
// size.
bool PictureToolWindow::annotated() const
{
    return m_modified || !m_labels.isEmpty() || !m_shapes.isEmpty();
}

void PictureToolWindow::okClicked()
{
    if (!annotated()) {
        reject();
        return;
    }
    if (!PictureFile::canWrite(m_path)) {
        DialogService::showMessage(QStringLiteral("This kind of picture cannot be saved: %1").arg(m_path), this);
        return;
    }
    // A save is already running; starting again would reset its m_step and m_region.
    if (m_timer->isActive())
        return;
    m_modified = true;
    // The selection marks are drawn by the label and the shapes themselves, so they are removed
    // before the canvas is composed or they would be saved with the picture.
    setLabelStruckOut(m_selectedLabel, false);
    for (ShapeWidget *s : std::as_const(m_shapes)) {
        QPen pen = s->model().pen();
        pen.setStyle(Qt::SolidLine);
        s->setPen(pen);
    }
    // The region is the canvas, so the file gets the display size: a 1600x1200 picture shown at
    // 800x600 is written as 800x600.
    m_region = QRect(0, 0, m_canvas->width(), m_canvas->height());
    m_step = 0;
    m_timer->start();
}

bool PictureToolWindow::savingPending() const
{
    return m_timer->isActive();
}

// Does a pending save at once instead of waiting for the timer: a successful save by OK takes
// three calls of timerTick(), a crop two, well within the bound of ten.
void PictureToolWindow::runSavingSteps()
{
    // Each step either advances or stops the timer, so this ends.
    for (int guard = 0; m_timer->isActive() && guard < 10; ++guard)
        timerTick();
}

void PictureToolWindow::timerTick()
{
    switch (m_step) {
    // After a failed save nothing is cleared: the window stays open with its annotations, and OK
    // can start over.
    case 0:
        if (!savePicture()) {
            m_timer->stop();
            return;
        }
        m_step = 1;
        break;
    case 1:
        reloadPicture();
        fitToPicture();
        m_step = 2;
        break;
    case 2:
        m_timer->stop();
        m_modified = false;
        accept();
        break;
    case 10:
        if (!savePicture()) {
            m_timer->stop();
            m_step = 0;
            return;
        }
        m_step = 11;
        break;
    case 11:
        m_timer->stop();
        reloadPicture();
        // What was on the picture is now part of the file; left in place the
        // annotations would be written a second time at their old places.
        freeAnnotations();
        m_canvas->clearStrokes();
        // A crop changes the picture's size, so the layout is redone: 640x480 cut to 200x100
        // leaves a 200x100 canvas.
        fitToPicture();
        m_step = 0;
        break;
    default:
        m_timer->stop();
        break;
    }
}

bool PictureToolWindow::savePicture()
{
    const QImage image = m_canvas->compose(m_region);
    QString error;
    // The || stops at the first failure, so the picture is overwritten only once its backup
    // exists.
    if (!PictureFile::makeBackupOnce(m_path, &error) || !PictureFile::write(image, m_path, &error)) {
        DialogService::showMessage(error, this);
        return false;
    }
    return true;
}

bool PictureToolWindow::reloadPicture()
{
    const QImage picture = loadPicture(m_path);
    // An unreadable file leaves the current picture, display size and m_atNaturalSize as they
    // were.
    if (picture.isNull()) {
        DialogService::showMessage(QStringLiteral("Cannot read the picture %1").arg(m_path), this);
        return false;
    }
    m_picture = picture;
    m_canvas->setPicture(picture);
    m_displaySize = picture.size();
    m_atNaturalSize = true;
    return true;
}

void PictureToolWindow::restoreOriginalSize()
{
    // Counts as a change because the file is saved at display size, so OK has to write it again.
    m_modified = true;
    m_displaySize = m_picture.size();
    fitToPicture();
    m_atNaturalSize = true;
    m_orgSizeButton->setEnabled(false);
}

void PictureToolWindow::restoreOriginalImage()
{
    m_modified = true;
    // Without a backup the file on disk is still the one to return to, so the annotations go and
    // the picture is read again.
    if (QFileInfo::exists(PictureFile::backupPath(m_path))) {
        QString error;
        if (!PictureFile::restoreBackup(m_path, &error)) {
            DialogService::showMessage(error, this);
            return;
        }
    }
    freeAnnotations();
    m_canvas->clearStrokes();
    reloadPicture();
    fitToPicture();
    // The rename has moved the backup away, so there is nothing left to bring back.
    m_orgImageButton->setEnabled(false);
}

} // namespace zorvo
