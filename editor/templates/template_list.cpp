/*
 * Splits a language's template lines into page entries and bodies, and does the arithmetic for a
 * page of buttons. A template is identified by the index of its "|description" line:
 * parseTemplateEntries puts it into the entry and templateBody takes it back, so both must be
 * given the same list. Text widths come from a function the caller supplies.
 */
#include "editor/templates/template_list.h"

namespace zorvo {

namespace {

const QString DescriptionMark = QStringLiteral("|description");

bool isTemplateLine(const QString &line)
{
    return line.left(DescriptionMark.size()).toLower() == DescriptionMark;
}

} // namespace

QList<TemplateEntry> parseTemplateEntries(const QStringList &lines)
{
    QList<TemplateEntry> out;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // Body lines match none of the three tests and give no entry. The caption keeps any blank
        // after the mark: "|Description Loop" gives " Loop".
        if (isTemplateLine(line))
            out << TemplateEntry{TemplateEntry::Template, line.mid(DescriptionMark.size()), i};
        else if (line == QLatin1String("-"))
            out << TemplateEntry{TemplateEntry::Separator, line, -1};
        else if (line == QLatin1String("|"))
            out << TemplateEntry{TemplateEntry::ColumnBreak, line, -1};
    }
    return out;
}

QStringList templateBody(const QStringList &lines, int n)
{
    if (n < 0 || n >= lines.size() || !isTemplateLine(lines.at(n)))
        return {};
    QStringList body;
    for (int i = n + 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // A separator must be the whole line, so "- x" stays in the body, while a leading "|" ends
        // it whatever follows.
        if (line == QLatin1String("-") || line.startsWith(QLatin1Char('|')))
            break;
        body << line;
    }
    while (!body.isEmpty() && body.last().isEmpty())
        body.removeLast();
    return body;
}

QString templateInsertionText(const QStringList &body, int indent, const QString &lineBreak)
{
    const QString blanks(qMax(0, indent), QLatin1Char(' '));
    QString text;
    for (int i = 0; i < body.size(); ++i) {
        // With indent 4, the lines "if" and "end" become "if", a line break, four blanks, "end"
        // and a line break. The first line gets no blanks because the caret already stands at that
        // column.
        if (i > 0)
            text += blanks;
        text += body.at(i);
        text += lineBreak;
    }
    return text;
}

TemplatePageLayout layoutTemplatePage(const QList<TemplateEntry> &entries,
                                      const std::function<int(const QString &)> &textWidth, int currentClientWidth,
                                      int currentClientHeight)
{
    TemplatePageLayout out;
    int w = 4, h = 4, total = 0, tallest = 0;
    const auto endColumn = [&] {
        out.columnWidths << w;
        tallest = qMax(tallest, h);
        total += w + 4;
        w = h = 4;
    };
    for (const TemplateEntry &e : entries) {
        if (e.type == TemplateEntry::ColumnBreak) {
            endColumn();
            continue;
        }
        // Captions 50 and 150 pixels wide in one column give widths 54 and then 120 (154 cut to
        // the maximum), and a height of 4 + 16 + 16 = 36. The client size is then at least 134 by
        // 66.
        w = qMin(qMax(w, textWidth(e.caption) + 4), TemplateMaxColumnWidth);
        h += TemplateButtonHeight;
    }
    endColumn();
    out.contentHeight = tallest;
    total = qMax(total + 10, currentClientWidth);
    tallest = qMax(tallest + 30, currentClientHeight);
    out.clientWidth = total <= 50 ? 100 : total;
    out.clientHeight = tallest <= 50 ? 300 : tallest;
    return out;
}

QString fitTemplateCaption(const QString &caption, int width, const std::function<int(const QString &)> &textWidth)
{
    // No character is narrower than a pixel in a usable font, so a caption
    // longer than the width in characters never fits.
    QString text = caption.left(qMax(0, width));
    // Each loop is bounded by the width in pixels, whatever the font does.
    for (int i = 0; i <= width && textWidth(text) < width; ++i)
        text += QLatin1Char(' ');
    while (!text.isEmpty() && textWidth(text) > width)
        text.chop(1);
    return text;
}

} // namespace zorvo
