#pragma once
// Inserting a language template into the code editor (command 52), and
// what the main window's "Show Templates" asks of a code editor.
#include <QString>

class QsciScintilla;

namespace zorvo {

class ChildWindow;
class CodeEditorWindow;
class SyntaxHighlighter;
class HighlighterSettings;

// The template whose "|description" line has index n, at the caret (or over
// the selection), later lines indented to the caret's column, as one undo
// step; its first placeholder is selected. Nothing in a read-only editor.
bool insertTemplate(CodeEditorWindow *form, int n);
// The same on any editor coloured by `highlighter` with the language record `data`.
bool insertTemplate(QsciScintilla *editor, const HighlighterSettings *data, const SyntaxHighlighter *highlighter, int n);
// The same, then the window and its editor take the focus.
void insertTemplateAndFocus(CodeEditorWindow *form, int n);
// Gives every code editor window command 52 (codeEditorTools in editor/window).
void installCodeEditorTemplates();

// Whether the window is a code editor whose language has templates;
// `language` gets the language's name.
bool editorHasTemplates(ChildWindow *child, QString &language);
// The templates window shown with the language page of the active window
// (when it is a code editor), or shown / hidden as it is.
void showTemplatesFor(ChildWindow *active, bool visible);

} // namespace zorvo
