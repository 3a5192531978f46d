/*
 * Reads HTML in one forward pass and hands back attributes with their places in the text, so
 * callers can replace a value without rebuilding the page. attributes() jumps from one '<' to the
 * next and passes over what is not a start tag. Callers read values through the positions and
 * collect edits against the same unchanged text. applyEdits() then puts them in; after it the old
 * positions no longer fit and the page has to be scanned again.
 */
#include "richtext/website/html_link_scanner.h"

#include <algorithm>

namespace zorvo {

namespace {

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Index of `what` at or after `from` (any case), or the text's end.
qsizetype findOrEnd(const QString &text, QLatin1StringView what, qsizetype from)
{
    // Returning the end instead of -1 lets the caller add to the result without a test for
    // failure.
    const qsizetype at = text.indexOf(what, from, Qt::CaseInsensitive);
    return at < 0 ? text.size() : at;
}

} // namespace

QList<ScannedAttribute> HtmlLinkScanner::attributes(const QString &text)
{
    QList<ScannedAttribute> result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Every pass of each loop moves i forward, so the scan ends after at most
    // one pass per character.
    while (i < n && result.size() < MaxAttributes) {
        const qsizetype lt = text.indexOf(QLatin1Char('<'), i);
        if (lt < 0 || lt + 1 >= n)
            break;
        const QChar next = text.at(lt + 1);
        if (text.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = findOrEnd(text, QLatin1StringView("-->"), lt + 4);
            i = end + 3;
            continue;
        }
        if (next == QLatin1Char('!') || next == QLatin1Char('?') || next == QLatin1Char('/')) {
            const qsizetype end = text.indexOf(QLatin1Char('>'), lt + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        // A '<' before a digit or blank, as in "a < 3", is plain text, so the search resumes one
        // character on.
        if (!isAsciiLetter(next)) {
            i = lt + 1;
            continue;
        }
        // The element name.
        qsizetype p = lt + 1;
        while (p < n && !isSpace(text.at(p)) && text.at(p) != QLatin1Char('>') && text.at(p) != QLatin1Char('/'))
            ++p;
        const QString tag = text.mid(lt + 1, p - lt - 1).toLower();
        bool selfClosed = false;
        // The attributes, up to the '>' that is not inside a quoted value.
        while (p < n && result.size() < MaxAttributes) {
            const QChar c = text.at(p);
            if (isSpace(c)) {
                ++p;
                continue;
            }
            if (c == QLatin1Char('>'))
                break;
            if (c == QLatin1Char('/')) {
                selfClosed = p + 1 < n && text.at(p + 1) == QLatin1Char('>');
                ++p;
                continue;
            }
            selfClosed = false;
            const qsizetype nameStart = p;
            while (p < n && !isSpace(text.at(p)) && text.at(p) != QLatin1Char('=') && text.at(p) != QLatin1Char('>')
                   && text.at(p) != QLatin1Char('/'))
                ++p;
            if (p == nameStart) { // a stray '=': not an attribute
                ++p;
                continue;
            }
            ScannedAttribute a;
            a.tag = tag;
            a.namePos = nameStart;
            a.nameLength = p - nameStart;
            a.name = text.mid(nameStart, a.nameLength).toLower();
            // q looks ahead over blanks for '='. If none comes, p stays at the end of the name and
            // valuePos stays -1, so the next word becomes its own attribute.
            qsizetype q = p;
            while (q < n && isSpace(text.at(q)))
                ++q;
            if (q < n && text.at(q) == QLatin1Char('=')) {
                ++q;
                while (q < n && isSpace(text.at(q)))
                    ++q;
                if (q < n && (text.at(q) == QLatin1Char('"') || text.at(q) == QLatin1Char('\''))) {
                    // With the name at 3 to 6, '=' at 7 and the quote at 8, the value x.htm gets
                    // valuePos 9 and valueLength 14 - 9 = 5, and p goes on at 15. Without a
                    // closing quote the value runs to the end of the text.
                    a.quote = text.at(q);
                    const qsizetype close = text.indexOf(a.quote, q + 1);
                    a.valuePos = q + 1;
                    a.valueLength = (close < 0 ? n : close) - a.valuePos;
                    p = close < 0 ? n : close + 1;
                } else {
                    a.valuePos = q;
                    // A slash belongs to an unquoted value, so href=a/b is read whole. When '>'
                    // follows the '=' at once, the value is empty but hasValue() is true.
                    while (q < n && !isSpace(text.at(q)) && text.at(q) != QLatin1Char('>'))
                        ++q;
                    a.valueLength = q - a.valuePos;
                    p = q;
                }
            }
            result.append(a);
        }
        i = p + 1;
        // The text of a script or style element is not markup.
        if (!selfClosed && (tag == QLatin1String("script") || tag == QLatin1String("style"))) {
            const QString close = QStringLiteral("</") + tag;
            const qsizetype end = text.indexOf(close, i, Qt::CaseInsensitive);
            // The scan resumes at the closing tag itself, which the end-tag branch above then
            // skips.
            i = end < 0 ? n : end;
        }
    }
    return result;
}

void HtmlLinkScanner::applyEdits(QString &text, QList<Edit> edits)
{
    // With edits at 10 and 50, the one at 50 goes first, so position 10 does not move.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.pos > b.pos; });
    for (const Edit &e : edits) {
        if (e.pos < 0 || e.pos + e.length > text.size())
            continue;
        text.replace(e.pos, e.length, e.replacement);
    }
}

} // namespace zorvo
