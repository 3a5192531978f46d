#include "shell/startup/startup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/custom_dialog.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/write_faults.h"
#include "shell/data/shared_services.h"
#include "shell/tree/tree_file.h"

namespace zorvo {

QString defaultSettingsFile()
{
    // The user's settings, trees and side files live in the per-user
    // configuration folder wherever the program runs from: a build folder is
    // removed to rebuild and an installed program's folder may be read-only,
    // so neither is a place for them.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return withTrailingSeparator(config) + QStringLiteral("zorvo.ini");
}

QString settingsFileFromArguments(const QStringList &argumentsWithoutProgram, const QString &currentDir)
{
    QString ini;
    if (!argumentsWithoutProgram.isEmpty() && argumentsWithoutProgram.first() != QLatin1String("-"))
        ini = argumentsWithoutProgram.first();
    else
        ini = defaultSettingsFile();
    return QDir::cleanPath(QDir(currentDir).absoluteFilePath(ini));
}

bool hasOptionArgument(const QStringList &argumentsWithoutProgram)
{
    for (const QString &a : argumentsWithoutProgram)
        if (a.size() > 1 && a.startsWith(QLatin1Char('-')))
            return true;
    return false;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: zorvo [SETTINGS-FILE | -] [ML] [zarara]\n"
        "\n"
        "  SETTINGS-FILE  the settings file the program works on (an INI file; it is\n"
        "                 made when it does not exist yet, in a folder that does).\n"
        "                 The document tree, the history and the page set-up are kept\n"
        "                 beside it. Documents are opened from the program, not named\n"
        "                 here.\n"
        "  -              the default settings file, ~/.config/zorvo/zorvo.ini (also\n"
        "                 without any argument).\n"
        "  ML             acquisition scripts in MatLab syntax instead of Python.\n"
        "  zarara         lets the data-acquisition and signal-workbench items open\n"
        "                 their windows.\n");
}

QString notASettingsFileReason(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (info.isDir())
        return QStringLiteral("it is a folder");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read: ") + f.errorString();
    // A settings file begins with a section line, after any blank and
    // comment lines (";" or "#"); look no further than the first other line,
    // within a bounded start of the file.
    QByteArray head = f.read(64 * 1024);
    head.replace('\r', '\n'); // "\r\n", "\n" and "\r" all end a line
    int pos = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < head.size()) {
        int end = head.indexOf('\n', pos);
        if (end < 0)
            end = int(head.size());
        const QByteArray line = head.mid(pos, end - pos).trimmed();
        pos = end + 1;
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']'))
            return {};
        return QStringLiteral("it does not begin with a [section] line");
    }
    // Only blank and comment lines so far: more of them than the start read
    // is no settings file the program wrote or a user keeps.
    if (f.size() > head.size())
        return QStringLiteral("it does not begin with a [section] line");
    return {}; // empty, blank or only comments: a settings file not written yet
}

QString notASettingsFileMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("This is not a settings file:\n") + path + QStringLiteral("\n(") + reason
           + QStringLiteral(")\n\nThe first argument names the settings file the program works on; "
                            "documents are opened from the program. Nothing was changed.");
}

QString lockFileNameFor(const QString &iniFileName)
{
    return replaceSuffix(iniFileName, QStringLiteral("_lock.ini"));
}

QString lockFileInUseMessage(const QString &iniFileName)
{
    return QStringLiteral("The selected ini-file is already in use:\n") + iniFileName + QStringLiteral("\n")
        + QStringLiteral("If you're convinced it is not used,") + QStringLiteral("\n")
        + QStringLiteral("The lockfile can now be removed:") + QStringLiteral("\n")
        + QStringLiteral("Remove the lockfile ?");
}

QString missingSettingsDirMessage(const QString &settingsDir)
{
    return QStringLiteral("The selected directory for the ini-file doesn't exist:\n") + settingsDir
        + QStringLiteral("\n") + QStringLiteral("Create the directory first,") + QStringLiteral("\n")
        + QStringLiteral("And restart the program.");
}

QString lockFileNotWrittenMessage(const QString &lockFileName, const QString &reason)
{
    return QStringLiteral("The lockfile can't be written:\n") + lockFileName + QStringLiteral("\n") + reason;
}

namespace {

// Host names are short; a damaged lock file must not make the question long.
constexpr qsizetype MaxLockHostLength = 255;

// The machine's name as the lock file stores it: one line, bounded.
QString thisHostName()
{
    QString host = QSysInfo::machineHostName().left(MaxLockHostLength);
    for (QChar &c : host)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return host;
}

QByteArray lockFileText()
{
    return QStringLiteral("[general]\nlast used=%1\nprocess=%2\nhost=%3\n")
        .arg(dateTimeToStr(QDateTime::currentDateTime()), QString::number(QCoreApplication::applicationPid()),
             thisHostName())
        .toUtf8();
}

// Creates `path` with `bytes` only when nothing of that name exists (not
// even a link, which is never followed), for file systems without hard
// links. Every write is checked; a claim that could not be written whole is
// removed again.
LockWriteResult createLockExclusively(const QString &path, const QByteArray &bytes, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        if (error)
            *error = systemErrorText(e);
        return e == EEXIST ? LockWriteResult::AlreadyThere : LockWriteResult::Failed;
    }
    qsizetype done = 0;
    int e = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            e = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (e == 0 && ::fsync(fd) != 0)
        e = errno;
    if (::close(fd) != 0 && e == 0)
        e = errno;
    if (e != 0) {
        ::unlink(name.constData());
        if (error)
            *error = systemErrorText(e);
        return LockWriteResult::Failed;
    }
    return LockWriteResult::Written;
}

// The error a write of the lock meets when a test made the disk refuse it.
int injectedLockFault(const QString &lockFileName)
{
    const std::optional<WriteFault> fault = WriteFaults::faultFor(lockFileName);
    if (!fault)
        return 0;
    return WriteFaults::errorNumberOf(*fault);
}

} // namespace

QString lockFileNotAFileMessage(const QString &lockFileName)
{
    return QStringLiteral("The lockfile is not a file of its own (it is a link or a folder):\n") + lockFileName
           + QStringLiteral("\nIt is left as it is. Remove it and restart the program.");
}

bool lockNameHoldsSomethingElse(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false; // nothing there (or nothing this process may see)
    return !S_ISREG(st.st_mode);
}

LockWriteResult writeLockFile(const QString &lockFileName, bool mayReplace, QString *error)
{
    const QByteArray text = lockFileText();
    if (const int e = injectedLockFault(lockFileName)) {
        if (error)
            *error = systemErrorText(e);
        return LockWriteResult::Failed;
    }

    // The whole claim is written beside the lock under a name of this
    // process's own and then linked (or, taking a lock over, renamed) to the
    // lock's name: the link fails when another copy made its lock first,
    // nobody ever sees a half-written lock file, and a link planted at
    // either name is replaced or refused, never written through.
    const QString claim = lockFileName + QStringLiteral(".claim-")
                          + QString::number(QCoreApplication::applicationPid());
    const QByteArray claimName = QFile::encodeName(claim);
    // What a killed run of the same process id left, or a planted link.
    ::unlink(claimName.constData());
    QString claimError;
    if (createLockExclusively(claim, text, &claimError) != LockWriteResult::Written) {
        if (error)
            *error = claimError;
        return LockWriteResult::Failed;
    }
    const QByteArray lockName = QFile::encodeName(lockFileName);
    const int rc = mayReplace ? ::rename(claimName.constData(), lockName.constData())
                              : ::link(claimName.constData(), lockName.constData());
    const int e = rc == 0 ? 0 : errno;
    if (!(mayReplace && rc == 0))
        ::unlink(claimName.constData());
    if (rc == 0)
        return LockWriteResult::Written;
    if (mayReplace) {
        if (error)
            *error = systemErrorText(e);
        return LockWriteResult::Failed;
    }
    if (e == EEXIST) {
        if (error)
            *error = systemErrorText(e);
        return LockWriteResult::AlreadyThere;
    }
    if (e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EXDEV)
        return createLockExclusively(lockFileName, text, error); // no hard links here
    if (error)
        *error = systemErrorText(e);
    return LockWriteResult::Failed;
}

LockHolder readLockHolder(const QString &lockFileName)
{
    LockHolder holder;
    // A lock file is a few lines; anything bigger is not read.
    constexpr qint64 maxLockFileSize = 64 * 1024;
    // A link is not read: whatever it points to is not this program's lock.
    const QFileInfo info(lockFileName);
    if (lockNameHoldsSomethingElse(lockFileName) || !info.isFile() || info.size() > maxLockFileSize)
        return holder;
    const IniFile lock(lockFileName);
    bool ok = false;
    const qint64 pid = lock.readString(QStringLiteral("general"), QStringLiteral("process"), QString()).toLongLong(&ok);
    if (ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max())
        holder.pid = pid;
    holder.host = lock.readString(QStringLiteral("general"), QStringLiteral("host"), QString()).left(MaxLockHostLength);
    return holder;
}

bool lockHeldByThisProcess(const LockHolder &holder)
{
    return holder.pid == QCoreApplication::applicationPid() && holder.host == thisHostName();
}

namespace {

// The name the kernel keeps for a process's program ("zorvo"), readable for
// every process of the machine, also another user's; empty when the process
// is gone.
QByteArray processProgramName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return comm.read(64).trimmed();
}

} // namespace

LockHolderState lockHolderState(const LockHolder &holder)
{
    if (holder.pid <= 0 || holder.host.isEmpty())
        return LockHolderState::Unknown; // an older lock file without them
    if (holder.host != thisHostName())
        return LockHolderState::OtherMachine;
    if (lockHeldByThisProcess(holder))
        return LockHolderState::Gone; // our own pid again after a crash
    // EPERM: the process exists but belongs to someone else.
    if (::kill(pid_t(holder.pid), 0) != 0 && errno != EPERM)
        return LockHolderState::Gone;
    // A process id is used again once its process ended: one that runs
    // another program now is not the copy that took the lock.
    const QByteArray running = processProgramName(holder.pid);
    const QByteArray ours = processProgramName(QCoreApplication::applicationPid());
    if (!running.isEmpty() && !ours.isEmpty() && running != ours)
        return LockHolderState::Gone;
    return LockHolderState::Running;
}

bool lockHolderStillRunning(const LockHolder &holder)
{
    return lockHolderState(holder) == LockHolderState::Running;
}

QString lockHolderRunningLine(const LockHolder &holder)
{
    return QStringLiteral("It is held by process %1 on host %2, which is still running.")
        .arg(QString::number(holder.pid), holder.host);
}

QString lockLeftByEndedSessionMessage(const QString &iniFileName, const LockHolder &holder)
{
    return QStringLiteral("The last session with this ini-file ended without closing:\n") + iniFileName
        + QStringLiteral("\n")
        + QStringLiteral("Its lockfile names process %1 on this machine, which no longer runs this program.")
              .arg(QString::number(holder.pid))
        + QStringLiteral("\n") + QStringLiteral("The lockfile can now be removed:") + QStringLiteral("\n")
        + QStringLiteral("Remove the lockfile ?");
}

QString lockQuestionText(const QString &iniFileName, const LockHolder &holder)
{
    switch (lockHolderState(holder)) {
    case LockHolderState::Gone:
        return lockLeftByEndedSessionMessage(iniFileName, holder);
    case LockHolderState::Running:
        return lockFileInUseMessage(iniFileName) + QLatin1Char('\n') + lockHolderRunningLine(holder);
    case LockHolderState::OtherMachine:
    case LockHolderState::Unknown:
        break;
    }
    return lockFileInUseMessage(iniFileName);
}

bool lockTakeOverIsDefault(const LockHolder &holder)
{
    return lockHolderState(holder) == LockHolderState::Gone;
}

void prepareLockQuestionBox(QMessageBox &box, const QString &text, bool takeOverByDefault)
{
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(DialogService::captionFor(DlgType::Warning));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter must not take the lock of a copy that may still be running; a
    // lock whose process is known to be gone is taken over on Enter.
    box.setDefaultButton(takeOverByDefault ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
}

namespace {

int askLockQuestion(const QString &text, bool takeOverByDefault)
{
    ShownDialog d;
    d.defaultResult = takeOverByDefault ? mrYes : mrNo;
    d.kind = ShownDialog::Question;
    d.text = text;
    d.caption = DialogService::captionFor(DlgType::Warning);
    d.type = DlgType::Warning;
    d.buttons = mbYes | mbNo;
    return runCustomDialog(d, [&] {
        QMessageBox box;
        prepareLockQuestionBox(box, text, takeOverByDefault);
        return box.exec() == QMessageBox::Yes ? int(mrYes) : int(mrNo);
    });
}

} // namespace

namespace {

// The settings file and the files beside it are written many times a run,
// and no write looks for what a killed run's writes left: that goes once,
// as the run takes its lock.
void removeAbandonedSettingsTemporaries()
{
    for (const QString &file : {settingsPath, treeFileName(settingsPath, false), treeFileName(settingsPath, true),
                                SharedServices::pageSetupFile()})
        removeAbandonedTemporaries(file);
}

} // namespace

bool settleSettingsFile(const QStringList &argumentsWithoutProgram, const QString &currentDir)
{
    setCommandLineArguments(argumentsWithoutProgram);
    settingsPath = settingsFileFromArguments(argumentsWithoutProgram, currentDir);
    // A document given where the settings file belongs would be written over
    // at the end of the run: refuse it before anything is made.
    const QString notSettings = notASettingsFileReason(settingsPath);
    if (!notSettings.isEmpty()) {
        DialogService::messageDlg(notASettingsFileMessage(settingsPath, notSettings), DlgType::Warning, mbOK);
        startupAborted = true;
        return false;
    }
    // Kept in its own case: it is used to open files.
    settingsDir = withTrailingSeparator(QFileInfo(settingsPath).absolutePath());
    pythonSyntax = !hasCommandLineSwitch(QStringLiteral("ML"));
    lockFileName = lockFileNameFor(settingsPath);

    auto refuse = [] {
        startupAborted = true;
        return false;
    };

    bool mayReplace = false;
    for (;;) {
        if (lockNameHoldsSomethingElse(lockFileName)) {
            DialogService::messageDlg(lockFileNotAFileMessage(lockFileName), DlgType::Warning, mbOK);
            return refuse();
        }
        if (!mayReplace && QFileInfo::exists(lockFileName)) {
            const LockHolder holder = readLockHolder(lockFileName);
            const int answer = askLockQuestion(lockQuestionText(settingsPath, holder), lockTakeOverIsDefault(holder));
            if (answer != mrYes)
                return refuse();
            mayReplace = true; // overwritten below, not deleted
        }
        if (!QFileInfo(settingsDir).isDir()) {
            DialogService::messageDlg(missingSettingsDirMessage(settingsDir), DlgType::Warning, mbOK);
            return refuse();
        }
        QString error;
        switch (writeLockFile(lockFileName, mayReplace, &error)) {
        case LockWriteResult::Written:
            removeAbandonedSettingsTemporaries();
            return true;
        case LockWriteResult::AlreadyThere:
            continue; // another copy got there first: ask about it
        case LockWriteResult::Failed:
            DialogService::messageDlg(lockFileNotWrittenMessage(lockFileName, error), DlgType::Warning, mbOK);
            return refuse();
        }
    }
}

bool deleteLockFile(QString *error)
{
    if (lockFileName.isEmpty() || !QFileInfo::exists(lockFileName))
        return true;
    // A copy started later whose user took the lock over holds it now.
    if (!lockHeldByThisProcess(readLockHolder(lockFileName)))
        return true;
    return removeFile(lockFileName, error);
}

QString lockFileNotRemovedMessage(const QString &lockFileName, const QString &reason)
{
    return QStringLiteral("The lockfile can't be removed:\n") + lockFileName + QStringLiteral("\n") + reason
           + QStringLiteral("\nThe next start with this ini-file asks whether it may be removed.");
}

QString uncaughtExceptionMessage(const QString &what)
{
    return QStringLiteral("ERROR: ") + what;
}

bool deliverShowingErrors(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        DialogService::showMessage(uncaughtExceptionMessage(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        DialogService::showMessage(uncaughtExceptionMessage(QStringLiteral("unknown exception")));
    }
    return false;
}

} // namespace zorvo
