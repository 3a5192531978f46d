#pragma once
// The main window's own keys in the settings file and the list of open
// document windows: the window's bounds and dock width before the trees
// load (loadWindowGeometry), the reopened documents and the remaining
// settings after (restoreSession), and everything written back at the close
// (saveSettings) - main sources first, so that they reopen first and their
// project files set the library folders before the other sources open; the
// tabs then take the order they had, and the active window is active again.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

namespace zorvo {

class IniFile;
class ChildWindow;
class MainWindow;
class DocumentTreeWindow;

// A fresh installation moved the user's documents (section "Installation").
extern bool firstInstallation;
extern QString installSourcePath, installDestPath;

struct SessionHooks {
    // The music player (created by restoreSession): the player choice of
    // Global Settings, then the saved song and whether it was playing.
    static inline std::function<void(int player, int musicIndex, int musicPosition, bool wasPlaying)> restoreAudio;
    // Current song index and playing state for saving; without it the values
    // read at start are written back.
    static inline std::function<void(int &musicIndex, bool &playing)> audioState;
    // The shortcut buttons read and write their own section ("shortcut
    // buttons"); without them the section is left as it is.
    static inline std::function<void(const IniFile &ini)> readShortcutButtons;
    static inline std::function<void(IniFile &ini)> writeShortcutButtons;

    static void reset();
};

class MainWindowSession : public QObject
{
    Q_OBJECT
public:
    static const QString OpenedFilesSection; // "Opened Files"

    static MainWindowSession *of(MainWindow *mainWindow);

    void setDocumentTree(DocumentTreeWindow *tree) { m_docTree = tree; }

    void loadWindowGeometry();
    void restoreSession();
    // Writes the main window's sections and every child's entry. False when
    // the settings file could not be written; `error` says why. With
    // SkipUnchanged a file that would keep its content is not written again.
    enum WriteMode { AlwaysWrite, SkipUnchanged };
    bool saveSettings(QString *error = nullptr, WriteMode mode = AlwaysWrite);

    // The order in which children are written: main sources first, each
    // group in the order given (saveSettings gives the tab order).
    static QList<ChildWindow *> savingOrder(const QList<ChildWindow *> &children);

    // A document whose path holds a line break cannot be kept as one line of
    // the settings file: saveSettings leaves it out, and the main window's
    // status line tells the user that it will not be reopened at the next
    // start (on opening it, and again when the session is written).
    static void noteLeftOutOfSession(MainWindow *mainWindow, const QStringList &paths);

    // Read by restoreSession.
    int musicIndex = -1;
    int musicPosition = 0;
    bool musicWasPlaying = false;
    QDateTime lastUpdateCheck;

private:
    explicit MainWindowSession(MainWindow *mainWindow);
    QString iniFileName() const;

    MainWindow *m_main;
    QPointer<DocumentTreeWindow> m_docTree;
};

// Whether an update check is due: item 1 weekly, item 2 monthly.
bool updateCheckIsDue(int item, const QDateTime &lastCheck, const QDateTime &now);

} // namespace zorvo
