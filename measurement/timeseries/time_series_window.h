#pragma once
// The time-series viewer (item kind 50, a new window per document): a channel
// tree, the recording's summary ("Files"), its markers ("Markers") and on
// "Graphs" a window of samples of every channel above an overview of the
// whole recording on which the user picks the window's position. Each window
// owns its reader, so several windows each draw their own recording.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "measurement/timeseries/time_series_view.h"
#include "measurement/timeseries/recording_reader.h"
#include "shell/child/child_window.h"

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;

// A picture the window draws into, reporting the mouse and size changes.
namespace zorvo {

class RecordingImage : public QWidget
{
    Q_OBJECT
public:
    explicit RecordingImage(QWidget *parent = nullptr);
    QImage picture;
    std::function<void(QMouseEvent *)> pressed, moved, clicked;
    std::function<void()> resized;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
};

class TimeSeriesWindow : public ChildWindow
{
    Q_OBJECT
public:
    explicit TimeSeriesWindow(QWidget *parent = nullptr);

    void openFile(const QString &fileName) override;

    // Overview (read again only when its width changes the frames per
    // point), then the window, then both drawings.
    void reloadSamples();
    void readWindow();
    void drawSignals();
    void drawTimebase();
    void applyCompression();

    // What the user does, as the widgets report it.
    void increaseCompression();
    void decreaseCompression();
    void gainUp();
    void gainDown();
    void pressTimebase(int x);
    void clickTimebase();
    void pressSignal(int x);
    // Page Up/Down/Home (Ctrl halves the step): true when the key was used.
    bool navigationKey(int key, Qt::KeyboardModifiers modifiers);
    void setAllSignals(bool on);

    const RecordingReader *recording() const { return m_recording.get(); }
    RecordingReaderKind readerKind() const { return m_readerKind; }

    TimeSeriesView view;
    bool resizeArmed = false;

    QTreeWidget *tree = nullptr;
    QLabel *frequencyLabel = nullptr;
    QLabel *xLabel = nullptr;
    QTabWidget *pages = nullptr;
    RecordingImage *signalImage = nullptr;
    RecordingImage *timebaseImage = nullptr;
    QSplitter *graphSplitter = nullptr;
    QPlainTextEdit *markerMemo = nullptr;
    QPlainTextEdit *filesMemo = nullptr;
    QLineEdit *compressionEdit = nullptr;
    QToolButton *increaseCompressionButton = nullptr;
    QToolButton *decreaseCompressionButton = nullptr;
    QToolButton *gainUpButton = nullptr;
    QToolButton *gainDownButton = nullptr;
    QFrame *progressPanel = nullptr;
    QLabel *progressAction = nullptr;
    QLabel *progressPhase = nullptr;
    QTimer *resizeTimer = nullptr;
    QMenu *timebaseMenu = nullptr;   // channel radio items, separator, "Mean", "Min", "Max"
    QMenu *signalsMenu = nullptr;    // "All On", "All Off", channel items
    QActionGroup *timebaseChannels = nullptr;
    QAction *meanAction = nullptr;
    QAction *minAction = nullptr;
    QAction *maxAction = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void graphsResized();
    void resizeTick();
    int shownChannels() const;
    void buildTree(const QString &fileName);
    bool dataOpen() const;

    std::unique_ptr<RecordingReader> m_recording;
    RecordingReaderKind m_readerKind = RecordingReaderKind::Voqel;
};

// Registers the viewer for item kind 50.
void installTimeSeriesViewer();

} // namespace zorvo
