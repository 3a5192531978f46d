// Find, replace and go-to-line in the code editor: the shared search state,
// F3 / F4, the replace loop with its confirmation, and the dialogs' histories.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/keys/editor_keys.h"
#include "editor/search/confirm_replace_dialog.h"
#include "editor/search/editor_search.h"
#include "editor/search/find_dialog.h"
#include "editor/search/goto_line_dialog.h"
#include "editor/search/search_state.h"
#include "editor/search/text_search_dialog.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;

namespace {

// Drives find, replace and go-to-line on real editor windows without showing a modal dialog. Keys
// go straight to the editor's key handler and commands through sendChildCommand; both work on the
// shared editorSearchState, while pendingSearchText carries a text to the go-to-line command.
// Where the editor would run a dialog it calls searchDialogRunner, which the fixture replaces:
// confirmations are answered from confirmAnswers and their questions collected in prompts. Tests
// that need another dialog install their own runner. Since this state is global, SetUp resets it
// before a test and TearDown detaches what points into the fixture.
struct EditorSearch : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    QList<QPointer<CodeEditorWindow>> windows;
    std::vector<int> confirmAnswers;
    QStringList prompts;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        settingsDir = dir.path() + "/";
        settingsPath = dir.path() + "/zorvo.ini";
        editorSearchState() = EditorSearchState{};
        pendingSearchText.clear();
        installEditorSearch();
        searchDialogRunner() = [this](QDialog *d) -> int {
            if (auto *c = qobject_cast<ConfirmReplaceDialog *>(d)) {
                // Recorded before the queue is looked at, so a question the test did not plan for
                // counts too.
                prompts << c->promptLabel->text();
                // With no answer left the reply is Cancel, which ends the replace loop; a loop
                // that asked without end would stop here and show up in the number of prompts.
                if (confirmAnswers.empty())
                    return ConfirmCancel;
                const int a = confirmAnswers.front();
                confirmAnswers.erase(confirmAnswers.begin());
                return a;
            }
            return QDialog::Rejected;
        };
    }
    void TearDown() override
    {
        // A window may be gone already, in which case its QPointer is null and there is nothing to
        // delete.
        for (const QPointer<CodeEditorWindow> &w : windows)
            if (w)
                delete w.data();
        // The runner captured this fixture and must not outlive it.
        searchDialogRunner() = nullptr;
        editorKeyHooks() = EditorKeyHooks{};
        ChildWindow::setMainWindow(nullptr);
        DialogService::resetTestHooks();
        settingsPath.clear();
        pendingSearchText.clear();
    }
    CodeEditorWindow *editorWith(const QString &text)
    {
        // The number of windows so far makes the name unique, doc0.txt, then doc1.txt, so a test
        // with several windows does not overwrite a file that is open.
        const QString file = dir.path() + "/doc" + QString::number(windows.size()) + ".txt";
        testsupport::writeAll(file, text.toUtf8());
        auto *w = new CodeEditorWindow;
        windows << w;
        w->openFile(file);
        return w;
    }
    // Line and index count from 0, unlike the line numbers given to the go-to-line dialog and
    // command.
    static void caretAt(CodeEditorWindow *w, int line, int index) { w->textEdit->setCursorPosition(line, index); }
    static QString selection(CodeEditorWindow *w) { return w->textEdit->selectedText(); }
    static int selectionLine(CodeEditorWindow *w)
    {
        int l1, i1, l2, i2;
        w->textEdit->getSelection(&l1, &i1, &l2, &i2);
        return l1;
    }
    void press(CodeEditorWindow *w, int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent ev(QEvent::KeyPress, key, m);
        // A failed assertion leaves this helper only; the calling test runs on and its next
        // expectation is checked all the same.
        ASSERT_TRUE(handleEditorKey(w, &ev));
    }
};

TEST_F(EditorSearch, F3AfterAFailedDialogSearchGoesOnFromTheCaret)
{
    CodeEditorWindow *w = editorWith("abc x\nfoo\nabc y\nabc z\n");
    auto &st = editorSearchState();
    st.searchText = "nothing";
    caretAt(w, 2, 0);
    EXPECT_FALSE(doSearch(w, false, false, false));
    EXPECT_FALSE(w->searchActive);
    st.searchText = "abc";
    press(w, Qt::Key_F3);
    EXPECT_EQ(selectionLine(w), 2);  // not the first "abc" of the text
    press(w, Qt::Key_F3);
    EXPECT_EQ(selectionLine(w), 3);
    press(w, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(selectionLine(w), 2);
    // The dialog search covers the whole text while it does not continue.
    w->continueSearch = false;
    EXPECT_TRUE(doSearch(w, false, false, false));
    EXPECT_EQ(selectionLine(w), 0);
}

TEST_F(EditorSearch, AFailedSearchCollapsesTheSelectionToItsEndOrStart)
{
    CodeEditorWindow *w = editorWith("one two three\n");
    editorSearchState().searchText = "zzz";
    for (bool backwards : {false, true}) {
        // Set again in each pass, because the failed search before it has removed the selection.
        // It covers "two", index 4 to 7: forwards the caret ends at 7, backwards at 4.
        w->textEdit->setSelection(0, 4, 0, 7);
        EXPECT_FALSE(doSearch(w, false, backwards, true));
        int line, index;
        w->textEdit->getCursorPosition(&line, &index);
        EXPECT_FALSE(w->textEdit->hasSelectedText());
        EXPECT_EQ(index, backwards ? 4 : 7);
    }
}

TEST_F(EditorSearch, F4FindsTheWordAtTheCaretAsAWholeWordInAnyCase)
{
    CodeEditorWindow *w = editorWith("led_on led\nx\nLED = 1\nled\n");
    // Index 8 lies inside the second word of the line, which spans 7 to 10, so F4 takes "led" and
    // not "led_on".
    caretAt(w, 0, 8);
    press(w, Qt::Key_F4);
    EXPECT_EQ(selectionLine(w), 2);
    EXPECT_EQ(selection(w), "LED");
    press(w, Qt::Key_F4);
    EXPECT_EQ(selectionLine(w), 3);
    press(w, Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(selectionLine(w), 2);
}

TEST_F(EditorSearch, ReplaceAsksPerOccurrenceAndNeverLoops)
{
    // The answers are used up in order, and questions counts the confirmations shown. The count
    // matters as much as the text: a replacement equal to the search text must ask nothing, and
    // Yes to all must ask once.
    struct Case {
        const char *text, *search, *replacement;
        std::vector<int> answers;
        const char *expected;
        int questions;
    };
    // Where the replacement holds the search text, the search must resume behind what was
    // inserted. "a aa" with a->aa has three hits and becomes "aa aaaa"; looking into the new text
    // would never end. Cancel at the second question keeps the first replacement, which gives "b a
    // a".
    const Case cases[] = {
        {"a a a\n", "a", "a", {}, "a a a\n", 0},
        {"a a a\n", "a", "ab", {ConfirmYesToAll}, "ab ab ab\n", 1},
        {"a aa\n", "a", "aa", {ConfirmYesToAll}, "aa aaaa\n", 1},
        {"a a a\n", "a", "b", {ConfirmYes, ConfirmNo, ConfirmYes}, "b a b\n", 3},
        {"a a a\n", "a", "b", {ConfirmYes, ConfirmCancel}, "b a a\n", 2},
        {"A a\n", "a", "b", {ConfirmYesToAll}, "b b\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.text + QString(" ") + c.search + "->" + c.replacement).toStdString());
        CodeEditorWindow *w = editorWith(c.text);
        auto &st = editorSearchState();
        // A fresh state for each case, so that no option or text carries over from the one before.
        st = EditorSearchState{};
        st.searchText = c.search;
        st.replaceText = c.replacement;
        confirmAnswers = c.answers;
        prompts.clear();
        doSearch(w, true, false, false);
        EXPECT_EQ(w->textEdit->text().trimmed(), QString(c.expected).trimmed());
        EXPECT_EQ(prompts.size(), c.questions);
    }
    // The prompts left are those of the last case. Its first hit is "A", yet the question quotes
    // the search text "a".
    EXPECT_EQ(prompts.value(0), "Replace this occurence of \"a\"?");
}

TEST_F(EditorSearch, ReplaceInTheSelectionFollowsItsGrowth)
{
    CodeEditorWindow *w = editorWith("a a\na a\na a\n");
    auto &st = editorSearchState();
    st.searchText = "a";
    st.replaceText = "abc";
    st.searchSelectionOnly = true;
    w->textEdit->setSelection(0, 0, 1, 3);  // "a a\na a"
    confirmAnswers = {ConfirmYesToAll};
    doSearch(w, true, false, false);
    EXPECT_EQ(w->textEdit->text().trimmed(), "abc abc\nabc abc\na a");
}

TEST_F(EditorSearch, ConfirmationSitsBesideTheOccurrence)
{
    const QRect editor(100, 100, 600, 300);  // two thirds: y = 300
    struct Case {
        QSize dialog;
        int x, y1, y2;
        QPoint expected;
    };
    // The gap to the line is 4 pixels: below it 165 + 4 = 169, above it 320 - 4 - 80 = 236. The
    // editor ends at x = 700, so a dialog 200 wide moves left to 500. One 800 wide starts at 100 +
    // (600 - 800) / 2 = 0.
    const Case cases[] = {
        {{200, 80}, 150, 150, 165, {150, 169}},   // upper part: below the line
        {{200, 80}, 150, 320, 335, {150, 236}},   // lower third: above the line
        {{200, 80}, 600, 150, 165, {500, 169}},   // would pass the right edge
        {{800, 80}, 150, 150, 165, {0, 169}},     // wider than the editor: centred
    };
    for (const Case &c : cases)
        EXPECT_EQ(confirmReplacePosition(editor, c.dialog, c.x, c.y1, c.y2), c.expected);
}

TEST_F(EditorSearch, ConfirmationAboveTheLineKeepsItsTitleBarOffTheLine)
{
    // Not yet shown, the dialog takes the frame of another window: the
    // title bar counts in its height.
    ConfirmReplaceDialog d;
    const QRect editor(100, 100, 600, 300);
    const QMargins frame(3, 25, 3, 3);
    d.prepareForHit(editor, 150, 320, 335, "a", frame);  // lower third: above
    // Adds up the outer height: title bar 25, the dialog itself, lower border 3. The sum must end
    // 4 pixels above the line at 320; leaving the frame out would push the dialog 28 pixels down
    // over the occurrence.
    EXPECT_EQ(d.pos().y() + frame.top() + d.height() + frame.bottom(), 320 - 4);
    d.prepareForHit(editor, 150, 150, 165, "a", frame);  // upper part: below
    // For the place below, the position is that of the frame's top, so the title bar needs no
    // extra room.
    EXPECT_EQ(d.pos(), QPoint(150, 169));
}

TEST_F(EditorSearch, ReplaceDialogHistoriesMoveOnOkOnly)
{
    TextReplaceDialog d;
    // Histories are handed over as one string, newest first, with CRLF between the entries.
    d.setFindHistory("old\r\nolder");
    auto ok = [&](const QString &find, const QString &repl) {
        d.setFindText(find);
        d.setReplaceWith(repl);
        d.accept();
    };
    ok("x", "y");
    // Repeating the same pair must not add a second entry to either history.
    ok("x", "y");
    EXPECT_EQ(d.findHistory(), "x\r\nold\r\nolder");
    EXPECT_EQ(d.replaceHistory(), "y");
    // Entries are compared with case, so "X" goes in beside "x".
    ok("X", "y");
    EXPECT_EQ(d.findHistory(), "X\r\nx\r\nold\r\nolder");
    d.setFindText("cancelled");
    d.reject();
    EXPECT_FALSE(d.findHistory().contains("cancelled"));
    // Eleven new texts against a limit of ten: t10 is first, and t0 falls out together with the
    // older entries.
    for (int i = 0; i < 11; ++i)
        ok(QString("t%1").arg(i), "r");
    const QStringList handed = historyLines(d.findHistory());
    EXPECT_EQ(handed.size(), 10);
    EXPECT_EQ(handed.first(), "t10");
    EXPECT_FALSE(handed.contains("t0"));
}

TEST_F(EditorSearch, ReplaceDialogReadsAndWritesTheSharedState)
{
    CodeEditorWindow *w = editorWith("foo bar foo\n");
    searchDialogRunner() = [](QDialog *d) -> int {
        auto *r = qobject_cast<TextReplaceDialog *>(d);
        // The same runner also receives the confirmation of the replace that follows; anything but
        // the replace dialog is answered with Yes to all.
        if (!r)
            return ConfirmYesToAll;
        EXPECT_EQ(r->findText(), "foo");  // the word at the caret
        r->setReplaceWith("baz");
        r->accept();
        return QDialog::Accepted;
    };
    caretAt(w, 0, 1);
    press(w, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(w->textEdit->text().trimmed(), "baz bar baz");
    EXPECT_EQ(editorSearchState().replaceText, "baz");
    EXPECT_EQ(editorSearchState().searchTextHistory, "foo");
}

TEST_F(EditorSearch, FindDialogKeepsHistoriesAndItsTab)
{
    {
        // Lives in an inner block, so it is destroyed before the settings are read back and a
        // second dialog is built.
        FindDialog d;
        EXPECT_EQ(d.tabIndex(), 0);
        // The dialog is never shown, so isVisible would be false for any child; isVisibleTo asks
        // whether the group would appear along with the dialog.
        EXPECT_FALSE(d.whereGroup->isVisibleTo(&d));
        d.setTabIndex(1);
        EXPECT_TRUE(d.whereGroup->isVisibleTo(&d));
        EXPECT_FALSE(d.maskGroup->isVisibleTo(&d));
        d.whereRadios[FindDialog::InDirectory]->setChecked(true);
        EXPECT_TRUE(d.maskGroup->isVisibleTo(&d));
        EXPECT_FALSE(d.directionGroup->isVisibleTo(&d));
        // One text more than the limit of twenty, so the oldest, s0, has to go.
        for (int i = 0; i < 21; ++i) {
            d.setSearchText(QString("s%1").arg(i));
            d.accept();
        }
        EXPECT_EQ(d.searchHistory().size(), 20);
        EXPECT_FALSE(d.searchHistory().contains("s0"));
        // The three masks differ in the case of the file pattern and end up as one entry in lower
        // case. The folder part keeps its capital X.
        for (const char *mask : {"/data/X/*.INC", "/data/X/*.inc", "/data/X/*.Inc"}) {
            d.maskCombo->setEditText(mask);
            d.accept();
        }
        EXPECT_EQ(d.maskHistory().count("/data/X/*.inc"), 1);
        EXPECT_EQ(d.maskHistory().first(), "/data/X/*.inc");
    }
    // The default -1 tells a missing entry from a stored first tab, which would be 0.
    EXPECT_EQ(IniFile(settingsPath).readInteger("SynSearch", "TabControl1", -1), 1);
    FindDialog again;
    EXPECT_EQ(again.tabIndex(), 1);
}

TEST_F(EditorSearch, FindCommandSearchesTheWholeTextWithTheDialogsOptions)
{
    CodeEditorWindow *w = editorWith("Beta\nbeta\nalpha beta\n");
    searchDialogRunner() = [](QDialog *d) -> int {
        auto *f = qobject_cast<FindDialog *>(d);
        if (!f)
            return QDialog::Rejected;
        f->setTabIndex(0);
        f->setSearchText("beta");
        f->caseSensitiveCheck->setChecked(true);
        f->accept();
        return QDialog::Accepted;
    };
    caretAt(w, 2, 0);
    sendChildCommand(w, ccFind, 0, &main);
    EXPECT_EQ(selectionLine(w), 1);
    // Set by the find command, so the F3 below goes on from the hit and does not begin at the top
    // again.
    EXPECT_TRUE(w->continueSearch);
    press(w, Qt::Key_F3);
    EXPECT_EQ(selectionLine(w), 2);
}

TEST_F(EditorSearch, GoToLineRejectsNumbersOutOfRange)
{
    CodeEditorWindow *w = editorWith("1\n2\n3\n4\n");
    // Taken from the editor because the upper limit in the message depends on how it counts the
    // text's last line break.
    const int lines = w->textEdit->lines();
    for (const char *text : {"0", "-1", "x", "99"}) {
        SCOPED_TRACE(text);
        GotoLineDialog d;
        d.maxLine = lines;
        d.lineEdit->setText(text);
        DialogService::clearMessages();
        d.accept();
        // Zero, negative, non-numeric and too large input give the same message. The result stays
        // 0, so the dialog is not accepted, and the text is selected for typing over.
        EXPECT_EQ(DialogService::messages(), QStringList{QString("Line must be between 1 and %1.").arg(lines)});
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(d.lineEdit->selectedText(), text);
    }
    searchDialogRunner() = [](QDialog *d) -> int {
        auto *g = qobject_cast<GotoLineDialog *>(d);
        g->lineEdit->setText("3");
        g->accept();
        return g->result();
    };
    sendChildCommand(w, ccGoTo, 0, &main);
    int line, index;
    w->textEdit->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
}

TEST_F(EditorSearch, GoToLineSelectsThePendingTextOnItsOwnLine)
{
    // A hit on line 5 whose text also stands on line 2 opens line 5.
    CodeEditorWindow *w = editorWith("a\n  x = 1\ny\nz\n  x = 1\n");
    pendingSearchText = "x = 1";
    sendChildCommand(w, ccGotoLineSearch, 5, &main);
    int line, index;
    w->textEdit->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 4);
    // The caret stands at the start of the hit, behind the two blanks of indentation, and not at
    // the start of the line.
    EXPECT_EQ(index, 2);
    // The pending text serves one command and is then cleared, which is why it is set anew before
    // each command below.
    EXPECT_TRUE(pendingSearchText.isEmpty());
    // Not on that line (the file changed since the search): the line itself.
    pendingSearchText = "x = 1";
    sendChildCommand(w, ccGotoLineSearch, 3, &main);
    w->textEdit->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    pendingSearchText = "absent";
    sendChildCommand(w, ccGotoLineSearch, 2, &main);
    w->textEdit->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    // A line past the end finds nothing and goes to the last line.
    pendingSearchText = "x = 1";
    sendChildCommand(w, ccGotoLineSearch, 40, &main);
    w->textEdit->getCursorPosition(&line, &index);
    EXPECT_GE(line, 4);
}

} // namespace
