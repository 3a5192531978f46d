/*
 * Connects the editor window's print hooks to the shared preview window, whose fields are filled
 * from the editor window before it is shown or told to print.
 */
#include "richtext/print/rich_printing.h"

#include <QFileInfo>

#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/print/print_preview_window.h"

namespace zorvo {

namespace RichPrinting {

void bindPreview(RichTextEditorWindow *window)
{
    PrintPreviewWindow *preview = PrintPreviewWindow::instance();
    preview->document = &window->document();
    preview->title = window->pageTitle();
    preview->fileName = QFileInfo(window->fileName).fileName().toLower();
    preview->reportMode = false;
}

void printPreview(RichTextEditorWindow *window)
{
    bindPreview(window);
    PrintPreviewWindow::instance()->showPreview();
    // The preview window lives on after this call, so it must not keep a pointer to a document
    // that may go away with its editor window.
    PrintPreviewWindow::instance()->document = nullptr;
}

void print(RichTextEditorWindow *window)
{
    bindPreview(window);
    PrintPreviewWindow::instance()->printClicked();
    PrintPreviewWindow::instance()->document = nullptr;
}

void install()
{
    RichTextEditorWindow::hooks().print = &print;
    RichTextEditorWindow::hooks().printPreview = &printPreview;
}

} // namespace RichPrinting

} // namespace zorvo
