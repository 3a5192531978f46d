#include "shell/startup/startup_application.h"

#include "shell/startup/startup.h"

ZorvoApplication::ZorvoApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ZorvoApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverShowingErrors([&] { return QApplication::notify(receiver, event); });
}
