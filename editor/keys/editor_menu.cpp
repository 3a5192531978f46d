/*
 * Builds the code editor's pop-up menu for one window and carries out the commands that insert a
 * file, select a word and edit the settings. createEditorMenu reads the selection, the read-only
 * state and the document's kind at the moment it runs, so a menu describes that moment and has to
 * be built anew for the next opening. Tools from elsewhere reach it through the one shared
 * EditorMenuHooks object, which must be filled beforehand. Requests to the main window go out
 * through sendToMain, after the window's own state has been set.
 */
#include "editor/keys/editor_menu.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <Qsci/qsciscintilla.h>

#include "editor/compile/compiler_sets.h"
#include "editor/export/source_export.h"
#include "editor/highlight/highlighter_registry.h"
#include "editor/highlight/standard_highlighters.h"
#include "editor/keys/editor_keys.h"
#include "editor/keys/keyboard_macros.h"
#include "editor/prefs/editor_preferences_dialog.h"
#include "editor/prefs/editor_preferences_logic.h"
#include "editor/run/compile_run.h"
#include "editor/window/status_panels.h"
#include "editor/window/code_editor_window.h"
#include "editor/window/editor_document.h"
#include "platform/dialog_service.h"

namespace zorvo {

namespace {

// Every language's own filter, after "All Files".
QString insertFileFilter()
{
    // Splits each language's filter at ";;" and keeps a part once, so two languages that share a
    // filter give one entry in the dialog. Languages without a filter are passed over.
    QStringList filters = {QStringLiteral("All Files (*)")};
    HighlighterRegistry &registry = highlighterRegistry();
    for (int i = 0; i < registry.Count(); ++i) {
        const SyntaxHighlighter *hl = registry.highlighterAt(i);
        if (!hl || hl->defaultFilter().isEmpty())
            continue;
        for (const QString &f : qtFileFilter(hl->defaultFilter()).split(QStringLiteral(";;")))
            if (!filters.contains(f))
                filters << f;
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

EditorMenuHooks &editorMenuHooks()
{
    // Created at the first call, so a hook can be set from start-up code whatever the order of
    // static objects.
    static EditorMenuHooks hooks;
    return hooks;
}

QMenu *createEditorMenu(CodeEditorWindow *form, QWidget *parent)
{
    QsciScintilla *e = form->textEdit;
    const ItemKind kind = form->kind;
    const bool sel = e->hasSelectedText();
    const bool writable = !e->isReadOnly();
    const EditorMenuHooks &h = editorMenuHooks();
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("Editor_menu"));
    // The object name is kept apart from the caption. The window is the context of the connection,
    // so an action is no longer called once the window is gone.
    const auto add = [&](const char *name, const QString &caption, bool enabled, std::function<void()> action) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, form, std::move(action));
        return a;
    };
    // The hook is copied into the action, so replacing it later does not change a menu already
    // built. An empty hook makes the action do nothing instead of throwing std::bad_function_call.
    const auto tool = [form](const std::function<void(CodeEditorWindow *)> &hook) {
        return [form, hook] {
            if (hook)
                hook(form);
        };
    };

    add("undoAction", QStringLiteral("&Undo"), e->isUndoAvailable(), [e] { e->undo(); });
    add("redoAction", QStringLiteral("&Redo"), e->isRedoAvailable(), [e] { e->redo(); });
    menu->addSeparator();
    add("cutAction", QStringLiteral("Cu&t"), sel && writable, [e] { e->cut(); });
    add("copyAction", QStringLiteral("&Copy"), sel, [e] { e->copy(); });
    // Scintilla's answer already takes a read-only document into account, so writable is not
    // tested here.
    add("pasteAction", QStringLiteral("&Paste"), e->SendScintilla(QsciScintillaBase::SCI_CANPASTE) != 0, [e] { e->paste(); });
    add("deleteAction", QStringLiteral("De&lete"), sel && writable, [e] { e->removeSelectedText(); });
    menu->addSeparator();
    // Always on: they work on the selection, or on the caret's line without one.
    add("changeIntoCommentAction", QStringLiteral("Change into Comment"), true, [form] { changeIntoComment(form); });
    add("backIntoCodeAction", QStringLiteral("Back into Code"), true, [form] { backIntoCode(form); });
    add("executeSelectedAction", QStringLiteral("Execute Selected"), canExecuteSelected(form),
        [form] { executeSelected(form); });
    menu->addSeparator();
    add("selectAllAction", QStringLiteral("Select &All"), true, [e] { e->selectAll(); });
    add("printSelectionAction", QStringLiteral("Print &Selection"), sel && kind != ItemKind::BatchFile, [form] {
        editorPreferencesDialog()->printSelection(form->textEdit, form->windowTitle());
    });
    menu->addSeparator();
    add("showBookmarksAction", QStringLiteral("Show Bookmarks"),
        bool(h.showBookmarks) && hasCodeTree(kind), tool(h.showBookmarks));
    add("testLinkerMarksAction", QStringLiteral("Test LINKER marks"), bool(h.testLinkerMarks), tool(h.testLinkerMarks));
    add("analyseStackAction", QStringLiteral("Analyse Stack"), bool(h.analyseStack) && isJalKind(kind),
        tool(h.analyseStack));
    add("view2kBordersAction", QStringLiteral("View 2k Borders"), bool(h.view2kBorders) && isJalKind(kind),
        tool(h.view2kBorders));
    // Needs the kind JalSource itself, where the two items above take whatever isJalKind accepts.
    add("uploadLibs2Action", QStringLiteral("(Upload Libs2)"), bool(h.uploadLibraryOverview) && kind == ItemKind::JalSource,
        tool(h.uploadLibraryOverview));
    menu->addSeparator();
    add("editorSettingsAction", QStringLiteral("Editor Settings"), true, [form] { showEditorSettings(form); });
    add("packAllSourcesAction", QStringLiteral("Pack all sources in zip-file"), true,
        [form] { packSourcesInZip(form); });
    return menu;
}

void openWithExtension(CodeEditorWindow *form, const QString &extension)
{
    const QFileInfo doc(form->fileName);
    // completeBaseName drops just the last extension: "a.b.jal" with ".asm" becomes "a.b.asm" in
    // the same folder. The extension must bring its own dot. requestFile is set first because the
    // message carries no file name.
    form->requestFile = doc.absolutePath() + QLatin1Char('/') + doc.completeBaseName() + extension;
    form->sendToMain(ccOpenByExtension);
}

bool insertFileText(CodeEditorWindow *form, const QString &file)
{
    QsciScintilla *e = form->textEdit;
    if (e->isReadOnly())
        return false;
    QStringList lines;
    TextFileFormat format;
    QString error;
    const QFileInfo info(file);
    // An error set here keeps readDocumentLines from being tried, and both kinds of failure end in
    // the same message.
    if (!info.isFile() || !info.isReadable())
        error = QStringLiteral("the file cannot be read");
    if (!error.isEmpty() || !readDocumentLines(file, lines, format, &error)) {
        DialogService::showMessage(QStringLiteral("Cannot read ") + file + QStringLiteral(": ") + error, form);
        return false;
    }
    const QString lb = documentLineBreak(e);
    // The lines take the document's own line break, whatever the file used: "a\r\nb\r\n" goes into
    // an LF document as "a\nb\n". The last break is added only when the file ended with one;
    // otherwise the text behind the selection continues on the last inserted line.
    QString text = lines.join(lb);
    if (format.finalLineEnd && !lines.isEmpty())
        text += lb;
    e->beginUndoAction();
    e->replaceSelectedText(text);
    e->endUndoAction();
    return true;
}

void insertFile(CodeEditorWindow *form)
{
    // Tested before a file is asked for; insertFileText tests again because it can also be called
    // directly.
    if (form->textEdit->isReadOnly())
        return;
    const QString folder = QFileInfo(form->fileName).absolutePath();
    const QString filter = insertFileFilter();
    const QString file = editorMenuHooks().chooseInsertFile
                             ? editorMenuHooks().chooseInsertFile(form, folder, filter)
                             : QFileDialog::getOpenFileName(form, QStringLiteral("Insert a File"), folder, filter);
    if (!file.isEmpty())
        insertFileText(form, file);
}

void selectWordAtColumn(CodeEditorWindow *form, int column)
{
    QsciScintilla *e = form->textEdit;
    int line = 0, index = 0;
    e->getCursorPosition(&line, &index);
    QString text = e->text(line);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // The line end was cut off above so that a column too large stops behind the last character,
    // not behind the line break. Column 0 or less gives the line's start.
    const int at = qBound(0, column - 1, int(text.size()));
    e->setCursorPosition(line, at);
    // Scintilla counts bytes while line and index count characters, so the place is converted to a
    // position and the word's two ends back again. In "ab foo", column 5 is index 4, and the word
    // runs from 3 to 6.
    const long pos = e->positionFromLineIndex(line, at);
    const long from = e->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, pos, true);
    const long to = e->SendScintilla(QsciScintillaBase::SCI_WORDENDPOSITION, pos, true);
    // Equal ends mean that no word touches the column; the caret then just stays there.
    if (to > from) {
        int l1 = 0, i1 = 0, l2 = 0, i2 = 0;
        e->lineIndexFromPosition(int(from), &l1, &i1);
        e->lineIndexFromPosition(int(to), &l2, &i2);
        e->setSelection(l1, i1, l2, i2);
    }
    if (QMdiArea *area = form->mdiArea())
        area->setActiveSubWindow(form);
    form->raise();
    e->setFocus();
}

void showEditorSettings(CodeEditorWindow *form)
{
    if (CodeEditorWindow::hooks().showEditorSettings) {
        CodeEditorWindow::hooks().showEditorSettings(form);
        return;
    }
    EditorPreferencesDialog *prefs = editorPreferencesDialog();
    prefs->setWindowIcon(form->windowIcon());
    // When editSettings returns false, nothing is applied and the main window is not told.
    if (!prefs->editSettings(form->textEdit, form->fileExt, form->kind))
        return;
    form->applyLanguageSettings(form->fileExt, form->kind);
    if (form->kind == ItemKind::BatchFile) {
        // Batch output shows in this window's log pane only when redirected here.
        const BatchSettings &batch = compilerSettings().batch;
        if (batch.redirectOutput && batch.outputInNewWindow == 0) {
            // A log pane already in view is left as it is.
            if (form->logPanel->isHidden())
                form->showLogPane(100);
        } else
            form->logPanel->hide();
    }
    form->sendToMain(ccSettingsChanged);
}

} // namespace zorvo
