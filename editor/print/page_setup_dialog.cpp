/*
 * Shows a PageSetup in a dialog with two tabs, margins with options and header with footer, and
 * writes the result back. runPageSetupDialog loads the controls, runs the dialog, and stores into
 * the caller's set-up after OK. The controls hold the edited state; m_workMargins serves only to
 * convert numbers when the unit changes. In the header and footer boxes a text line is one item,
 * and its font is kept in the text's character format. The toolbar commands act on m_activeBox,
 * the box that last had the focus, and on the line holding its caret.
 */
#include "editor/print/page_setup_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dialog_service.h"

namespace zorvo {

namespace {

// The exact font of a line travels in its characters' format, beside the
// format's own font properties, so that a stored font comes back unchanged.
constexpr int LineFontProperty = QTextFormat::UserProperty + 1;

enum StyleToggle { ToggleBold, ToggleItalic, ToggleUnderline };

// Wraps Qt's font and colour dialogs as replaceable functions. Both return false on cancel and
// then leave the caller's value as it was.
PageSetupDialogs defaultPageSetupDialogs()
{
    PageSetupDialogs d;
    d.chooseFont = [](QWidget *parent, QFont &font) {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, font, parent);
        if (ok)
            font = f;
        return ok;
    };
    d.chooseColor = [](QWidget *parent, QColor &color) {
        const QColor c = QColorDialog::getColor(color, parent);
        if (!c.isValid())
            return false;
        color = c;
        return true;
    };
    return d;
}

// Falls back to the application font at 10 points, as the printer does. The two must agree: a line
// in this font is stored without a font, and the printer then has to pick the same one.
QFont defaultBandFont(const QString &stored)
{
    QFont f;
    if (!stored.isEmpty() && f.fromString(stored))
        return f;
    f = QApplication::font();
    f.setPointSize(10);
    return f;
}

// Writes the font twice: as normal format properties for display, and as a string under
// LineFontProperty for reading back.
QTextCharFormat formatFor(const QFont &font)
{
    QTextCharFormat fmt;
    fmt.setFont(font);
    fmt.setProperty(LineFontProperty, font.toString());
    return fmt;
}

// The string is preferred; text whose format lacks it, or holds one that cannot be read, gives the
// font built from the ordinary properties.
QFont fontOfFormat(const QTextCharFormat &fmt)
{
    QFont f;
    if (fmt.hasProperty(LineFontProperty) && f.fromString(fmt.stringProperty(LineFontProperty)))
        return f;
    return fmt.font();
}

// The lines of a box as printed: none for an empty box, no trailing empty line.
QStringList boxLines(QTextEdit *box)
{
    QStringList lines = box->toPlainText().split(QLatin1Char('\n'));
    // Splitting empty text gives one empty string, which is dropped here. "a", a line break, "b"
    // and a line break split into three parts and leave two lines. Empty lines in between stay, as
    // they count for the line numbers.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// ---------------------------------------------------------------- ColorSample

ColorSample::ColorSample(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(30, 18);
}

void ColorSample::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void ColorSample::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // The outline of drawRect reaches one pixel beyond the given size, so the rectangle is made
    // smaller to keep the right and bottom lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- dialog

PageSetupDialogs &PageSetupDialog::dialogs()
{
    // One set shared by every PageSetupDialog. A function assigned through the returned reference
    // stays in use until resetDialogs puts the standard ones back.
    static PageSetupDialogs d = defaultPageSetupDialogs();
    return d;
}

void PageSetupDialog::resetDialogs()
{
    dialogs() = defaultPageSetupDialogs();
}

// Both pages must be built before the signals are connected and the commands updated, because
// those use the boxes and actions made there.
PageSetupDialog::PageSetupDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PageSetupDlg"));
    setWindowTitle(QStringLiteral("Page Setup"));
    auto *layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    layout->addWidget(pages);
    buildMarginsPage();
    buildHeaderFooterPage();
    noteLabel = new QLabel(this);
    noteLabel->setWordWrap(true);
    noteLabel->hide();
    layout->addWidget(noteLabel);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PageSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PageSetupDialog::reject);
    layout->addWidget(buttons);

    m_activeBox = headerLeftBox;
    connect(pages, &QTabWidget::currentChanged, this, [this] { updateCommands(); });
    // The signal comes from the application and reports focus changes in any window. Naming this
    // dialog as the receiver ends the connection when the dialog is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus going to another window, such as the font dialog, leaves the active box and the
        // commands as they are.
        if (!now || now->window() != this)
            return;
        // The focus can be reported for the text box or for its inner viewport; both mean the same
        // box.
        for (QTextEdit *box : boxes())
            if (now == box || now == box->viewport())
                setActiveHFBox(box);
        updateCommands();
    });
    updateCommands();
}

void PageSetupDialog::buildMarginsPage()
{
    marginsPage = new QWidget;
    auto *grid = new QGridLayout(marginsPage);
    // Creates an edit, stores it in the member passed by reference and places it to the right of
    // its label. The event filter installed here is what brings its key presses to eventFilter.
    auto edit = [&](QLineEdit *&e, const char *name, const QString &label, int row, int col) {
        e = new QLineEdit(marginsPage);
        e->setObjectName(QString::fromLatin1(name));
        e->installEventFilter(this);
        grid->addWidget(new QLabel(label, marginsPage), row, col);
        grid->addWidget(e, row, col + 1);
    };
    edit(leftEdit, "EditLeft", QStringLiteral("Left:"), 0, 0);
    edit(rightEdit, "EditRight", QStringLiteral("Right:"), 1, 0);
    edit(topEdit, "EditTop", QStringLiteral("Top:"), 2, 0);
    edit(bottomEdit, "EditBottom", QStringLiteral("Bottom:"), 3, 0);
    edit(gutterEdit, "EditGutter", QStringLiteral("Gutter"), 4, 0);
    edit(headerEdit, "EditHeader", QStringLiteral("Header:"), 0, 2);
    edit(footerEdit, "EditFooter", QStringLiteral("Footer:"), 1, 2);
    edit(hfInternalMarginEdit, "EditHFInternalMargin", QStringLiteral("HFInternalMargin:"), 2, 2);
    edit(leftHFTextIndentEdit, "EditLeftHFTextIndent", QStringLiteral("LeftHFTextIndent:"), 3, 2);
    edit(rightHFTextIndentEdit, "EditRightHFTextIndent", QStringLiteral("RightHFTextIndent:"), 4, 2);

    unitsCombo = new QComboBox(marginsPage);
    unitsCombo->setObjectName(QStringLiteral("CBUnits"));
    // The order has to match the values of PageUnits, because the combo index is cast to that type
    // and back.
    unitsCombo->addItems({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("Inches"),
                          QStringLiteral("Thousandths Of Inches")});
    grid->addWidget(new QLabel(QStringLiteral("Units:"), marginsPage), 5, 0);
    grid->addWidget(unitsCombo, 5, 1);
    // Connected after the items are added: adding the first one changes the index from -1 to 0 and
    // would otherwise start a unit conversion before any margins are loaded.
    connect(unitsCombo, &QComboBox::currentIndexChanged, this, &PageSetupDialog::unitsChanged);

    auto check = [&](QCheckBox *&c, const char *name, const QString &text, int row, int col) {
        c = new QCheckBox(text, marginsPage);
        c->setObjectName(QString::fromLatin1(name));
        grid->addWidget(c, row, col, 1, 2);
    };
    check(mirrorMarginsCheck, "CBMirrorMargins", QStringLiteral("Mirror margins"), 6, 0);
    check(lineNumbersCheck, "CBLineNumbers", QStringLiteral("Line numbers"), 7, 0);
    check(lineNumbersInMarginCheck, "CBLineNumbersInMargin", QStringLiteral("Print line numbers in margin"), 8, 0);
    check(highlightCheck, "CBHighlight", QStringLiteral("Syntax print"), 6, 2);
    check(colorsCheck, "CBColors", QStringLiteral("Use colors"), 7, 2);
    check(wrapCheck, "CBWrap", QStringLiteral("Wrap lines"), 8, 2);
    grid->setRowStretch(9, 1);
    pages->addTab(marginsPage, QStringLiteral("Margins && Options"));
}

void PageSetupDialog::buildHeaderFooterPage()
{
    headerFooterPage = new QWidget;
    auto *layout = new QVBoxLayout(headerFooterPage);
    toolBar = new QToolBar(headerFooterPage);
    // Creates a toolbar action, stores it in the member passed by reference and connects it to the
    // given function.
    auto add = [&](QAction *&a, const char *name, const QString &hint, auto slot) {
        a = toolBar->addAction(hint);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
        // The box keeps the focus while a command runs on it.
        if (QWidget *w = toolBar->widgetForAction(a))
            w->setFocusPolicy(Qt::NoFocus);
    };
    add(pageNumAction, "PageNumCmd", QStringLiteral("Page number"), [this] { insertMacro(QStringLiteral("$PAGENUM$")); });
    add(pagesAction, "PagesCmd", QStringLiteral("Num. pages"), [this] { insertMacro(QStringLiteral("$PAGECOUNT$")); });
    add(timeAction, "TimeCmd", QStringLiteral("Time"), [this] { insertMacro(QStringLiteral("$TIME$")); });
    add(dateAction, "DateCmd", QStringLiteral("Date"), [this] { insertMacro(QStringLiteral("$DATE$")); });
    add(titleAction, "TitleCmd", QStringLiteral("Title"), [this] { insertMacro(QStringLiteral("$TITLE$")); });
    toolBar->addSeparator();
    add(fontAction, "FontCmd", QStringLiteral("Font"), [this] { chooseLineFont(); });
    add(boldAction, "BoldCmd", QStringLiteral("Bold"), [this] { toggleBold(); });
    add(italicAction, "ItalicCmd", QStringLiteral("Italic"), [this] { toggleItalic(); });
    add(underlineAction, "UnderlineCmd", QStringLiteral("Underline"), [this] { toggleUnderline(); });
    layout->addWidget(toolBar);

    // Builds the header or the footer half from the same code. References to the members, chosen
    // by isHeader, let the rest of the function assign widgets without asking again which half it
    // is.
    auto group = [&](const QString &title, bool isHeader) {
        auto *box = new QGroupBox(title, headerFooterPage);
        auto *grid = new QGridLayout(box);
        const QString prefix = isHeader ? QStringLiteral("REHeader") : QStringLiteral("REFooter");
        QTextEdit **edits[3] = {isHeader ? &headerLeftBox : &footerLeftBox, isHeader ? &headerCenterBox : &footerCenterBox,
                                isHeader ? &headerRightBox : &footerRightBox};
        const char *names[3] = {"Left", "Center", "Right"};
        for (int i = 0; i < 3; ++i) {
            auto *e = new QTextEdit(box);
            e->setObjectName(prefix + QLatin1String(names[i]));
            // Pasted text comes in without its own formatting, so fonts are set through the
            // dialog's line commands.
            e->setAcceptRichText(false);
            e->setLineWrapMode(QTextEdit::NoWrap);
            // Tab moves on to the next control, so typing it puts no tab character into a line.
            e->setTabChangesFocus(true);
            // The pointer is captured by value because the loop variable is gone when the signal
            // arrives. Caret moves in a box that is not active must not overwrite the remembered
            // line and column.
            connect(e, &QTextEdit::cursorPositionChanged, this, [this, e] {
                if (e == m_activeBox)
                    getCaretLineCol();
            });
            grid->addWidget(e, 0, i);
            *edits[i] = e;
        }
        QCheckBox *&mirror = isHeader ? headerMirrorCheck : footerMirrorCheck;
        mirror = new QCheckBox(QStringLiteral("Mirror position"), box);
        grid->addWidget(mirror, 1, 0);
        auto *appearance = new QGroupBox(QStringLiteral("Appearance"), box);
        auto *ag = new QGridLayout(appearance);
        QCheckBox *&line = isHeader ? headerLineCheck : footerLineCheck;
        QCheckBox *&frame = isHeader ? headerBoxCheck : footerBoxCheck;
        QCheckBox *&shadow = isHeader ? headerShadowCheck : footerShadowCheck;
        line = new QCheckBox(isHeader ? QStringLiteral("Line under") : QStringLiteral("Line above"), appearance);
        frame = new QCheckBox(QStringLiteral("Box"), appearance);
        shadow = new QCheckBox(QStringLiteral("Shadow"), appearance);
        ColorSample *&lineSample = isHeader ? headerLineSample : footerLineSample;
        ColorSample *&shadowSample = isHeader ? headerShadowSample : footerShadowSample;
        lineSample = new ColorSample(appearance);
        shadowSample = new ColorSample(appearance);
        QPushButton *&lineButton = isHeader ? headerLineColorButton : footerLineColorButton;
        QPushButton *&shadowButton = isHeader ? headerShadowColorButton : footerShadowColorButton;
        lineButton = new QPushButton(QStringLiteral("Line color"), appearance);
        shadowButton = new QPushButton(QStringLiteral("Shadow color"), appearance);
        // In a dialog, push buttons can become the default for Enter. Switching that off keeps
        // Enter from opening a colour dialog instead of pressing OK.
        lineButton->setAutoDefault(false);
        shadowButton->setAutoDefault(false);
        // The capture copies the pointer held by the member, so it stays usable after this
        // function ends. For that reason the sample must be created before the button is
        // connected.
        connect(lineButton, &QPushButton::clicked, this, [this, lineSample] { chooseSampleColor(lineSample); });
        connect(shadowButton, &QPushButton::clicked, this, [this, shadowSample] { chooseSampleColor(shadowSample); });
        ag->addWidget(line, 0, 0);
        ag->addWidget(frame, 1, 0);
        ag->addWidget(shadow, 2, 0);
        ag->addWidget(lineSample, 0, 1);
        ag->addWidget(lineButton, 0, 2);
        ag->addWidget(shadowSample, 1, 1);
        ag->addWidget(shadowButton, 1, 2);
        grid->addWidget(appearance, 1, 1, 1, 2);
        layout->addWidget(box);
    };
    group(QStringLiteral("Header"), true);
    group(QStringLiteral("Footer"), false);
    pages->addTab(headerFooterPage, QStringLiteral("Header && Footer"));
}

QList<QTextEdit *> PageSetupDialog::boxes() const
{
    return {headerLeftBox, headerCenterBox, headerRightBox, footerLeftBox, footerCenterBox, footerRightBox};
}

QList<QLineEdit *> PageSetupDialog::marginEdits() const
{
    return {leftEdit, rightEdit, topEdit, bottomEdit, gutterEdit, headerEdit, footerEdit, hfInternalMarginEdit,
            leftHFTextIndentEdit, rightHFTextIndentEdit};
}

// An empty text hides the label altogether, so no blank space is left above the buttons.
void PageSetupDialog::setNote(const QString &text)
{
    noteLabel->setText(text);
    noteLabel->setVisible(!text.isEmpty());
}

// Filters typing only. Pasted text does not pass through here, so editToFloat still has to check
// the whole content.
bool PageSetupDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Margin edits take digits, ".", backspace and Ctrl+P (16) only.
    if (event->type() == QEvent::KeyPress && marginEdits().contains(qobject_cast<QLineEdit *>(watched))) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Keys without text, such as the arrows, and longer texts are passed on.
        if (text.size() == 1) {
            const QChar c = text.at(0);
            const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                                 || c == QChar(8) || c == QChar(16) || !c.isPrint();
            // Returning true swallows the key, so the edit never sees a letter, a comma or a minus
            // sign.
            if (!allowed)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Every showing starts on the margins page with the left header box as the active one. The
// commands are then updated and the caret position is read again for that box.
void PageSetupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_activeBox = headerLeftBox;
    pages->setCurrentWidget(marginsPage);
    updateCommands();
    getCaretLineCol();
}

void PageSetupDialog::accept()
{
    // A margin that is no number keeps the dialog open on that edit.
    PageSetup probe;
    // Stores into a throwaway set-up just to check the margins; the caller's set-up stays
    // untouched until the dialog has closed with OK.
    if (!storeToPrint(probe))
        return;
    QDialog::accept();
}

// ---------------------------------------------------------------- margins

bool PageSetupDialog::editToFloat(QLineEdit *edit, double &value)
{
    // Accepts "12", "12.", "12.5" and ".5"; rejects empty text, "-1", "1,5" and "1e3". There is no
    // sign in the pattern, so a margin read here is never negative.
    static const QRegularExpression number(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString text = edit->text().trimmed();
    if (number.match(text).hasMatch()) {
        value = text.toDouble();
        return true;
    }
    DialogService::messageDlg(QStringLiteral("Invalid number!"), DlgType::Error, mbOK, this);
    // Focus is moved only on a visible dialog. The page holding the edit is brought to the front
    // first, since an edit on a hidden page cannot show the focus.
    if (isVisible()) {
        if (QWidget *page = edit->parentWidget(); page && pages->indexOf(page) >= 0)
            pages->setCurrentWidget(page);
        edit->setFocus();
    }
    return false;
}

// Reads the edits in a fixed order and stops at the first bad one, so the user gets one message at
// a time. Values read before that point are already in margins; a caller that gets false must not
// rely on the contents.
bool PageSetupDialog::storeMargins(PageMargins &margins)
{
    // During a unit change the combo already shows the new unit while the edits still hold numbers
    // in the old one. The unit that unitsChanged has set in margins must then be kept.
    if (!m_convertingUnits)
        margins.units = PageUnits(std::clamp(unitsCombo->currentIndex(), 0, 3));
    margins.mirrorMargins = mirrorMarginsCheck->isChecked();
    const std::pair<QLineEdit *, double *> order[] = {
        {leftEdit, &margins.left},       {rightEdit, &margins.right},
        {topEdit, &margins.top},         {bottomEdit, &margins.bottom},
        {gutterEdit, &margins.gutter},   {headerEdit, &margins.header},
        {footerEdit, &margins.footer},   {leftHFTextIndentEdit, &margins.leftHFTextIndent},
        {rightHFTextIndentEdit, &margins.rightHFTextIndent}, {hfInternalMarginEdit, &margins.hfInternalMargin},
    };
    for (const auto &[edit, target] : order) {
        double v = 0;
        if (!editToFloat(edit, v))
            return false;
        *target = v;
    }
    return true;
}

void PageSetupDialog::loadMargins(const PageMargins &margins)
{
    // Setting the combo would otherwise call unitsChanged, which would read and convert the edits
    // while they are being loaded.
    const QSignalBlocker block(unitsCombo);
    unitsCombo->setCurrentIndex(int(margins.units));
    // Remembers the unit in which the edits are now shown. unitsChanged needs it, as the combo no
    // longer tells the old unit by then.
    m_shownUnits = int(margins.units);
    // Ten significant digits hide the rounding noise of conversions: 0.1 + 0.2 is shown as "0.3".
    auto show = [](QLineEdit *e, double v) { e->setText(QString::number(v, 'g', 10)); };
    show(leftEdit, margins.left);
    show(rightEdit, margins.right);
    show(topEdit, margins.top);
    show(bottomEdit, margins.bottom);
    show(gutterEdit, margins.gutter);
    show(headerEdit, margins.header);
    show(footerEdit, margins.footer);
    show(hfInternalMarginEdit, margins.hfInternalMargin);
    show(leftHFTextIndentEdit, margins.leftHFTextIndent);
    show(rightHFTextIndentEdit, margins.rightHFTextIndent);
    mirrorMarginsCheck->setChecked(margins.mirrorMargins);
}

// Runs when the user picks another unit: reads the edits in the old unit, converts, and shows them
// in the new one. Going from mm to inches with "25.4" in an edit, the value is read as 25.4 mm,
// converted to 1 inch and shown as "1".
void PageSetupDialog::unitsChanged(int index)
{
    m_convertingUnits = true;
    m_workMargins.units = PageUnits(m_shownUnits);
    const bool ok = storeMargins(m_workMargins);
    m_convertingUnits = false;
    if (!ok) {
        // With an unreadable margin nothing is converted. The combo goes back to the old unit, its
        // signal blocked so that this method is not called again, and the typed text stays for
        // correction.
        const QSignalBlocker block(unitsCombo);
        unitsCombo->setCurrentIndex(m_shownUnits);
        return;
    }
    m_workMargins.convertTo(PageUnits(std::clamp(index, 0, 3)));
    loadMargins(m_workMargins);
}

// ---------------------------------------------------------------- load / store

void PageSetupDialog::loadFromPrint(const PageSetup &print)
{
    // The boxes must be empty before the items are loaded, since loadHeaderFooter adds lines to
    // whatever is there.
    for (QTextEdit *box : boxes())
        box->clear();
    loadMargins(print.margins);
    m_workMargins.units = print.margins.units;

    lineNumbersCheck->setChecked(print.lineNumbers);
    lineNumbersInMarginCheck->setChecked(print.lineNumbersInMargin);
    highlightCheck->setChecked(print.highlight);
    colorsCheck->setChecked(print.colors);
    wrapCheck->setChecked(print.wrap);
    // The band's default font is set before any text, so that typing in a box without items starts
    // in that font.
    m_headerFont = defaultBandFont(print.header.defaultFont);
    m_footerFont = defaultBandFont(print.footer.defaultFont);
    for (QTextEdit *box : {headerLeftBox, headerCenterBox, headerRightBox}) {
        box->setCurrentFont(m_headerFont);
        box->setCurrentCharFormat(formatFor(m_headerFont));
    }
    for (QTextEdit *box : {footerLeftBox, footerCenterBox, footerRightBox})
        box->setCurrentCharFormat(formatFor(m_footerFont));

    // frameTypes is a set of bits; each check box shows one of them, so several can be on
    // together.
    headerLineCheck->setChecked(print.header.frameTypes & hfFrameLine);
    headerBoxCheck->setChecked(print.header.frameTypes & hfFrameBox);
    headerShadowCheck->setChecked(print.header.frameTypes & hfFrameShaded);
    headerLineSample->setColor(print.header.lineColor);
    headerShadowSample->setColor(print.header.shadowColor);
    headerMirrorCheck->setChecked(print.header.mirrorPosition);
    footerLineCheck->setChecked(print.footer.frameTypes & hfFrameLine);
    footerBoxCheck->setChecked(print.footer.frameTypes & hfFrameBox);
    footerShadowCheck->setChecked(print.footer.frameTypes & hfFrameShaded);
    footerLineSample->setColor(print.footer.lineColor);
    footerShadowSample->setColor(print.footer.shadowColor);
    footerMirrorCheck->setChecked(print.footer.mirrorPosition);

    loadHeaderFooter(print.header, headerLeftBox, headerCenterBox, headerRightBox);
    loadHeaderFooter(print.footer, footerLeftBox, footerCenterBox, footerRightBox);
}

// Spreads the items of a band over its three boxes. An item without a font of its own gets the
// band's default, and any alignment other than right or centre goes to the left box.
void PageSetupDialog::loadHeaderFooter(const HeaderFooter &hf, QTextEdit *left, QTextEdit *center, QTextEdit *right)
{
    // Items in line order; each becomes the next line of its alignment's box.
    std::vector<HeaderFooterItem> items = hf.items;
    // A stable sort keeps items with the same line number in their stored order, which decides
    // their order within a box.
    std::stable_sort(items.begin(), items.end(),
                     [](const HeaderFooterItem &a, const HeaderFooterItem &b) { return a.lineNumber < b.lineNumber; });
    const QFont fallback = defaultBandFont(hf.defaultFont);
    for (const auto &item : items) {
        QTextEdit *box = item.alignment == hfaRight ? right : item.alignment == hfaCenter ? center : left;
        QTextCursor c(box->document());
        // A new document already contains one empty line. The first item is written into it;
        // starting a new block there would leave a blank line on top.
        const bool first = box->document()->isEmpty() && box->document()->blockCount() == 1;
        c.movePosition(QTextCursor::End);
        QFont font = fallback;
        if (!item.font.isEmpty())
            font.fromString(item.font);
        if (!first)
            c.insertBlock();
        c.insertText(item.text, formatFor(font));
        // The text already has its font from the insertion; this call also sets the block's own
        // format, from which lineFont reads the font of a line without characters.
        setLineFont(box, box->document()->blockCount() - 1, font);
    }
}

// Appends the lines of one box as items, numbered from 1 within that box. Left, centre and right
// lines with the same number therefore share one printed line. The caller clears the items first.
void PageSetupDialog::storeHeaderFooter(HeaderFooter &hf, QTextEdit *box, int alignment)
{
    const QString fallback = defaultBandFont(hf.defaultFont).toString();
    const QStringList lines = boxLines(box);
    for (int i = 0; i < lines.size(); ++i) {
        HeaderFooterItem item;
        item.text = lines[i];
        const QString font = lineFont(box, i).toString();
        // A line in the default font is stored with an empty font, so it follows the band's
        // default if that changes later.
        item.font = font == fallback ? QString() : font;
        item.lineNumber = i + 1;
        item.alignment = alignment;
        hf.items.push_back(item);
    }
}

// Margins come first because they are the part that can fail; on false, options, header and footer
// in print are still as they were. The default fonts of the bands are read but not written, so
// print keeps its own.
bool PageSetupDialog::storeToPrint(PageSetup &print)
{
    if (!storeMargins(print.margins))
        return false;
    print.lineNumbers = lineNumbersCheck->isChecked();
    print.lineNumbersInMargin = lineNumbersInMarginCheck->isChecked();
    print.highlight = highlightCheck->isChecked();
    print.colors = colorsCheck->isChecked();
    print.wrap = wrapCheck->isChecked();

    // Joins the three check boxes into one bit set, the reverse of the tests in loadFromPrint.
    auto frames = [](QCheckBox *line, QCheckBox *box, QCheckBox *shadow) {
        return (line->isChecked() ? hfFrameLine : 0) | (box->isChecked() ? hfFrameBox : 0)
               | (shadow->isChecked() ? hfFrameShaded : 0);
    };
    print.header.frameTypes = frames(headerLineCheck, headerBoxCheck, headerShadowCheck);
    print.header.lineColor = headerLineSample->color();
    print.header.shadowColor = headerShadowSample->color();
    print.header.mirrorPosition = headerMirrorCheck->isChecked();
    print.footer.frameTypes = frames(footerLineCheck, footerBoxCheck, footerShadowCheck);
    print.footer.lineColor = footerLineSample->color();
    print.footer.shadowColor = footerShadowSample->color();
    print.footer.mirrorPosition = footerMirrorCheck->isChecked();

    // Storing appends, so without clearing the old items they would be printed together with the
    // new ones. The same holds for the footer below.
    print.header.items.clear();
    storeHeaderFooter(print.header, headerLeftBox, hfaLeft);
    storeHeaderFooter(print.header, headerCenterBox, hfaCenter);
    storeHeaderFooter(print.header, headerRightBox, hfaRight);
    print.footer.items.clear();
    storeHeaderFooter(print.footer, footerLeftBox, hfaLeft);
    storeHeaderFooter(print.footer, footerCenterBox, hfaCenter);
    storeHeaderFooter(print.footer, footerRightBox, hfaRight);
    return true;
}

// ---------------------------------------------------------------- line fonts

QFont PageSetupDialog::lineFont(QTextEdit *box, int line)
{
    const QTextBlock block = box->document()->findBlockByNumber(line);
    // A line number beyond the text gives the box's current typing font.
    if (!block.isValid())
        return box->currentFont();
    // A block's length includes its line separator, so an empty line has length 1 and no character
    // to ask.
    if (block.length() > 1) {
        QTextCursor c(block);
        // The cursor reports the format of the character before it. Moving one step to the right
        // makes that the line's first character, whose font stands for the whole line.
        c.movePosition(QTextCursor::NextCharacter);
        return fontOfFormat(c.charFormat());
    }
    return fontOfFormat(block.charFormat());
}

void PageSetupDialog::setLineFont(QTextEdit *box, int line, const QFont &font)
{
    const QTextBlock block = box->document()->findBlockByNumber(line);
    if (!block.isValid())
        return;
    QTextCursor c(block);
    // Covers the text of the line without the separator, so neighbouring lines keep their fonts.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    const QTextCharFormat fmt = formatFor(font);
    c.setCharFormat(fmt);
    // The block format carries the font of a line that has no characters; lineFont reads it back
    // from there.
    c.setBlockCharFormat(fmt);
}

// ---------------------------------------------------------------- commands

void PageSetupDialog::setActiveHFBox(QTextEdit *box)
{
    // Ignores anything that is not one of the six boxes, null included, so the active box cannot
    // become a foreign widget.
    if (!boxes().contains(box))
        return;
    m_activeBox = box;
    getCaretLineCol();
}

// Enables the commands only while the active box has the focus. When the focus moves to a margin
// edit or a check box they turn grey, though the active box is remembered.
void PageSetupDialog::updateCommands()
{
    const bool on = m_activeBox && m_activeBox->hasFocus();
    for (QAction *a : {pageNumAction, pagesAction, timeAction, dateAction, titleAction, fontAction, boldAction,
                       italicAction, underlineAction})
        a->setEnabled(on);
}

void PageSetupDialog::getCaretLineCol()
{
    if (!m_activeBox)
        return;
    const QTextCursor c = m_activeBox->textCursor();
    const QTextBlock block = m_activeBox->document()->findBlock(c.selectionStart());
    m_caretLine = block.blockNumber();
    m_caretColumn = c.selectionStart() - block.position();
}

// Highlights a whole line, first saving where the selection started. There is a single saved
// position, so each call is to be followed by restoreCaret before the next one.
void PageSetupDialog::selectLine(int n)
{
    QTextCursor c = m_activeBox->textCursor();
    m_savedSelStart = c.selectionStart();
    const QTextBlock block = m_activeBox->document()->findBlockByNumber(n);
    if (!block.isValid())
        return;
    c.setPosition(block.position());
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    m_activeBox->setTextCursor(c);
}

// Puts the caret back at the saved position without a selection. The position still fits because
// changing a font does not change the length of the text.
void PageSetupDialog::restoreCaret()
{
    QTextCursor c = m_activeBox->textCursor();
    c.setPosition(m_savedSelStart);
    m_activeBox->setTextCursor(c);
}

void PageSetupDialog::insertMacro(const QString &macro)
{
    if (!m_activeBox)
        return;
    // Inserting replaces a selection if there is one, and the macro takes the character format at
    // the cursor, so it appears in the font of its surroundings.
    m_activeBox->textCursor().insertText(macro);
}

// Changes the font of the caret's whole line, not of a selected part. The line stays highlighted
// while the font dialog is open, and the caret is restored after cancel as well.
void PageSetupDialog::chooseLineFont()
{
    if (!m_activeBox)
        return;
    getCaretLineCol();
    // Copied because selecting the line moves the cursor, which makes the box's signal call
    // getCaretLineCol and write the member again.
    const int line = m_caretLine;
    selectLine(line);
    QFont font = lineFont(m_activeBox, line);
    if (dialogs().chooseFont(this, font))
        setLineFont(m_activeBox, line, font);
    restoreCaret();
}

// Flips one attribute for the caret's whole line, using the same select, change and restore steps
// as chooseLineFont. The line's first character decides the starting state: if it is bold, the
// entire line becomes not bold.
void PageSetupDialog::toggleStyle(int which)
{
    if (!m_activeBox)
        return;
    getCaretLineCol();
    const int line = m_caretLine;
    selectLine(line);
    QFont font = lineFont(m_activeBox, line);
    switch (which) {
    case ToggleBold: font.setBold(!font.bold()); break;
    case ToggleItalic: font.setItalic(!font.italic()); break;
    case ToggleUnderline: font.setUnderline(!font.underline()); break;
    }
    setLineFont(m_activeBox, line, font);
    restoreCaret();
}

void PageSetupDialog::toggleBold() { toggleStyle(ToggleBold); }
void PageSetupDialog::toggleItalic() { toggleStyle(ToggleItalic); }
void PageSetupDialog::toggleUnderline() { toggleStyle(ToggleUnderline); }

// Opens the colour choice on the sample's present colour; a cancelled choice leaves the sample
// alone. The colour reaches the set-up only when storeToPrint reads the sample.
void PageSetupDialog::chooseSampleColor(ColorSample *sample)
{
    QColor c = sample->color();
    if (dialogs().chooseColor(this, c))
        sample->setColor(c);
}

// ---------------------------------------------------------------- command

bool runPageSetupDialog(QWidget *parent, PageSetup &setup, const QString &note)
{
    PageSetupDialog dlg(parent);
    // Loading comes before exec so that the controls already show the set-up when the dialog
    // appears.
    dlg.loadFromPrint(setup);
    dlg.setNote(note);
    // Cancel returns false with setup untouched, so a caller can use the result to decide whether
    // there is anything to save.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The margins have already passed the check in accept, and the dialog's controls still hold
    // the same values after it has closed.
    return dlg.storeToPrint(setup);
}

} // namespace zorvo
