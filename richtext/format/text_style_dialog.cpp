/*
 * Moves text styles between m_styles and the controls, one style at a time. showStyle() loads the
 * controls from the entry at m_current, storeStyle() writes them back, and both rebuild the
 * preview through fillPreview(). A changed control is stored at once, so m_styles is up to date
 * before OK is pressed. While the code itself fills the controls, m_showing is set and the
 * handlers stay out; otherwise half-loaded controls would be written into a style. setup() comes
 * before any editing, since the constructor creates no tabs.
 */
#include "richtext/format/text_style_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "richtext/editor/rich_text_view.h"
#include "richtext/format/format_tool_panels.h"
#include "richtext/model/rich_document.h"

namespace zorvo {

namespace {

// fillPreview() puts these two marks around the sample and storeStyle() searches for them to cut
// the sample out again, so both sides need the same strings, blanks included.
const QString Before = QStringLiteral("Normal >>>  ");
const QString After = QStringLiteral("  <<< Normal");

} // namespace

// The reference leads to one string shared by all dialogs of this class; storeStyle() assigns
// through it.
QString &TextStyleDialog::sampleText()
{
    static QString text = QStringLiteral("Sample Text");
    return text;
}

TextStyleDialog::TextStyleDialog(QWidget *parent)
    : QDialog(parent), m_previewDoc(std::make_unique<RichDocument>())
{
    setObjectName(QStringLiteral("form_styles"));
    setWindowTitle(QStringLiteral("Edit TextStyles"));
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("TC_text"));
    tabs->setExpanding(false);
    tabs->setUsesScrollButtons(true);
    outer->addWidget(tabs);

    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Name")), 0, 0);
    nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("Edit_stylename"));
    grid->addWidget(nameEdit, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Font")), 1, 0);
    fontBox = new QComboBox;
    fontBox->setObjectName(QStringLiteral("ComboFont"));
    // Editable, so that setCurrentText() in showStyle() can show a font name that is not in the
    // list. A fixed list would ignore an unknown name and go on showing the previous style's font.
    fontBox->setEditable(true);
    fontBox->addItems(QFontDatabase::families());
    grid->addWidget(fontBox, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Size")), 1, 2);
    sizeBox = new QComboBox;
    sizeBox->setObjectName(QStringLiteral("ComboFontSize"));
    // Sizes outside the list, such as 13, can be shown and typed; storeStyle() checks what was
    // typed.
    sizeBox->setEditable(true);
    for (int s : {4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72})
        sizeBox->addItem(QString::number(s));
    grid->addWidget(sizeBox, 1, 3);

    // The box is made without a parent and gets one when its layout is added to the dialog's
    // layout.
    auto box = [this](const char *caption, const char *name) {
        auto *b = new QCheckBox(QString::fromLatin1(caption));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    boldBox = box("Bold", "cb_bold");
    italicBox = box("Italic", "cb_italic");
    underlineBox = box("Underline", "cb_underline");
    strikeOutBox = box("StrikeOut", "cb_strikeout");
    overlineBox = box("Overline", "cb_overline");
    crEndsStyleBox = box("CR ends style", "cb_cr_ends_style");
    protectedBox = box("Protected", "cb_protected");
    htmlLinksBox = box("Html Links", "cb_html_links");
    fixedFontBox = box("Fixed Font", "cb_fixed_font");
    readOnlyBox = box("ReadOnly", "cb_readonly");
    // These three show what a style is; what they show is not changed here.
    for (QCheckBox *b : {crEndsStyleBox, htmlLinksBox, fixedFontBox})
        b->setEnabled(false);
    auto *checks = new QGridLayout;
    const QCheckBox *order[] = {boldBox,      italicBox,    underlineBox,  strikeOutBox, overlineBox,
                                crEndsStyleBox, protectedBox, htmlLinksBox, fixedFontBox, readOnlyBox};
    // Fills the first column from top to bottom, then the second: protectedBox has index 6 and
    // lands in row 1, column 1.
    for (int i = 0; i < 10; ++i)
        checks->addWidget(const_cast<QCheckBox *>(order[i]), i % 5, i / 5);
    outer->addLayout(checks);

    auto *vertical = new QGroupBox(QStringLiteral("Vertical Position"));
    vertical->setObjectName(QStringLiteral("rg_super_sub"));
    auto *vl = new QHBoxLayout(vertical);
    normalScriptButton = new QRadioButton(QStringLiteral("normal scipt"));
    superscriptButton = new QRadioButton(QStringLiteral("superscript"));
    subscriptButton = new QRadioButton(QStringLiteral("subscript"));
    // The group makes the three buttons exclusive and gives them one common signal.
    auto *group = new QButtonGroup(vertical);
    for (QRadioButton *r : {normalScriptButton, superscriptButton, subscriptButton}) {
        group->addButton(r);
        vl->addWidget(r);
    }
    outer->addWidget(vertical);

    auto *colours = new QHBoxLayout;
    fontColorButton = new QPushButton(QStringLiteral("Fontcolor"));
    fontColorButton->setObjectName(QStringLiteral("fontColorButton"));
    backgroundColorButton = new QPushButton(QStringLiteral("BackGround"));
    backgroundColorButton->setObjectName(QStringLiteral("backgroundColorButton"));
    hoverColorButton = new QPushButton(QStringLiteral("Hover Color"));
    hoverColorButton->setObjectName(QStringLiteral("hoverColorButton"));
    colours->addWidget(fontColorButton);
    colours->addWidget(backgroundColorButton);
    colours->addWidget(hoverColorButton);
    outer->addLayout(colours);

    // The view keeps this one document for the dialog's lifetime; fillPreview() replaces the
    // document's content and not the document.
    preview = new RichTextView(m_previewDoc.get());
    preview->setObjectName(QStringLiteral("RVE"));
    preview->setMinimumHeight(90);
    outer->addWidget(preview, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    outer->addLayout(buttons);
    resize(520, 460);

    // Typing in the preview is not connected to any handler, so this last store is what picks up a
    // changed sample text before the dialog closes.
    connect(okButton, &QPushButton::clicked, this, [this] {
        storeStyle();
        accept();
    });
    // Nothing is rolled back here: m_styles keeps what the handlers have stored, so the dialog's
    // result has to tell the caller whether to use styles().
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // When this runs, m_current still names the tab being left, so storing has to come before
    // showStyle() moves it on. An index of -1 is what the tab bar reports once its last tab is
    // gone.
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (m_showing || index < 0)
            return;
        // The style being left keeps what its controls hold.
        storeStyle();
        showStyle(index);
    });
    // The three disabled boxes are left out, as storeStyle() does not read them.
    for (QCheckBox *b : {boldBox, italicBox, underlineBox, strikeOutBox, overlineBox, protectedBox, readOnlyBox})
        connect(b, &QCheckBox::toggled, this, &TextStyleDialog::controlChanged);
    // A switch toggles two buttons, the old one off and the new one on. Reacting to the second
    // alone stores once, with the new button already checked.
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        if (on)
            controlChanged();
    });
    connect(fontBox, &QComboBox::currentTextChanged, this, &TextStyleDialog::controlChanged);
    connect(sizeBox, &QComboBox::currentTextChanged, this, &TextStyleDialog::controlChanged);
    // The tab caption follows the name as it is typed. While a style is being loaded this must not
    // run, because the other controls still hold the values of the previous style.
    connect(nameEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_showing)
            return;
        if (tabs->currentIndex() >= 0)
            tabs->setTabText(tabs->currentIndex(), text);
        controlChanged();
    });
    connect(fontColorButton, &QPushButton::clicked, this, &TextStyleDialog::chooseFontColor);
    connect(backgroundColorButton, &QPushButton::clicked, this, &TextStyleDialog::chooseBackgroundColor);
    connect(hoverColorButton, &QPushButton::clicked, this, &TextStyleDialog::chooseHoverColor);
}

// Defined here because the header only declares RichDocument, and unique_ptr needs the complete
// type to delete it.
TextStyleDialog::~TextStyleDialog() = default;

void TextStyleDialog::setup(const StyleSet &styles, int styleSetNumber, int style, BgrColor pageColor)
{
    // Removing and adding tabs changes the current tab and fires currentChanged. The flag keeps
    // that handler from storing old control values into the new set; the explicit showStyle() at
    // the end does the loading instead.
    m_showing = true;
    m_styles = styles;
    m_styleSetNumber = styleSetNumber;
    m_pageColor = pageColor;
    setWindowTitle(QStringLiteral("Edit TextStyles, set = ") + QString::number(styleSetNumber));
    // The widget needs a real colour, so clNone is shown as white here. m_pageColor keeps clNone,
    // and the preview's cell and table receive that.
    const QColor page = pageColor == clNone ? QColor(Qt::white) : bgrToQColor(pageColor);
    QPalette p = preview->viewport()->palette();
    p.setColor(QPalette::Base, page);
    preview->viewport()->setPalette(p);
    preview->setPageColor(page);
    while (tabs->count() > 0)
        tabs->removeTab(0);
    for (const TextStyle &t : m_styles.textStyles)
        tabs->addTab(t.name);
    // Read-only is a state of the preview and not part of a style, so it starts off with each
    // setup. The box's handler is muted at this point, hence the preview is unlocked directly.
    readOnlyBox->setChecked(false);
    preview->setReadOnly(false);
    preview->setEnabled(true);
    // A style number outside the set goes to the nearest end: with 5 styles, 7 becomes 4 and -1
    // becomes 0.
    m_current = std::clamp(style, 0, int(m_styles.textStyles.size()) - 1);
    tabs->setCurrentIndex(m_current);
    m_showing = false;
    showStyle(m_current);
}

void TextStyleDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The cell fills the preview once the preview has its size.
    fillPreview();
}

// Works both from code and from a click on a tab; in the second case the tab is already current
// and is not set again. An invalid number leaves controls and m_current alone. The flag is cleared
// at the end whatever it was before, so a caller that needs it longer has to set it again.
void TextStyleDialog::showStyle(int style)
{
    if (style < 0 || style >= int(m_styles.textStyles.size()))
        return;
    m_showing = true;
    m_current = style;
    if (tabs->currentIndex() != style)
        tabs->setCurrentIndex(style);
    const TextStyle &t = m_styles.textStyles[style];
    nameEdit->setText(t.name);
    fontBox->setCurrentText(t.font.name);
    sizeBox->setCurrentText(QString::number(t.font.size));
    boldBox->setChecked(t.font.bold);
    italicBox->setChecked(t.font.italic);
    underlineBox->setChecked(t.font.underline);
    strikeOutBox->setChecked(t.font.strikeOut);
    overlineBox->setChecked(t.overline);
    crEndsStyleBox->setChecked(t.nextStyle >= 0);
    // Any protection flag ticks the box, not just TextProtection::Protected.
    protectedBox->setChecked(t.protection != 0);
    htmlLinksBox->setChecked(t.jump);
    hoverColorButton->setEnabled(t.jump);
    // This follows from the style's number, not from anything stored in the style.
    fixedFontBox->setChecked(style == TextStyleRole::FixedFont);
    if (t.vAlign == 2)
        superscriptButton->setChecked(true);
    else if (t.vAlign == 1)
        subscriptButton->setChecked(true);
    else
        normalScriptButton->setChecked(true);
    fillPreview();
    m_showing = false;
}

// Rebuilds the preview as a borderless table of one cell, which allows the line to be centred
// vertically. The sample gets style m_current and the text around it style 0. The cell is 20 less
// than the preview's height but at least 20: a height of 90 gives 70, a height of 30 gives 20.
void TextStyleDialog::fillPreview()
{
    RichCell cell;
    cell.vAlign = RichCellAlign::Middle;
    cell.bestHeight = std::max(20, preview->height() - 20);
    cell.color = m_pageColor;
    RichItem before = RichItem::textItem(Before, 0, true);
    cell.items = {before, RichItem::textItem(sampleText(), m_current), RichItem::textItem(After, 0)};
    auto table = std::make_shared<RichTable>();
    table->rows = 1;
    table->columns = 1;
    table->borderWidth = 0;
    table->cellPadding = 0;
    table->cellSpacing = 0;
    table->color = m_pageColor;
    table->cells = {cell};
    RichItem item;
    item.style = RichItemStyle::Table;
    item.table = table;
    // The items hold style numbers, so the edited set is handed over before them on each rebuild.
    m_previewDoc->setStyleSet(m_styles);
    m_previewDoc->setItems({item});
}

QString TextStyleDialog::previewText() const
{
    return m_previewDoc->toPlainText();
}

// Reads the sample out of the preview before anything else is stored, because fillPreview() at the
// end replaces the preview's content and would lose what was typed there.
void TextStyleDialog::storeStyle()
{
    if (m_current < 0 || m_current >= int(m_styles.textStyles.size()))
        return;
    preview->setReadOnly(readOnlyBox->isChecked());
    preview->setEnabled(!readOnlyBox->isChecked());
    // The sample is what stands between the two pieces of normal text.
    QString text = m_previewDoc->toPlainText();
    // Taking the first Before and the last After keeps a sample whole even when it contains one of
    // the marks. With Before at 0 and "Sample Text" behind it, the sample starts at 12, After is
    // found at 23, and 11 characters are taken.
    const qsizetype from = text.indexOf(Before);
    const qsizetype to = text.lastIndexOf(After);
    // When a mark was damaged by typing, the previous sample stays. The second test also rejects
    // marks that share their blanks: in "Normal >>>  <<< Normal" After is found at 10, before the
    // end of Before at 12.
    if (from >= 0 && to >= from + Before.size())
        sampleText() = text.mid(from + Before.size(), to - from - Before.size());
    TextStyle &t = m_styles.textStyles[m_current];
    t.name = nameEdit->text();
    t.font.name = fontBox->currentText();
    bool ok = false;
    const int size = sizeBox->currentText().trimmed().toInt(&ok);
    // Text that is no whole number from 1 to 1638 is stored as 10, so "", "abc", "10.5" and "2000"
    // all give 10. The box keeps showing what was typed.
    t.font.size = ok && size > 0 && size <= 1638 ? size : 10;
    t.font.bold = boldBox->isChecked();
    t.font.italic = italicBox->isChecked();
    t.font.underline = underlineBox->isChecked();
    t.font.strikeOut = strikeOutBox->isChecked();
    t.overline = overlineBox->isChecked();
    // The reverse of the choice in showStyle(): 2 is superscript, 1 subscript and 0 normal.
    t.vAlign = superscriptButton->isChecked() ? 2 : subscriptButton->isChecked() ? 1 : 0;
    // Ticked, the box adds its flag and leaves other protection flags in place; unticked, it
    // clears them all.
    if (protectedBox->isChecked())
        t.protection |= TextProtection::Protected;
    else
        t.protection = 0;
    fillPreview();
}

void TextStyleDialog::controlChanged()
{
    if (!m_showing)
        storeStyle();
}

// `color` refers to a field of the style at m_current. The chooser works on the copy `c`, so the
// field stays as it was when the choice is cancelled or no chooser is installed.
bool TextStyleDialog::chooseColor(QPushButton *button, BgrColor &color, BgrColor autoColor)
{
    // The top right corner of the button in screen coordinates, which places the chooser beside
    // it.
    const QPoint at = button->mapToGlobal(QPoint(button->width(), 0));
    BgrColor c = color;
    bool chosen = false;
    if (FormatToolPanels::colorChooser())
        chosen = FormatToolPanels::colorChooser()(at.x(), at.y(), c, autoColor, QStringLiteral("auto"));
    if (!chosen)
        return false;
    // storeStyle() does not touch colours, so the field is set here first; the call then stores
    // the other controls and redraws the preview with the new colour.
    color = c;
    storeStyle();
    return true;
}

void TextStyleDialog::chooseFontColor()
{
    chooseColor(fontColorButton, m_styles.textStyles[m_current].font.color, clBlack);
}

// The page colour is passed as the automatic one, where the font colour uses black and the hover
// colour blue.
void TextStyleDialog::chooseBackgroundColor()
{
    chooseColor(backgroundColorButton, m_styles.textStyles[m_current].backColor, m_pageColor);
}

// showStyle() enables the button for this only when the style's `jump` is set.
void TextStyleDialog::chooseHoverColor()
{
    chooseColor(hoverColorButton, m_styles.textStyles[m_current].hoverColor, clBlue);
}

} // namespace zorvo
