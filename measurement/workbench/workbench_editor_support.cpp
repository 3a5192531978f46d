/*
 * Thin adapters that join the workbench's code editors to the shared editor tools, with Python as
 * the fixed language. applyWorkbenchLanguage is the starting point: it colours the editor and
 * returns a WorkbenchLanguage, which the template, proposal and short-string functions take back
 * as their whole context. An empty or null field in it means that this help is not available. The
 * find function fills an EditorSearchState that searchWorkbenchEditor uses for the search itself.
 */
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

namespace zorvo {

void applyWorkbenchHighlighter(QsciScintilla *editor)
{
    applyHighlighter(editor, QStringLiteral("py"), ItemKind::SignalWorkbench);
}

void printWorkbenchText(QWidget *parent, const QString &text, const QString &title, bool preview)
{
    // The text is coloured in an editor of its own that is not shown, so that the print has the
    // workbench's look without touching an open editor.
    QsciScintilla scratch;
    scratch.setText(text);
    applyWorkbenchHighlighter(&scratch);
    CodePrinter &printer = sharedCodePrinter();
    printer.Title = title;
    if (preview) {
        // The preview's callback holds references to the printer and to the local scratch editor,
        // so it is valid only until this function returns.
        PrintPreviewDialog dlg(printer, [&printer, &scratch](QPrinter *) { printer.print(&scratch); }, parent);
        dlg.setWindowTitle(QStringLiteral("Preview ") + title);
        documentPrintHooks().runPreview(&dlg);
    } else if (documentPrintHooks().printDialog(parent, printer)) {
        printer.print(&scratch);
    }
}

void workbenchPageSetup(QWidget *parent)
{
    if (runPageSetupDialog(parent, sharedPageSetup(), sharedPageSetupNote()))
        saveSharedPageSetup();
}

// ---------------------------------------------------------------------------

WorkbenchLanguage applyWorkbenchLanguage(QsciScintilla *editor)
{
    const HighlighterApplied applied = applyHighlighter(editor, QStringLiteral("py"), ItemKind::SignalWorkbench);
    WorkbenchLanguage language;
    language.data = applied.Data;
    language.highlighter = applied.highlighter;
    if (applied.highlighter)
        language.languageName = applied.highlighter->getLanguageName();
    // Both parts are needed: the highlighter leads to the language's files, the settings say
    // whether each list is wanted. Without either one the lists stay empty, which the callers read
    // as "none".
    if (applied.Data && applied.highlighter) {
        const QString proposals = highlighterRegistry().languageFile(applied.highlighter, QStringLiteral("_proposals.txt"));
        if (applied.Data->proposalsEnabled && QFileInfo::exists(proposals))
            language.proposalsFile = proposals;
        const QString autoss = highlighterRegistry().languageFile(applied.highlighter, QStringLiteral("_autoss.txt"));
        if (applied.Data->autossEnabled && QFileInfo::exists(autoss))
            language.autoComplete = readWordListFile(autoss);
    }
    return language;
}

bool insertWorkbenchTemplate(QsciScintilla *editor, const WorkbenchLanguage &language, int n)
{
    return insertTemplate(editor, language.data, language.highlighter, n);
}

bool workbenchHasTemplates(const WorkbenchLanguage &language)
{
    return language.data && language.data->Templates && !language.data->Templates->isEmpty();
}

void showWorkbenchTemplates(const WorkbenchLanguage &language)
{
    if (language.data)
        showTemplates(language.data, true);
}

bool showWorkbenchProposals(QsciScintilla *editor, const WorkbenchLanguage &language)
{
    return showProposalList(editor, language.proposalsFile);
}

bool expandWorkbenchShortString(QsciScintilla *editor, const WorkbenchLanguage &language)
{
    return expandShortStringIn(editor, language.autoComplete);
}

bool runWorkbenchFindDialog(ChildWindow *owner, QsciScintilla *editor, EditorSearchState &state, bool &inFiles)
{
    // Cleared first, so that a caller finds false after Cancel as well.
    inFiles = false;
    FindDialog *dialog = sharedFindDialog(owner);
    dialog->setSearchText(wordAtCaret(editor));
    if (runSearchDialog(dialog) != QDialog::Accepted)
        return false;
    // The search over files leaves `state` as it was, so a repeated search in the editor still
    // uses the text and options of the last search there.
    if (dialog->findInFiles()) {
        inFiles = true;
        runMultiFileSearch(owner, dialog);
        return true;
    }
    state.searchBackwards = dialog->backward();
    state.searchMatchCase = dialog->caseSensitive();
    state.searchFromCaret = dialog->fromCursor();
    state.searchSelectionOnly = dialog->selectedOnly();
    state.searchWholeWords = dialog->wholeWords();
    state.searchText = dialog->searchText();
    return true;
}

bool searchWorkbenchEditor(QsciScintilla *editor, const EditorSearchState &state, bool backwards, bool entireScope)
{
    return searchWithState(editor, state, backwards, entireScope);
}

bool editWorkbenchSettings(QWidget *parent, QsciScintilla *editor)
{
    // The window icon comes from the parent, so `parent` must not be null.
    EditorPreferencesDialog *prefs = editorPreferencesDialog();
    prefs->setWindowIcon(parent->windowIcon());
    return prefs->editSettings(editor, QStringLiteral("py"), ItemKind::SignalWorkbench);
}

void printWorkbenchSelection(QsciScintilla *editor, const QString &title)
{
    editorPreferencesDialog()->printSelection(editor, title);
}

} // namespace zorvo
