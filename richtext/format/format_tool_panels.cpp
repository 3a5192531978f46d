/*
 * Builds the formatting buttons of a rich-text window, passes their clicks to RichFormatting or
 * the window's style sets, and keeps their look in step with the document. A click works on a copy
 * of the view's cursor, changes nothing in a read-only view, then runs followCaret, which sets the
 * checked states from the text itself. Style-set changes go the other way: the window's set is
 * changed first, setStyleSetNumber hands it to the document, and updateStyleButtons or
 * showBackground then reads it back from there. m_syncing separates the user's use of the
 * style-set box from updates made by the code.
 */
#include "richtext/format/format_tool_panels.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>

#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/format/rich_formatting.h"
#include "richtext/format/text_style_dialog.h"
#include "shell/color/color_dialog.h"
#include "shell/data/shared_services.h"

namespace zorvo {

// Paragraph style of each alignment button, in the order of ParaHints and ParaCaptions. Style 1
// has no button, so a position here is not a style number: position 1 is style 2, "Center".
const int FormatToolPanels::ParaButtonStyles[4] = {0, 2, 3, 4};

namespace {

// The position is the text style number. Three captions are empty; updateStyleButtons gives every
// style button its style's name as tooltip.
const char *const StyleCaptions[FormatToolPanels::TextStyleButtons]
    = {"n", "H", "h", "c", "L", "x", "m", "", "", "", "n", "uni", "ff"};
const char *const ParaHints[4] = {"align left", "align centered", "align right", "align justify"};
const char *const ParaCaptions[4] = {"Left", "Center", "Right", "Justify"};

// The button is made without a parent; the panel layout it is inserted into gives it one.
QToolButton *formatToolButton(const QString &name, const QString &caption, const QString &hint, bool checkable)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(false);
    b->setMinimumSize(24, 22);
    return b;
}

// Shows a text style on its own button. The size is held within 6 to 14 points, so a 36-point
// heading shows at 14 and a 4-point style at 6; the style itself is not changed.
QFont buttonFont(const TextStyle &t)
{
    QFont f(t.font.name);
    // The button keeps a size it can show.
    f.setPointSize(std::clamp(t.font.size, 6, 14));
    f.setBold(t.font.bold);
    f.setItalic(t.font.italic);
    f.setUnderline(t.font.underline);
    f.setStrikeOut(t.font.strikeOut);
    f.setOverline(t.overline);
    return f;
}

} // namespace

// Returns a reference to one function shared by all windows, so callers install a handler by
// assigning to the result. It starts empty, and chooseBackgroundColor tests for that before
// calling it.
std::function<void(RichTextEditorWindow *)> &FormatToolPanels::cellColorHandler()
{
    static std::function<void(RichTextEditorWindow *)> handler;
    return handler;
}

// Shared by all windows and replaceable by assignment, like cellColorHandler, but it starts out as
// the shared dialog, selectColor.
std::function<bool(int, int, BgrColor &, BgrColor, const QString &)> &FormatToolPanels::colorChooser()
{
    static std::function<bool(int, int, BgrColor &, BgrColor, const QString &)> chooser = &selectColor;
    return chooser;
}

// Starts empty, in which case editTextStyle runs the dialog modally itself.
std::function<bool(TextStyleDialog *)> &FormatToolPanels::styleDialogRunner()
{
    static std::function<bool(TextStyleDialog *)> runner;
    return runner;
}

// Each call adds another creation hook, so a second call would give later windows two sets of
// tools. The new object needs no delete here: the window is its QObject parent.
void FormatToolPanels::install()
{
    auto &created = RichTextEditorWindow::hooks().onCreated;
    created.push_back([](RichTextEditorWindow *w) { new FormatToolPanels(w); });
}

// Works because the constructor makes the window the parent; the search stays among direct
// children. A null window gives null.
FormatToolPanels *FormatToolPanels::of(RichTextEditorWindow *window)
{
    return window ? window->findChild<FormatToolPanels *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

FormatToolPanels::FormatToolPanels(RichTextEditorWindow *window)
    : QObject(window), m_window(window)
{
    // Right-hand panel: text styles, style set, page colour; above the
    // stretch the window put there.
    int at = 0;
    // The position in styleButtons is the text style number; followTextStyle, updateStyleButtons
    // and eventFilter all rely on this order.
    for (int i = 0; i < TextStyleButtons; ++i) {
        QToolButton *b = formatToolButton(QStringLiteral("sb_style%1").arg(i), QString::fromLatin1(StyleCaptions[i]),
                                    QString(), true);
        // A tool button's clicked signal answers the left button, so right presses have to be
        // caught in eventFilter.
        b->installEventFilter(this);
        connect(b, &QToolButton::clicked, this, [this, i] { clickStyle(i); });
        window->textStyleLayout->insertWidget(at++, b);
        styleButtons.push_back(b);
    }
    styleSetBox = new QSpinBox;
    styleSetBox->setObjectName(QStringLiteral("spin_styleset"));
    styleSetBox->setToolTip(QStringLiteral("Style Set"));
    styleSetBox->setRange(1, StyleSets::Count);
    styleSetBox->setValue(window->styleSetNumber());
    // Changed by its arrows only.
    if (auto *edit = styleSetBox->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    window->textStyleLayout->insertWidget(at++, styleSetBox);
    // Connected after the first value is set, so building the panel does not count as a change of
    // style set.
    connect(styleSetBox, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncing)
            changeStyleSet(v);
    });
    backgroundButton = formatToolButton(QStringLiteral("sb_background_color"), QStringLiteral("bg"),
                                  QStringLiteral("Background Color"), false);
    window->textStyleLayout->insertWidget(at++, backgroundButton);
    backgroundShape = new QFrame;
    backgroundShape->setObjectName(QStringLiteral("Shape_background_color"));
    backgroundShape->setToolTip(QStringLiteral("Background Color"));
    backgroundShape->setFrameShape(QFrame::Box);
    backgroundShape->setFixedSize(24, 14);
    // Without this the frame would not paint the Window colour that showBackground puts into its
    // palette.
    backgroundShape->setAutoFillBackground(true);
    backgroundShape->installEventFilter(this);
    window->textStyleLayout->insertWidget(at++, backgroundShape);
    connect(backgroundButton, &QToolButton::clicked, this, &FormatToolPanels::chooseBackgroundColor);

    // Bottom panel: alignment, lists, indents, before what the window has there.
    at = 0;
    for (int i = 0; i < 4; ++i) {
        // The lambda below captures the style number, not the loop position: the third button is i
        // = 2 but applies style 3.
        const int style = ParaButtonStyles[i];
        QToolButton *b = formatToolButton(QStringLiteral("sb_para%1").arg(style), QString::fromLatin1(ParaCaptions[i]),
                                    QString::fromLatin1(ParaHints[i]), true);
        connect(b, &QToolButton::clicked, this, [this, style] { clickPara(style); });
        window->paraStyleLayout->insertWidget(at++, b);
        paraButtons.push_back(b);
    }
    bulletButton = formatToolButton(QStringLiteral("sb_list_bullit"), QStringLiteral("\u2022 List"),
                              QStringLiteral("Bullit List"), true);
    numberedButton = formatToolButton(QStringLiteral("sb_list_numbered"), QStringLiteral("1. List"),
                                QStringLiteral("Numbered List"), true);
    indentButton = formatToolButton(QStringLiteral("sb_indent1"), QStringLiteral("\u2192|"), QStringLiteral("align indent"),
                              false);
    outdentButton = formatToolButton(QStringLiteral("sb_indent2"), QStringLiteral("|\u2190"),
                               QStringLiteral("align indent"), false);
    for (QToolButton *b : {bulletButton, numberedButton, indentButton, outdentButton})
        window->paraStyleLayout->insertWidget(at++, b);
    // clicked passes the button's new checked state, which becomes the on argument of the two list
    // methods.
    connect(bulletButton, &QToolButton::clicked, this, &FormatToolPanels::setBulletList);
    connect(numberedButton, &QToolButton::clicked, this, &FormatToolPanels::setNumberedList);
    // These buttons are not checkable, so clicked would pass false for both; the lambdas supply
    // the direction instead.
    connect(indentButton, &QToolButton::clicked, this, [this] { clickIndent(true); });
    connect(outdentButton, &QToolButton::clicked, this, [this] { clickIndent(false); });

    RichTextView *view = window->documentView;
    connect(view, &QTextEdit::cursorPositionChanged, this, &FormatToolPanels::followCaret);
    // The typing format can change while the caret stays put, as when clickStyle is used without a
    // selection.
    connect(view, &QTextEdit::currentCharFormatChanged, this, [this] { followCaret(); });
    connect(window, &RichTextEditorWindow::styleSetsLoaded, this, &FormatToolPanels::updateStyleButtons);
    // An opened page brings its own style set and background colour.
    connect(window, &RichTextEditorWindow::documentOpened, this, &FormatToolPanels::updateStyleButtons);
    // The signals above report later changes, so the first state is set by hand.
    updateStyleButtons();
    followCaret();
}

// ---------------------------------------------------------------------------
// Buttons

void FormatToolPanels::clickStyle(int style)
{
    RichTextView *view = m_window->documentView;
    QTextCursor c = view->textCursor();
    QTextCharFormat typing;
    if (!view->isReadOnly() && RichFormatting::applyTextStyle(m_window->document(), c, style, &typing)) {
        // Without a selection the style was set on the local cursor copy; the view needs it as its
        // current format for the next typed text to take it.
        if (!c.hasSelection())
            view->setCurrentCharFormat(typing);
        view->setTextCursor(c);
    }
    // Also needed when nothing was applied: the click has already toggled the checkable button,
    // and this puts back the state that matches the text.
    followCaret();
    view->setFocus();
}

void FormatToolPanels::clickPara(int style)
{
    RichTextView *view = m_window->documentView;
    QTextCursor c = view->textCursor();
    if (!view->isReadOnly())
        RichFormatting::applyParaStyle(m_window->document(), c, style);
    followCaret();
    view->setFocus();
}

// On a numbered item the bullet button is unchecked, so a click arrives with on true and applyList
// reformats the existing marker instead of adding a second one. Clicking the checked button
// removes the markers of the selected paragraphs.
void FormatToolPanels::setBulletList(bool on)
{
    RichTextView *view = m_window->documentView;
    QTextCursor c = view->textCursor();
    if (!view->isReadOnly()) {
        if (on)
            RichFormatting::applyList(m_window->document(), c, 0, 0, -1);
        else
            RichFormatting::removeLists(m_window->document(), c);
    }
    followCaret();
    view->setFocus();
}

void FormatToolPanels::setNumberedList(bool on)
{
    RichTextView *view = m_window->documentView;
    QTextCursor c = view->textCursor();
    if (!view->isReadOnly()) {
        // The last argument is the start number: 0 makes applyList store a start of 1 on the first
        // paragraph, while the -1 used for bullets stores none.
        if (on)
            RichFormatting::applyList(m_window->document(), c, 1, 0, 0);
        else
            RichFormatting::removeLists(m_window->document(), c);
    }
    followCaret();
    view->setFocus();
}

// A list item moves between levels, and deeper works from level 0 to 1 alone. Outside a list,
// deeper turns Left into Justify and the reverse turns it back; other paragraph styles stay as
// they are.
void FormatToolPanels::clickIndent(bool deeper)
{
    RichTextView *view = m_window->documentView;
    QTextCursor c = view->textCursor();
    if (!view->isReadOnly())
        RichFormatting::indent(m_window->document(), c, deeper);
    followCaret();
    view->setFocus();
}

// updateStyleButtons also sets the box, so a direct call leaves it showing the new number.
void FormatToolPanels::changeStyleSet(int number)
{
    m_window->setStyleSetNumber(number);
    m_window->setModified(true);
    updateStyleButtons();
}

void FormatToolPanels::chooseBackgroundColor()
{
    // With the caret in a table and a handler installed, the page colour is left alone.
    if (m_window->caretInTable() && cellColorHandler()) {
        cellColorHandler()(m_window);
        return;
    }
    StyleSet &set = m_window->styleSets().set(m_window->styleSetNumber());
    // The dialog starts from the colour the page shows, which a page may
    // have brought with it.
    BgrColor color = m_window->document().styleSet().backgroundColor;
    // The dialog opens 10 pixels right of the button, level with the top of the bottom panel.
    const int left = backgroundButton->mapToGlobal(QPoint(backgroundButton->width() + 10, 0)).x();
    const int top = m_window->paraStylePanel->mapToGlobal(QPoint(0, 0)).y();
    const QString caption = color == clNone ? QStringLiteral("transparent") : QStringLiteral("auto");
    if (!colorChooser() || !colorChooser()(left, top, color, clWhite, caption))
        return;
    set.backgroundColor = color;
    m_window->setStyleSetNumber(m_window->styleSetNumber()); // the document takes the colour
    m_window->setModified(true);
    showBackground();
    // Every open window of this set follows through the settings file.
    m_window->saveStyleSets();
}

// Returns false for a style number outside the document's set or a cancelled dialog, with the
// window's style sets untouched in both cases.
bool FormatToolPanels::editTextStyle(int style)
{
    RichDocument &doc = m_window->document();
    if (style < 0 || style >= int(doc.styleSet().textStyles.size()))
        return false;
    // Made at first use and kept for later calls, with setup refilling it each time. The QPointer
    // turns null if the dialog is deleted, so a new one is then made.
    if (!m_styleDialog)
        m_styleDialog = new TextStyleDialog(m_window);
    TextStyleDialog *dialog = m_styleDialog;
    dialog->setup(doc.styleSet(), m_window->styleSetNumber(), style, doc.styleSet().backgroundColor);
    const bool accepted = styleDialogRunner() ? styleDialogRunner()(dialog) : dialog->exec() == QDialog::Accepted;
    if (!accepted)
        return false;
    StyleSet &set = m_window->styleSets().set(m_window->styleSetNumber());
    set.textStyles = dialog->styles().textStyles;
    set.markerFontsFromNormal(1);
    // Must come before updateStyleButtons, which reads the styles from the document and not from
    // the window's sets.
    m_window->setStyleSetNumber(m_window->styleSetNumber()); // reformats the document
    updateStyleButtons();
    m_window->saveStyleSets();
    return true;
}

// ---------------------------------------------------------------------------
// Following the caret

void FormatToolPanels::followTextStyle(int style)
{
    // A style without a button leaves them all unchecked. setChecked does not emit clicked, so
    // following the caret never applies a style.
    for (int i = 0; i < int(styleButtons.size()); ++i)
        styleButtons[i]->setChecked(i == style);
}

void FormatToolPanels::followParaStyle(int style)
{
    for (int i = 0; i < int(paraButtons.size()); ++i)
        paraButtons[i]->setChecked(ParaButtonStyles[i] == style);
}

void FormatToolPanels::followCaret()
{
    // A page may have brought its own style set with it.
    if (styleSetBox->value() != m_window->styleSetNumber())
        updateStyleButtons();
    const QTextCursor c = m_window->documentView->textCursor();
    followTextStyle(RichFormatting::currentTextStyle(c));
    followParaStyle(RichFormatting::currentParaStyle(c));
    const RichFormatting::ListState list = RichFormatting::caretList(m_window->document(), c);
    bulletButton->setChecked(list.inList && !list.numbered);
    numberedButton->setChecked(list.inList && list.numbered);
    emit caretFollowed();
}

void FormatToolPanels::updateStyleButtons()
{
    const StyleSet &set = m_window->document().styleSet();
    for (int i = 0; i < int(styleButtons.size()); ++i) {
        const TextStyle &t = set.textStyle(i);
        styleButtons[i]->setFont(buttonFont(t));
        styleButtons[i]->setToolTip(t.name);
        QPalette p = styleButtons[i]->palette();
        p.setColor(QPalette::ButtonText, bgrToQColor(t.font.color));
        styleButtons[i]->setPalette(p);
    }
    // setValue emits valueChanged at once; without the flag, changeStyleSet would run and mark a
    // page as modified merely for having been opened.
    m_syncing = true;
    styleSetBox->setValue(m_window->styleSetNumber());
    m_syncing = false;
    showBackground();
}

void FormatToolPanels::showBackground()
{
    const BgrColor color = m_window->document().styleSet().backgroundColor;
    QPalette p = backgroundShape->palette();
    // A page with no colour of its own is shown as white.
    p.setColor(QPalette::Window, color == clNone ? QColor(Qt::white) : bgrToQColor(color));
    backgroundShape->setPalette(p);
}

// A frame has no clicked signal, so any mouse button pressed on the colour shape opens the colour
// choice here. Returning true keeps a handled press from the widget; left presses on style buttons
// pass through and become normal clicks.
bool FormatToolPanels::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (watched == backgroundShape) {
            chooseBackgroundColor();
            return true;
        }
        if (mouse->button() == Qt::RightButton) {
            for (int i = 0; i < int(styleButtons.size()); ++i)
                if (watched == styleButtons[i]) {
                    editTextStyle(i);
                    return true;
                }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zorvo
