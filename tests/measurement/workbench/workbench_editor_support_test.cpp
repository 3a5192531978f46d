// The signal workbench's code editor tools: template insertion (command 52),
// completion, its own find dialog and search state, and "Editor Settings".
#include "editor/highlight/highlighter_settings.h"
#include "editor/search/editor_search.h"
#include "editor/search/find_dialog.h"
#include "editor/search/search_state.h"
#include "measurement/workbench/workbench_editor_support.h"
#include "measurement/workbench/workbench_window.h"
#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvo;

namespace workbenchtest {
QString languageFile(const SyntaxHighlighter *highlighter, const QString &ending);
QString setLanguageFolder(const QString &folder);
} // namespace workbenchtest

using workbenchtest::languageFile;

namespace {

class WorkbenchEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        initSharedServices(dir.path() + "/zorvo");
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        services = std::make_unique<SharedServices>();
        WorkbenchWindow::setPythonModuleFolder(QStringLiteral(ZORVO_SOURCE_DIR) + "/resources/python");
        programDir = workbenchtest::setLanguageFolder(dir.path());
        w = std::make_unique<WorkbenchWindow>();
        w->openFile(dir.path() + "/doc.swb");
        w->show();
        // A processing node selected: the Editor holds its code.
        w->selectNode(w->model()->tree().root()->child(0));
    }
    void TearDown() override
    {
        w.reset();
        workbenchtest::setLanguageFolder(programDir);
        searchDialogRunner() = nullptr;
        WorkbenchWindow::editSettingsHook() = editWorkbenchSettings;
        services.reset();
        DialogService::resetTestHooks();
    }

    QsciScintilla *editor() const { return w->editor(); }
    void setText(const QString &text, int line, int index)
    {
        editor()->setText(text);
        editor()->setCursorPosition(line, index);
    }

    QTemporaryDir dir;
    QString programDir;
    std::unique_ptr<SharedServices> services;
    std::unique_ptr<WorkbenchWindow> w;
};

} // namespace

TEST_F(WorkbenchEditorTest, CommandInsertsTheTemplateIndentedAtTheCaret)
{
    HighlighterSettings *data = w->language().data;
    ASSERT_NE(data, nullptr);
    const std::optional<QStringList> kept = data->Templates;
    data->Templates = QStringList{"|descriptionLoop", "for i in range(n):", "    pass", "", "-",
                                  "|descriptionPrint", "print(x)"};
    QString language;
    EXPECT_TRUE(w->hasTemplates(language));
    EXPECT_FALSE(language.isEmpty());

    setText("def f(n):\n    \n", 1, 4);
    // Posted by the templates window like to a code editor.
    sendChildCommand(w.get(), ccInsertTemplate, 0, nullptr);
    EXPECT_EQ(editor()->text(), "def f(n):\n    for i in range(n):\n        pass\n\n");

    // A line that starts no template inserts nothing; one undo step takes a
    // template out again.
    sendChildCommand(w.get(), ccInsertTemplate, 1, nullptr);
    EXPECT_EQ(editor()->text(), "def f(n):\n    for i in range(n):\n        pass\n\n");
    setText("", 0, 0);
    EXPECT_TRUE(w->insertTemplateAndFocus(5));
    EXPECT_EQ(editor()->text(), "print(x)\n");
    editor()->undo();
    EXPECT_EQ(editor()->text(), "");

    // Sent while another window has the keyboard (the templates window after
    // its button's click): the keyboard comes back to the editor.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    postChildCommand(w.get(), ccInsertTemplate, 5, &other);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), w->window());
    EXPECT_EQ(QApplication::focusWidget(), editor());
    EXPECT_EQ(editor()->text(), "print(x)\n");
    data->Templates = kept;
}

TEST_F(WorkbenchEditorTest, ProposalsAndShortStringsComeFromTheLanguageFiles)
{
    const SyntaxHighlighter *h = w->language().highlighter;
    ASSERT_NE(h, nullptr);
    HighlighterSettings *data = w->language().data;
    const bool proposals = data->proposalsEnabled, autoss = data->autossEnabled;
    ASSERT_TRUE(testsupport::writeAll(languageFile(h, "_proposals.txt"),
                                      "scipy.signal.filtfilt\nscipy.signal.butter\nnumpy.mean\n"));
    ASSERT_TRUE(testsupport::writeAll(languageFile(h, "_autoss.txt"),
                                      "ff\n=y = filtfilt(b, a, |x)\n"));

    // Off in the language: neither is loaded.
    data->proposalsEnabled = data->autossEnabled = false;
    w->applyLanguageSettings();
    EXPECT_TRUE(w->language().proposalsFile.isEmpty());
    EXPECT_TRUE(w->language().autoComplete.isEmpty());
    setText("sci", 0, 3);
    EXPECT_FALSE(w->showProposals());

    data->proposalsEnabled = data->autossEnabled = true;
    sendChildCommand(w.get(), ccReloadSettings, 0, nullptr);
    EXPECT_FALSE(w->language().proposalsFile.isEmpty());
    editor()->setFocus();
    QTest::keyClick(editor(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(editor()->isListActive());
    EXPECT_EQ(editor()->text(), "sci"); // the key typed no blank
    editor()->cancelList();

    // Shift+Space replaces the short string before the caret; the caret goes
    // where the "|" was.
    setText("    ff", 0, 6);
    QTest::keyClick(editor(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(editor()->text(), "    y = filtfilt(b, a, x)");
    int line = 0, index = 0;
    editor()->getCursorPosition(&line, &index);
    EXPECT_EQ(index, 23);
    // No short string before the caret: the blank is typed.
    setText("zz", 0, 2);
    QTest::keyClick(editor(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(editor()->text(), "zz ");
    data->proposalsEnabled = proposals;
    data->autossEnabled = autoss;
}

TEST_F(WorkbenchEditorTest, FindUsesTheSharedDialogAndAStateOfItsOwn)
{
    setText("lowpass = 1\nhighpass = lowpass\nLOWPASS\n", 1, 0);
    const QString codeEditorsText = editorSearchState().searchText;
    FindDialog *shown = nullptr;
    searchDialogRunner() = [&](QDialog *d) {
        shown = qobject_cast<FindDialog *>(d);
        if (!shown)
            return int(QDialog::Rejected);
        EXPECT_EQ(shown->searchText(), "highpass"); // the word at the caret
        shown->setSearchText("lowpass");
        shown->caseSensitiveCheck->setChecked(true);
        shown->entireTextRadio->setChecked(true);
        shown->forwardRadio->setChecked(true);
        return int(QDialog::Accepted);
    };
    sendChildCommand(w.get(), ccFind, 0, nullptr);
    ASSERT_NE(shown, nullptr);
    // From the start of the text: the first "lowpass".
    EXPECT_EQ(editor()->selectedText(), "lowpass");
    int l1 = 0, i1 = 0, l2 = 0, i2 = 0;
    editor()->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ(l1, 0);
    EXPECT_EQ(w->searchState().searchText, "lowpass");
    EXPECT_EQ(editorSearchState().searchText, codeEditorsText); // the code editors' state is untouched

    // F3 goes on from the caret; case matters, so "LOWPASS" is no hit and a
    // failed search collapses the selection to its end.
    QTest::keyClick(editor(), Qt::Key_F3);
    editor()->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ(l1, 1);
    EXPECT_EQ(i1, 11);
    QTest::keyClick(editor(), Qt::Key_F3);
    EXPECT_FALSE(editor()->hasSelectedText());
    editor()->getCursorPosition(&l1, &i1);
    EXPECT_EQ(l1, 1);
    EXPECT_EQ(i1, 18);
    // Shift+F3 searches backwards.
    QTest::keyClick(editor(), Qt::Key_F3, Qt::ShiftModifier);
    editor()->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ(l1, 1);
    EXPECT_EQ(i1, 11);

    // Cancel leaves everything as it was.
    searchDialogRunner() = [](QDialog *) { return int(QDialog::Rejected); };
    w->showFindDialog();
    EXPECT_EQ(w->searchState().searchText, "lowpass");
}

TEST_F(WorkbenchEditorTest, EditorSettingsReapplyTheLanguageAndPopupsFocusTheirEditor)
{
    QStringList items;
    for (QAction *a : w->editorPopup()->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_TRUE(items.contains("Editor Settings"));
    EXPECT_TRUE(items.contains("Change into Comment"));
    EXPECT_TRUE(items.contains("Print &Selection"));

    int asked = 0;
    bool accept = false;
    WorkbenchWindow::editSettingsHook() = [&](QWidget *, QsciScintilla *e) {
        ++asked;
        EXPECT_EQ(e, w->editor());
        return accept;
    };
    HighlighterSettings *data = w->language().data;
    const bool proposals = data->proposalsEnabled;
    ASSERT_TRUE(testsupport::writeAll(languageFile(w->language().highlighter, "_proposals.txt"),
                                      "alpha\n"));
    data->proposalsEnabled = true;
    // Cancelled: nothing applied.
    for (QAction *a : w->editorPopup()->actions())
        if (a->text() == "Editor Settings")
            a->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w->language().proposalsFile.isEmpty());
    // Accepted: the language is applied again.
    accept = true;
    w->showEditorSettings();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(w->language().proposalsFile.isEmpty());
    data->proposalsEnabled = proposals;
}
