#include "jal/listing/listing_print_hook.h"

#include <QFileInfo>

#include "editor/prefs/document_printing.h"
#include "editor/window/code_editor_window.h"
#include "jal/listing/project_listing.h"
#include "jal/scanner/jal_scanner.h"
#include "shell/data/shared_services.h"

void InstallProjectListingPrinter()
{
    documentPrintHooks().buildListing = [](CodeEditorWindow *form, const ProjectListingChoice &choice) {
        ProjectListingRequest request;
        request.mainPath = JalMainPath.isEmpty() ? QFileInfo(form->FileName).absolutePath() + QLatin1Char('/')
                                                 : JalMainPath;
        request.libPath = JalLibPath;
        // Without a code tree on screen the files of the program are found
        // by scanning the saved program, as a tree build would.
        CodeTreeModel scanned;
        if (form->CodeTree.topLevelCount() > 0) {
            request.tree = &form->CodeTree;
        } else {
            JalScanner scanner(scanned, JalPaths{request.mainPath, request.libPath});
            QString chip;
            scanner.BuildJalCodeTree(form->FileName, true, chip);
            request.tree = &scanned;
        }
        request.logLines = form->LogLines();
        request.programLines = form->EditorLines();
        request.projectOverview = choice.projectOverview;
        request.localFiles = choice.localFiles;
        request.interruptExpansion = choice.interruptExpansion;
        return ProjectListing::Build(request);
    };
}
