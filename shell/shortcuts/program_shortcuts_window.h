#pragma once
// "Program Shortcuts": the single document window that lists the folder
// "brasswick_main" beside the settings file, where the user keeps launchers
// (".desktop") and Windows shortcuts (".lnk"). A double click opens an item;
// a shortcut is also handed to the main window's shortcut buttons
// (ccAssignShortcut with the item's row). The first status panel switches
// the list between "ReadOnly" and "Editable" (renaming, deleting, drag and
// drop).
#include "shell/child/child_window.h"

class QFileSystemModel;
class QListView;
namespace zorvo {

class StatusPanelBar;

class ProgramShortcutsWindow : public ChildWindow
{
    Q_OBJECT
public:
    static const QString SettingsSection; // "Mainnode form"

    // The folder is made (with missing parents) when it does not exist.
    // `iniFileName` is the settings file the window keeps its state in.
    ProgramShortcutsWindow(const QString &iniFileName, QWidget *parent = nullptr);
    ~ProgramShortcutsWindow() override;

    // The settings file's folder followed by "brasswick_main".
    static QString folderFor(const QString &iniFileName);
    // Whether a file is a shortcut that can be put on a button.
    static bool isShortcutFile(const QString &path);

    QString folder() const { return m_folder; }
    // The file shown in row `row` ("" for none).
    QString itemPath(int row) const;
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // What a double click does on a row: a shortcut goes to the shortcut
    // buttons, then the item is opened.
    void openItem(int row);

    // Opens a file for the list (tests replace it; default: a shortcut
    // starts its target, anything else opens with the desktop).
    static void setOpener(std::function<void(const QString &path)> opener);

    QListView *fileList = nullptr;
    StatusPanelBar *statusBar = nullptr;

    // Writes the window's place into the settings file. Closed on its own,
    // the window tells the user when that write fails (which file, why); as
    // part of the main window's close the failure is told with the others.
    bool closeQuery() override;

protected:
    void formActivate() override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool writeState(QString *error);

    void deleteSelected();
    void renameCurrent();

    QString m_iniFileName;
    QString m_folder;
    QFileSystemModel *m_model = nullptr;
    bool m_editable = false;
    bool m_stateWritten = false;  // by closeQuery; the destructor then writes nothing
    bool m_closedAlone = false;   // in a close of this window only
    bool m_pressOnFirstPanel = false;
    QMenu *m_menu = nullptr;
};

} // namespace zorvo
