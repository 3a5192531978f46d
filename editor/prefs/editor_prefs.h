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
class TColorGrid;
class TPrefsColorBox;

// Dialogs the preferences window opens, replaceable by tests. Filters come in
// Qt's form ("Exe File (*.exe);;All Files (*.*)"); an empty result is Cancel.
struct TEditorPrefsDialogs
{
    std::function<QString(QWidget *parent, const QString &caption, const QString &start, const QString &filter)>
        OpenFile;
    std::function<QString(QWidget *parent, const QString &caption, const QString &start, const QString &filter)>
        SaveFile;
    std::function<QString(QWidget *parent, const QString &caption, const QString &start)> ChooseFolder;
    // True with the chosen colour in `color`.
    std::function<bool(QWidget *parent, TColor &color)> ChooseColor;
    std::function<bool(QWidget *parent, QFont &font)> ChooseFont;
    // Pops a menu up at a screen point; the chosen action or nullptr.
    std::function<QAction *(QMenu *menu, const QPoint &at)> PopupMenu;
    // Runs the keystroke editor on a copy of the editor's keys; true on OK.
    std::function<bool(QWidget *parent, QsciScintilla *editor)> EditKeystrokes;
    // Printing a selection: the print dialog (false: cancelled), then the
    // printout of the scratch editor under a title.
    std::function<bool(QWidget *parent, QPrinter &printer)> PrintDialog;
    std::function<void(QsciScintilla *scratch, const QString &title, QPrinter &printer)> PrintEditor;
};

class Tform_editor_prefs : public QDialog
{
    Q_OBJECT
public:
    // The program's registry, compiler settings and settings file.
    explicit Tform_editor_prefs(QWidget *parent = nullptr);
    Tform_editor_prefs(THighlighterRegistry &registry, CompilerSettings &settings, const QString &iniFileName,
                       QWidget *parent = nullptr);
    ~Tform_editor_prefs() override;

    // Opens the dialog modally on the language of the document (docType 0 =
    // by extension only; ext without the dot). `editor` may be null: the
    // language's stored look is shown then. True when closed with OK; the
    // caller then applies the highlighter again to take the saved settings.
    bool EditSettings(QsciScintilla *editor, const QString &ext, int docType);
    bool EditSettings(int docType, const QString &ext) { return EditSettings(nullptr, ext, docType); }
    // EditSettings without showing the dialog: fills it for the document.
    // Show it (show()/exec()) and close it with accept()/reject().
    void BeginEdit(QsciScintilla *editor, const QString &ext, int docType);

    // Writes the language shown (and for JAL and batch documents the compiler
    // sets or batch settings) into `ini`; the language is read again at its next apply.
    void WriteSettings(IniFile &ini);
    // Opens the settings file, rewrites "Editor Settings" and, when writeAll,
    // the language's settings; false with a message when the file could not be written.
    bool SaveSettings(bool writeAll);

    // Printing: attribute backgrounds of the editor's highlighter off and back on.
    void StripBackgrounds(QsciScintilla *editor);
    void RestoreBackgrounds();
    // Prints the editor's selection through the preview editor, titled
    // "Part of <name>,   Lines:<first> - <last>"; false when cancelled.
    bool PrintSelection(QsciScintilla *editor, const QString &name);

    // Compiler page.
    void LoadCompilerSetControls(int n);
    void Tab_compiler_setChanging();
    // "Copy from set ...": the menu as it pops up for the current tab.
    QMenu *CopyFromSetMenu();
    void CopyFromSet(int n);
    void Panel_copy_form_setClick();

    // Keystroke settings: "KeyStrokes" asks for the password first.
    void KeyStrokesClick();

    // Where the compiler notes are kept (default beside the program).
    void SetCompilerNotesFile(const QString &path) { m_notesFile = path; }
    // The keystroke editor's password ("vuq" unless the settings file names another).
    QString KeystrokePassword() const;

    THighlighterRegistry &Registry() const { return m_registry; }
    CompilerSettings &Settings() const { return m_settings; }
    QString IniFileName() const { return m_iniFileName; }
    int DocType() const { return m_docType; }
    QString DocExt() const { return m_docExt; }
    TSynHighlighter *CurrentHighlighter() const { return m_hl; }
    bool CompilerGuard() const { return m_compilerGuard; }

    static TEditorPrefsDialogs &Dialogs();
    static void ResetDialogs();
    // Called after OK saved a language's templates (the templates window rebuilds its page).
    static std::function<void(THLdata *data)> &TemplatesChanged();

    // ---- controls (names as the design and its settings keys use them) ----
    QTabWidget *PageControl = nullptr;
    QWidget *TabSheet_editor = nullptr, *TabSheet_commands = nullptr, *TabSheet_keywords = nullptr,
            *TabSheet_constants = nullptr, *TabSheet_proposals = nullptr, *TabSheet_autoss = nullptr,
            *TabSheet_macros = nullptr, *TabSheet_templates = nullptr, *TabSheet_compiler = nullptr,
            *TabSheet_batch = nullptr;
    // Editor page.
    QListWidget *lbElements = nullptr;
    TColorGrid *cgColor = nullptr;
    QLabel *label_foreground = nullptr, *label_background = nullptr;
    QPushButton *btn_font = nullptr;
    QGroupBox *gb_text_attributes = nullptr;
    QCheckBox *cb_bold = nullptr, *cb_italic = nullptr, *cb_underline = nullptr, *cb_strikeout = nullptr;
    TPrefsColorBox *panel_background = nullptr;
    QCheckBox *cb_smarttab = nullptr, *cb_tabs_to_spaces = nullptr, *cb_Special_chars = nullptr;
    QCheckBox *cb_GutterVisible = nullptr, *cb_LineNumbers = nullptr;
    QLineEdit *edit_TabWidth = nullptr, *edit_RightEdge = nullptr;
    QCheckBox *cb_Macros = nullptr, *cb_Proposals = nullptr, *cb_autoss = nullptr;
    TPrefsColorBox *GB_tab_color_main = nullptr, *gb_tab_color_normal = nullptr;
    QLabel *label_files = nullptr;
    QPushButton *btn_keystrokes = nullptr;
    QsciScintilla *SynEdit_setting = nullptr;
    // Word-list pages.
    QPlainTextEdit *Memo_commands = nullptr, *Memo_keywords = nullptr, *Memo_proposals = nullptr,
                   *Memo_autoss = nullptr, *Memo_macro = nullptr;
    QsciScintilla *SynEdit_templates = nullptr;
    // Compiler page.
    QTabBar *Tab_compiler_set = nullptr;
    QGroupBox *GroupBox_JAL = nullptr;
    QLineEdit *Edit_JAL_path = nullptr, *Edit_JAL_switches = nullptr, *edit_JAL_libpath = nullptr,
              *Edit_JAL_helppath = nullptr, *Edit_uploader_general_exe = nullptr,
              *edit_uploader_general_pars = nullptr, *Edit_run_program = nullptr;
    QCheckBox *cb_show_JAL_asm_after_compile = nullptr, *cb_show_JAL_log_after_compile = nullptr,
              *cb_run_programmer = nullptr, *cb_uploader_general_wait = nullptr, *Cb_run_program = nullptr;
    QButtonGroup *rg_f9 = nullptr, *rg_shift_f9 = nullptr;
    QPushButton *Panel_copy_form_set = nullptr;
    QPushButton *btn_browse_compiler = nullptr, *btn_browse_libpath = nullptr, *btn_browse_uploader = nullptr,
                *btn_browse_run_program = nullptr;
    QPlainTextEdit *Memo_compiler_notes = nullptr;
    // Batch page.
    QLineEdit *Edit_batch_defdir = nullptr, *edit_batch_output_file = nullptr;
    QCheckBox *cb_redirect_output = nullptr, *cb_batch_insert_batch_source = nullptr, *cb_batch_wait = nullptr;
    QGroupBox *gb_batch_new_append = nullptr, *gb_output_in_new_window = nullptr;
    QButtonGroup *rg_batch_new_append = nullptr, *rg_output_in_new_window = nullptr;
    QSpinBox *Spin_timeout = nullptr;
    QPushButton *btn_browse_defdir = nullptr, *btn_browse_output = nullptr;
    QPushButton *btn_ok = nullptr, *btn_cancel = nullptr;

    // Element list and colours.
    void lbElementsClick();
    void ApplyElementColor();
    void ApplyBackground();
    void cb_smarttabClick();
    void BackgroundPanelClick();
    void TabColorClick(bool main);
    void FontClick();
    // Browse buttons.
    void BrowseCompilerClick();
    void BrowseLibPathClick();
    void BrowseExeClick(QLineEdit *edit);
    void BrowseDefDirClick();
    void BrowseOutputFileClick();
    // "Redirect Output" and the controls that depend on it.
    void RedirectOutputClick();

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
    void showSetInControls(const TCompilerSet &set);
    void loadBatchControls();
    void storeBatchControls();
    void updateBatchEnabling();
    void applyPreviewLook();
    void setPreviewPaper(TColor color);
    void setPreviewHighlighter(QsciScintilla *editor, TSynHighlighter *hl);
    void loadWindowPos();
    void loadCompilerNotes();
    void saveCompilerNotes();
    bool isAttributeRow(int row) const;

    THighlighterRegistry &m_registry;
    CompilerSettings &m_settings;
    QString m_iniFileName;
    QString m_notesFile;

    TSynHighlighter *m_hl = nullptr;
    int m_docType = 0;
    QString m_docExt;
    TEditorSettings m_look;           // the preview's look, stored for the language on OK
    TColor m_previewColor = clWhite;  // "BGC"

    bool m_firstActivation = true;
    bool m_fillingForm = false;
    bool m_loadingElement = false;
    bool m_compilerGuard = true;
    int m_shownSet = 1;
    int m_shownPage = 0;
    bool m_batchLoaded = false;
    QString m_openFilter;             // the shared open dialog's filter

    // What Cancel puts back.
    QList<TSynHighlighterAttribute> m_savedAttributes;
    TColor m_savedTabColorMain = clYellow, m_savedTabColorNormal = clInfoBk;

    // Printing.
    QPointer<QsciScintilla> m_printedEditor;
    TSynHighlighter *m_printedHighlighter = nullptr;

    QMenu *m_copyMenu = nullptr;
};

// A clickable colour swatch with a caption (background panel, tab colours).
class TPrefsColorBox : public QWidget
{
    Q_OBJECT
public:
    TPrefsColorBox(const QString &caption, QWidget *parent = nullptr);
    TColor color() const { return m_color; }
    void setColor(TColor c);
    QString caption() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_caption;
    QLabel *m_swatch;
    TColor m_color = clWhite;
};

// The program's one preferences window, created on first use (parent: none).
Tform_editor_prefs *Form_editor_prefs();
// The window when it exists, without creating it.
Tform_editor_prefs *ExistingEditorPrefs();
// Deletes the program's window (end of the program, tests).
void DestroyEditorPrefs();
