/*
 * Builds the preferences window and moves settings between its controls, the shared highlighter,
 * the compiler settings in memory and the settings file. BeginEdit() takes a snapshot of what
 * Cancel restores and fills the controls; showing the window then selects the pages for that
 * document, and done() stores, restores or saves. Edits travel on two routes: attributes and tab
 * colours go straight into the shared highlighter and its data, while fonts, gutter and editor
 * options collect in m_look and reach the file through WriteSettings(). Flags keep signals raised
 * while controls are being filled from being taken for user edits.
 */
#include "editor/prefs/editor_prefs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/apply_highlighter.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/highlight/syn_lexers.h"
#include "editor/highlight/syn_qn_syn.h"
#include "editor/prefs/color_grid.h"
#include "editor/prefs/editor_prefs_logic.h"
#include "editor/prefs/keystroke_editor.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data_module.h"

namespace {

// SaveSettings() erases this section and writes it again, so a new key placed in it has to be
// carried over there as well.
const QString SecEditorSettings = QStringLiteral("Editor Settings");
const QString KeyPassword = QStringLiteral("keystroke_password");
const QString CompilerFilter = QStringLiteral("Exe File (*.exe)|*.exe|All Files (*.*)|*.*");
const QString ExecutablesFilter = QStringLiteral("Executables|*.exe;*.com");
const QString OutputFilter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

QString programIniFile()
{
    // The registry's own file name takes precedence; the global name is used only when the
    // registry has none.
    const QString fromRegistry = HighlighterRegistry().IniFileName();
    return fromRegistry.isEmpty() ? ::IniFileName : fromRegistry;
}

// The memo's lines as a word-list file holds them (no empty line at the end).
QStringList memoLines(const QPlainTextEdit *memo)
{
    // An empty memo splits into one empty string, which the loop below removes, so the result is
    // an empty list. "a\n\nb\n\n" gives "a", "", "b": blank lines in the middle survive.
    QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Loading must leave the memo unmodified, because saving looks at that flag to decide which files
// to write.
void setMemo(QPlainTextEdit *memo, const QStringList &lines)
{
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    memo->document()->setModified(false);
}

QButtonGroup *radioGroup(QGroupBox *box, const QStringList &items, bool horizontal)
{
    auto *group = new QButtonGroup(box);
    QBoxLayout *layout = horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(box))
                                    : static_cast<QBoxLayout *>(new QVBoxLayout(box));
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], box);
        // The button's id is its position in the list. These ids are what the settings store, so
        // inserting or reordering items changes the meaning of stored values.
        group->addButton(b, i);
        layout->addWidget(b);
    }
    if (horizontal)
        layout->addStretch(1);
    // Starts with the first item checked, so `items` must not be empty.
    group->button(0)->setChecked(true);
    return group;
}

void checkId(QButtonGroup *group, int id)
{
    // An id without a button, such as an out-of-range number from the settings, leaves the current
    // choice alone.
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
}

QPushButton *browseButton(QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("Browse"), parent);
    // A push button in a dialog is auto-default unless told otherwise, and Enter would then press
    // it when it has the focus, instead of OK.
    b->setAutoDefault(false);
    return b;
}

// A printout with its title above the text of every page.
class TTitledPrinter : public QsciPrinter
{
public:
    // Has to be set before printing starts, because formatPage() reads it for each page.
    QString Title;
    void formatPage(QPainter &painter, bool drawing, QRect &area, int pagenr) override
    {
        Q_UNUSED(pagenr)
        const int h = painter.fontMetrics().height() * 2;
        // The printer also calls this with `drawing` false while it only works out the page
        // breaks; nothing may be painted then.
        if (drawing)
            painter.drawText(area.left(), area.top() + painter.fontMetrics().ascent(), Title);
        // The text area shrinks by two line heights whether or not it is drawing. If it shrank
        // only while drawing, the page breaks would be worked out for a taller page than the one
        // printed. With a line height of 15 the text starts 30 lower.
        area.setTop(area.top() + h);
    }
};

TEditorPrefsDialogs defaultDialogs()
{
    TEditorPrefsDialogs d;
    d.OpenFile = [](QWidget *parent, const QString &caption, const QString &start, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, start, filter);
    };
    d.SaveFile = [](QWidget *parent, const QString &caption, const QString &start, const QString &filter) {
        return QFileDialog::getSaveFileName(parent, caption, start, filter);
    };
    d.ChooseFolder = [](QWidget *parent, const QString &caption, const QString &start) {
        return QFileDialog::getExistingDirectory(parent, caption, start);
    };
    d.ChooseColor = [](QWidget *parent, TColor &color) {
        const QColor c = QColorDialog::getColor(tcolorToQColor(color), parent);
        // An invalid colour is how the colour dialog reports Cancel; `color` then keeps the
        // caller's value.
        if (!c.isValid())
            return false;
        color = qcolorToTColor(c);
        return true;
    };
    d.ChooseFont = [](QWidget *parent, QFont &font) {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, font, parent);
        if (ok)
            font = f;
        return ok;
    };
    d.PopupMenu = [](QMenu *menu, const QPoint &at) { return menu->exec(at); };
    d.EditKeystrokes = [](QWidget *parent, QsciScintilla *editor) {
        // The dialog works on the keys handed over here, and they go back to the editor only after
        // OK, so Cancel leaves the editor's keys unchanged.
        TKeystrokeEditor dlg(EditorKeystrokes(editor), parent);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        SetEditorKeystrokes(editor, dlg.Keystrokes());
        return true;
    };
    d.PrintDialog = [](QWidget *parent, QPrinter &printer) {
        QPrintDialog dlg(&printer, parent);
        return dlg.exec() == QDialog::Accepted;
    };
    d.PrintEditor = [](QsciScintilla *scratch, const QString &title, QPrinter &printer) {
        // The title lives in TTitledPrinter, the type PrintSelection() creates. With any other
        // printer the cast gives null and nothing is printed.
        if (auto *p = dynamic_cast<TTitledPrinter *>(&printer)) {
            p->Title = title;
            p->setDocName(title);
            // Without line numbers printRange() prints the whole scratch text.
            p->printRange(scratch);
        }
    };
    return d;
}

QPointer<Tform_editor_prefs> &programPrefs()
{
    // A QPointer becomes null by itself when the window is deleted, so a later Form_editor_prefs()
    // creates a new one instead of returning a dangling pointer.
    static QPointer<Tform_editor_prefs> p;
    return p;
}

} // namespace

// ---------------------------------------------------------------- colour box

TPrefsColorBox::TPrefsColorBox(const QString &caption, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_swatch = new QLabel(this);
    m_swatch->setFixedSize(36, 18);
    m_swatch->setFrameShape(QFrame::Box);
    m_caption = new QLabel(caption, this);
    layout->addWidget(m_swatch);
    layout->addWidget(m_caption, 1);
    setCursor(Qt::PointingHandCursor);
    // Comes last because setColor() paints the swatch, which must exist by then.
    setColor(clWhite);
}

void TPrefsColorBox::setColor(TColor c)
{
    // Sets the value and the swatch without emitting anything; clicked() comes from the mouse
    // alone, so filling the form cannot open a dialog or change a setting.
    m_color = c;
    m_swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;")
                                .arg(tcolorToQColor(c).name()));
}

QString TPrefsColorBox::caption() const
{
    return m_caption->text();
}

void TPrefsColorBox::mousePressEvent(QMouseEvent *)
{
    // Any mouse button counts, and the signal is sent on the press, not on the release.
    emit clicked();
}

// ---------------------------------------------------------------- the window

TEditorPrefsDialogs &Tform_editor_prefs::Dialogs()
{
    // Created with the real dialogs on first use and returned by reference, so assigning to a
    // member replaces that dialog for all windows until ResetDialogs().
    static TEditorPrefsDialogs d = defaultDialogs();
    return d;
}

void Tform_editor_prefs::ResetDialogs()
{
    Dialogs() = defaultDialogs();
}

std::function<void(THLdata *)> &Tform_editor_prefs::TemplatesChanged()
{
    // Empty until somebody assigns it, and calling an empty std::function throws, so test it
    // before the call as WriteSettings() does.
    static std::function<void(THLdata *)> f;
    return f;
}

Tform_editor_prefs::Tform_editor_prefs(QWidget *parent)
    : Tform_editor_prefs(HighlighterRegistry(), compilerSettings(), programIniFile(), parent)
{
}

// The registry and the compiler settings are held by reference and must outlive the dialog. The
// settings file is kept by name and opened anew for each read or write.
Tform_editor_prefs::Tform_editor_prefs(THighlighterRegistry &registry, CompilerSettings &settings,
                                       const QString &iniFileName, QWidget *parent)
    : QDialog(parent), m_registry(registry), m_settings(settings), m_iniFileName(iniFileName)
{
    setObjectName(QStringLiteral("form_editor_prefs"));
    setWindowTitle(QStringLiteral("Editor Preferences"));
    m_notesFile = DefaultCompilerNotesFile();
    m_openFilter = ExecutablesFilter;
    WireCompilerSettingsLoader(m_registry, m_settings);
    buildUi();
    resize(900, 680);
}

Tform_editor_prefs::~Tform_editor_prefs() = default;

// ------------------------------------------------------------------ layout

void Tform_editor_prefs::buildUi()
{
    auto *main = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    main->addWidget(PageControl, 1);

    TabSheet_editor = buildEditorPage();
    PageControl->addTab(TabSheet_editor, QStringLiteral("Editor"));

    // Takes the member pointers by reference and fills them in. The order of these calls is the
    // order of the tabs; other code finds a page by its widget, not by a fixed index.
    auto memoPage = [this](QPlainTextEdit *&memo, QWidget *&page, const QString &caption) {
        page = new QWidget(this);
        auto *l = new QVBoxLayout(page);
        memo = new QPlainTextEdit(page);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setFont(codeFont(QStringLiteral("Courier New"), 10, 0));
        l->addWidget(memo);
        PageControl->addTab(page, caption);
    };
    memoPage(Memo_commands, TabSheet_commands, QStringLiteral("Commands"));
    memoPage(Memo_keywords, TabSheet_keywords, QStringLiteral("Reserved Words"));
    TabSheet_constants = new QWidget(this);
    PageControl->addTab(TabSheet_constants, QStringLiteral("Constants"));
    memoPage(Memo_proposals, TabSheet_proposals, QStringLiteral("Proposals"));
    memoPage(Memo_autoss, TabSheet_autoss, QStringLiteral("ShortStrings"));
    memoPage(Memo_macro, TabSheet_macros, QStringLiteral("Macros"));

    TabSheet_templates = new QWidget(this);
    {
        auto *l = new QVBoxLayout(TabSheet_templates);
        SynEdit_templates = new QsciScintilla(TabSheet_templates);
        SynEdit_templates->setMarginWidth(0, 0);
        SynEdit_templates->setMarginWidth(1, 0);
        l->addWidget(SynEdit_templates);
    }
    PageControl->addTab(TabSheet_templates, QStringLiteral("Templates"));

    TabSheet_compiler = buildCompilerPage();
    PageControl->addTab(TabSheet_compiler, QStringLiteral("Compiler"));
    TabSheet_batch = buildBatchPage();
    PageControl->addTab(TabSheet_batch, QStringLiteral("Batch"));
    PageControl->setTabVisible(PageControl->indexOf(TabSheet_constants), false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_ok = new QPushButton(QStringLiteral("OK"), this);
    // OK answers Enter in the dialog. That is why the other push buttons are not auto-default and
    // why eventFilter() holds Enter back in the two number edits.
    btn_ok->setDefault(true);
    btn_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    btn_cancel->setAutoDefault(false);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    main->addLayout(buttons);
    // Both buttons end in done(), which does the storing and saving.
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected only after the pages and their controls exist: adding the first tab already
    // changes the current index, and pageChanged() would then look at widgets that are not built
    // yet.
    connect(PageControl, &QTabWidget::currentChanged, this, &Tform_editor_prefs::pageChanged);
}

QWidget *Tform_editor_prefs::buildEditorPage()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    outer->addLayout(top, 0);

    // Elements and their colours.
    auto *elements = new QGroupBox(QStringLiteral("Element"), page);
    auto *el = new QHBoxLayout(elements);
    lbElements = new QListWidget(elements);
    lbElements->setMinimumWidth(170);
    el->addWidget(lbElements, 1);
    auto *colours = new QVBoxLayout;
    cgColor = new TColorGrid(elements);
    colours->addWidget(cgColor, 0, Qt::AlignLeft);
    label_foreground = new QLabel(QStringLiteral("FG: left button = Foreground"), elements);
    label_background = new QLabel(QStringLiteral("BG: right button = Background"), elements);
    colours->addWidget(label_foreground);
    colours->addWidget(label_background);
    btn_font = new QPushButton(QStringLiteral("Font ..."), elements);
    btn_font->setAutoDefault(false);
    colours->addWidget(btn_font, 0, Qt::AlignLeft);
    gb_text_attributes = new QGroupBox(QStringLiteral("Text Attributes"), elements);
    {
        auto *g = new QGridLayout(gb_text_attributes);
        cb_bold = new QCheckBox(QStringLiteral("Bold"), gb_text_attributes);
        cb_italic = new QCheckBox(QStringLiteral("Italic"), gb_text_attributes);
        cb_underline = new QCheckBox(QStringLiteral("Underline"), gb_text_attributes);
        cb_strikeout = new QCheckBox(QStringLiteral("Strike Out"), gb_text_attributes);
        g->addWidget(cb_bold, 0, 0);
        g->addWidget(cb_italic, 0, 1);
        g->addWidget(cb_underline, 1, 0);
        g->addWidget(cb_strikeout, 1, 1);
    }
    colours->addWidget(gb_text_attributes);
    panel_background = new TPrefsColorBox(QStringLiteral("Background Color"), elements);
    colours->addWidget(panel_background);
    colours->addStretch(1);
    el->addLayout(colours);
    top->addWidget(elements, 3);

    // Options, switches and tab colours.
    auto *right = new QVBoxLayout;
    auto *options = new QGroupBox(QStringLiteral("Options"), page);
    {
        auto *g = new QGridLayout(options);
        cb_smarttab = new QCheckBox(QStringLiteral("Smart Tabs"), options);
        cb_tabs_to_spaces = new QCheckBox(QStringLiteral("Tabs to Spaces"), options);
        cb_Special_chars = new QCheckBox(QStringLiteral("Show Special Characters"), options);
        cb_GutterVisible = new QCheckBox(QStringLiteral("Gutter Visible"), options);
        cb_LineNumbers = new QCheckBox(QStringLiteral("Line Numbers"), options);
        edit_TabWidth = new QLineEdit(options);
        edit_RightEdge = new QLineEdit(options);
        edit_TabWidth->setMaximumWidth(60);
        edit_RightEdge->setMaximumWidth(60);
        g->addWidget(cb_smarttab, 0, 0);
        g->addWidget(cb_tabs_to_spaces, 1, 0);
        g->addWidget(cb_Special_chars, 2, 0);
        g->addWidget(cb_GutterVisible, 0, 1);
        g->addWidget(cb_LineNumbers, 1, 1);
        auto *numbers = new QFormLayout;
        numbers->addRow(QStringLiteral("Tab Width"), edit_TabWidth);
        numbers->addRow(QStringLiteral("Right Edge"), edit_RightEdge);
        g->addLayout(numbers, 3, 0, 1, 2);
    }
    right->addWidget(options);
    auto *switches = new QGroupBox(QStringLiteral("Completion"), page);
    {
        auto *v = new QVBoxLayout(switches);
        cb_Macros = new QCheckBox(QStringLiteral("Macros Enabled"), switches);
        cb_Proposals = new QCheckBox(QStringLiteral("Proposals Enabled"), switches);
        cb_autoss = new QCheckBox(QStringLiteral("Shortstring AutoCompletion Enabled"), switches);
        v->addWidget(cb_Macros);
        v->addWidget(cb_Proposals);
        v->addWidget(cb_autoss);
    }
    right->addWidget(switches);
    auto *tabColors = new QGroupBox(QStringLiteral("Tab Color"), page);
    {
        auto *h = new QHBoxLayout(tabColors);
        GB_tab_color_main = new TPrefsColorBox(QStringLiteral("Main"), tabColors);
        gb_tab_color_normal = new TPrefsColorBox(QStringLiteral("Normal"), tabColors);
        h->addWidget(GB_tab_color_main);
        h->addWidget(gb_tab_color_normal);
    }
    right->addWidget(tabColors);
    auto *bottomRow = new QHBoxLayout;
    btn_keystrokes = new QPushButton(QStringLiteral("KeyStrokes"), page);
    btn_keystrokes->setAutoDefault(false);
    bottomRow->addWidget(btn_keystrokes);
    label_files = new QLabel(page);
    label_files->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottomRow->addWidget(label_files, 1);
    right->addLayout(bottomRow);
    right->addStretch(1);
    top->addLayout(right, 2);

    SynEdit_setting = new QsciScintilla(page);
    SynEdit_setting->setMinimumHeight(180);
    // The form's own look until a language is shown.
    m_look.FontName = QStringLiteral("Courier New");
    m_look.FontSize = 10;
    m_look.FontStyle = fsBold;
    outer->addWidget(SynEdit_setting, 1);

    // Follows the current row and not the mouse, so moving through the list with the arrow keys
    // updates the colour controls too.
    connect(lbElements, &QListWidget::currentRowChanged, this, [this] { lbElementsClick(); });
    connect(cgColor, &TColorGrid::changed, this, &Tform_editor_prefs::ApplyElementColor);
    // The colour grid and the four style boxes share one slot, which reads all of them again; it
    // doesn't matter which one sent the signal.
    for (QCheckBox *b : {cb_bold, cb_italic, cb_underline, cb_strikeout})
        connect(b, &QCheckBox::toggled, this, &Tform_editor_prefs::ApplyElementColor);
    connect(panel_background, &TPrefsColorBox::clicked, this, &Tform_editor_prefs::BackgroundPanelClick);
    connect(GB_tab_color_main, &TPrefsColorBox::clicked, this, [this] { TabColorClick(true); });
    connect(gb_tab_color_normal, &TPrefsColorBox::clicked, this, [this] { TabColorClick(false); });
    connect(btn_font, &QPushButton::clicked, this, &Tform_editor_prefs::FontClick);
    // These boxes and the two number edits below share a slot as well: it rebuilds the options in
    // m_look from the state of all the controls.
    for (QCheckBox *b : {cb_smarttab, cb_tabs_to_spaces, cb_Special_chars, cb_GutterVisible, cb_LineNumbers})
        connect(b, &QCheckBox::toggled, this, &Tform_editor_prefs::cb_smarttabClick);
    for (QLineEdit *e : {edit_TabWidth, edit_RightEdge}) {
        // The preview follows each keystroke, so the slot also sees half-typed numbers; the
        // conversion functions give it a usable value meanwhile.
        connect(e, &QLineEdit::textChanged, this, &Tform_editor_prefs::cb_smarttabClick);
        e->installEventFilter(this);
    }
    // Rewrites the text to the value in use once the edit loses the focus: "12" or an empty field
    // becomes "2". Doing this on each change would interfere with the typing.
    connect(edit_TabWidth, &QLineEdit::editingFinished, this,
            [this] { edit_TabWidth->setText(QString::number(TabWidthFromText(edit_TabWidth->text()))); });
    connect(btn_keystrokes, &QPushButton::clicked, this, &Tform_editor_prefs::KeyStrokesClick);
    return page;
}

QWidget *Tform_editor_prefs::buildCompilerPage()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    GroupBox_JAL = new QGroupBox(QStringLiteral("JAL"), page);
    outer->addWidget(GroupBox_JAL, 1);
    auto *v = new QVBoxLayout(GroupBox_JAL);

    // The position doubles as the set number: 0 is "none" and 1 to 4 are the indexes used in
    // m_settings.sets.
    const QStringList items = {QStringLiteral("none"), QStringLiteral("set 1"), QStringLiteral("set 2"),
                               QStringLiteral("set 3"), QStringLiteral("set 4")};
    auto *keys = new QHBoxLayout;
    auto *f9 = new QGroupBox(QStringLiteral("F9"), GroupBox_JAL);
    rg_f9 = radioGroup(f9, items, true);
    auto *sf9 = new QGroupBox(QStringLiteral("Shift-F9"), GroupBox_JAL);
    rg_shift_f9 = radioGroup(sf9, items, true);
    keys->addWidget(f9);
    keys->addWidget(sf9);
    v->addLayout(keys);

    auto *shared = new QGridLayout;
    edit_JAL_libpath = new QLineEdit(GroupBox_JAL);
    btn_browse_libpath = browseButton(GroupBox_JAL);
    Edit_JAL_helppath = new QLineEdit(GroupBox_JAL);
    shared->addWidget(new QLabel(QStringLiteral("Library Path"), GroupBox_JAL), 0, 0);
    shared->addWidget(edit_JAL_libpath, 0, 1);
    shared->addWidget(btn_browse_libpath, 0, 2);
    shared->addWidget(new QLabel(QStringLiteral("JAL helppath"), GroupBox_JAL), 1, 0);
    shared->addWidget(Edit_JAL_helppath, 1, 1);
    v->addLayout(shared);

    auto *tabs = new QHBoxLayout;
    // A bare tab bar, because the four sets share one group of controls: changing the tab swaps
    // the contents, not a page. Tab index 0 is set 1, hence the + 1 and - 1 around it.
    Tab_compiler_set = new QTabBar(GroupBox_JAL);
    for (int n = 1; n <= 4; ++n)
        Tab_compiler_set->addTab(QStringLiteral("set %1").arg(n));
    Tab_compiler_set->setExpanding(false);
    tabs->addWidget(Tab_compiler_set);
    tabs->addStretch(1);
    Panel_copy_form_set = new QPushButton(QStringLiteral("Copy from set ..."), GroupBox_JAL);
    Panel_copy_form_set->setAutoDefault(false);
    tabs->addWidget(Panel_copy_form_set);
    v->addLayout(tabs);

    auto *set = new QFrame(GroupBox_JAL);
    set->setFrameShape(QFrame::StyledPanel);
    auto *g = new QGridLayout(set);
    // Counts the grid rows. The increment sits on the last widget of a row, so a widget added
    // after it lands on the next row.
    int r = 0;
    Edit_JAL_path = new QLineEdit(set);
    btn_browse_compiler = browseButton(set);
    g->addWidget(new QLabel(QStringLiteral("Compiler (including full path)"), set), r, 0);
    g->addWidget(Edit_JAL_path, r, 1);
    g->addWidget(btn_browse_compiler, r++, 2);
    Edit_JAL_switches = new QLineEdit(set);
    Edit_JAL_switches->setToolTip(QStringLiteral("%S = source file, %L = library path"));
    g->addWidget(new QLabel(QStringLiteral("Compiler Switches (%S source, %L library)"), set), r, 0);
    g->addWidget(Edit_JAL_switches, r++, 1, 1, 2);
    cb_show_JAL_asm_after_compile = new QCheckBox(QStringLiteral("Show Assembler after Compilation"), set);
    cb_show_JAL_log_after_compile = new QCheckBox(QStringLiteral("Show LogFile after Compilation"), set);
    g->addWidget(cb_show_JAL_asm_after_compile, r, 0);
    g->addWidget(cb_show_JAL_log_after_compile, r++, 1);
    cb_run_programmer = new QCheckBox(QStringLiteral("Run Programmer / Uploader after compiling"), set);
    g->addWidget(cb_run_programmer, r++, 0, 1, 3);
    Edit_uploader_general_exe = new QLineEdit(set);
    btn_browse_uploader = browseButton(set);
    g->addWidget(new QLabel(QStringLiteral("Programmer / Uploader"), set), r, 0);
    g->addWidget(Edit_uploader_general_exe, r, 1);
    g->addWidget(btn_browse_uploader, r++, 2);
    edit_uploader_general_pars = new QLineEdit(set);
    edit_uploader_general_pars->setToolTip(QStringLiteral("%D = device, %F = hex file"));
    g->addWidget(new QLabel(QStringLiteral("Parameters (%D device, %F hex file)"), set), r, 0);
    g->addWidget(edit_uploader_general_pars, r++, 1, 1, 2);
    cb_uploader_general_wait = new QCheckBox(QStringLiteral("Wait till Programmer / Uploader finished"), set);
    g->addWidget(cb_uploader_general_wait, r++, 0, 1, 3);
    Cb_run_program = new QCheckBox(QStringLiteral("Run next PC-program after uploading"), set);
    g->addWidget(Cb_run_program, r++, 0, 1, 3);
    Edit_run_program = new QLineEdit(set);
    btn_browse_run_program = browseButton(set);
    g->addWidget(Edit_run_program, r, 0, 1, 2);
    g->addWidget(btn_browse_run_program, r++, 2);
    g->setColumnStretch(1, 1);
    v->addWidget(set);

    v->addWidget(new QLabel(QStringLiteral("Notes"), GroupBox_JAL));
    Memo_compiler_notes = new QPlainTextEdit(GroupBox_JAL);
    v->addWidget(Memo_compiler_notes, 1);

    // The bar has already switched when this runs, but m_shownSet still names the previous set.
    // Going from set 1 to set 3, the controls are first stored into set 1, and then index 2 loads
    // set 3. In the other order the edits to set 1 would be lost.
    connect(Tab_compiler_set, &QTabBar::currentChanged, this, [this](int index) {
        // With another page in front nothing is stored or loaded here; pageChanged() loads the set
        // of the current tab when the compiler page comes up.
        if (PageControl->currentWidget() != TabSheet_compiler)
            return;
        Tab_compiler_setChanging();
        LoadCompilerSetControls(index + 1);
    });
    connect(Panel_copy_form_set, &QPushButton::clicked, this, &Tform_editor_prefs::Panel_copy_form_setClick);
    connect(btn_browse_compiler, &QPushButton::clicked, this, &Tform_editor_prefs::BrowseCompilerClick);
    connect(btn_browse_libpath, &QPushButton::clicked, this, &Tform_editor_prefs::BrowseLibPathClick);
    connect(btn_browse_uploader, &QPushButton::clicked, this,
            [this] { BrowseExeClick(Edit_uploader_general_exe); });
    connect(btn_browse_run_program, &QPushButton::clicked, this, [this] { BrowseExeClick(Edit_run_program); });
    return page;
}

QWidget *Tform_editor_prefs::buildBatchPage()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *g = new QGridLayout;
    Edit_batch_defdir = new QLineEdit(page);
    btn_browse_defdir = browseButton(page);
    g->addWidget(new QLabel(QStringLiteral("Default Directory"), page), 0, 0);
    g->addWidget(Edit_batch_defdir, 0, 1);
    g->addWidget(btn_browse_defdir, 0, 2);
    cb_redirect_output = new QCheckBox(QStringLiteral("Redirect Output"), page);
    g->addWidget(cb_redirect_output, 1, 0, 1, 3);
    edit_batch_output_file = new QLineEdit(page);
    btn_browse_output = browseButton(page);
    g->addWidget(new QLabel(QStringLiteral("Output File"), page), 2, 0);
    g->addWidget(edit_batch_output_file, 2, 1);
    g->addWidget(btn_browse_output, 2, 2);
    g->setColumnStretch(1, 1);
    v->addLayout(g);

    auto *groups = new QHBoxLayout;
    gb_batch_new_append = new QGroupBox(QStringLiteral("New / Append Output"), page);
    rg_batch_new_append = radioGroup(gb_batch_new_append,
                                     {QStringLiteral("Create New File"), QStringLiteral("Append to existing file")},
                                     false);
    gb_output_in_new_window = new QGroupBox(QStringLiteral("Show Output File in"), page);
    rg_output_in_new_window = radioGroup(gb_output_in_new_window,
                                         {QStringLiteral("Current Editor"), QStringLiteral("Separate Editor")}, false);
    groups->addWidget(gb_batch_new_append);
    groups->addWidget(gb_output_in_new_window);
    groups->addStretch(1);
    v->addLayout(groups);
    cb_batch_insert_batch_source =
        new QCheckBox(QStringLiteral("Insert a copy of the batchfile at the top of the output file"), page);
    cb_batch_wait = new QCheckBox(QStringLiteral("Wait for batch job to finish"), page);
    v->addWidget(cb_batch_insert_batch_source);
    v->addWidget(cb_batch_wait);
    auto *timeout = new QHBoxLayout;
    Spin_timeout = new QSpinBox(page);
    // The spin box clamps whatever it is given, so a stored timeout of 1 shows as 2 and goes back
    // into the settings as 2.
    Spin_timeout->setRange(2, 1000);
    Spin_timeout->setValue(10);
    timeout->addWidget(new QLabel(QStringLiteral("Timeout (seconds)"), page));
    timeout->addWidget(Spin_timeout);
    timeout->addStretch(1);
    v->addLayout(timeout);
    v->addStretch(1);

    connect(cb_redirect_output, &QCheckBox::toggled, this, &Tform_editor_prefs::RedirectOutputClick);
    connect(btn_browse_defdir, &QPushButton::clicked, this, &Tform_editor_prefs::BrowseDefDirClick);
    connect(btn_browse_output, &QPushButton::clicked, this, &Tform_editor_prefs::BrowseOutputFileClick);
    // Brings the dependent controls in line with the unchecked "Redirect Output" box; no toggle
    // signal has done so yet.
    updateBatchEnabling();
    return page;
}

// ------------------------------------------------------------ EditSettings

bool Tform_editor_prefs::EditSettings(QsciScintilla *editor, const QString &ext, int docType)
{
    // Must come before exec(): showing the window runs activate(), which picks the pages from the
    // document type and extension recorded here.
    BeginEdit(editor, ext, docType);
    return exec() == QDialog::Accepted;
}

// Gives one of the dialog's editors a lexer for the highlighter. The old lexer is deleted only
// after the editor has switched to the new one, and only when this editor is its parent, so a
// lexer owned elsewhere is left alone.
void Tform_editor_prefs::setPreviewHighlighter(QsciScintilla *editor, TSynHighlighter *hl)
{
    QsciLexer *old = editor->lexer();
    QsciLexer *lexer = createLexerFor(hl, editor);
    editor->setLexer(lexer);
    if (old && old != lexer && old->parent() == editor)
        delete old;
}

void Tform_editor_prefs::BeginEdit(QsciScintilla *editor, const QString &ext, int docType)
{
    // Silences cb_smarttabClick() and ApplyElementColor() while the controls are set. Otherwise
    // the first setText() on the tab width would read the other controls, still showing the
    // previous language, back into m_look.
    m_fillingForm = true;
    const IniFile ini(m_iniFileName);
    const int entry = m_registry.FindEntry(ext, docType);
    // A language shown before any editor used it: its stored settings first.
    m_registry.LoadLanguage(entry, ini, docType);
    // 4 is passed for documents with the compiler page and 6 for those with the batch page, the
    // same pairing WriteSettings() uses. A type that maps to 6 gets the batch settings read even
    // when it doesn't show that page.
    const int mapped = THighlighterRegistry::MapDocType(docType);
    if (ShowsCompilerPage(docType, ext))
        EnsureCompilerSettingsRead(m_settings, ini, 4);
    else if (ShowsBatchPage(docType, ext) || mapped == 6)
        EnsureCompilerSettingsRead(m_settings, ini, 6);

    // The highlighter the editor already uses wins over the registry's entry, so the dialog edits
    // what the user sees in that editor.
    TSynHighlighter *hl = editor ? EditorHighlighter(editor) : nullptr;
    if (!hl)
        hl = m_registry.HighlighterAt(entry);
    m_hl = hl;
    // From here on the highlighter and its Tag are used without a null check, so the entry found
    // must supply both.
    THLdata *data = hl->Tag;

    // What Cancel puts back.
    m_savedAttributes = hl->SaveAttributes();
    // This snapshot has to be complete before ApplyBackground() runs further down, because that
    // already overwrites the attribute backgrounds on the shared highlighter.
    m_savedTabColorMain = data->TabColorMain;
    m_savedTabColorNormal = data->TabColorNormal;

    // 1-3: the shared highlighter in both dialog editors, caption, sample.
    setPreviewHighlighter(SynEdit_setting, hl);
    setPreviewHighlighter(SynEdit_templates, hl);
    setWindowTitle(QStringLiteral("(") + hl->GetLanguageName() + QStringLiteral(") Editor Preferences"));
    // The registry's sample comes first; the built-in text steps in when that is empty. A language
    // known to neither shows an empty preview.
    QString sample = m_registry.SampleText(ext, hl);
    if (sample.isEmpty())
        sample = BuiltinSampleText(hl->GetLanguageName());
    SynEdit_setting->setText(sample);

    // 4: the element list; the background panel takes the "Space" background.
    {
        // Keeps clear() and setCurrentRow() from calling lbElementsClick() on a half-filled list;
        // it is called once at the end instead.
        const QSignalBlocker quiet(lbElements);
        lbElements->clear();
        // The row number equals the attribute index, and two extra rows follow. With 10 attributes
        // they are rows 0 to 9, "Gutter" is 10 and "RightMargin" 11; other methods recognise these
        // two by counting from the end.
        for (const TSynHighlighterAttribute &a : hl->Attributes())
            lbElements->addItem(a.Name);
        lbElements->addItem(QStringLiteral("Gutter"));
        lbElements->addItem(QStringLiteral("RightMargin"));
        lbElements->setCurrentRow(0);
    }
    // White stands in when the language has no "space" attribute or that attribute has no
    // background of its own.
    TColor background = clWhite;
    const int space = hl->AttributeIndex(QStringLiteral("space"));
    if (space >= 0 && hl->Attribute(space).Background != clNone)
        background = hl->Attribute(space).Background;
    panel_background->setColor(background);

    // 6-7: the editor's look (its font and right-edge colour too, so that OK
    // stores what this language had and not what another language showed).
    if (editor)
        m_look = CurrentEditorSettings(editor);
    else
        m_look = THighlighterRegistry::ReadEditorSettings(ini, hl->ComponentName(), TEditorSettings{});
    edit_TabWidth->setText(QString::number(m_look.TabWidth));
    edit_RightEdge->setText(QString::number(m_look.RightEdge));
    cb_smarttab->setChecked(m_look.Options & eoBitSmartTabs);
    cb_tabs_to_spaces->setChecked(m_look.Options & eoBitTabsToSpaces);
    cb_Special_chars->setChecked(m_look.Options & eoBitShowSpecialChars);
    cb_GutterVisible->setChecked(m_look.GutterVisible);
    cb_LineNumbers->setChecked(m_look.GutterShowLineNumbers);
    // Line numbers are drawn in the gutter, so their box can be changed only while the gutter is
    // on.
    cb_LineNumbers->setEnabled(m_look.GutterVisible);
    // 5: every attribute on the background colour.
    ApplyBackground();
    // Follows ApplyBackground(), which has just put the panel's colour into m_previewColor; this
    // call paints the preview with that colour.
    applyPreviewLook();
    // Removes the margins again after the look was applied, so the template text stays without
    // them.
    SynEdit_templates->setMarginWidth(0, 0);
    SynEdit_templates->setMarginWidth(1, 0);

    // 8-10: word lists, proposals, short strings, templates and macros.
    if (auto *own = qobject_cast<TSyn_QN_Syn *>(hl)) {
        setMemo(Memo_commands, own->Commands());
        setMemo(Memo_keywords, own->KeyWords());
    } else {
        // The window is reused for other languages, so these memos are emptied or they would still
        // show the words of the last one.
        setMemo(Memo_commands, {});
        setMemo(Memo_keywords, {});
    }
    setMemo(Memo_proposals, readWordListFile(m_registry.LanguageFile(hl, QStringLiteral("_proposals.txt"))));
    setMemo(Memo_autoss, readWordListFile(m_registry.LanguageFile(hl, QStringLiteral("_autoss.txt"))));
    cb_Proposals->setChecked(data->ProposalsEnabled);
    cb_autoss->setChecked(data->AutossEnabled);
    // Templates and Macros are pointers that may be null, which shows as empty text.
    SynEdit_templates->setText(data->Templates ? data->Templates->join(QLatin1Char('\n')) : QString());
    // Filling the editor must not count as an edit, or OK would write the templates file again.
    SynEdit_templates->setModified(false);
    setMemo(Memo_macro, data->Macros ? *data->Macros : QStringList());
    cb_Macros->setChecked(data->MacrosEnabled);

    // 11-12: file types and tab colours.
    label_files->setText(FilterExtensions(hl->DefaultFilter()));
    GB_tab_color_main->setColor(data->TabColorMain);
    GB_tab_color_main->setVisible(ShowsMainTabColor(docType));
    gb_tab_color_normal->setColor(data->TabColorNormal);

    // 13.
    m_docType = docType;
    m_docExt = ext;
    // Done for all languages, not just batch files, because done() writes these controls back on
    // each close and they must hold the current settings by then.
    loadBatchControls();
    // Cleared before the call below: lbElementsClick() protects itself with its own flag,
    // m_loadingElement.
    m_fillingForm = false;
    lbElementsClick();
}

void Tform_editor_prefs::showEvent(QShowEvent *event)
{
    // Runs on each show, before the base class handles the event, so the window comes up with the
    // right pages.
    activate();
    QDialog::showEvent(event);
}

void Tform_editor_prefs::activate()
{
    // The window lives on between uses. Its bounds and notes are read once, so a later opening
    // keeps the place the user gave it.
    if (m_firstActivation) {
        m_firstActivation = false;
        loadWindowPos();
        loadCompilerNotes();
    }
    // Nothing of the compiler page was shown yet in this activation.
    m_compilerGuard = true;
    // If the window was closed on the compiler page, this fires pageChanged(), which wants to
    // store that page's controls. The guard set just above stops it, so leftovers from the last
    // use do not overwrite a set.
    PageControl->setCurrentWidget(TabSheet_editor);
    // Set by hand because no signal comes when the editor page was already the current one.
    m_shownPage = PageControl->currentIndex();
    auto show = [this](QWidget *page, bool on) { PageControl->setTabVisible(PageControl->indexOf(page), on); };
    // Both special pages are hidden first and at most one comes back. This happens after the
    // editor page became current, so hiding a tab does not switch pages.
    show(TabSheet_compiler, false);
    show(TabSheet_batch, false);
    if (ShowsBatchPage(m_docType, m_docExt))
        show(TabSheet_batch, true);
    else if (ShowsCompilerPage(m_docType, m_docExt)) {
        show(TabSheet_compiler, true);
        GroupBox_JAL->setVisible(true);
    }
    // Depends on the type alone, so opening by extension only leaves the Commands and Reserved
    // Words pages hidden.
    const bool words = ShowsWordListPages(m_docType);
    show(TabSheet_commands, words);
    show(TabSheet_keywords, words);
    show(TabSheet_constants, false);
}

void Tform_editor_prefs::pageChanged(int index)
{
    // `index` is already the new page; m_shownPage still names the one being left and has to be
    // read before the next line overwrites it.
    const bool wasCompiler = PageControl->widget(m_shownPage) == TabSheet_compiler;
    m_shownPage = index;
    if (wasCompiler)
        Tab_compiler_setChanging();
    // Loads the set afresh on each visit and, through LoadCompilerSetControls(), lifts the guard
    // so that its controls may be stored again.
    if (PageControl->widget(index) == TabSheet_compiler)
        LoadCompilerSetControls(Tab_compiler_set->currentIndex() + 1);
}

void Tform_editor_prefs::done(int result)
{
    // The set on screen goes into memory whichever way the dialog closes.
    Tab_compiler_setChanging();
    // Has to come before SaveSettings(), which writes the batch settings from memory and not from
    // the controls.
    storeBatchControls();
    // Runs for anything but OK, closing the window by its frame included, since QDialog turns that
    // into reject(). The fonts and options in m_look need no undoing: BeginEdit() replaces them at
    // the next opening.
    if (result != QDialog::Accepted && m_hl) {
        m_hl->RestoreAttributes(m_savedAttributes);
        m_hl->Tag->TabColorMain = m_savedTabColorMain;
        m_hl->Tag->TabColorNormal = m_savedTabColorNormal;
    }
    // On Cancel this writes the window's bounds only; the language's settings go to the file with
    // OK.
    SaveSettings(result == QDialog::Accepted);
    // The notes belong to no language and follow neither OK nor Cancel: edited notes are written
    // on each close.
    if (Memo_compiler_notes->document()->isModified())
        saveCompilerNotes();
    // Comes last, because it hides the window and ends exec(); by then everything has been stored.
    QDialog::done(result);
}

// ---------------------------------------------------------------- saving

QString Tform_editor_prefs::KeystrokePassword() const
{
    // Reads the file at each call, so a password changed in the file counts without reopening the
    // window.
    return IniFile(m_iniFileName).readString(SecEditorSettings, KeyPassword, QStringLiteral("vuq"));
}

bool Tform_editor_prefs::SaveSettings(bool writeAll)
{
    // Without a file name there is nowhere to write, and the method gives up without a message.
    if (m_iniFileName.isEmpty())
        return false;
    IniFile ini(m_iniFileName);
    // The password is the user's setting: keep it through the rewrite.
    const bool keepPassword = ini.valueExists(SecEditorSettings, KeyPassword);
    const QString password = ini.readString(SecEditorSettings, KeyPassword, QString());
    // Removes all keys of the section, so the password had to be read before this. Bounds left
    // over from earlier versions of the section go too.
    ini.eraseSection(SecEditorSettings);
    // x() and y() include the window frame while width() and height() do not; loadWindowPos() uses
    // the matching move() and resize(), so the window doesn't creep between sessions.
    ini.writeInteger(SecEditorSettings, QStringLiteral("left"), x());
    ini.writeInteger(SecEditorSettings, QStringLiteral("top"), y());
    ini.writeInteger(SecEditorSettings, QStringLiteral("width"), width());
    ini.writeInteger(SecEditorSettings, QStringLiteral("height"), height());
    // Written only when the file had the key before, so the built-in default never ends up in the
    // file.
    if (keepPassword)
        ini.writeString(SecEditorSettings, KeyPassword, password);
    // Goes into the same IniFile object as the bounds, so a single updateFile() below writes both.
    if (writeAll && m_hl)
        WriteSettings(ini);
    // The changes reach the disk here. done() does not look at the result, so after the message
    // the window still closes.
    if (!ini.updateFile()) {
        DialogService::showMessage(QStringLiteral("The settings could not be saved to %1: %2")
                                       .arg(m_iniFileName, ini.errorString()),
                                   this);
        return false;
    }
    return true;
}

void Tform_editor_prefs::WriteSettings(IniFile &ini)
{
    if (!m_hl)
        return;
    TSynHighlighter *hl = m_hl;
    THLdata *data = hl->Tag;
    QStringList failed;
    // Collects the files that could not be written. One failure does not stop the others, and the
    // user gets a single message naming them all at the end.
    auto note = [&failed](bool ok, const QString &file) {
        if (!ok)
            failed.append(file);
    };

    // 1: the sets of the page the dialog showed for this document.
    if (ShowsCompilerPage(m_docType, m_docExt))
        WriteCompilerSets(m_settings, ini, 4);
    else if (ShowsBatchPage(m_docType, m_docExt))
        WriteCompilerSets(m_settings, ini, 6);

    // 2-3: the look and the attributes.
    TEditorSettings look = m_look;
    // m_look is not updated when the background changes; the current colour is kept in
    // m_previewColor and is merged into this copy for writing.
    look.BackgroundColor = m_previewColor;
    THighlighterRegistry::WriteEditorSettings(ini, hl->ComponentName(), look);
    THighlighterRegistry::WriteAttributes(ini, hl);

    // 4: word lists whose memo was edited.
    if (qobject_cast<TSyn_QN_Syn *>(hl)) {
        // An untouched memo writes nothing, so opening the dialog and pressing OK leaves the
        // word-list files as they were.
        if (Memo_commands->document()->isModified())
            note(m_registry.SaveWordList(hl, QStringLiteral("_commands.txt"), memoLines(Memo_commands)),
                 m_registry.LanguageFile(hl, QStringLiteral("_commands.txt")));
        if (Memo_keywords->document()->isModified())
            note(m_registry.SaveWordList(hl, QStringLiteral("_keywords.txt"), memoLines(Memo_keywords)),
                 m_registry.LanguageFile(hl, QStringLiteral("_keywords.txt")));
    }
    if (Memo_proposals->document()->isModified())
        note(m_registry.SaveWordList(hl, QStringLiteral("_proposals.txt"), memoLines(Memo_proposals)),
             m_registry.LanguageFile(hl, QStringLiteral("_proposals.txt")));
    if (Memo_autoss->document()->isModified())
        note(m_registry.SaveWordList(hl, QStringLiteral("_autoss.txt"), memoLines(Memo_autoss)),
             m_registry.LanguageFile(hl, QStringLiteral("_autoss.txt")));
    // 5-6: macros and templates.
    if (Memo_macro->document()->isModified())
        note(m_registry.SaveMacros(data, memoLines(Memo_macro)),
             m_registry.LanguageFile(hl, QStringLiteral("_macros.txt")));
    if (SynEdit_templates->isModified()) {
        // Scintilla returns the text with its own line ends. "a\r\nb\r\n" splits into "a\r", "b\r"
        // and "", and ends up as "a" and "b".
        QStringList lines = SynEdit_templates->text().split(QLatin1Char('\n'));
        for (QString &l : lines)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
        // Must follow the removal of the carriage returns; before it a blank last line would be
        // "\r" and not count as empty.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        note(m_registry.SaveTemplates(data, lines), m_registry.LanguageFile(hl, QStringLiteral("_templates.txt")));
        // The hook is empty unless somebody installed one, hence the test.
        if (TemplatesChanged())
            TemplatesChanged()(data);
    }
    // 7: the switches.
    data->MacrosEnabled = cb_Macros->isChecked();
    data->ProposalsEnabled = cb_Proposals->isChecked();
    data->AutossEnabled = cb_autoss->isChecked();
    // Comes after the switches were copied into `data`, since it writes from there and not from
    // the check boxes.
    THighlighterRegistry::WriteExtras(ini, hl->ComponentName(), data);
    // 8: read everything again at the next apply.
    data->Loaded = false;
    // The document's entry in the registry need not be the one whose highlighter the editor uses,
    // so its data is marked for reading again as well.
    if (THLdata *found = m_registry.GetHLData(m_registry.FindEntry(m_docExt, m_docType)))
        found->Loaded = false;
    if (!failed.isEmpty())
        DialogService::showMessage(QStringLiteral("Could not write:\n") + failed.join(QLatin1Char('\n')), this);
}

void Tform_editor_prefs::loadWindowPos()
{
    const IniFile ini(m_iniFileName);
    const QRect g = geometry();
    // A missing key falls back to the window's present value, so a fresh settings file leaves the
    // window where it is.
    const int left = ini.readInteger(SecEditorSettings, QStringLiteral("left"), x());
    const int top = ini.readInteger(SecEditorSettings, QStringLiteral("top"), y());
    const int w = ini.readInteger(SecEditorSettings, QStringLiteral("width"), g.width());
    const int h = ini.readInteger(SecEditorSettings, QStringLiteral("height"), g.height());
    move(left, top);
    // Keeps a tiny stored size from making the window unusable: a stored width of 50 becomes 200
    // and a height of 100 becomes 150.
    resize(qMax(w, 200), qMax(h, 150));
}

void Tform_editor_prefs::loadCompilerNotes()
{
    // setMemo() clears the modified flag, so done() writes the notes only if the user edits them.
    setMemo(Memo_compiler_notes, readWordListFile(m_notesFile));
}

void Tform_editor_prefs::saveCompilerNotes()
{
    if (m_notesFile.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the old one in commit(). If an earlier
    // step fails, commit() is not reached and the old notes stay intact.
    QSaveFile f(m_notesFile);
    QByteArray text = Memo_compiler_notes->toPlainText().toUtf8();
    // Ends the last line with a newline, but leaves emptied notes as an empty file.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    // The flag is cleared only after the whole chain succeeded; after a failure the notes still
    // count as modified and the next close tries again.
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit())
        Memo_compiler_notes->document()->setModified(false);
    else
        DialogService::showMessage(QStringLiteral("Could not write ") + m_notesFile, this);
}

// ---------------------------------------------------------------- elements

bool Tform_editor_prefs::isAttributeRow(int row) const
{
    // True for the rows that map to an attribute index. The "Gutter" and "RightMargin" rows lie
    // beyond the count and give false, as does an empty selection (-1).
    return m_hl && row >= 0 && row < m_hl->AttributeCount();
}

void Tform_editor_prefs::lbElementsClick()
{
    // Setting the grid and the style boxes below raises the same signals as a user's click. With
    // this flag ApplyElementColor() ignores them, so merely selecting a row changes no attribute.
    m_loadingElement = true;
    // Hides and disables everything first; each branch below then brings back just what its kind
    // of row needs.
    for (QWidget *w : {static_cast<QWidget *>(cgColor), static_cast<QWidget *>(label_foreground),
                       static_cast<QWidget *>(label_background), static_cast<QWidget *>(btn_font),
                       static_cast<QWidget *>(gb_text_attributes), static_cast<QWidget *>(panel_background)})
        w->setVisible(false);
    for (QCheckBox *b : {cb_bold, cb_italic, cb_underline, cb_strikeout})
        b->setEnabled(false);
    const int row = lbElements->currentRow();
    const int n = lbElements->count();
    // The last row is the right margin and the one before it the gutter. Both have a single
    // colour, so the grid is shown without its labels and without a background mark.
    if (row >= 0 && row == n - 1) {
        cgColor->setVisible(true);
        // A colour outside the grid gives index -1, which leaves the grid without a foreground
        // mark.
        cgColor->SetForegroundIndex(ColorGridIndex(m_look.RightEdgeColor));
        cgColor->SetBackgroundIndex(-1);
    } else if (row >= 0 && row == n - 2) {
        cgColor->setVisible(true);
        cgColor->SetForegroundIndex(ColorGridIndex(m_look.GutterColor));
        cgColor->SetBackgroundIndex(-1);
    } else if (isAttributeRow(row)) {
        const TSynHighlighterAttribute &a = m_hl->Attribute(row);
        panel_background->setVisible(true);
        // "Space" has no colours of its own to pick in the grid; its background is the one in the
        // panel, so only that panel is shown.
        if (a.Name.toLower() != QLatin1String("space")) {
            for (QWidget *w : {static_cast<QWidget *>(cgColor), static_cast<QWidget *>(label_foreground),
                               static_cast<QWidget *>(label_background), static_cast<QWidget *>(btn_font),
                               static_cast<QWidget *>(gb_text_attributes)})
                w->setVisible(true);
            // A colour outside the 16 cells is displayed as black; this sets the mark in the grid
            // and does not touch the attribute.
            int fg = ColorGridIndex(a.Foreground);
            if (fg < 0)
                fg = 0;
            // A background outside the grid, clNone included, is marked as white. If the text is
            // white too (15), black is marked instead, so the two marks don't share a cell.
            int bg = ColorGridIndex(a.Background);
            if (bg < 0)
                bg = fg == 15 ? 0 : 15;
            cgColor->SetForegroundIndex(fg);
            cgColor->SetBackgroundIndex(bg);
        }
        cb_bold->setChecked(a.Style & fsBold);
        cb_italic->setChecked(a.Style & fsItalic);
        cb_underline->setChecked(a.Style & fsUnderline);
        cb_strikeout->setChecked(a.Style & fsStrikeOut);
        for (QCheckBox *b : {cb_bold, cb_italic, cb_underline, cb_strikeout})
            b->setEnabled(true);
    }
    m_loadingElement = false;
    // The selection itself changes nothing: colours outside the grid (and
    // "no colour") stay as they are until the user picks one.
}

void Tform_editor_prefs::ApplyElementColor()
{
    // Ignores signals caused by filling the form or loading a row, and does nothing before a
    // language was shown.
    if (m_loadingElement || m_fillingForm || !m_hl)
        return;
    const int row = lbElements->currentRow();
    const int n = lbElements->count();
    // Covers the gutter and right-margin rows, whose colours live in m_look and not in the
    // highlighter, so this branch returns before the attribute code.
    if (row >= 0 && row >= n - 2) {
        // With no cell marked, which happens when the stored colour is outside the grid, silver is
        // taken.
        if (cgColor->ForegroundIndex() < 0)
            cgColor->SetForegroundIndex(7);
        const TColor c = TColorGrid::ColorAt(cgColor->ForegroundIndex());
        if (row == n - 2)
            m_look.GutterColor = c;
        else
            m_look.RightEdgeColor = c;
        // These rows have no background colour, so a mark set with the right button is removed
        // again.
        cgColor->SetBackgroundIndex(-1);
        applyPreviewLook();
        return;
    }
    if (!isAttributeRow(row))
        return;
    const QSignalBlocker quiet(m_hl);
    if (m_hl->Attribute(row).Name.toLower() != QLatin1String("space")) {
        if (cgColor->ForegroundIndex() >= 0)
            m_hl->SetAttributeForeground(row, TColorGrid::ColorAt(cgColor->ForegroundIndex()));
        // White (15) and "no mark" (-1) both become clNone, so the element takes no background of
        // its own. Another cell is stored as it is: index 9 gives clRed.
        const int bg = cgColor->BackgroundIndex();
        m_hl->SetAttributeBackground(row, bg == 15 || bg < 0 ? clNone : TColorGrid::ColorAt(bg));
    } else {
        setPreviewPaper(panel_background->color());
    }
    // Built anew from the four boxes, so unchecking one clears its bit. Bold and underline
    // together give fsBold | fsUnderline.
    int style = 0;
    if (cb_bold->isChecked())
        style |= fsBold;
    if (cb_italic->isChecked())
        style |= fsItalic;
    if (cb_underline->isChecked())
        style |= fsUnderline;
    if (cb_strikeout->isChecked())
        style |= fsStrikeOut;
    m_hl->SetAttributeStyle(row, style);
    m_hl->NotifyChanged();
}

void Tform_editor_prefs::ApplyBackground()
{
    if (!m_hl)
        return;
    // The panel's current colour is the input, so callers set the panel before calling this.
    const TColor c = panel_background->color();
    {
        // The inner block ends the blocking before NotifyChanged(). The highlighter's signals stay
        // quiet while the attributes are changed one by one and work again for the notification
        // that follows. Backgrounds picked for single elements are replaced as well.
        const QSignalBlocker quiet(m_hl);
        for (int i = 0; i < m_hl->AttributeCount(); ++i)
            m_hl->SetAttributeBackground(i, c);
    }
    m_hl->NotifyChanged();
    setPreviewPaper(c);
}

void Tform_editor_prefs::setPreviewPaper(TColor color)
{
    // Remembered because applyPreviewLook() paints with it again and WriteSettings() stores it as
    // the language's background.
    m_previewColor = color;
    const QColor paper = tcolorToQColor(color);
    // With a highlighter binding the paper is part of its base look, so the base font and colour
    // are passed back unchanged. Without one the editor takes the colour directly.
    if (THighlighterBinding *b = THighlighterBinding::of(SynEdit_setting->lexer()))
        b->SetBase(b->BaseFont(), b->BaseColor(), paper);
    else
        SynEdit_setting->setPaper(paper);
}

void Tform_editor_prefs::applyPreviewLook()
{
    ApplyEditorSettings(SynEdit_setting, m_look);
    // Must follow ApplyEditorSettings(): m_look does not carry the background chosen in this
    // dialog, so the paper is set again from m_previewColor.
    setPreviewPaper(m_previewColor);
    // Works on a copy, so switching the gutter off for the templates editor does not reach m_look
    // or the settings written from it.
    TEditorSettings templ = m_look;
    templ.GutterVisible = false;
    ApplyEditorSettings(SynEdit_templates, templ);
}

void Tform_editor_prefs::cb_smarttabClick()
{
    if (m_fillingForm)
        return;
    int bits = 0;
    if (cb_smarttab->isChecked())
        bits |= eoBitSmartTabs;
    if (cb_tabs_to_spaces->isChecked())
        bits |= eoBitTabsToSpaces;
    if (cb_Special_chars->isChecked())
        bits |= eoBitShowSpecialChars;
    // Replaces the option bits as a whole with what the three boxes say. With Smart Tabs and Show
    // Special Characters checked the value is eoBitSmartTabs | eoBitShowSpecialChars.
    m_look.Options = bits;
    m_look.GutterVisible = cb_GutterVisible->isChecked();
    m_look.GutterShowLineNumbers = cb_LineNumbers->isChecked();
    cb_LineNumbers->setEnabled(m_look.GutterVisible);
    // Converts the text without changing the edit: while the field is empty the preview uses a tab
    // width of 2 and the right edge falls back to 80.
    m_look.TabWidth = TabWidthFromText(edit_TabWidth->text());
    m_look.RightEdge = RightEdgeFromText(edit_RightEdge->text());
    applyPreviewLook();
}

void Tform_editor_prefs::BackgroundPanelClick()
{
    // A copy goes to the colour dialog, so Cancel leaves the panel untouched.
    TColor c = panel_background->color();
    if (!Dialogs().ChooseColor(this, c))
        return;
    // The panel must get its colour first, since ApplyBackground() reads it from there.
    panel_background->setColor(c);
    ApplyBackground();
}

void Tform_editor_prefs::TabColorClick(bool main)
{
    if (!m_hl)
        return;
    TPrefsColorBox *box = main ? GB_tab_color_main : gb_tab_color_normal;
    TColor c = box->color();
    if (!Dialogs().ChooseColor(this, c))
        return;
    // The box shows the new colour, and the line below puts it into the language's shared data at
    // once; done() puts the old one back on Cancel.
    box->setColor(c);
    (main ? m_hl->Tag->TabColorMain : m_hl->Tag->TabColorNormal) = c;
}

void Tform_editor_prefs::FontClick()
{
    // Opens the font dialog on the language's present font, size and style, not on the preview
    // editor's.
    QFont font = codeFont(m_look.FontName, m_look.FontSize, m_look.FontStyle);
    if (!Dialogs().ChooseFont(this, font))
        return;
    m_look.FontName = font.family();
    // pointSize() is -1 for a font sized in pixels; the previous size is kept then.
    if (font.pointSize() > 0)
        m_look.FontSize = font.pointSize();
    // Translates Qt's separate font properties into style bits, starting from zero, so a bold font
    // replaced by a plain one loses fsBold.
    m_look.FontStyle = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0)
                       | (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    applyPreviewLook();
}

bool Tform_editor_prefs::eventFilter(QObject *watched, QEvent *event)
{
    // Swallows Enter in the two number edits. Passed on, it would press the default OK button and
    // close the dialog while the user is only finishing a number.
    if ((watched == edit_TabWidth || watched == edit_RightEdge) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tform_editor_prefs::KeyStrokesClick()
{
    QString password;
    if (!DialogService::inputQuery(QStringLiteral("Edit KeyStrokes"), QStringLiteral("Password"), password, true,
                                   this))
        return;
    // A password that doesn't match ends the command without a message.
    if (password != KeystrokePassword())
        return;
    // The keystroke editor is given the dialog's own preview editor, not the document the dialog
    // was opened for.
    Dialogs().EditKeystrokes(this, SynEdit_setting);
}

// ---------------------------------------------------------------- printing

void Tform_editor_prefs::StripBackgrounds(QsciScintilla *editor)
{
    // The highlighter is shared with the other editors of the language, so a call here has to be
    // followed by RestoreBackgrounds() to give them their backgrounds back. An editor without a
    // highlighter is fine: nothing is stripped or restored.
    TSynHighlighter *hl = EditorHighlighter(editor);
    m_printedEditor = editor;
    m_printedHighlighter = hl;
    if (hl)
        hl->StripBackgrounds();
}

void Tform_editor_prefs::RestoreBackgrounds()
{
    if (m_printedHighlighter)
        m_printedHighlighter->RestoreBackgrounds();
    // Forgetting the highlighter makes a second call do nothing.
    m_printedHighlighter = nullptr;
    m_printedEditor = nullptr;
}

bool Tform_editor_prefs::PrintSelection(QsciScintilla *editor, const QString &name)
{
    if (!editor)
        return false;
    // Has to be this type and not a plain QPrinter, since the default PrintEditor finds the title
    // through it.
    TTitledPrinter printer;
    if (!Dialogs().PrintDialog(this, printer))
        return false;
    // The preview editor is borrowed as the scratch editor and takes over the highlighter of the
    // text to print, so the printout has that language's colours.
    TSynHighlighter *hl = EditorHighlighter(editor);
    if (hl)
        setPreviewHighlighter(SynEdit_setting, hl);
    StripBackgrounds(editor);
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // Without a selection getSelection() sets the positions to -1; the title then names the
    // cursor's line.
    if (lineFrom < 0) {
        lineFrom = lineTo = 0;
        editor->getCursorPosition(&lineFrom, &indexFrom);
        lineTo = lineFrom;
    }
    // Through the clipboard, which keeps the selection afterwards.
    editor->copy();
    SynEdit_setting->clear();
    SynEdit_setting->paste();
    const QString title = QStringLiteral("Part of ") + name + QStringLiteral(",   Lines:")
                          + QString::number(lineFrom + 1) + QStringLiteral(" - ") + QString::number(lineTo + 1);
    Dialogs().PrintEditor(SynEdit_setting, title, printer);
    // Undoes StripBackgrounds(). The early returns lie before the stripping, so they need no such
    // step; a new return between the two would.
    RestoreBackgrounds();
    return true;
}

// ---------------------------------------------------------------- compiler page

void Tform_editor_prefs::showSetInControls(const TCompilerSet &s)
{
    // Fills the controls and nothing else. m_shownSet stays as it is, which lets CopyFromSet()
    // show one set's values while another set is being edited.
    Edit_JAL_path->setText(s.compiler_path);
    Edit_JAL_switches->setText(s.compiler_switches);
    cb_show_JAL_asm_after_compile->setChecked(s.show_asm);
    cb_show_JAL_log_after_compile->setChecked(s.show_log);
    cb_run_programmer->setChecked(s.run_programmer);
    Edit_uploader_general_exe->setText(s.ug_exe);
    edit_uploader_general_pars->setText(s.ug_pars);
    cb_uploader_general_wait->setChecked(s.ug_wait);
    Cb_run_program->setChecked(s.run);
    Edit_run_program->setText(s.runp);
}

void Tform_editor_prefs::LoadCompilerSetControls(int n)
{
    // Sets are numbered from 1, so element 0 of the array is not used here. If the tab bar has no
    // current tab (-1), the callers pass 0, which becomes set 1.
    n = qBound(1, n, 4);
    const TCompilerSet &s = m_settings.sets[size_t(n)];
    showSetInControls(s);
    // From now on Tab_compiler_setChanging() stores the controls into this set.
    m_shownSet = n;
    // The library path, help path and the two key choices are common to all four sets; they are
    // shown again with each set but do not change with it.
    edit_JAL_libpath->setText(JalLibPath);
    checkId(rg_f9, m_settings.rg_f9);
    checkId(rg_shift_f9, m_settings.rg_shift_f9);
    Edit_JAL_helppath->setText(m_settings.helpPath);
    // Lifted only after all controls hold real values; before that, storing them would put empty
    // fields into the set.
    m_compilerGuard = false;
    WriteDebugLog(QStringLiteral("edit=%1/%2").arg(n).arg(s.runp));
}

void Tform_editor_prefs::Tab_compiler_setChanging()
{
    // While the guard is up the controls don't hold a loaded set, so closing the dialog without
    // visiting the compiler page leaves the sets alone.
    if (m_compilerGuard)
        return;
    // Uses the set last loaded and not the current tab, because the tab has already moved on when
    // this runs for a tab change.
    TCompilerSet &s = m_settings.sets[size_t(m_shownSet)];
    // Asks whether the group would be visible if its page were. A plain isVisible() would be false
    // once the page has been left, and pageChanged() calls this just then.
    if (GroupBox_JAL->isVisibleTo(TabSheet_compiler)) {
        s.compiler_path = Edit_JAL_path->text();
        s.compiler_switches = Edit_JAL_switches->text();
        s.show_asm = cb_show_JAL_asm_after_compile->isChecked();
        s.show_log = cb_show_JAL_log_after_compile->isChecked();
        s.run_programmer = cb_run_programmer->isChecked();
        JalLibPath = edit_JAL_libpath->text();
        m_settings.helpPath = Edit_JAL_helppath->text();
    }
    s.ug_exe = Edit_uploader_general_exe->text();
    s.ug_pars = edit_uploader_general_pars->text();
    s.ug_wait = cb_uploader_general_wait->isChecked();
    s.run = Cb_run_program->isChecked();
    s.runp = Edit_run_program->text();
    // checkedId() is -1 when no button is checked; that is stored as 0, which is "none".
    m_settings.rg_f9 = qMax(0, rg_f9->checkedId());
    m_settings.rg_shift_f9 = qMax(0, rg_shift_f9->checkedId());
    WriteDebugLog(QStringLiteral("run_prog=%1/%2").arg(m_shownSet).arg(s.runp));
}

QMenu *Tform_editor_prefs::CopyFromSetMenu()
{
    // Built once and kept; the set number travels in the action's data, so the caption is free to
    // change.
    if (!m_copyMenu) {
        m_copyMenu = new QMenu(this);
        for (int n = 1; n <= 4; ++n)
            m_copyMenu->addAction(QStringLiteral("Set %1").arg(n))->setData(n);
    }
    // Worked out again at each call, because the entry to disable depends on the current tab: a
    // set can't be copied onto itself.
    const int current = Tab_compiler_set->currentIndex() + 1;
    for (QAction *a : m_copyMenu->actions())
        a->setEnabled(a->data().toInt() != current);
    return m_copyMenu;
}

void Tform_editor_prefs::CopyFromSet(int n)
{
    if (n < 1 || n > 4)
        return;
    // Copies into the controls only. With set 1 on screen and n = 3, set 1 takes these values in
    // memory when its controls are stored, at the next change of tab or page or on closing.
    showSetInControls(m_settings.sets[size_t(n)]);
}

void Tform_editor_prefs::Panel_copy_form_setClick()
{
    QMenu *menu = CopyFromSetMenu();
    // The menu opens at the button's top right corner.
    const QPoint at = Panel_copy_form_set->mapToGlobal(QPoint(Panel_copy_form_set->width(), 0));
    // Checked again because a replaced PopupMenu can return the disabled entry, which a real menu
    // would not.
    if (QAction *chosen = Dialogs().PopupMenu(menu, at))
        if (chosen->isEnabled())
            CopyFromSet(chosen->data().toInt());
}

void Tform_editor_prefs::BrowseCompilerClick()
{
    // The shared open dialog keeps this filter for the other program buttons.
    m_openFilter = CompilerFilter;
    const QString chosen =
        Dialogs().OpenFile(this, QStringLiteral("Compiler"), Edit_JAL_path->text(), QtFileFilter(CompilerFilter));
    if (!chosen.isEmpty())
        Edit_JAL_path->setText(chosen);
}

void Tform_editor_prefs::BrowseLibPathClick()
{
    const QString current = edit_JAL_libpath->text();
    // Starts in the typed folder only if it exists; otherwise the choice is left to the folder
    // dialog.
    const QString start = !current.isEmpty() && QFileInfo(current).isDir() ? current : QString();
    QString chosen = Dialogs().ChooseFolder(this, QStringLiteral("Library Path"), start);
    if (chosen.isEmpty())
        return;
    // The path is kept with a trailing delimiter, however the dialog returned it.
    chosen = IncludeTrailingPathDelimiter(chosen);
    // Takes effect in the shared variable right away, without waiting for the controls to be
    // stored.
    JalLibPath = chosen;
    edit_JAL_libpath->setText(chosen);
}

void Tform_editor_prefs::BrowseExeClick(QLineEdit *edit)
{
    // Uses whichever filter is current: the executables filter at first, and the compiler's once
    // that button has been used in this window.
    const QString chosen =
        Dialogs().OpenFile(this, QStringLiteral("Program"), edit->text(), QtFileFilter(m_openFilter));
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

void Tform_editor_prefs::BrowseDefDirClick()
{
    // The edit may hold a path relative to the program's folder, so it is expanded before the test
    // and before it is offered as the start.
    const QString expanded = ExpandExeRelativePath(Edit_batch_defdir->text());
    const QString start = !expanded.isEmpty() && QFileInfo(expanded).isDir() ? expanded : ExeDir;
    QString chosen = Dialogs().ChooseFolder(this, QStringLiteral("Default Directory"), start);
    if (chosen.isEmpty())
        return;
    chosen = IncludeTrailingPathDelimiter(chosen);
    // Stored relative to the program's folder where possible. The two results tested below stand
    // for that folder itself.
    const QString rel = ExeRelativePath(chosen);
    // The program folder itself stays absolute: "./" would be read against the current folder.
    if (rel.isEmpty() || rel == QLatin1String("."))
        Edit_batch_defdir->setText(chosen);
    else
        Edit_batch_defdir->setText(IncludeTrailingPathDelimiter(rel));
}

void Tform_editor_prefs::BrowseOutputFileClick()
{
    const QString chosen = Dialogs().SaveFile(this, QStringLiteral("Output File"),
                                              ExpandExeRelativePath(edit_batch_output_file->text()),
                                              QtFileFilter(OutputFilter));
    // The chosen file is shown in its form relative to the program; the next Browse expands it
    // again to find its start.
    if (!chosen.isEmpty())
        edit_batch_output_file->setText(ExeRelativePath(chosen));
}

// ---------------------------------------------------------------- batch page

void Tform_editor_prefs::loadBatchControls()
{
    const TBatchSettings &b = m_settings.batch;
    Edit_batch_defdir->setText(b.Edit_batch_defdir);
    edit_batch_output_file->setText(b.edit_batch_output_file);
    // A change here fires RedirectOutputClick(), which may check the wait box. The stored wait
    // value is therefore set after it, further down; the other way round it could be overwritten.
    cb_redirect_output->setChecked(b.cb_redirect_output);
    checkId(rg_batch_new_append, b.rg_batch_new_append);
    checkId(rg_output_in_new_window, b.rg_output_in_new_window);
    cb_batch_insert_batch_source->setChecked(b.cb_batch_insert_batch_source);
    cb_batch_wait->setChecked(b.cb_batch_wait);
    Spin_timeout->setValue(b.Spin_timeout);
    // Called explicitly because a box that already had the right state sends no toggle signal.
    updateBatchEnabling();
    m_batchLoaded = true;
}

void Tform_editor_prefs::storeBatchControls()
{
    // Before the first BeginEdit() the controls hold their start values, and storing them would
    // overwrite the real settings.
    if (!m_batchLoaded)
        return;
    TBatchSettings &b = m_settings.batch;
    b.Edit_batch_defdir = Edit_batch_defdir->text();
    b.edit_batch_output_file = edit_batch_output_file->text();
    b.cb_redirect_output = cb_redirect_output->isChecked();
    // As with the key choices, "nothing checked" (-1) is stored as the first entry, 0.
    b.rg_batch_new_append = qMax(0, rg_batch_new_append->checkedId());
    b.rg_output_in_new_window = qMax(0, rg_output_in_new_window->checkedId());
    b.cb_batch_insert_batch_source = cb_batch_insert_batch_source->isChecked();
    b.cb_batch_wait = cb_batch_wait->isChecked();
    b.Spin_timeout = Spin_timeout->value();
}

void Tform_editor_prefs::RedirectOutputClick()
{
    // Redirecting implies waiting, so the box is checked here and locked below. Switching
    // redirection off unlocks it but leaves it checked.
    if (cb_redirect_output->isChecked())
        cb_batch_wait->setChecked(true);
    updateBatchEnabling();
}

void Tform_editor_prefs::updateBatchEnabling()
{
    const bool redirect = cb_redirect_output->isChecked();
    // The wait box can be changed only without redirection, and the output options only with it.
    cb_batch_wait->setEnabled(!redirect);
    cb_batch_insert_batch_source->setEnabled(redirect);
    gb_batch_new_append->setEnabled(redirect);
    gb_output_in_new_window->setEnabled(redirect);
}

// ---------------------------------------------------------------- the global

Tform_editor_prefs *Form_editor_prefs()
{
    QPointer<Tform_editor_prefs> &p = programPrefs();
    // Also true after the window was deleted, so the next caller gets a new one. It has no parent,
    // so DestroyEditorPrefs() is what ends its life.
    if (!p)
        p = new Tform_editor_prefs;
    return p;
}

Tform_editor_prefs *ExistingEditorPrefs()
{
    return programPrefs();
}

void DestroyEditorPrefs()
{
    // Harmless when there is no window, since deleting null does nothing; the QPointer clears
    // itself once the window is gone.
    delete programPrefs().data();
}
