/*
 * Switches a record's file between plain and encrypted as soon as the box is toggled, with the
 * password dialog doing the file work. edit() sets the box from the record before it stores
 * m_record, and encryptedToggled() acts only while that pointer is set and the window is visible.
 * A refused or failed step returns the box to its former state through putBack(). TG is therefore
 * updated while the dialog is open, but bit 0 of EI1 is written only after OK.
 */
#include "shell/item_params/advanced_item_dialog.h"

#include "platform/dialog_service.h"
#include "shell/encryption/password_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zorvo {

AdvancedItemDialog::AdvancedItemDialog(PasswordDialog *passwords, QWidget *parent)
    : QDialog(parent)
    , m_passwords(passwords)
{
    setObjectName(QStringLiteral("advancedItemDialog"));
    setWindowTitle(QStringLiteral("Advanced Item Parameters"));
    encryptedCheck = new QCheckBox(QStringLiteral("Encrypted File"), this);
    encryptedCheck->setObjectName(QStringLiteral("encryptedCheck"));
    connect(encryptedCheck, &QCheckBox::toggled, this, &AdvancedItemDialog::encryptedToggled);

    auto *buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    okButton->setObjectName(QStringLiteral("okButton"));
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(encryptedCheck);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumWidth(300);
}

PasswordDialog *AdvancedItemDialog::passwords() const
{
    return m_passwords ? m_passwords : PasswordDialog::instance();
}

bool AdvancedItemDialog::edit(TreeItemRecord &record)
{
    putBack((record.EI1 & 1) != 0);
    m_record = &record;
    const bool ok = exec() == QDialog::Accepted;
    // m_record points at the caller's object, so it must not outlive this call.
    m_record = nullptr;
    if (ok) {
        // Only bit 0 is touched: an EI1 of 6 becomes 7 when checked, and 7 becomes 6 when
        // unchecked.
        if (encryptedCheck->isChecked())
            record.EI1 |= 1;
        else
            record.EI1 &= ~1;
    }
    return ok;
}

void AdvancedItemDialog::putBack(bool checked)
{
    // Setting the box from here is no request of the user's.
    const QSignalBlocker block(encryptedCheck);
    // With signals live, this would re-enter encryptedToggled() and ask the opposite question.
    encryptedCheck->setChecked(checked);
}

void AdvancedItemDialog::encryptedToggled(bool checked)
{
    if (!m_record || !isVisible())
        return;
    TreeItemRecord &record = *m_record;
    if (checked) {
        if (DialogService::messageDlg(QStringLiteral("You really want to encrypt this file ?\n") + record.TG,
                                      DlgType::Warning, mbYesNo, this)
            != mrYes) {
            putBack(false);
            return;
        }
        // The call works on a copy, so TG keeps its old path unless success is reported.
        QString path = record.TG;
        if (passwords()->askNewPassword(path))
            record.TG = path;
        else
            putBack(false);
    } else {
        if (DialogService::messageDlg(QStringLiteral("You really want to decrypt this file permanently ?\n")
                                          + record.TG,
                                      DlgType::Warning, mbYesNo, this)
            != mrYes) {
            putBack(true);
            return;
        }
        QString plain;
        const bool decrypted = passwords()->decryptFile(record.TG, plain);
        passwords()->passwordEdit->clear(); // nothing stays open that needs it
        if (decrypted) {
            // TG still names the encrypted file here, so the removal has to come before TG takes
            // the plain path.
            QFile::remove(record.TG);
            record.TG = plain;
        } else {
            putBack(true);
        }
    }
}

} // namespace zorvo
