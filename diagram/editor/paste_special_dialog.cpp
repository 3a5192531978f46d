/*
 * Builds the picker with an empty list above OK and Cancel, so the formats have to be added to
 * listBox before the dialog is run, and the user's choice is read from its current item
 * afterwards.
 */
#include "diagram/editor/paste_special_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvo {

namespace diagram {

PasteSpecialDialog::PasteSpecialDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Paste special"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Select clipboard format:"), this);
    listBox = new QListWidget(this);
    label->setBuddy(listBox);
    layout->addWidget(label);
    // The stretch factor gives the list the extra height when the dialog is enlarged.
    layout->addWidget(listBox, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(260, 200);
}

} // namespace diagram

} // namespace zorvo
