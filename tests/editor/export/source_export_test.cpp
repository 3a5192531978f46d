// File / Export of a source as an HTML page: the page is accepted by
// xmllint, its text is the download links followed by the source exactly,
// the styles of the highlighter become CSS classes, and the main window is
// asked to open the documentation page (JAL) or to add the page to the tree.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/document_converters.h"
#include "editor/export/html_export.h"
#include "editor/export/source_export.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The page's text as a browser reads it: the data of the <pre> block with
// every character reference decoded (python's own HTML parser).
QString pageText(const QString &page)
{
    // convert_charrefs decodes the references, newline='' keeps \r\n as it is in the page, and
    // writing bytes to stdout.buffer avoids the platform's encoding and line ends. The text can
    // thus be compared character by character.
    static const char *script =
        "import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(convert_charrefs=True); self.inpre = False; self.out = []\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        if tag == 'pre': self.inpre = True\n"
        "    def handle_endtag(self, tag):\n"
        "        if tag == 'pre': self.inpre = False\n"
        "    def handle_data(self, data):\n"
        "        if self.inpre: self.out.append(data)\n"
        "p = P(); p.feed(open(sys.argv[1], encoding='utf-8', newline='').read()); p.close()\n"
        "sys.stdout.buffer.write(''.join(p.out).encode('utf-8'))\n";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), page});
    // A python3 that does not start is not reported here: the output stays empty and the caller's
    // comparison fails.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// xmllint's complaints about the page ("" when it accepts it).
QString xmllintComplaints(const QString &page)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), page});
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAll());
    // A non-zero exit adds its code even when nothing was printed, so a silent failure is not
    // taken for acceptance.
    return p.exitCode() == 0 ? out : out + QStringLiteral(" (exit %1)").arg(p.exitCode());
}

struct SourceExport : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    QList<QPointer<CodeEditorWindow>> windows;

    void SetUp() override
    {
        // A skip in SetUp leaves out the test body but TearDown still runs, with no windows to
        // delete.
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        settingsDir = dir.path() + "/";
        DocumentConverters::reset();
    }
    void TearDown() override
    {
        for (const QPointer<CodeEditorWindow> &w : windows)
            if (w)
                delete w.data();
        ChildWindow::setMainWindow(nullptr);
        DialogService::resetTestHooks();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    CodeEditorWindow *open(const QString &file, ItemKind kind)
    {
        auto *w = new CodeEditorWindow;
        windows << w;
        w->kind = kind;
        w->openFile(file);
        return w;
    }
};

} // namespace

TEST_F(SourceExport, PythonFileGivesAValidPageWithTwoLinksAndTheSourceAsItIs)
{
    const QString real = QStringLiteral("/usr/lib/python3.11/textwrap.py");
    QByteArray source = readAll(real);
    if (source.isEmpty())
        GTEST_SKIP() << real.toStdString() << " is missing";
    // The library file is copied so that the page lands in the temporary folder, next to the
    // source it is made from.
    ASSERT_TRUE(writeAll(path("b.py"), source));
    CodeEditorWindow *w = open(path("b.py"), ItemKind::None);

    sendChildCommand(w, ccExport, 0, &main);
    const QString page = path("b.html");
    ASSERT_TRUE(QFile::exists(page));
    EXPECT_EQ(xmllintComplaints(page), QString());
    // The expected text is two link lines ending in \r\n, then the source character for character.
    // The second link swaps the extension, b.py to b.8xp.
    EXPECT_EQ(pageText(page), QStringLiteral("; download Zorvo Source code: b.py\r\n"
                                             "; download TI-Basic Source code: b.8xp\r\n")
                                  + QString::fromUtf8(source));
    const QByteArray html = readAll(page);
    EXPECT_TRUE(html.contains("<title>SourceCode exporting of b.py</title>"));
    EXPECT_TRUE(html.contains("<meta charset=\"UTF-8\">"));
    EXPECT_TRUE(html.contains("<a href=\"b.py\">") && html.contains("<a href=\"b.8xp\">"));
    // The highlighter coloured the text: its styles are classes in use.
    EXPECT_TRUE(html.contains("<span class=\"")) << html.left(2000).constData();

    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages().front(), "File exported as HTML:\n" + page);
    // Lets requests that were queued reach the fake main window before they are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(main.count(ccAddToTree), 1);
    EXPECT_EQ(main.requestFiles.back(), page);
    EXPECT_EQ(main.count(ccOpenHtmlDoc), 0);
}

TEST_F(SourceExport, JalSourceGoesToSourceHtmlAndAsksForItsDocumentationPage)
{
    QDir().mkpath(path("Proj"));
    const QString src = path("Proj/Blink.jal");
    // The characters with a meaning in HTML have to come back unchanged through pageText().
    ASSERT_TRUE(writeAll(src, "-- blink <fast> & \"small\"\nxxxxzzzz\nforever loop\n  pin_a0 = ! pin_a0\nend loop\n"));
    // A page from an earlier export is overwritten without asking.
    ASSERT_TRUE(writeAll(path("Proj/Blink_source.html"), "old"));
    CodeEditorWindow *w = open(src, ItemKind::JalMain);

    sendChildCommand(w, ccExport, 0, &main);
    // The page takes the _source suffix because Blink.html is the documentation page, which the
    // main window is asked to open below.
    const QString page = path("Proj/Blink_source.html");
    EXPECT_EQ(xmllintComplaints(page), QString());
    const QByteArray html = readAll(page);
    EXPECT_TRUE(html.contains("<a href=\"Blink.jal\">download&nbsp;Blink.jal</a>"));
    EXPECT_TRUE(html.contains("<title>Zorvo SourceCode exporting of Blink.jal</title>"));
    // The user's own line that holds the placeholder's letters stays as written.
    EXPECT_EQ(pageText(page), QStringLiteral("download\u00a0Blink.jal\n-- blink <fast> & \"small\"\nxxxxzzzz\n"
                                             "forever loop\n  pin_a0 = ! pin_a0\nend loop\n"));
    // Unlike the Python export, this one shows no message; the request to open the documentation
    // page is its answer.
    EXPECT_TRUE(DialogService::messages().isEmpty());
    ASSERT_EQ(main.count(ccOpenHtmlDoc), 1);
    EXPECT_EQ(main.requestFiles.back(), path("Proj/Blink.html"));
}

TEST_F(SourceExport, NamesAreEscapedAndUnwritableTargetsSaySo)
{
    const QString name = QStringLiteral("R&D <1> \"x\".txt");
    ASSERT_TRUE(writeAll(path(name), "a < b\n"));
    CodeEditorWindow *w = open(path(name), ItemKind::None);
    sendChildCommand(w, ccExport, 0, &main);
    const QString page = path("R&D <1> \"x\".html");
    EXPECT_EQ(xmllintComplaints(page), QString());
    const QByteArray html = readAll(page);
    // In an attribute value the quotes need escaping too, or the one before x would end the href
    // early.
    EXPECT_TRUE(html.contains("<a href=\"R&amp;D &lt;1&gt; &quot;x&quot;.txt\">")) << html.constData();
    EXPECT_EQ(pageText(page), QStringLiteral("; download Zorvo Source code: R&D <1> \"x\".txt\r\n"
                                             "; download TI-Basic Source code: R&D <1> \"x\".8xp\r\n"
                                             "a < b\n"));

    // A folder in the target's place: nothing written, a message instead.
    ASSERT_TRUE(QDir().mkpath(path("c.html")));
    ASSERT_TRUE(writeAll(path("c.txt"), "c\n"));
    // The export above left its own message, which would spoil the count of 1.
    DialogService::clearMessages();
    CodeEditorWindow *c = open(path("c.txt"), ItemKind::None);
    EXPECT_EQ(exportDocumentAsHtml(c), QString());
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().front().startsWith("Cannot write " + path("c.html")));
}

TEST(HtmlExport, ClassNamesAndTargets)
{
    QList<HtmlExportStyle> styles(5);
    const char *names[] = {"Reserved Word", "", "9lives", "reserved-word", "s1"};
    for (int i = 0; i < 5; ++i) {
        styles[i].number = i;
        styles[i].name = QString::fromLatin1(names[i]);
    }
    // A name is lowercased and loses its space or hyphen: "Reserved Word" becomes reservedword.
    // Where that gives nothing, starts with a digit or repeats a class already given, the fallback
    // is s plus the style's number: s1 for the empty name, s2 for 9lives, s3 for reserved-word.
    // The style named s1 then collides with the fallback of number 1 and becomes s4.
    EXPECT_EQ(HtmlExport::classNames(styles), (QList<QString>{"reservedword", "s1", "s2", "s3", "s4"}));

    // The JAL kind gets _source before .html. Otherwise the last extension alone is replaced, so
    // a.b.py gives a.b.html, and a name without one simply gets .html added.
    EXPECT_EQ(HtmlExport::targetFor("/p/Src/Blink.JAL", ItemKind::JalSource), "/p/Src/Blink_source.html");
    EXPECT_EQ(HtmlExport::targetFor("/p/a.b.py", ItemKind::PythonSource), "/p/a.b.html");
    EXPECT_EQ(HtmlExport::targetFor("/p/Makefile", ItemKind::None), "/p/Makefile.html");
}

TEST(HtmlExport, StyleRunsNeverSplitACharacter)
{
    HtmlExportRequest r;
    HtmlExportStyle s;
    s.number = 1;
    s.name = "Word";
    s.bold = true;
    r.styles << s;
    // In UTF-8 each é takes two bytes, so the text is six bytes long: two for é, one for t, two
    // for é and the line end. The style bytes match them one to one: 1 0 1 0 0 0. Taking the style
    // of a character's first byte gives 1 to the first é and to t, and 0 to the rest.
    r.source = QStringLiteral("\u00e9t\u00e9\n").toUtf8();
    // The style changes inside "é" (after its first byte): the character stays whole.
    r.sourceStyles = QByteArray("\x01\x00\x01\x00\x00\x00", 6);
    const QString page = QString::fromUtf8(HtmlExport::page(r));
    // Style 0 is not in r.styles, so its text stands outside any span.
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"word\">\u00e9t</span>\u00e9\n"))) << page.toStdString();
    // A character cut in two would decode to this replacement character.
    EXPECT_FALSE(page.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(page.contains(".word { font-weight: bold; }"));
}
