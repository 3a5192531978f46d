/*
 * Hands out one lazily created print object and the page set-up behind it, taken from the shared
 * services when they exist and from a function-local static otherwise.
 */
#include "editor/print/print_services.h"

#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"

#include <memory>

namespace zorvo {

PageSetup &sharedPageSetup()
{
    if (theSharedServices)
        return theSharedServices->printPageSetup;
    static PageSetup own;
    return own;
}

CodePrinter &sharedCodePrinter()
{
    static std::unique_ptr<CodePrinter> printer;
    if (!printer)
        printer = std::make_unique<CodePrinter>(QPrinter::HighResolution);
    // Assigned on every call, not just at creation, so changes to the set-up reach the existing
    // object.
    printer->Setup = sharedPageSetup();
    return *printer;
}

bool saveSharedPageSetup()
{
    // Without shared services nothing is written, and that counts as success.
    if (!theSharedServices)
        return true;
    QString error;
    if (theSharedServices->savePageSetup(&error))
        return true;
    DialogService::showMessage(QStringLiteral("Could not save ") + SharedServices::pageSetupFile()
                               + QStringLiteral(":\r\n") + error);
    return false;
}

QString sharedPageSetupNote()
{
    return theSharedServices ? theSharedServices->pageSetupNote : QString();
}

} // namespace zorvo
