#pragma once
// The diagram code's own message dialog (buttons laid out left to right in a
// fixed order, "&" shown literally), its input query, and wrappers around the
// open and save file dialogs. Every dialog goes through the platform dialog
// service, so tests answer them without a modal box.
#include "platform/dialog_service.h"

#include <QDialog>
#include <QString>

#include <functional>

class QFileDialog;
class QLabel;
class QPushButton;

namespace zorvo {

namespace diagram {

// The message dialog: buttons in the order Yes, No, Yes to All, No to All,
// All, OK, Abort, Retry, Ignore, Cancel, Help.
class MessageForm : public QDialog
{
    Q_OBJECT
public:
    explicit MessageForm(QWidget *parent = nullptr);

    // The buttons in screen order, left to right.
    QList<QPushButton *> buttons() const { return buttonList; }
    QPushButton *defaultButton() const { return defaultBtn; }
    QPushButton *cancelButton() const { return cancelBtn; }
    QString messageText() const;
    bool hasIcon() const { return iconShown; }

    // Escape and the close box: the cancel button's answer.
    void reject() override;

private:
    friend MessageForm *createStyleMessageDialog(const QString &, DlgType, DlgButtons, QWidget *);
    QList<QPushButton *> buttonList;
    QPushButton *defaultBtn = nullptr;
    QPushButton *cancelBtn = nullptr;
    QLabel *textLabel = nullptr;
    bool iconShown = false;
};

// The caption and modal result of each button, in screen order.
struct StyleButtonInfo {
    DlgButton flag;
    const char *caption;
    int result;
};
const StyleButtonInfo *styleButtonTable(int &count);

// Builds the dialog, unshown. Buttons 0 means OK alone.
MessageForm *createStyleMessageDialog(const QString &msg, DlgType type, DlgButtons buttons,
                                      QWidget *parent = nullptr);
// Shows the dialog modally at (x, y) (a negative coordinate: centred) and
// returns the modal result of the button pressed (ModalResult numbers).
int styleMessageDlgPos(const QString &msg, DlgType type, DlgButtons buttons, int x, int y,
                       QWidget *parent = nullptr);
int styleMessageDlg(const QString &msg, DlgType type, DlgButtons buttons, QWidget *parent = nullptr);
// The message with an OK button and the application's title.
void styleShowMessage(const QString &msg, QWidget *parent = nullptr);

// Asks for one line of text; widthDialogUnits is the client width. OK puts
// the text into value and returns true; otherwise value is kept.
bool styleInputQuery(const QString &caption, const QString &prompt, QString &value, bool password = false,
                     int widthDialogUnits = 180, QWidget *parent = nullptr);

// Options of the file dialogs (the old bit numbers).
enum FileDialogOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofShowHelp = 1u << 4,
    ofNoValidate = 1u << 5,
    ofAllowMultiSelect = 1u << 6,
    ofExtensionDifferent = 1u << 7,
    ofPathMustExist = 1u << 8,
    ofFileMustExist = 1u << 9,
    ofCreatePrompt = 1u << 10,
    ofShareAware = 1u << 11,
    ofNoReadOnlyReturn = 1u << 12,
    ofEnableSizing = 1u << 23,
};
using FileDialogOptions = unsigned;

// What a save dialog opens with.
struct SaveDialogDefaults {
    QString proposedName;     // without extension
    QString defaultExtension; // without the dot
    int filterIndex = 1;      // 1-based pair of the filter
};
// The proposed name is the file name without its extension (unless that is
// empty or ends in a separator); the default extension is the name's, else
// the current one; the filter index is that of the first pair whose patterns
// hold "*." + the extension (1 when none does).
SaveDialogDefaults saveDialogDefaults(const QString &fileName, const QString &filter,
                                      const QString &currentDefaultExtension);
// The "Desc|*.a|Desc|*.b" filter as Qt name filters ("Desc (*.a)").
QStringList qtNameFilters(const QString &filter);

// A file name ending in "/" opens that folder; any other non-empty name the
// name's folder with the name proposed. With ofAllowMultiSelect the chosen
// names come back one per line, each ending in "\r\n".
bool executeOpenDialog(QString &fileName, const QString &filter, FileDialogOptions options,
                       QWidget *parent = nullptr);
bool executeSaveDialog(QString &fileName, const QString &filter, FileDialogOptions options,
                       QWidget *parent = nullptr);

// Test hook for the two file dialogs: when set, it gets the dialog (set up,
// not shown) and returns whether it was accepted; the test selects files on
// it first. Cleared with an empty function.
using FileDialogHook = std::function<bool(QFileDialog &)>;
void setFileDialogHook(FileDialogHook hook);
// Runs a file dialog through the hook when one is set, else modally.
bool runFileDialog(QFileDialog &dialog);

} // namespace diagram

} // namespace zorvo
