/*
 * Works out the text for the editor's own keys from strings alone: macro lookup and expansion,
 * commenting and uncommenting, and the search for placeholders. The functions share no state and
 * change nothing outside their results. The text findKeyboardMacro returns has the form
 * expandMacroText reads, and commentPrefixForKind gives the prefix that commentOutText and
 * uncommentText expect. These two undo each other only when both get the same prefix and line
 * break.
 */
#include "editor/keys/keyboard_macros.h"

namespace zorvo {

std::optional<QString> findKeyboardMacro(const QStringList &macros, QChar key, bool shift)
{
    if (!((key >= QLatin1Char('0') && key <= QLatin1Char('9')) || (key >= QLatin1Char('A') && key <= QLatin1Char('Z'))))
        return std::nullopt;
    // The blank belongs to the prefix, so "A_ x" is found with Shift only and "A x" without it
    // only. The length limit is applied before trimming, so leading blanks count towards it.
    const QString prefix = QString(key) + (shift ? QStringLiteral("_ ") : QStringLiteral(" "));
    for (const QString &line : macros)
        if (line.startsWith(prefix))
            return line.mid(prefix.size(), MaxMacroLength).trimmed();
    return std::nullopt;
}

MacroExpansion expandMacroText(const QString &text, int indent, const QString &lineBreak, QChar placeholder)
{
    MacroExpansion out;
    int level = qMax(0, indent);
    // The level stops at 0, and a later "\>" counts from there. With indent 4, "if\>x\<end" gives
    // "if", then "x" after 6 blanks, then "end" after 4; the first line gets no blanks of its own.
    const auto newLine = [&](int change) {
        level = qMax(0, level + change);
        out.text += lineBreak;
        out.text += QString(level, QLatin1Char(' '));
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            out.text += c;
            continue;
        }
        if (++i >= text.size())
            break; // a lone backslash at the end is dropped
        switch (text.at(i).unicode()) {
        case '\\':
            out.text += QLatin1Char('\\');
            break;
        case '<':
            newLine(-2);
            break;
        case '>':
            newLine(2);
            break;
        case '=':
            newLine(0);
            break;
        default:
            break; // unknown escape: both characters dropped
        }
    }
    // Looks at the expanded text, so a placeholder dropped together with its backslash does not
    // count.
    out.hasPlaceholder = !placeholder.isNull() && out.text.contains(placeholder);
    return out;
}

QString commentPrefixForKind(ItemKind kind)
{
    switch (kind) {
    case ItemKind::PythonSource: case ItemKind::PythonMain:
        return QStringLiteral("#");
    case ItemKind::MatLabSource: case ItemKind::MatLabMain:
        return QStringLiteral("%");
    case ItemKind::VbScript: case ItemKind::JScript: case ItemKind::XteqTweaking:
        return QStringLiteral("'");
    case ItemKind::JalMain: case ItemKind::JalSource: case ItemKind::TiBasic: case ItemKind::TiBzc:
        return QStringLiteral(";");
    case ItemKind::BatchFile:
        // The blank is part of this prefix, which keeps uncommentText from cutting into a word
        // such as "REMARK".
        return QStringLiteral("REM ");
    default:
        return {};
    }
}

QString commentOutText(const QString &selected, const QString &prefix, bool beginsLine, const QString &lineBreak)
{
    if (prefix.isEmpty() || lineBreak.isEmpty())
        return selected;
    QString r = selected;
    r.replace(lineBreak, lineBreak + prefix);
    if (beginsLine)
        r.prepend(prefix);
    // The replacement also put a prefix behind a final line break, where it would mark the line
    // after the selection. "a\nb\n" with "#" first becomes "#a\n#b\n#" and then loses the last
    // "#".
    if (selected.endsWith(lineBreak))
        r.chop(prefix.size());
    return r;
}

QString uncommentText(const QString &selected, const QString &prefix, bool beginsLine, const QString &lineBreak)
{
    if (prefix.isEmpty() || lineBreak.isEmpty())
        return selected;
    const Qt::CaseSensitivity cs = prefix == QLatin1String("REM ") ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString r = selected;
    if (beginsLine && r.startsWith(prefix, cs))
        r.remove(0, prefix.size());
    // The search runs over r while the result grows in out, so text already handled is not looked
    // at again and a line loses one prefix at most: "##x" becomes "#x".
    const QString marked = lineBreak + prefix;
    QString out;
    out.reserve(r.size());
    int from = 0;
    for (;;) {
        const int at = r.indexOf(marked, from, cs);
        if (at < 0)
            break;
        out += QStringView(r).mid(from, at - from);
        out += lineBreak;
        from = at + marked.size();
    }
    out += QStringView(r).mid(from);
    return out;
}

std::optional<PlaceholderHit> findNextPlaceholder(const std::function<QString(int)> &lineText, int lineCount,
                                                  int line, int index, QChar quote)
{
    if (quote.isNull())
        return std::nullopt;
    for (int l = qMax(0, line); l < lineCount; ++l) {
        const QString text = lineText(l);
        const int start = l == line ? qMax(0, index) : 0;
        const int first = text.indexOf(quote, start);
        if (first < 0)
            continue;
        // Both quotes must stand on one line; a single one is skipped together with its line. For
        // "f(|a|)" with "|" from index 0 the hit runs from 2 to 5.
        const int second = text.indexOf(quote, first + 1);
        if (second < 0)
            continue;
        return PlaceholderHit{l, first, second + 1};
    }
    return std::nullopt;
}

} // namespace zorvo
