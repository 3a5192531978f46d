/*
 * Runs a measurement window: it starts an external acquisition program, reads samples on a timer,
 * feeds them to a script and draws and records the signals. scriptUpdate() turns a script into
 * channels, names and code, then startAcquisition() waits for the program's answer and starts
 * samplingTimer. Each samplingTick() copies the settings to the SamplingLoop, which hands frames
 * back through addFrame(), updateTimebase() and drawReadouts(). Events are handled during the
 * wait, so clicks, a close or even deletion can arrive inside startAcquisition(); m_starting,
 * m_closing, m_killed and m_closeAfterWait keep these cases apart.
 */
#include "measurement/acquisition/acquisition_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

#include "measurement/acquisition/octave_block_script.h"
#include "measurement/acquisition/python_block_script.h"
#include "measurement/acquisition/settings_tree_view.h"
#include "measurement/acquisition/signal_recorder.h"
#include "measurement/acquisition/trial_window.h"
#include "measurement/nodes/node_tree_model.h"
#include "measurement/scripts/acquisition_script_translator.h"
#include "platform/delphi_math.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_factory.h"
#include "shell/child/template_child_window.h"
#include "shell/data/app_paths.h"
#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"

namespace zorvo {

QString acquisitionDocumentPath;

namespace {

// Indexes into statusBar->panels, panelColors and panelStates alike. They have to agree with the
// order of the panels made in buildWidgets().
constexpr int PanelTree = 0;
constexpr int PanelSampling = 4;
constexpr int PanelRecording = 6;

// Captions that stand for groups, not signals. markSignalNodes() ignores case, so the nodes
// "Display" and "System" of buildDefaultTree() match these entries.
const QStringList &groupNames()
{
    static const QStringList names{QStringLiteral("system"), QStringLiteral("templates"),
                                   QStringLiteral("all signals"), QStringLiteral("display")};
    return names;
}

// Cuts a caption at its first "[" and trims the rest: "Pressure [mmHg]" becomes "Pressure".
// Without a bracket the whole trimmed text is returned.
QString nameWithoutUnits(const QString &full)
{
    const int open = full.indexOf(QLatin1Char('['));
    return (open < 0 ? full : full.left(open)).trimmed();
}

} // namespace

// ---------------------------------------------------------------------------

AcquisitionImage::AcquisitionImage(std::function<const QImage &()> source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source))
{
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(20, 20);
    // Qt does not clear the background first any more, so paintEvent() has to cover the whole
    // rectangle itself, also where the image is smaller than the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AcquisitionImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, m_source());
}

void AcquisitionImage::mousePressEvent(QMouseEvent *e)
{
    if (pressed)
        pressed(e);
}

void AcquisitionImage::mouseMoveEvent(QMouseEvent *e)
{
    if (moved)
        moved(e);
}

void AcquisitionImage::keyPressEvent(QKeyEvent *e)
{
    // A key the handler does not use goes on to QWidget, which leaves it to the parent.
    if (keyPressed && keyPressed(e))
        return;
    QWidget::keyPressEvent(e);
}

void AcquisitionImage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (resized)
        resized();
}

// ---------------------------------------------------------------------------

AcquisitionWindow::AcquisitionWindow(const AcquisitionSettings &settings, QWidget *parent)
    : ChildWindow(parent), m_settings(settings), m_display(m_doc)
{
    // Display defaults: the grid colour of a new window differs from the
    // document's default.
    m_doc.display.gridColor = 0x800080;
    m_display.setStatusColors(globalStatusbarActiveColor(), globalStatusbarPassiveColor());
    m_display.limitsRescaled = [this](int signal) { layoutSignalLabels(signal); };

    // Any handshake file left from an earlier run goes first.
    m_client = std::make_unique<AcquisitionClient>(m_settings);
    // The loop works on the client's files, so the client has to exist first. Display and recorder
    // are handed over as plain pointers, to the window itself and to an object it owns.
    m_loop = std::make_unique<SamplingLoop>(m_client->files());
    m_loop->setDisplay(this);
    m_recorder = std::make_unique<SignalRecorder>(m_settings.recordingFile);
    m_loop->setRecorder(m_recorder.get());

    m_tree = new NodeTreeModel(this);
    buildWidgets();
    panelColors[PanelTree] = globalStatusbarActiveColor();

    m_display.setSignalCount(totalSignals());
    m_display.updateTimeScale();

    // Of m_script and m_octaveScript at most one is set, and neither when its engine fails to
    // start. Later code therefore tests the pointers before it uses an engine.
    m_usingMatLab = !pythonSyntax;
    if (!m_usingMatLab)
        startPythonEngine();
    else
        startOctave();

    // Every panel once, as if clicked: the tree hides, sampling is stopped,
    // recording is off.
    for (int n = 0; n < int(statusBar->panels.size()); ++n) {
        activePanel = n;
        barStatusClick();
    }
    // Cleared only after the loop: the simulated click on the recording panel would otherwise ask
    // the recorder to end a recording that never began.
    m_creating = false;
    pages->setCurrentIndex(1);
    helpFile = QStringLiteral("help/MDI_template.html");
    languageCaption = QStringLiteral("Template MDI-child");
    settingsCaption = QStringLiteral("Template MDI-child Settings ...");
    childType = ctAcquisition;
    kind = ItemKind::DataAcquisition;
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
        if ((oldState & Qt::WindowActive) && !(newState & Qt::WindowActive))
            formDeactivate();
    });
}

AcquisitionWindow::~AcquisitionWindow()
{
    // The trial window reaches into the script; it goes while both exist.
    delete m_trialWindow.data();
    if (samplingTimer)
        samplingTimer->stop();
    m_client->cancelWait();
    // The loop holds this window as its display; it is cut off so that no frame is drawn into a
    // window being taken down.
    m_loop->setDisplay(nullptr);
    // The program is told to end once; a window that closed normally did so
    // in its close query already.
    if (!m_killed)
        m_client->kill();
}

// Builds the widgets and ties them to the window's methods. The order of the tabs matters:
// Details, Graphs, Markers and Script Bugs are pages 0 to 3; the constructor selects page 1 and
// the handler below tests for page 3.
void AcquisitionWindow::buildWidgets()
{
    auto *body = new QWidget;
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("splitter"));
    treePanel = new QWidget;
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeView = new SettingsTreeView(m_tree);
    treeView->setObjectName(QStringLiteral("tree"));
    treeLayout->addWidget(treeView);
    buildTreeMenu();
    splitter->addWidget(treePanel);

    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("pages"));

    // Details: the sample table of the debug source.
    auto *details = new QTabWidget;
    details->setObjectName(QStringLiteral("Details"));
    sampleGrid = new QTableWidget;
    sampleGrid->setObjectName(QStringLiteral("grid"));
    sampleGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sampleSignals = new QListWidget;
    sampleSignals->setObjectName(QStringLiteral("clb"));
    details->addTab(sampleGrid, QStringLiteral("View"));
    details->addTab(sampleSignals, QStringLiteral("Settings"));
    pages->addTab(details, QStringLiteral("Details"));

    // Graphs.
    auto *graphs = new QWidget;
    auto *g = new QVBoxLayout(graphs);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(0);
    panelTop = new QWidget;
    panelTop->setObjectName(QStringLiteral("Panel_top"));
    panelTop->setFixedHeight(16);
    panelTop->setAutoFillBackground(true);
    panelBottom = new QWidget;
    panelBottom->setObjectName(QStringLiteral("Panel_bottom"));
    panelBottom->setFixedHeight(16);
    panelBottom->setAutoFillBackground(true);
    // The return type is spelled out because the lambda would otherwise return a QImage by value,
    // and the reference handed to paintEvent() would point to a temporary that is gone.
    signalImage = new AcquisitionImage([this]() -> const QImage & { return m_display.signalImage(); });
    signalImage->setObjectName(QStringLiteral("image_signal"));
    namesImage = new AcquisitionImage([this]() -> const QImage & { return m_display.namesImage(); });
    namesImage->setObjectName(QStringLiteral("Image_num"));
    auto *imageSplitter = new QSplitter(Qt::Horizontal);
    imageSplitter->setObjectName(QStringLiteral("imageSplitter"));
    imageSplitter->addWidget(signalImage);
    imageSplitter->addWidget(namesImage);
    imageSplitter->setStretchFactor(0, 5);
    imageSplitter->setStretchFactor(1, 1);
    timebaseImage = new AcquisitionImage([this]() -> const QImage & { return m_display.timebaseImage(); });
    timebaseImage->setObjectName(QStringLiteral("Image_timebase"));
    timebaseImage->setFixedHeight(60);
    auto *graphSplitter = new QSplitter(Qt::Vertical);
    graphSplitter->setObjectName(QStringLiteral("graphSplitter"));
    auto *upper = new QWidget;
    auto *u = new QVBoxLayout(upper);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(0);
    u->addWidget(panelTop);
    u->addWidget(imageSplitter, 1);
    u->addWidget(panelBottom);
    graphSplitter->addWidget(upper);
    graphSplitter->addWidget(timebaseImage);
    graphSplitter->setStretchFactor(0, 1);
    g->addWidget(graphSplitter, 1);
    pages->addTab(graphs, QStringLiteral("Graphs"));

    // These labels float over the images without a layout, so code that changes a text also has to
    // fit the size and, where the width matters, the position. Presses on them are caught in
    // eventFilter().
    timeDivisionLabel = new QLabel(signalImage);
    timeDivisionLabel->setObjectName(QStringLiteral("Label_timediv"));
    timeDivisionLabel->setCursor(Qt::PointingHandCursor);
    timeDivisionLabel->installEventFilter(this);
    cursorTimeLabel = new QLabel(signalImage);
    cursorTimeLabel->setObjectName(QStringLiteral("Label_cursor_time"));
    cursorTimeLabel->setStyleSheet(QStringLiteral("color: #ff00ff"));
    cursorTimeLabel->installEventFilter(this);
    cursorTimeLabel->hide();
    timebaseLabel = new QLabel(timebaseImage);
    timebaseLabel->setObjectName(QStringLiteral("Label_timebase"));
    timebaseLabel->setToolTip(QStringLiteral("Click = rescale on SD"));
    timebaseLabel->installEventFilter(this);
    scriptTimeLabel = new QLabel(timebaseImage);
    scriptTimeLabel->setObjectName(QStringLiteral("Label_Matlab_time"));
    scriptTimeLabel->move(4, 2);

    markerMemo = new QPlainTextEdit;
    markerMemo->setObjectName(QStringLiteral("Memo_marker"));
    markerMemo->setReadOnly(true);
    // QPlainTextEdit drops the oldest lines beyond this count, which bounds the memory a long run
    // takes.
    markerMemo->setMaximumBlockCount(20000);
    pages->addTab(markerMemo, QStringLiteral("Markers"));
    scriptMemo = new QPlainTextEdit;
    scriptMemo->setObjectName(QStringLiteral("Memo_script"));
    scriptMemo->setReadOnly(true);
    scriptMemo->setMaximumBlockCount(MaxScriptLines);
    pages->addTab(scriptMemo, QStringLiteral("Script Bugs"));
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 3) {
            scriptMemo->moveCursor(QTextCursor::End);
            scriptMemo->ensureCursorVisible();
        }
    });

    splitter->addWidget(pages);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 600});
    outer->addWidget(splitter, 1);

    statusBar = new StatusPanelBar;
    statusBar->setObjectName(QStringLiteral("BarStatus"));
    for (int w : {100, 70, 50, 60, 50, 60, 50})
        statusBar->panels.push_back({w, QString(), false});
    for (int n : {0, 4, 5, 6})
        statusBar->panels[size_t(n)].ownerDrawn = true;
    statusBar->panelColor = [this](int n) {
        return n >= 0 && n < int(panelColors.size()) ? panelColors[size_t(n)] : clBtnFace;
    };
    // A press notes the panel and the click then acts on it, since barStatusClick() takes its
    // panel from activePanel. clickPanel() and the constructor set the same field by hand.
    connect(statusBar, &StatusPanelBar::panelPressed, this, [this](int n) { activePanel = n; });
    connect(statusBar, &StatusPanelBar::panelClicked, this, &AcquisitionWindow::barStatusClick);
    outer->addWidget(statusBar);
    setWidget(body);
    resize(900, 600);

    samplingTimer = new QTimer(this);
    // At most about 20 ticks a second. The timer stays idle until startAcquisition() has its
    // answer.
    samplingTimer->setInterval(50);
    connect(samplingTimer, &QTimer::timeout, this, &AcquisitionWindow::samplingTick);

    // The images follow their widgets' sizes.
    signalImage->resized = [this] { graphsResized(); };
    namesImage->resized = [this] { graphsResized(); };
    timebaseImage->resized = [this] { graphsResized(); };
    signalImage->pressed = [this](QMouseEvent *e) {
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
            signalImagePressed(int(e->position().x()), e->button() == Qt::RightButton);
    };
    // While dragging, the left button wins when both are held.
    signalImage->moved = [this](QMouseEvent *e) {
        if (e->buttons() & (Qt::LeftButton | Qt::RightButton))
            signalImagePressed(int(e->position().x()), !(e->buttons() & Qt::LeftButton));
    };
    signalImage->keyPressed = [this](QKeyEvent *e) {
        if (!m_display.moveCursorByKey(e->key(), m_loop->elapsedSeconds()))
            return false;
        cursorTimeLabel->setText(m_display.cursorText());
        cursorTimeLabel->adjustSize();
        refreshImages();
        return true;
    };
    timebaseImage->pressed = [this](QMouseEvent *e) {
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
            overviewPressed(int(e->position().x()), e->button() == Qt::LeftButton);
    };
    timebaseImage->keyPressed = [this](QKeyEvent *e) {
        if (!m_display.frozen || (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right))
            return false;
        // The cursor moves two pixels at a time within the drawn part. At 1 the left key gives -1,
        // which is ignored, but the key still counts as used.
        const int x = m_display.overviewCursor() + (e->key() == Qt::Key_Left ? -2 : 2);
        if (x > 0 && x < m_display.overviewCount())
            overviewPressed(x, true);
        return true;
    };
}

// ---------------------------------------------------------------------------
// Python

void AcquisitionWindow::appendScriptOutput(const QString &text)
{
    // appendPlainText() starts a new paragraph itself, so one line feed is taken off. A text that
    // ends in two still shows a blank line.
    QString line = text;
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    scriptMemo->appendPlainText(line);
}

// Starts the Python engine and gives it to the loop. After a failure the loop gets a null script
// and the window goes on without one.
void AcquisitionWindow::startPythonEngine()
{
    // The interpreter takes a moment to import scipy: a small notice says so.
    QLabel splash(QStringLiteral("Starting\nPython\nEngine"), nullptr,
                  Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    splash.setObjectName(QStringLiteral("splash"));
    splash.setAlignment(Qt::AlignCenter);
    splash.setFrameStyle(QFrame::Box);
    splash.resize(200, 90);
    if (QWidget *top = parentWidget() ? parentWidget()->window() : nullptr)
        splash.move(top->geometry().center() - QPoint(100, 45));
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        splash.show();
        // Paints the notice before preInitialize() keeps the event loop busy. User input is held
        // back so that no click reaches a window still under construction.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    m_script = std::make_unique<PythonBlockScript>();
    m_script->setTextSink([this](const QString &text) { appendScriptOutput(text); });
    m_script->setErrorHandler([] { QApplication::beep(); });
    if (!m_script->preInitialize(m_loop->matrices())) {
        appendScriptOutput(QStringLiteral("The acquisition scripts cannot run without Python and scipy."));
        m_script.reset();
    }
    m_loop->setScript(m_script.get());
}

// The Octave counterpart of startPythonEngine(), with two objects: the session that runs the
// program and the script that works through it. A failure is also shown in a message box here.
void AcquisitionWindow::startOctave()
{
    QLabel splash(QStringLiteral("   Starting    MatLab OLE server"), nullptr,
                  Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    splash.setAlignment(Qt::AlignCenter);
    splash.setFrameStyle(QFrame::Box);
    splash.resize(240, 60);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        splash.show();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    m_octave = std::make_unique<OctaveSession>(m_settings.octaveProgram, m_settings.octaveTimeoutMs);
    m_octave->setOutputSink([this](const QString &line) { appendScriptOutput(line); });
    m_octaveScript = std::make_unique<OctaveBlockScript>(*m_octave);
    m_octaveScript->setTextSink([this](const QString &text) { appendScriptOutput(text); });
    m_octaveScript->setErrorHandler([] { QApplication::beep(); });
    if (!m_octaveScript->preInitialize(m_loop->matrices())) {
        const QString why = QStringLiteral("The MatLab scripts run in GNU Octave, which could not be started "
                                           "(\"%1\"): %2\rThe acquisition runs without a script.")
                                .arg(m_settings.octaveProgram, m_octave->errorString());
        appendScriptOutput(why);
        // The script was built on the session, so it goes first. The message above was put
        // together earlier because its reason comes from the session.
        m_octaveScript.reset();
        m_octave.reset();
        DialogService::showMessage(why, this);
    }
    m_loop->setScript(m_octaveScript.get());
}

TrialWindow *AcquisitionWindow::trialWindow() const
{
    return m_trialWindow;
}

// Opens the trial window and connects it to the Octave script. m_octaveScript is used without a
// test; scriptUpdate() makes sure that it is set and that no trial window is open yet.
void AcquisitionWindow::openTrialWindow()
{
    auto *trial = new TrialWindow(projectFileOf(fileName), this, this);
    m_trialWindow = trial;
    OctaveBlockScript *script = m_octaveScript.get();
    script->trial = &trial->trial();
    // The callbacks stay in the script after the trial window is gone, hence the test in each.
    // m_interStrings is read when the callback runs, so the strings of a later script update are
    // used.
    script->trialBuilt = [this] {
        if (m_trialWindow)
            m_trialWindow->buildFromStrings(m_interStrings);
    };
    script->valuesChanged = [this] {
        if (m_trialWindow)
            m_trialWindow->showValues();
    };
    script->trialEnded = [this] {
        if (m_trialWindow)
            m_trialWindow->Refresh();
    };
    // The script holds a plain pointer into the trial window, which has to be cleared when that
    // window goes.
    connect(trial, &QObject::destroyed, this, [this] {
        if (m_octaveScript) {
            m_octaveScript->trial = nullptr;
            m_octaveScript->interactiveActive = false;
        }
    });
    trial->show();
}

// ---------------------------------------------------------------------------
// The document

QString AcquisitionWindow::documentFolder() const
{
    return folderPart(fileName);
}

void AcquisitionWindow::openFile(const QString &fileName)
{
    ChildWindow::openFile(fileName);
    acquisitionDocumentPath = fileName;
    // Watched from before it is read: a change made meanwhile counts.
    m_treeFile.openedAsBytes(nodeTreeFileName(fileName));
    const auto result = m_tree->loadTree(nodeTreeFileName(fileName), adcTemplatesFile(),
                                         [this](NodeTreeModel &model) { buildDefaultTree(model); });
    if (!result.message.isEmpty())
        DialogService::showMessage(result.message, this);
    m_treeFile.tellReadOnly();
    if (m_tree->rowCount() > 0) {
        const QModelIndex root = m_tree->index(0, 0);
        treeView->expand(root);
        treeView->scrollTo(root, QAbstractItemView::PositionAtTop);
    }
    // The view does not take over the stored flags by itself, so open nodes are opened one by one.
    // saveTree() goes the other way and reads the flags back from the view.
    for (TreeNode *node : m_tree->tree().nodes())
        if (node->expanded)
            treeView->expand(m_tree->indexOf(node));
    // Kept out of readDocument(), so reloading a changed document leaves the loop's present values
    // alone.
    m_loop->acCoefficient.fill(0.1);
    m_loop->acMean.fill(0);
    readDocument(fileName);
}

// Fills m_doc and redraws what depends on it, for openFile() and reloadDocument() alike. A failed
// read is told and the window is still drawn, with the values m_doc holds then. Scales are
// computed before the drawing.
void AcquisitionWindow::readDocument(const QString &fileName)
{
    QString error;
    if (m_doc.load(fileName, &error)) {
        m_file.noteRead(fileName);
        // Its settings can be changed, but not saved: the user knows why.
        m_file.tellReadOnly();
    } else {
        // Not written over while it cannot be read (the save reads it first).
        m_file.openNothing(fileName);
        DialogService::showMessage(QStringLiteral("The acquisition document %1 could not be read: %2")
                                       .arg(fileName, error),
                                   this);
    }
    // Signals 6 to 9 start at 100 whatever the file says; scriptUpdate() later sets 0 for the
    // acquired channels and 100 for the signals after them.
    for (int n = 6; n <= 9; ++n)
        m_doc.signal[size_t(n)].delay = 100;
    for (int n = 1; n <= totalSignals(); ++n)
        m_display.computeSignalScale(n);
    m_display.updateTimeScale();
    redrawSignalImage();
    m_display.drawTimebase();
    updateSignalLabels();
    drawSignalNames();
    refreshImages();
}

void AcquisitionWindow::reloadDocument()
{
    if (!fileName.isEmpty())
        readDocument(fileName);
}

// No flag is kept for changes: m_file judges from the settings as m_doc would write them now.
bool AcquisitionWindow::documentModified() const
{
    return m_file.modified([this](IniFile &ini) { m_doc.write(ini); });
}

// Returns true when the caller may go on: the document was written, needed no writing, has no
// name, or was replaced by the version on disk. False means that the settings in the window are
// still unsaved.
bool AcquisitionWindow::saveDocument(const QString &fileName, DocumentFile::Occasion occasion)
{
    if (fileName.isEmpty())
        return true;
    const auto failureText = [this](const QString &name, const QString &reason) {
        const QString text = QStringLiteral("The acquisition document %1 could not be saved: %2").arg(name, reason);
        addMarkerLine(text);
        return text;
    };
    switch (m_file.save(fileName, occasion, [this](IniFile &ini) { m_doc.write(ini); }, failureText)) {
    case DocumentFile::Outcome::Saved:
    case DocumentFile::Outcome::NothingToWrite:
        return true;
    case DocumentFile::Outcome::Reloaded:
        reloadDocument();
        return true;
    case DocumentFile::Outcome::Cancelled:
    case DocumentFile::Outcome::Failed:
        break;
    }
    return false;
}

void AcquisitionWindow::saveFile(const QString &fileName)
{
    saveFile(fileName, DocumentFile::Occasion::Save);
}

void AcquisitionWindow::saveOnTimer()
{
    saveFile(fileName, DocumentFile::Occasion::Timer);
}

// The base class does its part only once the document is settled.
void AcquisitionWindow::saveFile(const QString &fileName, DocumentFile::Occasion occasion)
{
    if (saveDocument(fileName, occasion) && !fileName.isEmpty())
        ChildWindow::saveFile(fileName);
}

void AcquisitionWindow::writeWindowState(IniFile &ini, const QString &section, int index)
{
    // The caller writes the file once, with every window's entry.
    ChildWindow::writeWindowState(ini, section, index);
}

// Returns true as well when there is no document or the tree was not loaded, so a tree that was
// never read does not replace the file.
bool AcquisitionWindow::saveTree()
{
    if (fileName.isEmpty() || !m_tree->treeLoaded())
        return true;
    for (TreeNode *node : m_tree->tree().nodes())
        node->expanded = treeView->isExpanded(m_tree->indexOf(node));
    // Another program's change is replaced only at the user's word; Reload
    // keeps the file as that program left it. A tree file that may not be
    // written is left as it is, and told.
    return m_tree->saveTree(nodeTreeFileName(fileName), adcTemplatesFile(), nullptr,
                            writeNodeTreeFilesThrough(m_treeFile, DocumentFile::Occasion::Step));
}

void AcquisitionWindow::formActivate()
{
    ChildWindow::formActivate();
    // The document may have been changed by another program meanwhile.
    m_file.checkAfterActivation([this] {
        if (!fileName.isEmpty() && m_file.reloadOnActivation(documentModified()))
            reloadDocument();
    });
}

void AcquisitionWindow::formDeactivate()
{
    // Saved whenever the window loses activation; the document only changes
    // on disk when its content does. A failure is told once (and goes to
    // the marker log each time); the document stays modified. Not while
    // the close asks its questions, nor once the window is closed: the close
    // said what it could not save.
    if (m_closing || m_killed)
        return;
    saveFile(fileName, DocumentFile::Occasion::Leave);
}

// Decides whether the window may close. The order matters: a pending start is ended first, then
// sampling and the trial window stop, the document is saved or given up, and only then is the tree
// written and the program told to end. After a refusal the window stays open with sampling
// stopped.
bool AcquisitionWindow::closeQuery()
{
    if (m_killed)
        return true; // closed already: the document was saved or given up
    if (m_client->waiting()) {
        // Closing during a wait for the acquisition program: the wait ends
        // first, and the close follows once it has returned.
        m_client->cancelWait();
        // startAcquisition() looks at this flag when its wait returns and posts close() again,
        // which comes back here with no wait pending.
        m_closeAfterWait = true;
        return false;
    }
    // Put back on every way out, so after a refused close formDeactivate() saves again.
    const QScopedValueRollback<bool> closing(m_closing, true);
    stopAcquisition();
    if (m_trialWindow)
        m_trialWindow->close();
    // The document is written whether or not it changed (only what changed
    // reaches the disk); when it is not (it may not be written, the write
    // failed, or the user kept it from being written over another program's
    // change) the user is asked whether to close anyway.
    if (!m_file.mayClose(true, {}, [this](QString &) {
            return saveDocument(fileName, DocumentFile::Occasion::Close) ? DocumentFile::Outcome::Saved
                                                                         : DocumentFile::Outcome::Failed;
        }))
        return false;
    saveTree();
    if (!m_killed) {
        // Set before kill(), so that neither another close query nor the destructor sends it a
        // second time.
        m_killed = true;
        if (!m_client->kill())
            addMarkerLine(m_client->errorString());
    }
    return true;
}

// ---------------------------------------------------------------------------
// Commands

void AcquisitionWindow::childCommand(const ChildMessage &message)
{
    // The script's path arrives in requestFile, not in the message. Recalculating and arming need
    // the Octave script and do nothing without it; commands not handled here go to the base class.
    if (message.msg == WM_CHILDCOMMAND) {
        switch (message.code) {
        case ccUndo: case ccRedo: case ccCut: case ccCopy: case ccPaste:
            // The window's editor menu has no action for these.
            return;
        case ccAcquisitionLink:
            scriptUpdate(requestFile);
            return;
        case ccAcqRecalculate:
            if (m_octaveScript && !m_octaveScript->exchangeInteractive(message.arg))
                addMarkerLine(m_octave->errorString());
            return;
        case ccAcqArm:
            if (m_octaveScript && !m_octaveScript->switchInteractive(message.arg))
                addMarkerLine(m_octave->errorString());
            return;
        default:
            break;
        }
    }
    ChildWindow::childCommand(message);
}

// Has the main window open the script named by the root node's caption, in the document's folder.
// requestFile is set before the command is posted, because the command does not carry the path.
void AcquisitionWindow::openScript()
{
    if (m_tree->rowCount() == 0)
        return;
    requestFile = documentFolder() + m_tree->tree().topLevel(0)->caption;
    postToMain(ccOpenScript);
}

void AcquisitionWindow::addMarkerLine(const QString &line)
{
    markerMemo->appendPlainText(line);
}

// names[0] goes to signal number first; names that would pass MaxSignals are dropped and signals
// beyond the list keep theirs. Three names with first = 1 change signals 1 to 3.
void AcquisitionWindow::applySignalNames(const QStringList &names, int first)
{
    for (int i = 0; i < names.size() && first + i <= AcquisitionDocument::MaxSignals; ++i)
        m_doc.signal[size_t(first + i)].name = names[i];
}

// Takes a script into use: sampling stops, the script is translated, the program is started again
// and the engine gets the code. The channel map has to be in place before startAcquisition(),
// which passes it to the program. Tree marks and labels come after it, since the answer can change
// the channel count and, for the debug source, the names.
void AcquisitionWindow::scriptUpdate(const QString &scriptFile)
{
    stopAcquisition();
    m_scriptFile = scriptFile;

    // The translator works on a copy that begins with the present set-up, so a failed translation
    // leaves the channels, names and code in use as they were.
    AcquisitionScript s;
    s.channelCount = m_channelCount;
    for (int n = 0; n <= AcquisitionDocument::MaxSignals; ++n)
        s.signalNames[size_t(n)] = m_doc.signal[size_t(n)].name;
    s.channelMap = m_channelMap;
    for (int c = 1; c <= AcquisitionDocument::CalcCount; ++c)
        s.inputMap[size_t(c)] = m_inputMap[size_t(c)];
    QString error;
    if (!AcquisitionScriptTranslator(m_usingMatLab ? AcquisitionScriptTranslator::Syntax::MatLab
                                                   : AcquisitionScriptTranslator::Syntax::Python,
                                     AcquisitionDocument::CalcCount)
             .translate(scriptFile, s, &error)) {
        addMarkerLine(error);
        DialogService::showMessage(error, this);
        return;
    }
    for (const QString &line : s.report)
        addMarkerLine(line);
    // A set-up the window cannot show keeps the one it has.
    if (s.channelCount >= 1 && s.channelCount + AcquisitionDocument::CalcCount <= AcquisitionDocument::MaxSignals) {
        // The calculated signals take CalcCount places of MaxSignals, so the acquired ones have
        // only the rest, and there has to be at least one.
        m_channelCount = s.channelCount;
        m_channelMap = s.channelMap;
    } else {
        addMarkerLine(QStringLiteral("The script declares %1 acquired channels; at most %2 fit beside the "
                                     "calculated ones")
                          .arg(s.channelCount)
                          .arg(AcquisitionDocument::MaxSignals - AcquisitionDocument::CalcCount));
    }
    for (int n = 1; n <= AcquisitionDocument::MaxSignals; ++n)
        m_doc.signal[size_t(n)].name = s.signalNames[size_t(n)];
    m_inputMap.fill(0);
    for (int c = 1; c <= AcquisitionDocument::CalcCount; ++c)
        m_inputMap[size_t(c)] = s.inputMap[size_t(c)];
    m_initCode = s.initCode;
    m_mainCode = s.mainCode;
    m_interStrings = s.interStrings;
    m_display.setSignalCount(totalSignals());
    if (s.interactive && m_octaveScript && !m_trialWindow)
        openTrialWindow();

    startAcquisition();
    // The program may deliver fewer channels than the script declares: with 8 declared and 5 in
    // the file, 5 remain. m_channelsInFile comes from the program's answer, so this cannot move
    // before the start, and the display needs the new total.
    m_channelCount = qMin(m_channelsInFile, m_channelCount);
    m_display.setSignalCount(totalSignals());

    redrawSignalImage();
    addMarkerLine(QStringLiteral("==== SCRIPT UPDATE ===="));
    addMarkerLine(QStringLiteral("ADC_Nchan = %1   Calc_Nchan = %2").arg(m_channelCount).arg(AcquisitionDocument::CalcCount));
    for (int i = 1; i <= totalSignals(); ++i)
        addMarkerLine(QStringLiteral("Signal Name %1 = %2").arg(i).arg(m_doc.signal[size_t(i)].name));
    // Depends on the final channel count, so it follows the correction above.
    for (int i = 1; i <= AcquisitionDocument::MaxSignals; ++i)
        m_doc.signal[size_t(i)].delay = i <= m_channelCount ? 0 : 100;
    markSignalNodes();
    updateSignalLabels();
    drawSignalNames();
    if (m_script) {
        m_script->setScript(m_initCode, m_mainCode);
        m_script->setModuleFolders(QFileInfo(scriptFile).absolutePath() + QLatin1Char('/'), pythonMainPath,
                                   pythonLibPath);
    }
    if (m_octaveScript) {
        m_octaveScript->setScript(m_initCode, m_mainCode, m_interProgram);
        m_octaveScript->setModuleFolders(QFileInfo(scriptFile).absolutePath() + QLatin1Char('/'), matLabMainPath,
                                         matLabLibPath);
    }
    refreshImages();
}

// ---------------------------------------------------------------------------
// Acquisition

bool AcquisitionWindow::sampling() const
{
    return samplingTimer->isActive();
}

bool AcquisitionWindow::recording() const
{
    return m_recorder->isRecording();
}

// Leaves panelStates alone; callers set the state themselves where it has to change.
void AcquisitionWindow::setPanel(int n, bool active, const QString &text)
{
    panelColors[size_t(n)] = active ? globalStatusbarActiveColor() : globalStatusbarPassiveColor();
    statusBar->panels[size_t(n)].text = text;
    statusBar->update();
}

// Starts the acquisition program with the present set-up, waits for its answer and then starts the
// timer. The wait handles events, and m_starting turns away a second start that arrives during it.
void AcquisitionWindow::startAcquisition()
{
    if (m_starting)
        return;
    // Panel and state change before the wait: a click on "Stop" flips the state from false to
    // true, which barStatusClick() takes as a stop, and that cancels the wait.
    setPanel(PanelSampling, true, QStringLiteral("Stop"));
    panelStates[PanelSampling] = false;
    m_client->adcType = m_doc.adcType;
    m_client->channelCount = m_channelCount;
    m_client->channelMap = m_channelMap;
    m_client->sampleFrequency = m_doc.sampleFrequency;
    m_client->fileSwitchSize = m_fileSwitchSize;
    addMarkerLine(QStringLiteral("==== START ADC ===="));
    addMarkerLine(QString::fromLocal8Bit(m_client->startLine()));

    m_starting = true;
    // If the window was deleted during the wait, no member may be touched any more, not even
    // m_starting.
    QPointer<AcquisitionWindow> alive(this);
    const AcquisitionClient::StartResult result = m_client->start();
    if (!alive)
        return;
    m_starting = false;
    // Without an answer the panel goes back to stopped. A cancelled wait is logged but opens no
    // message box.
    if (result != AcquisitionClient::StartResult::Answered) {
        setPanel(PanelSampling, false, QStringLiteral("Start"));
        panelStates[PanelSampling] = true;
        addMarkerLine(m_client->errorString());
        if (m_closeAfterWait) {
            m_closeAfterWait = false;
            // Posted, not called directly, so that callers still at work, such as scriptUpdate()
            // or barStatusClick(), can return before the window closes.
            QTimer::singleShot(0, this, &QWidget::close);
        } else if (result != AcquisitionClient::StartResult::Cancelled) {
            DialogService::showMessage(m_client->errorString(), this);
        }
        return;
    }
    const AcquisitionAnswer &a = m_client->answer();
    m_channelsInFile = a.channelsInFile();
    // The program's frequency wins over the document's: if 500 was asked for and 250 is answered,
    // m_doc keeps 250 and the time scale follows.
    if (m_doc.sampleFrequency != a.sampleFrequency) {
        m_doc.sampleFrequency = a.sampleFrequency;
        m_display.updateTimeScale();
    }
    // The debug source names its own signals, from 1 on. They replace the present names, and the
    // sample table is laid out anew from them.
    if (m_doc.adcType == AdcDebug) {
        applySignalNames(a.names, 1);
        updateSignalLabels();
        drawSignalNames();
        loadSampleTableSettings();
    }
    m_loop->closeFiles();
    samplingTimer->start();
    if (m_closeAfterWait) {
        m_closeAfterWait = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// Stops the timer and the program, also when nothing runs. While start() is still waiting only the
// wait is cancelled; startAcquisition() then does the rest when it sees the result.
void AcquisitionWindow::stopAcquisition()
{
    setPanel(PanelSampling, false, QStringLiteral("Start"));
    panelStates[PanelSampling] = true;
    samplingTimer->stop();
    if (m_starting) {
        m_client->cancelWait();
        return;
    }
    m_client->stop(3000);
}

// Copies the settings into the loop before every tick, so a change made in the window takes effect
// at the next one. channelsInFile describes the file and channelCount the channels in use, which
// can be fewer.
void AcquisitionWindow::syncLoop()
{
    SamplingLoop &l = *m_loop;
    l.adcType = m_doc.adcType;
    l.channelsInFile = m_channelsInFile;
    l.channelCount = m_channelCount;
    l.channelMap = m_channelMap;
    l.inputMap = m_inputMap;
    l.sampleFrequency = m_doc.sampleFrequency;
    l.fileSwitchSize = m_fileSwitchSize;
    l.averagingFactor = m_display.timeScale().averagingFactor;
    l.readoutPeriod = m_display.timeScale().readoutPeriod;
    for (int n = 1; n <= AcquisitionDocument::MaxSignals; ++n) {
        l.acMode[size_t(n)] = m_doc.signal[size_t(n)].acMode;
        l.calGain[size_t(n)] = m_display.scale(n).calGain;
        l.calOffset[size_t(n)] = m_display.scale(n).calOffset;
    }
}

// One step of the acquisition. During tick() the loop calls this window's display methods, which
// draw into images; the widgets are repainted once afterwards, and only if frames came.
void AcquisitionWindow::samplingTick()
{
    syncLoop();
    const SamplingLoop::TickResult r = m_loop->tick();
    const QString report = m_loop->takeReport();
    if (!report.isEmpty())
        addMarkerLine(report);
    if (r == SamplingLoop::TickResult::Stopped) {
        const QString why = m_loop->errorString();
        // Stopped before a message box opens: the box runs its own event loop, in which the timer
        // would otherwise tick on. The reason is fetched before that.
        stopAcquisition();
        if (m_loop->recordingFailed())
            tellRecordingFailure();
        else {
            addMarkerLine(why);
            DialogService::showMessage(why, this);
        }
        return;
    }
    if (r == SamplingLoop::TickResult::Frames) {
        scriptTimeLabel->setText(QString::number(m_loop->lastBlockMs()));
        scriptTimeLabel->adjustSize();
        refreshImages();
    }
}

void AcquisitionWindow::tellRecordingFailure()
{
    // In the marker log each time; in a message once, until a write succeeds.
    addMarkerLine(m_recorder->errorString());
    if (const QString why = m_recorder->failureToTell(); !why.isEmpty())
        DialogService::showMessage(why, this);
}

// AcquisitionDisplay: the loop's frames to the display.
void AcquisitionWindow::addFrame(int count, const qint32 *values)
{
    m_display.addFrame(count, values);
    if (m_doc.adcType == AdcDebug)
        addSampleTableRow(count, values);
}

void AcquisitionWindow::updateTimebase(qint32 value, int colorSignal)
{
    m_display.updateTimebase(value, colorSignal, recording());
}

void AcquisitionWindow::drawReadouts(const double *sums, int count)
{
    m_display.drawValueReadouts(sums, count, m_loop->elapsedSeconds());
}

// Treats names that arrive during sampling like those in the answer to the start.
void AcquisitionWindow::signalNamesAnswered(const QStringList &names)
{
    applySignalNames(names, 1);
    updateSignalLabels();
    drawSignalNames();
    loadSampleTableSettings();
}

// ---------------------------------------------------------------------------
// Status bar

bool AcquisitionWindow::treeVisible() const
{
    // isVisible() would be false for the panel until the window is first shown, and the
    // constructor's simulated click would then show the tree instead of hiding it.
    return !treePanel->isHidden();
}

void AcquisitionWindow::clickPanel(int panel)
{
    activePanel = panel;
    barStatusClick();
}

// Carries out a click on the panel in activePanel. The state flips first, and for sampling and
// recording true means stopped, so a new value of false starts and true stops. The tree goes by
// what is really shown, not by its state. The cases leave by break because the override cursor has
// to be restored.
void AcquisitionWindow::barStatusClick()
{
    const int n = activePanel;
    if (n < 0 || n >= int(statusBar->panels.size()))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    panelStates[size_t(n)] = !panelStates[size_t(n)];
    const bool state = panelStates[size_t(n)];
    switch (n) {
    case PanelTree:
        if (treeVisible()) {
            setPanel(n, false, QStringLiteral("Show Tree"));
            treePanel->hide();
        } else {
            setPanel(n, true, QStringLiteral("Hide Tree"));
            treePanel->show();
        }
        break;
    case PanelSampling:
        // The window can be deleted during the wait in startAcquisition(). What follows is the
        // static restoreOverrideCursor(), so no member is touched after it.
        if (state)
            stopAcquisition();
        else
            startAcquisition();
        break;
    case PanelRecording: {
        // The place of the marker counted in samples: 500 Hz and 12.3 elapsed seconds give 6150.
        const qint64 sample = delphi::Round(m_doc.sampleFrequency * m_loop->elapsedSeconds());
        if (state) {
            setPanel(n, false, QStringLiteral("Start Recording"));
            // The first marker of the window stands for its creation.
            if (!m_creating && !m_recorder->setRecording(false, sample, m_channelCount, m_doc.sampleFrequency))
                tellRecordingFailure();
        } else {
            if (m_recorder->setRecording(true, sample, m_channelCount, m_doc.sampleFrequency)) {
                setPanel(n, true, QStringLiteral("Stop Recording"));
            } else {
                // Takes back the flip made at the top, so the next click tries to start again.
                panelStates[size_t(n)] = true;
                setPanel(n, false, QStringLiteral("Start Recording"));
                if (!m_recorder->errorString().isEmpty()) {
                    addMarkerLine(m_recorder->errorString());
                    DialogService::showMessage(m_recorder->errorString(), this);
                }
            }
        }
        break;
    }
    default:
        panelColors[size_t(n)] = clBtnFace;
        statusBar->update();
        break;
    }
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------
// Display

void AcquisitionWindow::refreshImages()
{
    // update() only asks for a repaint, so several calls in a row end in one paint.
    signalImage->update();
    namesImage->update();
    timebaseImage->update();
}

// The display gets all three sizes before anything is drawn, since the drawings and label widths
// depend on them.
void AcquisitionWindow::graphsResized()
{
    m_display.setSignalImageSize(signalImage->size());
    m_display.setNamesImageSize(namesImage->size());
    m_display.setTimebaseImageSize(timebaseImage->size());
    redrawSignalImage();
    m_display.drawTimebase();
    drawSignalNames();
    updateSignalLabels();
    refreshImages();
}

void AcquisitionWindow::redrawSignalImage()
{
    m_display.redrawSignalImage();
    const TimeScale &t = m_display.timeScale();
    Q_UNUSED(t);
    // Fifteen significant digits show 0.025 as 0.025 and 1 without decimals. Text, size and
    // position go in this order because the position uses the new width.
    timeDivisionLabel->setText(QString::number(m_doc.display.secondsPerDivision, 'g', 15) + QStringLiteral(" sec/div"));
    timeDivisionLabel->adjustSize();
    timeDivisionLabel->move(signalImage->width() - timeDivisionLabel->width() - 2,
                            signalImage->height() - timeDivisionLabel->height() - 1);
    cursorTimeLabel->hide();
    signalImage->update();
}

void AcquisitionWindow::drawSignalNames()
{
    m_display.drawSignalNames();
    timebaseLabel->setText(m_doc.signal[1].name);
    timebaseLabel->setStyleSheet(QStringLiteral("color: %1").arg(m_display.signalColor(1).name()));
    timebaseLabel->adjustSize();
    timebaseLabel->move(timebaseImage->width() - timebaseLabel->width() - 2, 0);
    namesImage->update();
}

// Finds a limit label by its object name, or returns null when it has not been made yet.
// layoutSignalLabels() gives the names and eventFilter() takes them apart, so the three have to
// agree.
QLabel *AcquisitionWindow::limitLabel(int signal, bool upper) const
{
    return (upper ? panelTop : panelBottom)
        ->findChild<QLabel *>((upper ? QStringLiteral("Label_Top_") : QStringLiteral("Label_Bottom_"))
                                  + QString::number(signal),
                              Qt::FindDirectChildrenOnly);
}

// Removes the labels of signals that no longer exist; deleting a null from limitLabel() does
// nothing. The rest are laid out together because the number of traces sets the width of them all.
void AcquisitionWindow::updateSignalLabels()
{
    for (int n = totalSignals() + 1; n <= AcquisitionDocument::MaxSignals; ++n)
        for (bool upper : {true, false})
            delete limitLabel(n, upper);
    for (int n = 1; n <= totalSignals(); ++n)
        layoutSignalLabels(n);
}

// Places the upper and lower limit labels of one signal, and makes them when they are missing. The
// bars are shared among the signals with a trace, in signal order. When a trace comes or goes the
// other labels move too, which takes updateSignalLabels().
void AcquisitionWindow::layoutSignalLabels(int n)
{
    if (n < 1 || n > AcquisitionDocument::MaxSignals)
        return;
    const QColor grid = m_display.color(m_doc.display.gridColor);
    for (QWidget *panel : {panelTop, panelBottom}) {
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, grid);
        panel->setPalette(pal);
    }
    // If signals 1, 3 and 4 have traces, signal 3 gets place 2 of 3. A signal without a trace
    // takes the place of the one before it, which does not matter because its label is hidden.
    int shown = 0, place = 0;
    for (int i = 1; i <= totalSignals(); ++i) {
        if (m_doc.signal[size_t(i)].hasTrace()) {
            ++shown;
            if (i <= n)
                place = shown;
        }
    }
    // Also keeps the width below from being divided by zero.
    if (shown == 0)
        return;
    const SignalSettings &s = m_doc.signal[size_t(n)];
    const int width = panelTop->width() / shown - 1;
    for (bool upper : {true, false}) {
        QWidget *panel = upper ? panelTop : panelBottom;
        QLabel *label = limitLabel(n, upper);
        if (!label) {
            label = new QLabel(panel);
            label->setObjectName((upper ? QStringLiteral("Label_Top_") : QStringLiteral("Label_Bottom_"))
                                 + QString::number(n));
            label->setToolTip(upper ? QStringLiteral("Click to change the upper limit")
                                    : QStringLiteral("Click to change the lower limit"));
            label->setAutoFillBackground(true);
            label->setCursor(Qt::PointingHandCursor);
            label->installEventFilter(this);
        }
        // On a bar 500 wide with 3 traces, width is 500 / 3 - 1 = 165 and the labels begin at 0,
        // 166 and 332. The pixel between them shows the grid colour, and the last label takes the
        // remaining 168, so rounding leaves no gap.
        const int left = (place - 1) * (width + 1);
        const int w = place == shown ? panel->width() - left : width;
        label->setGeometry(left, 0, qMax(1, w), panel->height());
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, m_display.color(m_doc.display.background));
        pal.setColor(QPalette::WindowText, m_display.color(s.color));
        label->setPalette(pal);
        const QFontMetrics fm(label->font());
        const int room = qMax(1, w);
        // The function passed in tells whether a text fits into the label's width.
        label->setText(limitLabelText(s, upper, [&](const QString &t) { return fm.horizontalAdvance(t) < room; }));
        label->setVisible(s.hasTrace());
    }
}

// Turns presses on the labels into actions and passes other events on. What opens a dialog is
// posted: the dialog's event loop would otherwise run while the label is still handling its press,
// and updateSignalLabels() can delete a label.
bool AcquisitionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const QString name = watched->objectName();
        if (name.startsWith(QLatin1String("Label_Top_")) || name.startsWith(QLatin1String("Label_Bottom_"))) {
            const bool upper = name.startsWith(QLatin1String("Label_Top_"));
            // "Label_Top_" has 10 characters and "Label_Bottom_" has 13, so "Label_Bottom_7" gives
            // 7. Anything that is not a number gives 0, which limitLabelClicked() turns away.
            const int n = name.mid(upper ? 10 : 13).toInt();
            QTimer::singleShot(0, this, [this, n, upper] { limitLabelClicked(n, upper); });
            return true;
        }
        if (watched == timeDivisionLabel || watched == cursorTimeLabel) {
            QTimer::singleShot(0, this, [this] { timeDivisionClicked(); });
            return true;
        }
        if (watched == timebaseLabel) {
            m_display.setScaleMinMax(!m_display.scaleMinMax());
            timebaseLabel->setToolTip(m_display.scaleMinMax() ? QStringLiteral("Click = rescale on SD")
                                                              : QStringLiteral("Click = rescale on Min-Max"));
            m_display.drawTimebase();
            timebaseImage->update();
            return true;
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

void AcquisitionWindow::limitLabelClicked(int signal, bool upper)
{
    if (signal < 1 || signal > AcquisitionDocument::MaxSignals)
        return;
    SignalSettings &s = m_doc.signal[size_t(signal)];
    // Refers to the chosen limit inside the document. Input that is not a finite number leaves it
    // as it was.
    double &limit = upper ? s.maxDisplay : s.minDisplay;
    QString value = QString::number(limit, 'g', 15);
    if (DialogService::inputQuery(upper ? QStringLiteral("Display Upper Limit") : QStringLiteral("Display Lower Limit"),
                                  (upper ? QStringLiteral("Upper Limit ") : QStringLiteral("Lower Limit ")) + s.name,
                                  value, false, this)) {
        double v = 0;
        if (IniFile::parseFloat(value.trimmed(), v) && std::isfinite(v))
            limit = v;
    }
    s.autoScale = false;
    m_display.computeSignalScale(signal);
    layoutSignalLabels(signal);
}

void AcquisitionWindow::timeDivisionClicked()
{
    QString value = QString::number(m_doc.display.secondsPerDivision, 'g', 15);
    if (DialogService::inputQuery(QStringLiteral("Signal Timebase"), QStringLiteral("Seconds / Division"), value,
                                  false, this)) {
        double v = 0;
        // A time that would divide by zero is refused.
        if (IniFile::parseFloat(value.trimmed(), v) && std::isfinite(v) && v > 0)
            m_doc.display.secondsPerDivision = v;
    }
    m_display.updateTimeScale();
    redrawSignalImage();
}

// Sets one of the two measuring cursors and shows its reading at the upper right. The image takes
// the focus so that keys can then move the cursor.
void AcquisitionWindow::signalImagePressed(int x, bool right)
{
    m_display.drawMeasureCursor(right, x, m_loop->elapsedSeconds());
    cursorTimeLabel->setText(m_display.cursorText());
    cursorTimeLabel->adjustSize();
    cursorTimeLabel->move(signalImage->width() - cursorTimeLabel->width() - 2, 1);
    cursorTimeLabel->show();
    signalImage->setFocus(Qt::MouseFocusReason);
    refreshImages();
}

// A left press freezes the display and shows the recording at that place; the right button ends
// the freeze. Freezing needs a recording file and a place before the end of the overview. With 100
// samples per pixel, x = 30 asks for sample 3000.
void AcquisitionWindow::overviewPressed(int x, bool left)
{
    if (left)
        m_display.frozen = m_recorder->fileCreated() && x < m_display.overviewCount();
    else
        m_display.frozen = false;
    if (m_display.frozen) {
        m_display.setOverviewCursor(x);
        showRecordedPosition(qint64(x) * m_display.samplesPerOverviewPixel());
        timebaseImage->setFocus(Qt::MouseFocusReason);
    } else {
        m_display.setOverviewCursor(-1);
    }
    refreshImages();
}

// Uses the recorder's markers to turn a sample number into a place in the recording file, then
// shows the stretch found there. A negative offset leaves the display as it is.
void AcquisitionWindow::showRecordedPosition(qint64 sampleNumber)
{
    const qint64 current = qint64(m_display.overviewCount()) * m_display.samplesPerOverviewPixel();
    const qint64 offset = SignalRecorder::recordedOffset(m_recorder->markers(), current, sampleNumber);
    if (offset < 0)
        return;
    // The timer runs on afterwards only if it ran before, so looking back at a stopped acquisition
    // does not start it.
    const bool wasSampling = samplingTimer->isActive();
    samplingTimer->stop();
    m_display.updateTimeScale();
    const TimeScale &t = m_display.timeScale();
    // How much to read to fill the image beside the grid column. Averaging 2, 5 channels, 600
    // usable pixels and 1 pixel per frame give 2 * 5 * 4 * 600 = 24000. Averaging 8 would give
    // 96000, and the request is then held at 50000. The cast comes first so that the product is
    // formed in 64 bits.
    const qint64 wanted = qint64(t.averagingFactor) * m_channelCount * 4
                          * qMax(0, m_display.signalImage().width() - t.gridColumnWidth) / t.pixelsPerFrame;
    const auto rows = m_recorder->readBack(offset, m_channelCount, qMin<qint64>(50000, wanted), t.averagingFactor);
    if (!rows.isEmpty())
        m_display.showRecorded(rows, m_channelCount);
    if (wasSampling)
        samplingTimer->start();
}

// ---------------------------------------------------------------------------
// The sample table of the debug source

void AcquisitionWindow::loadSampleTableSettings()
{
    // Item 0 of the list stands for signal 1, whose key is "enable_1". Signals without a key are
    // checked, and so are all of them when there is no settings file.
    IniFile ini(settingsPath);
    sampleSignals->clear();
    for (int n = 1; n <= totalSignals(); ++n) {
        auto *item = new QListWidgetItem(m_doc.signal[size_t(n)].name, sampleSignals);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool on = settingsPath.isEmpty()
                            ? true
                            : ini.readBool(QStringLiteral("sample table"), QStringLiteral("enable_%1").arg(n), true);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    setupSampleTableColumns();
}

// Makes one column for each checked signal, in signal order. m_sampleColumns is set even when
// nothing is checked, because 0 is what makes addSampleTableRow() do nothing.
void AcquisitionWindow::setupSampleTableColumns()
{
    QStringList headers;
    for (int i = 0; i < sampleSignals->count(); ++i)
        if (sampleSignals->item(i)->checkState() == Qt::Checked)
            headers << sampleSignals->item(i)->text();
    m_sampleColumns = int(headers.size());
    if (headers.isEmpty())
        return;
    sampleGrid->clear();
    sampleGrid->setColumnCount(int(headers.size()));
    sampleGrid->setHorizontalHeaderLabels(headers);
    // 600 pixels and 4 columns give 148 each, never less than 10; the last column stretches over
    // what is left.
    const int width = qMax(10, sampleGrid->viewport()->width() / int(headers.size()) - 2);
    for (int c = 0; c + 1 < headers.size(); ++c)
        sampleGrid->setColumnWidth(c, width);
    sampleGrid->horizontalHeader()->setStretchLastSection(true);
    // addSampleTableRow() writes into the last row, so the table may not start without rows.
    sampleGrid->setRowCount(2);
}

// Writes a frame into the last row and adds an empty one for the next. values[i] belongs to signal
// i + 1, as the list items do; an unchecked signal is passed over without using up a column.
void AcquisitionWindow::addSampleTableRow(int count, const qint32 *values)
{
    if (m_sampleColumns == 0)
        return;
    // A long acquisition keeps the newest rows only.
    constexpr int MaxRows = 10000;
    // At 10001 rows the oldest goes, the values are written to row 9999 and the new empty row
    // makes it 10001 again.
    if (sampleGrid->rowCount() > MaxRows)
        sampleGrid->removeRow(0);
    const int row = sampleGrid->rowCount() - 1;
    int column = 0;
    for (int i = 0; i < sampleSignals->count() && i < count; ++i) {
        if (sampleSignals->item(i)->checkState() != Qt::Checked)
            continue;
        sampleGrid->setItem(row, column++, new QTableWidgetItem(QString::number(values[i])));
    }
    sampleGrid->selectRow(row);
    sampleGrid->insertRow(row + 1);
}

// ---------------------------------------------------------------------------
// The settings tree

void AcquisitionWindow::buildDefaultTree(NodeTreeModel &model)
{
    // This caption serves as the script's file name: openScript() puts it after the document's
    // folder.
    const QString rootCaption = replaceSuffix(QFileInfo(fileName).fileName(), QStringLiteral(".m"));
    TreeNode *root = model.addNode(nullptr, rootCaption, 0xFF00FF, 210);
    const QStringList signalCommands{QStringLiteral("Range = 0 .. 40000"), QStringLiteral("Range = 80 .. 12000"),
                                     QStringLiteral("DC = 8000 .. 12000"), QStringLiteral("AC = -2000 .. 2000"),
                                     QStringLiteral("AC 5 sec"),           QStringLiteral("Upper = 50000"),
                                     QStringLiteral("Upper = 20000"),      QStringLiteral("Upper +1000"),
                                     QStringLiteral("Upper -1000"),        QStringLiteral("Upper *2"),
                                     QStringLiteral("Upper /2")};
    // Adds the same commands under each signal; full adds the calibration entry and the hidden
    // group, which signal 0 does without.
    auto addSignalCommands = [&](TreeNode *parent, int signal, bool full) {
        model.addNode(parent, QStringLiteral("Color"), m_doc.signal[size_t(signal)].color, 45);
        if (full)
            model.addNode(parent, QStringLiteral("Calibration"), clNone, 44);
        for (const QString &c : signalCommands)
            model.addNode(parent, c, clNone, 44);
        model.addNode(parent, QStringLiteral("AutoScale_On"), clNone, 43);
        model.addNode(parent, QStringLiteral("AutoScale_Off"), clNone, 43);
        if (full) {
            TreeNode *hidden = model.addNode(parent, QStringLiteral("hidden"), clNone, 44);
            model.addNode(hidden, QStringLiteral("Lower = 5000"), clNone, 44);
            model.addNode(hidden, QStringLiteral("Lower = 1000"), clNone, 44);
        }
    };
    for (int n = 1; n <= 5; ++n)
        addSignalCommands(model.addNode(root, m_doc.signal[size_t(n)].name, 0xFF0000, 210 + n), n, true);

    TreeNode *display = model.addNode(root, QStringLiteral("Display"), 0xF0CAA6, 23);
    model.addNode(display, QStringLiteral("BackGround_Color"), 0, 24);
    model.addNode(display, QStringLiteral("Grid_Color"), 0xF0CAA6, 24);
    model.addNode(display, QStringLiteral("Grid_Hide"), clNone, 28);
    model.addNode(display, QStringLiteral("Grid_Style_Solid"), clNone, 28);
    for (const char *c : {"Y_NDiv = 5", "Y_NDiv = 10"})
        model.addNode(display, QString::fromLatin1(c), clNone, 24);
    for (const char *c : {"X_Sec_Div = 1 sec", "X_Sec_Div = 0.1 sec", "X_Sec_Div = 0.025 sec", "X_NDiv = 10",
                          "X_NDiv = 5", "X_NDiv = 20"})
        model.addNode(display, QString::fromLatin1(c), clNone, 25);

    addSignalCommands(model.addNode(root, m_doc.signal[0].name, 0xFFFF00, 97), 0, false);

    TreeNode *system = model.addNode(root, QStringLiteral("System"), 0xC0C0C0, 17);
    for (const char *c : {"ADC = File", "ADC = Debug", "Samp_Freq = 100 Hz", "Samp_Freq = 200 Hz",
                          "Samp_Freq = 500 Hz", "Samp_Freq = 1000 Hz", "Start_Recording", "Stop_Recording",
                          "Start_Sampling", "Stop_Sampling", "Freeze", "Script_Debug"})
        model.addNode(system, QString::fromLatin1(c), clNone, 25);
    root->expanded = true;
}

// Colours the nodes under the root by what they name: a group, an acquired signal, a calculated
// one or nothing known. It goes by the signal names and m_channelCount, so scriptUpdate() calls it
// when both are final. Units and case do not count: "flow [l/s]" matches a signal called "Flow".
void AcquisitionWindow::markSignalNodes()
{
    if (m_tree->rowCount() == 0)
        return;
    TreeNode *root = m_tree->tree().topLevel(0);
    for (int i = 0; i < root->childCount(); ++i) {
        TreeNode *node = root->child(i);
        NodeData &d = m_tree->ensureNodeData(node);
        const QString name = nameWithoutUnits(node->caption);
        if (groupNames().contains(name, Qt::CaseInsensitive)) {
            d.fontColor = 0xC0DCC0;
            continue;
        }
        // 0 stands for no match, as signals count from 1. Of two signals with the same name the
        // lower number wins.
        int signal = 0;
        for (int n = 1; n <= totalSignals() && !signal; ++n)
            if (QString::compare(name, nameWithoutUnits(m_doc.signal[size_t(n)].name), Qt::CaseInsensitive) == 0)
                signal = n;
        if (signal) {
            // Signals above the acquired channels are the calculated ones. The icon follows the
            // display mode, so mode 1 gives 212.
            d.fontColor = signal > m_channelCount ? 0x0000FF : 0xFF0000;
            node->imageIndex = node->selectedIndex = 211 + m_doc.signal[size_t(signal)].displayMode;
        } else {
            d.fontColor = 0x808080;
            node->imageIndex = node->selectedIndex = 214;
        }
    }
    // The nodes were changed directly, so the model is told once for all of them.
    m_tree->allChanged();
}

// ---------------------------------------------------------------------------

void installAcquisitionWindow()
{
    // The settings are read whenever a window is made, so a change in the settings file holds for
    // the next window and not for those already open.
    ChildFactoryRegistry::registerFactory(ItemKind::DataAcquisition, [](QWidget *parent) -> ChildWindow * {
        AcquisitionSettings settings = AcquisitionSettings::defaults();
        if (!settingsPath.isEmpty())
            settings = AcquisitionSettings::load(IniFile(settingsPath));
        return new AcquisitionWindow(settings, parent);
    });
}

} // namespace zorvo
