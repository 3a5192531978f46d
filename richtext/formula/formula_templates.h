#pragma once
// The template pages of the formula editor: files "formula_templates_<n>.txt"
// (0 the help text, 1..9 the pages), read from the writable program folder
// when the user edited them there, else from the program's folder; and the
// layout of a page's buttons, separators and column lines.
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

// The file the editor reads for template n, and the one it writes.
namespace zorvo {

QString formulaTemplateFile(int n);
QString formulaTemplateWriteFile(int n);

struct FormulaTemplateLayout {
    struct Button {
        int line = 0; // index of the line in the file (the button's tag)
        QString text;
        QRect rect;
    };
    QString caption;
    QList<Button> buttons;
    QList<QRect> separators;  // "-" lines: a lowered line under the row above
    QList<QRect> columnLines; // "|" lines: a lowered line at the column's right
    QSize size;               // the page's size (the window grows to it)
};

// Lays out the lines of a template file (the first is the caption);
// `textWidth` measures a button's text.
FormulaTemplateLayout layoutFormulaTemplate(const QStringList &lines, const std::function<int(const QString &)> &textWidth);

} // namespace zorvo
