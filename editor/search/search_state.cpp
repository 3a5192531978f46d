/*
 * Holds the one search state of the process and converts histories between the list that
 * pushHistory reorders and the CR LF text the state stores.
 */
#include "editor/search/search_state.h"

#include <QRegularExpression>

namespace zorvo {

EditorSearchState &editorSearchState()
{
    static EditorSearchState state;
    return state;
}

void pushHistory(QStringList &history, const QString &text, int maxEntries)
{
    if (text.isEmpty())
        return;
    const qsizetype at = history.indexOf(text);
    if (at >= 0)
        history.removeAt(at);
    history.prepend(text);
    if (maxEntries > 0)
        while (history.size() > maxEntries)
            history.removeLast();
}

QStringList historyLines(const QString &history)
{
    if (history.isEmpty())
        return {};
    // "\r\n" stands first in the pattern, so the pair counts as one break and leaves no empty
    // entry between two lines.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = history.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString historyText(const QStringList &lines, int maxEntries)
{
    return lines.mid(0, maxEntries).join(QStringLiteral("\r\n"));
}

} // namespace zorvo
