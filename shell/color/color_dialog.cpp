/*
 * Runs one shared modal dialog in which a colour is taken from the picker, the automatic choice or
 * the colour the caller came with. All three sources end in choose(), which stores the colour and
 * closes the dialog. While it is open, run() keeps a pointer to the caller's variable so that
 * picker changes show there at once; afterwards it writes either the choice or the entry value.
 * That pointer is valid only during run(), which therefore refuses a second call while the dialog
 * is visible.
 */
#include "shell/color/color_dialog.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "shell/color/color_picker.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {
// The heights belong together: two panels of 20 and the picker's 217 fill the 257 exactly, as the
// layout has no margins or spacing.
constexpr int DialogWidth = 121;
constexpr int DialogHeight = 257;
constexpr int PanelHeight = 20;
constexpr int PickerHeight = 217;

QPointer<ColorDialog> &theColorDialog()
{
    // QPointer turns null when the dialog is destroyed, so instance() then makes a new one instead
    // of returning a dangling pointer.
    static QPointer<ColorDialog> dialog;
    return dialog;
}
} // namespace

ColorChoicePanel::ColorChoicePanel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    // Without this the label would not paint its Window colour, which is how setColor shows the
    // colour.
    setAutoFillBackground(true);
    setFixedHeight(PanelHeight);
    setCursor(Qt::PointingHandCursor);
    // Brings the palette in line with the initial m_color before any caller sets one.
    setColor(m_color);
}

void ColorChoicePanel::setColor(BgrColor color)
{
    m_color = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, bgrToQColor(color));
    p.setColor(QPalette::WindowText, bgrToQColor(contrastTextColor(color)));
    setPalette(p);
}

void ColorChoicePanel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

ColorDialog *ColorDialog::instance()
{
    QPointer<ColorDialog> &d = theColorDialog();
    if (!d)
        d = new ColorDialog;
    return d;
}

ColorDialog *ColorDialog::existing()
{
    return theColorDialog();
}

ColorDialog::ColorDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("colorDialog"));
    setWindowTitle(QStringLiteral("Select Color"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(DialogWidth, DialogHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_autoPanel = new ColorChoicePanel(this);
    m_autoPanel->setObjectName(QStringLiteral("autoPanel"));
    m_currentPanel = new ColorChoicePanel(this);
    m_currentPanel->setObjectName(QStringLiteral("currentPanel"));
    m_currentPanel->setText(QStringLiteral("Current"));
    m_picker = new ColorPicker(this);
    m_picker->setObjectName(QStringLiteral("colorPicker"));
    m_picker->setFixedSize(DialogWidth, PickerHeight);
    // A hidden widget gets its resize event only when shown; the picker's
    // cells must fit its size now, or the first showing would rebuild them
    // and select white over the caller's colour.
    QResizeEvent resized(m_picker->size(), QSize(ColorPickerModel::DefaultWidth, ColorPickerModel::DefaultHeight));
    // sendEvent delivers at once, so the picker's model has its 121 x 217 size before run() first
    // sets a colour.
    QCoreApplication::sendEvent(m_picker, &resized);

    layout->addWidget(m_autoPanel);
    layout->addWidget(m_currentPanel);
    layout->addWidget(m_picker);

    connect(m_picker, &ColorPicker::selected, this, [this] { choose(m_picker->color()); });
    connect(m_autoPanel, &ColorChoicePanel::clicked, this, [this] { choose(m_autoPanel->color()); });
    connect(m_currentPanel, &ColorChoicePanel::clicked, this, [this] { choose(m_currentPanel->color()); });
    // Also fires outside run(), when the pointer is null and nothing may be written.
    connect(m_picker, &ColorPicker::changed, this, [this] {
        if (m_liveTarget)
            *m_liveTarget = m_picker->color();
    });
}

void ColorDialog::choose(BgrColor color)
{
    // Stored before accept(), which ends the exec() in run() that reads it.
    m_chosen = color;
    accept();
}

void ColorDialog::place(int left, int top)
{
    // Only the right edge is guarded: near it the dialog opens to the left of
    // the point. The top is taken as given.
    QScreen *screen = QGuiApplication::screenAt(QPoint(left, top));
    // The point may lie on no screen, in a gap between monitors for example. If there is no
    // primary screen either, the position stays as given.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int w = std::max(frameGeometry().width(), width());
    // On a screen from 0 to 1920, left = 1850 and a width of 121 reach 1971, so the dialog moves
    // to 1729.
    if (screen && screen->geometry().x() + screen->geometry().width() < left + w)
        left -= w;
    move(left, top);
}

bool ColorDialog::run(int left, int top, BgrColor &color, BgrColor autoColor, const QString &autoCaption)
{
    // A nested call would redirect m_liveTarget away from the outer caller's variable; it returns
    // false with `color` untouched.
    if (isVisible())
        return false;
    // Copied first, because picker changes overwrite `color` from here on. The "Current" panel and
    // the cancel path rely on this copy.
    const BgrColor entry = color;
    m_liveTarget = &color;
    place(left, top);
    m_picker->setColor(color);
    m_currentPanel->setColor(entry);
    m_autoPanel->setText(autoCaption);
    m_autoPanel->setColor(autoColor);
    m_chosen = entry;
    m_picker->setFocus(Qt::OtherFocusReason);

    const int result = exec();
    // The caller's variable may be gone once we return: later changes of the
    // kept picker (a resize, a blackness change) must not reach it.
    m_liveTarget = nullptr;
    if (result == QDialog::Accepted) {
        // Takes m_chosen and not the live value: a click on one of the two panels does not pass
        // through the picker.
        color = m_chosen;
        return true;
    }
    // Undoes whatever the picker wrote into the caller's variable while the dialog was open.
    color = entry;
    return false;
}

bool selectColor(int left, int top, BgrColor &color, BgrColor autoColor, const QString &autoCaption)
{
    return ColorDialog::instance()->run(left, top, color, autoColor, autoCaption);
}

} // namespace zorvo
