// quernmill: the update tool. The workbench starts it at its close after an
// accepted update, with the version list as the only argument; it offers the
// newer files, fetches the checked ones and starts the workbench again.
#include <QApplication>
#include <QDir>

#include "shell/updater/updater_window.h"

using namespace zorvo;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quernmill"));
    const QStringList args = QApplication::arguments();
    const QString infoFile = args.size() > 1 ? args[1] : QDir::current().filePath(QStringLiteral("new_version.txt"));
    UpdaterWindow window;
    window.loadInfo(infoFile);
    window.show();
    return app.exec();
}
