/*
 * Runs Qt's own event delivery inside DeliverShowingErrors and returns that call's result to Qt.
 */
#include "shell/startup_application.h"

#include "shell/startup.h"

ZorvoApplication::ZorvoApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ZorvoApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverShowingErrors([&] { return QApplication::notify(receiver, event); });
}
