/*
 * Plain calculations for the drop tool, which keep no state: window positions and opacity on one
 * side, paths of the drop pages on the other. The page functions append to the folder as given, so
 * it must end in "/", as dropFolder() returns it.
 */
#include "shell/drag_and_drop/drop_tool_rules.h"

#include <QFileInfo>
#include <algorithm>

namespace zorvo {

namespace DropTool {

int zoneAt(int x, int pictureWidth)
{
    // A width of 96 gives h = 48: x up to 43 is zone 1, 44 to 51 zone 2, from 52 zone 3.
    const int h = pictureWidth / 2;
    if (x < h - 4)
        return 1;
    if (x < h + 4)
        return 2;
    return 3;
}

QString zoneCaption(int zone)
{
    switch (zone) {
    case 1: return QStringLiteral("Weekly List");
    case 2: return QStringLiteral("General Doc");
    case 3: return QStringLiteral("Weekly Doc");
    default: return QStringLiteral("Drop Here");
    }
}

int shownOpacity(int stored)
{
    // A stored 230 shows as 205, a stored 20 as 50.
    return std::clamp(stored, 50, 205);
}

QPoint keptHalfOnScreen(const QRect &tool, const QSize &screen)
{
    const int h = tool.width() / 2;
    int left = tool.left();
    int top = tool.top();
    if (left < -h)
        left = -h;
    if (left > screen.width() - h)
        left = screen.width() - h;
    if (top > screen.height() - h)
        top = screen.height() - h;
    return QPoint(left, top);
}

QString dropFolder(const QString &settingsFile)
{
    return QFileInfo(settingsFile).absolutePath() + QStringLiteral("/drops/");
}

QString generalPage(const QString &dropFolder)
{
    return dropFolder + QStringLiteral("drops.html");
}

QString weeklyPageBaseName(const QDate &day)
{
    return QString::number(day.year()) + QLatin1Char('-') + QString::number(day.weekNumber());
}

QString weeklyPage(const QString &dropFolder, const QDate &day)
{
    return dropFolder + weeklyPageBaseName(day) + QStringLiteral(".html");
}

} // namespace DropTool

} // namespace zorvo
