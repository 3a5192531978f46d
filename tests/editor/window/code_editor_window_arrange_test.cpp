// The Windows menu with seven code editors open in the real main window on a
// 1280 x 800 screen: tiling, cascading and arranging keep every document
// window inside the document area and the main window at its size.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "editor/window/code_editor_window.h"
#include "shell/main_window/menu_names.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/window_arrangement.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Runs the window commands of a real main window holding seven JAL editors and measures where the
// windows end up. The fixture sets a test screen, builds the main window inside it and adds the
// editors one by one; its tests trigger menu items or set a geometry and read the result back. The
// last test needs no window and calls the WindowArrangement functions with plain rectangles. The
// test screen and dialog hooks are shared state, reset after each fixture test.
struct WindowArrange : ::testing::Test
{
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;

    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        settingsDir = dir.path() + "/";
        // Has to come before the main window is built, so that it is measured against this screen
        // from the start and not against the machine's own.
        MainWindow::setScreenAreaForTests(QRect(0, 0, 1280, 800));
        w = std::make_unique<MainWindow>(dir.filePath("zorvo.ini"));
        w->setGeometry(0, 30, 1200, 740);
        w->show();
        QCoreApplication::processEvents();
        for (int i = 0; i < 7; ++i) {
            const QString name = QString("f%1.jal").arg(i);
            testsupport::writeAll(dir.filePath(name), "var byte x\nx = 1\n");
            auto *c = new CodeEditorWindow(w->mdiArea());
            c->kind = ItemKind::JalSource;
            c->openFile(dir.filePath(name));
            w->addChild(c, name);
            w->mdiArea()->setActiveSubWindow(c);
            QCoreApplication::processEvents();
        }
    }
    void TearDown() override
    {
        // The main window goes first, while the test screen and dialog hooks still apply to
        // whatever its destruction does.
        w.reset();
        MainWindow::setScreenAreaForTests(QRect());
        DialogService::resetTestHooks();
    }
};

} // namespace

TEST_F(WindowArrange, EveryCommandKeepsTheWindowsInsideTheDocumentArea)
{
    // Cascaded windows overlap by design, so only the two tilings are checked for overlap. Each
    // command runs on the layout the previous one left.
    const struct { const char *item; bool allSeparate; } cases[] = {
        {MenuNames::tileHorizontalAction, true}, {MenuNames::tileVerticalAction, true}, {MenuNames::cascadeAction, false}};
    for (const auto &c : cases) {
        const QSize before = w->size();
        w->menuItem(c.item)->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->size(), before) << c.item;
        EXPECT_LE(w->frameGeometry().width(), 1280) << c.item;
        // Sub-window geometry is relative to the viewport, so the viewport's rectangle is the one
        // to compare with.
        const QRect area = w->mdiArea()->viewport()->rect();
        const auto windows = w->mdiArea()->subWindowList();
        ASSERT_EQ(windows.size(), 7);
        QList<QRect> rects;
        for (QMdiSubWindow *s : windows) {
            EXPECT_TRUE(area.contains(s->geometry())) << c.item;
            EXPECT_FALSE(s->isMaximized()) << c.item;
            EXPECT_GT(s->width(), 50) << c.item;
            EXPECT_GT(s->height(), 50) << c.item;
            rects << s->geometry();
        }
        if (c.allSeparate) // tiles: all seven shown, none over another
            for (int i = 0; i < rects.size(); ++i)
                for (int j = i + 1; j < rects.size(); ++j)
                    EXPECT_FALSE(rects[i].intersects(rects[j])) << c.item << " " << i << " " << j;
    }
    // Horizontal tiles are wider than high, vertical ones higher than wide.
    w->menuItem(MenuNames::tileHorizontalAction)->trigger();
    // subWindowList() gives creation order by default, so both measurements are of the first
    // window opened.
    const QRect h = w->mdiArea()->subWindowList().first()->geometry();
    w->menuItem(MenuNames::tileVerticalAction)->trigger();
    const QRect v = w->mdiArea()->subWindowList().first()->geometry();
    EXPECT_GT(h.width(), h.height());
    EXPECT_GT(v.height(), v.width());
}

TEST_F(WindowArrange, ArrangeIconsMovesOnlyMinimisedWindows)
{
    // The tabbed document area keeps no window minimised, so nothing moves;
    // before, the command tiled every window.
    w->menuItem(MenuNames::tileVerticalAction)->trigger();
    QList<QRect> before;
    for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
        before << s->geometry();
    const QSize size = w->size();
    w->menuItem(MenuNames::arrangeIconsAction)->trigger();
    QList<QRect> after;
    for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
        after << s->geometry();
    EXPECT_EQ(after, before);
    EXPECT_EQ(w->size(), size);
}

TEST_F(WindowArrange, AStoredGeometryLargerThanTheScreenComesBackOntoIt)
{
    // Starts left of the screen, is wider than 1280 and higher than 800, so the fit has to shrink
    // both sides as well as move. The frame is checked, so the title bar must fit too.
    w->setGeometry(-300, 50, 2139, 900);
    w->fitOntoScreen();
    const QRect g = w->frameGeometry();
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
}

TEST(WindowArrangement, TilesCoverTheAreaExactlyForAnyCount)
{
    // The origin off zero catches tiles placed without the offset, and 1075 does not divide evenly
    // by counts such as 7, so the leftover pixels must go to some tile.
    const QRect area(3, 26, 1075, 749);
    for (bool horizontal : {true, false})
        for (int n = 1; n <= 30; ++n) {
            const auto rects = WindowArrangement::tile(n, area, horizontal);
            ASSERT_EQ(rects.size(), n);
            qint64 covered = 0;
            for (const QRect &r : rects) {
                EXPECT_TRUE(area.contains(r));
                covered += qint64(r.width()) * r.height();
            }
            // With the tiles inside the area, a gap alone lowers the sum and an overlap alone
            // raises it; the total is 1075 * 749 = 805175.
            EXPECT_EQ(covered, qint64(area.width()) * area.height()) << n;
        }
    for (int n : {1, 7, 40})
        for (const QRect &r : WindowArrangement::cascade(n, area, 24))
            EXPECT_TRUE(area.contains(r));
    // More icons than fit in one row: the next row sits above.
    const auto icons = WindowArrangement::iconRows(QList<QSize>(5, QSize(300, 30)), QRect(0, 0, 700, 500));
    // Two icons of 300 fit into 700, a third would need 900. Rows fill from the left, starting at
    // the bottom edge: 500 - 30 = 470, then 440.
    EXPECT_EQ(icons[0], QRect(0, 470, 300, 30));
    EXPECT_EQ(icons[1], QRect(300, 470, 300, 30));
    EXPECT_EQ(icons[2], QRect(0, 440, 300, 30));
}
