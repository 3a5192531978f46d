#pragma once
// The code editor's File / Export and its zip packing. File / Export: the document as a coloured HTML page
// beside it, with download links on its first line. A JAL source then asks
// the main window to open its documentation page; any other kind says where
// the page went and adds it to the document tree.
#include <QString>

class QsciScintilla;

namespace zorvo {

class CodeEditorWindow;
struct HtmlExportRequest;

// The editor's text with its style bytes and the highlighter's styles.
HtmlExportRequest htmlExportRequestOf(QsciScintilla *editor);
// Writes the page; returns the target, "" when it could not be written (a
// message says why).
QString exportDocumentAsHtml(CodeEditorWindow *form);
// Gives every code editor window File / Export (codeEditorTools in editor/window).
void installCodeEditorExport();

// "Pack all sources in zip-file": the code tree is built (even with its
// panel hidden) and the files it names are packed into "<document>.zip".
// A JAL source finds them in the main program's and the library folder,
// any other document in its own folder; a document whose tree names no file
// packs itself. Returns true when the archive was made.
struct PackOptions {
    int timeoutMs = 10 * 60 * 1000; // a 7-Zip that hangs is stopped
    int showWaitAfterMs = 400;      // the wait box with Cancel shows after this
};
PackOptions &packOptions();
bool packSourcesInZip(CodeEditorWindow *form);

} // namespace zorvo
