#pragma once
// The code editor's colouring and printing, for the workbench's editors.
// Kept apart because the editor's highlighting names clash with the tree's.
#include <QString>

class QWidget;
class QsciScintilla;

// Python colouring and the stored look of kind 63.
void applyWorkbenchHighlighter(QsciScintilla *editor);
// Prints `text` with the shared page layout and print dialog, or previews
// it ("Preview " + title).
// The shared page set-up dialog; saved on OK.
void workbenchPageSetup(QWidget *parent);
void printWorkbenchText(QWidget *parent, const QString &text, const QString &title, bool preview);
