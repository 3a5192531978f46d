/*
 * Lets the user pick one image and a transparent colour from an icon or cursor list, then hands
 * both back as an index and a changed colour value. chooseIconImage builds the form and runs it
 * through runCustomDialog. The answer travels as one text, "index;$rrggbb", which is parsed and
 * checked before anything is returned. Inside the form, the selection box and the colour field are
 * the state, and selectionChanged redraws the preview, label and swatch from them. Colours are
 * held with red in the lowest byte, while the text form puts red first.
 */
#include "diagram/widgets/icon_selection_form.h"

#include "codecs/image/ico_loader.h"
#include "codecs/image/icon_file.h"
#include "diagram/widgets/panel_frame.h"
#include "platform/custom_dialog.h"
#include "platform/dialog_service.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace zorvo {

namespace diagram {

namespace {

// Red sits in the lowest byte and blue in the third: 0xFF00FE gives red 0xFE, green 0x00, blue
// 0xFF. Bits above the third byte are ignored.
QColor toQColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of toQColor. Alpha is dropped, so the top byte of the result is zero, as the form's
// color field expects.
uint32_t fromQColor(const QColor &c)
{
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

// A colour swatch that opens the colour dialog when clicked.
class ClickPanel : public PanelFrame
{
public:
    using PanelFrame::PanelFrame;
    // May stay empty; a click then does nothing.
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release of the left button, and tests the callback first because calling an
        // empty std::function throws.
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
    }
};

} // namespace

// The form keeps a reference to the image list, not a copy, so the list must outlive the form. The
// mask keeps color to its three colour bytes.
IconSelectionForm::IconSelectionForm(const IconFileImageList &images, uint32_t transparent, QWidget *parent)
    : QDialog(parent), list(images), color(transparent & 0xFFFFFF)
{
    setWindowTitle(QStringLiteral("Select icon to import from file"));
    selectBox = new QComboBox(this);
    selectBox->setObjectName(QStringLiteral("SelectBox"));
    // The preview keeps its place; the panel in it takes the image's size.
    auto *preview = new QWidget(this);
    // These measures return as the upper limits in selectionChanged; change them together.
    preview->setFixedSize(193, 73);
    panelFrame = new DoubleBufferedPanel(preview);
    panelFrame->setObjectName(QStringLiteral("PanelFrame"));
    panelFrame->setBevelOuter(PanelFrame::BevelLowered);
    panelFrame->setGeometry(0, 0, 193, 73);
    auto *transparentButton = new QPushButton(QStringLiteral("Transparent color"), this);
    transparentButton->setObjectName(QStringLiteral("TransparentButton"));
    auto *swatch = new ClickPanel(this);
    swatch->setObjectName(QStringLiteral("ColorPanel"));
    swatch->setBevelOuter(PanelFrame::BevelLowered);
    swatch->setFixedSize(25, 25);
    swatch->clicked = [this] { chooseColor(); };
    colorPanel = swatch;
    colorLabel = new QLabel(this);
    colorLabel->setObjectName(QStringLiteral("ColorLabel"));
    auto *note = new QLabel(QStringLiteral("Note that writing of files with multiple icons is not supported."), this);
    note->setObjectName(QStringLiteral("noteLabel"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The note wraps within the preview's width instead of widening the dialog.
    QSizePolicy notePolicy = note->sizePolicy();
    notePolicy.setHorizontalPolicy(QSizePolicy::Ignored);
    note->setSizePolicy(notePolicy);
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));

    // Laid out so that every caption shows whole in the user's font.
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(swatch);
    colorRow->addWidget(colorLabel, 1);
    auto *colorColumn = new QVBoxLayout;
    colorColumn->addWidget(transparentButton);
    colorColumn->addLayout(colorRow);
    colorColumn->addStretch(1);
    auto *buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(ok);
    buttonColumn->addWidget(cancel);
    buttonColumn->addStretch(1);
    auto *grid = new QGridLayout(this);
    // The dialog follows the layout's size hint and cannot be resized by the user.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->addWidget(selectBox, 0, 0, 1, 2);
    grid->addWidget(preview, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(colorColumn, 1, 1);
    grid->addWidget(note, 2, 0);
    grid->addLayout(buttonColumn, 2, 1);
    // The note's own width hint is ignored, so this minimum is what guarantees it room to wrap in.
    grid->setColumnMinimumWidth(0, preview->width());
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(transparentButton, &QPushButton::clicked, this, [this] { chooseColor(); });

    // Any other kind leaves the word empty. An icon line reads, for example, "Icon 32 x 32 8 bit".
    const QString kindWord = list.kind == IconFileImageList::Icon     ? QStringLiteral("Icon")
                             : list.kind == IconFileImageList::Cursor ? QStringLiteral("Cursor")
                                                                      : QString();
    for (int i = 0; i < list.count(); ++i)
        selectBox->addItem(QStringLiteral("%1 %2 x %3 %4 bit")
                               .arg(kindWord)
                               .arg(list[i].width)
                               .arg(list[i].height)
                               .arg(list[i].bitCount));
    // Connected only after the box is filled, because adding the first item already changes the
    // current index and would trigger a redraw.
    connect(selectBox, &QComboBox::currentIndexChanged, this, [this] { selectionChanged(); });
    selectBox->setCurrentIndex(0);
    // Called directly because setCurrentIndex sends no signal when the index is already 0, and an
    // empty list sends none either.
    selectionChanged();
    // Forces the layout to settle now, so that rect() below has the final size for centring.
    grid->activate();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QStringList IconSelectionForm::lines() const
{
    QStringList out;
    for (int i = 0; i < selectBox->count(); ++i)
        out.append(selectBox->itemText(i));
    return out;
}

int IconSelectionForm::selectedIndex() const
{
    return selectBox->currentIndex();
}

// A changed index reaches selectionChanged through the box's signal, so no redraw is needed here.
void IconSelectionForm::setSelectedIndex(int index)
{
    selectBox->setCurrentIndex(index);
}

void IconSelectionForm::setTransparentColor(uint32_t value)
{
    color = value & 0xFFFFFF;
    selectionChanged();
}

QString IconSelectionForm::colorText() const
{
    return colorLabel->text();
}

// Brings the preview, colour label and swatch in line with the current index and color. Whatever
// changes color must call this afterwards.
void IconSelectionForm::selectionChanged()
{
    const int index = selectBox->currentIndex();
    if (index >= 0 && index < list.count()) {
        const IconFileImage &image = list[index];
        // The panel is two pixels larger than the image each way, up to the preview's size: 32 x
        // 32 gives 34 x 34, 256 x 256 gives 193 x 73.
        panelFrame->resize(std::min(image.width + 2, 193), std::min(image.height + 2, 73));
        // The fill comes before the drawing, since it would otherwise cover the image.
        panelFrame->buffer().fill(toQColor(color));
        drawIconImage(image, 0, 0, panelFrame->buffer());
        panelFrame->update();
    }
    // Runs even with no valid selection, so an empty list still shows its colour.
    const QColor c = toQColor(color);
    colorLabel->setText(QStringLiteral("$%1%2%3")
                            .arg(c.red(), 2, 16, QLatin1Char('0'))
                            .arg(c.green(), 2, 16, QLatin1Char('0'))
                            .arg(c.blue(), 2, 16, QLatin1Char('0')));
    colorPanel->setColor(c);
    QPalette pal = colorPanel->palette();
    pal.setColor(QPalette::Window, c);
    colorPanel->setPalette(pal);
    // The colour is captured by value, so the handler has to be replaced on each change; the
    // rectangle is read when painting.
    colorPanel->onPaint = [c, this](QPainter &p) { p.fillRect(colorPanel->innerRect(), c); };
    colorPanel->update();
}

void IconSelectionForm::chooseColor()
{
    QColorDialog dialog(toQColor(color), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // A static call: custom colour slot 0 is shared by the application's colour dialogs, not owned
    // by this one.
    QColorDialog::setCustomColor(0, QColor(0xFE, 0x00, 0xFF));
    if (dialog.exec() == QDialog::Accepted) {
        color = fromQColor(dialog.selectedColor());
        selectionChanged();
    }
}

// Returns -1 on cancel or an unusable answer, and transparentColor then keeps its value.
int chooseIconImage(const IconFileImageList &list, uint32_t &transparentColor)
{
    IconSelectionForm form(list, transparentColor);
    ShownDialog d;
    d.kind = ShownDialog::Question;
    d.caption = form.windowTitle();
    d.text = form.lines().join(QLatin1Char('\n'));
    d.buttons = mbOKCancel;
    // Starts the answer at the first image; accepting the form replaces it with the form's own
    // index and colour.
    d.input = QString::number(0);
    const int result = runCustomDialog(d, [&] {
        if (form.exec() != QDialog::Accepted)
            return int(mrCancel);
        d.input = QStringLiteral("%1;%2").arg(form.selectedIndex()).arg(form.colorText());
        return int(mrOk);
    });
    if (result != mrOk)
        return -1;
    // An answer without a colour, such as "2", is accepted too and leaves transparentColor alone.
    const QStringList parts = d.input.split(QLatin1Char(';'));
    bool ok = false;
    const int index = parts.value(0).toInt(&ok);
    // An answer that is not a number or lies outside the list counts as no choice.
    if (!ok || index < 0 || index >= list.count())
        return -1;
    if (parts.size() > 1 && parts[1].startsWith(QLatin1Char('$'))) {
        // Swaps red and blue back: "$fe00ff" parses to 0xFE00FF and is stored as 0xFF00FE. Text
        // that is not valid hex changes nothing.
        const uint32_t rgb = parts[1].mid(1).toUInt(&ok, 16);
        if (ok)
            transparentColor = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    return index;
}

void installIconSelectionDialog()
{
    IcoLoader::setChooser(chooseIconImage);
}

} // namespace diagram

} // namespace zorvo
