// The drop tool's rules: zones by x, the opacity shown, keeping the tool on
// the screen and the names of the drop folder and the weekly page.
#include <gtest/gtest.h>

#include "shell/drag_and_drop/drop_tool_rules.h"
#include "tests/common/test_support.h"

using namespace zorvo;

TEST(DropToolRules, ZonesByX)
{
    const int width = 64; // h = 32
    const struct {
        int x;
        int zone;
    } cases[] = {{0, 1}, {32 - 5, 1}, {32 - 4, 2}, {32, 2}, {32 + 3, 2}, {32 + 4, 3}, {63, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(DropTool::zoneAt(c.x, width), c.zone) << c.x;
    EXPECT_EQ(DropTool::zoneCaption(0), "Drop Here");
    EXPECT_EQ(DropTool::zoneCaption(1), "Weekly List");
    EXPECT_EQ(DropTool::zoneCaption(2), "General Doc");
    EXPECT_EQ(DropTool::zoneCaption(3), "Weekly Doc");
}

TEST(DropToolRules, OpacityShownIsClamped)
{
    const struct {
        int stored;
        int shown;
    } cases[] = {{255, 205}, {0, 50}, {50, 50}, {120, 120}, {205, 205}, {206, 205}};
    for (const auto &c : cases)
        EXPECT_EQ(DropTool::shownOpacity(c.stored), c.shown) << c.stored;
}

TEST(DropToolRules, AtLeastHalfStaysOnTheScreen)
{
    const QSize screen(1280, 800);
    const struct {
        QRect tool;
        QPoint kept;
    } cases[] = {
        {QRect(100, 100, 80, 80), QPoint(100, 100)},   // on screen
        {QRect(1500, 100, 80, 80), QPoint(1240, 100)}, // off the right edge
        {QRect(-300, 100, 81, 80), QPoint(-40, 100)},  // off the left edge (H rounds down)
        {QRect(100, 2000, 80, 80), QPoint(100, 760)},  // below the screen
        {QRect(100, -500, 80, 80), QPoint(100, -500)}, // the top is not moved down
    };
    for (const auto &c : cases)
        EXPECT_EQ(DropTool::keptHalfOnScreen(c.tool, screen), c.kept) << c.tool.x() << "," << c.tool.y();
}

TEST(DropToolRules, DropFolderAndIsoWeekPages)
{
    const QString folder = DropTool::dropFolder("/home/u/zorvo/zorvo.ini");
    EXPECT_EQ(folder, "/home/u/zorvo/drops/");
    EXPECT_EQ(DropTool::generalPage(folder), "/home/u/zorvo/drops/drops.html");
    const struct {
        QDate day;
        const char *name;
    } cases[] = {
        {QDate(2006, 2, 15), "2006-7"},
        {QDate(2021, 1, 1), "2021-53"},  // ISO week 53 of 2020, named with the date's own year
        {QDate(2024, 12, 30), "2024-1"}, // ISO week 1 of 2025
        {QDate(2024, 1, 1), "2024-1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DropTool::weeklyPageBaseName(c.day), QString::fromLatin1(c.name)) << c.name;
    EXPECT_EQ(DropTool::weeklyPage(folder, QDate(2006, 2, 15)), "/home/u/zorvo/drops/2006-7.html");
}
