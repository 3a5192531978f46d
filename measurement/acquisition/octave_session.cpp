/*
 * Keeps one Octave child process, writes statements to its input and reads its output up to a
 * marker line that shows the statements are finished. Starting, executing code, setting folders
 * and moving matrices all go through run(), which starts Octave when it is not running. Matrices
 * travel as files of little-endian doubles in a private folder, column by column, while the
 * caller's arrays are row by row. A process that dies or exceeds the time limit is dropped with
 * its variables; a new one gets the search folders back, but matrices must be put again. The text
 * of the latest failure stays in m_error.
 */
#include "measurement/acquisition/octave_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <vector>

#include "platform/atomic_file.h"

namespace zorvo {

namespace {

// Octave reads a name only when it is a plain identifier.
bool validName(const QString &name)
{
    // The name is pasted unquoted into statements and also forms a file name, so only letters,
    // digits and underscores pass, 63 characters at most.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

// An Octave text holding exactly `text`: quoted, quotes doubled, and the
// characters a quoted text cannot hold (line ends and other control
// characters) joined in by their codes.
QByteArray octaveString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QList<QByteArray> parts;
    QByteArray quoted;
    for (const char c : bytes) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
        // pass for control characters.
        if (uchar(c) < 0x20 || c == 0x7f) {
            if (!quoted.isEmpty())
                parts << '\'' + quoted + '\'';
            quoted.clear();
            parts << "char(" + QByteArray::number(uchar(c)) + ')';
        } else if (c == '\'') {
            quoted += "''";
        } else {
            quoted += c;
        }
    }
    if (!quoted.isEmpty() || parts.isEmpty())
        parts << '\'' + quoted + '\'';
    // For the text it's, a line feed and b, this gives ['it''s' char(10) 'b']; an empty text gives
    // ''.
    return parts.size() == 1 ? parts.front() : '[' + parts.join(' ') + ']';
}

} // namespace

OctaveSession::OctaveSession(const QString &program, int timeoutMs)
    : m_program(program), m_timeoutMs(timeoutMs)
{
}

OctaveSession::~OctaveSession()
{
    quit();
}

bool OctaveSession::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool OctaveSession::start()
{
    if (isRunning())
        return true;
    m_timedOut = false;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("No private folder for the exchange with Octave");
        return false;
    }
    auto p = std::make_unique<QProcess>();
    // Octave's own error messages come on the error channel; merged, they arrive in the stream
    // run() reads.
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(m_program, {QStringLiteral("--no-gui"), QStringLiteral("--quiet"), QStringLiteral("--norc"),
                         QStringLiteral("--no-history")});
    if (!p->waitForStarted(m_timeoutMs)) {
        m_error = QStringLiteral("GNU Octave (%1) could not be started: %2").arg(m_program, p->errorString());
        return false;
    }
    // Must be stored before run(), which would otherwise see no running process and call start()
    // again.
    m_process = std::move(p);
    // With paging on, output could wait for a key press and the marker would not arrive.
    return run("more off;\npage_screen_output(false);\n" + pathStatements(m_searchFolders, "addpath"));
}

QString OctaveSession::octavePathOf(const QString &folder)
{
    // Octave's path splits a folder at ":"; a link with a plain name in
    // the private folder leads there instead.
    if (!folder.contains(QLatin1Char(':')))
        return folder;
    QString link = m_links.value(folder);
    if (link.isEmpty()) {
        // Entries are not removed from m_links, so the numbers stay unique: the third such folder
        // becomes folder3.
        link = m_dir.filePath(QStringLiteral("folder%1").arg(m_links.size() + 1));
        m_links.insert(folder, link);
    }
    // Also true when the link is missing, so a lost or diverted link is made anew.
    if (QFileInfo(link).symLinkTarget() != folder) {
        QFile::remove(link);
        QFile::link(folder, link);
    }
    return link;
}

QByteArray OctaveSession::pathStatements(const QStringList &folders, const char *function)
{
    // Each addpath puts its folder first: the last one added ends first.
    QByteArray statements;
    // For main, lib, script the statements add script, lib, main, which leaves main first on the
    // path.
    for (qsizetype i = folders.size() - 1; i >= 0; --i)
        statements += QByteArray(function) + '(' + octaveString(octavePathOf(folders[i])) + ");\n";
    return statements;
}

bool OctaveSession::setSearchFolders(const QStringList &folders)
{
    QStringList absolute;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        // Absolute: never read as one of addpath's options ("-end").
        const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // A folder given twice keeps its first, higher place.
        if (!absolute.contains(path))
            absolute << path;
    }
    // Only folders from an earlier call are taken off, so Octave's own path entries stay.
    QStringList gone;
    for (const QString &folder : std::as_const(m_searchFolders))
        if (!absolute.contains(folder))
            gone << folder;
    // Stored even when Octave is not running, because start() adds the folders from here.
    m_searchFolders = absolute;
    if (!isRunning())
        return true;
    return run(pathStatements(gone, "rmpath") + pathStatements(m_searchFolders, "addpath"));
}

void OctaveSession::quit()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::Running) {
        m_process->write("exit\n");
        m_process->closeWriteChannel();
        // Octave gets two seconds to leave by itself before it is killed.
        if (!m_process->waitForFinished(2000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}

bool OctaveSession::run(const QByteArray &statements)
{
    if (!isRunning() && !start())
        return false;
    // A new number per call keeps leftover output from ending the wrong run.
    const QByteArray marker = "__zorvo_done_" + QByteArray::number(++m_sequence) + "__";
    static const QByteArray errorTag = "__zorvo_error__";
    // The markers start a line of their own even after output that did not
    // end its line; the empty line this gives otherwise is dropped below.
    QByteArray text = "try\n" + statements + "\ncatch zorvo_err\nfprintf('\\n');\ndisp(['" + errorTag
                      + "' zorvo_err.message]);\nend\nfprintf('\\n');\ndisp('" + marker + "');\n";
    // A run-time error is caught and printed with the tag, and the marker follows after the end of
    // the try block, so failed statements also finish the wait.
    m_process->write(text);
    // One deadline covers the whole call; arriving output does not extend it.
    QDeadlineTimer deadline(m_timeoutMs);
    QString errors;
    bool blankPending = false;  // an empty line, unless a marker follows it
    auto output = [&](const QByteArray &line) {
        if (blankPending && m_sink)
            m_sink(QString());
        blankPending = false;
        if (m_sink)
            m_sink(QString::fromUtf8(line));
    };
    // A whole line, or a piece of MaxOutputLine bytes of a longer one.
    auto lineReady = [this] { return m_process->canReadLine() || m_process->bytesAvailable() >= MaxOutputLine; };
    bool done = false;
    while (!done) {
        while (!lineReady()) {
            // At least 1 ms, since the deadline can pass between the two calls.
            if (deadline.hasExpired() || !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
                if (m_process->state() != QProcess::Running)
                    m_error = QStringLiteral("GNU Octave ended unexpectedly");
                else
                    m_error = QStringLiteral("GNU Octave did not answer within %1 s").arg(m_timeoutMs / 1000.0);
                // Read before the kill: only a process still alive counts as timed out, not one
                // that ended by itself.
                m_timedOut = m_process->state() == QProcess::Running;
                // A late answer would mix with the next call's output, so the process is given up
                // rather than kept.
                m_process->kill();
                m_process->waitForFinished(2000);
                m_process.reset();
                return false;
            }
        }
        while (!done && lineReady()) {
            QByteArray line = m_process->readLine(MaxOutputLine);
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            const QByteArray trimmed = line.trimmed();
            if (trimmed == marker) {
                done = true;
            } else if (trimmed.startsWith(errorTag)) {
                blankPending = false;
                errors += QString::fromUtf8(trimmed.mid(errorTag.size())) + QLatin1Char('\n');
            } else if (trimmed.startsWith("parse error") || trimmed.startsWith("error:")) {
                // Errors Octave reports itself, such as a parse error, bypass the catch and carry
                // no tag. A script that prints a line starting with "error:" fails the run too.
                errors += QString::fromUtf8(trimmed) + QLatin1Char('\n');
            } else if (trimmed.isEmpty()) {
                // An empty line is held until the next line shows whose it was. If the script
                // prints one, it is pending when the marker's own empty line arrives; the first
                // then goes to the sink, and the second is dropped at the marker.
                if (blankPending && m_sink)
                    m_sink(QString());
                blankPending = true;
            } else {
                // Kept as printed, indentation and all.
                while (line.endsWith(' ') || line.endsWith('\t'))
                    line.chop(1);
                output(line);
            }
        }
    }
    // Checked only after the marker, so the error lines are gathered together and this call's
    // output is used up before the next one.
    if (!errors.isEmpty()) {
        m_error = errors.trimmed();
        return false;
    }
    m_error.clear();
    return true;
}

bool OctaveSession::execute(const QString &code)
{
    QString text = code;
    // Pairs go first; replacing single returns first would turn each pair into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return run(text.toUtf8());
}

bool OctaveSession::putFullMatrix(const QString &name, const double *data, int rows, int cols)
{
    if (!validName(name) || rows < 1 || cols < 1) {
        m_error = QStringLiteral("No matrix \"%1\" of %2 x %3").arg(name).arg(rows).arg(cols);
        return false;
    }
    const QString file = m_dir.filePath(name + QStringLiteral(".in"));
    // Column by column, as Octave keeps them.
    std::vector<char> bytes(size_t(rows) * size_t(cols) * 8);
    size_t k = 0;
    // In a 2 x 3 matrix the second value written is row 1, column 0, which is data[3].
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r, k += 8)
            qToLittleEndian<double>(data[size_t(r) * size_t(cols) + size_t(c)], bytes.data() + k);
    QString error;
    if (!writeFileAtomically(file, QByteArrayView(bytes.data(), qsizetype(bytes.size())), &error)) {
        m_error = QStringLiteral("%1: %2").arg(file, error);
        return false;
    }
    const QByteArray n = name.toLatin1();
    // reshape raises an error when the file does not hold exactly rows x cols values, and run()
    // then returns false.
    return run("zorvo_fid = fopen(" + octaveString(file) + ", 'r');\n" + n + " = reshape(fread(zorvo_fid, Inf, 'double', 0, 'ieee-le'), "
               + QByteArray::number(rows) + ", " + QByteArray::number(cols) + ");\nfclose(zorvo_fid);");
}

bool OctaveSession::getFullMatrix(const QString &name, double *data, int rows, int cols)
{
    if (!validName(name) || rows < 1 || cols < 1) {
        m_error = QStringLiteral("No matrix \"%1\" of %2 x %3").arg(name).arg(rows).arg(cols);
        return false;
    }
    const QString file = m_dir.filePath(name + QStringLiteral(".out"));
    // Without this, a matrix left from an earlier call could pass for the answer if Octave wrote
    // nothing.
    QFile::remove(file);
    const QByteArray n = name.toLatin1();
    // The size is checked in Octave before writing, so a wrong shape with the right number of
    // elements is refused as well. Integer and logical values become doubles, and an imaginary
    // part is dropped.
    if (!run("if ~isequal(size(" + n + "), [" + QByteArray::number(rows) + " " + QByteArray::number(cols)
             + "]), error('" + n + " is %d x %d, not " + QByteArray::number(rows) + " x " + QByteArray::number(cols)
             + "', rows(" + n + "), columns(" + n + ")); end\nzorvo_fid = fopen(" + octaveString(file)
             + ", 'w');\nfwrite(zorvo_fid, real(double(" + n + ")), 'double', 0, 'ieee-le');\nfclose(zorvo_fid);"))
        return false;
    QFile f(file);
    const qint64 size = qint64(rows) * cols * 8;
    // The caller's array is filled only after this check, so it keeps its old values on failure.
    if (!f.open(QIODevice::ReadOnly) || f.size() != size) {
        m_error = QStringLiteral("The matrix %1 did not come back from GNU Octave").arg(name);
        return false;
    }
    const QByteArray bytes = f.read(size);
    size_t k = 0;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r, k += 8)
            data[size_t(r) * size_t(cols) + size_t(c)] = qFromLittleEndian<double>(bytes.constData() + k);
    return true;
}

} // namespace zorvo
