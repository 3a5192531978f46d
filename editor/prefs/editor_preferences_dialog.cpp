/*
 * Edits the look, word lists, templates, macros, compiler sets and batch options of one language,
 * and lends its sample editor to the print commands. beginEdit fills the controls from the
 * registry, the ini file and the given editor; showing the window then runs activate, which picks
 * the visible pages. Changes go to the highlighter, m_look or the shared settings while the dialog
 * is open, and done either writes them to disk or puts the highlighter back. Flags such as
 * m_fillingForm and m_loadingElement keep signals raised by filling controls from being taken for
 * user input. editorPreferencesDialog creates one shared instance on demand.
 */
#include "editor/prefs/editor_preferences_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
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
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/apply_highlighter.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/highlight/lexers.h"
#include "editor/highlight/word_list_highlighter.h"
#include "editor/prefs/color_grid.h"
#include "editor/prefs/editor_preferences_logic.h"
#include "editor/prefs/keystroke_editor.h"
#include "editor/print/print_services.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/color/color_dialog.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

const QString SecEditorSettings = QStringLiteral("Editor Settings");
const QString KeyPassword = QStringLiteral("keystroke_password");
const QString CompilerFilter = QStringLiteral("Exe File (*.exe)|*.exe|All Files (*.*)|*.*");
const QString ExecutablesFilter = QStringLiteral("Executables|*.exe;*.com");
const QString OutputFilter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

// The registry's path wins; the program's own settings path is used as long as the registry has
// none.
QString programIniFile()
{
    const QString fromRegistry = highlighterRegistry().settingsPath();
    return fromRegistry.isEmpty() ? zorvo::settingsPath : fromRegistry;
}

// The memo's lines as a word-list file holds them (no empty line at the end).
QStringList memoLines(const QPlainTextEdit *memo)
{
    // Empty lines inside the text stay and those at the end go: a, blank, b, blank, blank comes
    // back as a, blank, b. An empty memo splits into one empty string and so gives an empty list.
    QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Text put in here counts as unmodified. The save code relies on that flag: a memo is written to
// its file when the user has changed it since the last fill.
void setMemo(QPlainTextEdit *memo, const QStringList &lines)
{
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    memo->document()->setModified(false);
}

// The button ids are the item positions, so checkedId can be stored as a setting directly and
// checkId can bring it back. The first item starts checked, so the list must not be empty.
QButtonGroup *radioButtonGroup(QGroupBox *box, const QStringList &items, bool horizontal)
{
    auto *group = new QButtonGroup(box);
    QBoxLayout *layout = horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(box))
                                    : static_cast<QBoxLayout *>(new QVBoxLayout(box));
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], box);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    if (horizontal)
        layout->addStretch(1);
    group->button(0)->setChecked(true);
    return group;
}

// An id with no button, such as one out of range in the settings, leaves the present choice as it
// is.
void checkId(QButtonGroup *group, int id)
{
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
}

QPushButton *browseButton(QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("Browse"), parent);
    // Buttons in a dialog are auto-default, so a focused one would take the Enter key from OK.
    b->setAutoDefault(false);
    return b;
}

// The real dialogs behind each hook. The class calls them through dialogs(), so a replaced hook is
// used from the next call on, and resetDialogs brings these back.
EditorPrefsDialogs defaultEditorPrefsDialogs()
{
    EditorPrefsDialogs d;
    d.openFile = [](QWidget *parent, const QString &caption, const QString &start, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, start, filter);
    };
    d.saveFile = [](QWidget *parent, const QString &caption, const QString &start, const QString &filter) {
        return QFileDialog::getSaveFileName(parent, caption, start, filter);
    };
    d.ChooseFolder = [](QWidget *parent, const QString &caption, const QString &start) {
        return QFileDialog::getExistingDirectory(parent, caption, start);
    };
    d.chooseColor = [](QWidget *anchor, BgrColor &color) {
        // The colour popup opens at the lower left corner of the anchor, or at the mouse without
        // one. A PrefsColorBox also supplies its own colour for the "default" choice; other
        // anchors get white.
        const auto *box = qobject_cast<PrefsColorBox *>(anchor);
        const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
        return selectColor(at.x(), at.y(), color, box ? box->defaultColor() : clWhite, QStringLiteral("default"));
    };
    d.chooseFont = [](QWidget *parent, QFont &font) {
        // The caller's font is written after OK alone, so a cancelled dialog leaves it as it was.
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, font, parent);
        if (ok)
            font = f;
        return ok;
    };
    d.PopupMenu = [](QMenu *menu, const QPoint &at) { return menu->exec(at); };
    d.editKeystrokes = [](QWidget *parent, QsciScintilla *editor) {
        KeystrokeEditor dlg(editorKeystrokes(editor), parent);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        setEditorKeystrokes(editor, dlg.keystrokes());
        return true;
    };
    d.printDialog = [](QWidget *parent, QPrinter &printer) {
        QPrintDialog dlg(&printer, parent);
        return dlg.exec() == QDialog::Accepted;
    };
    d.PrintEditor = [](QsciScintilla *scratch, const QString &title, QPrinter &printer) {
        // Printing an editor needs a CodePrinter; with another kind of QPrinter nothing is
        // printed. A slash in the title becomes an underscore in the document name, while the
        // title itself keeps it.
        if (auto *p = dynamic_cast<CodePrinter *>(&printer)) {
            p->Title = title;
            p->setDocName(QString(title).replace(QLatin1Char('/'), QLatin1Char('_')));
            p->print(scratch);
        }
    };
    return d;
}

QPointer<EditorPreferencesDialog> &programPrefs()
{
    // QPointer turns null when the dialog is deleted, whoever deletes it, so the accessors at the
    // end do not hand out a dead pointer.
    static QPointer<EditorPreferencesDialog> p;
    return p;
}

} // namespace

// ---------------------------------------------------------------- colour box

PrefsColorBox::PrefsColorBox(const QString &caption, QWidget *parent) : QWidget(parent)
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
    setColor(clWhite);
}

void PrefsColorBox::setColor(BgrColor c)
{
    m_color = c;
    m_swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;")
                                .arg(bgrToQColor(c).name()));
}

QString PrefsColorBox::caption() const
{
    return m_caption->text();
}

// The button is not looked at, so a press with any of them counts as a click.
void PrefsColorBox::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}

// ---------------------------------------------------------------- the window

EditorPrefsDialogs &EditorPreferencesDialog::dialogs()
{
    // Created at first use and shared by all instances of the dialog, so a replaced hook affects
    // each of them.
    static EditorPrefsDialogs d = defaultEditorPrefsDialogs();
    return d;
}

void EditorPreferencesDialog::resetDialogs()
{
    dialogs() = defaultEditorPrefsDialogs();
}

std::function<void(HighlighterSettings *)> &EditorPreferencesDialog::templatesChanged()
{
    // Empty until someone sets it, so it has to be tested before a call. writeSettings calls it
    // with the language's settings when the templates were edited.
    static std::function<void(HighlighterSettings *)> f;
    return f;
}

EditorPreferencesDialog::EditorPreferencesDialog(QWidget *parent)
    : EditorPreferencesDialog(highlighterRegistry(), compilerSettings(), programIniFile(), parent)
{
}

// The other constructor delegates here with the program's shared registry, settings and ini file;
// this one lets a caller supply its own. No language is shown yet, which is beginEdit's job.
EditorPreferencesDialog::EditorPreferencesDialog(HighlighterRegistry &registry, CompilerSettings &settings,
                                       const QString &iniFileName, QWidget *parent)
    : QDialog(parent), m_registry(registry), m_settings(settings), m_iniFileName(iniFileName)
{
    setObjectName(QStringLiteral("editorPreferences"));
    setWindowTitle(QStringLiteral("Editor Preferences"));
    m_notesFile = defaultCompilerNotesFile();
    // The browse buttons for the uploader and the next program start with this filter. Using the
    // compiler's Browse button replaces it for the rest of the dialog's life.
    m_openFilter = ExecutablesFilter;
    m_registry.LoadCompilerSettings = compilerSettingsLoader(m_settings);
    buildUi();
    resize(900, 680);
}

EditorPreferencesDialog::~EditorPreferencesDialog() = default;

// ------------------------------------------------------------------ layout

void EditorPreferencesDialog::buildUi()
{
    auto *main = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    main->addWidget(pages, 1);

    editorPage = buildEditorPage();
    pages->addTab(editorPage, QStringLiteral("Editor"));

    // memo and page are references to the member pointers, so one call creates the widgets, sets
    // both members and adds the tab.
    auto memoPage = [this](QPlainTextEdit *&memo, QWidget *&page, const QString &caption) {
        page = new QWidget(this);
        auto *l = new QVBoxLayout(page);
        memo = new QPlainTextEdit(page);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setFont(codeFont(QStringLiteral("Courier New"), 10, 0));
        l->addWidget(memo);
        pages->addTab(page, caption);
    };
    memoPage(commandsText, commandsPage, QStringLiteral("Commands"));
    memoPage(keywordsText, keywordsPage, QStringLiteral("Reserved Words"));
    // This page stays empty and its tab is hidden further down, but it still takes a tab index.
    // Finding pages by widget with indexOf keeps the code independent of such positions.
    constantsPage = new QWidget(this);
    pages->addTab(constantsPage, QStringLiteral("Constants"));
    memoPage(proposalsText, proposalsPage, QStringLiteral("Proposals"));
    memoPage(shortStringsText, shortStringsPage, QStringLiteral("ShortStrings"));
    memoPage(macrosText, macrosPage, QStringLiteral("Macros"));

    templatesPage = new QWidget(this);
    {
        auto *l = new QVBoxLayout(templatesPage);
        templatesEdit = new QsciScintilla(templatesPage);
        // With margins 0 and 1 at width 0 the template text starts at the left edge, without line
        // numbers or symbols.
        templatesEdit->setMarginWidth(0, 0);
        templatesEdit->setMarginWidth(1, 0);
        l->addWidget(templatesEdit);
    }
    pages->addTab(templatesPage, QStringLiteral("Templates"));

    compilerPage = buildCompilerPage();
    pages->addTab(compilerPage, QStringLiteral("Compiler"));
    batchPage = buildBatchPage();
    pages->addTab(batchPage, QStringLiteral("Batch"));
    pages->setTabVisible(pages->indexOf(constantsPage), false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setAutoDefault(false);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    main->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the pages are added, because adding the first tab already emits
    // currentChanged and pageChanged should not run on a half-built form.
    connect(pages, &QTabWidget::currentChanged, this, &EditorPreferencesDialog::pageChanged);
}

QWidget *EditorPreferencesDialog::buildEditorPage()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    outer->addLayout(top, 0);

    // Elements and their colours.
    auto *elements = new QGroupBox(QStringLiteral("Element"), page);
    auto *el = new QHBoxLayout(elements);
    elementList = new QListWidget(elements);
    elementList->setMinimumWidth(170);
    el->addWidget(elementList, 1);
    auto *colours = new QVBoxLayout;
    colorGrid = new ColorGrid(elements);
    colours->addWidget(colorGrid, 0, Qt::AlignLeft);
    foregroundLabel = new QLabel(QStringLiteral("FG: left button = Foreground"), elements);
    backgroundLabel = new QLabel(QStringLiteral("BG: right button = Background"), elements);
    colours->addWidget(foregroundLabel);
    colours->addWidget(backgroundLabel);
    fontButton = new QPushButton(QStringLiteral("Font ..."), elements);
    fontButton->setAutoDefault(false);
    colours->addWidget(fontButton, 0, Qt::AlignLeft);
    textAttributesGroup = new QGroupBox(QStringLiteral("Text Attributes"), elements);
    {
        auto *g = new QGridLayout(textAttributesGroup);
        boldCheck = new QCheckBox(QStringLiteral("Bold"), textAttributesGroup);
        italicCheck = new QCheckBox(QStringLiteral("Italic"), textAttributesGroup);
        underlineCheck = new QCheckBox(QStringLiteral("Underline"), textAttributesGroup);
        strikeOutCheck = new QCheckBox(QStringLiteral("Strike Out"), textAttributesGroup);
        g->addWidget(boldCheck, 0, 0);
        g->addWidget(italicCheck, 0, 1);
        g->addWidget(underlineCheck, 1, 0);
        g->addWidget(strikeOutCheck, 1, 1);
    }
    colours->addWidget(textAttributesGroup);
    backgroundBox = new PrefsColorBox(QStringLiteral("Background Color"), elements);
    colours->addWidget(backgroundBox);
    colours->addStretch(1);
    el->addLayout(colours);
    top->addWidget(elements, 3);

    // Options, switches and tab colours.
    auto *right = new QVBoxLayout;
    auto *options = new QGroupBox(QStringLiteral("Options"), page);
    {
        auto *g = new QGridLayout(options);
        smartTabCheck = new QCheckBox(QStringLiteral("Smart Tabs"), options);
        tabsToSpacesCheck = new QCheckBox(QStringLiteral("Tabs to Spaces"), options);
        specialCharsCheck = new QCheckBox(QStringLiteral("Show Special Characters"), options);
        gutterVisibleCheck = new QCheckBox(QStringLiteral("Gutter Visible"), options);
        lineNumbersCheck = new QCheckBox(QStringLiteral("Line Numbers"), options);
        tabWidthEdit = new QLineEdit(options);
        rightEdgeEdit = new QLineEdit(options);
        tabWidthEdit->setMaximumWidth(60);
        rightEdgeEdit->setMaximumWidth(60);
        g->addWidget(smartTabCheck, 0, 0);
        g->addWidget(tabsToSpacesCheck, 1, 0);
        g->addWidget(specialCharsCheck, 2, 0);
        g->addWidget(gutterVisibleCheck, 0, 1);
        g->addWidget(lineNumbersCheck, 1, 1);
        auto *numbers = new QFormLayout;
        numbers->addRow(QStringLiteral("Tab Width"), tabWidthEdit);
        numbers->addRow(QStringLiteral("Right Edge"), rightEdgeEdit);
        g->addLayout(numbers, 3, 0, 1, 2);
    }
    right->addWidget(options);
    auto *switches = new QGroupBox(QStringLiteral("Completion"), page);
    {
        auto *v = new QVBoxLayout(switches);
        macrosCheck = new QCheckBox(QStringLiteral("Macros Enabled"), switches);
        proposalsCheck = new QCheckBox(QStringLiteral("Proposals Enabled"), switches);
        shortStringsCheck = new QCheckBox(QStringLiteral("Shortstring AutoCompletion Enabled"), switches);
        v->addWidget(macrosCheck);
        v->addWidget(proposalsCheck);
        v->addWidget(shortStringsCheck);
    }
    right->addWidget(switches);
    auto *tabColors = new QGroupBox(QStringLiteral("Tab Color"), page);
    {
        auto *h = new QHBoxLayout(tabColors);
        mainTabColorBox = new PrefsColorBox(QStringLiteral("Main"), tabColors);
        normalTabColorBox = new PrefsColorBox(QStringLiteral("Normal"), tabColors);
        // A fresh HighlighterSettings supplies the built-in tab colours, which the colour picker
        // then offers as the default of each box.
        mainTabColorBox->setDefaultColor(HighlighterSettings().tabColorMain);
        normalTabColorBox->setDefaultColor(HighlighterSettings().tabColorNormal);
        h->addWidget(mainTabColorBox);
        h->addWidget(normalTabColorBox);
    }
    right->addWidget(tabColors);
    auto *bottomRow = new QHBoxLayout;
    keystrokesButton = new QPushButton(QStringLiteral("KeyStrokes"), page);
    keystrokesButton->setAutoDefault(false);
    bottomRow->addWidget(keystrokesButton);
    filesLabel = new QLabel(page);
    filesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottomRow->addWidget(filesLabel, 1);
    right->addLayout(bottomRow);
    right->addStretch(1);
    top->addLayout(right, 2);

    sampleEdit = new QsciScintilla(page);
    sampleEdit->setMinimumHeight(180);
    // The form's own look until a language is shown.
    m_look.fontName = QStringLiteral("Courier New");
    m_look.fontSize = 10;
    m_look.fontStyle = fsBold;
    outer->addWidget(sampleEdit, 1);

    connect(elementList, &QListWidget::currentRowChanged, this, [this] { elementListClicked(); });
    connect(colorGrid, &ColorGrid::changed, this, &EditorPreferencesDialog::applyElementColor);
    // The four style checks report to the same slot as the grid. It reads the whole state of the
    // controls, so it does not need to know which one changed.
    for (QCheckBox *b : {boldCheck, italicCheck, underlineCheck, strikeOutCheck})
        connect(b, &QCheckBox::toggled, this, &EditorPreferencesDialog::applyElementColor);
    connect(backgroundBox, &PrefsColorBox::clicked, this, &EditorPreferencesDialog::backgroundPanelClick);
    connect(mainTabColorBox, &PrefsColorBox::clicked, this, [this] { tabColorClick(true); });
    connect(normalTabColorBox, &PrefsColorBox::clicked, this, [this] { tabColorClick(false); });
    connect(fontButton, &QPushButton::clicked, this, &EditorPreferencesDialog::fontClick);
    // These five checks and the two number fields all end in smartTabClicked, which rebuilds the
    // options, gutter, tab width and right edge of the look from the controls instead of tracking
    // what changed.
    for (QCheckBox *b : {smartTabCheck, tabsToSpacesCheck, specialCharsCheck, gutterVisibleCheck, lineNumbersCheck})
        connect(b, &QCheckBox::toggled, this, &EditorPreferencesDialog::smartTabClicked);
    for (QLineEdit *e : {tabWidthEdit, rightEdgeEdit}) {
        connect(e, &QLineEdit::textChanged, this, &EditorPreferencesDialog::smartTabClicked);
        e->installEventFilter(this);
    }
    // While the user types, the field may hold an unfinished number; the text is put into its
    // accepted form when editing ends. The look already uses the converted value, as
    // smartTabClicked passes the text through the same function.
    connect(tabWidthEdit, &QLineEdit::editingFinished, this,
            [this] { tabWidthEdit->setText(QString::number(tabWidthFromText(tabWidthEdit->text()))); });
    connect(keystrokesButton, &QPushButton::clicked, this, &EditorPreferencesDialog::keyStrokesClick);
    return page;
}

QWidget *EditorPreferencesDialog::buildCompilerPage()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    jalGroup = new QGroupBox(QStringLiteral("JAL"), page);
    outer->addWidget(jalGroup, 1);
    auto *v = new QVBoxLayout(jalGroup);

    // The positions double as the stored numbers: 0 for none and 1 to 4 for the sets, matching the
    // values kept in f9Set and shiftF9Set. Reordering the list would change what stored settings
    // mean.
    const QStringList items = {QStringLiteral("none"), QStringLiteral("set 1"), QStringLiteral("set 2"),
                               QStringLiteral("set 3"), QStringLiteral("set 4")};
    auto *keys = new QHBoxLayout;
    auto *f9 = new QGroupBox(QStringLiteral("F9"), jalGroup);
    f9SetGroup = radioButtonGroup(f9, items, true);
    auto *sf9 = new QGroupBox(QStringLiteral("Shift-F9"), jalGroup);
    shiftF9SetGroup = radioButtonGroup(sf9, items, true);
    keys->addWidget(f9);
    keys->addWidget(sf9);
    v->addLayout(keys);

    auto *shared = new QGridLayout;
    jalLibraryPathEdit = new QLineEdit(jalGroup);
    browseLibraryPathButton = browseButton(jalGroup);
    jalHelpPathEdit = new QLineEdit(jalGroup);
    shared->addWidget(new QLabel(QStringLiteral("Library Path"), jalGroup), 0, 0);
    shared->addWidget(jalLibraryPathEdit, 0, 1);
    shared->addWidget(browseLibraryPathButton, 0, 2);
    shared->addWidget(new QLabel(QStringLiteral("JAL helppath"), jalGroup), 1, 0);
    shared->addWidget(jalHelpPathEdit, 1, 1);
    v->addLayout(shared);

    auto *tabs = new QHBoxLayout;
    compilerSetTabs = new QTabBar(jalGroup);
    for (int n = 1; n <= 4; ++n)
        compilerSetTabs->addTab(QStringLiteral("set %1").arg(n));
    compilerSetTabs->setExpanding(false);
    tabs->addWidget(compilerSetTabs);
    tabs->addStretch(1);
    copyFromSetButton = new QPushButton(QStringLiteral("Copy from set ..."), jalGroup);
    copyFromSetButton->setAutoDefault(false);
    tabs->addWidget(copyFromSetButton);
    v->addLayout(tabs);

    auto *set = new QFrame(jalGroup);
    set->setFrameShape(QFrame::StyledPanel);
    auto *g = new QGridLayout(set);
    // r is the current grid row. The last widget placed in a row carries the r++, so a row
    // inserted here must advance it in the same way or the next one lands on top of it.
    int r = 0;
    jalCompilerEdit = new QLineEdit(set);
    browseCompilerButton = browseButton(set);
    g->addWidget(new QLabel(QStringLiteral("Compiler (including full path)"), set), r, 0);
    g->addWidget(jalCompilerEdit, r, 1);
    g->addWidget(browseCompilerButton, r++, 2);
    jalSwitchesEdit = new QLineEdit(set);
    jalSwitchesEdit->setToolTip(QStringLiteral("%S = source file, %L = library path"));
    g->addWidget(new QLabel(QStringLiteral("Compiler Switches (%S source, %L library)"), set), r, 0);
    g->addWidget(jalSwitchesEdit, r++, 1, 1, 2);
    showAsmCheck = new QCheckBox(QStringLiteral("Show Assembler after Compilation"), set);
    showLogCheck = new QCheckBox(QStringLiteral("Show LogFile after Compilation"), set);
    g->addWidget(showAsmCheck, r, 0);
    g->addWidget(showLogCheck, r++, 1);
    runProgrammerCheck = new QCheckBox(QStringLiteral("Run Programmer / Uploader after compiling"), set);
    g->addWidget(runProgrammerCheck, r++, 0, 1, 3);
    uploaderPathEdit = new QLineEdit(set);
    browseUploaderButton = browseButton(set);
    g->addWidget(new QLabel(QStringLiteral("Programmer / Uploader"), set), r, 0);
    g->addWidget(uploaderPathEdit, r, 1);
    g->addWidget(browseUploaderButton, r++, 2);
    uploaderParametersEdit = new QLineEdit(set);
    uploaderParametersEdit->setToolTip(QStringLiteral("%D = device, %F = hex file"));
    g->addWidget(new QLabel(QStringLiteral("Parameters (%D device, %F hex file)"), set), r, 0);
    g->addWidget(uploaderParametersEdit, r++, 1, 1, 2);
    uploaderWaitCheck = new QCheckBox(QStringLiteral("Wait till Programmer / Uploader finished"), set);
    g->addWidget(uploaderWaitCheck, r++, 0, 1, 3);
    runProgramCheck = new QCheckBox(QStringLiteral("Run next PC-program after uploading"), set);
    g->addWidget(runProgramCheck, r++, 0, 1, 3);
    runProgramEdit = new QLineEdit(set);
    browseRunProgramButton = browseButton(set);
    g->addWidget(runProgramEdit, r, 0, 1, 2);
    g->addWidget(browseRunProgramButton, r++, 2);
    g->setColumnStretch(1, 1);
    v->addWidget(set);

    v->addWidget(new QLabel(QStringLiteral("Notes"), jalGroup));
    compilerNotesText = new QPlainTextEdit(jalGroup);
    v->addWidget(compilerNotesText, 1);

    // The tab bar has already moved when this runs, while the fields still show the old set. They
    // are stored under m_shownSet first, and then the set of the new tab is loaded: index 2 means
    // set 3. Off the Compiler page nothing is done, as pageChanged loads the selected set when
    // that page is entered.
    connect(compilerSetTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (pages->currentWidget() != compilerPage)
            return;
        compilerSetTabsChanging();
        loadCompilerSetControls(index + 1);
    });
    connect(copyFromSetButton, &QPushButton::clicked, this, &EditorPreferencesDialog::copyFromSetClicked);
    connect(browseCompilerButton, &QPushButton::clicked, this, &EditorPreferencesDialog::browseCompilerClick);
    connect(browseLibraryPathButton, &QPushButton::clicked, this, &EditorPreferencesDialog::browseLibPathClick);
    connect(browseUploaderButton, &QPushButton::clicked, this,
            [this] { browseExeClick(uploaderPathEdit); });
    connect(browseRunProgramButton, &QPushButton::clicked, this, [this] { browseExeClick(runProgramEdit); });
    return page;
}

QWidget *EditorPreferencesDialog::buildBatchPage()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *g = new QGridLayout;
    batchFolderEdit = new QLineEdit(page);
    browseBatchFolderButton = browseButton(page);
    g->addWidget(new QLabel(QStringLiteral("Default Directory"), page), 0, 0);
    g->addWidget(batchFolderEdit, 0, 1);
    g->addWidget(browseBatchFolderButton, 0, 2);
    redirectOutputCheck = new QCheckBox(QStringLiteral("Redirect Output"), page);
    g->addWidget(redirectOutputCheck, 1, 0, 1, 3);
    batchOutputFileEdit = new QLineEdit(page);
    browseOutputButton = browseButton(page);
    g->addWidget(new QLabel(QStringLiteral("Output File"), page), 2, 0);
    g->addWidget(batchOutputFileEdit, 2, 1);
    g->addWidget(browseOutputButton, 2, 2);
    g->setColumnStretch(1, 1);
    v->addLayout(g);

    auto *groups = new QHBoxLayout;
    newOrAppendBox = new QGroupBox(QStringLiteral("New / Append Output"), page);
    newOrAppendGroup = radioButtonGroup(newOrAppendBox,
                                     {QStringLiteral("Create New File"), QStringLiteral("Append to existing file")},
                                     false);
    outputWindowBox = new QGroupBox(QStringLiteral("Show Output File in"), page);
    outputWindowGroup = radioButtonGroup(outputWindowBox,
                                         {QStringLiteral("Current Editor"), QStringLiteral("Separate Editor")}, false);
    groups->addWidget(newOrAppendBox);
    groups->addWidget(outputWindowBox);
    groups->addStretch(1);
    v->addLayout(groups);
    insertBatchSourceCheck =
        new QCheckBox(QStringLiteral("Insert a copy of the batchfile at the top of the output file"), page);
    batchWaitCheck = new QCheckBox(QStringLiteral("Wait for batch job to finish"), page);
    v->addWidget(insertBatchSourceCheck);
    v->addWidget(batchWaitCheck);
    auto *timeout = new QHBoxLayout;
    batchTimeoutSpin = new QSpinBox(page);
    // The spin box clamps what loadBatchControls puts in: a stored timeout of 1 is shown as 2, and
    // storeBatchControls then keeps 2.
    batchTimeoutSpin->setRange(2, 1000);
    batchTimeoutSpin->setValue(10);
    timeout->addWidget(new QLabel(QStringLiteral("Timeout (seconds)"), page));
    timeout->addWidget(batchTimeoutSpin);
    timeout->addStretch(1);
    v->addLayout(timeout);
    v->addStretch(1);

    connect(redirectOutputCheck, &QCheckBox::toggled, this, &EditorPreferencesDialog::redirectOutputClick);
    connect(browseBatchFolderButton, &QPushButton::clicked, this, &EditorPreferencesDialog::browseDefDirClick);
    connect(browseOutputButton, &QPushButton::clicked, this, &EditorPreferencesDialog::browseOutputFileClick);
    // No toggled signal has run yet, so the dependent controls are matched to the unticked
    // redirect box by hand.
    updateBatchEnabling();
    return page;
}

// ------------------------------------------------------------ editSettings

bool EditorPreferencesDialog::editSettings(QsciScintilla *editor, const QString &ext, ItemKind docType)
{
    // beginEdit has to run first: exec shows the window, and activate then chooses the pages from
    // the document type and extension stored there. By the time exec returns, done has already
    // saved or undone the changes.
    beginEdit(editor, ext, docType);
    return exec() == QDialog::Accepted;
}

// Gives an editor a lexer for the highlighter. The old lexer is deleted after the new one is set,
// so the editor does not keep a dead one, and only if this editor is its parent; a lexer with
// another parent is left to its owner.
void EditorPreferencesDialog::setPreviewHighlighter(QsciScintilla *editor, SyntaxHighlighter *hl)
{
    QsciLexer *old = editor->lexer();
    QsciLexer *lexer = createLexerFor(hl, editor);
    editor->setLexer(lexer);
    if (old && old != lexer && old->parent() == editor)
        delete old;
}

// Loads one language into the dialog and can be called again for the next one. An editor supplies
// its own highlighter and present look. If it has no highlighter, or there is no editor, the
// registry's highlighter is taken; without an editor the look comes from the ini file. The
// highlighter is the live object and not a copy, so what the user tries out changes it at once,
// until done keeps the result or puts the old state back.
void EditorPreferencesDialog::beginEdit(QsciScintilla *editor, const QString &ext, ItemKind docType)
{
    // Setting the checks and fields below raises the same signals as user input. With this flag up
    // the slots return at once, so half-filled controls cannot overwrite m_look.
    m_fillingForm = true;
    const IniFile ini(m_iniFileName);
    const int entry = m_registry.findEntry(ext, docType);
    // A language shown before any editor used it: its stored settings first.
    m_registry.loadLanguage(entry, ini, docType);
    const ItemKind mapped = HighlighterRegistry::mapDocType(docType);
    // The compiler or batch settings are read when this document's page will need them; the batch
    // settings also for a type that maps to a batch file, even if its page is not shown.
    if (showsCompilerPage(docType, ext))
        ensureCompilerSettingsRead(m_settings, ini, ItemKind::JalSource);
    else if (showsBatchPage(docType, ext) || mapped == ItemKind::BatchFile)
        ensureCompilerSettingsRead(m_settings, ini, ItemKind::BatchFile);

    SyntaxHighlighter *hl = editor ? editorHighlighter(editor) : nullptr;
    if (!hl)
        hl = m_registry.highlighterAt(entry);
    m_hl = hl;
    HighlighterSettings *data = hl->Tag;

    // What Cancel puts back.
    m_savedAttributes = hl->saveAttributes();
    // The attributes above and the two tab colours must be copied here, before applyBackground
    // further down rewrites the attributes; a later copy would hold the previewed state and Cancel
    // would restore that.
    m_savedTabColorMain = data->tabColorMain;
    m_savedTabColorNormal = data->tabColorNormal;

    // 1-3: the shared highlighter in both dialog editors, caption, sample.
    setPreviewHighlighter(sampleEdit, hl);
    setPreviewHighlighter(templatesEdit, hl);
    setWindowTitle(QStringLiteral("(") + hl->getLanguageName() + QStringLiteral(") Editor Preferences"));
    // The registry's sample for this extension comes first; if it is empty, the built-in text for
    // the language is used.
    QString sample = m_registry.sampleText(ext, hl);
    if (sample.isEmpty())
        sample = builtinSampleText(hl->getLanguageName());
    sampleEdit->setText(sample);

    // 4: the element list; the background panel takes the "Space" background.
    {
        // Signals are held while the list is rebuilt, as a row change would otherwise be handled
        // before the form is complete. elementListClicked is called by hand at the end instead.
        const QSignalBlocker quiet(elementList);
        elementList->clear();
        // Attributes come first, so a row number is also the attribute's index. The two extra
        // rows, Gutter and RightMargin, must stay last, because elementListClicked and
        // applyElementColor find them by counting from the end.
        for (const HighlighterAttribute &a : hl->Attributes())
            elementList->addItem(a.Name);
        elementList->addItem(QStringLiteral("Gutter"));
        elementList->addItem(QStringLiteral("RightMargin"));
        elementList->setCurrentRow(0);
    }
    // White, unless the highlighter has a "space" attribute with a colour of its own.
    // applyBackground below then gives this colour to all attributes.
    BgrColor background = clWhite;
    const int space = hl->AttributeIndex(QStringLiteral("space"));
    if (space >= 0 && hl->Attribute(space).Background != clNone)
        background = hl->Attribute(space).Background;
    backgroundBox->setColor(background);

    // 6-7: the editor's look (its font and right-edge colour too, so that OK
    // stores what this language had and not what another language showed).
    if (editor)
        m_look = currentEditorSettings(editor);
    else
        m_look = HighlighterRegistry::readEditorSettings(ini, hl->componentName(), EditorSettings{});
    tabWidthEdit->setText(QString::number(m_look.tabWidth));
    rightEdgeEdit->setText(QString::number(m_look.rightEdge));
    smartTabCheck->setChecked(m_look.Options & eoBitSmartTabs);
    tabsToSpacesCheck->setChecked(m_look.Options & eoBitTabsToSpaces);
    specialCharsCheck->setChecked(m_look.Options & eoBitShowSpecialChars);
    gutterVisibleCheck->setChecked(m_look.gutterVisible);
    lineNumbersCheck->setChecked(m_look.gutterShowLineNumbers);
    // Line numbers need the gutter, so their check is disabled while the gutter is off. Its tick
    // is kept for when the gutter comes back.
    lineNumbersCheck->setEnabled(m_look.gutterVisible);
    // 5: every attribute on the background colour.
    applyBackground();
    applyPreviewLook();
    // Closed again here, since applying the look may have changed the margins of the templates
    // editor.
    templatesEdit->setMarginWidth(0, 0);
    templatesEdit->setMarginWidth(1, 0);

    // 8-10: word lists, proposals, short strings, templates and macros.
    if (auto *own = qobject_cast<WordListHighlighter *>(hl)) {
        setMemo(commandsText, own->Commands());
        setMemo(keywordsText, own->keyWords());
    } else {
        setMemo(commandsText, {});
        setMemo(keywordsText, {});
    }
    // Proposals and short strings are read from their files at each call, so edits dropped with
    // Cancel are gone at the next opening.
    setMemo(proposalsText, readWordListFile(m_registry.languageFile(hl, QStringLiteral("_proposals.txt"))));
    setMemo(shortStringsText, readWordListFile(m_registry.languageFile(hl, QStringLiteral("_autoss.txt"))));
    proposalsCheck->setChecked(data->proposalsEnabled);
    shortStringsCheck->setChecked(data->autossEnabled);
    // A language without templates or macros has null lists here and gets empty editors.
    templatesEdit->setText(data->Templates ? data->Templates->join(QLatin1Char('\n')) : QString());
    templatesEdit->setModified(false);
    setMemo(macrosText, data->Macros ? *data->Macros : QStringList());
    macrosCheck->setChecked(data->macrosEnabled);

    // 11-12: file types and tab colours.
    filesLabel->setText(filterExtensions(hl->defaultFilter()));
    mainTabColorBox->setColor(data->tabColorMain);
    mainTabColorBox->setVisible(showsMainTabColor(docType));
    normalTabColorBox->setColor(data->tabColorNormal);

    // 13.
    m_docType = docType;
    m_docExt = ext;
    loadBatchControls();
    m_fillingForm = false;
    elementListClicked();
}

void EditorPreferencesDialog::showEvent(QShowEvent *event)
{
    activate();
    QDialog::showEvent(event);
}

// Prepares the pages for the document given to beginEdit. The window's place and the notes are
// read at the first activation alone, so notes typed later stay in the memo between showings.
void EditorPreferencesDialog::activate()
{
    if (m_firstActivation) {
        m_firstActivation = false;
        loadWindowPos();
        loadCompilerNotes();
    }
    // Nothing of the compiler page was shown yet in this activation.
    m_compilerGuard = true;
    // The guard is raised before this call, because it may leave the Compiler page and so run
    // pageChanged, which would otherwise store the fields of the previous showing over the shared
    // settings.
    pages->setCurrentWidget(editorPage);
    m_shownPage = pages->currentIndex();
    auto show = [this](QWidget *page, bool on) { pages->setTabVisible(pages->indexOf(page), on); };
    show(compilerPage, false);
    show(batchPage, false);
    // At most one of the two pages is shown, and the batch page wins if both would fit.
    if (showsBatchPage(m_docType, m_docExt))
        show(batchPage, true);
    else if (showsCompilerPage(m_docType, m_docExt)) {
        show(compilerPage, true);
        jalGroup->setVisible(true);
    }
    const bool words = showsWordListPages(m_docType);
    show(commandsPage, words);
    show(keywordsPage, words);
    show(constantsPage, false);
}

void EditorPreferencesDialog::pageChanged(int index)
{
    // The signal gives just the new index, so the page being left is known from m_shownPage.
    // Leaving the Compiler page stores its fields, and entering it loads the set of the selected
    // tab, so switching away and back loses nothing.
    const bool wasCompiler = pages->widget(m_shownPage) == compilerPage;
    m_shownPage = index;
    if (wasCompiler)
        compilerSetTabsChanging();
    if (pages->widget(index) == compilerPage)
        loadCompilerSetControls(compilerSetTabs->currentIndex() + 1);
}

// OK, Cancel and closing the window all end here. The controls are stored first, because
// saveSettings writes the settings in memory and does not read the compiler and batch fields
// itself. After Cancel it still records the window's place.
void EditorPreferencesDialog::done(int result)
{
    // The set on screen goes into memory whichever way the dialog closes.
    compilerSetTabsChanging();
    storeBatchControls();
    // The highlighter was changed while the user tried things out, so a result other than OK puts
    // back the copies made in beginEdit. The compiler and batch values stored just above remain in
    // memory and are not written to the file.
    if (result != QDialog::Accepted && m_hl) {
        m_hl->restoreAttributes(m_savedAttributes);
        m_hl->Tag->tabColorMain = m_savedTabColorMain;
        m_hl->Tag->tabColorNormal = m_savedTabColorNormal;
    }
    saveSettings(result == QDialog::Accepted);
    // Notes are tied neither to a language nor to OK: a changed memo is saved after Cancel as
    // well.
    if (compilerNotesText->document()->isModified())
        saveCompilerNotes();
    QDialog::done(result);
}

// ---------------------------------------------------------------- saving

QString EditorPreferencesDialog::keystrokePassword() const
{
    return IniFile(m_iniFileName).readString(SecEditorSettings, KeyPassword, QStringLiteral("vuq"));
}

// Writes the window's place and, with writeAll, the settings of the language. The section is
// erased first, so a key that is not written again here is lost; a new key in this section must be
// carried over in the same way as the kept one. An empty file name or a failed update gives false,
// and the failed update is also reported to the user.
bool EditorPreferencesDialog::saveSettings(bool writeAll)
{
    if (m_iniFileName.isEmpty())
        return false;
    IniFile ini(m_iniFileName);
    // The password is the user's setting: keep it through the rewrite.
    const bool keepPassword = ini.valueExists(SecEditorSettings, KeyPassword);
    const QString password = ini.readString(SecEditorSettings, KeyPassword, QString());
    ini.eraseSection(SecEditorSettings);
    ini.writeInteger(SecEditorSettings, QStringLiteral("left"), x());
    ini.writeInteger(SecEditorSettings, QStringLiteral("top"), y());
    ini.writeInteger(SecEditorSettings, QStringLiteral("width"), width());
    ini.writeInteger(SecEditorSettings, QStringLiteral("height"), height());
    if (keepPassword)
        ini.writeString(SecEditorSettings, KeyPassword, password);
    if (writeAll && m_hl)
        writeSettings(ini);
    if (!ini.updateFile()) {
        DialogService::showMessage(QStringLiteral("The settings could not be saved to %1: %2")
                                       .arg(m_iniFileName, ini.errorString()),
                                   this);
        return false;
    }
    return true;
}

// Stores the language's settings in three places: the ini file for the look, attributes, switches
// and compiler or batch sets, separate files for word lists, macros and templates, and the data
// object in memory. A list that cannot be written does not stop the rest; the failures are
// collected and shown in one message at the end.
void EditorPreferencesDialog::writeSettings(IniFile &ini)
{
    if (!m_hl)
        return;
    SyntaxHighlighter *hl = m_hl;
    HighlighterSettings *data = hl->Tag;
    QStringList failed;
    QString error; // the reason of the last save below that failed
    // Both arguments are evaluated before note runs, so error already holds the reason of the save
    // made in the same call. It is captured by reference for that; a copy would stay empty.
    auto note = [&failed, &error](bool ok, const QString &file) {
        if (!ok)
            failed.append(file + QStringLiteral(": ") + error);
    };

    // 1: the sets of the page the dialog showed for this document.
    if (showsCompilerPage(m_docType, m_docExt))
        writeCompilerSets(m_settings, ini, ItemKind::JalSource);
    else if (showsBatchPage(m_docType, m_docExt))
        writeCompilerSets(m_settings, ini, ItemKind::BatchFile);

    // 2-3: the look and the attributes.
    EditorSettings look = m_look;
    // The colour being previewed is kept apart from m_look in m_previewColor and joins it here, in
    // a copy, just for storing.
    look.BackgroundColor = m_previewColor;
    HighlighterRegistry::writeEditorSettings(ini, hl->componentName(), look);
    HighlighterRegistry::writeAttributes(ini, hl);

    // 4: word lists whose memo was edited.
    if (qobject_cast<WordListHighlighter *>(hl)) {
        // An untouched memo is skipped, so opening the dialog and pressing OK does not rewrite the
        // word files.
        if (commandsText->document()->isModified())
            note(m_registry.saveWordList(hl, QStringLiteral("_commands.txt"), memoLines(commandsText), &error),
                 m_registry.languageFileForSaving(hl, QStringLiteral("_commands.txt")));
        if (keywordsText->document()->isModified())
            note(m_registry.saveWordList(hl, QStringLiteral("_keywords.txt"), memoLines(keywordsText), &error),
                 m_registry.languageFileForSaving(hl, QStringLiteral("_keywords.txt")));
    }
    if (proposalsText->document()->isModified())
        note(m_registry.saveWordList(hl, QStringLiteral("_proposals.txt"), memoLines(proposalsText), &error),
             m_registry.languageFileForSaving(hl, QStringLiteral("_proposals.txt")));
    if (shortStringsText->document()->isModified())
        note(m_registry.saveWordList(hl, QStringLiteral("_autoss.txt"), memoLines(shortStringsText), &error),
             m_registry.languageFileForSaving(hl, QStringLiteral("_autoss.txt")));
    // 5-6: macros and templates.
    if (macrosText->document()->isModified())
        note(m_registry.saveMacros(data, memoLines(macrosText), &error),
             m_registry.languageFileForSaving(hl, QStringLiteral("_macros.txt")));
    if (templatesEdit->isModified()) {
        QStringList lines = templatesEdit->text().split(QLatin1Char('\n'));
        // The editor may use CR LF line ends, so after the split at LF a line can still end in CR.
        // It is cut off, and empty lines at the end are dropped, which gives the same form as
        // memoLines.
        for (QString &l : lines)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        note(m_registry.saveTemplates(data, lines, &error),
             m_registry.languageFileForSaving(hl, QStringLiteral("_templates.txt")));
        if (templatesChanged())
            templatesChanged()(data);
    }
    // 7: the switches.
    data->macrosEnabled = macrosCheck->isChecked();
    data->proposalsEnabled = proposalsCheck->isChecked();
    data->autossEnabled = shortStringsCheck->isChecked();
    HighlighterRegistry::writeExtras(ini, hl->componentName(), data);
    // 8: read everything again at the next apply.
    data->Loaded = false;
    // The document's registry entry may hold a settings object other than the highlighter's own,
    // so that one is marked for reading as well.
    if (HighlighterSettings *found = m_registry.getHLData(m_registry.findEntry(m_docExt, m_docType)))
        found->Loaded = false;
    if (!failed.isEmpty())
        DialogService::showMessage(QStringLiteral("Could not write:\n") + failed.join(QLatin1Char('\n')), this);
}

void EditorPreferencesDialog::loadWindowPos()
{
    const IniFile ini(m_iniFileName);
    const QRect g = geometry();
    // Missing keys keep the present place. left and top include the window frame, as x() and
    // move() do, while width and height leave it out, as resize() does, so a saved place comes
    // back unchanged. A size below 200 by 150 is raised: 50 by 400 becomes 200 by 400.
    const int left = ini.readInteger(SecEditorSettings, QStringLiteral("left"), x());
    const int top = ini.readInteger(SecEditorSettings, QStringLiteral("top"), y());
    const int w = ini.readInteger(SecEditorSettings, QStringLiteral("width"), g.width());
    const int h = ini.readInteger(SecEditorSettings, QStringLiteral("height"), g.height());
    move(left, top);
    resize(qMax(w, 200), qMax(h, 150));
}

void EditorPreferencesDialog::loadCompilerNotes()
{
    setMemo(compilerNotesText, readWordListFile(m_notesFile));
}

// Writes the notes as UTF-8 with a line break at the end; an empty memo gives an empty file. The
// modified flag is cleared on success alone, so after a failure the next closing of the dialog
// tries again.
void EditorPreferencesDialog::saveCompilerNotes()
{
    if (m_notesFile.isEmpty())
        return;
    QByteArray text = compilerNotesText->toPlainText().toUtf8();
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    QString error;
    if (writeFileAtomically(m_notesFile, text, &error))
        compilerNotesText->document()->setModified(false);
    else
        DialogService::showMessage(QStringLiteral("Could not write ") + m_notesFile + QStringLiteral(": ") + error, this);
}

// ---------------------------------------------------------------- elements

bool EditorPreferencesDialog::isAttributeRow(int row) const
{
    // False for the Gutter and RightMargin rows, which lie past the attributes, for no selection
    // (-1) and before a highlighter is set. Code that indexes the attributes by row has to pass
    // this test first.
    return m_hl && row >= 0 && row < m_hl->attributeCount();
}

// Hides all the element controls and then shows those that fit the row. With 12 attributes the
// list has 14 rows: 0 to 11 are attributes, row 12 is the gutter and row 13 the right margin. The
// last two have one colour each and get the grid alone; the "space" attribute gets just the
// background box.
void EditorPreferencesDialog::elementListClicked()
{
    // Setting the style checks below raises toggled, and this flag makes applyElementColor ignore
    // it; otherwise showing an attribute would write it back.
    m_loadingElement = true;
    for (QWidget *w : {static_cast<QWidget *>(colorGrid), static_cast<QWidget *>(foregroundLabel),
                       static_cast<QWidget *>(backgroundLabel), static_cast<QWidget *>(fontButton),
                       static_cast<QWidget *>(textAttributesGroup), static_cast<QWidget *>(backgroundBox)})
        w->setVisible(false);
    for (QCheckBox *b : {boldCheck, italicCheck, underlineCheck, strikeOutCheck})
        b->setEnabled(false);
    const int row = elementList->currentRow();
    const int n = elementList->count();
    if (row >= 0 && row == n - 1) {
        colorGrid->setVisible(true);
        colorGrid->setForegroundIndex(colorGridIndex(m_look.rightEdgeColor));
        colorGrid->setBackgroundIndex(-1);
    } else if (row >= 0 && row == n - 2) {
        colorGrid->setVisible(true);
        colorGrid->setForegroundIndex(colorGridIndex(m_look.gutterColor));
        colorGrid->setBackgroundIndex(-1);
    } else if (isAttributeRow(row)) {
        const HighlighterAttribute &a = m_hl->Attribute(row);
        backgroundBox->setVisible(true);
        if (a.Name.toLower() != QLatin1String("space")) {
            for (QWidget *w : {static_cast<QWidget *>(colorGrid), static_cast<QWidget *>(foregroundLabel),
                               static_cast<QWidget *>(backgroundLabel), static_cast<QWidget *>(fontButton),
                               static_cast<QWidget *>(textAttributesGroup)})
                w->setVisible(true);
            // A foreground without a cell in the grid is shown on cell 0. A background without one
            // is shown on cell 15, or on cell 0 if the foreground is at 15, so that the FG and BG
            // marks do not share a cell.
            int fg = colorGridIndex(a.foreground);
            if (fg < 0)
                fg = 0;
            int bg = colorGridIndex(a.Background);
            if (bg < 0)
                bg = fg == 15 ? 0 : 15;
            colorGrid->setForegroundIndex(fg);
            colorGrid->setBackgroundIndex(bg);
        }
        boldCheck->setChecked(a.Style & fsBold);
        italicCheck->setChecked(a.Style & fsItalic);
        underlineCheck->setChecked(a.Style & fsUnderline);
        strikeOutCheck->setChecked(a.Style & fsStrikeOut);
        for (QCheckBox *b : {boldCheck, italicCheck, underlineCheck, strikeOutCheck})
            b->setEnabled(true);
    }
    m_loadingElement = false;
    // The selection itself changes nothing: colours outside the grid (and
    // "no colour") stay as they are until the user picks one.
}

void EditorPreferencesDialog::applyElementColor()
{
    if (m_loadingElement || m_fillingForm || !m_hl)
        return;
    const int row = elementList->currentRow();
    const int n = elementList->count();
    // Gutter and right margin have one colour, taken from the FG mark. A right click leaves no BG
    // mark, and if no cell had FG yet, cell 7 is taken. The colour goes to m_look and not to the
    // highlighter, so done has nothing to restore for it.
    if (row >= 0 && row >= n - 2) {
        if (colorGrid->foregroundIndex() < 0)
            colorGrid->setForegroundIndex(7);
        const BgrColor c = ColorGrid::colorAt(colorGrid->foregroundIndex());
        if (row == n - 2)
            m_look.gutterColor = c;
        else
            m_look.rightEdgeColor = c;
        colorGrid->setBackgroundIndex(-1);
        applyPreviewLook();
        return;
    }
    if (!isAttributeRow(row))
        return;
    const QSignalBlocker quiet(m_hl);
    if (m_hl->Attribute(row).Name.toLower() != QLatin1String("space")) {
        if (colorGrid->foregroundIndex() >= 0)
            m_hl->setAttributeForeground(row, ColorGrid::colorAt(colorGrid->foregroundIndex()));
        const int bg = colorGrid->backgroundIndex();
        // Cell 15, like no BG mark at all, is stored as clNone, so the attribute gets no
        // background colour of its own. Cell 3, say, is stored as its grid colour.
        m_hl->setAttributeBackground(row, bg == 15 || bg < 0 ? clNone : ColorGrid::colorAt(bg));
    } else {
        setPreviewPaper(backgroundBox->color());
    }
    int style = 0;
    if (boldCheck->isChecked())
        style |= fsBold;
    if (italicCheck->isChecked())
        style |= fsItalic;
    if (underlineCheck->isChecked())
        style |= fsUnderline;
    if (strikeOutCheck->isChecked())
        style |= fsStrikeOut;
    m_hl->setAttributeStyle(row, style);
    m_hl->notifyChanged();
}

// Gives one colour to every attribute of the highlighter and to the paper of the sample, so it
// replaces backgrounds set for single elements. It runs when beginEdit fills the form and after a
// new choice in the background box.
void EditorPreferencesDialog::applyBackground()
{
    if (!m_hl)
        return;
    const BgrColor c = backgroundBox->color();
    {
        // The hold on signals ends with this block, before notifyChanged, so listeners can hear of
        // the change once, after all attributes have their new colour.
        const QSignalBlocker quiet(m_hl);
        for (int i = 0; i < m_hl->attributeCount(); ++i)
            m_hl->setAttributeBackground(i, c);
    }
    m_hl->notifyChanged();
    setPreviewPaper(c);
}

void EditorPreferencesDialog::setPreviewPaper(BgrColor color)
{
    m_previewColor = color;
    const QColor paper = bgrToQColor(color);
    // With a highlighter bound to the sample, the paper is set through the binding, passing its
    // present font and text colour back unchanged; without one the editor is set directly.
    if (HighlighterBinding *b = HighlighterBinding::of(sampleEdit->lexer()))
        b->setBase(b->baseFont(), b->baseColor(), paper);
    else
        sampleEdit->setPaper(paper);
}

void EditorPreferencesDialog::applyPreviewLook()
{
    applyEditorSettings(sampleEdit, m_look);
    // Set after the look, so that the colour being tried out wins over a background that came with
    // the settings.
    setPreviewPaper(m_previewColor);
    // A copy, so that hiding the gutter of the templates editor does not change the look that is
    // saved.
    EditorSettings templ = m_look;
    templ.gutterVisible = false;
    applyEditorSettings(templatesEdit, templ);
}

void EditorPreferencesDialog::smartTabClicked()
{
    if (m_fillingForm)
        return;
    int bits = 0;
    if (smartTabCheck->isChecked())
        bits |= eoBitSmartTabs;
    if (tabsToSpacesCheck->isChecked())
        bits |= eoBitTabsToSpaces;
    if (specialCharsCheck->isChecked())
        bits |= eoBitShowSpecialChars;
    m_look.Options = bits;
    m_look.gutterVisible = gutterVisibleCheck->isChecked();
    m_look.gutterShowLineNumbers = lineNumbersCheck->isChecked();
    lineNumbersCheck->setEnabled(m_look.gutterVisible);
    m_look.tabWidth = tabWidthFromText(tabWidthEdit->text());
    m_look.rightEdge = rightEdgeFromText(rightEdgeEdit->text());
    applyPreviewLook();
}

void EditorPreferencesDialog::backgroundPanelClick()
{
    BgrColor c = backgroundBox->color();
    if (!dialogs().chooseColor(backgroundBox, c))
        return;
    backgroundBox->setColor(c);
    applyBackground();
}

void EditorPreferencesDialog::tabColorClick(bool main)
{
    if (!m_hl)
        return;
    PrefsColorBox *box = main ? mainTabColorBox : normalTabColorBox;
    BgrColor c = box->color();
    if (!dialogs().chooseColor(box, c))
        return;
    // The colour goes into the language's settings at once. Cancel takes it back from the copies
    // made in beginEdit.
    box->setColor(c);
    (main ? m_hl->Tag->tabColorMain : m_hl->Tag->tabColorNormal) = c;
}

void EditorPreferencesDialog::fontClick()
{
    QFont font = codeFont(m_look.fontName, m_look.fontSize, m_look.fontStyle);
    if (!dialogs().chooseFont(this, font))
        return;
    m_look.fontName = font.family();
    // A font given in pixels reports a point size of -1; the former size is kept then.
    if (font.pointSize() > 0)
        m_look.fontSize = font.pointSize();
    m_look.fontStyle = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0)
                       | (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    applyPreviewLook();
}

bool EditorPreferencesDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter is swallowed in the two number fields, so it neither closes the dialog through OK nor
    // ends the editing; the tab width is tidied when the field loses the focus.
    if ((watched == tabWidthEdit || watched == rightEdgeEdit) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void EditorPreferencesDialog::keyStrokesClick()
{
    QString password;
    if (!DialogService::inputQuery(QStringLiteral("Edit KeyStrokes"), QStringLiteral("Password"), password, true,
                                   this))
        return;
    // A password that does not match ends the command without a message. After a match, the
    // keystrokes are edited on the sample editor.
    if (password != keystrokePassword())
        return;
    dialogs().editKeystrokes(this, sampleEdit);
}

// ---------------------------------------------------------------- printing

void EditorPreferencesDialog::stripBackgrounds(QsciScintilla *editor)
{
    SyntaxHighlighter *hl = editorHighlighter(editor);
    // The highlighter is remembered as well as the editor, so restoreBackgrounds reaches the same
    // object even if the editor gets another one in between. There is one slot, so strip and
    // restore must come in pairs and not be nested.
    m_printedEditor = editor;
    m_printedHighlighter = hl;
    if (hl)
        hl->stripBackgrounds();
}

void EditorPreferencesDialog::restoreBackgrounds()
{
    if (m_printedHighlighter)
        m_printedHighlighter->restoreBackgrounds();
    // Clearing both makes a second restore without a new strip do nothing.
    m_printedHighlighter = nullptr;
    m_printedEditor = nullptr;
}

QsciScintilla *EditorPreferencesDialog::loadScratchEditor(QsciScintilla *editor, const QString &text)
{
    // The text is laid out with the highlighter and tab width of the document it comes from, so
    // colours and columns match. A null editor leaves both as they are. The sample text is
    // overwritten; beginEdit sets it anew for the next editing.
    if (SyntaxHighlighter *hl = editor ? editorHighlighter(editor) : nullptr)
        setPreviewHighlighter(sampleEdit, hl);
    if (editor)
        sampleEdit->setTabWidth(editor->tabWidth());
    sampleEdit->setText(text);
    return sampleEdit;
}

bool EditorPreferencesDialog::printSelection(QsciScintilla *editor, const QString &name)
{
    if (!editor)
        return false;
    CodePrinter &printer = sharedCodePrinter();
    // Asked before anything else, so a cancel leaves the sample editor and the highlighter
    // untouched.
    if (!dialogs().printDialog(this, printer))
        return false;
    SyntaxHighlighter *hl = editorHighlighter(editor);
    if (hl)
        setPreviewHighlighter(sampleEdit, hl);
    stripBackgrounds(editor);
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // getSelection gives -1 when nothing is selected; the title then names the cursor's line as
    // both first and last.
    if (lineFrom < 0) {
        lineFrom = lineTo = 0;
        editor->getCursorPosition(&lineFrom, &indexFrom);
        lineTo = lineFrom;
    }
    // Through the clipboard, which keeps the selection afterwards.
    editor->copy();
    sampleEdit->clear();
    sampleEdit->paste();
    const QString title = QStringLiteral("Part of ") + name + QStringLiteral(",   Lines:")
                          + QString::number(lineFrom + 1) + QStringLiteral(" - ") + QString::number(lineTo + 1);
    dialogs().PrintEditor(sampleEdit, title, printer);
    restoreBackgrounds();
    return true;
}

// ---------------------------------------------------------------- compiler page

void EditorPreferencesDialog::showSetInControls(const CompilerSet &s)
{
    // Fills the fields and changes nothing in memory. That lets copyFromSet show another set's
    // values while m_shownSet, and so the place where they are later stored, stays the same.
    jalCompilerEdit->setText(s.compilerPath);
    jalSwitchesEdit->setText(s.compilerSwitches);
    showAsmCheck->setChecked(s.showAsm);
    showLogCheck->setChecked(s.showLog);
    runProgrammerCheck->setChecked(s.runProgrammer);
    uploaderPathEdit->setText(s.uploaderPath);
    uploaderParametersEdit->setText(s.uploaderParameters);
    uploaderWaitCheck->setChecked(s.uploaderWait);
    runProgramCheck->setChecked(s.run);
    runProgramEdit->setText(s.runp);
}

void EditorPreferencesDialog::loadCompilerSetControls(int n)
{
    // Sets are numbered 1 to 4 and used as the array index without a shift. A number out of range
    // is moved to the nearest set: 0 becomes 1 and 7 becomes 4.
    n = qBound(1, n, 4);
    const CompilerSet &s = m_settings.sets[size_t(n)];
    showSetInControls(s);
    m_shownSet = n;
    jalLibraryPathEdit->setText(jalLibPath);
    checkId(f9SetGroup, m_settings.f9Set);
    checkId(shiftF9SetGroup, m_settings.shiftF9Set);
    jalHelpPathEdit->setText(m_settings.helpPath);
    // The fields now show real values, so compilerSetTabsChanging may store them. The guard drops
    // after the fields and m_shownSet are set, so that they belong together.
    m_compilerGuard = false;
    writeDebugLog(QStringLiteral("edit=%1/%2").arg(n).arg(s.runp));
}

void EditorPreferencesDialog::compilerSetTabsChanging()
{
    // Until the page has been loaded in this activation the fields hold old or empty text, which
    // must not reach the settings. A dialog closed without a visit to the Compiler page therefore
    // leaves them as they were.
    if (m_compilerGuard)
        return;
    CompilerSet &s = m_settings.sets[size_t(m_shownSet)];
    // isVisibleTo asks whether the group would be visible if its page were. isVisible would be
    // false once the user has moved to another page, and the edits in these fields would then be
    // lost.
    if (jalGroup->isVisibleTo(compilerPage)) {
        s.compilerPath = jalCompilerEdit->text();
        s.compilerSwitches = jalSwitchesEdit->text();
        s.showAsm = showAsmCheck->isChecked();
        s.showLog = showLogCheck->isChecked();
        s.runProgrammer = runProgrammerCheck->isChecked();
        // The library path, the help path and the two key choices are shared by the four sets; the
        // other fields go into the set that was on screen.
        setLibraryPath(jalLibraryPathEdit->text());
        m_settings.helpPath = jalHelpPathEdit->text();
    }
    s.uploaderPath = uploaderPathEdit->text();
    s.uploaderParameters = uploaderParametersEdit->text();
    s.uploaderWait = uploaderWaitCheck->isChecked();
    s.run = runProgramCheck->isChecked();
    s.runp = runProgramEdit->text();
    // checkedId is -1 when no button is checked; that is stored as 0, which is "none".
    m_settings.f9Set = qMax(0, f9SetGroup->checkedId());
    m_settings.shiftF9Set = qMax(0, shiftF9SetGroup->checkedId());
    writeDebugLog(QStringLiteral("run_prog=%1/%2").arg(m_shownSet).arg(s.runp));
}

QMenu *EditorPreferencesDialog::copyFromSetMenu()
{
    // The menu is built once and then reused. The enabled states are renewed at each call, since
    // the current tab may have changed; the current set cannot be chosen as its own source.
    if (!m_copyFromSetMenu) {
        m_copyFromSetMenu = new QMenu(this);
        for (int n = 1; n <= 4; ++n)
            m_copyFromSetMenu->addAction(QStringLiteral("Set %1").arg(n))->setData(n);
    }
    const int current = compilerSetTabs->currentIndex() + 1;
    for (QAction *a : m_copyFromSetMenu->actions())
        a->setEnabled(a->data().toInt() != current);
    return m_copyFromSetMenu;
}

// Numbers outside 1 to 4 are ignored. The copied values are on screen alone until the tab, the
// page or the dialog is left, when compilerSetTabsChanging stores them in the current set.
void EditorPreferencesDialog::copyFromSet(int n)
{
    if (n < 1 || n > 4)
        return;
    showSetInControls(m_settings.sets[size_t(n)]);
}

void EditorPreferencesDialog::copyFromSetClicked()
{
    QMenu *menu = copyFromSetMenu();
    const QPoint at = copyFromSetButton->mapToGlobal(QPoint(copyFromSetButton->width(), 0));
    // The popup is a replaceable hook and gives null when nothing was picked. A disabled action is
    // refused too, so the current set is not copied even if the hook returns it.
    if (QAction *chosen = dialogs().PopupMenu(menu, at))
        if (chosen->isEnabled())
            copyFromSet(chosen->data().toInt());
}

void EditorPreferencesDialog::browseCompilerClick()
{
    // The shared open dialog keeps this filter for the other program buttons.
    m_openFilter = CompilerFilter;
    const QString chosen =
        dialogs().openFile(this, QStringLiteral("Compiler"), jalCompilerEdit->text(), qtFileFilter(CompilerFilter));
    if (!chosen.isEmpty())
        jalCompilerEdit->setText(chosen);
}

void EditorPreferencesDialog::setLibraryPath(const QString &path)
{
    // An unchanged path ends here, so leaving the page with the same text does not alter
    // jalDefaultLibPath.
    if (path == jalLibPath)
        return;
    jalLibPath = path;
    // With no JAL main program open the folder is the one the next main
    // program starts from (unless its project file names its own).
    if (jalMainPath.isEmpty())
        jalDefaultLibPath = path;
}

void EditorPreferencesDialog::browseLibPathClick()
{
    const QString current = jalLibraryPathEdit->text();
    // A field that is empty or names no existing folder gives the dialog no starting point.
    const QString start = !current.isEmpty() && QFileInfo(current).isDir() ? current : QString();
    QString chosen = dialogs().ChooseFolder(this, QStringLiteral("Library Path"), start);
    if (chosen.isEmpty())
        return;
    chosen = withTrailingSeparator(chosen);
    // The folder takes effect at once and not when the page is stored. The field gets the same
    // text, so the later store finds nothing to change.
    setLibraryPath(chosen);
    jalLibraryPathEdit->setText(chosen);
}

void EditorPreferencesDialog::browseExeClick(QLineEdit *edit)
{
    const QString chosen =
        dialogs().openFile(this, QStringLiteral("Program"), edit->text(), qtFileFilter(m_openFilter));
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

void EditorPreferencesDialog::browseDefDirClick()
{
    // The field may hold a path relative to the program's folder, so it is expanded before it is
    // tested. If it names no existing folder, browsing starts in the program's folder.
    const QString expanded = expandExeRelativePath(batchFolderEdit->text());
    const QString start = !expanded.isEmpty() && QFileInfo(expanded).isDir() ? expanded : exeDir;
    QString chosen = dialogs().ChooseFolder(this, QStringLiteral("Default Directory"), start);
    if (chosen.isEmpty())
        return;
    chosen = withTrailingSeparator(chosen);
    const QString rel = exeRelativePath(chosen);
    // The program folder itself stays absolute: "./" would be read against the current folder.
    if (rel.isEmpty() || rel == QLatin1String("."))
        batchFolderEdit->setText(chosen);
    else
        batchFolderEdit->setText(withTrailingSeparator(rel));
}

void EditorPreferencesDialog::browseOutputFileClick()
{
    // The field's path is expanded for the start of the dialog, and the chosen file goes back
    // through exeRelativePath, which undoes that step. An empty answer keeps the old text.
    const QString chosen = dialogs().saveFile(this, QStringLiteral("Output File"),
                                              expandExeRelativePath(batchOutputFileEdit->text()),
                                              qtFileFilter(OutputFilter));
    if (!chosen.isEmpty())
        batchOutputFileEdit->setText(exeRelativePath(chosen));
}

// ---------------------------------------------------------------- batch page

void EditorPreferencesDialog::loadBatchControls()
{
    const BatchSettings &b = m_settings.batch;
    batchFolderEdit->setText(b.defaultFolder);
    batchOutputFileEdit->setText(b.outputFile);
    // Ticking this box runs redirectOutputClick, which also ticks the wait box. The stored wait
    // value is set further down, after that, so it is what the user sees.
    redirectOutputCheck->setChecked(b.redirectOutput);
    checkId(newOrAppendGroup, b.newOrAppend);
    checkId(outputWindowGroup, b.outputInNewWindow);
    insertBatchSourceCheck->setChecked(b.insertBatchSource);
    batchWaitCheck->setChecked(b.waitForBatch);
    batchTimeoutSpin->setValue(b.timeoutSeconds);
    // setChecked sends no signal when the state stays the same, so the enabling is brought up to
    // date by hand.
    updateBatchEnabling();
    m_batchLoaded = true;
}

void EditorPreferencesDialog::storeBatchControls()
{
    // Before beginEdit has filled the page the fields are empty; storing them would wipe the batch
    // settings.
    if (!m_batchLoaded)
        return;
    BatchSettings &b = m_settings.batch;
    b.defaultFolder = batchFolderEdit->text();
    b.outputFile = batchOutputFileEdit->text();
    b.redirectOutput = redirectOutputCheck->isChecked();
    b.newOrAppend = qMax(0, newOrAppendGroup->checkedId());
    b.outputInNewWindow = qMax(0, outputWindowGroup->checkedId());
    b.insertBatchSource = insertBatchSourceCheck->isChecked();
    b.waitForBatch = batchWaitCheck->isChecked();
    b.timeoutSeconds = batchTimeoutSpin->value();
}

void EditorPreferencesDialog::redirectOutputClick()
{
    // With redirection on, the wait box is ticked and then locked by updateBatchEnabling.
    // Switching redirection off unlocks it but leaves the tick.
    if (redirectOutputCheck->isChecked())
        batchWaitCheck->setChecked(true);
    updateBatchEnabling();
}

void EditorPreferencesDialog::updateBatchEnabling()
{
    // The wait box goes the opposite way to the others: it is free without redirection and locked
    // with it, while the output options make sense with redirection alone.
    const bool redirect = redirectOutputCheck->isChecked();
    batchWaitCheck->setEnabled(!redirect);
    insertBatchSourceCheck->setEnabled(redirect);
    newOrAppendBox->setEnabled(redirect);
    outputWindowBox->setEnabled(redirect);
}

// ---------------------------------------------------------------- the global

EditorPreferencesDialog *editorPreferencesDialog()
{
    // The dialog is made at the first request and kept. It has no parent to delete it, so
    // destroyEditorPrefs does that; the next request after it makes a new one.
    QPointer<EditorPreferencesDialog> &p = programPrefs();
    if (!p)
        p = new EditorPreferencesDialog;
    return p;
}

EditorPreferencesDialog *existingEditorPrefs()
{
    // Gives null when there is no dialog and does not create one, so a caller can look without
    // side effects.
    return programPrefs();
}

void destroyEditorPrefs()
{
    // Deleting null is allowed, so this may run when no dialog was made. The QPointer clears
    // itself, which lets a later request start afresh.
    delete programPrefs().data();
}

} // namespace zorvo
