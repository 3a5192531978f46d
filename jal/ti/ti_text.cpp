/*
 * Cuts source and log lines into the parts the other tools need, with listings marked off by ";:"
 * and comments by ";". The functions hold no state; removeTokenListings() and splitFirstWord()
 * change the text passed in.
 */
#include "jal/ti/ti_text.h"

namespace zorvo {

namespace TiText {

QString trimmedRight(const QString &text)
{
    int n = int(text.size());
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    return text.left(n);
}

void removeTokenListings(QStringList &lines)
{
    // Goes from the last line up, so that a deletion does not shift lines still to be visited.
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        const int at = int(lines[i].indexOf(QLatin1String(";:")));
        if (at < 0)
            continue;
        lines[i] = trimmedRight(lines[i].left(at));
        if (lines[i].isEmpty())
            lines.removeAt(i);
    }
}

bool splitFirstWord(QString &text, QString &word)
{
    text = text.trimmed();
    if (text.isEmpty()) {
        word.clear();
        return false;
    }
    const int blank = int(text.indexOf(QLatin1Char(' ')));
    if (blank < 0) {
        word = text;
        text.clear();
    } else {
        word = text.left(blank);
        text = text.mid(blank + 1).trimmed();
    }
    return true;
}

bool isCommentLine(const QString &line)
{
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char(';'));
}

int errorLineNumber(const QString &logLine)
{
    const QString t = logLine.trimmed();
    const int first = int(t.indexOf(QLatin1Char(':')));
    const int second = first < 0 ? -1 : int(t.indexOf(QLatin1Char(':'), first + 1));
    if (second < 0)
        return -1;
    bool ok = false;
    // "error in line :7: x" has its colons at 14 and 16, so one character, "7", is converted; text
    // that is no number gives -1.
    const int n = t.mid(first + 1, second - first - 1).trimmed().toInt(&ok);
    return ok ? n : -1;
}

} // namespace TiText

} // namespace zorvo
