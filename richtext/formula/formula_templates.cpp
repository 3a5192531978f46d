/*
 * Maps a template number to its file and turns a template's lines into the rectangles of a page.
 * The layout goes over the lines twice, since a column's full width must be known before its
 * separators, its column line and the next column can be placed. Text is measured through the
 * callback alone, so no widget is needed here.
 */
#include "richtext/formula/formula_templates.h"

#include <QFileInfo>
#include <algorithm>

#include "shell/data/shared_services.h"

namespace zorvo {

namespace {
constexpr int RowHeight = 16;
constexpr int MaxButtonWidth = 120;

QString templateName(int n)
{
    return QStringLiteral("formula_templates_%1.txt").arg(n);
}
} // namespace

QString formulaTemplateWriteFile(int n)
{
    return userCopyOf(templateName(n));
}

QString formulaTemplateFile(int n)
{
    return shippedFile(templateName(n));
}

FormulaTemplateLayout layoutFormulaTemplate(const QStringList &lines,
                                            const std::function<int(const QString &)> &textWidth)
{
    FormulaTemplateLayout layout;
    if (lines.isEmpty())
        return layout;
    layout.caption = lines.first();

    // Size pass: the width of each column and its rows.
    QList<int> widths{0};
    QList<int> rows{0};
    // A "-" line counts as a row here, because the placing pass moves y down for it as for a
    // button.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i] == QLatin1String("|")) {
            widths << 0;
            rows << 0;
            continue;
        }
        widths.last() = std::max(widths.last(), textWidth(lines[i]));
        ++rows.last();
    }
    int width = 10;
    for (int &w : widths) {
        w = std::clamp(w + 4, 4, MaxButtonWidth);
        width += w + 4;
    }
    // The tallest column decides. A single row gives 4 + 16 + 30 = 50, which the test below turns
    // into 300.
    int height = 4 + RowHeight * *std::max_element(rows.begin(), rows.end()) + 30;
    if (width <= 50)
        width = 100;
    if (height <= 50)
        height = 300;
    layout.size = QSize(width, height);

    // Placing pass.
    int column = 0;
    int x = 2;
    int y = 2;
    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const int columnWidth = widths[column];
        if (line == QLatin1String("|")) {
            layout.columnLines << QRect(x + columnWidth, 0, 3, height + 4);
            x += columnWidth + 4;
            y = 2;
            ++column;
        } else if (line == QLatin1String("-")) {
            layout.separators << QRect(x - 2, y, columnWidth + 4, 10);
            y += RowHeight;
        } else {
            // The index i counts the caption and the "|" and "-" lines too, so it finds the line
            // in the file, not the button in the list.
            layout.buttons << FormulaTemplateLayout::Button{
                i, line, QRect(x, y, std::min(textWidth(line) + 4, MaxButtonWidth), RowHeight)};
            y += RowHeight;
        }
    }
    return layout;
}

} // namespace zorvo
