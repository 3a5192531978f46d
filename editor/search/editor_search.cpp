/*
 * Runs the searches and replacements of the code editors on top of Scintilla's target search. The
 * dialogs write their options into the shared search state and then call the common search, which
 * turns scope and direction into a range, encodes the text and either selects the first hit or
 * walks through all of them with a question for each. The key commands reuse that state or search
 * the word at the caret without changing it. The editor window's continueSearch flag decides
 * whether a dialog search covers the whole scope or goes on from the selection, so it has to be
 * set before the search starts. The two install functions connect all this to the key hooks and
 * the editor tools.
 */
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

namespace zorvo {

namespace {

// Scintilla counts positions and lengths in bytes of the document's encoding, so search and
// replacement texts must be encoded the same way before their sizes are passed on.
QByteArray encode(const QsciScintilla *e, const QString &s)
{
    return e->isUtf8() ? s.toUtf8() : s.toLatin1();
}

long sci(QsciScintilla *e, unsigned int msg, unsigned long w = 0, long l = 0)
{
    return e->SendScintilla(msg, w, l);
}

// A half-open range of byte positions in the document; a start of -1 means nothing was found.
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
    // After a successful search Scintilla has narrowed the target to the match, so its two ends
    // are the hit in ascending order, backwards as well.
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
    return searchRangeFor(sci(e, QsciScintillaBase::SCI_GETSELECTIONSTART),
                          sci(e, QsciScintillaBase::SCI_GETSELECTIONEND), sci(e, QsciScintillaBase::SCI_GETLENGTH),
                          selectionOnly, entireScope, backwards);
}

// The first hit from the range's start, towards its end (or its beginning).
Span findInRange(QsciScintilla *e, const QByteArray &needle, int flags, const SearchRange &r, bool backwards)
{
    // The start is the range's own, and the far limit depends on the direction: the low end when
    // going backwards, the high end otherwise.
    return findIn(e, needle, flags, r.start, backwards ? r.lo : r.hi);
}

void selectSpan(QsciScintilla *e, const Span &s)
{
    sci(e, QsciScintillaBase::SCI_SETSEL, s.start, s.end);
}

void collapseAfterFailure(QsciScintilla *e, bool backwards)
{
    QApplication::beep();
    // The caret stays at the edge the search was heading for: the start of the selection
    // backwards, its end forwards.
    const long at = backwards ? sci(e, QsciScintillaBase::SCI_GETSELECTIONSTART)
                              : sci(e, QsciScintillaBase::SCI_GETSELECTIONEND);
    sci(e, QsciScintillaBase::SCI_SETEMPTYSELECTION, at);
}

void searchFailed(CodeEditorWindow *form, bool backwards)
{
    // Takes back the flag that the searches set before they look for anything.
    form->searchActive = false;
    collapseAfterFailure(form->textEdit, backwards);
}

// The program's own highlighters show every occurrence in their search colour.
void markOccurrences(CodeEditorWindow *form, const QString &text)
{
    // A window with another kind of highlighter, or none, simply gets no marks. An empty text
    // clears earlier marks, and the recolouring makes the change visible.
    if (auto *h = dynamic_cast<WordListHighlighter *>(form->highlighter)) {
        h->setDeclarations(text.isEmpty() ? QStringList() : QStringList{text});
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
    // The QPointer becomes null when the dialog is destroyed, and askReplace() then makes a new
    // one.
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
    // Scintilla gives these points relative to the text area, so they are mapped to the screen
    // through the viewport. The caller selects the hit first, which scrolls it into view.
    const int x = int(sci(e, QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, hit.start));
    const int y = int(sci(e, QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, hit.start));
    const long line = sci(e, QsciScintillaBase::SCI_LINEFROMPOSITION, hit.start);
    const int height = int(sci(e, QsciScintillaBase::SCI_TEXTHEIGHT, line));
    const QPoint top = e->viewport()->mapToGlobal(QPoint(x, y));
    const QRect editorRect(e->mapToGlobal(QPoint(0, 0)), e->size());
    // The editor's own window shows the frame a window gets here.
    const QWidget *window = e->window();
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // The differences between outer and inner rectangle are the four frame widths, which the
    // dialog uses while its own frame is still unknown.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    d->prepareForHit(editorRect, top.x(), top.y(), top.y() + height, text, frame);
    return runDialog(d);
}

// The replace with a question per occurrence. The search always goes on
// after the text just inserted (or before it, backwards), so a replacement
// that contains the search text is never searched again.
bool replaceAll(CodeEditorWindow *form, const QByteArray &needle, const QByteArray &replacement, int flags,
                SearchRange range, bool backwards)
{
    const long lo = range.lo;
    // The upper limit moves with every replacement, because the text before it grows or shrinks;
    // the lower limit stays valid, since no edit happens in front of it.
    long hi = range.hi;
    QsciScintilla *e = form->textEdit;
    const QString searchText = editorSearchState().searchText;
    bool any = false;
    bool all = false;
    long pos = range.start;
    // Groups all replacements into one undo step. Every way out of the loop is a break, so the
    // matching end call is always reached.
    e->beginUndoAction();
    for (;;) {
        const Span hit = backwards ? findIn(e, needle, flags, pos, lo) : findIn(e, needle, flags, pos, hi);
        // An empty hit also ends the loop, since the position would not advance past it.
        if (!hit.found() || hit.end <= hit.start)
            break;
        // Records that an occurrence exists, not that one was replaced. Answering No to every
        // question still counts as found, so the caller does not beep.
        any = true;
        // Compares the exact text: when "abc" is replaced by "ABC" ignoring case, an occurrence
        // that already reads "ABC" is passed over.
        if (e->text(int(hit.start), int(hit.end)) == editorSearchState().replaceText) {
            // Nothing would change: no question.
            pos = backwards ? hit.start : hit.end;
            continue;
        }
        bool replace = all;
        if (!all) {
            // Selecting comes before asking, because the dialog is placed from the hit's position
            // on the screen.
            selectSpan(e, hit);
            const int answer = askReplace(form, hit, searchText);
            if (answer == ConfirmYes) {
                replace = true;
            } else if (answer == ConfirmYesToAll) {
                // Sets both flags: this hit is replaced, and the later ones skip the question.
                replace = all = true;
            } else if (answer != ConfirmNo) {
                // Cancel and Escape both arrive here. Replacements already made stay in the text.
                break;
            }
        }
        if (!replace) {
            pos = backwards ? hit.start : hit.end;
            continue;
        }
        // SCI_REPLACETARGET works on the current target, so it is set to the hit again after the
        // dialog has run.
        sci(e, QsciScintillaBase::SCI_SETTARGETSTART, hit.start);
        sci(e, QsciScintillaBase::SCI_SETTARGETEND, hit.end);
        const long newLength = e->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, replacement.size(),
                                                replacement.constData());
        // Replacing bytes 10 to 13 with 5 bytes raises the limit by 2. Forwards the search resumes
        // at 15, behind the new text; backwards it resumes at 10, in front of it.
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
    // Returned by reference, so assigning to the result installs a runner for every later dialog,
    // and assigning an empty function restores exec().
    static std::function<int(QDialog *)> runner;
    return runner;
}

void installEditorSearch()
{
    EditorKeyHooks &h = editorKeyHooks();
    h.searchAgain = [](CodeEditorWindow *form, bool backwards) { searchNext(form, backwards); };
    h.searchWordAtCaret = [](CodeEditorWindow *form, bool backwards) { searchWordAtCaret(form, backwards); };
    h.replaceDialog = [](CodeEditorWindow *form) { showReplaceDialog(form); };
}

void installCodeEditorSearch()
{
    CodeEditorTools &tools = codeEditorTools();
    tools.find = showFindDialog;
    tools.replace = showReplaceDialog;
    tools.gotoLine = showGotoLineDialog;
    tools.gotoLineSearch = gotoLineNrSearch;
    // The fixed arguments mean forwards, from the selection on, and parts of words allowed.
    tools.findText = [](CodeEditorWindow *form, const QString &text, bool matchCase) {
        searchEditorText(form, text, matchCase, true, false, false);
    };
}

bool doSearch(CodeEditorWindow *form, bool replace, bool backwards, bool fromKeys)
{
    const EditorSearchState &st = editorSearchState();
    QsciScintilla *e = form->textEdit;
    form->searchActive = true;
    // Done before the check for an empty text, so that an empty search also removes the old marks.
    markOccurrences(form, st.searchText);
    if (st.searchText.isEmpty()) {
        searchFailed(form, backwards);
        return false;
    }
    // The whole scope is searched only by a dialog search that does not start at the caret. The
    // keys go on from the selection whatever the window's flag says.
    const bool entireScope = !form->continueSearch && !fromKeys;
    const int flags = searchFlags(st.searchMatchCase, st.searchWholeWords);
    const QByteArray needle = encode(e, st.searchText);
    const SearchRange r = rangeIn(e, st.searchSelectionOnly, entireScope, backwards);
    bool found;
    if (replace) {
        found = replaceAll(form, needle, encode(e, st.replaceText), flags, r, backwards);
    } else {
        const Span hit = findInRange(e, needle, flags, r, backwards);
        found = hit.found();
        if (found)
            selectSpan(e, hit);
    }
    // Serves both branches: a replace that met no occurrence fails just like a search without a
    // hit.
    if (!found)
        searchFailed(form, backwards);
    return found;
}

bool searchEditorText(CodeEditorWindow *form, const QString &text, bool matchCase, bool forwards,
                      bool entireScope, bool wholeWord)
{
    // Neither reads nor writes the shared search state, so F3 afterwards still repeats the last
    // dialog search, not this text.
    QsciScintilla *e = form->textEdit;
    form->searchActive = true;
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

void searchWordAtCaret(CodeEditorWindow *form, bool backwards)
{
    // With no word at the caret the text is empty, and the search fails with a beep.
    searchEditorText(form, wordAtCaret(form->textEdit), false, !backwards, false, true);
}

void searchNext(CodeEditorWindow *form, bool backwards)
{
    // Without an earlier search text the key does nothing, not even beep. Otherwise the direction
    // comes from the key, not from the one stored by the dialog.
    if (editorSearchState().searchText.isEmpty())
        return;
    doSearch(form, false, backwards, true);
}

void gotoLineNrSearch(CodeEditorWindow *form, int line)
{
    if (pendingSearchText.isEmpty()) {
        form->gotoLineNr(line);
        return;
    }
    QsciScintilla *e = form->textEdit;
    const QString text = pendingSearchText;
    // Copied and then cleared before the search, so the pending text is used once, whether it is
    // found or not, and the next call goes to the plain line.
    pendingSearchText.clear();
    // The text is looked for on the line it was found on: the same text on
    // an earlier line is another hit.
    const long lineIndex = line - 1;
    const bool lineExists = lineIndex >= 0 && lineIndex < sci(e, QsciScintillaBase::SCI_GETLINECOUNT);
    const Span hit = lineExists ? findIn(e, encode(e, text), QsciScintillaBase::SCFIND_MATCHCASE,
                                         sci(e, QsciScintillaBase::SCI_POSITIONFROMLINE, lineIndex),
                                         sci(e, QsciScintillaBase::SCI_GETLINEENDPOSITION, lineIndex))
                                : Span{};
    if (!hit.found()) {
        form->gotoLineNr(line);
        return;
    }
    // Only the caret is placed at the hit, with nothing selected. SCI_SETEMPTYSELECTION does not
    // scroll, hence the separate call after it.
    sci(e, QsciScintillaBase::SCI_SETEMPTYSELECTION, hit.start);
    sci(e, QsciScintillaBase::SCI_SCROLLCARET);
    e->setFocus();
}

FindDialog *sharedFindDialog(const ChildWindow *owner)
{
    static QPointer<FindDialog> dialog;
    if (!dialog) {
        dialog = new FindDialog;
        // The dialog has no parent to free it, so it is deleted when the application is about to
        // quit.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, [] { delete dialog.data(); });
    }
    if (MultiSearchWindow *results = MultiSearchWindow::instance(); results && results->isVisible())
        results->close();
    // Set on every request, since the dialog is shared and each owner can have a different folder.
    dialog->setBaseFolder(searchBaseFolder(owner));
    return dialog;
}

int runSearchDialog(QDialog *dialog)
{
    return runDialog(dialog);
}

void runMultiFileSearch(ChildWindow *owner, const FindDialog *dialog)
{
    MultiSearchWindow *results = MultiSearchWindow::createInstance(owner->window());
    // The document is saved and the owner set before the search starts, so files read from disk
    // already hold the owner's latest text and the results know their owner while they are filled.
    owner->saveFile(owner->fileName);
    results->searchOwner = owner;
    MultiSearchRequest request;
    request.text = dialog->searchText();
    request.caseSensitive = dialog->caseSensitive();
    request.wholeWords = dialog->wholeWords();
    request.where = SearchWhere(dialog->where());
    request.fileMask = dialog->fileMask();
    request.subfolders = dialog->includeSubfolders();
    request.baseFolder = searchBaseFolder(owner);
    results->runSearch(request);
}

bool searchWithState(QsciScintilla *e, const EditorSearchState &st, bool backwards, bool entireScope)
{
    // Works on the editor alone: no window flags change and no occurrences are marked, and the
    // caller chooses the scope itself.
    if (st.searchText.isEmpty()) {
        collapseAfterFailure(e, backwards);
        return false;
    }
    const SearchRange r = rangeIn(e, st.searchSelectionOnly, entireScope, backwards);
    const Span hit = findInRange(e, encode(e, st.searchText), searchFlags(st.searchMatchCase, st.searchWholeWords), r,
                                 backwards);
    if (!hit.found()) {
        collapseAfterFailure(e, backwards);
        return false;
    }
    selectSpan(e, hit);
    return true;
}

void showFindDialog(CodeEditorWindow *form)
{
    FindDialog *dialog = sharedFindDialog(form);
    dialog->setSearchText(wordAtCaret(form->textEdit));
    // Cancelling leaves the shared search state as it was.
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // A multi-file search returns before the shared state is written, so F3 keeps repeating the
    // last search made in an editor.
    if (dialog->findInFiles()) {
        runMultiFileSearch(form, dialog);
        return;
    }
    EditorSearchState &st = editorSearchState();
    st.searchBackwards = dialog->backward();
    st.searchMatchCase = dialog->caseSensitive();
    st.searchFromCaret = dialog->fromCursor();
    // doSearch() reads this flag for its scope. With "from cursor" off it is false and the whole
    // scope is searched; it is set to true afterwards, so that later searches go on from the hit.
    form->continueSearch = st.searchFromCaret;
    st.searchSelectionOnly = dialog->selectedOnly();
    st.searchWholeWords = dialog->wholeWords();
    st.searchText = dialog->searchText();
    if (!st.searchText.isEmpty()) {
        doSearch(form, false, st.searchBackwards, false);
        form->continueSearch = true;
    }
}

void showReplaceDialog(CodeEditorWindow *form)
{
    EditorSearchState &st = editorSearchState();
    TextReplaceDialog dialog(form);
    dialog.setDirectionBackward(st.searchBackwards);
    dialog.setMatchCase(st.searchMatchCase);
    dialog.setStartAtCaret(st.searchFromCaret);
    dialog.setSelectedOnly(st.searchSelectionOnly);
    dialog.setWholeWordsOnly(st.searchWholeWords);
    dialog.setFindHistory(st.searchTextHistory);
    dialog.setReplaceHistory(st.replaceTextHistory);
    dialog.setReplaceWith(st.replaceText);
    const QString preset = wordAtCaret(form->textEdit);
    // The word at the caret takes precedence; the last search text is offered only when there is
    // no such word.
    dialog.setFindText(preset.isEmpty() ? st.searchText : preset);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    st.searchBackwards = dialog.directionBackward();
    st.searchMatchCase = dialog.MatchCase();
    st.searchFromCaret = dialog.startAtCaret();
    st.searchSelectionOnly = dialog.selectedOnly();
    st.searchWholeWords = dialog.wholeWordsOnly();
    st.searchText = dialog.findText();
    // Both histories are read back from the dialog, so that the next replace dialog, which is a
    // new object, starts with them.
    st.searchTextHistory = dialog.findHistory();
    st.replaceText = dialog.replaceWith();
    st.replaceTextHistory = dialog.replaceHistory();
    form->continueSearch = st.searchFromCaret;
    if (!st.searchText.isEmpty()) {
        // Same flag order as in showFindDialog(): the scope is decided before the run, and
        // continuing is switched on after it, even when nothing was found.
        doSearch(form, true, st.searchBackwards, false);
        form->continueSearch = true;
    }
}

void showGotoLineDialog(CodeEditorWindow *form)
{
    GotoLineDialog dialog(form);
    // The upper limit must be set before the dialog runs; the chosen line is used only after OK.
    dialog.maxLine = form->textEdit->lines();
    if (runDialog(&dialog) == QDialog::Accepted)
        form->gotoLineNr(dialog.chosenLine);
}

} // namespace zorvo
