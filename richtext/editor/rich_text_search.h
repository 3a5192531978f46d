#pragma once
// Searching a rich-text document and finding the word at the caret, without
// a window: the find dialog, F3 / Shift+F3 and Shift+Enter of the rich-text
// editor use these.
#include <QFlags>
#include <QString>

class QTextCursor;

// The options a find dialog hands over (only three of them matter to the
// search; the others describe the dialog itself).
namespace zorvo {

enum class FindDialogOption {
    Down = 0x1,
    FindNext = 0x2,
    MatchCase = 0x4,
    WholeWord = 0x8,
    Replace = 0x10,
    ReplaceAll = 0x20,
    HideMatchCase = 0x40,
    HideWholeWord = 0x80,
    HideUpDown = 0x100,
};
Q_DECLARE_FLAGS(FindDialogOptions, FindDialogOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(FindDialogOptions)

// The rich-text search options: bit 0 match case, bit 1 down, bit 2 whole word.
namespace RichSearch {
constexpr int MatchCase = 0x1;
constexpr int Down = 0x2;
constexpr int WholeWord = 0x4;
} // namespace RichSearch

int toRichSearchOptions(FindDialogOptions options);

// Searches `text` from the cursor in the direction of the options; on a find
// the cursor selects the match (forward: the match after the selection;
// backward: the one before it). False and the cursor unchanged otherwise.
bool findRichText(QTextCursor &cursor, const QString &text, int searchOptions);

// Characters that end a word for wordAtCaret.
bool isWordDelimiter(QChar c);

// The word at the caret of `cursor`, or "" when the caret is not on a text
// item (a picture, a break line, a checkpoint, a list marker, the place
// beside a table). Inside a table the cell the caret is in is searched.
QString wordAtCaret(const QTextCursor &cursor);

} // namespace zorvo
