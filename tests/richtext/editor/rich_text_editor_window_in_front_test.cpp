// Messages and questions about a page stand over that page: the "opened
// read-only" messages of an opening come once the new window is the current
// one of the main window, its tab selected and shown, never over an empty tab
// strip or the page shown before; the question the save on leaving a page
// asks about a file another program changed comes once the switch to the
// other page is over, and once per change.
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/html/html_page_file.h"
#include "shell/child/disk_file_guard.h"
#include "tests/shell/seen_at_dialog.h"
#include "tests/common/test_support.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Fixture on top of the workbench fixture: SetUp registers a factory, so openDocument with
// HtmlRtfEditor makes real editor windows, and watchDialogs notes in `dialogs` which page stood in
// front as a dialog came up. Messages and questions are posted, not shown inside the opening or
// the switch, so a test looks at `dialogs` once before processEvents() and once after it.
class RichInFront : public openwb::WorkbenchTest
{
protected:
    // The base fixture is set up first here and taken down last in TearDown, so what this class
    // installs lives inside the workbench's own set-up.
    void SetUp() override
    {
        openwb::WorkbenchTest::SetUp();
        installHtmlPageFiles();
        RichTextEditorWindow::hooks() = {};
        // iniPath() is asked when a window is made, not when the factory is registered.
        ChildFactoryRegistry::registerFactory(ItemKind::HtmlRtfEditor, [this](QWidget *parent) -> ChildWindow * {
            return new RichTextEditorWindow(iniPath(), parent);
        });
    }
    // The hooks are static and shared by the windows of the whole process; they are cleared on
    // both sides so that no other test meets them.
    void TearDown() override
    {
        RichTextEditorWindow::hooks() = {};
        openwb::WorkbenchTest::TearDown();
    }

    // A second call in the same test changes the answer but keeps the dialogs already noted; the
    // last test counts on that when it expects two.
    void watchDialogs(openwb::Workbench &wb, int answer) { testsupport::watchDialogs(wb.w.get(), dialogs, answer); }
    // Events run before it returns, so a message due for the new page has already come up by then.
    // A test that has to look before that moment calls openDocument itself. The result is null
    // when the opener gives no rich-text window.
    RichTextEditorWindow *open(openwb::Workbench &wb, const QString &file)
    {
        auto *w = qobject_cast<RichTextEditorWindow *>(wb.opener()->openDocument(file, ItemKind::HtmlRtfEditor, 0, false));
        QCoreApplication::processEvents();
        return w;
    }

    std::vector<testsupport::SeenAtDialog> dialogs;
};

} // namespace

// Each kind of file is opened twice, as the first document and over another page, because the tab
// strip is empty in one round and shows a different page in the other.
TEST_F(RichInFront, AnOpeningsReadOnlyMessageComesOverTheNewPage)
{
    struct Case {
        const char *name;
        const char *file;
        QByteArray content;
        bool markedReadOnly;
        const char *said; // a piece of the message
    };
    // The NUL case gives its length, 6 + 1 + 5 + 1 = 13 bytes; without it QByteArray would end at
    // the NUL and hold just "before", a plain file with no reason to be read-only.
    const Case cases[] = {
        {"no permission to write", "locked.htm", "<html><body><p>locked</p></body></html>", true,
         " is opened read-only: "},
        {"a NUL in a text file", "nul.txt", QByteArray("before\0after\n", 13), false, " is opened read-only: "},
        {"footnotes", "notes.rtf", "{\\rtf1\\ansi body{\\footnote a note}\\par}", false, "footnote"},
        {"hidden text", "hidden.rtf", "{\\rtf1\\ansi shown {\\v hidden} text\\par}", false, "hidden text"},
        {"a text box", "box.rtf",
         "{\\rtf1\\ansi before {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt in the box\\par}}} "
         "after\\par}",
         false, "text box"},
    };
    for (const bool firstDocument : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (firstDocument ? " / first document" : " / over another page"));
            openwb::Workbench wb(iniPath());
            const QString shownBefore = makeFile(QStringLiteral("before.htm"), "<html><body><p>before</p></body></html>");
            // open() also runs the events of this first page, so nothing of it is still pending
            // when `dialogs` is cleared below.
            ChildWindow *before = firstDocument ? nullptr : open(wb, shownBefore);
            if (!firstDocument)
                ASSERT_NE(before, nullptr);
            const QString file = makeFile(QString::fromLatin1(c.file), c.content);
            if (c.markedReadOnly)
                QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser);
            dialogs.clear();
            watchDialogs(wb, mrOk);
            // Not through open(), which would run the events: the next check needs the moment
            // between the opening and its message.
            auto *w = qobject_cast<RichTextEditorWindow *>(
                wb.opener()->openDocument(file, ItemKind::HtmlRtfEditor, 0, false));
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(dialogs.empty()) << "not before the window is taken in and shown";
            QCoreApplication::processEvents();
            // ASSERT, since dialogs[0] is read below. The text printed on failure has to allow for
            // an empty list, as zero dialogs is one way to fail.
            ASSERT_EQ(dialogs.size(), 1u) << (dialogs.empty() ? "" : dialogs.back().text.toStdString());
            EXPECT_TRUE(dialogs[0].text.contains(QLatin1String(c.said))) << dialogs[0].text.toStdString();
            EXPECT_EQ(dialogs[0].current, w);
            EXPECT_EQ(dialogs[0].selectedTab, w);
            EXPECT_TRUE(dialogs[0].currentShown);
            EXPECT_TRUE(w->documentView->isReadOnly());
            // Told once: coming back to the page says nothing more.
            if (!firstDocument) {
                wb.w->bringChildToFront(before);
                QCoreApplication::processEvents();
                wb.w->bringChildToFront(w);
                QCoreApplication::processEvents();
                EXPECT_EQ(dialogs.size(), 1u);
            }
            // The second round makes a file of the same name, so the write permission is given
            // back first.
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // The handler was set up with this round's main window, which goes at the end of the
            // block.
            DialogService::setHandler(nullptr);
        }
    }
}

// A page opened behind another (as a session comes back) tells its message
// when the user comes to it, over it.
TEST_F(RichInFront, APageOpenedBehindAnotherTellsWhenItComesToTheFront)
{
    openwb::Workbench wb(iniPath());
    const QString notes = makeFile(QStringLiteral("notes.rtf"), "{\\rtf1\\ansi body{\\footnote a note}\\par}");
    const QString front = makeFile(QStringLiteral("front.htm"), "<html><body><p>front</p></body></html>");
    watchDialogs(wb, mrOk);
    // Opened without running events: the message has to be still pending when the next document
    // takes the front.
    auto *behind = qobject_cast<RichTextEditorWindow *>(wb.opener()->openDocument(notes, ItemKind::HtmlRtfEditor, 0, false));
    ASSERT_NE(behind, nullptr);
    ChildWindow *shown = wb.opener()->openDocument(front, ItemKind::HtmlRtfEditor, 0, false);
    ASSERT_NE(shown, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.empty()) << dialogs.front().text.toStdString();
    wb.w->bringChildToFront(behind);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].text.contains(QLatin1String("footnote"))) << dialogs[0].text.toStdString();
    EXPECT_EQ(dialogs[0].current, behind);
    EXPECT_EQ(dialogs[0].selectedTab, behind);
    EXPECT_TRUE(dialogs[0].currentShown);
}

TEST_F(RichInFront, TheQuestionOfTheSaveOnLeavingComesOnceTheOtherPageIsShownAndOncePerChange)
{
    openwb::Workbench wb(iniPath());
    const QString page = makeFile(QStringLiteral("page.htm"), "<html><body><p>first version</p></body></html>");
    const QString other = makeFile(QStringLiteral("other.htm"), "<html><body><p>other page</p></body></html>");
    ChildWindow *otherWindow = open(wb, other);
    // Opened last, so this page is the current one and the switch below leaves it.
    auto *edited = open(wb, page);
    ASSERT_TRUE(otherWindow && edited);
    ASSERT_EQ(wb.w->mdiArea()->currentSubWindow(), edited);
    QTextCursor(edited->document().textDocument()).insertText(QStringLiteral("typed "));
    // Longer than the version the window read, so the file differs in size as well as in content;
    // the later change adds one more byte for the same reason.
    const QByteArray elsewhere = "<html><body><p>changed elsewhere, and longer</p></body></html>";
    ASSERT_TRUE(writeAll(page, elsewhere));
    dialogs.clear();
    watchDialogs(wb, DiskFileGuard::CancelAnswer);

    // Leaving the modified page starts its save, which finds the file changed on disk; the
    // question has to wait until the events run.
    wb.w->bringChildToFront(otherWindow);
    EXPECT_TRUE(dialogs.empty()) << "not in the middle of the switch";
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, DiskFileGuard::changedQuestion(page));
    EXPECT_EQ(dialogs[0].current, otherWindow);
    EXPECT_EQ(dialogs[0].selectedTab, otherWindow);
    EXPECT_TRUE(dialogs[0].currentShown);
    // Cancel loses neither side: the other program's bytes stay on disk and the typed text stays
    // in the window, still modified.
    EXPECT_EQ(readAll(page), elsewhere);
    EXPECT_TRUE(edited->isModified());

    // The same change is not asked about again as the page is left again.
    wb.w->bringChildToFront(edited);
    QCoreApplication::processEvents();
    wb.w->bringChildToFront(otherWindow);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(readAll(page), elsewhere);

    // A new change is; Overwrite writes the page once the switch is over.
    ASSERT_TRUE(writeAll(page, elsewhere + "\n"));
    // The answer is now Overwrite, while the first question stays in the list as dialogs[0].
    watchDialogs(wb, DiskFileGuard::OverwriteAnswer);
    wb.w->bringChildToFront(edited);
    QCoreApplication::processEvents();
    wb.w->bringChildToFront(otherWindow);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].current, otherWindow);
    // The word "typed" was in the window alone, so finding it on disk shows that the editor's text
    // was written.
    EXPECT_TRUE(readAll(page).contains("typed")) << readAll(page).toStdString();
    EXPECT_FALSE(edited->isModified());
}
