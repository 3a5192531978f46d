#pragma once
// The rules of the drop tool that shows in place of the minimised main
// window, without its window: which zone a point falls in, the opacity it
// shows, where it is kept on the screen, and the names of the drop folder
// and of this week's drop page.
#include <QDate>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace zorvo {

namespace DropTool {

// Zone of a point at x (window-relative) over a tool whose zone picture is
// `pictureWidth` wide: 1 "Weekly List" left of the middle, 2 "General Doc"
// in the 8 pixels round it, 3 "Weekly Doc" to the right.
int zoneAt(int x, int pictureWidth);
// The caption of a zone (0 "Drop Here").
QString zoneCaption(int zone);

// The user's opacity (50..255 stored) as the tool shows it: 50..205, so that
// the tool never hides what lies under it completely.
int shownOpacity(int stored);
constexpr int HoverOpacity = 205;

// The tool's top-left corner moved so that at least half of it stays on a
// screen of `screen` size (H = half its width).
QPoint keptHalfOnScreen(const QRect &tool, const QSize &screen);

// The folder of the settings file + "drops/".
QString dropFolder(const QString &settingsFile);
// "drops.html" in the drop folder.
QString generalPage(const QString &dropFolder);
// Year of `day` + "-" + its ISO 8601 week, without leading zeros
// ("2006-7"); the year is the date's own, also where the ISO week belongs
// to the year before or after.
QString weeklyPageBaseName(const QDate &day);
QString weeklyPage(const QString &dropFolder, const QDate &day);

} // namespace DropTool

} // namespace zorvo
