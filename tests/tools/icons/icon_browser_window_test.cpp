// The icon browser: its grid arithmetic, keys and size steps, the drops
// between the panes, pane 3's picking, the settings it keeps, and that a
// library read from a program is never written back over that program.
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tools/common/path_favourites_view.h"
#include "tools/icons/icon_browser_logic.h"
#include "tools/icons/icon_browser_window.h"
#include "tools/icons/icon_library_files.h"

using namespace zorvo;

namespace {

// An image whose data is a PNG file of one colour.
IconImage pngImage(int size, QColor color = Qt::darkCyan)
{
    QImage drawn(size, size, QImage::Format_ARGB32);
    drawn.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    drawn.save(&buffer, "PNG");
    IconImage image;
    image.width = image.height = quint8(size);
    image.planes = 1;
    image.bitCount = 32;
    image.data = buffer.data();
    return image;
}

std::unique_ptr<AdvancedIcon> iconWithSizes(std::initializer_list<int> sizes)
{
    auto icon = std::make_unique<AdvancedIcon>();
    for (int s : sizes)
        icon->images.add(pngImage(s));
    return icon;
}

// A library of `count` icons named "n0", "n1", ..., icon i with i + 1
// images of 32 pixels (so that they can be told apart).
void fill(IconLibrary &lib, int count)
{
    lib.icons.clear();
    for (int i = 0; i < count; ++i) {
        auto icon = std::make_unique<AdvancedIcon>();
        for (int k = 0; k <= i % 4; ++k)
            icon->images.add(pngImage(32));
        lib.icons.addIcon(QStringLiteral("n%1").arg(i), std::move(icon));
    }
    lib.icons.modified = false;
}

QStringList names(const IconLibrary &lib)
{
    QStringList out;
    for (int i = 0; i < lib.icons.count(); ++i)
        out << lib.icons.name(i);
    return out;
}

QByteArray checksum(const QString &file)
{
    return QCryptographicHash::hash(testsupport::readAll(file), QCryptographicHash::Sha256);
}

} // namespace

TEST(IconGrid, CellsRowsFramesAndImages)
{
    // Ten icons of 32 in a pane 200 wide.
    EXPECT_EQ(IconGrid::columns(200, 32), 4);
    EXPECT_EQ(IconGrid::rows(10, 4), 3);
    EXPECT_EQ(IconGrid::pictureHeight(3, 32, 100), 126);
    EXPECT_EQ(IconGrid::pictureHeight(3, 32, 300), 300);
    // A pane narrower than one cell still has a column.
    EXPECT_EQ(IconGrid::columns(20, 48), 1);

    EXPECT_EQ(IconGrid::cellAt({2, 2}, 32, 4), 0);
    EXPECT_EQ(IconGrid::cellAt({45, 2}, 32, 4), 1);
    EXPECT_EQ(IconGrid::cellAt({2, 45}, 32, 4), 4);
    EXPECT_EQ(IconGrid::cellOrigin(5, 32, 4), QPoint(47, 47));
    EXPECT_EQ(IconGrid::frameRect(5, 32, 4), QRect(QPoint(44, 44), QPoint(81, 81)));

    // The image drawn is the last of the cell's width, else the first.
    auto icon = iconWithSizes({16, 32, 48, 32});
    EXPECT_EQ(IconGrid::shownImage(*icon, 32), 3);
    EXPECT_EQ(IconGrid::shownImage(*icon, 48), 2);
    EXPECT_EQ(IconGrid::shownImage(*icon, 24), 0);

    // Pane 3: rows break where an image would pass the edge; narrow images
    // take 42 pixels.
    auto many = iconWithSizes({16, 32, 48, 48});
    EXPECT_EQ(IconGrid::imagesCellSize(*many), 48);
    const std::vector<QPoint> at = IconGrid::imagePositions(*many, 150, 48);
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at[0], QPoint(10, 30));
    EXPECT_EQ(at[1], QPoint(52, 30));
    EXPECT_EQ(at[2], QPoint(94, 30));
    EXPECT_EQ(at[3], QPoint(10, 118));
    EXPECT_EQ(IconGrid::imageAt({100, 100}, 32, 3), 5);

    IconImage deep = pngImage(16);
    EXPECT_EQ(IconGrid::colorText(deep), "c=^32");
    deep.bitCount = 4;
    EXPECT_EQ(IconGrid::colorText(deep), "c=16");
}

TEST(IconGrid, KeysAndSizeSteps)
{
    using K = IconGrid::Key;
    struct Case {
        K key;
        int selected, expected;
    } cases[] = {
        {K::PageUp, 20, 8},   {K::PageUp, 3, 0},    {K::PageDown, 5, 17}, {K::PageDown, 25, 29},
        {K::End, 4, 29},      {K::Home, 17, 0},     {K::Left, 0, 0},      {K::Left, 6, 5},
        {K::Right, 29, 29},   {K::Right, 6, 7},     {K::Up, 2, 0},        {K::Up, 6, 2},
        {K::Down, 27, 29},    {K::Down, 6, 10},     {K::Other, 6, 6},     {K::Other, -1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IconGrid::indexForKey(c.key, c.selected, 30, 4, 3), c.expected)
            << int(c.key) << " from " << c.selected;
    EXPECT_EQ(IconGrid::indexForKey(K::End, 0, 0, 4, 3), 0);

    const int steps[][3] = {{16, 16, 24}, {24, 16, 32}, {32, 24, 48}, {48, 32, 48}, {0, 0, 0}, {20, 16, 24}, {256, 48, 256}, {8, 8, 16}};
    for (const auto &s : steps) {
        EXPECT_EQ(IconGrid::stepSize(s[0], false), s[1]) << s[0];
        EXPECT_EQ(IconGrid::stepSize(s[0], true), s[2]) << s[0];
    }
}

TEST(IconBrowserModel, DropsBetweenThePanes)
{
    IconBrowserModel model;
    IconLibrary &browse = model.library(IconBrowserModel::Browse);
    IconLibrary &own = model.library(IconBrowserModel::Own);

    // Within pane 1: onto its own cell nothing changes; from 3 to 0 it
    // goes to the front.
    fill(browse, 5);
    browse.selectedIndex = 3;
    EXPECT_FALSE(model.drop(1, 1, 3));
    EXPECT_FALSE(browse.icons.modified);
    ASSERT_TRUE(model.drop(1, 1, 0));
    EXPECT_EQ(names(browse), QStringList({"Icon 6", "n0", "n1", "n2", "n4"}));
    EXPECT_EQ(browse.icons.icon(0).images.count(), 4);
    EXPECT_TRUE(browse.icons.modified);
    // Past the end it goes last.
    fill(browse, 5);
    browse.selectedIndex = 1;
    ASSERT_TRUE(model.drop(1, 1, 40));
    EXPECT_EQ(names(browse), QStringList({"n0", "n2", "n3", "n4", "Icon 6"}));

    // From pane 1 to pane 2 goes the first image only.
    fill(browse, 5);
    browse.selectedIndex = 2;
    ASSERT_TRUE(model.drop(2, 1, 0));
    ASSERT_EQ(own.icons.count(), 1);
    EXPECT_EQ(own.icons.name(0), "Icon 1");
    EXPECT_EQ(own.icons.icon(0).images.count(), 1);
    EXPECT_TRUE(own.icons.modified);

    // From pane 2 to pane 1 the whole icon, at the cell dropped on.
    fill(own, 2);
    own.selectedIndex = 1;
    browse.icons.modified = false;
    ASSERT_TRUE(model.drop(1, 2, 1));
    EXPECT_EQ(browse.icons.name(1), "Icon 6");
    EXPECT_EQ(browse.icons.icon(1).images.count(), 2);
    EXPECT_TRUE(browse.icons.modified);

    // Without a selection nothing is dropped.
    own.selectedIndex = -1;
    EXPECT_FALSE(model.drop(1, 2, 0));

    // From pane 3: only the picked images, never past the tenth.
    auto big = std::make_unique<AdvancedIcon>();
    for (int i = 0; i < 12; ++i)
        big->images.add(pngImage(16 + i));
    fill(own, 0);
    own.icons.addIcon("big", std::move(big));
    ASSERT_TRUE(model.showIcon(2, 0));
    EXPECT_FALSE(model.drop(2, 3, 0)); // nothing picked
    EXPECT_TRUE(model.toggleImage(1));
    EXPECT_TRUE(model.toggleImage(9));
    EXPECT_FALSE(model.toggleImage(10));
    EXPECT_FALSE(model.toggleImage(12));
    const int before = own.icons.count();
    ASSERT_TRUE(model.drop(2, 3, 99));
    ASSERT_EQ(own.icons.count(), before + 1);
    const AdvancedIcon &picked = own.icons.icon(before);
    ASSERT_EQ(picked.images.count(), 2);
    EXPECT_EQ(picked.images.get(0)->width, 17);
    EXPECT_EQ(picked.images.get(1)->width, 25);
    // A new icon in pane 3 clears the picks.
    ASSERT_TRUE(model.showIcon(2, 0));
    EXPECT_FALSE(model.imageSelected(1));
}

TEST(IconBrowserSaving, OnlyIconLibraryFilesAreWrittenBack)
{
    QTemporaryDir dir;
    IconLibrary lib;
    fill(lib, 2);

    // Not modified: nothing happens.
    bool asked = false;
    EXPECT_EQ(saveIconLibrary(lib, [&] { asked = true; return QString(); }, nullptr), LibrarySaveResult::NotModified);
    EXPECT_FALSE(asked);

    // A program file is never written; Cancel leaves everything as it was.
    const QString program = dir.filePath("tool.dll");
    testsupport::writeAll(program, "MZ program bytes");
    lib.fileName = program;
    lib.icons.modified = true;
    EXPECT_EQ(saveIconLibrary(lib, [&] { asked = true; return QString(); }, nullptr), LibrarySaveResult::Cancelled);
    EXPECT_TRUE(asked);
    EXPECT_EQ(testsupport::readAll(program), "MZ program bytes");
    EXPECT_TRUE(lib.icons.modified);

    // A name without the extension gets ".ICL"; the program stays.
    EXPECT_EQ(saveIconLibrary(lib, [&] { return dir.filePath("mine"); }, nullptr), LibrarySaveResult::Saved);
    EXPECT_EQ(lib.fileName, dir.filePath("mine.ICL"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("mine.ICL")));
    EXPECT_EQ(testsupport::readAll(program), "MZ program bytes");

    // An ".icl" file (any case) is written back without asking.
    lib.icons.modified = true;
    asked = false;
    EXPECT_EQ(saveIconLibrary(lib, [&] { asked = true; return QString(); }, nullptr), LibrarySaveResult::Saved);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(lib.icons.modified);
}

// ---------------------------------------------------------------------------

class IconBrowserWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::setTestMode(true);
        ini = dir.filePath("zorvo.ini");
        IconBrowserWindow::askSaveName = [this](const QString &folder) {
            askedIn << folder;
            return answer;
        };
    }
    void TearDown() override
    {
        IconBrowserWindow::askSaveName = nullptr;
        DialogService::resetTestHooks();
    }
    // An ".ICL" of `count` icons.
    QString makeLibrary(const QString &name, int count)
    {
        IconLibrary lib;
        fill(lib, count);
        const QString file = dir.filePath(name);
        EXPECT_TRUE(lib.saveToFile(file));
        return file;
    }
    std::unique_ptr<IconBrowserWindow> openWindow()
    {
        auto w = std::make_unique<IconBrowserWindow>(ini);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    QTemporaryDir dir;
    QString ini;
    QStringList askedIn;
    QString answer;
};

namespace {

// Lets a drag from pane `source` go at `at` of a pane's scroll box, as Qt
// delivers a drop: to the widget under the point, or the first of its
// parents that takes drops; none, and the drag is refused.
bool dropOnScrollBox(IconBrowserWindow &window, QScrollArea *box, const QPoint &at, int source)
{
    const QPoint inWindow = box->viewport()->mapTo(&window, at);
    QWidget *target = window.childAt(inWindow);
    if (!target)
        target = &window;
    while (target && !target->isWindow() && !target->acceptDrops())
        target = target->parentWidget();
    if (!target || !target->acceptDrops())
        return false;
    const QPointF pos = target->mapFrom(&window, inWindow);
    QMimeData mime;
    mime.setData(IconPaneCanvas::mimeType(), QByteArray::number(source));
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

TEST_F(IconBrowserWindowTest, FavouriteOpensInPaneOneAndKeysMoveTheSelection)
{
    const QString icl = makeLibrary("ten.icl", 10);
    auto w = openWindow();
    w->openLibraryFile(icl);
    IconLibrary &browse = w->model().library(1);
    ASSERT_EQ(browse.icons.count(), 10);
    EXPECT_EQ(w->edit1->text(), "16");
    EXPECT_EQ(browse.cellSize, 32);
    EXPECT_EQ(browse.selectedIndex, 0);
    EXPECT_EQ(w->model().library(3).icons.count(), 1);

    // A press on a cell selects it and makes pane 1 the active one.
    const QPoint cell2 = IconGrid::cellOrigin(2, 32, browse.columns) + QPoint(3, 3);
    QTest::mouseClick(w->image1, Qt::LeftButton, {}, cell2);
    EXPECT_EQ(browse.selectedIndex, 2);
    EXPECT_EQ(w->activePane(), 1);
    EXPECT_EQ(w->editDummy1->text(), "32");

    QTest::keyClick(w->editDummy1, Qt::Key_Right);
    EXPECT_EQ(browse.selectedIndex, 3);
    QTest::keyClick(w->editDummy1, Qt::Key_End);
    EXPECT_EQ(browse.selectedIndex, 9);
    QTest::keyClick(w->editDummy1, Qt::Key_Right);
    EXPECT_EQ(browse.selectedIndex, 9);
    QTest::keyClick(w->editDummy1, Qt::Key_Home);
    EXPECT_EQ(browse.selectedIndex, 0);

    // Delete removes the selected icon and marks the library modified.
    QTest::keyClick(w->editDummy1, Qt::Key_Delete);
    EXPECT_EQ(browse.icons.count(), 9);
    EXPECT_EQ(browse.icons.name(0), "n1");
    EXPECT_TRUE(browse.icons.modified);
}

TEST_F(IconBrowserWindowTest, WheelOverAPaneStepsOnlyThatPane)
{
    const QString icl = makeLibrary("ten.icl", 10);
    auto w = openWindow();
    w->openLibraryFile(icl);
    IconLibrary &browse = w->model().library(1);
    ASSERT_EQ(browse.selectedIndex, 0);
    const int columns = browse.columns;

    auto wheel = [](QWidget *target, int delta) {
        const QPointF at(5, 5);
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    wheel(w->scrollBox1->viewport(), -120);
    EXPECT_EQ(browse.selectedIndex, std::min(columns, 9));
    wheel(w->scrollBox1->viewport(), 120);
    EXPECT_EQ(browse.selectedIndex, 0);
    // Elsewhere the wheel is the wheel: the memo gets it, pane 1 stays.
    wheel(w->memo1->viewport(), -120);
    EXPECT_EQ(browse.selectedIndex, 0);
}

TEST_F(IconBrowserWindowTest, PaneThreePicksAndSizeButtonsStopAtTheEnds)
{
    const QString icl = makeLibrary("ten.icl", 10);
    auto w = openWindow();
    w->openLibraryFile(icl);
    // Icon 3 has four images.
    w->selectIcon(1, 3);
    IconLibrary &images = w->model().library(3);
    ASSERT_EQ(images.icons.icon(0).images.count(), 4);
    ASSERT_EQ(images.cellSize, 32);

    // A press on image 1 picks it; a press whose number is 12 only notes it.
    w->pressImages(QPoint(1 * 42 + 5, 5), Qt::LeftButton);
    EXPECT_TRUE(w->model().imageSelected(1));
    const int columns = images.columns;
    const int row = 12 / columns, column = 12 % columns;
    w->pressImages(QPoint(column * 42 + 5, row * 72 + 5), Qt::LeftButton);
    EXPECT_TRUE(w->memo1->toPlainText().endsWith("Select=12"));
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(w->model().imageSelected(n), n == 1) << n;

    // Sizes: 32 -> 48, stays at 48; down to 16, stays at 16.
    QTest::mouseClick(w->image1, Qt::LeftButton, {}, QPoint(5, 5));
    IconLibrary &browse = w->model().library(1);
    w->largerButton->click();
    EXPECT_EQ(browse.cellSize, 48);
    w->largerButton->click();
    EXPECT_EQ(browse.cellSize, 48);
    EXPECT_EQ(w->editDummy1->text(), "48");
    for (int i = 0; i < 4; ++i)
        w->smallerButton->click();
    EXPECT_EQ(browse.cellSize, 16);
    EXPECT_EQ(w->sizePanel->text(), "16");
    EXPECT_EQ(browse.selectedIndex, 0);
}

TEST_F(IconBrowserWindowTest, DropsThroughTheWindowRedrawTheTarget)
{
    const QString icl = makeLibrary("ten.icl", 10);
    auto w = openWindow();
    w->openLibraryFile(icl);
    IconLibrary &browse = w->model().library(1);
    w->selectIcon(1, 3);
    const QPoint cell0 = IconGrid::cellOrigin(0, 32, browse.columns);
    ASSERT_TRUE(w->dropOnPane(1, 1, cell0));
    EXPECT_EQ(browse.icons.name(0), "Icon 11");
    EXPECT_EQ(browse.icons.icon(0).images.count(), 4);
    EXPECT_EQ(browse.selectedIndex, -1);

    // Into the empty own library: it is drawn for the first time.
    w->selectIcon(1, 0);
    ASSERT_TRUE(w->dropOnPane(2, 1, QPoint(5, 5)));
    EXPECT_EQ(w->model().library(2).icons.count(), 1);
    EXPECT_EQ(w->model().library(2).cellSize, 32);
    EXPECT_FALSE(w->image2->picture().isNull());
}

TEST_F(IconBrowserWindowTest, FirstIconDraggedIntoTheEmptyOwnPaneShowsItsSizeInThePanesBox)
{
    for (int size : {16, 48}) {
        SCOPED_TRACE(size);
        IconLibrary source;
        source.icons.addIcon(QStringLiteral("first"), iconWithSizes({size, 32}));
        const QString icl = dir.filePath(QStringLiteral("sizes%1.icl").arg(size));
        ASSERT_TRUE(source.saveToFile(icl));
        QFile::remove(ini);
        auto w = openWindow();
        ASSERT_EQ(w->model().library(2).icons.count(), 0);
        w->openLibraryFile(icl);
        // The first icon of pane 1 clicked, then let go over pane 2.
        QTest::mouseClick(w->image1, Qt::LeftButton, {}, QPoint(7, 7));
        ASSERT_EQ(w->model().library(1).selectedIndex, 0);
        ASSERT_TRUE(dropOnScrollBox(*w, w->scrollBox2, QPoint(5, 5), IconBrowserModel::Browse));
        ASSERT_EQ(w->model().library(2).cellSize, size);
        EXPECT_EQ(w->sizePanel->text(), QString::number(size));
        EXPECT_EQ(w->editDummy2->text(), QString::number(size));
        w->model().library(2).icons.modified = false;
        w->close();
    }
}

TEST_F(IconBrowserWindowTest, ClosingSavesTheOwnLibraryAndTheSettings)
{
    auto w = openWindow();
    w->selectIcon(1, 0); // nothing there: nothing happens
    IconLibrary &own = w->model().library(2);
    own.icons.addIcon("mine", iconWithSizes({32, 16}));
    answer = dir.filePath("own");
    w->close();
    // Asked in the settings file's folder; saved as ".ICL".
    ASSERT_EQ(askedIn.size(), 1);
    EXPECT_EQ(askedIn[0], QFileInfo(ini).absolutePath());
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("own.ICL")));
    IniFile settings(ini);
    EXPECT_EQ(settings.readString("Icon Browser", "myIconLib", {}), dir.filePath("own.ICL"));
    EXPECT_EQ(settings.readInteger("Icon Browser", "bg_color2", 0), clInfoBk);
    EXPECT_TRUE(QFileInfo::exists(w->treeFileName()));
    EXPECT_TRUE(w->treeFileName().endsWith("zorvo_icon_browser.bin"));
    w.reset();

    // The next window opens with it in pane 2, its first icon selected.
    auto again = openWindow();
    EXPECT_EQ(again->model().library(2).icons.count(), 1);
    EXPECT_EQ(again->model().library(2).selectedIndex, 0);
    EXPECT_EQ(again->activePane(), 2);
    EXPECT_EQ(again->model().library(3).icons.count(), 1);
}

// Closed and opened again, the window comes back exactly where it was (the
// corner read back is the one written, frame included).
TEST_F(IconBrowserWindowTest, ReopenedWindowComesBackWhereItWas)
{
    {
        IniFile settings(ini);
        settings.writeInteger("Icon Browser", "left", 100);
        settings.writeInteger("Icon Browser", "top", 80);
        settings.writeInteger("Icon Browser", "width", 1000);
        settings.writeInteger("Icon Browser", "height", 700);
        ASSERT_TRUE(settings.updateFile());
    }
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        auto w = openWindow();
        EXPECT_EQ(w->pos(), QPoint(100, 80));
        EXPECT_EQ(w->size(), QSize(1000, 700));
        w->close();
        w.reset();
        IniFile settings(ini);
        EXPECT_EQ(settings.readInteger("Icon Browser", "left", 0), 100);
        EXPECT_EQ(settings.readInteger("Icon Browser", "top", 0), 80);
        EXPECT_EQ(settings.readInteger("Icon Browser", "width", 0), 1000);
        EXPECT_EQ(settings.readInteger("Icon Browser", "height", 0), 700);
    }
}

TEST_F(IconBrowserWindowTest, DamagedOwnLibraryIsReportedKeptAndNeverWrittenOver)
{
    const QString own = makeLibrary("own.ICL", 2);
    QByteArray damaged = testsupport::readAll(own);
    damaged.truncate(damaged.size() / 2);
    ASSERT_TRUE(testsupport::writeAll(own, damaged));
    {
        IniFile settings(ini);
        settings.writeString("Icon Browser", "myIconLib", own);
        ASSERT_TRUE(settings.updateFile());
    }
    DialogService::clearMessages();
    auto w = openWindow();
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains(own));
    EXPECT_EQ(w->model().library(2).icons.count(), 0);

    // Icons dropped into the empty pane are not saved over the damaged file,
    // and the settings still name it.
    w->model().library(2).icons.addIcon("mine", iconWithSizes({32}));
    answer = own;
    w->close();
    EXPECT_EQ(testsupport::readAll(own), damaged);
    EXPECT_EQ(IniFile(ini).readString("Icon Browser", "myIconLib", {}), own);
}

// Pane 2 without a library (first use, or its file could not be read): an
// icon dragged into it starts a new own library, saved at close under a name
// the user gives, never over the file that could not be read.
TEST_F(IconBrowserWindowTest, DraggingIntoAnEmptyOwnPaneStartsANewLibrary)
{
    const QString icl = makeLibrary("ten.icl", 10);
    const QString damaged = makeLibrary("old.ICL", 2);
    QByteArray damagedBytes = testsupport::readAll(damaged);
    damagedBytes.truncate(damagedBytes.size() / 2);
    ASSERT_TRUE(testsupport::writeAll(damaged, damagedBytes));
    const QString other = makeLibrary("other.ICL", 3);
    const QByteArray otherBytes = testsupport::readAll(other);
    const struct {
        const char *name;
        QString ownLibrary;   // what the settings name
        QStringList answers;  // the names given in the save dialog
        int replaceAnswer;    // to "... already exists", when asked
        QString savedAs;
        QString told;         // a message on the way, if any
    } cases[] = {
        {"first use", {}, {dir.filePath("mine")}, 0, dir.filePath("mine.ICL"), {}},
        {"own library unreadable", damaged, {damaged, dir.filePath("fresh.ICL")}, 0, dir.filePath("fresh.ICL"),
         "The icon library " + damaged + " could not be read and is not written over."},
        {"a name whose library exists", {}, {dir.filePath("other"), dir.filePath("new")}, mrNo,
         dir.filePath("new.ICL"), other + " already exists.\rWrite the icon library over it ?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ini);
        {
            IniFile settings(ini);
            settings.writeString("Icon Browser", "myIconLib", c.ownLibrary);
            ASSERT_TRUE(settings.updateFile());
        }
        QStringList answers = c.answers;
        IconBrowserWindow::askSaveName = [&answers](const QString &) {
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        if (c.replaceAnswer)
            DialogService::queueAnswer(c.replaceAnswer);
        auto w = openWindow();
        DialogService::clearMessages();
        ASSERT_EQ(w->model().library(2).icons.count(), 0);
        w->openLibraryFile(icl);
        w->selectIcon(1, 4);

        // Let go over the middle of the empty pane.
        const QPoint middle = w->scrollBox2->viewport()->rect().center();
        ASSERT_TRUE(dropOnScrollBox(*w, w->scrollBox2, middle, IconBrowserModel::Browse));
        IconLibrary &own = w->model().library(2);
        ASSERT_EQ(own.icons.count(), 1);
        EXPECT_EQ(own.icons.icon(0).images.count(), 1);
        EXPECT_FALSE(w->image2->picture().isNull());
        // A second one lands behind it.
        w->selectIcon(1, 7);
        ASSERT_TRUE(dropOnScrollBox(*w, w->scrollBox2, middle, IconBrowserModel::Browse));
        EXPECT_EQ(own.icons.count(), 2);

        w->close();
        EXPECT_TRUE(answers.isEmpty());
        EXPECT_EQ(DialogService::messages(), c.told.isEmpty() ? QStringList() : QStringList{c.told});
        IconLibrary saved;
        saved.loadFromFile(c.savedAs);
        EXPECT_EQ(saved.icons.count(), 2);
        EXPECT_EQ(IniFile(ini).readString("Icon Browser", "myIconLib", {}), c.savedAs);
        EXPECT_EQ(testsupport::readAll(damaged), damagedBytes);
        EXPECT_EQ(testsupport::readAll(other), otherBytes);
    }
}

TEST_F(IconBrowserWindowTest, ClosingMaximisedKeepsThePreviousSettings)
{
    {
        IniFile settings(ini);
        settings.writeInteger("Icon Browser", "left", 33);
        settings.writeInteger("Icon Browser", "width", 777);
        settings.writeInteger("Icon Browser", "bg_color1", 0x123456);
        settings.writeString("Icon Browser", "myIconLib", "/nowhere/x.icl");
        settings.updateFile();
    }
    auto w = openWindow();
    EXPECT_EQ(w->model().library(1).backgroundColor, 0x123456);
    w->model().library(1).backgroundColor = 0x00FF00;
    w->showMaximized();
    w->close();
    IniFile settings(ini);
    EXPECT_EQ(settings.readInteger("Icon Browser", "left", 0), 33);
    EXPECT_EQ(settings.readInteger("Icon Browser", "width", 0), 777);
    EXPECT_EQ(settings.readInteger("Icon Browser", "bg_color1", 0), 0x123456);
    EXPECT_EQ(settings.readString("Icon Browser", "myIconLib", {}), "/nowhere/x.icl");
}

TEST_F(IconBrowserWindowTest, FavouritesAreAddedOpenedAndKept)
{
    const QString icl = makeLibrary("five.icl", 5);
    {
        auto w = openWindow();
        w->explorer->setCurrentIndex(w->explorerModel->index(icl));
        w->tree->addCurrentPath();
        auto *model = static_cast<TreeItemModel *>(w->tree->model());
        ASSERT_EQ(model->tree().count(), 2);
        TreeNode *entry = model->tree().nodeAt(1);
        EXPECT_EQ(entry->caption, "five.icl     |" + icl);
        w->tree->selectNode(entry);
        QTest::keyClick(w->tree, Qt::Key_Return);
        EXPECT_EQ(w->model().library(1).icons.count(), 5);
        EXPECT_EQ(w->model().library(1).fileName, icl);
        w->close();
    }
    auto w = openWindow();
    auto *model = static_cast<TreeItemModel *>(w->tree->model());
    ASSERT_EQ(model->tree().count(), 2);
    EXPECT_EQ(model->tree().nodeAt(1)->caption, "five.icl     |" + icl);
}

// A library read from a program: the program is never written over.
TEST_F(IconBrowserWindowTest, ModifiedLibraryFromADllIsNotWrittenToTheDll)
{
    for (const char *t : {"x86_64-w64-mingw32-windres", "x86_64-w64-mingw32-ld"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(t)).isEmpty())
            GTEST_SKIP() << "needs binutils-mingw-w64-x86-64 (scripts/install-deps.sh)";
    IconLibrary source;
    fill(source, 1);
    QByteArray ico;
    {
        // An ".ico" of one PNG image for windres.
        const IconImage &image = *source.icons.icon(0).images.get(0);
        QDataStream out(&ico, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint16(0) << quint16(1) << quint16(1);
        out.writeRawData(image.directoryBytes().constData(), 12);
        out << quint32(22);
        out.writeRawData(image.data.constData(), int(image.data.size()));
    }
    testsupport::writeAll(dir.filePath("a.ico"), ico);
    testsupport::writeAll(dir.filePath("res.rc"), "1 ICON \"a.ico\"\n2 ICON \"a.ico\"\n");
    auto run = [&](const QString &program, const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(program, args);
        p.waitForFinished(60000);
    };
    run("x86_64-w64-mingw32-windres", {"--preprocessor=cat", "-i", "res.rc", "-o", "res.o"});
    run("x86_64-w64-mingw32-ld", {"--dll", "-e", "0", "-o", "res.dll", "res.o"});
    const QString dll = dir.filePath("res.dll");
    ASSERT_TRUE(QFileInfo::exists(dll));
    const QByteArray before = checksum(dll);

    auto w = openWindow();
    w->openLibraryFile(dll);
    ASSERT_EQ(w->model().library(1).icons.count(), 2);
    EXPECT_EQ(w->edit1->text(), "32");
    w->selectIcon(1, 1);
    QTest::keyClick(w->editDummy1, Qt::Key_Delete);
    ASSERT_TRUE(w->model().library(1).icons.modified);
    answer.clear(); // the user cancels the save dialog
    w->close();
    EXPECT_EQ(askedIn.size(), 1);
    EXPECT_EQ(checksum(dll), before);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.ICL", "*.icl"}, QDir::Files).size(), 0);
}

TEST_F(IconBrowserWindowTest, ALibraryThatCannotBeWrittenKeepsItsIconsAndSaysWhy)
{
    const QString icl = makeLibrary("ten.icl", 10);
    const QString other = makeLibrary("two.icl", 2);
    const QByteArray before = testsupport::readAll(icl);
    auto w = openWindow();
    w->openLibraryFile(icl);
    IconLibrary &browse = w->model().library(1);
    fill(browse, 3); // the user's edits
    browse.icons.modified = true;
    for (const NamedWriteFault &fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        ScopedWriteFault injected(icl, fault.fault);
        DialogService::clearMessages();
        // Opening another library saves this one first; failing, it stays.
        w->openLibraryFile(other);
        ASSERT_EQ(DialogService::messages().size(), 1);
        EXPECT_EQ(DialogService::messages()[0],
                  "Could not save the icon library " + icl + ": " + QString::fromLatin1(fault.reason));
        EXPECT_EQ(browse.fileName, icl);
        EXPECT_EQ(names(browse), (QStringList{"n0", "n1", "n2"}));
        EXPECT_TRUE(browse.icons.modified);
        EXPECT_EQ(testsupport::readAll(icl), before);
        EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
    }
    {
        // Closing says so as well.
        ScopedWriteFault injected(icl, WriteFault::NoSpace);
        DialogService::clearMessages();
        w->close();
        EXPECT_EQ(DialogService::messages(),
                  QStringList{"Could not save the icon library " + icl + ": No space left on device"});
        EXPECT_EQ(testsupport::readAll(icl), before);
    }
}
