#pragma once
// "Advanced Item Parameters": switches one tree item between a plain file and
// an encrypted one. Checking or unchecking "Encrypted File" asks, then
// encrypts or decrypts the file at once; OK stores the state in the item's
// record (bit 0 of EI1), Cancel leaves the bit, but the files stay as they
// are now and the record's target follows them.
#include "shell/tree/tree_node.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
namespace zorvo {

class PasswordDialog;

class AdvancedItemDialog : public QDialog
{
    Q_OBJECT
public:
    // `passwords`: the password dialog doing the work (the program's one
    // when null).
    explicit AdvancedItemDialog(PasswordDialog *passwords = nullptr, QWidget *parent = nullptr);

    // Shows the dialog for `record`. Its target follows an encryption or a
    // decryption made here; OK also sets or clears bit 0 of EI1. True on OK.
    bool edit(TreeItemRecord &record);

    QCheckBox *encryptedCheck = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    void encryptedToggled(bool checked);
    void putBack(bool checked);
    PasswordDialog *passwords() const;

    PasswordDialog *m_passwords = nullptr;
    TreeItemRecord *m_record = nullptr;
};

} // namespace zorvo
