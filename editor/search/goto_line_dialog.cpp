/*
 * Lets the user enter a line number and closes with OK only for one inside the document. The
 * caller sets maxLine before showing the dialog and reads chosenLine once it was accepted.
 */
#include "editor/search/goto_line_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dialog_service.h"

namespace zorvo {

GotoLineDialog::GotoLineDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("GotoForm"));
    setWindowTitle(QStringLiteral("Go to Line Number"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("    Enter Line Number:"), this);
    lineEdit = new QLineEdit(QStringLiteral("1"), this);
    label->setBuddy(lineEdit);
    row->addWidget(label);
    row->addWidget(lineEdit);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    okButton = new QPushButton(QStringLiteral("OK"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    okButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &GotoLineDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void GotoLineDialog::accept()
{
    bool ok = false;
    int line = lineEdit->text().trimmed().toInt(&ok);
    // Text that is no number, or one too big for an int, becomes 0 and so falls under the range
    // check below; " 12 " is trimmed and passes.
    if (!ok)
        line = 0;
    // With maxLine still at 0 every number is refused.
    if (line < 1 || line > maxLine) {
        DialogService::showMessage(QStringLiteral("Line must be between 1 and %1.").arg(maxLine), this);
        lineEdit->setFocus();
        lineEdit->selectAll();
        return;
    }
    // Written only for a valid number, so a cancel leaves the former value.
    chosenLine = line;
    QDialog::accept();
}

void GotoLineDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    lineEdit->setFocus();
    // Typing then replaces the number left in the field.
    lineEdit->selectAll();
}

} // namespace zorvo
