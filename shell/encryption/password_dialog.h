#pragma once
// The password dialog and its three operations: asking a new password and
// encrypting a file with it, encrypting with a known password, and asking
// the password of an archive and decrypting it. Made once and reused; each
// operation shows it modally. The password is kept nowhere but in the first
// field after a decryption (the opener hands it to the editor).
#include "shell/encryption/seven_zip_crypt.h"

#include <QDialog>
#include <QString>

class QFontMetrics;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace zorvo {

class ProgramWaitDialog;

// `path` shortened in its middle to fit `width` pixels: folders after the
// first are replaced by "..." until it fits; the file name stays whole
// unless it alone is too wide.
QString shortenPathToWidth(const QString &path, const QFontMetrics &metrics, int width);

class PasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget *parent = nullptr);

    // The one dialog of the program (made on first use unless set).
    static PasswordDialog *instance();
    static void setInstance(PasswordDialog *dialog);
    static bool instanceExists();

    // Asks a new password twice (again while they differ) and encrypts the
    // file with it. On success `path` becomes the archive's path.
    bool askNewPassword(QString &path);

    // Packs the file with the password; the archive's path, "" on failure
    // (reported with a message).
    QString encryptFile(const QString &file, const QString &password);

    // Asks the archive's password and unpacks it; on success `plainFile` is
    // the plain file's path, "" otherwise (failures reported with a message).
    // The password stays in the first field.
    bool decryptFile(const QString &archive, QString &plainFile);

    // The password last entered in the first field.
    QString password() const;

    // The 7-Zip program as set (Global Settings when not set here).
    void setProgram(const QString &programSetting);
    QString programSetting() const;

    ProgramWaitDialog *waitDialog() const { return m_wait; }

    QLabel *filenamePanel = nullptr;
    QLabel *passwordLabel = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLabel *passwordLabel2 = nullptr;
    QLineEdit *passwordEdit2 = nullptr;
    QPlainTextEdit *noticeMemo = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showPath(const QString &path);
    void showSecondField(bool shown);
    SevenZipCrypt crypt();
    void reportFailure(const SevenZipOutcome &outcome, bool decrypting);

    QString m_path;
    QString m_program;
    bool m_programSet = false;
    ProgramWaitDialog *m_wait = nullptr;
};

} // namespace zorvo
