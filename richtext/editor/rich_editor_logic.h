#pragma once
// The rich-text editor window's decisions that need no screen: its command
// set, where Shift+Enter puts the word at the caret, the file names it
// keeps beside the program, and the mouse-wheel step.
#include <QString>

#include "shell/child/child_command.h"

namespace zorvo {

struct RichEditorCommandState {
    bool modified = false;
    bool canUndo = false;
    bool canRedo = false;
    bool hasSelection = false;
    bool canPaste = false;
    // Commands whose tools are present (printing, the JAL documentation page,
    // the anchors window); without them they stay out of the set.
    bool canPrint = false;
    bool hasAnchors = false;
};

CommandSet richEditorCommandSet(const RichEditorCommandState &state);

// The word lists of Shift+Enter: "<program>_WordList.cfg" and
// "<program>_CodeList.cfg" in `folder` (a writable folder of the program).
QString richWordListFile(const QString &folder, const QString &programBaseName);
QString richCodeListFile(const QString &folder, const QString &programBaseName);

// Shift+Enter: the word goes to the code-word list when the caret's text
// style is above 11, else to the word list; only into a file that exists.
// Returns the file written ("" when nothing was written).
QString appendWordToList(const QString &word, int textStyle, const QString &wordListFile,
                         const QString &codeListFile, QString *error = nullptr);

// The document's scroll step for the mouse wheel: client height / (4 * step).
int richWheelLines(int clientHeight, int scrollStep);

} // namespace zorvo
