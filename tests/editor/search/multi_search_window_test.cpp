// The multi-file search as the user meets it: the find dialog's "Find in
// File" tab, the results window with its file list, comment box, columns
// and double click, and the columned list box that draws the hits.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/search/columned_list_box.h"
#include "editor/search/editor_search.h"
#include "editor/search/find_dialog.h"
#include "editor/search/multi_search_window.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/data/file_assoc_table.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;

namespace {

// ---------------------------------------------------------------------------
// Columned list box

struct RowCase {
    const char *name;
    QString row;
    // Stops are offsets from the left edge of the row, not positions in the window.
    QList<int> stops;
    QList<QPair<int, QString>> cells; // x, text
    // The right edge at which each cell is cut, in the same order as the cells.
    QList<int> clips;
};

class ColumnedRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(ColumnedRow, SplitsAtTabsAndStops)
{
    const RowCase &c = GetParam();
    // The row spans x 10 to 510, so a stop of 2 puts a cell at 12 and a stop of 102 puts one at
    // 112.
    const QList<ColumnedCell> cells = columnedRowLayout(c.row, c.stops, 10, 510);
    QList<QPair<int, QString>> got;
    QList<int> clips;
    for (const ColumnedCell &cell : cells) {
        got << qMakePair(cell.x, cell.text);
        clips << cell.clipRight;
    }
    EXPECT_EQ(got, c.cells);
    EXPECT_EQ(clips, c.clips);
}

// A cell is cut where the next column starts, and the last one at the row's right edge. With stops
// 2, 102 and 302 there are columns at 12 and 112 only, so the second takes the whole rest "b\tc",
// tab included. With fewer than two stops the row isn't split at all and starts at the left edge
// itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnedRow,
    ::testing::Values(
        // The last stop is no position: three stops, two columns.
        RowCase{"threeStopsTwoColumns", "a\tb\tc", {2, 102, 302}, {{12, "a"}, {112, "b\tc"}}, {112, 510}},
        RowCase{"rowWithoutTab", "a b c", {2, 102, 302}, {{12, "a b c"}}, {510}},
        RowCase{"fewerThanTwoStops", "a\tb", {50}, {{10, "a\tb"}}, {510}},
        RowCase{"characterOneEndsTheRow", "a\tb\x01z\tc", {2, 102, 202, 302}, {{12, "a"}, {112, "b"}}, {112, 212}},
        RowCase{"emptyRemainderDrawsNothing", "a\t", {2, 102, 302}, {{12, "a"}}, {112}},
        RowCase{"remainderKeeps250", "a\t" + QString(300, 'x'), {2, 102, 302},
                {{12, "a"}, {112, QString(250, 'x')}}, {112, 510}}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

TEST(ColumnedListBox, TabStopsReadBackAndRejectAPieceThatIsNoNumber)
{
    ColumnedListBox list;
    EXPECT_TRUE(list.setTabStops("2;102;302"));
    EXPECT_EQ(list.tabStops(), "2;102;302");
    EXPECT_EQ(list.tabStopValues(), QList<int>({2, 102, 302}));
    QString error;
    // Pieces are read from the left and reading ends at the first bad one. The 2 before it is kept
    // and the 302 after it is lost, so a failed call still changes the stops.
    EXPECT_FALSE(list.setTabStops("2;1x2;302", &error));
    EXPECT_EQ(error, "1x2 is an invalid tab stop");
    EXPECT_EQ(list.tabStops(), "2");
    // An empty piece in front is no number either, and here the message quotes the text from that
    // point on.
    EXPECT_FALSE(list.setTabStops(";2", &error));
    EXPECT_EQ(error, ";2 is an invalid tab stop");
    // An empty text is valid and clears the stops, unlike an empty piece within a list.
    EXPECT_TRUE(list.setTabStops(""));
    EXPECT_EQ(list.tabStops(), "");
}

// Columns of the image that hold dark (text) pixels.
QList<int> inkColumns(const QImage &image)
{
    // Filled from left to right, so first() and last() are the left and right edges of the ink.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 100) {
                columns << x;
                // One dark pixel is enough; leaving the inner loop keeps each column in the list
                // once.
                break;
            }
    return columns;
}

TEST(ColumnedListBox, DrawsTheColumnsAtTheStops)
{
    ColumnedListBox list;
    // Without a frame the row starts at x 0 of the viewport, so stops and image columns can be
    // compared as they are.
    list.setFrameShape(QFrame::NoFrame);
    // Fixed black on white, because inkColumns tells text from background by darkness and a dark
    // theme would turn that round.
    QPalette pal = list.palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    list.setPalette(pal);
    list.resize(400, 60);
    ASSERT_TRUE(list.setTabStops("2;102;302"));
    list.addItem("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\tWW");
    list.show();
    // Lays the items out at once, so the picture taken next shows them in their final place.
    list.doItemsLayout();
    const QImage image = list.viewport()->grab().toImage();
    const QList<int> ink = inkColumns(image);
    ASSERT_FALSE(ink.isEmpty());
    // A glyph may start a few pixels right of its stop, hence a range of 2 to 6 instead of an
    // exact value.
    EXPECT_GE(ink.first(), 2);
    EXPECT_LE(ink.first(), 6);
    // The long first column is cut at 102, where the second one starts.
    QList<int> second;
    for (int x : ink)
        if (x >= 102)
            second << x;
    ASSERT_FALSE(second.isEmpty());
    EXPECT_LE(second.first(), 106);
    // Two letters end well before 140. Ink beyond that would be the long first column running on
    // underneath.
    EXPECT_LT(second.last(), 140);

    list.clear();
    // The same long text with an empty second column: any ink from 102 on could now only come from
    // the first one.
    list.addItem("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\t");
    list.doItemsLayout();
    const QList<int> cut = inkColumns(list.viewport()->grab().toImage());
    ASSERT_FALSE(cut.isEmpty());
    EXPECT_LT(cut.last(), 102);
}

// changed reports a new current row and not every click, so a second click on the same item stays
// silent.
TEST(ColumnedListBox, ClickingTheSameItemTwiceChangesOnce)
{
    ColumnedListBox list;
    list.resize(300, 100);
    list.addItems({"a\t1", "b\t2"});
    list.show();
    QSignalSpy changed(&list, &ColumnedListBox::changed);
    const QPoint first = list.visualItemRect(list.item(0)).center();
    // The list starts with no row clicked, so the first click already counts as a change.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(changed.count(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    EXPECT_EQ(changed.count(), 2);
}

// ---------------------------------------------------------------------------
// Results window

struct MultiSearch : ::testing::Test {
    QTemporaryDir dir;
    QString root;
    // Stands in for the main window and records the commands, files and sender kinds that the
    // tests read back.
    FakeMain main;
    // A QPointer turns null when its editor is deleted elsewhere, so neither TearDown nor the
    // enumerator touches a dead window.
    QList<QPointer<CodeEditorWindow>> editors;
    std::unique_ptr<MultiSearchWindow> window;

    // Points the program's global paths into the temporary folder and gives the windows a fake
    // main window before any window is made. All of this is process-wide state, which TearDown has
    // to undo.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/";
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        // The program's folder is kept apart from the documents, so a search that wrongly starts
        // there can be told from a right one.
        exeDir = root + "program/";
        QDir().mkpath(exeDir);
        settingsDir = root;
        settingsPath = root + "zorvo.ini";
        pendingSearchText.clear();
        // Made last, when the globals above are already in place.
        window = std::make_unique<MultiSearchWindow>();
    }
    void TearDown() override
    {
        // The results window goes before the editors because its searchOwner may be one of them.
        window.reset();
        for (const QPointer<CodeEditorWindow> &w : editors)
            if (w)
                delete w.data();
        // The enumerator captures the fixture and the dialog runners capture it or locals of a
        // test. Both are reset so that no later test calls into objects that are gone.
        setOpenChildEnumerator(nullptr);
        searchDialogRunner() = nullptr;
        ChildWindow::setMainWindow(nullptr);
        DialogService::resetTestHooks();
        settingsPath.clear();
        pendingSearchText.clear();
        jalMainPath.clear();
        jalLibPath.clear();
    }
    // Creates the folders in the name as needed. The assertion ends only this helper, not the test
    // that calls it, though the test is still marked as failed.
    void write(const QString &name, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(root + name).path());
        ASSERT_TRUE(testsupport::writeAll(root + name, text));
    }
    // Opens a file in a new editor that the fixture deletes in TearDown. Kind and main flag are
    // set first, so they already hold while the file is opened.
    CodeEditorWindow *editorFor(const QString &name, ItemKind kind = ItemKind::TestModule, bool isMain = false)
    {
        auto *w = new CodeEditorWindow;
        editors << w;
        w->kind = kind;
        w->isMainFile = isMain;
        w->openFile(root + name);
        return w;
    }
    void enumerateEditors()
    {
        // The list is built anew at each call, so editors opened after this point are included and
        // deleted ones are left out.
        setOpenChildEnumerator([this] {
            std::vector<OpenChildInfo> out;
            for (const QPointer<CodeEditorWindow> &w : editors)
                if (w)
                    out.push_back({w, w->fileName, w->kind, w->isMainFile});
            return out;
        });
    }
    QStringList listedFiles() const
    {
        QStringList names;
        for (int i = 0; i < window->filesList->count(); ++i)
            names << window->filesList->item(i)->text();
        return names;
    }
    // Ticks a file by its full name in the list, subfolder included. A name that is missing or
    // listed twice fails before items[0] is read.
    void check(const QString &name)
    {
        const QList<QListWidgetItem *> items = window->filesList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        items[0]->setCheckState(Qt::Checked);
    }
};

TEST_F(MultiSearch, DirectoryFilesComeUncheckedAndTheirHitsShowWhenChecked)
{
    // Four lines match as a whole word, two of them comments. In b.JAL "led_on" doesn't count, so
    // the hit is the second word, in column 9 after the tab.
    write("src/a.jal", "-- led here\nled = on\n");
    write("src/b.JAL", "x\n\tled_on led\n");
    write("src/none.jal", "nothing\n");
    write("src/sub/c.jal", "; led\n");
    MultiSearchRequest r;
    r.text = "led";
    r.wholeWords = true;
    r.where = SearchWhere::Directory;
    r.fileMask = root + "src/*.jal";
    r.subfolders = true;
    window->runSearch(r);

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->startFolder, root + "src/");
    // Files without hits leave the list; the rest wait to be checked.
    EXPECT_EQ(listedFiles(), QStringList({"a.jal", "b.JAL", "sub/c.jal"}));
    for (int i = 0; i < window->filesList->count(); ++i)
        EXPECT_EQ(window->filesList->item(i)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(window->shownRows().isEmpty());
    // hitRows holds every hit found, whatever is ticked; shownRows is what the ticks and the
    // comment box let through.
    EXPECT_EQ(window->hitRows.size(), 4);

    // b.JAL is ticked before a.jal, yet its row ends up second below: the rows keep the order of
    // the file list, not of the ticks.
    check("b.JAL");
    EXPECT_EQ(window->shownRows(), QStringList({"b.JAL\t2/9\tled_on led"}));
    check("a.jal");
    check("sub/c.jal");
    // Comment lines only with "Comment".
    EXPECT_EQ(window->shownRows(), QStringList({"a.jal\t2/1\tled = on", "b.JAL\t2/9\tled_on led"}));
    window->commentCheck->setChecked(true);
    EXPECT_EQ(window->shownRows().size(), 4);
}

TEST_F(MultiSearch, ColumnsFollowTheHeader)
{
    write("a.txt", "x\n");
    MultiSearchRequest r;
    r.text = "x";
    r.where = SearchWhere::Directory;
    r.fileMask = root + "*.txt";
    window->resize(800, 400);
    window->runSearch(r);
    const int nameWidth = QFontMetrics(window->hitList->font()).horizontalAdvance("a.txt");
    // The first column fits the longest file name plus 5 pixels, the second has a fixed 55, and
    // the third takes the rest of the header.
    EXPECT_EQ(window->header->sectionSize(0), nameWidth + 5);
    EXPECT_EQ(window->header->sectionSize(1), 55);
    const int w0 = window->header->sectionSize(0), w1 = window->header->sectionSize(1),
              w2 = window->header->sectionSize(2);
    EXPECT_EQ(w0 + w1 + w2, window->header->width());
    // Each stop is the 2 pixel margin plus the widths up to there. The fourth only closes the
    // third column, as the list takes no position from its last stop.
    EXPECT_EQ(window->hitList->tabStops(),
              QString("2;%1;%2;%3").arg(2 + w0).arg(2 + w0 + w1).arg(2 + w0 + w1 + w2));

    // A name of 84 characters would be far wider than the limit, so the first column stops growing
    // at 205.
    const QString longName = QString(80, 'n') + ".txt";
    write(longName, "x\n");
    window->runSearch(r);
    EXPECT_EQ(window->header->sectionSize(0), 205);
}

TEST_F(MultiSearch, OpenFilesAreTheOpenEditorsSavedFirst)
{
    write("one.py", "x = 1\n");
    write("two.py", "y = 2\n");
    CodeEditorWindow *one = editorFor("one.py");
    editorFor("two.py");
    enumerateEditors();
    one->textEdit->setText("x = 1\nx = 3"); // not saved yet
    window->searchOwner = one;
    MultiSearchRequest r;
    r.text = "x = 3";
    r.where = SearchWhere::OpenFiles;
    window->runSearch(r);
    // two.py is open too but has no hit, so it leaves the list. The "../" fits a name written from
    // exeDir, which is root + "program/".
    EXPECT_EQ(listedFiles(), QStringList({"../one.py"}));
    // Files of open editors come ticked, so their hits show at once, unlike those of a directory
    // search.
    EXPECT_EQ(window->filesList->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(window->shownRows(), QStringList({"../one.py\t2/1\tx = 3"}));
    EXPECT_TRUE(testsupport::readAll(root + "one.py").contains("x = 3"));
}

TEST_F(MultiSearch, ProjectFilesComeFromTheMainProgramsCodeTree)
{
    write("proj/main.jal", "include lib_a\nprocedure blink is\n");
    write("proj/local.jal", "blink\n");
    write("lib/lib_a.jal", "-- lib\n  procedure blink is\n");
    // The project search finds the names of the tree in these two folders, the main one first.
    jalMainPath = root + "proj/";
    jalLibPath = root + "lib/";
    CodeEditorWindow *jal = editorFor("proj/main.jal", ItemKind::JalMain, true);
    enumerateEditors();
    // The tree as the scanner leaves it: the include tree first, then one node per file.
    jal->codeTree.clear();
    // This first node has no file name and only heads the include tree. It must not be taken for a
    // file of the project.
    jal->codeTree.addTopLevel("main.jal");
    // gone.jal is in the tree but not on disk; the search passes over it without an error.
    for (const char *f : {"main.jal", "lib_a.jal", "local.jal", "gone.jal"})
        jal->codeTree.addTopLevel(f)->nodeData().filename = f;
    window->searchOwner = jal;
    MultiSearchRequest r;
    r.text = "BLINK";
    r.where = SearchWhere::Project;
    window->runSearch(r);
    EXPECT_EQ(listedFiles(), QStringList({"main.jal", "lib_a.jal", "local.jal"}));
    EXPECT_EQ(window->shownRows(), QStringList({"main.jal\t2/11\tprocedure blink is",
                                                "lib_a.jal\t2/13\tprocedure blink is", "local.jal\t1/1\tblink"}));

    // A double click opens the library file at the hit, with the line's text to select.
    window->openHit(window->shownRows()[1]);
    ASSERT_EQ(main.count(ccOpenWithOwnKind), 1);
    // The argument of the command is the line of the hit, here 2 from "2/13".
    EXPECT_EQ(main.got.back().arg, 2);
    EXPECT_EQ(main.requestFiles.back(), root + "lib/lib_a.jal");
    // The text comes from the row, so it lacks the two blanks that the line has in the file.
    EXPECT_EQ(pendingSearchText, "procedure blink is");
}

TEST_F(MultiSearch, ProjectSearchWithoutAMainProgramSearchesNothing)
{
    write("x.jal", "blink\n");
    // The owner is a JAL file but not a main program, and no other editor is open that could
    // supply a project.
    CodeEditorWindow *lib = editorFor("x.jal", ItemKind::JalSource, false);
    enumerateEditors();
    window->searchOwner = lib;
    MultiSearchRequest r;
    // The request names no place to search, which makes it a project search. The owner itself
    // contains "blink", so the empty list shows that not even its own file is searched in place of
    // the project.
    r.text = "blink";
    window->runSearch(r);
    EXPECT_TRUE(listedFiles().isEmpty());
    EXPECT_TRUE(window->hitRows.isEmpty());
}

TEST_F(MultiSearch, OpeningAHitOfAVanishedFileOpensNothing)
{
    write("d/a.txt", "x\n");
    CodeEditorWindow *owner = editorFor("d/a.txt");
    window->searchOwner = owner;
    MultiSearchRequest r;
    r.text = "x";
    r.where = SearchWhere::Directory;
    r.fileMask = root + "d/*.txt";
    window->runSearch(r);
    ASSERT_EQ(window->hitRows.size(), 1);
    // The file goes after the search, so the row is still there and only opening it can notice.
    QFile::remove(root + "d/a.txt");
    window->openHit(window->hitRows[0]);
    EXPECT_EQ(main.count(ccOpenWithOwnKind), 0);
    // The text to select must not be left behind either, or the next file opened could pick it up.
    EXPECT_TRUE(pendingSearchText.isEmpty());
}

// A hit opens its file as File > Open would: a Python file found from a C
// window gets the Python editor; files of the owner's language, and files
// no association names, keep the owner's kind. The owner keeps its own.
TEST_F(MultiSearch, AHitOpensItsFileInTheKindOpeningItGives)
{
    // The last two rows tell two cases apart: txt has an association and opens as such, while
    // Makefile has no extension to look up and keeps the owner's kind.
    const struct Case {
        const char *file;
        ItemKind owner;
        ItemKind opened;
    } cases[] = {
        {"src/tool.py", ItemKind::CSharp, ItemKind::PythonSource},
        {"src/tool.py", ItemKind::JalMain, ItemKind::PythonSource},
        {"src/hello.h", ItemKind::CSharp, ItemKind::CSharp},
        {"src/lib.jal", ItemKind::JalMain, ItemKind::JalMain},
        {"src/notes.txt", ItemKind::CSharp, ItemKind::AsciiEditor},
        {"src/Makefile", ItemKind::CSharp, ItemKind::CSharp},
    };
    // The association table is shared by the whole program, so it is copied here and put back at
    // the end.
    FileAssocTable saved = fileAssocTable();
    fileAssocTable().clear();
    fileAssocTable().append({"c", 54, ItemKind::CSharp, ItemKind::None});
    fileAssocTable().append({"h", 54, ItemKind::CSharp, ItemKind::None});
    // An entry may hold two kinds. For a jal file found from a JAL main window the owner's kind
    // wins over both, since the language is the same.
    fileAssocTable().append({"jal", 22, ItemKind::JalMain, ItemKind::JalSource});
    // From an owner of another language the second kind is taken, so a found Python file opens as
    // a source and not as a main program.
    fileAssocTable().append({"py", 210, ItemKind::PythonMain, ItemKind::PythonSource});
    fileAssocTable().append({"txt", 104, ItemKind::AsciiEditor, ItemKind::None});
    write("src/hello.c", "int main(void);\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, "main\n");
        CodeEditorWindow *owner = editorFor("src/hello.c", c.owner);
        window->searchOwner = owner;
        MultiSearchRequest r;
        r.text = "main";
        r.where = SearchWhere::Directory;
        // The mask is the bare file name, because src also holds hello.c, which contains "main",
        // and the files of earlier passes.
        r.fileMask = root + "src/" + QFileInfo(c.file).fileName();
        window->runSearch(r);
        ASSERT_EQ(window->hitRows.size(), 1);
        window->openHit(window->hitRows[0]);
        // The fake main window counts over all passes, so the expected number is the index of the
        // case plus one.
        ASSERT_EQ(main.count(ccOpenWithOwnKind), int(&c - cases) + 1);
        EXPECT_EQ(main.requestFiles.back(), root + c.file);
        EXPECT_EQ(main.senderKinds.back(), c.opened);
        // The main window was told the file's kind, but the owner must come out of it with the
        // kind it had.
        EXPECT_EQ(owner->kind, c.owner);
    }
    fileAssocTable() = saved;
}

TEST_F(MultiSearch, FindInFileTabRunsTheSearchForTheEditor)
{
    write("w/a.jal", "led\n");
    write("w/b.jal", "no\n");
    CodeEditorWindow *ed = editorFor("w/a.jal");
    // Takes the place of showing the dialog: it fills in the fields as a user would and accepts,
    // and showFindDialog then goes on with the search.
    searchDialogRunner() = [this](QDialog *d) -> int {
        auto *f = qobject_cast<FindDialog *>(d);
        if (!f)
            return QDialog::Rejected;
        // Tab 1 is "Find in File"; accepting on it starts the file search instead of a search in
        // the editor.
        f->setTabIndex(1);
        f->setSearchText("LED");
        // The one find dialog keeps the options of the search before.
        f->caseSensitiveCheck->setChecked(false);
        f->whereRadios[FindDialog::InDirectory]->setChecked(true);
        f->maskCombo->setEditText(root + "w/*.JAL");
        f->accept();
        return QDialog::Accepted;
    };
    showFindDialog(ed);
    // This is the window the program itself opens, not the fixture's own one, so the test has to
    // delete it.
    MultiSearchWindow *results = MultiSearchWindow::instance();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->searchOwner, ed);
    // The text, typed in capitals, finds "led", and the mask "*.JAL" finds a.jal. b.jal was
    // searched as well but has no hit.
    EXPECT_EQ(results->hitRows, QStringList({"a.jal\t1/1\tled"}));
    // The mask is kept with its pattern in lower case.
    EXPECT_EQ(results->startFolder, root + "w/");
    // Opening the find dialog again closes the results window.
    searchDialogRunner() = [](QDialog *) { return int(QDialog::Rejected); };
    showFindDialog(ed);
    // The window is only hidden, so the pointer is still good for this check and for the delete.
    EXPECT_FALSE(results->isVisible());
    delete results;
}

// "Search in Directory" as it comes: the mask "*.jal" and masks relative to
// a folder search the folder of the document the search starts from, and
// the dialog and the results say which folder that is.
TEST_F(MultiSearch, RelativeMasksSearchTheDocumentsFolderAndSaySo)
{
    write("proj/main.jal", "led = on\n");
    write("proj/sub/more.jal", "led = off\n");
    // A decoy in the program's own folder: it would be hit if relative masks were taken from there
    // instead of from the document.
    write("program/decoy.jal", "led in the program's folder\n");
    CodeEditorWindow *ed = editorFor("proj/main.jal");
    struct Case {
        QString mask;
        QString folder;
        QStringList hits;
    };
    // The first mask must not reach proj/sub, and the last one climbs out of the document's folder
    // and down into another.
    const QList<Case> cases = {
        {"*.jal", root + "proj/", {"main.jal\t1/1\tled = on"}},
        {"sub/*.jal", root + "proj/sub/", {"more.jal\t1/1\tled = off"}},
        {"sub", root + "proj/sub/", {"more.jal\t1/1\tled = off"}}, // a folder: all its files
        {"../program/*.jal", root + "program/", {"decoy.jal\t1/1\tled in the program's folder"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask.toStdString());
        QString shownFolder;
        searchDialogRunner() = [&](QDialog *d) -> int {
            auto *f = qobject_cast<FindDialog *>(d);
            if (!f)
                return QDialog::Rejected;
            f->setTabIndex(1);
            f->setSearchText("led");
            f->whereRadios[FindDialog::InDirectory]->setChecked(true);
            // Cleared in each pass, since the dialog keeps its options and "*.jal" with subfolders
            // would also find more.jal.
            f->subfoldersCheck->setChecked(false);
            f->maskCombo->setEditText(c.mask);
            // Read before accepting: the label has to follow the mask while it is being typed.
            shownFolder = f->maskFolderLabel->text();
            f->accept();
            return QDialog::Accepted;
        };
        showFindDialog(ed);
        MultiSearchWindow *results = MultiSearchWindow::instance();
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(shownFolder, "Folder: " + c.folder);
        EXPECT_EQ(results->startFolder, c.folder);
        // Directory files start unticked, so the hits are in hitRows while no row is shown yet,
        // which is also what the status text tells the user.
        EXPECT_EQ(results->hitRows, c.hits);
        EXPECT_EQ(results->statusLabel->text(), "Searched in " + c.folder + ": check a file to see its hits");
    }

    // Nothing found: the window says where it looked.
    searchDialogRunner() = [](QDialog *d) -> int {
        // This runner captures nothing. It replaces the one from the loop, whose references to the
        // case and to shownFolder are no longer valid here.
        auto *f = qobject_cast<FindDialog *>(d);
        f->setTabIndex(1);
        f->setSearchText("absent");
        f->whereRadios[FindDialog::InDirectory]->setChecked(true);
        f->maskCombo->setEditText("*.jal");
        f->accept();
        return QDialog::Accepted;
    };
    showFindDialog(ed);
    MultiSearchWindow *results = MultiSearchWindow::instance();
    EXPECT_TRUE(results->hitRows.isEmpty());
    EXPECT_EQ(results->statusLabel->text(), "nothing found in " + root + "proj/");
    delete results;
}

TEST_F(MultiSearch, BrowsePicksTheFolderAndKeepsThePattern)
{
    write("doc/a.jal", "x\n");
    write("other/b.jal", "led\n");
    // Contains the text as well but has another ending, so it shows up at the end if browsing
    // loses the pattern.
    write("other/c.txt", "led\n");
    FindDialog dialog;
    dialog.setBaseFolder(root + "doc/");
    dialog.whereRadios[FindDialog::InDirectory]->setChecked(true);
    dialog.maskCombo->setEditText("*.JAL");
    EXPECT_EQ(dialog.maskFolderLabel->text(), "Folder: " + root + "doc/");
    QString startedIn;
    // Replaces the system's folder dialog. It notes the folder the dialog would open in and
    // answers with one that has no closing "/".
    FindDialog::chooseFolderHook() = [&](QWidget *, const QString &folder) {
        startedIn = folder;
        return root + "other";
    };
    dialog.browseButton->click();
    // The hook refers to the local startedIn, so it is taken out as soon as the click is done.
    FindDialog::chooseFolderHook() = nullptr;
    EXPECT_EQ(startedIn, root + "doc/"); // the folder the mask searched
    EXPECT_EQ(dialog.fileMask(), root + "other/*.jal");
    EXPECT_EQ(dialog.maskFolderLabel->text(), "Folder: " + root + "other/");
    EXPECT_TRUE(dialog.maskHistory().contains(root + "other/*.jal"));

    // Cancelling the folder dialog keeps the mask.
    FindDialog::chooseFolderHook() = [](QWidget *, const QString &) { return QString(); };
    dialog.browseButton->click();
    FindDialog::chooseFolderHook() = nullptr;
    EXPECT_EQ(dialog.fileMask(), root + "other/*.jal");

    MultiSearchRequest r;
    r.text = "led";
    r.where = SearchWhere::Directory;
    r.fileMask = dialog.fileMask();
    // The mask is absolute by now, so the base folder goes along without changing where the search
    // looks.
    r.baseFolder = dialog.baseFolder();
    window->runSearch(r);
    EXPECT_EQ(window->hitRows, QStringList({"b.jal\t1/1\tled"}));
}

// A library folder typed without its last "/" holds the same files as
// with it: the project's library files are searched either way.
TEST_F(MultiSearch, ProjectSearchFindsLibraryFilesWhateverTheLibraryPathEndsIn)
{
    // The main program includes the library but doesn't contain "blink" itself, so the only
    // possible hit comes from the library folder.
    write("proj/main.jal", "include lib_a\n");
    write("lib/lib_a.jal", "procedure blink is\n");
    CodeEditorWindow *jal = editorFor("proj/main.jal", ItemKind::JalMain, true);
    enumerateEditors();
    jal->codeTree.clear();
    jal->codeTree.addTopLevel("main.jal");
    for (const char *f : {"main.jal", "lib_a.jal"})
        jal->codeTree.addTopLevel(f)->nodeData().filename = f;
    window->searchOwner = jal;
    for (const QString &lib : {root + "lib", root + "lib/"}) {
        SCOPED_TRACE(lib.toStdString());
        // The main path lacks its "/" in both passes; only the library path changes.
        jalMainPath = root + "proj";
        jalLibPath = lib;
        MultiSearchRequest r;
        r.text = "blink";
        r.where = SearchWhere::Project;
        window->runSearch(r);
        EXPECT_EQ(window->shownRows(), QStringList({"lib_a.jal\t1/11\tprocedure blink is"}));
        EXPECT_EQ(window->statusLabel->text(), "Searched in the files of the project");
        // value(0) gives an empty string when there are no rows, so a failed search above shows as
        // a failed check and not as a crash.
        window->openHit(window->shownRows().value(0));
        EXPECT_EQ(main.requestFiles.back(), root + "lib/lib_a.jal");
    }
    // No place is set here either; the status text confirms that this means the project.
    MultiSearchRequest none;
    none.text = "absent";
    window->runSearch(none);
    EXPECT_EQ(window->statusLabel->text(), "nothing found in the files of the project");
}

TEST_F(MultiSearch, SubfoldersOfTheIncludeFilesAreListedUncheckedAndShowHitsWhenChecked)
{
    if (!QFileInfo::exists("/usr/share/gputils/lkr"))
        GTEST_SKIP() << "gputils (scripts/install-deps.sh) missing";
    MultiSearchRequest r;
    r.text = "16F84A";
    r.where = SearchWhere::Directory;
    r.fileMask = "/usr/share/gputils/*";
    r.subfolders = true;
    window->runSearch(r);
    const QStringList files = listedFiles();
    EXPECT_TRUE(files.contains("header/p16f84a.inc"));
    EXPECT_TRUE(files.contains("lkr/16f84a_g.lkr"));
    EXPECT_TRUE(window->shownRows().isEmpty());
    // Files from subfolders are listed with their path below the start folder, and that full name
    // is what has to be ticked.
    check("lkr/16f84a_g.lkr");
    const QStringList rows = window->shownRows();
    // Without this the loop below would pass on an empty list without checking anything.
    ASSERT_FALSE(rows.isEmpty());
    for (const QString &row : rows)
        EXPECT_TRUE(row.startsWith("lkr/16f84a_g.lkr\t")) << row.toStdString();
}

} // namespace
