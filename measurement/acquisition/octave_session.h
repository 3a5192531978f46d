#pragma once
// GNU Octave standing in for the MatLab automation server of the acquisition
// window: one octave-cli process per window, fed through its standard input.
// Matrices travel as raw doubles through files in a private folder, so no
// value is rounded on the way. Every call waits for a marker line at most the
// time-out; a call that times out ends the process (the next call starts a
// fresh one).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class QProcess;

namespace zorvo {

class OctaveSession
{
public:
    explicit OctaveSession(const QString &program = QStringLiteral("octave-cli"), int timeoutMs = 10000);
    ~OctaveSession();
    OctaveSession(const OctaveSession &) = delete;
    OctaveSession &operator=(const OctaveSession &) = delete;

    // Starts the process when it does not run; false with errorString().
    bool start();
    bool isRunning() const;
    void quit();

    // `data` holds rows x cols values row by row.
    bool putFullMatrix(const QString &name, const double *data, int rows, int cols);
    // False when the variable is missing or has another shape.
    bool getFullMatrix(const QString &name, double *data, int rows, int cols);
    // Runs `code` inside try ... catch; false with errorString() holding
    // Octave's error text (or the time-out).
    bool execute(const QString &code);

    // Folders Octave looks for scripts in (a block's library script), the
    // first before the others and all before Octave's own; empty names are
    // left out. They are put on Octave's path now when it runs and again at
    // every start; folders given before and not now leave it. A folder may
    // have any name: it reaches Octave as an absolute path in a quoted text,
    // never as an option, and one holding Octave's path separator ":"
    // through a link of our own. False with errorString() when Octave refused.
    bool setSearchFolders(const QStringList &folders);
    QStringList searchFolders() const { return m_searchFolders; }

    QString errorString() const { return m_error; }
    bool timedOut() const { return m_timedOut; }
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // Everything Octave prints besides the markers, a line at a time (a line
    // longer than MaxOutputLine bytes comes in pieces of that size).
    void setOutputSink(std::function<void(const QString &)> sink) { m_sink = std::move(sink); }
    static constexpr qint64 MaxOutputLine = 4096;

private:
    bool run(const QByteArray &statements);
    // The statements that put (or take) the search folders on Octave's path.
    QByteArray pathStatements(const QStringList &folders, const char *function);
    // The path Octave is given for `folder`.
    QString octavePathOf(const QString &folder);

    QString m_program;
    int m_timeoutMs;
    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dir;
    quint64 m_sequence = 0;
    QString m_error;
    bool m_timedOut = false;
    std::function<void(const QString &)> m_sink;
    QStringList m_searchFolders; // absolute, in their order
    QHash<QString, QString> m_links; // folder -> the link Octave reaches it by
};

} // namespace zorvo
