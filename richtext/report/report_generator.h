#pragma once
// The report generator: turns a rich-text page into a printable report. The
// page is the report's cover and table of parts:
//   - text style 1: headings; the first one is the report's title;
//   - text style 4: a link to a part file (its tag up to "|", relative to the
//     page's folder unless it is an internet address);
//   - text style 11: a script line;
//   - the first break line ends the report's material;
//   - everything else is cover text, copied as it stands.
// HTML parts are read in; other parts (RTF, ".rvf", text, internet
// addresses) contribute only an empty paragraph. Files of the page's folder
// that the page does not link yet are appended to the page as links after a
// break line (where the report does not use them). The report gets a contents
// list with the page of every heading after the first page, on pages of its
// own between the cover and the parts.
//
// No screen: the caller gives the documents (the page, and two work
// documents on the page's style set) and answers through the callbacks.
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "richtext/model/rich_item.h"

namespace zorvo {

class RichDocument;

class ReportGenerator
{
public:
    // A part file larger than this is not read (outside input).
    static constexpr qint64 MaxPartBytes = 64LL * 1024 * 1024;
    // New part files taken from the folder in one run.
    static constexpr int MaxNewFiles = 10000;

    struct Heading {
        QString text;
        int number = 0; // positive: level 1, negative: level 2
    };

    ReportGenerator(RichDocument &page, RichDocument &report, RichDocument &work, const QString &pageFile);

    QSizeF paperMm = QSizeF(210, 297);
    std::function<void(const QString &text)> progress;
    // The new-files question; true (Yes) ends the run.
    std::function<bool()> askAddNewFiles;
    // Saves the page; false ends the run.
    std::function<bool()> savePage;

    enum class Outcome { Ready, NewFilesAdded, Failed };
    Outcome run();

    QString title() const { return m_title; }
    QString error() const { return m_error; }
    QStringList fileList() const { return m_files; }
    const std::vector<Heading> &headings() const { return m_headings; }
    int contentsExtraPages() const { return m_contentsExtra; }

    // The steps, for the tests.
    void scanPage();
    // Appends the folder's files matching `mask` that the page does not link;
    // returns how many were added.
    int addNewPartFiles(const QString &mask);
    // Reads one part (the tag of its link) into the work document; its items,
    // or none for a part that is not an HTML page. False with error() set when
    // the file cannot be read.
    bool importReportPart(const QString &entry, RichItemList &items, QString &partTitle);
    // A contents entry's number text: at least 5 characters, six more blanks
    // for level 2.
    static QString contentsNumber(int number, bool level2);

    static const QString ScriptWarning;

private:
    bool buildReport();
    void listHeadings();
    // "Contents" and an entry per heading, numbers moved by `offset` pages.
    RichItemList contentsList(int offset) const;
    void progressText(const QString &text);
    QString absolutePart(const QString &entry) const;

    RichDocument &m_page;
    RichDocument &m_report;
    RichDocument &m_work;
    QString m_pageFile;
    QString m_folder; // with a trailing "/"
    QStringList m_files;
    QString m_title;
    QString m_error;
    bool m_hasBreakLine = false;
    int m_newFiles = 0;
    RichItemList m_items; // the report before its contents list
    int m_firstPart = -1; // item of m_items where the parts begin
    std::vector<Heading> m_headings;
    int m_contentsExtra = 0;
};

} // namespace zorvo
