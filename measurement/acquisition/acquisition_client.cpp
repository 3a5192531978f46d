/*
 * Runs one acquisition at a time through files in a data folder that a lock file reserves for this
 * client. A start checks the set-up, takes the folder, launches the program if none is held,
 * writes the start line and polls for the answer, which replaces m_answer only once it has passed
 * the checks. Stopping deletes the start file and waits for the answer file to go. The waits share
 * waitFor(), which spins a nested event loop, so m_cancelled can be set from a handler while
 * start() or stop() is still on the stack.
 */
#include "measurement/acquisition/acquisition_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "platform/atomic_file.h"

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace zorvo {

// A folder that exists is claimed and cleared right away; one that does not is left to start(),
// which makes it first. A failed claim here is not final, because start() clears m_error and tries
// again.
AcquisitionClient::AcquisitionClient(const AcquisitionSettings &settings)
    : m_settings(settings), m_files(HandshakeFiles::inFolder(settings.dataFolder))
{
    if (QFileInfo(m_settings.dataFolder).isDir())
        claimDataFolder();
}

QString AcquisitionClient::lockFileName(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("jebadc.lock"));
}

bool AcquisitionClient::claimDataFolder()
{
    // A repeated claim returns before the deletion below, so a second start() on the same client
    // does not remove files its running program may be using.
    if (m_lock)
        return true;
    auto lock = std::make_unique<QLockFile>(lockFileName(m_settings.dataFolder));
    // Held as long as this client lives, however long that is; a lock whose
    // process has ended is taken over.
    lock->setStaleLockTime(0);
    // A time-out of 0 makes one attempt and does not block the caller while another client holds
    // the folder.
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        // The owner can be named only when the lock is held by someone; a missing permission or
        // another error gets the second message.
        if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &application))
            m_error = QStringLiteral("The data folder %1 is in use by another acquisition (process %2 on %3). "
                                     "This copy of the program cannot acquire until that acquisition window "
                                     "is closed, or use another \"data folder\" in section [%4] of this "
                                     "copy's settings file.")
                          .arg(m_settings.dataFolder)
                          .arg(pid)
                          .arg(host, AcquisitionSettings::sectionName());
        else
            m_error = QStringLiteral("The data folder %1 cannot be locked for this acquisition: its lock file %2 "
                                     "cannot be made")
                          .arg(m_settings.dataFolder, lockFileName(m_settings.dataFolder));
        return false;
    }
    // The lock is kept before anything is deleted, so the handshake files are only removed by the
    // client that owns the folder.
    m_lock = std::move(lock);
    for (const QString &f : m_files.all())
        if (QFile::exists(f))
            QFile::remove(f);
    return true;
}

// The body runs before the members are destroyed, so the program is dealt with while m_lock still
// holds the folder. The three waits block for at most 500 + 1000 + 1000 ms.
AcquisitionClient::~AcquisitionClient()
{
    m_cancelled = true;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // The window writes "kill" before it goes; give the program a moment
        // to end by itself, then end it.
        if (!m_process->waitForFinished(500)) {
            m_process->terminate();
            if (!m_process->waitForFinished(1000))
                m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
}

int AcquisitionClient::highestFramePosition() const
{
    int highest = 0;
    // The clamp keeps the index inside channelMap, which has entries 0 to 10; a channelCount of 12
    // looks at channels 1 to 10. Channels mapped to 3 and 1 give 3.
    for (int c = 1; c <= qBound(0, channelCount, MaxSignals); ++c)
        highest = qMax(highest, channelMap[size_t(c)]);
    return highest;
}

QByteArray AcquisitionClient::startLine() const
{
    // The debug source decides both the channel number and which file is named. The default
    // members give 1/2/100/30000/ followed by the quoted polygraph file.
    const bool debug = adcType == AdcDebug;
    const int n = debug ? channelCount : highestFramePosition();
    return acquisitionStartLine(adcType, n, sampleFrequency, fileSwitchSize,
                                debug ? m_settings.debugFile : m_settings.polygraphFile);
}

bool AcquisitionClient::checkSetup()
{
    // With 4 calculated channels and 10 signals, 1 to 6 channels can be acquired. This test also
    // keeps the loop below inside channelMap.
    if (channelCount < 1 || channelCount + CalcCount > MaxSignals) {
        m_error = QStringLiteral("%1 acquired channels and %2 calculated channels do not fit in %3 signals")
                      .arg(channelCount)
                      .arg(CalcCount)
                      .arg(MaxSignals);
        return false;
    }
    // The debug source is asked for channelCount values whatever the map says, so its positions
    // are not needed before the start line is written.
    if (adcType != AdcDebug) {
        for (int c = 1; c <= channelCount; ++c) {
            const int n = channelMap[size_t(c)];
            if (n < 1 || n > MaxChannelsInFile) {
                m_error = QStringLiteral("Acquired channel %1 has no position in the frame").arg(c);
                return false;
            }
        }
    }
    return true;
}

bool AcquisitionClient::startProgram()
{
    // One program serves several starts. If it has ended in the meantime, the wait in start()
    // notices that and drops it, so the start after that launches a new one.
    if (m_process)
        return true;
    // The folder goes as an absolute path: a relative one that begins with
    // "-" would be read as one of the program's options.
    const QString folder = QDir::isAbsolutePath(m_settings.dataFolder)
                               ? m_settings.dataFolder
                               : QDir::current().absoluteFilePath(m_settings.dataFolder);
    // The process stays local until it has started; after a failure m_process is still null and
    // the next start() tries again.
    auto p = std::make_unique<QProcess>();
    p->setProgram(m_settings.program);
    p->setArguments(QStringList{folder} + m_settings.programArguments);
    p->setWorkingDirectory(folder);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Output that is piped but not read would pile up in the QProcess buffer, so it goes to the
    // null device unless a reader has asked for it.
    if (!m_keepOutput)
        p->setStandardOutputFile(QProcess::nullDevice());
#if defined(Q_OS_LINUX)
    // The program serves this copy of Zorvo alone: when the copy ends in any
    // way (a crash, kill -9), its program ends with it instead of writing on
    // into a folder that another copy then takes over. The "parent" here is
    // the thread that starts the program, which is the window's.
    const pid_t starter = ::getpid();
    // This runs in the child between fork and exec, where only simple system calls are allowed.
    // The death signal set here stays in force across the exec.
    p->setChildProcessModifier([starter] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl() took effect, no signal would come. The parent id has
        // then changed from the one taken before the fork, and the child ends itself.
        if (::getppid() != starter)
            ::raise(SIGTERM);
    });
#endif
    p->start();
    if (!p->waitForStarted(5000)) {
        m_error = QStringLiteral("The acquisition program \"%1\" could not be started: %2")
                      .arg(m_settings.program, p->errorString());
        return false;
    }
    m_process = std::move(p);
    return true;
}

bool AcquisitionClient::writeStartFile()
{
    const QByteArray line = startLine() + "\r\n";
    QString error;
    if (!writeFileAtomically(m_files.start, line, &error)) {
        m_error = QStringLiteral("The start file %1 could not be written: %2").arg(m_files.start, error);
        return false;
    }
    return true;
}

// Checks the condition about every 10 ms while events go on being handled, so callers must expect
// other code of the window to run before this returns. A condition that already holds returns
// without entering the loop.
template <class Done>
AcquisitionClient::WaitEnd AcquisitionClient::waitFor(Done done, int timeoutMs, bool watchProgram)
{
    if (done())
        return WaitEnd::Done;
    m_waiting = true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    WaitEnd end = WaitEnd::TimedOut;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The order matters: an answer that is there counts even when the program has just ended,
        // a cancel was asked for or the time is up.
        if (done())
            end = WaitEnd::Done;
        else if (m_cancelled)
            end = WaitEnd::Cancelled;
        else if (watchProgram && m_process && m_process->state() == QProcess::NotRunning)
            end = WaitEnd::ProgramEnded;
        else if (clock.elapsed() >= timeoutMs)
            end = WaitEnd::TimedOut;
        else
            return;
        loop.quit();
    });
    poll.start();
    loop.exec();
    m_waiting = false;
    return end;
}

AcquisitionClient::StartResult AcquisitionClient::start()
{
    m_error.clear();
    m_cancelled = false;
    if (!checkSetup())
        return StartResult::Refused;
    // The lock file lies inside the data folder, so the folder must exist before it can be
    // claimed.
    if (!QDir().mkpath(m_settings.dataFolder)) {
        m_error = QStringLiteral("The data folder %1 could not be made").arg(m_settings.dataFolder);
        return StartResult::Failed;
    }
    if (!claimDataFolder())
        return StartResult::Failed;
    if (!startProgram())
        return StartResult::Failed;
    if (!writeStartFile())
        return StartResult::Failed;

    // A new QFileInfo on each poll avoids a cached size, and a file that does not exist yet counts
    // as size 0.
    const WaitEnd end = waitFor([this] { return QFileInfo(m_files.answer).size() > 4; },
                                m_settings.answerTimeoutMs, true);
    // From here on a start file exists, and each failing path must take it away again, since its
    // removal is what tells the program to stop.
    auto giveUp = [this](StartResult r) {
        QFile::remove(m_files.start);
        return r;
    };
    if (end == WaitEnd::Cancelled) {
        m_error = QStringLiteral("The start of the acquisition was cancelled");
        return giveUp(StartResult::Cancelled);
    }
    if (end == WaitEnd::ProgramEnded) {
        m_error = QStringLiteral("The acquisition program ended without an answer");
        // Dropping the ended process lets the next start() launch a fresh one. After a time-out
        // the process is kept, as it is still running.
        m_process.reset();
        return giveUp(StartResult::NoAnswer);
    }
    if (end == WaitEnd::TimedOut) {
        m_error = QStringLiteral("The acquisition program did not answer");
        return giveUp(StartResult::NoAnswer);
    }

    QFile f(m_files.answer);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("The answer file %1 could not be read: %2").arg(m_files.answer, f.errorString());
        return giveUp(StartResult::Failed);
    }
    const QByteArray text = f.read(MaxHandshakeFileSize);
    AcquisitionAnswer a;
    if (!parseAcquisitionAnswer(text, adcType == AdcDebug, a, &m_error))
        return giveUp(StartResult::Refused);
    // Every acquired channel must lie inside the announced frame.
    const int frame = a.channelsInFile();
    const int acquired = qMin(channelCount, frame);
    {
        for (int c = 1; c <= acquired; ++c) {
            if (channelMap[size_t(c)] < 1 || channelMap[size_t(c)] > frame) {
                m_error = QStringLiteral("The acquisition program's answer \"%1\" is refused: acquired channel %2 "
                                         "is at position %3 of a frame of %4 values")
                              .arg(a.firstLine)
                              .arg(c)
                              .arg(channelMap[size_t(c)])
                              .arg(frame);
                return giveUp(StartResult::Refused);
            }
        }
    }
    m_answer = a;
    return StartResult::Answered;
}

bool AcquisitionClient::stop(int timeoutMs)
{
    // Clears a cancel left from an earlier wait, which would otherwise end this one at its first
    // poll.
    m_cancelled = false;
    // Another acquisition's start file is not ours to delete.
    if (!m_lock)
        return true;
    if (QFile::exists(m_files.start))
        QFile::remove(m_files.start);
    // The program's end is not watched here: only the disappearance of the answer file counts as
    // success, and a time-out or a cancel gives false.
    return waitFor([this] { return !QFile::exists(m_files.answer); }, timeoutMs, false) == WaitEnd::Done;
}

// Only leaves the request and does not wait for the program to end; the destructor does the
// waiting and, if needed, the forcing.
bool AcquisitionClient::kill()
{
    if (!m_lock)
        return true;
    QString error;
    if (!writeFileAtomically(m_files.kill, QByteArrayView("kill\r\n"), &error)) {
        m_error = QStringLiteral("The kill file %1 could not be written: %2").arg(m_files.kill, error);
        return false;
    }
    return true;
}

} // namespace zorvo
