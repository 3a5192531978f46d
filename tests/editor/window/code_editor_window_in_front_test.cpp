// Messages and questions about a text stand over that text: the "opened
// read-only" message of an opening comes once the new window is the current
// one of the main window, its tab selected and shown; the question the save
// on leaving a window asks about a file another program changed comes once
// the switch to the other window is over, and once per change.
#include <QCoreApplication>
#include <QTabBar>

#include "platform/dialog_service.h"
#include "shell/child/disk_file_guard.h"
#include "tests/shell/seen_at_dialog.h"
#include "tests/editor/editor_workbench_test.h"

using namespace zorvo;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

class CodeInFront : public EditorWorkbenchTest
{
protected:
    void watchDialogs(openwb::Workbench &wb, int answer) { testsupport::watchDialogs(wb.w.get(), dialogs, answer); }
    CodeEditorWindow *open(openwb::Workbench &wb, const QString &file, bool settle = true)
    {
        auto *w = qobject_cast<CodeEditorWindow *>(wb.opener()->openDocument(file, ItemKind::AsciiEditor, 0, false));
        if (settle)
            QCoreApplication::processEvents();
        return w;
    }

    std::vector<testsupport::SeenAtDialog> dialogs;
};

} // namespace

// A file whose bytes the editor could not write back the same (UTF-16 with
// an unpaired surrogate) opens read-only and says why.
TEST_F(CodeInFront, AFileThatCouldNotComeBackOpensReadOnlyAndSaysSoOverItsOwnText)
{
    for (const bool firstDocument : {true, false}) {
        SCOPED_TRACE(firstDocument ? "first document" : "over another text");
        openwb::Workbench wb(iniPath());
        if (!firstDocument)
            ASSERT_NE(open(wb, makeFile(QStringLiteral("before.txt"), "before\n")), nullptr);
        const QString file = makeFile(QStringLiteral("broken.txt"), QByteArray("\xFF\xFE" "a\0" "\x00\xD8" "b\0", 8));
        dialogs.clear();
        watchDialogs(wb, mrOk);
        CodeEditorWindow *w = open(wb, file, false);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(dialogs.empty()) << "not before the window is taken in and shown";
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_TRUE(dialogs[0].text.startsWith(file + QStringLiteral(" is opened read-only: ")))
            << dialogs[0].text.toStdString();
        EXPECT_EQ(dialogs[0].current, w);
        EXPECT_EQ(dialogs[0].selectedTab, w);
        EXPECT_TRUE(dialogs[0].currentShown);
        EXPECT_TRUE(w->textEdit->isReadOnly());
        DialogService::setHandler(nullptr);
    }
}

TEST_F(CodeInFront, TheQuestionOfTheSaveOnLeavingComesOnceTheOtherWindowIsShownAndOncePerChange)
{
    openwb::Workbench wb(iniPath());
    const QString file = makeFile(QStringLiteral("notes.txt"), "first version\n");
    CodeEditorWindow *other = open(wb, makeFile(QStringLiteral("other.txt"), "other\n"));
    CodeEditorWindow *edited = open(wb, file);
    ASSERT_TRUE(other && edited);
    edited->textEdit->insert(QStringLiteral("typed "));
    ASSERT_TRUE(edited->textEdit->isModified());
    const QByteArray elsewhere = "changed elsewhere, and longer\n";
    ASSERT_TRUE(writeAll(file, elsewhere));
    dialogs.clear();
    watchDialogs(wb, DiskFileGuard::CancelAnswer);

    wb.w->bringChildToFront(other);
    EXPECT_TRUE(dialogs.empty()) << "not in the middle of the switch";
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, DiskFileGuard::changedQuestion(file));
    EXPECT_EQ(dialogs[0].current, other);
    EXPECT_EQ(dialogs[0].selectedTab, other);
    EXPECT_TRUE(dialogs[0].currentShown);
    EXPECT_EQ(readAll(file), elsewhere);
    EXPECT_TRUE(edited->textEdit->isModified());

    // The same change is not asked about again.
    wb.w->bringChildToFront(edited);
    QCoreApplication::processEvents();
    wb.w->bringChildToFront(other);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(readAll(file), elsewhere);

    // A new change is; Overwrite writes the text once the switch is over.
    ASSERT_TRUE(writeAll(file, elsewhere + "more\n"));
    watchDialogs(wb, DiskFileGuard::OverwriteAnswer);
    wb.w->bringChildToFront(edited);
    QCoreApplication::processEvents();
    wb.w->bringChildToFront(other);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].current, other);
    EXPECT_TRUE(readAll(file).startsWith("typed first version")) << readAll(file).toStdString();
    EXPECT_FALSE(edited->textEdit->isModified());
}
