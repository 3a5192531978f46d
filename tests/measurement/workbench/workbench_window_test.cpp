// The signal workbench window: its document and tree, tree editing, and a
// pipeline of node scripts run in the embedded Python on a real ECG.
#include "measurement/workbench/workbench_window.h"
#include "measurement/workbench_display/workbench_display_window.h"
#include "measurement/nodes/node_tree_model.h"
#include "platform/command_bus.h"
#include "platform/atomic_file.h"
#include "platform/bgr_color.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/child_command.h"
#include "shell/child/child_factory.h"
#include "shell/child/disk_file_guard.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window.h"
#include "shell/settings/global_settings_dialog.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

#include <QTextBlock>
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <optional>

using namespace zorvo;

namespace {

class WorkbenchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The templates file lives beside the program: here, in the temporary folder.
        initSharedServices(dir.path() + "/zorvo");
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        services = std::make_unique<SharedServices>();
        WorkbenchWindow::setPythonModuleFolder(QStringLiteral(ZORVO_SOURCE_DIR) + "/resources/python");
    }
    void TearDown() override
    {
        services.reset();
        DialogService::resetTestHooks();
    }
    QString path(const QString &name) const { return dir.path() + '/' + name; }

    TreeNode *child(TreeNode *parent, const QString &caption)
    {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->caption == caption)
                return parent->child(i);
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<SharedServices> services;
};

} // namespace

TEST_F(WorkbenchTest, NewDocumentAndReopenedState)
{
    ASSERT_TRUE(testsupport::writeAll(adcTemplatesFile(), "==Filter 1\nb, a = butter(2, 0.1)\ncolor\n"));
    int selected = -1;
    {
        WorkbenchWindow w;
        EXPECT_EQ(w.childType, int(ctAcquisition));
        EXPECT_EQ(w.kind, ItemKind::SignalWorkbench);
        w.openFile(path("doc.swb"));
        TreeNode *root = w.model()->tree().root();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->caption, path("doc.m"));
        ASSERT_EQ(root->childCount(), 23);
        EXPECT_EQ(root->child(0)->caption, "Upper +1000");
        EXPECT_EQ(root->child(19)->caption, "Upper /2");
        EXPECT_EQ(root->child(20)->caption, "Display");
        EXPECT_EQ(root->child(21)->caption, "System");
        TreeNode *templates = root->child(22);
        EXPECT_EQ(templates->caption, "Templates");
        ASSERT_EQ(templates->childCount(), 1);
        EXPECT_EQ(templates->child(0)->caption, "Filter");
        EXPECT_EQ(templates->child(0)->imageIndex, 212);
        EXPECT_EQ(templates->child(0)->childCount(), 2);
        EXPECT_EQ(w.statusPanel(5)->text(), "no Debug");
        EXPECT_EQ(w.statusPanel(6)->text(), "F9 = Compile + Run");

        // Root and groups keep their captions.
        EXPECT_FALSE(w.canEditCaption(root));
        EXPECT_FALSE(w.canEditCaption(root->child(20)));
        EXPECT_TRUE(w.canEditCaption(root->child(0)));

        w.statusPanelClicked(5);
        EXPECT_EQ(w.statusPanel(5)->text(), "Debug Mode");
        // Losing the focus writes the document only when it changed.
        const auto programLosesTheFocus = [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); };
        programLosesTheFocus();
        EXPECT_TRUE(IniFile(path("doc.swb")).readBool("Settings", "Debug", false));
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            QFile f(path("doc.swb"));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        programLosesTheFocus();
        EXPECT_EQ(QFileInfo(path("doc.swb")).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        w.treeView()->expand(w.model()->indexOf(root->child(20)));
        w.selectNode(root->child(21)->child(0));
        w.editor()->setText("x = 1\n");
        selected = w.model()->tree().absoluteIndex(root->child(21)->child(0));
        w.close();
    }
    // The templates go back to their file, not into the tree file.
    EXPECT_TRUE(testsupport::readAll(adcTemplatesFile()).startsWith("==Filter 1\n"));

    WorkbenchWindow again;
    again.openFile(path("doc.swb"));
    TreeNode *root = again.model()->tree().root();
    EXPECT_EQ(again.debugMode(), true);
    EXPECT_EQ(again.statusPanel(5)->text(), "Debug Mode");
    ASSERT_NE(again.currentNode(), nullptr);
    EXPECT_EQ(again.model()->tree().absoluteIndex(again.currentNode()), selected);
    EXPECT_TRUE(again.editor()->text().contains("x = 1"));
    EXPECT_TRUE(again.treeView()->isExpanded(again.model()->indexOf(root->child(20))));
    EXPECT_EQ(root->childCount(), 23);
    EXPECT_EQ(root->child(22)->caption, "Templates");
    again.close();
}

// The menu items the window offers do something here; Save As, Export,
// Insert File, Replace, Go To and Module Settings, which it has no action
// for, are not offered (they showed "Unknown Message from parent").
TEST_F(WorkbenchTest, OffersOnlyTheMenuCommandsItCarriesOut)
{
    WorkbenchWindow w;
    w.openFile(path("doc.swb"));
    CommandSet set;
    w.getCommands(set);
    for (int code : {ccSaveAs, ccExport, ccInsertFile, ccReplace, ccGoTo, ccModuleSettings})
        EXPECT_FALSE(set.test(size_t(code))) << code;
    for (int code : {ccUndo, ccRedo, ccCut, ccCopy, ccPaste, ccDelete, ccSelectAll})
        sendChildCommand(&w, code, 0, nullptr);
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
    w.close();
}

// The edit commands are on only where they act: with the node tree focused
// none is; in the code editor Select All is, and each of the others comes
// on with something to undo, redo, copy or paste.
TEST_F(WorkbenchTest, EditCommandsAreOnOnlyWhenTheyCanAct)
{
    WorkbenchWindow w;
    w.openFile(path("doc.swb"));
    w.show();
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        GTEST_SKIP() << "the window cannot be activated here";
    QApplication::clipboard()->clear();
    const auto offered = [&w] {
        CommandSet set;
        w.getCommands(set);
        QList<int> on;
        for (int code : {ccUndo, ccRedo, ccCut, ccCopy, ccPaste, ccDelete, ccSelectAll})
            if (set.test(size_t(code)))
                on << code;
        return on;
    };
    w.treeView()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.treeView());
    EXPECT_EQ(offered(), QList<int>{});

    w.editor()->setFocus();
    EXPECT_EQ(offered(), QList<int>{ccSelectAll});
    QTest::keyClicks(w.editor(), "x1");
    EXPECT_EQ(offered(), (QList<int>{ccUndo, ccSelectAll}));
    w.editor()->selectAll();
    EXPECT_EQ(offered(), (QList<int>{ccUndo, ccCut, ccCopy, ccDelete, ccSelectAll}));
    sendChildCommand(&w, ccCopy, 0, nullptr);
    EXPECT_EQ(offered(), (QList<int>{ccUndo, ccCut, ccCopy, ccPaste, ccDelete, ccSelectAll}));
    sendChildCommand(&w, ccUndo, 0, nullptr);
    EXPECT_TRUE(offered().contains(ccRedo));
    // Back in the tree, nothing there is cut or pasted into.
    w.treeView()->setFocus();
    EXPECT_EQ(offered(), QList<int>{});
    const QString text = w.editor()->text();
    sendChildCommand(&w, ccPaste, 0, nullptr);
    EXPECT_EQ(w.editor()->text(), text);
    w.close();
}

// The document is written whenever the window loses the focus. What it must
// not write over (another program's change, a read-only file) stays, a
// failure is told once and leaves the file and its backup, and the change
// is written once the disk takes it.
TEST_F(WorkbenchTest, LosingTheFocusWritesOnlyWhatItMayAndTellsOnce)
{
    struct Case {
        const char *name;
        std::function<void(const QString &document)> outside; // after the window read the file
        std::optional<WriteFault> fault;
        std::vector<int> answers;
        std::function<QStringList(const QString &document)> told;
    };
    const QByteArray written = "[Settings]\nDebug=0\ntreenode=0\n[X-axis]\nSample Frequency=100\nADC Type=1\n";
    const QByteArray otherProgram = "[Settings]\nDebug=0\ntreenode=0\n[X-axis]\nSample Frequency=100\nADC Type=3\n";
    const Case cases[] = {
        {"changed by another program, kept at the user's word",
         [&](const QString &d) {
             ASSERT_TRUE(testsupport::writeAll(d + ".outside", otherProgram));
             ASSERT_EQ(std::rename(QFile::encodeName(d + ".outside").constData(), QFile::encodeName(d).constData()), 0);
         },
         std::nullopt, {DiskFileGuard::CancelAnswer},
         [](const QString &d) { return QStringList{DiskFileGuard::changedQuestion(d)}; }},
        {"read-only file",
         [](const QString &d) { ASSERT_TRUE(QFile::setPermissions(d, QFile::ReadOwner | QFile::ReadGroup)); },
         std::nullopt, {},
         [](const QString &d) { return QStringList{"ERROR: cannot save " + d + "\rPermission denied"}; }},
        {"disk full", nullptr, WriteFault::NoSpace, {},
         [](const QString &d) { return QStringList{"ERROR: cannot save " + d + "\rNo space left on device"}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString document = path("doc.swb");
        QFile::setPermissions(document, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(testsupport::writeAll(document, written));
        const QString backup = backupPathFor(document);
        ASSERT_TRUE(testsupport::writeAll(backup, "the version before"));
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        WorkbenchWindow w;
        w.openFile(document);
        w.statusPanelClicked(5); // debug mode on
        if (c.outside)
            c.outside(document);
        const QByteArray before = testsupport::readAll(document);
        for (int answer : c.answers)
            DialogService::queueAnswer(answer);
        const auto programLosesTheFocus = [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); };
        {
            std::optional<ScopedWriteFault> injected;
            if (c.fault)
                injected.emplace(document, *c.fault);
            programLosesTheFocus();
            programLosesTheFocus();
        }
        EXPECT_EQ(testsupport::readAll(document), before);
        EXPECT_EQ(testsupport::readAll(backup), "the version before");
        QStringList told;
        for (const ShownDialog &shown : DialogService::shown())
            told << shown.text;
        EXPECT_EQ(told, c.told(document));
        if (c.fault) {
            // Still to be written: it is, once the disk takes it, and the
            // previous version is kept under the backup name.
            programLosesTheFocus();
            EXPECT_TRUE(IniFile(document).readBool("Settings", "Debug", false));
            EXPECT_EQ(testsupport::readAll(backup), written);
        }
        QFile::setPermissions(document, QFile::ReadOwner | QFile::WriteOwner);
        DialogService::setAutoAnswer(DiskFileGuard::CancelAnswer);
        w.close();
    }
}

namespace {

// A code's node as the tree file on disk holds it, read by a model of its own.
QString codeOnDisk(const QString &document, int absoluteIndex, const QString &templatesFile)
{
    if (!QFileInfo::exists(nodeTreeFileName(document)))
        return QStringLiteral("<no tree file>");
    NodeTreeModel m;
    m.loadTree(nodeTreeFileName(document), templatesFile, [](NodeTreeModel &) {});
    TreeNode *node = m.tree().nodeAt(absoluteIndex);
    const NodeData *data = node ? m.nodeData(node) : nullptr;
    return data ? data->code : QStringLiteral("<no node>");
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The node tree holds every node's code: it is written with the document,
// whenever the document is (the save timer, Save, leaving the window, the
// program losing the focus), not only at close, and the window goes on
// showing its "Templates" group.
TEST_F(WorkbenchTest, TheNodeCodeIsWrittenWithTheDocumentOnEveryOccasion)
{
    struct Occasion {
        const char *name;
        std::function<void(WorkbenchWindow &)> happen;
    };
    const Occasion occasions[] = {
        {"the save timer", [](WorkbenchWindow &w) { sendChildCommand(&w, ccSave, SaveByTimer, nullptr); }},
        {"Save", [](WorkbenchWindow &w) { sendChildCommand(&w, ccSave, 0, nullptr); }},
        {"leaving the window", [](WorkbenchWindow &w) { emit w.windowStateChanged(Qt::WindowActive, Qt::WindowNoState); }},
        {"the program losing the focus",
         [](WorkbenchWindow &) { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); }},
    };
    const QString otherTemplates = path("read_templates.txt");
    int n = 0;
    for (const Occasion &o : occasions) {
        SCOPED_TRACE(o.name);
        const QString document = path(QStringLiteral("doc%1.swb").arg(++n));
        auto *w = new WorkbenchWindow;
        w->openFile(document);
        TreeNode *root = w->model()->tree().root();
        TreeNode *stored = root->child(2), *typed = root->child(5);
        const int storedIndex = w->model()->tree().absoluteIndex(stored);
        const int typedIndex = w->model()->tree().absoluteIndex(typed);
        w->selectNode(stored);
        w->editor()->setText("stored = 1\n");
        w->selectNode(typed); // stores the code of the node left
        w->editor()->setText("typed = 2\n");
        o.happen(*w);
        EXPECT_EQ(codeOnDisk(document, storedIndex, otherTemplates), "stored = 1\n");
        EXPECT_EQ(codeOnDisk(document, typedIndex, otherTemplates), "typed = 2\n");
        EXPECT_EQ(IniFile(document).readInteger("Settings", "treenode", 0), typedIndex);
        ASSERT_EQ(root->childCount(), 23);
        EXPECT_EQ(root->child(22)->caption, "Templates");
        EXPECT_EQ(w->currentNode(), typed);
        EXPECT_TRUE(DialogService::shown().empty());

        // A tree nobody changed since is not written again.
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            QFile f(nodeTreeFileName(document));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        o.happen(*w);
        EXPECT_EQ(QFileInfo(nodeTreeFileName(document)).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        w->close();
        flushDeletes();
    }
}

// The program losing the focus writes the document. Qt tells the
// application, and the area leaves its active window then; a window in an
// area is not told that its top window lost the activation.
TEST_F(WorkbenchTest, TheDocumentIsWrittenWhenTheProgramLosesTheFocus)
{
    QMdiArea area;
    auto *w = new WorkbenchWindow;
    area.addSubWindow(w);
    w->openFile(path("doc.swb"));
    auto *behind = new WorkbenchWindow;
    area.addSubWindow(behind);
    behind->openFile(path("behind.swb"));
    area.resize(800, 600);
    area.show();
    QApplication::setActiveWindow(&area);
    area.setActiveSubWindow(w);
    QApplication::processEvents();
    ASSERT_EQ(area.activeSubWindow(), w);
    w->statusPanelClicked(5); // debug mode on
    behind->statusPanelClicked(5);
    // What the application gets when no window of the program is active any
    // more: first the deactivation, then the new state.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    EXPECT_TRUE(IniFile(path("doc.swb")).readBool("Settings", "Debug", false));
    EXPECT_FALSE(IniFile(path("behind.swb")).readBool("Settings", "Debug", false));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(IniFile(path("behind.swb")).readBool("Settings", "Debug", false));
    EXPECT_TRUE(DialogService::shown().empty());
    w->close();
    behind->close();
    flushDeletes();
}

// At close, what cannot be written is asked about once, as the acquisition
// window does: No keeps the window open with everything in it, Yes closes it.
TEST_F(WorkbenchTest, ClosingAsksOnceWhenTheCodeOrTheDocumentCannotBeWritten)
{
    struct Case {
        const char *name;
        bool documentFails, treeFails, templatesFails = false;
    };
    const Case cases[] = {{"tree", false, true},
                          {"document", true, false},
                          {"both", true, true},
                          {"templates", false, false, true},
                          {"all", true, true, true}};
    for (const NamedWriteFault &fault : kWriteFaults) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(fault.name) + ", " + c.name);
            const QString document = path(QString("%1_%2.swb").arg(fault.name, c.name));
            const QString treeFile = nodeTreeFileName(document);
            // Templates read as the window opens, their file gone since: every
            // save writes them again.
            ASSERT_TRUE(testsupport::writeAll(adcTemplatesFile(), "==Filter 1\nb, a = butter(2, 0.1)\ncolor\n"));
            QPointer<WorkbenchWindow> w = new WorkbenchWindow;
            w->openFile(document);
            QFile::remove(adcTemplatesFile());
            TreeNode *root = w->model()->tree().root();
            const int index = w->model()->tree().absoluteIndex(root->child(3));
            w->selectNode(root->child(3));
            w->editor()->setText("kept = 3\n");
            w->statusPanelClicked(5);
            const QByteArray documentBefore = bytesOrMissing(document);
            const QByteArray treeBefore = bytesOrMissing(treeFile);
            QStringList reasons;
            if (c.documentFails)
                reasons << "ERROR: cannot save " + document + "\r" + fault.reason;
            // Each file in the owner's words, in the order written.
            if (c.templatesFails)
                reasons << "ERROR: cannot save " + adcTemplatesFile() + "\r" + fault.reason;
            if (c.treeFails)
                reasons << "ERROR: cannot save " + treeFile + "\r" + fault.reason;
            {
                std::optional<ScopedWriteFault> documentFault, treeFault, templatesFault;
                if (c.documentFails)
                    documentFault.emplace(document, fault.fault);
                if (c.treeFails)
                    treeFault.emplace(treeFile, fault.fault);
                if (c.templatesFails)
                    templatesFault.emplace(adcTemplatesFile(), fault.fault);
                DialogService::resetTestHooks();
                DialogService::setTestMode(true);
                DialogService::queueAnswer(mrNo);
                EXPECT_FALSE(w->close());
                flushDeletes();
                ASSERT_TRUE(w);
                ASSERT_EQ(DialogService::shown().size(), 1u);
                EXPECT_EQ(DialogService::shown()[0].text,
                          reasons.join("\r") + "\rClose it anyway and lose the changes ?");
                if (c.documentFails)
                    EXPECT_EQ(bytesOrMissing(document), documentBefore);
                if (c.treeFails)
                    EXPECT_EQ(bytesOrMissing(treeFile), treeBefore);
                // Still all there.
                ASSERT_EQ(root->childCount(), 23);
                EXPECT_EQ(root->child(22)->caption, "Templates");
                EXPECT_EQ(w->editor()->text(), "kept = 3\n");

                DialogService::queueAnswer(mrYes);
                EXPECT_TRUE(w->close());
                flushDeletes();
                EXPECT_FALSE(w);
                EXPECT_EQ(DialogService::shown().size(), 2u);
            }
            if (c.documentFails)
                EXPECT_EQ(bytesOrMissing(document), documentBefore);
            else
                EXPECT_TRUE(IniFile(document).readBool("Settings", "Debug", false));
            if (c.treeFails)
                EXPECT_EQ(bytesOrMissing(treeFile), treeBefore);
            else
                EXPECT_EQ(codeOnDisk(document, index, path("read_templates.txt")), "kept = 3\n");
        }
    }
    // Nothing failing: no question.
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    QPointer<WorkbenchWindow> w = new WorkbenchWindow;
    w->openFile(path("fine.swb"));
    EXPECT_TRUE(w->close());
    flushDeletes();
    EXPECT_TRUE(DialogService::shown().empty());
    EXPECT_TRUE(QFileInfo::exists(nodeTreeFileName(path("fine.swb"))));
}

TEST_F(WorkbenchTest, StatusPanelsShowDebugModeAndUnstoredCodeInTheirColours)
{
    WorkbenchWindow w;
    w.openFile(path("doc.swb"));
    const QColor active = bgrToQColor(globalStatusbarActiveColor());
    const QColor passive = bgrToQColor(globalStatusbarPassiveColor());
    ASSERT_NE(active, passive);
    // The colour the panel shows, above its text.
    const auto colour = [&w](int i) {
        QLabel *panel = w.statusPanel(i);
        return panel->grab().toImage().pixelColor(panel->width() - 2, 1);
    };
    w.resize(900, 600);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(colour(0), active);
    EXPECT_EQ(colour(5), passive); // "no Debug"
    EXPECT_EQ(colour(6), passive); // nothing typed

    w.statusPanelClicked(5);
    EXPECT_EQ(colour(5), active);
    TreeNode *root = w.model()->tree().root();
    w.selectNode(root->child(21)->child(0));
    EXPECT_EQ(colour(6), passive);
    QTest::keyClicks(w.editor(), "x = 1");
    EXPECT_EQ(colour(6), active);
    // Stored into the node (and run): passive again.
    w.statusPanelClicked(6);
    EXPECT_FALSE(w.editor()->isModified());
    EXPECT_EQ(colour(6), passive);
    w.statusPanelClicked(5);
    EXPECT_EQ(colour(5), passive);
    w.close();
}

TEST_F(WorkbenchTest, TreeEditing)
{
    WorkbenchWindow w;
    w.openFile(path("doc.swb"));
    TreeNode *root = w.model()->tree().root();

    // Preset nodes: "Color" is bold, the others plain; on the root they become children.
    w.selectNode(root);
    TreeNode *color = w.insertPresetNode("Color", false);
    ASSERT_EQ(color->parent(), root);
    EXPECT_EQ(color->imageIndex, 211);
    EXPECT_TRUE(w.model()->nodeData(color)->fontStyle & fsBold);
    TreeNode *upper = w.insertPresetNode("Upper = 100", false); // before the selected "Color"
    EXPECT_EQ(upper->parent(), root);
    EXPECT_EQ(upper->row() + 1, color->row());
    EXPECT_FALSE(w.model()->nodeData(upper)->fontStyle & fsBold);
    TreeNode *inner = w.insertPresetNode("Calibration", true); // on the icon: a child
    EXPECT_EQ(inner->parent(), upper);

    // A renamed node at level 2 loses its strike-out.
    w.model()->ensureNodeData(inner).fontStyle = fsStrikeOut;
    w.renameNode(inner, "gain");
    EXPECT_EQ(inner->caption, "gain");
    EXPECT_FALSE(w.model()->nodeData(inner)->fontStyle & fsStrikeOut);

    // The icon toggles "Display Wanted".
    w.toggleDisplayWanted(upper);
    EXPECT_EQ(upper->imageIndex, 214);
    EXPECT_FALSE(w.model()->nodeData(upper)->displayWanted);

    // Deleting a node with children asks with the extra line; No keeps it.
    w.selectNode(upper);
    DialogService::queueAnswer(mrNo);
    w.deleteNode();
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages()[0], "Delete node: Upper = 100\rand ALL IT'S CHILDREN !!\rAre you sure ?");
    EXPECT_TRUE(w.model()->tree().contains(upper));
    DialogService::queueAnswer(mrYes);
    w.deleteNode();
    EXPECT_FALSE(w.model()->tree().contains(inner));

    // Comment and uncomment a selection of whole lines.
    w.editor()->setText("a = 1\nb = 2\nc = 3\n");
    w.editor()->setSelection(0, 0, 2, 0);
    w.commentSelection();
    EXPECT_EQ(w.editor()->text(), "#a = 1\n#b = 2\nc = 3\n");
    w.editor()->setSelection(0, 0, 2, 0);
    w.uncommentSelection();
    EXPECT_EQ(w.editor()->text(), "a = 1\nb = 2\nc = 3\n");

    // The code overview of a subtree, as the export writes it.
    w.selectNode(color);
    w.editor()->setText("y = 2");
    TreeNode *sub = w.insertPresetNode("AC  5 sec", true);
    w.editor()->setText("z = 3");
    w.selectNode(color);
    const QStringList text = w.treeCodeText(color, true, true);
    EXPECT_EQ(text.mid(0, 5), (QStringList{"# =========================", "# ===== Tree OverView =====",
                                           "# =========================", "#   |___ Color", "#     |___ AC  5 sec"}));
    EXPECT_TRUE(text.contains("# ===== Color =====")) << text.join('\n').toStdString();
    EXPECT_TRUE(text.contains("# ===== AC  5 sec =====")) << text.join('\n').toStdString();
    EXPECT_TRUE(text.contains("z = 3"));
    Q_UNUSED(sub);
    w.close();
}

TEST_F(WorkbenchTest, CaptionsAreRenamedInPlaceWithF2AndThePopupsEdit)
{
    WorkbenchWindow w;
    w.resize(900, 600);
    w.openFile(path("doc.swb"));
    w.show();
    QApplication::processEvents();
    QTreeView *view = w.treeView();
    TreeNode *root = w.model()->tree().root();
    TreeNode *upper = root->child(0);
    TreeNode *inner = w.model()->addNode(upper, "old", clNone, 211);
    w.model()->ensureNodeData(inner).fontStyle = fsStrikeOut;
    view->expandAll();

    const auto typeInto = [&](const QString &text) {
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        if (!editor)
            return false;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        return true;
    };
    // F2 on a processing node.
    w.selectNode(upper);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_TRUE(typeInto("lowpass"));
    EXPECT_EQ(upper->caption, "lowpass");
    // The popup's "Edit"; the edited node at level 2 loses its strike-out.
    w.selectNode(inner);
    QAction *edit = nullptr;
    for (QAction *a : w.treePopup()->actions())
        if (a->text() == "Edit")
            edit = a;
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    ASSERT_TRUE(typeInto("Range = -100..100"));
    EXPECT_EQ(inner->caption, "Range = -100..100");
    EXPECT_FALSE(w.model()->nodeData(inner)->fontStyle & fsStrikeOut);
    // A caption typed empty is refused.
    w.selectNode(inner);
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_TRUE(typeInto("   "));
    EXPECT_EQ(inner->caption, "Range = -100..100");
    // The root and the groups keep theirs: no editor opens.
    for (TreeNode *fixed : {root, child(root, "Display")}) {
        w.selectNode(fixed);
        QTest::keyClick(view, Qt::Key_F2);
        EXPECT_FALSE(typeInto("renamed")) << fixed->caption.toStdString();
        EXPECT_NE(fixed->caption, "renamed");
    }
}

TEST_F(WorkbenchTest, LinesTypedBelowTheInputsBlockStartAtTheLeft)
{
    WorkbenchWindow w;
    w.openFile(path("doc.swb"));
    w.show();
    QApplication::processEvents();
    QsciScintilla *e = w.editor();
    e->setAutoIndent(true);
    const QString in(13, ' ');
    e->setText(in + "+=== INPUTS ===+ # DON'T EDIT THIS BLOCK\nECG [mV] ==>|  0,0,1,1 |\n" + in
               + "+==============+ # it's generated by Revara DodoVedez\n\n");
    e->setFocus();
    // Enter on the blank line below the block, and at the end of its frame.
    for (const int line : {3, 2}) {
        e->setCursorPosition(line, int(e->text(line).remove('\n').size()));
        QTest::keyClick(e, Qt::Key_Return);
        QTest::keyClicks(e, "x = 1");
        EXPECT_EQ(e->text(line + 1).trimmed(), "x = 1") << line;
        EXPECT_EQ(e->indentation(line + 1), 0) << line;
        // Lines below ordinary code keep its indentation.
        QTest::keyClick(e, Qt::Key_Return);
        QTest::keyClicks(e, "    y = 2");
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(e->indentation(line + 3), 4) << line;
        e->setText(in + "+=== INPUTS ===+ # DON'T EDIT THIS BLOCK\nECG [mV] ==>|  0,0,1,1 |\n" + in
                   + "+==============+ # it's generated by Revara DodoVedez\n\n");
    }
}

TEST_F(WorkbenchTest, OutputGoesOnlyToTheWindowThatRan)
{
    if (!services->pythonEngine.isAvailable())
        GTEST_SKIP() << "Python does not start";
    auto *one = new WorkbenchWindow;
    WorkbenchWindow two;
    const auto runLine = [](WorkbenchWindow *w, const QString &line) {
        w->console()->setPlainText(line);
        w->console()->moveCursor(QTextCursor::End);
        w->runConsoleLine();
    };
    runLine(one, "print('from one')");
    EXPECT_TRUE(one->console()->toPlainText().contains("#<< from one"));
    EXPECT_FALSE(two.console()->toPlainText().contains("from one"));
    runLine(&two, "1 +");
    EXPECT_TRUE(two.console()->toPlainText().contains("SyntaxError"));
    EXPECT_FALSE(one->console()->toPlainText().contains("SyntaxError"));
    delete one;
    // Output after a window closed reaches nobody (and nothing crashes).
    EXPECT_TRUE(services->pythonEngine.execText("print('after')"));
    EXPECT_FALSE(two.console()->toPlainText().contains("after"));
}

TEST_F(WorkbenchTest, KindSixtyThreeIsNotTheAcquisitionWindow)
{
    installSignalWorkbench();
    std::unique_ptr<ChildWindow> w(ChildFactoryRegistry::createExact(ItemKind::SignalWorkbench));
    ASSERT_NE(qobject_cast<WorkbenchWindow *>(w.get()), nullptr);
    // F9 reaches it as the workbench; the acquisition window is kind 57 only.
    EXPECT_EQ(compileRouteFor(w->childType, w->kind), CompileRoute::SendToChild);
    EXPECT_EQ(compileRouteFor(ctAcquisition, ItemKind::DataAcquisition), CompileRoute::Nothing);

    // Opening and closing leaves the acquisition's handshake files alone.
    const QString data = path("data/");
    QDir().mkpath(data);
    for (const char *f : {"jebadc1.dat", "jebadc2.dat", "jebadc_start.txt", "jebadc_answer.txt"})
        testsupport::writeAll(data + f, "running");
    auto *wb = static_cast<WorkbenchWindow *>(w.get());
    wb->openFile(data + "doc.swb");
    wb->close();
    for (const char *f : {"jebadc1.dat", "jebadc2.dat", "jebadc_start.txt", "jebadc_answer.txt"})
        EXPECT_EQ(testsupport::readAll(data + f), "running") << f;
    EXPECT_FALSE(QFile::exists(data + "jebadc_kill.txt"));
}

TEST_F(WorkbenchTest, EcgPipelineRunsNodeScripts)
{
    if (!services->pythonEngine.isAvailable())
        GTEST_SKIP() << "Python does not start";
    {
        QProcess py;
        py.start("/usr/bin/python3",
                 {"-c",
                  "import numpy, struct, sys\n"
                  "from scipy.misc import electrocardiogram\n"
                  "ecg = numpy.round(electrocardiogram() * 1000).astype('<i4')\n"
                  "with open(sys.argv[1] + '/ecg.c1', 'wb') as f:\n"
                  "    f.write(struct.pack('<B8shii', 8, b'JEB-poly', 8, 1, 360))\n"
                  "    f.write(ecg.tobytes())\n"
                  "open(sys.argv[1] + '/ecg.pi', 'w').write('[signals]\\nsignal_name_0=ECG [uV]\\n"
                  "signal_calibration_0=0,0,1,1\\n')\n",
                  dir.path()});
        if (!py.waitForFinished(120000) || py.exitCode() != 0)
            GTEST_SKIP() << "python3 with numpy and scipy is needed";
    }
    ASSERT_TRUE(services->pythonEngine.execText("import scipy.signal"));

    WorkbenchWindow w;
    w.openFile(path("doc.swb"));
    w.setInputFile(path("ecg.c1"));
    EXPECT_EQ(w.inputChannelCount(), 1);
    NodeTreeModel *m = w.model();
    TreeNode *root = m->tree().root();
    const auto addNode = [&](TreeNode *parent, const QString &caption, const QString &code) {
        TreeNode *n = m->addNode(parent, caption, clNone, 211);
        m->ensureNodeData(n).code = code;
        return n;
    };
    const QString lowpassCode = "from scipy.signal import butter, filtfilt\n"
                                "b, a = butter(4, 0.1)\n"
                                "low = filtfilt(b, a, ECG)   # zero phase\n"
                                "+== OUTPUTS ==+\n"
                                " out | 0,0,1,1 | ==> low [uV]\n"
                                "+=============+\n";
    TreeNode *lowpass = addNode(root, "lowpass", lowpassCode);
    TreeNode *twice = addNode(lowpass, "twice",
                              "twice = 2 * low\n+== OUTPUTS ==+\n o | 0,0,1,1 | ==> twice [uV]\n+=======+\n");
    TreeNode *copy = addNode(root, "copy", "same = ECG\n+== OUTPUTS ==+\n o | 0,0,1,1 | ==> same [uV]\n+===+\n");
    m->ensureNodeData(copy).displayWanted = false;

    w.selectNode(lowpass);
    // The INPUTS block comes from the recording's information file.
    EXPECT_TRUE(w.editor()->text().startsWith("            +=== INPUTS ===+ # DON'T EDIT THIS BLOCK\n"
                                              "ECG [uV] ==>|  0,0,1,1     |\n"))
        << w.editor()->text().toStdString();
    w.childCommand(ChildMessage{WM_CHILDCOMMAND, ccCompile2, 0, nullptr});
    ASSERT_TRUE(QFile::exists(path("lowpass.pd"))) << w.console()->toPlainText().toStdString();
    ASSERT_TRUE(QFile::exists(path("twice.pd"))) << w.console()->toPlainText().toStdString();
    EXPECT_FALSE(QFile::exists(path("copy.pd")));
    {
        // New outputs get the permissions of any other program's new file:
        // 0666 less the umask, not the 0600 of a private temporary file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path("lowpass.pd")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
    EXPECT_EQ(IniFile(path("lowpass.pi")).readString("signals", "signal_name_0", ""), "low [uV]");
    EXPECT_EQ(IniFile(path("lowpass.pi")).readInteger("signals", "Nchan", 0), 1);
    EXPECT_EQ(w.currentNode(), lowpass);
    // The outputs are shown (and a second run reuses the display).
    WorkbenchDisplayWindow *shown = w.displayOf(twice);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->reader().frames(), 108000);

    {
        QProcess py;
        py.start("/usr/bin/python3",
                 {"-c",
                  "import numpy, struct, sys\n"
                  "from scipy.signal import butter, filtfilt\n"
                  "def read(p):\n"
                  "    raw = open(p, 'rb').read()\n"
                  "    _, _, v, n, f = struct.unpack('<B8shii', raw[:19])\n"
                  "    d = numpy.frombuffer(raw[19:], dtype='<i4' if v == 8 else '<f8')\n"
                  "    return d.reshape(-1, n).T.astype(numpy.float64), v, f\n"
                  "ecg, _, _ = read(sys.argv[1] + '/ecg.c1')\n"
                  "b, a = butter(4, 0.1)\n"
                  "low = filtfilt(b, a, ecg[0, :])\n"
                  "got, v, f = read(sys.argv[1] + '/lowpass.pd')\n"
                  "two, _, _ = read(sys.argv[1] + '/twice.pd')\n"
                  "assert v == 7 and f == 360, (v, f)\n"
                  "assert got.shape == (1, ecg.shape[1]), got.shape\n"
                  "assert numpy.array_equal(got[0], low)\n"
                  "assert numpy.array_equal(two[0], 2 * low)\n",
                  dir.path()});
        ASSERT_TRUE(py.waitForFinished(120000));
        EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    }

    // A syntax error in "lowpass": its child is skipped, its sibling runs.
    QFile::remove(path("twice.pd"));
    w.setDebugMode(true);
    w.selectNode(root); // the editor's text goes back into "lowpass" first
    m->ensureNodeData(lowpass).code = QString(lowpassCode).replace("filtfilt(b, a, ECG)", "filtfilt(b, a, ECG");
    w.childCommand(ChildMessage{WM_CHILDCOMMAND, ccCompile2, 0, nullptr});
    EXPECT_FALSE(QFile::exists(path("twice.pd")));
    EXPECT_TRUE(QFile::exists(path("copy.pd")));
    EXPECT_TRUE(w.console()->toPlainText().contains("#<<   File")) << w.console()->toPlainText().toStdString();

    // Run alone, the failing node puts the caret on its failing line.
    w.selectNode(lowpass);
    w.childCommand(ChildMessage{WM_CHILDCOMMAND, ccCompile, 0, nullptr});
    int line = -1, index = -1;
    w.editor()->getCursorPosition(&line, &index);
    EXPECT_TRUE(w.editor()->text(line).startsWith("low = filtfilt(b, a, ECG")) << line;
    EXPECT_TRUE(w.listing()->toPlainText().contains("description_node ===== lowpass ====="));
    // The console starts a fresh line after the error, so that a command
    // typed next is not joined to the error's last line.
    EXPECT_TRUE(w.console()->document()->lastBlock().text().isEmpty())
        << w.console()->document()->lastBlock().text().toStdString();
    EXPECT_EQ(w.console()->textCursor().block(), w.console()->document()->lastBlock());

    // Closing the workbench closes its displays without reports.
    QPointer<WorkbenchDisplayWindow> display(shown);
    w.close();
    EXPECT_TRUE(display.isNull());
}

TEST_F(WorkbenchTest, DraggingANodeOntoACaptionOrAnIcon)
{
    WorkbenchWindow w;
    w.openFile(path("doc.swb"));
    w.resize(900, 900);
    w.show();
    TreeNode *root = w.model()->tree().root();
    TreeNode *a = root->child(0), *b = root->child(1), *c = root->child(2);
    QWidget *viewport = w.treeView()->viewport();
    const auto rect = [&](TreeNode *n) { return w.treeView()->visualRect(w.model()->indexOf(n)); };
    const auto drag = [&](TreeNode *n, const QPoint &to) {
        const QPoint from = rect(n).center() + QPoint(20, 0); // on the caption
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, from + QPoint(0, 12));
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    };
    // On a caption: before that node.
    drag(c, rect(a).center() + QPoint(20, 0));
    EXPECT_EQ(c->parent(), root);
    EXPECT_EQ(c->row() + 1, a->row());
    // On an icon: its last child.
    drag(b, QPoint(rect(a).left() + 6, rect(a).center().y()));
    EXPECT_EQ(b->parent(), a);
    // The root is never moved.
    drag(root, rect(a).center());
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(w.model()->tree().root(), root);
    w.close();
}
