/*
 * Connects the code editor to the BZC tools by registering three services for one document kind:
 * the code tree, the log line parser and the compile handler. A compile copies the editor's
 * request into a BzcCompileRequest, runs it while the progress window receives its lines, and
 * hands the log back.
 */
#include "jal/bzc_editor_services.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include "editor/document_converters.h"
#include "editor/window/code_editor_window.h"
#include "jal/bzc_compile.h"
#include "jal/bzc_explorer.h"
#include "platform/process_runner.h"
#include "shell/child/child_window.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

constexpr ItemKind BzcKind = ItemKind::TiBzc;


} // namespace

BzcCompileProgressWindow::BzcCompileProgressWindow(QWidget *parent)
    : CompileProgressWindow("Form_TI_BZC_parsing", "Form_parsing_TI", "Cancel", parent)
{
}

BzcCompileProgressWindow *bzcCompileProgressWindow()
{
    // QPointer turns null when the window is destroyed, so the next call makes a new one instead
    // of returning a dangling pointer.
    static QPointer<BzcCompileProgressWindow> form;
    if (!form)
        form = new BzcCompileProgressWindow;
    return form;
}

void installBzcEditorServices()
{
    CodeTreeService tree;
    tree.build = [](CodeTreeBuildRequest &r) {
        if (r.tree)
            BzcExplorer::build(*r.tree, r.fileName, shippedDir());
    };
    LanguageServices::setCodeTreeService(BzcKind, tree);

    LanguageServices::setLogLineParser(BzcKind, [](QString &line, QString &file, int &nr, int &severity) {
        parseBzcErrorLine(line, file, nr, severity);
    });

    LanguageServices::setCompileHandler(BzcKind, [](const EditorCompileRequest &r) {
        EditorCompileResult out;
        BzcCompileProgressWindow *progress = bzcCompileProgressWindow();
        progress->beginRun();

        BzcCompileRequest request;
        request.sourceFile = r.fileName;
        request.text = r.lines.join(QLatin1Char('\n'));
        request.uploadMode = r.mode;
        request.programDir = shippedDir();
        request.logDir = userDataDir();
        request.timeoutMs = r.timeoutMs;
        // The window's stop flag is reached through this pointer during the run, so the window
        // must outlive it.
        request.cancel = &progress->stopRequested;
        request.inputToModalWindow = true;
        // Shared by the compiles whose request brings no runner of its own.
        static ProcessRunner fallback;
        ProcessRunner &runner = r.runner ? *r.runner : fallback;
        const BzcCompileResult result =
            runBzcCompiler(request, runner, [progress](const QString &line) { progress->addLine(line); });

        progress->endRun();
        out.log = result.log;
        // Never a successful compile: the editor goes to the first message.
        out.ok = false;
        // For another kind of window, or none, the cast gives null and nothing is changed.
        if (auto *editor = qobject_cast<CodeEditorWindow *>(r.window))
            editor->logText->setReadOnly(false);
        return out;
    });
}

} // namespace zorvo
