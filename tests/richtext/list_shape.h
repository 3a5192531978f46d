#pragma once
// The lists of an HTML page as a browser shows them, for tests that check
// what a saved page holds in its list items.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace richtest {

// Text between tags with the entities a writer uses for what HTML would
// otherwise read as markup or drop (a blank at a span's edge).
inline QString decodedText(QString text)
{
    static const std::pair<const char *, const char *> entities[] = {
        {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto &[entity, character] : entities)
        text.replace(QLatin1String(entity), QLatin1String(character));
    return text;
}

// The lists of a page as a browser shows them, one token per list and item:
// "ul:disc(" or "ol:1(" opens a list with the marker it shows, ")" closes
// it, and an item is "li:" with its number in numbered lists and its text.
// The marker of a list without "type" is the one its nesting gives ("disc",
// "circle", then "square" for bulleted lists; "1" for numbered ones).
inline QString listShape(const QString &html)
{
    static const QRegularExpression tags(QStringLiteral("<(/?)(ul|ol|li)\\b([^>]*)>|<[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression typeAttr(QStringLiteral("\\btype\\s*=\\s*\"?([A-Za-z0-9]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numberAttr(QStringLiteral("\\b(start|value)\\s*=\\s*\"?(-?\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    struct Open {
        bool ordered;
        int counter;
    };
    std::vector<Open> open;
    QStringList out;
    QString text;
    const auto endText = [&] {
        const QString t = text.simplified();
        if (!t.isEmpty() && !out.isEmpty() && out.last().startsWith(QLatin1String("li:")))
            out.last() += t;
        text.clear();
    };
    qsizetype at = 0;
    for (auto it = tags.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        text += decodedText(html.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        const QString name = m.captured(2).toLower();
        if (name.isEmpty())
            continue; // another element: its text belongs to the item
        endText();
        const bool closing = !m.captured(1).isEmpty();
        const QString attrs = m.captured(3);
        const QRegularExpressionMatch type = typeAttr.match(attrs);
        const QRegularExpressionMatch number = numberAttr.match(attrs);
        if (name == QLatin1String("li")) {
            if (closing)
                continue;
            QString item = QStringLiteral("li:");
            if (!open.empty() && open.back().ordered) {
                if (number.hasMatch() && number.captured(1).toLower() == QLatin1String("value"))
                    open.back().counter = number.captured(2).toInt();
                item += QString::number(open.back().counter++) + QLatin1Char(' ');
            }
            out << item;
        } else if (closing) {
            if (!open.empty()) {
                open.pop_back();
                out << QStringLiteral(")");
            }
        } else {
            const bool ordered = name == QLatin1String("ol");
            QString marker;
            if (type.hasMatch())
                marker = ordered ? type.captured(1) : type.captured(1).toLower();
            else if (ordered)
                marker = QStringLiteral("1");
            else
                marker = open.empty() ? QStringLiteral("disc") : open.size() == 1 ? QStringLiteral("circle")
                                                                                  : QStringLiteral("square");
            const int start = number.hasMatch() && number.captured(1).toLower() == QLatin1String("start")
                                  ? number.captured(2).toInt()
                                  : 1;
            open.push_back({ordered, start});
            out << name + QLatin1Char(':') + marker + QLatin1Char('(');
        }
    }
    return out.join(QLatin1Char(' '));
}

} // namespace richtest
