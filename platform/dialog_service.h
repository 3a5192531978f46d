#pragma once
// Message boxes and simple questions, in one place so that tests can answer
// them. Without a test hook a real modal QMessageBox / input dialog is shown.
// With a hook (setHandler, queueAnswer, setAutoAnswer or setTestMode) nothing
// is shown: the answer comes from the hook and the text is logged.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace zorvo {

enum class DlgType { Warning, Error, Information, Confirmation, Custom };

// Button set flags (combine with |).
enum DlgButton : unsigned {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
    mbClose = 0x800,
};
using DlgButtons = unsigned;
constexpr DlgButtons mbYesNo = mbYes | mbNo;
constexpr DlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr DlgButtons mbOKCancel = mbOK | mbCancel;
constexpr DlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Results of messageDlg (the numbers of the old modal results).
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

struct ShownDialog {
    enum Kind { Message, Question, Input };
    Kind kind = Message;
    QString text;        // the message or the input prompt
    QString caption;     // the window title
    DlgType type = DlgType::Custom;
    DlgButtons buttons = mbOK;
    int result = mrNone; // the answer given
    int defaultResult = mrNone; // what Enter answers, when the dialog sets one
    QString input;       // inputQuery: the value offered, then the value returned
    bool password = false;
};

class DialogService
{
public:
    // ShowMessage: the text with an OK button, captioned with the application name.
    static void showMessage(const QString &text, QWidget *parent = nullptr);
    // MessageDlg: returns one of ModalResult.
    static int messageDlg(const QString &text, DlgType type, DlgButtons buttons, QWidget *parent = nullptr);
    // A Yes/No confirmation; true for Yes.
    static bool askYesNo(const QString &text, QWidget *parent = nullptr);
    // InputQuery: true and `value` changed on OK; false and `value` kept otherwise.
    static bool inputQuery(const QString &caption, const QString &prompt, QString &value,
                           bool password = false, QWidget *parent = nullptr);

    // The caption a dialog of this type gets ("Warning", "Error", "Information",
    // "Confirm"; the application title for Custom).
    static QString captionFor(DlgType type);
    // The application title (the settings file's name): kept here rather than
    // as Qt's display name, which Qt appends to every window title. Empty:
    // the application's name.
    static void setApplicationTitle(const QString &title);
    static QString applicationTitle();

    // ---- test hooks ----
    // The handler sees every dialog and returns the result (for Input it may
    // set `input`; a result of mrOk accepts it). Replaces queued answers.
    using Handler = std::function<int(ShownDialog &)>;
    static void setHandler(Handler handler);
    // Answers used one by one, before the auto answer.
    static void queueAnswer(int result);
    static void queueInput(const QString &value); // accepted input for the next inputQuery
    // Answer for every question when nothing is queued.
    static void setAutoAnswer(int result);
    // true: suppresses the real boxes; questions without a queued or auto
    // answer get the escape answer (Cancel, else No, else OK, else Cancel;
    // inputQuery is cancelled). false: real boxes even on offscreen.
    static void setTestMode(bool on);
    static bool testMode();
    // Everything shown since the last clear.
    static QStringList messages();
    static const std::vector<ShownDialog> &shown();
    static void clearMessages();
    // Removes all hooks, queued answers and the log; real boxes again.
    static void resetTestHooks();
};

} // namespace zorvo
