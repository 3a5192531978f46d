// The workbench as a user meets it: seven real code editors open, tiled,
// the program closed and started again on the same settings file; and the
// document tree holding the keyboard once a start-up is done.
#include <QMdiSubWindow>

#include "editor/document_converters.h"
#include "shell/main_window/menu_names.h"
#include "editor/window/code_editor_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/macros/macro_expander.h"
#include "platform/ini_file.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using namespace openwb;

namespace {

// Makes the default child factory hand out real code editor windows and fixes the screen area at
// 1280 x 800, so that the geometry checks do not depend on the screen of the machine that runs
// them.
class SessionRestart : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        ChildFactoryRegistry::setDefaultFactory(
            [](QWidget *parent) -> ChildWindow * { return new CodeEditorWindow(parent); });
        MainWindow::setScreenAreaForTests(QRect(0, 0, 1280, 800));
    }
    void TearDown() override
    {
        // The area is static in MainWindow and would otherwise carry over to later tests in the
        // same process.
        MainWindow::setScreenAreaForTests(QRect());
        WorkbenchTest::TearDown();
    }
    QStringList sevenDocuments() const
    {
        QStringList files;
        for (int i = 0; i < 7; ++i)
            files << makeFile(QStringLiteral("p/doc%1.txt").arg(i), "line one\nline two\n");
        return files;
    }
    static void expectEveryWindowInsideTheDocumentArea(MainWindow *w, int count)
    {
        // Subwindows are children of the viewport, so their geometry and this rectangle share one
        // coordinate system. A wrong count ends just this helper; the calling test goes on.
        const QRect area = w->mdiArea()->viewport()->rect();
        const auto windows = w->mdiArea()->subWindowList();
        ASSERT_EQ(windows.size(), count);
        for (QMdiSubWindow *s : windows)
            EXPECT_TRUE(area.contains(s->geometry()))
                << s->geometry().x() << "," << s->geometry().y() << " " << s->width() << "x" << s->height();
    }
};

} // namespace

TEST_F(SessionRestart, SevenDocumentsTiledClosedAndStartedAgainComeBackAtTheEarlierSize)
{
    const QStringList files = sevenDocuments();
    QRect bounds;
    {
        Workbench wb(iniPath());
        wb.w->setGeometry(20, 40, 1200, 720);
        QCoreApplication::processEvents();
        // The geometry is read back after the events have run instead of taken as 1200 x 720,
        // since the platform may have settled the window differently.
        bounds = wb.w->geometry();
        wb.restore();
        for (const QString &f : files)
            wb.opener()->openDocument(f, ItemKind::None, 0, false);
        ASSERT_EQ(wb.tabCount(), 7);
        // Horizontal tiling comes first and last: the containment check after the loop then sees a
        // tiled layout, reached from cascaded and arranged windows and not just from freshly
        // opened ones.
        for (const char *item : {MenuNames::tileHorizontalAction, MenuNames::tileVerticalAction, MenuNames::cascadeAction, MenuNames::arrangeIconsAction, MenuNames::tileHorizontalAction}) {
            wb.w->menuItem(QString::fromLatin1(item))->trigger();
            QCoreApplication::processEvents();
            EXPECT_EQ(wb.w->geometry(), bounds) << item;
        }
        expectEveryWindowInsideTheDocumentArea(wb.w.get(), 7);
        // Closing writes the settings, and the end of the block destroys this workbench before a
        // second one starts on the same file.
        wb.close();
    }
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readInteger(QStringLiteral("general"), QStringLiteral("width"), 0), bounds.width());
    EXPECT_EQ(ini.readInteger(QStringLiteral("general"), QStringLiteral("height"), 0), bounds.height());
    EXPECT_EQ(ini.readInteger(QStringLiteral("Opened Files"), QStringLiteral("number"), 0), 7);

    // The language paths are globals that outlive the first workbench; a newly started program
    // would not have them.
    clearLanguagePaths();
    Workbench again(iniPath());
    again.restore();
    QCoreApplication::processEvents();
    // The size has to match exactly, while the position just has to keep the whole frame on the
    // screen.
    EXPECT_EQ(again.w->geometry().size(), bounds.size());
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(again.w->frameGeometry()));
    EXPECT_EQ(again.tabCount(), 7);
    expectEveryWindowInsideTheDocumentArea(again.w.get(), 7);
}

// The settings reopen files 1 and 2 as tabs, while the tree holds files 0 and 3. Nothing in the
// tree matches a reopened document, so focus and selection are judged apart from the tabs.
TEST_F(SessionRestart, AfterStartUpTheDocumentTreeHasTheKeyboard)
{
    const QStringList files = sevenDocuments();
    {
        IniFile ini(iniPath());
        ini.writeInteger(QStringLiteral("Opened Files"), QStringLiteral("number"), 2);
        for (int i = 1; i <= 2; ++i) {
            ini.writeString(QStringLiteral("Opened Files"), QStringLiteral("edfn%1").arg(i), files[i]);
            ini.writeInteger(QStringLiteral("Opened Files"), QStringLiteral("ak%1").arg(i), 2);
        }
        ASSERT_TRUE(ini.updateFile());
    }
    Workbench wb(iniPath());
    TreeNode *first = wb.addNode(files[0], ItemKind::AsciiEditor);
    TreeNode *second = wb.addNode(files[3], ItemKind::AsciiEditor);
    wb.docTree->tree()->selectNode(first);
    wb.restore();
    QCoreApplication::processEvents();
    ASSERT_EQ(wb.tabCount(), 2);
    EXPECT_EQ(wb.w->focusWidget(), wb.docTree->tree());
    // Keys typed into the window go to the tree without a click first.
    QWidget *target = wb.w->focusWidget();
    ASSERT_NE(target, nullptr);
    // Selected again so that Down starts from a known node, whatever the start-up did to the
    // selection.
    wb.docTree->tree()->selectNode(first);
    QTest::keyClick(target, Qt::Key_Down);
    EXPECT_EQ(wb.docTree->tree()->selectedNode(), second);
}

TEST_F(SessionRestart, ADocumentThatAsksWhileItOpensKeepsItsTabCaption)
{
    DocumentConverters::reset();
    installJalEditorServices();
    QStringList text = {"var byte x", "<mac> write_string \"hi\"", "x = 1"};
    expandMacros(text, path("p/Edited.jal"), false);
    text[2] += " -- changed by hand";
    const QString file = makeFile(QStringLiteral("p/Edited.jal"), text.join("\n").toUtf8() + "\n");
    {
        IniFile ini(iniPath());
        ini.writeInteger(QStringLiteral("Opened Files"), QStringLiteral("number"), 1);
        ini.writeString(QStringLiteral("Opened Files"), QStringLiteral("edfn1"), file);
        ini.writeInteger(QStringLiteral("Opened Files"), QStringLiteral("ak1"), 4);
        ASSERT_TRUE(ini.updateFile());
    }
    Workbench wb(iniPath());
    // A real question box runs an event loop while it waits for the answer.
    bool asked = false;
    DialogService::setHandler([&asked](ShownDialog &) {
        asked = true;
        // Pending events are handled here while the document is still being opened, so the tab can
        // be updated halfway through; the caption checked below has to survive that.
        QCoreApplication::processEvents();
        return int(mrYes);
    });
    wb.restore();
    QCoreApplication::processEvents();
    ASSERT_EQ(wb.tabCount(), 1);
    EXPECT_TRUE(asked);
    EXPECT_EQ(wb.w->tabStrip()->tabText(0), QStringLiteral("Edited.jal"));
    DocumentConverters::reset();
}
