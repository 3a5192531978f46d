// The General Viewer: its extension lists in the settings file, the pane each
// item gets, stepping through a tree, starting a program item, the copy keys,
// printing, links, and the viewer coming back at the next start.
#include <QApplication>
#include <QClipboard>
#include <cstdlib>
#include <QDirIterator>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include "jal/macros/macro_expander.h"
#include "shell/main_window/menu_names.h"
#include "platform/bgr_color.h"
#include "platform/ini_file.h"
#include "richtext/editor/rich_text_view.h"
#include "tests/shell/open_workbench_test.h"
#include "tools/viewer/general_viewer_window.h"
#include "tools/viewer/graphic_viewer_window.h"

using namespace zorvo;

using namespace openwb;

namespace {

// A comma and a blank both separate entries, and empty ones are dropped, so "a,,b" gives two.
// Quotes keep blanks and commas inside an entry, a doubled quote inside them stands for one quote,
// and a quote that is never closed runs to the end of the text.
TEST(ViewerExtensionLists, ReadsQuotedAndBlankSeparatedEntries)
{
    struct Case {
        QString text;
        QStringList entries;
    };
    const Case cases[] = {
        {"\"my ext\",foo bar", {"my ext", "foo", "bar"}},
        {"a,,b", {"a", "b"}},
        {"  x ,  y  ", {"x", "y"}},
        {"\"say \"\"hi\"\"\",\"a,b\"", {"say \"hi\"", "a,b"}},
        {"\"unterminated", {"unterminated"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ViewerExtensionLists::parseList(c.text), c.entries) << c.text.toStdString();
}

// The writer quotes an entry only where the reader would otherwise split or misread it: a blank, a
// comma or a quote in it. The plain entries foo and txt stay bare. Separators come out as commas,
// whatever the user had typed.
TEST(ViewerExtensionLists, WrittenListsReadBackTheSame)
{
    const QStringList entries = {"my ext", "foo", "a,b", "say \"hi\"", "txt"};
    const QString text = ViewerExtensionLists::formatList(entries);
    EXPECT_EQ(text, "\"my ext\",foo,\"a,b\",\"say \"\"hi\"\"\",txt");
    EXPECT_EQ(ViewerExtensionLists::parseList(text), entries);
}

// Loading has two results that must agree: the lists in memory and the completed text put back
// into the settings.
TEST(ViewerExtensionLists, LoadAppendsTheFixedExtensionsAndWritesThemBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("v.ini");
    testsupport::writeAll(file, "[general viewer]\nCodeEdit=\"my ext\",foo bar\nRichView=log\n");
    {
        // The block ends the first IniFile after updateFile, so the one opened below sees what
        // reached the disk and not values still held in memory.
        IniFile ini(file);
        ViewerExtensionLists lists;
        lists.load(ini);
        ASSERT_TRUE(ini.updateFile());
        // The user's three entries come first and the seven fixed ones follow, ten in all.
        EXPECT_EQ(lists.list(ViewerExtensionLists::CodeEdit),
                  QStringList({"my ext", "foo", "bar", "txt", "jal", "py", "php", "bas", "au3", "bat"}));
    }
    IniFile ini(file);
    EXPECT_EQ(ini.readString("general viewer", "CodeEdit", ""), "\"my ext\",foo,bar,txt,jal,py,php,bas,au3,bat");
    // The file had no Execute key. Without the write-back this would return the empty default;
    // with it, the fixed extensions stand there alone.
    EXPECT_EQ(ini.readString("general viewer", "Execute", ""), "exe,com,bat");

    // This puts log under CodeEdit while the file still has it under RichView, so the table below
    // can show which category wins. The change is read through the same IniFile object, so no
    // updateFile is needed before load.
    ini.writeString("general viewer", "CodeEdit", "log,\"my ext\"");
    ViewerExtensionLists lists;
    lists.load(ini);
    struct Case {
        QString ext;
        ViewerExtensionLists::Category category;
    };
    // An extension may stand in several lists, and the order in which categories are tested
    // decides. For instance, bat is a fixed entry of both CodeEdit and Execute, and CodeEdit wins.
    // The .PNG case shows that a leading dot and the letter case do not matter.
    const Case cases[] = {
        {"bat", ViewerExtensionLists::CodeEdit},    // before Execute
        {"xls", ViewerExtensionLists::WebBrowser},  // before OLE
        {"log", ViewerExtensionLists::RichView},    // added to both: RichView is tested first
        {"my ext", ViewerExtensionLists::CodeEdit},
        {".PNG", ViewerExtensionLists::Graphics},
        {"qzd", ViewerExtensionLists::Diagram},
        {"wav", ViewerExtensionLists::Audio},
        {"mpg", ViewerExtensionLists::Video},
        {"exe", ViewerExtensionLists::Execute},
        {"xyz", ViewerExtensionLists::None},
        {"", ViewerExtensionLists::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lists.categoryOf(c.ext), c.category) << c.ext.toStdString();
}

// Which picture comes first depends on the machine, so callers may rely only on its being a PNG.
// An empty result means the icon theme is not installed.
QString anyAdwaitaPng()
{
    QDirIterator it("/usr/share/icons/Adwaita", {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// Takes the first page lying directly in some package's html folder; deeper folders are not
// searched. A package without such a folder simply yields no pages and the loop moves on. The
// result is empty when no package has one.
QString anyDebianHtmlPage()
{
    QDirIterator docs("/usr/share/doc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (docs.hasNext()) {
        const QString html = docs.next() + "/html";
        QDirIterator pages(html, {"*.html"}, QDir::Files);
        if (pages.hasNext())
            return pages.next();
    }
    return {};
}

// Fixture for tests that need a whole workbench. Dialogs are answered with OK so that none waits
// for a user, and the viewer is opened the way a user opens it, from the menu.
class GeneralViewer : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        DialogService::setAutoAnswer(mrOk);
    }
    void TearDown() override
    {
        // Both handlers are set through static calls and would outlive the test. Some of them
        // capture local variables of a test by reference, so they must be gone before the next
        // test runs.
        GeneralViewerWindow::setPrintHandler(nullptr);
        GeneralViewerWindow::setTreeProvider(nullptr);
        WorkbenchTest::TearDown();
    }

    // The viewer of a workbench, following its trees, opened on the selected node.
    GeneralViewerWindow *openViewer(Workbench &wb)
    {
        // The provider below can be called after these windows are destroyed. A QPointer turns
        // null by then, so the provider returns no tree instead of a dangling one.
        QPointer<DocumentTreeWindow> doc(wb.docTree);
        QPointer<HistoryTreeWindow> hist(wb.history);
        settingsPath = wb.ini;
        installGeneralViewer([doc, hist](bool history) -> TreeFileRoot * {
            if (history)
                return hist ? static_cast<TreeFileRoot *>(hist->tree()) : nullptr;
            return doc ? doc->tree() : nullptr;
        });
        QAction *item = wb.w->menuItem(MenuNames::generalViewerAction);
        EXPECT_NE(item, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value, hence the EXPECT_NE
        // followed by a plain return. Callers must check the result for null themselves.
        if (!item)
            return nullptr;
        item->trigger();
        // The cast also gives null when the workbench holds no such window, so one null check in
        // the test covers both a missing window and one of another class.
        return qobject_cast<GeneralViewerWindow *>(wb.w->singleInstance(ctGeneralViewer));
    }

    // The node's position in the whole document tree, which is the numbering that currentIndex()
    // uses.
    int indexOf(Workbench &wb, TreeNode *n) { return wb.docTree->treeData().absoluteIndex(n); }

    // An item for each file, and the viewer opened on the first of them.
    GeneralViewerWindow *openViewerOnFirst(Workbench &wb, const QStringList &files, QList<TreeNode *> &items)
    {
        // Nodes are appended in the order of the files, so items[1] belongs to the second file.
        // The list must not be empty, because the first item is selected next.
        for (const QString &file : files)
            items << wb.addNode(file, ItemKind::AsciiEditor);
        wb.docTree->tree()->selectNode(items.first());
        return openViewer(wb);
    }
};

// The tree mixes three items that can be shown with a missing file, a folder and a file of unknown
// extension; stepping must land on the first three only.
TEST_F(GeneralViewer, NextVisitsTheShownItemsInOrderAndSkipsTheRest)
{
    const QString png = anyAdwaitaPng();
    const QString html = anyDebianHtmlPage();
    // Both files come from system packages, so their absence skips the test rather than failing
    // it.
    if (png.isEmpty() || html.isEmpty())
        GTEST_SKIP() << "needs adwaita-icon-theme and a Debian HTML manual";
    const QString jal = makeFile("blink.jal", "include 16f877a\nforever loop\nend loop\n");
    const QString unknown = makeFile("data.xyz", "?");
    // The folder is really created, so that its node is passed over for being a folder and not for
    // being missing.
    QDir().mkpath(path("folder"));
    Workbench wb(iniPath());
    TreeNode *first = wb.addNode(jal, ItemKind::AsciiEditor);
    wb.addNode(path("gone.txt"), ItemKind::AsciiEditor);
    wb.addNode(path("folder"), ItemKind::None);
    TreeNode *picture = wb.addNode(png, ItemKind::Graphics);
    wb.addNode(unknown, ItemKind::None);
    TreeNode *page = wb.addNode(html, ItemKind::WebBrowser);
    wb.docTree->tree()->selectNode(first);

    GeneralViewerWindow *v = openViewer(wb);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->childType, 1004);
    EXPECT_EQ(v->kind, ItemKind::GeneralViewer);
    EXPECT_EQ(v->windowTitle(), "General Viewer  " + jal);
    EXPECT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::Code);
    // The file ends with a line break, but the text in the code pane does not.
    EXPECT_EQ(v->codeView->text(), "include 16f877a\nforever loop\nend loop");

    struct Step {
        TreeNode *node;
        GeneralViewerWindow::Pane pane;
    };
    // From the first item, the step passes gone.txt and the folder to reach the picture, the next
    // passes data.xyz to reach the page, and the third wraps round to the start.
    const Step steps[] = {
        {picture, GeneralViewerWindow::Pane::Picture},
        {page, GeneralViewerWindow::Pane::Browser},
        {first, GeneralViewerWindow::Pane::Code},
    };
    for (const Step &s : steps) {
        v->nextItem();
        EXPECT_EQ(v->currentIndex(), indexOf(wb, s.node));
        EXPECT_EQ(v->visiblePane(), s.pane);
        EXPECT_EQ(v->windowTitle(), "General Viewer  " + wb.docTree->NodeData(s.node).TG);
    }
    // The code pane is in front again by now, yet the browser and picture panes still hold what
    // they last showed.
    EXPECT_EQ(v->browserAddress(), html);
    EXPECT_EQ(v->pictureView->picture().isNull(), false);

    // Backwards the same way.
    v->previousItem();
    EXPECT_EQ(v->currentIndex(), indexOf(wb, page));
    v->previousItem();
    EXPECT_EQ(v->currentIndex(), indexOf(wb, picture));

    // The same node again shows nothing new; after a message page it does.
    wb.docTree->tree()->selectNode(picture);
    // An empty name means the node selected in the tree, which is how the tests below switch items
    // too.
    v->openFile(QString());
    v->showMessagePage("Opened in external application");
    EXPECT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::RichText);
    EXPECT_EQ(v->richText(), "\nOpened in external application");
    v->openFile(QString());
    EXPECT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::Picture);
}

// None of the three files is created. Stepping therefore has nowhere to go and must still come to
// an end.
TEST_F(GeneralViewer, ATreeOfMissingFilesIsTriedOnceAndShowsTheMessage)
{
    Workbench wb(iniPath());
    TreeNode *first = wb.addNode(path("a.txt"), ItemKind::AsciiEditor);
    wb.addNode(path("b.txt"), ItemKind::AsciiEditor);
    TreeNode *last = wb.addNode(path("c.txt"), ItemKind::AsciiEditor);
    wb.docTree->tree()->selectNode(first);
    GeneralViewerWindow *v = openViewer(wb);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->richText(), "\nFile not found:\n\n" + path("a.txt"));

    // Every other node is tried once, wrapping past the root, which ends
    // where it started; backwards the same.
    v->nextItem();
    EXPECT_EQ(v->currentIndex(), indexOf(wb, first));
    EXPECT_EQ(v->windowTitle(), "General Viewer  " + path("a.txt"));
    v->previousItem();
    EXPECT_EQ(v->currentIndex(), indexOf(wb, first));

    wb.docTree->tree()->selectNode(last);
    v->openFile(QString());
    // Opening a missing item directly shows the message for it, unlike stepping, which passes over
    // it.
    EXPECT_EQ(v->richText(), "\nFile not found:\n\n" + path("c.txt"));
}

// Messages and rich text share one pane, so the page colour has to be set anew each time the
// content changes between the two.
TEST_F(GeneralViewer, MessagePagesShowWhiteTextOnGreenAndRichPagesOnTheInfoColour)
{
    const QString notes = makeFile("notes.rtf", "{\\rtf1\\ansi Notes\\par}");
    const QString diagram = makeFile("plan.qzd", "?");
    Workbench wb(iniPath());
    TreeNode *rich = wb.addNode(notes, ItemKind::HtmlRtfEditor);
    TreeNode *gone = wb.addNode(path("gone.txt"), ItemKind::AsciiEditor);
    // This file exists, so its message is due to the diagram category and not to a missing file.
    TreeNode *plan = wb.addNode(diagram, ItemKind::None);
    wb.docTree->tree()->selectNode(rich);
    GeneralViewerWindow *v = openViewer(wb);
    ASSERT_NE(v, nullptr);
    struct Case {
        const char *what;
        TreeNode *node;
        QString text;
        QColor page;
    };
    const QColor green = bgrToQColor(clMoneyGreen);
    const QColor info = bgrToQColor(clInfoBk);
    // The order matters: the page goes from green to the info colour and back to green, so a
    // colour left over from the previous item would show up.
    const Case cases[] = {
        {"a missing file", gone, "\nFile not found:\n\n" + path("gone.txt"), green},
        {"a rich-text file", rich, "Notes", info},
        {"a diagram", plan, "\nDiagram not yet implemented", green},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Space on the item in the document tree.
        wb.docTree->tree()->selectNode(c.node);
        QTest::keyClick(wb.docTree->tree(), Qt::Key_Space);
        ASSERT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::RichText);
        EXPECT_EQ(v->richText(), c.text);
        ASSERT_TRUE(v->richView->isVisible());
        const QImage shown = v->richView->viewport()->grab().toImage();
        // Below the text: nothing but the page.
        EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() - 5)), c.page);
        // Only message pages promise white text; the rich-text file keeps its own text colour.
        if (c.page != green)
            continue;
        // The message itself shows: white text on the page.
        bool white = false;
        for (int y = 0; y < shown.height() && !white; ++y)
            for (int x = 0; x < shown.width() && !white; ++x)
                white = QColor(shown.pixel(x, y)) == QColor(Qt::white);
        EXPECT_TRUE(white);
    }
}

// The file on disk holds the expanded macros, and the viewer is expected to show what
// compressMacros makes of them.
TEST_F(GeneralViewer, JalItemsShowTheirMacroForm)
{
    QStringList lines = QString::fromUtf8(testsupport::readAll(testsupport::fixture("macros/corpus.jal")))
                            .split('\n');
    expandMacros(lines, path("corpus.jal"), false);
    const QString expanded = lines.join('\n');
    const QString jal = makeFile("corpus.jal", expanded.toUtf8());
    // compressMacros changes its list in place, so it works on a copy and the expanded text
    // remains for the comparison.
    QStringList compressed = expanded.split('\n');
    compressMacros(compressed);
    // If compressing changed nothing, a viewer that showed the file as it is would pass as well.
    ASSERT_NE(compressed.join('\n'), expanded);

    Workbench wb(iniPath());
    wb.addNode(jal, ItemKind::AsciiEditor);
    GeneralViewerWindow *v = openViewer(wb);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::Code);
    QStringList shown = v->codeView->text().split('\n');
    // The code pane shows no empty lines at the end, so they are removed from the expected list
    // before comparing.
    while (!compressed.isEmpty() && compressed.last().isEmpty())
        compressed.removeLast();
    EXPECT_EQ(shown, compressed);
    EXPECT_TRUE(v->codeView->isReadOnly());
}

// A text file in a code page shows the letters the editors show, in the
// code pane and in the rich-text pane alike.
TEST_F(GeneralViewer, ATextFileInACodePageShowsItsOwnLetters)
{
    // The note stays raw bytes from fixture to file, since decoding it here would hide the very
    // conversion under test. In code page 1250 the byte F8 is ř, while Latin-1 would read it as ø.
    const QByteArray note = testsupport::readAll(testsupport::fixture("text/encodings/czech_note_cp1250.txt"));
    ASSERT_FALSE(note.isEmpty());
    const QString code = makeFile("note.txt", note);
    const QString rich = makeFile("note.log", note);
    // The same bytes go into two files that differ only in extension: txt leads to the code pane,
    // and this setting sends log to the rich-text pane. It must be written before the workbench
    // and viewer read the settings.
    testsupport::writeAll(iniPath(), "[general viewer]\nRichView=log\n");
    Workbench wb(iniPath());
    QList<TreeNode *> items;
    GeneralViewerWindow *v = openViewerOnFirst(wb, {code, rich}, items);
    ASSERT_NE(v, nullptr);
    const QString firstLine = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy.");
    ASSERT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::Code);
    EXPECT_TRUE(v->codeView->text().startsWith(firstLine + "\n")) << v->codeView->text().toStdString();

    wb.docTree->tree()->selectNode(items[1]);
    v->openFile(QString());
    ASSERT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::RichText);
    EXPECT_TRUE(v->richText().startsWith(firstLine + "\n")) << v->richText().toStdString();
}

TEST_F(GeneralViewer, CopyWorksOnlyInTheCodePane)
{
    const QString code = makeFile("script.py", "print('hello')\n");
    const QString text = makeFile("notes.log", "a log line\n");
    // With log in both lists the file opens in the rich-text pane, because RichView is tested
    // before CodeEdit.
    testsupport::writeAll(iniPath(), "[general viewer]\nRichView=log\nCodeEdit=log\n");
    Workbench wb(iniPath());
    QList<TreeNode *> items;
    GeneralViewerWindow *v = openViewerOnFirst(wb, {code, text}, items);
    ASSERT_NE(v, nullptr);
    // A known marker on the clipboard tells a copy that happened from one that did not.
    QApplication::clipboard()->setText("before");

    v->codeView->setFocus();
    QTest::keyClick(v->codeView, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(v->codeView, Qt::Key_C, Qt::ControlModifier);
    // The copy includes the final line break of the file.
    EXPECT_EQ(QApplication::clipboard()->text(), "print('hello')\n");

    wb.docTree->tree()->selectNode(items[1]);
    v->openFile(QString());
    ASSERT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::RichText);
    EXPECT_EQ(v->richText(), "a log line");
    // The copy from the code pane replaced the marker, so it is set again before trying the other
    // pane.
    QApplication::clipboard()->setText("before");
    v->richView->setFocus();
    QTest::keyClick(v->richView, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(v->richView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(GeneralViewer, EnterStartsTheProgramWithItsParametersAndFolder)
{
    QTemporaryDir work;
    const QString record = path("args.txt");
    // The script writes each argument in brackets on a line of its own and then its working
    // folder. The brackets show where one argument ends and the next begins, and arg() fills in
    // the record path at both places marked %1.
    const QString script = makeFile("rec.sh", QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '%1'\n"
                                                              "pwd >> '%1'\n")
                                                   .arg(record)
                                                   .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString other = makeFile("after.txt", "next item\n");
    // The extension sh is not among the fixed Execute ones, so it has to be added for the script
    // to count as a program.
    testsupport::writeAll(iniPath(), "[general viewer]\nExecute=sh\n");
    Workbench wb(iniPath());
    TreeNode *item = wb.addNode(script, ItemKind::Executable, ItemKind::None, "-a \"b c\"", work.path());
    TreeNode *next = wb.addNode(other, ItemKind::AsciiEditor);
    wb.docTree->tree()->selectNode(item);
    GeneralViewerWindow *v = openViewer(wb);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->enterButton->isVisibleTo(v));
    EXPECT_EQ(v->richText(), "executable program, doubleclick or ENTER, to launch it  " + script
                                 + "\n\nParameters:  -a \"b c\"\n\nDefault Directory:  " + work.path());

    // The record is read straight after the click, so the click must not return before the program
    // has ended.
    QTest::mouseClick(v->enterButton, Qt::LeftButton);
    EXPECT_EQ(v->lastRunError(), "");
    // The parameter text -a "b c" becomes two arguments, with the quotes removed and the blank
    // kept. The canonical path is used because the temporary folder may be reached through a
    // symbolic link, which pwd can report resolved.
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(record)),
              "[-a]\n[b c]\n" + QDir(work.path()).canonicalPath() + "\n");
    // The program has ended: the viewer went on to the next item.
    EXPECT_EQ(v->currentIndex(), indexOf(wb, next));
    EXPECT_FALSE(v->enterButton->isVisibleTo(v));
}

TEST_F(GeneralViewer, OfficeDocumentsOpenOnTheDesktop)
{
    const QString sheet = makeFile("budget.xls", "not really a sheet");
    Workbench wb(iniPath());
    wb.addNode(sheet, ItemKind::OleContainer);
    GeneralViewerWindow *v = openViewer(wb);
    ASSERT_NE(v, nullptr);
    // Comparing the whole list also proves that the document was opened just once.
    EXPECT_EQ(openedUrls, QStringList{QUrl::fromLocalFile(sheet).toString()});
    EXPECT_EQ(v->richText(), "\nOpened in external application");
}

TEST_F(GeneralViewer, PrintsOnlyAWebPage)
{
    const QString page = makeFile("page.html", "<html><body><p>hello</p></body></html>");
    const QString code = makeFile("code.txt", "text\n");
    Workbench wb(iniPath());
    TreeNode *codeNode = wb.addNode(code, ItemKind::AsciiEditor);
    TreeNode *pageNode = wb.addNode(page, ItemKind::WebBrowser);
    wb.docTree->tree()->selectNode(codeNode);
    GeneralViewerWindow *v = openViewer(wb);
    ASSERT_NE(v, nullptr);
    int printed = 0;
    // A counter takes the place of real printing. It is captured by reference, which is why
    // TearDown removes the handler.
    GeneralViewerWindow::setPrintHandler([&printed](QWidget *) { ++printed; });

    // The same command is sent twice, first with the code pane in front, where it must do nothing,
    // and then with the web page.
    sendChildCommand(v, ccPrint, 0, wb.w.get());
    EXPECT_EQ(printed, 0);
    wb.docTree->tree()->selectNode(pageNode);
    v->openFile(QString());
    ASSERT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::Browser);
    sendChildCommand(v, ccPrint, 0, wb.w.get());
    EXPECT_EQ(printed, 1);
}

TEST_F(GeneralViewer, LinksResolveFromTheItemsFolderAndNormalGoesBack)
{
    const QString doc = makeFile("docs/notes.rtf", "{\\rtf1\\ansi {\\*\\bkmkstart top}{\\*\\bkmkend top}Notes\\par}");
    Workbench wb(iniPath());
    wb.addNode(doc, ItemKind::HtmlRtfEditor);
    GeneralViewerWindow *v = openViewer(wb);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::RichText);
    EXPECT_TRUE(v->richText().contains("Notes"));

    // An anchor that is not there changes nothing.
    v->followLink("#nowhere");
    EXPECT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::RichText);
    EXPECT_FALSE(v->normalButton->isVisibleTo(v));

    // Links are relative to the item's folder, and this must be worked out without changing the
    // folder of the whole program.
    const QString before = QDir::currentPath();
    v->followLink("sub/page.html");
    EXPECT_EQ(v->browserAddress(), path("docs/sub/page.html"));
    EXPECT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::Browser);
    EXPECT_TRUE(v->normalButton->isVisibleTo(v));
    EXPECT_EQ(QDir::currentPath(), before);

    // The Normal button shows only while a link has led away from the item; pressing it brings the
    // item back and hides the button.
    QTest::mouseClick(v->normalButton, Qt::LeftButton);
    EXPECT_EQ(v->visiblePane(), GeneralViewerWindow::Pane::RichText);
    EXPECT_FALSE(v->normalButton->isVisibleTo(v));
    EXPECT_EQ(v->windowTitle(), "General Viewer  " + doc);
}

TEST_F(GeneralViewer, ABrowserAddressIsAWebAddressOrAFileWithAPlaceInIt)
{
    const QString page = makeFile("pages/other.html", "<p id=part>other</p>");
    const QString hashed = makeFile("pages/c#.html", "<p>c sharp</p>");
    struct Case {
        QString address;
        QUrl url;
    };
    // The fragment is set separately because fromLocalFile would take a # as part of the file
    // name.
    QUrl atPart = QUrl::fromLocalFile(page);
    atPart.setFragment("part");
    // A # in a file address has two readings, and the files on disk decide. c#.html exists under
    // its whole name, so it is not split. other.html#part does not, but other.html does, so part
    // becomes the place in it. For gone.html#part neither exists, and the whole text stays a file
    // name.
    const Case cases[] = {
        {"http://example.org/a#b", QUrl("http://example.org/a#b")},
        {page, QUrl::fromLocalFile(page)},
        {page + "#part", atPart},
        {hashed, QUrl::fromLocalFile(hashed)},
        {path("pages/gone.html#part"), QUrl::fromLocalFile(path("pages/gone.html#part"))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GeneralViewerWindow::browserUrl(c.address), c.url) << c.address.toStdString();
}

TEST_F(GeneralViewer, HelpWindowTogglesWithF1)
{
    Workbench wb(iniPath());
    wb.addNode(makeFile("a.txt"), ItemKind::AsciiEditor);
    GeneralViewerWindow *v = openViewer(wb);
    ASSERT_NE(v, nullptr);
    v->toggleHelp();
    ASSERT_NE(v->helpWindow(), nullptr);
    EXPECT_TRUE(v->helpWindow()->isVisible());
    EXPECT_EQ(v->helpWindow()->windowTitle(), "Presentation Help");
    EXPECT_EQ(v->helpWindow()->size(), QSize(258, 96));
    // On the screen, at the viewer's top-right corner.
    const QRect screen = v->screen()->availableGeometry();
    // The viewer's area is turned into screen coordinates, since the help window is placed on the
    // screen and not inside the viewer.
    const QRect viewer(v->mapToGlobal(QPoint(0, 0)), v->size());
    const QRect help = v->helpWindow()->frameGeometry();
    EXPECT_TRUE(screen.contains(help));
    EXPECT_TRUE(viewer.intersects(help));
    // The viewer lies whole on the screen here: the window's frame is at its
    // corner, within the few pixels by which a frame reckoned before the
    // first showing can differ from the one the window gets.
    ASSERT_TRUE(screen.contains(viewer)) << viewer.x() << "," << viewer.y() << " " << viewer.width() << "x"
                                         << viewer.height();
    EXPECT_LE(std::abs(help.top() - viewer.top()), 4) << help.top() << " / " << viewer.top();
    EXPECT_LE(std::abs(help.right() - viewer.right()), 4) << help.right() << " / " << viewer.right();
    // The key goes to the help window itself, which must therefore handle F1 too. It is then
    // hidden but still exists, as the next check uses it.
    QTest::keyClick(v->helpWindow(), Qt::Key_F1);
    EXPECT_FALSE(v->helpWindow()->isVisible());
}

// The help window's frame lies at the viewer's top-right corner and whole on
// the screen, wherever the viewer is.
TEST(PresentationHelp, TheWindowLiesBesideTheViewerAndOnTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize frame(260, 120);
    const struct {
        const char *where;
        QRect viewer;
        QPoint at;
    } cases[] = {
        {"in the middle", QRect(100, 100, 600, 400), QPoint(440, 100)},
        {"at the bottom edge", QRect(100, 700, 600, 400), QPoint(440, 648)},
        {"past the right edge", QRect(900, 100, 600, 400), QPoint(764, 100)},
        {"above the top", QRect(-50, -300, 400, 350), QPoint(90, 0)},
        {"narrower than the window", QRect(-400, 50, 100, 100), QPoint(0, 50)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint at = PresentationHelpWindow::placeFor(c.viewer, frame, screen);
        EXPECT_EQ(at, c.at);
        EXPECT_TRUE(screen.contains(QRect(at, frame)));
    }
}

TEST_F(GeneralViewer, ReopensAtTheNextStartWhenItWasOpen)
{
    makeFile("a.txt");
    {
        // The first session lives in its own block, so it is closed and destroyed before the
        // settings are read and the second one starts.
        Workbench wb(iniPath());
        wb.addNode(path("a.txt"), ItemKind::AsciiEditor);
        ASSERT_NE(openViewer(wb), nullptr);
        wb.restore();
        wb.close();
    }
    IniFile ini(iniPath());
    EXPECT_TRUE(ini.readBool("General Viewer", "Visible", false));
    Workbench wb(iniPath());
    // The viewer is reopened here by restore() and not by openViewer(), so the provider must be
    // set beforehand. It replaces the one from the first session, whose windows are gone, and
    // gives the document tree for either kind of request.
    GeneralViewerWindow::setTreeProvider([&wb](bool) -> TreeFileRoot * { return wb.docTree->tree(); });
    wb.restore();
    EXPECT_NE(qobject_cast<GeneralViewerWindow *>(wb.w->singleInstance(ctGeneralViewer)), nullptr);
}

} // namespace
