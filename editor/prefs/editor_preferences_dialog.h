#pragma once
// "Editor Preferences": the one dialog that edits a language's colours,
// editor options, word lists, macros and templates, and (for JAL and batch
// documents) the compiler sets and the batch settings.
//
// Colour and style changes act at once on the language's shared highlighter,
// so every open editor of that language follows them; Cancel puts the
// attributes and tab colours back as they were when the dialog opened. The
// settings file is written on OK only (the dialog's bounds on every close).
// Compiler-set edits reach the in-memory sets when the set's controls are
// stored (leaving a tab or the page, closing the dialog), also on Cancel.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>

#include "editor/compile/compiler_sets.h"
#include "editor/highlight/highlighter_registry.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTabWidget;
class QsciScintilla;
namespace zorvo {

class ColorGrid;
class PrefsColorBox;

// Dialogs the preferences window opens, replaceable by tests. Filters come in
// Qt's form ("Exe File (*.exe);;All Files (*.*)"); an empty result is Cancel.
struct EditorPrefsDialogs
{
    std::function<QString(QWidget *parent, const QString &caption, const QString &start, const QString &filter)>
        openFile;
    std::function<QString(QWidget *parent, const QString &caption, const QString &start, const QString &filter)>
        saveFile;
    std::function<QString(QWidget *parent, const QString &caption, const QString &start)> ChooseFolder;
    // True with the chosen colour in `color`. `anchor` is the clicked colour
    // box: the dialog opens below it and offers the box's default colour.
    std::function<bool(QWidget *anchor, BgrColor &color)> chooseColor;
    std::function<bool(QWidget *parent, QFont &font)> chooseFont;
    // Pops a menu up at a screen point; the chosen action or nullptr.
    std::function<QAction *(QMenu *menu, const QPoint &at)> PopupMenu;
    // Runs the keystroke editor on a copy of the editor's keys; true on OK.
    std::function<bool(QWidget *parent, QsciScintilla *editor)> editKeystrokes;
    // Printing a selection: the print dialog (false: cancelled), then the
    // printout of the scratch editor under a title.
    std::function<bool(QWidget *parent, QPrinter &printer)> printDialog;
    std::function<void(QsciScintilla *scratch, const QString &title, QPrinter &printer)> PrintEditor;
};

class EditorPreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    // The program's registry, compiler settings and settings file.
    explicit EditorPreferencesDialog(QWidget *parent = nullptr);
    EditorPreferencesDialog(HighlighterRegistry &registry, CompilerSettings &settings, const QString &iniFileName,
                       QWidget *parent = nullptr);
    ~EditorPreferencesDialog() override;

    // Opens the dialog modally on the language of the document (docType 0 =
    // by extension only; ext without the dot). `editor` may be null: the
    // language's stored look is shown then. True when closed with OK; the
    // caller then applies the highlighter again to take the saved settings.
    bool editSettings(QsciScintilla *editor, const QString &ext, ItemKind docType);
    bool editSettings(ItemKind docType, const QString &ext) { return editSettings(nullptr, ext, docType); }
    // editSettings without showing the dialog: fills it for the document.
    // Show it (show()/exec()) and close it with accept()/reject().
    void beginEdit(QsciScintilla *editor, const QString &ext, ItemKind docType);

    // Writes the language shown (and for JAL and batch documents the compiler
    // sets or batch settings) into `ini`; the language is read again at its next apply.
    void writeSettings(IniFile &ini);
    // Opens the settings file, rewrites "Editor Settings" and, when writeAll,
    // the language's settings; false with a message when the file could not be written.
    bool saveSettings(bool writeAll);

    // Printing: attribute backgrounds of the editor's highlighter off and back on.
    void stripBackgrounds(QsciScintilla *editor);
    void restoreBackgrounds();
    // Prints the editor's selection through the preview editor, titled
    // "Part of <name>,   Lines:<first> - <last>"; false when cancelled.
    bool printSelection(QsciScintilla *editor, const QString &name);
    // The scratch editor printouts are assembled in: it takes the editor's
    // highlighter and the given text.
    QsciScintilla *loadScratchEditor(QsciScintilla *editor, const QString &text);

    // Compiler page.
    void loadCompilerSetControls(int n);
    void compilerSetTabsChanging();
    // "Copy from set ...": the menu as it pops up for the current tab.
    QMenu *copyFromSetMenu();
    void copyFromSet(int n);
    void copyFromSetClicked();

    // Keystroke settings: "KeyStrokes" asks for the password first.
    void keyStrokesClick();

    // Where the compiler notes are kept (default beside the program).
    void setCompilerNotesFile(const QString &path) { m_notesFile = path; }
    // The keystroke editor's password ("vuq" unless the settings file names another).
    QString keystrokePassword() const;

    HighlighterRegistry &Registry() const { return m_registry; }
    CompilerSettings &Settings() const { return m_settings; }
    QString settingsPath() const { return m_iniFileName; }
    ItemKind docType() const { return m_docType; }
    QString docExt() const { return m_docExt; }
    SyntaxHighlighter *currentHighlighter() const { return m_hl; }
    bool compilerGuard() const { return m_compilerGuard; }

    static EditorPrefsDialogs &dialogs();
    static void resetDialogs();
    // Called after OK saved a language's templates (the templates window rebuilds its page).
    static std::function<void(HighlighterSettings *data)> &templatesChanged();

    // ---- controls (names as the design and its settings keys use them) ----
    QTabWidget *pages = nullptr;
    QWidget *editorPage = nullptr, *commandsPage = nullptr, *keywordsPage = nullptr,
            *constantsPage = nullptr, *proposalsPage = nullptr, *shortStringsPage = nullptr,
            *macrosPage = nullptr, *templatesPage = nullptr, *compilerPage = nullptr,
            *batchPage = nullptr;
    // Editor page.
    QListWidget *elementList = nullptr;
    ColorGrid *colorGrid = nullptr;
    QLabel *foregroundLabel = nullptr, *backgroundLabel = nullptr;
    QPushButton *fontButton = nullptr;
    QGroupBox *textAttributesGroup = nullptr;
    QCheckBox *boldCheck = nullptr, *italicCheck = nullptr, *underlineCheck = nullptr, *strikeOutCheck = nullptr;
    PrefsColorBox *backgroundBox = nullptr;
    QCheckBox *smartTabCheck = nullptr, *tabsToSpacesCheck = nullptr, *specialCharsCheck = nullptr;
    QCheckBox *gutterVisibleCheck = nullptr, *lineNumbersCheck = nullptr;
    QLineEdit *tabWidthEdit = nullptr, *rightEdgeEdit = nullptr;
    QCheckBox *macrosCheck = nullptr, *proposalsCheck = nullptr, *shortStringsCheck = nullptr;
    PrefsColorBox *mainTabColorBox = nullptr, *normalTabColorBox = nullptr;
    QLabel *filesLabel = nullptr;
    QPushButton *keystrokesButton = nullptr;
    QsciScintilla *sampleEdit = nullptr;
    // Word-list pages.
    QPlainTextEdit *commandsText = nullptr, *keywordsText = nullptr, *proposalsText = nullptr,
                   *shortStringsText = nullptr, *macrosText = nullptr;
    QsciScintilla *templatesEdit = nullptr;
    // Compiler page.
    QTabBar *compilerSetTabs = nullptr;
    QGroupBox *jalGroup = nullptr;
    QLineEdit *jalCompilerEdit = nullptr, *jalSwitchesEdit = nullptr, *jalLibraryPathEdit = nullptr,
              *jalHelpPathEdit = nullptr, *uploaderPathEdit = nullptr,
              *uploaderParametersEdit = nullptr, *runProgramEdit = nullptr;
    QCheckBox *showAsmCheck = nullptr, *showLogCheck = nullptr,
              *runProgrammerCheck = nullptr, *uploaderWaitCheck = nullptr, *runProgramCheck = nullptr;
    QButtonGroup *f9SetGroup = nullptr, *shiftF9SetGroup = nullptr;
    QPushButton *copyFromSetButton = nullptr;
    QPushButton *browseCompilerButton = nullptr, *browseLibraryPathButton = nullptr, *browseUploaderButton = nullptr,
                *browseRunProgramButton = nullptr;
    QPlainTextEdit *compilerNotesText = nullptr;
    // Batch page.
    QLineEdit *batchFolderEdit = nullptr, *batchOutputFileEdit = nullptr;
    QCheckBox *redirectOutputCheck = nullptr, *insertBatchSourceCheck = nullptr, *batchWaitCheck = nullptr;
    QGroupBox *newOrAppendBox = nullptr, *outputWindowBox = nullptr;
    QButtonGroup *newOrAppendGroup = nullptr, *outputWindowGroup = nullptr;
    QSpinBox *batchTimeoutSpin = nullptr;
    QPushButton *browseBatchFolderButton = nullptr, *browseOutputButton = nullptr;
    QPushButton *okButton = nullptr, *cancelButton = nullptr;

    // Element list and colours.
    void elementListClicked();
    void applyElementColor();
    void applyBackground();
    void smartTabClicked();
    void backgroundPanelClick();
    void tabColorClick(bool main);
    void fontClick();
    // Browse buttons.
    void browseCompilerClick();
    void browseLibPathClick();
    // The library folder typed or chosen; while no JAL main program is open
    // it is also the folder the next one starts from.
    void setLibraryPath(const QString &path);
    void browseExeClick(QLineEdit *edit);
    void browseDefDirClick();
    void browseOutputFileClick();
    // "Redirect Output" and the controls that depend on it.
    void redirectOutputClick();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    QWidget *buildEditorPage();
    QWidget *buildCompilerPage();
    QWidget *buildBatchPage();
    void activate();
    void pageChanged(int index);
    void showSetInControls(const CompilerSet &set);
    void loadBatchControls();
    void storeBatchControls();
    void updateBatchEnabling();
    void applyPreviewLook();
    void setPreviewPaper(BgrColor color);
    void setPreviewHighlighter(QsciScintilla *editor, SyntaxHighlighter *hl);
    void loadWindowPos();
    void loadCompilerNotes();
    void saveCompilerNotes();
    bool isAttributeRow(int row) const;

    HighlighterRegistry &m_registry;
    CompilerSettings &m_settings;
    QString m_iniFileName;
    QString m_notesFile;

    SyntaxHighlighter *m_hl = nullptr;
    ItemKind m_docType = ItemKind::None;
    QString m_docExt;
    EditorSettings m_look;           // the preview's look, stored for the language on OK
    BgrColor m_previewColor = clWhite;  // "BGC"

    bool m_firstActivation = true;
    bool m_fillingForm = false;
    bool m_loadingElement = false;
    bool m_compilerGuard = true;
    int m_shownSet = 1;
    int m_shownPage = 0;
    bool m_batchLoaded = false;
    QString m_openFilter;             // the shared open dialog's filter

    // What Cancel puts back.
    QList<HighlighterAttribute> m_savedAttributes;
    BgrColor m_savedTabColorMain = clYellow, m_savedTabColorNormal = clInfoBk;

    // Printing.
    QPointer<QsciScintilla> m_printedEditor;
    SyntaxHighlighter *m_printedHighlighter = nullptr;

    QMenu *m_copyFromSetMenu = nullptr;
};

// A clickable colour swatch with a caption (background panel, tab colours).
class PrefsColorBox : public QWidget
{
    Q_OBJECT
public:
    PrefsColorBox(const QString &caption, QWidget *parent = nullptr);
    BgrColor color() const { return m_color; }
    void setColor(BgrColor c);
    QString caption() const;
    // The colour the colour dialog offers as "default".
    BgrColor defaultColor() const { return m_defaultColor; }
    void setDefaultColor(BgrColor c) { m_defaultColor = c; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_caption;
    QLabel *m_swatch;
    BgrColor m_color = clWhite;
    BgrColor m_defaultColor = clWhite;
};

// The program's one preferences window, created on first use (parent: none).
EditorPreferencesDialog *editorPreferencesDialog();
// The window when it exists, without creating it.
EditorPreferencesDialog *existingEditorPrefs();
// Deletes the program's window (end of the program, tests).
void destroyEditorPrefs();

} // namespace zorvo
