#pragma once
// The code editor's colouring, templates, completion, search, settings and
// printing, for the workbench's editors. Kept apart because the editor's
// highlighting names clash with the tree's.
#include <QString>
#include <QStringList>

class QWidget;
class QsciScintilla;

namespace zorvo {

class ChildWindow;
struct EditorSearchState;
class HighlighterSettings;
class SyntaxHighlighter;

// What the language of the workbench's code (kind 63 counts as Python)
// gives its Editor.
struct WorkbenchLanguage {
    HighlighterSettings *data = nullptr;
    const SyntaxHighlighter *highlighter = nullptr;
    QString languageName;
    QString proposalsFile;    // empty: no proposals
    QStringList autoComplete; // short-string file lines; empty: none
};

// Python colouring and the stored look of kind 63.
void applyWorkbenchHighlighter(QsciScintilla *editor);
// The same, and the language's proposal and short-string files when they
// exist and the language enables them.
WorkbenchLanguage applyWorkbenchLanguage(QsciScintilla *editor);

// Template n of the language at the caret (later lines indented to its
// column); false when there is none or the editor is read-only.
bool insertWorkbenchTemplate(QsciScintilla *editor, const WorkbenchLanguage &language, int n);
bool workbenchHasTemplates(const WorkbenchLanguage &language);
// The templates window on the language's page.
void showWorkbenchTemplates(const WorkbenchLanguage &language);
bool showWorkbenchProposals(QsciScintilla *editor, const WorkbenchLanguage &language);
bool expandWorkbenchShortString(QsciScintilla *editor, const WorkbenchLanguage &language);

// The shared find dialog, preset with the selection (on one line) or the
// word at the caret. Cancelled: false. "Find in File": `owner` runs the
// multi-file search and `inFiles` is set. Otherwise the dialog's options go
// into `state`.
bool runWorkbenchFindDialog(ChildWindow *owner, QsciScintilla *editor, EditorSearchState &state, bool &inFiles);
bool searchWorkbenchEditor(QsciScintilla *editor, const EditorSearchState &state, bool backwards, bool entireScope);

// The editor preferences on the Editor's language; true when accepted.
bool editWorkbenchSettings(QWidget *parent, QsciScintilla *editor);
// "Print Selection" of one of the editors.
void printWorkbenchSelection(QsciScintilla *editor, const QString &title);

// Prints `text` with the shared page layout and print dialog, or previews
// it ("Preview " + title).
// The shared page set-up dialog; saved on OK.
void workbenchPageSetup(QWidget *parent);
void printWorkbenchText(QWidget *parent, const QString &text, const QString &title, bool preview);

} // namespace zorvo
