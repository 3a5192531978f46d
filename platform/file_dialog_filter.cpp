/*
 * Turns stored "Name|patterns" pairs into the filter strings of a Qt file dialog. The list
 * function does the parsing; the other two join its result, one of them after making sure an
 * all-files entry is present.
 */
#include "platform/file_dialog_filter.h"

#include <algorithm>

namespace zorvo {

QStringList fileDialogNameFilters(const QString &pipeFilter)
{
    QStringList out;
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    // Needs a complete pair: in "A|*.a|B" the trailing B is ignored, and an empty string gives no
    // filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patternList;
        for (const QString &pattern : parts[i + 1].split(QLatin1Char(';')))
            if (!pattern.trimmed().isEmpty())
                patternList.append(pattern.trimmed());
        const QString patterns = patternList.join(QLatin1Char(' '));
        if (patterns.isEmpty())
            continue;
        QString name = parts[i].trimmed();
        // "HTML (*.htm;*.html)|*.htm;*.html" is cut to "HTML" and then becomes "HTML (*.htm
        // *.html)".
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        if (name.endsWith(QLatin1Char(')')) && open >= 0)
            name = name.left(open).trimmed();
        // A pair without a name shows its patterns instead: "|*.c" gives "*.c (*.c)".
        if (name.isEmpty())
            name = patterns;
        out.append(name + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out;
}

QString fileDialogFilter(const QString &pipeFilter)
{
    return fileDialogNameFilters(pipeFilter).join(QStringLiteral(";;"));
}

QString fileDialogFilterWithAllFiles(const QString &pipeFilter)
{
    QStringList filters = fileDialogNameFilters(pipeFilter);
    // Tests the finished string, so an entry whose sole pattern is * counts, whatever its name.
    const bool hasAll = std::any_of(filters.cbegin(), filters.cend(),
                                    [](const QString &f) { return f.endsWith(QLatin1String("(*)")); });
    if (!hasAll)
        filters.append(QStringLiteral("All Files (*)"));
    return filters.join(QStringLiteral(";;"));
}

} // namespace zorvo
