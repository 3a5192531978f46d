#pragma once
// Links and checkpoints (named anchors) of a rich-text document, with no
// screen. A link is text in text style 4 whose tag is the target, optionally
// followed by "|" and extra attributes of the HTML link; a checkpoint is a
// name and a tag placed before an item.
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <vector>

namespace zorvo {

class RichDocument;
class StyleSet;

namespace RichLinks {

// Kinds of a link target, by the target up to the first "|".
namespace LinkKind {
constexpr int Web = 14;
constexpr int InternetShortcut = 92; // ".url"
constexpr int WindowsShortcut = 91;  // ".lnk"
constexpr int Mail = 6;
constexpr int HtmlPage = 42;
constexpr int Other = 0;
} // namespace LinkKind
int linkKind(const QString &tag);

// Tags as text and back (the editor keeps tags as text): "0" and "" are no tag.
QString tagToText(const QString &tag);
QString textToTag(const QString &text);

// What following a link does.
struct Jump {
    enum Action {
        ScrollToAnchor, // `anchor` names a checkpoint of the page
        Open,           // `target` goes to the main window
        ScriptBlock,    // a stand-in for a script block of the page: not followed
    };
    Action action = Open;
    QString anchor;
    QString target;
    // For a target on this computer: the file it names (without "#" and the
    // place in it), to be found before the target is opened.
    QString file;
    int scriptBlock = 0; // 1-based
    // A stand-in for a part of the page the editor does not show (a
    // comment, a form ...), kept as written; 1-based, 0 for a script's.
    int keptPart = 0;
};
// `pageFile` is the page the link is on: relative targets are taken against
// its folder. Only the address is followed: the tag up to its first "|" (the
// rest are extra attributes of the HTML link, such as a target window).
Jump decideJump(const QString &tag, const QString &pageFile);

// Whether a tag is the stand-in of a script block cut out of the page
// ("http://weird_" and the block's number).
bool isScriptStandIn(const QString &tag);
// Whether a tag is the stand-in of a part of the page the editor does not
// show ("http://kept_" and the part's number); typing beside one is plain
// text as beside a script's.
bool isKeptPartStandIn(const QString &tag);
// Text typed at a cursor right before or after a script block's stand-in
// would take the stand-in's format (the character's before the caret, or
// after it at the start of a paragraph), and saving puts the script in the
// stand-in's place. The cursor gets the format of the text beside it instead
// (plain text style 0 when there is none); a selection is removed first.
// Typing inside a stand-in's text still changes the stand-in. False when
// the cursor and the document were left as they were.
bool keepTypingOffScriptStandIn(QTextCursor &cursor, const StyleSet &styles);
// Text typed at a cursor right after the last character of a link (a
// word after a link that ends a line) is no part of the link: the cursor
// gets the format of the text after it, else of the text before the link
// (plain text style 0 when there is none). The same holds at the start of
// a paragraph's text, where Enter at a link's end carried the link's format
// over to the new line. Typing inside a link's text still changes the
// link. False when the cursor was left as it was.
bool keepTypingOffLinkEnd(QTextCursor &cursor, const StyleSet &styles);
// Text typed right after an anchor (a checkpoint) takes the format typing
// would have in front of the anchor: that of the text before it (not a
// link's, as keepTypingOffLinkEnd says), else of the text after it (plain
// text style 0 when there is none), never the anchor's own; at the start
// of a page element's text whose id the anchor is, that text's. At the
// start of a paragraph (or of a list item's text) in front of its anchors,
// typing goes on after them in the page's text when that text carries the
// page's line break or an element around it has one of the anchors as its
// id, and in any case when the paragraph's own element (its list item, a
// block it stands in) has one as its id, even with no text after them (an
// empty item or box): the cursor moves there. False when the cursor was
// left as it was.
bool keepTypingOffCheckpoint(QTextCursor &cursor, const StyleSet &styles);

// Checkpoints in document order (top level and inside tables).
struct Checkpoint {
    QString name;
    QString tag;
    int position = -1; // of its marker in the text document
};
std::vector<Checkpoint> checkpoints(const RichDocument &doc);
// The position of the checkpoint named `name` (-1 when there is none).
int findCheckpoint(const RichDocument &doc, const QString &name);

// The checkpoint of the caret's item: `number` is its index among all
// checkpoints (-1 when the item has none).
struct CaretCheckpoint {
    int number = -1;
    Checkpoint checkpoint;
};
CaretCheckpoint caretCheckpoint(const RichDocument &doc, const QTextCursor &cursor);
// Sets (adding when missing) or removes the caret item's checkpoint; one undo step.
void setCaretCheckpoint(RichDocument &doc, const QTextCursor &cursor, const QString &name, const QString &tag);
bool removeCaretCheckpoint(RichDocument &doc, const QTextCursor &cursor);

// The link at the caret: its range, text and whole tag (empty when the caret
// is on no link).
struct CaretLink {
    int start = -1;
    int end = -1;
    QString text;
    QString tag;
    bool isValid() const { return start >= 0; }
};
CaretLink caretLink(const QTextCursor &cursor);
void setLinkTag(RichDocument &doc, const CaretLink &link, const QString &tag);

// Inserts at the cursor a blank in the current text style, `name` as a link
// to "#name", then a blank in text style 0.
void insertAnchorLink(RichDocument &doc, QTextCursor &cursor, const QString &name);
// A dropped or pasted address: a paragraph break and two blanks, `text` as a
// link with `tag`, text style 0 and a paragraph break. The cursor ends after it.
void insertDroppedLink(RichDocument &doc, QTextCursor &cursor, const QString &text, const QString &tag);

// The top-level item at a text-document position (the last one starting at
// or before it; -1 in an empty document).
int itemAtPosition(const RichDocument &doc, int position);

} // namespace RichLinks

} // namespace zorvo
