/*
 * Finds out whether a newer update exists and starts the separate tool that fetches it.
 * checkForNewVersion downloads the version list, adds the installed program, its arguments and its
 * update number, and asks the user; startUpdateTool then passes the path of that same list to the
 * tool. The list file is all that links the two steps, so the check must have written it before
 * the tool starts.
 */
#include "shell/updater/update_tool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "platform/dialog_service.h"
#include "platform/http_download.h"
#include "platform/ini_file.h"
#include "platform/path_argument.h"
#include "platform/process_runner.h"
#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"

namespace zorvo {

QString downloadedVersionListPath()
{
    return settingsDir + QStringLiteral("downloaded_zorvo_version.txt");
}

QString updateToolPath()
{
    const QString program = programFileName();
    const QString dir = program.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(program).absolutePath();
    return QDir(dir).filePath(QStringLiteral("quernmill"));
}

bool checkForNewVersion(GlobalSettingsDialog &prefs)
{
    QWidget *parent = &prefs;
    const QString listPath = downloadedVersionListPath();
    IniFile settings(prefs.iniFileName());
    QString folder = settings.readString(QStringLiteral("updates"), QStringLiteral("download folder"), QString());
    // Without a download folder nothing is fetched, and a list already at listPath is read below.
    if (!folder.isEmpty()) {
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        httpGetToFile(folder + QStringLiteral("zorvo_version.txt"), 50, listPath);
    }

    IniFile list(listPath);
    const int latest = list.readInteger(QStringLiteral("version"), QStringLiteral("update"), 0);
    const QString program = QStringLiteral("program");
    list.writeString(program, QStringLiteral("program"), programFileName());
    // mid(1) drops the program's own name; the keys count from 1, so two arguments give paramcount
    // 2, paramstr_1 and paramstr_2.
    const QStringList args = QCoreApplication::arguments().mid(1);
    list.writeInteger(program, QStringLiteral("paramcount"), int(args.size()));
    for (int i = 0; i < args.size(); ++i)
        list.writeString(program, QStringLiteral("paramstr_") + QString::number(i + 1), args[i]);
    list.writeInteger(program, QStringLiteral("update"), prefs.installedUpdate);
    // Saved only over an existing list; otherwise a file holding nothing but the program section
    // would appear.
    if (QFileInfo::exists(listPath))
        list.updateFile();

    // 0 also stands for a missing number. Returning here leaves the recorded time of the last
    // check as it was.
    if (latest <= 0) {
        DialogService::showMessage(QStringLiteral("Cann't find any update information."), parent);
        return false;
    }
    settings.writeString(QStringLiteral("updates"), QStringLiteral("last update check"),
                         QDateTime::currentDateTime().toString(Qt::ISODate));
    settings.writeInteger(QStringLiteral("updates"), QStringLiteral("update"), latest);
    settings.updateFile();
    // Installed 5 and latest 7 asks, 7 and 7 does not; No and Cancel both give false.
    if (prefs.installedUpdate < latest)
        return DialogService::messageDlg(QStringLiteral("There's a new version available for download.\rDownload and Install it now?"),
                                         DlgType::Confirmation, mbYesNoCancel, parent)
               == mrYes;
    DialogService::showMessage(QStringLiteral("No new version avaliable"), parent);
    return false;
}

bool startUpdateTool(const QString &toolPath, QWidget *parent)
{
    // A start() result of 0 counts as failure.
    ProcessRunner runner;
    // The tool runs in its own folder: the list goes by its absolute name.
    if (runner.start(toolPath, {absolutePathArgument(downloadedVersionListPath())}, QFileInfo(toolPath).absolutePath())
        != 0)
        return true;
    DialogService::showMessage(QStringLiteral("Couldn't start the download-program\r") + toolPath, parent);
    return false;
}

bool startUpdateToolIfAccepted(GlobalSettingsDialog *prefs, QWidget *parent)
{
    if (!prefs)
        return true;
    // An update already accepted skips the check, so the user isn't asked again. Nothing to do
    // returns true, because false is kept for a failed start.
    if (!(prefs->updateNow || (prefs->updateCheckDue && prefs->checkForNewVersion())))
        return true;
    return startUpdateTool(updateToolPath(), parent);
}

} // namespace zorvo
