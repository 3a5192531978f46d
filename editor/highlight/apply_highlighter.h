#pragma once
// Colours an editor for a document type or extension: gives it its own lexer
// object bound to the language's shared highlighter, and the language's
// stored look (font, tabs, right edge, gutter) from the settings file.
#include <QString>

#include "editor/highlight/highlighter_registry.h"

class QsciScintilla;
namespace zorvo {

class IniFile;

struct HighlighterApplied
{
    int Entry = 0;                         // registry entry used
    SyntaxHighlighter *highlighter = nullptr;
    HighlighterSettings *Data = nullptr;               // the highlighter's record (its Tag)
    QString languageCaption;               // language name, for the owner window
    QString settingsCaption;               // language name + " Settings"
};

// Ext without the dot, any case; docType 0 = by extension only. Several
// editors of one language each get their own lexer; the old lexer of this
// editor, when it was made here, is deleted.
HighlighterApplied applyHighlighter(HighlighterRegistry &registry, const IniFile &ini, QsciScintilla *editor,
                                     const QString &ext, ItemKind docType);
// The same with the program's registry and its settings file.
HighlighterApplied applyHighlighter(QsciScintilla *editor, const QString &ext, ItemKind docType);

// The editor's look as it is now (the defaults of every key read).
EditorSettings currentEditorSettings(const QsciScintilla *editor);
void applyEditorSettings(QsciScintilla *editor, const EditorSettings &s);
// Smart tabs (1), tabs to spaces (2), special characters (4); auto-indent is always on.
void applyEditorOptions(QsciScintilla *editor, int bits);
int optionsToBits(const QsciScintilla *editor);
// The shared highlighter of the editor's lexer, nullptr for plain text.
SyntaxHighlighter *editorHighlighter(const QsciScintilla *editor);

} // namespace zorvo
