#include "platform/window_bounds.h"

#include "platform/ini_file.h"

#include <QWidget>

namespace zorvo {

void restoreWindowBounds(QWidget *window, const IniFile &ini, const QString &section, const QRect &defaults)
{
    // move() places the frame's corner, as x() and y() report it; the size
    // is the inner one, as width() and height() report it.
    window->move(ini.readInteger(section, QStringLiteral("left"), defaults.x()),
                 ini.readInteger(section, QStringLiteral("top"), defaults.y()));
    window->resize(ini.readInteger(section, QStringLiteral("width"), defaults.width()),
                   ini.readInteger(section, QStringLiteral("height"), defaults.height()));
}

void storeWindowBounds(const QWidget *window, IniFile &ini, const QString &section)
{
    ini.writeInteger(section, QStringLiteral("left"), window->x());
    ini.writeInteger(section, QStringLiteral("top"), window->y());
    ini.writeInteger(section, QStringLiteral("width"), window->width());
    ini.writeInteger(section, QStringLiteral("height"), window->height());
}

} // namespace zorvo
