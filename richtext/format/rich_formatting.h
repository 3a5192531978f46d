#pragma once
// The formatting operations of the rich-text editor's tool panels on a
// RichDocument, with no screen: text and paragraph styles by number, bullet
// and numbered lists, the indent buttons, and what the buttons show for a
// caret. Each change is one undo step.
#include <QTextCursor>

namespace zorvo {

class RichDocument;
class StyleSet;

namespace RichFormatting {

// The text style at the caret (of the character before it, as typing takes it).
int currentTextStyle(const QTextCursor &cursor);
// The paragraph style of the caret's paragraph.
int currentParaStyle(const QTextCursor &cursor);

// Applies text style `style` to the selection; without one the cursor's
// format becomes the style for typing (`typing` receives it). Links keep
// their tag. False when `style` is out of range or already current.
bool applyTextStyle(RichDocument &doc, QTextCursor &cursor, int style, QTextCharFormat *typing = nullptr);
// Applies paragraph style `style` to every paragraph of the selection.
bool applyParaStyle(RichDocument &doc, QTextCursor &cursor, int style);

// The list marker that starts the caret's paragraph.
struct ListState {
    bool inList = false;
    int listStyle = -1;
    int level = 0;
    bool numbered = false; // the marker's level is not a bullet
};
ListState caretList(const RichDocument &doc, const QTextCursor &cursor);

// Puts every paragraph of the selection into `listStyle` at `level`; `start`
// >= 0 restarts the numbering there (-1: continues it).
void applyList(RichDocument &doc, QTextCursor &cursor, int listStyle, int level, int start);
// Takes every paragraph of the selection out of its list.
void removeLists(RichDocument &doc, QTextCursor &cursor);

// The indent buttons: `deeper` is the first one. In a list the level goes
// 0 -> 1 (only from 0) or one level up (only above 0); outside a list
// paragraph style 0 becomes 4 or 4 becomes 0. False when nothing changed.
bool indent(RichDocument &doc, QTextCursor &cursor, bool deeper);

} // namespace RichFormatting

} // namespace zorvo
