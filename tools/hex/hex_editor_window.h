#pragma once
// The hex editor document window (item kind 48): any file shown as bytes,
// with saving through a ".bak" copy, a panel that decodes the selected bytes
// as 8-, 16- and 32-bit integers, find, replace and go-to, a clickable status
// bar, and the view's settings shared by all hex windows in the settings
// file (section "HexEditor").
#include <QString>

#include "shell/child/child_window.h"
#include "shell/child/document_file.h"
#include "tools/hex/hex_find_dialogs.h"

class QButtonGroup;
class QLabel;
class QMenu;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableWidget;

namespace zorvo {

class HexView;
class StatusPanelBar;

class HexEditorWindow : public ChildWindow
{
    Q_OBJECT
public:
    explicit HexEditorWindow(QWidget *parent = nullptr);

    void getCommands(CommandSet &commands) override;
    void saveFile(const QString &fileName) override;
    void saveOnTimer() override;
    void openFile(const QString &fileName) override;
    void writeWindowState(IniFile &ini, const QString &section, int index) override;
    void readWindowState(IniFile &ini, const QString &section, int index, bool &maximized) override;
    void childCommand(const ChildMessage &message) override;
    bool closeQuery() override;
    // The file name followed by the backup extension of the hex settings.
    DocumentFile *documentFile() override { return &m_file; }

    void loadHexSettings();
    void saveHexSettings();
    void saveAs();
    void Find();
    void FindNext();
    // Replace (the request's replaceAll flag decides which).
    void Replace();
    void goTo();
    void showSettings();
    void updateStatus();
    // A click on status panel 0, 1 or 2 (what a press and release there do).
    void statusPanelClicked(int panel);

    // Whether the last save succeeded (a failed, cancelled or refused one
    // keeps the document modified).
    bool lastSaveOk() const { return m_lastSaveOk; }

    // The text shown when the file the document reads its unchanged bytes
    // from was rewritten in place by another program, so that a save would
    // mix the two versions.
    static QString changedInPlaceMessage(const QString &fileName);

    HexView *hexEdit = nullptr;
    QSplitter *splitter = nullptr;
    QTabWidget *pages = nullptr;
    QTableWidget *valueGrid = nullptr;
    QSpinBox *bytesPerRowSpin = nullptr;
    QButtonGroup *bytesPerUnitGroup = nullptr;
    HexView *synchroView = nullptr;
    StatusPanelBar *statusBar = nullptr;
    QMenu *popupMenu = nullptr;
    QAction *settingsAction = nullptr;
    QAction *findNextAction = nullptr;

    HexFindRequest findRequest;
    HexReplaceRequest replaceRequest;
    QString gotoText = QStringLiteral("+0x100");

protected:
    void showEvent(QShowEvent *event) override;
    // Offers to read the file again when another program changed it.
    void formActivate() override;

private:
    // A save of a modified document, for the reason its caller gives.
    void saveModified(const QString &fileName, DocumentFile::Occasion occasion);
    static QString failureText(const QString &name, const QString &reason);
    bool saveData(const QString &fileName, DocumentFile::Occasion occasion);
    // The document's file was rewritten in place since it was read: its
    // unchanged bytes are no longer the ones the user saw.
    bool sourceChangedInPlace() const;
    void rememberFile(const QString &fileName);
    void reloadFromDisk();
    void onSelectionChanged();
    void onKey(int key);
    void onWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    QString backupNameFor(const QString &fileName) const;
    void settingsChangedByUser();

    bool m_updating = false;
    int m_pressedPanel = -1;
    bool m_lastSaveOk = true;
    bool m_closing = false;
    bool m_widthSettled = false; // the view's width was restored or set once
    int m_pendingWidth = 0;      // a restored width waiting for the first layout
    bool m_checkingDisk = false;
    DocumentFile m_file{this};
    FileStamp m_sourceStamp; // the file the document reads, as it was read
};

// Registers the hex editor as the window of item kind 48.
void installHexEditor();

} // namespace zorvo
