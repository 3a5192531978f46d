#pragma once
// Print and Print Preview of the rich-text editor window: the window's
// document, its page title and its file name go to the program's print
// preview window, which is shown (Print Preview) or only prints (Print).
namespace zorvo {

class RichTextEditorWindow;

namespace RichPrinting {
// Sets the editor window's print hooks.
void install();
// Fills the preview window's fields for an editor window's document.
void bindPreview(RichTextEditorWindow *window);
void printPreview(RichTextEditorWindow *window);
void print(RichTextEditorWindow *window);
} // namespace RichPrinting

} // namespace zorvo
