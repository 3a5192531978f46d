#include "shell/startup/startup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"

QString DefaultSettingsFile(const QString &programFile)
{
    return DefaultSettingsFile(programFile, QFileInfo(QFileInfo(programFile).absolutePath()).isWritable());
}

QString DefaultSettingsFile(const QString &programFile, bool programFolderWritable)
{
    const QFileInfo program(programFile);
    if (programFolderWritable)
        return ChangeFileExt(program.absoluteFilePath(), QStringLiteral(".ini"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return IncludeTrailingPathDelimiter(config) + QStringLiteral("zorvo.ini");
}

QString SettingsFileFromArguments(const QStringList &argumentsWithoutProgram, const QString &programFile,
                                  const QString &currentDir)
{
    QString ini;
    if (!argumentsWithoutProgram.isEmpty() && argumentsWithoutProgram.first() != QLatin1String("-"))
        ini = argumentsWithoutProgram.first();
    else
        ini = DefaultSettingsFile(programFile);
    return QDir::cleanPath(QDir(currentDir).absoluteFilePath(ini));
}

QString LockFileNameFor(const QString &iniFileName)
{
    return ChangeFileExt(iniFileName, QStringLiteral("_lock.ini"));
}

QString LockFileInUseMessage(const QString &iniFileName)
{
    return QStringLiteral("The selected ini-file is already in use:\n") + iniFileName + QStringLiteral("\n")
        + QStringLiteral("If you're convinced it is not used,") + QStringLiteral("\n")
        + QStringLiteral("The lockfile can now be removed:") + QStringLiteral("\n")
        + QStringLiteral("Remove the lockfile ?");
}

QString MissingSettingsDirMessage(const QString &settingsDir)
{
    return QStringLiteral("The selected directory for the ini-file doesn't exist:\n") + settingsDir
        + QStringLiteral("\n") + QStringLiteral("Create the directory first,") + QStringLiteral("\n")
        + QStringLiteral("And restart the program.");
}

QString LockFileNotWrittenMessage(const QString &lockFileName, const QString &reason)
{
    return QStringLiteral("The lockfile can't be written:\n") + lockFileName + QStringLiteral("\n") + reason;
}

LockWriteResult WriteLockFile(const QString &lockFileName, bool mayReplace, QString *error)
{
    QFile f(lockFileName);
    const QIODevice::OpenMode mode = mayReplace ? (QIODevice::WriteOnly | QIODevice::Truncate)
                                                : (QIODevice::WriteOnly | QIODevice::NewOnly);
    if (!f.open(mode)) {
        if (error)
            *error = f.errorString();
        // NewOnly fails when another copy created the file first.
        if (!mayReplace && QFileInfo::exists(lockFileName))
            return LockWriteResult::AlreadyThere;
        return LockWriteResult::Failed;
    }
    const QByteArray text = QStringLiteral("[general]\nlast used=%1\n")
                                .arg(DateTimeToStr(QDateTime::currentDateTime()))
                                .toUtf8();
    if (f.write(text) != text.size() || !f.flush()) {
        if (error)
            *error = f.errorString();
        f.close();
        if (!mayReplace)
            f.remove(); // do not leave a half-written claim behind
        return LockWriteResult::Failed;
    }
    f.close();
    return LockWriteResult::Written;
}

bool SettleSettingsFile(const QStringList &argumentsWithoutProgram, const QString &programFile,
                        const QString &currentDir)
{
    SetCommandLineArguments(argumentsWithoutProgram);
    IniFileName = SettingsFileFromArguments(argumentsWithoutProgram, programFile, currentDir);
    // Kept in its own case: it is used to open files.
    SettingsDir = IncludeTrailingPathDelimiter(QFileInfo(IniFileName).absolutePath());
    PythonSyntax = !HasCommandLineSwitch(QStringLiteral("ML"));
    LockFileName = LockFileNameFor(IniFileName);

    auto refuse = [] {
        StartupAborted = true;
        return false;
    };

    bool mayReplace = false;
    for (;;) {
        if (!mayReplace && QFileInfo::exists(LockFileName)) {
            const int answer = DialogService::messageDlg(LockFileInUseMessage(IniFileName), DlgType::Warning,
                                                         mbYes | mbNo);
            if (answer != mrYes)
                return refuse();
            mayReplace = true; // overwritten below, not deleted
        }
        if (!QFileInfo(SettingsDir).isDir()) {
            DialogService::messageDlg(MissingSettingsDirMessage(SettingsDir), DlgType::Warning, mbOK);
            return refuse();
        }
        QString error;
        switch (WriteLockFile(LockFileName, mayReplace, &error)) {
        case LockWriteResult::Written:
            return true;
        case LockWriteResult::AlreadyThere:
            continue; // another copy got there first: ask about it
        case LockWriteResult::Failed:
            DialogService::messageDlg(LockFileNotWrittenMessage(LockFileName, error), DlgType::Warning, mbOK);
            return refuse();
        }
    }
}

bool DeleteLockFile()
{
    if (LockFileName.isEmpty() || !QFileInfo::exists(LockFileName))
        return true;
    return QFile::remove(LockFileName);
}

QString UncaughtExceptionMessage(const QString &what)
{
    return QStringLiteral("ERROR: ") + what;
}

bool DeliverShowingErrors(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        DialogService::showMessage(UncaughtExceptionMessage(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        DialogService::showMessage(UncaughtExceptionMessage(QStringLiteral("unknown exception")));
    }
    return false;
}
