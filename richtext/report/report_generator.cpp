/*
 * Builds a report out of a cover page: the HTML files its links name are imported where the links
 * stand, and a contents list with page numbers goes in front of the first of them. run() sets the
 * order: scan the page, add links for unlisted files of its folder, assemble the items, paginate
 * them to number the headings, then insert the list. m_items holds the assembled report without
 * the list, and m_firstPart the place for it. The work document is scratch space, overwritten by
 * imported parts and again when the list is measured.
 */
#include "richtext/report/report_generator.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>
#include <cstdlib>

#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_importer.h"
#include "richtext/html/html_page_text.h"
#include "richtext/model/rich_document.h"
#include "richtext/print/rich_pagination.h"
#include "shell/data/shared_services.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

namespace {

constexpr int LinkStyle = TextStyleRole::Link;
constexpr int ScriptStyle = TextStyleRole::ReportScript;

QString partFile(const QString &entry)
{
    return entry.section(QLatin1Char('|'), 0, 0).trimmed();
}

RichItem paragraph(const QString &text, int style)
{
    return RichItem::textItem(text, style, true, 0);
}

// Without the forced paragraph the first item could run on in the last line already there.
void append(RichItemList &to, RichItemList items)
{
    if (items.empty())
        return;
    items.front().newParagraph = true;
    to.insert(to.end(), items.begin(), items.end());
}

} // namespace

const QString ReportGenerator::ScriptWarning =
    QStringLiteral("Onderstaande commando regel is niet afgesloten met een \";\"");

ReportGenerator::ReportGenerator(RichDocument &page, RichDocument &report, RichDocument &work, const QString &pageFile)
    : m_page(page), m_report(report), m_work(work), m_pageFile(pageFile)
{
    m_folder = QFileInfo(pageFile).absolutePath();
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

void ReportGenerator::progressText(const QString &text)
{
    if (progress)
        progress(text);
}

QString ReportGenerator::absolutePart(const QString &entry) const
{
    const QString file = partFile(entry);
    if (isInternetUrl(file) || file.contains(QLatin1Char('@')))
        return file;
    // Cleaned, because paths are later compared as text: "../a.html" seen from /x/rep/ becomes
    // /x/a.html.
    return QDir::cleanPath(QDir(m_folder).absoluteFilePath(file));
}

QString ReportGenerator::contentsNumber(int number, bool level2)
{
    // Padded to five columns, never cut: a number that grows by the offset from 99 to 101 leaves
    // the line as many characters long as it was when measured.
    QString text = QString::number(number).leftJustified(5, QLatin1Char(' '));
    if (level2)
        text += QStringLiteral("      ");
    return text;
}

void ReportGenerator::scanPage()
{
    m_files.clear();
    // The page itself counts as known, or the folder search would offer the cover as one of its
    // own parts.
    m_files << m_pageFile;
    m_hasBreakLine = false;
    m_title.clear();
    bool titleFound = false;
    for (const RichItem &item : m_page.items()) {
        if (item.style == RichItemStyle::BreakLine) {
            m_hasBreakLine = true;
        } else if (item.style == TextStyleRole::Heading && !titleFound) {
            m_title = item.text;
            titleFound = true;
        } else if (item.style == LinkStyle) {
            // Links behind the break line are collected too. buildReport does not import those,
            // but the folder search then leaves their files alone, so a link there keeps a file
            // out of the report without it being offered again.
            const QString file = partFile(item.tag);
            if (!file.isEmpty())
                m_files << absolutePart(file);
        }
    }
}

// Appends a link for each file of the folder that matches the mask and is not in m_files yet.
// m_newFiles runs on over the calls of one run, so MaxNewFiles limits all masks together.
int ReportGenerator::addNewPartFiles(const QString &mask)
{
    const QStringList entries =
        QDir(m_folder).entryList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    RichItemList added;
    int count = 0;
    for (const QString &entry : entries) {
        if (m_newFiles >= MaxNewFiles)
            break;
        const QString path = m_folder + entry;
        if (m_files.contains(path, Qt::CaseInsensitive))
            continue;
        m_files << path;
        // New links must end up behind a break line, where buildReport stops reading, so they stay
        // out of the report until they are moved up. One line is enough for all of them.
        if (m_newFiles == 0 && !m_hasBreakLine) {
            RichItem line;
            line.style = RichItemStyle::BreakLine;
            added.push_back(line);
            m_hasBreakLine = true;
        }
        ++m_newFiles;
        ++count;
        const QString ext = QFileInfo(path).suffix().toLower();
        QString text = path;
        if (ext == QLatin1String("html") || ext == QLatin1String("htm")) {
            const QString pageTitle = getHtmlTitle(path).trimmed();
            if (!pageTitle.isEmpty())
                text = pageTitle;
        }
        QString tag;
        makeRelativeLink(path, m_pageFile, tag);
        added.push_back(paragraph(QStringLiteral("  "), TextStyleRole::Normal));
        RichItem link = RichItem::textItem(text, LinkStyle, false, 0);
        link.tag = tag;
        added.push_back(link);
    }
    m_page.appendItems(added);
    return count;
}

// False stops the whole report and is kept for an HTML part that cannot be read, with m_error
// naming the file. Entries of other kinds give true with no items.
bool ReportGenerator::importReportPart(const QString &entry, RichItemList &items, QString &partTitle)
{
    items.clear();
    const QString file = partFile(entry);
    // Internet parts are never fetched: like other non-HTML parts they add nothing.
    if (file.isEmpty() || isInternetUrl(file) || file.contains(QLatin1Char('@')))
        return true;
    const QString path = absolutePart(file);
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != QLatin1String("html") && ext != QLatin1String("htm"))
        return true;
    QByteArray bytes;
    QString why;
    const QFileInfo info(path);
    if (!info.isFile())
        why = QStringLiteral("The file does not exist.");
    else if (info.size() > MaxPartBytes)
        why = QStringLiteral("The file is too large.");
    else if (!RichFileIo::readBounded(path, bytes, &why) && why.isEmpty())
        why = QStringLiteral("The file cannot be read.");
    if (!why.isEmpty()) {
        m_error = QStringLiteral("Cannot open the report part %1\r%2").arg(path, why);
        return false;
    }
    HtmlImporter importer;
    importer.clearDocument = true;
    importer.basePath = info.absolutePath() + QLatin1Char('/');
    const BgrColor ownColor = m_work.styleSet().backgroundColor;
    importer.importInto(m_work, decodeHtmlPage(bytes));
    // The work document keeps its own page colour.
    StyleSet styles = m_work.styleSet();
    if (styles.backgroundColor != ownColor) {
        styles.backgroundColor = ownColor;
        m_work.setStyleSet(styles);
    }
    partTitle = importer.title;
    items = m_work.items();
    return true;
}

// Copies plain items up to the next break line, link or script line, deals with that item and goes
// on behind it. For text, text, link, text, break, link it copies 0 to 1, imports 2, copies 3 and
// ends at 4, so the last link is not read.
bool ReportGenerator::buildReport()
{
    m_work.clear();
    const RichItemList page = m_page.items();
    const int count = int(page.size());
    RichItemList report;
    m_firstPart = -1;
    int start = 0;
    auto copyRange = [&](int first, int last) {
        if (first > last)
            return;
        progressText(QStringLiteral("Pasting Contents"));
        append(report, m_page.copyItems(first, last));
    };
    while (start < count) {
        int found = -1;
        for (int i = start; i < count; ++i) {
            const int style = page[i].style;
            if (style == RichItemStyle::BreakLine || style == LinkStyle || style == ScriptStyle) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            copyRange(start, count - 1);
            break;
        }
        copyRange(start, found - 1);
        const RichItem &item = page[found];
        if (item.style == RichItemStyle::BreakLine)
            break;
        if (item.style == LinkStyle) {
            progressText(QStringLiteral("Execute Scripting"));
            RichItemList part;
            QString partTitle;
            if (!importReportPart(item.tag, part, partTitle))
                return false;
            // Taken before the part is appended, so it points at the part's first item. A part
            // without items leaves it on the empty paragraph pushed below, so the index stays
            // within the report.
            if (m_firstPart < 0)
                m_firstPart = int(report.size());
            // Styles a part page brought along are known to the report too.
            if (m_work.styleSet().textStyles.size() > m_report.styleSet().textStyles.size()) {
                // Items refer to styles by number, so the report needs the longer table before it
                // receives the part's items; only the page colour stays its own.
                StyleSet styles = m_work.styleSet();
                styles.backgroundColor = m_report.styleSet().backgroundColor;
                m_report.setStyleSet(styles);
            }
            append(report, part);
            report.push_back(paragraph(QString(), TextStyleRole::Normal));
        } else {
            progressText(QStringLiteral("Interpretating Script"));
            // A line ending its command with ";" is a command the report does
            // not run; a line without one is reported in the report.
            if (!item.text.isEmpty() && !item.text.contains(QLatin1Char(';'))) {
                report.push_back(paragraph(ScriptWarning, ScriptStyle));
                report.push_back(paragraph(item.text, ScriptStyle));
                report.push_back(paragraph(QString(), TextStyleRole::Normal));
            }
        }
        start = found + 1;
    }
    // The parts begin on a new page, after the cover.
    if (m_firstPart >= 0 && m_firstPart < int(report.size()))
        report[m_firstPart].pageBreakBefore = true;
    // Kept without the contents list: listHeadings measures this state, and run() inserts the list
    // into a copy of it.
    m_items = report;
    m_report.setItems(report);
    return true;
}

void ReportGenerator::listHeadings()
{
    m_headings.clear();
    progressText(QStringLiteral("Searching Headers"));
    const RichPagination pages(*m_report.textDocument(), paperMm);
    const RichItemList items = m_report.items();
    for (int i = 0; i < int(items.size()); ++i) {
        const RichItem &item = items[i];
        if (item.style != TextStyleRole::Heading && item.style != TextStyleRole::Subheading)
            continue;
        const int page = pages.pageOfPosition(m_report.itemPosition(i));
        if (page < 1) // headings of the cover page are not listed
            continue;
        const int number = page + 2; // the page (from 1) behind a one-page contents list
        // The sign carries the level: page index 1 gives 3 for a heading and -3 for a subheading.
        // The number is at least 3, so the sign is never lost on a zero.
        m_headings.push_back({item.text, item.style == TextStyleRole::Heading ? number : -number});
    }
}

RichItemList ReportGenerator::contentsList(int offset) const
{
    RichItemList items;
    RichItem heading = paragraph(QStringLiteral("Contents"), TextStyleRole::Heading);
    heading.pageBreakBefore = true;
    items.push_back(heading);
    for (const Heading &h : m_headings) {
        const bool level2 = h.number < 0;
        const int style = level2 ? TextStyleRole::Normal : TextStyleRole::Subheading;
        if (!level2)
            items.push_back(paragraph(QString(), TextStyleRole::Subheading));
        items.push_back(paragraph(contentsNumber(std::abs(h.number) + offset, level2) + h.text, style));
    }
    return items;
}

ReportGenerator::Outcome ReportGenerator::run()
{
    m_error.clear();
    m_newFiles = 0;
    progressText(QStringLiteral("Generating Report"));
    // All three documents start from the page's style set, so that a style number means the same
    // in each.
    m_report.setStyleSet(m_page.styleSet());
    m_work.setStyleSet(m_page.styleSet());
    m_report.clear();

    progressText(QStringLiteral("Scanning Cover Page"));
    scanPage();

    progressText(QStringLiteral("Scanning Directory"));
    for (const char *mask : {"*.htm*", "*.rtf", "*.rvf", "*.txt", "*.rpt"})
        addNewPartFiles(QString::fromLatin1(mask));
    // The page already holds the new links here. A yes ends the run before anything is saved or
    // built; otherwise, or without a callback, the run goes on and saves them.
    if (m_newFiles > 0 && askAddNewFiles && askAddNewFiles())
        return Outcome::NewFilesAdded;

    progressText(QStringLiteral("Saving File"));
    if (savePage && !savePage())
        return Outcome::Failed;

    progressText(QStringLiteral("Scanning Cover Page second time"));
    if (!buildReport())
        return Outcome::Failed;

    progressText(QStringLiteral("Inserting Contents List"));
    listHeadings();

    progressText(QStringLiteral("Generating Contents List"));
    // Measured first: the list's own pages move every heading behind it. The
    // measured list is the one inserted, "Contents" line included, so that
    // the numbers hold when that line takes the list onto one more page.
    m_work.clear();
    RichItemList measure = contentsList(0);
    // The break only matters behind the cover; measured alone, the list must start on the first
    // page.
    measure.front().pageBreakBefore = false;
    m_work.setItems(measure);
    const RichPagination measured(*m_work.textDocument(), paperMm);
    // One contents page is already in the numbers, so only further ones count: a list of 3 pages
    // adds 2, and a heading at 5 is shown at 7.
    m_contentsExtra = std::max(0, measured.pageCount() - 1);

    const RichItemList contents = contentsList(m_contentsExtra);
    RichItemList report = m_items;
    const int at = m_firstPart >= 0 ? std::min(m_firstPart, int(report.size())) : int(report.size());
    report.insert(report.begin() + at, contents.begin(), contents.end());
    const int after = at + int(contents.size());
    if (after < int(report.size())) {
        // The first part could otherwise continue the last line of the list; with the break it
        // starts on a page of its own, as the heading numbers assume.
        report[after].newParagraph = true;
        report[after].pageBreakBefore = true;
    }
    m_report.setItems(report);

    progressText(QStringLiteral("Preparing PreView"));
    return Outcome::Ready;
}

} // namespace zorvo
