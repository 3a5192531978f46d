#include "shell/data/shared_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtDebug>

#include "platform/write_failure_log.h"
#include "shell/data/shipped_files.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

QString ExeDir;
QString IniFileName;
QString SettingsDir;
QString LockFileName;
bool StartupAborted = false;
bool PythonSyntax = false;
bool AppClosing = false;
bool AppFirstActivation = false;

int WindowsVersion = 0;
QString WindowsVersionName;
const std::array<QString, 7> WindowsVersionNames = {
    QStringLiteral("Unknown Windows Version"), QStringLiteral("Win95"), QStringLiteral("Win98"),
    QStringLiteral("WinMe"), QStringLiteral("WinNT"), QStringLiteral("Win2000"), QStringLiteral("WinXP"),
};

QString ErrorLogFile;
QString DebugLogFile;

QString JalMainPath, JalLibPath, JalDefaultLibPath;
QString MatLabMainPath, MatLabLibPath, PythonMainPath, PythonLibPath;
QString PendingSearchText;
int DockPanelWidth = 0, ChildAreaTop = 0;
int LastSpecialMarkNumber = 0;
bool PathReplaceEnabled = false;
QString PathReplaceOld, PathReplaceNew;

SharedServices *theSharedServices = nullptr;

namespace {
QString s_programFile;
bool s_haveArguments = false;
QStringList s_arguments;
OpenChildEnumerator s_childEnumerator;
} // namespace

void InitDataModuleUnit(const QString &programFile)
{
    s_programFile = programFile;
    StartupAborted = false;
    ExeDir = ShippedFolderOf(programFile);
    JalMainPath.clear();
    JalLibPath.clear();
    MatLabMainPath.clear();
    MatLabLibPath.clear();
    PythonMainPath.clear();
    PythonLibPath.clear();
    AppClosing = false;
    WindowsVersion = DetectWindowsVersion();
}

namespace {
// Where an installed program's shipped files are, from the folder of the
// program; the install rules put them there.
constexpr char InstalledDataFromBin[] = "../share/zorvo/";
} // namespace

bool IsInstalledProgram(const QString &programFile)
{
    const QFileInfo program(programFile);
    const QDir bin = program.absoluteDir();
    if (bin.dirName() != QLatin1String("bin"))
        return false;
    return QFileInfo(bin.absoluteFilePath(QLatin1String(InstalledDataFromBin))).isDir();
}

QString ShippedFolderOf(const QString &programFile)
{
    const QString programFolder = IncludeTrailingPathDelimiter(QFileInfo(programFile).absolutePath());
    if (!IsInstalledProgram(programFile))
        return programFolder;
    return IncludeTrailingPathDelimiter(QDir::cleanPath(programFolder + QLatin1String(InstalledDataFromBin)));
}

QString ProgramFileName()
{
    if (s_programFile.isEmpty())
        return QCoreApplication::applicationFilePath();
    return s_programFile;
}

namespace {
QString userDataPath()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share/zorvo");
    return IncludeTrailingPathDelimiter(data);
}
} // namespace

QString ShippedDir()
{
    return ExeDir.isEmpty() ? ShippedFolderOf(ProgramFileName()) : ExeDir;
}

QString UserDataDir()
{
    const QString data = userDataPath();
    QDir().mkpath(data);
    return data;
}

QString ShippedFile(const QString &name)
{
    const QString user = userDataPath() + name;
    if (QFileInfo::exists(user))
        return user;
    return ShippedDir() + name;
}

QString UserCopyOf(const QString &name)
{
    const QString user = userDataPath() + name;
    QDir().mkpath(QFileInfo(user).absolutePath());
    return user;
}

QString DateTimeToStr(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    // The long time format may carry the zone name; the stored form has
    // hours, minutes and seconds only.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    if (!timeFormat.contains(QLatin1Char('s')))
        timeFormat = QStringLiteral("HH:mm:ss");
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), timeFormat);
}

// ---------------------------------------------------------------------------

SharedServices::SharedServices(QObject *parent)
    : QObject(parent)
{
    const QString base = QFileInfo(ProgramFileName()).completeBaseName();
    const QString dir = UserDataDir();
    ErrorLogFile = dir + base + QStringLiteral("_error_log.txt");
    DebugLogFile = dir + base + QStringLiteral("_debug_log.txt");

    if (!SettingsDir.isEmpty() && QFileInfo::exists(pageSetupFile()) && !SynEditPrint.loadFromFile(pageSetupFile())) {
        PageSetupNote = QStringLiteral("The stored page set-up \"") + pageSetupFile()
                        + QStringLiteral("\" could not be read; the default set-up is shown. "
                                         "The file is replaced when you press OK.");
        WriteDebugLog(PageSetupNote);
    }

    // Python starts when a script first needs it, not here: its start would
    // delay the first painted main window and hold its memory in every run.
    // A Python that cannot start is reported whenever a script is run; the
    // rest of the program works without it.
    if (!theSharedServices)
        theSharedServices = this;
}

SharedServices::~SharedServices()
{
    // A stored set-up that could not be read is kept until the user saves one.
    if (!m_pageSetupSavedAtClose && !SettingsDir.isEmpty() && PageSetupNote.isEmpty()) {
        QString error;
        if (!savePageSetup(&error))
            qWarning().noquote() << "Could not save the page set-up:" << error;
    }
    if (theSharedServices == this)
        theSharedServices = nullptr;
}

void SharedServices::savePageSetupAtClose()
{
    m_pageSetupSavedAtClose = true;
    if (SettingsDir.isEmpty() || !PageSetupNote.isEmpty())
        return;
    QString error;
    if (!savePageSetup(&error))
        WriteFailureLog::note(pageSetupFile(), error);
}

bool SharedServices::savePageSetup(QString *error)
{
    if (SettingsDir.isEmpty())
        return true;
    if (!SynEditPrint.saveToFile(pageSetupFile(), error))
        return false;
    PageSetupNote.clear();
    return true;
}

QString SharedServices::pageSetupFile()
{
    return SettingsDir + QStringLiteral("pagesetup.bin");
}

// ---------------------------------------------------------------------------

void SetOpenChildEnumerator(OpenChildEnumerator enumerator)
{
    s_childEnumerator = std::move(enumerator);
}

std::vector<OpenChildInfo> OpenChildren()
{
    return s_childEnumerator ? s_childEnumerator() : std::vector<OpenChildInfo>{};
}

namespace {
std::vector<OpenChildInfo> openChildren()
{
    return OpenChildren();
}

QString comparablePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

ChildWindow *FindChildByFileName(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    // Linux names are case-sensitive: a document is its exact absolute path.
    const QString wanted = comparablePath(path);
    for (const OpenChildInfo &c : openChildren()) {
        if (!c.fileName.isEmpty() && comparablePath(c.fileName) == wanted)
            return c.form;
    }
    return nullptr;
}

ChildWindow *FindMainFileEditor(ItemKind kind)
{
    const ItemKind mainKind = MainKindOf(kind);
    for (const OpenChildInfo &c : openChildren()) {
        if (c.isMainFile && c.kind == mainKind)
            return c.form;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------

void SetCommandLineArguments(const QStringList &argumentsWithoutProgram)
{
    s_arguments = argumentsWithoutProgram;
    s_haveArguments = true;
}

QStringList CommandLineArguments()
{
    if (s_haveArguments)
        return s_arguments;
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

bool HasCommandLineSwitch(const QString &word)
{
    for (const QString &arg : CommandLineArguments()) {
        if (arg.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int DetectWindowsVersion()
{
    WindowsVersionName = QSysInfo::prettyProductName();
    if (WindowsVersionName.isEmpty())
        WindowsVersionName = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    return 0;
}

bool KillProcessesByExeName(const QString &exeName)
{
    const QString wanted = ExtractFileName(exeName);
    if (wanted.isEmpty())
        return false;
    const qint64 self = qint64(::getpid());
    bool result = false;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : pids) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self)
            continue;
        const QString procDir = QStringLiteral("/proc/") + entry;
        QString exePath = QFileInfo(procDir + QStringLiteral("/exe")).symLinkTarget();
        if (exePath.endsWith(QLatin1String(" (deleted)")))
            exePath.chop(10);
        QString name = ExtractFileName(exePath);
        if (exePath.isEmpty()) {
            // Processes of other users hide their program path; the short
            // name is all there is.
            QFile comm(procDir + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        const bool matches = name.compare(wanted, Qt::CaseInsensitive) == 0
            || (!exePath.isEmpty() && exePath.compare(wanted, Qt::CaseInsensitive) == 0);
        if (matches)
            result = ::kill(pid_t(pid), SIGKILL) == 0;
    }
    return result;
}
