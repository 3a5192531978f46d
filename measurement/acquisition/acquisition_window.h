#pragma once
// The data-acquisition window (item kind 57): drives the acquisition program
// through its handshake files, samples its data files every 50 ms, runs the
// acquisition script once per block, shows the signals on a sweeping image
// with an overview strip and readouts, records the acquired channels, and
// keeps its settings in the ".adc" document and in the settings tree beside
// it.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "measurement/acquisition/acquisition_client.h"
#include "measurement/acquisition/acquisition_document.h"
#include "measurement/acquisition/sampling_loop.h"
#include "measurement/acquisition/signal_display.h"
#include "measurement/acquisition/tree_command.h"
#include "shell/child/child_window.h"
#include "shell/child/ini_document_file.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTimer;
class QMenu;
class QAction;

namespace zorvo {

class NodeTreeModel;
class PythonBlockScript;
class OctaveSession;
class OctaveBlockScript;
class SettingsTreeView;
class SignalRecorder;
class StatusPanelBar;
class TreeNode;
class TrialWindow;

// A widget that shows an image owned elsewhere and reports the mouse, keys
// and its size.
class AcquisitionImage : public QWidget
{
    Q_OBJECT
public:
    explicit AcquisitionImage(std::function<const QImage &()> source, QWidget *parent = nullptr);
    std::function<void(QMouseEvent *)> pressed, moved;
    std::function<bool(QKeyEvent *)> keyPressed;
    std::function<void()> resized;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    std::function<const QImage &()> m_source;
};

class AcquisitionWindow : public ChildWindow, private AcquisitionDisplay
{
    Q_OBJECT
public:
    // The settings say where the acquisition program and its files are.
    explicit AcquisitionWindow(const AcquisitionSettings &settings, QWidget *parent = nullptr);
    ~AcquisitionWindow() override;

    void openFile(const QString &fileName) override;
    // Writes the document when its content changed; a failure is told with
    // the file and the reason.
    void saveFile(const QString &fileName) override;
    void saveOnTimer() override;
    DocumentFile *documentFile() override { return &m_file; }
    void writeWindowState(IniFile &ini, const QString &section, int index) override;
    void childCommand(const ChildMessage &message) override;
    bool closeQuery() override;

    // ---- acquisition
    void startAcquisition();
    void stopAcquisition();
    bool sampling() const;
    // One tick of the sampling timer (the timer calls it every 50 ms).
    void samplingTick();
    // A new script: stop, translate, start, labels (code 303).
    void scriptUpdate(const QString &scriptFile);

    // ---- status bar: the click on panel activePanel
    void barStatusClick();
    void clickPanel(int panel);

    // ---- display
    void updateSignalLabels();
    void layoutSignalLabels(int n);
    void redrawSignalImage();
    void drawSignalNames();
    void loadSampleTableSettings();
    void setupSampleTableColumns();
    void addSampleTableRow(int count, const qint32 *values);
    void showRecordedPosition(qint64 sampleNumber);
    void markSignalNodes();
    void overviewPressed(int x, bool left);
    void signalImagePressed(int x, bool right);
    void limitLabelClicked(int signal, bool upper);
    void timeDivisionClicked();
    // The settings-tree root names the script: asks the main window to open it.
    void openScript();

    // ---- the settings tree
    // What executing `node` would do; `signal` receives the signal it acts
    // on (0: every acquired channel). A signal node whose caption carries
    // other units renames the signal.
    TreeCommand resolveCommandNode(TreeNode *node, int &signal);
    // Executes `node`; false when it was unknown or unusable (it is then
    // drawn struck out).
    bool executeTreeCommand(TreeNode *node);
    int signalIndexOfNode(TreeNode *node) const;
    void insertTreeNode(const QString &caption, bool colorNode);
    void deleteTreeNode(TreeNode *node);
    void copyTreeNode(bool cut);
    void pasteTreeNode();
    void changePythonMatLab();
    void treeNodeEdited(TreeNode *node, const QString &caption);
    // Writes "<script>_debug.py" (or ".m") and asks the main window to open it.
    bool writeScriptDebug();
    // The colour dialog; tests replace it.
    std::function<bool(BgrColor &color, BgrColor autoColor, const QString &autoCaption)> chooseColor;
    // The calibration dialog; tests replace it.
    std::function<bool(int signal)> calibrate;

    // ---- the "Script Bugs" page: what the scripts print and why they fail,
    // a line at a time; beyond MaxScriptLines lines the oldest go.
    static constexpr int MaxScriptLines = 5000;
    void appendScriptOutput(const QString &text);

    // ---- state
    AcquisitionDocument &document() { return m_doc; }
    SignalDisplay &display() { return m_display; }
    SamplingLoop &loop() { return *m_loop; }
    AcquisitionClient &client() { return *m_client; }
    SignalRecorder &recorder() { return *m_recorder; }
    PythonBlockScript *script() { return m_script.get(); }
    OctaveBlockScript *octaveScript() { return m_octaveScript.get(); }
    // The window of the interactive trial, while it exists.
    TrialWindow *trialWindow() const;
    bool usingMatLab() const { return m_usingMatLab; }
    NodeTreeModel &treeModel() { return *m_tree; }
    int channelCount() const { return m_channelCount; }
    int channelsInFile() const { return m_channelsInFile; }
    int totalSignals() const { return m_channelCount + AcquisitionDocument::CalcCount; }
    bool recording() const;
    QString scriptFile() const { return m_scriptFile; }
    bool treeVisible() const;
    QLabel *limitLabel(int signal, bool upper) const;
    bool saveTree();

    // Widgets (named as the settings and the tests know them).
    SettingsTreeView *treeView = nullptr;
    QMenu *treeMenu = nullptr;
    QAction *editAction = nullptr;
    QAction *changeLanguageAction = nullptr;
    QWidget *treePanel = nullptr;
    QSplitter *splitter = nullptr;
    QTabWidget *pages = nullptr;
    QWidget *panelTop = nullptr;
    QWidget *panelBottom = nullptr;
    AcquisitionImage *signalImage = nullptr;
    AcquisitionImage *namesImage = nullptr;
    AcquisitionImage *timebaseImage = nullptr;
    QLabel *timeDivisionLabel = nullptr;
    QLabel *cursorTimeLabel = nullptr;
    QLabel *timebaseLabel = nullptr;
    QLabel *scriptTimeLabel = nullptr;
    QPlainTextEdit *markerMemo = nullptr;
    QPlainTextEdit *scriptMemo = nullptr;
    QTableWidget *sampleGrid = nullptr;
    QListWidget *sampleSignals = nullptr;
    StatusPanelBar *statusBar = nullptr;
    QTimer *samplingTimer = nullptr;

protected:
    void formActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // AcquisitionDisplay
    void addFrame(int count, const qint32 *values) override;
    void updateTimebase(qint32 value, int colorSignal) override;
    void drawReadouts(const double *sums, int count) override;
    bool isFrozen() const override { return m_display.frozen; }
    void signalNamesAnswered(const QStringList &names) override;

    void buildWidgets();
    void formDeactivate();
    // Writes the document when that changes it, for the reason its caller
    // gives; false when it was not written (the owner told why, in a
    // sentence also put in the marker log, unless the user kept it from
    // being written over another program's change).
    bool saveDocument(const QString &fileName, DocumentFile::Occasion occasion);
    void saveFile(const QString &fileName, DocumentFile::Occasion occasion);
    // Reads the document again (another program changed it).
    void reloadDocument();
    void readDocument(const QString &fileName);
    bool documentModified() const;
    void syncLoop();
    void graphsResized();
    void refreshImages();
    void setPanel(int n, bool active, const QString &text);
    void startPythonEngine();
    void startOctave();
    void openTrialWindow();
    void addMarkerLine(const QString &line);
    // A write of the recording failed: the marker log says so, and the user
    // is told once.
    void tellRecordingFailure();
    void applySignalNames(const QStringList &names, int first);
    void buildDefaultTree(NodeTreeModel &model);
    void buildTreeMenu();
    void applyRange(int signal, const TreeCommand &c, const std::function<void(SignalSettings &)> &change);
    TreeNode *m_clipNode = nullptr;
    bool m_clipCopy = true;
    QString documentFolder() const;

    AcquisitionSettings m_settings;
    AcquisitionDocument m_doc;
    IniDocumentFile m_file{this};
    // The tree file beside the document: written at close only when its
    // bytes change, and not over another program's change without asking.
    DocumentFile m_treeFile{this};
    SignalDisplay m_display;
    std::unique_ptr<AcquisitionClient> m_client;
    std::unique_ptr<SamplingLoop> m_loop;
    std::unique_ptr<SignalRecorder> m_recorder;
    std::unique_ptr<PythonBlockScript> m_script;
    std::unique_ptr<OctaveSession> m_octave;
    std::unique_ptr<OctaveBlockScript> m_octaveScript;
    QPointer<TrialWindow> m_trialWindow;
    NodeTreeModel *m_tree = nullptr;

    int m_channelsInFile = 5;
    int m_channelCount = 2;
    std::array<int, 11> m_channelMap{0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    std::array<int, 11> m_inputMap{};
    int m_fileSwitchSize = 30000;
    QString m_scriptFile;
    QString m_initCode, m_mainCode, m_interProgram, m_interStrings;
    bool m_usingMatLab = false;
    bool m_starting = false;
    bool m_closeAfterWait = false;
    bool m_creating = true;
    bool m_killed = false;
    bool m_closing = false; // the close query runs: no save by itself comes over its questions
    int m_sampleColumns = 0;
};

// The document of the acquisition window opened last (the trial window keeps
// its project file beside it).
extern QString acquisitionDocumentPath;

// Registers the window for item kind 57.
void installAcquisitionWindow();

} // namespace zorvo
