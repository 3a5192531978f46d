#pragma once
// Keyboard macros and the text helpers of the editor's own keys, without any
// widget: finding a macro line for a key, expanding its escapes into lines
// with indentation, the comment prefixes of the kinds and commenting or
// uncommenting a selected text, and finding the next placeholder.
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "shell/data/item_kinds.h"

// The longest macro text taken after its prefix.
namespace zorvo {

constexpr int MaxMacroLength = 1001;

// The text of the macro for a key ("0".."9", "A".."Z"): the first line of
// the sorted list that begins with the key, "_" when Shift is held, and a
// blank; at most MaxMacroLength characters after that prefix, trimmed.
// No value when no line matches or the key is not a digit or capital.
std::optional<QString> findKeyboardMacro(const QStringList &macros, QChar key, bool shift);

struct MacroExpansion {
    QString text;
    bool hasPlaceholder = false;
};

// Expands a macro text inserted at a column whose indentation is `indent`
// blanks: "\\" a backslash, "\<" a line break and 2 blanks less on the next
// line, "\>" a line break and 2 more, "\=" a line break keeping the
// indentation; a backslash before anything else is dropped with it.
// `lineBreak` is the document's own. hasPlaceholder tells whether the
// placeholder character (none when null) occurs in the result.
MacroExpansion expandMacroText(const QString &text, int indent, const QString &lineBreak, QChar placeholder);

// "#" (27, 62), "%" (52, 61), "'" (58..60), ";" (3, 4, 51, 54), "REM " (6);
// "" for every other kind.
QString commentPrefixForKind(ItemKind kind);

// The selection turned into comment lines: the prefix at its start when it
// begins a line, after every line break inside it, but not after a final one.
QString commentOutText(const QString &selected, const QString &prefix, bool beginsLine, const QString &lineBreak);
// The reverse: the first prefix (when the selection begins a line) and the
// prefix after every line break removed; "REM " in any case.
QString uncommentText(const QString &selected, const QString &prefix, bool beginsLine, const QString &lineBreak);

struct PlaceholderHit {
    int line = 0;
    int from = 0; // index of the first quote
    int to = 0;   // index after the second quote
};

// The first line, from `index` of `line` on (later lines from their start),
// that holds the quote at least twice: the run from the first through the
// second of them. lineText gives a line without its line break.
std::optional<PlaceholderHit> findNextPlaceholder(const std::function<QString(int)> &lineText, int lineCount,
                                                  int line, int index, QChar quote);

} // namespace zorvo
