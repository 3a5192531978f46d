#pragma once
// The search state every code editor shares: the last search and replace
// texts, their histories, the options of the last dialog search. It lives as
// long as the program, so F3 in any editor repeats the last search.
#include <QString>
#include <QStringList>

namespace zorvo {

struct EditorSearchState {
    QString searchText;
    QString searchTextHistory;  // lines joined by CR LF, newest first
    QString replaceText;
    QString replaceTextHistory;
    bool searchBackwards = false;
    bool searchMatchCase = false;
    bool searchFromCaret = false;
    bool searchSelectionOnly = false;
    bool searchWholeWords = false;
};
EditorSearchState &editorSearchState();

// Moves `text` to the top of a history list: an entry equal to it (case
// matters) is removed first; with maxEntries > 0 the list is cut to that
// many. An empty text changes nothing.
void pushHistory(QStringList &history, const QString &text, int maxEntries = 0);
// History text (lines joined by CR LF) <-> list.
QStringList historyLines(const QString &history);
QString historyText(const QStringList &lines, int maxEntries);

} // namespace zorvo
