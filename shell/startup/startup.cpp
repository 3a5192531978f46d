#include "shell/startup/startup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "shell/data/shipped_files.h"

QString DefaultSettingsFile(const QString &programFile)
{
    // An installed program's folder (~/.local/bin) is no place for settings,
    // even when the user may write there.
    const bool writable = QFileInfo(QFileInfo(programFile).absolutePath()).isWritable();
    return DefaultSettingsFile(programFile, writable && !IsInstalledProgram(programFile));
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

bool HasOptionArgument(const QStringList &argumentsWithoutProgram)
{
    for (const QString &a : argumentsWithoutProgram)
        if (a.size() > 1 && a.startsWith(QLatin1Char('-')))
            return true;
    return false;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: zorvo [SETTINGS-FILE | -] [ML] [zarara]\n"
        "\n"
        "  SETTINGS-FILE  the settings file the program works on (an INI file; it is\n"
        "                 made when it does not exist yet, in a folder that does).\n"
        "                 The document tree, the history and the page set-up are kept\n"
        "                 beside it. Documents are opened from the program, not named\n"
        "                 here.\n"
        "  -              the default settings file: zorvo.ini beside the program when\n"
        "                 that folder is writable, else ~/.config/zorvo/zorvo.ini.\n"
        "  ML             acquisition scripts in MatLab syntax instead of Python.\n"
        "  zarara         lets the data-acquisition and signal-workbench items open\n"
        "                 their windows.\n");
}

QString NotASettingsFileReason(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (info.isDir())
        return QStringLiteral("it is a folder");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read: ") + f.errorString();
    // A settings file begins with a section line; look no further than the
    // first non-blank line, within a bounded start of the file.
    QByteArray head = f.read(64 * 1024);
    head.replace('\r', '\n'); // "\r\n", "\n" and "\r" all end a line
    int pos = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < head.size()) {
        int end = head.indexOf('\n', pos);
        if (end < 0)
            end = int(head.size());
        const QByteArray line = head.mid(pos, end - pos).trimmed();
        pos = end + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith('[') && line.endsWith(']'))
            return {};
        return QStringLiteral("it does not begin with a [section] line");
    }
    if (f.size() > head.size())
        return QStringLiteral("it does not begin with a [section] line");
    return {}; // empty or blank: a settings file not written yet
}

QString NotASettingsFileMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("This is not a settings file:\n") + path + QStringLiteral("\n(") + reason
           + QStringLiteral(")\n\nThe first argument names the settings file the program works on; "
                            "documents are opened from the program. Nothing was changed.");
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
    // A document given where the settings file belongs would be written over
    // at the end of the run: refuse it before anything is made.
    const QString notSettings = NotASettingsFileReason(IniFileName);
    if (!notSettings.isEmpty()) {
        DialogService::messageDlg(NotASettingsFileMessage(IniFileName, notSettings), DlgType::Warning, mbOK);
        StartupAborted = true;
        return false;
    }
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
