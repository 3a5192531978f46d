#include "measurement/workbench/workbench_editor_support.h"

#include "editor/highlight/apply_highlighter.h"
#include "editor/print/code_printer.h"
#include "editor/print/document_printing.h"
#include "editor/print/page_setup_dialog.h"
#include "editor/print/print_preview_dialog.h"
#include "editor/print/print_services.h"

#include <Qsci/qsciscintilla.h>

void applyWorkbenchHighlighter(QsciScintilla *editor)
{
    ApplyHighlighter(editor, QStringLiteral("py"), 63);
}

void printWorkbenchText(QWidget *parent, const QString &text, const QString &title, bool preview)
{
    QsciScintilla scratch;
    scratch.setText(text);
    applyWorkbenchHighlighter(&scratch);
    CodePrinter &printer = SharedCodePrinter();
    printer.Title = title;
    if (preview) {
        PrintPreviewDialog dlg(printer, [&printer, &scratch](QPrinter *) { printer.print(&scratch); }, parent);
        dlg.setWindowTitle(QStringLiteral("Preview ") + title);
        documentPrintHooks().runPreview(&dlg);
    } else if (documentPrintHooks().printDialog(parent, printer)) {
        printer.print(&scratch);
    }
}

void workbenchPageSetup(QWidget *parent)
{
    if (RunPageSetupDialog(parent, SharedPageSetup(), SharedPageSetupNote()))
        SaveSharedPageSetup();
}
