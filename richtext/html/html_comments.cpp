/*
 * Packs a page comment into a one-line entry of blank-separated fields and takes it apart again;
 * the readers find fields by position, so their order here must match the writer's.
 */
#include "richtext/html/html_comments.h"

namespace zorvo {

namespace {
const QString CommentTag = QStringLiteral("!--");
}

QString keptCommentEntry(int serial, char16_t slot, const QString &comment, qsizetype depth)
{
    QString text = comment;
    // "%" goes first: after the line ends it would turn the "%0A" just written into "%250A".
    text.replace(QLatin1Char('%'), QLatin1String("%25"))
        .replace(QLatin1Char('\n'), QLatin1String("%0A"))
        .replace(QLatin1Char('\r'), QLatin1String("%0D"));
    return QString::number(serial) + QLatin1Char(' ') + QString::number(depth) + QLatin1Char(' ') + CommentTag + QLatin1Char(' ') + QChar(slot)
           + QLatin1Char(' ') + text;
}

bool isKeptComment(const QString &entry)
{
    // Counted from 0, so "7 0 !-- i text" has the mark in field 2, whatever form the serial takes.
    return entry.section(QLatin1Char(' '), 2, 2) == CommentTag;
}

char16_t keptCommentSlot(const QString &entry)
{
    const QString slot = entry.section(QLatin1Char(' '), 3, 3);
    return slot.size() == 1 ? slot.at(0).unicode() : CommentSlot::InText;
}

QString keptCommentText(const QString &entry)
{
    // From field 4 to the end, so blanks inside the comment survive.
    const QString text = entry.section(QLatin1Char(' '), 4);
    QString out;
    out.reserve(text.size());
    // One pass, never rescanning output: "%250A" gives the text "%0A", not a line end.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringView code = QStringView(text).mid(i + 1, 2);
        if (text.at(i) == QLatin1Char('%') && code == QLatin1String("25")) {
            out += QLatin1Char('%');
            i += 2;
        } else if (text.at(i) == QLatin1Char('%') && code == QLatin1String("0A")) {
            out += QLatin1Char('\n');
            i += 2;
        } else if (text.at(i) == QLatin1Char('%') && code == QLatin1String("0D")) {
            out += QLatin1Char('\r');
            i += 2;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

} // namespace zorvo
