// Print preview and printing of rich text: pages, header and footer on paper
// (a PDF read back with pdftotext), report mode, the preview's keys and the
// editor's Print and Print Preview commands.
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext/model/rich_document.h"
#include "richtext/print/print_preview_window.h"
#include "richtext/print/rich_pagination.h"
#include "richtext/print/rich_printing.h"
#include "tests/richtext/rich_test_documents.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

using namespace richtest;

namespace {

// `pages` paragraphs that each start a new page (the first one does not).
RichItemList pagedItems(int pages)
{
    RichItemList items;
    for (int i = 1; i <= pages; ++i) {
        RichItem item = para(QStringLiteral("Body text of sheet %1").arg(i));
        // False only for i = 1, so pagedItems(3) sets two breaks and the tests expect three pages.
        item.pageBreakBefore = i > 1;
        items.push_back(item);
    }
    return items;
}

// Returns the text of each PDF page, read from the standard output of pdftotext. The list is empty
// when the program cannot be started or takes longer than 30 seconds, so callers check the page
// count before they index into it.
QStringList pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so three pages split into four pieces. Only the
    // last blank piece is dropped, and a blank page before it still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The preview window is one shared instance, so what a test sets on it would still be there in the
// next one. SetUp therefore gives the fields used here a known value, and each test only fills
// `doc` and changes what it needs.
struct PrintFixture : RichToolWindow
{
    RichDocument doc;
    PrintPreviewWindow *preview = PrintPreviewWindow::instance();

    void SetUp() override
    {
        RichToolWindow::SetUp();
        RichPrinting::install();
        preview->document = &doc;
        preview->title = QStringLiteral("Quarterly Figures");
        preview->fileName = QStringLiteral("figures.html");
        preview->reportMode = false;
        PrintPreviewWindow::printDialogRunner() = nullptr;
    }
    void TearDown() override
    {
        preview->hide();
        // `doc` dies with the fixture while the preview lives on, so the pointer must be taken
        // back here.
        preview->document = nullptr;
        // The runners set by the tests capture their local variables by reference and must not
        // outlive the test.
        PrintPreviewWindow::printDialogRunner() = nullptr;
        RichToolWindow::TearDown();
    }
    // Prints pages `first` to `last`, counted from 1, and returns their text, or an empty list if
    // printPages refuses. The default end of 1000 lies beyond the documents used here and stands
    // for "to the end".
    QStringList printToPdf(int first = 1, int last = 1000)
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The counter gives each call in a test its own file, out1.pdf, out2.pdf and so on, so an
        // earlier result cannot be read by mistake.
        const QString file = path(QStringLiteral("out%1.pdf").arg(++m_printed));
        printer.setOutputFileName(file);
        if (!preview->printPages(printer, first, last))
            return {};
        return pdfPages(file);
    }
    int m_printed = 0;
};

TEST_F(PrintFixture, PaperPagesCarryHeaderAndFooterExceptAReportsFirstPage)
{
    doc.setItems(pagedItems(3));
    struct Case {
        bool reportMode;
        bool firstPageDecorated;
    };
    // The first case comes again at the end to show that page 1 gets its header and footer back
    // once report mode is switched off.
    for (const Case c : {Case{false, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.reportMode);
        preview->reportMode = c.reportMode;
        const QStringList pages = printToPdf();
        ASSERT_EQ(pages.size(), 3);
        for (int k = 1; k <= 3; ++k) {
            const QString &page = pages[k - 1];
            EXPECT_TRUE(page.contains(QStringLiteral("Body text of sheet %1").arg(k)));
            // In report mode this is false for page 1 and true for pages 2 and 3. The checks below
            // compare with it, so they also fail when a header or footer appears where it should
            // not.
            const bool decorated = k > 1 || c.firstPageDecorated;
            EXPECT_EQ(page.contains(QStringLiteral("-- Page %1 of 3 --").arg(k)), decorated) << page.toStdString();
            EXPECT_EQ(page.contains(QStringLiteral("Quarterly Figures")), decorated);
            EXPECT_EQ(page.contains(QStringLiteral("figures.html")), decorated);
        }
    }
}

TEST_F(PrintFixture, PageRangePrintsOnlyThosePages)
{
    doc.setItems(pagedItems(4));
    // Both ends of the range are included. The footer still counts the whole document, so the
    // first printed page says "2 of 4" and not "1 of 2".
    const QStringList pages = printToPdf(2, 3);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Body text of sheet 2")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("-- Page 2 of 4 --")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("-- Page 3 of 4 --")));
}

TEST_F(PrintFixture, LongTextFlowsOntoFurtherPages)
{
    RichItemList items;
    for (int i = 0; i < 200; ++i)
        items.push_back(para(QStringLiteral("Line %1").arg(i)));
    doc.setItems(items);
    // The paper size is in millimetres, here A4 upright.
    RichPagination pages(*doc.textDocument(), QSizeF(210, 297));
    ASSERT_GT(pages.pageCount(), 1);
    // Every line lands on a page, in order, and the last on the last page.
    int previous = 0;
    for (int i = 0; i < 200; ++i) {
        // Pages are counted from 0 here, so the last line must be on pageCount() - 1.
        const int page = pages.pageOfPosition(doc.itemPosition(i));
        ASSERT_GE(page, previous);
        previous = page;
    }
    EXPECT_EQ(previous, pages.pageCount() - 1);
    EXPECT_EQ(pages.pageOfPosition(doc.itemPosition(0)), 0);
}

TEST_F(PrintFixture, EmptyDocumentHasNoPreviewAndPrintsNothing)
{
    doc.clear();
    EXPECT_FALSE(preview->preparePreview());
    EXPECT_EQ(preview->showPreview(), int(QDialog::Rejected));
    EXPECT_FALSE(preview->isVisible());
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("empty.pdf"));
    EXPECT_FALSE(preview->printPages(printer, 1, 1));
    bool asked = false;
    // This runner would accept the dialog, so `asked` staying false shows that printClicked gives
    // up before it asks anything.
    PrintPreviewWindow::printDialogRunner() = [&](QPrintDialog &) {
        asked = true;
        return int(QDialog::Accepted);
    };
    preview->printClicked();
    EXPECT_FALSE(asked);
}

TEST_F(PrintFixture, PreviewOpensOnPageOneInFullAndCountsPages)
{
    doc.setItems(pagedItems(3));
    ASSERT_TRUE(preview->preparePreview());
    // currentPage counts from 0 and the label from 1, so page 0 is shown as "1 of 3".
    EXPECT_EQ(preview->currentPage(), 0);
    EXPECT_TRUE(preview->fullPageButton->isChecked());
    EXPECT_EQ(preview->pageLabel->text(), QStringLiteral("1 of 3"));
    EXPECT_TRUE(preview->paperSizeLabel->text().contains(QStringLiteral(" x ")));
}

TEST_F(PrintFixture, KeysTurnPagesAndSwitchZoom)
{
    doc.setItems(pagedItems(3));
    // The window is kept low so that a page at full width is taller than the view, which the
    // scrolling steps further down depend on.
    preview->resize(900, 500);
    preview->show();
    ASSERT_TRUE(preview->preparePreview());
    QScrollBar *bar = preview->previewArea->verticalScrollBar();

    // Full page: nothing to scroll, Page Up/Down turn pages within bounds.
    struct Step {
        int key;
        int page;
        const char *label;
    };
    // The first step, the second press on page 3 and the last step try to leave the document and
    // must change neither the page nor the label.
    const Step fullPage[] = {{Qt::Key_PageUp, 0, "1 of 3"},   {Qt::Key_PageDown, 1, "2 of 3"},
                             {Qt::Key_PageDown, 2, "3 of 3"}, {Qt::Key_PageDown, 2, "3 of 3"},
                             {Qt::Key_PageUp, 1, "2 of 3"},   {Qt::Key_PageUp, 0, "1 of 3"},
                             {Qt::Key_PageUp, 0, "1 of 3"}};
    for (const Step &s : fullPage) {
        QTest::keyClick(preview->previewArea, Qt::Key(s.key));
        EXPECT_EQ(preview->currentPage(), s.page);
        EXPECT_EQ(preview->pageLabel->text(), QLatin1String(s.label));
    }

    // Enter: page width; the page is taller than the view, so Page Down
    // first scrolls to the bottom and only then turns the page.
    QTest::keyClick(preview->previewArea, Qt::Key_Return);
    EXPECT_TRUE(preview->pageWidthButton->isChecked());
    // The new zoom has to be laid out before the scroll bar's range can be read.
    QApplication::processEvents();
    // Without a range to scroll, the next Page Down would turn the page at once and the steps
    // below would test nothing.
    ASSERT_GT(bar->maximum(), 0);
    QTest::keyClick(preview->previewArea, Qt::Key_PageDown);
    EXPECT_EQ(preview->currentPage(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(preview->previewArea, Qt::Key_PageDown);
    EXPECT_EQ(preview->currentPage(), 1);
    // A page reached by going forward is shown from its top, one reached by going back from its
    // bottom, so reading goes on where it left off.
    EXPECT_EQ(bar->value(), 0);
    // Page Up at the top goes back to the previous page's bottom.
    QTest::keyClick(preview->previewArea, Qt::Key_PageUp);
    EXPECT_EQ(preview->currentPage(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(preview->previewArea, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(preview->currentPage(), 0);

    QTest::keyClick(preview->previewArea, Qt::Key_Return);
    EXPECT_TRUE(preview->fullPageButton->isChecked());
}

// Runs the print command as the main window would send it. The runner takes the place of the user:
// it notes the page range offered by the dialog, points the printer at a PDF file and accepts.
TEST_F(PrintFixture, EditorPrintCommandPrintsTheWindowsPageThroughTheDialog)
{
    QFile f(path("notes.html"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><head><title>Lab Notes</title></head><body><p>first sheet</p>"
            "<p style=\"page-break-before: always;\">second sheet</p></body></html>");
    // Closing writes the buffered text to disk before the editor opens the file.
    f.close();
    RichTextEditorWindow *w = open(path("notes.html"));
    CommandSet commands;
    w->getCommands(commands);
    EXPECT_TRUE(commands.test(ccPrint) && commands.test(ccPrintPreview));

    const QString pdf = path("notes.pdf");
    int from = 0, to = 0;
    PrintPreviewWindow::printDialogRunner() = [&](QPrintDialog &dialog) {
        // The one forced page break in the file makes two pages, so the dialog must offer 1 to 2.
        from = dialog.minPage();
        to = dialog.maxPage();
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
        dialog.printer()->setPrintRange(QPrinter::AllPages);
        return int(QDialog::Accepted);
    };
    sendChildCommand(w, ccPrint, 0, &main);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 2);
    EXPECT_FALSE(preview->isVisible());
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Lab Notes")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("notes.html")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("second sheet")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("-- Page 2 of 2 --")));
    // This printer is shared by the whole program. Left as it is, later printing would still go to
    // this PDF file.
    PrintPreviewWindow::printer().setOutputFileName(QString());
    PrintPreviewWindow::printer().setOutputFormat(QPrinter::NativeFormat);
}

} // namespace
