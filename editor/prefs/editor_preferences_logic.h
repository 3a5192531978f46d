#pragma once
// What the editor preferences dialog decides without a screen: the colours of
// its 16-colour grid, the number edits' rules, dialog filters in Qt's form,
// and where the compiler notes live.
#include <QString>
#include <array>

#include "platform/bgr_color.h"
#include "shell/data/item_kinds.h"

// The colour grid: index 7 silver, index 15 white.
namespace zorvo {

extern const std::array<BgrColor, 16> kColorGridColors;
// Index of a colour in the grid, -1 when it is not one of them.
int colorGridIndex(BgrColor color);

// "Tab Width": a number from 2 to 8; anything else (empty text included) gives 2.
int tabWidthFromText(const QString &text);
// "Right Edge": a number, 80 when the text is not one.
int rightEdgeFromText(const QString &text);

// "Exe File (*.exe)|*.exe|All Files (*.*)|*.*" as a Qt file-dialog filter:
// "Exe File (*.exe);;All Files (*.*)".
QString qtFileFilter(const QString &pipeFilter);
// The part of a highlighter's default filter after the first "|".
QString filterExtensions(const QString &defaultFilter);

// Where the free notes of the compiler page are kept: the program's name with
// "_compiler_notes.txt" in place of its extension, in the writable program folder.
QString defaultCompilerNotesFile();

// A few lines of the language for the preview when neither a sample file nor
// the highlighter has one ("" for an unknown language).
QString builtinSampleText(const QString &languageName);

// Document types as the dialog shows its pages.
bool showsBatchPage(ItemKind docType, const QString &ext);
bool showsCompilerPage(ItemKind docType, const QString &ext);
bool showsWordListPages(ItemKind docType);
bool showsMainTabColor(ItemKind docType);

} // namespace zorvo
