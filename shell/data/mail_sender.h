#pragma once
// Mail through the desktop's mail program. The message is handed to
// "xdg-email" (argument list, never a shell string), which opens the user's
// mail program with a compose window: the user sees the message and sends it
// there. There are no mail accounts to choose from (the sender address selects
// nothing) and no read receipts; the compose window always shows.
//
// xdg-email's exit codes become the result codes the rest of the program
// knows: 0 sent; 2 (an attachment is missing) 11 "attachment not found";
// 3 (no mail program) and a mail program that cannot be started -1; any other
// code stays as it is. A failure calls its event when one is set, else shows
// the error box errorMessage() + " (" + code + ").".
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QProcess;
class QWidget;

namespace zorvo {

class MailSender : public QObject
{
    Q_OBJECT
public:
    static const QString DefaultErrorMessage; // "Error sending mail"
    static const QString DefaultProgram;      // "xdg-email"

    // Result codes.
    enum : int {
        Sent = 0,
        NoMailProgram = -1,
        UserAbort = 1,
        TooManyFiles = 9,
        TooManyRecipients = 10,
        AttachmentNotFound = 11,
        AttachmentOpenFailure = 12,
        TextTooLarge = 18,
        InvalidRecipient = 25, // an address the mail program would read as an option or a link
    };

    explicit MailSender(QObject *parent = nullptr);
    ~MailSender() override;

    // ---- the message ----
    QString fromEmail;      // kept, but selects nothing (there are no accounts)
    QStringList toEmail;    // one address per line
    QStringList ccEmail;
    QStringList bccEmail;
    QString subject;
    QStringList textToSend; // the body, one line per entry
    QStringList fileNames;  // attachments, full paths
    bool showDialog = false;       // the compose window shows either way
    bool receiptRequested = false; // not supported by xdg-email: ignored

    QString errorMessage() const { return m_errorMessage; }
    // An empty text restores the default.
    void setErrorMessage(const QString &text);

    // The account addresses: always none here. A combo box set here is
    // emptied, since there is nothing to offer in it.
    QStringList accounts() const { return {}; }
    QComboBox *comboAccounts() const;
    void setComboAccounts(QComboBox *combo);

    // Called instead of the error box for their failure.
    std::function<void()> onUserAbort, onTooManyFiles, onTooManyRecipients, onAttachmentNotFound,
        onAttachmentOpenFailure, onTextTooLarge;

    // The mail program (a path, or a name looked up on PATH).
    QString program = DefaultProgram;
    // How long Send waits for the mail program to take the message. A program
    // still running then is showing its compose window: Send counts that as
    // sent, and a failure it reports later still gets the error box.
    int handOverMs = 3000;
    // The parent of the error box.
    QPointer<QWidget> boxParent;

    // Empties the message (addresses, subject, body, attachments, sender) and
    // the flags, before a new use of the shared sender.
    void clearMessage();

    // The argument list for the mail program; empty (and `code` set to
    // InvalidRecipient) when an address would be read as an option or a link.
    QStringList arguments(int *code = nullptr) const;

    // Sends the message; true when the mail program took it.
    bool send();
    // The result code of the last send (see above).
    int lastResult() const { return m_lastResult; }

signals:
    // A mail program that was still running when send() returned has ended
    // with a failure (already reported).
    void lateFailure(int code);

private:
    static int resultCodeForExit(int exitCode);
    void reportFailure(int code);

    QString m_errorMessage = DefaultErrorMessage;
    QPointer<QComboBox> m_comboAccounts;
    int m_lastResult = 0;
};

// The one mail sender of the program (bug report, About box, "mailto:" links).
MailSender &sharedMailSender();

// The mail program and the maker's addresses, from section "mail" of the
// settings file (keys "program", "bug_report_address", "support_address").
struct MailSettings {
    QString program = MailSender::DefaultProgram;
    QString bugReportAddress; // none: the user fills in the address
    QString supportAddress;

    static MailSettings read(const QString &iniFileName);
};

// Help / "Send Bug Report": the compose window with subject
// "Zorvo V2.6 (bug report)" to the bug-report address, the settings file and
// the program's ".elf" file (both when they exist) attached.
bool sendBugReport(QWidget *parent);
// The About box's mail: subject "Zorvo V2.6" to the support address.
bool sendSupportMail(QWidget *parent);
// A "mailto:" link: one address (at most 200 characters), nothing else.
bool sendMailTo(const QString &address, QWidget *parent);

} // namespace zorvo
