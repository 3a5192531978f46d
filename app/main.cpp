// Zorvo start-up: settles the settings file and its lock, creates the main
// window and the shared services, and wires the window factories of every
// folder into the shell's registries.
//
// Test hooks (read only from the environment, never from the command line):
//   ZORVO_TEST_ANSWERS=yes|no   answers every start-up question without a box;
//                               every message text is also written to stderr.
//   ZORVO_TEST_QUIT_AFTER_MS=n  closes the main window n milliseconds after it
//                               was shown, through the normal close path.
// With either set, the program also writes "zorvo: main window shown" to
// stderr when its main window appears.
#include <QCloseEvent>
#include <QDir>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "platform/dialog_service.h"
#include "shell/data_module.h"
#include "shell/startup.h"
#include "shell/startup_application.h"

namespace {

bool testMode()
{
    return qEnvironmentVariableIsSet("ZORVO_TEST_ANSWERS") || qEnvironmentVariableIsSet("ZORVO_TEST_QUIT_AFTER_MS");
}

void installTestHooks()
{
    if (!testMode())
        return;
    const QString answer = qEnvironmentVariable("ZORVO_TEST_ANSWERS").trimmed().toLower();
    DialogService::setTestMode(true);
    DialogService::setHandler([answer](ShownDialog &d) {
        std::fprintf(stderr, "%s\n", d.text.toLocal8Bit().constData());
        std::fflush(stderr);
        if (d.kind != ShownDialog::Question)
            return int(mrOk);
        if (answer == QLatin1String("yes"))
            return (d.buttons & mbYes) ? int(mrYes) : int(mrOk);
        return (d.buttons & mbNo) ? int(mrNo) : int(mrCancel);
    });
}

void reportShown()
{
    if (testMode()) {
        std::fprintf(stderr, "zorvo: main window shown\n");
        std::fflush(stderr);
    }
}

// Stands in for the main window until the real one is wired in.
class PlaceholderMainWindow : public QMainWindow
{
protected:
    void closeEvent(QCloseEvent *event) override
    {
        DeleteLockFile();
        AppClosing = true;
        event->accept();
    }
};

} // namespace

int main(int argc, char **argv)
{
    ZorvoApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvo"));
    installTestHooks();

    // Process-wide state first, then the settings file and its lock.
    InitDataModuleUnit(QCoreApplication::applicationFilePath());
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    SettleSettingsFile(args, QCoreApplication::applicationFilePath(), QDir::currentPath());

    // The main window always exists; with the start refused it is never shown.
    auto mainWindow = std::make_unique<PlaceholderMainWindow>();
    if (StartupAborted)
        return 0;

    auto dataModule = std::make_unique<TData_Module>();
    AppFirstActivation = true;
    mainWindow->setWindowTitle(QStringLiteral("Zorvo V2.6   (") + IniFileName.toLower() + QLatin1Char(')'));
    mainWindow->show();
    reportShown();

    const int quitAfter = qEnvironmentVariableIntValue("ZORVO_TEST_QUIT_AFTER_MS");
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, mainWindow.get(), &QWidget::close);

    const int rc = app.exec();
    mainWindow.reset();
    dataModule.reset(); // writes the page set-up
    return rc;
}
