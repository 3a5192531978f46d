// Save As in a code editor inside the real main window: the window goes on
// with the new file, so its tab must name that file, and opening the old
// file again gives it a window of its own instead of the renamed one.
#include <QCoreApplication>
#include <QTabBar>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/document_converters.h"
#include "editor/window/code_editor_window.h"
#include "tests/editor/editor_workbench_test.h"

using namespace zorvo;

namespace {

class QaSaveAsTab : public EditorWorkbenchTest
{
};

TEST_F(QaSaveAsTab, TabNamesTheFileTheWindowNowEdits)
{
    const QString oldFile = makeFile(QStringLiteral("Notes.txt"), "first\n");
    const QString newFile = path(QStringLiteral("Renamed.txt"));
    openwb::Workbench wb(iniPath());
    wb.addNode(oldFile, ItemKind::AsciiEditor);
    auto *editor = qobject_cast<CodeEditorWindow *>(wb.opener()->openDocument(oldFile, ItemKind::AsciiEditor, 0, false));
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(wb.w->tabCaption(editor), QStringLiteral("Notes.txt"));

    editor->textEdit->append(QStringLiteral("more\n"));
    ASSERT_TRUE(editor->saveAs(newFile));
    QCoreApplication::processEvents(); // the request to add the file to the tree is posted

    EXPECT_EQ(editor->fileName, newFile);
    EXPECT_EQ(wb.w->tabCaption(editor).toStdString(), "Renamed.txt");
    EXPECT_EQ(testsupport::readAll(oldFile), QByteArray("first\n")); // the old file stays as it was

    // The old file is no longer shown: opening it gives a second window.
    ChildWindow *again = wb.opener()->openDocument(oldFile, ItemKind::AsciiEditor, 0, false);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, editor);
    EXPECT_EQ(wb.w->tabCaption(again).toStdString(), "Notes.txt");
}

} // namespace
