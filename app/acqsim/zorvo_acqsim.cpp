// zorvo-acqsim: a stand-in for the acquisition program that the data-acquisition
// window drives through files in one data folder. It waits for the start file,
// answers, writes frames of little-endian int32 values alternately into the
// two data files at the sample frequency, stops when the start file goes and
// ends when the kill file says "kill".
//
//   zorvo-acqsim DATAFOLDER [--seed N] [--no-answer] [--answer TEXT] [--frames N] [--step]
//
// --step writes frames only when asked: each line "N" on stdin writes N frames
// at once and is acknowledged with "ok TOTAL" on stdout (tests drive the
// program this way instead of waiting for the clock).
#include "platform/atomic_file.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

using namespace zorvo;

namespace {

// A longer file is cut at this size without a message, since readBounded takes only this many
// bytes.
constexpr qint64 MaxInputFile = 64LL * 1024 * 1024;
// Bounds both the requested channels and those of a recording. At 4 bytes a value a frame is at
// most 400 bytes, so the 4096 frames reserved in writeFrames need 1638400 bytes and fit an int.
constexpr int MaxChannels = 100;

struct Options {
    QString folder;
    quint32 seed = 1;
    // Suppresses only the answer file; the frames are still written. It wins over a fixed answer.
    bool noAnswer = false;
    bool fixedAnswer = false;
    QByteArray answer;
    // Negative means no limit. The limit counts per run, because tryStart sets the frame counter
    // back to 0.
    qint64 frameLimit = -1;
    bool step = false;
};

// Messages go to stderr so that stdout carries nothing but the replies of step mode.
void say(const QString &text)
{
    std::fprintf(stderr, "zorvo-acqsim: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// An unreadable file and an empty one both give empty bytes; only ok tells them apart.
QByteArray readBounded(const QString &path, bool *ok = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    return f.read(MaxInputFile);
}

// Both bounds are inclusive and surrounding white space is ignored. On failure value keeps what it
// held, so callers set their own default first.
bool toInt(const QByteArray &text, qint64 lo, qint64 hi, qint64 &value)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

// Round half to even, like the reader's arithmetic.
qint32 roundEven(double v)
{
    // nearbyint follows the current rounding mode, which is half to even by default: 2.5 gives 2
    // and 3.5 gives 4.
    return qint32(std::nearbyint(v));
}

struct Request {
    int type = 0;
    int channels = 0;
    int frequency = 0;
    qint64 switchSize = 0;
    QString fileName;
};

// "TYPE/N/FREQ/SWITCH/" and a file name in double quotes; false while the
// line is incomplete or a number is out of range.
bool parseRequest(const QByteArray &text, Request &r)
{
    QByteArray line = text;
    // A missing line end is accepted, because the closing quote already shows that the request is
    // complete.
    const qsizetype eol = line.indexOf('\n');
    if (eol >= 0)
        line.truncate(eol);
    const qsizetype q1 = line.indexOf('"');
    const qsizetype q2 = q1 < 0 ? -1 : line.indexOf('"', q1 + 1);
    if (q2 < 0)
        return false;
    // Only the part before the quote is split, so slashes in the file name do no harm.
    // 0/4/500/65536/ gives five parts, the fifth being the empty text after the last slash.
    const QList<QByteArray> f = line.left(q1).split('/');
    if (f.size() != 5)
        return false;
    qint64 type, n, freq, sw;
    if (!toInt(f[0], 0, 1000, type) || !toInt(f[1], 1, MaxChannels, n) || !toInt(f[2], 1, 1000000, freq)
        || !toInt(f[3], 1, 1LL << 30, sw))
        return false;
    // The request is filled in only after every check has passed, so a half-written start file
    // leaves the previous one intact.
    r.type = int(type);
    r.channels = int(n);
    r.frequency = int(freq);
    r.switchSize = sw;
    r.fileName = QString::fromLocal8Bit(line.mid(q1 + 1, q2 - q1 - 1));
    return true;
}

class Simulator
{
public:
    explicit Simulator(const Options &o) : m_opt(o)
    {
        QString folder = o.folder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        m_start = folder + QStringLiteral("jebadc_start.txt");
        m_answer = folder + QStringLiteral("jebadc_answer.txt");
        m_data[0] = folder + QStringLiteral("jebadc1.dat");
        m_data[1] = folder + QStringLiteral("jebadc2.dat");
        m_kill = folder + QStringLiteral("jebadc_kill.txt");
    }

    // Each pass looks at the kill file first, so that it works in every state, then at the start
    // file, and only then produces frames. In step mode the frames come from stepCommand instead
    // of the clock.
    int run()
    {
        QByteArray stdinLine;
        for (;;) {
            if (killRequested()) {
                stopRun();
                return 0;
            }
            if (m_state == Idle) {
                tryStart();
            } else if (!QFile::exists(m_start)) {
                stopRun();
            } else if (m_state == Running && !m_opt.step) {
                // The total due is counted from the start of the run, so uneven sleeps do not add
                // up. At 500 Hz, 2.01 s after the start, 1005 frames are due; with 1000 written, 5
                // follow.
                const qint64 due = m_clock.nsecsElapsed() * m_req.frequency / 1000000000LL;
                // The cap keeps one pass short enough to notice the kill and start files. Frames
                // beyond it stay due and go out in later passes.
                writeFrames(qMin<qint64>(due - m_frame, 100000));
            }
            if (!m_opt.step) {
                QThread::msleep(5);
                continue;
            }
            // Step mode: wait a little for a command on stdin.
            pollfd p{STDIN_FILENO, POLLIN, 0};
            // The timeout takes the place of the sleep, so the files are still checked when no
            // command comes.
            if (::poll(&p, 1, 5) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                return 0; // the driving test went away
            stdinLine.append(buffer, got);
            qsizetype eol;
            // One read may bring several commands or only part of one; an unfinished line stays in
            // stdinLine until the rest arrives.
            while ((eol = stdinLine.indexOf('\n')) >= 0) {
                const QByteArray command = stdinLine.left(eol).trimmed();
                stdinLine.remove(0, eol + 1);
                stepCommand(command);
            }
            // Keeps input that never brings a line end from growing without bound.
            if (stdinLine.size() > 4096)
                stdinLine.clear();
        }
    }

private:
    // Silent means that a request was taken but gets neither answer nor frames. It lasts until the
    // start file goes, when stopRun returns to Idle and a new request can be read.
    enum State { Idle, Running, Silent };

    bool killRequested() const
    {
        QFile f(m_kill);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        // Trimming and the prefix test let a line end follow the word. An empty file does not end
        // the program.
        return f.read(64).trimmed().startsWith("kill");
    }

    // Every command gets one reply, even one that is no valid number, which writes nothing. From a
    // fresh run, "10" and then "5" are answered with "ok 10" and "ok 15".
    void stepCommand(const QByteArray &command)
    {
        // Check the files first so that a start or stop made just before
        // the command counts.
        if (m_state == Idle)
            tryStart();
        else if (!QFile::exists(m_start))
            stopRun();
        qint64 n = 0;
        if (m_state == Running && toInt(command, 0, 1000000, n))
            writeFrames(n);
        // The total survives the end of a run, so an "idle" reply still gives the count of the
        // last one.
        const QByteArray reply = (m_state == Running ? "ok " : "idle ") + QByteArray::number(m_frame) + "\n";
        std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
        std::fflush(stdout);
    }

    // An absent or incomplete start file leaves the state Idle, so the next pass tries again. The
    // replay data must be loaded before writeAnswer, which takes the signal names from it.
    void tryStart()
    {
        bool ok = false;
        const QByteArray text = readBounded(m_start, &ok);
        if (!ok || !parseRequest(text, m_req))
            return;
        if (m_req.type == 3 || m_req.type == 4) {
            say(QStringLiteral("source type %1 needs a hardware driver that this program does not have; "
                               "there is no answer")
                    .arg(m_req.type));
            m_state = Silent;
            return;
        }
        m_names.clear();
        m_replay.clear();
        m_replayChannels = 0;
        if (m_req.type == 2)
            loadDebugFile();
        else if (m_req.type == 1)
            loadPolygraphFile();
        m_writeFailed = false;
        // Both files are emptied before the answer is written, so that a reader reacting to the
        // answer does not meet frames of an earlier run.
        for (int i = 0; i < 2; ++i) {
            QFile f(m_data[i]);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                say(QStringLiteral("cannot write %1: %2").arg(m_data[i], f.errorString()));
        }
        m_current = std::make_unique<QFile>(m_data[0]);
        // Unbuffered, so that frames reach the file with each write and not only when it is
        // closed. Without an open file the run goes on, but writeFrames returns at once.
        if (!m_current->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            say(QStringLiteral("cannot write %1: %2").arg(m_data[0], m_current->errorString()));
            m_current.reset();
        }
        m_currentIndex = 0;
        m_position = 0;
        m_frame = 0;
        // The generator would stay at 0 forever if started there, so seed 0 becomes 1. Seeding
        // anew here makes each run repeat the same noise.
        m_noise = m_opt.seed ? m_opt.seed : 1;
        writeAnswer();
        // Started last, so that the time spent on loading and answering does not count as frames
        // due.
        m_clock.start();
        m_state = Running;
    }

    void writeAnswer()
    {
        if (m_opt.noAnswer)
            return;
        QByteArray text;
        if (m_opt.fixedAnswer) {
            text = m_opt.answer;
        } else {
            // Four channels at 500 Hz give "1/4/500". Only source type 2 adds a second line with
            // the signal names.
            text = "1/" + QByteArray::number(m_req.channels) + "/" + QByteArray::number(m_req.frequency) + "\r\n";
            if (m_req.type == 2) {
                QStringList names;
                // Surplus names from the file are dropped, and missing ones are filled by
                // position, such as "Signal 3".
                for (int p = 0; p < m_req.channels; ++p)
                    names << (p < m_names.size() ? m_names[p] : QStringLiteral("Signal %1").arg(p + 1));
                text += names.join(QLatin1Char('\t')).toLocal8Bit() + "\r\n";
            }
        }
        // Unbuffered, so that a failed write is seen at the write itself and
        // the answer is never put in place half written.
        QString error;
        if (!writeFileAtomically(m_answer, text, &error))
            say(QStringLiteral("cannot write %1: %2").arg(m_answer, error));
    }

    // Appends to the data file being written; the first failure of a run is
    // reported (the reader then sees no new frames).
    void appendData(QFile &file, const QByteArray &bytes)
    {
        qint64 done = 0;
        // A file that failed to open at a switch skips the loop and is reported below like a
        // failed write.
        while (file.isOpen() && done < bytes.size()) {
            const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += n; // a write cut short goes on, so the next one says why
        }
        if (done == bytes.size())
            return;
        if (!m_writeFailed)
            say(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
        m_writeFailed = true;
    }

    // Closes the current data file and withdraws the answer, but leaves the data files for the
    // reader. Calling it while Idle does no harm.
    void stopRun()
    {
        m_current.reset();
        QFile::remove(m_answer);
        m_state = Idle;
    }

    // First line: tab-separated names; then one frame of tab-separated
    // integers per line, replayed in a loop.
    void loadDebugFile()
    {
        bool ok = false;
        const QByteArray text = readBounded(m_req.fileName, &ok);
        if (!ok) {
            say(QStringLiteral("cannot read the debug file %1; sending the test signals").arg(m_req.fileName));
            return;
        }
        const QList<QByteArray> lines = text.split('\n');
        for (const QByteArray &name : lines.value(0).trimmed().split('\t'))
            m_names << QString::fromLocal8Bit(name.trimmed());
        // Every line is cut or padded to the requested channels, so m_replay holds whole frames,
        // as the indexing in writeFrames requires.
        m_replayChannels = m_req.channels;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty())
                continue;
            const QList<QByteArray> fields = line.split('\t');
            for (int p = 0; p < m_replayChannels; ++p) {
                qint64 v = 0;
                // A missing field, or one that is no 32-bit integer, becomes 0, so the later
                // columns keep their places.
                if (p < fields.size() && !toInt(fields[p], -(1LL << 31), (1LL << 31) - 1, v))
                    v = 0;
                m_replay.push_back(qint32(v));
            }
        }
        if (m_replay.empty())
            say(QStringLiteral("the debug file %1 holds no frames; sending the test signals").arg(m_req.fileName));
    }

    // A recording with the 19-byte "JEB-poly" header of version 8.
    void loadPolygraphFile()
    {
        // A missing recording is passed over without a message, and the test signals are sent.
        if (!QFile::exists(m_req.fileName))
            return;
        const QByteArray data = readBounded(m_req.fileName);
        // The 19 bytes are 9 of signature, 2 of version, 4 of channel count and 4 that are not
        // read here.
        if (data.size() < 19 || data.mid(0, 9) != QByteArray("\x08JEB-poly", 9)
            || qFromLittleEndian<qint16>(data.constData() + 9) != 8) {
            say(QStringLiteral("%1 is not a recording of version 8; sending the test signals").arg(m_req.fileName));
            return;
        }
        const qint32 fileChannels = qFromLittleEndian<qint32>(data.constData() + 11);
        if (fileChannels < 1 || fileChannels > MaxChannels)
            return;
        // The division drops an incomplete last frame: 55 bytes with 2 channels leave 36 bytes of
        // values, which is 4 frames.
        const qint64 frames = (data.size() - 19) / (fileChannels * 4);
        m_replayChannels = m_req.channels;
        // Channels are matched by position; those the file lacks are 0 and its surplus ones are
        // skipped. With 4 file channels, frame 2 and channel 1 are read at 19 + (2 * 4 + 1) * 4 =
        // 55.
        for (qint64 f = 0; f < frames; ++f)
            for (int p = 0; p < m_replayChannels; ++p)
                m_replay.push_back(p < fileChannels
                                       ? qFromLittleEndian<qint32>(data.constData() + 19 + (f * fileChannels + p) * 4)
                                       : 0);
    }

    // A xorshift step; a nonzero state never becomes 0.
    quint32 nextNoise()
    {
        m_noise ^= m_noise << 13;
        m_noise ^= m_noise >> 17;
        m_noise ^= m_noise << 5;
        return m_noise;
    }

    // The pattern repeats every four channels. Channels 0, 4 and so on carry the frame number
    // itself, which makes lost or repeated frames visible.
    qint32 signal(int p, qint64 f)
    {
        switch (p % 4) {
        case 1:
            // One period lasts one second: at 500 Hz, frame 125 is the peak of 10000.
            return roundEven(10000.0 * std::sin(2.0 * M_PI * double(f) / m_req.frequency));
        case 2: {
            // The square wave flips every quarter second, at 500 Hz every 125 frames. The lower
            // bound of 1 avoids a division by zero below 4 Hz.
            const qint64 quarter = qMax(1, m_req.frequency / 4);
            return (f / quarter) % 2 == 0 ? 5000 : -5000;
        }
        case 3:
            // Gives -1000 to 1000. All noise channels draw from one sequence, so a value depends
            // on the order of the calls.
            return qint32(nextNoise() % 2001) - 1000;
        default:
            return qint32(f);
        }
    }

    // Builds the frames in memory and writes them in blocks, changing files only between whole
    // frames. A count of zero or less does nothing, so callers need not check it.
    void writeFrames(qint64 count)
    {
        if (m_opt.frameLimit >= 0)
            count = qMin(count, m_opt.frameLimit - m_frame);
        if (count <= 0 || !m_current)
            return;
        const qint64 frameSize = qint64(m_req.channels) * 4;
        QByteArray buffer;
        buffer.reserve(int(qMin<qint64>(count, 4096) * frameSize));
        for (qint64 i = 0; i < count; ++i) {
            const qint64 replayFrames = m_replayChannels ? qint64(m_replay.size()) / m_replayChannels : 0;
            for (int p = 1; p <= m_req.channels; ++p) {
                // The channel p counts from 1 here. With 3 replay frames of 2 channels, m_frame 4
                // and p 2 take index (4 % 3) * 2 + 1 = 3.
                const qint32 v = replayFrames ? m_replay[size_t((m_frame % replayFrames) * m_replayChannels + p - 1)]
                                              : signal(p, m_frame);
                char le[4];
                qToLittleEndian<qint32>(v, le);
                buffer.append(le, 4);
            }
            ++m_frame;
            m_position += frameSize;
            // The frame that passes the limit still belongs to the old file. With 16-byte frames
            // and a limit of 96, six frames fill it exactly and the seventh causes the switch.
            if (m_position > m_req.switchSize) {
                // The other file starts anew before this one is complete, so
                // that a reader switching over never sees its old frames.
                auto next = std::make_unique<QFile>(m_data[1 - m_currentIndex]);
                if (!next->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                    say(QStringLiteral("cannot write %1: %2").arg(next->fileName(), next->errorString()));
                // The pending frames must go out before m_current is replaced, or they would land
                // in the other file.
                appendData(*m_current, buffer);
                buffer.clear();
                m_current = std::move(next);
                m_currentIndex = 1 - m_currentIndex;
                m_position = 0;
            } else if (buffer.size() >= 65536) {
                // Keeps the buffer small when many frames are written in one call.
                appendData(*m_current, buffer);
                buffer.clear();
            }
        }
        // Nothing stays buffered after the call, so step mode acknowledges frames only after
        // trying to write them.
        if (!buffer.isEmpty())
            appendData(*m_current, buffer);
    }

    Options m_opt;
    QString m_start, m_answer, m_data[2], m_kill;
    State m_state = Idle;
    Request m_req;
    std::unique_ptr<QFile> m_current;
    bool m_writeFailed = false;
    int m_currentIndex = 0;
    // Counts the bytes meant for the current file, including those still in the buffer, so the
    // switch does not depend on when blocks are written.
    qint64 m_position = 0;
    qint64 m_frame = 0;
    quint32 m_noise = 1;
    QElapsedTimer m_clock;
    QStringList m_names;
    // Frame after frame, with m_replayChannels values each. When empty, writeFrames falls back to
    // signal.
    std::vector<qint32> m_replay;
    int m_replayChannels = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Moves i past the value, so the loop does not take it for an argument of its own, even if
        // it begins with dashes.
        auto value = [&](const char *what) -> QString {
            if (i + 1 >= args.size()) {
                say(QStringLiteral("%1 needs %2").arg(a, QLatin1String(what)));
                std::exit(2);
            }
            return args[++i];
        };
        if (a == QLatin1String("--seed")) {
            // Text that is no number gives 0, which tryStart turns into 1.
            o.seed = value("a number").toUInt();
        } else if (a == QLatin1String("--no-answer")) {
            o.noAnswer = true;
        } else if (a == QLatin1String("--answer")) {
            o.fixedAnswer = true;
            o.answer = value("a text").toLocal8Bit();
        } else if (a == QLatin1String("--frames")) {
            o.frameLimit = value("a number").toLongLong();
        } else if (a == QLatin1String("--step")) {
            o.step = true;
        } else if (o.folder.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            o.folder = a;
        } else {
            say(QStringLiteral("unknown argument %1").arg(a));
            return 2;
        }
    }
    if (o.folder.isEmpty() || !QDir(o.folder).exists()) {
        say(QStringLiteral("usage: zorvo-acqsim DATAFOLDER [--seed N] [--no-answer] [--answer TEXT] "
                           "[--frames N] [--step] (the data folder must exist)"));
        return 2;
    }
    return Simulator(o).run();
}
