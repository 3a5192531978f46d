// The stack analyser and the code-page border viewer as the user reaches
// them: from the JAL editor's pop-up menu, through the main window, with a
// stand-in compiler writing the listing.
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <memory>

#include "editor/compile/compiler_sets.h"
#include "editor/keys/editor_menu.h"
#include "editor/run/compile_run.h"
#include "jal/code_pages/page_border_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/stack/stack_analyser_window.h"
#include "tests/editor/editor_workbench_test.h"

using namespace zorvo;

namespace {

using openwb::Workbench;

// Each test opens its own Workbench on a fresh JAL source and drives the two tool windows through
// it. The menu hooks and settingsDir are globals, so SetUp fills them and TearDown empties them
// again before the base class cleans up; without that, the installed menu items would still be
// there for the next test in the same process.
class JalToolWindows : public EditorWorkbenchTest
{
protected:
    void SetUp() override
    {
        EditorWorkbenchTest::SetUp();
        settingsDir = dir.path() + "/";
        installStackAnalyser();
        installPageBorderViewer();
    }
    void TearDown() override
    {
        editorMenuHooks() = EditorMenuHooks{};
        settingsDir.clear();
        EditorWorkbenchTest::TearDown();
    }
    // Builds a fresh pop-up menu for the editor, finds the item by its object name and fires it,
    // then lets pending events run so that the tool window is up before the caller looks for it.
    // An ASSERT in a helper ends just the helper: a missing or disabled item is reported, and the
    // test itself goes on.
    void trigger(CodeEditorWindow *editor, const char *item)
    {
        std::unique_ptr<QMenu> menu(createEditorMenu(editor));
        QAction *a = menu->findChild<QAction *>(item);
        ASSERT_TRUE(a && a->isEnabled()) << item;
        a->trigger();
        QCoreApplication::processEvents();
    }
    // Searches all levels for an exact caption and returns the first hit, or null when there is
    // none. A procedure called from several places has several nodes, so the caller must not
    // depend on which of them it gets.
    static QTreeWidgetItem *find(QTreeWidget *tree, const QString &caption)
    {
        const auto items = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
};

// The call chains are a -> b -> c and d -> c, with a and d called from the main program. That
// gives c two callers at different depths, which the reverse tree below needs.
const char *program = "procedure c is\nend procedure\n"
                      "procedure b is\n  c\nend procedure\n"
                      "procedure a is\n  b\nend procedure\n"
                      "procedure d is\n  c\nend procedure\n"
                      "a\nd\n";

TEST_F(JalToolWindows, AnalyseStackFromTheEditorAndAgainOnTheSameWindow)
{
    const QString source = makeFile("prog.jal", program);
    Workbench wb(iniPath());
    auto *editor = qobject_cast<CodeEditorWindow *>(wb.opener()->openDocument(source, ItemKind::JalMain, 0, false));
    ASSERT_NE(editor, nullptr);
    trigger(editor, "analyseStackAction");
    auto *stack = qobject_cast<StackAnalyserWindow *>(wb.w->singleInstance(ctStackAnalyzer));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->analysedFile(), source);
    EXPECT_EQ(stack->windowTitle(), StackAnalyserWindow::Caption);
    EXPECT_EQ(wb.w->tabCaption(stack), QStringLiteral("Stack"));
    EXPECT_TRUE(stack->statisticsText->toPlainText().endsWith("  1 |    |    |    |    |    |    |    |     d"));
    EXPECT_TRUE(stack->progressPanel->isHidden());
    const int tabs = wb.tabCount();

    // A second request (the program changed meanwhile) re-runs on the same window.
    testsupport::writeAll(source, QByteArray(program) + "procedure e is\nend procedure\ne\n");
    // The added procedure e went straight to the file and the editor's text was not touched, so
    // its name in the statistics shows that the run took in the new source.
    trigger(editor, "analyseStackAction");
    EXPECT_EQ(wb.w->singleInstance(ctStackAnalyzer), stack);
    EXPECT_EQ(wb.tabCount(), tabs);
    EXPECT_TRUE(stack->statisticsText->toPlainText().contains("     e"));
    EXPECT_EQ(wb.w->mdiArea()->activeSubWindow(), stack);

    // The program itself still opens in an editor, not in the analyser.
    editor->close();
    QCoreApplication::processEvents();
    ChildWindow *reopened = wb.opener()->openDocument(source, ItemKind::JalMain, 0, false);
    EXPECT_NE(reopened, stack);
    EXPECT_NE(qobject_cast<CodeEditorWindow *>(reopened), nullptr);
}

TEST_F(JalToolWindows, ReverseDeleteAndTheLevelSpin)
{
    const QString source = makeFile("prog.jal", program);
    Workbench wb(iniPath());
    wb.opener()->openDocument(source, ItemKind::JalMain, 0, false);
    ItemKind kind = ItemKind::StackAnalyzer;
    // Nothing in this test writes prog.stack. The window is asked for under that name, yet its
    // trees hold the calls of prog.jal, the program with the same base name.
    auto *w = qobject_cast<StackAnalyserWindow *>(wb.opener()->createChildForKind(path("prog.stack"), kind, false, true));
    ASSERT_NE(w, nullptr);

    // Reverse only on the Procedures page, Delete only on a top-level node of the Reverse page.
    w->pages->setCurrentIndex(StackAnalyserWindow::ProceduresPage);
    w->procedureTree->setCurrentItem(find(w->procedureTree, "c"));
    w->updateMenu();
    EXPECT_TRUE(w->reverseAction->isEnabled());
    EXPECT_FALSE(w->deleteAction->isEnabled());
    w->reverseAction->trigger();
    ASSERT_EQ(w->reverseTree->topLevelItemCount(), 1);
    // The reverse tree reads from a procedure up to its callers: c has the children b and d, and b
    // has the child a. Both callers must appear although a single node of c was selected.
    QTreeWidgetItem *top = w->reverseTree->topLevelItem(0);
    ASSERT_EQ(top->childCount(), 2) << "both places that call c";
    EXPECT_EQ(top->child(0)->text(0), "b");
    EXPECT_EQ(top->child(0)->child(0)->text(0), "a");
    EXPECT_EQ(top->child(1)->text(0), "d");

    w->pages->setCurrentIndex(StackAnalyserWindow::ReversePage);
    // b is a caller below the top node, so it cannot be deleted by itself, and Reverse is off
    // because this is not the Procedures page.
    w->reverseTree->setCurrentItem(top->child(0));
    w->updateMenu();
    EXPECT_FALSE(w->deleteAction->isEnabled());
    EXPECT_FALSE(w->reverseAction->isEnabled());
    w->reverseTree->setCurrentItem(top);
    w->updateMenu();
    EXPECT_TRUE(w->deleteAction->isEnabled());
    w->deleteAction->trigger();
    EXPECT_EQ(w->reverseTree->topLevelItemCount(), 0);
    // The node has to leave the analyser's own reverse tree as well as the widget, or the two
    // would no longer agree.
    EXPECT_EQ(w->analyser().reverse.topLevelCount(), 0);

    // Level 2 on the Procedures page: the root and the first calls open, deeper ones closed.
    w->pages->setCurrentIndex(StackAnalyserWindow::ProceduresPage);
    // Counting the root as depth 0, level 2 expands depths 0 and 1: the root and a are open, b at
    // depth 2 stays closed. Level 0 closes even the root.
    w->levelSpin->setValue(2);
    QTreeWidgetItem *root = w->procedureTree->topLevelItem(0);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(find(w->procedureTree, "a")->isExpanded());
    EXPECT_FALSE(find(w->procedureTree, "b")->isExpanded());
    w->levelSpin->setValue(0);
    EXPECT_FALSE(root->isExpanded());

    // The "All" page's buttons open the chosen categories of every file.
    w->pages->setCurrentIndex(StackAnalyserWindow::AllPage);
    // The button works as a toggle for one category. The first click opens the file node and its
    // child 0 but leaves child 1 closed; the second click closes child 0 again.
    w->categoryButtons[0]->click();
    QTreeWidgetItem *file = w->allTree->topLevelItem(0);
    EXPECT_TRUE(file->isExpanded());
    EXPECT_TRUE(file->child(0)->isExpanded());
    EXPECT_FALSE(file->child(1)->isExpanded());
    w->categoryButtons[0]->click();
    EXPECT_FALSE(file->child(0)->isExpanded());
}

TEST_F(JalToolWindows, View2kBordersAfterACompile)
{
    const QString source = makeFile("Blink.jal", "var byte x\nx = 1\n");
    // The stand-in compiler writes a listing with addresses 0x700 to 0x1900.
    const QString compiler = path("jalc");
    // The script gets the source path as its first argument, swaps .jal for .asm and empties that
    // file first. It then counts from 1792 (0x700) to 6400 (0x1900) in steps of 8, which makes 577
    // blocks of a label, an instruction and a line ending in the hexadecimal address.
    testsupport::writeAll(compiler,
                          "#!/bin/sh\nsrc=\"$1\"\nout=\"${src%.jal}.asm\"\n: > \"$out\"\n"
                          "a=1792\nwhile [ $a -le 6400 ]; do\n"
                          "  printf 'label_%d:\\n  movlw 1 ; comment\\n' $a >> \"$out\"\n"
                          "  printf 'movwf x ; %04X\\n' $a >> \"$out\"\n  a=$((a+8))\ndone\necho ok\n");
    QFile::setPermissions(compiler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Both calls give access to process-wide settings that are changed in place below, so copies
    // are kept here and put back at the end.
    const CompilerSettings savedSettings = compilerSettings();
    const CompileRunOptions savedOptions = compileRunOptions();
    compileRunOptions().programmerDelayMs = 0;
    exeDir = dir.path() + "/";

    LanguageServices::reset();
    installJalEditorServices();
    Workbench wb(iniPath());
    auto *editor = qobject_cast<CodeEditorWindow *>(wb.opener()->openDocument(source, ItemKind::JalMain, 0, false));
    ASSERT_NE(editor, nullptr);

    // Before any compile there is no listing, and the window says so.
    trigger(editor, "view2kBordersAction");
    auto *view = qobject_cast<PageBorderWindow *>(wb.w->singleInstance(ct2kViewer));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->editors[0]->text(), PageBorderWindow::noListingText(path("Blink.asm")));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("(2k Viewer)  Blink.asm"));
    EXPECT_EQ(wb.w->tabCaption(view), QStringLiteral("2k-View"));

    CompilerSet set;
    set.compilerPath = compiler;
    set.compilerSwitches = "%S";
    set.showAsm = false;
    set.showLog = false;
    // The set is stored at index 1 and f9Set holds the same number, so the compile picks the
    // script. The switch %S is what hands it the source path.
    compilerSettings().sets[1] = set;
    compilerSettings().f9Set = 1;
    compileAndRun(editor, 1);
    ASSERT_TRUE(QFile::exists(path("Blink.asm")));
    trigger(editor, "view2kBordersAction");
    EXPECT_EQ(wb.w->singleInstance(ct2kViewer), view);
    // The first page surrounds the border at 2048 by less than 200 addresses on each side. 2048 -
    // 200 = 1848 (0x0738) is just outside, and the next address, 1856 (0x0740), is the first one
    // shown. The script prints the hexadecimal part; the decimal number in front comes from the
    // viewer.
    EXPECT_TRUE(view->editors[0]->text().contains("1856 movwf x ; 0740"));
    EXPECT_FALSE(view->editors[0]->text().contains("; 0738")) << "1848 lies outside";
    EXPECT_TRUE(view->editors[0]->isReadOnly());
    EXPECT_TRUE(view->pages->isTabVisible(0));
    EXPECT_TRUE(view->pages->isTabVisible(1));
    EXPECT_TRUE(view->pages->isTabVisible(2)) << "the listing ends at 6400, past 6144 + 200";

    // The listing itself opens in an editor, not in the viewer.
    ChildWindow *listing = wb.opener()->openDocument(path("Blink.asm"), ItemKind::PicAssembler, 0, false);
    EXPECT_NE(listing, view);

    compilerSettings() = savedSettings;
    compileRunOptions() = savedOptions;
    LanguageServices::reset();
    exeDir.clear();
    // The progress window exists only once something has created it, hence the null check before
    // hiding it.
    if (jalCompileProgressWindow())
        jalCompileProgressWindow()->hide();
}

} // namespace
