// The report generator: cover text, parts, the folder scan with its
// question, script lines, the contents list and its page numbers, and the
// "Create Report" button of the editor window.
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

#include "richtext/html/html_writer.h"
#include "richtext/model/rich_document.h"
#include "richtext/print/print_preview_window.h"
#include "richtext/print/rich_pagination.h"
#include "richtext/report/report_generator.h"
#include "richtext/report/report_tools.h"
#include "tests/richtext/rich_test_documents.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

using namespace richtest;

namespace {

// A link in a paragraph of its own whose tag names the target. The generator takes such links on
// the cover page as the parts of the report.
RichItem link(const QString &text, const QString &tag)
{
    RichItem item = RichItem::textItem(text, TextStyleRole::Link, true);
    item.tag = tag;
    return item;
}

// The line that divides the cover page: links above it are pasted into the report, links below it
// only count as known files.
RichItem breakLine()
{
    RichItem item;
    item.style = RichItemStyle::BreakLine;
    return item;
}

// Works on its own copy, so the caller's item keeps its flag.
RichItem pageBreak(RichItem item)
{
    item.pageBreakBefore = true;
    return item;
}

// The report as "style:text" lines, page breaks as "^".
QStringList reportShape(const RichDocument &doc)
{
    // A level-1 heading that starts a new page reads "^1:Contents", and an empty text paragraph
    // reads "0:".
    QStringList out;
    for (const RichItem &item : doc.items())
        out << (item.pageBreakBefore ? QStringLiteral("^") : QString()) + QString::number(item.style) + QLatin1Char(':')
                   + item.text;
    return out;
}

// `page` is the cover page the generator reads and may add links to, `report` receives the result
// and `work` is handed over as a further document. All three outlive a single run, so a second run
// in the same test sees the links added by the first.
struct Report : RichToolWindow
{
    RichDocument page, report, work;
    int questions = 0;
    bool answerYes = false;
    QStringList progress;

    // Saves the items as an HTML page in the test's folder. A failed ASSERT leaves only this
    // helper, so the calling test still goes on.
    void writePart(const QString &name, const RichItemList &items, const QString &title = QString())
    {
        HtmlWriteOptions options;
        options.title = title;
        options.pagePath = path(name);
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(HtmlWriter::write(items, StyleSet(), options).toUtf8());
    }
    void writeFile(const QString &name, const QByteArray &bytes = "x")
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A cover with a title, some text and links to A and B; the folder holds A and B.
    void standardCover()
    {
        writePart("A.html", {para("Alpha", 1), para("alpha text"), para("Alpha detail", 2)});
        writePart("B.html", {para("Beta", 1), para("beta text")});
        // setItems replaces the whole page, so calling this again also removes links that an
        // earlier run added.
        page.setItems({para("Annual Report", 1), para("cover text"), link("Part A", "A.html"), link("Part B", "B.html")});
    }
    // Runs a new generator over the fixture's documents. Error and title are copied out because
    // the generator is gone when this returns; `questions` and `progress` add up over several runs
    // unless the test resets them.
    ReportGenerator::Outcome run()
    {
        ReportGenerator g(page, report, work, path("report.html"));
        g.askAddNewFiles = [this] {
            ++questions;
            return answerYes;
        };
        g.progress = [this](const QString &t) { progress << t; };
        const ReportGenerator::Outcome o = g.run();
        m_error = g.error();
        m_title = g.title();
        return o;
    }
    QString m_error, m_title;
};

// Cover, contents (level-1 entries in text style 2 after an empty line),
// then the parts, each followed by an empty paragraph.
const QStringList StandardReport = {"1:Annual Report",
                                    "0:cover text",
                                    "^1:Contents",
                                    "2:",
                                    "2:3    Alpha",
                                    "0:3" + QString(10, ' ') + "Alpha detail",
                                    "2:",
                                    "2:3    Beta",
                                    "^1:Alpha",
                                    "0:alpha text",
                                    "2:Alpha detail",
                                    "0:",
                                    "1:Beta",
                                    "0:beta text",
                                    "0:"};

TEST_F(Report, CoverContentsAndPartsInOrderWithoutAQuestion)
{
    standardCover();
    ASSERT_EQ(run(), ReportGenerator::Outcome::Ready);
    // A.html and B.html are both linked on the cover, so the folder holds nothing new to ask
    // about.
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(m_title, "Annual Report");
    // Cover and contents take one page each and both parts fit on the third, so every entry shows
    // 3. Only the first part starts a new page; Beta follows directly after Alpha.
    EXPECT_EQ(reportShape(report), StandardReport);
    // The page itself is unchanged: no break line, no new links.
    EXPECT_EQ(page.itemCount(), 4);
}

TEST_F(Report, NewFilesOfTheFolderAreLinkedAfterABreakLineAndAnswerDecides)
{
    standardCover();
    writeFile("C.rtf");
    writePart("D.htm", {para("d")}, "  Delta page ");
    writeFile("notes.txt");
    // This type is not picked up, so it must be missing from the added links below.
    writeFile("skip.doc");
    struct Case {
        bool yes;
        ReportGenerator::Outcome outcome;
    };
    for (const Case c : {Case{false, ReportGenerator::Outcome::Ready}, Case{true, ReportGenerator::Outcome::NewFilesAdded}}) {
        SCOPED_TRACE(c.yes);
        // Both answers must start from the same four items, without the links added in the round
        // before.
        standardCover();
        report.clear();
        questions = 0;
        answerYes = c.yes;
        EXPECT_EQ(run(), c.outcome);
        EXPECT_EQ(questions, 1);
        // "*.htm*" first, then "*.rtf", ... ; HTML pages by their title.
        const QStringList added = reportShape(page).mid(4);
        EXPECT_EQ(added, (QStringList{"-1:", "0:  ", "4:Delta page", "0:  ", "4:" + path("C.rtf"), "0:  ",
                                      "4:" + path("notes.txt")}));
        const RichItemList items = page.items();
        // Counted on the whole page: 4 is the break line, 5 a spacer, 6 the first link, 7 a spacer
        // and 8 the second. The tag holds the bare file name even where the visible text is the
        // full path.
        EXPECT_EQ(items[6].tag, "D.htm");
        EXPECT_EQ(items[8].tag, "C.rtf");
        // The links are added to the page with either answer. "No" goes on to a report without the
        // new files, as they stand below the break line; "yes" stops before the report is filled.
        if (!c.yes) {
            EXPECT_EQ(reportShape(report), StandardReport);
        } else {
            EXPECT_EQ(report.itemCount(), 0);
        }
    }
    // A second run finds nothing new: the links after the break line count.
    questions = 0;
    // answerYes is still true from the last round, so a question here would also change the
    // outcome.
    EXPECT_EQ(run(), ReportGenerator::Outcome::Ready);
    EXPECT_EQ(questions, 0);
}

TEST_F(Report, PartsThatAreNotHtmlPagesAddOnlyAnEmptyParagraph)
{
    writeFile("C.rtf", "{\\rtf1 text}");
    page.setItems({para("Cover", 1), link("rtf part", "C.rtf"), link("web", "http://example.com/x.html"),
                   breakLine(), link("after", "B.html")});
    ASSERT_EQ(run(), ReportGenerator::Outcome::Ready);
    // The two links above the break line give one empty paragraph each, the first on a new page.
    // B.html does not exist, so the run would fail if the link below the line were followed.
    EXPECT_EQ(reportShape(report), (QStringList{"1:Cover", "^1:Contents", "^0:", "0:"}));
    EXPECT_EQ(questions, 0);
}

TEST_F(Report, ScriptLinesWithoutSemicolonAreReported)
{
    writePart("A.html", {para("a")});
    page.setItems({para("Cover", 1), para("run this;", 11), para("forgot it", 11), link("A", "A.html")});
    ASSERT_EQ(run(), ReportGenerator::Outcome::Ready);
    // The line ending in a semicolon is gone from the report, while the one without it stays and
    // gets the warning put before it.
    EXPECT_EQ(reportShape(report),
              (QStringList{"1:Cover", "11:" + ReportGenerator::ScriptWarning, "11:forgot it", "0:", "^1:Contents",
                           "^0:a", "0:"}));
    // Texts and order are compared exactly, so a step added, moved or reworded in the generator
    // must be changed here too.
    EXPECT_EQ(progress, (QStringList{"Generating Report", "Scanning Cover Page", "Scanning Directory", "Saving File",
                                     "Scanning Cover Page second time", "Pasting Contents", "Interpretating Script",
                                     "Interpretating Script", "Execute Scripting",
                                     "Inserting Contents List", "Searching Headers", "Generating Contents List",
                                     "Preparing PreView"}));
}

TEST_F(Report, ContentsNumbersArePaddedAndIndented)
{
    struct Case {
        int number;
        bool level2;
        const char *text;
    };
    // The number is filled up to five characters and never cut, and level 2 adds six spaces. So 3
    // gives 5 characters, or 11 at level 2, and 123456 at level 2 gives 12.
    for (const Case c : {Case{3, false, "3    "}, Case{3, true, "3          "}, Case{12345, false, "12345"},
                         Case{123456, true, "123456      "}})
        EXPECT_EQ(ReportGenerator::contentsNumber(c.number, c.level2), QLatin1String(c.text));
}

TEST_F(Report, ContentsNumbersAreThePagesOfTheFinishedReport)
{
    // Sixty chapters, each on a page of its own: the contents list takes
    // more than one page and moves every chapter behind it.
    RichItemList part;
    for (int i = 1; i <= 60; ++i) {
        part.push_back(pageBreak(para(QStringLiteral("Chapter %1").arg(i), 1)));
        part.push_back(para(QStringLiteral("Section %1").arg(i), 2));
    }
    // The generator itself starts the first part on a new page, so the part does not need a break
    // of its own.
    part.front().pageBreakBefore = false;
    writePart("A.html", part);
    page.setItems({para("Big Report", 1), para("Cover Heading", 2), link("A", "A.html")});
    // Built here and not through the fixture's run(), because the generator's page count and paper
    // size are needed afterwards. A.html is already linked, so no question callback is set.
    ReportGenerator g(page, report, work, path("report.html"));
    ASSERT_EQ(g.run(), ReportGenerator::Outcome::Ready);
    ASSERT_GE(g.contentsExtraPages(), 1);

    // Where every heading stands in the finished report.
    const RichPagination pages(*report.textDocument(), g.paperMm);
    const RichItemList items = report.items();
    QStringList listed, actual;
    bool inContents = false;
    for (int i = 0; i < int(items.size()); ++i) {
        const RichItem &item = items[i];
        if (item.text == QLatin1String("Contents")) {
            inContents = true;
            continue;
        }
        // The first page break after the "Contents" heading is Chapter 1. It ends the list and,
        // without a `continue`, is still recorded as a heading below.
        if (inContents && item.pageBreakBefore)
            inContents = false;
        if (inContents) {
            if (!item.text.isEmpty())
                listed << item.text.simplified();
        } else if (i > 1 && (item.style == 1 || item.style == 2)) {
            // pageOfPosition counts from 0 and the printed numbers from 1.
            actual << QString::number(pages.pageOfPosition(report.itemPosition(i)) + 1) + QLatin1Char(' ') + item.text;
        }
    }
    // Sixty chapters with one section each.
    ASSERT_EQ(listed.size(), 120);
    EXPECT_EQ(listed, actual);
    // The cover's own headings are not listed.
    EXPECT_FALSE(listed.join(QLatin1Char('\n')).contains(QLatin1String("Cover Heading")));
}

TEST_F(Report, AMissingPartEndsTheRunNamingTheFile)
{
    page.setItems({para("Cover", 1), link("gone", "missing.html")});
    EXPECT_EQ(run(), ReportGenerator::Outcome::Failed);
    // The link holds only a file name; the message must give the full path in the report's folder.
    EXPECT_TRUE(m_error.contains(path("missing.html")));
}

struct ReportWindow : Report
{
    void SetUp() override
    {
        Report::SetUp();
        ReportTools::install();
    }
    void TearDown() override
    {
        // The runner refers to local variables of the finished test, so it is removed before the
        // windows are closed.
        ReportTools::previewRunner() = nullptr;
        Report::TearDown();
    }
};

TEST_F(ReportWindow, CreateReportShowsTheReportInReportModeAndEndsIt)
{
    writePart("A.html", {para("Alpha", 1)});
    writePart("report.html", {para("Window Report", 1), para("intro"), link("A", "A.html")}, "Report page");
    RichTextEditorWindow *w = open(path("report.html"));
    auto *button = w->findChild<QToolButton *>("sb_report");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Create Report");

    PrintPreviewWindow *preview = PrintPreviewWindow::instance();
    // A leftover name that must be cleared for the report, as the runner checks.
    preview->fileName = "stale.html";
    bool shown = false;
    // Stands in for showing the preview. Report mode and the wait window exist only while the
    // report is being shown, so they have to be checked in here.
    ReportTools::previewRunner() = [&](PrintPreviewWindow *p) {
        shown = true;
        EXPECT_TRUE(p->reportMode);
        EXPECT_EQ(p->fileName, "");
        EXPECT_EQ(p->title, "Window Report");
        EXPECT_EQ(p->document, &w->tempDocument());
        ASSERT_NE(ReportTools::waitWindow(), nullptr);
        EXPECT_EQ(ReportTools::waitWindow()->progressLabel->text(), "Preparing PreView");
        EXPECT_TRUE(p->preparePreview());
        // Cover, contents list and the one part.
        EXPECT_EQ(p->pageCount(), 3);
    };
    button->click();
    // If the runner were never called, its checks would be skipped without a failure; this catches
    // that.
    EXPECT_TRUE(shown);
    EXPECT_FALSE(preview->reportMode);
    EXPECT_EQ(ReportTools::waitWindow(), nullptr);
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(ReportWindow, AMissingPartIsNamedAndTheWaitWindowCloses)
{
    writePart("report.html", {para("Cover", 1), link("gone", "missing.html")});
    RichTextEditorWindow *w = open(path("report.html"));
    bool shown = false;
    ReportTools::previewRunner() = [&](PrintPreviewWindow *) { shown = true; };
    ReportTools::createReport(w);
    EXPECT_FALSE(shown);
    EXPECT_EQ(ReportTools::waitWindow(), nullptr);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains(path("missing.html")));
}

TEST_F(ReportWindow, NewFilesAnsweredYesEndTheRunWithTheLinksOnThePage)
{
    writePart("report.html", {para("Cover", 1), para("text")});
    writeFile("extra.rtf");
    RichTextEditorWindow *w = open(path("report.html"));
    // Must be queued before the run, which asks its question through DialogService.
    DialogService::queueAnswer(mrYes);
    bool shown = false;
    ReportTools::previewRunner() = [&](PrintPreviewWindow *) { shown = true; };
    ReportTools::createReport(w);
    // "Yes" ends the run early, so no preview appears and the user finds the new link on the page.
    EXPECT_FALSE(shown);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown().front().text,
              "New files were found in the directory\rDo you want to add them to the list");
    EXPECT_TRUE(w->document().toPlainText().contains(path("extra.rtf")));
}

} // namespace
