// Doc links (special marks 50 to 59) in the code editor: the gutter click,
// the project's mark window and its [Special Marks] in the main program's
// project file, and the relays through the main window to a diagram window
// (a recording stand-in here).
#include <QCoreApplication>
#include <QMenu>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/document_converters.h"
#include "editor/keys/editor_menu.h"
#include "editor/marks/bookmarks_window.h"
#include "editor/marks/special_marks_window.h"
#include "editor/window/text_marks.h"
#include "editor/window/code_editor_window.h"
#include "platform/ini_file.h"
#include "shell/data/item_kinds.h"
#include "tests/editor/editor_workbench_test.h"

using namespace zorvo;

namespace {

// Drives real code editor windows with mouse clicks and checks that a doc link agrees wherever it
// shows: the marker in the editor, the row in the main program's mark window, the sm key in the
// project file and the link number sent to a diagram. One offset joins them: marker 50 is sm1 and
// link 1, marker 51 is sm2 and link 2. SetUp() gives each test fresh copies of the project and a
// new workbench; open() and click() then act as the user would. Checks on what closing stores read
// the project file after closeWindow().
class DocLinks : public EditorWorkbenchTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything here writes files or builds the workbench,
        // and TearDown() takes the two apart in reverse order.
        EditorWorkbenchTest::SetUp();
        diagramKind = kindFromName(QStringLiteral("Vector Editor"));
        ASSERT_NE(diagramKind, ItemKind::None);
        openwb::registerRecording(diagramKind, ctTemplate);
        installProjectBookmarks();
        installSpecialMarks();
        for (const char *name : {"a.jal", "b.jal", "a_jal.jpr"})
            makeFile(QString::fromLatin1(name), testsupport::readAll(testsupport::fixture(
                                                    QStringLiteral("marks/") + QString::fromLatin1(name))));
        // This counter is not a member of the fixture and keeps its value between tests, so a
        // leftover from the last test could satisfy a check here.
        lastSpecialMarkNumber = 0;
        wb = std::make_unique<openwb::Workbench>(iniPath());
    }
    void TearDown() override
    {
        // The windows have to go while what the base fixture set up is still there.
        wb.reset();
        EditorWorkbenchTest::TearDown();
        // The hooks are shared by the whole test program; assigning a default object keeps those
        // set during this test from reaching the next one.
        editorMenuHooks() = EditorMenuHooks{};
    }

    // Returns null if nothing opened or the window is not a code editor, so callers assert before
    // they use it.
    CodeEditorWindow *open(const char *name, ItemKind kind)
    {
        auto *e = qobject_cast<CodeEditorWindow *>(
            wb->opener()->openDocument(path(QString::fromLatin1(name)), kind, 0, false));
        if (e)
            gutter(e);
        return e;
    }
    // A gutter of marks and line numbers, as the editor preferences give it.
    static void gutter(CodeEditorWindow *e)
    {
        // Margin 0 is 18 pixels wide, so click()'s default x of 5 lands in it, while x = 40 lands
        // in the line numbers of margin 1.
        e->textEdit->setMarginType(0, QsciScintilla::SymbolMargin);
        e->textEdit->setMarginWidth(0, 18);
        e->textEdit->setMarginLineNumbers(1, true);
        e->textEdit->setMarginWidth(1, QStringLiteral("000000"));
    }
    // A left click at x pixels from the gutter's left edge, on a line.
    static void click(CodeEditorWindow *e, int line, int x = 5)
    {
        QsciScintilla *t = e->textEdit;
        // Callers count lines from 1 and Scintilla from 0. The line is scrolled into view first,
        // because the y computed below must lie inside the viewport for the click to reach it.
        t->ensureLineVisible(line - 1);
        const long pos = t->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1);
        // The top of the line plus half its height is its middle, clear of the neighbouring lines.
        // The message takes the position as its second argument and ignores the first.
        const int y = int(t->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos))
                      + t->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line - 1) / 2;
        // A scroll area gets its mouse events through the viewport, so the click goes there and
        // not to the editor widget itself.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QCoreApplication::processEvents();
    }
    static int caretLine(CodeEditorWindow *e)
    {
        // The editor reports lines from 0; one is added so that the result compares with the line
        // numbers given to click().
        int line = 0, index = 0;
        e->textEdit->getCursorPosition(&line, &index);
        return line + 1;
    }
    void closeWindow(CodeEditorWindow *e)
    {
        e->close();
        // Deferred deletes wait for an event loop, which a test does not run, so they are sent by
        // hand. Treat e as gone afterwards and take a new pointer when the file is opened again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Links in b.jal are kept here too: the project file belongs to the main program, a.jal.
    QString projectFile() const { return projectFileOf(path(QStringLiteral("a.jal"))); }
    static QStringList rowTexts(SpecialMarksWindow *w)
    {
        QStringList out;
        // Rows count from 1 and rowItem() gives null past the last one, which ends the loop. Row 0
        // is free to mean "not found" in findMarkRow().
        for (int r = 1; w->rowItem(r); ++r)
            out << w->rowItem(r)->text(0);
        return out;
    }
    openwb::RecordingChild *openDiagram()
    {
        // The cast below is unchecked. It holds because SetUp() registered the recording child for
        // diagramKind; a null result passes through it and is left to the caller.
        makeFile(QStringLiteral("a_jal.qzd"), "diagram");
        return static_cast<openwb::RecordingChild *>(
            wb->opener()->openDocument(path(QStringLiteral("a_jal.qzd")), diagramKind, 0, false));
    }

    ItemKind diagramKind = ItemKind::None;
    std::unique_ptr<openwb::Workbench> wb;
};

TEST_F(DocLinks, NumbersAreReusedAndStoredWithTheirLines)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    ASSERT_TRUE(a && a->specialMarksForm);
    SpecialMarksWindow *marks = a->specialMarksForm;
    EXPECT_EQ(marks->windowTitle(), QStringLiteral("Special Marks"));
    EXPECT_EQ(marks->markTree->topLevelItem(0)->text(0), QStringLiteral("a"));
    const QString file = path("a.jal");

    click(a, 10);
    click(a, 20);
    EXPECT_EQ(a->marks().docLinkLine(50), 10);
    EXPECT_EQ(a->marks().docLinkLine(51), 20);
    // The counter holds the marker's number less 49, so marker 51 gives 2.
    EXPECT_EQ(lastSpecialMarkNumber, 2);
    EXPECT_EQ(rowTexts(marks), (QStringList{"line 10  \\" + file, "line 20  \\" + file}));

    // The question comes up while the click is being handled, so its answer has to be queued
    // beforehand.
    DialogService::queueAnswer(mrYes);
    click(a, 10);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages().first(), QStringLiteral("Remove Doc Link at line 10 ?"));
    EXPECT_EQ(a->marks().docLinkLine(50), 0);
    EXPECT_EQ(rowTexts(marks), QStringList{"line 20  \\" + file});

    click(a, 30);
    EXPECT_EQ(a->marks().docLinkLine(50), 30);
    EXPECT_EQ(lastSpecialMarkNumber, 1);
    // Rows keep the order in which links were made, not the order of their numbers: 51 moved up to
    // row 1 when 50 was removed, and the new 50 went below it.
    EXPECT_EQ(marks->findMarkRow(50), 2);
    EXPECT_EQ(marks->findMarkRow(51), 1);
    EXPECT_EQ(marks->findMarkRow(55), 0);

    closeWindow(a);
    // Read after the window closed, since closing stores the links. The key follows the number and
    // not the row, so marker 50 in row 2 is still sm1.
    const IniFile ini(projectFile());
    EXPECT_EQ(ini.readString("Special Marks", "sm1", ""), "30," + file);
    EXPECT_EQ(ini.readString("Special Marks", "sm2", ""), "20," + file);
    for (const char *key : {"formvis", "left", "top", "width"})
        EXPECT_TRUE(ini.valueExists("Special Marks", key)) << key;
    // The project's other sections stay.
    EXPECT_EQ(ini.readString("Debug", "name1", ""), QStringLiteral("counter"));

    // Opened again, the links come back with their numbers.
    a = open("a.jal", ItemKind::JalMain);
    EXPECT_EQ(a->marks().docLinkLine(50), 30);
    EXPECT_EQ(a->marks().docLinkLine(51), 20);
}

TEST_F(DocLinks, ClicksTheRuleDoesNotTake)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    click(a, 12);
    ASSERT_EQ(a->marks().docLinks(), QList<int>{50});
    // The whole file is compared byte by byte, so a rewrite with changed contents would show even
    // if the links in it were right.
    const QByteArray before = testsupport::readAll(projectFile());

    // Declining the question changes nothing.
    DialogService::queueAnswer(mrNo);
    click(a, 12);
    EXPECT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(a->marks().docLinkLine(50), 12);
    EXPECT_EQ(a->specialMarksForm->findMarkRow(50), 1);
    EXPECT_EQ(testsupport::readAll(projectFile()), before);

    // 40 pixels from the gutter's edge neither adds nor removes a link.
    ASSERT_GT(a->textEdit->marginWidth(0) + a->textEdit->marginWidth(1), 40);
    click(a, 12, 40);
    click(a, 14, 40);
    EXPECT_EQ(a->marks().docLinks(), QList<int>{50});
    EXPECT_EQ(a->marks().docLinkLine(50), 12);
    EXPECT_EQ(DialogService::messages().size(), 1);
}

TEST_F(DocLinks, AMarkFollowsItsLineThroughEdits)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    click(a, 20);
    a->textEdit->setCursorPosition(2, 0);
    a->textEdit->insert("-- one\n-- two\n-- three\n");
    EXPECT_EQ(a->marks().docLinkLine(50), 23);
    closeWindow(a);
    EXPECT_EQ(IniFile(projectFile()).readString("Special Marks", "sm1", ""), "23," + path("a.jal"));
}

TEST_F(DocLinks, AnEleventhLinkIsNotCreated)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    for (int line = 1; line <= 10; ++line)
        click(a, line * 2);
    EXPECT_EQ(a->marks().docLinks().size(), 10);
    click(a, 25);
    EXPECT_TRUE(a->marks().docLinksOnLine(25).isEmpty());
    EXPECT_EQ(a->marks().docLinks().size(), 10);
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(DocLinks, LinksOfAnotherProjectFile)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    CodeEditorWindow *b = open("b.jal", ItemKind::JalSource);
    // b.jal is opened as a plain source and has no mark window of its own; its links are listed in
    // the window of a.jal.
    ASSERT_EQ(b->specialMarksForm, nullptr);
    click(b, 5);
    SpecialMarksWindow *marks = a->specialMarksForm;
    EXPECT_EQ(b->marks().docLinkLine(50), 5);
    EXPECT_EQ(rowTexts(marks), QStringList{"line 5  \\" + path("b.jal")});

    // Closing b.jal stores its link in the main program's project file.
    closeWindow(b);
    EXPECT_EQ(IniFile(projectFile()).readString("Special Marks", "sm1", ""), "5," + path("b.jal"));

    // A click on the row opens b.jal at its link.
    marks->clickRow(marks->rowItem(1));
    // The editor that b pointed to was closed above, so the new one is looked up by its path.
    CodeEditorWindow *b2 = CodeEditorWindow::editorShowing(path("b.jal"));
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->marks().docLinkLine(50), 5);
    EXPECT_EQ(caretLine(b2), 5);

    // The main program closing first stores the links of the files still open.
    gutter(b2);
    click(b2, 9);
    ASSERT_EQ(b2->marks().docLinkLine(51), 9);
    closeWindow(a);
    EXPECT_EQ(IniFile(projectFile()).readString("Special Marks", "sm2", ""), "9," + path("b.jal"));
}

TEST_F(DocLinks, StoredLinksKeepTheirNumbersAndGoneFilesOpenNothing)
{
    // The keys are written before a.jal is opened, because the links are read at opening. sm3
    // stands for marker 52 and sm5 for marker 54.
    IniFile seeded(projectFile());
    seeded.writeString("Special Marks", "sm3", "7," + path("a.jal"));
    seeded.writeString("Special Marks", "sm5", "4," + path("gone.jal"));
    seeded.writeString("Special Marks", "sm6", "garbage");
    ASSERT_TRUE(seeded.updateFile());

    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    SpecialMarksWindow *marks = a->specialMarksForm;
    EXPECT_EQ(a->marks().docLinkLine(52), 7);
    // A link to a file that does not exist still gets its row, while the value without a line and
    // a path gets none.
    EXPECT_EQ(rowTexts(marks), (QStringList{"line 7  \\" + path("a.jal"), "line 4  \\" + path("gone.jal")}));

    const int tabs = wb->tabCount();
    marks->clickRow(marks->rowItem(2));
    EXPECT_EQ(wb->tabCount(), tabs);

    // A new link takes the first free number.
    click(a, 30);
    EXPECT_EQ(a->marks().docLinkLine(50), 30);

    // Removing a link deletes its key at once.
    DialogService::queueAnswer(mrYes);
    click(a, 7);
    EXPECT_FALSE(IniFile(projectFile()).valueExists("Special Marks", "sm3"));
    EXPECT_TRUE(IniFile(projectFile()).valueExists("Special Marks", "sm5"));
}

TEST_F(DocLinks, CaretOnALinkSelectsItInTheListAndTheDiagram)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    click(a, 10);
    click(a, 20);
    click(a, 30);
    openwb::RecordingChild *diagram = openDiagram();
    ASSERT_NE(diagram, nullptr);
    wb->w->bringChildToFront(a);
    a->gotoLineNr(1);
    QCoreApplication::processEvents();
    lastSpecialMarkNumber = 0;
    diagram->received.clear();

    a->gotoLineNr(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(diagram->argOf(ccSelectLink), 3);
    EXPECT_EQ(lastSpecialMarkNumber, 3);
    EXPECT_EQ(a->specialMarksForm->markTree->currentItem(), a->specialMarksForm->rowItem(3));

    // A link selected in the diagram shows its line.
    a->gotoLineNr(1);
    sendChildCommand(wb->w.get(), ccLinkSelected, 2, diagram);
    QCoreApplication::processEvents();
    EXPECT_EQ(caretLine(a), 20);

    // Removing a link clears it in the diagram.
    diagram->received.clear();
    DialogService::queueAnswer(mrYes);
    click(a, 10);
    EXPECT_EQ(diagram->argOf(ccRemoveLink), 1);
}

TEST_F(DocLinks, TestLinkerMarksShowsAndHidesTheWindow)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    SpecialMarksWindow *marks = a->specialMarksForm;
    ASSERT_FALSE(marks->isVisible());
    for (bool expected : {true, false}) {
        // A new menu is built for each pass, as a right click would do, and the same item shows
        // the window first and hides it next.
        std::unique_ptr<QMenu> menu(createEditorMenu(a));
        QAction *item = menu->findChild<QAction *>(QStringLiteral("testLinkerMarksAction"));
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
        EXPECT_EQ(marks->isVisible(), expected);
    }
    // The window's state is stored when the program closes.
    std::unique_ptr<QMenu> menu(createEditorMenu(a));
    // The third trigger leaves the window showing when the program closes. The read below falls
    // back to false, so a missing key fails the check.
    menu->findChild<QAction *>(QStringLiteral("testLinkerMarksAction"))->trigger();
    closeWindow(a);
    EXPECT_TRUE(IniFile(projectFile()).readBool("Special Marks", "formvis", false));
}

} // namespace
