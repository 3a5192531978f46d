#include "editor/run/batch_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSplitter>
#include <QTextEdit>

#include "editor/compile/compiler_sets.h"
#include "editor/run/batch_wait_window.h"
#include "editor/window/code_editor_window.h"
#include "platform/atomic_file.h"
#include "platform/process_runner.h"
#include "platform/text_codec.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"

namespace zorvo {

namespace {

const QString Shell = QStringLiteral("/bin/sh");

// Jobs that run on without being waited for.
ProcessRunner &detachedRunner()
{
    static ProcessRunner runner;
    return runner;
}

void reportInLog(CodeEditorWindow *form, const QString &text)
{
    form->addLogLine(text, 2);
    if (form->logPanel->isHidden())
        form->showLogPane(qMax(80, form->height() / 4));
}

// The batch file's lines with "sf: " in front and the end line, written
// over or after the output file.
bool writeBatchCopy(const QString &batchPath, const QString &outputFile, bool append, QString &error)
{
    QFile batch(batchPath);
    if (!batch.open(QIODevice::ReadOnly)) {
        error = batch.errorString();
        return false;
    }
    QByteArray copy;
    for (const QString &line : splitLines(decodeText(batch.readAll())))
        copy += "sf: " + line.toUtf8() + '\n';
    copy += "***********  end sourcefile *************\n";
    if (!append)
        return writeFileAtomically(outputFile, copy, &error);
    // Added to the end of what the file holds: every write and the close
    // are checked, so a full disk is reported with its reason.
    QFile out(outputFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error = out.errorString();
        return false;
    }
    if (out.write(copy) != copy.size() || !out.flush()) {
        error = out.errorString();
        return false;
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        error = out.errorString();
        return false;
    }
    return true;
}

// The output file in the log pane (its end when it is big), the pane at
// least as high as the editor.
void showOutputInLog(CodeEditorWindow *form, const QString &outputFile)
{
    QFile f(outputFile);
    QString text;
    if (f.open(QIODevice::ReadOnly)) {
        const qint64 size = f.size();
        if (size > MaxShownBatchOutput) {
            f.seek(size - MaxShownBatchOutput);
            text = QStringLiteral("(the last %1 bytes of %2)\n").arg(MaxShownBatchOutput).arg(outputFile);
        }
        text += decodeText(f.read(MaxShownBatchOutput));
        // One log line per output line: the last line end opens no empty line.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
    } else {
        text = QStringLiteral("Cannot read ") + outputFile + QStringLiteral(": ") + f.errorString();
    }
    form->clearLog();
    form->logText->setPlainText(text);
    form->logPanel->show();
    const QList<int> sizes = form->logSplitter->sizes();
    const int total = qMax(2, sizes.value(0) + sizes.value(1));
    if (sizes.value(1) < total / 2)
        form->logSplitter->setSizes({total / 2, total - total / 2});
}

} // namespace

QString batchOutputFile(const QString &setting)
{
    QString out = setting.trimmed();
    if (out.isEmpty())
        out = userDataDir();
    const bool folder = out.endsWith(QLatin1Char('/'));
    // A relative name is taken in the per-user data folder: the program's
    // own folder is never written.
    if (QDir::isRelativePath(out))
        out = QDir(userDataDir()).absoluteFilePath(out);
    if (folder || QFileInfo(out).isDir())
        out = QDir(out).absoluteFilePath(QStringLiteral("batch_output.txt"));
    return QDir::cleanPath(out);
}

void prepareBatchEditor(CodeEditorWindow *form)
{
    form->setWindowTitle(QStringLiteral("(Batch)  ") + form->fileName);
    const QString icon = shippedFile(QStringLiteral("batb.ico"));
    if (QFileInfo::exists(icon))
        form->setWindowIcon(QIcon(icon));
    form->clearLog();
    form->addLogLine(QStringLiteral("Here comes your Batch Results"), 0);
    const BatchSettings &b = compilerSettings().batch;
    if (b.redirectOutput && b.outputInNewWindow == 0)
        form->showLogPane(qMax(40, form->height() / 4));
    else
        form->logPanel->hide();
}

void runBatchFile(CodeEditorWindow *form, const QString &batchPath)
{
    if (!form)
        return;
    if (form->isModified()) {
        form->saveFile(form->fileName);
        // Not the text the user sees: nothing is run (the save said why).
        if (!form->lastSaveOk())
            return;
    }
    const BatchSettings b = compilerSettings().batch;
    const QFileInfo batch(batchPath);
    if (!batch.isFile()) {
        reportInLog(form, QStringLiteral("The batch file cannot be started: ") + batchPath
                              + QStringLiteral(" does not exist"));
        return;
    }
    RunOptions options;
    options.workDir = batch.absolutePath();
    const QStringList args = {batch.absoluteFilePath()};

    QString outputFile;
    if (b.redirectOutput) {
        outputFile = batchOutputFile(b.outputFile);
        const QString folder = QFileInfo(outputFile).absolutePath();
        if (!QDir().mkpath(folder)) {
            reportInLog(form, QStringLiteral("Cannot create the output folder ") + folder);
            return;
        }
        bool append = b.newOrAppend == 1;
        QString error;
        if (b.insertBatchSource) {
            if (!writeBatchCopy(batch.absoluteFilePath(), outputFile, append, error)) {
                reportInLog(form, QStringLiteral("Cannot write the output file ") + outputFile + QStringLiteral(": ")
                                      + error);
                return;
            }
            append = true;
        } else {
            // Tried before the job starts, without changing what is there.
            QFile probe(outputFile);
            if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
                reportInLog(form, QStringLiteral("Cannot write the output file ") + outputFile + QStringLiteral(": ")
                                      + probe.errorString());
                return;
            }
        }
        options.outputFile = outputFile;
        options.appendOutput = append;
    }

    if (!b.redirectOutput && !b.waitForBatch) {
        if (detachedRunner().start(Shell, args, options.workDir) == 0)
            reportInLog(form, QStringLiteral("The batch file cannot be started: ") + detachedRunner().errorString());
        return;
    }

    form->requestFile = outputFile;
    const RunResult result = batchWaitWindow()->run(Shell, args, options, b.timeoutSeconds);
    if (result.cancelled)
        return; // an aborted job shows nothing
    if (!result.started) {
        reportInLog(form, QStringLiteral("The batch file cannot be started: ") + result.errorString);
        return;
    }
    if (!b.redirectOutput)
        return;
    if (b.outputInNewWindow == 0) {
        showOutputInLog(form, outputFile);
    } else if (QFileInfo::exists(outputFile)) {
        form->requestFile = outputFile;
        form->sendToMain(ccOpenByExtension);
    }
}

} // namespace zorvo
