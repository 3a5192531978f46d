/*
 * Prints, previews and sets up pages for a code editor window, and hands these three commands to
 * the code editor tools. A print or preview switches the highlighter's backgrounds off, picks the
 * editor to print from and then runs the dialog; the backgrounds come back when the function
 * returns, on cancel too. A focused batch log takes a shorter path in printDocument, as plain
 * lines. The print, options, preview and page set-up dialogs are called through one shared set of
 * hooks, so they can be replaced.
 */
#include "editor/prefs/document_printing.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QPrintDialog>
#include <QScreen>
#include <QTextEdit>

#include "editor/prefs/editor_preferences_dialog.h"
#include "editor/print/main_program_print_dialog.h"
#include "editor/print/page_setup_dialog.h"
#include "editor/print/print_preview_dialog.h"
#include "editor/print/print_services.h"
#include "editor/window/code_editor_tools.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"

namespace zorvo {

namespace {

void setDefaultDialogs(DocumentPrintHooks &h)
{
    h.printDialog = [](QWidget *parent, QPrinter &printer) {
        QPrintDialog dlg(&printer, parent);
        return dlg.exec() == QDialog::Accepted;
    };
    h.runOptions = [](MainProgramPrintDialog *dlg) { return dlg->exec() == QDialog::Accepted; };
    h.runPreview = [](PrintPreviewDialog *dlg) {
        // Screen-sized also where no window manager maximises it.
        if (QScreen *screen = dlg->screen())
            dlg->setGeometry(screen->availableGeometry());
        dlg->setWindowState(dlg->windowState() | Qt::WindowMaximized);
        dlg->exec();
    };
    h.runPageSetup = [](PageSetupDialog *dlg) { return dlg->exec() == QDialog::Accepted; };
}

// Backgrounds of the editor's highlighter off for as long as it lives.
class BackgroundsOff
{
public:
    BackgroundsOff(EditorPreferencesDialog *prefs, QsciScintilla *editor)
        : m_prefs(prefs)
    {
        // The dialog remembers one stripped highlighter at a time, so two of these objects must
        // not overlap: the second would replace what the first has to restore.
        m_prefs->stripBackgrounds(editor);
    }
    ~BackgroundsOff() { m_prefs->restoreBackgrounds(); }

private:
    EditorPreferencesDialog *m_prefs;
};

bool batchLogFocused(CodeEditorWindow *form)
{
    // Focus may be held by the text widget or by its viewport, so both are tested.
    return form->kind == ItemKind::BatchFile && form->logText
           && (form->logText->hasFocus() || form->logText->viewport()->hasFocus());
}

// The editor that holds what is printed: the listing in the scratch editor
// for a JAL main program (nullptr when the options form was cancelled), the
// document's own editor otherwise.
QsciScintilla *textToPrint(CodeEditorWindow *form, EditorPreferencesDialog *prefs)
{
    if (!isListingProgram(form))
        return form->textEdit;
    MainProgramPrintDialog *options = MainProgramPrintDialog::instance();
    if (!documentPrintHooks().runOptions(options))
        return nullptr;
    ProjectListingChoice choice;
    choice.projectOverview = options->projectOverviewCheck->isChecked();
    choice.localFiles = options->localFilesCheck->isChecked();
    choice.interruptExpansion = options->interruptsCheck->isChecked();
    QStringList lines;
    if (documentPrintHooks().buildListing)
        lines = documentPrintHooks().buildListing(form, choice);
    else
        lines = form->editorLines();
    // The listing goes into the preferences' sample editor, which takes over the highlighter of
    // the form's editor. Its backgrounds are therefore already off when the pages are painted.
    return prefs->loadScratchEditor(form->textEdit, lines.join(QLatin1Char('\n')));
}

} // namespace

DocumentPrintHooks &documentPrintHooks()
{
    // Built at first use. buildListing stays empty until it is set, and textToPrint then takes the
    // editor's own lines.
    static DocumentPrintHooks hooks = [] {
        DocumentPrintHooks h;
        setDefaultDialogs(h);
        return h;
    }();
    return hooks;
}

void resetDocumentPrintHooks()
{
    setDefaultDialogs(documentPrintHooks());
}

bool isListingProgram(const CodeEditorWindow *form)
{
    return form->kind == ItemKind::JalMain && form->isMainFile;
}

bool printDocument(CodeEditorWindow *form)
{
    if (!form)
        return false;
    CodePrinter &printer = sharedCodePrinter();
    printer.Title = form->windowTitle();
    // The print dialog offers "<document name>.pdf" when printing to a file.
    printer.setDocName(QFileInfo(form->fileName).completeBaseName());
    if (batchLogFocused(form)) {
        if (DialogService::messageDlg(QStringLiteral("You've selected to print the Batch output\rAre you sure ?"),
                                      DlgType::Confirmation, mbYesNo, form)
            != mrYes)
            return false;
        if (!documentPrintHooks().printDialog(form, printer))
            return false;
        return printer.printPlainLines(form->logLines(), form->logText->font()) > 0;
    }
    EditorPreferencesDialog *prefs = editorPreferencesDialog();
    // Created before textToPrint and alive until after the print call, so that each return below,
    // a cancelled options form included, puts the backgrounds back.
    BackgroundsOff off(prefs, form->textEdit);
    QsciScintilla *source = textToPrint(form, prefs);
    if (!source || !documentPrintHooks().printDialog(form, printer))
        return false;
    return printer.print(source) > 0;
}

void previewDocument(CodeEditorWindow *form)
{
    if (!form)
        return;
    // A printer of its own per preview: the preview keeps the pages last
    // painted on its printer, which an empty document would otherwise show.
    const CodePrinter &shared = sharedCodePrinter();
    CodePrinter printer(QPrinter::HighResolution);
    printer.Setup = shared.Setup;
    printer.Title = form->windowTitle();
    printer.setDocName(QFileInfo(form->fileName).completeBaseName());
    // The private printer has to follow the target chosen on the shared one: its named printer, or
    // its PDF file. The page layout is copied after that, so that it is set on the final target.
    if (shared.outputFormat() == QPrinter::NativeFormat && !shared.printerName().isEmpty())
        printer.setPrinterName(shared.printerName());
    else if (shared.outputFormat() == QPrinter::PdfFormat)
        printer.setOutputFileName(shared.outputFileName());
    printer.setPageLayout(shared.pageLayout());
    EditorPreferencesDialog *prefs = editorPreferencesDialog();
    BackgroundsOff off(prefs, form->textEdit);
    QsciScintilla *source = textToPrint(form, prefs);
    if (!source)
        return;
    // The callback paints while the dialog runs, so printer, source and the switched-off
    // backgrounds must outlive dlg. Declaring dlg last gives that, since locals are destroyed in
    // reverse order.
    PrintPreviewDialog dlg(printer, [&printer, source](QPrinter *) { printer.print(source); }, form);
    dlg.setWindowTitle(QStringLiteral("Preview ") + printer.Title);
    documentPrintHooks().runPreview(&dlg);
}

bool pageSetupForDocument(CodeEditorWindow *form)
{
    PageSetupDialog dlg(form);
    PageSetup &setup = sharedPageSetup();
    dlg.loadFromPrint(setup);
    dlg.setNote(sharedPageSetupNote());
    if (!documentPrintHooks().runPageSetup(&dlg))
        return false;
    // If storeToPrint fails, the set-up is not saved and the command reports false, as for a
    // cancelled dialog.
    if (!dlg.storeToPrint(setup))
        return false;
    saveSharedPageSetup();
    return true;
}

void installCodeEditorPrinting()
{
    CodeEditorTools &tools = codeEditorTools();
    tools.print = printDocument;
    tools.printPreview = previewDocument;
    tools.pageSetup = pageSetupForDocument;
}

} // namespace zorvo
