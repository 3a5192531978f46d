#include "measurement/workbench/workbench_editor_support.h"

#include "editor/highlight/apply_highlighter.h"
#include "editor/highlight/highlighter_settings.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/highlight/syntax_highlighter.h"
#include "editor/keys/completion.h"
#include "editor/keys/editor_keys.h"
#include "editor/prefs/editor_preferences_dialog.h"
#include "editor/search/editor_search.h"
#include "editor/search/find_dialog.h"
#include "editor/search/search_state.h"
#include "editor/templates/template_insertion.h"
#include "editor/templates/templates_window.h"
#include "editor/print/code_printer.h"
#include "editor/prefs/document_printing.h"
#include "editor/print/page_setup_dialog.h"
#include "editor/print/print_preview_dialog.h"
#include "editor/print/print_services.h"

#include <QFileInfo>
#include <Qsci/qsciscintilla.h>

void applyWorkbenchHighlighter(QsciScintilla *editor)
{
    ApplyHighlighter(editor, QStringLiteral("py"), ItemKind::SignalWorkbench);
}

void printWorkbenchText(QWidget *parent, const QString &text, const QString &title, bool preview)
{
    QsciScintilla scratch;
    scratch.setText(text);
    applyWorkbenchHighlighter(&scratch);
    CodePrinter &printer = SharedCodePrinter();
    printer.Title = title;
    if (preview) {
        PrintPreviewDialog dlg(printer, [&printer, &scratch](QPrinter *) { printer.print(&scratch); }, parent);
        dlg.setWindowTitle(QStringLiteral("Preview ") + title);
        documentPrintHooks().runPreview(&dlg);
    } else if (documentPrintHooks().printDialog(parent, printer)) {
        printer.print(&scratch);
    }
}

void workbenchPageSetup(QWidget *parent)
{
    if (RunPageSetupDialog(parent, SharedPageSetup(), SharedPageSetupNote()))
        SaveSharedPageSetup();
}

// ---------------------------------------------------------------------------

WorkbenchLanguage applyWorkbenchLanguage(QsciScintilla *editor)
{
    const HighlighterApplied applied = ApplyHighlighter(editor, QStringLiteral("py"), ItemKind::SignalWorkbench);
    WorkbenchLanguage language;
    language.data = applied.Data;
    language.highlighter = applied.Highlighter;
    if (applied.Highlighter)
        language.languageName = applied.Highlighter->GetLanguageName();
    if (applied.Data && applied.Highlighter) {
        const QString proposals = highlighterRegistry().LanguageFile(applied.Highlighter, QStringLiteral("_proposals.txt"));
        if (applied.Data->ProposalsEnabled && QFileInfo::exists(proposals))
            language.proposalsFile = proposals;
        const QString autoss = highlighterRegistry().LanguageFile(applied.Highlighter, QStringLiteral("_autoss.txt"));
        if (applied.Data->AutossEnabled && QFileInfo::exists(autoss))
            language.autoComplete = readWordListFile(autoss);
    }
    return language;
}

bool insertWorkbenchTemplate(QsciScintilla *editor, const WorkbenchLanguage &language, int n)
{
    return InsertTemplate(editor, language.data, language.highlighter, n);
}

bool workbenchHasTemplates(const WorkbenchLanguage &language)
{
    return language.data && language.data->Templates && !language.data->Templates->isEmpty();
}

void showWorkbenchTemplates(const WorkbenchLanguage &language)
{
    if (language.data)
        ShowTemplates(language.data, true);
}

bool showWorkbenchProposals(QsciScintilla *editor, const WorkbenchLanguage &language)
{
    return ShowProposalList(editor, language.proposalsFile);
}

bool expandWorkbenchShortString(QsciScintilla *editor, const WorkbenchLanguage &language)
{
    return ExpandShortStringIn(editor, language.autoComplete);
}

bool runWorkbenchFindDialog(ChildWindow *owner, QsciScintilla *editor, EditorSearchState &state, bool &inFiles)
{
    inFiles = false;
    FindDialog *dialog = SharedFindDialog();
    dialog->setSearchText(WordAtCaret(editor));
    if (RunSearchDialog(dialog) != QDialog::Accepted)
        return false;
    if (dialog->findInFiles()) {
        inFiles = true;
        RunMultiFileSearch(owner, dialog);
        return true;
    }
    state.SearchBackwards = dialog->backward();
    state.SearchMatchCase = dialog->caseSensitive();
    state.SearchFromCaret = dialog->fromCursor();
    state.SearchSelectionOnly = dialog->selectedOnly();
    state.SearchWholeWords = dialog->wholeWords();
    state.SearchText = dialog->searchText();
    return true;
}

bool searchWorkbenchEditor(QsciScintilla *editor, const EditorSearchState &state, bool backwards, bool entireScope)
{
    return SearchWithState(editor, state, backwards, entireScope);
}

bool editWorkbenchSettings(QWidget *parent, QsciScintilla *editor)
{
    EditorPreferencesDialog *prefs = editorPreferencesDialog();
    prefs->setWindowIcon(parent->windowIcon());
    return prefs->EditSettings(editor, QStringLiteral("py"), ItemKind::SignalWorkbench);
}

void printWorkbenchSelection(QsciScintilla *editor, const QString &title)
{
    editorPreferencesDialog()->PrintSelection(editor, title);
}
