#pragma once
// The documentation page of a JAL library in a rich-text editor window: the
// window builds the page from the JAL source of the same name (its file with
// ".jal"), shows it and writes it beside the source as "<name>.html" with the
// folder's "rvf.css".
namespace zorvo {

class RichTextEditorWindow;

namespace JalDocTools {
// Sets the window's ccGenerateJalDoc hook.
void install();
// Builds, shows and writes the page; false (with a message) when the source
// cannot be read or the page cannot be written.
bool generateJalDoc(RichTextEditorWindow *window);
} // namespace JalDocTools

} // namespace zorvo
