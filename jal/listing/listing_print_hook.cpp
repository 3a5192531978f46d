/*
 * Installs a callback in documentPrintHooks() that turns an editor window and the listing choices
 * into a ProjectListingRequest and passes it to ProjectListing::build. The callback takes the file
 * tree from the window or from a fresh scan, and the program text and log lines from the window.
 * Installation has to come before the first print that needs the listing.
 */
#include "jal/listing/listing_print_hook.h"

#include <QFileInfo>

#include "editor/prefs/document_printing.h"
#include "editor/window/code_editor_window.h"
#include "jal/listing/project_listing.h"
#include "jal/scanner/jal_scanner.h"
#include "shell/data/shared_services.h"

namespace zorvo {

void installProjectListingPrinter()
{
    documentPrintHooks().buildListing = [](CodeEditorWindow *form, const ProjectListingChoice &choice) {
        ProjectListingRequest request;
        request.mainPath = jalMainPath.isEmpty() ? QFileInfo(form->fileName).absolutePath() + QLatin1Char('/')
                                                 : jalMainPath;
        request.libPath = jalLibPath;
        // Without a code tree on screen the files of the program are found
        // by scanning the saved program, as a tree build would.
        CodeTreeModel scanned;
        // The request only points at its tree, so scanned is declared outside the branches to stay
        // alive until build returns.
        if (form->codeTree.topLevelCount() > 0) {
            request.tree = &form->codeTree;
        } else {
            JalScanner scanner(scanned, JalPaths{request.mainPath, request.libPath});
            QString chip;
            scanner.buildJalCodeTree(form->fileName, true, chip);
            request.tree = &scanned;
        }
        request.logLines = form->logLines();
        request.programLines = form->editorLines();
        request.projectOverview = choice.projectOverview;
        request.localFiles = choice.localFiles;
        request.interruptExpansion = choice.interruptExpansion;
        return ProjectListing::build(request);
    };
}

} // namespace zorvo
