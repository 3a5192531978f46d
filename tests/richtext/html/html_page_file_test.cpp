// HTML pages of the rich-text editor: the writer, "rvf.css", the page
// script file, and pages read, written and read again.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/richtext/rich_test_documents.h"
#include "richtext/files/rich_file_io.h"
#include "richtext/html/html_page_file.h"
#include "richtext/html/html_page_text.h"
#include "richtext/html/html_writer.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using namespace richtest;

namespace {

// Decodes the file as UTF-8, which suits searching for words in a page. Where a test has to prove
// that a file is unchanged to the byte, it compares readAll directly instead.
QString readText(const QString &path)
{
    return QString::fromUtf8(testsupport::readAll(path));
}

// Every item kind, as a page can hold it: links and pictures by their full
// names in the page's folder (the reader completes relative names), the
// pictures' files beside the page, no checkpoint tags (a page has none),
// cells that take the table's colour when they have none of their own.
RichItemList pageFixture(const QString &dir)
{
    // The result is compared with == against what the reader returns, so anything a page cannot
    // carry is changed here beforehand. Only the top-level items and the looks of tables and cells
    // are touched; the items inside cells stay as everyKind made them.
    RichItemList items = everyKind();
    // The picture is shared and const, so a changed copy takes its place and other holders of the
    // old one see no difference. Only the last part of the name is kept: "a/b.png" becomes dir +
    // "/b.png", and the picture's bytes are written there so that loading the page finds a file.
    // Two pictures with the same last part would share one file.
    auto place = [&](std::shared_ptr<const RichPicture> &p) {
        auto copy = std::make_shared<RichPicture>(*p);
        copy->name = dir + QLatin1Char('/') + QFileInfo(copy->name).fileName();
        copy->imageFileName = copy->name;
        testsupport::writeAll(copy->name, copy->data);
        p = copy;
    };
    for (RichItem &item : items) {
        if (item.checkpoint)
            item.checkpoint->tag.clear();
        // The tag holds the address, then a bar, then further attributes for the link. Only the
        // address gets the folder in front; the part from the bar on must stay as it is.
        if (item.tag == QLatin1String("other.htm|target=\"_blank\""))
            item.tag = dir + QStringLiteral("/other.htm|target=\"_blank\"");
        if (item.picture)
            place(item.picture);
        // Tables are shared and const like pictures, so the edit is made on a copy that is put
        // into the item at the end. The copy of the table also copies its list of cells, which
        // makes the cells free to change.
        if (item.table) {
            auto t = std::make_shared<RichTable>(*item.table);
            // This reads through the pointer, so a table in this fixture has to have a background
            // picture. For cells a background is optional and is tested first.
            place(t->background);
            for (RichCell &c : t->cells) {
                if (c.background)
                    place(c.background);
                if (c.color == clNone)
                    c.color = t->color;
            }
            item.table = t;
        }
    }
    return items;
}

// Fails with the message of the file code, then hands the result back so that a caller can wrap
// the call in ASSERT_TRUE and stop before it reads a page that was not written. The style set
// number defaults to 1.
bool save(RichDocument &doc, const QString &path, int set = 1)
{
    QString error;
    const bool ok = HtmlPageFile::save(doc, path, set, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

// The counterpart of save, with the same reporting. The path may end in "#name", which the loader
// splits off as the page's anchor.
bool load(RichDocument &doc, const QString &path)
{
    QString error;
    const bool ok = HtmlPageFile::load(doc, path, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

// Standard output, or with `errors` the error output too.
QString runPageTool(const QString &program, const QStringList &args, bool errors = false, int *exitCode = nullptr)
{
    QProcess p;
    // Merged channels send the error output into standard output, so the single read at the end
    // returns both. With separate channels the tool's warnings stay out of the returned text,
    // which matters when that text is parsed as numbers.
    p.setProcessChannelMode(errors ? QProcess::MergedChannels : QProcess::SeparateChannels);
    p.start(program, args);
    // Waits for up to one minute. The exit code and the complete output are there only once the
    // tool has ended, so this has to come before both are read.
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Where two item lists first differ, with a few items around it.
std::string firstDifference(const RichItemList &a, const RichItemList &b)
{
    // Works in two stages. The outlines from describe are compared line by line first, which finds
    // missing, added or moved items; only if they are the same are the items compared field by
    // field. The result is a text for a failure message.
    const QStringList la = QString::fromStdString(describe(a)).split(QLatin1Char('\n'));
    const QStringList lb = QString::fromStdString(describe(b)).split(QLatin1Char('\n'));
    qsizetype i = 0;
    while (i < la.size() && i < lb.size() && la[i] == lb[i])
        ++i;
    // Both indexes at their end means that the outlines match completely. If one outline is merely
    // the beginning of the other, the loop stops at the shorter one's end, this test is false, and
    // the surplus lines are shown below.
    if (i == la.size() && i == lb.size()) {
        // The same outline: the first item whose other fields differ.
        std::vector<const RichItem *> fa, fb;
        // Pointers are collected so that items of the two lists can be paired by number. They
        // point into a and b, which do not change while this function runs. Returning true lets
        // the walk go on to the next item.
        forEachRichItem(a, [&](const RichItem &item, int) { fa.push_back(&item); return true; });
        forEachRichItem(b, [&](const RichItem &item, int) { fb.push_back(&item); return true; });
        // Spells out fields that the outline may not show, so that two items which look alike
        // there can be told apart. A field added to RichItem and to its comparison should be added
        // here too, or a failure would print two equal descriptions.
        auto info = [](const RichItem &x) {
            QString s = QStringLiteral("style %1 text [%2] marker %3.%4 start %5 line %6/%7")
                            .arg(x.style).arg(x.text).arg(x.listStyle).arg(x.listLevel).arg(x.listStart)
                            .arg(x.lineColor).arg(x.lineWidth);
            if (x.checkpoint)
                s += QStringLiteral(" anchor [%1|%2]").arg(x.checkpoint->name, x.checkpoint->tag);
            s += QStringLiteral(" kept [%1] [%2] page look %3/%4")
                     .arg(x.htmlBlocks.join(QLatin1Char('/')), x.htmlInline.join(QLatin1Char('/')))
                     .arg(x.htmlReadStyle)
                     .arg(x.htmlReadParaStyle);
            if (x.picture)
                s += QStringLiteral(" picture %1 | %2 | alt [%3] %4x%5 %6 bytes %7")
                         .arg(x.picture->name, x.picture->imageFileName, x.picture->altText)
                         .arg(x.picture->width).arg(x.picture->height).arg(x.picture->data.size())
                         .arg(QString::fromLatin1(x.picture->format));
            if (x.table) {
                const RichTable &t = *x.table;
                s += QStringLiteral(" table b%1 p%2 s%3 c%4 bc%5 w%6 bg%7")
                         .arg(t.borderWidth).arg(t.cellPadding).arg(t.cellSpacing).arg(t.color)
                         .arg(t.borderColor).arg(t.bestWidth).arg(bool(t.background));
                for (const RichCell &c : t.cells)
                    s += QStringLiteral(" [%1,%2 c%3 v%4 w%5 h%6 b%7 bg%8]").arg(c.row).arg(c.column).arg(c.color)
                             .arg(c.vAlign).arg(c.bestWidth).arg(c.bestHeight).arg(c.borderColor).arg(bool(c.background));
            }
            return s;
        };
        // Stops at the shorter list, so that no index runs past the end of either one.
        for (size_t k = 0; k < fa.size() && k < fb.size(); ++k) {
            RichItem x = *fa[k];
            RichItem y = *fb[k];
            // A table compares with its cells' contents, so a difference deep in a cell would be
            // reported as one of the table. The items are removed from copies of both tables,
            // which leaves only the table's and the cells' own fields to compare.
            if (x.table && y.table) {
                RichTable tx = *x.table, ty = *y.table;
                for (RichCell &c : tx.cells)
                    c.items.clear();
                for (RichCell &c : ty.cells)
                    c.items.clear();
                x.table = std::make_shared<RichTable>(tx);
                y.table = std::make_shared<RichTable>(ty);
            }
            // Both descriptions are filled in by one call to arg. Qt then replaces the two place
            // markers in a single pass, so a percent sign with a digit inside the first
            // description is not taken for the second marker.
            if (!(x == y))
                return QStringLiteral("item %1:\n%2\n--- against ---\n%3").arg(k).arg(info(x), info(y)).toStdString();
        }
        return "no difference found";
    }
    const qsizetype from = std::max<qsizetype>(0, i - 3);
    return QStringLiteral("item line %1\n%2\n--- against ---\n%3")
        .arg(i)
        .arg(la.mid(from, 7).join(QLatin1Char('\n')), lb.mid(from, 7).join(QLatin1Char('\n')))
        .toStdString();
}

// Counts the items of one style over the whole walk. The comparison gives a bool, which adds 1 for
// a match and 0 otherwise.
int countPageItems(const RichItemList &items, int style)
{
    int n = 0;
    forEachRichItem(items, [&](const RichItem &item, int) {
        n += item.style == style;
        return true;
    });
    return n;
}

} // namespace

TEST(HtmlWriter, WritesTheExactFormsOthersRelyOn)
{
    // The addresses in the items start with this folder and the expected fragments do not:
    // "/site/pages/sub/x.htm#a" is written as "sub/x.htm#a", because the page itself is in
    // "/site/pages". An address on another host stays whole.
    const QString dir = QStringLiteral("/site/pages");
    const QString page = dir + QStringLiteral("/page.htm");
    RichItem resized;
    resized.style = RichItemStyle::Picture;
    // The picture becomes const once it is in the item, so its alternative text is emptied inside
    // the lambda while it can still be changed. The expected fragment shows that an empty text is
    // still written, as alt="".
    resized.picture = [&] {
        auto p = picture(dir + QStringLiteral("/page_img1.png"), 40, 30); // its own size is 4 x 3
        p->altText.clear();
        return p;
    }();
    // Starts as a copy of the resized item and then gets a picture of its own, which leaves the
    // first item's picture alone. Its size is the picture's real 4 x 3, so the expected form has
    // no link to the picture file around it.
    RichItem ownSize = resized;
    ownSize.picture = picture(dir + QStringLiteral("/page_img2.png"), 4, 3);
    RichItem broken = para(QStringLiteral("After the break"));
    broken.pageBreakBefore = true;
    struct Case {
        const char *name;
        RichItemList items;
        QString fragment;
    };
    // The blank cases belong together. Two ordinary blanks are written as a blank and "&nbsp;", so
    // a real non-breaking blank that follows an ordinary one, or begins the text, is written as
    // "&#160;" to keep the two apart. After a letter or another non-breaking blank it is "&nbsp;".
    // A run that is nothing but one blank is written as "&#32;".
    const Case cases[] = {
        {"link", {para(QString()), run(QStringLiteral("go"), 4, dir + QStringLiteral("/sub/x.htm#a"))},
         QStringLiteral("<a class=rvts4 href=\"sub/x.htm#a\">go</a>")},
        {"link with extras",
         {para(QString()), run(QStringLiteral("go"), 4, QStringLiteral("http://example.org/|target=\"_blank\""))},
         QStringLiteral("<a class=rvts4 href=\"http://example.org/\" target=\"_blank\">go</a>")},
        {"resized picture", {resized},
         QStringLiteral("<a href=\"page_img1.png\"><img width=40 height=30 alt=\"\" src=\"page_img1.png\"></a>")},
        {"picture in its own size", {ownSize},
         QStringLiteral("<img width=4 height=3 alt=\"formula:x^2\" src=\"page_img2.png\">")},
        {"script placeholder", {para(QString()), run(QStringLiteral("script-link-2"), 4, QStringLiteral("http://weird_2"))},
         QStringLiteral("<a class=rvts4 href=\"http://weird_2\">script-link-2</a>")},
        {"page break", {broken},
         QStringLiteral("<p class=rvps0 style=\"page-break-before: always;\"><span class=rvts0>After the break</span></p>")},
        {"text escaped", {para(QStringLiteral("a < b & c >  d"))},
         QStringLiteral("<span class=rvts0>a &lt; b &amp; c &gt; &nbsp;d</span>")},
        {"non-breaking blanks", {para(QStringLiteral("10\u00A0kB \u00A0x\u00A0\u00A0y"))},
         QStringLiteral("<span class=rvts0>10&nbsp;kB &#160;x&nbsp;&nbsp;y</span>")},
        {"a non-breaking blank first", {para(QStringLiteral("\u00A0z"))},
         QStringLiteral("<span class=rvts0>&#160;z</span>")},
        {"a blank alone after a word", {para(QStringLiteral("bold")), run(QStringLiteral(" "), 1), run(QStringLiteral("it"), 2)},
         QStringLiteral("<span class=rvts0>bold</span><span class=rvts1>&#32;</span><span class=rvts2>it</span>")},
    };
    for (const Case &c : cases) {
        // The page path has to be set, since the writer needs it to shorten addresses in the
        // page's folder. The fragment is searched for anywhere in the page, so a case fixes just
        // its own piece of the output and not what surrounds it.
        HtmlWriteOptions options;
        options.pagePath = page;
        const QString html = HtmlWriter::write(c.items, StyleSet(), options);
        EXPECT_TRUE(html.contains(c.fragment)) << c.name << "\n" << html.toStdString();
    }

    // An empty item list leaves the head of the page to look at. The title has an ampersand to
    // show that it is escaped like body text.
    HtmlWriteOptions options;
    options.title = QStringLiteral("A & B");
    options.scrollPosition = 7;
    options.spellLanguage = 3;
    const QString html = HtmlWriter::write({}, StyleSet(), options);
    EXPECT_TRUE(html.contains(QStringLiteral("<title>A &amp; B</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=utf-8")));
    // A page that names none of the editor's classes does not link its style sheet.
    EXPECT_FALSE(html.contains(QStringLiteral("href=\"rvf.css\"")));
    EXPECT_TRUE(HtmlWriter::write({para(QStringLiteral("x"))}, StyleSet(), options)
                    .contains(QStringLiteral("<link type=\"text/css\" href=\"rvf.css\" rel=\"stylesheet\">")));
    // One string covers both lines, so they must follow each other directly and in this order,
    // each at the start of a line.
    EXPECT_TRUE(html.contains(QStringLiteral("\n<meta name=\"vscrollpos\" content=\"7\" />"
                                             "\n<meta name=\"spellcheck\" content=\"3\" />")))
        << html.toStdString();

    // The two lines after the style set's CSS.
    StyleSet styles;
    struct Body {
        BgrColor color;
        const char *line;
    };
    // No colour gives an empty value instead of leaving the line out, and the system's window text
    // colour is written as plain black. The grey has three equal bytes, so its text is the same
    // whichever byte order is used.
    for (const Body &b : {Body{clNone, "BODY{background-color: ;}"}, Body{clWindowText, "BODY{background-color: #000000;}"},
                          Body{BgrColor(0xE8E8E8), "BODY{background-color: #e8e8e8;}"}}) {
        styles.backgroundColor = b.color;
        const QString css = HtmlWriter::styleSheet(styles, 2);
        // The style set's number and the body colour must be the last two lines of the sheet, with
        // a line end after them.
        EXPECT_TRUE(css.endsWith(QStringLiteral("STYLESET{set: 2;}\n") + QLatin1String(b.line) + QLatin1Char('\n')))
            << css.toStdString();
        EXPECT_TRUE(css.contains(QStringLiteral("a.rvts4, span.rvts4")));
        EXPECT_TRUE(css.contains(QStringLiteral(".rvps1\n{")));
        // Reads the number back out of the text just made, which ties the form of the STYLESET
        // line to the function that looks for it. A change to one side needs the same change on
        // the other.
        EXPECT_EQ(HtmlPageFile::styleSetOfStyleSheet(css), 2);
    }
}

TEST(HtmlPageFile, EveryItemKindReadsBackTheSameAndSavesTheSameBytes)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    RichDocument doc;
    doc.setItems(pageFixture(dir.path()));
    doc.htmlPage().title = QStringLiteral("Every kind");
    doc.htmlPage().scrollPosition = 12;
    doc.htmlPage().spellLanguage = 2;
    ASSERT_TRUE(save(doc, page, 2));
    // Kept as raw bytes before the page is saved a second time, because that save goes to the same
    // file name.
    const QByteArray first = testsupport::readAll(page);

    RichDocument back;
    // Loaded into a new document, so nothing can match merely because it was still in memory. The
    // "#end" must not become part of the file name; it comes back as the page's anchor, "end".
    ASSERT_TRUE(load(back, page + QStringLiteral("#end")));
    // The message after the comparison is built only if the comparison fails, so the detailed
    // search for the first difference costs nothing in a passing run.
    EXPECT_TRUE(back.items() == doc.items()) << firstDifference(back.items(), doc.items());
    EXPECT_EQ(back.htmlPage().title, QStringLiteral("Every kind"));
    EXPECT_EQ(back.htmlPage().scrollPosition, 12);
    EXPECT_EQ(back.htmlPage().spellLanguage, 2);
    EXPECT_EQ(back.htmlPage().styleSetNumber, 2);
    EXPECT_EQ(back.htmlPage().anchor, QStringLiteral("end"));
    EXPECT_EQ(back.htmlPage().scriptCount, 0);
    EXPECT_FALSE(QFileInfo::exists(HtmlPageFile::scriptFileName(page)));

    // Saves what was read, not the first document. Equal bytes here mean that opening and saving a
    // page again and again does not make it drift.
    ASSERT_TRUE(save(back, page, 2));
    EXPECT_EQ(testsupport::readAll(page), first);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("rvf.css"))));
}

TEST(HtmlPageFile, OpeningAndSavingThroughTheEditorsFileSide)
{
    QTemporaryDir dir;
    // Connects the HTML page code to RichFileIo, which handles the opening and saving below. This
    // must come before the first open.
    installHtmlPageFiles();
    // Stands in for the logo picture that a save places beside the page. Only its bytes are
    // compared afterwards, so the six characters of a GIF signature are enough. The source has to
    // be set before the save that copies it.
    const QString logo = dir.filePath(QStringLiteral("logo-source.gif"));
    ASSERT_TRUE(testsupport::writeAll(logo, QByteArrayLiteral("GIF89a")));
    HtmlPageFile::setLogoSource(logo);

    // A page that does not exist opens empty; reading it writes nothing
    // (the window that shows it has its owner write it).
    const QString page = dir.filePath(QStringLiteral("new.html"));
    RichDocument doc;
    StyleSets sets;
    RichFileIo::OpenResult opened = RichFileIo::open(doc, sets, page);
    EXPECT_TRUE(opened.ok);
    EXPECT_FALSE(QFileInfo::exists(page));
    EXPECT_EQ(doc.itemCount(), 0);

    doc.setItems({para(QStringLiteral("Hello"))});
    // The 3 is the style set number. It is not looked for in the page but in the style sheet that
    // the save writes into the same folder.
    ASSERT_TRUE(RichFileIo::save(doc, page, page, 3, richtest::backupOf).ok);
    EXPECT_TRUE(readText(page).contains(QStringLiteral("<span class=rvts0>Hello</span>")));
    EXPECT_EQ(HtmlPageFile::styleSetOfStyleSheet(readText(dir.filePath(QStringLiteral("rvf.css")))), 3);
    EXPECT_EQ(testsupport::readAll(dir.filePath(QStringLiteral("brasswick.gif"))), QByteArrayLiteral("GIF89a"));

    // A frameset page is not shown and must not be written over.
    const QString frames = dir.filePath(QStringLiteral("frames.htm"));
    const QByteArray frameset = QByteArrayLiteral("<html><frameset cols=\"50%,50%\"></frameset></html>");
    ASSERT_TRUE(testsupport::writeAll(frames, frameset));
    RichDocument framed;
    // Opening has to report both a failure and read-only: the first because nothing can be shown,
    // the second so that a later save does not replace the frameset with an empty page. The bytes
    // are then compared to show that opening alone changed nothing.
    opened = RichFileIo::open(framed, sets, frames);
    EXPECT_FALSE(opened.ok);
    EXPECT_TRUE(opened.readOnly);
    EXPECT_EQ(testsupport::readAll(frames), frameset);
    // The handlers are static and outlast this test, so they are emptied for the tests that run
    // after it in the same process.
    RichFileIo::setHtmlHandlers({}, {});
}

TEST(HtmlPageFile, ScriptBlocksAreCutIntoTheScriptFileAndPutBack)
{
    QTemporaryDir dir;
    // Twelve blocks: restoring 1 must not take 10, 11 or 12.
    QString original = QStringLiteral("<html><head><title>s</title></head><body>\n");
    // Eleven script elements here and one PHP section below make the twelve. The "<b>" inside the
    // strings checks that markup within a script is carried along as script text and not read as
    // formatting.
    for (int i = 1; i <= 11; ++i)
        original += QStringLiteral("<p>text %1</p><script type=\"text/javascript\">var x%1 = \"<b>\";</script>\n").arg(i);
    original += QStringLiteral("<p>php <?php echo \"12\"; ?> end</p>\n</body></html>\n");
    const QString page = dir.filePath(QStringLiteral("scripts.htm"));
    ASSERT_TRUE(testsupport::writeAll(page, original.toUtf8()));

    RichDocument doc;
    ASSERT_TRUE(load(doc, page));
    EXPECT_EQ(doc.htmlPage().scriptCount, 12);
    // Opening writes nothing beside the page.
    const QString scriptFile = HtmlPageFile::scriptFileName(page);
    EXPECT_FALSE(QFileInfo::exists(scriptFile));
    // Built from the blocks held in memory, because no script file exists yet. The same text
    // serves further down as the expected content of the file once a save has written it.
    const QString scripts = HtmlPageFile::scriptFileText(doc.htmlPage().scriptBlocks);
    EXPECT_EQ(scripts.count(HtmlPageFile::ScriptHeader), 12);
    EXPECT_EQ(HtmlPageFile::scriptBlock(scripts, 1), QStringLiteral("<script type=\"text/javascript\">var x1 = \"<b>\";</script>"));
    EXPECT_EQ(HtmlPageFile::scriptBlock(scripts, 12), QStringLiteral("<?php echo \"12\"; ?>"));
    // A number past the last block gives an empty string, which is how a caller learns that there
    // is no such block.
    EXPECT_EQ(HtmlPageFile::scriptBlock(scripts, 13), QString());
    int placeholders = 0;
    forEachRichItem(doc.items(), [&](const RichItem &item, int) {
        if (item.tag.startsWith(QLatin1String("http://weird_"))) {
            ++placeholders;
            EXPECT_EQ(item.style, 4);
            EXPECT_EQ(item.text, QStringLiteral("script-link-") + item.tag.mid(13));
        }
        return true;
    });
    EXPECT_EQ(placeholders, 12);

    // Saved unchanged, every block stands in its place again, and the
    // script file holds them.
    ASSERT_TRUE(save(doc, page));
    EXPECT_EQ(readText(scriptFile), scripts);
    QString saved = readText(page);
    // Searches onward from just after the start of the block before, so a block counts only if it
    // stands later in the page than its predecessor. A missing block gives -1, which is less than
    // the position and fails the check.
    qsizetype at = 0;
    for (int i = 1; i <= 12; ++i) {
        const QString block = HtmlPageFile::scriptBlock(scripts, i);
        const qsizetype found = saved.indexOf(block, at);
        EXPECT_GE(found, at) << i;
        at = found + 1;
    }
    EXPECT_FALSE(saved.contains(QLatin1String("weird_")));

    // A placeholder deleted in the editor drops its script from the page;
    // the script file keeps it.
    RichItemList items = doc.items();
    for (RichItem &item : items)
        if (item.tag == QLatin1String("http://weird_3"))
            item = RichItem::textItem(QString(), 0, item.newParagraph, item.paraStyle);
    doc.setItems(items);
    ASSERT_TRUE(save(doc, page));
    saved = readText(page);
    EXPECT_FALSE(saved.contains(QLatin1String("var x3 ")));
    EXPECT_TRUE(saved.contains(QLatin1String("var x4 ")));
    EXPECT_TRUE(readText(scriptFile).contains(QLatin1String("var x3 ")));

    // The script file was deleted: the blocks kept since loading go back
    // into the page and into a new script file.
    QFile::remove(scriptFile);
    ASSERT_TRUE(save(doc, page));
    EXPECT_TRUE(readText(page).contains(QLatin1String("var x11 = \"<b>\";")));
    // The new file holds the full set again, block 3 included, although the page has no place for
    // that block any more. The blocks come from the document and not from what is left in the
    // page.
    EXPECT_EQ(readText(scriptFile), scripts);
}

TEST(HtmlPageFile, TheScriptFileIsWrittenBySavesAndItsEditsGoIntoThePage)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    const QString scriptFile = HtmlPageFile::scriptFileName(page);
    const QByteArray original = "<html><body><p>one</p><script>var a = 1;</script>\n"
                                "<p>two</p><script>var b = 2;</script>\n</body></html>\n";
    // Brings the folder back to a page with two scripts and no script file, so the parts of this
    // test do not depend on each other. A failed ASSERT in here leaves only the lambda, not the
    // test.
    const auto fresh = [&] {
        QFile::remove(scriptFile);
        ASSERT_TRUE(testsupport::writeAll(page, original));
    };
    const auto dropStandIns = [](RichDocument &doc) {
        RichItemList items = doc.items();
        for (RichItem &item : items)
            if (item.tag.startsWith(QLatin1String("http://weird_")))
                item = RichItem::textItem(QString(), 0, item.newParagraph, item.paraStyle);
        doc.setItems(items);
    };

    // A script file left from an earlier save of another version of the
    // page is not taken for the user's edit: the page's own scripts win,
    // and the save writes them into the script file.
    fresh();
    // Written after fresh, which would otherwise delete it. The header has the form that the
    // script file uses, so this is a readable file with a valid block 1 and is passed over because
    // of its age, not its form.
    ASSERT_TRUE(testsupport::writeAll(scriptFile, "// ===== script 1\n<script>var stale = 0;</script>\n"));
    {
        RichDocument doc;
        ASSERT_TRUE(load(doc, page));
        ASSERT_TRUE(save(doc, page));
        EXPECT_TRUE(readText(page).contains(QLatin1String("var a = 1;")));
        EXPECT_FALSE(readText(page).contains(QLatin1String("stale")));
        EXPECT_EQ(HtmlPageFile::scriptBlock(readText(scriptFile), 1), QStringLiteral("<script>var a = 1;</script>"));
    }

    // The script file edited after a save: its blocks go into the page at
    // the next save and the ones after it.
    fresh();
    {
        RichDocument doc;
        ASSERT_TRUE(load(doc, page));
        // This first save is needed: it writes the script file and lets the document know it, so
        // that the change made next counts as the user's edit and not as a leftover like the one
        // above.
        ASSERT_TRUE(save(doc, page));
        QString edited = readText(scriptFile);
        edited.replace(QLatin1String("var b = 2;"), QLatin1String("var b = 3;"));
        ASSERT_TRUE(testsupport::writeAll(scriptFile, edited.toUtf8()));
        // The second round shows that the edit lasts. If the document still held on to the block
        // it loaded, "var b = 2;" would return to the page or to the script file at that save.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(save(doc, page));
            EXPECT_TRUE(readText(page).contains(QLatin1String("<script>var b = 3;</script>"))) << i;
            EXPECT_EQ(readText(scriptFile), edited) << i;
        }
    }

    // A page whose stand-ins were all deleted has no scripts to keep: no
    // script file is written.
    fresh();
    {
        RichDocument doc;
        ASSERT_TRUE(load(doc, page));
        dropStandIns(doc);
        ASSERT_TRUE(save(doc, page));
        EXPECT_FALSE(readText(page).contains(QLatin1String("<script")));
        EXPECT_FALSE(QFileInfo::exists(scriptFile));
    }
}

TEST(HtmlPageFile, ScriptCuttingAndRestoringAlwaysEnd)
{
    // Unclosed blocks run to the end of the page.
    const auto unclosed = HtmlPageFile::cutScripts(QStringLiteral("a<script>never closed <?php also"));
    ASSERT_EQ(unclosed.blocks.size(), 1);
    EXPECT_EQ(unclosed.blocks[0], QStringLiteral("<script>never closed <?php also"));
    EXPECT_EQ(unclosed.page, QStringLiteral("a") + HtmlPageFile::placeholder(1));
    // The second section consists of its two opening characters and nothing else. It still has to
    // come out as a block, or the search for sections could stay at the same spot.
    const auto php = HtmlPageFile::cutScripts(QStringLiteral("<? x ?><?"));
    EXPECT_EQ(php.blocks, QStringList({QStringLiteral("<? x ?>"), QStringLiteral("<?")}));

    // A script whose own text holds the placeholder pattern is put back once.
    const QString tricky = QStringLiteral("<script>s = '") + HtmlPageFile::placeholder(1) + QStringLiteral("';</script>\n");
    const auto cut = HtmlPageFile::cutScripts(QStringLiteral("<p>") + tricky + QStringLiteral("</p>"));
    ASSERT_EQ(cut.blocks.size(), 1);
    const QString file = HtmlPageFile::scriptFileText(cut.blocks);
    EXPECT_EQ(HtmlPageFile::restoreScripts(cut.page, file), QStringLiteral("<p>") + tricky + QStringLiteral("</p>"));

    // A "<?" section holding a script element (cut first, so the section
    // holds its placeholder) gives both back; so does an unclosed one.
    for (const QString &original : {QStringLiteral("<p><?php echo '<script>go()</script>'; ?></p>"),
                                    QStringLiteral("su<?<script>x  jp")}) {
        const auto nested = HtmlPageFile::cutScripts(original);
        ASSERT_EQ(nested.blocks.size(), 2) << original.toStdString();
        EXPECT_EQ(HtmlPageFile::restoreScripts(nested.page, HtmlPageFile::scriptFileText(nested.blocks)), original);
    }

    // Placeholders with no header, 0 or no number.
    const QString page = HtmlPageFile::placeholder(5) + QStringLiteral("|") + HtmlPageFile::PlaceholderStart
                         + QStringLiteral("0\">x</a>|") + HtmlPageFile::PlaceholderStart + QStringLiteral("z\">y</a>|")
                         + HtmlPageFile::PlaceholderStart + QStringLiteral("2\">no end");
    EXPECT_EQ(HtmlPageFile::restoreScripts(page, HtmlPageFile::scriptFileText({QStringLiteral("one"), QStringLiteral("two")})),
              QStringLiteral("|||two"));

    // The page break with an empty line loses the line.
    EXPECT_EQ(HtmlPageFile::withoutPageBreakLines(QStringLiteral("<P STYLE=\"page-break-before: always;\"><BR></P>")),
              QStringLiteral("<p style=\"page-break-before: always;\"></p>"));
}

namespace {

// The text of a page after `block`, without its tags.
QString textAfter(const QString &page, const QString &block)
{
    // Tags are removed because the writer may put a span or a paragraph between the script and the
    // text. A block that is not found gives an empty string, so a startsWith check on the result
    // fails.
    const qsizetype at = page.indexOf(block);
    if (at < 0)
        return {};
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return page.mid(at + block.size()).remove(tag);
}

} // namespace

TEST(HtmlPageFile, TextRightAfterAScriptShowsAndTextWrittenIntoAStandInIsSaved)
{
    // Cut from a doxygen page: a script between two blocks begins a
    // paragraph of its own, and one is followed at once by the paragraph's text.
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("index.html"));
    // Works on a copy, since saving overwrites the page and writes further files next to it.
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("html_pages/doxygen_script_paragraph.html")), page));
    RichDocument doc;
    ASSERT_TRUE(load(doc, page));
    ASSERT_EQ(doc.htmlPage().scriptCount, 3);
    const QString scripts = HtmlPageFile::scriptFileText(doc.htmlPage().scriptBlocks);
    // Checks where the cut ends: at the closing tag, with none of the paragraph's text drawn into
    // the block.
    EXPECT_TRUE(HtmlPageFile::scriptBlock(scripts, 3).endsWith(QLatin1String("</script>")));
    // Every character of the page's text shows.
    EXPECT_TRUE(doc.toPlainText().contains(QLatin1String("script-link-3Doxygen is the de facto")))
        << doc.toPlainText().toStdString();

    // Saved unchanged: the scripts stand where they stood, the text after them.
    ASSERT_TRUE(save(doc, page));
    QString saved = readText(page);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(saved.contains(HtmlPageFile::scriptBlock(scripts, n))) << n;
    EXPECT_TRUE(textAfter(saved, HtmlPageFile::scriptBlock(scripts, 3)).startsWith(QLatin1String("Doxygen is the de facto")))
        << saved.toStdString();
    EXPECT_FALSE(saved.contains(QLatin1String("weird_")));

    // Text that went into a stand-in's link (typed, pasted, joined) is the
    // user's: it is written before and after the script, which stays.
    RichItemList items = doc.items();
    int changed = 0;
    for (RichItem &item : items) {
        if (item.tag == QLatin1String("http://weird_2")) {
            item.text = QStringLiteral("Hello ") + item.text;
            ++changed;
        } else if (item.tag == QLatin1String("http://weird_3")) {
            item.text += QStringLiteral("Big ");
            ++changed;
        }
    }
    ASSERT_EQ(changed, 2);
    doc.setItems(items);
    ASSERT_TRUE(save(doc, page));
    saved = readText(page);
    EXPECT_TRUE(saved.contains(QLatin1String("Hello ") + HtmlPageFile::scriptBlock(scripts, 2))) << saved.toStdString();
    EXPECT_TRUE(textAfter(saved, HtmlPageFile::scriptBlock(scripts, 3)).startsWith(QLatin1String("Big Doxygen is")))
        << saved.toStdString();
    EXPECT_FALSE(saved.contains(QLatin1String("script-link-")));
}

TEST(HtmlPageFile, MimetexPageKeepsItsNineScriptBlocks)
{
    const QString source = QStringLiteral("/usr/share/doc/mimetex/mimetex.html");
    if (!QFileInfo::exists(source))
        GTEST_SKIP() << "needs mimetex (scripts/install-deps.sh)";
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("mimetex.html"));
    ASSERT_TRUE(QFile::copy(source, page));
    // Decoded by the page reader's own function, because an installed page need not be UTF-8. The
    // saved page can be read as UTF-8 without it, since that is what the writer produces.
    const QString original = decodeHtmlPage(testsupport::readAll(page));

    RichDocument doc;
    ASSERT_TRUE(load(doc, page));
    EXPECT_EQ(doc.htmlPage().scriptCount, 9);
    const QString scripts = HtmlPageFile::scriptFileText(doc.htmlPage().scriptBlocks);
    EXPECT_EQ(scripts.count(HtmlPageFile::ScriptHeader), 9);
    EXPECT_TRUE(HtmlPageFile::scriptBlock(scripts, 1).startsWith(QLatin1String("<script")));
    // Script elements are cut before "<?" sections, so the single script has number 1 wherever it
    // stands in the page. The numbers therefore do not give the order in the page, which is why
    // the positions are sorted below.
    for (int i = 2; i <= 9; ++i)
        EXPECT_TRUE(HtmlPageFile::scriptBlock(scripts, i).startsWith(QLatin1String("<?php"))) << i;

    ASSERT_TRUE(save(doc, page));
    const QString saved = readText(page);
    // Each block stands in the saved page as it stood in the original, and
    // in the same order.
    std::vector<std::pair<qsizetype, qsizetype>> places; // (original position, saved position)
    for (int i = 1; i <= 9; ++i) {
        const QString block = HtmlPageFile::scriptBlock(scripts, i);
        places.push_back({original.indexOf(block), saved.indexOf(block)});
        EXPECT_GE(places.back().first, 0) << i;
        EXPECT_GE(places.back().second, 0) << i;
    }
    // Sorting by the position in the original puts the blocks in page order, and the saved
    // positions must then rise as well. For example (900, 850) and (100, 90) become (100, 90),
    // (900, 850), and 90 < 850 holds.
    std::sort(places.begin(), places.end());
    for (size_t i = 1; i < places.size(); ++i)
        EXPECT_LT(places[i - 1].second, places[i].second);
}

TEST(HtmlPageFile, RealPagesReadWriteAndReadAgainTheSame)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed (scripts/install-deps.sh)";
    struct Site {
        QString folder;
        QStringList pages;
    };
    std::vector<Site> sites = {
        {QStringLiteral("/usr/share/doc/geany/html"), {QStringLiteral("index.html")}},
        {QStringLiteral("/usr/share/doc/libxslt1-dev/html/html"),
         {QStringLiteral("index.html"), QStringLiteral("libxslt-xsltInternals.html"), QStringLiteral("book1.html")}},
    };
    int pagesRead = 0;
    for (const Site &site : sites) {
        if (!QFileInfo::exists(site.folder))
            continue;
        // The site is copied: saving writes beside the page.
        QTemporaryDir dir;
        // The whole folder is copied with its subfolders, so that the relative names of pictures
        // and style sheets still lead to files. Folders are made first because QFile::copy does
        // not create them.
        QDirIterator it(site.folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = dir.filePath(QDir(site.folder).relativeFilePath(from));
            QDir().mkpath(QFileInfo(to).absolutePath());
            QFile::copy(from, to);
        }
        for (const QString &name : site.pages) {
            const QString page = dir.filePath(name);
            if (!QFileInfo::exists(page))
                continue;
            SCOPED_TRACE(page.toStdString());
            ++pagesRead;
            // Asks an independent parser for the numbers of tables and pictures, given as two
            // numbers with a blank between them. This has to run before the save, while the copy
            // is still the original page.
            const QString counts = runPageTool(QStringLiteral("xmllint"),
                                           {QStringLiteral("--html"), QStringLiteral("--xpath"),
                                            QStringLiteral("concat(count(//table), ' ', count(//img))"), page});
            RichDocument first;
            ASSERT_TRUE(load(first, page));
            // The items are taken before the save and serve as the expected value for the second
            // reading, so they show what the original page gave.
            const RichItemList items = first.items();
            ASSERT_TRUE(save(first, page));
            // Starts at -1 so that a status of 0 can only come from the tool. The exit status
            // alone is not enough, as xmllint can print warnings and still return 0; the combined
            // output must be empty too.
            int status = -1;
            const QString lint = runPageTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), page},
                                         true, &status);
            EXPECT_EQ(status, 0) << lint.left(2000).toStdString();
            EXPECT_TRUE(lint.isEmpty()) << lint.left(2000).toStdString();

            // Read again by a new window: the text styles the first reading
            // added come from the page itself.
            RichDocument second;
            ASSERT_TRUE(load(second, page));
            EXPECT_EQ(second.styleSet().textStyles.size(), first.styleSet().textStyles.size());
            EXPECT_TRUE(second.items() == items) << firstDifference(second.items(), items);
            const QStringList parts = counts.split(QLatin1Char(' '));
            ASSERT_EQ(parts.size(), 2);
            EXPECT_EQ(countPageItems(second.items(), RichItemStyle::Table), parts[0].toInt());
            // A picture of the page may be read as either of two item styles, so both counts are
            // added before they are compared with the number of img elements.
            EXPECT_EQ(countPageItems(second.items(), RichItemStyle::Picture)
                          + countPageItems(second.items(), RichItemStyle::HotPicture),
                      parts[1].toInt());
        }
    }
    // With none of the sites installed the loop checks nothing, and the test would pass without
    // having read a page. It is reported as skipped instead.
    if (pagesRead == 0)
        GTEST_SKIP() << "no documentation pages installed (scripts/install-deps.sh)";
}

TEST(HtmlPageFile, AnRtfDocumentSavedAsAPageKeepsTheLookOfItsHighlightedText)
{
    QTemporaryDir dir;
    RichDocument rtf;
    StyleSets sets;
    ASSERT_TRUE(RichFileIo::open(rtf, sets, testsupport::fixture("rtf/kept/libreoffice_letter_tabs.rtf")).ok);
    const QString page = dir.filePath(QStringLiteral("letter.html"));
    ASSERT_TRUE(save(rtf, page));
    // As a browser shows the page: the class of the word, with the folder's
    // style sheet and the page's own styles.
    const QString html = QString::fromUtf8(testsupport::readAll(page));
    const QString css = QString::fromUtf8(testsupport::readAll(dir.filePath(QStringLiteral("rvf.css"))));
    // Two highlighted words of the letter with the background colour that a browser should show
    // behind them.
    for (const auto &[word, colour] : {std::pair{"marked", "#ffff00"}, std::pair{"backed", "#00ff00"}}) {
        SCOPED_TRACE(word);
        // The word must follow the span tag directly, so the class found is the one of the word
        // itself and not of an earlier span.
        const QRegularExpressionMatch span =
            QRegularExpression(QStringLiteral("<span class=(rvts\\d+)>") + QLatin1String(word)).match(html);
        ASSERT_TRUE(span.hasMatch()) << html.toStdString();
        // The rule may be in the folder's style sheet or in the page's own styles, so both texts
        // are searched as one. The brace required after the class name keeps "rvts1" from matching
        // the rule of "rvts12". The capture is what stands between the braces.
        const QRegularExpressionMatch rule =
            QRegularExpression(QStringLiteral("span\\.") + span.captured(1) + QStringLiteral("\\s*\\{([^}]*)\\}")).match(css + html);
        ASSERT_TRUE(rule.hasMatch()) << css.toStdString() << html.toStdString();
        EXPECT_TRUE(rule.captured(1).contains(QStringLiteral("background-color: ") + QLatin1String(colour)))
            << rule.captured(1).toStdString();
    }
}
