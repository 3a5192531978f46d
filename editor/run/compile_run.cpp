#include "editor/run/compile_run.h"
#include "shell/main_window/main_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QMdiArea>
#include <QProcess>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <map>

#include "editor/document_converters.h"
#include "editor/run/batch_runner.h"
#include "editor/window/code_editor_tools.h"
#include "editor/window/editor_status_bar.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "platform/path_argument.h"
#include "platform/process_runner.h"
#include "platform/text_codec.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

std::map<qint64, QString> &programmerPrograms()
{
    static std::map<qint64, QString> m;
    return m;
}

void pause(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

ProcessRunner &compileRunner()
{
    if (theSharedServices)
        return theSharedServices->processRunner;
    static ProcessRunner runner;
    return runner;
}

void scrollLogToEnd(CodeEditorWindow *form)
{
    QScrollBar *bar = form->logText->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void scrollLogToLine(CodeEditorWindow *form, int line)
{
    const QTextBlock block = form->logText->document()->findBlockByNumber(qMax(0, line));
    if (!block.isValid())
        return;
    QTextCursor c(block);
    form->logText->setTextCursor(c);
    form->logText->ensureCursorVisible();
}

bool runCompileHandler(CodeEditorWindow *form, int mode, bool &handled)
{
    handled = false;
    const CompileHandler *handler = LanguageServices::compileHandler(form->kind);
    if (!handler || !*handler)
        return false;
    handled = true;
    const CompilerSettings &settings = compilerSettings();
    EditorCompileRequest request;
    request.kind = form->kind;
    request.mode = mode;
    request.setNumber = mode == 1 ? settings.f9Set : settings.shiftF9Set;
    request.set = settings.setFor(mode);
    request.fileName = form->fileName;
    request.isMainFile = form->isMainFile;
    request.lines = form->editorLines();
    request.tree = &form->codeTree;
    request.highlighter = form->highlighter;
    request.timeoutMs = compileRunOptions().compileTimeoutMs;
    request.runner = &compileRunner();
    request.window = form;
    request.showLog = [form](const QList<EditorLogLine> &log) {
        form->clearLog();
        for (const EditorLogLine &l : log)
            form->addLogLine(l.text, l.severity);
        form->showLogPane(100);
        QCoreApplication::processEvents();
    };

    int caretLine = 0, caretIndex = 0;
    form->textEdit->getCursorPosition(&caretLine, &caretIndex);
    const EditorCompileResult result = (*handler)(request);

    if (result.treeRebuilt) {
        form->targetChip = result.targetChip;
        form->editorStatusBar->setPanelText(4, form->targetChip);
        form->refreshTreeView();
    }
    form->clearLog();
    for (const EditorLogLine &l : result.log)
        form->addLogLine(l.text, l.severity);
    form->logText->document()->setModified(false);
    for (const QString &f : result.filesToOpen) {
        form->requestFile = f;
        form->sendToMain(ccOpenByExtension);
        QCoreApplication::processEvents();
    }
    form->showLogPane(result.ok ? 64 : 100);
    if (result.ok) {
        form->textEdit->setCursorPosition(caretLine, caretIndex);
        // In front means the active tab: raising alone would lay the window,
        // not maximised, over the tab of the listing opened just before.
        if (QMdiArea *area = form->mdiArea())
            area->setActiveSubWindow(form);
        else
            form->raise();
    }
    return result.ok;
}

// The selected lines trimmed; a line that starts with the comment marker
// loses every occurrence of it, so commented-out commands run as well.
QStringList uncommentedLines(const QStringList &selected, const QString &marker)
{
    QStringList lines;
    for (QString l : selected) {
        l = l.trimmed();
        if (l.startsWith(marker)) {
            l.remove(marker);
            l = l.trimmed();
        }
        lines << l;
    }
    return lines;
}

} // namespace

CompileRunOptions &compileRunOptions()
{
    static CompileRunOptions o;
    return o;
}

QStringList buildProgrammerArguments(const QString &parameters, const QString &chip, const QString &hexFile)
{
    // The switches are the user's; the chip comes from the document's text
    // and the file from its name, and neither may become a switch of the
    // programmer. A chip name never starts with "-".
    QString chipName = chip;
    while (chipName.startsWith(QLatin1Char('-')))
        chipName.remove(0, 1);
    const QString hex = pathArgument(hexFile);
    QStringList args = QProcess::splitCommand(parameters);
    for (QString &a : args) {
        a.replace(QLatin1String("%d"), chipName, Qt::CaseInsensitive);
        a.replace(QLatin1String("%f"), hex, Qt::CaseInsensitive);
    }
    return args;
}

QString hexFileOf(const QString &source)
{
    const QFileInfo info(source);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".hex");
}

bool parseScriptErrorLine(const QString &line, int &lineNr)
{
    lineNr = -1;
    if (!line.startsWith(QLatin1String("Error in line : ")))
        return false;
    bool ok = false;
    const int n = line.mid(16).trimmed().toInt(&ok);
    lineNr = ok ? n : -1;
    return true;
}

ProcessRunner &programmerRunner()
{
    static ProcessRunner runner;
    return runner;
}

void startProgrammer(CodeEditorWindow *form, const CompilerSet &set)
{
    ProcessRunner &runner = programmerRunner();
    const QString exe = set.uploaderPath;
    if (!exe.isEmpty()) {
        // A programmer of an earlier upload that still runs would hold the
        // port: stop it, but only when this program started it.
        const QString exeName = QFileInfo(exe).fileName();
        auto &programs = programmerPrograms();
        for (qint64 pid : runner.runningProcesses()) {
            const auto it = programs.find(pid);
            if (it != programs.end() && QFileInfo(it->second).fileName() == exeName)
                runner.stop(pid);
        }
        for (auto it = programs.begin(); it != programs.end();)
            it = runner.isOwnProcess(it->first) ? std::next(it) : programs.erase(it);

        pause(compileRunOptions().programmerDelayMs);
        const QStringList args = buildProgrammerArguments(set.uploaderParameters, form->targetChip, hexFileOf(form->fileName));
        const QString workDir = QFileInfo(form->fileName).absolutePath();
        if (set.uploaderWait) {
            // Out of the way while the programmer runs; back, shown, when it ends.
            QPointer<MainWindow> main = qobject_cast<MainWindow *>(ChildWindow::mainForm());
            const bool minimise = main && main->isVisible();
            if (minimise)
                main->minimiseForOutsideProgram();
            RunOptions options;
            options.workDir = workDir;
            options.timeoutMs = compileRunOptions().programmerWaitTimeoutMs;
            options.excludeUserInput = true;
            runner.runAndWait(exe, args, options);
            if (minimise && main) // back as it was, a maximised window stays maximised
                main->restoreAfterOutsideProgram();
        } else if (const qint64 pid = runner.start(exe, args, workDir)) {
            programs[pid] = exe;
        }
    }
    if (set.run && !set.runp.isEmpty()) {
        pause(compileRunOptions().programmerDelayMs);
        const QFileInfo next(set.runp);
        if (next.isFile() && next.isExecutable())
            runner.start(set.runp, {}, next.absolutePath());
        else
            ProcessRunner::openWithAssociatedProgram(set.runp);
    }
}

void compileAndRun(CodeEditorWindow *form, int mode)
{
    if (!form)
        return;
    const ItemKind kind = form->kind;
    const bool allowed =
        form->isMainFile || isScriptKind(kind) || isTiCalculatorKind(kind) || isWindowsScriptKind(kind);
    if (!allowed)
        return;
    form->saveFile(form->fileName);
    if (!form->lastSaveOk())
        return;

    bool ok = false;
    if (isScriptKind(kind)) {
        form->scriptActivated = true;
        form->sendToMain(ccAcquisitionLink);
        QCoreApplication::processEvents();
        form->updateStatusBar();
        return;
    }
    if (isWindowsScriptKind(kind)) {
        runScript(form, form->textEdit->text());
    } else {
        bool handled = false;
        ok = runCompileHandler(form, mode, handled);
        if (!handled) {
            DialogService::showMessage(QStringLiteral("No compiler for this filetype known"), form);
            return;
        }
    }
    if (kind != ItemKind::TiBzc)
        scrollLogToEnd(form);

    if (ok) {
        scrollLogToEnd(form);
        if (form->ExpandedView && isJalKind(kind))
            form->toggleExpandedView();
        const CompilerSet &set = compilerSettings().setFor(mode);
        if (set.runProgrammer)
            startProgrammer(form, set);
    } else {
        const QStringList lines = form->logLines();
        for (int i = 0; i < lines.size(); ++i) {
            if (jumpToLogLine(form, lines.at(i), false)) {
                scrollLogToLine(form, i - 1);
                break;
            }
        }
    }
    form->updateStatusBar();
}

void runScript(CodeEditorWindow *form, const QString &text)
{
    Q_UNUSED(text)
    form->clearLog();
    // VBScript and JScript need the Windows script control, which does not
    // exist here; say so instead of pretending the script ran.
    form->addLogLine(QStringLiteral("No VBScript/JScript engine on this system: the script was not run."), 2);
    form->showLogPane(80);
}

bool jumpToLogLine(CodeEditorWindow *form, const QString &logLine, bool fromClick)
{
    if (!form)
        return false;
    form->saveFile(form->fileName);
    // A jump reads the file again: an edit that could not be saved (the
    // save said why) stays where it is.
    if (form->isModified() && !form->lastSaveOk())
        return false;
    QString line = logLine;
    QString file = form->fileName;
    int lineNr = -1;
    int severity = 0;
    const ItemKind kind = form->kind;
    if (isWindowsScriptKind(kind)) {
        if (parseScriptErrorLine(line, lineNr)) {
            file = form->fileName;
            severity = lineNr > 0 ? 2 : 0;
        }
    } else if (const LogLineParser *parser = LanguageServices::logLineParser(kind); parser && *parser) {
        (*parser)(line, file, lineNr, severity);
    } else {
        return false;
    }
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    const bool jump = fromClick ? severity > 0 : severity == 2;
    if (!jump)
        return false;
    form->requestFile = file;
    // A JAL window that already shows the file keeps its text, its view and
    // its undo history: the place is shown where that view has it (the
    // compiler names lines of the expanded file; the macro view shows the
    // macro line that stands for them). Reading the file again into the
    // expanded view would throw away what the user can undo, at every
    // compile that reports an error.
    if (CodeEditorWindow *shown = CodeEditorWindow::editorShowing(file); shown && isJalKind(shown->kind)) {
        if (shown != form) {
            if (shown->isModified())
                shown->saveFile(shown->fileName);
            form->sendToMain(ccOpenWithOwnKind);
        }
        shown->gotoLineNr(shown->shownLineOfFileLine(lineNr));
        return true;
    }
    // Any other file opens at the line in the expanded text the compiler read.
    form->sendToMain(ccOpenAndReload, lineNr);
    return true;
}

bool canExecuteSelected(CodeEditorWindow *form)
{
    const ItemKind k = form->kind;
    return form->textEdit->hasSelectedText()
           && (k == ItemKind::BatchFile || isTiCalculatorKind(k) || isWindowsScriptKind(k));
}

void executeSelected(CodeEditorWindow *form)
{
    if (!canExecuteSelected(form))
        return;
    const QStringList selected = form->textEdit->selectedText().split(QLatin1Char('\n'));
    switch (form->kind) {
    case ItemKind::BatchFile: {
        const QString batch = QFileInfo(form->fileName).absolutePath() + QStringLiteral("/ZORVO_batchtemp.bat");
        QString text = selected.join(QLatin1Char('\n'));
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        QString error;
        if (writeTextFile(batch, text, TextEncoding::Utf8, &error))
            runBatchFile(form, batch);
        else
            form->addLogLine(QStringLiteral("Cannot write ") + batch + QStringLiteral(": ") + error, 2);
        break;
    }
    case ItemKind::TiBasic: {
        const QStringList lines = uncommentedLines(selected, QStringLiteral(";"));
        if (CodeEditorWindow::hooks().runTiLines)
            CodeEditorWindow::hooks().runTiLines(form, lines);
        break;
    }
    case ItemKind::VbScript:
    case ItemKind::XteqTweaking: {
        runScript(form, uncommentedLines(selected, QStringLiteral("''")).join(QLatin1Char('\n')));
        break;
    }
    default:
        break;
    }
}

void installCodeEditorRun()
{
    CodeEditorTools &tools = codeEditorTools();
    tools.compileAndRun = compileAndRun;
    tools.prepareBatch = prepareBatchEditor;
    tools.runBatch = runBatchFile;
    tools.jumpToLogLine = [](CodeEditorWindow *form, const QString &line) { jumpToLogLine(form, line, true); };
}

} // namespace zorvo
