#pragma once
// "Edit Link" and "Edit Checkpoint" of the rich-text editor.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvo {

class EditLinkDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EditLinkDialog(QWidget *parent = nullptr);
    // Fills the fields from a link's whole tag and text.
    void setLink(const QString &tag, const QString &text);
    // After OK: true with the new tag when either field was changed.
    bool changedTag(QString &tag) const;

    QLineEdit *linkEdit = nullptr;
    QLineEdit *extraEdit = nullptr;
    QLabel *textLabel = nullptr;
    QPushButton *okButton = nullptr;

private:
    QString m_link;
    QString m_extra;
};

class CheckpointDialog : public QDialog
{
    Q_OBJECT
public:
    enum Result { Cancelled = 0, Accepted = 1, Deleted = 2 };
    explicit CheckpointDialog(QWidget *parent = nullptr);
    // number < 0: the item has no checkpoint.
    void setCheckpoint(int number, const QString &name, const QString &tag);

    QLabel *statusLabel = nullptr;  // lblStatus
    QLineEdit *nameEdit = nullptr;  // txtName
    QLineEdit *tagEdit = nullptr;   // txtTag (hidden)
    QPushButton *okButton = nullptr;
    QPushButton *deleteButton = nullptr; // btnDelete
    QPushButton *cancelButton = nullptr;
};

} // namespace zorvo
