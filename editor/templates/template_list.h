#pragma once
// A language's code templates without any widget: the entries of the list
// (templates, separators, column breaks), a template's body, the text that
// goes into the editor, and the size calculation of a page of buttons.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace zorvo {

struct TemplateEntry {
    enum Type { Template, Separator, ColumnBreak };
    Type type = Template;
    QString caption;    // a template's description; "-" or "|" for the others
    int lineIndex = -1; // a template's "|description" line; -1 for the others
};

// A line that begins with "|description" (any case) starts a template whose
// caption is the rest of the line; "-" alone is a separator, "|" alone a
// column break.
QList<TemplateEntry> parseTemplateEntries(const QStringList &lines);
// The body of the template at line index n: the lines after it up to the
// next "-" line or line beginning with "|"; inner empty lines kept, trailing
// ones dropped. Empty when n is no template line.
QStringList templateBody(const QStringList &lines, int n);
// The body as inserted: the first line as it is, every further line after
// `indent` blanks, each line followed by the line break.
QString templateInsertionText(const QStringList &body, int indent, const QString &lineBreak);

// Sizes of the page (pixels).
constexpr int TemplateButtonHeight = 16;
constexpr int TemplateMaxColumnWidth = 120;

struct TemplatePageLayout {
    QList<int> columnWidths;  // one per column
    int contentHeight = 0;    // tallest column
    int clientWidth = 0;
    int clientHeight = 0;
};

// Column widths start at 4 and grow to each caption's text width + 4, at
// most 120; every entry but a column break adds 16 to its column's height.
// The client size is the columns' total (+10) and the tallest column (+30),
// not below the present client size; a total of 50 or less gives 100
// (width) and 300 (height).
TemplatePageLayout layoutTemplatePage(const QList<TemplateEntry> &entries,
                                      const std::function<int(const QString &)> &textWidth, int currentClientWidth,
                                      int currentClientHeight);

// A caption padded with blanks to the width and cut from its end until it
// fits.
QString fitTemplateCaption(const QString &caption, int width, const std::function<int(const QString &)> &textWidth);

} // namespace zorvo
