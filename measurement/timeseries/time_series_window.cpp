/*
 * Shows a recording as channel traces over a time base and lets the user move, compress and scale
 * the window. openFile() picks a reader by extension, loads the file, rebuilds the tree and menus
 * and then calls reloadSamples(), which reads the overview, reads the window and draws both
 * graphs. User actions change `view` first and then repeat just the steps they affect. Drawing
 * goes into a stored picture that the image widget paints, so repaints need no data. The check
 * marks in the two menus are the record of which channels are on, and m_recording stays null until
 * a file is opened.
 */
#include "measurement/timeseries/time_series_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "measurement/timeseries/cfs_recording.h"
#include "measurement/timeseries/sms_import_errors_dialog.h"
#include "measurement/timeseries/sms_recording.h"
#include "measurement/timeseries/voqel_recording.h"
#include "platform/delphi_math.h"
#include "platform/dialog_service.h"
#include "shell/child/child_factory.h"

namespace zorvo {

namespace {

// Background of the time base: the colour of tool-tip texts.
const QColor kInfoBackground(0xFF, 0xFF, 0xE1);

QColor channelColor(int channel)
{
    static const QColor colors[] = {Qt::black, QColor(0xFF, 0, 0), QColor(0xFF, 0, 0xFF), QColor(0, 0, 0xFF)};
    // The second modulo keeps the index in range for negative numbers too: -1 gives 3. Channel 1
    // is red and channel 4 black.
    return colors[((channel % 4) + 4) % 4];
}

// The hourglass for the duration of a read, restored however it ends.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

RecordingImage::RecordingImage(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(20, 20);
    // Makes a right click emit customContextMenuRequested, which the window connects to its menus.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void RecordingImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Drawn at its own size, so after a resize the old picture stays in the corner until the
    // window has drawn a new one.
    if (!picture.isNull())
        p.drawImage(0, 0, picture);
}

void RecordingImage::mousePressEvent(QMouseEvent *e)
{
    if (pressed)
        pressed(e);
}

void RecordingImage::mouseMoveEvent(QMouseEvent *e)
{
    if (moved)
        moved(e);
}

void RecordingImage::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go outside the image cancels the click, though the press has already been reported.
    // The left button is required here, while `pressed` and `moved` get events of any button.
    if (clicked && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        clicked(e);
}

void RecordingImage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (resized)
        resized();
}

// Builds the widgets first, then the connections and menus, and installs the event filters last,
// because just the children that exist by then are found.
TimeSeriesWindow::TimeSeriesWindow(QWidget *parent)
    : ChildWindow(parent)
{
    setObjectName(QStringLiteral("Form_time_series"));
    childType = ctTimeSeries;
    kind = ItemKind::TimeSeries;
    resize(900, 600);

    auto *central = new QWidget;
    auto *outer = new QHBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *mainSplitter = new QSplitter(Qt::Horizontal);
    outer->addWidget(mainSplitter);

    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    leftLayout->addWidget(tree);
    frequencyLabel = new QLabel;
    xLabel = new QLabel;
    leftLayout->addWidget(frequencyLabel);
    leftLayout->addWidget(xLabel);
    mainSplitter->addWidget(left);

    auto *right = new QWidget;
    // The progress panel lies over the top of the pages: showing it must not
    // resize the graphs, or every read would arm the next one.
    auto *rightLayout = new QGridLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    progressPanel = new QFrame;
    progressPanel->setAutoFillBackground(true);
    QPalette yellow = progressPanel->palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    progressPanel->setPalette(yellow);
    auto *progressLayout = new QHBoxLayout(progressPanel);
    progressAction = new QLabel;
    progressPhase = new QLabel;
    progressLayout->addWidget(progressAction);
    progressLayout->addWidget(progressPhase);
    progressPanel->hide();

    pages = new QTabWidget;
    pages->addTab(new QWidget, QStringLiteral("Details"));
    graphSplitter = new QSplitter(Qt::Vertical);
    signalImage = new RecordingImage;
    timebaseImage = new RecordingImage;
    graphSplitter->addWidget(signalImage);
    graphSplitter->addWidget(timebaseImage);
    graphSplitter->setStretchFactor(0, 1);
    // Extra height goes to the signal graph, while the time base keeps its size unless the user
    // drags the splitter.
    graphSplitter->setStretchFactor(1, 0);
    graphSplitter->setSizes({400, 90});
    pages->addTab(graphSplitter, QStringLiteral("Graphs"));
    markerMemo = new QPlainTextEdit;
    markerMemo->setReadOnly(true);
    markerMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    pages->addTab(markerMemo, QStringLiteral("Markers"));
    filesMemo = new QPlainTextEdit;
    filesMemo->setReadOnly(true);
    pages->addTab(filesMemo, QStringLiteral("Files"));
    // The window opens on the plot; "Details" holds nothing to look at.
    pages->setCurrentWidget(graphSplitter);
    rightLayout->addWidget(pages, 0, 0);
    rightLayout->addWidget(progressPanel, 0, 0, Qt::AlignTop);
    progressPanel->raise();

    // The compression panel at the top right.
    auto *compressionPanel = new QWidget;
    auto *cl = new QHBoxLayout(compressionPanel);
    cl->setContentsMargins(0, 0, 0, 0);
    compressionEdit = new QLineEdit(QStringLiteral("1"));
    compressionEdit->setReadOnly(true);
    compressionEdit->setMaximumWidth(80);
    auto button = [&](const QString &text, const QString &tip) {
        auto *b = new QToolButton;
        b->setText(text);
        b->setToolTip(tip);
        // A click on a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        cl->addWidget(b);
        return b;
    };
    cl->addWidget(compressionEdit);
    increaseCompressionButton = button(QStringLiteral("<>"), QStringLiteral("More frames per point"));
    decreaseCompressionButton = button(QStringLiteral("><"), QStringLiteral("Fewer frames per point"));
    gainUpButton = button(QStringLiteral("+"), QStringLiteral("Gain up"));
    gainDownButton = button(QStringLiteral("-"), QStringLiteral("Gain down"));
    pages->setCornerWidget(compressionPanel, Qt::TopRightCorner);
    mainSplitter->addWidget(right);
    mainSplitter->setStretchFactor(1, 1);
    mainSplitter->setSizes({200, 700});
    setWidget(central);

    resizeTimer = new QTimer(this);
    resizeTimer->setInterval(500);
    connect(resizeTimer, &QTimer::timeout, this, &TimeSeriesWindow::resizeTick);
    connect(increaseCompressionButton, &QToolButton::clicked, this, &TimeSeriesWindow::increaseCompression);
    connect(decreaseCompressionButton, &QToolButton::clicked, this, &TimeSeriesWindow::decreaseCompression);
    connect(gainUpButton, &QToolButton::clicked, this, &TimeSeriesWindow::gainUp);
    connect(gainDownButton, &QToolButton::clicked, this, &TimeSeriesWindow::gainDown);
    // Redraws at once from the points already read, so that the graphs follow the splitter while
    // it moves; the slower reading waits for the resize timer.
    connect(graphSplitter, &QSplitter::splitterMoved, this, [this] {
        drawSignals();
        drawTimebase();
    });

    timebaseImage->pressed = [this](QMouseEvent *e) { pressTimebase(int(e->position().x())); };
    timebaseImage->clicked = [this](QMouseEvent *) { clickTimebase(); };
    signalImage->pressed = [this](QMouseEvent *e) { pressSignal(int(e->position().x())); };
    signalImage->moved = [this](QMouseEvent *e) {
        // Dragging moves a cursor line that is already there and does not start one: a press has
        // to place it first.
        if ((e->buttons() & Qt::LeftButton) && view.cursorX > 0)
            pressSignal(int(e->position().x()));
    };
    signalImage->resized = [this] { graphsResized(); };
    timebaseImage->resized = [this] { graphsResized(); };

    timebaseMenu = new QMenu(this);
    signalsMenu = new QMenu(this);
    connect(timebaseImage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { timebaseMenu->popup(timebaseImage->mapToGlobal(p)); });
    connect(signalImage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { signalsMenu->popup(signalImage->mapToGlobal(p)); });
    buildMenus();

    // Page keys move the window whichever control has the focus.
    for (QWidget *w : central->findChildren<QWidget *>())
        w->installEventFilter(this);
    // The window itself is not among the children of `central`, so it needs the filter separately.
    installEventFilter(this);
}

// Rebuilds both menus from the current recording. It is also called before any file is open, and
// then offers a single "Channel 1". All check marks start anew, so a choice made for the previous
// recording is not carried over.
void TimeSeriesWindow::buildMenus()
{
    timebaseMenu->clear();
    signalsMenu->clear();
    // The menu owned its actions and clear() has deleted them, but the group belongs to the
    // window; without this delete one more would pile up at each opening.
    delete timebaseChannels;
    timebaseChannels = new QActionGroup(this);
    timebaseChannels->setExclusive(true);
    const int first = m_recording ? m_recording->firstChannel : 1;
    // At least one entry is made, so that the exclusive group has a checked action even for a
    // recording without channels.
    const int count = m_recording ? std::max<int>(1, m_recording->channelCount) : 1;
    auto nameOf = [this](int c) {
        if (m_recording && c >= 1 && c <= RecordingReader::MaxChannels)
            return m_recording->channels[size_t(c)].name;
        return QStringLiteral("Channel %1").arg(c);
    };
    for (int c = first; c < first + count; ++c) {
        QAction *a = timebaseMenu->addAction(nameOf(c));
        a->setCheckable(true);
        a->setChecked(c == first);
        timebaseChannels->addAction(a);
        // `triggered` comes from the user and not from setChecked(), so building the menu draws
        // nothing.
        connect(a, &QAction::triggered, this, [this] { drawTimebase(); });
    }
    timebaseMenu->addSeparator();
    meanAction = timebaseMenu->addAction(QStringLiteral("Mean"));
    minAction = timebaseMenu->addAction(QStringLiteral("Min"));
    maxAction = timebaseMenu->addAction(QStringLiteral("Max"));
    for (QAction *a : {meanAction, minAction, maxAction}) {
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::triggered, this, [this] { drawTimebase(); });
    }

    // These two must stay the first entries: setAllSignals() and drawSignals() find the channel
    // entries by skipping two.
    connect(signalsMenu->addAction(QStringLiteral("All On")), &QAction::triggered, this, [this] { setAllSignals(true); });
    connect(signalsMenu->addAction(QStringLiteral("All Off")), &QAction::triggered, this, [this] { setAllSignals(false); });
    for (int c = first; c < first + count; ++c) {
        QAction *a = signalsMenu->addAction(nameOf(c));
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::triggered, this, [this] { drawSignals(); });
    }
}

void TimeSeriesWindow::setAllSignals(bool on)
{
    const QList<QAction *> items = signalsMenu->actions();
    // Setting the marks does not emit `triggered`, so the graph is drawn once, by the call after
    // the loop, and not once per channel.
    for (int i = 2; i < items.size(); ++i)
        items[i]->setChecked(on);
    drawSignals();
}

int TimeSeriesWindow::shownChannels() const
{
    return m_recording ? std::max<int>(0, m_recording->channelCount) : 0;
}

bool TimeSeriesWindow::dataOpen() const
{
    return m_recording && m_recording->dataOpen;
}

// Replaces the current recording by another file. The reader reports trouble in two ways, by
// throwing or by leaving dataOpen false, and in both cases the window stays usable with its
// "Files" page in front. Position and gain are kept from the previous recording, while compression
// and cursor start again.
void TimeSeriesWindow::openFile(const QString &fileName)
{
    ChildWindow::openFile(fileName);
    // The progress callback lets events through during loading; while this is false,
    // graphsResized() ignores a resize instead of starting the timer for a half-loaded recording.
    resizeArmed = false;
    BusyCursor busy;
    kind = ItemKind::TimeSeries;
    filesMemo->clear();
    markerMemo->clear();
    view.compression = 1;
    view.cursorX = -1;
    compressionEdit->setText(QStringLiteral("1"));
    tree->clear();
    m_readerKind = TimeSeriesView::readerKindFor(fileExt);
    // A new reader for every opening: the previous recording's file closes.
    m_recording.reset();
    switch (m_readerKind) {
    case RecordingReaderKind::Cfs: m_recording = std::make_unique<CfsRecording>(); break;
    case RecordingReaderKind::Voqel: m_recording = std::make_unique<VoqelRecording>(); break;
    case RecordingReaderKind::Sms: m_recording = std::make_unique<SmsRecording>(); break;
    }
    // Loading blocks the event loop, so the labels would not repaint without this call. User input
    // is held back, because a click or key handled in the middle of a read would use a recording
    // that is not ready.
    m_recording->progress = [this](const QString &action, const QString &phase) {
        progressAction->setText(action);
        progressPhase->setText(phase);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Removes the previous recording's graphs at once. It also disables the cursor, since
    // pressSignal() does nothing on a null picture.
    signalImage->picture = QImage();
    timebaseImage->picture = QImage();
    signalImage->update();
    timebaseImage->update();

    // The summary is filled in one go; the page stays where the tab strip
    // has it (showing it by hand would draw it over the current page).
    filesMemo->setUpdatesEnabled(false);
    progressPanel->show();
    progressAction->setText(QStringLiteral("Reading Configuration"));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QStringList files, markers;
    QString error;
    try {
        m_recording->load(fileName, files, markers);
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
        // The reader may have set this before it threw; false makes the drawing and reading
        // methods return at once.
        m_recording->dataOpen = false;
        files << QString() << QStringLiteral("ERROR: ") + error;
    }
    // Comes after the try block, so the list is shown for a failed conversion as well as for a
    // successful one. The dialog is modal, and the pages are filled after it closes.
    if (!m_recording->importErrors.isEmpty())
        SmsImportErrorsDialog::showErrors(m_recording->importErrors, this);
    filesMemo->setPlainText(files.join(QLatin1Char('\n')));
    markerMemo->setPlainText(markers.join(QLatin1Char('\n')));
    buildTree(fileName);

    progressPanel->hide();
    filesMemo->setUpdatesEnabled(true);
    frequencyLabel->setText(TimeSeriesView::frequencyText(m_recording->sampleFrequency));
    // Has to follow load(), which supplies the channel names and count, and to precede
    // reloadSamples(), whose drawing looks up the check marks.
    buildMenus();

    // An exception gets a message box besides its line in the summary.
    if (!error.isEmpty()) {
        pages->setCurrentWidget(filesMemo);
        DialogService::showMessage(error, this);
        return;
    }
    if (!m_recording->dataOpen) {
        // The reader said why in the summary.
        pages->setCurrentWidget(filesMemo);
        return;
    }
    // From here on a resize may read again. Setting it before the dataOpen test would arm the
    // timer for a recording without samples.
    resizeArmed = true;
    reloadSamples();
}

// Fills the tree from the reader's own nodes if it made any. A Voqel recording without them gets
// its nodes from the channel settings, and for other readers the tree stays empty.
void TimeSeriesWindow::buildTree(const QString &fileName)
{
    if (!m_recording->tree.text.isEmpty()) {
        // A std::function rather than a plain lambda, because the function has to call itself by
        // name for each level of children. It adds the children of `node`, not the node itself,
        // which is why the root item is made separately.
        std::function<void(QTreeWidgetItem *, const RecordingTreeNode &)> add =
            [&](QTreeWidgetItem *parent, const RecordingTreeNode &node) {
                for (const RecordingTreeNode &child : node.children)
                    add(new QTreeWidgetItem(parent, {child.text}), child);
            };
        auto *root = new QTreeWidgetItem(tree, {m_recording->tree.text});
        add(root, m_recording->tree);
        root->setExpanded(true);
        return;
    }
    if (m_readerKind != RecordingReaderKind::Voqel)
        return;
    auto *root = new QTreeWidgetItem(tree, {QFileInfo(fileName).fileName()});
    auto *measured = new QTreeWidgetItem(root, {QStringLiteral("Meet Kanalen")});
    // The cast holds because openFile() makes a VoqelRecording exactly when the reader kind is
    // Voqel, and other kinds have returned above.
    for (const ChannelTreeNode &n : voqelChannelNodes(static_cast<const VoqelRecording &>(*m_recording))) {
        auto *item = new QTreeWidgetItem(measured, {n.text});
        for (const QString &d : n.details)
            new QTreeWidgetItem(item, {d});
    }
    new QTreeWidgetItem(root, {QStringLiteral("Reken Kanalen")});
    new QTreeWidgetItem(root, {QStringLiteral("View Vensters")});
    root->setExpanded(true);
}

// Reads everything again for the present width and draws it: after an opening, and when a resize
// has settled. Other actions skip it, because the overview depends on the width and not on
// compression, gain or position.
void TimeSeriesWindow::reloadSamples()
{
    if (!dataOpen())
        return;
    BusyCursor busy;
    progressAction->setText(QStringLiteral("Reading Signal Data"));
    progressPhase->clear();
    progressPanel->show();
    // Lets the progress panel appear before the read blocks the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The vertical splitter gives both images the same width, so the signal graph's width serves
    // the time base too.
    m_recording->readOverview(TimeSeriesView::pointsFor(signalImage->width()));
    progressPanel->hide();
    readWindow();
    drawSignals();
    drawTimebase();
}

// Fetches the points for the current compression and position without drawing them; callers draw
// afterwards.
void TimeSeriesWindow::readWindow()
{
    if (!dataOpen())
        return;
    m_recording->readWindow(TimeSeriesView::pointsFor(signalImage->width()), view.compression, view.position);
}

void TimeSeriesWindow::drawSignals()
{
    if (!dataOpen())
        return;
    const int w = signalImage->width(), h = signalImage->height();
    // A QImage of zero width or height is null and cannot be painted on, hence the minimum of one
    // pixel.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(Qt::white);
    const int first = m_recording->firstChannel;
    const int count = shownChannels();
    const QList<QAction *> items = signalsMenu->actions();
    std::vector<bool> on;
    // Two entries precede the channels in the menu, so channel i is at i + 2. A channel without an
    // entry counts as off.
    for (int i = 0; i < count; ++i)
        on.push_back(i + 2 < items.size() && items[i + 2]->isChecked());
    const auto bands = TimeSeriesView::bands(on, h, view.gain);
    QPainter p(&img);
    // Channels that are switched off are drawn as well, in a band a quarter as high as that of a
    // channel that is on.
    for (int i = 0; i < count && i < int(bands.size()); ++i) {
        const int c = first + i;
        const auto &band = bands[size_t(i)];
        p.setPen(channelColor(c));
        if (c >= 1 && c <= RecordingReader::MaxChannels)
            p.drawText(10, int(delphi::Round(band.centre)) + 5, m_recording->channels[size_t(c)].name);
        if (c < 1 || c > RecordingReader::MaxRows)
            continue;  // listed, but there are no point arrays for it
        const auto &points = m_recording->windowPoints[size_t(c)];
        const double mean = m_recording->channelMean[size_t(c)], sd = m_recording->channelSD[size_t(c)];
        QPolygon line;
        for (int x = 0; x < w; ++x) {
            // One polyline vertex per pixel: beyond 1200 pixels neighbouring pixels share a point,
            // which stretches the trace. The minimum keeps the index within the point arrays.
            const int idx = std::min(TimeSeriesView::pointAt(x, w), TimeSeriesView::MaxPoints);
            line << QPoint(x, TimeSeriesView::traceY(band, points[size_t(idx)], mean, sd));
        }
        p.drawPolyline(line);
    }
    p.end();
    signalImage->picture = img;
    // The new picture holds no cursor line. If the old x were kept, the next press would try to
    // erase a line that is not there and so draw one.
    if (view.cursorX > 0)
        view.cursorX = -1;
    signalImage->update();
}

// Draws the time base from back to front: the window bar, the channel name, the curves of the
// checked channel and the markers on top.
void TimeSeriesWindow::drawTimebase()
{
    if (!dataOpen())
        return;
    const int w = timebaseImage->width(), h = timebaseImage->height();
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(kInfoBackground);
    QPainter p(&img);
    const int factor = m_recording->overviewFactor;
    const int points = std::max(1, TimeSeriesView::pointsFor(w));
    // Pixels per overview point: 1 up to 1200 pixels, stretched beyond.
    const double stretch = double(std::max(w, 1)) / points;

    const int barX = TimeSeriesView::barX(w, view.position);
    // The length is worked out in points and then stretched to pixels. With 1200 points,
    // compression 10 and factor 20 it is 600 points, or 1200 pixels at stretch 2.
    const int barLength = int(TimeSeriesView::barLength(points, view.compression, factor) * stretch);
    p.setPen(QPen(QColor(0xFF, 0, 0), 5));
    // The pen is 5 pixels wide, so a centre line at h - 3 puts the bar on the bottom rows of the
    // picture.
    p.drawLine(barX, h - 3, barX + barLength, h - 3);

    const QList<QAction *> channelItems = timebaseChannels->actions();
    // The group keeps its actions in the order in which they were added, so the index of the
    // checked one is the channel's distance from firstChannel.
    int k = 0;
    for (int i = 0; i < channelItems.size(); ++i)
        if (channelItems[i]->isChecked())
            k = i;
    const int c = m_recording->firstChannel + k;
    p.setPen(QColor(0, 0, 0xFF));
    if (c >= 1 && c <= RecordingReader::MaxChannels)
        p.drawText(10, p.fontMetrics().ascent(), m_recording->channels[size_t(c)].name);
    if (c >= 1 && c <= RecordingReader::MaxRows) {
        const double mean = m_recording->channelMean[size_t(c)], sd = m_recording->channelSD[size_t(c)];
        // Minimum, maximum and mean share one scale, that of the channel's overall mean and
        // deviation, so the curves can be compared. The mean is drawn last and stays visible where
        // they overlap.
        auto polyline = [&](const RecordingReader::Points &values, const QColor &color) {
            QPolygon line;
            for (int x = 0; x < w; ++x) {
                const int idx = std::min(TimeSeriesView::pointAt(x, w), TimeSeriesView::MaxPoints);
                line << QPoint(x, TimeSeriesView::timebaseY(h, values[size_t(idx)], mean, sd));
            }
            p.setPen(QPen(color, 1));
            p.drawPolyline(line);
        };
        if (minAction->isChecked())
            polyline(m_recording->overviewMin[size_t(c)], Qt::black);
        if (maxAction->isChecked())
            polyline(m_recording->overviewMax[size_t(c)], QColor(0xFF, 0, 0));
        if (meanAction->isChecked())
            polyline(m_recording->overviewMean[size_t(c)], QColor(0, 0, 0xFF));
    }

    // The text of the "Markers" page is the store of the markers, and it is parsed again at each
    // drawing. markerLines() answers in overview points, so x still needs the stretch.
    const QStringList markerText = markerMemo->toPlainText().split(QLatin1Char('\n'));
    for (const auto &m : TimeSeriesView::markerLines(markerText, factor)) {
        p.setPen(QPen(m.typeZero ? QColor(0xFF, 0, 0) : QColor(0, 0, 0xFF), 1));
        const int x = int(m.x * stretch);
        p.drawLine(x, 0, x, h);
    }
    p.end();
    timebaseImage->picture = img;
    timebaseImage->update();
}

// The common end of both compression buttons. The time base is redrawn without reading, because
// just the length of its bar has changed.
void TimeSeriesWindow::applyCompression()
{
    compressionEdit->setText(QString::number(view.compression));
    readWindow();
    drawSignals();
    drawTimebase();
}

void TimeSeriesWindow::increaseCompression()
{
    // Zero when nothing is open, which tells the view that there is no recording length to stop
    // at.
    const qint64 frames = dataOpen() ? m_recording->framesInFile() : 0;
    view.increaseCompression(frames, TimeSeriesView::pointsFor(signalImage->width()));
    applyCompression();
}

void TimeSeriesWindow::decreaseCompression()
{
    view.decreaseCompression();
    applyCompression();
}

void TimeSeriesWindow::gainUp()
{
    // Gain scales the drawing and not the points, so nothing is read again. It doubles and halves,
    // so one step up and one down restore the old value.
    view.gain *= 2;
    drawSignals();
}

void TimeSeriesWindow::gainDown()
{
    view.gain /= 2;
    drawSignals();
}

// Stores the press and shows its time, but does not move the window: that happens in
// clickTimebase() when the button is released over the image.
void TimeSeriesWindow::pressTimebase(int x)
{
    view.timebaseX = x;
    xLabel->setText(TimeSeriesView::timebaseTimeText(m_recording ? m_recording->overviewFactor : 0, x,
                                                     m_recording ? m_recording->sampleFrequency : 0));
}

void TimeSeriesWindow::clickTimebase()
{
    // Turns the stored press into the new start position, so pressTimebase() has to run before
    // this method.
    view.clickTimebase(timebaseImage->width());
    readWindow();
    drawSignals();
    drawTimebase();
}

// Places the measuring cursor at x, drawing straight into the stored picture so that the traces
// need not be drawn again.
void TimeSeriesWindow::pressSignal(int x)
{
    if (!dataOpen() || signalImage->picture.isNull())
        return;
    QPainter p(&signalImage->picture);
    // With exclusive-or a second drawing of the same line restores the pixels under it. On white
    // the pen colour FFFFE1 gives 00001E, which is nearly black.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(kInfoBackground);
    const int h = signalImage->picture.height();
    // Drawing the old line again removes it.
    if (view.cursorX > 0)
        p.drawLine(view.cursorX, 0, view.cursorX, h);
    if (x > 0) {
        p.drawLine(x, 0, x, h);
        view.cursorX = x;
    }
    p.end();
    signalImage->update();
    xLabel->setText(view.cursorTimeText(m_recording->overviewFactor, m_recording->sampleFrequency));
}

// Carries out a page key as a press and a click on the time base, so keys and mouse take the same
// path. A negative target means that the key is not one of these and is left to the focused
// widget.
bool TimeSeriesWindow::navigationKey(int key, Qt::KeyboardModifiers modifiers)
{
    const int x = view.keyTarget(key, modifiers & Qt::ControlModifier, timebaseImage->width(),
                                 m_recording ? m_recording->overviewFactor : 0);
    if (x < 0)
        return false;
    pressTimebase(x);
    clickTimebase();
    return true;
}

bool TimeSeriesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Returning true keeps the key from the widget that has the focus, so that Page Down moves
        // the window and does not also scroll a text page.
        if (navigationKey(k->key(), k->modifiers()))
            return true;
    }
    return ChildWindow::eventFilter(watched, event);
}

// Only notes that the size changed. Reading here would go through the file for each step of a
// drag, so resizeTick() does it later.
void TimeSeriesWindow::graphsResized()
{
    if (!resizeArmed)
        return;
    view.cursorX = -1;
    resizeArmed = false;
    resizeTimer->start();
}

void TimeSeriesWindow::resizeTick()
{
    // Two ticks are needed: the first arms again, and the second reads if no resize came in
    // between. After a resize at 0 ms the read comes at 1000 ms. Another resize at 700 ms disarms
    // and restarts the timer, which then arms at 1200 ms and reads at 1700 ms.
    if (resizeArmed) {
        resizeTimer->stop();
        reloadSamples();
    } else {
        resizeArmed = true;
    }
}

void installTimeSeriesViewer()
{
    // Ties the time-series item kind to this window class, so that code using the registry can
    // create the window without knowing its type.
    ChildFactoryRegistry::registerFactory(ItemKind::TimeSeries, [](QWidget *parent) -> ChildWindow * {
        return new TimeSeriesWindow(parent);
    });
}

} // namespace zorvo
