/*
 * Asks which extra parts to include when a main program is printed; callers read the answers from
 * the check boxes of the shared instance.
 */
#include "editor/print/main_program_print_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPointer>
#include <QVBoxLayout>

namespace zorvo {

MainProgramPrintDialog::MainProgramPrintDialog(QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("form_print_mainjal"));
    setWindowTitle(QStringLiteral("Printing MainJAL file"));
    auto *layout = new QVBoxLayout(this);
    // Ties the dialog to its layout's preferred size, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    projectOverviewCheck = new QCheckBox(QStringLiteral("including Project Overview"), this);
    projectOverviewCheck->setObjectName(QStringLiteral("cb_projectoverview"));
    // The project overview starts switched on; the other two choices start off.
    projectOverviewCheck->setChecked(true);
    localFilesCheck = new QCheckBox(QStringLiteral("including Local Files"), this);
    localFilesCheck->setObjectName(QStringLiteral("cb_ins_files"));
    interruptsCheck = new QCheckBox(QStringLiteral("Interrupt Macro Expansion"), this);
    interruptsCheck->setObjectName(QStringLiteral("cb_macro_interrupts"));
    layout->addWidget(projectOverviewCheck);
    layout->addWidget(localFilesCheck);
    layout->addWidget(interruptsCheck);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The dialog belongs to the window that is active at the first call and is deleted with it.
// QPointer then turns null, and the next call builds a new dialog with the default choices instead
// of returning a dangling pointer.
MainProgramPrintDialog *MainProgramPrintDialog::instance()
{
    static QPointer<MainProgramPrintDialog> dlg;
    if (!dlg)
        dlg = new MainProgramPrintDialog(QApplication::activeWindow());
    return dlg;
}

} // namespace zorvo
