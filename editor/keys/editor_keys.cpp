/*
 * Key presses in a code editor window are matched to commands and carried out. wantsEditorKey
 * tells whether a press is to be claimed and handleEditorKey does the work; both try macros, then
 * bookmarks, then the single keys. Insertions measure indentation, line break and start position
 * before they replace the selection, since the replacement changes what they measure. Commands
 * that need another document fill the form's request fields and then call sendToMain. The windows
 * reach these functions through codeEditorTools, which installCodeEditorKeys fills.
 */
#include "editor/keys/editor_keys.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <Qsci/qsciscintilla.h>

#include "editor/document_converters.h"
#include "editor/highlight/highlighter_settings.h"
#include "editor/highlight/word_list_highlighter.h"
#include "editor/keys/completion.h"
#include "editor/keys/editor_menu.h"
#include "editor/keys/keyboard_macros.h"
#include "editor/run/batch_runner.h"
#include "editor/script_sections.h"
#include "editor/window/code_editor_tools.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "platform/small_helpers.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

QString lineWithoutBreak(const QsciScintilla *e, int line)
{
    QString t = e->text(line);
    while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    return t;
}

// Drops other flags, such as the keypad one, so that callers can compare with ==: Ctrl with the
// keypad's Enter still equals ControlModifier.
Qt::KeyboardModifiers plainModifiers(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The character of a macro key. The key code, not the event's text: with
// Ctrl+Alt held many layouts type another character (AltGr).
QChar macroKeyChar(const QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QChar(u'0' + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(u'A' + (key - Qt::Key_A));
    // With Shift the digit keys report their shifted sign ("!", "\"", ...);
    // the key's place in the digit row (xkb key codes 10 to 19) tells the digit.
    const quint32 code = event->nativeScanCode();
    // Code 11 gives '1' + 1 = '2'. Code 19 is handled apart because '1' + 9 would be ':'.
    if (code >= 10 && code <= 19)
        return code == 19 ? QChar(u'0') : QChar(u'1' + (code - 10));
    return {};
}

// Ctrl+digit goes to bookmark n, Ctrl+Shift+digit sets it: the digit key,
// whatever character Shift gives it on the layout. -1 for any other key.
int bookmarkKeyDigit(const QKeyEvent *event, bool *set)
{
    // The modifiers must match exactly, which leaves Ctrl+Alt+digit to the macros. *set is written
    // only when a digit is returned, so a caller may read it only after checking the result.
    const Qt::KeyboardModifiers m = plainModifiers(event);
    if (m != Qt::ControlModifier && m != (Qt::ControlModifier | Qt::ShiftModifier))
        return -1;
    const QChar c = macroKeyChar(event);
    if (c.isNull() || !c.isDigit())
        return -1;
    *set = m & Qt::ShiftModifier;
    return c.digitValue();
}

// A macro is looked up only when the window has highlighter data with macros enabled and a macro
// list, and both Ctrl and Alt are down. Shift is passed on to the lookup, not refused.
std::optional<QString> macroForKey(const CodeEditorWindow *form, const QKeyEvent *event)
{
    const HighlighterSettings *data = form->highlighterData;
    if (!data || !data->macrosEnabled || !data->Macros)
        return std::nullopt;
    const Qt::KeyboardModifiers m = event->modifiers();
    if (!(m & Qt::ControlModifier) || !(m & Qt::AltModifier))
        return std::nullopt;
    const QChar c = macroKeyChar(event);
    if (c.isNull())
        return std::nullopt;
    return findKeyboardMacro(*data->Macros, c, m & Qt::ShiftModifier);
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The caret line and column (0-based) of a position.
void lineIndexOf(const QsciScintilla *e, long pos, int &line, int &index)
{
    e->lineIndexFromPosition(int(pos), &line, &index);
}

long selectionStart(const QsciScintilla *e)
{
    return e->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
}

// The search gets its lines through the callback, without their breaks. A hit is selected and its
// line unfolded if it was hidden; without a hit the selection stays as it was.
bool selectPlaceholderFrom(QsciScintilla *e, QChar quote, int line, int index)
{
    const auto hit = findNextPlaceholder([e](int l) { return lineWithoutBreak(e, l); }, e->lines(), line, index, quote);
    if (!hit)
        return false;
    e->setSelection(hit->line, hit->from, hit->line, hit->to);
    e->ensureLineVisible(hit->line);
    return true;
}

// The undo group makes removing the old text and inserting the new one a single step for the user.
void replaceSelectionAsOneStep(QsciScintilla *e, const QString &text)
{
    e->beginUndoAction();
    e->replaceSelectedText(text);
    e->endUndoAction();
}

// Start and whether the selection begins a line.
bool selectionBeginsLine(const QsciScintilla *e)
{
    int line = 0, index = 0;
    lineIndexOf(e, selectionStart(e), line, index);
    return index == 0;
}

// Both directions share this path: widen to the caret's line if nothing is selected, let the
// converter build the new text, then put it in place of the selection. Read-only editors, kinds
// without a comment prefix and an empty caret line are left alone.
void toggleComment(CodeEditorWindow *form, bool intoComment)
{
    QsciScintilla *e = form->textEdit;
    if (e->isReadOnly())
        return;
    const QString prefix = commentPrefixForKind(form->kind);
    if (prefix.isEmpty())
        return;
    if (!e->hasSelectedText()) {
        // Without a selection the caret's line is meant, as a whole.
        int line = 0, index = 0;
        e->getCursorPosition(&line, &index);
        QString lineText = e->text(line);
        while (lineText.endsWith(QLatin1Char('\n')) || lineText.endsWith(QLatin1Char('\r')))
            lineText.chop(1);
        if (lineText.isEmpty())
            return;
        e->setSelection(line, 0, line, int(lineText.toUtf8().size()));
    }
    const QString text = e->selectedText();
    const QString lb = documentLineBreak(e);
    // A selection can start in mid-line, so the converters are told whether its first line is
    // complete from the left. This must be read before the text is replaced.
    const bool begins = selectionBeginsLine(e);
    const QString changed =
        intoComment ? commentOutText(text, prefix, begins, lb) : uncommentText(text, prefix, begins, lb);
    // Writing back an unchanged text would only add an empty undo step.
    if (changed != text)
        replaceSelectionAsOneStep(e, changed);
}

// The file of a declaration, as the code tree opens it.
QString symbolFile(const CodeEditorWindow *form, const CodeTreeNodeData &data)
{
    switch (data.path_type) {
    case pt_main:
        // Without a jalMainPath the file is looked for in the document's own folder.
        return addTrailingSeparator(jalMainPath.isEmpty() ? QFileInfo(form->fileName).absolutePath() : jalMainPath)
               + data.filename;
    case pt_library:
        return addTrailingSeparator(jalLibPath) + data.filename;
    // Other path types give an empty name, at which launch stops.
    default:
        return {};
    }
}

} // namespace

EditorKeyHooks &editorKeyHooks()
{
    // One set for the whole program, built on the first call. It is handed out by reference, so a
    // hook assigned later takes effect at once for every window.
    static EditorKeyHooks hooks;
    return hooks;
}

QString documentLineBreak(const QsciScintilla *editor)
{
    switch (editor->eolMode()) {
    case QsciScintilla::EolWindows:
        return QStringLiteral("\r\n");
    case QsciScintilla::EolMac:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\n");
    }
}

QChar placeholderChar(const CodeEditorWindow *form)
{
    return placeholderChar(form->highlighter);
}

QChar placeholderChar(const SyntaxHighlighter *highlighter)
{
    // The cast gives null for a highlighter of another class and for a null pointer alike, so both
    // end in a null QChar.
    if (const auto *own = dynamic_cast<const WordListHighlighter *>(highlighter))
        return QChar::fromLatin1(own->fieldQuote());
    return {};
}

bool selectNextQuoted(CodeEditorWindow *form)
{
    QsciScintilla *e = form->textEdit;
    int line = 0, index = 0;
    e->getCursorPosition(&line, &index);
    return selectPlaceholderFrom(e, placeholderChar(form), line, index + 1);
}

// The selection's start counts, because the caret may stand at its end. SCI_GETCOLUMN expands
// tabs: with a tab width of 4, the position after one leading tab gives 4, not 1.
int insertionIndent(const QsciScintilla *editor)
{
    const long pos = editor->hasSelectedText() ? selectionStart(editor)
                                               : editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    return int(editor->SendScintilla(QsciScintillaBase::SCI_GETCOLUMN, pos));
}

bool insertIndentedText(CodeEditorWindow *form, const QString &text, bool selectPlaceholder)
{
    return insertIndentedText(form->textEdit, text, selectPlaceholder ? placeholderChar(form) : QChar());
}

// True means that the text went in, even when no placeholder was found afterwards.
bool insertIndentedText(QsciScintilla *e, const QString &text, QChar placeholder)
{
    if (e->isReadOnly())
        return false;
    e->setFocus();
    // Start, line and index are worked out before the replacement, which does away with the
    // selection they come from.
    const long start = e->hasSelectedText() ? selectionStart(e) : e->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    int line = 0, index = 0;
    lineIndexOf(e, start, line, index);
    replaceSelectionAsOneStep(e, text);
    // The search starts where the text went in, so that a placeholder on
    // the first inserted line is found too.
    if (!placeholder.isNull())
        selectPlaceholderFrom(e, placeholder, line, index);
    return true;
}

bool insertMacroText(CodeEditorWindow *form, const QString &macroText)
{
    QsciScintilla *e = form->textEdit;
    if (e->isReadOnly())
        return false;
    // Indentation and line break are taken at the insertion point, so that the expansion can fit
    // its later lines to it. hasPlaceholder matters because the search runs on past the inserted
    // text: without it, a quoted piece further down the document could be selected.
    const MacroExpansion x =
        expandMacroText(macroText, insertionIndent(e), documentLineBreak(e), placeholderChar(form));
    return insertIndentedText(form, x.text, x.hasPlaceholder);
}

void changeIntoComment(CodeEditorWindow *form)
{
    toggleComment(form, true);
}

void backIntoCode(CodeEditorWindow *form)
{
    toggleComment(form, false);
}

QString wordAtCaret(const QsciScintilla *editor)
{
    int lf = 0, i1 = 0, lt = 0, i2 = 0;
    editor->getSelection(&lf, &i1, &lt, &i2);
    // A selection over several lines is passed over, and the word at the caret is taken instead.
    if (editor->hasSelectedText() && lf == lt)
        return editor->selectedText();
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    return editor->wordAtLineIndex(line, index);
}

void openAssemblerAtWord(CodeEditorWindow *form)
{
    if (!isJalKind(form->kind))
        return;
    const QFileInfo doc(form->fileName);
    // completeBaseName cuts only the last suffix, so "a.b.jal" leads to "a.b.asm".
    const QString asmFile = addTrailingSeparator(doc.absolutePath()) + doc.completeBaseName() + QStringLiteral(".asm");
    if (!QFileInfo::exists(asmFile))
        return;
    // Each request field must be set before the sendToMain that relies on it, and the file has to
    // be requested before the search for the word.
    form->requestFile = asmFile;
    form->sendToMain(ccOpenWithOwnKind, 1);
    form->requestText = wordAtCaret(form->textEdit).trimmed();
    form->sendToMain(ccFindText);
}

// A batch file is run; in JAL and script documents the include line or word at the caret is turned
// into a file, and perhaps a line, to open. A word without a declaration is reported in a message,
// whereas a request that leads to no existing file ends silently.
void launch(CodeEditorWindow *form)
{
    QsciScintilla *e = form->textEdit;
    const ItemKind kind = form->kind;
    if (kind == ItemKind::BatchFile) {
        runBatchFile(form, form->fileName);
        return;
    }
    const bool jal = isJalKind(kind);
    const CodeTreeService *svc = jal ? LanguageServices::codeTreeService(kind) : nullptr;
    if (jal) {
        // Nothing happens in a JAL document, not even on an include line, until the service
        // reports symbols.
        if (!svc || !svc->hasSymbols || !svc->hasSymbols())
            return;
    } else if (!isScriptKind(kind)) {
        return;
    }
    const QString word = wordAtCaret(e).trimmed();
    int caretLine = 0, caretIndex = 0;
    e->getCursorPosition(&caretLine, &caretIndex);
    const QString line = lineWithoutBreak(e, caretLine).trimmed();

    QString request;
    // Stays 0 when a file is opened by name; only a declaration found in another file sets it.
    int targetLine = 0;
    // Tested before the word is looked at, so the caret may stand anywhere on an include line,
    // written in any case.
    if (line.left(7).toLower() == QLatin1String("include")) {
        if (jal)
            request = svc->resolveIncludeLine ? svc->resolveIncludeLine(line, form->fileName) : QString();
        else
            request = line; // paths keep their case
        if (request.isEmpty())
            return;
    } else if (projectLanguageOf(kind) == ProjectLanguage::MatLab) {
        QString name = word;
        request = findScriptFile(name);
    } else if (projectLanguageOf(kind) == ProjectLanguage::Python) {
        QString name = word;
        findPythonScriptFile(name);
        request = name;
    } else {
        // The root entry of the include tree is no declaration.
        std::shared_ptr<CodeTreeNodeData> data;
        if (!word.isEmpty() && !word.startsWith(QLatin1String("++")) && svc->findSymbol)
            data = svc->findSymbol(word);
        if (!data) {
            DialogService::showMessage(QStringLiteral("word = \"") + word + QStringLiteral("\" not found"), form);
            return;
        }
        const QString file = symbolFile(form, *data);
        // A declaration in this same document needs only a jump. Absolute paths are compared so
        // that a relative and a full spelling of one file match.
        if (!file.isEmpty() && QFileInfo(file).absoluteFilePath() == QFileInfo(form->fileName).absoluteFilePath()) {
            form->gotoLineNr(data->linenr);
            return;
        }
        request = file;
        targetLine = data->linenr;
    }
    if (request.isEmpty() || !QFileInfo(request).isFile())
        return;
    form->requestFile = request;
    form->sendToMain(ccOpenWithOwnKind, targetLine);
}

// Only answers and carries nothing out. Its tests mirror those of handleEditorKey, so a key
// changed in one must be changed in the other: a key claimed here but not handled there would be
// kept from the main window's shortcuts for nothing.
bool wantsEditorKey(CodeEditorWindow *form, const QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers m = plainModifiers(event);
    const EditorKeyHooks &h = editorKeyHooks();
    if (macroForKey(form, event))
        return true;
    bool set = false;
    if (bookmarkKeyDigit(event, &set) >= 0)
        return true;
    switch (key) {
    case Qt::Key_F3:
        return bool(h.searchAgain) && (m == Qt::NoModifier || m == Qt::ShiftModifier);
    case Qt::Key_F4:
        return bool(h.searchWordAtCaret) && (m == Qt::NoModifier || m == Qt::ShiftModifier);
    case Qt::Key_F6:
        return isJalKind(form->kind);
    case Qt::Key_F8:
        // Only Ctrl and Shift are refused, so Alt+F8 counts too, whereas F3 and F4 accept no
        // modifier but Shift.
        return !(m & (Qt::ControlModifier | Qt::ShiftModifier));
    case Qt::Key_R:
        return bool(h.replaceDialog) && m == Qt::ControlModifier;
    case Qt::Key_Space:
        return m == Qt::ControlModifier && !form->proposalsFile.isEmpty();
    default:
        // Claimed as soon as the window has short-string lines, although handleEditorKey may still
        // find no short string before the caret.
        if (isEnter(key) && m == Qt::ShiftModifier)
            return !form->autoCompleteList.isEmpty();
        return isEnter(key) && m == Qt::ControlModifier;
    }
}

// True uses the key up even when its command changed nothing, as with a macro in a read-only
// editor, F8 without a further placeholder or Ctrl+Space without a match.
bool handleEditorKey(CodeEditorWindow *form, const QKeyEvent *event)
{
    form->closeArmed = false;
    const int key = event->key();
    const Qt::KeyboardModifiers m = plainModifiers(event);
    const EditorKeyHooks &h = editorKeyHooks();
    if (const auto text = macroForKey(form, event)) {
        // The key's own text goes with the event; nothing is kept for later.
        insertMacroText(form, *text);
        return true;
    }
    bool set = false;
    // Bookmark 0 is a valid result, so the test is for n >= 0 and not for a non-zero n.
    if (const int n = bookmarkKeyDigit(event, &set); n >= 0) {
        if (set)
            form->setBookmarkCommand(n);
        else
            form->gotoBookmarkCommand(n);
        return true;
    }
    switch (key) {
    case Qt::Key_F3:
        if (h.searchAgain && (m == Qt::NoModifier || m == Qt::ShiftModifier)) {
            h.searchAgain(form, m == Qt::ShiftModifier);
            return true;
        }
        return false;
    case Qt::Key_F4:
        if (h.searchWordAtCaret && (m == Qt::NoModifier || m == Qt::ShiftModifier)) {
            h.searchWordAtCaret(form, m == Qt::ShiftModifier);
            return true;
        }
        return false;
    case Qt::Key_F6:
        if (!isJalKind(form->kind))
            return false;
        openAssemblerAtWord(form);
        return true;
    case Qt::Key_F8:
        if (m & (Qt::ControlModifier | Qt::ShiftModifier))
            return false;
        selectNextQuoted(form);
        return true;
    case Qt::Key_R:
        if (h.replaceDialog && m == Qt::ControlModifier) {
            h.replaceDialog(form);
            return true;
        }
        return false;
    case Qt::Key_Space:
        if (m != Qt::ControlModifier || form->proposalsFile.isEmpty())
            return false;
        showProposals(form);
        return true;
    default:
        if (isEnter(key) && m == Qt::ControlModifier) {
            launch(form);
            return true;
        }
        // The result is passed on: with no short string before the caret, Shift+Enter is reported
        // as unused and left to the editor.
        if (isEnter(key) && m == Qt::ShiftModifier)
            return expandShortString(form);
        return false;
    }
}

void installCodeEditorKeys()
{
    // The table is shared, so one call serves every window, and a second call would only assign
    // the same functions again.
    CodeEditorTools &tools = codeEditorTools();
    tools.wantsKey = wantsEditorKey;
    tools.handleKey = handleEditorKey;
    tools.popupMenu = [](CodeEditorWindow *form, QWidget *parent) { return createEditorMenu(form, parent); };
    tools.insertFile = insertFile;
    tools.selectWordAtColumn = selectWordAtColumn;
    tools.editorSettings = showEditorSettings;
}

} // namespace zorvo
