#include "editor/print/print_services.h"

#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"

#include <memory>

PageSetup &SharedPageSetup()
{
    if (theSharedServices)
        return theSharedServices->SynEditPrint;
    static PageSetup own;
    return own;
}

CodePrinter &SharedCodePrinter()
{
    static std::unique_ptr<CodePrinter> printer;
    if (!printer)
        printer = std::make_unique<CodePrinter>(QPrinter::HighResolution);
    printer->Setup = SharedPageSetup();
    return *printer;
}

bool SaveSharedPageSetup()
{
    if (!theSharedServices)
        return true;
    QString error;
    if (theSharedServices->savePageSetup(&error))
        return true;
    DialogService::showMessage(QStringLiteral("Could not save ") + SharedServices::pageSetupFile()
                               + QStringLiteral(":\r\n") + error);
    return false;
}

QString SharedPageSetupNote()
{
    return theSharedServices ? theSharedServices->PageSetupNote : QString();
}
