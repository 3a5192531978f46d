#pragma once
// The small dialog that sets one signal's upper and lower limit, its colour
// and its autoscaling (or the limits of every signal at once). One dialog is
// shared by every display window: made on first use and kept.
#include <QDialog>
#include <QLabel>

#include "platform/bgr_color.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// The colour sample: a line in the signal's colour across the display's
// background; reports clicks.
namespace zorvo {

class LimitColorSample : public QLabel
{
    Q_OBJECT
public:
    explicit LimitColorSample(QWidget *parent = nullptr);
    void setColors(BgrColor brush, BgrColor pen);
    BgrColor brush() const { return m_brush; }
    BgrColor pen() const { return m_pen; }

signals:
    void clicked(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void redraw();
    BgrColor m_brush = clInfoBk;
    BgrColor m_pen = clBlack;
};

class SignalLimitsDialog : public QDialog
{
    Q_OBJECT
public:
    // The shared dialog, made on the first call (owned by `owner` then).
    static SignalLimitsDialog *instance(QWidget *owner = nullptr);
    static SignalLimitsDialog *existing();

    // Fills the dialog for one signal; clears both check boxes and the
    // changed flags. `focusUpper` puts the focus on the upper limit.
    void prepare(const QString &caption, const QString &upper, const QString &lower, BgrColor background,
                 BgrColor signalColor, bool focusUpper);

    QCheckBox *allSignalsBox() const { return m_allSignals; }
    QCheckBox *autoscaleBox() const { return m_autoscale; }
    QLineEdit *upperEdit() const { return m_upper; }
    QLineEdit *lowerEdit() const { return m_lower; }
    LimitColorSample *colorSample() const { return m_sample; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Whether the user changed anything (a click, a colour, an edit).
    bool changed() const { return m_changed; }
    bool colorChanged() const { return m_colorChanged; }
    BgrColor chosenColor() const { return m_sample->pen(); }

    void accept() override;

private:
    explicit SignalLimitsDialog(QWidget *parent);
    void chooseColor(const QPoint &globalPos);

    QCheckBox *m_allSignals = nullptr;
    QCheckBox *m_autoscale = nullptr;
    QLineEdit *m_upper = nullptr;
    QLineEdit *m_lower = nullptr;
    LimitColorSample *m_sample = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_changed = false;
    bool m_colorChanged = false;
};

} // namespace zorvo
