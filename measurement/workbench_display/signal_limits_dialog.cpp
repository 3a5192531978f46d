/*
 * Lets the user edit one signal's limits, colour and autoscale flag in a dialog that is reused
 * from call to call. A caller fetches it with instance(), fills it with prepare(), runs it and
 * then reads the widgets and the changed flags. Clicks and colour picks raise the flag at once,
 * while typed limits are noticed on accepting. The limit texts are handed back as typed; checking
 * and storing them is left to the caller.
 */
#include "measurement/workbench_display/signal_limits_dialog.h"

#include "shell/color/color_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace zorvo {

namespace {
// Becomes null by itself when the parent deletes the dialog, so instance() then builds a new one
// instead of returning a dangling pointer.
QPointer<SignalLimitsDialog> sharedDialog;
}

LimitColorSample::LimitColorSample(QWidget *parent) : QLabel(parent)
{
    setFixedSize(60, 21);
    setFrameShape(QFrame::Box);
    redraw();
}

void LimitColorSample::setColors(BgrColor brush, BgrColor pen)
{
    m_brush = brush;
    m_pen = pen;
    redraw();
}

void LimitColorSample::redraw()
{
    QPixmap pixmap(size());
    pixmap.fill(bgrToQColor(m_brush));
    QPainter p(&pixmap);
    p.setPen(QPen(bgrToQColor(m_pen), 2));
    p.drawLine(0, pixmap.height() / 2, pixmap.width(), pixmap.height() / 2);
    p.end();
    setPixmap(pixmap);
}

void LimitColorSample::mousePressEvent(QMouseEvent *event)
{
    emit clicked(event->globalPosition().toPoint());
}

SignalLimitsDialog *SignalLimitsDialog::instance(QWidget *owner)
{
    // The owner counts only when the dialog is built; later callers get the same dialog, still a
    // child of the first owner.
    if (!sharedDialog) {
        QWidget *parent = owner ? owner : QApplication::activeWindow();
        sharedDialog = new SignalLimitsDialog(parent);
    }
    return sharedDialog;
}

SignalLimitsDialog *SignalLimitsDialog::existing()
{
    return sharedDialog;
}

SignalLimitsDialog::SignalLimitsDialog(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("SignalLimitsDialog"));
    resize(159, 169);
    auto *grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    m_allSignals = new QCheckBox(QStringLiteral("For All Signals"), this);
    m_autoscale = new QCheckBox(QStringLiteral("Autoscale"), this);
    m_upper = new QLineEdit(this);
    m_lower = new QLineEdit(this);
    m_sample = new LimitColorSample(this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    grid->addWidget(m_allSignals, 0, 0, 1, 2);
    grid->addWidget(m_autoscale, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Upper Border"), this), 2, 0);
    grid->addWidget(m_upper, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Lower Border"), this), 3, 0);
    grid->addWidget(m_lower, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Color"), this), 4, 0);
    grid->addWidget(m_sample, 4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    grid->addLayout(buttons, 5, 0, 1, 2);

    // Clicks only: clearing the boxes in prepare() must not count as a change.
    connect(m_allSignals, &QCheckBox::clicked, this, [this] { m_changed = true; });
    // Ticking or clearing this box answers the whole dialog, so it closes at once. The flag goes
    // up first because the caller reads it after accept().
    connect(m_autoscale, &QCheckBox::clicked, this, [this] {
        m_changed = true;
        accept();
    });
    connect(m_upper, &QLineEdit::returnPressed, this, &SignalLimitsDialog::accept);
    connect(m_lower, &QLineEdit::returnPressed, this, &SignalLimitsDialog::accept);
    connect(m_ok, &QPushButton::clicked, this, &SignalLimitsDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &SignalLimitsDialog::reject);
    connect(m_sample, &LimitColorSample::clicked, this, &SignalLimitsDialog::chooseColor);
}

void SignalLimitsDialog::prepare(const QString &caption, const QString &upper, const QString &lower,
                                 BgrColor background, BgrColor signalColor, bool focusUpper)
{
    setWindowTitle(caption);
    m_upper->setText(upper);
    m_lower->setText(lower);
    // accept() takes a modified edit as a change by the user, so both have to start unmodified.
    m_upper->setModified(false);
    m_lower->setModified(false);
    m_sample->setColors(background, signalColor);
    m_allSignals->setChecked(false);
    m_autoscale->setChecked(false);
    m_changed = false;
    m_colorChanged = false;
    QLineEdit *focus = focusUpper ? m_upper : m_lower;
    focus->setFocus();
    focus->selectAll();
    raise();
}

void SignalLimitsDialog::chooseColor(const QPoint &globalPos)
{
    BgrColor color = m_sample->pen();
    // The picker opens 20 pixels below the click. Cancelling leaves the sample and both flags as
    // they were.
    if (selectColor(globalPos.x(), globalPos.y() + 20, color, clInfoBk, QStringLiteral("default"))) {
        m_sample->setColors(m_sample->brush(), color);
        m_changed = true;
        m_colorChanged = true;
    }
}

void SignalLimitsDialog::accept()
{
    // The OK button, Return in an edit and the autoscale box all end here, so typed text is
    // checked in one place. Pressing OK on an untouched dialog leaves changed() false.
    if (!m_changed)
        m_changed = m_upper->isModified() || m_lower->isModified();
    QDialog::accept();
}

} // namespace zorvo
