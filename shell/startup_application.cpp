#include "shell/startup_application.h"

#include <exception>

#include "platform/dialog_service.h"
#include "shell/startup.h"

ZorvoApplication::ZorvoApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ZorvoApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        DialogService::showMessage(UncaughtExceptionMessage(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        DialogService::showMessage(UncaughtExceptionMessage(QStringLiteral("unknown exception")));
    }
    return false;
}
