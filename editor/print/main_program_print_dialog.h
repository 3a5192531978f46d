#pragma once
// "Printing MainJAL file": what a printout of a JAL main program holds
// besides the program (project overview, local files, interrupt expansion).
// One instance is made on first use and kept, so the choices stay.
#include <QDialog>

class QCheckBox;

namespace zorvo {

class MainProgramPrintDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MainProgramPrintDialog(QWidget *parent = nullptr);

    QCheckBox *projectOverviewCheck = nullptr; // "including Project Overview"
    QCheckBox *localFilesCheck = nullptr;      // "including Local Files"
    QCheckBox *interruptsCheck = nullptr;      // "Interrupt Macro Expansion"

    // The kept instance.
    static MainProgramPrintDialog *instance();
};

} // namespace zorvo
