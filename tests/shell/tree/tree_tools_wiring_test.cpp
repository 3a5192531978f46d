// The running workbench reaches the search and the import: "Search in List
// ..." of both trees opens the search over that tree, and the Global
// Settings' "Import Brasswick Tree" imports into the document tree.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "shell/settings/global_settings_dialog.h"
#include "shell/tree/old_tree_import_window.h"
#include "shell/tree/tree_search_dialog.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

namespace {

using openwb::Workbench;

// Drives a whole Workbench through its own menus and buttons to show that the tree tools act on
// the right tree. Both tests meet windows that block their caller, so they queue a zero timer
// first, make the blocking call, and let the timer operate the window from inside its event loop.
// What the timer saw comes back through captured locals, which are checked after the call returns.
class TreeToolsWiringTest : public openwb::WorkbenchTest
{
protected:
    void TearDown() override
    {
        // The chooser is static, so a replacement set by one test would stay in force for the
        // next; the empty function removes it.
        OldTreeImportWindow::setFileChooser({});
        openwb::WorkbenchTest::TearDown();
    }
};

QAction *menuAction(QMenu *menu, const QString &text)
{
    // Sends the signal a real popup sends, so slots that fill or enable entries on showing have
    // run before the texts are compared.
    emit menu->aboutToShow();
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

TEST_F(TreeToolsWiringTest, SearchInListSearchesTheTreeWhoseMenuWasUsed)
{
    Workbench wb(iniPath());
    struct Seen {
        bool shown = false;
        QStringList results;
        QObject *sender = nullptr;
    };
    auto searchFor = [](Seen &seen, const QString &text) {
        // Must be queued before trigger(), which does not return while the dialog runs. The text
        // is captured by value, while seen is a reference and has to outlive the timer.
        QTimer::singleShot(0, [&seen, text] {
            auto *d = qobject_cast<TreeSearchDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen.shown = true;
            d->searchEdit->setText(text);
            d->searchButton->click();
            for (int i = 0; i < d->resultsTree->topLevelItemCount(); ++i)
                seen.results << d->resultsTree->topLevelItem(i)->text(0);
            d->reject();
        });
    };

    Seen doc;
    QAction *docSearch = menuAction(wb.docTree->popupMenu(), "Search in List ...");
    ASSERT_NE(docSearch, nullptr);
    EXPECT_TRUE(docSearch->isEnabled());
    searchFor(doc, "first text");
    docSearch->trigger();
    EXPECT_TRUE(doc.shown);
    EXPECT_EQ(doc.results, QStringList{"My First Text Document"});

    Seen hist;
    QAction *historySearch = menuAction(wb.history->popupMenu(), "Search in List ...");
    ASSERT_NE(historySearch, nullptr);
    searchFor(hist, "first text");
    historySearch->trigger();
    EXPECT_TRUE(hist.shown);
    EXPECT_TRUE(hist.results.isEmpty());  // the history holds no such node
}

TEST_F(TreeToolsWiringTest, GlobalSettingsImportsAnOldTreeIntoTheDocumentTree)
{
    Workbench wb(iniPath());
    const int before = wb.docTree->treeData().count();
    OldTreeImportWindow::setFileChooser(
        [](QWidget *) { return testsupport::fixture(QStringLiteral("tree/old_tree.bin")); });
    // Queued before the click, since the test cannot answer a question while the click is still
    // running.
    DialogService::queueAnswer(mrYes);
    bool imported = false;
    QTimer::singleShot(0, [&imported] {
        if (auto *w = qobject_cast<OldTreeImportWindow *>(QApplication::activeModalWidget())) {
            imported = true;
            w->importButton->click();
        }
    });
    auto *button = wb.w->globalPreferences()->findChild<QPushButton *>(QStringLiteral("importTreeButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(imported);
    EXPECT_EQ(wb.docTree->treeData().count(), before + 9);
    EXPECT_EQ(wb.docTree->treeData().root()->child(wb.docTree->treeData().root()->childCount() - 1)->caption,
              QString::fromUtf8("Résumé"));
}

} // namespace
