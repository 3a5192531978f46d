#pragma once
// The window of an interactive trial: an always-on-top window that shows one
// trial of a MatLab acquisition script in up to two plot areas with marker
// lines the user can move (with the lock open), labelled values, gain and
// time buttons, the arm shape and the colour menu. Requests go to the
// acquisition window as commands 304 (recalculate) and 305 (arm).
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "measurement/acquisition/interactive_trial.h"
#include "platform/command_bus.h"

class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolButton;
class QPushButton;
namespace zorvo {

class TrialPlotForm;

// One plot area (the upper or the lower image).
class TrialAreaView : public QWidget
{
    Q_OBJECT
public:
    TrialAreaView(TrialPlotForm *form, int area, QWidget *parent = nullptr);
    int area() const { return m_area; }
    QImage image;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    TrialPlotForm *m_form;
    int m_area;
};

// The plot form embedded in the trial window.
class TrialPlotForm : public QWidget
{
    Q_OBJECT
public:
    TrialPlotForm(InteractiveTrial &trial, QWidget *parent = nullptr);

    InteractiveTrial &trial() { return m_trial; }
    // Where 304 and 305 go (the trial window).
    QPointer<QObject> owner;

    void drawCurves();
    // A free line of `area` changed: tells the acquisition window (304, 1).
    void armMoved();
    bool lockOpen() const;
    void setLockOpen(bool open);
    bool armed() const { return m_armed; }
    // The arm shape back to maroon without a request (the trial ended).
    void disarm();

    // Button handlers (tests press the buttons).
    void gainClicked(int area, bool up);
    void timeCompressClicked();
    void timeExpandClicked();
    void armClicked();
    void recalculateClicked();
    // The colour menu as it pops up; the item's data holds its tag.
    QMenu *buildColorMenu();
    void colorMenuClicked(int tag);
    std::function<bool(BgrColor &color, BgrColor autoColor, const QString &autoCaption)> chooseColor;

    // Mouse on an area (pixel positions inside it).
    void areaPressed(int area, QPoint p);
    void areaMoved(int area, QPoint p, bool buttonDown);
    void areaReleased(int area, QPoint p);

    TrialAreaView *areaView(int area) const { return area == 1 ? imageTop : imageBottom; }
    QSplitter *splitter = nullptr;
    TrialAreaView *imageTop = nullptr, *imageBottom = nullptr;
    QLabel *areaLabel[2] = {nullptr, nullptr};
    QWidget *rightPanel = nullptr;
    QToolButton *lockButton = nullptr;
    QPushButton *recalculateButton = nullptr;
    QToolButton *armShape = nullptr;
    QPushButton *colorButton = nullptr;
    QToolButton *gainUp[2] = {nullptr, nullptr}, *gainDown[2] = {nullptr, nullptr};
    QToolButton *timeCompress = nullptr, *timeExpand = nullptr;

private:
    void post(int code, int arg);
    void paintArm();

    InteractiveTrial &m_trial;
    bool m_armed = false;
};

class TrialWindow : public QWidget, public ChildCommandReceiver
{
    Q_OBJECT
public:
    static constexpr const char *Section = "InterActive";

    // `projectFile` keeps the window's geometry and colours; `acquisition`
    // receives 304 and 305.
    TrialWindow(const QString &projectFile, QObject *acquisition, QWidget *parent = nullptr);

    InteractiveTrial &trial() { return m_trial; }
    TrialPlotForm *plotForm() const { return m_form; }
    QString projectFile() const { return m_projectFile; }

    void buildFromStrings(const QString &strings);
    void showValues();
    void Refresh();
    // Writes the section "InterActive"; the close does it.
    void writeSettings();

    void childCommand(const ChildMessage &message) override;

    // The labelled values' captions and edits, 1..count.
    QLabel *valueLabel(int n) const;
    QLineEdit *valueEdit(int n) const;

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    InteractiveTrial m_trial;
    TrialPlotForm *m_form = nullptr;
    QString m_projectFile;
    QPointer<QObject> m_acquisition;
    bool m_written = false;
    int m_imageTop = -1; // stored height of the upper area, applied at the first show
};

} // namespace zorvo
