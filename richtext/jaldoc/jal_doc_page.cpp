/*
 * Turns the source lines of a JAL library into rich-text items that make up one page. The caller
 * fills the public fields first; build() then empties the item list and appends to it from top to
 * bottom, so the order of its calls is the order on the page. Section lines are classified one at
 * a time and gathered into paragraphs, which are split into plain text and links when they are
 * complete. The steps share the item list and a flag that says whether the last paragraph was
 * blank, which the section code asks before it adds another blank one.
 */
#include "richtext/jaldoc/jal_doc_page.h"

#include <QFileInfo>
#include <QLocale>

#include "richtext/model/style_sets.h"

namespace zorvo {

namespace {

// How far above a declaration its comment block may start.
constexpr int MaxCommentSearch = 200;

bool isJalDocBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// `line` starts with `word` (any case) followed by a blank or its end.
bool startsWithWord(const QString &line, const QString &word)
{
    // The length is compared first, so the character after the word exists when it is looked at.
    // "included" does not count as "include".
    return line.startsWith(word, Qt::CaseInsensitive) && (line.size() == word.size() || isJalDocBlank(line[word.size()]));
}

// Code without its trailing comment.
QString withoutComment(QString line)
{
    qsizetype cut = line.indexOf(QLatin1String("-- "));
    if (cut >= 0)
        line = line.left(cut).trimmed();
    // Works on what the first cut left, so the marker that stands first decides: "wait ; a -- b"
    // becomes "wait ; a" and then "wait".
    cut = line.indexOf(QLatin1Char(';'));
    if (cut >= 0)
        line = line.left(cut).trimmed();
    return line.trimmed();
}

} // namespace

QString JalDocPage::date(const QDate &d) const
{
    if (dateText)
        return dateText(d);
    return QLocale().toString(d, QLocale::ShortFormat);
}

int JalDocPage::findDocSection(const QString &name) const
{
    // Without a closing bracket in the needle, "<version 1.2" and "<version> 1.2" are both found.
    const QString needle = QLatin1Char('<') + name.toLower();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].toLower().contains(needle))
            return i;
    return -1;
}

// The tests go from the special to the general, because headers and breaks also begin with "--". A
// line that fits none, a blank one included, keeps the default kind Code and so ends a section.
JalDocPage::DocLine JalDocPage::readDocLine(int index) const
{
    const QString t = lines[index].trimmed();
    DocLine d;
    if (t.startsWith(QLatin1String("-- <"))) {
        d.kind = LineKind::Header;
        d.text = t.mid(4);
    } else if (t.startsWith(QLatin1String("-- ---")) || t == QLatin1String("--")) {
        d.kind = LineKind::Break;
    } else if (t.startsWith(QLatin1String("--"))) {
        // Two blanks after the dashes open a paragraph: "--  Reads a pin" is a Start, "-- Reads a
        // pin" a Continue. The blank appended to the text keeps the words of joined lines apart.
        const bool starts = t.size() > 3 && t[2] == QLatin1Char(' ') && isJalDocBlank(t[3]);
        d.kind = starts ? LineKind::Start : LineKind::Continue;
        d.text = t.mid(2).trimmed() + QLatin1Char(' ');
    } else if (t.startsWith(QLatin1Char(';'))) {
        d.kind = t.size() > 1 && isJalDocBlank(t[1]) ? LineKind::Start : LineKind::Continue;
        d.text = t.mid(1).trimmed() + QLatin1Char(' ');
    }
    return d;
}

void JalDocPage::addDocLine(const QString &text, int style, bool newParagraph)
{
    // The first item has no paragraph to continue, so it opens one whatever the caller asked for.
    if (m_items.empty())
        newParagraph = true;
    QString t = text;
    if (newParagraph && t.size() < 2)
        t += QStringLiteral("  ");
    m_items.push_back(RichItem::textItem(t, style, newParagraph));
    // Only a whole paragraph of blanks counts as empty; a run added to an open paragraph clears
    // the flag.
    m_lastEmpty = newParagraph && t.trimmed().isEmpty();
}

void JalDocPage::addEmptyLine()
{
    addDocLine(QString(), TextStyleRole::Normal, true);
}

void JalDocPage::addDocText(const QString &text)
{
    // Addresses run from "http://" or "mailto:" up to the next blank.
    struct Piece {
        QString text;
        bool link;
    };
    std::vector<Piece> pieces;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype http = text.indexOf(QLatin1String("http://"), from);
        const qsizetype mail = text.indexOf(QLatin1String("mailto:"), from);
        // Takes the nearer of the two kinds of address; when neither is left the result is -1 and
        // the search ends.
        if (http < 0 || (mail >= 0 && mail < http))
            http = mail;
        if (http < 0)
            break;
        qsizetype end = text.indexOf(QLatin1Char(' '), http);
        if (end < 0)
            end = text.size();
        if (http > from)
            pieces.push_back({text.mid(from, http - from), false});
        pieces.push_back({text.mid(http, end - http), true});
        from = end;
    }
    if (pieces.empty()) {
        addDocLine(text, TextStyleRole::Normal, true);
        return;
    }
    // The plain text after the last address; nothing is left when that address ends the text.
    if (from < text.size())
        pieces.push_back({text.mid(from), false});
    // One paragraph: the text with its links in it.
    bool first = true;
    for (const Piece &p : pieces) {
        RichItem item = RichItem::textItem(p.text, p.link ? TextStyleRole::Link : TextStyleRole::Normal, first);
        if (p.link)
            item.tag = p.text;
        m_items.push_back(item);
        first = false;
    }
    // These items bypass addDocLine, so the flag it would have set is set here.
    m_lastEmpty = false;
}

void JalDocPage::showDocSection(const QString &kind, const QString &name, const QString &heading)
{
    if (!heading.isEmpty()) {
        if (!m_lastEmpty)
            addEmptyLine();
        addDocLine(heading, TextStyleRole::Heading, true);
        if (kind == QLatin1String("version")) {
            const QFileInfo source(sourceFileName);
            RichItem download = RichItem::textItem(QStringLiteral("download  ") + sourceFileName.toLower(),
                                                   TextStyleRole::Link, true);
            // The link shows the name in lower case, but its tag keeps the case of the file:
            // "Lib.jal" is shown as "lib.jal".
            download.tag = sourceFileName;
            m_items.push_back(download);
            const QString colored = source.completeBaseName() + QStringLiteral("_source.html");
            RichItem html = RichItem::textItem(QStringLiteral("colorcoded HTML  ") + colored, TextStyleRole::Link, true);
            html.tag = colored;
            m_items.push_back(html);
            m_lastEmpty = false;
        }
    }
    const int first = findDocSection(name);
    if (first < 0) {
        addDocLine(QStringLiteral("not available"), TextStyleRole::Normal, true);
        return;
    }
    QString collected;
    // Writes the gathered paragraph, if there is one. It has to run before m_lastEmpty is asked,
    // since writing text changes that flag.
    auto flush = [&] {
        if (!collected.isEmpty())
            addDocText(collected);
        collected.clear();
    };
    for (int i = first; i < lines.size(); ++i) {
        const DocLine d = readDocLine(i);
        // Both ends of the section are tested ahead of the switch, where a break would leave the
        // switch but not the loop.
        if (d.kind == LineKind::Code)
            break;
        // A header of the same name goes on with the section, so "version> 1.2" and "version> 1.1"
        // below it both become subheadings.
        if (d.kind == LineKind::Header && !d.text.toLower().startsWith(name.toLower()))
            break;
        switch (d.kind) {
        case LineKind::Break:
            flush();
            // Several breaks in a row give a single blank paragraph.
            if (!m_lastEmpty)
                addEmptyLine();
            break;
        case LineKind::Continue:
            collected += d.text;
            break;
        case LineKind::Start:
            flush();
            collected = d.text;
            break;
        case LineKind::Header: {
            flush();
            if (!m_lastEmpty)
                addEmptyLine();
            // "version> 1.2" reads as "version 1.2".
            QString sub = d.text;
            const qsizetype close = sub.indexOf(QLatin1Char('>'));
            if (close >= 0)
                sub.remove(close, 1);
            addDocLine(sub.simplified(), TextStyleRole::Subheading, true);
            break;
        }
        case LineKind::Code:
            break;
        }
    }
    // The section may end without a break line, with its last paragraph still waiting here.
    flush();
}

void JalDocPage::addIncludedFiles()
{
    addDocLine(QStringLiteral("Included Files"), TextStyleRole::Subheading, true);
    bool any = false;
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (!startsWithWord(t, QStringLiteral("include")))
            continue;
        // 7 is the length of "include". From "include Delay -- timer" this leaves "Delay", which
        // is looked up as "delay.jal".
        const QString rest = withoutComment(t.mid(7));
        if (rest.isEmpty())
            continue;
        // Set before the lookup, so a file that is not found is still listed and "none" is not
        // written.
        any = true;
        const QString name = (rest + QStringLiteral(".jal")).toLower();
        const IncludedFile file = findInclude ? findInclude(name) : IncludedFile{};
        if (!file.found) {
            addDocLine(QStringLiteral("not found  ") + name, TextStyleRole::Normal, true);
            continue;
        }
        // The date opens the paragraph; the link and the folder continue it on the same line.
        addDocLine(date(file.date) + QStringLiteral("   "), TextStyleRole::Normal, true);
        RichItem link = RichItem::textItem(file.fileName, TextStyleRole::Link, false);
        link.tag = file.fileName;
        m_items.push_back(link);
        addDocLine(QStringLiteral("    ") + sourceFolder, TextStyleRole::Normal, false);
    }
    if (!any)
        addDocLine(QStringLiteral("none"), TextStyleRole::Normal, true);
}

void JalDocPage::addPublicRoutines()
{
    addEmptyLine();
    addEmptyLine();
    addDocLine(QStringLiteral("Public Procedures"), TextStyleRole::Heading, true);
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = withoutComment(lines[i].trimmed());
        QString word;
        if (startsWithWord(t, QStringLiteral("procedure")))
            word = QStringLiteral("procedure");
        else if (startsWithWord(t, QStringLiteral("function")))
            word = QStringLiteral("function");
        else
            continue;
        // Holds all that follows the keyword, parameters too, but only its first character
        // matters: routines that begin with an underscore are left out.
        const QString name = t.mid(word.size()).trimmed();
        if (name.isEmpty() || name.startsWith(QLatin1Char('_')))
            continue;
        if (!first)
            addEmptyLine();
        first = false;
        const qsizetype is = t.indexOf(QLatin1String(" is"), 0, Qt::CaseInsensitive);
        addDocLine(is >= 0 ? t.left(is) : t, TextStyleRole::Subheading, true);
        // The comment block: between the nearest "----------" line above and
        // the line above the declaration.
        // A block holds comments only: code on the way up means the routine
        // has none (and the code of the routine above is not its comment).
        int mark = -1;
        // The search starts two lines up, as the line right above the declaration is taken for the
        // closing rule. With the declaration at index 20 and the opening rule at 15, indexes 16 to
        // 18 are shown. Blank lines are passed over.
        for (int j = i - 2; j >= 0 && j >= i - MaxCommentSearch; --j) {
            if (lines[j].contains(QLatin1String("----------"))) {
                mark = j;
                break;
            }
            const QString above = lines[j].trimmed();
            if (!above.isEmpty() && !above.startsWith(QLatin1String("--")) && !above.startsWith(QLatin1Char(';')))
                break;
        }
        if (mark > 0)
            for (int j = mark + 1; j <= i - 2; ++j)
                addDocLine(lines[j], TextStyleRole::Normal, true);
    }
}

void JalDocPage::build()
{
    m_items.clear();
    m_lastEmpty = false;

    const int titleLine = findDocSection(QStringLiteral("title"));
    m_title.clear();
    if (titleLine >= 0) {
        const QString line = lines[titleLine];
        const qsizetype at = line.toLower().indexOf(QLatin1String("<title"));
        // 6 is the length of "<title". From "-- <title> Delay library" this leaves "> Delay
        // library", and the next step takes the bracket off.
        m_title = line.mid(at + 6).trimmed();
        if (m_title.startsWith(QLatin1Char('>')))
            m_title = m_title.mid(1).trimmed();
    }
    // Covers a source without a title line as well as a title line with nothing after the name.
    if (m_title.isEmpty())
        m_title = sourceFileName;
    addDocLine(m_title, TextStyleRole::Heading, true);

    addDocLine(QStringLiteral("This html document is automatically generated by Zorvo, from the JAL-sourcefile"),
               TextStyleRole::HeaderFooter, true);
    addDocLine(sourceFileName + QStringLiteral("   ") + date(sourceDate) + QStringLiteral("   "),
               TextStyleRole::HeaderFooter, true);

    // These three pass no heading, since their own header line is shown as a subheading; only the
    // version history gets a heading and the two file links above it.
    showDocSection(QStringLiteral("description"), QStringLiteral("description"), QString());
    showDocSection(QStringLiteral("example"), QStringLiteral("example"), QString());
    showDocSection(QStringLiteral("license"), QStringLiteral("license"), QString());
    showDocSection(QStringLiteral("version"), QStringLiteral("version"), QStringLiteral("Version History"));

    addIncludedFiles();
    addPublicRoutines();
}

} // namespace zorvo
