/*
 * Ties two raw ADC readings of a signal to two real values and stores them on OK. The constructor
 * builds the widgets and starts a timer; each tick takes over edited texts, derives gain and
 * offset from the two points, filters the raw value and updates the number and the gauge. Mouse
 * presses on the gauge arrive in eventFilter and go to takeRawValue, which only changes a text and
 * marks it as edited for the next tick. accept reads the texts afresh, so it does not depend on a
 * tick having run. The signal is held by reference and must outlive the dialog.
 */
#include "measurement/acquisition/calibration_dialog.h"

#include "measurement/acquisition/acquisition_document.h"
#include "platform/delphi_math.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zorvo {

namespace {

// The gauge is 130 units wide, so 260 pixels give 2 pixels per unit.
constexpr int BaseWidth = 260;

// Leaves the value untouched on failure. Infinities and NaN are refused too, as they would spoil
// the gain and the filter.
bool parseNumber(const QString &text, double &value)
{
    double v = 0;
    if (!IniFile::parseFloat(text.trimmed(), v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// 15 digits show a value such as 0.1 without the noise of its binary form.
QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

double calibrationShownValue(double v)
{
    // Written as a negated comparison so that NaN also leaves here. Zero and tiny values must
    // leave too, as the logarithm of 0 has no usable exponent.
    if (!(std::fabs(v) > 1e-10) || !std::isfinite(v))
        return v;
    const int e = int(std::floor(std::log10(std::fabs(v))));
    if (e < 2) {
        // For 12.345 the exponent is 1 and the scale 10: 123.45 rounds to 123 and gives 12.3. For
        // 0.012345 the scale is 10000 and the result 0.0123.
        const double scale = std::pow(10.0, 2 - e);
        return double(delphi::Round(v * scale)) / scale;
    }
    return double(delphi::Round(v));
}

CalibrationDialog::CalibrationDialog(SignalSettings &signal, std::function<double()> rawValue, QWidget *parent)
    : QDialog(parent), m_signal(signal), m_raw(std::move(rawValue))
{
    setObjectName(QStringLiteral("Form_calibration"));
    setWindowTitle(QStringLiteral("Calibration"));
    // The dialog works on copies of the points, so Cancel leaves the signal as it was.
    m_x1 = signal.calX1;
    m_x2 = signal.calX2;
    m_y1 = signal.calY1;
    m_y2 = signal.calY2;
    // Starting the filter at the live value spares the display a slow climb from 0.
    m_filtered = m_raw ? m_raw() : 0;

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    auto *adcLabel = new QLabel(QStringLiteral("ADC value"));
    adcLabel->setObjectName(QStringLiteral("adcLabel"));
    unitsLabel = new QLabel(signal.name.isEmpty() ? QStringLiteral("Real Value") : signal.name);
    unitsLabel->setObjectName(QStringLiteral("Label_units"));
    grid->addWidget(adcLabel, 0, 0);
    grid->addWidget(unitsLabel, 0, 1);
    auto makeEdit = [this](const char *name, double value, bool raw) {
        auto *e = new QLineEdit(numberText(value));
        e->setObjectName(QString::fromLatin1(name));
        if (raw)
            e->setStyleSheet(QStringLiteral("background: #d8d8d8"));
        return e;
    };
    x1Edit = makeEdit("Edit_x1", m_x1, true);
    y1Edit = makeEdit("Edit_y1", m_y1, false);
    x2Edit = makeEdit("Edit_x2", m_x2, true);
    y2Edit = makeEdit("Edit_y2", m_y2, false);
    grid->addWidget(x1Edit, 1, 0);
    grid->addWidget(y1Edit, 1, 1);
    grid->addWidget(x2Edit, 2, 0);
    grid->addWidget(y2Edit, 2, 1);
    layout->addLayout(grid);
    QLineEdit *edits[4] = {x1Edit, x2Edit, y1Edit, y2Edit};
    // textEdited is raised by typing but not by setText, so takeRawValue has to set its flag
    // itself. The index order x1, x2, y1, y2 is shared with tick.
    for (int i = 0; i < 4; ++i)
        connect(edits[i], &QLineEdit::textEdited, this, [this, i] { m_edited[i] = true; });

    auto *filterLabel = new QLabel(QStringLiteral("Low Pass Filter"));
    filterLabel->setObjectName(QStringLiteral("filterLabel"));
    filterSlider = new QSlider(Qt::Horizontal);
    filterSlider->setObjectName(QStringLiteral("tb_ldf"));
    filterSlider->setRange(1, 100);
    filterSlider->setValue(10);
    layout->addWidget(filterLabel);
    layout->addWidget(filterSlider);

    valueLabel = new QLabel;
    valueLabel->setObjectName(QStringLiteral("Label_value"));
    QFont big = valueLabel->font();
    big.setPointSize(big.pointSize() * 2);
    valueLabel->setFont(big);
    layout->addWidget(valueLabel);

    gaugeBase = new QFrame;
    gaugeBase->setObjectName(QStringLiteral("Shape_base"));
    gaugeBase->setFixedSize(BaseWidth, 24);
    gaugeBase->setStyleSheet(QStringLiteral("#Shape_base { background: #ffffe1; border: 1px solid gray; }"));
    gauge = new QFrame(gaugeBase);
    gauge->setObjectName(QStringLiteral("Shape_Gauge"));
    gauge->setStyleSheet(QStringLiteral("background: #a6caf0"));
    gauge->setGeometry(0, 4, 0, 16);
    const QString markerHint = QStringLiteral("Click to accept current ADC value");
    leftMarker = new QFrame(gaugeBase);
    leftMarker->setObjectName(QStringLiteral("Shape_left"));
    rightMarker = new QFrame(gaugeBase);
    rightMarker->setObjectName(QStringLiteral("Shape_right"));
    for (QFrame *m : {leftMarker, rightMarker}) {
        m->setStyleSheet(QStringLiteral("background: red"));
        m->setToolTip(markerHint);
        m->setCursor(Qt::PointingHandCursor);
        m->installEventFilter(this);
    }
    // The markers are centred on units 15 and 115, which are pixels 30 and 230. The 100 units
    // between them stand for the distance from Y1 to Y2.
    leftMarker->setGeometry(BaseWidth * 15 / 130 - 3, 0, 6, 24);
    rightMarker->setGeometry(BaseWidth * 115 / 130 - 3, 0, 6, 24);
    gaugeBase->installEventFilter(this);
    gauge->installEventFilter(this);
    layout->addWidget(gaugeBase);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        QString error;
        // A text that is not a number leaves the dialog open, so the user can correct it.
        if (accept(&error))
            QDialog::accept();
        else
            DialogService::showMessage(error, this);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    timer = new QTimer(this);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &CalibrationDialog::tick);
    timer->start();
    // The first tick runs at once, so the value is there when the dialog appears. m_edited[0]
    // starts as true, which makes this tick compute gain and offset from the stored points.
    tick();
}

void CalibrationDialog::tick()
{
    QLineEdit *edits[4] = {x1Edit, x2Edit, y1Edit, y2Edit};
    double *values[4] = {&m_x1, &m_x2, &m_y1, &m_y2};
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        if (!m_edited[i])
            continue;
        double v = 0;
        // Half-typed text such as "-" does not parse. Its flag then stays set for another try at
        // the next tick, while the last good value remains in use.
        if (parseNumber(edits[i]->text(), v)) {
            *values[i] = v;
            m_edited[i] = false;
            changed = true;
        }
    }
    if (changed) {
        // Equal X values would divide by zero, so the preview moves X2 by 1; the text in the edit
        // is not changed.
        if (m_x2 == m_x1)
            m_x2 = m_x1 + 1;
        // The line through both points: (100, 0) and (300, 50) give a gain of 50 / 200 = 0.25 and
        // an offset of -5000 / 200 = -25, so a raw 200 shows as 25.
        m_gain = (m_y2 - m_y1) / (m_x2 - m_x1);
        m_offset = (m_x2 * m_y1 - m_x1 * m_y2) / (m_x2 - m_x1);
    }
    const double coefficient = 1.0 / qMax(1, filterSlider->value());
    const double raw = m_raw ? m_raw() : 0;
    // At slider position 10 a filtered 50 and a raw 100 give 10 + 45 = 55. Position 1 follows the
    // raw value without smoothing.
    m_filtered = raw * coefficient + (1 - coefficient) * m_filtered;
    valueLabel->setText(shownText());
    if (m_y2 != m_y1)
        gauge->setGeometry(0, 4, qBound(0, gaugeWidth(), gaugeBase->width()), 16);
}

QString CalibrationDialog::shownText() const
{
    return QString::number(calibrationShownValue(m_gain * m_filtered + m_offset), 'g', 15);
}

int CalibrationDialog::gaugeWidth() const
{
    if (m_y2 == m_y1)
        return gauge->width();
    const double v = calibrationShownValue(m_gain * m_filtered + m_offset);
    // With Y1 = 0, Y2 = 50 and a value of 25 this is (50 + 15) / 130 * 260 = 130 pixels, midway
    // between the markers.
    const double w = (v * 100 / (m_y2 - m_y1) + 15) / 130 * gaugeBase->width();
    // Limited before rounding so that a huge value still fits an int; tick then limits it to the
    // gauge's width.
    return int(delphi::Round(qBound(-1e6, w, 1e6)));
}

void CalibrationDialog::takeRawValue(bool left)
{
    // Takes the unfiltered live value, rounded to a whole ADC step.
    const QString text = QString::number(m_raw ? delphi::Round(m_raw()) : 0);
    QLineEdit *edit = left ? x1Edit : x2Edit;
    edit->setText(text);
    m_edited[left ? 0 : 1] = true;
}

bool CalibrationDialog::accept(QString *error)
{
    const struct {
        QLineEdit *edit;
        const char *what;
    } order[] = {{x1Edit, "X1 (ADC value)"}, {x2Edit, "X2 (ADC value)"}, {y1Edit, "Y1 (real value)"},
                 {y2Edit, "Y2 (real value)"}};
    double v[4];
    // All four texts are parsed before the first one is stored, so a failure cannot leave the
    // signal with mixed old and new points.
    for (int i = 0; i < 4; ++i) {
        if (!parseNumber(order[i].edit->text(), v[i])) {
            if (error)
                *error = QStringLiteral("%1 is not a number: \"%2\"")
                             .arg(QString::fromLatin1(order[i].what), order[i].edit->text());
            return false;
        }
    }
    m_signal.calX1 = v[0];
    m_signal.calX2 = v[1];
    m_signal.calY1 = v[2];
    m_signal.calY2 = v[3];
    return true;
}

bool CalibrationDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == leftMarker || watched == rightMarker) {
            takeRawValue(watched == leftMarker);
            return true;
        }
        if (watched == gaugeBase || watched == gauge) {
            // The position is relative to the watched widget. The bar starts at x = 0 of the base,
            // so both give the same x.
            const int x = int(static_cast<QMouseEvent *>(event)->position().x());
            if (x < leftMarker->geometry().right())
                takeRawValue(true);
            else if (x > rightMarker->geometry().left())
                takeRawValue(false);
            // A press between the markers takes no value but is consumed as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CalibrationDialog::done(int r)
{
    // OK and Cancel both end here, so this one stop keeps the timer from ticking after the dialog
    // has closed.
    timer->stop();
    QDialog::done(r);
}

bool executeCalibration(SignalSettings &signal, std::function<double()> rawValue, QWidget *parent)
{
    CalibrationDialog dialog(signal, std::move(rawValue), parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zorvo
