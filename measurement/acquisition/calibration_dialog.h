#pragma once
// "Calibration": two points of one signal, each a raw ADC value and the real
// value it stands for. While the dialog is open the signal's live raw value
// is low-pass filtered and shown converted with the points being edited, as
// a number and as a gauge; a click on a red marker takes the current raw
// value as that point's ADC value.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QSlider;
class QTimer;
class QFrame;
namespace zorvo {

struct SignalSettings;

// The live value as the dialog shows it: 3 significant digits below 100
// (halves to the even neighbour), whole numbers from 100 on.
double calibrationShownValue(double value);

class CalibrationDialog : public QDialog
{
    Q_OBJECT
public:
    // `rawValue` gives the signal's latest value (after AC coupling).
    CalibrationDialog(SignalSettings &signal, std::function<double()> rawValue, QWidget *parent = nullptr);

    // One tick of the 100 ms timer: edits taken over, filter, value, gauge.
    void tick();
    // Takes the current raw value into X1 (left) or X2 (right).
    void takeRawValue(bool left);
    // OK: every edit must hold a number; then all four are stored and true
    // comes back. Otherwise nothing is stored and the message names the edit.
    bool accept(QString *error = nullptr);

    double gain() const { return m_gain; }
    double offset() const { return m_offset; }
    double filtered() const { return m_filtered; }
    QString shownText() const;
    int gaugeWidth() const;

    QLineEdit *x1Edit = nullptr, *x2Edit = nullptr, *y1Edit = nullptr, *y2Edit = nullptr;
    QSlider *filterSlider = nullptr;  // 1..100: the filter takes 1 / position of each new value
    QLabel *unitsLabel = nullptr;
    QLabel *valueLabel = nullptr;
    QFrame *gaugeBase = nullptr;
    QFrame *gauge = nullptr;
    QFrame *leftMarker = nullptr;
    QFrame *rightMarker = nullptr;
    QTimer *timer = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void done(int r) override;

    SignalSettings &m_signal;
    std::function<double()> m_raw;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
    double m_gain = 1, m_offset = 0;
    double m_filtered = 0;
    bool m_edited[4] = {true, false, false, false};
};

// Shows the dialog modally for one signal; true when the user accepted and
// the four values were stored.
bool executeCalibration(SignalSettings &signal, std::function<double()> rawValue, QWidget *parent = nullptr);

} // namespace zorvo
