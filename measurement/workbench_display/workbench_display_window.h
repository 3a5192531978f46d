#pragma once
// The stay-on-top tool window that plots one signal file of the signal
// workbench: an overview of one channel over the whole file at the bottom,
// the visible channels between the two overview cursors above it, two
// measuring cursors with their readouts, per-signal limits and colours. All
// display settings live in the information file beside the signal file.
#include "measurement/workbench_display/signal_display_settings.h"
#include "measurement/workbench_display/signal_plot_reader.h"
#include "platform/command_bus.h"

#include <QImage>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <array>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTimer;
class QPainter;

// A picture with up to two vertical cursor lines drawn over it in XOR, so
// they stay visible on any background. Reports the mouse.
namespace zorvo {

class SignalImage : public QWidget
{
    Q_OBJECT
public:
    explicit SignalImage(QWidget *parent = nullptr);
    QImage picture;
    std::array<int, 2> cursorLines{-1, -1}; // x or -1
    QColor xorColor;

signals:
    void pressed(Qt::MouseButton button, const QPoint &pos);
    void moved(Qt::MouseButtons buttons, const QPoint &pos);
    void released(Qt::MouseButton button, const QPoint &pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class WorkbenchDisplayWindow : public QWidget, public ChildCommandReceiver
{
    Q_OBJECT
public:
    explicit WorkbenchDisplayWindow(QWidget *parent = nullptr);
    ~WorkbenchDisplayWindow() override;

    // Shows the window and (re)loads the file. The first load takes every
    // setting of the information file; later loads keep what is in memory
    // and re-read names, calibrations, the overview channel and selections.
    void loadSettings(const QString &dataFile, const QString &infoFile);

    // Who hears of the closing (ccChildClosing); null: nobody.
    void setOwner(QObject *owner) { m_owner = owner; }
    QObject *owner() const { return m_owner; }

    void childCommand(const ChildMessage &message) override;

    // Redraws from the file.
    void drawSignals();
    void drawOverview();

    // The measuring and overview cursors as a user places them (plot and
    // overview coordinates).
    void plotMousePress(Qt::MouseButton button, const QPoint &pos);
    void overviewMousePress(Qt::MouseButton button, const QPoint &pos);
    void overviewMouseRelease(Qt::MouseButton button);
    // A click on a limit label of `slot` (top: the upper limit).
    void editLimits(int slot, bool top);
    // Opens the popup as from the plot (true) or the overview at `pos`;
    // returns without showing it (for the popup items' state), or shows it.
    void preparePopup(bool fromPlot, const QPoint &globalPos);
    void showPopup(bool fromPlot, const QPoint &globalPos);

    // Writes the information file (what closing does).
    bool writeInfoFile();

    // ---- state for tests ----
    const SignalDisplaySettings &settings() const { return m_settings; }
    SignalDisplaySettings &settings() { return m_settings; }
    const SignalPlotReader &reader() const { return m_reader; }
    SignalImage *plot() const { return m_plot; }
    SignalImage *overview() const { return m_overview; }
    QMenu *popup() const { return m_popup; }
    QLabel *overviewLabel() const { return m_totalLabel; }
    QLabel *topLabel(int slot) const;
    QLabel *bottomLabel(int slot) const;
    QLabel *readoutBox(int cursor) const { return cursor == 0 ? m_leftBox : m_rightBox; }
    QStringList readoutLines(int cursor) const { return m_readoutLines[size_t(cursor)]; }
    QPlainTextEdit *memo() const { return m_memo; }
    const PlotRange &plotRange() const { return m_range; }
    const OverviewStep &overviewStep() const { return m_step; }
    const QVector<double> &plottedValues() const { return m_points; }
    const QVector<double> &overviewValues() const { return m_overviewValues; }
    int cursorX(int cursor) const { return m_cursorX[size_t(cursor)]; }
    int overviewCursor(int cursor) const { return m_totalCursor[size_t(cursor)]; }
    // The popup's fixed items by their place (0..12) and the channel items.
    QAction *popupItem(int index) const;
    // The colour the cursor lines are drawn with.
    QColor xorColor() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    void buildPopup();
    void rebuildChannelItems();
    void layoutSignalLabels(int slot);
    void layoutAllLabels();
    void drawCursorValues(int cursor, int x, int y);
    void drawTimeSelections();
    void renderReadout(int cursor);
    void redrawAfterResize();
    void plotLeftClick(const QPoint &pos);
    void overviewCursorMoved(int cursor, int x);
    void closing();
    void applyAlpha();
    int slotCount() const;
    QString signalName(int slot) const;
    void popupAction(int index);
    void channelItemTriggered(int channel);

    SignalDisplaySettings m_settings;
    SignalPlotReader m_reader;
    QString m_dataFile;
    QString m_infoFile;
    QPointer<QObject> m_owner;
    bool m_firstLoad = true;
    bool m_loading = false;
    bool m_drawingSignals = false;
    bool m_drawingOverview = false;
    bool m_closedOnce = false;

    OverviewStep m_step;
    PlotRange m_range;
    QVector<double> m_points;
    QVector<double> m_overviewValues;
    std::array<int, 2> m_cursorX{-1, -1};
    std::array<int, 2> m_cursorY{-1, -1};
    int m_activeCursor = 0;
    std::array<int, 2> m_totalCursor{-1, -1};
    int m_activeTotalCursor = 0;
    std::array<QStringList, 2> m_readoutLines;
    QPoint m_lastClick;       // in the clicked image
    QPoint m_lastClickGlobal; // on the screen
    bool m_clickOnPlot = false;
    bool m_popupFromPlot = false;

    QWidget *m_topPanel = nullptr;
    QWidget *m_bottomPanel = nullptr;
    SignalImage *m_plot = nullptr;
    QLabel *m_leftBox = nullptr;
    QLabel *m_rightBox = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_overviewPanel = nullptr;
    SignalImage *m_overview = nullptr;
    QLabel *m_totalLabel = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QMenu *m_popup = nullptr;
    QTimer *m_redrawTimer = nullptr;
    QVector<QAction *> m_fixedItems;
    QVector<QAction *> m_channelItems;
    std::array<QLabel *, SignalDisplaySettings::SlotCount> m_topLabels{};
    std::array<QLabel *, SignalDisplaySettings::SlotCount> m_bottomLabels{};
};

} // namespace zorvo
