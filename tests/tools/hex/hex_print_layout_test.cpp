// The hex editor's printing: the page layout, the print window's rules, real
// PDF output read back with poppler's tools, and the options dialog.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QScrollBar>
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "tests/common/test_support.h"
#include "tools/hex/hex_document.h"
#include "tools/hex/hex_options_dialog.h"
#include "tools/hex/hex_print_dialogs.h"
#include "tools/hex/hex_print_layout.h"
#include "tools/hex/hex_view.h"

using namespace zorvo;

namespace {

// Runs a program to its end and returns what it wrote to standard output, read as UTF-8. The wait
// is capped at 120000 ms, two minutes. A run that did not end normally reports -1 through
// exitCode, which may be null when the caller has no use for it.
QString runPrintTool(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Searches pdfinfo's output for the line starting with "Pages:" and reads the number after those
// six characters. Without such a line it returns -1, which no expected page count can equal.
int pdfPages(const QString &pdf)
{
    const QString info = runPrintTool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString &line : info.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

TEST(HexPrintLayout, PageCountFollowsTheRows)
{
    HexViewSettings s;
    HexDocument empty;
    // The rows per page are asked of the layout itself, so the cases below follow the page's
    // geometry instead of a fixed number.
    const int per = HexPrintLayout(empty, s, "x").rowsPerPage();
    ASSERT_GT(per, 10);
    // The sizes sit on both sides of each page boundary, at 16 bytes to a row. If a page held 60
    // rows, 960 bytes would fill one page, 961 would open a second and 1921 a third. An empty file
    // still counts one page.
    struct Case {
        qint64 bytes;
        qint64 pages;
    } cases[] = {{0, 1}, {16, 1}, {1, 1}, {qint64(per) * 16, 1}, {qint64(per) * 16 + 1, 2}, {qint64(per) * 16 + 16, 2},
                 {qint64(per) * 32 + 1, 3}};
    for (const Case &c : cases) {
        HexDocument doc;
        doc.setOriginalData(QByteArray(c.bytes, 'a'));
        HexPrintLayout l(doc, s, "x");
        EXPECT_EQ(l.pageCount(), c.pages) << c.bytes;
        // An empty file has a page but no last byte, so it is left out of this check.
        if (c.bytes > 0)
            EXPECT_EQ(l.lastByteOfPage(c.pages), c.bytes - 1) << c.bytes;
    }
    // A file of a gigabyte counts without being read.
    HexDocument big;
    // The data fills exactly three pages, so the second begins after one page of full rows. With
    // 60 rows that would be byte 960.
    big.setOriginalData(QByteArray(16 * per * 3, 'b'));
    EXPECT_EQ(HexPrintLayout(big, s, "x").firstByteOfPage(2), 16 * per);

    // Margins that leave no room give no layout.
    s.print.marginTop = 150;
    s.print.marginBottom = 150;
    // The same empty document gave one page with the default margins, so the zero below comes from
    // the invalid layout and not from missing data.
    EXPECT_FALSE(HexPrintLayout(empty, s, "x").isValid());
    EXPECT_EQ(HexPrintLayout(empty, s, "x").pageCount(), 0);
}

TEST(HexPrintLayout, HeaderAndFooterCodes)
{
    HexViewSettings s;
    HexDocument doc;
    doc.setOriginalData(QByteArray(5000, 'a'));
    HexPrintLayout l(doc, s, "/tmp/f.bin");
    // A fixed time makes the text for %d and %t predictable.
    l.setNow(QDateTime(QDate(2026, 12, 14), QTime(20, 5, 7)));
    const qint64 second = l.firstByteOfPage(2);
    // %F gives the path, %< the offset of the page's first byte with at least eight hex digits,
    // and %P the number of pages. The bars come back unchanged, since expand does not split the
    // text into its parts.
    EXPECT_EQ(l.expand("%F|(%<)|%P pages", 2),
              QStringLiteral("/tmp/f.bin|(0x%1)|%2 pages").arg(second, 8, 16, QLatin1Char('0')).arg(l.pageCount()));
    EXPECT_EQ(l.expand("%d %t||%p", 3), QStringLiteral("2026-12-14 20:05:07||3"));
    // An unknown code and a lone percent sign at the end stay as typed, while a doubled one
    // becomes a single sign.
    EXPECT_EQ(l.expand("%q 100%% %", 1), QStringLiteral("%q 100% %"));
}

// A page that keeps the texts drawn on it, with where they begin.
class TextRecordingPage : public QPaintDevice
{
public:
    // One piece of text as the paint engine received it. The position is kept with the font
    // because the right end, at.x() plus width(), can only be worked out from both.
    struct Text {
        QString text;
        QPointF at;
        QFont font;
        double width() const { return QFontMetricsF(font).horizontalAdvance(text); }
    };
    QList<Text> texts;

    TextRecordingPage() : m_engine(this) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // The metrics must agree with each other: 254 dots per inch is 10 dots per millimetre, so 210
    // mm by 297 mm gives 2100 by 2970 units. Change one of them and the others have to follow.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 2100;   // A4 in tenths of a millimetre
        case PdmHeight: return 2970;
        case PdmWidthMM: return 210;
        case PdmHeightMM: return 297;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 254;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        // Qt expects this ratio multiplied by its own scale factor, so the factor alone stands for
        // a ratio of 1.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming all features keeps QPainter from emulating operations the engine would
        // otherwise lack. The engine only borrows the page, which owns it as a member and so
        // outlives it.
        explicit Engine(TextRecordingPage *page) : QPaintEngine(QPaintEngine::AllFeatures), m_page(page) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // State changes are ignored, transforms included, so recorded positions are in the
        // coordinates the painter was given.
        void updateState(const QPaintEngineState &) override {}
        // Images, shapes and lines are dropped here and in the next overrides, because the tests
        // look at nothing but text.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawLines(const QLineF *, int) override {}
        void drawRects(const QRectF *, int) override {}
        // Each call appends one entry, so the list keeps the drawing order. The header test relies
        // on this when it takes the first entry as part of the header.
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            m_page->texts.push_back({item.text(), p, item.font()});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        TextRecordingPage *m_page;
    };
    // paintEngine() is const but has to return a pointer to a non-const engine, hence mutable.
    mutable Engine m_engine;
};

TEST(HexPrintLayout, HeaderPartsNeverRunIntoEachOther)
{
    HexViewSettings s;
    HexDocument doc;
    doc.setOriginalData(QByteArray(300, 'a'));
    // The path has 128 characters: 14 in front, eight times 13 in the middle and 10 for the file
    // name. That is long enough to need cutting in the first three cases.
    const QString path = "/home/someone/" + QString("measurements/").repeated(8) + "small2.bin";
    const struct Case {
        const char *header;
        bool leftCut;
    } cases[] = {
        {"%F|(%<)|", true},          // the path up to the centred offset
        {"%F||%P pages", true},      // the path up to the right part
        {"%F|(%<)|%P pages", true},  // all three
        {"x|(%<)|", false},          // short texts stay as they are
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        s.print.pageHeader = c.header;
        HexPrintLayout l(doc, s, path);
        TextRecordingPage page;
        {
            // The inner block ends the painting before the recorded texts are read.
            QPainter painter(&page);
            l.drawPage(painter, 1);
        }
        // This has to stop the test on failure, because first() below needs at least one entry.
        ASSERT_FALSE(page.texts.isEmpty());
        // The header's texts: those on the line of the first one drawn.
        QList<TextRecordingPage::Text> line;
        for (const auto &t : page.texts)
            if (qAbs(t.at.y() - page.texts.first().at.y()) < 0.5 && !t.text.isEmpty())
                line << t;
        // Texts need not be drawn from left to right, and the comparison of neighbours below only
        // makes sense in order of position.
        std::sort(line.begin(), line.end(), [](const auto &a, const auto &b) { return a.at.x() < b.at.x(); });
        // With fewer than two texts the loop below would compare nothing and pass.
        ASSERT_GE(line.size(), 2);
        for (int i = 1; i < line.size(); ++i)
            EXPECT_LE(line[i - 1].at.x() + line[i - 1].width(), line[i].at.x() + 0.5)
                << line[i - 1].text.toStdString() << " runs into " << line[i].text.toStdString();
        // Collects what begins in the left half, 1050 being the middle of the 2100 units. The
        // centred offset also begins there, so it is told apart by its "(0x". The pieces are
        // joined in case the left part was drawn in several.
        QString left;
        for (const auto &t : line)
            if (t.at.x() < 1050 && !t.text.startsWith("(0x"))
                left += t.text;
        if (c.leftCut) {
            // The cut must take the start of the path and keep the file name. The length check
            // then shows that something was really removed.
            EXPECT_TRUE(left.endsWith("small2.bin")) << left.toStdString();
            EXPECT_LT(left.size(), path.size());
        } else {
            EXPECT_EQ(left, "x");
        }
    }
}

TEST(HexPrintLayout, PreviewSizeFitsTheBoxThenZooms)
{
    // The page is fitted with 16 pixels of the box left over in each direction, rounded, and then
    // zoomed. For 400 by 600 the width is 384 and the height 384 * 297 / 210, or 543; at 150
    // percent this becomes 576 by 814, the half pixel being dropped. At 50 percent the rounded 272
    // gives 136.
    struct Case {
        QSize box;
        int zoom;
        QSize size;
    } cases[] = {
        {{400, 600}, 100, {384, 543}}, {{600, 400}, 100, {272, 384}}, {{400, 600}, 150, {576, 814}},
        {{600, 400}, 50, {136, 192}},  {{216, 316}, 100, {200, 283}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hexPreviewSize(QSizeF(210, 297), c.box, c.zoom), c.size) << c.box.width() << "x" << c.box.height();
}

// Gives each test a view and a temporary directory. The dialog service and the print hooks are
// shared by the whole process, so they are reset before and after each test to keep one from
// affecting the next.
class HexPrintWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    HexView view;
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        hexPrintHooks() = HexPrintHooks();
    }
    void TearDown() override
    {
        hexPrintHooks() = HexPrintHooks();
        DialogService::resetTestHooks();
    }
    // Sends later print jobs to a PDF by replacing the choice of printer. The hook stays until the
    // next call or TearDown, and it copies the file name because it runs after this function has
    // returned.
    void printTo(const QString &pdf)
    {
        hexPrintHooks().choosePrinter = [pdf](QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        };
    }
};

TEST_F(HexPrintWindowTest, ControlsFollowTheFlags)
{
    view.document().setOriginalData(QByteArray(100, 'x'));
    // The flags are set before the window is built, which takes the first state of its controls
    // from them.
    view.applyPropertyList({"PrintOptions.Flags=[pfSelectionBold,pfIncludeRuler]"});
    HexPrintWindow w(&view, "f");
    EXPECT_EQ(w.windowTitle(), QStringLiteral("HexPrint f"));
    EXPECT_TRUE(w.selectionBoldCheck->isEnabled());
    EXPECT_TRUE(w.selectionBoldCheck->isChecked());
    EXPECT_TRUE(w.rulerCheck->isChecked());
    EXPECT_FALSE(w.pageSpin->isEnabled()); // one page
    EXPECT_EQ(w.pageCountLabel->text(), QStringLiteral("of 1"));

    // Printing only the selection makes bold marking of it pointless, so the box is cleared as
    // well as disabled. Choosing a range of pages takes pfSelectionOnly away again.
    w.rangeGroup->button(HexPrintWindow::Selection)->click();
    EXPECT_FALSE(w.selectionBoldCheck->isEnabled());
    EXPECT_FALSE(w.selectionBoldCheck->isChecked());
    EXPECT_TRUE(view.settings().print.flags & pfSelectionOnly);
    w.rangeGroup->button(HexPrintWindow::RangeOfPages)->click();
    EXPECT_TRUE(w.startPageSpin->isEnabled());
    EXPECT_FALSE(view.settings().print.flags & pfSelectionOnly);

    // The box and the flag are opposites: clearing the colours sets pfMonochrome.
    w.colorsCheck->setChecked(false);
    EXPECT_TRUE(view.settings().print.flags & pfMonochrome);
    EXPECT_FALSE(w.backgroundCheck->isEnabled());

    // Without a ruler on screen there is none on paper.
    view.applyPropertyList({"ShowRuler=False"});
    // The view was changed from outside the window, so the controls are refreshed by hand. The
    // refresh also clears pfIncludeRuler in the view's settings, not just the tick.
    w.updateControls();
    EXPECT_FALSE(w.rulerCheck->isEnabled());
    EXPECT_FALSE(w.rulerCheck->isChecked());
    EXPECT_FALSE(view.settings().print.flags & pfIncludeRuler);
}

TEST_F(HexPrintWindowTest, ImpossibleMarginsAreRolledBack)
{
    view.document().setOriginalData(QByteArray(100, 'x'));
    HexPrintWindow w(&view, "f");
    w.marginTopEdit->setText("abc"); // no number: the margin stays
    EXPECT_EQ(view.settings().print.marginTop, 15);
    w.marginTopEdit->setText("30");
    EXPECT_EQ(view.settings().print.marginTop, 30);
    // Only the margin just typed goes back, here to 25, and the accepted 30 at the top stays. The
    // single message below also shows that "abc" was passed over silently.
    w.marginBottomEdit->setText("400");
    EXPECT_EQ(view.settings().print.marginBottom, 25);
    EXPECT_EQ(view.settings().print.marginTop, 30);
    EXPECT_EQ(w.marginBottomEdit->text(), QStringLiteral("25"));
    EXPECT_EQ(DialogService::messages(), QStringList{"Invalid page margins."});
    EXPECT_TRUE(w.hasPreview());
}

TEST_F(HexPrintWindowTest, PrintsARealFileToPdf)
{
    const QString xml = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");
    if (!QFile::exists(xml) || QStandardPaths::findExecutable("pdfinfo").isEmpty()
        || QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "shared-mime-info or poppler-utils missing";
    // The first 200 KB of it: over a hundred pages, without printing the
    // two thousand pages of the whole file.
    const QString copy = dir.filePath("freedesktop.org.xml");
    {
        // The block closes both files, so the copy is fully written before the view loads it. The
        // size check fails if the source holds less than 204800 bytes.
        QFile in(xml), out(copy);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(in.read(200 * 1024)), 200 * 1024);
    }
    ASSERT_TRUE(view.loadFile(copy));
    HexPrintWindow w(&view, copy);
    const qint64 pages = w.pageCount();
    ASSERT_GT(pages, 100);
    EXPECT_EQ(w.pageCountLabel->text(), QStringLiteral("of %1").arg(pages));

    // All pages.
    const QString all = dir.filePath("all.pdf");
    printTo(all);
    w.rangeGroup->button(HexPrintWindow::AllPages)->click();
    w.printPages();
    EXPECT_EQ(pdfPages(all), pages);
    // Extracts page 2 alone to standard output. With -layout the header's parts stay on one line,
    // as the pattern below needs.
    const QString page2 = runPrintTool("pdftotext", {"-layout", "-f", "2", "-l", "2", all, "-"});
    EXPECT_TRUE(page2.contains(QStringLiteral("%1 pages").arg(pages)));
    const HexPrintLayout l = w.layout();
    const QString firstOf2 = view.offsetText(l.firstByteOfPage(2));
    // Rounds the last byte down to the start of its row of 16, since rows are labelled by their
    // first byte. Byte 959, for example, lies in the row at 944.
    const QString lastOf1 = view.offsetText(l.lastByteOfPage(1) / 16 * 16);
    // The path (cut at its start where it would reach the centred offset)
    // ends in the file's name, apart from the offset.
    const QRegularExpression header(QRegularExpression::escape(QFileInfo(copy).fileName()) + "\\s+\\("
                                    + QRegularExpression::escape(firstOf2) + "\\)");
    EXPECT_TRUE(page2.contains(header)) << page2.left(300).toStdString();
    EXPECT_EQ(l.firstByteOfPage(2), l.lastByteOfPage(1) + 1);
    const QString page1 = runPrintTool("pdftotext", {"-layout", "-f", "1", "-l", "1", all, "-"});
    EXPECT_TRUE(page1.contains(lastOf1));
    EXPECT_FALSE(page1.contains(firstOf2 + " "));

    // The current page only.
    const QString one = dir.filePath("one.pdf");
    printTo(one);
    // One page in the PDF shows that a single page was printed, and the offset in its header that
    // it was page 3.
    w.rangeGroup->button(HexPrintWindow::CurrentPage)->click();
    w.pageSpin->setValue(3);
    w.printPages();
    EXPECT_EQ(pdfPages(one), 1);
    EXPECT_TRUE(runPrintTool("pdftotext", {"-layout", one, "-"}).contains("(" + view.offsetText(l.firstByteOfPage(3)) + ")"));

    // A range whose start lies after its end prints nothing at all.
    const QString none = dir.filePath("none.pdf");
    printTo(none);
    w.rangeGroup->button(HexPrintWindow::RangeOfPages)->click();
    w.startPageSpin->setValue(3);
    w.endPageSpin->setValue(2);
    w.printPages();
    EXPECT_FALSE(QFile::exists(none));

    // Cancel after the first page leaves no PDF.
    const QString cancelled = dir.filePath("cancelled.pdf");
    printTo(cancelled);
    // The hook stays set until TearDown, so any printing added after this point would be cancelled
    // too.
    hexPrintHooks().afterPage = [](HexPrintProgressDialog &d, qint64) { d.cancelButton->click(); };
    EXPECT_FALSE(printHexPages(&view, copy, 1, pages, w.printer()));
    EXPECT_FALSE(QFile::exists(cancelled));
}

TEST(HexOptionsDialog, AllFifteenRowsAreInViewOnASmallScreen)
{
    HexOptionsDialog d;
    d.setProperties(HexViewSettings().propertyList());
    d.show();
    // The table gets its final geometry only once the pending show and layout events have been
    // handled.
    QApplication::processEvents();
    QTableWidget *t = d.optionTable;
    ASSERT_EQ(t->rowCount(), 15);
    // The lower edge of row 14, the last of the fifteen, must lie inside the viewport.
    EXPECT_LE(t->rowViewportPosition(14) + t->rowHeight(14), t->viewport()->height())
        << "rows in view: " << t->viewport()->height() / std::max(1, t->rowHeight(0));
    EXPECT_EQ(t->verticalScrollBar()->maximum(), 0);
    // Property names are not cut.
    for (int r = 0; r < t->rowCount(); ++r)
        EXPECT_LE(t->fontMetrics().horizontalAdvance(t->item(r, 0)->text()), t->columnWidth(0)) << r;
    EXPECT_LE(d.frameGeometry().height(), 800);
}

TEST(HexOptionsDialog, ResultHoldsTheChangedRowsAndNotTheViewMode)
{
    DialogService::resetTestHooks();
    DialogService::setTestMode(true);
    HexViewSettings start;
    // These two belong to the view mode. They go in with the start list, and the loop at the end
    // checks that the dialog leaves them out of its result.
    start.readOnlyView = false;
    start.insertMode = true;
    HexOptionsDialog d;
    d.setProperties(start.propertyList());
    EXPECT_EQ(d.optionTable->item(0, 0)->text(), QStringLiteral("Fixed file size"));
    EXPECT_EQ(d.optionTable->item(10, 1)->text(), QString(QChar(183)));
    d.optionTable->item(0, 1)->setText("Yes");
    // An empty cell means no mask character, which reads back as 0 below.
    d.optionTable->item(10, 1)->setText("");
    // Text that is no number brings up one message, and the valid 4096 can then still be entered.
    // The count of one also shows that the two edits before it were accepted quietly.
    d.optionTable->item(11, 1)->setText("12x");
    EXPECT_EQ(DialogService::messages().size(), 1); // the conversion message
    d.optionTable->item(11, 1)->setText("4096");

    d.colorItems->setCurrentIndex(7); // "Active Field Background"
    EXPECT_FALSE(d.textColorBox->isEnabled());
    EXPECT_TRUE(d.backColorBox->isEnabled());
    // The colours go to the item selected at that moment, so this must come before the list moves
    // back to the first entry.
    d.setItemColors(clBlack, clYellow);
    d.colorItems->setCurrentIndex(0);
    EXPECT_TRUE(d.textColorBox->isEnabled());

    d.okButton->click(); // applies the row still being edited
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    const QStringList result = d.properties();
    // Applying the result to fresh settings checks the lines by their effect rather than by their
    // wording.
    HexViewSettings after;
    after.applyPropertyList(result);
    EXPECT_TRUE(after.noSizeChange);
    EXPECT_EQ(after.maskChar, 0);
    EXPECT_EQ(after.maxUndo, 4096);
    EXPECT_EQ(after.colors.activeFieldBackground, clYellow);
    for (const QString &line : result)
        for (const char *gone : {"ReadOnlyView=", "AllowInsertMode=", "CaretKind=", "InsertMode="})
            EXPECT_FALSE(line.startsWith(QLatin1String(gone), Qt::CaseInsensitive)) << line.toStdString();
    // There is no fixture here to do this. The checks above are all EXPECT, so a failed one still
    // lets the test reach the reset.
    DialogService::resetTestHooks();
}

} // namespace
