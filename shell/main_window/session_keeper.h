#pragma once
// A crash, a kill or a power cut must not take what the user built in the
// session: the document tree, the history, the open windows and the settings
// of the main window. They are written a short while after each change,
// once the user has paused (never on every key), and at the latest a few
// seconds after the first unwritten change; a slow check now and then also
// catches changes that no signal told of. Each write goes through the
// checked write routine, and a file that would not change is not written.
// The close writes everything once more, as before.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QTimer;

namespace zorvo {

class MainWindow;
class DocumentTreeWindow;
class HistoryTreeWindow;

class SessionKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr int QuietDelayMs = 2000;     // after the last change
    static constexpr int LongestDelayMs = 10000;  // after the first unwritten change
    static constexpr int CheckIntervalMs = 30000; // for changes nobody signalled

    static SessionKeeper *of(MainWindow *mainWindow);

    // Starts keeping: from now on (the session has been restored) changes of
    // the trees, the windows and the settings are written soon after.
    void start(DocumentTreeWindow *documentTree, HistoryTreeWindow *historyTree);
    // The program closes and writes everything itself.
    void stop();
    bool isActive() const { return m_active; }

    // Something the session keeps has changed: write it once things are quiet.
    void noteChange();
    bool hasPendingChange() const;

    // Writes every kept file that changed; false when one could not be
    // written. A failure is told once per file (and noted for the close),
    // until the file is written again.
    bool writeNow();

signals:
    // A pass of writeNow ended with every kept file on disk.
    void written();

private:
    explicit SessionKeeper(MainWindow *mainWindow);
    void watchTree(QObject *view, QObject *model);
    void reportFailure(const QString &fileName, const QString &reason);
    void reportSuccess(const QString &fileName);

    MainWindow *m_main;
    QPointer<DocumentTreeWindow> m_docTree;
    QPointer<HistoryTreeWindow> m_history;
    QTimer *m_quiet;
    QTimer *m_longest;
    QTimer *m_check;
    bool m_active = false;
    bool m_writing = false;
    QSet<QString> m_toldFailures;
};

} // namespace zorvo
