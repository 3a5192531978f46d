/*
 * Holds the program's process-wide paths and flags and answers where files live, which documents
 * are open, what the command line holds and which processes run. initSharedServices sets exeDir,
 * where lookups of shipped files fall back when the user has no copy. SharedServices reads the
 * page set-up from settingsDir, so that folder must be known before the object is built; a
 * non-empty pageSetupNote holds back the automatic saves at close. Open windows are reached
 * through a registered callback, which keeps window code out of here.
 */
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

namespace zorvo {

QString exeDir;
QString settingsPath;
QString settingsDir;
QString lockFileName;
bool startupAborted = false;
bool pythonSyntax = false;
bool appClosing = false;
bool appFirstActivation = false;

int windowsVersion = 0;
QString windowsVersionName;
const std::array<QString, 7> WindowsVersionNames = {
    QStringLiteral("Unknown Windows Version"), QStringLiteral("Win95"), QStringLiteral("Win98"),
    QStringLiteral("WinMe"), QStringLiteral("WinNT"), QStringLiteral("Win2000"), QStringLiteral("WinXP"),
};

QString debugLogFile;

QString jalMainPath, jalLibPath, jalDefaultLibPath;
QString matLabMainPath, matLabLibPath, pythonMainPath, pythonLibPath;
QString pendingSearchText;
int dockPanelWidth = 0, childAreaTop = 0;
int lastSpecialMarkNumber = 0;
bool pathReplaceEnabled = false;
QString pathReplaceOld, pathReplaceNew;

SharedServices *theSharedServices = nullptr;

namespace {
QString s_programFile;
// Kept apart from the list so that an empty list set on purpose still replaces the application's
// own arguments.
bool s_haveArguments = false;
QStringList s_arguments;
OpenChildEnumerator s_childEnumerator;
} // namespace

void initSharedServices(const QString &programFile)
{
    s_programFile = programFile;
    startupAborted = false;
    exeDir = shippedFolderOf(programFile);
    jalMainPath.clear();
    jalLibPath.clear();
    matLabMainPath.clear();
    matLabLibPath.clear();
    pythonMainPath.clear();
    pythonLibPath.clear();
    appClosing = false;
    windowsVersion = detectWindowsVersion();
}

namespace {
// Where an installed program's shipped files are, from the folder of the
// program; the install rules put them there.
constexpr char InstalledDataFromBin[] = "../share/zorvo/";
} // namespace

// Both signs are needed: the program's folder is called "bin" and the data folder exists beside
// it. /usr/bin/zorvo counts as installed when /usr/share/zorvo is a folder; a build folder that
// happens to be named "bin" does not without it.
bool isInstalledProgram(const QString &programFile)
{
    const QFileInfo program(programFile);
    const QDir bin = program.absoluteDir();
    if (bin.dirName() != QLatin1String("bin"))
        return false;
    return QFileInfo(bin.absoluteFilePath(QLatin1String(InstalledDataFromBin))).isDir();
}

QString shippedFolderOf(const QString &programFile)
{
    const QString programFolder = withTrailingSeparator(QFileInfo(programFile).absolutePath());
    if (!isInstalledProgram(programFile))
        return programFolder;
    // cleanPath folds the ".." and drops the final "/", so the separator is added again:
    // "/usr/bin/" gives "/usr/share/zorvo/".
    return withTrailingSeparator(QDir::cleanPath(programFolder + QLatin1String(InstalledDataFromBin)));
}

QString programFileName()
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
    return withTrailingSeparator(data);
}
} // namespace

QString shippedDir()
{
    return exeDir.isEmpty() ? shippedFolderOf(programFileName()) : exeDir;
}

QString userDataDir()
{
    const QString data = userDataPath();
    QDir().mkpath(data);
    return data;
}

QString shippedFile(const QString &name)
{
    // Uses userDataPath, not userDataDir, so that looking up a file never creates the data folder.
    // The check is made at each call, so a copy saved through userCopyOf is found the next time.
    const QString user = userDataPath() + name;
    if (QFileInfo::exists(user))
        return user;
    return shippedDir() + name;
}

QString userCopyOf(const QString &name)
{
    const QString user = userDataPath() + name;
    QDir().mkpath(QFileInfo(user).absolutePath());
    return user;
}

QString dateTimeToStr(const QDateTime &when)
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
    const QString base = QFileInfo(programFileName()).completeBaseName();
    const QString dir = userDataDir();
    // Set before the page set-up is read, because writeDebugLog drops its text while this path is
    // empty.
    debugLogFile = dir + base + QStringLiteral("_debug_log.txt");

    // The order of the tests makes a missing file no error: loading is tried only when a settings
    // folder is known and the file exists.
    if (!settingsDir.isEmpty() && QFileInfo::exists(pageSetupFile()) && !printPageSetup.loadFromFile(pageSetupFile())) {
        pageSetupNote = QStringLiteral("The stored page set-up \"") + pageSetupFile()
                        + QStringLiteral("\" could not be read; the default set-up is shown. "
                                         "The file is replaced when you press OK.");
        writeDebugLog(pageSetupNote);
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
    if (!m_pageSetupSavedAtClose && !settingsDir.isEmpty() && pageSetupNote.isEmpty()) {
        QString error;
        if (!savePageSetup(&error))
            qWarning().noquote() << "Could not save the page set-up:" << error;
    }
    // An instance built while another was registered is not the shared one; its end must leave the
    // pointer alone.
    if (theSharedServices == this)
        theSharedServices = nullptr;
}

void SharedServices::savePageSetupAtClose()
{
    // Set before the early return: once the close has come this way, the destructor writes
    // nothing, whether the save was made, skipped or failed.
    m_pageSetupSavedAtClose = true;
    if (settingsDir.isEmpty() || !pageSetupNote.isEmpty())
        return;
    QString error;
    if (!savePageSetup(&error))
        WriteFailureLog::note(pageSetupFile(), error);
}

bool SharedServices::savePageSetup(QString *error)
{
    // Without a settings folder there is nowhere to save; that counts as success and `error` stays
    // untouched.
    if (settingsDir.isEmpty())
        return true;
    if (!printPageSetup.saveToFile(pageSetupFile(), error))
        return false;
    // The unreadable file has been replaced, so the automatic saves at close are allowed again.
    pageSetupNote.clear();
    return true;
}

QString SharedServices::pageSetupFile()
{
    return settingsDir + QStringLiteral("pagesetup.bin");
}

// ---------------------------------------------------------------------------

void setOpenChildEnumerator(OpenChildEnumerator enumerator)
{
    s_childEnumerator = std::move(enumerator);
}

std::vector<OpenChildInfo> openChildren()
{
    // Calling an empty std::function throws, so the time before registration gives an empty list
    // instead.
    return s_childEnumerator ? s_childEnumerator() : std::vector<OpenChildInfo>{};
}

namespace {
QString comparablePath(const QString &path)
{
    // Needs no existing file and follows no symbolic link: with /home/u as current folder,
    // "a/../b.jal" becomes "/home/u/b.jal", while a link and its target stay two different paths.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

ChildWindow *findChildByFileName(const QString &path)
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

ChildWindow *findMainFileEditor(ItemKind kind)
{
    // With several main files of this kind open, the one listed first wins, so the active window
    // goes before the others.
    const ItemKind mainKind = mainKindOf(kind);
    for (const OpenChildInfo &c : openChildren()) {
        if (c.isMainFile && c.kind == mainKind)
            return c.form;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------

void setCommandLineArguments(const QStringList &argumentsWithoutProgram)
{
    s_arguments = argumentsWithoutProgram;
    s_haveArguments = true;
}

QStringList commandLineArguments()
{
    if (s_haveArguments)
        return s_arguments;
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

bool hasCommandLineSwitch(const QString &word)
{
    for (const QString &arg : commandLineArguments()) {
        // Whole arguments are compared: "ml" matches "ML", "-ML" does not.
        if (arg.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int detectWindowsVersion()
{
    windowsVersionName = QSysInfo::prettyProductName();
    if (windowsVersionName.isEmpty())
        windowsVersionName = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    return 0;
}

bool killProcessesByExeName(const QString &exeName)
{
    const QString wanted = fileNamePart(exeName);
    // An empty name would match a process whose path and short name both cannot be read, and end
    // it.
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
        // Linux adds these 10 characters to the link target when the running program's file was
        // removed or replaced; with them cut off, the process is still found by name.
        if (exePath.endsWith(QLatin1String(" (deleted)")))
            exePath.chop(10);
        QString name = fileNamePart(exePath);
        if (exePath.isEmpty()) {
            // Processes of other users hide their program path; the short
            // name is all there is.
            QFile comm(procDir + QStringLiteral("/comm"));
            // The kernel keeps at most 15 characters of the name here and ends it with a line
            // break, which trimmed() removes.
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        const bool matches = name.compare(wanted, Qt::CaseInsensitive) == 0
            || (!exePath.isEmpty() && exePath.compare(wanted, Qt::CaseInsensitive) == 0);
        // SIGKILL ends the process at once, with no chance to save. Each match overwrites the
        // result: if the first of two is ended and the second is refused, the answer is false.
        if (matches)
            result = ::kill(pid_t(pid), SIGKILL) == 0;
    }
    return result;
}

} // namespace zorvo
