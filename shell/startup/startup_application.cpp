/*
 * Delivers each Qt event inside deliverShowingErrors, so an exception thrown by a handler ends
 * there and notify returns false.
 */
#include "shell/startup/startup_application.h"

#include "shell/startup/startup.h"

namespace zorvo {

ZorvoApplication::ZorvoApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ZorvoApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverShowingErrors([&] { return QApplication::notify(receiver, event); });
}

} // namespace zorvo
