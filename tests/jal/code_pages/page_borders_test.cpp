// The lines of an assembler listing near the 2K code-page borders.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include "jal/code_pages/page_border_window.h"
#include "jal/code_pages/page_borders.h"
#include "platform/text_codec.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Instructions every 4 words from `from` to `to` (hexadecimal addresses),
// each after a comment line and a label line.
QStringList listing(int from, int to)
{
    QStringList lines;
    for (int a = from; a <= to; a += 4) {
        lines << QStringLiteral("; ---- block %1").arg(a);
        lines << QStringLiteral("label_%1:").arg(a);
        lines << QStringLiteral("movwf 0x20 ; ") + QString::number(a, 16).rightJustified(4, '0').toUpper();
    }
    return lines;
}

TEST(PageBorders, GeneratedListingAroundTheFirstBorder)
{
    const PageBorderView v = loadPageBorders(listing(0x700, 0x1900));
    const QStringList &first = v.borders[0];
    EXPECT_TRUE(first.contains("1900 movwf 0x20 ; 076C")) << "1900 lies inside";
    EXPECT_FALSE(first.join('\n').contains("; 0738")) << "1848 (2048 - 200) lies outside";
    EXPECT_TRUE(first.contains("1852 movwf 0x20 ; 073C"));
    // The comment and label lines between shown instructions come along unchanged.
    const int at = int(first.indexOf("1900 movwf 0x20 ; 076C"));
    ASSERT_GT(at, 1);
    EXPECT_EQ(first[at - 1], "label_1900:");
    EXPECT_EQ(first[at - 2], "; ---- block 1900");
    EXPECT_TRUE(first.contains("2244 movwf 0x20 ; 08C4"));
    // Lines up to the next address line come along, and that one is outside.
    EXPECT_EQ(first.last(), "label_2248:");
    EXPECT_FALSE(first.join('\n').contains("; 08C8")) << "2248 lies outside";
    EXPECT_TRUE(v.borders[1].contains("3900 movwf 0x20 ; 0F3C"));
    EXPECT_EQ(v.lastBorder, 4) << "0x1900 = 6400 passes 6144 + 200";
    EXPECT_TRUE(v.showsBorder(0));
    EXPECT_TRUE(v.showsBorder(1));
    EXPECT_TRUE(v.showsBorder(2));
}

TEST(PageBorders, EdgeCases)
{
    // Ending at 3000: only the first tab.
    const PageBorderView v3000 = loadPageBorders(listing(0x700, 3000));
    EXPECT_EQ(v3000.lastBorder, 2);
    EXPECT_TRUE(v3000.showsBorder(0));
    EXPECT_FALSE(v3000.showsBorder(1));
    EXPECT_FALSE(v3000.showsBorder(2));

    // A repeated address text is a plain line, shown without a prefix.
    const PageBorderView repeated = loadPageBorders({"movlw 1 ; 0770", "movwf 2 ; 0770", "nop ; 0771"});
    EXPECT_EQ(repeated.borders[0], (QStringList{"1904 movlw 1 ; 0770", "movwf 2 ; 0770", "1905 nop ; 0771"}));

    // A jump over a whole window advances the index by one, the next address line again.
    PageBorderView jump = loadPageBorders({"nop ; 0100", "nop ; 1400"});
    EXPECT_EQ(jump.lastBorder, 2);
    jump = loadPageBorders({"nop ; 0100", "nop ; 1400", "nop ; 1401"});
    EXPECT_EQ(jump.lastBorder, 3);
    EXPECT_TRUE(jump.borders[1].isEmpty());

    // Lines starting with a blank or ";", without ";", or with no hexadecimal number.
    QString previous;
    EXPECT_EQ(listingLineAddress(" nop ; 0800", previous), -1);
    EXPECT_EQ(listingLineAddress("; 0800", previous), -1);
    EXPECT_EQ(listingLineAddress("nop", previous), -1);
    EXPECT_EQ(listingLineAddress("", previous), -1);
    EXPECT_EQ(listingLineAddress("nop ; zz", previous), 0);
    EXPECT_EQ(listingLineAddress("nop ; 7FF", previous), 0x7ff);
    EXPECT_EQ(listingLineAddress("nop ; FFFFFFFFFFFFFFFFFFFF", previous), 0) << "too long is no number";

    // A border past the lines' window whose lines were found still shows its tab.
    const PageBorderView near4096 = loadPageBorders(listing(0xff0, 0x1010));
    EXPECT_EQ(near4096.lastBorder, 2);
    EXPECT_FALSE(near4096.borders[1].isEmpty());
    EXPECT_TRUE(near4096.showsBorder(1));
}

TEST(PageBorders, WindowsLineEndsGiveTheSameResult)
{
    const QString unix = listing(0x700, 0x1900).join('\n') + '\n';
    QString dos = unix;
    dos.replace('\n', "\r\n");
    const PageBorderView a = loadPageBorders(splitLines(unix));
    const PageBorderView b = loadPageBorders(splitLines(decodeText(dos.toUtf8())));
    EXPECT_EQ(a.borders, b.borders);
    EXPECT_EQ(a.lastBorder, b.lastBorder);
    EXPECT_FALSE(a.borders[0].isEmpty());
}

// Every tab the window shows says something: a listing without addresses
// (a compiler that wrote only comments, or another program's ".asm") says
// so, and a border with no code near it says where the listing ends.
TEST(PageBorderWindow, AnEmptyTabSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    settingsDir = dir.path() + "/";
    const QString program = dir.filePath("blink.jal");
    const QString asmFile = dir.filePath("blink.asm");
    ASSERT_TRUE(testsupport::writeAll(program, "-- blink\n"));
    struct Case {
        const char *name;
        QByteArray listing;
        QStringList tabs; // the text of each shown tab
    };
    QString small;
    for (int a = 0; a < 40; a += 4)
        small += QStringLiteral("movwf 0x20 ; %1\n").arg(a, 4, 16, QLatin1Char('0'));
    const QList<Case> cases = {
        {"noAddresses", "; generated\n  list p=16f877\nstart:\n  nop\n", {PageBorderWindow::noAddressesText(asmFile)}},
        {"emptyFile", "", {PageBorderWindow::noAddressesText(asmFile)}},
        {"smallProgram", small.toUtf8(), {PageBorderWindow::nothingNearText(0, 36)}},
        // A jump over the windows of 2048 and 4096.
        {"jumpOverTwoBorders", "nop ; 0100\nnop ; 1400\nnop ; 1401\n",
         {PageBorderWindow::nothingNearText(0, 0x1401), PageBorderWindow::nothingNearText(1, 0x1401)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeAll(asmFile, c.listing));
        PageBorderWindow w;
        w.showFile(program);
        QStringList shown;
        for (int i = 0; i < PageBorderView::ShownBorders; ++i)
            if (w.pages->isTabVisible(i))
                shown << w.editors[size_t(i)]->text();
        EXPECT_EQ(shown, c.tabs);
    }
    // A listing with code near the border shows that code, without a note.
    ASSERT_TRUE(testsupport::writeAll(asmFile, listing(0x700, 0x800).join('\n').toUtf8()));
    PageBorderWindow w;
    w.showFile(program);
    EXPECT_TRUE(w.editors[0]->text().startsWith("1852 movwf 0x20 ; 073C"));
    settingsDir.clear();
}

TEST(PageBorders, CountsTheAddressLines)
{
    const PageBorderView none = loadPageBorders({"; comment", "  nop", "label:", ""});
    EXPECT_EQ(none.addressLines, 0);
    EXPECT_EQ(none.lastAddress, -1);
    const PageBorderView some = loadPageBorders({"nop ; 0010", "nop ; 0010", "nop ; 0011"});
    EXPECT_EQ(some.addressLines, 2); // a repeated address text is no address line
    EXPECT_EQ(some.lastAddress, 0x11);
}

} // namespace
