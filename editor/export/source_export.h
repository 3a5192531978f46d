#pragma once
// The code editor's File / Export: the document as a coloured HTML page
// beside it, with download links on its first line. A JAL source then asks
// the main window to open its documentation page; any other kind says where
// the page went and adds it to the document tree.
#include <QString>

class CodeEditorWindow;
class QsciScintilla;
struct HtmlExportRequest;

// The editor's text with its style bytes and the highlighter's styles.
HtmlExportRequest HtmlExportRequestOf(QsciScintilla *editor);
// Writes the page; returns the target, "" when it could not be written (a
// message says why).
QString ExportDocumentAsHtml(CodeEditorWindow *form);
