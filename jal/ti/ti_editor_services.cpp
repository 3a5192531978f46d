/*
 * Connects the TI-84 BASIC tokenizer, program writer, explorer and text converter to the code
 * editor through the callbacks that installTiEditorServices registers for TiBasic documents. Token
 * listing, running a selection and compiling fill the explorer tree first, because the tokenizer
 * works with that tree. Running and compiling both end in TiProgramWriter::write, which makes the
 * .8xp file and hands it on. The resulting logs go to the form's log pane or, converted, into the
 * compile result.
 */
#include "jal/ti/ti_editor_services.h"

#include <QFileInfo>
#include <Qsci/qsciscintilla.h>

#include "editor/document_converters.h"
#include "editor/window/code_editor_window.h"
#include "jal/ti/ti_explorer.h"
#include "jal/ti/ti_program_file.h"
#include "jal/ti/ti_program_writer.h"
#include "jal/ti/ti_text.h"
#include "jal/ti/ti_token_table.h"
#include "jal/ti/ti_tokenizer.h"

namespace zorvo {

namespace {

constexpr ItemKind TiKind = ItemKind::TiBasic;

QList<EditorLogLine> toEditorLog(const QList<TiLogLine> &log)
{
    QList<EditorLogLine> out;
    for (const TiLogLine &l : log)
        out.append({l.text, l.severity});
    return out;
}

// Clears the pane first, so a log shown by the writer's callback and then again from the final
// result does not appear twice.
void showLog(CodeEditorWindow *form, const QList<TiLogLine> &log)
{
    form->clearLog();
    for (const TiLogLine &l : log)
        form->addLogLine(l.text, l.severity);
    form->showLogPane(100);
}

// Replaces the editor's text as one step the user can undo, keeping the
// caret's line and the view where they were.
void replaceLines(CodeEditorWindow *form, const QStringList &lines)
{
    QsciScintilla *e = form->textEdit;
    int line = 0, col = 0;
    e->getCursorPosition(&line, &col);
    // Has to be read before the edit, because replacing the whole text moves the view.
    const int firstVisible = e->firstVisibleLine();
    e->beginUndoAction();
    e->selectAll();
    e->replaceSelectedText(lines.join(QLatin1Char('\n')));
    e->endUndoAction();
    // The new text can be shorter: with the caret at line index 40 and 12 lines left, min(40, 11)
    // puts it on the last line. The view is set after the caret, since moving the caret can
    // scroll.
    e->setCursorPosition(std::min(line, std::max(0, e->lines() - 1)), 0);
    e->setFirstVisibleLine(firstVisible);
}

void tokenListing(CodeEditorWindow *form, bool on)
{
    QStringList lines = form->editorLines();
    if (on) {
        TiExplorer::build(form->codeTree, TiTokenTable::shared());
        TiTokenizer tokenizer(TiTokenTable::shared(), &form->codeTree);
        tokenizer.tokenizeProgram(lines, lines, true, form->fileName);
        showLog(form, tokenizer.log);
        form->refreshTreeView();
    } else {
        TiText::removeTokenListings(lines);
    }
    // A read-only editor keeps its text, although with `on` its log and tree have been updated by
    // now.
    if (!form->textEdit->isReadOnly())
        replaceLines(form, lines);
}

// `tokenLines` are the lines to turn into the program, while the scan lines are always the whole
// document, so a selection is tokenized with the full source at hand.
TiProgramWriter::Result writeProgram(CodeEditorWindow *form, const QString &target, const QStringList &tokenLines,
                                     int mode)
{
    TiExplorer::build(form->codeTree, TiTokenTable::shared());
    TiProgramWriter writer(TiTokenTable::shared());
    TiWriteRequest request;
    request.targetName = target;
    request.documentName = form->fileName;
    request.scanLines = form->editorLines();
    request.tokenLines = tokenLines;
    request.uploadMode = mode;
    request.explorer = &form->codeTree;
    request.parent = form;
    request.showLog = [form](const QList<TiLogLine> &log) { showLog(form, log); };
    return writer.write(request);
}

} // namespace

void installTiEditorServices()
{
    // Reports success even for a missing or short file, because readAsText then returns the text
    // of a default header.
    CodeEditorWindow::hooks().tiProgramText = [](const QString &program, QStringList &lines) {
        lines = TiProgramFile::readAsText(program, TiTokenTable::shared());
        return true;
    };
    CodeEditorWindow::hooks().tokenListing = tokenListing;
    CodeEditorWindow::hooks().runTiLines = [](CodeEditorWindow *form, const QStringList &lines) {
        // The selection runs as a program of its own beside the document.
        const QString target = QFileInfo(form->fileName).absolutePath() + QStringLiteral("/ZORVO.8xp");
        // Mode 1 sends the file to the TI loader. The target name is fixed, so each run from the
        // same folder replaces the previous ZORVO.8xp.
        showLog(form, writeProgram(form, target, lines, 1).log);
        form->refreshTreeView();
    };
    DocumentConverters::setConverter(
        TiKind, DocumentConverter{[](QStringList &lines, const QString &) { TiText::removeTokenListings(lines); }, {}});

    CodeTreeService tree;
    tree.build = [](CodeTreeBuildRequest &request) {
        if (request.tree)
            TiExplorer::build(*request.tree, TiTokenTable::shared());
    };
    LanguageServices::setCodeTreeService(TiKind, tree);

    LanguageServices::setCompileHandler(TiKind, [](const EditorCompileRequest &r) {
        EditorCompileResult out;
        if (r.tree)
            TiExplorer::build(*r.tree, TiTokenTable::shared());
        TiProgramWriter writer(TiTokenTable::shared());
        TiWriteRequest request;
        request.targetName = r.fileName;
        request.documentName = r.fileName;
        request.scanLines = r.lines;
        request.tokenLines = r.lines;
        request.uploadMode = r.mode;
        request.explorer = r.tree;
        request.parent = r.window;
        // Capturing `r` by reference relies on the writer calling this only during write(), while
        // the request still exists.
        if (r.showLog)
            request.showLog = [&r](const QList<TiLogLine> &log) { r.showLog(toEditorLog(log)); };
        const TiProgramWriter::Result written = writer.write(request);
        out.log = toEditorLog(written.log);
        // The variables' notes changed with the tokenize.
        out.treeRebuilt = true;
        // A TI program is never a successful compile: no programmer follows.
        out.ok = false;
        return out;
    });

    LanguageServices::setLogLineParser(TiKind, [](QString &line, QString &, int &lineNr, int &severity) {
        // The file is the document itself (passed in).
        lineNr = TiText::errorLineNumber(line);
        // Severity 2 is also what the writer gives its own failures; a line without a line number
        // above 0 gets 0.
        severity = lineNr > 0 ? 2 : 0;
    });
}

} // namespace zorvo
