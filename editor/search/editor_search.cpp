#include "editor/search/editor_search.h"

#include <QApplication>
#include <QPointer>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/word_list_highlighter.h"
#include "editor/keys/editor_keys.h"
#include "editor/search/confirm_replace_dialog.h"
#include "editor/search/find_dialog.h"
#include "editor/search/goto_line_dialog.h"
#include "editor/search/multi_search_window.h"
#include "editor/search/search_range.h"
#include "editor/search/search_state.h"
#include "editor/search/text_search_dialog.h"
#include "editor/window/code_editor_tools.h"
#include "editor/window/code_editor_window.h"
#include "shell/data/shared_services.h"

namespace {

QByteArray encode(const QsciScintilla *e, const QString &s)
{
    return e->isUtf8() ? s.toUtf8() : s.toLatin1();
}

long sci(QsciScintilla *e, unsigned int msg, unsigned long w = 0, long l = 0)
{
    return e->SendScintilla(msg, w, l);
}

struct Span {
    long start = -1;
    long end = -1;
    bool found() const { return start >= 0; }
};

// Searches between `from` and `to` (backwards when to < from).
Span findIn(QsciScintilla *e, const QByteArray &needle, int flags, long from, long to)
{
    sci(e, QsciScintillaBase::SCI_SETTARGETSTART, from);
    sci(e, QsciScintillaBase::SCI_SETTARGETEND, to);
    sci(e, QsciScintillaBase::SCI_SETSEARCHFLAGS, flags);
    const long pos = e->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, needle.size(), needle.constData());
    if (pos < 0)
        return {};
    return {sci(e, QsciScintillaBase::SCI_GETTARGETSTART), sci(e, QsciScintillaBase::SCI_GETTARGETEND)};
}

int searchFlags(bool matchCase, bool wholeWord)
{
    return (matchCase ? QsciScintillaBase::SCFIND_MATCHCASE : 0)
           | (wholeWord ? QsciScintillaBase::SCFIND_WHOLEWORD : 0);
}

// The range of a search in `e` for the given scope.
SearchRange rangeIn(QsciScintilla *e, bool selectionOnly, bool entireScope, bool backwards)
{
    return SearchRangeFor(sci(e, QsciScintillaBase::SCI_GETSELECTIONSTART),
                          sci(e, QsciScintillaBase::SCI_GETSELECTIONEND), sci(e, QsciScintillaBase::SCI_GETLENGTH),
                          selectionOnly, entireScope, backwards);
}

// The first hit from the range's start, towards its end (or its beginning).
Span findInRange(QsciScintilla *e, const QByteArray &needle, int flags, const SearchRange &r, bool backwards)
{
    return findIn(e, needle, flags, r.start, backwards ? r.lo : r.hi);
}

void selectSpan(QsciScintilla *e, const Span &s)
{
    sci(e, QsciScintillaBase::SCI_SETSEL, s.start, s.end);
}

void collapseAfterFailure(QsciScintilla *e, bool backwards)
{
    QApplication::beep();
    const long at = backwards ? sci(e, QsciScintillaBase::SCI_GETSELECTIONSTART)
                              : sci(e, QsciScintillaBase::SCI_GETSELECTIONEND);
    sci(e, QsciScintillaBase::SCI_SETEMPTYSELECTION, at);
}

void searchFailed(CodeEditorWindow *form, bool backwards)
{
    form->SearchActive = false;
    collapseAfterFailure(form->textEdit, backwards);
}

// The program's own highlighters show every occurrence in their search colour.
void markOccurrences(CodeEditorWindow *form, const QString &text)
{
    if (auto *h = dynamic_cast<WordListHighlighter *>(form->Highlighter)) {
        h->SetDeclarations(text.isEmpty() ? QStringList() : QStringList{text});
        form->textEdit->recolor();
    }
}

int runDialog(QDialog *dialog)
{
    if (searchDialogRunner())
        return searchDialogRunner()(dialog);
    return dialog->exec();
}

// One confirmation dialog for the whole program.
QPointer<ConfirmReplaceDialog> &confirmDialog()
{
    static QPointer<ConfirmReplaceDialog> dialog;
    return dialog;
}

int askReplace(CodeEditorWindow *form, const Span &hit, const QString &text)
{
    QsciScintilla *e = form->textEdit;
    if (!confirmDialog()) {
        confirmDialog() = new ConfirmReplaceDialog;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, confirmDialog(), &QObject::deleteLater);
    }
    ConfirmReplaceDialog *d = confirmDialog();
    const int x = int(sci(e, QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, hit.start));
    const int y = int(sci(e, QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, hit.start));
    const long line = sci(e, QsciScintillaBase::SCI_LINEFROMPOSITION, hit.start);
    const int height = int(sci(e, QsciScintillaBase::SCI_TEXTHEIGHT, line));
    const QPoint top = e->viewport()->mapToGlobal(QPoint(x, y));
    const QRect editorRect(e->mapToGlobal(QPoint(0, 0)), e->size());
    d->PrepareForHit(editorRect, top.x(), top.y(), top.y() + height, text);
    return runDialog(d);
}

// The replace with a question per occurrence. The search always goes on
// after the text just inserted (or before it, backwards), so a replacement
// that contains the search text is never searched again.
bool replaceAll(CodeEditorWindow *form, const QByteArray &needle, const QByteArray &replacement, int flags,
                SearchRange range, bool backwards)
{
    const long lo = range.lo;
    long hi = range.hi;
    QsciScintilla *e = form->textEdit;
    const QString searchText = editorSearchState().SearchText;
    bool any = false;
    bool all = false;
    long pos = range.start;
    e->beginUndoAction();
    for (;;) {
        const Span hit = backwards ? findIn(e, needle, flags, pos, lo) : findIn(e, needle, flags, pos, hi);
        if (!hit.found() || hit.end <= hit.start)
            break;
        any = true;
        if (e->text(int(hit.start), int(hit.end)) == editorSearchState().ReplaceText) {
            // Nothing would change: no question.
            pos = backwards ? hit.start : hit.end;
            continue;
        }
        bool replace = all;
        if (!all) {
            selectSpan(e, hit);
            const int answer = askReplace(form, hit, searchText);
            if (answer == ConfirmYes) {
                replace = true;
            } else if (answer == ConfirmYesToAll) {
                replace = all = true;
            } else if (answer != ConfirmNo) {
                break;
            }
        }
        if (!replace) {
            pos = backwards ? hit.start : hit.end;
            continue;
        }
        sci(e, QsciScintillaBase::SCI_SETTARGETSTART, hit.start);
        sci(e, QsciScintillaBase::SCI_SETTARGETEND, hit.end);
        const long newLength = e->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, replacement.size(),
                                                replacement.constData());
        hi += newLength - (hit.end - hit.start);
        pos = backwards ? hit.start : hit.start + newLength;
        selectSpan(e, {hit.start, hit.start + newLength});
    }
    e->endUndoAction();
    return any;
}

} // namespace

std::function<int(QDialog *)> &searchDialogRunner()
{
    static std::function<int(QDialog *)> runner;
    return runner;
}

void InstallEditorSearch()
{
    EditorKeyHooks &h = editorKeyHooks();
    h.searchAgain = [](CodeEditorWindow *form, bool backwards) { SearchNext(form, backwards); };
    h.searchWordAtCaret = [](CodeEditorWindow *form, bool backwards) { SearchWordAtCaret(form, backwards); };
    h.replaceDialog = [](CodeEditorWindow *form) { ShowReplaceDialog(form); };
}

void InstallCodeEditorSearch()
{
    CodeEditorTools &tools = codeEditorTools();
    tools.find = ShowFindDialog;
    tools.replace = ShowReplaceDialog;
    tools.gotoLine = ShowGotoLineDialog;
    tools.gotoLineSearch = GotoLineNrSearch;
    tools.findText = [](CodeEditorWindow *form, const QString &text, bool matchCase) {
        SearchEditorText(form, text, matchCase, true, false, false);
    };
}

bool DoSearch(CodeEditorWindow *form, bool replace, bool backwards, bool fromKeys)
{
    const EditorSearchState &st = editorSearchState();
    QsciScintilla *e = form->textEdit;
    form->SearchActive = true;
    markOccurrences(form, st.SearchText);
    if (st.SearchText.isEmpty()) {
        searchFailed(form, backwards);
        return false;
    }
    const bool entireScope = !form->ContinueSearch && !fromKeys;
    const int flags = searchFlags(st.SearchMatchCase, st.SearchWholeWords);
    const QByteArray needle = encode(e, st.SearchText);
    const SearchRange r = rangeIn(e, st.SearchSelectionOnly, entireScope, backwards);
    bool found;
    if (replace) {
        found = replaceAll(form, needle, encode(e, st.ReplaceText), flags, r, backwards);
    } else {
        const Span hit = findInRange(e, needle, flags, r, backwards);
        found = hit.found();
        if (found)
            selectSpan(e, hit);
    }
    if (!found)
        searchFailed(form, backwards);
    return found;
}

bool SearchEditorText(CodeEditorWindow *form, const QString &text, bool matchCase, bool forwards,
                      bool entireScope, bool wholeWord)
{
    QsciScintilla *e = form->textEdit;
    form->SearchActive = true;
    if (text.isEmpty()) {
        searchFailed(form, !forwards);
        return false;
    }
    const SearchRange r = rangeIn(e, false, entireScope, !forwards);
    const Span hit = findInRange(e, encode(e, text), searchFlags(matchCase, wholeWord), r, !forwards);
    if (!hit.found()) {
        searchFailed(form, !forwards);
        return false;
    }
    selectSpan(e, hit);
    return true;
}

void SearchWordAtCaret(CodeEditorWindow *form, bool backwards)
{
    SearchEditorText(form, WordAtCaret(form->textEdit), false, !backwards, false, true);
}

void SearchNext(CodeEditorWindow *form, bool backwards)
{
    if (editorSearchState().SearchText.isEmpty())
        return;
    DoSearch(form, false, backwards, true);
}

void GotoLineNrSearch(CodeEditorWindow *form, int line)
{
    if (PendingSearchText.isEmpty()) {
        form->GotoLineNr(line);
        return;
    }
    QsciScintilla *e = form->textEdit;
    const QString text = PendingSearchText;
    PendingSearchText.clear();
    sci(e, QsciScintillaBase::SCI_SETEMPTYSELECTION, 0);
    const Span hit = findIn(e, encode(e, text), QsciScintillaBase::SCFIND_MATCHCASE, 0,
                            sci(e, QsciScintillaBase::SCI_GETLENGTH));
    if (!hit.found()) {
        form->GotoLineNr(line);
        return;
    }
    sci(e, QsciScintillaBase::SCI_SETEMPTYSELECTION, hit.start);
    sci(e, QsciScintillaBase::SCI_SCROLLCARET);
    e->setFocus();
}

FindDialog *SharedFindDialog()
{
    static QPointer<FindDialog> dialog;
    if (!dialog) {
        dialog = new FindDialog;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, [] { delete dialog.data(); });
    }
    if (MultiSearchWindow *results = MultiSearchWindow::instance(); results && results->isVisible())
        results->close();
    return dialog;
}

int RunSearchDialog(QDialog *dialog)
{
    return runDialog(dialog);
}

void RunMultiFileSearch(ChildWindow *owner, const FindDialog *dialog)
{
    MultiSearchWindow *results = MultiSearchWindow::createInstance(owner->window());
    owner->SaveFile(owner->FileName);
    results->SearchOwner = owner;
    MultiSearchRequest request;
    request.text = dialog->searchText();
    request.caseSensitive = dialog->caseSensitive();
    request.wholeWords = dialog->wholeWords();
    request.where = SearchWhere(dialog->where());
    request.fileMask = dialog->fileMask();
    request.subfolders = dialog->includeSubfolders();
    results->RunSearch(request);
}

bool SearchWithState(QsciScintilla *e, const EditorSearchState &st, bool backwards, bool entireScope)
{
    if (st.SearchText.isEmpty()) {
        collapseAfterFailure(e, backwards);
        return false;
    }
    const SearchRange r = rangeIn(e, st.SearchSelectionOnly, entireScope, backwards);
    const Span hit = findInRange(e, encode(e, st.SearchText), searchFlags(st.SearchMatchCase, st.SearchWholeWords), r,
                                 backwards);
    if (!hit.found()) {
        collapseAfterFailure(e, backwards);
        return false;
    }
    selectSpan(e, hit);
    return true;
}

void ShowFindDialog(CodeEditorWindow *form)
{
    FindDialog *dialog = SharedFindDialog();
    dialog->setSearchText(WordAtCaret(form->textEdit));
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    if (dialog->findInFiles()) {
        RunMultiFileSearch(form, dialog);
        return;
    }
    EditorSearchState &st = editorSearchState();
    st.SearchBackwards = dialog->backward();
    st.SearchMatchCase = dialog->caseSensitive();
    st.SearchFromCaret = dialog->fromCursor();
    form->ContinueSearch = st.SearchFromCaret;
    st.SearchSelectionOnly = dialog->selectedOnly();
    st.SearchWholeWords = dialog->wholeWords();
    st.SearchText = dialog->searchText();
    if (!st.SearchText.isEmpty()) {
        DoSearch(form, false, st.SearchBackwards, false);
        form->ContinueSearch = true;
    }
}

void ShowReplaceDialog(CodeEditorWindow *form)
{
    EditorSearchState &st = editorSearchState();
    TextReplaceDialog dialog(form);
    dialog.SetDirectionBackward(st.SearchBackwards);
    dialog.SetMatchCase(st.SearchMatchCase);
    dialog.SetStartAtCaret(st.SearchFromCaret);
    dialog.SetSelectedOnly(st.SearchSelectionOnly);
    dialog.SetWholeWordsOnly(st.SearchWholeWords);
    dialog.SetFindHistory(st.SearchTextHistory);
    dialog.SetReplaceHistory(st.ReplaceTextHistory);
    dialog.SetReplaceWith(st.ReplaceText);
    const QString preset = WordAtCaret(form->textEdit);
    dialog.SetFindText(preset.isEmpty() ? st.SearchText : preset);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    st.SearchBackwards = dialog.DirectionBackward();
    st.SearchMatchCase = dialog.MatchCase();
    st.SearchFromCaret = dialog.StartAtCaret();
    st.SearchSelectionOnly = dialog.SelectedOnly();
    st.SearchWholeWords = dialog.WholeWordsOnly();
    st.SearchText = dialog.FindText();
    st.SearchTextHistory = dialog.FindHistory();
    st.ReplaceText = dialog.ReplaceWith();
    st.ReplaceTextHistory = dialog.ReplaceHistory();
    form->ContinueSearch = st.SearchFromCaret;
    if (!st.SearchText.isEmpty()) {
        DoSearch(form, true, st.SearchBackwards, false);
        form->ContinueSearch = true;
    }
}

void ShowGotoLineDialog(CodeEditorWindow *form)
{
    GotoLineDialog dialog(form);
    dialog.MaxLine = form->textEdit->lines();
    if (runDialog(&dialog) == QDialog::Accepted)
        form->GotoLineNr(dialog.ChosenLine);
}
