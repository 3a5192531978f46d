#include "richtext/html/html_importer.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

#include "platform/picture_reader.h"
#include "richtext/html/html_colors.h"
#include "richtext/html/html_comments.h"
#include "richtext/html/html_tokenizer.h"
#include "richtext/model/rich_document.h"

namespace zorvo {

namespace {

enum ContainerKind { DocumentKind = 0, TableKind = 1, RowKind = 2, CellKind = 3 };

struct TableBuilder;

// Where items go: the document or one table cell.
struct Data {
    RichItemList items;
    std::optional<RichCheckpoint> checkpoint; // belongs to the next item added
    // The kept blocks open where `checkpoint` stood between blocks (none:
    // it stood in a paragraph): the item's paragraph may stand in more.
    std::optional<QStringList> checkpointBlocks;
    // Anchors met before `checkpoint` where no paragraph was open ("<span
    // id=a></span><section id=b><h2>"): each gets an empty item at the start
    // of the next item's paragraph, which therefore shows no empty line.
    std::vector<RichCheckpoint> earlierCheckpoints;
    // The kept blocks open where each of those stood (as checkpointBlocks).
    std::vector<std::optional<QStringList>> earlierCheckpointBlocks;
    // A break of the page ("br" with attributes, "wbr") as a kept element's
    // entry: it goes with the next text (RichItem::htmlBreak).
    QString pendingBreak;
    bool breakInBlock = false; // a line break was read since the last block began or ended
    // A plain line break inside "pre", as a kept element's entry, while no
    // text followed it: a line end right after it ends the empty line it
    // began (browsers show both), which carries it.
    QString preBreak;
    // A line break that ended a line of text ("text<br>"), as a kept
    // element's entry, and the items there were then: a block right after
    // it leaves it to that line's last run (RichItem::htmlBreakAfter).
    QString lineEndBreak;
    size_t lineEndBreakItems = 0;
    TableBuilder *table = nullptr;            // the table of a cell
    TableBuilder *captionOf = nullptr;        // the table of a caption
};

struct CellSlot {
    std::unique_ptr<Data> data;
    int rowSpan = 1;
    int colSpan = 1;
    bool covered = false; // inside another cell's merge
    BgrColor color = clNone;
    int vAlign = 1;
    int bestWidth = 0;
    int bestHeight = 0;
    BgrColor borderColor = clNone;
    int visibleBorders = RichCellBorder::All;
    std::shared_ptr<const RichPicture> background;
    QString htmlHeader; // RichCell::htmlHeader
    QString htmlTag;    // RichCell::htmlTag
};

struct TableBuilder {
    std::vector<std::vector<CellSlot>> grid;
    int rows = 0;
    int cols = 0;
    int row = -1;
    int col = -1;
    RichTable table;
    int paraStyle = 0;
    bool pageBreakBefore = false;
    bool rowColored = false; // the current row has a colour of its own
    bool headOpen = true;    // rows may still be heading rows
    // The row group ("thead", "tbody", "tfoot") open, as kept on its rows
    // (RichTable::htmlRowGroups; empty: none), and the alignments it gives
    // its rows' cells (-1: none).
    QString group;
    bool inHead() const { return keptHtmlTag(group) == QLatin1String("thead"); }
    int groupAlign = -1;
    int groupVAlign = -1;
    // The paragraphs of the table's "caption", which go in front of the table.
    std::unique_ptr<Data> caption;
    // Text a row holds outside its cells, which browsers show in front of the table.
    std::unique_ptr<Data> outsideCells;
    // The paragraph open in front of the table (-1: none), which that text goes on.
    int paragraphBefore = -1;
    // The page's elements the table stands in (RichItem::htmlBlocks).
    QStringList keptBlocks;
    // The comments read in front of the table (html_comments.h), kept on
    // the table itself: they stay in front of it whatever rows it loses.
    QStringList comments;

    bool ensureRows(int wanted)
    {
        if (wanted <= rows)
            return true;
        if (qint64(wanted) * std::max(cols, 1) > HtmlImporter::MaxTableCells)
            return false;
        grid.resize(wanted);
        for (int r = rows; r < wanted; ++r)
            grid[r].resize(cols);
        rows = wanted;
        return true;
    }
    bool ensureCols(int wanted)
    {
        if (wanted <= cols)
            return true;
        if (qint64(wanted) * std::max(rows, 1) > HtmlImporter::MaxTableCells)
            return false;
        for (auto &r : grid)
            r.resize(wanted);
        cols = wanted;
        return true;
    }
};

struct ListEntry {
    bool ordered = false;
    int code = HtmlMarker::Disc;
    int counter = 1;
    // The list's last item so far (list style and level of its marker):
    // further blocks before the list ends belong to that item.
    bool hasItem = false;
    int itemStyle = -1;
    int itemLevel = 0;
    // The list's start tag as read (RichItem::htmlList), after the list's
    // number on the page ("#3 ol class=\"x\""): two lists one after the
    // other stay two.
    QString tag;
    // The list as a kept element ("serial depth ul id=\"x\"") and the
    // items there were when it began: a list that ends holding nothing
    // stays that element (keepEmptyList).
    QString element;
    const void *data = nullptr;
    size_t items = 0;
    // An item of the list is open: a list that begins now stands in it,
    // else directly in this list ("<ul><li>a</li><ul>").
    bool itemOpen = false;
};

struct Container {
    std::vector<int> aligns;
    std::vector<int> textStyles;
    std::vector<ListEntry> lists;
    int kind = DocumentKind;
    int savedStyle = 0;
    int paraStyle = 0;
    int listStyle = -1;
    int vAlign = 1;
    BgrColor background = clNone;
    int captionStyle = -1; // a caption's paragraph style, whatever its alignment
    int markerCode = 0;
    int markerValue = 0;
    bool markerPending = false;
    bool markerExplicit = false; // the value came from a "value" attribute
    // An anchor met before the "li" of the pending marker: the marker's own
    // (anchors after the "li" go to the item's text).
    std::optional<RichCheckpoint> markerCheckpoint;
    // The "li" of the pending marker as read (RichItem::htmlElement), and
    // whether white space stood between it and the item before
    // (RichItem::htmlBlankBefore).
    QString markerElement;
    bool markerBlankBefore = false;
    // A page's "p" that a block started in before any text ("<p><center>"):
    // kept around that block as written, so that a browser reading the save
    // makes the same empty paragraphs of it. Should the paragraph end
    // without its end tag, the items from `paragraphFrom` of `paragraphData`
    // keep it marked so (keptHtmlEndLeftOut).
    QString paragraphAround;
    size_t paragraphFrom = 0;
    Data *paragraphData = nullptr;
    // Lists opened beyond HtmlImporter::MaxListNesting (bulleted, numbered):
    // their items stay in the deepest list, their ends close nothing else.
    int listsTooDeep[2] = {0, 0};
    std::unique_ptr<TableBuilder> pendingTable;
    Data *data = nullptr;
    // The open elements that items keep (RichItem::htmlBlocks, htmlInline),
    // and how many more of them are open beyond HtmlImporter::MaxKeptNesting.
    QStringList keptBlocks;
    QStringList keptInline;
    int keptBlocksTooDeep = 0;
    int keptInlineTooDeep = 0;
    // Per kept "div" and "span" (those that say a direction or language),
    // how many plain ones are open inside it; the first entry counts those
    // outside any kept one. Their end tags close the kept one only when no
    // plain one is open inside it.
    std::vector<int> plainDivs{0};
    std::vector<int> plainSpans{0};
    // The paragraph style came from the editor's own class ("rvps3").
    bool editorParagraph = false;
    // A header cell: its "align" goes to its paragraphs' style, which the
    // written cell says in the editor's class (a bare "th" centres).
    bool headerCell = false;
    // Text-formatting elements (RichItem::htmlInline) open beyond the
    // bound on kept elements: their look is not written again.
    int formattingTooDeep = 0;
};

// Elements that give their text a look the reader shows (bold, a font),
// kept on the text as read so that it keeps the look the page gave it
// ("u" and its kind are kept with their look by keptInlineLooks()).
const QSet<QString> &keptFormattingNames()
{
    static const QSet<QString> names = {"b", "strong", "i", "em", "strike", "font"};
    return names;
}

// The block elements an item keeps, written back as read.
const QSet<QString> &keptBlockNames()
{
    static const QSet<QString> names = {"h1", "h2", "h3", "h4", "h5", "h6", "pre", "blockquote", "dl", "dt", "dd",
                                        "center", "address", "article", "section", "aside", "nav", "main",
                                        "header", "footer", "figure", "figcaption", "details", "summary", "hgroup"};
    return names;
}

// A table and what stands in one, also the page's own frame: none of them
// ends a paragraph as another block does.
const QSet<QString> &tableOrPageElements()
{
    static const QSet<QString> names = {"table", "caption", "thead", "tbody", "tfoot", "tr", "td", "th", "body", "html"};
    return names;
}

// Inline elements shown in the fixed font, written back as read.
const QSet<QString> &fixedFontElements()
{
    static const QSet<QString> names = {"code", "kbd", "samp", "tt"};
    return names;
}

// Further inline elements kept as read, with the part of the font they
// show (none: the text keeps its font; the document shows "sup" and "sub"
// raised and lowered).
const QHash<QString, bool FontInfo::*> &keptInlineLooks()
{
    static const QHash<QString, bool FontInfo::*> looks = {
        {"u", &FontInfo::underline}, {"cite", &FontInfo::italic}, {"del", &FontInfo::strikeOut},
        {"sup", nullptr},            {"sub", nullptr},            {"mark", nullptr},
        {"acronym", nullptr},        {"small", nullptr},          {"label", nullptr},
        {"big", nullptr},            {"nobr", nullptr}};
    return looks;
}

// Whether a tag name is that of an element a page defines itself (its
// scripts and style sheet give it a look and content: "<rustdoc-toolbar>",
// "<mdbook-sidebar-scrollbox>"): a lower-case letter first, and a hyphen.
bool isCustomElementName(const QString &name)
{
    return name.size() > 1 && name.at(0) >= QLatin1Char('a') && name.at(0) <= QLatin1Char('z')
           && name.contains(QLatin1Char('-'));
}

// A tag kept on a table or cell: `name` and its attributes but those in
// `leftOut` (names are anchors, and so are ids unless `withId`: a table's,
// a row's and a cell's stay on their elements while their anchors lead what
// they hold; the "/" of "<col />" is none), as "th class=\"head\"".
QString keptTag(const QString &name, const HtmlAttributes &attributes, const QSet<QString> &leftOut = {},
                bool withId = false)
{
    QString entry = name;
    for (const HtmlAttribute &a : attributes) {
        const QString attribute = a.name.toLower();
        if (attribute.isEmpty() || (attribute == QLatin1String("id") && !withId) || attribute == QLatin1String("name")
            || attribute == QLatin1String("/") || leftOut.contains(attribute))
            continue;
        QString value = keptAttributeValue(a.value);
        value.remove(QLatin1Char('\r'));
        value.remove(QLatin1Char('\n'));
        entry += QLatin1Char(' ') + attribute + QStringLiteral("=\"") + value + QLatin1Char('"');
    }
    return entry;
}

// The start tag of a table or cell kept as read (RichTable::htmlTag,
// RichCell::htmlTag): one that says more than the editor's own markup says
// of what the table or cell shows (a class, an alignment, a style of
// another form, an id), and every header cell's, whose text the browser
// centres. Empty for a tag the editor would write the same.
QString keptTableTag(const QString &name, const HtmlAttributes &attributes)
{
    static const QSet<QString> tableWords = {"border", "cellspacing", "cellpadding", "align",
                                             "bordercolor", "width", "background", "bgcolor"};
    static const QSet<QString> cellWords = {"colspan", "rowspan", "valign", "bgcolor", "bordercolor",
                                            "width", "height", "background"};
    static const QRegularExpression tableStyle(
        QStringLiteral("^(page-break-before: always;)? ?(background-color: #[0-9a-f]{6};)?$"));
    static const QRegularExpression cellStyle(
        QStringLiteral("^border-width: \\d+px; border-style: (solid|none)( (solid|none)){0,3};$"));
    const bool table = name == QLatin1String("table");
    bool more = name == QLatin1String("th");
    for (const HtmlAttribute &a : attributes) {
        const QString attribute = a.name.toLower();
        if (attribute.isEmpty() || attribute == QLatin1String("name") || attribute == QLatin1String("/"))
            continue;
        if (attribute == QLatin1String("style"))
            more = more || !(table ? tableStyle : cellStyle).match(a.value).hasMatch();
        else
            more = more || !(table ? tableWords : cellWords).contains(attribute);
    }
    return more ? keptTag(name, attributes, {}, true) : QString();
}

// Whether an element as read (ImportRun::elementAsRead) has no attributes
// but some of `names`: one the editor writes the same from what it shows.
bool onlyAttributes(const QString &element, const QSet<QString> &names)
{
    static const QRegularExpression attribute(QStringLiteral(" ([^ =]+)=\"[^\"]*\""));
    for (auto it = attribute.globalMatch(element); it.hasNext();)
        if (!names.contains(it.next().captured(1)))
            return false;
    return true;
}

// A list's start tag as read, but none where the editor writes the same
// ("<ol type=1>", "<ul type=disc>": the type alone).
QString pageListTag(const QString &element)
{
    static const QRegularExpression typeAlone(QStringLiteral("^[ou]l type=\"[^\"]*\"$"));
    return typeAlone.match(element).hasMatch() ? QString() : element;
}

// Whether an element says its text's direction or language: a "p",
// "div" or "span" that does is kept (with those attributes alone).
bool saysDirectionOrLanguage(const HtmlTokenizer &tokens)
{
    for (const HtmlAttribute &a : tokens.attributes) {
        const QString attribute = a.name.toLower();
        if (attribute == QLatin1String("dir") || attribute == QLatin1String("lang"))
            return true;
    }
    return false;
}

// An end tag of a kept "div" or "span" (see Container::plainDivs): true
// when it ends the innermost kept one, false when it ends a plain one.
bool endsKeptElement(std::vector<int> &plain)
{
    if (plain.back() > 0) {
        --plain.back();
        return false;
    }
    if (plain.size() == 1)
        return false; // an end tag of none that is open
    plain.pop_back();
    return true;
}

// Drops the last entry named `name` and every entry after it; false when none is open.
bool closeKept(QStringList &kept, const QString &name)
{
    for (qsizetype i = kept.size() - 1; i >= 0; --i)
        if (keptHtmlTag(kept[i]) == name) {
            kept.erase(kept.begin() + i, kept.end());
            return true;
        }
    return false;
}

// Different root-relative names one page keeps apart (each is as long as
// the page allows; the set holds a bounded number of them).
constexpr qsizetype MaxRootRelativeNames = 100000;

QString removeLineEnds(QString s)
{
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

int toInt(const QString &s, int fallback)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Calls `rule(selector, block)` for each rule of a style sheet in turn: its
// selector, trimmed and in lower case (an at-rule's starts with "@"), and
// what its braces hold up to the matching "}". Comments in selectors are
// passed over; a stray "}" or ";" ends an at-rule without a block ("@import
// ...;").
template <typename Rule>
void forEachCssRule(const QString &css, Rule &&rule)
{
    qsizetype at = 0;
    const qsizetype size = css.size();
    while (at < size) {
        QString selector;
        while (at < size && css.at(at) != QLatin1Char('{')) {
            if (css.at(at) == QLatin1Char('/') && at + 1 < size && css.at(at + 1) == QLatin1Char('*')) {
                const qsizetype end = css.indexOf(QLatin1String("*/"), at + 2);
                at = end < 0 ? size : end + 2;
                continue;
            }
            if (css.at(at) == QLatin1Char('}') || css.at(at) == QLatin1Char(';'))
                selector.clear();
            else
                selector += css.at(at);
            ++at;
        }
        if (at >= size)
            break;
        const qsizetype open = at;
        int depth = 0;
        for (; at < size; ++at) {
            if (css.at(at) == QLatin1Char('{'))
                ++depth;
            else if (css.at(at) == QLatin1Char('}') && --depth == 0)
                break;
        }
        const QString block = css.mid(open + 1, at - open - 1);
        ++at;
        if (!rule(selector.trimmed().toLower(), block))
            return;
    }
}

// The page colour a style sheet gives: the background colour of its last
// rule for the body or the html element ("body { background-color: #fdfdfd }",
// "body{background:#fff}"), an important one before any other; rules for
// anything else ("hr"), inside "@media" and other at-rules, and in comments
// are not the page's. Invalid when it gives none.
CssBackground pageBackgroundOfStyleSheet(const QString &css)
{
    CssBackground found;
    forEachCssRule(css, [&](const QString &selector, const QString &block) {
        if (selector.startsWith(QLatin1Char('@')))
            return true;
        bool page = false;
        for (const QString &one : selector.split(QLatin1Char(',')))
            page = page || one.trimmed() == QLatin1String("body") || one.trimmed() == QLatin1String("html");
        if (!page)
            return true;
        const CssBackground b = cssBackground(block);
        if (b.color.isValid() && (b.important || !found.important))
            found = b;
        return true;
    });
    return found;
}

// Whether a CSS white-space value keeps the line ends as written.
bool keepsLineEnds(const QString &value)
{
    return value.startsWith(QLatin1String("pre")) || value.startsWith(QLatin1String("break-spaces"));
}

QString styleValue(const QString &style, QLatin1String property);

// The selectors of a style sheet's rules that keep white space ("pre",
// "pre-wrap", "pre-line": ".type-signature { white-space: pre-wrap }"),
// each as its last compound ("div.sig"), added to `out` up to `max`.
void addLineEndKeepingSelectors(const QString &css, QStringList &out, qsizetype max, int depth = 0)
{
    forEachCssRule(css, [&](const QString &selector, const QString &block) {
        // Rules inside "@media" count too: keeping a line end that a
        // browser joins shows the same.
        if (selector.startsWith(QLatin1Char('@'))) {
            if (depth < 4)
                addLineEndKeepingSelectors(block, out, max, depth + 1);
            return out.size() < max;
        }
        if (!keepsLineEnds(styleValue(block, QLatin1String("white-space"))))
            return true;
        for (const QString &one : selector.split(QLatin1Char(','))) {
            QString last = one.trimmed();
            const qsizetype cut = std::max({last.lastIndexOf(QLatin1Char(' ')), last.lastIndexOf(QLatin1Char('>')),
                                            last.lastIndexOf(QLatin1Char('+')), last.lastIndexOf(QLatin1Char('~'))});
            last = last.mid(cut + 1);
            last = last.left(last.indexOf(QLatin1Char(':')));
            if (!last.isEmpty() && !last.contains(QLatin1Char('[')) && out.size() < max)
                out.append(last);
        }
        return out.size() < max;
    });
}

// Whether the compound selector `selector` ("span.e", ".sig", "#x", "pre")
// names the element `name` with `classes` and `id`.
bool selectorNames(const QString &selector, const QString &name, const QStringList &classes, const QString &id)
{
    qsizetype at = 0;
    while (at < selector.size() && selector.at(at) != QLatin1Char('.') && selector.at(at) != QLatin1Char('#'))
        ++at;
    const QString tag = selector.left(at);
    if (!tag.isEmpty() && tag != QLatin1String("*") && tag != name)
        return false;
    while (at < selector.size()) {
        const QChar kind = selector.at(at);
        qsizetype end = at + 1;
        while (end < selector.size() && selector.at(end) != QLatin1Char('.') && selector.at(end) != QLatin1Char('#'))
            ++end;
        const QString part = selector.mid(at + 1, end - at - 1);
        if (kind == QLatin1Char('.') ? !classes.contains(part) : part != id)
            return false;
        at = end;
    }
    return true;
}

// The colour of an HTML colour attribute; false when it is absent or gives none.
bool attributeColour(const HtmlAttributes &a, const QString &name, BgrColor &colour)
{
    if (!hasHtmlAttribute(a, name))
        return false;
    const std::optional<QRgb> rgb = legacyColor(htmlAttribute(a, name));
    if (!rgb)
        return false;
    colour = shownColor(*rgb);
    return true;
}

// The colour a CSS background gives an element: `behind` where it lets
// through what is behind it (transparent, inherited, reset), the text
// colour `text` for "currentColor".
BgrColor backgroundOf(const CssColor &c, BgrColor behind, BgrColor text)
{
    switch (c.kind) {
    case CssColor::Value: {
        const BgrColor shown = shownColor(c.rgba);
        return shown == clNone ? behind : shown;
    }
    case CssColor::CurrentColor:
        return text;
    default:
        return behind;
    }
}

// The value of a CSS property in a style attribute ("" when absent).
QString styleValue(const QString &style, QLatin1String property)
{
    const QString lower = style.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(property, at)) >= 0) {
        // A whole property name, followed by its colon.
        const bool startsName = at == 0 || lower.at(at - 1) == QLatin1Char(';') || lower.at(at - 1).isSpace();
        qsizetype after = at + property.size();
        while (after < lower.size() && lower.at(after).isSpace())
            ++after;
        if (startsName && after < lower.size() && lower.at(after) == QLatin1Char(':')) {
            const qsizetype semi = lower.indexOf(QLatin1Char(';'), after);
            return lower.mid(after + 1, semi < 0 ? -1 : semi - after - 1).trimmed();
        }
        at += property.size();
    }
    return QString();
}

// A cell's lines from its style: the width (-1 when not given) and the
// visible sides from "border-style" (one to four values: top, right,
// bottom, left, as CSS repeats them).
int cellBorderFromStyle(const QString &style, int &visible)
{
    visible = RichCellBorder::All;
    const QString width = styleValue(style, QLatin1String("border-width"));
    if (width.isEmpty())
        return -1;
    bool ok = false;
    QString number = width.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (number.endsWith(QLatin1String("px")))
        number.chop(2);
    const int w = number.toInt(&ok);
    const QStringList sides =
        styleValue(style, QLatin1String("border-style")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!sides.isEmpty() && sides.size() <= 4) {
        const QString top = sides[0];
        const QString right = sides.size() > 1 ? sides[1] : top;
        const QString bottom = sides.size() > 2 ? sides[2] : top;
        const QString left = sides.size() > 3 ? sides[3] : right;
        const auto shown = [](const QString &v) { return v != QLatin1String("none") && v != QLatin1String("hidden"); };
        visible = (shown(top) ? RichCellBorder::Top : 0) | (shown(right) ? RichCellBorder::Right : 0)
                  | (shown(bottom) ? RichCellBorder::Bottom : 0) | (shown(left) ? RichCellBorder::Left : 0);
    }
    return ok ? std::clamp(w, 0, HtmlImporter::MaxCellBorderWidth) : -1;
}

// "valign": 0 top, 1 middle, 2 bottom; `fallback` when absent or unknown.
int vAlignFromAttr(const HtmlAttributes &a, int fallback)
{
    const QString valign = htmlAttribute(a, QStringLiteral("valign")).toLower();
    if (valign == QLatin1String("top"))
        return 0;
    if (valign == QLatin1String("middle"))
        return 1;
    if (valign == QLatin1String("bottom"))
        return 2;
    return fallback;
}

// A table or cell "width": "50%" gives -50 (a percentage), other numbers pixels.
int magnitude(int v)
{
    return v == INT_MIN ? INT_MAX : std::abs(v);
}

int bestWidth(const HtmlAttributes &attrs)
{
    if (!hasHtmlAttribute(attrs, QStringLiteral("width")))
        return 0;
    QString w = htmlAttribute(attrs, QStringLiteral("width")).trimmed();
    if (w.contains(QLatin1Char('%'))) {
        w.remove(QLatin1Char('%'));
        return -magnitude(toInt(w, 100));
    }
    return magnitude(toInt(w, 0));
}

const QString &bulletFor(int code)
{
    static const QString bullets[] = {QString(QChar(0x2022)), QStringLiteral("o"), QString(QChar(0x25AA))};
    return bullets[std::clamp(code, 1, 3) - 1];
}

bool levelMatches(const ListLevel &level, int code)
{
    switch (code) {
    case HtmlMarker::Disc:
        return level.type == ListLevel::Bullet
               && (level.bulletText == bulletFor(code) || level.bulletText == QString(QChar(0xB7)));
    case HtmlMarker::Circle:
        return level.type == ListLevel::Bullet
               && (level.bulletText == bulletFor(code) || level.bulletText == QString(QChar(0x25E6)));
    case HtmlMarker::Square:
        return level.type == ListLevel::Bullet
               && (level.bulletText == bulletFor(code) || level.bulletText == QString(QChar(0xA7)));
    case HtmlMarker::Decimal: return level.type == ListLevel::Decimal;
    case HtmlMarker::LowerAlpha: return level.type == ListLevel::LowerAlpha;
    case HtmlMarker::UpperAlpha: return level.type == ListLevel::UpperAlpha;
    case HtmlMarker::LowerRoman: return level.type == ListLevel::LowerRoman;
    case HtmlMarker::UpperRoman: return level.type == ListLevel::UpperRoman;
    default: return false;
    }
}

int levelType(int code)
{
    switch (code) {
    case HtmlMarker::Decimal: return ListLevel::Decimal;
    case HtmlMarker::LowerAlpha: return ListLevel::LowerAlpha;
    case HtmlMarker::UpperAlpha: return ListLevel::UpperAlpha;
    case HtmlMarker::LowerRoman: return ListLevel::LowerRoman;
    case HtmlMarker::UpperRoman: return ListLevel::UpperRoman;
    default: return ListLevel::Bullet;
    }
}

// Text styles a page's elements selected that no text kept (a heading
// whose text names its own style): left out, so that a page read again
// adds no style the first reading did not. Styles from `firstAdded` on are
// the reader's own.
void markUsedStyles(const RichItemList &items, std::vector<bool> &used)
{
    forEachRichItem(items, [&](const RichItem &item, int) {
        if (item.isText() && item.style < int(used.size()))
            used[size_t(item.style)] = true;
        return true;
    });
}

void renumberStyles(RichItemList &items, const std::vector<int> &to)
{
    for (RichItem &item : items) {
        if (item.isText() && item.style < int(to.size()))
            item.style = to[size_t(item.style)];
        if (item.htmlReadStyle >= 0 && item.htmlReadStyle < int(to.size()))
            item.htmlReadStyle = to[size_t(item.htmlReadStyle)];
        if (item.table) {
            auto table = std::make_shared<RichTable>(*item.table);
            for (RichCell &cell : table->cells)
                renumberStyles(cell.items, to);
            item.table = std::move(table);
        }
    }
}

void dropUnusedStyles(RichItemList &items, StyleSet &styles, int firstAdded)
{
    std::vector<TextStyle> &list = styles.textStyles;
    if (firstAdded >= int(list.size()))
        return;
    std::vector<bool> used(list.size(), false);
    markUsedStyles(items, used);
    std::vector<int> to(list.size());
    std::vector<TextStyle> kept(list.begin(), list.begin() + firstAdded);
    bool dropped = false;
    for (int i = 0; i < int(list.size()); ++i) {
        if (i < firstAdded) {
            to[size_t(i)] = i;
        } else if (used[size_t(i)]) {
            to[size_t(i)] = int(kept.size());
            kept.push_back(list[size_t(i)]);
        } else {
            to[size_t(i)] = 0;
            dropped = true;
        }
    }
    if (!dropped)
        return;
    renumberStyles(items, to);
    list = std::move(kept);
}

// Whether a text style's colour `own` is the colour `wanted`: also black
// for the window's text colour, as a page's own text styles write it
// ("color: #000000"), so that text the page's elements make bold finds the
// bold style those rules give back.
bool sameShownColour(BgrColor own, BgrColor wanted)
{
    return own == wanted || (own == clBlack && wanted == clWindowText);
}

// One import: the working state of reading one page.
class ImportRun
{
public:
    ImportRun(const HtmlImporter &settings, const StyleSet &styles)
        : m_set(settings)
    {
        m_result.styles = styles;
        if (m_result.styles.textStyles.empty())
            m_result.styles.textStyles.push_back(TextStyle());
        if (m_result.styles.paraStyles.empty())
            m_result.styles.paraStyles.push_back(ParaStyle());
        m_firstAddedStyle = int(m_result.styles.textStyles.size());
    }

    HtmlImporter::Result run(const QString &html);

private:
    StyleSet &styles() { return m_result.styles; }
    Container &top() { return m_stack.back(); }
    const Container &top() const { return m_stack.back(); }

    // Text styles
    void fontFromStyle(int style) { m_font = styles().textStyle(style).font; }
    int styleForFont();
    void selectStyle(bool push);
    void restoreStyle();

    // Paragraph styles and alignments
    int paraStyleForAlign(int align);
    int captionParaStyle();
    void pushAlign(Container &c, int align);
    void popAlign(Container &c);
    int currentAlign(const Container &c) const { return c.aligns.empty() ? HtmlAlign::Left : c.aligns.back(); }

    // Containers
    void enterContainer(int kind, int align);
    void leaveDownTo(int kind);
    void popContainer();

    // Items
    void appendItem(Data &data, RichItem item);
    void finishData(Data &data);
    void placeInParagraph(RichItem &item);
    QString linkTag();
    QString completed(const QString &name);
    // With `lone`, also a pending text that is a single blank.
    void flush(bool lone = false);
    void endBlankBeforeBlock(const QString &name);
    // The blank the page's white space left after the last word of a line
    // that a block ends ("try:\n</p>") shows none in a browser: the run's
    // text ends at the word, so that a word typed after it gets one blank,
    // and the run keeps the blank to write it again while its text is
    // unchanged.
    void dropLineEndBlank();
    void flushLines();
    void forgetPendingSource()
    {
        m_pendingSource.clear();
        m_pendingSourceOf.clear();
        m_pendingSourceKnown = true;
        m_pendingBlanksLost = false;
    }
    // Blanks of the page's white space the reader dropped from a line of a
    // page's block where no text holds them, outside any kept inline
    // element, as written (null where there are none, or a line end alone,
    // which lays out the page's markup): at the line's start in front of an
    // element, at its end after one, or all an empty line held. The line's
    // first or last item keeps them (RichItem::htmlBlanksBefore,
    // htmlBlanksAfter).
    // `lineEnd`: a line end alone counts too.
    QString droppedLineBlanks(bool lineEnd = false) const;
    void keepLineStartBlanks(RichItem &item);
    void keepLineEndBlanks(bool lineEnd = false);
    // `openInline`: the kept inline elements a line end of preformatted
    // text stands in, which the new line goes on in.
    void addEmptyParagraph(bool pageBreak = false, const QStringList &openInline = {});
    // Inside "pre", the empty line that a line break began and a line end
    // right after it ends ("a<br>\nb" shows an empty line between a and b).
    void addLineAfterBreak();
    void addMarker(Container &c, int code, int value, bool explicitValue);
    // `withText`: the item's first text or picture follows the marker,
    // and carries the item's own id; else the marker stands alone and
    // carries it.
    void addPendingMarker(Container &c, bool withText = false);
    void addPendingTable(Container &c);
    RichItem finishTable(TableBuilder &t);

    // Pictures
    std::shared_ptr<const RichPicture> loadPicture(const QString &source, int width, int height, bool placeholder);
    // A table's or cell's background: none when it cannot be loaded.
    std::shared_ptr<const RichPicture> backgroundPicture(const QString &source);

    // Tags
    void handleTagAndId(const QString &name);
    void handleTag(const QString &name);
    void addAnchor(const QString &name);
    void skipTo(const QString &closing, bool styleElement);
    void startTable();
    void closeTable();
    void startCaption();
    void endCaption();
    void endCell();
    void startRow();
    void keepRowGroup(TableBuilder &t);
    void rowGroupTag(const QString &name);
    void startCell(bool header);
    bool pushList(bool ordered, int code, int counter);
    // The list just opened as the kept element `element`, beginning here.
    void markListStart(const QString &element)
    {
        ListEntry &l = top().lists.back();
        l.element = element;
        l.data = m_data;
        l.items = m_data ? m_data->items.size() : 0;
    }
    void popList(bool ordered);
    void listItem();
    void addPicture();
    void startLink();
    void endLink();
    // Elements items keep: the entry of the element the tokenizer stands on.
    // The entry of the element just read; with `directionOnly`, of its
    // attributes only "dir" and "lang".
    QString keptElement(const QString &name, bool directionOnly = false, bool withId = false);
    // The element the tokenizer stands on with all its attributes, its id too.
    QString elementAsRead(const QString &name) const;
    void leaveParagraphAround(Container &c);
    // The page's paragraph around a block (Container::paragraphAround)
    // ended without its end tag: its items keep it so marked.
    void paragraphAroundEnded(Container &c);
    void trackBlock(const QString &name);
    // At the end of the innermost kept block: a heading no item stood in
    // ("<h2></h2>") gets an empty paragraph, which the writer writes as it.
    void keepEmptyHeading();
    void keepEmptyBox();
    void keepAnchorAtBlockEnd(const QString &name);
    void keepParagraphEndedEmpty(const QString &name);
    void markEmptyElement(size_t from, const QString &blanks);
    // True when it kept the list that ends as an empty element, and ended it.
    bool keepEmptyList(bool ordered);
    // The last span with an id opened, or "a" that only names a place,
    // while its anchor waits for an item: its element as read, its anchor
    // and the items there were then.
    struct OpenIdSpan {
        QString element;
        QString anchor;
        const void *data = nullptr;
        size_t items = 0;
        QString pending; // the text not yet added then
    };
    OpenIdSpan m_idSpan;
    void endIdSpan();
    // The last span with attributes but no id opened: its kept entry and
    // the items there were then. One that ends holding nothing (an icon the
    // page's style sheet draws) stays in its place (keepEmptySpan).
    struct OpenSpan {
        QString entry;
        const void *data = nullptr;
        size_t items = 0;
        QString pending;
    };
    OpenSpan m_openSpan;
    void keepEmptySpan();
    bool trackInline(const QString &name);
    // Whether the element of trackInline() the tokenizer stands on holds a
    // block, as a browser reads it ("<var class=sidebar>Other:<ul>..."):
    // looks ahead, within bounds, for a block that starts before the
    // element ends. Such an element is kept as a block around what it holds.
    bool inlineHoldsBlock(const QString &name);
    // The tag read is the start or end of such an element.
    bool m_inlineAsBlock = false;
    // Tokens read ahead for inlineHoldsBlock() on this page.
    qint64 m_tokensReadAhead = 0;
    // Text-formatting elements ("b", "font") kept on the text: the start
    // before the tag is read, the end after.
    void trackFormatting(const QString &name);
    void keepBlankInside(const QString &closing);
    // Whether the text now read has the look the page's kept elements give
    // it, and the paragraph the style they give it (RichItem::htmlReadStyle,
    // htmlReadParaStyle).
    bool pageGivesTextLook() const;
    bool pageGivesParaStyle() const;
    void markPageParagraph(RichItem &first);
    // The anchor the first item of a paragraph carries stood between
    // blocks, where `anchorBlocks` were open: the item's outer blocks that
    // held it (RichCheckpoint::htmlBlocksOpen).
    static void markAnchorOutsideBlocks(RichItem &first, const std::optional<QStringList> &anchorBlocks);
    // The same for an anchor of a paragraph in `paragraphBlocks`.
    static void markAnchorOutsideBlocks(RichCheckpoint &anchor, const QStringList &paragraphBlocks,
                                        const std::optional<QStringList> &anchorBlocks);
    // Inside the reader's box around a cut part (HtmlImporter::PartBoxClass):
    // the part's paragraph is the writer's, which the part replaces.
    bool m_inPartBox = false;
    bool keepColumnTag(const QString &name);

    const HtmlImporter &m_set;
    HtmlImporter::Result m_result;
    std::unique_ptr<HtmlTokenizer> m_tokens;
    std::vector<Container> m_stack;
    Data m_document;
    Data *m_data = nullptr;
    TableBuilder *m_table = nullptr;
    FontInfo m_font;
    int m_style = 0;
    int m_openPara = -1; // -1: the next text starts a paragraph
    QString m_pending;
    bool m_pendingWhiteSpace = false; // the pending text came from the page's white space only
    // The last token read was white space, with no tag since.
    bool m_afterBlankToken = false;
    // The pending text as the page wrote it, while m_pending is still the
    // text it was read as (m_pendingSourceOf), and whether blanks were lost
    // reading it: its run keeps the source (RichItem::htmlSourceText).
    QString m_pendingSource;
    QString m_pendingSourceOf;
    bool m_pendingSourceKnown = true;
    bool m_pendingBlanksLost = false;
    // The length of the pending text when it ended in a blank of the page's
    // white space (not a reference): such a blank at a line's end shows none.
    qsizetype m_pendingWhiteSpaceEnd = -1;
    // The last run added, when it ended in such a blank (dropLineEndBlank).
    const Data *m_whiteSpaceEndData = nullptr;
    size_t m_whiteSpaceEndRun = 0;
    // Blanks dropped at the start of the line the next text begins, in
    // front of its elements (droppedLineBlanks).
    QString m_lineStartBlanks;
    // The token read last was a "pre" start tag: a line end right after it
    // shows nothing. One after anything else there ("<pre><b>\n") is an
    // empty first line.
    bool m_afterPreTag = false;
    void startEmptyFirstPreLine();
    // The rules of the page's style sheets that keep white space (their
    // last compound selectors), and the open elements with whether each
    // keeps it (its own style or a rule, or one around it): text read
    // there keeps its line ends as written (RichItem::htmlSourceText).
    QStringList m_lineEndSelectors;
    int m_readStyleSheets = 0;
    std::vector<std::pair<QString, bool>> m_lineEndElements;
    void trackLineEndKeeping(const QString &name);
    bool keepsLineEndsHere() const { return !m_lineEndElements.empty() && m_lineEndElements.back().second; }
    QString m_link;
    bool m_linkPending = false;
    int m_linkStyle = 0; // the style of the link's text where a span names one that is no link style
    int m_linkDepth = 0;
    int m_linkItems = 0; // items the pending link has
    // Pictures of the pending link that stand in a link of their own, as
    // the editor writes one (the page's element said no more than its
    // target): where each stands, and the elements it was read in. A link
    // that holds more than them gives them back its element, so that the
    // picture and the rest stay one link ("<a href><img>\n</a>").
    struct LinkPicture {
        const void *data = nullptr;
        size_t index = 0;
        QStringList inlineRead;
    };
    std::vector<LinkPicture> m_linkPictures;
    // The stand-in of a part cut out of a pending link (an icon's "svg" in
    // "<a href><span><svg>") is a link of its own inside it: the pending
    // link's target while the stand-in's is open.
    bool m_partInLink = false;
    QString m_linkAroundPart;
    int m_elementSerial = 0;
    int m_firstAddedStyle = 0;
    // Kept elements numbered in the order items first show them ("#n"): a
    // page read again gives its items the same entries. One string an
    // element, shared by all its items.
    std::map<int, QString> m_numberedElements;
    void numberKept(QStringList &chain);
    // A page's list tag after its number among the page's lists ("#2 ul"),
    // the number followed by "/" for a list that stands directly in the
    // list around it, not in an item of that list ("#3/ ul").
    int m_listSerial = 0;
    QString numberedListTag(const QString &tag)
    {
        if (tag.isEmpty())
            return tag;
        const std::vector<ListEntry> &lists = top().lists;
        const bool outsideItem = lists.size() > 1 && !lists[lists.size() - 2].itemOpen;
        return QLatin1Char('#') + QString::number(++m_listSerial) + (outsideItem ? QStringLiteral("/ ") : QStringLiteral(" "))
               + tag;
    }
    BgrColor m_linkColor = clBlue;
    // How firmly the page colour was given, as a browser cascades it: a
    // "bgcolor" yields to a style sheet, a style sheet to the body's own
    // style, and an important rule to an important body style alone.
    enum PageColourRank {
        NoPageColour,
        BgcolorRank,
        StyleSheetRank,
        BodyStyleRank,
        ImportantSheetRank,
        ImportantBodyStyleRank,
    };
    int m_pageColourRank = NoPageColour;
    void setPageColour(const CssBackground &background, bool bodyStyle);
    void setPageColour(BgrColor colour, int rank);
    int m_openNumbered = 0;
    bool m_restartNext = false;
    int m_tableDepth = 0;
    int m_ignoredTables = 0; // tables deeper than MaxTableNesting, still open
    int m_alignStyle[3] = {-1, -1, -1};
    QStringList m_heldAnchors; // ids met between the cells of a table, for the next cell
    // Comments of the body met since the last item, for the next item (see
    // html_comments.h): where each stood, and in which cell or document.
    struct HeldComment {
        QString text;
        char16_t slot = CommentSlot::InText;
        qsizetype depth = 0; // the kept inline elements open around it
        bool afterParagraph = false; // read after a paragraph's end
        Data *data = nullptr; // null between the cells of a table
        QStringList blocks; // the kept blocks open around it
    };
    std::vector<HeldComment> m_comments;
    bool m_commentsInBody = false; // the head's comments are the page file's
    bool m_rowClosed = false;      // a "</tr>" came after the last cell
    void keepComment(const QString &text);
    void commentsBeforeTag(const QString &name);
    void placeComments(RichItem &item);
    // How many of the outer blocks of `chain` (an item's kept blocks, as
    // read or numbered) were open where `c` stood.
    qsizetype blocksOpenAt(const HeldComment &c, const QStringList &chain) const;
    // Where a comment in front of an item (`slot`) or after its text goes
    // when it stood outside some of the blocks the item stands in: after
    // the end, or in front of the start, of the outermost of them.
    void placeOutsideBlocks(const HeldComment &c, const QStringList &chain, char16_t &slot, qsizetype &depth) const;
    // The held comments read in `data` (null: between cells) go after the
    // last run of `items` in the slot `slot`; false when it has none.
    bool commentsAfterLastRun(Data *data, RichItemList &items, char16_t slot);
    void commentsAtTableEnd(TableBuilder &t);
    std::map<QString, std::shared_ptr<const RichPicture>> m_pictureCache;
};

// ---------------------------------------------------------------------------
// Text styles

int ImportRun::styleForFont()
{
    auto &list = styles().textStyles;
    for (int i = 0; i < int(list.size()); ++i) {
        const TextStyle &s = list[i];
        const FontInfo &f = s.font;
        if (f.size == m_font.size && sameShownColour(f.color, m_font.color) && s.jump == m_linkPending && f.name == m_font.name
            && f.bold == m_font.bold && f.italic == m_font.italic && f.underline == m_font.underline
            && f.strikeOut == m_font.strikeOut)
            return i;
    }
    if (int(list.size()) >= StyleSet::MaxTextStyles)
        return styles().closestTextStyle(m_font, 0, m_linkPending);
    TextStyle s;
    s.font = m_font;
    s.font.charset = DefaultCharset;
    s.jump = m_linkPending;
    s.name = QStringLiteral("%1 %2").arg(m_font.name).arg(m_font.size);
    list.push_back(s);
    return int(list.size()) - 1;
}

void ImportRun::selectStyle(bool push)
{
    if (!m_data)
        return; // between the cells of a table
    Container &c = top();
    if (push)
        c.textStyles.push_back(m_style);
    else if (!c.textStyles.empty())
        c.textStyles.pop_back();
    m_style = styleForFont();
}

void ImportRun::restoreStyle()
{
    Container &c = top();
    if (c.textStyles.empty())
        return;
    m_style = c.textStyles.back();
    c.textStyles.pop_back();
    fontFromStyle(m_style);
}

// ---------------------------------------------------------------------------
// Paragraph styles

int ImportRun::paraStyleForAlign(int align)
{
    align = std::clamp(align, 0, 2);
    if (m_alignStyle[align] >= 0)
        return m_alignStyle[align];
    static const int paraAlign[3] = {ParaStyle::AlignLeft, ParaStyle::AlignRight, ParaStyle::AlignCenter};
    const int wanted = paraAlign[align];
    auto &list = styles().paraStyles;
    const ParaStyle base = list[0];
    auto sameApartFromAlign = [&](const ParaStyle &p) {
        return p.leftIndent == base.leftIndent && p.rightIndent == base.rightIndent
               && p.firstIndent == base.firstIndent && p.spaceBefore == base.spaceBefore
               && p.spaceAfter == base.spaceAfter;
    };
    int found = -1;
    for (int i = 0; i < int(list.size()) && found < 0; ++i)
        if (list[i].align == wanted && sameApartFromAlign(list[i]))
            found = i;
    if (found < 0) {
        if (int(list.size()) >= StyleSet::MaxParaStyles) {
            found = styles().closestParaStyle(wanted, base.leftIndent, base.firstIndent);
        } else {
            ParaStyle p = base;
            p.align = wanted;
            p.name = base.name + (align == HtmlAlign::Right ? QStringLiteral(" right") : QStringLiteral(" centred"));
            list.push_back(p);
            found = int(list.size()) - 1;
        }
    }
    m_alignStyle[align] = found;
    return found;
}

void ImportRun::pushAlign(Container &c, int align)
{
    c.aligns.push_back(align);
    c.paraStyle = c.captionStyle >= 0 ? c.captionStyle : paraStyleForAlign(align);
}

void ImportRun::popAlign(Container &c)
{
    if (c.aligns.size() > 1)
        c.aligns.pop_back();
    c.paraStyle = c.captionStyle >= 0 ? c.captionStyle : paraStyleForAlign(currentAlign(c));
}

int ImportRun::captionParaStyle()
{
    auto &list = styles().paraStyles;
    const QString name = QLatin1String(HtmlImporter::TableCaptionStyle);
    for (int i = 0; i < int(list.size()); ++i)
        if (list[i].name == name)
            return i;
    if (int(list.size()) >= StyleSet::MaxParaStyles)
        return paraStyleForAlign(HtmlAlign::Center); // the text stays, in front of the table
    // Centred above the table, as browsers show it.
    ParaStyle p = list[0];
    p.align = ParaStyle::AlignCenter;
    p.name = name;
    list.push_back(p);
    return int(list.size()) - 1;
}

// ---------------------------------------------------------------------------
// Containers

void ImportRun::enterContainer(int kind, int align)
{
    Container &parent = top();
    parent.savedStyle = m_style;
    Container c;
    c.kind = kind;
    c.background = parent.background;
    c.vAlign = (parent.kind == TableKind || parent.kind == RowKind) ? parent.vAlign : 1;
    c.data = parent.data;
    c.savedStyle = 0;
    m_stack.push_back(std::move(c));
    m_openPara = -1;
    m_style = 0;
    fontFromStyle(0);
    pushAlign(top(), align);
}

void ImportRun::popContainer()
{
    Container &c = top();
    for (const ListEntry &l : c.lists)
        if (l.ordered)
            --m_openNumbered;
    if (c.pendingTable) // never left behind: its text would be lost
        addPendingTable(c);
    if (c.kind == TableKind)
        --m_tableDepth;
    m_stack.pop_back();
}

void ImportRun::leaveDownTo(int kind)
{
    while (m_stack.size() > 1 && top().kind > kind)
        popContainer();
    if (m_stack.size() > 1 && top().kind == kind)
        popContainer();
    m_openPara = -1;
    m_style = top().savedStyle;
    fontFromStyle(m_style);
}

// ---------------------------------------------------------------------------
// Items

void ImportRun::numberKept(QStringList &chain)
{
    for (QString &entry : chain) {
        if (entry.startsWith(QLatin1Char('#')))
            continue; // numbered already (a caption's items move in front of their table)
        const qsizetype blank = entry.indexOf(QLatin1Char(' '));
        const int serial = entry.left(blank).toInt();
        auto it = m_numberedElements.find(serial);
        if (it == m_numberedElements.end())
            it = m_numberedElements
                     .emplace(serial, QLatin1Char('#') + QString::number(m_numberedElements.size() + 1) + entry.mid(blank))
                     .first;
        entry = it->second;
    }
}

void ImportRun::appendItem(Data &data, RichItem item)
{
    m_whiteSpaceEndData = nullptr;
    // Anchors that stood between blocks begin the item's paragraph.
    bool anchorsBeginParagraph = false;
    if (!data.earlierCheckpoints.empty()) {
        // In the paragraph the item begins or goes on, when it can hold text
        // there; in front of a table or line, in one of their own.
        const bool inItsParagraph = item.isText() || item.style == RichItemStyle::Picture
                                    || item.style == RichItemStyle::HotPicture;
        bool first = true;
        std::vector<std::optional<QStringList>> blocksOfEach = std::exchange(data.earlierCheckpointBlocks, {});
        blocksOfEach.resize(data.earlierCheckpoints.size());
        size_t index = 0;
        for (RichCheckpoint &c : std::exchange(data.earlierCheckpoints, {})) {
            const bool newParagraph = first && (item.newParagraph || data.items.empty() || !inItsParagraph);
            RichItem holder = RichItem::textItem(QString(), m_style, newParagraph, item.paraStyle);
            holder.checkpoint = std::move(c);
            const std::optional<QStringList> &blocksOfThis = blocksOfEach[index++];
            if (newParagraph && &data == m_data) {
                holder.htmlBlocks = top().keptBlocks;
                markPageParagraph(holder);
                markAnchorOutsideBlocks(holder, blocksOfThis);
                anchorsBeginParagraph = true;
            } else if (anchorsBeginParagraph) {
                // A further anchor of a row of them in front of the same
                // blocks ("<a name=x></a><a name=y></a><h3>").
                markAnchorOutsideBlocks(*holder.checkpoint, top().keptBlocks, blocksOfThis);
            }
            numberKept(holder.htmlBlocks);
            if (newParagraph && &data == m_data && !top().lists.empty() && top().lists.back().hasItem) {
                holder.listItemBlock = true; // as the item below would be
                holder.listStyle = top().lists.back().itemStyle;
                holder.listLevel = top().lists.back().itemLevel;
            }
            data.items.push_back(std::move(holder));
            first = false;
        }
        if (inItsParagraph)
            item.newParagraph = false;
        else
            anchorsBeginParagraph = false;
    }
    const std::optional<QStringList> anchorBlocks = std::exchange(data.checkpointBlocks, std::nullopt);
    if (data.checkpoint) {
        const bool canCarry = item.isText() || item.style == RichItemStyle::Picture
                              || item.style == RichItemStyle::HotPicture || item.style == RichItemStyle::ListMarker;
        if (canCarry) {
            item.checkpoint = std::move(data.checkpoint);
            // The last of a row of anchors, on the paragraph's first text.
            if (anchorsBeginParagraph && !item.newParagraph)
                markAnchorOutsideBlocks(*item.checkpoint, top().keptBlocks, anchorBlocks);
        } else {
            // The id of the block a table begins ("<p>intro</p><div
            // id=a><table>") stays that block's: in a paragraph of its own
            // in that block, not at the end of the text before it (unless
            // an item stands in that block already).
            const QString block = &data == m_data && !top().keptBlocks.isEmpty() ? top().keptBlocks.back() : QString();
            const bool blockId = item.style == RichItemStyle::Table && keptElementCarriesAnchor(block, data.checkpoint->name)
                                 && !m_numberedElements.count(block.left(block.indexOf(QLatin1Char(' '))).toInt());
            RichItem holder = RichItem::textItem(QString(), m_style, data.items.empty() || blockId, item.paraStyle);
            holder.checkpoint = std::move(data.checkpoint);
            if (holder.newParagraph && &data == m_data) {
                holder.htmlBlocks = top().keptBlocks;
                markPageParagraph(holder);
                markAnchorOutsideBlocks(holder, anchorBlocks);
            }
            numberKept(holder.htmlBlocks);
            data.items.push_back(std::move(holder));
        }
        data.checkpoint.reset();
    }
    if (!item.newParagraph && !data.items.empty()) {
        const int last = data.items.back().style;
        if (last == RichItemStyle::Table || last == RichItemStyle::BreakLine)
            item.newParagraph = true;
    }
    if (data.items.empty())
        item.newParagraph = true;
    if (item.newParagraph && &data == m_data && item.style != RichItemStyle::Table
        && item.style != RichItemStyle::BreakLine) {
        item.htmlBlocks = top().keptBlocks;
        markPageParagraph(item);
        if (item.style != RichItemStyle::ListMarker)
            markAnchorOutsideBlocks(item, anchorBlocks);
    }
    if (item.newParagraph && &data == m_data && item.isText() && !top().lists.empty()
        && !top().lists.back().itemOpen && !top().lists.back().tag.isEmpty()
        && std::all_of(item.htmlBlocks.cbegin(), item.htmlBlocks.cend(), [&](const QString &entry) {
               return keptHtmlDepth(entry) < int(top().lists.size());
           })) {
        // Text directly in a page's list, outside its items ("<ol>{% for
        // r in runs %}<li>"): browsers show it in the list, a line of its own.
        item.htmlInList = top().lists.back().tag.section(QLatin1Char(' '), 0, 0);
    } else if (item.newParagraph && &data == m_data && item.style != RichItemStyle::ListMarker
        && !top().lists.empty() && top().lists.back().hasItem) {
        // A further block of the open list item ("<li><p>..</p><pre>..</pre>",
        // "<li><p>..</p><table>", "<li>..<hr>").
        item.listItemBlock = true;
        item.listStyle = top().lists.back().itemStyle;
        item.listLevel = top().lists.back().itemLevel;
    }
    placeComments(item);
    numberKept(item.htmlBlocks);
    numberKept(item.htmlInline);
    if (!data.pendingBreak.isEmpty()) {
        // Text after a break carries it; anything else ends it.
        QStringList entry{std::exchange(data.pendingBreak, {})};
        numberKept(entry);
        if (item.isText())
            item.htmlBreak = entry.front();
    }
    data.items.push_back(std::move(item));
}

void ImportRun::finishData(Data &data)
{
    data.earlierCheckpointBlocks.clear();
    for (RichCheckpoint &c : std::exchange(data.earlierCheckpoints, {})) {
        RichItem holder = RichItem::textItem(QString(), 0, data.items.empty(),
                                             data.items.empty() ? 0 : data.items.back().paraStyle);
        holder.checkpoint = std::move(c);
        data.items.push_back(std::move(holder));
    }
    if (data.checkpoint) {
        RichItem holder = RichItem::textItem(QString(), 0, data.items.empty(),
                                             data.items.empty() ? 0 : data.items.back().paraStyle);
        holder.checkpoint = std::move(data.checkpoint);
        data.checkpoint.reset();
        data.items.push_back(std::move(holder));
    }
}

QString ImportRun::completed(const QString &name)
{
    // A link to an anchor of the same page stays one.
    if (!m_set.basePathLinks || name.contains(QLatin1Char(':')) || name.startsWith(QLatin1Char('#')))
        return name;
    if (name.startsWith(QLatin1Char('/'))) {
        if (m_result.rootRelativeNames.size() < MaxRootRelativeNames)
            m_result.rootRelativeNames.insert(name.section(QLatin1Char('|'), 0, 0)); // without a link's extras
        return name;
    }
    return m_set.basePath + name;
}

QString ImportRun::linkTag()
{
    if (!m_linkPending)
        return {};
    return completed(removeLineEnds(m_link));
}

void ImportRun::placeInParagraph(RichItem &item)
{
    Container &c = top();
    // The first text or picture of a list item goes after its marker, in
    // whichever block the item begins with.
    addPendingMarker(c, true);
    item.paraStyle = c.paraStyle;
    if (m_openPara == c.paraStyle) {
        item.newParagraph = false;
        return;
    }
    m_openPara = c.paraStyle;
    if (c.lists.empty() || c.markerCode == HtmlMarker::None) {
        // A paragraph inside a list item after its marker: no second marker.
        item.newParagraph = true;
        return;
    }
    addMarker(c, c.markerCode, c.markerValue, false);
    item.newParagraph = false;
}

void ImportRun::addMarker(Container &c, int code, int value, bool explicitValue)
{
    if (!m_data)
        return;
    auto &lists = styles().listStyles;
    if (c.listStyle < 0 || c.listStyle >= int(lists.size())) {
        if (int(lists.size()) < StyleSet::MaxListStyles) {
            ListStyle l;
            l.name = QStringLiteral("HTML list");
            lists.push_back(l);
        }
        c.listStyle = int(lists.size()) - 1;
    }
    ListStyle &list = lists[c.listStyle];
    const int indent = StyleSet::ListIndentStep * std::max(int(c.lists.size()) - 1, 0);
    int level = -1;
    for (int k = 0; k < int(list.levels.size()) && level < 0; ++k)
        if (list.levels[k].markerIndent == indent && levelMatches(list.levels[k], code))
            level = k;
    if (level < 0) {
        if (int(list.levels.size()) < StyleSet::MaxListLevels) {
            // The style set has no level for this marker at this depth: add one,
            // so that nested lists keep their marker and indent.
            ListLevel l;
            l.type = levelType(code);
            l.bulletText = l.type == ListLevel::Bullet ? bulletFor(code) : QString();
            l.markerIndent = indent;
            l.leftIndent = indent + 24;
            l.markerFont = styles().textStyle(0).font;
            list.levels.push_back(l);
        }
        level = int(list.levels.size()) - 1;
    }
    RichItem marker;
    marker.style = RichItemStyle::ListMarker;
    marker.newParagraph = true;
    marker.paraStyle = c.paraStyle;
    marker.listStyle = c.listStyle;
    marker.listLevel = level;
    marker.listStart = (m_restartNext || explicitValue) ? value : -1;
    marker.text = RichDocument::markerText(styles(), c.listStyle, level, std::max(value, 1));
    // The "li" where its list is the page's own or it says more than its number.
    if (!c.lists.empty())
        marker.htmlList = c.lists.back().tag;
    marker.htmlElement = std::exchange(c.markerElement, {});
    marker.htmlBlankBefore = std::exchange(c.markerBlankBefore, false) && !marker.htmlList.isEmpty();
    if (marker.htmlList.isEmpty() && onlyAttributes(marker.htmlElement, {QStringLiteral("value")}))
        marker.htmlElement.clear();
    if (!marker.htmlElement.isEmpty() || !marker.htmlList.isEmpty())
        marker.htmlReadShape = htmlItemShape(marker);
    m_restartNext = false;
    if (!c.lists.empty()) {
        ListEntry &l = c.lists.back();
        l.hasItem = true;
        l.itemStyle = c.listStyle;
        l.itemLevel = level;
    }
    appendItem(*m_data, std::move(marker));
}

// The marker of an "li" waits for the item's first text or picture, so that
// an item that begins with a block ("<li><p>") shows that block's text after
// its marker; an item without any (an empty item, one that begins with a
// list, a table or a line) gets its marker alone.
void ImportRun::addPendingMarker(Container &c, bool withText)
{
    if (!c.markerPending)
        return;
    c.markerPending = false;
    // An item without text of its own ("<li id=a><ol>", "<li id=a></li>"):
    // its id stays on its marker, not on what the next item holds.
    if (!withText && m_data && !c.markerCheckpoint)
        c.markerCheckpoint = std::exchange(m_data->checkpoint, std::nullopt);
    std::optional<RichCheckpoint> later;
    if (m_data)
        later = std::exchange(m_data->checkpoint, std::exchange(c.markerCheckpoint, std::nullopt));
    addMarker(c, c.markerCode, c.markerValue, c.markerExplicit);
    if (m_data && later)
        m_data->checkpoint = std::move(later);
    c.markerCode = HtmlMarker::None;
    m_openPara = c.paraStyle;
    c.markerExplicit = false;
}

void ImportRun::flush(bool lone)
{
    if (m_pending.isEmpty() || (m_pending == QLatin1String(" ") && !lone))
        return; // a single blank waits in front of the next text
    if (!m_data) {
        // Text of a row outside its cells: browsers show it in front of
        // the table, in a paragraph of its own.
        if (m_table && m_ignoredTables == 0 && !m_pending.trimmed().isEmpty()) {
            if (!m_table->outsideCells)
                m_table->outsideCells = std::make_unique<Data>();
            Data &outside = *m_table->outsideCells;
            RichItem item = RichItem::textItem(m_pending, m_style, outside.items.empty(), 0);
            // Plain text there has the page's look, outside any paragraph.
            if (m_style == 0) {
                item.htmlReadStyle = 0;
                item.htmlReadParaStyle = 0;
            }
            outside.items.push_back(std::move(item));
        }
        m_pending.clear();
        return;
    }
    // Text in a pending link stays a link whatever style a span inside it
    // gives ("<a href><code><span class=pre>").
    const bool linkStyle = !m_linkPending || styles().textStyle(m_style).jump;
    RichItem item = RichItem::textItem(m_pending, linkStyle ? m_style : m_linkStyle);
    if (m_pendingBlanksLost && m_pendingSourceKnown && m_pendingSourceOf == m_pending && m_tokens->collapseBlanks) {
        item.htmlSourceText = m_pendingSource;
        item.htmlSourceTextRead = m_pending;
    }
    forgetPendingSource();
    placeInParagraph(item);
    keepLineStartBlanks(item);
    item.tag = linkTag();
    item.htmlInline = top().keptInline;
    if (pageGivesTextLook())
        item.htmlReadStyle = item.style;
    if (m_linkPending)
        ++m_linkItems;
    const bool whiteSpaceEnd = m_pendingWhiteSpaceEnd == m_pending.size() && m_pending.endsWith(QLatin1Char(' '));
    appendItem(*m_data, std::move(item));
    if (whiteSpaceEnd) {
        m_whiteSpaceEndData = m_data;
        m_whiteSpaceEndRun = m_data->items.size() - 1;
    }
    m_pending.clear();
}

QString ImportRun::droppedLineBlanks(bool lineEnd) const
{
    if (!m_data || !m_tokens->collapseBlanks || !m_pendingSourceKnown || m_pendingSourceOf != m_pending
        || m_pendingSource.isEmpty() || top().keptBlocks.isEmpty() || !top().keptInline.isEmpty())
        return QString();
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    const auto isLineEnd = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    if (!std::all_of(m_pendingSource.begin(), m_pendingSource.end(), blank)
        || (!lineEnd && std::all_of(m_pendingSource.begin(), m_pendingSource.end(), isLineEnd)))
        return QString();
    return m_pendingSource;
}

void ImportRun::keepLineStartBlanks(RichItem &item)
{
    const QString blanks = std::exchange(m_lineStartBlanks, {});
    if (blanks.isEmpty() || !item.newParagraph)
        return;
    item.htmlBlanksBefore = blanks;
    item.htmlBlanksRead = item.text;
}

// Blanks the page's white space left at a line's end after an element
// ("<span class=comment></span> </div>"): the line's last run keeps them.
void ImportRun::keepLineEndBlanks(bool lineEnd)
{
    const QString blanks = droppedLineBlanks(lineEnd);
    if (blanks.isEmpty() || m_data->items.empty() || m_openPara < 0 || m_openPara != top().paraStyle)
        return;
    RichItem &last = m_data->items.back();
    if (!last.isText() || last.text.isEmpty() || (!last.htmlBlanksBefore.isEmpty() && last.htmlBlanksRead != last.text))
        return;
    last.htmlBlanksAfter = blanks;
    last.htmlBlanksRead = last.text;
}

// Where a block ends or begins, a single blank still pending is no text
// between two words: one the page's white space left (a line break between
// "</h2>" and "<p>") is dropped, as browsers show none there; one a
// reference wrote ("<p>&nbsp;</p>") stays in the paragraph it was written in.
// A line end alone in front of a "p" that follows text of its enclosing block
// stays too: a style sheet may show that p inline, the line end as a blank
// ("<span class=label>[1]</span>\n<p>A footnote.</p>").
void ImportRun::endBlankBeforeBlock(const QString &name)
{
    flushLines();
    const QStringList &kept = top().keptBlocks;
    const bool lineEnd = name == QLatin1String("p") && !kept.isEmpty() && keptHtmlTag(kept.back()) != QLatin1String("p");
    if (!lineEnd && name != QLatin1String("br"))
        dropLineEndBlank();
    if (m_pending.isEmpty())
        keepLineEndBlanks(lineEnd); // those the reader dropped after an element
    if (m_pending != QLatin1String(" "))
        return;
    if (m_pendingWhiteSpace) {
        keepLineEndBlanks(lineEnd);
        m_pending.clear();
    } else {
        flush(true);
    }
}

void ImportRun::dropLineEndBlank()
{
    // (An anchor after it stays at the end of the line, behind the blank.)
    if (!m_data || m_whiteSpaceEndData != m_data || m_data->items.empty()
        || m_whiteSpaceEndRun != m_data->items.size() - 1 || m_openPara < 0 || m_data->checkpoint
        || !m_data->earlierCheckpoints.empty())
        return;
    RichItem &run = m_data->items.back();
    if (!run.isText() || !run.text.endsWith(QLatin1Char(' ')) || run.text.trimmed().isEmpty() || !run.tag.isEmpty()
        || !run.htmlInline.isEmpty() || run.htmlReadStyle != run.style || !run.htmlBlanksAfter.isEmpty())
        return;
    run.text.chop(1);
    // A run that keeps the page's text as written has the blank in it.
    if (!run.htmlSourceText.isEmpty()) {
        run.htmlSourceTextRead = run.text;
    } else {
        run.htmlBlanksAfter = QStringLiteral(" ");
    }
    if (!run.htmlBlanksBefore.isEmpty() || !run.htmlBlanksAfter.isEmpty())
        run.htmlBlanksRead = run.text;
}

void ImportRun::addEmptyParagraph(bool pageBreak, const QStringList &openInline)
{
    if (!m_data)
        return;
    if (top().markerPending && !pageBreak) {
        // The line that begins a list item: the marker's paragraph.
        addPendingMarker(top());
        return;
    }
    RichItem item = RichItem::textItem(QString(), m_style, true, top().paraStyle);
    item.pageBreakBefore = pageBreak;
    item.htmlInline = openInline;
    appendItem(*m_data, std::move(item));
    m_openPara = top().paraStyle;
}

void ImportRun::addLineAfterBreak()
{
    if (!m_data)
        return;
    if (m_data->pendingBreak.isEmpty())
        m_data->pendingBreak = std::exchange(m_data->preBreak, {});
    addEmptyParagraph(false, top().keptInline);
}

// A line end that opens the text of a "pre" after an element or text
// there ("<pre><b>\nint main"): the pre's first line is empty, and the
// line end ends it.
void ImportRun::startEmptyFirstPreLine()
{
    const QString &text = m_tokens->text;
    if (!m_data || m_tokens->collapseBlanks || m_openPara >= 0 || !m_pending.isEmpty() || m_data->breakInBlock
        || text.isEmpty() || (text.front() != QLatin1Char('\n') && text.front() != QLatin1Char('\r')))
        return;
    addEmptyParagraph(false, top().keptInline);
}

void ImportRun::flushLines()
{
    if (!m_pending.contains(QLatin1Char('\n')) && !m_pending.contains(QLatin1Char('\r'))) {
        flush();
        return;
    }
    const QString all = m_pending;
    m_pending.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar ch = all.at(i);
        if (ch != QLatin1Char('\r') && ch != QLatin1Char('\n'))
            continue;
        QString piece = all.mid(start, i - start);
        m_pending = piece == QLatin1String(" ") ? QString() : piece;
        flush();
        m_pending.clear();
        if (piece.isEmpty() && !m_tokens->collapseBlanks && m_data && m_data->breakInBlock && m_openPara < 0)
            addLineAfterBreak();
        // The line end stays inside the elements it was read in, and outside
        // those that ended before it ("<font>):</font>\n").
        addEmptyParagraph(false, m_data ? top().keptInline : QStringList());
        if (ch == QLatin1Char('\r') && i + 1 < all.size() && all.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    m_pending = all.mid(start);
    flush();
}

// ---------------------------------------------------------------------------
// Tables

RichItem ImportRun::finishTable(TableBuilder &t)
{
    RichItem item;
    item.style = RichItemStyle::Table;
    item.newParagraph = true;
    item.paraStyle = t.paraStyle;
    item.pageBreakBefore = t.pageBreakBefore;
    item.htmlBlocks = t.keptBlocks;
    item.htmlInline = t.comments;
    auto table = std::make_shared<RichTable>(t.table);
    table->rows = t.rows;
    table->columns = t.cols;
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.cols; ++c) {
            CellSlot &slot = t.grid[r][c];
            if (slot.covered)
                continue;
            RichCell cell;
            cell.row = r;
            cell.column = c;
            cell.rowSpan = slot.rowSpan;
            cell.columnSpan = slot.colSpan;
            cell.color = slot.color;
            cell.vAlign = slot.vAlign;
            cell.bestWidth = slot.bestWidth;
            cell.bestHeight = slot.bestHeight;
            cell.borderColor = slot.borderColor;
            cell.visibleBorders = slot.visibleBorders;
            cell.background = slot.background;
            if (slot.data) {
                finishData(*slot.data);
                cell.items = std::move(slot.data->items);
            }
            cell.htmlHeader = slot.htmlHeader;
            cell.htmlTag = slot.htmlTag;
            if (cell.items.empty()) {
                // An empty cell of the page: its paragraph is none of the page's.
                RichItem empty = RichItem::textItem(QString(), 0, true);
                empty.htmlReadStyle = 0;
                empty.htmlReadParaStyle = 0;
                cell.items.push_back(std::move(empty));
            }
            if (!cell.htmlTag.isEmpty())
                cell.htmlLook = htmlCellLook(cell, *table);
            table->cells.push_back(std::move(cell));
        }
    if (!table->htmlColumns.isEmpty())
        table->htmlColumnsOf = t.cols;
    if (!table->htmlRows.isEmpty())
        table->htmlRows.resize(t.rows);
    if (!table->htmlRowGroups.isEmpty())
        table->htmlRowGroups.resize(t.rows);
    for (QString &group : table->htmlRowGroups)
        if (!group.isEmpty()) {
            QStringList numbered{group};
            numberKept(numbered);
            group = numbered.front();
        }
    // What the table shows, which its tag and its rows' groups are written with.
    if (!table->htmlTag.isEmpty() || !table->htmlRowGroups.isEmpty())
        table->htmlLook = htmlTableLook(*table, item.paraStyle, item.pageBreakBefore);
    t.grid.clear();
    // A page's lengths go to Qt's layout as they are, which overflows past
    // a few million pixels.
    table->boundLengths();
    item.table = std::move(table);
    // Merged rows around nested tables or long text would keep Qt's layout
    // busy for hours: such a table's rows are no longer merged.
    const RepeatedLayouts repeated = repeatedTableLayouts({item}, RichDocument::MaxShownTableNesting);
    if (repeated.cells > double(RichTable::MaxRepeatedCells)
        || repeated.items > double(RichTable::MaxRepeatedLayouts) + repeated.heldItems) {
        auto unmerged = std::make_shared<RichTable>(*item.table);
        unmerged->unmergeRows();
        item.table = std::move(unmerged);
    }
    return item;
}

void ImportRun::addPendingTable(Container &c)
{
    std::unique_ptr<TableBuilder> t = std::move(c.pendingTable);
    if (!t)
        return;
    if (m_table == t.get())
        m_table = nullptr;
    if (t->outsideCells && c.data) {
        // It goes on the line in front of the table, as browsers show it;
        // the table's id stays the table's.
        std::optional<RichCheckpoint> tableId = std::exchange(c.data->checkpoint, std::nullopt);
        bool first = true;
        for (RichItem &item : t->outsideCells->items) {
            item.paraStyle = c.paraStyle;
            if (std::exchange(first, false))
                item.newParagraph = t->paragraphBefore != c.paraStyle || c.data->items.empty();
            appendItem(*c.data, std::move(item));
        }
        c.data->checkpoint = std::move(tableId);
    }
    if (t->caption && c.data) {
        finishData(*t->caption);
        // An anchor in front of the table (its id) and the caption's own:
        // one item each, the table's first.
        if (c.data->checkpoint && !t->caption->items.empty() && t->caption->items.front().checkpoint) {
            const RichItem &first = t->caption->items.front();
            RichItem holder = RichItem::textItem(QString(), first.isText() ? first.style : 0, true, first.paraStyle);
            holder.htmlReadStyle = first.htmlReadStyle;
            holder.htmlReadParaStyle = first.htmlReadParaStyle;
            holder.checkpoint = std::move(c.data->checkpoint);
            c.data->checkpoint.reset();
            t->caption->items.front().newParagraph = false;
            t->caption->items.insert(t->caption->items.begin(), std::move(holder));
        }
        for (RichItem &item : t->caption->items)
            appendItem(*c.data, std::move(item));
    }
    RichItem item = finishTable(*t);
    if (c.data)
        appendItem(*c.data, std::move(item));
}

void ImportRun::startTable()
{
    if (!m_data)
        return; // a table between the cells of a table
    if (m_tableDepth >= HtmlImporter::MaxTableNesting) {
        ++m_ignoredTables;
        return;
    }
    const HtmlAttributes &a = m_tokens->attributes;
    auto builder = std::make_unique<TableBuilder>();
    RichTable &t = builder->table;
    t.htmlTag = keptTableTag(QStringLiteral("table"), a);
    const int border = std::max(toInt(htmlAttribute(a, QStringLiteral("border")), 0), 0);
    t.borderWidth = border;
    t.cellPadding = std::max(toInt(htmlAttribute(a, QStringLiteral("cellpadding")), 1), 0);
    t.cellSpacing = std::max(toInt(htmlAttribute(a, QStringLiteral("cellspacing")), 2), 0);
    attributeColour(a, QStringLiteral("bordercolor"), t.borderColor);
    t.bestWidth = bestWidth(a);
    t.background = backgroundPicture(htmlAttribute(a, QStringLiteral("background")));
    const int align = alignFromAttr(a, currentAlign(top()));
    builder->paraStyle = paraStyleForAlign(align);
    builder->keptBlocks = top().keptBlocks;
    builder->paragraphBefore = m_openPara;
    // The comments held in front of the table's start, also those that
    // stood before blocks it stands in ("<!-- x --><div><table>"), stay in
    // front of it, not in its first cell.
    std::vector<HeldComment> others;
    for (HeldComment &c : std::exchange(m_comments, {})) {
        char16_t slot = CommentSlot::BeforeTable;
        qsizetype depth = 0;
        if (c.data == m_data && (c.slot == CommentSlot::BeforeTable || c.slot == CommentSlot::BeforeBlock)) {
            placeOutsideBlocks(c, builder->keptBlocks, slot, depth);
            builder->comments << keptCommentEntry(++m_elementSerial, slot, c.text, depth);
        }
        else
            others.push_back(std::move(c));
    }
    m_comments = std::move(others);
    TableBuilder *table = builder.get();
    if (top().pendingTable)
        addPendingTable(top());
    top().pendingTable = std::move(builder);
    m_table = table;
    enterContainer(TableKind, HtmlAlign::Left);
    ++m_tableDepth;
    top().vAlign = vAlignFromAttr(a, top().vAlign);
    BgrColor colour = clNone;
    attributeColour(a, QStringLiteral("bgcolor"), colour);
    const CssBackground own = cssBackground(htmlAttribute(a, QStringLiteral("style")));
    if (own.color.isValid())
        colour = backgroundOf(own.color, clNone, m_font.color);
    // A black table is written as one without a colour (stored tables
    // without one hold black), so it is read as one; the page's own tag,
    // kept while the table is unchanged, keeps its black (which a page's
    // cell spacing shows as the lines between its cells).
    if (colour == clBlack) {
        colour = clNone;
        if (t.htmlTag.isEmpty())
            t.htmlTag = keptTag(QStringLiteral("table"), a, {}, true);
    }
    top().background = colour;
    t.color = colour;
    if (htmlAttribute(a, QStringLiteral("style")).contains(QLatin1String("page-break-before"), Qt::CaseInsensitive))
        table->pageBreakBefore = true;
    m_data = nullptr;
    table->row = -1;
    table->col = -1;
}

void ImportRun::closeTable()
{
    if (m_table)
        commentsAtTableEnd(*m_table);
    leaveDownTo(TableKind);
    m_data = top().data;
    addPendingTable(top());
    m_table = nullptr;
    m_openPara = -1;
}

void ImportRun::startCaption()
{
    flushLines();
    if (m_data || !m_table || m_table->caption || m_ignoredTables > 0)
        return; // a caption outside a table, inside a cell, or a second one
    TableBuilder *table = m_table;
    if (const QString tag = keptTag(QStringLiteral("caption"), m_tokens->attributes, {}, true);
        tag != QLatin1String("caption"))
        table->table.htmlCaption = tag;
    table->caption = std::make_unique<Data>();
    Data *caption = table->caption.get();
    caption->captionOf = table;
    enterContainer(CellKind, HtmlAlign::Center);
    top().captionStyle = captionParaStyle();
    top().paraStyle = top().captionStyle;
    top().data = caption;
    m_data = caption;
    m_tokens->afterBlank = true;
}

void ImportRun::endCaption()
{
    if (!m_data || !m_data->captionOf)
        return;
    flushLines();
    TableBuilder *table = m_data->captionOf;
    m_data = nullptr;
    leaveDownTo(CellKind);
    m_table = table;
    m_tokens->afterBlank = true;
}

void ImportRun::endCell()
{
    if (!m_data || !m_data->table)
        return;
    if (!commentsAfterLastRun(m_data, m_data->items, CommentSlot::AfterText)) {
        // An empty cell's comments go in front of the next cell.
        for (HeldComment &c : m_comments)
            if (c.data == m_data) {
                c.data = nullptr;
                c.slot = CommentSlot::BeforeCell;
            }
    }
    m_table = m_data->table;
    m_data = nullptr;
    leaveDownTo(CellKind);
}

void ImportRun::startRow()
{
    const HtmlAttributes a = m_tokens->attributes;
    flushLines();
    endCell();
    leaveDownTo(RowKind);
    if (!m_table || m_data)
        return;
    ++m_table->row;
    m_table->col = -1;
    // Heading rows are the rows of a "thead" that comes before any other row.
    if (m_table->inHead() && m_table->headOpen)
        m_table->table.headingRows = m_table->row + 1;
    else
        m_table->headOpen = false;
    BgrColor rowColour = clNone;
    m_table->rowColored = attributeColour(a, QStringLiteral("bgcolor"), rowColour);
    if (m_table->row >= m_table->rows)
        m_table->ensureRows(m_table->row + 1);
    // A row's own attributes, kept on the row (bare rows keep none).
    const QString rowTag = keptTag(QStringLiteral("tr"), a, {}, true);
    if (rowTag != QLatin1String("tr") && m_table->row < m_table->rows) {
        QStringList &rows = m_table->table.htmlRows;
        while (rows.size() <= m_table->row)
            rows.append(QString());
        rows[m_table->row] = rowTag;
    }
    keepRowGroup(*m_table);
    enterContainer(RowKind, alignFromAttr(a, m_table->groupAlign >= 0 ? m_table->groupAlign : HtmlAlign::Left));
    top().vAlign = vAlignFromAttr(a, m_table->groupVAlign >= 0 ? m_table->groupVAlign : top().vAlign);
    if (m_table->rowColored)
        top().background = rowColour;
}

// The row group open is the current row's (RichTable::htmlRowGroups), but
// for a group the editor writes the same: a bare "tbody" (browsers make one
// of rows outside any group) and a bare "thead" of heading rows.
void ImportRun::keepRowGroup(TableBuilder &t)
{
    if (t.group.isEmpty() || t.row < 0 || t.row >= t.rows)
        return;
    const QString tag = t.group.section(QLatin1Char(' '), 2);
    if (tag == QLatin1String("tbody") || (tag == QLatin1String("thead") && t.row < t.table.headingRows))
        return;
    QStringList &groups = t.table.htmlRowGroups;
    while (groups.size() <= t.row)
        groups.append(QString());
    groups[t.row] = t.group;
}

// "thead", "tbody" and "tfoot" and their end tags. A group's start ends the
// group open (and a cell left open, as in a browser); its rows keep it.
void ImportRun::rowGroupTag(const QString &name)
{
    flushLines();
    endCaption();
    if (m_ignoredTables > 0)
        return;
    const bool end = name.startsWith(QLatin1Char('/'));
    if (!end && m_data && m_data->table) {
        endCell();
        leaveDownTo(RowKind);
    }
    TableBuilder *t = m_table && !m_data ? m_table : m_data ? m_data->table : nullptr;
    if (!t)
        return;
    if (end) {
        if (keptHtmlTag(t->group) == QStringView(name).mid(1)) {
            t->group.clear();
            t->groupAlign = -1;
            t->groupVAlign = -1;
        }
        return;
    }
    const HtmlAttributes &a = m_tokens->attributes;
    t->group = QString::number(++m_elementSerial) + QStringLiteral(" 0 ") + keptTag(name, a, {}, true);
    t->groupAlign = hasHtmlAttribute(a, QStringLiteral("align")) ? alignFromAttr(a, HtmlAlign::Left) : -1;
    t->groupVAlign = vAlignFromAttr(a, -1);
}

void ImportRun::startCell(bool header)
{
    const HtmlAttributes a = m_tokens->attributes;
    flushLines();
    endCell();
    m_tokens->afterBlank = true;
    m_pending.clear();
    if (m_data || !m_table)
        return; // outside a table
    TableBuilder &t = *m_table;
    if (t.row < 0) {
        enterContainer(RowKind, t.groupAlign >= 0 ? t.groupAlign : HtmlAlign::Left);
        if (t.groupVAlign >= 0)
            top().vAlign = t.groupVAlign;
        t.row = 0;
        t.rowColored = false;
        if (t.inHead() && t.headOpen)
            t.table.headingRows = 1;
        else
            t.headOpen = false;
        if (t.ensureRows(1))
            keepRowGroup(t);
    }
    if (!t.ensureRows(t.row + 1))
        return;
    for (;;) {
        ++t.col;
        if (t.col >= t.cols && !t.ensureCols(t.col + 1)) {
            --t.col;
            return; // the table is full
        }
        if (!t.grid[t.row][t.col].covered)
            break;
    }
    const int row = t.row;
    const int col = t.col;
    t.grid[row][col].data = std::make_unique<Data>();
    Data *cell = t.grid[row][col].data.get();
    cell->table = &t;
    // A header cell's text is centred unless its row aligns it, as browsers show it.
    const int rowAlign = currentAlign(top());
    enterContainer(CellKind, alignFromAttr(a, header && rowAlign == HtmlAlign::Left ? HtmlAlign::Center : rowAlign));
    top().data = cell;
    m_data = cell;
    if (header) {
        m_font.bold = true;
        selectStyle(true);
        top().headerCell = true;
    }
    top().vAlign = vAlignFromAttr(a, top().vAlign);

    int colSpan = std::clamp(toInt(htmlAttribute(a, QStringLiteral("colspan")), 1), 1, HtmlImporter::MaxColSpan);
    int rowSpan = std::clamp(toInt(htmlAttribute(a, QStringLiteral("rowspan")), 1), 1, HtmlImporter::MaxRowSpan);
    if (colSpan > 1 || rowSpan > 1) {
        // Grow the table as far as the bound on its cells allows.
        while (colSpan > 1 && !t.ensureCols(col + colSpan))
            colSpan = std::max(1, std::min(colSpan / 2, HtmlImporter::MaxTableCells / std::max(t.rows, 1) - col));
        while (rowSpan > 1 && !t.ensureRows(row + rowSpan))
            rowSpan = std::max(1, std::min(rowSpan / 2, HtmlImporter::MaxTableCells / std::max(t.cols, 1) - row));
        // A merge stops short of cells that already belong to another merge.
        auto taken = [&](int r, int c) {
            const CellSlot &s = t.grid[r][c];
            return s.covered || s.rowSpan > 1 || s.colSpan > 1 || s.data;
        };
        int cs = 1;
        while (cs < colSpan && !taken(row, col + cs))
            ++cs;
        int rs = 1;
        for (; rs < rowSpan; ++rs) {
            bool free = true;
            for (int c = col; c < col + cs && free; ++c)
                free = !taken(row + rs, c);
            if (!free)
                break;
        }
        CellSlot &slot = t.grid[row][col];
        slot.colSpan = cs;
        slot.rowSpan = rs;
        for (int r = row; r < row + rs; ++r)
            for (int c = col; c < col + cs; ++c)
                if (r != row || c != col)
                    t.grid[r][c].covered = true;
    }
    // A cell that only shows the table's colour has none of its own; a
    // row's colour is the cell's unless the cell gives its own.
    const BgrColor behind = t.rowColored ? top().background : clNone;
    BgrColor colour = behind;
    attributeColour(a, QStringLiteral("bgcolor"), colour);
    const CssBackground own = cssBackground(htmlAttribute(a, QStringLiteral("style")));
    if (own.color.isValid())
        colour = backgroundOf(own.color, behind, m_font.color);
    if (colour != clNone)
        top().background = colour;
    CellSlot &slot = t.grid[row][col];
    slot.color = colour;
    slot.vAlign = top().vAlign;
    slot.bestWidth = bestWidth(a);
    slot.bestHeight = magnitude(toInt(htmlAttribute(a, QStringLiteral("height")), 0));
    attributeColour(a, QStringLiteral("bordercolor"), slot.borderColor);
    slot.background = backgroundPicture(htmlAttribute(a, QStringLiteral("background")));
    if (header) {
        // What the cell models of it is written from the cell.
        static const QSet<QString> modelled = {"colspan", "rowspan", "valign",      "align",     "width",
                                               "height",  "bgcolor", "bordercolor", "background"};
        slot.htmlHeader = keptTag(QStringLiteral("th"), a, modelled);
    }
    slot.htmlTag = keptTableTag(header ? QStringLiteral("th") : QStringLiteral("td"), a);
    const int lines = cellBorderFromStyle(htmlAttribute(a, QStringLiteral("style")), slot.visibleBorders);
    if (lines >= 0 && t.table.cellBorderWidth < 0)
        t.table.cellBorderWidth = lines;
}

// ---------------------------------------------------------------------------
// Lists

bool ImportRun::pushList(bool ordered, int code, int counter)
{
    Container &c = top();
    if (int(c.lists.size()) >= HtmlImporter::MaxListNesting) {
        ++c.listsTooDeep[ordered ? 1 : 0];
        return false;
    }
    c.lists.push_back({ordered, code, counter});
    if (ordered)
        ++m_openNumbered;
    if (!styles().listStyles.empty()) {
        const int wanted = ordered ? 1 : 0;
        c.listStyle = wanted < int(styles().listStyles.size()) ? wanted : -1;
    }
    return true;
}

void ImportRun::popList(bool ordered)
{
    Container &c = top();
    if (c.listsTooDeep[ordered ? 1 : 0] > 0) {
        --c.listsTooDeep[ordered ? 1 : 0];
        c.markerCode = HtmlMarker::None;
        return;
    }
    int at = int(c.lists.size()) - 1;
    while (at >= 0 && c.lists[at].ordered != ordered)
        --at;
    if (at < 0)
        return;
    for (int i = at; i < int(c.lists.size()); ++i)
        if (c.lists[i].ordered)
            --m_openNumbered;
    c.lists.resize(at);
    if (c.lists.empty()) {
        c.listStyle = -1;
        c.listsTooDeep[0] = c.listsTooDeep[1] = 0;
    } else if (!styles().listStyles.empty()) {
        // Back in the enclosing list: its own list style again.
        const int wanted = c.lists.back().ordered ? 1 : 0;
        c.listStyle = wanted < int(styles().listStyles.size()) ? wanted : -1;
    }
    c.markerCode = HtmlMarker::None;
}

void ImportRun::listItem()
{
    Container &c = top();
    int code = c.lists.empty() ? HtmlMarker::Disc : c.lists.back().code;
    int value = 1;
    bool explicitValue = false;
    const int given = toInt(m_tokens->attribute(QStringLiteral("value")), 0);
    if (!c.lists.empty()) {
        ListEntry &l = c.lists.back();
        if (given >= 1) {
            l.counter = given;
            explicitValue = true;
        }
        value = l.counter;
        if (l.counter < INT_MAX)
            ++l.counter;
    } else if (given >= 1) {
        value = given;
        explicitValue = true;
    }
    code = listTypeFromAttr(m_tokens->attribute(QStringLiteral("type")), code);
    c.markerCode = code;
    c.markerValue = value;
    c.markerPending = true;
    c.markerExplicit = explicitValue;
    c.markerElement = elementAsRead(QStringLiteral("li"));
    c.markerBlankBefore = m_afterBlankToken && !c.lists.empty() && c.lists.back().hasItem;
    if (!c.lists.empty())
        c.lists.back().itemOpen = true;
    if (m_data)
        c.markerCheckpoint = std::exchange(m_data->checkpoint, std::nullopt);
    m_openPara = -1;
}

// ---------------------------------------------------------------------------
// Pictures

std::shared_ptr<const RichPicture> ImportRun::loadPicture(const QString &source, int width, int height,
                                                          bool placeholder)
{
    std::shared_ptr<const RichPicture> picture;
    if (source.isEmpty())
        return picture;
    if (m_set.imageRequired)
        picture = m_set.imageRequired(source, width, height);
    if (!picture) {
        // Only local files: a name with ":" (an address) is not completed and
        // no file of that name is found.
        QString path = source;
        if (!path.contains(QLatin1Char(':')) && !path.startsWith(QLatin1Char('/')))
            path = m_set.basePath + path;
        const auto cached = m_pictureCache.find(path);
        if (cached != m_pictureCache.end()) {
            picture = cached->second;
        } else {
            QFile f(path);
            if (!path.contains(QLatin1Char(':')) && f.size() <= HtmlImporter::MaxPictureBytes
                && f.open(QIODevice::ReadOnly)) {
                QByteArray bytes = f.readAll();
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                PictureReader reader(&buffer);
                if (reader.canRead()) {
                    auto p = std::make_shared<RichPicture>();
                    p->format = reader.format().toLower();
                    p->data = bytes;
                    picture = p;
                }
            }
            m_pictureCache[path] = picture;
        }
    }
    if (!picture && placeholder)
        picture = HtmlImporter::placeholderPicture();
    return picture;
}

std::shared_ptr<const RichPicture> ImportRun::backgroundPicture(const QString &source)
{
    std::shared_ptr<const RichPicture> loaded = loadPicture(source, 0, 0, false);
    if (!loaded)
        return loaded;
    auto picture = std::make_shared<RichPicture>(*loaded);
    picture->name = completed(source);
    picture->imageFileName = picture->name;
    return picture;
}

QSize pictureSize(const RichPicture &p)
{
    QByteArray bytes = p.data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PictureReader reader(&buffer, p.format);
    QSize s = reader.size();
    if (!s.isValid())
        s = p.image().size();
    return s;
}

void ImportRun::addPicture()
{
    const HtmlAttributes &a = m_tokens->attributes;
    const QString src = htmlAttribute(a, QStringLiteral("src"));
    const bool hasWidth = hasHtmlAttribute(a, QStringLiteral("width"));
    const bool hasHeight = hasHtmlAttribute(a, QStringLiteral("height"));
    const int attrWidth = toInt(htmlAttribute(a, QStringLiteral("width")), 0);
    const int attrHeight = toInt(htmlAttribute(a, QStringLiteral("height")), 0);
    std::shared_ptr<const RichPicture> loaded = loadPicture(src, attrWidth, attrHeight, true);
    if (!loaded)
        return;
    QSize own(-1, -1);
    auto ownSize = [&]() {
        if (!own.isValid())
            own = pictureSize(*loaded);
        return own;
    };
    bool ok = false;
    int w = -1;
    int h = -1;
    if (hasWidth) {
        w = htmlAttribute(a, QStringLiteral("width")).trimmed().toInt(&ok);
        if (!ok)
            w = ownSize().width();
    }
    if (hasHeight) {
        h = htmlAttribute(a, QStringLiteral("height")).trimmed().toInt(&ok);
        if (!ok)
            h = ownSize().height();
    }
    if (w < 0 && h > 0 && ownSize().height() > 0)
        w = int(std::nearbyint(double(ownSize().width()) * h / ownSize().height()));
    else if (h < 0 && w > 0 && ownSize().width() > 0)
        h = int(std::nearbyint(double(ownSize().height()) * w / ownSize().width()));
    if (!m_data)
        return;
    auto picture = std::make_shared<RichPicture>(*loaded);
    picture->name = m_set.imageSourceAsName ? completed(src) : QString();
    picture->width = w > 0 ? w : 0;
    picture->height = h > 0 ? h : 0;
    picture->altText = htmlAttribute(a, QStringLiteral("alt"));
    picture->imageFileName = completed(src);
    RichItem item;
    if (m_linkPending) {
        item.style = RichItemStyle::HotPicture;
        item.tag = linkTag();
    } else {
        item.style = RichItemStyle::Picture;
    }
    item.picture = std::move(picture);
    // Its tag as read (class, style, title, ...) goes on it again while it
    // shows what it showed then; its id where its anchor still stands.
    // One that could not be loaded (a remote or missing file) has no size of
    // its own to compare its width and height with: it stays as written.
    item.htmlElement = elementAsRead(QStringLiteral("img"));
    if (loaded != HtmlImporter::placeholderPicture()
        && onlyAttributes(item.htmlElement, {QStringLiteral("src"), QStringLiteral("alt"), QStringLiteral("width"),
                                             QStringLiteral("height")}))
        item.htmlElement.clear(); // as the editor writes its own
    else
        item.htmlReadShape = htmlItemShape(item);
    // A picture in a link stands in the link's own element as read while
    // that says more than the editor's own link ("<a href><img></a>"): an
    // accesskey, a class. The element also holds the text around it.
    item.htmlInline = top().keptInline;
    if (m_linkPending)
        for (qsizetype i = item.htmlInline.size() - 1; i >= 0; --i)
            if (keptHtmlTag(item.htmlInline[i]) == QLatin1String("a")) {
                if (onlyAttributes(item.htmlInline[i], {QStringLiteral("href"), QStringLiteral("target")})) {
                    constexpr size_t MaxLinkPictures = 1000;
                    if (m_linkPictures.size() < MaxLinkPictures)
                        m_linkPictures.push_back({m_data, m_data->items.size(), item.htmlInline});
                    item.htmlInline.erase(item.htmlInline.begin() + i, item.htmlInline.end());
                }
                break;
            }
    if (m_linkPending)
        ++m_linkItems;
    placeInParagraph(item);
    appendItem(*m_data, std::move(item));
    // White space after a picture is a blank between it and the next word.
    m_tokens->afterBlank = false;
}

// ---------------------------------------------------------------------------
// Links

void ImportRun::startLink()
{
    const HtmlAttributes &a = m_tokens->attributes;
    QString target = linkTagTarget(htmlAttribute(a, QStringLiteral("href")));
    if (hasHtmlAttribute(a, QStringLiteral("target")))
        target += QStringLiteral("|target=\"") + keptAttributeValue(htmlAttribute(a, QStringLiteral("target")))
                  + QLatin1Char('"');
    if (m_linkPending) {
        // Links do not nest, but a cut part's stand-in stays where it was.
        if (!m_partInLink && target.startsWith(QLatin1String("http://kept_"))) {
            m_partInLink = true;
            m_linkAroundPart = std::exchange(m_link, target);
        }
        return;
    }
    m_link = target;
    m_linkPending = true;
    m_linkItems = 0;
    m_linkPictures.clear();
    // A link the editor wrote itself (its class names a text style) is
    // written so again; any other is kept as the page had it.
    if (m_data && !htmlAttribute(a, QStringLiteral("class")).startsWith(QLatin1String("rvts"), Qt::CaseInsensitive)
        && top().keptInline.size() < HtmlImporter::MaxKeptNesting)
        top().keptInline.append(keptElement(QStringLiteral("a"), false, true));
    Container &c = top();
    m_linkDepth = int(c.textStyles.size());
    m_font.color = m_linkColor;
    m_font.bold = m_font.italic = m_font.strikeOut = false;
    m_font.underline = m_set.linkUnderline;
    c.textStyles.push_back(m_style);
    const auto &list = styles().textStyles;
    for (int i = 0; i < int(list.size()); ++i)
        if (list[i].jump) {
            m_style = i;
            break;
        }
    if (!styles().textStyle(m_style).jump)
        m_style = styleForFont(); // a style set without a link style gets one
    m_linkStyle = m_style;
}

void ImportRun::endLink()
{
    if (m_linkItems == 0 && m_data) {
        // A link with no text of its own (an icon the page's style sheet
        // draws, a target only): a zero-width blank holds it in the text.
        RichItem item = RichItem::textItem(QString(QChar(0x200B)),
                                           styles().textStyle(m_style).jump ? m_style : m_linkStyle);
        placeInParagraph(item);
        item.tag = linkTag();
        item.htmlInline = top().keptInline;
        if (pageGivesTextLook())
            item.htmlReadStyle = item.style;
        appendItem(*m_data, std::move(item));
    }
    if (m_data && size_t(m_linkItems) > m_linkPictures.size())
        for (const LinkPicture &picture : m_linkPictures)
            if (picture.data == m_data && picture.index < m_data->items.size()
                && m_data->items[picture.index].style == RichItemStyle::HotPicture) {
                QStringList &chain = m_data->items[picture.index].htmlInline;
                chain = picture.inlineRead;
                numberKept(chain);
            }
    m_linkPictures.clear();
    if (m_data)
        closeKept(top().keptInline, QStringLiteral("a"));
    m_linkPending = false;
    m_partInLink = false;
    m_linkAroundPart.clear();
    m_link.clear();
    Container &c = top();
    if (int(c.textStyles.size()) > m_linkDepth) {
        m_style = c.textStyles[m_linkDepth];
        c.textStyles.resize(m_linkDepth);
    } else {
        m_style = 0;
    }
    m_linkDepth = 0;
    fontFromStyle(m_style);
}

// ---------------------------------------------------------------------------
// Elements items keep

bool startsOrEndsBlock(const QString &name);

QString ImportRun::keptElement(const QString &name, bool directionOnly, bool withId)
{
    QString entry = QString::number(++m_elementSerial) + QLatin1Char(' ') + QString::number(top().lists.size())
                    + QLatin1Char(' ') + name;
    for (const HtmlAttribute &a : m_tokens->attributes) {
        const QString attribute = a.name.toLower();
        // Ids and names are anchors, written as such; an element's id (and
        // an "a"'s name) goes on the element again where its anchor still
        // stands. The "/" of "<hr />" ends the tag.
        const bool anchorOnElement = withId && !directionOnly;
        // "<a name=x id=x>" names one anchor: it keeps its id alone.
        const bool sameAsId = attribute == QLatin1String("name") && name == QLatin1String("a")
                              && removeLineEnds(a.value) == removeLineEnds(m_tokens->attribute(QStringLiteral("id")));
        if ((attribute == QLatin1String("id") && !anchorOnElement)
            || (attribute == QLatin1String("name") && (!(anchorOnElement && name == QLatin1String("a")) || sameAsId))
            || attribute.isEmpty() || attribute == QLatin1String("/"))
            continue;
        if (directionOnly && attribute != QLatin1String("dir") && attribute != QLatin1String("lang"))
            continue;
        entry += QLatin1Char(' ') + attribute + QStringLiteral("=\"") + removeLineEnds(keptAttributeValue(a.value))
                 + QLatin1Char('"');
    }
    return entry;
}

QString ImportRun::elementAsRead(const QString &name) const
{
    QString entry = name;
    for (const HtmlAttribute &a : m_tokens->attributes) {
        const QString attribute = a.name.toLower();
        if (attribute.isEmpty() || attribute == QLatin1String("/"))
            continue;
        entry += QLatin1Char(' ') + attribute + QStringLiteral("=\"") + removeLineEnds(keptAttributeValue(a.value))
                 + QLatin1Char('"');
    }
    return entry;
}

void ImportRun::leaveParagraphAround(Container &c)
{
    QStringList &kept = c.keptBlocks;
    if (c.paragraphAround.isEmpty() || kept.isEmpty() || kept.back() != c.paragraphAround)
        return;
    paragraphAroundEnded(c);
}

void ImportRun::paragraphAroundEnded(Container &c)
{
    const QString entry = std::exchange(c.paragraphAround, {});
    const auto numbered = m_numberedElements.find(entry.left(entry.indexOf(QLatin1Char(' '))).toInt());
    if (numbered == m_numberedElements.end() || !c.paragraphData)
        return;
    // Its items stay in it, which is written again without its end tag.
    const QString read = numbered->second;
    numbered->second += QStringLiteral(" /");
    RichItemList &items = c.paragraphData->items;
    for (size_t i = c.paragraphFrom; i < items.size(); ++i)
        for (QString &entry : items[i].htmlBlocks)
            if (entry == read)
                entry = numbered->second;
}

// Block elements open around the text, as browsers nest them: a "p" ends
// at the next block, a "dt" or "dd" at the next one of the same list, and
// what a list item holds at the item's end.
void ImportRun::keepEmptyHeading()
{
    const QStringList &kept = top().keptBlocks;
    if (!m_data || kept.isEmpty() || !isKeptHeading(kept.back()) || !m_pending.trimmed().isEmpty())
        return;
    const int serial = kept.back().left(kept.back().indexOf(QLatin1Char(' '))).toInt();
    if (m_numberedElements.count(serial))
        return; // an item stands in it
    m_pending.clear();
    RichItem item = RichItem::textItem(QString(), m_style, true, top().paraStyle);
    appendItem(*m_data, std::move(item));
    m_openPara = -1;
}

// A box the page left empty stays one, in its place: a script fills it
// ("<div id=main-nav></div>"), or its margins and look show without text
// ("<div class=contents>\n</div>", a list item's "<p class=first></p>",
// DocBook's "<p>\n</p>" after a "pre", whose margin is wider than the
// pre's). It becomes an empty paragraph that is the element itself.
void ImportRun::keepEmptyBox()
{
    const QStringList &kept = top().keptBlocks;
    const QString tag = kept.isEmpty() ? QString() : keptHtmlTag(kept.back());
    // A "div" without attributes shows nothing. An empty description
    // ("<dt>term</dt><dd></dd>", as gtk-doc's index writes each entry)
    // stays in the page's structure, which its style sheet may select.
    if (!m_data || (tag != QLatin1String("div") && tag != QLatin1String("p") && tag != QLatin1String("dd"))
        || (tag == QLatin1String("div") && kept.back().section(QLatin1Char(' '), 3).isEmpty())
        || !m_pending.trimmed().isEmpty())
        return;
    // An empty paragraph that breaks the page is read as that break.
    if (keptHtmlTag(kept.back()) == QLatin1String("p") && kept.back().contains(QLatin1String("page-break-")))
        return;
    const int serial = kept.back().left(kept.back().indexOf(QLatin1Char(' '))).toInt();
    if (m_numberedElements.count(serial))
        return; // an item stands in it
    const QString blanks = droppedLineBlanks();
    m_pending.clear();
    const size_t from = m_data->items.size();
    // First in a list item, it is the item's line, after its marker.
    const bool itemLine = top().markerPending;
    addPendingMarker(top(), true);
    appendItem(*m_data, RichItem::textItem(QString(), m_style, !itemLine, top().paraStyle));
    markEmptyElement(from, blanks);
    m_openPara = -1;
}

// Marks the paragraph appended since `from` as an empty element the page
// kept, with the blanks its line held; anchors waiting in front of it may
// have opened that paragraph before its own item.
void ImportRun::markEmptyElement(size_t from, const QString &blanks)
{
    for (size_t i = m_data->items.size(); i > from; --i)
        if (m_data->items[i - 1].newParagraph) {
            m_data->items[i - 1].htmlEmptyElement = true;
            m_data->items[i - 1].htmlBlanksBefore = blanks;
            m_data->items[i - 1].htmlBlanksRead = m_data->items[i - 1].text;
            return;
        }
}

// A paragraph the next block ends with nothing in it ("</PRE>\n<P>\n<HR>")
// is an empty one to browsers, whose margin shows: kept in front of that
// block. A block that nests in it leaves it open; a table may stand inside
// it (older pages), and a row or cell ends it where a table holds it.
void ImportRun::keepParagraphEndedEmpty(const QString &name)
{
    if (!m_data || name == QLatin1String("br") || name.startsWith(QLatin1Char('/')) || !startsOrEndsBlock(name)
        || tableOrPageElements().contains(name) || name == QLatin1String("div")
        || (keptBlockNames().contains(name) && name != QLatin1String("dt") && name != QLatin1String("dd")))
        return;
    const Container &c = top();
    if (c.keptBlocks.isEmpty() || keptHtmlTag(c.keptBlocks.back()) != QLatin1String("p")
        || c.keptBlocks.back() == c.paragraphAround)
        return;
    keepEmptyBox();
}

// A list the page left without items stays one, in its place ("<ul
// id=results></ul>" that a script fills, "<ul class=box></ul>" whose border
// shows): an empty paragraph that is the list element itself, as an empty
// box is (keepEmptyBox).
bool ImportRun::keepEmptyList(bool ordered)
{
    Container &c = top();
    if (!m_data || c.lists.empty() || c.listsTooDeep[ordered ? 1 : 0] > 0 || c.lists.back().ordered != ordered
        || c.lists.back().hasItem || c.lists.back().data != m_data || c.lists.back().items != m_data->items.size()
        || c.lists.back().element.isEmpty() || !m_pending.trimmed().isEmpty()
        || c.keptBlocks.size() >= HtmlImporter::MaxKeptNesting)
        return false;
    const QString element = c.lists.back().element;
    const QString blanks = droppedLineBlanks();
    m_pending.clear();
    popList(ordered);
    c.keptBlocks.append(element);
    const size_t from = m_data->items.size();
    appendItem(*m_data, RichItem::textItem(QString(), m_style, true, c.paraStyle));
    markEmptyElement(from, blanks);
    c.keptBlocks.removeLast();
    m_openPara = -1;
    return true;
}

// An empty span with attributes shows something without text ("<a
// href=x><span class=icondoc></span></a>", an icon the page's style sheet
// draws): a zero-width blank inside it holds it in its place, marked as the
// element alone (RichItem::htmlEmptyInline: the innermost of its elements
// but comments), so that text typed beside it does not go into it.
void ImportRun::keepEmptySpan()
{
    const OpenSpan span = std::exchange(m_openSpan, {});
    if (!m_data || span.data != m_data || m_data->items.size() != span.items || m_pending != span.pending
        || !m_pending.isEmpty() || top().keptInline.isEmpty() || top().keptInline.back() != span.entry)
        return;
    const bool linkStyle = !m_linkPending || styles().textStyle(m_style).jump;
    RichItem item = RichItem::textItem(QString(QChar(0x200B)), linkStyle ? m_style : m_linkStyle);
    placeInParagraph(item);
    keepLineStartBlanks(item);
    item.tag = linkTag();
    item.htmlInline = top().keptInline;
    item.htmlEmptyInline = true;
    if (pageGivesTextLook())
        item.htmlReadStyle = item.style;
    if (m_linkPending)
        ++m_linkItems;
    appendItem(*m_data, std::move(item));
}

// An empty span with an id names a place ("<span id=x></span>", as pandoc
// and docutils write jump targets), as does an empty "a" with an id and
// more ("<a id=x class=indexterm></a>"): its anchor keeps the element.
void ImportRun::endIdSpan()
{
    const OpenIdSpan span = std::exchange(m_idSpan, {});
    if (m_data && m_data->checkpoint && m_data->checkpoint->name == span.anchor && span.data == m_data
        && m_data->items.size() == span.items && m_pending == span.pending)
        m_data->checkpoint->htmlElement = span.element;
}

// The anchor of an empty element a page wrote last in a block, after the
// blocks and text inside it ("<nav><div>..</div><span id=skip></span></nav>"):
// a paragraph of its own at the block's end, not the next block's anchor.
void ImportRun::keepAnchorAtBlockEnd(const QString &name)
{
    const QStringList &kept = top().keptBlocks;
    if (!m_data || !m_data->checkpoint || m_data->checkpoint->htmlElement.isEmpty() || !m_data->checkpointBlocks
        || kept.isEmpty() || keptHtmlTag(kept.back()) != name || *m_data->checkpointBlocks != kept || m_openPara >= 0
        || !m_pending.trimmed().isEmpty() || !m_data->earlierCheckpoints.empty())
        return;
    const int serial = kept.back().left(kept.back().indexOf(QLatin1Char(' '))).toInt();
    if (!m_numberedElements.count(serial))
        return; // nothing else stands in the block
    appendItem(*m_data, RichItem::textItem(QString(), m_style, true, top().paraStyle));
    m_openPara = -1;
}

void ImportRun::trackBlock(const QString &name)
{
    if (!m_data)
        return; // between the cells of a table
    Container &c = top();
    QStringList &kept = c.keptBlocks;
    // An element that ends the paragraph around a block with the blocks
    // still open inside it ("<li><p><center>a<li>", "<div><p><center>a</div>")
    // ends it without its end tag too.
    const auto paragraphEnded = qScopeGuard([&] {
        if (!c.paragraphAround.isEmpty() && !kept.contains(c.paragraphAround))
            paragraphAroundEnded(c);
    });
    const bool closing = name.startsWith(QLatin1Char('/'));
    QString bare = closing ? name.mid(1) : name;
    const int depth = int(c.lists.size());
    const auto heading = [](const QString &n) {
        return n.size() == 2 && n.at(0) == QLatin1Char('h') && n.at(1) >= QLatin1Char('1') && n.at(1) <= QLatin1Char('6');
    };
    if (closing && heading(bare)) {
        // A heading's end tag ends the innermost heading open, whatever
        // its level, as browsers read "<h2>Title</h1>".
        for (qsizetype i = kept.size() - 1; i >= 0; --i)
            if (heading(keptHtmlTag(kept[i]))) {
                bare = keptHtmlTag(kept[i]);
                break;
            }
    }
    if (closing)
        keepAnchorAtBlockEnd(bare);
    if (closing) {
        // A block's end ends a paragraph open inside it; one left empty
        // ("</pre><p/>\n</div>": no empty element to browsers) stays.
        if (bare != QLatin1String("p") && bare != QLatin1String("br") && startsOrEndsBlock(bare) && !kept.isEmpty()
            && keptHtmlTag(kept.back()) == QLatin1String("p")) {
            if (kept.back() != c.paragraphAround)
                keepEmptyBox();
            leaveParagraphAround(c);
            kept.removeLast();
        }
        if (bare == QLatin1String("div")) {
            m_inPartBox = false; // it holds no box
            if (endsKeptElement(c.plainDivs)) {
                keepEmptyBox();
                closeKept(kept, bare);
            }
        } else if (keptBlockNames().contains(bare) && c.keptBlocksTooDeep > 0) {
            --c.keptBlocksTooDeep;
        } else if (bare == QLatin1String("p") || keptBlockNames().contains(bare)) {
            if (!kept.isEmpty() && keptHtmlTag(kept.back()) == bare)
                bare == QLatin1String("p") || bare == QLatin1String("dd") ? keepEmptyBox() : keepEmptyHeading();
            if (!kept.isEmpty() && keptHtmlTag(kept.back()) == bare) {
                if (kept.back() == c.paragraphAround)
                    c.paragraphAround.clear(); // ended as written
                kept.removeLast();
            } else if (bare != QLatin1String("p")) {
                closeKept(kept, bare);
            }
        } else if (bare == QLatin1String("ul") || bare == QLatin1String("ol")) {
            while (!kept.isEmpty() && keptHtmlDepth(kept.back()) > depth)
                kept.removeLast();
        }
        return;
    }
    if (bare != QLatin1String("br") && startsOrEndsBlock(bare) && !kept.isEmpty() && keptHtmlTag(kept.back()) == QLatin1String("p")) {
        const QString &paragraph = kept.back();
        const bool nests = bare == QLatin1String("div") || (keptBlockNames().contains(bare) && bare != QLatin1String("dt")
                                                             && bare != QLatin1String("dd"));
        if (nests && !paragraph.contains(QLatin1String(" rvps")) && c.paragraphAround.isEmpty()
            && !m_numberedElements.count(paragraph.left(paragraph.indexOf(QLatin1Char(' '))).toInt())) {
            c.paragraphAround = paragraph;
            c.paragraphFrom = m_data->items.size();
            c.paragraphData = m_data;
        } else {
            leaveParagraphAround(c);
            kept.removeLast();
        }
    }
    if (bare == QLatin1String("li")) {
        while (!kept.isEmpty() && keptHtmlDepth(kept.back()) >= depth && depth > 0)
            kept.removeLast();
        return;
    }
    if (bare == QLatin1String("dt") || bare == QLatin1String("dd")) {
        for (qsizetype i = kept.size() - 1; i >= 0 && keptHtmlTag(kept[i]) != QLatin1String("dl"); --i) {
            const QString tag = keptHtmlTag(kept[i]);
            if (tag == QLatin1String("dt") || tag == QLatin1String("dd")) {
                // A description the next one ends with nothing in it
                // ("<dd><dt>") is an empty one to browsers, as "<dd></dd>".
                if (tag == QLatin1String("dd") && i == kept.size() - 1)
                    keepEmptyBox();
                kept.erase(kept.begin() + i, kept.end());
                break;
            }
            // Another block left open in the term or description holds the
            // next one, as browsers read it ("<dt><center>term<dd>"); only
            // a box, a paragraph or an address gives way.
            if (tag != QLatin1String("div") && tag != QLatin1String("p") && tag != QLatin1String("address"))
                break;
        }
    }
    // A "p" is kept only inside another kept element; elsewhere the
    // paragraph's own style says all.
    // A heading ends at the start of another one, as browsers read it.
    if (heading(bare) && !kept.isEmpty() && heading(keptHtmlTag(kept.back())))
        kept.removeLast();
    const bool directional = saysDirectionOrLanguage(*m_tokens);
    if (bare == QLatin1String("div")) {
        // A "div" is kept with its attributes (class, style, direction).
        const bool partBox = m_tokens->attribute(QStringLiteral("class")) == QLatin1String(HtmlImporter::PartBoxClass);
        m_inPartBox = partBox;
        if (!partBox && kept.size() < HtmlImporter::MaxKeptNesting
            && c.plainDivs.size() <= size_t(HtmlImporter::MaxKeptNesting)) {
            kept.append(keptElement(bare, false, true));
            c.plainDivs.push_back(0);
        } else {
            ++c.plainDivs.back();
        }
        // Inside kept blocks the part is a paragraph of its own, as read,
        // not a further line of the text before it.
        if (partBox && !kept.isEmpty() && kept.size() < HtmlImporter::MaxKeptNesting)
            kept.append(keptElement(QStringLiteral("p"), true));
    } else if (keptBlockNames().contains(bare) && kept.size() >= HtmlImporter::MaxKeptNesting) {
        ++c.keptBlocksTooDeep;
    } else if (keptBlockNames().contains(bare)) {
        kept.append(keptElement(bare, false, true));
    } else if (bare == QLatin1String("p") && !c.editorParagraph && kept.size() < HtmlImporter::MaxKeptNesting) {
        // A paragraph of another program: its element with its attributes
        // (class, style), written again while it keeps the style read.
        kept.append(keptElement(bare, false, true));
    } else if (bare == QLatin1String("p") && (!kept.isEmpty() || directional)
               && kept.size() < HtmlImporter::MaxKeptNesting) {
        // Its style is the paragraph's; its direction and language are its own.
        kept.append(keptElement(bare, true));
    }
}

// Code and other inline elements: shown in their font and kept. False when
// `name` is none of them.
bool ImportRun::trackInline(const QString &name)
{
    const bool closing = name.startsWith(QLatin1Char('/'));
    const QString bare = closing ? name.mid(1) : name;
    const bool fixed = fixedFontElements().contains(bare);
    const auto look = keptInlineLooks().constFind(bare);
    // A page's own element is kept as written; one that holds nothing stays
    // in its place as an empty span does.
    const bool custom = isCustomElementName(bare);
    if (!fixed && bare != QLatin1String("var") && look == keptInlineLooks().constEnd() && !custom)
        return false;
    flushLines();
    if (m_inlineAsBlock) {
        // An element around blocks is a block of its own: what it holds
        // starts and ends a paragraph.
        m_openPara = -1;
        if (closing) {
            closeKept(top().keptBlocks, bare);
            restoreStyle();
            return true;
        }
    } else if (closing) {
        if (m_data && top().keptInlineTooDeep > 0) {
            --top().keptInlineTooDeep;
            restoreStyle();
        } else if (m_data) {
            if (custom && !m_openSpan.entry.isEmpty() && keptHtmlTag(m_openSpan.entry) == bare)
                keepEmptySpan();
            if (closeKept(top().keptInline, bare))
                restoreStyle();
        }
        return true;
    }
    if (!m_data)
        return true;
    if (m_pending == QLatin1String(" "))
        flush(true); // a blank in front of the element is no part of it
    if (fixed)
        m_font.name = m_set.fixedFontName;
    else if (bare == QLatin1String("var"))
        m_font.italic = true;
    else if (look != keptInlineLooks().constEnd() && look.value())
        m_font.*look.value() = true;
    selectStyle(true);
    if (m_inlineAsBlock) {
        top().keptBlocks.append(keptElement(bare, false, true));
    } else if (top().keptInline.size() >= HtmlImporter::MaxKeptNesting) {
        ++top().keptInlineTooDeep;
    } else {
        top().keptInline.append(keptElement(bare, false, true));
        if (custom)
            m_openSpan = {top().keptInline.back(), m_data, m_data->items.size(), m_pending};
    }
    return true;
}

bool ImportRun::inlineHoldsBlock(const QString &name)
{
    const bool closing = name.startsWith(QLatin1Char('/'));
    const QString bare = closing ? name.mid(1) : name;
    if (!m_data || (!fixedFontElements().contains(bare) && bare != QLatin1String("var")
                    && !keptInlineLooks().contains(bare) && !isCustomElementName(bare)))
        return false;
    const Container &c = top();
    if (closing) {
        // It ends the innermost one of its name: one kept as a block only
        // when no inline one is open.
        return std::none_of(c.keptInline.begin(), c.keptInline.end(),
                            [&](const QString &entry) { return keptHtmlTag(entry) == bare; })
               && std::any_of(c.keptBlocks.begin(), c.keptBlocks.end(),
                              [&](const QString &entry) { return keptHtmlTag(entry) == bare; });
    }
    // In a paragraph of the page, a block ends the paragraph and the
    // element with it; a text style the element cannot keep stays inline.
    if (c.keptBlocks.size() >= HtmlImporter::MaxKeptNesting || c.keptInlineTooDeep > 0
        || (!c.keptBlocks.isEmpty() && keptHtmlTag(c.keptBlocks.back()) == QLatin1String("p")))
        return false;
    // Elements that end the element rather than start inside it: the
    // next item of its list, term or row.
    static const QSet<QString> endsIt = {"li", "dt", "dd", "tr", "td", "th", "thead", "tbody", "tfoot",
                                         "caption", "body", "html", "br"};
    constexpr int MaxTokensAhead = 2000;
    constexpr qint64 MaxTokensAheadOfPage = 200000;
    HtmlTokenizer ahead = *m_tokens;
    int nested = 0;
    for (int i = 0; i < MaxTokensAhead && !ahead.atEnd() && m_tokensReadAhead < MaxTokensAheadOfPage; ++i) {
        ahead.next();
        ++m_tokensReadAhead;
        if (ahead.kind != HtmlTokenizer::Tag)
            continue;
        const QString tag = ahead.text.toLower();
        if (tag == QLatin1String("script") || tag == QLatin1String("style")) {
            ahead.takeRawText(tag);
            continue;
        }
        if (tag == bare) {
            ++nested;
        } else if (tag == QLatin1Char('/') + bare) {
            if (nested-- == 0)
                return false;
        } else if (startsOrEndsBlock(tag)) {
            return !tag.startsWith(QLatin1Char('/')) && !endsIt.contains(tag);
        }
    }
    return false;
}

void ImportRun::trackFormatting(const QString &name)
{
    const bool closing = name.startsWith(QLatin1Char('/'));
    const QString bare = closing ? name.mid(1) : name;
    if (!m_data || !keptFormattingNames().contains(bare))
        return;
    Container &c = top();
    if (closing) {
        // One that held nothing stays in its place as an empty span does
        // ("<hr> <strong></strong>").
        if (!m_openSpan.entry.isEmpty() && keptHtmlTag(m_openSpan.entry) == bare)
            keepEmptySpan();
        // The innermost one of that name ends; those inside it go on, as
        // browsers read "<b><i>x</b>y</i>".
        for (qsizetype i = c.keptInline.size() - 1; i >= 0; --i)
            if (keptHtmlTag(c.keptInline[i]) == bare) {
                c.keptInline.removeAt(i);
                return;
            }
        if (c.formattingTooDeep > 0)
            --c.formattingTooDeep;
        return;
    }
    flushLines();
    // A blank in front of the element is no part of it ("</b> <b>"): its
    // underline, background and wrapping are those of the text around.
    if (m_pending == QLatin1String(" "))
        flush(true);
    if (c.keptInline.size() >= HtmlImporter::MaxKeptNesting) {
        ++c.formattingTooDeep;
    } else {
        c.keptInline.append(keptElement(bare, false, true));
        m_openSpan = {c.keptInline.back(), m_data, m_data->items.size(), m_pending};
    }
}

void ImportRun::keepBlankInside(const QString &closing)
{
    // A blank alone at the end of a kept span, text-formatting or code
    // element ("<span class=w> </span>", "<code>--param\n\t</code>  |")
    // is its text, not the next one's: a browser shows it in the
    // element's font.
    if (m_pending != QLatin1String(" ") || !m_data || top().keptInline.isEmpty())
        return;
    const QString bare = closing.mid(1);
    if (keptHtmlTag(top().keptInline.back()) == bare
        && (bare == QLatin1String("span") || keptFormattingNames().contains(bare)
            || fixedFontElements().contains(bare) || bare == QLatin1String("var") || keptInlineLooks().contains(bare)))
        flush(true);
}

bool ImportRun::pageGivesTextLook() const
{
    if (!m_data)
        return false;
    const Container &c = m_stack.back();
    // A header cell's text is bold by its "th", which is written again.
    if (c.keptInlineTooDeep > 0 || c.keptBlocksTooDeep > 0 || c.formattingTooDeep > 0)
        return false;
    // Spans the editor wrote (or too deep to keep) give the look by their class.
    for (const int plain : c.plainSpans)
        if (plain > 0)
            return false;
    // A link the editor wrote names its style by its class.
    if (m_linkPending)
        return std::any_of(c.keptInline.begin(), c.keptInline.end(),
                           [](const QString &entry) { return keptHtmlTag(entry) == QLatin1String("a"); });
    return true;
}

bool ImportRun::pageGivesParaStyle() const
{
    // Alignments of captions are the paragraph style's alone; a cell's is
    // its tag's, which is written as read while the cell keeps its look.
    const Container &c = m_stack.back();
    const int ownAlign = c.kind == CellKind && !c.aligns.empty() ? c.aligns.front() : HtmlAlign::Left;
    return m_data && !m_inPartBox && !c.editorParagraph && c.captionStyle < 0 && currentAlign(c) == ownAlign;
}

void ImportRun::markPageParagraph(RichItem &first)
{
    // A list item's paragraph style is written with its list.
    if (first.style != RichItemStyle::ListMarker && pageGivesParaStyle())
        first.htmlReadParaStyle = first.paraStyle;
}

void ImportRun::markAnchorOutsideBlocks(RichItem &first, const std::optional<QStringList> &anchorBlocks)
{
    if (first.checkpoint)
        markAnchorOutsideBlocks(*first.checkpoint, first.htmlBlocks, anchorBlocks);
}

void ImportRun::markAnchorOutsideBlocks(RichCheckpoint &anchor, const QStringList &paragraphBlocks,
                                        const std::optional<QStringList> &anchorBlocks)
{
    if (!anchorBlocks)
        return;
    qsizetype shared = 0;
    while (shared < anchorBlocks->size() && shared < paragraphBlocks.size()
           && anchorBlocks->at(shared) == paragraphBlocks.at(shared))
        ++shared;
    if (shared < paragraphBlocks.size())
        anchor.htmlBlocksOpen = int(shared);
}

// A table's "colgroup" and "col" tags before its first row, kept on the
// table (RichTable::htmlColumns). False when `name` is none of them.
bool ImportRun::keepColumnTag(const QString &name)
{
    if (name != QLatin1String("col") && name != QLatin1String("colgroup") && name != QLatin1String("/colgroup")
        && name != QLatin1String("/col"))
        return false;
    if (!m_table || m_data || m_ignoredTables > 0 || m_table->row >= 0 || name == QLatin1String("/col"))
        return true;
    QStringList &kept = m_table->table.htmlColumns;
    if (kept.size() < HtmlImporter::MaxColumnTags)
        kept.append(name.startsWith(QLatin1Char('/')) ? name : keptTag(name, m_tokens->attributes));
    return true;
}

// ---------------------------------------------------------------------------
// The tag table

void ImportRun::setPageColour(BgrColor colour, int rank)
{
    if (rank < m_pageColourRank)
        return;
    m_pageColourRank = rank;
    m_stack.front().background = colour;
    m_result.styles.backgroundColor = colour;
}

void ImportRun::setPageColour(const CssBackground &background, bool bodyStyle)
{
    if (!background.color.isValid())
        return;
    // What shows through a page without a colour is the window's own.
    const BgrColor colour = backgroundOf(background.color, m_set.backgroundColor, styles().textStyles[0].font.color);
    const int rank = bodyStyle ? (background.important ? ImportantBodyStyleRank : BodyStyleRank)
                               : (background.important ? ImportantSheetRank : StyleSheetRank);
    setPageColour(colour, rank);
}

// Which open elements keep white space. A page's linked style sheet beside
// it is read for its rules too. Keeping a line end where a browser joins
// it shows the same, so descendant and sibling parts of a selector are not
// matched: its last compound is enough.
void ImportRun::trackLineEndKeeping(const QString &name)
{
    static const QSet<QString> empty = {"br", "img", "hr", "meta", "link", "input", "col", "base", "wbr",
                                        "area", "source", "track", "embed", "param"};
    const HtmlAttributes &a = m_tokens->attributes;
    if (name == QLatin1String("link") && !m_set.basePath.isEmpty() && m_readStyleSheets < HtmlImporter::MaxReadStyleSheets
        && htmlAttribute(a, QStringLiteral("rel")).toLower().split(QLatin1Char(' ')).contains(QLatin1String("stylesheet"))) {
        const QString href = htmlAttribute(a, QStringLiteral("href")).trimmed().section(QLatin1Char('?'), 0, 0);
        if (!href.isEmpty() && !href.contains(QLatin1Char(':')) && !href.startsWith(QLatin1Char('/'))) {
            ++m_readStyleSheets;
            QFile sheet(m_set.basePath + href);
            if (sheet.size() <= HtmlImporter::MaxReadStyleSheetBytes && sheet.open(QIODevice::ReadOnly))
                addLineEndKeepingSelectors(QString::fromUtf8(sheet.read(HtmlImporter::MaxReadStyleSheetBytes)),
                                           m_lineEndSelectors, HtmlImporter::MaxLineEndRules);
        }
    }
    if (name.startsWith(QLatin1Char('/'))) {
        const QString bare = name.mid(1);
        for (size_t i = m_lineEndElements.size(); i > 0; --i)
            if (m_lineEndElements[i - 1].first == bare) {
                m_lineEndElements.resize(i - 1);
                break;
            }
        return;
    }
    if (empty.contains(name) || m_lineEndElements.size() >= size_t(HtmlImporter::MaxKeptNesting) * 4)
        return;
    bool keeps = keepsLineEndsHere() || keepsLineEnds(styleValue(htmlAttribute(a, QStringLiteral("style")),
                                                                  QLatin1String("white-space")));
    if (!keeps && !m_lineEndSelectors.isEmpty()) {
        const QStringList classes = htmlAttribute(a, QStringLiteral("class")).toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString id = htmlAttribute(a, QStringLiteral("id")).toLower();
        for (const QString &selector : std::as_const(m_lineEndSelectors))
            if ((keeps = selectorNames(selector, name, classes, id)))
                break;
    }
    m_lineEndElements.emplace_back(name, keeps);
}

void ImportRun::skipTo(const QString &closing, bool styleElement)
{
    const QString raw = m_tokens->takeRawText(closing.mid(1));
    if (styleElement) {
        setPageColour(pageBackgroundOfStyleSheet(raw), false);
        addLineEndKeepingSelectors(raw, m_lineEndSelectors, HtmlImporter::MaxLineEndRules);
    }
    if (!m_tokens->atEnd())
        m_tokens->next(); // the closing tag
}

// Elements a browser shows as blocks of their own that have no other
// meaning here.
const QSet<QString> &blockElements()
{
    static const QSet<QString> names = {"address", "article", "aside", "blockquote", "dd", "details",
                                        "dialog", "dl", "dt", "fieldset", "figcaption", "figure",
                                        "footer", "form", "header", "hgroup", "legend", "main",
                                        "nav", "search", "section", "summary"};
    return names;
}

void ImportRun::addAnchor(const QString &name)
{
    const QString anchor = removeLineEnds(name);
    if (anchor.isEmpty())
        return;
    if (!m_data) {
        m_heldAnchors.append(anchor);
        return;
    }
    if (m_data->checkpoint && m_openPara < 0 && top().markerPending && !top().markerCheckpoint) {
        // The item's own id before its first picture ("<li id=a><img id=b>"):
        // the earlier one is the marker's.
        top().markerCheckpoint = std::exchange(m_data->checkpoint, std::nullopt);
    } else if (m_data->checkpoint && m_openPara < 0) {
        // Between blocks: the earlier one waits for the next paragraph.
        m_data->earlierCheckpoints.push_back(std::move(*m_data->checkpoint));
        m_data->checkpoint.reset();
        m_data->earlierCheckpointBlocks.resize(m_data->earlierCheckpoints.size() - 1);
        m_data->earlierCheckpointBlocks.push_back(std::exchange(m_data->checkpointBlocks, std::nullopt));
    } else if (m_data->checkpoint) {
        // One item carries one checkpoint: the earlier one gets an empty item.
        RichItem holder = RichItem::textItem(QString(), m_style);
        placeInParagraph(holder);
        appendItem(*m_data, std::move(holder));
    }
    m_data->checkpoint = RichCheckpoint{anchor, QString()};
    m_data->checkpointBlocks.reset();
    if (m_openPara < 0)
        m_data->checkpointBlocks = top().keptBlocks;
}

// Tags (lower case) in front of which a line of text ends, as browsers
// show them.
bool startsOrEndsBlock(const QString &name)
{
    static const QSet<QString> names = {
        "p", "div", "center", "br", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "ul", "ol", "li", "table", "caption",
        "tr", "td", "th", "thead", "tbody", "tfoot", "pre", "xmp", "body", "html"};
    const QString bare = name.startsWith(QLatin1Char('/')) ? name.mid(1) : name;
    return names.contains(bare) || blockElements().contains(bare);
}

// ---------------------------------------------------------------------------
// Comments of the body

// Comments held at once for the next item; a page with more in one place
// keeps the first ones.
constexpr size_t MaxHeldComments = 1000;
// How far back a comment looks for the run it follows.
constexpr int MaxRunsBack = 64;

bool carriesComments(const RichItem &item)
{
    return (item.isText() && !item.text.isEmpty()) || item.style == RichItemStyle::Picture
           || item.style == RichItemStyle::HotPicture;
}

void ImportRun::keepComment(const QString &text)
{
    if (!m_set.keepComments || !m_commentsInBody || !text.startsWith(QLatin1String("<!--")) || m_ignoredTables > 0
        || m_comments.size() >= MaxHeldComments)
        return;
    HeldComment c;
    c.text = text;
    c.data = m_data;
    if (m_data) {
        flushLines(); // the text in front of it stays in front of it
        c.blocks = top().keptBlocks;
        c.depth = top().keptInline.size();
        c.afterParagraph = m_openPara == -1;
    } else if (m_table) {
        // Between the rows, or between the cells of a row.
        c.slot = m_table->row < 0 || m_rowClosed || m_table->col < 0 ? CommentSlot::BeforeRow
                                                                     : CommentSlot::BeforeCell;
    } else {
        return;
    }
    m_comments.push_back(std::move(c));
}

// A block's tag after comments in the text: they stood in front of the
// block that starts, or after the text of one that ends.
void ImportRun::commentsBeforeTag(const QString &name)
{
    if (name == QLatin1String("/head") || name == QLatin1String("body"))
        m_commentsInBody = true;
    if (name == QLatin1String("tr"))
        m_rowClosed = false;
    else if (name == QLatin1String("/tr"))
        m_rowClosed = true;
    if (m_comments.empty() || !m_data || !startsOrEndsBlock(name))
        return;
    static const QSet<QString> notABlockStart = {"br", "tr", "td", "th", "caption", "thead", "tbody", "tfoot"};
    if (name.startsWith(QLatin1Char('/')) || notABlockStart.contains(name)) {
        commentsAfterLastRun(m_data, m_data->items, CommentSlot::AfterText);
        return;
    }
    const char16_t slot = name == QLatin1String("li")      ? CommentSlot::BeforeListItem
                          : name == QLatin1String("table") ? CommentSlot::BeforeTable
                                                           : CommentSlot::BeforeBlock;
    for (HeldComment &c : m_comments)
        if (c.data == m_data && c.slot == CommentSlot::InText)
            c.slot = slot;
}

qsizetype ImportRun::blocksOpenAt(const HeldComment &c, const QStringList &chain) const
{
    qsizetype shared = 0;
    for (; shared < c.blocks.size() && shared < chain.size(); ++shared) {
        const QString &entry = c.blocks[shared];
        if (entry == chain[shared])
            continue;
        const auto numbered = m_numberedElements.find(entry.left(entry.indexOf(QLatin1Char(' '))).toInt());
        if (numbered == m_numberedElements.end() || numbered->second != chain[shared])
            break;
    }
    return shared;
}

void ImportRun::placeOutsideBlocks(const HeldComment &c, const QStringList &chain, char16_t &slot, qsizetype &depth) const
{
    // A paragraph's own "p" has its slots of its own.
    const qsizetype blocks = !chain.isEmpty() && keptHtmlTag(chain.back()) == QLatin1String("p") ? chain.size() - 1
                                                                                                 : chain.size();
    const qsizetype open = blocksOpenAt(c, chain);
    if (open >= blocks)
        return;
    if (slot == CommentSlot::AfterText || slot == CommentSlot::AfterBlock)
        slot = CommentSlot::AfterKeptBlock;
    else if (slot == CommentSlot::BeforeBlock || slot == CommentSlot::BeforeTable)
        slot = CommentSlot::BeforeKeptBlock;
    else
        return;
    depth = open;
}

void ImportRun::placeComments(RichItem &item)
{
    if (m_comments.empty())
        return;
    if (!carriesComments(item)) {
        // A line keeps those that stood in front of it ("<!-- x --><hr>").
        if (item.style != RichItemStyle::BreakLine)
            return;
        std::vector<HeldComment> others;
        for (HeldComment &c : std::exchange(m_comments, {})) {
            char16_t slot = c.slot;
            qsizetype depth = 0;
            if (c.data != m_data || slot != CommentSlot::BeforeBlock) {
                others.push_back(std::move(c));
                continue;
            }
            placeOutsideBlocks(c, item.htmlBlocks, slot, depth);
            item.htmlInline.append(keptCommentEntry(++m_elementSerial, slot, c.text, depth));
        }
        m_comments = std::move(others);
        return;
    }
    for (HeldComment &c : std::exchange(m_comments, {})) {
        char16_t slot = c.slot;
        qsizetype depth = 0;
        if (item.newParagraph && c.data == m_data && slot == CommentSlot::BeforeBlock)
            placeOutsideBlocks(c, item.htmlBlocks, slot, depth);
        if (slot == CommentSlot::BeforeKeptBlock) {
            item.htmlInline.append(keptCommentEntry(++m_elementSerial, slot, c.text, depth));
            continue;
        }
        const QString entry = keptCommentEntry(++m_elementSerial, c.slot, c.text);
        if (c.slot != CommentSlot::InText) {
            item.htmlInline.append(entry);
            continue;
        }
        // After the first `depth` elements of the chain and the comments
        // already there.
        qsizetype at = 0;
        for (qsizetype elements = 0; at < item.htmlInline.size(); ++at) {
            const bool comment = isKeptComment(item.htmlInline[at]);
            if (!comment && elements == c.depth)
                break;
            if (!comment)
                ++elements;
        }
        item.htmlInline.insert(at, entry);
    }
}

bool ImportRun::commentsAfterLastRun(Data *data, RichItemList &items, char16_t slot)
{
    if (std::none_of(m_comments.begin(), m_comments.end(), [data](const HeldComment &c) { return c.data == data; }))
        return true;
    RichItem *last = nullptr;
    size_t lastAt = 0;
    for (int back = 0; back < MaxRunsBack && back < int(items.size()) && !last; ++back) {
        lastAt = items.size() - 1 - size_t(back);
        RichItem &item = items[lastAt];
        // A comment after a table's end stays after it ("</table><!-- x
        // --></div>"), kept on the table.
        if (carriesComments(item) || (slot == CommentSlot::AfterText && item.style == RichItemStyle::Table))
            last = &item;
    }
    if (!last)
        return false;
    std::vector<HeldComment> others;
    for (HeldComment &c : std::exchange(m_comments, {})) {
        if (c.data == data) {
            char16_t where = last->style == RichItemStyle::Table                   ? CommentSlot::AfterTable
                             : slot == CommentSlot::AfterText && c.afterParagraph ? CommentSlot::AfterBlock
                                                                                   : slot;
            qsizetype depth = c.depth;
            if (data == m_data && last->style != RichItemStyle::Table) {
                // The blocks of its paragraph, on the paragraph's first item.
                size_t first = lastAt;
                while (first > 0 && !items[first].newParagraph)
                    --first;
                placeOutsideBlocks(c, items[first].htmlBlocks, where, depth);
            }
            QStringList entries{keptCommentEntry(++m_elementSerial, where, c.text, depth)};
            numberKept(entries);
            last->htmlInline.append(entries.front());
        } else {
            others.push_back(std::move(c));
        }
    }
    m_comments = std::move(others);
    return true;
}

// The comments between the last row and the end of the table, and those of
// its cells still held, after the text of its last cell that has any.
void ImportRun::commentsAtTableEnd(TableBuilder &t)
{
    for (HeldComment &c : m_comments)
        if (c.data && c.data->table == &t)
            c.data = nullptr;
    for (int r = t.rows - 1; r >= 0; --r)
        for (int col = t.cols - 1; col >= 0; --col)
            if (Data *cell = t.grid[r][col].data.get(); cell && commentsAfterLastRun(nullptr, cell->items, CommentSlot::TableEnd))
                return;
    // A table without text: in front of what follows it.
    for (HeldComment &c : m_comments)
        if (!c.data)
            c.slot = CommentSlot::BeforeBlock;
}

void ImportRun::handleTagAndId(const QString &name)
{
    // A span in it: the span with the id holds more than its anchor.
    if (name == QLatin1String("span"))
        m_idSpan = {};
    else if (name == QLatin1String("/span") && !m_idSpan.anchor.isEmpty())
        endIdSpan();
    // Any element's "id" is an anchor that links name, as a named "a" is
    // (the "a" tag reads its own, after its name). Empty elements and tables
    // carry it in front of what they add; other elements on their first item.
    static const QSet<QString> before = {"img", "hr", "br", "table"};
    static const QSet<QString> notShown = {"head", "title", "meta", "link", "base", "script", "style", "noembed"};
    const QString id = name.startsWith(QLatin1Char('/')) || name == QLatin1String("a") || notShown.contains(name)
                           ? QString()
                           : removeLineEnds(m_tokens->attribute(QStringLiteral("id")));
    const bool first = !id.isEmpty() && before.contains(name);
    m_inlineAsBlock = inlineHoldsBlock(name);
    const bool block = startsOrEndsBlock(name) || m_inlineAsBlock;
    if (block) {
        // The line end in front of "</pre>", and inside "pre" in front of
        // any other block ("<pre><li>one\n</li>"), ends the last line; it
        // adds no empty one (as browsers show it). A line break stays one.
        // One right after a line break ("<br>\n</pre>") ends the empty line
        // that break began, which browsers show.
        const bool endsLine = name == QLatin1String("/pre") || (!m_tokens->collapseBlanks && name != QLatin1String("br"));
        const bool endsLineAfterBreak = m_data && m_data->breakInBlock && m_openPara < 0
                                        && (m_pending == QLatin1String("\n") || m_pending == QLatin1String("\r")
                                            || m_pending == QLatin1String("\r\n"));
        if (endsLine && endsLineAfterBreak) {
            m_pending.clear();
            addLineAfterBreak();
        } else if (endsLine && (m_pending.endsWith(QLatin1Char('\n')) || m_pending.endsWith(QLatin1Char('\r')))) {
            m_pending.chop(1);
        }
        endBlankBeforeBlock(name);
        // An anchor after a line's last text stays at the end of that line
        // ("Out</a> <a name=top></a></p>"), not in front of the next one.
        if (m_data && m_data->checkpoint && m_openPara >= 0 && m_openPara == top().paraStyle
            && !m_data->items.empty()) {
            RichItem holder = RichItem::textItem(QString(), m_style);
            placeInParagraph(holder);
            appendItem(*m_data, std::move(holder));
        }
        // A break is one inside its block, with the text that followed it there.
        if (name != QLatin1String("br") && m_data) {
            // One that ended the block's last line of text stays after it.
            if (!m_data->lineEndBreak.isEmpty() && m_data->lineEndBreakItems == m_data->items.size()
                && m_pending.trimmed().isEmpty() && m_data->items.back().isText()
                && !m_data->items.back().text.isEmpty()) {
                QStringList entry{m_data->lineEndBreak};
                numberKept(entry);
                m_data->items.back().htmlBreakAfter = entry.front();
            }
            m_data->lineEndBreak.clear();
            m_data->pendingBreak.clear();
            m_data->breakInBlock = false;
            m_data->preBreak.clear();
        }
    }
    keepParagraphEndedEmpty(name);
    if (first) {
        flushLines();
        addAnchor(id);
    }
    commentsBeforeTag(name);
    if (!name.startsWith(QLatin1Char('/')))
        trackFormatting(name);
    else
        keepBlankInside(name);
    handleTag(name);
    if (name.startsWith(QLatin1Char('/')))
        trackFormatting(name);
    trackBlock(name);
    // White space in front of a block's first text is none.
    if (block)
        m_tokens->afterBlank = true;
    // Ids of rows (met outside any cell) go, in their order, to the next cell.
    if (m_data && !m_heldAnchors.isEmpty()) {
        for (const QString &anchor : std::exchange(m_heldAnchors, {}))
            addAnchor(anchor);
    }
    if (!id.isEmpty() && !first) {
        flushLines(); // text before an inline element stays before its anchor
        addAnchor(id);
        if (name == QLatin1String("span") && m_data && m_data->checkpoint)
            m_idSpan = {elementAsRead(name), m_data->checkpoint->name, m_data, m_data->items.size(), m_pending};
    }
}

void ImportRun::handleTag(const QString &name)
{
    HtmlTokenizer &tk = *m_tokens;
    const HtmlAttributes &a = tk.attributes;
    auto startHeading = [&](int points) {
        flushLines();
        // The heading is a paragraph of its own, right after what comes
        // before it: an empty line in front of it would be a line the page
        // does not have, and a save would write it into the page.
        m_openPara = -1;
        m_font.size = points;
        m_font.bold = true;
        m_font.italic = m_font.underline = m_font.strikeOut = false;
        selectStyle(true);
    };
    static const QStringList inlineOpen = {"b", "strong", "i", "em", "strike"};
    static const QStringList inlineClose = {"/b", "/strong", "/i", "/em", "/strike"};
    static bool FontInfo::*const inlineBits[] = {&FontInfo::bold, &FontInfo::bold, &FontInfo::italic,
                                                  &FontInfo::italic, &FontInfo::strikeOut};

    if (trackInline(name) || keepColumnTag(name))
        return;
    if (name == QLatin1String("title")) {
        QString title;
        while (!tk.atEnd()) {
            tk.next();
            if (tk.kind == HtmlTokenizer::Tag && tk.text.toLower() == QLatin1String("/title"))
                break;
            if (tk.kind == HtmlTokenizer::Text)
                title += tk.text;
        }
        m_result.title = title;
        tk.afterBlank = true;
    } else if (name == QLatin1String("meta")) {
        const QString metaName = htmlAttribute(a, QStringLiteral("name"));
        if (!metaName.isEmpty())
            m_result.meta.append(metaName + QLatin1Char('=') + htmlAttribute(a, QStringLiteral("content")));
        tk.afterBlank = true;
    } else if (name == QLatin1String("body")) {
        if (BgrColor c; attributeColour(a, QStringLiteral("bgcolor"), c))
            setPageColour(c, BgcolorRank);
        if (BgrColor c; attributeColour(a, QStringLiteral("text"), c)) {
            styles().textStyles[0].font.color = c;
            if (m_style == 0)
                m_font.color = c;
        }
        setPageColour(cssBackground(htmlAttribute(a, QStringLiteral("style"))), true);
        attributeColour(a, QStringLiteral("link"), m_linkColor);
        if (hasHtmlAttribute(a, QStringLiteral("background")))
            m_result.backgroundPicture = loadPicture(htmlAttribute(a, QStringLiteral("background")), 0, 0, false);
    } else if (name == QLatin1String("table")) {
        flushLines();
        addPendingMarker(top());
        startTable();
    } else if (name == QLatin1String("caption")) {
        startCaption();
    } else if (name == QLatin1String("/caption")) {
        endCaption();
    } else if (name == QLatin1String("/table")) {
        flushLines();
        endCaption();
        addPendingMarker(top()); // an empty item at the end of a cell
        if (m_ignoredTables > 0)
            --m_ignoredTables;
        else
            closeTable();
    } else if (name == QLatin1String("thead") || name == QLatin1String("/thead") || name == QLatin1String("tbody")
               || name == QLatin1String("/tbody") || name == QLatin1String("tfoot") || name == QLatin1String("/tfoot")) {
        rowGroupTag(name);
    } else if (name == QLatin1String("tr") || name == QLatin1String("/tr") || name == QLatin1String("td")
               || name == QLatin1String("th") || name == QLatin1String("/td") || name == QLatin1String("/th")) {
        flushLines();
        addPendingMarker(top()); // an empty item at the end of a cell
        if (m_ignoredTables > 0) {
            flushLines(); // the cells of a table nested too deep: their text stays in the enclosing cell
            return;
        }
        endCaption(); // a caption left open ends where the rows begin
        if (name == QLatin1String("tr")) {
            startRow();
        } else if (name == QLatin1String("/tr")) {
            flushLines();
            endCell();
            leaveDownTo(RowKind);
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            startCell(name == QLatin1String("th"));
        } else {
            flushLines();
            if (m_data && m_data->table) {
                endCell();
                tk.afterBlank = true;
                if (name == QLatin1String("/th"))
                    restoreStyle();
            }
        }
    } else if (name == QLatin1String("ol")) {
        flushLines();
        addPendingMarker(top()); // an item that begins with a list
        const int code = listTypeFromAttr(htmlAttribute(a, QStringLiteral("type")), HtmlMarker::Decimal);
        const int start = toInt(htmlAttribute(a, QStringLiteral("start")), 1);
        const bool restart = m_openNumbered == 0;
        const QString element = m_data ? keptElement(name, false, true) : QString();
        if (pushList(true, code, start)) {
            top().lists.back().tag = numberedListTag(pageListTag(elementAsRead(name)));
            markListStart(element);
            if (restart)
                m_restartNext = true;
        }
        m_openPara = -1;
    } else if (name == QLatin1String("/ol") || name == QLatin1String("/ul")) {
        flushLines();
        addPendingMarker(top());
        if (!keepEmptyList(name == QLatin1String("/ol")))
            popList(name == QLatin1String("/ol"));
        m_openPara = -1;
    } else if (name == QLatin1String("ul")) {
        flushLines();
        addPendingMarker(top());
        const int open = int(top().lists.size());
        const int fallback = open == 0 ? HtmlMarker::Disc : open == 1 ? HtmlMarker::Circle : HtmlMarker::Square;
        const int code = listTypeFromAttr(htmlAttribute(a, QStringLiteral("type")), fallback);
        const QString element = m_data ? keptElement(name, false, true) : QString();
        if (pushList(false, code, toInt(htmlAttribute(a, QStringLiteral("start")), 1))) {
            top().lists.back().tag = numberedListTag(pageListTag(elementAsRead(name)));
            markListStart(element);
        }
        m_openPara = -1;
    } else if (name == QLatin1String("/li")) {
        if (!top().lists.empty() && top().lists.back().itemOpen) {
            // Text after the item's end stands in the list, not in the item.
            flushLines();
            addPendingMarker(top());
            if (m_pending == QLatin1String(" "))
                m_pending.clear();
            top().lists.back().itemOpen = false;
            m_openPara = -1;
        }
    } else if (name == QLatin1String("li")) {
        flushLines();
        addPendingMarker(top()); // the item before was empty
        listItem();
        tk.afterBlank = true; // an item's text starts at its first word
    } else if (name == QLatin1String("img")) {
        flushLines();
        if (m_pending == QLatin1String(" "))
            flush(true); // the blank between a word and the picture
        addPicture();
    } else if (name == QLatin1String("pre")) {
        flushLines();
        m_openPara = -1; // a block of its own
        tk.collapseBlanks = false;
        m_font.name = m_set.fixedFontName;
        m_font.size = m_set.fixedFontSize;
        selectStyle(true);
    } else if (name == QLatin1String("xmp")) {
        // Example text: everything up to "</xmp>" is shown as written, in
        // the font of preformatted text; no markup, no references. It is
        // kept as preformatted text, which browsers draw the same.
        flushLines();
        m_openPara = -1;
        trackBlock(QStringLiteral("pre"));
        m_font.name = m_set.fixedFontName;
        m_font.size = m_set.fixedFontSize;
        selectStyle(true);
        QString raw = tk.takeRawText(QStringLiteral("xmp"));
        raw.replace(QLatin1String("\r\n"), QLatin1String("\r"));
        if (raw.endsWith(QLatin1Char('\n')) || raw.endsWith(QLatin1Char('\r')))
            raw.chop(1); // ends the last line, as in "pre"
        m_pending += raw;
        m_pendingWhiteSpace = false;
        flushLines();
        flush(true);
        trackBlock(QStringLiteral("/pre"));
        m_openPara = -1;
        restoreStyle();
        if (!tk.atEnd())
            tk.next(); // the closing tag
        tk.afterBlank = true;
    } else if (name == QLatin1String("/pre")) {
        tk.collapseBlanks = true;
        flushLines();
        m_openPara = -1;
        restoreStyle();
    } else if (name.size() == 2 && name.at(0) == QLatin1Char('h') && name.at(1) >= QLatin1Char('1')
               && name.at(1) <= QLatin1Char('6')) {
        static const int points[6] = {36, 24, 18, 14, 12, 10};
        startHeading(points[name.at(1).unicode() - '1']);
    } else if (name.size() == 3 && name.startsWith(QLatin1String("/h")) && name.at(2) >= QLatin1Char('1')
               && name.at(2) <= QLatin1Char('6')) {
        flushLines();
        m_openPara = -1;
        restoreStyle();
    } else if (name == QLatin1String("hr")) {
        flushLines();
        addPendingMarker(top());
        if (m_data) {
            RichItem line;
            line.style = RichItemStyle::BreakLine;
            line.newParagraph = true;
            line.paraStyle = top().paraStyle;
            // The colour and thickness the editor writes for its own lines.
            attributeColour(a, QStringLiteral("color"), line.lineColor);
            line.lineWidth = std::clamp(toInt(htmlAttribute(a, QStringLiteral("size")), 1), 1, 100);
            // The line as the page wrote it, in the blocks it stood in (a
            // "p" open in front of it ends there).
            line.htmlBlocks = top().keptBlocks;
            if (!line.htmlBlocks.isEmpty() && keptHtmlTag(line.htmlBlocks.back()) == QLatin1String("p"))
                line.htmlBlocks.removeLast();
            line.htmlElement = elementAsRead(name);
            if (line.htmlBlocks.isEmpty() && onlyAttributes(line.htmlElement, {QStringLiteral("size"), QStringLiteral("color")}))
                line.htmlElement.clear(); // as the editor writes its own
            else
                line.htmlReadShape = htmlItemShape(line);
            appendItem(*m_data, std::move(line));
        }
        m_openPara = -1;
    } else if (name == QLatin1String("a")) {
        flushLines();
        // Links do not nest: a browser ends the open one where another "a"
        // starts, which holds what follows ("<a href=x><a href=y>t</a></a>"
        // is an empty link to x, then t linking to y). The stand-in of a
        // part the page keeps cut out inside a link is no link of the page.
        if (m_linkPending
            && !htmlAttribute(a, QStringLiteral("href")).startsWith(QLatin1String("http://kept_"))) {
            if (m_pending == QLatin1String(" "))
                flush(true); // a blank the link ends with is the link's
            endLink();
        }
        // A blank in front of a link is no part of it ("<a>one</a> <a>two</a>"),
        // nor of the text after an anchor ("Out</a> <a name=top></a>").
        if (m_pending == QLatin1String(" ") && !m_linkPending
            && (hasHtmlAttribute(a, QStringLiteral("href")) || hasHtmlAttribute(a, QStringLiteral("name"))
                || hasHtmlAttribute(a, QStringLiteral("id"))))
            flush(true);
        // An anchor still open around text ends where another "a" starts,
        // as in a browser: an XHTML page's "<a name=x/>" (no empty element
        // to an HTML parser) stays open until the next link.
        if (m_data && !m_linkPending)
            for (qsizetype i = top().keptInline.size() - 1; i >= 0; --i)
                if (keptHtmlTag(top().keptInline[i]) == QLatin1String("a")) {
                    top().keptInline.removeAt(i);
                    break;
                }
        // A name first, then an id that names another anchor.
        const QString anchor = removeLineEnds(htmlAttribute(a, QStringLiteral("name")));
        addAnchor(anchor);
        if (const QString id = removeLineEnds(htmlAttribute(a, QStringLiteral("id"))); id != anchor)
            addAnchor(id);
        // An empty "href" is a link too (to the page itself).
        if (hasHtmlAttribute(a, QStringLiteral("href"))) {
            startLink();
        } else if (m_data && !m_linkPending && top().keptInline.size() < HtmlImporter::MaxKeptNesting) {
            // An anchor around text: its text stays in its element, which
            // a browser draws as a box of its own.
            top().keptInline.append(keptElement(name, false, true));
            // One that names a single place and says more than its name
            // keeps its element where it holds nothing.
            const bool single = anchor.isEmpty() || !hasHtmlAttribute(a, QStringLiteral("id"))
                                || removeLineEnds(htmlAttribute(a, QStringLiteral("id"))) == anchor;
            if (single && m_data->checkpoint && !onlyAttributes(elementAsRead(name), {QStringLiteral("name"), QStringLiteral("id")}))
                m_idSpan = {elementAsRead(name), m_data->checkpoint->name, m_data, m_data->items.size(), m_pending};
        }
    } else if (blockElements().contains(name)
               || (name.startsWith(QLatin1Char('/')) && blockElements().contains(name.mid(1)))) {
        // Blocks as a browser shows them: their text is a paragraph of its
        // own, and the white space around them is no text.
        flushLines();
        if (m_pending == QLatin1String(" "))
            m_pending.clear();
        tk.afterBlank = true;
        m_openPara = -1;
    } else if (name == QLatin1String("/a")) {
        if (m_partInLink) {
            flushLines();
            m_partInLink = false;
            m_link = std::exchange(m_linkAroundPart, QString());
        } else if (m_linkPending) {
            flushLines();
            if (m_pending == QLatin1String(" "))
                flush(true); // a blank the link ends with is the link's
            endLink();
        } else if (m_data && !top().keptInline.isEmpty() && keptHtmlTag(top().keptInline.back()) == QLatin1String("a")) {
            if (!m_idSpan.anchor.isEmpty() && m_idSpan.element.section(QLatin1Char(' '), 0, 0) == QLatin1String("a"))
                endIdSpan();
            flushLines();
            closeKept(top().keptInline, QStringLiteral("a"));
        }
    } else if (name == QLatin1String("div")) {
        flushLines();
        m_openPara = -1;
    } else if (name == QLatin1String("center")) {
        flushLines();
    } else if (name == QLatin1String("/div") || name == QLatin1String("/center")) {
        tk.afterBlank = true;
        flushLines();
        popAlign(top());
        m_openPara = -1;
    } else if (name == QLatin1String("br")) {
        tk.afterBlank = true;
        flushLines();
        addPendingMarker(top());
        // A break with attributes keeps them, on the text after it; one
        // that makes an empty line of its own, on that line.
        const QString entry = keptElement(name, false, true);
        const bool attributes = m_data && !entry.section(QLatin1Char(' '), 3).isEmpty();
        const bool ownLine = m_data && m_openPara < 0 && !m_data->breakInBlock;
        const bool endsText = m_data && m_openPara >= 0 && tk.collapseBlanks && !m_data->items.empty();
        if (attributes && ownLine)
            m_data->pendingBreak = entry;
        if (m_openPara < 0)
            addEmptyParagraph();
        if (attributes && !ownLine)
            m_data->pendingBreak = entry;
        if (m_data) {
            m_data->breakInBlock = true;
            m_data->preBreak = !tk.collapseBlanks && !attributes ? entry : QString();
            m_data->lineEndBreak = endsText ? entry : QString();
            m_data->lineEndBreakItems = m_data->items.size();
        }
        m_openPara = -1;
    } else if (name == QLatin1String("wbr")) {
        // A place where a long word may wrap: in front of the text after it.
        flushLines();
        if (m_data)
            m_data->pendingBreak = keptElement(name, false, true);
    } else if (name == QLatin1String("p")) {
        tk.afterBlank = true;
        flushLines();
        const QString cls = htmlAttribute(a, QStringLiteral("class"));
        const bool pageBreak = htmlAttribute(a, QStringLiteral("style"))
                                   .contains(QLatin1String("page-break-before"), Qt::CaseInsensitive);
        top().editorParagraph = cls.startsWith(QLatin1String("rvps"), Qt::CaseInsensitive);
        if (cls.startsWith(QLatin1String("rvps"), Qt::CaseInsensitive)) {
            const int n = toInt(cls.mid(4), 0);
            top().paraStyle = (n >= 0 && n < int(styles().paraStyles.size())) ? n : 0;
            m_openPara = -1;
            // A page break on a paragraph of a named style (the editor writes
            // both on one paragraph) is kept, and the paragraph's text goes
            // into the paragraph that carries it.
            if (pageBreak && m_data)
                addEmptyParagraph(true);
        } else {
            if (pageBreak && m_data) {
                addEmptyParagraph(true);
                top().paraStyle = 0;
            }
            m_openPara = -1;
        }
    } else if (name == QLatin1String("/p")) {
        flushLines();
        top().editorParagraph = false;
        popAlign(top());
        m_openPara = -1;
    } else if (const qsizetype k = inlineOpen.indexOf(name); k >= 0) {
        flushLines();
        m_font.*inlineBits[k] = true;
        selectStyle(true);
    } else if (const qsizetype k = inlineClose.indexOf(name); k >= 0) {
        flushLines();
        m_font.*inlineBits[k] = false;
        selectStyle(false);
    } else if (name == QLatin1String("font")) {
        flushLines();
        const QString face = htmlAttribute(a, QStringLiteral("face")).section(QLatin1Char(','), 0, 0);
        if (!face.isEmpty())
            m_font.name = face;
        if (hasHtmlAttribute(a, QStringLiteral("size"))) {
            const QString size = htmlAttribute(a, QStringLiteral("size")).trimmed();
            const int current = htmlSizeFromPoints(m_font.size);
            if (size.startsWith(QLatin1Char('+')))
                m_font.size = pointsFromHtmlSize(current + toInt(size.mid(1), 0));
            else if (size.startsWith(QLatin1Char('-')))
                m_font.size = pointsFromHtmlSize(current - toInt(size.mid(1), 0));
            else
                m_font.size = pointsFromHtmlSize(toInt(size, 3));
        }
        attributeColour(a, QStringLiteral("color"), m_font.color);
        selectStyle(true);
    } else if (name == QLatin1String("/font") || name == QLatin1String("/span")) {
        flushLines();
        if (name == QLatin1String("/span") && !m_openSpan.entry.isEmpty())
            keepEmptySpan();
        restoreStyle();
        if (name == QLatin1String("/span") && m_data && endsKeptElement(top().plainSpans))
            closeKept(top().keptInline, QStringLiteral("span"));
    } else if (name == QLatin1String("span")) {
        flushLines();
        // A span of another program is kept with its attributes (class,
        // style); one the editor wrote ("rvts5") names a text style, and is
        // kept only with the direction or language it says.
        const bool editorSpan = htmlAttribute(a, QStringLiteral("class")).startsWith(QLatin1String("rvts"), Qt::CaseInsensitive);
        if (m_data) {
            if ((!editorSpan || saysDirectionOrLanguage(tk)) && top().keptInline.size() < HtmlImporter::MaxKeptNesting
                && top().plainSpans.size() <= size_t(HtmlImporter::MaxKeptNesting)) {
                if (m_pending == QLatin1String(" "))
                    flush(true); // a blank in front of the span is no part of it
                top().keptInline.append(keptElement(QStringLiteral("span"), editorSpan, true));
                top().plainSpans.push_back(0);
                m_openSpan = {};
                // One without attributes shows nothing; one with an id is its anchor's.
                if (!editorSpan && !top().keptInline.back().section(QLatin1Char(' '), 3).isEmpty()
                    && !hasHtmlAttribute(a, QStringLiteral("id")))
                    m_openSpan = {top().keptInline.back(), m_data, m_data->items.size(), m_pending};
            } else {
                ++top().plainSpans.back();
            }
        }
        // A class the editor wrote ("rvts5") names a text style; any other
        // span keeps the text style around it ("<b><span class=x>").
        const QString cls = htmlAttribute(a, QStringLiteral("class"));
        int n = m_style;
        if (cls.startsWith(QLatin1String("rvts"), Qt::CaseInsensitive)) {
            n = toInt(cls.mid(4), 0);
            if (n < 0 || n >= int(styles().textStyles.size()))
                n = 0;
            if (cls.size() > 4)
                fontFromStyle(n);
        }
        if (m_data) {
            top().textStyles.push_back(m_style);
            m_style = n;
        }
    } else if (name == QLatin1String("script")) {
        skipTo(QStringLiteral("/script"), false);
    } else if (name == QLatin1String("noembed")) {
        skipTo(QStringLiteral("/noembed"), false);
    } else if (name == QLatin1String("style")) {
        skipTo(QStringLiteral("/style"), true);
    }
}

HtmlImporter::Result ImportRun::run(const QString &html)
{
    m_result.styles.backgroundColor = m_set.backgroundColor;
    m_linkColor = m_set.linkColor;
    m_style = 0;
    fontFromStyle(0);
    Container root;
    root.kind = DocumentKind;
    root.background = m_set.backgroundColor;
    root.vAlign = 1;
    root.data = &m_document;
    m_stack.push_back(std::move(root));
    pushAlign(top(), HtmlAlign::Left);
    m_data = &m_document;

    m_tokens = std::make_unique<HtmlTokenizer>(html);
    HtmlTokenizer &tk = *m_tokens;
    // A page without a head or a body tag is all body.
    m_commentsInBody = !html.contains(QLatin1String("</head"), Qt::CaseInsensitive)
                       && !html.contains(QLatin1String("<body"), Qt::CaseInsensitive);
    tk.afterBlank = true;
    int lastLine = tk.line;
    bool afterParagraphEnd = false;
    for (qint64 tokens = 0; !tk.atEnd(); ++tokens) {
        if (m_set.onProgress && tokens % 4096 == 0 && !m_set.onProgress(tk.position(), tk.size())) {
            m_result.stopped = true;
            break;
        }
        tk.next();
        if (tk.line != lastLine) {
            lastLine = tk.line;
            if (m_set.onNewLine)
                m_set.onNewLine(lastLine);
        }
        switch (tk.kind) {
        case HtmlTokenizer::Comment:
            if (m_set.onComment)
                m_set.onComment(tk.text);
            keepComment(tk.text);
            m_lineStartBlanks.clear();
            afterParagraphEnd = false;
            m_afterPreTag = false;
            break;
        case HtmlTokenizer::Text:
            if (!std::exchange(m_afterPreTag, false))
                startEmptyFirstPreLine();
            if (!(afterParagraphEnd && tk.text == QLatin1String(" "))) {
                m_pendingWhiteSpace = tk.whiteSpace && (m_pending.isEmpty() || m_pendingWhiteSpace);
                if (m_pendingSourceOf != m_pending) {
                    // Text before came from elsewhere (or was taken): its
                    // source is not known, and a run with it keeps none.
                    forgetPendingSource();
                    m_pendingSourceKnown = m_pending.isEmpty();
                }
                if (m_pendingSource.size() + tk.sourceText.size() > HtmlImporter::MaxKeptSourceText) {
                    m_pendingSource.clear();
                    m_pendingSourceKnown = false;
                }
                if (m_pendingSourceKnown)
                    m_pendingSource += tk.sourceText;
                m_pendingBlanksLost = m_pendingBlanksLost || tk.blanksLost
                                      || (keepsLineEndsHere()
                                          && (tk.sourceText.contains(QLatin1Char('\n'))
                                              || tk.sourceText.contains(QLatin1Char('\r'))
                                              || tk.sourceText.contains(QLatin1Char('\t'))));
                m_pending += tk.text;
                m_pendingSourceOf = m_pending;
                if (!tk.text.isEmpty()) {
                    const QChar last = tk.sourceText.isEmpty() ? QChar() : tk.sourceText.back();
                    const bool whiteSpace = last == QLatin1Char(' ') || last == QLatin1Char('\t')
                                            || last == QLatin1Char('\n') || last == QLatin1Char('\r');
                    m_pendingWhiteSpaceEnd = whiteSpace && tk.text.endsWith(QLatin1Char(' ')) ? m_pending.size() : -1;
                }
                if (m_set.separateLines)
                    flush();
            }
            m_afterBlankToken = tk.whiteSpace && !tk.sourceText.isEmpty();
            afterParagraphEnd = false;
            break;
        case HtmlTokenizer::Tag: {
            QString name = tk.text.toLower();
            // "</br>" is a break of its own to browsers ("<br></br>" makes
            // two), without the attributes written on it.
            if (name == QLatin1String("/br")) {
                name = QStringLiteral("br");
                tk.attributes.clear();
            }
            // Blanks at a line's start stay in front of the line's first
            // text while the elements read up to it add no item and open
            // or end no block.
            const QString lineStart = m_pending.isEmpty() && m_openPara < 0 ? droppedLineBlanks() : QString();
            const Data *data = m_data;
            const size_t items = m_data ? m_data->items.size() : 0;
            const size_t containers = m_stack.size();
            const QStringList blocks = top().keptBlocks;
            trackLineEndKeeping(name);
            handleTagAndId(name);
            m_afterPreTag = name == QLatin1String("pre");
            if (m_data != data || !m_data || m_data->items.size() != items || m_openPara >= 0
                || m_stack.size() != containers || top().keptBlocks != blocks)
                m_lineStartBlanks.clear();
            else if (!lineStart.isEmpty())
                m_lineStartBlanks = lineStart;
            // Blanks dropped in front of an element belong to no run; text
            // that goes on across an element is no one piece of the page.
            if (m_pending.isEmpty())
                forgetPendingSource();
            else
                m_pendingSourceKnown = false;
            afterParagraphEnd = name == QLatin1String("/p");
            m_afterBlankToken = false;
            break;
        }
        }
    }
    flushLines();
    addPendingMarker(top());
    // Every table still open is closed into its container, innermost first.
    m_ignoredTables = 0;
    do
        closeTable();
    while (m_tableDepth > 0);
    // Comments at the end of the page follow its last text.
    for (HeldComment &c : m_comments)
        c.data = m_data;
    commentsAfterLastRun(m_data, m_document.items, CommentSlot::AfterText);
    for (const QString &anchor : std::exchange(m_heldAnchors, {}))
        addAnchor(anchor);
    finishData(m_document);
    m_result.items = std::move(m_document.items);
    dropUnusedStyles(m_result.items, m_result.styles, m_firstAddedStyle);
    return std::move(m_result);
}

} // namespace

HtmlImporter::Result HtmlImporter::read(const QString &html, const StyleSet &styles) const
{
    ImportRun run(*this, styles);
    return run.run(html);
}

void HtmlImporter::importInto(RichDocument &doc, const QString &html)
{
    Result r = read(html, doc.styleSet());
    title = r.title;
    metaList = r.meta;
    backgroundPicture = r.backgroundPicture;
    if (clearDocument)
        doc.clear();
    doc.setStyleSet(r.styles);
    if (clearDocument)
        doc.setItems(r.items);
    else
        doc.appendItems(r.items);
}

std::shared_ptr<const RichPicture> HtmlImporter::placeholderPicture()
{
    static const std::shared_ptr<const RichPicture> picture = [] {
        // A framed grey square with a red cross: a picture that is missing.
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(QColor(224, 224, 224));
        for (int i = 0; i < 20; ++i) {
            image.setPixel(i, 0, qRgb(128, 128, 128));
            image.setPixel(i, 19, qRgb(128, 128, 128));
            image.setPixel(0, i, qRgb(128, 128, 128));
            image.setPixel(19, i, qRgb(128, 128, 128));
            if (i >= 4 && i < 16) {
                image.setPixel(i, i, qRgb(200, 0, 0));
                image.setPixel(19 - i, i, qRgb(200, 0, 0));
            }
        }
        auto p = std::make_shared<RichPicture>();
        QBuffer buffer(&p->data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        p->format = "png";
        return std::shared_ptr<const RichPicture>(p);
    }();
    return picture;
}

} // namespace zorvo
