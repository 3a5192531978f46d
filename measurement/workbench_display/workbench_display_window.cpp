/*
 * Shows a signal file as two pictures: an overview of one channel over the whole file, and a plot
 * of the visible slots for the stretch between the overview cursors. loadSettings() opens the file
 * and draws the overview first, since that sets m_step, which the plot needs to turn overview
 * pixels into frames. drawSignals() keeps m_range and m_points, from which the cursor readouts are
 * taken without going back to the file. Menu, labels and dialog change m_settings and then redraw.
 * Closing or deleting the window writes the state to the information file.
 */
#include "measurement/workbench_display/workbench_display_window.h"

#include "measurement/workbench_display/signal_limits_dialog.h"
#include "shell/drag_and_drop/transparency_dialog.h"
#include "platform/delphi_math.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_command.h"
#include "shell/color/color_dialog.h"
#include "shell/data/shared_services.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace zorvo {

namespace {

constexpr int PanelHeight = 14;
constexpr int OverviewHeight = 97;
constexpr int FixedItemCount = 13;

// The values double as positions in m_fixedItems and as the index given to popupAction().
// Separators take a value too, which keeps the numbering in step with the caption list in
// buildPopup().
enum FixedItem {
    SelectionSet,
    SelectionRemove,
    Separator1,
    Transparency,
    BackgroundColor,
    DeleteCursors,
    TextMemo,
    Separator2,
    GridStyle,
    GridHorizontal,
    GridVertical,
    GridColor,
    Separator3,
};

// Pen styles as the information file stores them.
constexpr int GridSolid = 0;
constexpr int GridDotted = 2;
constexpr int GridNone = 5;

// Runs of spaces count as one break: "Pressure 300 mmHg" gives "Pressure" here and "300 mmHg" from
// restOfName().
QString firstWord(const QString &name)
{
    return name.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

QString restOfName(const QString &name)
{
    return name.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
}

QString floatText(double value)
{
    return IniFile::formatFloat(value);
}

QString rounded3(double value)
{
    return floatText(roundToSignificantDigits(3, value));
}

Qt::PenStyle penStyle(int gridStyle)
{
    switch (gridStyle) {
    case GridSolid:
        return Qt::SolidLine;
    case 1:
        return Qt::DashLine;
    case GridDotted:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    default:
        return Qt::NoPen;
    }
}

// A pixel row kept inside what the painter handles well.
int clampRow(double y)
{
    // A value that is not a number has no pixel row and goes to row 0. The bounds below also keep
    // the conversion to int defined when a steep gain throws a value far outside the plot.
    if (std::isnan(y))
        return 0;
    return int(qBound(-1.0e6, y, 1.0e6));
}

} // namespace

// ---------------------------------------------------------------------------

SignalImage::SignalImage(QWidget *parent) : QWidget(parent)
{
    // Qt no longer erases the widget before painting, which would show as flicker while a cursor
    // is dragged.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held, so moved() always belongs
    // to a drag.
    setMouseTracking(false);
}

void SignalImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (picture.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    // Column 0 counts as no cursor, just like -1. Without cursors the picture is painted directly
    // and the copy below is saved.
    if (cursorLines[0] <= 0 && cursorLines[1] <= 0) {
        painter.drawImage(0, 0, picture);
        return;
    }
    // XOR keeps the line visible on every colour of the plot.
    QImage composed = picture.convertToFormat(QImage::Format_RGB32);
    // The lines go onto a copy, so the stored picture stays free of them and moving a cursor needs
    // neither a new drawing nor the file.
    QPainter p(&composed);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(xorColor, 3));
    for (int x : cursorLines) {
        if (x > 0)
            p.drawLine(x, 0, x, composed.height());
    }
    p.end();
    painter.drawImage(0, 0, composed);
}

void SignalImage::mousePressEvent(QMouseEvent *event)
{
    emit pressed(event->button(), event->position().toPoint());
}

void SignalImage::mouseMoveEvent(QMouseEvent *event)
{
    emit moved(event->buttons(), event->position().toPoint());
}

void SignalImage::mouseReleaseEvent(QMouseEvent *event)
{
    emit released(event->button(), event->position().toPoint());
}

// ---------------------------------------------------------------------------

WorkbenchDisplayWindow::WorkbenchDisplayWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WorkbenchDisplayWindow"));
    resize(487, 406);
    buildWidgets();
    buildPopup();
    // Each start() begins the 150 ms again, so dragging a window edge or the splitter ends in one
    // redraw after the last movement instead of one per event.
    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(150);
    connect(m_redrawTimer, &QTimer::timeout, this, &WorkbenchDisplayWindow::redrawAfterResize);
}

WorkbenchDisplayWindow::~WorkbenchDisplayWindow()
{
    // Covers a window that is deleted without a close event; its settings are written all the
    // same.
    closing();
}

void WorkbenchDisplayWindow::buildWidgets()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setChildrenCollapsible(false);
    outer->addWidget(m_splitter);

    auto *plotPanel = new QWidget(m_splitter);
    auto *plotLayout = new QVBoxLayout(plotPanel);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->setSpacing(0);
    m_topPanel = new QWidget(plotPanel);
    m_topPanel->setFixedHeight(PanelHeight);
    m_topPanel->setAutoFillBackground(true);
    m_plot = new SignalImage(plotPanel);
    m_plot->setMinimumSize(20, 20);
    m_bottomPanel = new QWidget(plotPanel);
    m_bottomPanel->setFixedHeight(PanelHeight);
    m_bottomPanel->setAutoFillBackground(true);
    plotLayout->addWidget(m_topPanel);
    plotLayout->addWidget(m_plot, 1);
    plotLayout->addWidget(m_bottomPanel);

    // The readout boxes are children of the plot and stand outside any layout, so
    // drawCursorValues() can place them beside a cursor.
    m_leftBox = new QLabel(m_plot);
    m_leftBox->hide();
    m_rightBox = new QLabel(m_plot);
    m_rightBox->hide();
    // The boxes lie over the plot, so presses on them have to pass through or a cursor could not
    // be set or dragged there.
    m_leftBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rightBox->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Belongs to the panel but not to its layout, so it floats above the plot where popupAction()
    // puts it.
    m_memo = new QPlainTextEdit(plotPanel);
    m_memo->resize(185, 89);
    m_memo->hide();

    m_overviewPanel = new QWidget(m_splitter);
    m_overviewPanel->setMinimumHeight(20);
    auto *overviewLayout = new QVBoxLayout(m_overviewPanel);
    overviewLayout->setContentsMargins(0, 0, 0, 0);
    m_overview = new SignalImage(m_overviewPanel);
    overviewLayout->addWidget(m_overview);
    m_totalLabel = new QLabel(m_overview);
    m_totalLabel->setAttribute(Qt::WA_TranslucentBackground);
    // The label covers a corner of the overview and would swallow clicks there; eventFilter()
    // turns them into overview clicks.
    m_totalLabel->installEventFilter(this);

    m_splitter->addWidget(plotPanel);
    m_splitter->addWidget(m_overviewPanel);
    // Extra height goes to the plot when the window grows, and the overview keeps its own.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes({406 - OverviewHeight, OverviewHeight});

    // Slot 0's labels always exist; the others are made on demand.
    layoutSignalLabels(0);

    connect(m_plot, &SignalImage::pressed, this, &WorkbenchDisplayWindow::plotMousePress);
    connect(m_plot, &SignalImage::moved, this, [this](Qt::MouseButtons buttons, const QPoint &pos) {
        if (buttons & Qt::LeftButton) {
            m_lastClick = pos;
            // The position is stored before the call, because renderReadout() takes it from
            // m_cursorX and not from an argument.
            m_cursorY[size_t(m_activeCursor)] = pos.y();
            m_cursorX[size_t(m_activeCursor)] = pos.x();
            drawCursorValues(m_activeCursor, pos.x(), pos.y());
        }
    });
    connect(m_overview, &SignalImage::pressed, this, &WorkbenchDisplayWindow::overviewMousePress);
    connect(m_overview, &SignalImage::moved, this, [this](Qt::MouseButtons buttons, const QPoint &pos) {
        // Dragging moves just the line. The plot is read anew on release, so the file is not read
        // for every mouse movement.
        if (buttons & Qt::LeftButton)
            overviewCursorMoved(m_activeTotalCursor, pos.x());
    });
    connect(m_overview, &SignalImage::released, this,
            [this](Qt::MouseButton button, const QPoint &) { overviewMouseRelease(button); });
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        if (!m_loading)
            m_redrawTimer->start();
    });
}

void WorkbenchDisplayWindow::buildPopup()
{
    m_popup = new QMenu(this);
    // The order has to follow FixedItem, and an empty caption makes a separator. The grid captions
    // are only starting texts: preparePopup() rewrites them from the settings before the menu
    // opens.
    const QStringList captions = {QStringLiteral("Selection Set"), QStringLiteral("Selection Remove"), QString(),
                                  QStringLiteral("Transparency"), QStringLiteral("Background Color"),
                                  QStringLiteral("Delete Cursors"), QStringLiteral("Text Memo"), QString(),
                                  QStringLiteral("GridStyle = None"), QStringLiteral("Grid Horizontal = 10"),
                                  QStringLiteral("Grid Vertical = 10"), QStringLiteral("Grid Color"), QString()};
    for (int i = 0; i < captions.size(); ++i) {
        QAction *a = captions[i].isEmpty() ? m_popup->addSeparator() : m_popup->addAction(captions[i]);
        if (i == TextMemo)
            a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { popupAction(i); });
        m_fixedItems.append(a);
    }
}

// Fixed items come first and the channels follow, so with 13 fixed items index 13 is the first
// channel. An index outside both lists gives null.
QAction *WorkbenchDisplayWindow::popupItem(int index) const
{
    if (index < 0)
        return nullptr;
    if (index < m_fixedItems.size())
        return m_fixedItems[index];
    index -= int(m_fixedItems.size());
    return index < m_channelItems.size() ? m_channelItems[index] : nullptr;
}

// A file may have more channels than there are slots: 64 channels give 30 here. The distance
// between two points in m_points is still the full channel count of the reader, so the two numbers
// must not be swapped.
int WorkbenchDisplayWindow::slotCount() const
{
    return qMin(m_reader.channels(), SignalDisplaySettings::SlotCount);
}

QString WorkbenchDisplayWindow::signalName(int slot) const
{
    return m_settings.signalSlots[size_t(slot)].name;
}

QLabel *WorkbenchDisplayWindow::topLabel(int slot) const
{
    return slot >= 0 && slot < SignalDisplaySettings::SlotCount ? m_topLabels[size_t(slot)] : nullptr;
}

QLabel *WorkbenchDisplayWindow::bottomLabel(int slot) const
{
    return slot >= 0 && slot < SignalDisplaySettings::SlotCount ? m_bottomLabels[size_t(slot)] : nullptr;
}

QColor WorkbenchDisplayWindow::xorColor() const
{
    // XOR with the background is undone when the line is drawn over it. On white the pen becomes
    // 00FF00, and XORed onto white that gives FF00FF, a magenta line.
    return bgrToQColor(BgrColor(0xFF00FF ^ (bgrToQColor(m_settings.background).rgb() & 0xFFFFFF)));
}

// ---------------------------------------------------------------------------

void WorkbenchDisplayWindow::loadSettings(const QString &dataFile, const QString &infoFile)
{
    // Raised before show() and setGeometry(), whose resize events would otherwise start the redraw
    // timer in the middle of loading.
    m_loading = true;
    show();
    m_dataFile = dataFile;
    m_infoFile = infoFile;
    setWindowTitle(dataFile);
    const bool opened = m_reader.open(dataFile);
    if (!opened)
        setWindowTitle(m_reader.errorString());

    IniFile ini(infoFile);
    if (m_firstLoad) {
        m_settings.bounds = geometry();
        QRect screenRect(0, 0, 1920, 1080);
        if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
            screenRect = s->geometry();
        m_settings.load(ini, m_reader.channels(), true, screenRect);
        setGeometry(m_settings.bounds);
        applyAlpha();
        // From here on the arrays hold the live cursors. The fields in m_settings are stale until
        // writeInfoFile() copies the arrays back.
        m_cursorX = {m_settings.cursorX1, m_settings.cursorX2};
        m_cursorY = {m_settings.cursorY1, m_settings.cursorY2};
        m_totalCursor = {m_settings.overviewCursor1, m_settings.overviewCursor2};
    } else {
        m_settings.load(ini, m_reader.channels(), false);
    }

    rebuildChannelItems();
    // Labels of channels the file no longer has go.
    for (int n = qMax(1, m_reader.channels()); n < SignalDisplaySettings::SlotCount; ++n) {
        // Labels are made from slot 0 upwards without gaps, so the first missing one ends the
        // search. Slot 0 is not touched here.
        if (!m_topLabels[size_t(n)])
            break;
        delete m_topLabels[size_t(n)];
        m_topLabels[size_t(n)] = nullptr;
        delete m_bottomLabels[size_t(n)];
        m_bottomLabels[size_t(n)] = nullptr;
    }
    m_firstLoad = false;
    if (!opened) {
        // Nothing to draw: an empty plot and overview under the caption that says why.
        m_points.clear();
        m_overviewValues.clear();
        m_plot->picture = QImage();
        m_overview->picture = QImage();
        m_plot->update();
        m_overview->update();
        m_loading = false;
        return;
    }
    // The overview has to come first: it sets m_step and may change the window's width, and
    // plotRange() depends on both.
    drawOverview();
    drawSignals();
    m_loading = false;
}

void WorkbenchDisplayWindow::rebuildChannelItems()
{
    for (QAction *a : std::as_const(m_channelItems)) {
        // Taking the item out of the menu does not free it, so it is deleted as well; otherwise
        // each load would leave the old items behind.
        m_popup->removeAction(a);
        delete a;
    }
    m_channelItems.clear();
    for (int i = 0; i < slotCount(); ++i) {
        QAction *a = m_popup->addAction(firstWord(signalName(i)));
        a->setCheckable(true);
        a->setChecked(m_settings.signalSlots[size_t(i)].visible);
        // The captured index is both the slot number and the position in m_channelItems, so the
        // items must be made in slot order.
        connect(a, &QAction::triggered, this, [this, i] { channelItemTriggered(i); });
        m_channelItems.append(a);
    }
    layoutAllLabels();
}

// Maps 0 to 255 onto 0.0 to 1.0, so 128 gives about half. A value outside the range is clamped
// first.
void WorkbenchDisplayWindow::applyAlpha()
{
    // Takes effect where the window system composes windows.
    setWindowOpacity(qBound(0, m_settings.alpha, 255) / 255.0);
}

// ---------------------------------------------------------------------------
// Drawing

void WorkbenchDisplayWindow::drawSignals()
{
    if (m_drawingSignals || m_reader.frames() < 1)
        return;
    m_drawingSignals = true;
    const std::array<int, 2> savedX = m_cursorX;
    const std::array<int, 2> savedY = m_cursorY;
    m_cursorX = {-1, -1};
    m_plot->cursorLines = {-1, -1};
    // Without cursors the sum is -2. One cursor at column 1 or beyond brings it to at least 0, and
    // the old boxes are hidden until they are rendered from the new points.
    if (savedX[0] + savedX[1] >= 0) {
        m_leftBox->hide();
        m_rightBox->hide();
    }

    const int width = qMax(1, m_plot->width());
    const int height = qMax(1, m_plot->height());
    // The readouts use m_range to find a pixel's place in m_points, so the two have to be replaced
    // together.
    m_range = m_reader.plotRange(m_totalCursor[0], m_totalCursor[1], m_overview->width(), m_step, width);
    m_points = m_reader.readPoints(m_range);

    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(bgrToQColor(m_settings.background));
    QPainter p(&picture);
    p.setPen(QPen(bgrToQColor(m_settings.gridColor), 1, penStyle(m_settings.gridStyle)));
    // gridHorizontal divides the width, so its lines stand upright: 10 divisions on 400 pixels
    // give nine lines, at 40, 80 and so on up to 360. With 0 or 1 there is nothing to divide.
    if (m_settings.gridHorizontal > 1) {
        for (int s = 1; s < m_settings.gridHorizontal; ++s) {
            const int x = int(delphi::Round(double(s) * width / m_settings.gridHorizontal));
            p.drawLine(x, 0, x, height);
        }
    }
    if (m_settings.gridVertical > 1) {
        // Starts at 0, unlike the loop above, so the top edge gets a line too. The bottom edge
        // gets its line separately, whatever the number of divisions.
        for (int s = 0; s < m_settings.gridVertical; ++s) {
            const int y = int(delphi::Round(double(s) * height / m_settings.gridVertical));
            p.drawLine(0, y, width, y);
        }
    }
    p.drawLine(0, height - 1, width, height - 1);

    const int channels = m_reader.channels();
    const int points = m_range.points;
    const int step = m_range.pixelStep;
    for (int i = 0; i < slotCount(); ++i) {
        SignalSlot &slot = m_settings.signalSlots[size_t(i)];
        if (!slot.visible || points < 1)
            continue;
        // Autoscaling waits until the points are read, because it takes its extremes from them;
        // the limits therefore fit the stretch on show and not the whole file. A hidden slot keeps
        // its request until it is drawn.
        if (slot.autoscalePending) {
            slot.applyAutoscale(m_points.constData() + i, points, channels);
            layoutSignalLabels(i);
        }
        // Redone for each drawing, since the height and the limits may both have changed since the
        // last one.
        slot.computeScale(height);
        p.setPen(QPen(bgrToQColor(slot.color), 1, Qt::SolidLine));
        QVector<QPoint> line;
        line.reserve(points * (step > 1 ? 2 : 1));
        int previousY = clampRow(slot.pixelGain * m_points[i] + slot.pixelOffset);
        line.append(QPoint(0, previousY));
        for (int q = 1; q < points; ++q) {
            const int x = step * q;
            const int y = clampRow(slot.pixelGain * m_points[qsizetype(q) * channels + i] + slot.pixelOffset);
            // Stretched points are drawn as steps, each value held until the next begins. With a
            // step of 4 the line runs (0,y0), (4,y0), (4,y1), (8,y1), (8,y2), which is why two
            // entries per point were reserved.
            if (step > 1)
                line.append(QPoint(x, previousY));
            line.append(QPoint(x, y));
            previousY = y;
        }
        p.drawPolyline(line.constData(), int(line.size()));
    }
    p.end();
    m_plot->picture = picture;
    m_plot->xorColor = xorColor();
    m_plot->update();

    layoutAllLabels();
    // The saved cursors are replayed as clicks. As both were emptied above, the first click fills
    // cursor 0 and the next cursor 1; a second cursor standing alone comes back as the first.
    for (int c = 0; c < 2; ++c) {
        if (savedX[size_t(c)] > 0)
            plotLeftClick(QPoint(savedX[size_t(c)], savedY[size_t(c)]));
    }
    m_drawingSignals = false;
}

void WorkbenchDisplayWindow::drawOverview()
{
    if (m_drawingOverview || m_reader.frames() < 1)
        return;
    m_drawingOverview = true;
    const std::array<int, 2> saved = m_totalCursor;
    m_totalCursor = {-1, -1};
    m_overview->cursorLines = {-1, -1};

    // The stored channel may lie beyond what this file has, so it is clamped for drawing while the
    // setting itself stays as it is.
    const int channel = qBound(0, m_settings.overviewChannel, qMax(0, slotCount() - 1));
    const SignalSlot &slot = m_settings.signalSlots[size_t(channel)];
    m_totalLabel->setText(firstWord(slot.name));
    QPalette pal = m_totalLabel->palette();
    pal.setColor(QPalette::WindowText, bgrToQColor(slot.color));
    m_totalLabel->setPalette(pal);
    m_totalLabel->adjustSize();

    // The overview is made exactly as wide as a whole number of frames per
    // pixel (or pixels per frame) needs.
    const qint64 frames = m_reader.frames();
    const int w = qMax(1, m_overview->width());
    // For 100000 frames on 487 pixels, 205 frames per pixel need 488 pixels, so the window grows
    // by one. For 100 frames, 5 pixels per frame need 500, so it grows by 13.
    qint64 wanted = w;
    if (w < frames) {
        const qint64 fpp = qMax<qint64>(1, delphi::Round(double(frames) / w));
        wanted = delphi::Round(double(frames) / fpp);
    } else {
        wanted = frames * qMax<qint64>(1, delphi::Round(double(w) / frames));
    }
    wanted = qBound(qint64(1), wanted, qint64(100000));
    if (wanted != w && isVisible()) {
        // Keeps resizeEvent() from starting the redraw timer for this adjustment. The old value is
        // put back, not false, because loadSettings() may still be running.
        const bool wasLoading = m_loading;
        m_loading = true;
        resize(width() + int(wanted - w), height());
        // Applies the new size at once; otherwise the overview would still report its old width in
        // the lines below.
        if (layout())
            layout()->activate();
        m_loading = wasLoading;
    }
    // Taken from the width the overview really got, which may differ from the one asked for.
    m_step = m_reader.overviewStep(qMax(1, m_overview->width()));
    m_overviewValues = m_reader.readOverview(channel, m_step);

    const int iw = qMax(1, m_overview->width());
    const int ih = qMax(1, m_overview->height());
    QImage picture(iw, ih, QImage::Format_RGB32);
    picture.fill(bgrToQColor(m_settings.background));
    QPainter p(&picture);
    if (!m_overviewValues.isEmpty()) {
        double lo = m_overviewValues[0], hi = m_overviewValues[0];
        for (double v : std::as_const(m_overviewValues)) {
            lo = qMin(lo, v);
            hi = qMax(hi, v);
        }
        // A constant channel, or a spread too large for a double, has no usable scale. Scale and
        // offset of 0 then put the line on row 0 instead of dividing by zero.
        const bool flat = !(hi > lo) || !std::isfinite(hi - lo);
        // The largest value lands on row 0 and the smallest on the height. Values from 0 to 10 on
        // 100 rows give scale -10 and offset 100, so 10 goes to row 0 and 0 to row 100.
        const double scale = flat ? 0 : double(ih) / (lo - hi);
        const double offset = flat ? 0 : ih / 2.0 - (lo + hi) * scale / 2;
        const qint64 ppf = m_step.pixelsPerFrame;
        p.setPen(QPen(bgrToQColor(slot.color), 1));
        QVector<QPoint> line;
        const int count = int(qMin<qint64>(m_overviewValues.size(), qint64(iw) + 1));
        line.reserve(count * 2);
        int previousY = clampRow(scale * m_overviewValues[0] + offset);
        line.append(QPoint(0, previousY));
        for (int q = 1; q < count; ++q) {
            const int x = int(q * ppf);
            const int y = clampRow(scale * m_overviewValues[q] + offset);
            if (ppf > 1)
                line.append(QPoint(x, previousY));
            line.append(QPoint(x, y));
            previousY = y;
        }
        p.drawPolyline(line.constData(), int(line.size()));
    }
    p.end();
    m_overview->picture = picture;
    m_overview->xorColor = xorColor();
    // Paints into the stored picture, so it has to follow the assignment above.
    drawTimeSelections();
    m_totalLabel->move(qMax(0, iw - m_totalLabel->width() - 2), 0);
    m_totalLabel->raise();

    // Replayed as presses in cursor order, first cursor 0, then cursor 1. Column 0 is a valid
    // overview cursor, unlike in the plot. Like a real press, this also sets m_lastClick.
    for (int c = 0; c < 2; ++c) {
        if (saved[size_t(c)] >= 0)
            overviewMousePress(Qt::LeftButton, QPoint(saved[size_t(c)], 0));
    }
    m_overview->update();
    m_drawingOverview = false;
}

void WorkbenchDisplayWindow::drawTimeSelections()
{
    QImage &picture = m_overview->picture;
    if (picture.isNull())
        return;
    QPainter p(&picture);
    const int y = picture.height() - 1;
    // The strip is wiped in the background colour first, so a removed selection disappears without
    // drawing the whole overview again.
    p.setPen(QPen(bgrToQColor(m_settings.background), 5));
    p.drawLine(0, y, picture.width(), y);
    p.setPen(QPen(bgrToQColor(clGreen), 5));
    // The reverse of the conversion in popupAction(): at 205 frames per pixel, frame 4100 comes to
    // column 20. The bounds keep the result within int for a selection far beyond the file's end.
    const auto toX = [this](qint64 frame) {
        const qint64 x =
            delphi::Round(double(frame) * m_step.pixelsPerFrame / qMax<qint64>(1, m_step.framesPerPixel));
        return int(qBound(qint64(-1000000), x, qint64(1000000)));
    };
    const QVector<qint64> &sel = m_settings.timeSelections;
    for (qsizetype k = 0; k + 1 < sel.size(); k += 2)
        p.drawLine(toX(sel[k]), y, toX(sel[k + 1]), y);
    // An odd count means that the last selection has a start but no end yet; it shows as a dot
    // until its partner is set.
    if (sel.size() % 2 == 1)
        p.drawPoint(toX(sel.last()), y);
    p.end();
    m_overview->update();
}

void WorkbenchDisplayWindow::layoutAllLabels()
{
    // Runs at least once, so slot 0 has its labels even when no file is open; they are hidden in
    // that case.
    for (int i = 0; i < qMax(1, slotCount()); ++i)
        layoutSignalLabels(i);
}

void WorkbenchDisplayWindow::layoutSignalLabels(int slot)
{
    QPalette panelPalette = m_topPanel->palette();
    panelPalette.setColor(QPalette::Window, bgrToQColor(m_settings.gridColor));
    m_topPanel->setPalette(panelPalette);
    m_bottomPanel->setPalette(panelPalette);

    for (int top = 0; top < 2; ++top) {
        auto &labels = top ? m_topLabels : m_bottomLabels;
        if (!labels[size_t(slot)]) {
            auto *label = new QLabel(top ? m_topPanel : m_bottomPanel);
            // eventFilter() reads the slot number back from this name after its first ten
            // characters, so both prefixes must keep that length.
            label->setObjectName((top ? QStringLiteral("Label_top_") : QStringLiteral("Label_bot_")) +
                                 QString::number(slot));
            label->setToolTip(QStringLiteral("Click to change"));
            label->setAutoFillBackground(true);
            label->setGeometry(0, 0, 40, PanelHeight);
            label->setAlignment(top ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignBottom);
            QFont font(QStringLiteral("Arial"));
            font.setPixelSize(11);
            label->setFont(font);
            label->installEventFilter(this);
            labels[size_t(slot)] = label;
        }
    }
    const int slotTotal = slotCount();
    // The panel is shared among the visible slots alone: visible counts them all, and upTo is this
    // slot's rank among them, starting at 1.
    int visible = 0, upTo = 0;
    int lastVisible = -1;
    for (int i = 0; i < slotTotal; ++i) {
        if (m_settings.signalSlots[size_t(i)].visible) {
            ++visible;
            lastVisible = i;
            if (i <= slot)
                ++upTo;
        }
    }
    const SignalSlot &s = m_settings.signalSlots[size_t(slot)];
    QLabel *top = m_topLabels[size_t(slot)];
    QLabel *bottom = m_bottomLabels[size_t(slot)];
    const bool shown = slot < slotTotal && s.visible && visible > 0;
    top->setVisible(shown);
    bottom->setVisible(shown);
    if (!shown)
        return;
    const int panelWidth = m_topPanel->width();
    // Three visible slots on 487 pixels get 161 each plus a gap of one, starting at 0, 162 and
    // 324. The last one takes the remaining 163, so no strip is left over at the right.
    const int w = qMax(1, panelWidth / visible - 1);
    const int left = (upTo - 1) * (w + 1);
    const int labelWidth = slot == lastVisible ? qMax(1, panelWidth - left) : w;
    const QString first = firstWord(s.name);
    const QString rest = restOfName(s.name);
    for (QLabel *label : {top, bottom}) {
        const bool isTop = label == top;
        label->setGeometry(left, 0, labelWidth, PanelHeight);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, bgrToQColor(m_settings.background));
        pal.setColor(QPalette::WindowText, bgrToQColor(s.color));
        label->setPalette(pal);
        const QString value = rounded3(isTop ? s.upper : s.lower);
        const QString withName = first + QLatin1Char(' ') + value;
        const QString withUnits = withName + QLatin1Char(' ') + rest;
        const QFontMetrics fm(label->font());
        // The longest text that fits is used. For a slot named "Pressure mmHg" with the limit 250
        // that is "Pressure 250 mmHg", then "Pressure 250", and in a very narrow label just "250".
        QString caption = value;
        if (!rest.isEmpty() && fm.horizontalAdvance(withUnits) < labelWidth)
            caption = withUnits;
        else if (fm.horizontalAdvance(withName) < labelWidth)
            caption = withName;
        label->setText(caption);
    }
}

// ---------------------------------------------------------------------------
// Measuring cursors

void WorkbenchDisplayWindow::plotMousePress(Qt::MouseButton button, const QPoint &pos)
{
    if (button != Qt::LeftButton && button != Qt::MiddleButton) {
        if (button == Qt::RightButton) {
            m_lastClick = pos;
            m_clickOnPlot = true;
            showPopup(true, m_plot->mapToGlobal(pos));
        }
        return;
    }
    m_lastClick = pos;
    m_lastClickGlobal = m_plot->mapToGlobal(pos);
    m_clickOnPlot = true;
    if (button == Qt::MiddleButton) {
        // A middle click within 9 pixels of a cursor removes it, and the first cursor wins when
        // both are that close. Elsewhere the click does nothing.
        int chosen = -1;
        if (m_cursorX[0] >= 1 && qAbs(m_cursorX[0] - pos.x()) <= 9)
            chosen = 0;
        else if (m_cursorX[1] >= 1 && qAbs(m_cursorX[1] - pos.x()) <= 9)
            chosen = 1;
        if (chosen < 0)
            return;
        m_activeCursor = chosen;
        // Cleared before the call, so that the remaining box is rendered as a single cursor again
        // and no longer shows differences.
        m_cursorX[size_t(chosen)] = -1;
        drawCursorValues(chosen, -1, m_cursorY[size_t(chosen)]);
        return;
    }
    plotLeftClick(pos);
}

void WorkbenchDisplayWindow::plotLeftClick(const QPoint &pos)
{
    // Without cursors the click sets the first. If only the second is set, a click within 9 pixels
    // moves it and any other sets the first. If only the first is set, the click sets the second.
    // With both set the nearer one moves, and at equal distance the second.
    const bool has1 = m_cursorX[0] >= 1, has2 = m_cursorX[1] >= 1;
    int c = 0;
    if (!has1 && !has2)
        c = 0;
    else if (!has1)
        c = qAbs(m_cursorX[1] - pos.x()) <= 9 ? 1 : 0;
    else if (!has2)
        c = 1;
    else
        c = qAbs(m_cursorX[0] - pos.x()) < qAbs(m_cursorX[1] - pos.x()) ? 0 : 1;
    m_activeCursor = c;
    m_cursorX[size_t(c)] = pos.x();
    m_cursorY[size_t(c)] = pos.y();
    drawCursorValues(c, pos.x(), pos.y());
}

void WorkbenchDisplayWindow::drawCursorValues(int cursor, int x, int y)
{
    QLabel *box = cursor == 0 ? m_leftBox : m_rightBox;
    m_plot->cursorLines[size_t(cursor)] = x > 0 ? x : -1;
    m_plot->update();
    if (x < 1) {
        box->hide();
        m_readoutLines[size_t(cursor)].clear();
        // This box is already hidden, so a visible one must be the other. It is rendered again
        // because its difference lines need two cursors.
        if (m_leftBox->isVisible() || m_rightBox->isVisible())
            renderReadout(1 - cursor);
        return;
    }
    // Has to precede the placing below, since rendering sets the box's width.
    renderReadout(cursor);
    // Both boxes size up from the same texts; place this one by the cursor.
    const int boxWidth = box->width();
    // The box stands left of the line if it fits there, otherwise just right of it: at column 50 a
    // box 120 wide would start at -71 and goes to 53 instead.
    int left = x - boxWidth - 1;
    if (left < 0)
        left = x + 3;
    box->move(left, y + 15);
    box->show();
    box->raise();
    // The second box shows its distance from the first cursor, so it has to follow when the first
    // one moves.
    if (cursor == 0 && m_rightBox->isVisible())
        renderReadout(1);
}

void WorkbenchDisplayWindow::renderReadout(int cursor)
{
    const int x = m_cursorX[size_t(cursor)];
    if (x < 1)
        return;
    QLabel *box = cursor == 0 ? m_leftBox : m_rightBox;
    const QFontMetrics fm(box->font());
    const int channels = m_reader.channels();
    const int step = qMax(1, m_range.pixelStep);
    // Finds the point whose step covers the pixel: with 4 pixels per point, column 10 belongs to
    // point 2, drawn from column 8 to 11.
    const int point = x / step;

    struct Line {
        QString text;
        QColor color;
    };
    QVector<Line> lines;
    // Measured with a placeholder for the number, so the box keeps its width while the values
    // change during a drag.
    int textWidth = qMax(20, fm.horizontalAdvance(QStringLiteral("-Time [ms] = XXXXX")));
    for (int i = 0; i < slotCount(); ++i) {
        const SignalSlot &s = m_settings.signalSlots[size_t(i)];
        if (!s.visible)
            continue;
        textWidth = qMax(textWidth, fm.horizontalAdvance(s.name + QStringLiteral(" = XXXXX")));
        QString value;
        // To the right of the last point there is no sample, and the slot's line then ends after
        // the equals sign.
        if (point < m_range.points && qsizetype(point) * channels + i < m_points.size()) {
            const double raw = m_points[qsizetype(point) * channels + i];
            value = rounded3(s.calibrationGain() * raw + s.calibrationOffset());
        }
        lines.append({s.name + QStringLiteral(" = ") + value, bgrToQColor(s.color)});
    }
    const auto timeText = [this](qint64 frames, const QString &prefix) {
        const int frequency = m_reader.sampleFrequency();
        const double t = frequency > 0 ? double(frames) / frequency : 0;
        if (t > 1)
            return prefix + QStringLiteral("Time [s] = ") + rounded3(t) + QStringLiteral("    ");
        return prefix + QStringLiteral("Time [ms] = ") + rounded3(1000 * t) + QStringLiteral("    ");
    };
    // Counted from the plot's left edge, not from the start of the file: with every 20th frame
    // plotted, column 100 stands for 2000 samples, which is 2 s at 1000 samples per second.
    const qint64 samples = m_range.frameStep * x / step;
    lines.append({QStringLiteral("NSamp = ") + QString::number(samples) + QStringLiteral("    "), Qt::black});
    // The time is the exact position, not the whole sample count.
    const int frequency = m_reader.sampleFrequency();
    const double t = frequency > 0 ? double(m_range.frameStep) * x / (double(frequency) * step) : 0;
    lines.append({(t > 1 ? QStringLiteral("Time [s] = ") + rounded3(t)
                         : QStringLiteral("Time [ms] = ") + rounded3(1000 * t)) +
                      QStringLiteral("    "),
                  Qt::black});
    const bool bothShown = m_cursorX[0] >= 1 && m_cursorX[1] >= 1;
    if (cursor == 1 && bothShown) {
        const qint64 diff = qAbs(qint64(m_cursorX[1]) - m_cursorX[0]) * m_range.frameStep / step;
        // Sample count and time have to remain the last two lines, as they are replaced here by
        // position with the distance between the cursors.
        lines[lines.size() - 2].text = QStringLiteral("-Nsamp = ") + QString::number(diff) + QStringLiteral("    ");
        lines[lines.size() - 1].text = timeText(diff, QStringLiteral("-"));
    }

    const int visible = int(lines.size()) - 2;
    const int w = textWidth + 5;
    // Rows are 15 pixels apart. Three visible slots sit at 2, 17 and 32, the sample count at 47
    // and the time at 62, in a box 77 high.
    const int h = (visible + 1) * 15 + 17;
    QPixmap pixmap(w, h);
    pixmap.fill(bgrToQColor(m_settings.background));
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, h - 1);
    QStringList texts;
    for (int q = 0; q < lines.size(); ++q) {
        const int top = q <= visible ? q * 15 + 2 : visible * 15 + 17;
        p.setPen(lines[q].color);
        p.drawText(QRect(3, top, w - 4, 15), Qt::AlignLeft | Qt::AlignTop, lines[q].text);
        texts.append(lines[q].text);
    }
    p.end();
    box->setPixmap(pixmap);
    box->resize(w, h);
    m_readoutLines[size_t(cursor)] = texts;
}

// ---------------------------------------------------------------------------
// Overview cursors and selections

void WorkbenchDisplayWindow::overviewMousePress(Qt::MouseButton button, const QPoint &pos)
{
    if (button == Qt::RightButton) {
        m_lastClick = pos;
        m_lastClickGlobal = m_overview->mapToGlobal(pos);
        m_clickOnPlot = false;
        showPopup(false, m_lastClickGlobal);
        return;
    }
    if (button != Qt::LeftButton && button != Qt::MiddleButton)
        return;
    m_lastClick = pos;
    m_lastClickGlobal = m_overview->mapToGlobal(pos);
    m_clickOnPlot = false;
    const int x = pos.x();
    const bool has1 = m_totalCursor[0] >= 0, has2 = m_totalCursor[1] >= 0;
    if (button == Qt::MiddleButton) {
        // A missing cursor counts as infinitely far away, so it can neither be chosen over a set
        // one nor pass the check for 9 pixels.
        const int d1 = has1 ? qAbs(m_totalCursor[0] - x) : std::numeric_limits<int>::max();
        const int d2 = has2 ? qAbs(m_totalCursor[1] - x) : std::numeric_limits<int>::max();
        const int c = d2 <= d1 ? 1 : 0;
        if (qMin(d1, d2) <= 9)
            overviewCursorMoved(c, -1);
        return;
    }
    // Chooses much as in the plot: a lone second cursor moves when the click is less than 10
    // pixels away, otherwise the first is set. With the first alone, the second is set; with both,
    // the nearer one moves, the second on a tie.
    int c = 0;
    if (!has1 && !has2)
        c = 0;
    else if (!has1)
        c = qAbs(m_totalCursor[1] - x) < 10 ? 1 : 0;
    else
        c = !has2 || qAbs(m_totalCursor[1] - x) <= qAbs(m_totalCursor[0] - x) ? 1 : 0;
    m_activeTotalCursor = c;
    overviewCursorMoved(c, x);
}

void WorkbenchDisplayWindow::overviewCursorMoved(int cursor, int x)
{
    // Keeps the position as given, with -1 for a removed cursor. The line is drawn from column 1
    // on, so a cursor at column 0 still counts though no line shows.
    m_totalCursor[size_t(cursor)] = x;
    m_overview->cursorLines[size_t(cursor)] = x > 0 ? x : -1;
    m_overview->update();
}

void WorkbenchDisplayWindow::overviewMouseRelease(Qt::MouseButton button)
{
    // The cursors decide which frames the plot covers, so it is read again after a move by the
    // left button or a removal by the middle one.
    if (button == Qt::LeftButton || button == Qt::MiddleButton)
        drawSignals();
}

// ---------------------------------------------------------------------------
// Limits

void WorkbenchDisplayWindow::editLimits(int slot, bool top)
{
    if (slot < 0 || slot >= slotCount())
        return;
    SignalSlot &s = m_settings.signalSlots[size_t(slot)];
    SignalLimitsDialog *dialog = SignalLimitsDialog::instance(this);
    QLabel *label = top ? m_topLabels[size_t(slot)] : m_bottomLabels[size_t(slot)];
    const int labelLeft = label ? label->x() : 0;
    const int left = labelLeft + x() + 40;
    // For an upper limit the dialog opens near the window's top edge; for a lower one it is placed
    // by its own height above the bottom labels.
    const int dialogTop = top ? y() + 35 : m_bottomPanel->mapTo(this, QPoint(0, 0)).y() + y() - dialog->height() + 20;
    dialog->move(left, dialogTop);
    dialog->prepare(firstWord(s.name), rounded3(s.upper), rounded3(s.lower), m_settings.background, s.color, top);
    // The edits show rounded limits, so accepting an untouched dialog must not write them back
    // over the exact ones.
    if (dialog->exec() != QDialog::Accepted || !dialog->changed())
        return;

    double upper = 0, lower = 0;
    const struct {
        QLineEdit *edit;
        double *value;
        const char *caption;
    } edits[] = {{dialog->upperEdit(), &upper, "Upper Border"}, {dialog->lowerEdit(), &lower, "Lower Border"}};
    // Both texts are read into local variables first, so a bad lower limit does not leave a new
    // upper limit behind in the slot.
    for (const auto &e : edits) {
        if (!IniFile::parseFloat(e.edit->text().trimmed(), *e.value) || !std::isfinite(*e.value)) {
            DialogService::showMessage(QStringLiteral("'%1' is not a valid floating point value (%2).")
                                           .arg(e.edit->text(), QLatin1String(e.caption)),
                                       this);
            return;
        }
    }
    // A name like "Pressure 300 mmHg" carries its own full scale.
    const QString second = s.name.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
    // The number in the name replaces whatever was typed: for "Pressure 300 mmHg" an upper limit
    // of 250 becomes 300, and with "For All Signals" ticked every slot gets that 300.
    double named = 0;
    if (!second.isEmpty() && IniFile::parseFloat(second, named) && std::isfinite(named))
        upper = named;

    const bool autoscale = dialog->autoscaleBox()->isChecked();
    if (dialog->allSignalsBox()->isChecked()) {
        // Limits and the autoscale flag go to every slot, hidden ones included. Colours stay as
        // they are in this branch.
        for (int i = 0; i < slotCount(); ++i) {
            SignalSlot &other = m_settings.signalSlots[size_t(i)];
            other.upper = upper;
            other.lower = lower;
            other.autoscalePending = autoscale;
        }
        drawSignals();
        return;
    }
    s.upper = upper;
    s.lower = lower;
    s.color = dialog->chosenColor();
    // With autoscale ticked the limits just stored are temporary: drawSignals() replaces them with
    // the extremes of the plotted points.
    s.autoscalePending = autoscale;
    drawSignals();
    // The overview scales itself to its own values, so new limits do not affect it; it needs
    // redrawing only for a new colour.
    if (slot == m_settings.overviewChannel && dialog->colorChanged())
        drawOverview();
}

bool WorkbenchDisplayWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (watched == m_totalLabel) {
            // Mapped into the overview, because popupAction() later turns this x into a frame as
            // if the overview itself had been clicked.
            m_lastClick = m_totalLabel->mapTo(m_overview, me->position().toPoint());
            m_lastClickGlobal = me->globalPosition().toPoint();
            m_clickOnPlot = false;
            showPopup(false, m_lastClickGlobal);
            return true;
        }
        const QString name = watched->objectName();
        if (name.startsWith(QLatin1String("Label_top_")) || name.startsWith(QLatin1String("Label_bot_"))) {
            editLimits(name.mid(10).toInt(), name.startsWith(QLatin1String("Label_top_")));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Popup

void WorkbenchDisplayWindow::preparePopup(bool fromPlot, const QPoint &)
{
    m_popupFromPlot = fromPlot;
    // The same items serve both pictures. Opened from the plot, the ticks mark the visible slots;
    // from the overview, the one channel shown there.
    for (int i = 0; i < m_channelItems.size(); ++i)
        m_channelItems[i]->setChecked(fromPlot ? m_settings.signalSlots[size_t(i)].visible
                                               : i == m_settings.overviewChannel);
    m_fixedItems[SelectionSet]->setEnabled(!fromPlot);
    m_fixedItems[SelectionRemove]->setEnabled(!fromPlot);
    m_fixedItems[TextMemo]->setEnabled(fromPlot);
    m_fixedItems[TextMemo]->setChecked(m_memo->isVisible());
    // The caption names the next style, in the order solid, dotted, none and solid again.
    // popupAction() decides by the end of this text, so the two must be changed together.
    switch (m_settings.gridStyle) {
    case GridSolid:
        m_fixedItems[GridStyle]->setText(QStringLiteral("GridStyle = Dotted"));
        break;
    case GridDotted:
        m_fixedItems[GridStyle]->setText(QStringLiteral("GridStyle = None"));
        break;
    default:
        m_fixedItems[GridStyle]->setText(QStringLiteral("GridStyle = Solid"));
        break;
    }
    m_fixedItems[GridHorizontal]->setText(QStringLiteral("Grid Horizontal = ") +
                                          QString::number(m_settings.gridHorizontal));
    m_fixedItems[GridVertical]->setText(QStringLiteral("Grid Vertical = ") + QString::number(m_settings.gridVertical));
}

void WorkbenchDisplayWindow::showPopup(bool fromPlot, const QPoint &globalPos)
{
    preparePopup(fromPlot, globalPos);
    m_popup->popup(globalPos);
}

void WorkbenchDisplayWindow::channelItemTriggered(int channel)
{
    // All ticks are copied, not just the triggered one. That works because preparePopup() set
    // every tick from the same flags when the menu opened.
    if (m_popupFromPlot) {
        // The item already toggled its own check mark.
        for (int i = 0; i < m_channelItems.size(); ++i)
            m_settings.signalSlots[size_t(i)].visible = m_channelItems[i]->isChecked();
        drawSignals();
        return;
    }
    // The triggered item toggled its tick here too, but that has no effect, as the ticks are set
    // anew each time the menu opens.
    m_settings.overviewChannel = channel;
    drawOverview();
}

void WorkbenchDisplayWindow::popupAction(int index)
{
    const QPoint at = m_lastClickGlobal;
    switch (index) {
    case SelectionSet:
    case SelectionRemove: {
        // At 205 frames per pixel a click at column 20 gives frame 4100. Both selection items are
        // disabled when the menu opens from the plot, so the click is one on the overview.
        const qint64 frame = delphi::Round(double(m_lastClick.x()) * m_step.framesPerPixel /
                                           qMax<qint64>(1, m_step.pixelsPerFrame));
        if (index == SelectionSet)
            m_settings.insertSelection(frame);
        else
            m_settings.removeSelectionNear(frame);
        drawTimeSelections();
        break;
    }
    case Transparency:
        showTransparencySetting(this, m_settings.alpha, at, this);
        break;
    case BackgroundColor: {
        BgrColor color = m_settings.background;
        if (selectColor(at.x(), at.y() + 20, color, clInfoBk, QStringLiteral("default"))) {
            m_settings.background = color;
            drawOverview();
            drawSignals();
        }
        break;
    }
    case GridColor: {
        BgrColor color = m_settings.gridColor;
        if (selectColor(at.x(), at.y() + 20, color, clInfoBk, QStringLiteral("default"))) {
            m_settings.gridColor = color;
            drawSignals();
        }
        break;
    }
    case DeleteCursors:
        // Plot cursors are only laid over the picture, so a repaint is enough. Overview cursors
        // choose the frames, so without them the plot must be read again for the whole overview.
        if (m_popupFromPlot) {
            m_leftBox->hide();
            m_rightBox->hide();
            m_cursorX = {-1, -1};
            m_plot->cursorLines = {-1, -1};
            m_readoutLines = {};
            m_plot->update();
        } else {
            m_totalCursor = {-1, -1};
            m_overview->cursorLines = {-1, -1};
            m_overview->update();
            drawSignals();
        }
        break;
    case TextMemo:
        if (m_memo->isVisible()) {
            m_memo->hide();
        } else {
            // The click is relative to the plot, while the memo is placed within the panel, which
            // also holds the label rows.
            const QPoint inPanel = m_plot->mapTo(m_memo->parentWidget(), m_lastClick);
            m_memo->move(inPanel.x(), inPanel.y() + 15);
            m_memo->show();
            m_memo->raise();
        }
        break;
    case GridStyle:
        // The item names the style it switches to: solid shows "Dotted", and so on.
        if (m_fixedItems[GridStyle]->text().endsWith(QLatin1String("Dotted")))
            m_settings.gridStyle = GridDotted;
        else if (m_fixedItems[GridStyle]->text().endsWith(QLatin1String("None")))
            m_settings.gridStyle = GridNone;
        else
            m_settings.gridStyle = GridSolid;
        drawSignals();
        break;
    case GridHorizontal:
    case GridVertical: {
        int &count = index == GridHorizontal ? m_settings.gridHorizontal : m_settings.gridVertical;
        QString value = QString::number(count);
        if (!DialogService::inputQuery(index == GridHorizontal ? QStringLiteral("Horizontal Number of Divisions")
                                                               : QStringLiteral("Vertical Number of Divisions"),
                                       QStringLiteral("Number"), value, false, this))
            break;
        // Text that is no whole number counts as 10 divisions, whereas cancelling leaves the count
        // as it was. 0 and 1 are accepted and switch the dividing lines off.
        bool ok = false;
        int answer = value.trimmed().toInt(&ok);
        if (!ok)
            answer = 10;
        // More lines than pixels draw nothing useful and only cost time.
        answer = qBound(0, answer, 10000);
        if (answer != count) {
            count = answer;
            drawSignals();
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Keys, resizing, closing

void WorkbenchDisplayWindow::keyPressEvent(QKeyEvent *event)
{
    // While the user types in the memo, the arrow and page keys must not move a cursor.
    if (m_memo->hasFocus()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int c = event->modifiers() & Qt::ShiftModifier ? 1 : 0;
    int distance = 0;
    switch (event->key()) {
    case Qt::Key_PageUp:
        distance = -5;
        break;
    case Qt::Key_PageDown:
        distance = 5;
        break;
    case Qt::Key_Left:
        distance = -1;
        break;
    case Qt::Key_Right:
        distance = 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    const int x = m_cursorX[size_t(c)];
    if (x < 1)
        return;
    // Moves by whole points, not pixels, so that each key press reaches another sample: with 4
    // pixels per point, Page Down moves 20 columns.
    const int move = distance * qMax(1, m_range.pixelStep);
    const int newX = x + move;
    // A move that would take the cursor to column 0 or past the right edge is dropped, not
    // shortened.
    if ((move < 0 && x > -move) || (move > 0 && x < m_plot->width() - move))
        plotLeftClick(QPoint(newX, m_cursorY[size_t(c)]));
}

void WorkbenchDisplayWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizing while loading, or before a file was given, needs no redraw: loading draws at its
    // end.
    if (!m_loading && !m_dataFile.isEmpty())
        m_redrawTimer->start();
}

void WorkbenchDisplayWindow::redrawAfterResize()
{
    // Redraws only what no longer fits the window, so the overview's own
    // width adjustment does not start another round.
    if (m_loading || m_reader.frames() < 1)
        return;
    // The overview goes first because it may change the window's width; the plot's size is
    // compared after that.
    if (m_overview->picture.size() != m_overview->size())
        drawOverview();
    if (m_plot->picture.size() != m_plot->size())
        drawSignals();
    layoutAllLabels();
}

void WorkbenchDisplayWindow::childCommand(const ChildMessage &message)
{
    if (message.msg == WM_SETALPHA) {
        m_settings.alpha = message.code & 0xFF;
        applyAlpha();
    }
}

bool WorkbenchDisplayWindow::writeInfoFile()
{
    if (m_infoFile.isEmpty())
        return false;
    IniFile ini(m_infoFile);
    // Position and cursors are kept outside m_settings while the window is open and have to be
    // collected before saving.
    m_settings.bounds = geometry();
    m_settings.cursorX1 = m_cursorX[0];
    m_settings.cursorX2 = m_cursorX[1];
    m_settings.cursorY1 = m_cursorY[0];
    m_settings.cursorY2 = m_cursorY[1];
    m_settings.overviewCursor1 = m_totalCursor[0];
    m_settings.overviewCursor2 = m_totalCursor[1];
    m_settings.save(ini, m_reader.channels());
    return ini.updateFile();
}

void WorkbenchDisplayWindow::closing()
{
    // Written before the owner is told, so the information file is already up to date when the
    // message arrives.
    writeInfoFile();
    if (m_owner)
        postChildCommand(m_owner, ccChildClosing, 0, this);
}

void WorkbenchDisplayWindow::closeEvent(QCloseEvent *event)
{
    closing();
    event->accept();
}

} // namespace zorvo
