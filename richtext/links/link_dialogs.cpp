/*
 * Two small modal dialogs that edit text and leave the document alone. The caller fills one with
 * setLink or setCheckpoint, runs it, and then reads the result code and the fields. The link
 * dialog remembers what it was filled with to tell whether anything changed, while the checkpoint
 * dialog reports its outcome through three result codes.
 */
#include "richtext/links/link_dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvo {

EditLinkDialog::EditLinkDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("form_edit_link"));
    setWindowTitle(QStringLiteral("Edit Link"));
    auto *outer = new QVBoxLayout(this);
    textLabel = new QLabel;
    textLabel->setObjectName(QStringLiteral("Label_text"));
    outer->addWidget(textLabel);
    auto *form = new QFormLayout;
    linkEdit = new QLineEdit;
    linkEdit->setObjectName(QStringLiteral("edit_link"));
    extraEdit = new QLineEdit;
    extraEdit->setObjectName(QStringLiteral("Edit_extra"));
    form->addRow(QStringLiteral("Link:"), linkEdit);
    form->addRow(QStringLiteral("Extra (i.e. \"target=_blank\"):"), extraEdit);
    outer->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 150);
}

// Splits the tag at its first bar: "a.htm|target=_blank" gives the link "a.htm" and the extra
// "target=_blank", and further bars stay in the extra. A tag without a bar is all link. Both parts
// are kept for changedTag to compare with.
void EditLinkDialog::setLink(const QString &tag, const QString &text)
{
    const qsizetype bar = tag.indexOf(QLatin1Char('|'));
    m_link = bar < 0 ? tag : tag.left(bar);
    m_extra = bar < 0 ? QString() : tag.mid(bar + 1);
    linkEdit->setText(m_link);
    extraEdit->setText(m_extra);
    textLabel->setText(text);
    linkEdit->setFocus();
}

bool EditLinkDialog::changedTag(QString &tag) const
{
    // Unchanged fields leave the caller's tag untouched. This matters for a tag without a bar,
    // because joining always writes one: "a.htm" edited to "b.htm" comes back as "b.htm|".
    if (linkEdit->text() == m_link && extraEdit->text() == m_extra)
        return false;
    tag = linkEdit->text() + QLatin1Char('|') + extraEdit->text();
    return true;
}

CheckpointDialog::CheckpointDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCP"));
    setWindowTitle(QStringLiteral("Edit Checkpoint"));
    auto *outer = new QVBoxLayout(this);
    statusLabel = new QLabel;
    statusLabel->setObjectName(QStringLiteral("lblStatus"));
    outer->addWidget(statusLabel);
    auto *form = new QFormLayout;
    nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("txtName"));
    form->addRow(QStringLiteral("Name:"), nameEdit);
    outer->addLayout(form);
    // The hidden field is in no layout, so it needs the dialog as its parent here. It carries the
    // checkpoint's tag through the dialog for the caller to read back after OK.
    tagEdit = new QLineEdit(this);
    tagEdit->setObjectName(QStringLiteral("txtTag"));
    tagEdit->hide();
    auto *buttons = new QHBoxLayout;
    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setDefault(true);
    deleteButton = new QPushButton(QStringLiteral("Delete"));
    deleteButton->setObjectName(QStringLiteral("btnDelete"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(deleteButton);
    buttons->addWidget(cancelButton);
    outer->addLayout(buttons);
    // These codes are the dialog's own Result values. Escape goes through QDialog's reject, whose
    // code 0 equals Cancelled, so it ends the same way as the Cancel button.
    connect(okButton, &QPushButton::clicked, this, [this] { done(Accepted); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { done(Deleted); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(Cancelled); });
    resize(360, 120);
}

void CheckpointDialog::setCheckpoint(int number, const QString &name, const QString &tag)
{
    // Numbers count from 0, so the first checkpoint shows as "#0" and only a negative number means
    // there is none. Both branches set every field and button state again, because the dialog may
    // be reused and would otherwise show the previous checkpoint.
    if (number >= 0) {
        statusLabel->setText(QStringLiteral("Editing checkpoint #") + QString::number(number));
        nameEdit->setText(name);
        tagEdit->setText(tag);
        okButton->setText(QStringLiteral("OK"));
        deleteButton->setEnabled(true);
    } else {
        statusLabel->setText(QStringLiteral("Checkpoint does not exist"));
        nameEdit->clear();
        tagEdit->clear();
        okButton->setText(QStringLiteral("Add"));
        deleteButton->setEnabled(false);
    }
    nameEdit->setFocus();
}

} // namespace zorvo
