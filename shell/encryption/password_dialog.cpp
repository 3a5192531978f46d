/*
 * Asks for passwords and runs 7-Zip on one file at a time, using a single dialog in two layouts.
 * askNewPassword shows two fields until they agree and goes on to encryptFile; decryptFile shows
 * one field and unpacks. Both ways take a fresh SevenZipCrypt from crypt(), which runs the program
 * through the wait dialog, and hand the outcome to reportFailure for a message. The shared m_path
 * has to be set before a run, because the wait text is built from it.
 */
#include "shell/encryption/password_dialog.h"

#include "platform/dialog_service.h"
#include "shell/data/program_wait_dialog.h"
#include "shell/settings/global_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvo {

namespace {

// The pointer turns null when the dialog is destroyed, so instance() then makes a new one instead
// of returning a dead one.
QPointer<PasswordDialog> &theInstance()
{
    static QPointer<PasswordDialog> dialog;
    return dialog;
}

const QString MsgDoubleEncrypt = QStringLiteral("TRYING TO DOUBLE ENCRYPT");
const QString MsgProgramMissing =
    QStringLiteral("Cann't find program 7Z.EXE\nSet path through: Settings / Global Settings");
const QString MsgMismatch = QStringLiteral("Passwords donn't match, try again");
const QString MsgWrongPassword = QStringLiteral("Couldn't decrypt the file,\nMaybe you entered the wrong password");

} // namespace

QString shortenPathToWidth(const QString &path, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const QString ellipsis = QStringLiteral("...");
    QStringList parts = path.split(QLatin1Char('/'));
    // split() gives at least one part, so taking the last is valid even for an empty path.
    const QString fileName = parts.takeLast();
    // parts[0] is "" for an absolute path (it keeps the leading "/").
    const QString head = parts.isEmpty() ? QString() : parts.takeFirst();
    // One folder is dropped per round, from the left, until the text fits: "/home/a/b/c.txt" is
    // tried as "/.../a/b/c.txt", "/.../b/c.txt" and "/.../c.txt".
    while (!parts.isEmpty()) {
        parts.removeFirst();
        const QString candidate = QStringList{head, ellipsis}.join(QLatin1Char('/'))
                                  + (parts.isEmpty() ? QString() : QLatin1Char('/') + parts.join(QLatin1Char('/')))
                                  + QLatin1Char('/') + fileName;
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    // The first part goes as well (".../c.txt"). If even that is too wide, the end of the file
    // name is cut.
    const QString shortest = ellipsis + QLatin1Char('/') + fileName;
    if (metrics.horizontalAdvance(shortest) <= width)
        return shortest;
    return metrics.elidedText(shortest, Qt::ElideRight, width);
}

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(QStringLiteral("Password"));

    filenamePanel = new QLabel(this);
    filenamePanel->setObjectName(QStringLiteral("filenamePanel"));
    filenamePanel->setFrameShape(QFrame::Panel);
    filenamePanel->setFrameShadow(QFrame::Sunken);
    filenamePanel->setAlignment(Qt::AlignCenter);
    filenamePanel->setMinimumWidth(50);
    // The width of the text is ignored by the layout, so a long path can't widen the dialog;
    // showPath fits the text to the panel instead.
    filenamePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    passwordLabel = new QLabel(QStringLiteral("Enter password:"), this);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(passwordEdit);

    passwordLabel2 = new QLabel(QStringLiteral("Enter password again"), this);
    passwordLabel2->setObjectName(QStringLiteral("repeatPasswordLabel"));
    passwordEdit2 = new QLineEdit(this);
    passwordEdit2->setObjectName(QStringLiteral("repeatPasswordEdit"));
    passwordEdit2->setEchoMode(QLineEdit::Password);
    passwordLabel2->setBuddy(passwordEdit2);

    noticeMemo = new QPlainTextEdit(this);
    noticeMemo->setObjectName(QStringLiteral("noticeMemo"));
    noticeMemo->setReadOnly(true);
    noticeMemo->setFocusPolicy(Qt::NoFocus);
    noticeMemo->setPlainText(QStringList{
        QStringLiteral("Important Notice about passwords"),
        QStringLiteral("* the longer, the better, but at least 7 positions "),
        QStringLiteral("* use alfa-digits, numeric digits and special characters "),
        QStringLiteral("* don't use words from a vocabular "),
        QStringLiteral("* the data is LOST, if you forget the password !!"),
        QStringLiteral("* avoid using the same password more then once"),
    }.join(QLatin1Char('\n')));
    noticeMemo->setFixedHeight(noticeMemo->fontMetrics().lineSpacing() * 7 + 12);

    auto *buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    okButton->setObjectName(QStringLiteral("okButton"));
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(filenamePanel);
    layout->addWidget(passwordLabel);
    layout->addWidget(passwordEdit);
    layout->addWidget(passwordLabel2);
    layout->addWidget(passwordEdit2);
    layout->addWidget(noticeMemo);
    layout->addWidget(buttons);
    setMinimumWidth(360);

    // Both fields send their keys through eventFilter, which gives Return its own meaning in each
    // of them.
    passwordEdit->installEventFilter(this);
    passwordEdit2->installEventFilter(this);

    // A child of this dialog, so it is deleted together with it.
    m_wait = new ProgramWaitDialog(this);
}

PasswordDialog *PasswordDialog::instance()
{
    // Made without a parent, so no other widget deletes it.
    if (!theInstance())
        theInstance() = new PasswordDialog;
    return theInstance();
}

void PasswordDialog::setInstance(PasswordDialog *dialog)
{
    // Ownership is not taken, and a dialog set earlier is not deleted. After nullptr the next
    // instance() builds a new one.
    theInstance() = dialog;
}

bool PasswordDialog::instanceExists()
{
    return !theInstance().isNull();
}

QString PasswordDialog::password() const
{
    return passwordEdit->text();
}

QString PasswordDialog::programSetting() const
{
    // A separate flag tells "set" from "empty": an empty program given to setProgram still counts.
    // Otherwise the global setting is asked at each call, so a change there is used by the next
    // run.
    return m_programSet ? m_program : globalSevenZipProgram();
}

void PasswordDialog::setProgram(const QString &programSetting)
{
    m_program = programSetting;
    m_programSet = true;
}

void PasswordDialog::showPath(const QString &path)
{
    // The full path is kept because the panel holds only a shortened text, which has to be worked
    // out again from the whole at each new width.
    m_path = QFileInfo(path).absoluteFilePath();
    filenamePanel->setToolTip(m_path);
    // 8 pixels are left free beside the text. The lower bound of 40 below keeps a usable width
    // while the panel is still very narrow.
    const int width = filenamePanel->contentsRect().width() - 8;
    filenamePanel->setText(shortenPathToWidth(m_path, filenamePanel->fontMetrics(), qMax(width, 40)));
}

void PasswordDialog::showSecondField(bool shown)
{
    passwordLabel2->setVisible(shown);
    passwordEdit2->setVisible(shown);
    noticeMemo->setVisible(shown);
    // Fits the dialog to the fields now shown. A resize caused here still shows the previous path,
    // so callers use showPath afterwards.
    adjustSize();
}

void PasswordDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Resizing can happen before any path was given.
    if (!m_path.isEmpty())
        showPath(m_path);
}

void PasswordDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Before the dialog is shown, the panel may not have its final width, so the path is fitted
    // once more.
    if (!m_path.isEmpty())
        showPath(m_path);
    passwordEdit->setFocus();
}

bool PasswordDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // Return in the first field moves on to the repeat field when that one is in use; otherwise,
    // and in the repeat field, it accepts the dialog. What showSecondField has set decides this.
    if (watched == passwordEdit && passwordEdit2->isVisibleTo(this))
        passwordEdit2->setFocus();
    else
        accept();
    // The key ends here; passed on, it could also press the dialog's default button and accept too
    // early.
    return true;
}

SevenZipCrypt PasswordDialog::crypt()
{
    SevenZipCrypt c(programSetting());
    // The runner holds `this`, so the returned object must not outlive the dialog; the callers
    // here use it within one expression.
    c.setRunner([this](const QString &program, const QStringList &args, const RunOptions &options) {
        // The first argument is the 7-Zip command: "a" adds, "t" tests, and anything else is shown
        // as decrypting. value(0) gives "" for an empty list, where indexing would be invalid.
        const QString what = args.value(0) == QLatin1String("a") ? QStringLiteral("Encrypting ")
                             : args.value(0) == QLatin1String("t") ? QStringLiteral("Testing ")
                                                                   : QStringLiteral("Decrypting ");
        return m_wait->run(what + m_path, program, args, options);
    });
    return c;
}

void PasswordDialog::reportFailure(const SevenZipOutcome &outcome, bool decrypting)
{
    // The password dialog itself is not on screen at this point, so messages belong to its parent.
    QWidget *parent = parentWidget();
    switch (outcome.status) {
    case SevenZipOutcome::Ok:
    case SevenZipOutcome::Cancelled:
    case SevenZipOutcome::NoPlainName:
        return;
    case SevenZipOutcome::DoubleEncrypt:
        DialogService::showMessage(MsgDoubleEncrypt, parent);
        return;
    case SevenZipOutcome::ProgramMissing:
        DialogService::showMessage(MsgProgramMissing, parent);
        return;
    case SevenZipOutcome::WrongPassword:
        DialogService::showMessage(MsgWrongPassword, parent);
        return;
    case SevenZipOutcome::Failed:
        // Only this case passes on the detail text; the others have a fixed message.
        DialogService::showMessage(decrypting ? QStringLiteral("Couldn't decrypt the file,\n") + outcome.detail
                                              : QStringLiteral("Couldn't encrypt the file, it is left as it was:\n")
                                                    + outcome.detail,
                                   parent);
        return;
    }
}

QString PasswordDialog::encryptFile(const QString &file, const QString &password)
{
    // Set directly rather than through showPath, as the panel is not needed here, but the wait
    // text is. With a known password this function is called without showing the dialog first.
    m_path = QFileInfo(file).absoluteFilePath();
    const SevenZipOutcome outcome = crypt().encrypt(file, password);
    reportFailure(outcome, false);
    return outcome.ok() ? outcome.path : QString();
}

bool PasswordDialog::askNewPassword(QString &path)
{
    showSecondField(true);
    showPath(path);
    for (;;) {
        // Cleared in each round, so after a mismatch both passwords have to be typed again.
        passwordEdit->clear();
        passwordEdit2->clear();
        if (exec() != QDialog::Accepted)
            return false;
        if (passwordEdit->text() == passwordEdit2->text())
            break;
        DialogService::showMessage(MsgMismatch, parentWidget());
    }
    const QString archive = encryptFile(path, passwordEdit->text());
    // The new password is not kept in the dialog.
    passwordEdit->clear();
    passwordEdit2->clear();
    // A failed encryption is not tried again: encryptFile has already reported it, and `path`
    // keeps the plain file's name.
    if (archive.isEmpty())
        return false;
    path = archive;
    return true;
}

bool PasswordDialog::decryptFile(const QString &archive, QString &plainFile)
{
    plainFile.clear();
    // Also drops a password left from an earlier decryption, so after a cancel password() does not
    // return the old one.
    passwordEdit->clear();
    passwordEdit2->clear();
    showSecondField(false);
    showPath(archive);
    if (exec() != QDialog::Accepted)
        return false;
    // The field is not cleared after this, on failure either; password() is meant to be read once
    // true was returned.
    const SevenZipOutcome outcome = crypt().decrypt(archive, passwordEdit->text());
    reportFailure(outcome, true);
    if (!outcome.ok())
        return false;
    // Still a success: the message only tells where the other file went, and the plain file's path
    // is returned as usual.
    if (!outcome.keptAs.isEmpty())
        DialogService::showMessage(QStringLiteral("A different file of the same name was beside the archive;\n"
                                                  "it is kept as:\n")
                                       + outcome.keptAs,
                                   parentWidget());
    plainFile = outcome.path;
    return true;
}

} // namespace zorvo
