// F9 on a JAL main program opened from the document tree, with a stand-in
// compiler: the compile's save and the compiler's messages leave the text,
// its macro view and its undo history as they were; a message is shown at
// the line that stands for it in the view the window has.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/compile/compiler_sets.h"
#include "editor/run/compile_run.h"
#include "editor/window/editor_status_bar.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/scanner/jal_scanner.h"
#include "shell/main_window/menu_names.h"
#include "tests/editor/editor_workbench_test.h"

namespace {

// Shown in the macro view; stored with the call expanded (kStoredTyped once
// a line is typed at its end), so that the file's lines 4 to 6 are the call
// and its code and line 7 is "a = 2".
const QByteArray kProgram = "-- blink\ninclude lib\nvar byte a = 1\n<mac> byte2_declare counter\na = 2\n";
const QByteArray kStoredTyped = "-- blink\ninclude lib\nvar byte a = 1\n;;;;;<;mac> byte2_declare counter\n"
                                 "    var byte counter1,counter2\n;;;;;<;/mac>\na = 2\n-- added B\n";
const QStringList kShown = {"-- blink", "include lib", "var byte a = 1", "<mac> byte2_declare counter", "a = 2"};

class CompileKeepsUndo : public EditorWorkbenchTest
{
protected:
    void SetUp() override
    {
        EditorWorkbenchTest::SetUp();
        LanguageServices::reset();
        installJalEditorServices();
        jalScanState() = JalScanState{};
        savedSettings = compilerSettings();
        savedOptions = compileRunOptions();
        compileRunOptions().programmerDelayMs = 0;
        program = makeFile("proj/blink.jal", kProgram);
        library = makeFile("proj/lib.jal", "-- lib\nvar byte b = 3\n");
        compiler = path("stand-in/jalc");
        stubSet.compilerPath = compiler;
        stubSet.compilerSwitches = "%S -s %L";
        stubSet.showAsm = false;
        stubSet.showLog = false;
        stubSet.runProgrammer = false;
    }
    void TearDown() override
    {
        compilerSettings() = savedSettings;
        compileRunOptions() = savedOptions;
        LanguageServices::reset();
        if (jalCompileProgressWindow())
            jalCompileProgressWindow()->hide();
        EditorWorkbenchTest::TearDown();
    }
    void writeCompiler(const QByteArray &body)
    {
        makeFile("stand-in/jalc", "#!/bin/sh\n" + body);
        ASSERT_TRUE(QFile::setPermissions(compiler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The window of a tree item opened with Enter, as the user opens it.
    CodeEditorWindow *openFromTree(openwb::Workbench &wb, const QString &file, ItemKind kind)
    {
        wb.w->setCompileAndRun([](ChildWindow *editor, int mode) {
            if (auto *e = qobject_cast<CodeEditorWindow *>(editor))
                compileAndRun(e, mode);
        });
        wb.addNode(file, kind);
        wb.pressOnTree(Qt::Key_Return);
        auto *editor = qobject_cast<CodeEditorWindow *>(wb.w->activeChild());
        // Opening the first JAL document reads the compiler sets from the
        // settings file; the stand-in's set goes in after that.
        compilerSettings().sets[1] = stubSet;
        compilerSettings().f9Set = 1;
        return editor;
    }
    static void typeLineAtEnd(CodeEditorWindow *editor, const QString &text)
    {
        editor->textEdit->setFocus();
        editor->textEdit->setCursorPosition(editor->textEdit->lines() - 1, 0);
        QTest::keyClicks(editor->textEdit, text);
    }
    static int caretLine(CodeEditorWindow *editor)
    {
        int line = 0, index = 0;
        editor->textEdit->getCursorPosition(&line, &index);
        return line + 1;
    }
    static void press(openwb::Workbench &wb, const char *action)
    {
        QAction *a = wb.w->menuItem(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
        QCoreApplication::processEvents();
    }
    // Edit > Undo as the menu shows it when opened.
    static bool undoOffered(openwb::Workbench &wb)
    {
        QMenu *edit = wb.w->menu(QString::fromLatin1(MenuNames::editMenu));
        emit edit->aboutToShow();
        return wb.w->menuItem(QString::fromLatin1(MenuNames::undoAction))->isEnabled();
    }

    CompilerSettings savedSettings;
    CompileRunOptions savedOptions;
    CompilerSet stubSet;
    QString program, library, compiler;
};

} // namespace

TEST_F(CompileKeepsUndo, TwoCompilesKeepTheTypedLineUndoableAndTheMacroView)
{
    const struct {
        const char *name;
        QByteArray compiler;
        int caretLine; // after the compile: the message's line in the macro view (0: where the typing left it)
    } cases[] = {
        {"a clean compile", "echo \"0 errors, 0 warnings\"\n", 0},
        {"a warning", "echo \"$1:7: warning a is assigned twice\"\n", 0},
        {"an error in code a macro generated", "echo \"$1:5: error counter1 declared twice\"\nexit 1\n", 4},
        {"an error after a macro", "echo \"$1:7: error a is unknown\"\nexit 1\n", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeAll(program, kProgram));
        writeCompiler(c.compiler);
        openwb::clearLanguagePaths();
        openwb::Workbench wb(iniPath());
        CodeEditorWindow *editor = openFromTree(wb, program, ItemKind::JalMain);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isMainFile);
        ASSERT_EQ(editor->editorLines(), kShown);

        typeLineAtEnd(editor, "-- added B");
        const int typedAt = caretLine(editor);
        for (int compile = 1; compile <= 2; ++compile) {
            SCOPED_TRACE(compile);
            press(wb, MenuNames::compileAction);
            EXPECT_EQ(testsupport::readAll(program), kStoredTyped);
            EXPECT_FALSE(editor->ExpandedView);
            EXPECT_EQ(editor->editorStatusBar->panelText(5), "Macro");
            EXPECT_EQ(editor->editorLines(), kShown + QStringList{"-- added B"});
            EXPECT_EQ(caretLine(editor), c.caretLine ? c.caretLine : typedAt);
            EXPECT_TRUE(editor->textEdit->isUndoAvailable());
            EXPECT_TRUE(undoOffered(wb));
        }
        EXPECT_EQ(wb.tabCount(), 1);

        press(wb, MenuNames::undoAction);
        EXPECT_EQ(editor->editorLines(), kShown);
        EXPECT_TRUE(editor->isModified());
    }
}

// A message in a library file: a window that shows it already keeps its
// text and undo history and comes to the front at the line; a file that is
// not open opens at the line of the expanded text the compiler read.
TEST_F(CompileKeepsUndo, AnErrorInALibraryIsShownInItsOpenWindowOrOpensItExpanded)
{
    writeCompiler("echo \"lib.jal:2: error b is unknown\"\nexit 1\n");
    for (const bool libraryOpen : {true, false}) {
        SCOPED_TRACE(libraryOpen ? "library open" : "library not open");
        ASSERT_TRUE(testsupport::writeAll(program, kProgram));
        ASSERT_TRUE(testsupport::writeAll(library, "-- lib\nvar byte b = 3\n"));
        openwb::clearLanguagePaths();
        openwb::Workbench wb(iniPath());
        CodeEditorWindow *main = openFromTree(wb, program, ItemKind::JalMain);
        ASSERT_NE(main, nullptr);
        CodeEditorWindow *lib = nullptr;
        if (libraryOpen) {
            lib = openFromTree(wb, library, ItemKind::JalSource);
            ASSERT_NE(lib, nullptr);
            typeLineAtEnd(lib, "-- added L");
            lib->saveFile(lib->fileName);
            wb.w->bringChildToFront(main);
            ASSERT_EQ(testsupport::readAll(library), "-- lib\nvar byte b = 3\n-- added L\n");
        }
        press(wb, MenuNames::compileAction);

        auto *shown = qobject_cast<CodeEditorWindow *>(wb.w->activeChild());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->fileName, library);
        EXPECT_EQ(caretLine(shown), 2);
        EXPECT_FALSE(main->ExpandedView);
        if (libraryOpen) {
            EXPECT_EQ(shown, lib);
            EXPECT_FALSE(lib->ExpandedView);
            EXPECT_TRUE(lib->textEdit->isUndoAvailable());
            lib->textEdit->undo();
            EXPECT_EQ(lib->editorLines(), (QStringList{"-- lib", "var byte b = 3"}));
        } else {
            EXPECT_TRUE(shown->ExpandedView);
        }
    }
}
