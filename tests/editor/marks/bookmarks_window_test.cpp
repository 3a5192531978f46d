// Bookmarks in the code editor: the keys, the project list of a JAL program
// kept by the main program's bookmark window and stored in its project file,
// and the own bookmarks of every other document.
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <functional>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/document_converters.h"
#include "editor/marks/bookmarks_window.h"
#include "editor/window/text_marks.h"
#include "editor/window/code_editor_window.h"
#include "platform/ini_file.h"
#include "platform/write_failure_log.h"
#include "tests/common/write_fault.h"
#include "tests/editor/editor_workbench_test.h"

using namespace zorvo;

namespace {

class Bookmarks : public EditorWorkbenchTest
{
protected:
    void SetUp() override
    {
        EditorWorkbenchTest::SetUp();
        installProjectBookmarks();
        for (const char *name : {"a.jal", "b.jal", "notes.txt", "a_jal.jpr"})
            makeFile(QString::fromLatin1(name), testsupport::readAll(testsupport::fixture(
                                                    QStringLiteral("marks/") + QString::fromLatin1(name))));
        wb = std::make_unique<openwb::Workbench>(iniPath());
    }
    void TearDown() override
    {
        wb.reset();
        EditorWorkbenchTest::TearDown();
    }

    CodeEditorWindow *open(const char *name, ItemKind kind)
    {
        return qobject_cast<CodeEditorWindow *>(
            wb->opener()->openDocument(path(QString::fromLatin1(name)), kind, 0, false));
    }
    static void caret(CodeEditorWindow *e, int line, int column)
    {
        e->textEdit->setCursorPosition(line - 1, column - 1);
    }
    static void press(CodeEditorWindow *e, int digit, bool set)
    {
        QTest::keyClick(e->textEdit, Qt::Key(Qt::Key_0 + digit),
                        set ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    static int bookmarkLine(CodeEditorWindow *e, int n)
    {
        int line = 0;
        return e && e->marks().bookmark(n, &line) ? line : 0;
    }
    static int caretLine(CodeEditorWindow *e)
    {
        int line = 0, index = 0;
        e->textEdit->getCursorPosition(&line, &index);
        return line + 1;
    }
    void closeWindow(CodeEditorWindow *e)
    {
        e->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    IniFile project(const char *name) const { return IniFile(projectFileOf(path(QString::fromLatin1(name)))); }

    std::unique_ptr<openwb::Workbench> wb;
};

TEST_F(Bookmarks, ProjectBookmarkMovesBetweenFilesAndTogglesOff)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    CodeEditorWindow *b = open("b.jal", ItemKind::JalSource);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->isMainFile);
    ProjectBookmarksWindow *list = bookmarkWindowFor(ItemKind::JalSource);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, bookmarkWindowFor(ItemKind::JalMain));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("JAL Bookmarks"));
    EXPECT_EQ(list->bookmarkTree->topLevelItem(0)->text(0), QStringLiteral("a"));
    EXPECT_EQ(bookmarkWindowFor(ItemKind::PythonSource), nullptr);

    const struct Step {
        CodeEditorWindow *editor;
        int line, column;
        const char *row4;
        int lineInA, lineInB;
    } steps[] = {
        {a, 40, 1, "a (1,40)", 40, 0},
        {b, 12, 5, "b (1,12)", 0, 12}, // moves: a.jal loses it
        {b, 12, 1, "", 0, 0},          // the same line again clears it
        {b, 20, 1, "b (1,20)", 0, 20},
        {b, 25, 1, "b (1,25)", 0, 25}, // another line of the same file moves it there
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.row4) + " at " + std::to_string(s.line));
        caret(s.editor, s.line, s.column);
        press(s.editor, 3, true);
        EXPECT_EQ(list->row(3)->text(0).toStdString(), s.row4);
        EXPECT_EQ(bookmarkLine(a, 3), s.lineInA);
        EXPECT_EQ(bookmarkLine(b, 3), s.lineInB);
    }
    // Only bookmark 3 was touched.
    for (int n = 0; n < 10; ++n)
        if (n != 3)
            EXPECT_EQ(list->row(n)->text(0), QString()) << n;
}

TEST_F(Bookmarks, TheListFollowsItsBookmarksThroughEdits)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    CodeEditorWindow *b = open("b.jal", ItemKind::JalSource);
    ASSERT_TRUE(a && b);
    caret(b, 12, 1);
    press(b, 3, true);
    caret(a, 40, 1);
    press(a, 5, true);
    ProjectBookmarksWindow *list = bookmarkWindowFor(ItemKind::JalMain);
    ASSERT_NE(list, nullptr);

    // Two lines above b's bookmark; three lines taken away above a's.
    b->textEdit->setCursorPosition(2, 0);
    b->textEdit->insert("-- one\n-- two\n");
    QCoreApplication::processEvents(); // the list looks once the change is done
    EXPECT_EQ(list->row(3)->text(0), QStringLiteral("b (1,14)"));
    EXPECT_EQ(list->row(5)->text(0), QStringLiteral("a (1,40)"));
    a->textEdit->setSelection(1, 0, 4, 0);
    a->textEdit->removeSelectedText();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->row(5)->text(0), QStringLiteral("a (1,37)"));
    EXPECT_EQ(list->row(3)->text(0), QStringLiteral("b (1,14)"));
    // Going to it from the list lands where the editor has it.
    list->gotoRow(list->row(3));
    EXPECT_EQ(caretLine(b), 14);
}

// Each kind of edit that moves a bookmark, one after the other on a's
// bookmark 5 (first at line 40), and the line the list then shows; an
// edit within lines moves none.
TEST_F(Bookmarks, TheListFollowsEveryEditThatMovesItsBookmark)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    ASSERT_NE(a, nullptr);
    caret(a, 40, 1);
    press(a, 5, true);
    ProjectBookmarksWindow *list = bookmarkWindowFor(ItemKind::JalMain);
    ASSERT_NE(list, nullptr);
    QsciScintilla *text = a->textEdit;
    const struct {
        const char *edit;
        std::function<void()> make;
        int line;
    } cases[] = {
        {"a line end typed above it", [&] { caret(a, 3, 1); QTest::keyClick(text, Qt::Key_Return); }, 41},
        {"that line end undone", [&] { text->undo(); }, 40},
        {"that undo redone", [&] { text->redo(); }, 41},
        {"characters typed above and on its line",
         [&] {
             caret(a, 2, 4);
             QTest::keyClicks(text, "xyz");
             caret(a, 41, 1);
             QTest::keyClicks(text, "-- ");
         },
         41},
        {"its line joined to the one above", [&] { caret(a, 41, 1); QTest::keyClick(text, Qt::Key_Backspace); }, 40},
        {"lines pasted above it", [&] { text->setCursorPosition(0, 0); text->insert("-- a\n-- b\n-- c\n"); }, 43},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit);
        c.make();
        QCoreApplication::processEvents();
        EXPECT_EQ(bookmarkLine(a, 5), c.line);
        EXPECT_EQ(list->row(5)->text(0), QStringLiteral("a (1,%1)").arg(c.line));
    }
}

TEST_F(Bookmarks, GoingToAProjectBookmarkOpensItsFile)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    CodeEditorWindow *b = open("b.jal", ItemKind::JalSource);
    caret(b, 12, 1);
    press(b, 7, true);
    closeWindow(b); // its bookmark goes into the project's list
    ASSERT_EQ(CodeEditorWindow::editorShowing(path("b.jal")), nullptr);
    ProjectBookmarksWindow *list = bookmarkWindowFor(ItemKind::JalMain);
    EXPECT_EQ(list->row(7)->text(0), QStringLiteral("b (1,12)"));

    // Ctrl+7 in the main program opens b.jal again, at its bookmark.
    caret(a, 1, 1);
    press(a, 7, false);
    CodeEditorWindow *b2 = CodeEditorWindow::editorShowing(path("b.jal"));
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(bookmarkLine(b2, 7), 12);
    EXPECT_EQ(caretLine(b2), 12);
    EXPECT_EQ(wb->w->activeChild(), b2);

    // A click on the row does the same from the main program.
    caret(b2, 1, 1);
    wb->w->bringChildToFront(a);
    list->gotoRow(list->row(7));
    EXPECT_EQ(wb->w->activeChild(), b2);
    EXPECT_EQ(caretLine(b2), 12);
    // A row without a bookmark does nothing.
    list->gotoRow(list->row(2));
    EXPECT_EQ(wb->w->activeChild(), b2);
}

TEST_F(Bookmarks, MainProgramStoresTheProjectAtClose)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    CodeEditorWindow *b = open("b.jal", ItemKind::JalSource);
    caret(a, 40, 5);
    press(a, 3, true);
    caret(b, 8, 3);
    press(b, 0, true);
    ProjectBookmarksWindow *list = bookmarkWindowFor(ItemKind::JalMain);
    // Stored with column 1 while the program is open ...
    EXPECT_EQ(list->row(3)->text(0), QStringLiteral("a (1,40)"));
    EXPECT_EQ(list->row(0)->text(0), QStringLiteral("b (1,8)"));

    // ... and with the editors' columns when it closes.
    const int tabsBefore = wb->tabCount();
    closeWindow(a);
    EXPECT_EQ(wb->tabCount(), tabsBefore - 1);
    EXPECT_EQ(bookmarkWindowFor(ItemKind::JalMain), nullptr);
    const IniFile ini = project("a.jal");
    EXPECT_EQ(ini.readSection("Bookmarks"), (QStringList{"formvis", "left", "top", "bm0", "bm3"}));
    EXPECT_EQ(ini.readString("Bookmarks", "bm3", ""), QStringLiteral("5,40,") + path("a.jal"));
    EXPECT_EQ(ini.readString("Bookmarks", "bm0", ""), QStringLiteral("3,8,") + path("b.jal"));

    // Opening the program again shows them in its list and its text.
    closeWindow(b);
    CodeEditorWindow *a2 = open("a.jal", ItemKind::JalMain);
    ProjectBookmarksWindow *again = bookmarkWindowFor(ItemKind::JalMain);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->row(3)->text(0), QStringLiteral("a (5,40)"));
    EXPECT_EQ(again->row(0)->text(0), QStringLiteral("b (3,8)"));
    int line = 0, column = 0;
    ASSERT_TRUE(a2->marks().bookmark(3, &line, &column));
    EXPECT_EQ(line, 40);
    EXPECT_EQ(column, 5);
    CodeEditorWindow *b2 = open("b.jal", ItemKind::JalSource);
    EXPECT_EQ(bookmarkLine(b2, 0), 8);
}

TEST_F(Bookmarks, MainProgramWithoutBookmarksWritesOnlyTheWindow)
{
    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    ASSERT_NE(a, nullptr);
    closeWindow(a);
    const IniFile ini = project("a.jal");
    EXPECT_EQ(ini.readSection("Bookmarks"), (QStringList{"formvis", "left", "top"}));
    EXPECT_EQ(ini.readInteger("Bookmarks", "left", -1), 120);
    EXPECT_EQ(ini.readInteger("Bookmarks", "top", -1), 80);
}

// A main program opened and closed again with nothing changed leaves its
// project file as it was, its time included, whatever else the file holds.
TEST_F(Bookmarks, MainProgramClosedWithoutAChangeLeavesItsProjectFile)
{
    const QString file = projectFileOf(path("a.jal"));
    closeWindow(open("a.jal", ItemKind::JalMain)); // writes what the fixture lacks
    QByteArray stored = bytesOrMissing(file);
    stored.replace("[Debug]", "[Other version]\nkey = with blanks\n\n[Debug]");
    ASSERT_TRUE(testsupport::writeAll(file, stored));
    const QDateTime anHourAgo = QFileInfo(file).lastModified().addSecs(-3600);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(f.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
    }
    closeWindow(open("a.jal", ItemKind::JalMain));
    EXPECT_EQ(bytesOrMissing(file), stored);
    EXPECT_EQ(QFileInfo(file).lastModified(), anHourAgo);
}

TEST_F(Bookmarks, SavingBookmarksLeavesTheRestOfTheProjectFile)
{
    const QString file = projectFileOf(path("a.jal"));
    IniFile seeded(file);
    seeded.writeString("Bookmarks", "bm6", "2,4," + path("gone.jal"));
    ASSERT_TRUE(seeded.updateFile());
    const IniFile before(file);

    CodeEditorWindow *a = open("a.jal", ItemKind::JalMain);
    caret(a, 10, 1);
    press(a, 1, true);
    ASSERT_TRUE(bookmarkWindowFor(ItemKind::JalMain)->saveBookmarkWindow());

    const IniFile after(file);
    EXPECT_EQ(after.readSections(), before.readSections());
    for (const QString &section : before.readSections())
        if (section != "Bookmarks")
            EXPECT_EQ(after.readSectionValues(section), before.readSectionValues(section)) << section.toStdString();
    // A bookmark whose file is gone stays listed and is stored again.
    EXPECT_EQ(bookmarkWindowFor(ItemKind::JalMain)->row(6)->text(0), QStringLiteral("gone (2,4)"));
    EXPECT_EQ(after.readString("Bookmarks", "bm6", ""), "2,4," + path("gone.jal"));
    EXPECT_EQ(after.readString("Bookmarks", "bm1", ""), "1,10," + path("a.jal"));

    // Going to it opens nothing.
    const int tabs = wb->tabCount();
    press(a, 6, false);
    EXPECT_EQ(wb->tabCount(), tabs);
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(Bookmarks, StoredPositionOffTheScreenComesBack)
{
    IniFile seeded(projectFileOf(path("a.jal")));
    seeded.writeInteger("Bookmarks", "left", -3000);
    seeded.writeInteger("Bookmarks", "top", 5000);
    seeded.writeBool("Bookmarks", "formvis", true);
    ASSERT_TRUE(seeded.updateFile());
    open("a.jal", ItemKind::JalMain);
    ProjectBookmarksWindow *list = bookmarkWindowFor(ItemKind::JalMain);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = list->frameGeometry();
    EXPECT_EQ(frame.left() + frame.width(), screen.left() + 50);
    EXPECT_EQ(frame.top(), screen.top() + screen.height() - 50);
}

TEST(KeepOnScreen, PullsBackWhatLeftTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const struct { QRect frame; QPoint expected; } cases[] = {
        {QRect(-3000, 5000, 200, 300), QPoint(-150, 750)},
        {QRect(100, 100, 200, 300), QPoint(100, 100)},
        {QRect(-140, -20, 200, 300), QPoint(-140, 0)},   // 60 pixels still show
        {QRect(1240, 10, 200, 300), QPoint(1230, 10)},
        {QRect(1230, 750, 200, 300), QPoint(1230, 750)}, // exactly 50 pixels
    };
    for (const auto &c : cases)
        EXPECT_EQ(keepOnScreen(c.frame, screen), c.expected) << c.frame.x() << "," << c.frame.y();
    // A second screen to the right keeps its own offset.
    EXPECT_EQ(keepOnScreen(QRect(5000, 5000, 200, 300), QRect(1280, 0, 1024, 768)), QPoint(2254, 718));
}

TEST_F(Bookmarks, TextDocumentKeepsItsOwnBookmarks)
{
    CodeEditorWindow *notes = open("notes.txt", ItemKind::AsciiEditor);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(bookmarkWindowFor(notes->kind), nullptr);
    caret(notes, 4, 3);
    press(notes, 0, true);
    caret(notes, 15, 1);
    press(notes, 5, true);
    caret(notes, 1, 1);
    press(notes, 5, false); // goes to its own bookmark
    EXPECT_EQ(caretLine(notes), 15);
    closeWindow(notes);

    const IniFile ini = project("notes.txt");
    EXPECT_EQ(ini.readSection("Bookmarks"), (QStringList{"bm0", "bm5"}));
    EXPECT_EQ(ini.readString("Bookmarks", "bm0", ""), QStringLiteral("3,4"));
    EXPECT_EQ(ini.readString("Bookmarks", "bm5", ""), QStringLiteral("1,15"));

    notes = open("notes.txt", ItemKind::AsciiEditor);
    EXPECT_EQ(bookmarkLine(notes, 0), 4);
    EXPECT_EQ(bookmarkLine(notes, 5), 15);
    EXPECT_EQ(bookmarkLine(notes, 1), 0);

    // Cleared again, it is gone from the file too.
    caret(notes, 4, 1);
    press(notes, 0, true);
    closeWindow(notes);
    EXPECT_EQ(project("notes.txt").readSection("Bookmarks"), QStringList{"bm5"});
}

// The project file of a document outside any project is written a couple
// of seconds after a bookmark changes, not only at the close, so that a
// crash keeps it.
TEST_F(Bookmarks, ADocumentsBookmarksAreWrittenSoonAfterAChange)
{
    const QString jpr = projectFileOf(path("notes.txt"));
    CodeEditorWindow *notes = open("notes.txt", ItemKind::AsciiEditor);
    ASSERT_NE(notes, nullptr);
    auto *delay = notes->findChild<QTimer *>(QStringLiteral("bookmarkWriteTimer"));
    ASSERT_NE(delay, nullptr);
    EXPECT_FALSE(delay->isActive()); // opening changes nothing
    EXPECT_LE(delay->interval(), 3000);

    caret(notes, 4, 3);
    press(notes, 0, true);
    ASSERT_TRUE(delay->isActive());
    EXPECT_EQ(bytesOrMissing(jpr), "<missing>"); // not at every key
    QMetaObject::invokeMethod(delay, "timeout");
    EXPECT_FALSE(delay->isActive());
    EXPECT_EQ(project("notes.txt").readString("Bookmarks", "bm0", ""), QStringLiteral("3,4"));

    // Lines typed above a bookmark move it; the save of the text writes it
    // where the saved file has it.
    notes->textEdit->setCursorPosition(0, 0);
    notes->textEdit->insert("new line\n");
    notes->saveFile(notes->fileName);
    ASSERT_TRUE(delay->isActive());
    QMetaObject::invokeMethod(delay, "timeout");
    EXPECT_EQ(project("notes.txt").readString("Bookmarks", "bm0", ""), QStringLiteral("3,5"));

    // A change undone before the delay ends writes nothing: a write would
    // meet the fault and be told.
    {
        ScopedWriteFault fault(jpr, WriteFault::NoSpace);
        DialogService::clearMessages();
        caret(notes, 10, 1);
        press(notes, 7, true);
        press(notes, 7, true);
        ASSERT_TRUE(delay->isActive());
        QMetaObject::invokeMethod(delay, "timeout");
        EXPECT_TRUE(DialogService::messages().isEmpty());
    }

    // Cleared, it is gone from the file as soon.
    caret(notes, 5, 1);
    press(notes, 0, true);
    QMetaObject::invokeMethod(delay, "timeout");
    EXPECT_TRUE(project("notes.txt").readSection("Bookmarks").isEmpty());
    closeWindow(notes);

    // A document that never had a bookmark gets no project file.
    const QString plain = makeFile("plain.txt", "one\ntwo\n");
    auto *other = qobject_cast<CodeEditorWindow *>(wb->opener()->openDocument(plain, ItemKind::AsciiEditor, 0, false));
    ASSERT_NE(other, nullptr);
    caret(other, 2, 1);
    press(other, 3, true);
    press(other, 3, true);
    QMetaObject::invokeMethod(other->findChild<QTimer *>(QStringLiteral("bookmarkWriteTimer")), "timeout");
    EXPECT_EQ(bytesOrMissing(projectFileOf(plain)), "<missing>");
}

// A project file that cannot be written keeps what it held; the user is
// told once, and the next change after the fault is gone writes it.
TEST_F(Bookmarks, ADocumentsBookmarksThatCannotBeWrittenLeaveTheOldFileAndAreToldOnce)
{
    const QString jpr = projectFileOf(path("notes.txt"));
    for (const NamedWriteFault &f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        const QByteArray old = "[Other]\nkept=1\n\n[Bookmarks]\nbm5=1,15\n";
        ASSERT_TRUE(testsupport::writeAll(jpr, old));
        CodeEditorWindow *notes = open("notes.txt", ItemKind::AsciiEditor);
        ASSERT_NE(notes, nullptr);
        ASSERT_EQ(bookmarkLine(notes, 5), 15);
        auto *delay = notes->findChild<QTimer *>(QStringLiteral("bookmarkWriteTimer"));
        DialogService::clearMessages();
        {
            ScopedWriteFault fault(jpr, f.fault);
            caret(notes, 2, 1);
            press(notes, 1, true);
            QMetaObject::invokeMethod(delay, "timeout");
            EXPECT_EQ(bytesOrMissing(jpr), old);
            ASSERT_EQ(DialogService::messages().size(), 1);
            EXPECT_TRUE(DialogService::messages().front().contains(jpr));
            EXPECT_TRUE(DialogService::messages().front().contains(QString::fromLatin1(f.reason)));
            // Told once: a further change that fails says nothing more.
            caret(notes, 3, 1);
            press(notes, 2, true);
            QMetaObject::invokeMethod(delay, "timeout");
            EXPECT_EQ(bytesOrMissing(jpr), old);
            EXPECT_EQ(DialogService::messages().size(), 1);
            EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
        }
        caret(notes, 4, 1);
        press(notes, 3, true);
        QMetaObject::invokeMethod(delay, "timeout");
        const IniFile ini = project("notes.txt");
        // The key that did not change stays where it stood.
        EXPECT_EQ(ini.readSection("Bookmarks"), (QStringList{"bm5", "bm1", "bm2", "bm3"}));
        EXPECT_EQ(ini.readString("Other", "kept", ""), QStringLiteral("1"));
        EXPECT_EQ(DialogService::messages().size(), 1);
        closeWindow(notes);
        WriteFailureLog::take();
        QFile::remove(jpr);
    }
}

// A document's project file holds more than this program writes there:
// another version's keys and sections, a long value, a bookmark in another
// version's form, one past the end of the text. Opening and closing the
// document without a change leaves it byte for byte, and a changed bookmark
// changes only its own key.
TEST_F(Bookmarks, ADocumentsProjectFileIsWrittenOnlyWhereABookmarkChanged)
{
    const QString jpr = projectFileOf(path("notes.txt"));
    const QByteArray longValue(200000, 'x');
    const QByteArray stored = "; written by another version\r\n[Bookmarks]\r\nformvis=1\r\nleft = 40\r\ntop=60\r\n"
                              "bm3=1,12,/old/place/notes.txt\r\nbm4=1,500\r\nbm6=2,7\r\nhistory="
                              + longValue + "\r\n\r\n[Window]\r\nzoom=3\r\n";
    struct Case {
        const char *name;
        std::function<void(CodeEditorWindow *)> edit;
        QStringList bookmarkKeys; // "bm" keys after the close, in file order; empty: the file as stored
        const char *bm4;
        const char *bm6;
    };
    const Case cases[] = {
        {"nothing done", [](CodeEditorWindow *) {}, {}, "1,500", "2,7"},
        {"text typed far from every bookmark",
         [](CodeEditorWindow *e) {
             caret(e, 20, 1);
             e->textEdit->insert("more ");
         },
         {}, "1,500", "2,7"},
        {"a bookmark set", [](CodeEditorWindow *e) { caret(e, 2, 1); press(e, 8, true); },
         {"bm3", "bm4", "bm6", "bm8"}, "1,500", "2,7"},
        {"a bookmark cleared", [](CodeEditorWindow *e) { caret(e, 7, 1); press(e, 6, true); },
         {"bm3", "bm4"}, "1,500", ""},
        {"a line added above a bookmark",
         [](CodeEditorWindow *e) {
             caret(e, 1, 1);
             e->textEdit->insert("new line\n");
         },
         // The bookmark past the end stood on the last line, and moves with it.
         {"bm3", "bm4", "bm6"}, "1,22", "2,8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeFile("notes.txt", testsupport::readAll(testsupport::fixture(QStringLiteral("marks/notes.txt"))));
        ASSERT_TRUE(testsupport::writeAll(jpr, stored));
        const QDateTime anHourAgo = QFileInfo(jpr).lastModified().addSecs(-3600);
        {
            QFile f(jpr);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ASSERT_TRUE(f.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
        }
        CodeEditorWindow *notes = open("notes.txt", ItemKind::AsciiEditor);
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(bookmarkLine(notes, 6), 7);
        c.edit(notes);
        closeWindow(notes);
        if (c.bookmarkKeys.isEmpty()) {
            EXPECT_EQ(bytesOrMissing(jpr), stored);
            EXPECT_EQ(QFileInfo(jpr).lastModified(), anHourAgo); // not even written again
            continue;
        }
        const IniFile ini(jpr);
        QStringList keys = ini.readSection("Bookmarks");
        keys.removeIf([](const QString &k) { return !k.startsWith(QLatin1String("bm")); });
        EXPECT_EQ(keys, c.bookmarkKeys);
        // What this program does not own, and the bookmarks it did not
        // change, stay as the file had them.
        EXPECT_EQ(ini.readString("Bookmarks", "formvis", ""), QStringLiteral("1"));
        EXPECT_EQ(ini.readString("Bookmarks", "left", ""), QStringLiteral("40"));
        EXPECT_EQ(ini.readString("Bookmarks", "top", ""), QStringLiteral("60"));
        EXPECT_EQ(ini.readString("Bookmarks", "history", "").size(), longValue.size());
        EXPECT_EQ(ini.readString("Window", "zoom", ""), QStringLiteral("3"));
        EXPECT_EQ(ini.readString("Bookmarks", "bm3", ""), QStringLiteral("1,12,/old/place/notes.txt"));
        EXPECT_EQ(ini.readString("Bookmarks", "bm4", ""), QString::fromLatin1(c.bm4));
        EXPECT_EQ(ini.readString("Bookmarks", "bm6", ""), QString::fromLatin1(c.bm6));
        EXPECT_TRUE(bytesOrMissing(jpr).startsWith("; written by another version\r\n"));
    }
}

// A bookmark cleared before the close loses its key, each entry of it where
// the project file repeats it in another spelling (a repeat left behind
// would bring the bookmark back), in a section of thousands of other keys;
// every other line of the file stays as it was, byte for byte. The same for
// a document's own bookmarks and for the list of a JAL main program.
TEST_F(Bookmarks, AClearedBookmarkTakesEveryEntryOfItsKeyAndNothingElse)
{
    QByteArray others;
    for (int i = 0; i < 5000; ++i)
        others += "note" + QByteArray::number(i) + "=kept " + QByteArray::number(i) + "\r\n";
    struct Case {
        const char *document;
        ItemKind kind;
        int bookmark, line;
        QByteArray head;   // the file up to the bookmark's first entry
        QByteArray first;  // the bookmark's entry
        QByteArray middle; // the lines between its entries
        QByteArray repeat; // its entry again
        QByteArray tail;
    };
    const QByteArray jal = path("a.jal").toUtf8();
    const Case cases[] = {
        {"notes.txt", ItemKind::AsciiEditor, 6, 7, "[Bookmarks]\r\n; kept by hand\r\nbm2=1,9\r\n", "bm6=2,7\r\n",
         others + "bm60=not a bookmark\r\n", "BM6=1,3\r\n", "bm7=x\r\n\r\n[Other]\r\nbm6=another section\r\n"},
        {"a.jal", ItemKind::JalMain, 3, 40,
         "[JAL]\r\nlibpath=/opt/jal/lib/\r\n\r\n[Bookmarks]\r\nformvis=0\r\nleft=120\r\ntop=80\r\n; kept by hand\r\n",
         "bm3=5,40," + jal + "\r\n", others + "bm30=not a bookmark\r\n", "Bm3=1,2," + jal + "\r\n",
         // With what the close of a main program writes besides, as it writes it.
         "\r\n[Debug]\r\nN=1\r\nbm3=another section\r\n\r\n[General]\r\nPanel_treeview=0\r\n"
         "Panel_treeviewwidth=200\r\n\r\n[Special Marks]\r\nformvis=0\r\nleft=0\r\ntop=0\r\nwidth=260\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        const QString jpr = projectFileOf(path(QString::fromLatin1(c.document)));
        ASSERT_TRUE(testsupport::writeAll(jpr, c.head + c.first + c.middle + c.repeat + c.tail));
        CodeEditorWindow *e = open(c.document, c.kind);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(bookmarkLine(e, c.bookmark), c.line);
        caret(e, c.line, 1);
        press(e, c.bookmark, true); // toggles it off
        ASSERT_EQ(bookmarkLine(e, c.bookmark), 0);
        closeWindow(e);
        EXPECT_EQ(bytesOrMissing(jpr), c.head + c.middle + c.tail);

        e = open(c.document, c.kind);
        EXPECT_EQ(bookmarkLine(e, c.bookmark), 0);
        closeWindow(e);
    }
}

TEST(DocumentBookmarkValues, ReadAsColumnAndLine)
{
    IniFile ini(QString{});
    ini.setText("[Bookmarks]\nbm0=3,4\nbm1=x,7\nbm2=2,y\nbm3=0,9\nbm4=\nbm5=6\nbm6=1,12,extra\nbm9=-1,3\n");
    const QList<DocumentBookmark> expected = {{0, 3, 4}, {2, 2, 0}, {5, 6, 0}, {6, 1, 0}};
    EXPECT_EQ(readDocumentBookmarks(ini), expected);
}

TEST(ProjectBookmarkValues, SplitAtTheFirstTwoCommas)
{
    BookmarkEntry e;
    ASSERT_TRUE(ProjectBookmarkList::parseValue("4,7,/p/a,b.jal", e));
    EXPECT_EQ(e.column, 4);
    EXPECT_EQ(e.line, 7);
    EXPECT_EQ(e.file, QStringLiteral("/p/a,b.jal"));
    ASSERT_TRUE(ProjectBookmarkList::parseValue("1,12,c:\\work\\Blink.jal", e));
    EXPECT_EQ(storedFileBaseName(e.file), QStringLiteral("Blink"));
    EXPECT_FALSE(ProjectBookmarkList::parseValue("", e));
    EXPECT_FALSE(e.isSet());
    ProjectBookmarkList list;
    ASSERT_TRUE(ProjectBookmarkList::parseValue("z,3,/p/x.jal", list.entries[2]));
    EXPECT_EQ(list.rowText(2), QString()); // a column that does not parse is not set
}

} // namespace
