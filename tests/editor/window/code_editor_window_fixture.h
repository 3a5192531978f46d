/*
 * Puts the globals that code editor windows depend on into a known state around each test, so that
 * paths, converters and dialog answers do not leak into the next one. SetUp clears them and
 * installs the JAL services before a test can create a window. open() records each window it
 * makes, and TearDown deletes those still alive before it takes away the main window pointer and
 * the services.
 */
#pragma once
// Code editor windows opened as the program opens them, with their own
// settings folder, the JAL editor's services installed and a stand-in main
// window; every window a test opens is closed after it.
#include <QList>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/editor/fake_main_window.h"
#include "editor/document_converters.h"
#include "editor/window/code_editor_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/macros/macro_expander.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"

namespace editortest {

using namespace zorvo;

struct CodeEditorWindowFixture : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        settingsDir = dir.path() + "/";
        jalMainPath.clear();
        jalLibPath.clear();
        pythonLibPath.clear();
        matLabLibPath.clear();
        DocumentConverters::reset();
        LanguageServices::reset();
        installJalEditorServices();
        jalScanState() = JalScanState{};
    }
    void TearDown() override
    {
        // A QPointer turns null when its window is deleted, so a window the test has already
        // deleted itself is passed over.
        for (const QPointer<CodeEditorWindow> &w : windows)
            if (w)
                delete w.data();
        ChildWindow::setMainWindow(nullptr);
        setMacroMainProgramProvider(nullptr);
        DocumentConverters::reset();
        LanguageServices::reset();
        DialogService::resetTestHooks();
        jalMainPath.clear();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    CodeEditorWindow *open(const QString &file, ItemKind kind = ItemKind::None, bool main = false)
    {
        auto *w = new CodeEditorWindow;
        windows << w;
        // Kind and main flag are set before openFile, so they are in place while the file loads.
        w->kind = kind;
        w->isMainFile = main;
        w->openFile(file);
        return w;
    }
    void type(CodeEditorWindow *w, const QString &text)
    {
        // Text goes in at the very start, so a later call lands in front of an earlier one.
        w->textEdit->setCursorPosition(0, 0);
        w->textEdit->insert(text);
    }
    QList<QPointer<CodeEditorWindow>> windows;
};

} // namespace editortest
