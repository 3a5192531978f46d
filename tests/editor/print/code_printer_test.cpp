// Printing code to PDF files and reading them back with poppler's tools.
#include "editor/print/code_printer.h"
#include "tests/common/test_support.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

const QString IncFile = QStringLiteral("/usr/share/gputils/header/p16f84a.inc");

// Returns the program's standard output only; the exit code isn't looked at. A program that can't
// start or runs beyond 60 seconds gives an empty string, which the callers meet as missing text
// rather than as a hang.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the count from pdfinfo's "Pages:" line. Without such a line the result is -1, so a failed
// run can't pass for a real page count.
int pdfPages(const QString &pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Whitespace runs as one blank, ligatures ("ﬁ") as their letters.
QString collapse(const QString &s)
{
    return s.normalized(QString::NormalizationForm_KC).simplified();
}

struct PrintFixture : ::testing::Test {
    QTemporaryDir dir;
    QsciScintilla editor;
    CodePrinter printer{QPrinter::HighResolution};

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a machine without the tool reports
        // a skip and not a failure.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
    }

    QString printToPdf(const QString &name)
    {
        const QString pdf = dir.filePath(name);
        printer.setOutputFileName(pdf);
        printer.print(&editor);
        // The temporary directory is removed with the fixture, so a copy is what remains to look
        // at after the run.
        if (qEnvironmentVariableIsSet("KEEP_PDF"))
            QFile::copy(pdf, QStringLiteral("/tmp/") + name);
        return pdf;
    }

    // With -layout, text that stands side by side on the page stays on one output line, which the
    // line number test depends on. The final "-" sends the text to standard output, where run()
    // reads it.
    static QString text(const QString &pdf)
    {
        return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    }
};

TEST_F(PrintFixture, EverySourceLineInOrderWithTitleAndPageNumbers)
{
    const QByteArray source = testsupport::readAll(IncFile);
    ASSERT_FALSE(source.isEmpty()) << "gputils is not installed";
    editor.setText(QString::fromLatin1(source));
    // Code is printed in the editor's fixed font; at 9 points its widest line fits.
    editor.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    printer.Title = QStringLiteral("p16f84a.inc");
    printer.Setup.header.items = {{QStringLiteral("$TITLE$"), QString(), 1, hfaLeft},
                                  {QStringLiteral("Page $PAGENUM$ of $PAGECOUNT$"), QString(), 1, hfaRight}};

    const QString pdf = printToPdf(QStringLiteral("inc.pdf"));
    const int pages = pdfPages(pdf);
    // More than one page is needed for page breaks to be tested; this also stops the test when
    // pdfPages() returned -1.
    ASSERT_GT(pages, 1);
    EXPECT_EQ(printer.pageCount(), pages);

    const QString all = collapse(text(pdf));
    // End of the previous match. Each search starts here, so a source line that occurs twice must
    // also be printed twice, and page headers between two lines are simply passed over.
    qsizetype at = 0;
    for (const QString &line : QString::fromLatin1(source).split(QLatin1Char('\n'))) {
        const QString want = collapse(line);
        if (want.isEmpty())
            continue;
        const qsizetype found = all.indexOf(want, at);
        ASSERT_GE(found, 0) << "line missing or out of order: " << want.toStdString();
        at = found + want.size();
    }
    // At least, not exactly, since the source text may mention the file name too.
    EXPECT_GE(all.count(QStringLiteral("p16f84a.inc")), pages);
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(all.contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages))) << p;
}

TEST_F(PrintFixture, LineNumbersWhenAsked)
{
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("movlw  %1").arg(i * 7);
    editor.setText(lines.join(QLatin1Char('\n')));
    const QRegularExpression numbered(QStringLiteral("^\\s*17\\s+movlw\\s+119\\s*$"),
                                      QRegularExpression::MultilineOption);

    // The second round begins with numbers still on from the first, so the plain print also shows
    // that they can be switched off again.
    for (const bool inMargin : {false, true}) {
        printer.Setup.lineNumbers = false;
        EXPECT_FALSE(numbered.match(text(printToPdf(QStringLiteral("plain.pdf")))).hasMatch());
        printer.Setup.lineNumbers = true;
        printer.Setup.lineNumbersInMargin = inMargin;
        EXPECT_TRUE(numbered.match(text(printToPdf(QStringLiteral("numbers.pdf")))).hasMatch()) << inMargin;
    }
    // The editor's own margins are as they were.
    EXPECT_EQ(editor.marginWidth(0), QsciScintilla().marginWidth(0));
}

TEST_F(PrintFixture, WrapKeepsALongLineAndNoWrapCutsIt)
{
    // With 60 words and the tail this makes 424 characters, far wider than an A4 page in portrait
    // at an ordinary font size.
    QString longLine = QStringLiteral("start");
    for (int i = 0; i < 60; ++i)
        longLine += QStringLiteral(" word%1").arg(i);
    longLine += QStringLiteral(" tailmark");
    editor.setText(QStringLiteral("first line\n") + longLine + QStringLiteral("\nlast line\n"));

    printer.Setup.wrap = true;
    const QString wrapped = collapse(text(printToPdf(QStringLiteral("wrap.pdf"))));
    EXPECT_TRUE(wrapped.contains(QStringLiteral("tailmark")));
    EXPECT_TRUE(wrapped.contains(QStringLiteral("word59")));

    printer.Setup.wrap = false;
    const QString cut = collapse(text(printToPdf(QStringLiteral("nowrap.pdf"))));
    EXPECT_TRUE(cut.contains(QStringLiteral("start word0 word1")));
    EXPECT_FALSE(cut.contains(QStringLiteral("tailmark")));
    // Only the long line loses its end; the line after it is still printed.
    EXPECT_TRUE(cut.contains(QStringLiteral("last line")));
}

TEST_F(PrintFixture, FooterLinesAndMacros)
{
    editor.setText(QStringLiteral("x\n"));
    printer.Title = QStringLiteral("Title of it");
    QFont big(QStringLiteral("DejaVu Sans"), 16);
    printer.Setup.footer.items = {{QStringLiteral("one"), QString(), 1, hfaCenter},
                                  {QStringLiteral("two $TITLE$"), big.toString(), 2, hfaCenter},
                                  {QStringLiteral("three $PAGENUM$/$PAGECOUNT$"), QString(), 3, hfaCenter}};
    const QString out = text(printToPdf(QStringLiteral("footer.pdf")));
    // A missing text gives -1. As "one" must be at 0 or later and the others strictly after it,
    // the comparisons also prove that all three were found.
    const qsizetype one = out.indexOf(QStringLiteral("one")), two = out.indexOf(QStringLiteral("two Title of it")),
                    three = out.indexOf(QStringLiteral("three 1/1"));
    EXPECT_GE(one, 0);
    EXPECT_GT(two, one);
    EXPECT_GT(three, two);
}

TEST(CodePrinterMacros, ExpandsEveryMacro)
{
    CodePrinter p;
    p.Title = QStringLiteral("T");
    // A set time makes the date and time macros independent of the clock. Their format is left
    // open: the checks want only the fixed start and no "$" left over.
    p.printTime = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    const QString s = p.expandMacros(QStringLiteral("$TITLE$ $PAGENUM$/$PAGECOUNT$ $DATE$ $TIME$"), 2, 9);
    EXPECT_TRUE(s.startsWith(QStringLiteral("T 2/9 "))) << s.toStdString();
    EXPECT_FALSE(s.contains(QLatin1Char('$')));
}

TEST(CodePrinterUnits, MarginsToPixels)
{
    // Each case is one inch in another unit, such as 25.4 mm, so at 600 dots per inch all give 600
    // pixels.
    EXPECT_EQ(CodePrinter::toPixels(25.4, PageUnits::Mm, 600), 600);
    EXPECT_EQ(CodePrinter::toPixels(2.54, PageUnits::Cm, 600), 600);
    EXPECT_EQ(CodePrinter::toPixels(1, PageUnits::Inches, 600), 600);
    EXPECT_EQ(CodePrinter::toPixels(1000, PageUnits::Thousandths, 600), 600);
}

} // namespace
