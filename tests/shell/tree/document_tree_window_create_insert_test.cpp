// "Create & Insert New" with the real save dialog: picking a file that already
// exists adds its node without a "replace it?" question, because nothing is
// written; the user's file stays as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/dialog_service.h"
#include "shell/tree/document_tree_window.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Drives createAndInsertNew() on a real window whose save dialog is modal. Each test therefore
// starts a repeating timer before the call: its timeouts run in the dialog's own event loop, act
// on the active modal widget and have to end it, because the call returns only after that. Before
// the call each test resets the dialog hooks, turns test mode on, loads the default tree from a
// temporary folder and sets a target node. The results are read afterwards from values the timer
// captured by reference, and from the selected node where an item was added.
TEST(QaCreateInsertDialog, ExistingFileIsTakenWithoutAReplaceQuestion)
{
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("kept.txt");
    ASSERT_TRUE(testsupport::writeAll(existing, "-- mine\n"));

    DocumentTreeWindow w;
    w.setSettingsFileName(dir.filePath("settings.ini"));
    w.setProgramFilePath(dir.filePath("zorvo"));
    w.loadTree(); // the default tree
    w.show();
    TreeNode *root = w.treeData().root();
    ASSERT_TRUE(root && root->childCount() == 1); // "My First Text Document"
    w.setTargetNode(root->child(0), false);

    bool sawDialog = false;
    bool sawQuestion = false;
    // Counts only the timeouts that come after the dialog was filled in. At 20 ms each, the 101st
    // gives up after about two seconds, so a dialog that stays open makes the test fail instead of
    // hang.
    int ticks = 0;
    // One timer drives the modal dialogs; it lives no longer than this test.
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // The question box is looked for first because it would be the active modal widget on top
        // of the file dialog. Rejecting it hands control back to the file dialog, and the flag
        // then fails the test.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            sawQuestion = true;
            box->reject();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (!sawDialog) {
                sawDialog = true;
                dialog->setDirectory(dir.path());
                if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(QStringLiteral("kept.txt"));
                else
                    dialog->selectFile(QStringLiteral("kept.txt"));
                // Queued, so accept() runs after this timeout handler has returned. A question
                // that accept() opened modally would then not sit inside the timer's own handler,
                // and later timeouts could still see and dismiss it.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else if (++ticks > 100) {
                dialog->reject(); // never hang: the question kept it open
            }
        }
    });
    driver.start();
    w.createAndInsertNew();
    driver.stop();

    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(sawQuestion);
    TreeNode *sel = w.tree()->selectedNode();
    ASSERT_TRUE(sel);
    EXPECT_EQ(w.NodeData(sel).TG.toStdString(), existing.toStdString());
    EXPECT_EQ(testsupport::readAll(existing), QByteArray("-- mine\n"));
    DialogService::resetTestHooks();
}

TEST(QaCreateInsertDialog, TheDialogListsTheFilesOfTheTargetsFolder)
{
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(testsupport::writeAll(dir.filePath("a.jal"), "-- a\n"));
    ASSERT_TRUE(testsupport::writeAll(dir.filePath("README"), "r\n"));

    DocumentTreeWindow w;
    w.setSettingsFileName(dir.filePath("settings.ini"));
    w.setProgramFilePath(dir.filePath("zorvo"));
    w.loadTree();
    w.show();
    TreeNode *node = w.treeData().root()->child(0);
    const struct {
        QString target;
        QStringList filters;
        QString folder;
    } cases[] = {
        {dir.filePath("a.jal"), {"jal-files (*.jal)", "all files (*)"}, dir.path()},
        {dir.filePath("README"), {"all files (*)"}, dir.path()},
        {"https://example.org/", {"all files (*)"}, QString()},
    };
    for (const auto &c : cases) {
        w.NodeData(node).TG = c.target;
        w.setTargetNode(node, false);
        QStringList filters;
        QString folder;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                // The first timeout that finds the dialog copies what it shows and cancels it. If
                // no dialog came up, both variables would stay empty and the filter comparison
                // would fail.
                filters = dialog->nameFilters();
                folder = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        driver.start();
        w.createAndInsertNew();
        driver.stop();
        EXPECT_EQ(filters, c.filters) << c.target.toStdString();
        // README has no extension, and a filter built from an empty one would read "(*.)" and
        // match next to nothing. Such targets must offer "all files (*)" alone, while a.jal gives
        // its own filter first.
        for (const QString &f : filters)
            EXPECT_FALSE(f.contains("(*.)")) << f.toStdString();
        // An empty expected folder means that the folder is not checked: a web address names no
        // local folder to start in.
        if (!c.folder.isEmpty())
            EXPECT_EQ(folder, c.folder);
    }
    DialogService::resetTestHooks();
}

// A web address typed into the dialog stays that address: the new item opens
// it in the web browser instead of naming "<folder>/http:/host/page".
TEST(QaCreateInsertDialog, TypedWebAddressStaysAnAddress)
{
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(testsupport::writeAll(dir.filePath("a.txt"), "a\n"));

    DocumentTreeWindow w;
    w.setSettingsFileName(dir.filePath("settings.ini"));
    w.setProgramFilePath(dir.filePath("zorvo"));
    w.loadTree();
    w.show();
    TreeNode *node = w.treeData().root()->child(0);
    w.NodeData(node).TG = dir.filePath("a.txt");
    w.setTargetNode(node, false);

    const QString address = QStringLiteral("http://127.0.0.1:8765/index.html");
    bool typed = false;
    int ticks = 0;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!typed) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(edit);
            typed = true;
            edit->setText(address);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (++ticks > 100) {
            dialog->reject();
        }
    });
    driver.start();
    w.createAndInsertNew();
    driver.stop();

    ASSERT_TRUE(typed);
    TreeNode *sel = w.tree()->selectedNode();
    // The selection must have moved to a new item. Without the second condition the checks below
    // could be reading the target node.
    ASSERT_TRUE(sel && sel != node);
    EXPECT_EQ(w.NodeData(sel).TG, address);
    EXPECT_EQ(w.NodeData(sel).FK1, 14); // the web browser
    EXPECT_EQ(sel->imageIndex, 13);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("http:")));
    DialogService::resetTestHooks();
}

} // namespace
