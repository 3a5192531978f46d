#pragma once
// The code editor's print commands: print, print preview and page set-up.
// A JAL main program is printed as a listing (overview, local files,
// interrupt expansion, as chosen in "Printing MainJAL file"); the log of a
// batch document is printed when it has the focus; every other document as
// it is. They print the way the editor preferences print a selection: the
// highlighter's backgrounds are off while printing, and a listing or a log is
// laid out in the preferences' sample editor.
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace zorvo {

class CodeEditorWindow;
class MainProgramPrintDialog;
class PageSetupDialog;
class PrintPreviewDialog;

struct ProjectListingChoice {
    bool projectOverview = true;
    bool localFiles = false;
    bool interruptExpansion = false;
};

// What the JAL tools provide and what tests replace.
struct DocumentPrintHooks {
    // The text to print for a JAL main program (the JAL tools build it).
    std::function<QStringList(CodeEditorWindow *form, const ProjectListingChoice &choice)> buildListing;
    // The print dialog; true to print.
    std::function<bool(QWidget *parent, QPrinter &printer)> printDialog;
    // Runs the options form modally; true on OK.
    std::function<bool(MainProgramPrintDialog *dialog)> runOptions;
    // Runs the preview modally.
    std::function<void(PrintPreviewDialog *dialog)> runPreview;
    // Runs the page set-up modally; true on OK.
    std::function<bool(PageSetupDialog *dialog)> runPageSetup;
};
DocumentPrintHooks &documentPrintHooks();
void resetDocumentPrintHooks(); // the dialogs back to the real ones (buildListing kept)

// Gives every code editor window these print commands (codeEditorTools in
// editor/window).
void installCodeEditorPrinting();

// Command 15. False when nothing was printed (cancelled).
bool printDocument(CodeEditorWindow *form);
// Command 16.
void previewDocument(CodeEditorWindow *form);
// Command 18. True on OK (the set-up is then saved).
bool pageSetupForDocument(CodeEditorWindow *form);
// A JAL main program, printed as a listing.
bool isListingProgram(const CodeEditorWindow *form);

} // namespace zorvo
