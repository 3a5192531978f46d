// Every other file the code editor's tools write (word lists, the HTML
// export, the list handed to the zip packer, a batch job's output, a main
// program's project file at close) keeps its old bytes
// when the write fails, and the failure is told with the system's reason.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <functional>

#include "editor/compile/compiler_sets.h"
#include "editor/document_converters.h"
#include "editor/export/html_export.h"
#include "editor/export/source_export.h"
#include "editor/export/source_packer.h"
#include "editor/highlight/syntax_highlighter.h"
#include "editor/run/batch_runner.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "platform/write_failure_log.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Points the program's shared paths at a temporary folder, puts a fake main window in place and
// owns the windows made by open().
struct EditorWriterFaults : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    CompilerSettings savedCompilerSettings;
    // QPointer turns null when a window is deleted elsewhere, so cleanup does not delete it twice.
    QList<QPointer<CodeEditorWindow>> windows;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        settingsDir = dir.path() + "/";
        exeDir = dir.path() + "/Prog/";
        QDir().mkpath(exeDir);
        jalMainPath.clear();
        jalLibPath.clear();
        DocumentConverters::reset();
        // compilerSettings() gives access to shared settings that the batch case overwrites, so
        // TearDown needs this copy.
        savedCompilerSettings = compilerSettings();
        // Taking empties the log, so failures from an earlier test are not counted here.
        WriteFailureLog::take();
    }
    void TearDown() override
    {
        // The windows go first, while the fake main window is still registered. main itself is a
        // member and is destroyed after TearDown, so the pointer to it is cleared further down.
        for (const QPointer<CodeEditorWindow> &w : windows)
            if (w)
                delete w.data();
        compilerSettings() = savedCompilerSettings;
        WriteFaults::clear();
        WriteFailureLog::take();
        ChildWindow::setMainWindow(nullptr);
        DocumentConverters::reset();
        DialogService::resetTestHooks();
        exeDir.clear();
        jalMainPath.clear();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    CodeEditorWindow *open(const QString &file, ItemKind kind = ItemKind::None, bool mainFile = false)
    {
        auto *w = new CodeEditorWindow;
        windows << w;
        // Kind and main-file flag are set before openFile(), so they are already in place while
        // the file is opened.
        w->kind = kind;
        w->isMainFile = mainFile;
        w->openFile(file);
        return w;
    }
};

} // namespace

TEST_F(EditorWriterFaults, EachWriterKeepsTheOldFileAndTellsTheReason)
{
    ASSERT_TRUE(writeAll(path("doc.txt"), "text\n"));
    ASSERT_TRUE(writeAll(path("job.bat"), "echo ran > ran.txt\n"));
    ASSERT_TRUE(writeAll(path("prog.jal"), "var byte a\n"));
    // Each row pairs a writer with the path it will write, in three rows taken from the program's
    // own naming function, so that the fault hits exactly that file.
    const struct {
        const char *name;
        QString target;
        // Runs the writer with the fault in place; gives the text the user
        // (or the caller) gets.
        std::function<QString()> write;
        bool namesTheFile = true; // false: the caller adds the name
    } cases[] = {
        {"word list", path("tcl_keywords.txt"),
         [this] {
             QString error;
             EXPECT_FALSE(writeWordLines(path("tcl_keywords.txt"), {"proc", "set"}, &error));
             return error;
         },
         false},
        {"HTML export", HtmlExport::targetFor(path("doc.txt"), ItemKind::AsciiEditor),
         [this] {
             CodeEditorWindow *w = open(path("doc.txt"), ItemKind::AsciiEditor);
             EXPECT_EQ(exportDocumentAsHtml(w), QString());
             return DialogService::messages().join('\n');
         }},
        {"zip packer's list", SourcePacker::listFileFor(path("prog.jal")),
         [this] {
             SourcePacker packer(QStringLiteral("/bin/true"));
             bool ran = false;
             // The runner just notes that it was called. A list that could not be written must
             // stop the pack before this point.
             packer.setRunner([&ran](const QString &, const QStringList &, const RunOptions &) {
                 ran = true;
                 return RunResult{};
             });
             const PackOutcome o = packer.pack(path("prog.jal"), {path("prog.jal")});
             EXPECT_EQ(o.status, PackOutcome::ListNotWritten);
             EXPECT_FALSE(ran);
             return o.detail;
         }},
        {"batch output with its source", path("out.txt"),
         [this] {
             CodeEditorWindow *w = open(path("job.bat"), ItemKind::BatchFile);
             BatchSettings b;
             b.redirectOutput = true;
             b.newOrAppend = 0;
             b.insertBatchSource = true;
             b.waitForBatch = true;
             b.outputFile = path("out.txt");
             compilerSettings().batch = b;
             runBatchFile(w, w->fileName);
             // job.bat creates ran.txt, so its absence shows that the batch was not started once
             // its output file could not be written.
             EXPECT_FALSE(QFile::exists(path("ran.txt")));
             return w->logText->toPlainText();
         }},
        {"project file at close", projectFileOf(path("prog.jal")),
         [this] {
             CodeEditorWindow *w = open(path("prog.jal"), ItemKind::JalMain, true);
             // A failed project file does not hold up the close; the failure goes to the log and
             // is fetched from there.
             EXPECT_TRUE(w->closeQuery());
             // Told with the other files written at close, in one message.
             EXPECT_TRUE(DialogService::messages().isEmpty());
             return WriteFailureLog::message(WriteFailureLog::take());
         }},
    };
    for (const auto &c : cases) {
        for (const NamedWriteFault &f : kWriteFaults) {
            SCOPED_TRACE(std::string(c.name) + ", " + f.name);
            jalMainPath.clear();
            // A ran.txt left from an earlier round would be taken for a batch that ran.
            QFile::remove(path("ran.txt"));
            // Written before the fault is set, since the fault covers this same path.
            ASSERT_TRUE(writeAll(c.target, "old\n"));
            DialogService::clearMessages();
            QString told;
            {
                // The fault lasts for this block, so the checks below read the files without it,
                // and told is declared outside to survive it.
                ScopedWriteFault fault(c.target, f.fault);
                told = c.write();
            }
            EXPECT_EQ(readAll(c.target), "old\n");
            if (c.namesTheFile)
                EXPECT_TRUE(told.contains(c.target)) << told.toStdString();
            EXPECT_TRUE(told.contains(f.reason)) << told.toStdString();
            EXPECT_EQ(leftoverTemporaries(QFileInfo(c.target).absolutePath()), QStringList());
            // Deleting a null pointer does nothing, so no test is needed here. The list is emptied
            // so that the next round starts with its own windows.
            for (const QPointer<CodeEditorWindow> &w : windows)
                delete w.data();
            windows.clear();
        }
    }
}
