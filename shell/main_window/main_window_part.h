#pragma once
// The objects that extend the main window (command dispatch, session
// settings, timers, document opener) are direct children of it under a fixed
// object name: one of each, made by `make` on first use.
#include <QObject>
#include <QString>

namespace zorvo {

template <class Part, class Window, class Make>
Part *mainWindowPart(Window *mainWindow, const QString &objectName, Make make)
{
    if (!mainWindow)
        return nullptr;
    if (auto *part = mainWindow->template findChild<Part *>(objectName, Qt::FindDirectChildrenOnly))
        return part;
    return make();
}

} // namespace zorvo
