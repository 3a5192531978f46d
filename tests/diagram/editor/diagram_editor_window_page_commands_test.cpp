// The diagram window's page and property commands as a user reaches them:
// Alt+Enter on the canvas, the page menu, the main window's page setup
// command and the right click on the grid button.
#include "diagram/editor/diagram_canvas.h"
#include "diagram/editor/diagram_editor_window.h"
#include "diagram/editor/dialog_hooks.h"
#include "diagram/editor/page_dialogs.h"
#include "diagram/editor/property_editor.h"
#include "diagram/model/shape_objects.h"
#include "expression/value_edits.h"
#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvo;

using namespace diagram;

namespace {

// Runs the window's page and property commands the way a user starts them and checks the settings,
// the pages, the undo count and the messages sent to the main window. This receiver stands in for
// the main window and keeps the code of each message it gets. A test first installs a function in
// editorDialogHooks().run, which fills in the dialog and returns its result, then triggers the
// command. The hook must be in place before the command starts, since it runs while the command is
// waiting for its dialog.
class PageCommandsMainStandIn : public QObject, public ChildCommandReceiver
{
public:
    void childCommand(const ChildMessage &message) override { received.append(message.code); }
    QList<int> received;
};

class DiagramPageCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedIni = settingsPath;
        savedExe = exeDir;
        settingsPath = dir.filePath(QStringLiteral("zorvo.ini"));
        exeDir = dir.path() + QLatin1Char('/');
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        editorDialogHooks() = {};
        // Set before the editor window exists, so that the window finds its receiver from the
        // start.
        ChildWindow::setMainWindow(&main);
        window = std::make_unique<DiagramEditorWindow>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->openFile(dir.filePath(QStringLiteral("doc.qzd")));
        box = createObject<RectangleObject>();
        box->bounds = {10080, 10080, 30240, 20160};
        window->currentLayer().add(box);
        // The box was put into the layer directly, so the window is told of the change here. An
        // undo in a test then has a state with the box to come back to.
        window->objectsChanged(QStringLiteral("add"), true);
    }
    void TearDown() override
    {
        window.reset();
        ChildWindow::setMainWindow(nullptr);
        editorDialogHooks() = {};
        DialogService::resetTestHooks();
        settingsPath = savedIni;
        exeDir = savedExe;
    }

    // Matches the exact visible text, trailing dots included, among the menu's own entries. A
    // missing entry gives nullptr, which the tests check before they trigger it.
    QAction *pageAction(const QString &text) const
    {
        for (QAction *a : window->pageMenu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    QTemporaryDir dir;
    QString savedIni, savedExe;
    PageCommandsMainStandIn main;
    std::unique_ptr<DiagramEditorWindow> window;
    RectangleObject *box = nullptr;
};

} // namespace

TEST_F(DiagramPageCommands, AltEnterOnTheCanvasEditsTheFocusedObjectWithAnUndoStep)
{
    window->selectObject(box);
    editorDialogHooks().run = [](QDialog &dialog) {
        // A cast to a reference throws when another kind of dialog opens, so a wrong dialog cannot
        // pass unnoticed.
        auto &d = dynamic_cast<PropertyEditorDialog &>(dialog);
        d.nameEdit->setText(QStringLiteral("Power"));
        // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by hand
        // to make the change count as the user's.
        emit d.nameEdit->textEdited(d.nameEdit->text());
        return int(QDialog::Accepted);
    };
    // Counted here because the set-up may already have added steps; the test looks at the
    // difference.
    const int stepsBefore = window->undo.undoCount;
    window->canvasFrame->setFocus();
    QTest::keyClick(window->canvasFrame, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(box->name, QStringLiteral("Power"));
    EXPECT_EQ(window->undo.undoCount, stepsBefore + 1);
    window->undoRedo(true);
    ASSERT_EQ(window->currentLayer().Count, 1);
    EXPECT_EQ(window->currentLayer()[0]->name, QStringLiteral("Rectangle"));

    // Cancelled: no step.
    box = static_cast<RectangleObject *>(window->currentLayer()[0]);
    window->selectObject(box);
    editorDialogHooks().run = [](QDialog &) { return int(QDialog::Rejected); };
    const int steps = window->undo.undoCount;
    EXPECT_FALSE(window->editProperties());
    EXPECT_EQ(window->undo.undoCount, steps);
}

TEST_F(DiagramPageCommands, PageSetupCommandWritesTheSettingsAndRefreshesMenus)
{
    // Both commands have to be offered before they can be sent; the menus are built from this set.
    for (int code : {ccPageSetup, ccModuleSettings}) {
        CommandSet commands;
        window->getCommands(commands);
        EXPECT_TRUE(commands.test(size_t(code))) << code;
    }
    editorDialogHooks().run = [](QDialog &dialog) {
        auto &d = dynamic_cast<PagePropertiesDialog &>(dialog);
        d.gridGroup->button(4)->click();
        return int(QDialog::Accepted);
    };
    // The set-up reported a change, so the count is cleared to show what the command itself does.
    window->modifiedCount = 0;
    sendChildCommand(window.get(), ccPageSetup, 0, &main);
    EXPECT_EQ(window->settings.gridX, 12600);
    // Read back from the file in the temporary directory: the new grid step must be stored and not
    // just held in the window.
    EXPECT_EQ(IniFile(settingsPath).readInteger(DiagramEditorSettings::Section, QStringLiteral("GridX"), 0), 12600);
    EXPECT_TRUE(main.received.contains(ccSettingsChanged));
    EXPECT_TRUE(main.received.contains(ccRefreshMenus));
    EXPECT_EQ(window->modifiedCount, 0) << "the document itself did not change";

    // A new page size marks the document changed and restarts the history.
    editorDialogHooks().run = [](QDialog &dialog) {
        auto &d = dynamic_cast<PagePropertiesDialog &>(dialog);
        d.rotatePage();
        return int(QDialog::Accepted);
    };
    // The old sizes are kept because rotating the page swaps them.
    const int32_t width = window->currentPage().width;
    const int32_t height = window->currentPage().height;
    // Sends the signal of a right click on the grid button directly, so the position does not
    // matter.
    emit window->gridButton->customContextMenuRequested(QPoint(1, 1));
    EXPECT_EQ(window->currentPage().width, height);
    EXPECT_EQ(window->currentPage().height, width);
    EXPECT_EQ(window->modifiedCount, 1);
    EXPECT_EQ(window->undo.undoCount, 0);
}

TEST_F(DiagramPageCommands, RearrangePagesFromThePageMenu)
{
    QAction *newPage = pageAction(QStringLiteral("New page"));
    ASSERT_TRUE(newPage);
    newPage->trigger();
    ASSERT_EQ(window->container.Count, 2);
    // The page is kept by pointer, because its index is what the rearranging changes.
    DiagramPage *second = window->container[1];
    window->setActivePage(0);
    window->modifiedCount = 0;
    QAction *rearrange = pageAction(QStringLiteral("Rearrange pages ..."));
    ASSERT_TRUE(rearrange);
    ASSERT_TRUE(pageAction(QStringLiteral("Page / Editor Settings")));
    // Moves the first page one place down. The second page then has index 0, and the shown page
    // follows its own page to index 1 instead of staying at 0.
    editorDialogHooks().run = [](QDialog &dialog) {
        auto &d = dynamic_cast<RearrangePagesDialog &>(dialog);
        d.moveSelected(1);
        return int(QDialog::Accepted);
    };
    rearrange->trigger();
    EXPECT_EQ(window->container[0], second);
    EXPECT_EQ(window->activePage, 1) << "the moved page stays shown";
    EXPECT_EQ(window->modifiedCount, 1);

    // Deleting the shown page with its focused object shows the one above.
    window->selectObject(box);
    // Deleting asks for confirmation, so the answer is queued before the dialog runs.
    DialogService::queueAnswer(mrYes);
    editorDialogHooks().run = [](QDialog &dialog) {
        dynamic_cast<RearrangePagesDialog &>(dialog).deleteSelected();
        return int(QDialog::Accepted);
    };
    rearrange->trigger();
    EXPECT_EQ(window->container.Count, 1);
    EXPECT_EQ(window->activePage, 0);
    // The box went with its page, so the window must have let go of it; the test may not use box
    // from here on.
    EXPECT_EQ(window->activeObject, nullptr);
    // Drawing once more would run into a page or object that the window still held after the
    // deletion.
    window->renderCanvas();
}
