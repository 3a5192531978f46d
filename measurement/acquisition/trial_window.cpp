/*
 * Shows an interactive trial: plot areas with lines the mouse can drag, and a side panel with
 * values, gains, time compression, arming, a lock and colours. TrialAreaView paints a ready image
 * and hands mouse events to TrialPlotForm, which changes the plot of the shared InteractiveTrial
 * and renders it again in drawCurves. TrialWindow holds the trial and the form, fills both in
 * buildFromStrings, and keeps geometry and plot settings in the project file. Commands go from the
 * form to the window, which passes them to the acquisition. Area and value numbers start at 1, the
 * arrays behind them at 0.
 */
#include "measurement/acquisition/trial_window.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "shell/child/child_window.h"
#include "shell/color/color_dialog.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {
// The argument of ccAcqArm when a trial is armed; disarming by the button sends 0.
constexpr int ArmOnArgument = 1;
constexpr int RightPanelWidth = 120;
} // namespace

// ---------------------------------------------------------------------------

TrialAreaView::TrialAreaView(TrialPlotForm *form, int area, QWidget *parent)
    : QWidget(parent), m_form(form), m_area(area)
{
    setObjectName(area == 1 ? QStringLiteral("Image_top") : QStringLiteral("Image_bottom"));
    // Move events are needed without a pressed button too, so that areaMoved can show the cursor
    // of the line under the mouse.
    setMouseTracking(true);
    setMinimumSize(40, 30);
    // Qt then does not clear the background before painting. This relies on the image covering the
    // whole widget, which drawCurves ensures by giving it the widget's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Only copies the finished image. A change to the plot becomes visible through drawCurves, not
// through update() alone.
void TrialAreaView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, image);
}

void TrialAreaView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The plot keeps its own copy of the area's size, so it is set before the redraw that depends
    // on it.
    TrialArea &a = m_form->trial().plot.areas[size_t(m_area - 1)];
    a.width = width();
    a.height = height();
    m_form->drawCurves();
}

void TrialAreaView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_form->areaPressed(m_area, e->position().toPoint());
}

void TrialAreaView::mouseMoveEvent(QMouseEvent *e)
{
    // Moves are passed on with or without the left button, because the form uses them both for
    // dragging and for the cursor shape.
    m_form->areaMoved(m_area, e->position().toPoint(), e->buttons() & Qt::LeftButton);
}

void TrialAreaView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_form->areaReleased(m_area, e->position().toPoint());
}

// ---------------------------------------------------------------------------

TrialPlotForm::TrialPlotForm(InteractiveTrial &trial, QWidget *parent)
    : QWidget(parent), m_trial(trial)
{
    // Several object names set below are more than labels: TrialWindow finds the "values" layout
    // and the "Label_n" and "Edit_n" widgets by them, so a renamed one is no longer found.
    setObjectName(QStringLiteral("form_funk_interactive"));
    setWindowTitle(QStringLiteral("Perifere Flow"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);

    splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("splitter"));
    for (int r = 1; r <= TrialPlot::MaxAreas; ++r) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        areaLabel[r - 1] = new QLabel;
        areaLabel[r - 1]->setObjectName(QStringLiteral("Label_Image_%1").arg(r));
        auto *view = new TrialAreaView(this, r);
        (r == 1 ? imageTop : imageBottom) = view;
        l->addWidget(areaLabel[r - 1]);
        l->addWidget(view, 1);
        splitter->addWidget(box);
    }
    outer->addWidget(splitter, 1);

    rightPanel = new QWidget;
    rightPanel->setObjectName(QStringLiteral("Panel_right"));
    rightPanel->setFixedWidth(RightPanelWidth);
    auto *right = new QVBoxLayout(rightPanel);
    right->setContentsMargins(2, 2, 2, 2);
    auto *values = new QVBoxLayout;
    values->setObjectName(QStringLiteral("values"));
    values->setSpacing(2);
    // The first value row is made here; buildFromStrings finds it by name and adds only the rows
    // that are missing.
    auto *label1 = new QLabel;
    label1->setObjectName(QStringLiteral("Label_1"));
    auto *edit1 = new QLineEdit;
    edit1->setObjectName(QStringLiteral("Edit_1"));
    values->addWidget(label1);
    values->addWidget(edit1);
    right->addLayout(values);
    right->addStretch(1);

    auto toolButton = [](const QString &name, const QString &text, const QString &hint) {
        auto *b = new QToolButton;
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        return b;
    };
    auto *gains = new QGridLayout;
    for (int r = 1; r <= 2; ++r) {
        gainUp[r - 1] = toolButton(r == 1 ? QStringLiteral("sb_gain_up_1") : QStringLiteral("sb_Gain_up_2"),
                                   QStringLiteral("+"), QStringLiteral("Double the gain of plot %1").arg(r));
        gainDown[r - 1] = toolButton(QStringLiteral("sb_gain_down_%1").arg(r), QStringLiteral("-"),
                                     QStringLiteral("Halve the gain of plot %1").arg(r));
        gains->addWidget(gainUp[r - 1], r - 1, 0);
        gains->addWidget(gainDown[r - 1], r - 1, 1);
        // r is captured by value, so that each button keeps the area it was made for after the
        // loop has moved on.
        connect(gainUp[r - 1], &QToolButton::clicked, this, [this, r] { gainClicked(r, true); });
        connect(gainDown[r - 1], &QToolButton::clicked, this, [this, r] { gainClicked(r, false); });
    }
    timeCompress = toolButton(QStringLiteral("sb_time_compress"), QStringLiteral("><"), QStringLiteral("Compress time"));
    timeExpand = toolButton(QStringLiteral("sb_time_expand"), QStringLiteral("<>"), QStringLiteral("Expand time"));
    gains->addWidget(timeCompress, 2, 0);
    gains->addWidget(timeExpand, 2, 1);
    connect(timeCompress, &QToolButton::clicked, this, &TrialPlotForm::timeCompressClicked);
    connect(timeExpand, &QToolButton::clicked, this, &TrialPlotForm::timeExpandClicked);
    right->addLayout(gains);

    armShape = toolButton(QStringLiteral("Shape_arm"), QString(), QStringLiteral("Arm a trial"));
    armShape->setFixedSize(40, 20);
    connect(armShape, &QToolButton::clicked, this, &TrialPlotForm::armClicked);
    lockButton = toolButton(QStringLiteral("lockCalculationsButton"), QString(),
                            QStringLiteral("Open the lock to move the lines"));
    lockButton->setCheckable(true);
    lockButton->setIconSize(QSize(24, 24));
    connect(lockButton, &QToolButton::toggled, this, [this](bool) { setLockOpen(lockButton->isChecked()); });
    auto *row = new QHBoxLayout;
    row->addWidget(armShape);
    row->addWidget(lockButton);
    right->addLayout(row);
    recalculateButton = new QPushButton(QStringLiteral("Recalculate"));
    recalculateButton->setObjectName(QStringLiteral("recalculateButton"));
    connect(recalculateButton, &QPushButton::clicked, this, &TrialPlotForm::recalculateClicked);
    right->addWidget(recalculateButton);
    colorButton = new QPushButton(QStringLiteral("Colors"));
    colorButton->setObjectName(QStringLiteral("colorButton"));
    connect(colorButton, &QPushButton::clicked, this, [this] {
        // The menu is built anew at each click, so it lists the lines the plot has at that moment.
        // exec() waits for the choice and returns null when the menu is dismissed.
        QMenu *menu = buildColorMenu();
        const QPoint at = window()->pos() + colorButton->mapTo(window(), QPoint(0, colorButton->height()));
        if (QAction *a = menu->exec(at))
            colorMenuClicked(a->data().toInt());
        menu->deleteLater();
    });
    right->addWidget(colorButton);
    right->addStretch(1);
    outer->addWidget(rightPanel);

    // A replaceable function, so that the colour can be chosen without opening the dialog;
    // colorMenuClicked also copes with an empty one.
    chooseColor = [this](BgrColor &color, BgrColor autoColor, const QString &autoCaption) {
        const QPoint p = mapToGlobal(QPoint(40, 40));
        return selectColor(p.x(), p.y(), color, autoColor, autoCaption);
    };
    // The button is already unchecked, so this call goes straight on to set the picture of the
    // shut lock.
    setLockOpen(false);
    paintArm();
    resize(320, 300);
}

// Without an owner the command is dropped. TrialWindow makes itself the owner right after creating
// the form.
void TrialPlotForm::post(int code, int arg)
{
    if (owner)
        postChildCommand(owner, code, arg, this);
}

bool TrialPlotForm::lockOpen() const
{
    return lockButton->isChecked();
}

void TrialPlotForm::setLockOpen(bool open)
{
    // The button's checked state is the lock's only state. When it differs, setChecked emits
    // toggled, which calls this method again with the states equal, and that inner call sets the
    // picture. A click by the user arrives with the state already changed.
    if (lockButton->isChecked() != open) {
        lockButton->setChecked(open); // comes back here through toggled
        return;
    }
    const QString picture = shippedFile(open ? QStringLiteral("lockopen.bmp") : QStringLiteral("lockshut.bmp"));
    lockButton->setIcon(QIcon(QPixmap(picture)));
    // When the picture could not be loaded, a text shows the state instead.
    if (lockButton->icon().isNull())
        lockButton->setText(open ? QStringLiteral("open") : QStringLiteral("shut"));
    else
        lockButton->setText(QString());
}

void TrialPlotForm::paintArm()
{
    armShape->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;")
                                .arg(m_armed ? QStringLiteral("red") : QStringLiteral("maroon")));
}

// Renders the areas into their images and asks for a repaint. Whatever changes gain, compression,
// colours or line positions has to call it afterwards.
void TrialPlotForm::drawCurves()
{
    for (int r = 1; r <= TrialPlot::MaxAreas; ++r) {
        TrialAreaView *view = areaView(r);
        if (!view)
            continue;
        // At least 1 by 1, since a QImage with an empty size is null and cannot be painted on. The
        // image is made anew only when the size has changed.
        const QSize size(std::max(1, view->width()), std::max(1, view->height()));
        if (view->image.size() != size)
            view->image = QImage(size, QImage::Format_RGB32);
        m_trial.plot.draw(r, view->image);
        view->update();
    }
}

// Asks for a recalculation after a line was dragged. The argument 1 sets it apart from the
// Recalculate button, which sends 0 and needs the lock open.
void TrialPlotForm::armMoved()
{
    post(ccAcqRecalculate, 1);
}

void TrialPlotForm::gainClicked(int area, bool up)
{
    double &gain = m_trial.plot.areas[size_t(area - 1)].gain;
    // The limits keep repeated clicks from running to infinity or down to 0. From gain 1, 29
    // clicks up give 536870912 and the 30th stops at 1e9.
    gain = up ? std::min(gain * 2, 1e9) : std::max(gain / 2, 1e-9);
    drawCurves();
}

void TrialPlotForm::timeCompressClicked()
{
    m_trial.plot.setCompression(m_trial.plot.compression * 2);
    drawCurves();
}

void TrialPlotForm::timeExpandClicked()
{
    // Compression 1 is the lower end: 4 goes to 2, then to 1, and further clicks leave it there.
    if (m_trial.plot.compression > 1)
        m_trial.plot.setCompression(m_trial.plot.compression / 2);
    drawCurves();
}

// The button toggles: a second click before the trial is over takes the arming back and tells the
// acquisition with argument 0.
void TrialPlotForm::armClicked()
{
    m_armed = !m_armed;
    paintArm();
    post(ccAcqArm, m_armed ? ArmOnArgument : 0);
}

// Changes only the display and posts nothing, unlike armClicked: Refresh calls it when the trial
// has ended.
void TrialPlotForm::disarm()
{
    m_armed = false;
    paintArm();
}

void TrialPlotForm::recalculateClicked()
{
    if (!lockOpen()) {
        DialogService::showMessage(QStringLiteral("Unlock first"), this);
        return;
    }
    // The lock shuts again before the command goes out, so each recalculation by the button needs
    // the lock opened anew.
    setLockOpen(false);
    post(ccAcqRecalculate, 0);
}

QMenu *TrialPlotForm::buildColorMenu()
{
    auto *menu = new QMenu(this);
    const TrialPlot &plot = m_trial.plot;
    for (int r = 1; r <= plot.areaCount; ++r) {
        if (r > 1)
            menu->addSeparator();
        const TrialArea &a = plot.areas[size_t(r - 1)];
        auto add = [&](const QString &text, TrialColorGroup group, int q) {
            QAction *item = menu->addAction(text + QString::number(q));
            // The tag packs area, group and item into one number for colorOfTag: item 2 of group g
            // in area 2 gives 100 + 10 * g + 1. One decimal digit holds the item, so a group has
            // room for 10 before tags run into the next one.
            item->setData(100 * (r - 1) + 10 * int(group) + (q - 1));
        };
        // The background item names its area.
        menu->addAction(QStringLiteral("BackGround ") + QString::number(r))->setData(100 * (r - 1));
        for (int q = 1; q <= a.curveCount; ++q)
            add(QStringLiteral("Signal "), TrialColorGroup::Curve, q);
        for (int q = 1; q <= a.verCount; ++q)
            add(QStringLiteral("Ver-Line "), TrialColorGroup::Vertical, q);
        for (int q = 1; q <= a.horCount; ++q)
            add(QStringLiteral("Hor-Line "), TrialColorGroup::Horizontal, q);
        for (int q = 1; q <= a.freeCount; ++q)
            add(QStringLiteral("Random-Line "), TrialColorGroup::Free, q);
    }
    return menu;
}

void TrialPlotForm::colorMenuClicked(int tag)
{
    BgrColor *color = m_trial.plot.colorOfTag(tag);
    if (!color)
        return;
    // The chooser works on a copy, so the plot's colour stays as it was unless the choice is
    // confirmed.
    BgrColor chosen = *color;
    if (chooseColor && chooseColor(chosen, clRed, QStringLiteral("default"))) {
        *color = chosen;
        drawCurves();
    }
}

void TrialPlotForm::areaPressed(int area, QPoint p)
{
    // With the lock shut no drag can begin; areaMoved and areaReleased rely on this and ask the
    // plot whether one is under way.
    if (!lockOpen())
        return;
    m_trial.plot.press(area, p);
}

void TrialPlotForm::areaMoved(int area, QPoint p, bool buttonDown)
{
    TrialAreaView *view = areaView(area);
    // A drag comes before the cursor shape: until the release the shape set while hovering stays.
    // Moves from another area, or without the left button, leave the grabbed line where it is.
    if (m_trial.plot.dragging()) {
        if (buttonDown && m_trial.plot.grab().area == area) {
            m_trial.plot.move(p);
            drawCurves();
        }
        return;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (lockOpen()) {
        switch (m_trial.plot.hitTest(area, p).kind) {
        case TrialPlot::GrabKind::Vertical:
            // The cursor shows the way a line can go: a vertical line moves sideways, a horizontal
            // one up and down, a free line in both directions.
            shape = Qt::SizeHorCursor;
            break;
        case TrialPlot::GrabKind::Horizontal:
            shape = Qt::SizeVerCursor;
            break;
        case TrialPlot::GrabKind::FreeStart:
        case TrialPlot::GrabKind::FreeEnd:
        case TrialPlot::GrabKind::FreeMiddle:
            shape = Qt::SizeAllCursor;
            break;
        case TrialPlot::GrabKind::None:
            break;
        }
    }
    view->setCursor(shape);
}

void TrialPlotForm::areaReleased(int area, QPoint p)
{
    // Also ignores the release after a press that grabbed nothing, for instance with the lock
    // shut.
    if (!m_trial.plot.dragging() || m_trial.plot.grab().area != area)
        return;
    // The result decides whether the acquisition is asked to recalculate at once. Otherwise the
    // new position is only drawn, and the calculation waits for the Recalculate button.
    const bool freeLine = m_trial.release(p);
    drawCurves();
    if (freeLine)
        armMoved();
}

// ---------------------------------------------------------------------------

TrialWindow::TrialWindow(const QString &projectFile, QObject *acquisition, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_projectFile(projectFile), m_acquisition(acquisition)
{
    setObjectName(QStringLiteral("form_dac_interactive"));
    // Closing the window also deletes it, so pointers to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("panel"));
    auto *pl = new QVBoxLayout(panel);
    pl->setContentsMargins(0, 0, 0, 0);
    m_form = new TrialPlotForm(m_trial);
    m_form->owner = this;
    pl->addWidget(m_form);
    l->addWidget(panel);
    resize(m_form->size());

    const IniFile ini(m_projectFile);
    const QString s = QString::fromLatin1(Section);
    // Taken after the window got the form's size, so this geometry is the default for any key the
    // project file lacks.
    const QRect g = geometry();
    move(ini.readInteger(s, QStringLiteral("form_left"), g.left()), ini.readInteger(s, QStringLiteral("form_top"), g.top()));
    resize(readIntegerInRange(ini, s, QStringLiteral("form_width"), g.width(), 160, 8000),
           readIntegerInRange(ini, s, QStringLiteral("form_height"), g.height(), 100, 8000));
    // Only remembered here, with -1 for nothing stored: the splitter has no final height until the
    // window is shown.
    m_imageTop = ini.readInteger(s, QStringLiteral("image_top"), -1);
}

void TrialWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The upper area's height once the window has its size.
    if (m_imageTop > 0) {
        // Forces the pending layout, so that the sizes read next are those of the real window.
        // With 120 stored and a total of 300 the areas get 120 and 180; a total of 120 or less
        // leaves the splitter alone.
        layout()->activate();
        const QList<int> sizes = m_form->splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > m_imageTop)
            m_form->splitter->setSizes({m_imageTop, total - m_imageTop});
        // Used once, so that showing the window again does not undo a splitter the user has moved
        // since.
        m_imageTop = -1;
    }
}

// Fills the window from the trial's description. The sizes of the areas go into the plot before
// build, and the curves are drawn last, when plot and labels are complete.
void TrialWindow::buildFromStrings(const QString &strings)
{
    setWindowTitle(findInteractiveString(strings, QStringLiteral("title")));
    const IniFile ini(m_projectFile);
    for (int r = 1; r <= TrialPlot::MaxAreas; ++r) {
        TrialArea &a = m_trial.plot.areas[size_t(r - 1)];
        a.width = m_form->areaView(r)->width();
        a.height = m_form->areaView(r)->height();
    }
    m_trial.plot.build(m_trial.vector, &ini, QString::fromLatin1(Section));
    const QString signalNames = findInteractiveString(strings, QStringLiteral("signals"));
    for (int r = 1; r <= TrialPlot::MaxAreas; ++r)
        m_form->areaLabel[r - 1]->setText(commaField(signalNames, r - 1));

    const int n = m_trial.labelCount();
    const QString labels = findInteractiveString(strings, QStringLiteral("labels"));
    auto *values = m_form->rightPanel->findChild<QVBoxLayout *>(QStringLiteral("values"));
    // At least one round, because the first row exists even when the trial has no labels; its text
    // is then set from the label list all the same.
    for (int q = 1; q <= std::max(1, n); ++q) {
        QLabel *label = valueLabel(q);
        if (!label) {
            label = new QLabel;
            label->setObjectName(QStringLiteral("Label_%1").arg(q));
            auto *edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("Edit_%1").arg(q));
            edit->setAlignment(Qt::AlignRight);
            edit->setToolTip(QStringLiteral("Value %1 of the trial").arg(q));
            values->addWidget(label);
            values->addWidget(edit);
        }
        label->setText(commaField(labels, q - 1));
    }
    m_form->drawCurves();
}

// Null when there is no such row, which buildFromStrings takes as the sign to create it.
QLabel *TrialWindow::valueLabel(int n) const
{
    return m_form->rightPanel->findChild<QLabel *>(QStringLiteral("Label_%1").arg(n));
}

QLineEdit *TrialWindow::valueEdit(int n) const
{
    return m_form->rightPanel->findChild<QLineEdit *>(QStringLiteral("Edit_%1").arg(n));
}

void TrialWindow::showValues()
{
    for (int n = 1; n <= m_trial.labelCount(); ++n)
        if (QLineEdit *edit = valueEdit(n))
            edit->setText(QString::number(m_trial.labelValue(n), 'g', 10));
}

void TrialWindow::Refresh()
{
    showValues();
    m_form->disarm(); // the trial is over
    // The curves are brought up to date before drawCurves, which would otherwise paint the
    // previous ones.
    m_trial.refreshCurves();
    m_form->drawCurves();
}

// Writes the same keys the constructor reads, together with the plot's own settings in the same
// section. updateFile comes last so that it covers them all.
void TrialWindow::writeSettings()
{
    IniFile ini(m_projectFile);
    const QString s = QString::fromLatin1(Section);
    const QRect g = geometry();
    ini.writeInteger(s, QStringLiteral("form_top"), g.top());
    ini.writeInteger(s, QStringLiteral("form_left"), g.left());
    ini.writeInteger(s, QStringLiteral("form_height"), g.height());
    ini.writeInteger(s, QStringLiteral("form_width"), g.width());
    ini.writeInteger(s, QStringLiteral("image_top"), m_form->splitter->sizes().value(0));
    m_trial.plot.write(ini, s);
    ini.updateFile();
}

void TrialWindow::closeEvent(QCloseEvent *e)
{
    // A window can receive more than one close event; the flag lets only the first one write the
    // settings.
    if (!m_written) {
        m_written = true;
        writeSettings();
    }
    QWidget::closeEvent(e);
}

void TrialWindow::childCommand(const ChildMessage &message)
{
    if (message.msg != WM_CHILDCOMMAND)
        return;
    // Passes on these two commands and drops the others. The sender becomes this window instead of
    // the form, and without an acquisition nothing is sent.
    if (message.code == ccAcqRecalculate || message.code == ccAcqArm)
        if (m_acquisition)
            sendChildCommand(m_acquisition, message.code, message.arg, this);
}

} // namespace zorvo
