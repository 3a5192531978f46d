#pragma once
// Opening documents and targets, apart from the main window: the hooks through
// which other folders plug into the opener (DocumentOpenHooks, which
// app/main.cpp fills), the code editor's expanded view, the opener's
// messages, and handing outside programs, addresses and mail to the process
// runner or the desktop. The opener itself, which makes the windows of the
// main window by kind, is DocumentOpener (shell/main_window/document_opener.h).
#include <QString>
#include <QStringList>
#include <functional>

#include "shell/data/item_kinds.h"

class QWidget;
namespace zorvo {

class ChildWindow;

struct DocumentOpenHooks {
    // Decrypts an encrypted ".7z" item: the extracted file, or "" when the
    // user cancelled or it failed (the decryption reports itself); `password`
    // receives the password used.
    static inline std::function<QString(const QString &archive, QString &password, QWidget *parent)> decrypt;
    // The music player plays one file (kinds 8..11).
    static inline std::function<void(const QString &file)> playAudio;
    // The stack analyser (kind 23) and the 2K code-page border viewer (kind 44)
    // analyse the open JAL main source.
    static inline std::function<void(ChildWindow *window, const QString &mainSource)> analyseStack;
    static inline std::function<void(ChildWindow *window, const QString &mainSource)> show2kBorders;
    // The include-file translator (File menu on a ".inc" file).
    static inline std::function<void(const QString &incFile, QWidget *parent)> translateIncFile;
    // A code editor's expanded view (macros shown expanded). Without it the
    // window's property "ExpandedView" is set when it has one.
    static inline std::function<void(ChildWindow *editor, bool expanded)> setExpandedView;
    // jalLibPath changed by reading a project file (the editor preferences show it).
    static inline std::function<void()> jalLibPathChanged;
    // The File menu's open dialog: start folder and filter; "" cancels.
    static inline std::function<QString(QWidget *parent, const QString &folder, const QString &filter)> chooseOpenFile;

    static void reset();
};

// Sets a code editor's expanded view (through the hook or its property).
void setChildExpandedView(ChildWindow *window, bool expanded);

// The text of a missing folder.
QString filepathMissingMessage(const QString &fileName);
// The text for a kind whose window this build does not have.
QString windowNotAvailableMessage(ItemKind kind, const QString &fileName);

// ---------------------------------------------------------------------------
// Outside programs, addresses and mail.

// An item's parameters as the program's argument list: blanks separate,
// double quotes group (three double quotes give one literal quote). No shell
// ever sees them.
QStringList splitProgramParameters(const QString &parameters);

// A target that reads as a mail address: not a URL, an "@", no folder
// separator, and no file of that name.
bool looksLikeMailAddress(const QString &target);
// The "mailto:" link of a mail target (a "mailto:" link stays as it is).
QString mailUrl(const QString &target);

// Opens a target outside the program: a program file (executable) is started
// with `parameters` as its arguments in `workDir` (its own folder when
// empty); an address, a mail address or any other existing file goes to the
// desktop's associated program. Failures are reported with a message.
// Returns true when something was started.
bool shellOpenTarget(const QString &target, const QString &parameters, const QString &workDir,
                     QWidget *parent = nullptr);

} // namespace zorvo
