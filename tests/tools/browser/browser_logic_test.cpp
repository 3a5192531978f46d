// The browser's rules without a page engine: how an open tab is recognised,
// the tab records and colour cycle, tab text colour, progress, zoom steps,
// titles, and which links "Open All Links" keeps.
#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tools/browser/browser_logic.h"

using namespace zorvo;

using namespace BrowserRules;

// Pins the rules the browser applies around the page engine, called directly with tables of input
// and expected output. An address goes through normalizeTarget and then comparisonAddress; the tab
// tests follow the record index and panel colour that are handed out, then text colour and fill.
// The rest covers limits and text clean-up and ends with the choice of links to open. TabRecords
// and TabColorCycle change with their calls, so the order of calls matters there.
TEST(BrowserRules, TargetsAreNormalisedAndComparedAsAddresses)
{
    struct Row {
        const char *target;
        const char *normalized;
        const char *compared;
    } rows[] = {
        {"  http://example.org/a  ", "http://example.org/a", "http://example.org/a"},
        {"https://x.org/\\b", "https://x.org//b", "https://x.org//b"},
        {"\\home\\u\\page.html", "/home/u/page.html", "file:///home/u/page.html"},
        {"C:\\docs\\a.htm", "C:/docs/a.htm", "file:///C:/docs/a.htm"},
        {"file:///tmp/a.html", "file:///tmp/a.html", "file:///tmp/a.html"},
        {"ftp://host/x", "ftp://host/x", "ftp://host/x"},
    };
    for (const Row &r : rows) {
        const QString n = normalizeTarget(QString::fromLatin1(r.target));
        EXPECT_EQ(n, QString::fromLatin1(r.normalized)) << r.target;
        EXPECT_EQ(comparisonAddress(n), QString::fromLatin1(r.compared)) << r.target;
    }
    EXPECT_EQ(loadAddress("/tmp/a b.html"), "file:///tmp/a b.html");
}

TEST(BrowserRules, RecordsHandOutTheLowestFreeIndexAndStopAt101)
{
    TabRecords records;
    for (int i = 0; i < kTabRecordCount; ++i)
        ASSERT_EQ(records.allocate(), i);
    EXPECT_EQ(records.allocate(), -1);
    EXPECT_EQ(records.freeCount(), 0);
    // Freed in the order 40, 7 but handed out as 7, 40: the lowest index goes first, not the one
    // freed first.
    records.release(40);
    records.release(7);
    EXPECT_EQ(records.allocate(), 7);
    EXPECT_EQ(records.allocate(), 40);
    EXPECT_EQ(records.allocate(), -1);
    EXPECT_FALSE(records.inUse(101));
    EXPECT_FALSE(records.inUse(-1));
}

TEST(BrowserRules, ColourCycleFromAFreshWindow)
{
    // Panels 1..9 and 11 exist; no panel carries the number 10.
    auto lookup = [](const QString &name, BgrColor &c) {
        // The prefix panel_color is 11 characters long, so mid(11) leaves the number; text that is
        // no number gives 0 and is refused. The colour equals the panel number, so the list below
        // reads as panels.
        const int n = name.mid(11).toInt();
        if (!name.startsWith("panel_color", Qt::CaseInsensitive) || n < 1 || n == 10 || n > 11)
            return false;
        c = BgrColor(n);
        return true;
    };
    TabColorCycle cycle(lookup);
    QList<int> got;
    for (int i = 0; i < 12; ++i)
        got << int(cycle.next());
    // Panel 1 comes twice after 9, where the gap at 10 lies, and 11 is absent although the lookup
    // would accept it.
    EXPECT_EQ(got, (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 1, 1, 2, 3}));
}

TEST(BrowserRules, TabTextColourAndFill)
{
    QPalette pal;
    pal.setColor(QPalette::Button, QColor(240, 240, 240));
    // The sum is 2 * red + 5 * green + blue, and text is black from 1024 up: C0 is 192, and 8 *
    // 192 = 1536. Navy has only blue 128 and stays far below.
    EXPECT_TRUE(tabTextIsBlack(BgrColor(0xC0C0C0), &pal));   // 1536
    EXPECT_FALSE(tabTextIsBlack(clNavy, &pal));
    EXPECT_TRUE(tabTextIsBlack(clBtnFace, &pal));          // resolved: light button face
    pal.setColor(QPalette::Button, QColor(20, 20, 60));
    EXPECT_FALSE(tabTextIsBlack(clBtnFace, &pal));
    // Exactly on the border: 2*0 + 5*204 + 4 = 1024.
    EXPECT_TRUE(tabTextIsBlack(BgrColor(0x04CC00), &pal));
    EXPECT_FALSE(tabTextIsBlack(BgrColor(0x03CC00), &pal));

    EXPECT_EQ(tabFill("FILE:///x", 1, 2, 3), BgrColor(2));
    EXPECT_EQ(tabFill("https://x", 1, 2, 3), BgrColor(3));
    EXPECT_EQ(tabFill("http://x", 1, 2, 3), BgrColor(1));
}

TEST(BrowserRules, ProgressZoomAndTitles)
{
    // Halves round to the even number, and a zero or negative total gives 0 instead of being
    // divided by.
    EXPECT_EQ(progressPercent(1, 8), 12);     // 12.5 → 12
    EXPECT_EQ(progressPercent(3, 8), 38);     // 37.5 → 38
    EXPECT_EQ(progressPercent(5, 0), 0);
    EXPECT_EQ(progressPercent(5, -1), 0);
    EXPECT_EQ(progressPercent(300, 100), 100);

    EXPECT_EQ(clampZoomStep(-1), 0);
    EXPECT_EQ(clampZoomStep(5), 4);
    EXPECT_DOUBLE_EQ(zoomFactor(2), 1.0);
    EXPECT_LT(zoomFactor(0), zoomFactor(1));
    EXPECT_GT(zoomFactor(4), zoomFactor(3));

    // Captions are cut after 20 characters. In file names the slash, the tab and the control
    // character are dropped, not replaced, before .html is added.
    EXPECT_EQ(tabCaption("Valgrind Documentation 12"), "Valgrind Documentati");
    EXPECT_EQ(tabCaption("short"), "short");
    EXPECT_EQ(saveAsFileName(QString("a/b\tc") + QChar(7) + "d"), "abcd.html");
}

TEST(BrowserRules, LinksKeptByOpenAllLinks)
{
    EXPECT_EQ(decodeLink("a%20b%2fc%3A%3d%3F%7e"), "a b/c:=?~");

    // Plain page: every link, decoded.
    EXPECT_EQ(linksToOpen("http://127.0.0.1/x.html", {"http://a/b%20c", "http://a/"}),
              (QStringList{"http://a/b c", "http://a/"}));

    // Class A: the address behind the last "http:", no query, no own links,
    // something after the last "/".
    const SearchEngineTexts &e = searchEngines();
    const QString pageA = "https://" + e.classADomain + "/html?q=x";
    EXPECT_EQ(linksToOpen(pageA,
                          {"/l/?x=http%3A%2F%2Fsite.org%2Fpage",   // kept
                           "/l/?x=http%3A%2F%2Fsite.org%2F",       // nothing after the last "/"
                           "/l/?x=http%3A%2F%2Fsite.org%2Fa%3Fb",  // a query
                           "xxxxhttp://" + e.classAName + ".com/about"}),
              (QStringList{"http://site.org/page"}));

    // Class B: the engine's own links are dropped.
    const QString pageB = "https://www" + e.classBPart + "com/search?q=x";
    EXPECT_EQ(linksToOpen(pageB, {"https://www" + e.classBPart + "com/x", "https://other.org/y"}),
              (QStringList{"https://other.org/y"}));
    EXPECT_TRUE(linksToOpen("http://x/", {}).isEmpty());
}
