#pragma once
// Base class of every document window. A child lives as a sub-window of the
// main window's tabbed MDI area; the main window treats all children alike
// through the fields and the six virtual operations here, and talks to them
// over the command bus (childCommand).
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>

#include "platform/command_bus.h"
#include "platform/bgr_color.h"
#include "shell/child/child_command.h"
#include "shell/child/document_file.h"
#include "shell/data/item_kinds.h"

class QMenu;

namespace zorvo {

class IniFile;

// One child's entry in a settings section such as "Opened Files": each key is
// its name followed by the child's index in decimal.
struct ChildWindowEntry {
    QString fileName;  // "edfn"
    ItemKind kind = ItemKind::None; // "ak"
    int windowState = 0; // "edws": 0 normal, 1 minimised, 2 maximised
    QRect bounds;      // "edleft", "edtop", "edwidth", "edheight" (normal-state bounds)

    void write(IniFile &ini, const QString &section, int index) const;
    // Missing keys keep what the entry holds (the caller's defaults).
    void read(const IniFile &ini, const QString &section, int index);
};

class ChildWindow : public QMdiSubWindow, public ChildCommandReceiver, public DocumentWindow
{
    Q_OBJECT
public:
    explicit ChildWindow(QWidget *parent = nullptr);
    ~ChildWindow() override;

    // ---- fields every child carries (defaults as created) ----
    CommandSet Commands = baseCommandSet();
    bool firstActivation = true;
    int activePanel = 0;
    std::array<bool, 11> panelStates{};
    std::array<BgrColor, 11> panelColors{};
    int childType = ctTemplate;
    // The full path of the document, exactly as opened. Set by the open
    // path (openFile); for a window whose document has an owner by that
    // owner alone (documentPathChanged), for one without an owner (a
    // browser, a viewer) by its own setFileName. Readers only here.
    const QString &fileName = m_fileName;
    bool encrypted = false;
    QString Password;
    bool closeArmed = false;
    QString fileExt; // extension, lower case, without the dot
    ItemKind kind = ItemKind::TestModule;
    bool ReadOnly = false;
    bool isMainFile = false;
    QString targetChip;
    BgrColor tabColor = 0;
    QString languageCaption = QStringLiteral("Unknown");
    QString helpFile = QStringLiteral("help/Unknown.html");
    QString settingsCaption = QStringLiteral("Unknown Settings ...");
    QString requestFile;
    QString requestText;
    QRect restoreBounds; // normal-state bounds while minimised or maximised

    // ---- the six operations the main window calls ----
    // Delivers the command set (bit n: command n can run now).
    virtual void getCommands(CommandSet &commands);
    // Base: saves nothing and posts ccSave to the main window.
    virtual void saveFile(const QString &fileName);
    // Base: remembers the file and its extension and sets the caption
    // "name  (path)".
    virtual void openFile(const QString &fileName);
    // Opens the child's help page below the documentation folder, or says it
    // is missing.
    virtual void showHelp();
    // The page showHelp opens: `helpFile` in the folder of the documentation
    // page. Help files are named as they lie below the program's folder
    // ("help/…"); the documentation page lies in that help folder already,
    // so the folder is not taken twice.
    static QString helpPagePath(const QString &documentationPage, const QString &helpFile);
    // Writes / reads the child's entry ("edfn", "ak", "edws", bounds) in
    // `section` of the open settings file; children add their own keys with
    // the same index.
    virtual void writeWindowState(IniFile &ini, const QString &section, int index);
    virtual void readWindowState(IniFile &ini, const QString &section, int index, bool &maximized);

    // The receiving end of the command bus. Children handle their own codes
    // first and pass the rest on to this one.
    void childCommand(const ChildMessage &message) override;

    // Items a child contributes to the main window's "Format" menu while it is
    // active; none by default.
    virtual QList<QAction *> formatMenuItems() { return {}; }

    // The close query: false keeps the window open. Base: true.
    virtual bool closeQuery() { return true; }
    // The owner of the document's file, for a window that has one: it
    // opens, saves and reloads the file. Base: none.
    DocumentFile *documentFile() override { return nullptr; }
    // The path the owner of the document holds (see DocumentFile): kept in
    // fileName; a move to another file shows its name and extension.
    void documentPathChanged(const QString &path, bool moved) override final;
    // Whether the window has a document that File > Save writes. The item
    // stays on for such a window even while its command set leaves the save
    // out (nothing modified yet): the menu is brought up to date only when a
    // window is activated or a menu opens, and Ctrl+S must reach the window
    // once the user has typed. Base: a window with a file owner.
    virtual bool savesDocument() { return documentFile() != nullptr; }
    // The save timer's: a window whose saves ask or tell less when the
    // program makes them by itself says so to its document's owner. Base:
    // saveFile.
    virtual void saveOnTimer();
    // Whether the save timer's ccSave writes the document. Base: true; a
    // window that writes its file only when the user asks says false.
    virtual bool savesOnTimer() const { return true; }
    // The name under which a save keeps the document's previous version,
    // for a window without a file owner (an owner names it itself). Base:
    // the file name followed by ".bak".
    virtual QString backupFileName() const;
    // Before a question about this window: it becomes the active document,
    // its tab selected, as a click on its tab would make it. Raising it
    // alone would lay it framed over the active one in the tab view.
    void showInFront();

    // Requests to the main window, with this window as the sender.
    bool sendToMain(int code, int arg = 0);
    bool postToMain(int code, int arg = 0);

    // The main window that children report to (set by the main window).
    static void setMainWindow(QObject *mainForm);
    static QObject *mainForm();

    // Bounds in the normal state, whatever the current state.
    QRect normalBounds() const;

protected:
    // Activation: a child's own handler does its one-time set-up while
    // firstActivation is set and then calls this one, which clears it and
    // tells the main window.
    virtual void formActivate();
    // The open path of a window whose document has no owner, when what it
    // shows stands for another file than the one it was given (a listing's
    // analysis under the listing's name); a window with an owner's path is
    // the owner's.
    void setFileName(const QString &path);

    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Takes `path` as the document's, with its extension and the caption
    // "name  (path)".
    void showFile(const QString &path);
    void onWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    void rememberNormalBounds();

    QString m_fileName;
    QRect m_normalBounds;
    bool m_closingSent = false;
};

// The text an unknown command shows.
QString unknownMessageText(const ChildMessage &message);

} // namespace zorvo
