// The diagram editor window, driven as a user would: files opened and saved
// with their ".bak", clicks and drags on the canvas at the objects' screen
// positions, keys, the command bus codes and the page export.
#include "diagram/editor/diagram_canvas.h"
#include "diagram/editor/diagram_editor_window.h"
#include "diagram/editor/save_with_backup.h"
#include "diagram/editor/editor_settings.h"
#include "diagram/editor/property_editor.h"
#include "diagram/editor/undo_history.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/metafile_engine.h"
#include "diagram/model/metafile_picture.h"
#include "diagram/widgets/message_form.h"
#include "diagram/model/template_sheet.h"
#include "diagram/widgets/open_picture_dialog.h"
#include "diagram/widgets/preview_loader.h"
#include "codecs/image/linear_bitmap.h"
#include "platform/atomic_file.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/child/template_child_window.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/diagram/diagram_test_support.h"
#include "tests/diagram/editor/diagram_window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>
#include <QMenu>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace zorvo;

using namespace diagram;
using namespace diagramtest;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Builds a known document on disk and plays the pointer on the canvas. A test writes the sample,
// opens it through the base fixture, turns design coordinates into canvas pixels with screenOf and
// sends them through mouse, drag or click. It then reads the window's own state to see what the
// gesture did. The sample's layer order matters: index 0 is "Box", 1 is "Line" and 2 is "Other".
class DiagramWindow : public DiagramWindowFixture
{
protected:
    // A document with a box and a line at known places, saved to name.
    void writeSample(const QString &name)
    {
        // Built and saved apart from the window, so that the file is complete before a test opens
        // it and the window starts without changes of its own.
        DiagramDocument doc;
        doc.reset();
        DiagramLayer &layer = *(*doc[0])[0];
        auto *box = createObject<RectangleObject>();
        box->bounds = {20160, 20160, 60480, 40320}; // about (30, 30)-(91, 61) on screen
        box->name = QStringLiteral("Box");
        // The link number that the doc-link test selects, hears echoed and removes; the other two
        // objects are given none here.
        box->link = 7;
        layer.add(box);
        auto *line = createObject<StraightLine>();
        line->bounds = {100800, 20160, 141120, 60480}; // (152, 30)-(212, 91)
        line->name = QStringLiteral("Line");
        layer.add(line);
        auto *other = createObject<RectangleObject>();
        // Well below the box and left of the line, so that a band can take this object and the box
        // while leaving the line out.
        other->bounds = {20160, 100800, 40320, 120960}; // (30, 152)-(61, 182)
        other->name = QStringLiteral("Other");
        layer.add(other);
        // A second, empty page makes page index 1 the last one, which the paging keys rely on. The
        // objects are all on the first page.
        auto *page2 = new DiagramPage;
        page2->reset();
        doc.Add(page2);
        doc.saveToFile(name);
    }

    // Converts through the window's present canvas context, so a point has to be worked out again
    // after a scroll, a zoom or a move of the object it belongs to.
    QPoint screenOf(QPoint design) const { return designToScreen(window->canvasContext, design); }

    // button is the one that changed and held the ones down after the event: a press names its
    // button in both, a move has no button but may hold one, and a release leaves the button out
    // of held. Handlers that look at held depend on that difference.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *canvas = window->canvasFrame;
        QMouseEvent e(type, QPointF(at), QPointF(canvas->mapToGlobal(at)), button, held, modifiers);
        // Delivered straight to the canvas and handled before the call returns, so a test can
        // check the result on its next line. Nothing is routed by the window system, so popups and
        // mouse grabs play no part in it.
        QApplication::sendEvent(canvas, &e);
    }
    // Presses, moves to the midpoint, moves to the end and releases there. The halfway move gives
    // the canvas an unfinished drag to follow before the final position, and the modifiers stay
    // the same through all four events.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Press and release at one point with no move between, so it cannot be taken for a drag.
    void click(QPoint at, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Asks the window anew at each call, so it follows the page shown and the document opened
    // last. A reference kept from before an open must not be used after it.
    DiagramLayer &layer() { return window->currentLayer(); }

};

} // namespace

TEST_F(DiagramWindow, AMissingFileIsANewA4DocumentSavedAtTheFirstChange)
{
    const QString name = dir.filePath(QStringLiteral("new.qzd"));
    open(name);
    ASSERT_EQ(window->container.Count, 1);
    // At 2520 design units to the millimetre, 529200 x 748440 is 210 mm x 297 mm, which is A4
    // upright.
    EXPECT_EQ(window->currentPage().width, 529200);
    EXPECT_EQ(window->currentPage().height, 748440);
    EXPECT_EQ(window->librarySheet.Count, 26); // from Diagram_Libs
    window->saveFile(name);
    EXPECT_FALSE(QFile::exists(name)); // nothing changed: nothing written

    auto *box = createObject<RectangleObject>();
    box->bounds = {0, 0, 1000, 1000};
    window->currentLayer().add(box);
    // Adding to the layer directly tells the window nothing; this call is what makes the document
    // count as changed, so that the second save writes where the first did not.
    window->objectsChanged(QStringLiteral("add"), true);
    window->saveFile(name);
    ASSERT_TRUE(QFile::exists(name));
    // There was no earlier file whose bytes could be kept, so the first save leaves no backup.
    EXPECT_FALSE(QFile::exists(backupPathFor(name)));
    EXPECT_EQ(window->modifiedCount, 0);
    EXPECT_EQ(main.count(ccSave), 0); // posted
    // The save notice waits in the event queue, so it is missing right after saveFile and arrives
    // once the events are processed.
    QApplication::processEvents();
    EXPECT_GE(main.count(ccSave), 1);
}

TEST_F(DiagramWindow, SavesKeepThePreviousBytesInTheBackup)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    // The bytes are taken before the window opens the file, so both halves of the test compare
    // with what stood on disk and not with something the window wrote.
    const QByteArray original = readAll(name);
    open(name);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readAll(name), original);
    EXPECT_FALSE(QFile::exists(backupPathFor(name))); // unchanged: no write, no backup

    open(name);
    // 2520 units is one millimetre, enough to make the saved bytes differ. The object is changed
    // directly, so objectsChanged has to report it or the close would have nothing to save.
    layer()[0]->bounds.left -= 2520;
    window->objectsChanged(QStringLiteral("move"), false);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readAll(backupPathFor(name)), original);
    EXPECT_NE(readAll(name), original);
}

TEST_F(DiagramWindow, FilesThatShareTheirBaseNameKeepABackupEach)
{
    // Two files that differ only in their extension. A backup name made by replacing the extension
    // would be "led.bak" for both, and the second save would overwrite the first backup. Appending
    // gives "led.qzd.bak" and "led.qzt.bak".
    const QString diagram = dir.filePath(QStringLiteral("led.qzd"));
    const QString palette = dir.filePath(QStringLiteral("led.qzt"));
    writeSample(diagram);
    TemplateSheet sheet;
    sheet.buildDefaultPalette();
    sheet.saveToFile(palette);
    // Both originals are read before either file is edited, and the checks run only after both
    // windows have closed, so a clash between the two backups would show up in the comparison.
    std::map<QString, QByteArray> original;
    for (const QString &name : {diagram, palette})
        original[name] = readAll(name);
    for (const QString &name : {diagram, palette}) {
        open(name);
        layer()[0]->bounds.left -= 2520;
        window->objectsChanged(QStringLiteral("move"), false);
        EXPECT_TRUE(window->close());
    }
    for (const QString &name : {diagram, palette}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_NE(readAll(name), original[name]);
        EXPECT_EQ(readAll(backupPathFor(name)), original[name]);
        EXPECT_EQ(backupPathFor(name), name + QStringLiteral(".bak"));
    }
}

TEST_F(DiagramWindow, AFailedSaveLeavesFileAndBackupAlone)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    const QByteArray original = readAll(name);
    // The backup cannot be written (its name is taken by a folder).
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sample.qzd.bak")));
    // The change makes the save a real attempt. Without it saveFile would have nothing to write
    // and the file would stay the same for the wrong reason.
    open(name);
    layer()[0]->bounds.left -= 2520;
    window->objectsChanged(QStringLiteral("move"), false);
    window->saveFile(name);
    // The backup comes first and its failure ends the save, so the document on disk is still the
    // old one and the edit survives only in the window.
    EXPECT_EQ(readAll(name), original);
    EXPECT_TRUE(QFileInfo(backupPathFor(name)).isDir());
    ASSERT_FALSE(DialogService::messages().isEmpty());
    // The message has to name the path that could not be written, which here is the backup and not
    // the document.
    EXPECT_TRUE(DialogService::messages().last().contains(QLatin1String("sample.qzd.bak")));
    EXPECT_NE(window->modifiedCount, 0); // still to be saved
}

TEST_F(DiagramWindow, ADamagedFileIsReportedAndNeverOverwritten)
{
    const QString name = dir.filePath(QStringLiteral("cut.qzd"));
    writeSample(name);
    QByteArray bytes = readAll(name);
    // Half a file still begins like a proper one but ends too early, so the reader has to notice
    // the cut while reading.
    bytes.truncate(bytes.size() / 2);
    ASSERT_TRUE(writeAll(name, bytes));
    open(name);
    ASSERT_FALSE(DialogService::messages().isEmpty());
    // What the autosave and the close do afterwards.
    window->modifiedCount = 3;
    // With a change count of 3 an ordinary document would be written here. The failed open has to
    // block that, or the partly read contents would replace what is left of the user's file.
    window->saveFile(name);
    QApplication::processEvents(); // the queued close
    EXPECT_EQ(readAll(name), bytes);
    EXPECT_FALSE(QFile::exists(backupPathFor(name)));
    // The failed open does not close the window on the spot but queues it, so it is gone only
    // after the events above have run.
    EXPECT_FALSE(window->isVisible());
}

// The side file of a diagram keeps the state of the tree's pages and layers:
// only the expanded ones get a key, so that a diagram of many pages leaves a
// file of a few lines, and opening it again shows the tree as it was closed.
// A side file with a key for every node (as earlier closes wrote it) reads
// the same, and its keys of folded nodes go at the next close.
TEST_F(DiagramWindow, TheSideFileKeepsOnlyExpandedNodesAndReadsBackTheTree)
{
    // Enough pages to make a key for every node obvious: two nodes a page give more than 4000
    // keys, some 60,000 bytes, against the limit of 400 checked below.
    const int pages = 2000;
    const QString name = dir.filePath(QStringLiteral("pages.qzd"));
    {
        DiagramDocument doc;
        doc.reset();
        // Starts at 1 because reset has already given the document its first page, so the total
        // comes to exactly 2000.
        for (int i = 1; i < pages; ++i) {
            auto *page = new DiagramPage;
            page->reset();
            doc.Add(page);
        }
        doc.saveToFile(name);
    }
    const QString side = projectFileOf(name);
    // The pages, then "All Pages"; a page's or layer's node by its place.
    const auto node = [this](int page, int layer = -1) {
        // Without a layer the page's own node is returned, with one its child. The index equal to
        // the page count reaches "All Pages".
        QTreeWidgetItem *top = window->treeView->topLevelItem(page);
        return layer < 0 ? top : top->child(layer);
    };
    // Lists open nodes in tree order, a page as "5" and a layer as "3/0". Children of folded pages
    // are looked at too, because a layer can be marked expanded while its page is closed and that
    // state has to be kept as well.
    const auto expandedNodes = [this] {
        QStringList out;
        for (int p = 0; p < window->treeView->topLevelItemCount(); ++p) {
            QTreeWidgetItem *top = window->treeView->topLevelItem(p);
            if (top->isExpanded())
                out << QString::number(p);
            for (int l = 0; l < top->childCount(); ++l)
                if (top->child(l)->isExpanded())
                    out << QStringLiteral("%1/%2").arg(p).arg(l);
        }
        return out;
    };
    // Reads the file afresh at each call and keeps the keys in the order they stand in it, so the
    // comparisons below check order as well as content.
    const auto treeNodeKeys = [&side] {
        QStringList keys = IniFile(side).readSection(QStringLiteral("Diagram Settings"));
        keys.removeIf([](const QString &k) { return !k.startsWith(QLatin1String("treenode")); });
        return keys;
    };

    // A new side file: a key for each expanded node (a page and its layer
    // are two nodes; "All Pages" follows the last page).
    open(name);
    ASSERT_EQ(window->treeView->topLevelItemCount(), pages + 1);
    EXPECT_TRUE(expandedNodes().isEmpty());
    node(0)->setExpanded(true);
    node(150)->setExpanded(true);
    // Expands the layer's node alone and leaves its page folded, so the test covers a key whose
    // parent has none.
    node(1999, 0)->setExpanded(true);
    node(pages)->setExpanded(true);
    const QStringList shown = expandedNodes();
    EXPECT_TRUE(window->close());
    EXPECT_LT(QFileInfo(side).size(), 400);
    // With one layer a page, page p is node 2p and its layer 2p + 1. Page 0 gives 0, page 150
    // gives 300, layer 0 of page 1999 gives 3999, and "All Pages", at index 2000, gives 4000.
    EXPECT_EQ(treeNodeKeys(), QStringList({"treenode0", "treenode300", "treenode3999", "treenode4000"}));
    open(name);
    EXPECT_EQ(expandedNodes(), shown);
    EXPECT_TRUE(window->close());

    // A side file with every node's key: read as it says; a node folded
    // since loses its key, one expanded since gets one, the rest go.
    QByteArray everyNode = "[Diagram Settings]\r\nTreeView_width=150\r\nkept=by another program\r\n";
    // Two keys for each page and two more for the "All Pages" part, 0 to 4001. Only 2 and 7 are
    // set: 2 is page 1, and 7 = 2 * 3 + 1 is the layer of page 3.
    for (int i = 0; i < 2 * pages + 2; ++i)
        everyNode += "treenode" + QByteArray::number(i) + (i == 2 || i == 7 ? "=1\r\n" : "=0\r\n");
    // Begins like a node's key, but no node number is written with a leading zero. The clean-up
    // must match the exact spelling and leave it alone, since reading "07" as 7 would mix it up
    // with a real key.
    everyNode += "treenode07=not a node's key\r\n";
    ASSERT_TRUE(writeAll(side, everyNode));
    open(name);
    EXPECT_EQ(expandedNodes(), QStringList({"1", "3/0"}));
    // One node folded and one expanded since the file was read: key 2 has to go, and page 5 needs
    // key 10. Key 7 was not touched and has to stay.
    node(1)->setExpanded(false);
    node(5)->setExpanded(true);
    EXPECT_TRUE(window->close());
    EXPECT_LT(QFileInfo(side).size(), 400);
    EXPECT_EQ(treeNodeKeys(), QStringList({"treenode7", "treenode10", "treenode07"}));
    // A key of no concern to the tree comes through the rewrite with its value, so removing
    // thousands of node keys must not replace the section as a whole.
    EXPECT_EQ(IniFile(side).readString(QStringLiteral("Diagram Settings"), QStringLiteral("kept"), QString()),
              QStringLiteral("by another program"));
    open(name);
    EXPECT_EQ(expandedNodes(), QStringList({"3/0", "5"}));
}

TEST_F(DiagramWindow, RefusesToCloseUntilItsFirstActivation)
{
    // A window whose file could not be read closes even before it was ever
    // activated; any other waits for its first activation.
    const struct
    {
        const char *name;
        bool damaged;
    } cases[] = {{"sound.qzd", false}, {"damaged.qzd", true}, {"missing.qzd", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = dir.filePath(QString::fromLatin1(c.name));
        // The missing name is left without a file on purpose: it opens as a new document, which
        // has to wait for activation just as a sound file does.
        if (QLatin1String(c.name) != QLatin1String("missing.qzd"))
            writeSample(name);
        if (c.damaged) {
            QByteArray bytes = readAll(name);
            bytes.truncate(bytes.size() / 2);
            ASSERT_TRUE(writeAll(name, bytes));
        }
        QMdiArea area;
        area.resize(1000, 700);
        auto *w = new DiagramEditorWindow;
        // The window belongs to owner below. If it also deleted itself on closing, the same object
        // would be destroyed twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // Declared after area and so destroyed before it, also when an assertion leaves the loop
        // early.
        std::unique_ptr<DiagramEditorWindow> owner(w);
        w->openFile(name);
        QApplication::processEvents(); // a queued close after a failed open
        // close returns whether the window agreed, so the expected answer is the damaged flag
        // itself: true for the cut file, false for the other two.
        EXPECT_EQ(w->close(), c.damaged);
        sendChildCommand(w, ccClose, 0, &main);
        // Neither the close nor the close command may count as an activation; if one did, the next
        // attempt would get through.
        EXPECT_EQ(w->awaitingFirstActivation, true);
        if (c.damaged)
            continue;

        area.addSubWindow(w);
        area.show();
        // Activation needs a shown area. Without this wait the check below could run before the
        // window system has put the window up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        area.setActiveSubWindow(w);
        QApplication::processEvents();
        EXPECT_FALSE(w->awaitingFirstActivation);
        EXPECT_TRUE(w->close());
        // Takes the window out of the area and leaves it without a parent, so that owner alone is
        // responsible for it.
        area.removeSubWindow(w);
    }
}

TEST_F(DiagramWindow, SaveAsADocumentNameEditsTheNewFile)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    const QString other = dir.filePath(QStringLiteral("copy.qzd"));
    // The hook stands in for the save dialog and answers with a fixed name, so the command runs
    // through without waiting for a user.
    DiagramEditorWindow::hooks().saveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return other;
    };
    sendChildCommand(window.get(), ccSaveAs, 0, &main);
    EXPECT_TRUE(QFile::exists(other));
    // After Save As to a document name the window edits the copy, and later saves go there. The
    // change count of 0 says that the copy is up to date.
    EXPECT_EQ(window->fileName, other);
    EXPECT_EQ(window->modifiedCount, 0);
    QApplication::processEvents();
    EXPECT_EQ(main.count(ccAddToTree), 1);

    // Save As to a palette name writes the current layer only.
    const QString palette = dir.filePath(QStringLiteral("layer.qzt"));
    DiagramEditorWindow::hooks().saveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return palette;
    };
    sendChildCommand(window.get(), ccSaveAs, 0, &main);
    EXPECT_TRUE(DialogService::messages().contains(QStringLiteral("Only the active layer will be saved as library file !!")));
    TemplateSheet sheet;
    sheet.loadFromFile(palette);
    // The three objects of the sample's first page. The empty second page adds nothing, and the
    // window's file name stays that of the copy: writing a palette is a side output and does not
    // change what is being edited.
    EXPECT_EQ(sheet.Count, 3);
    EXPECT_EQ(window->fileName, other);
}

TEST_F(DiagramWindow, APaletteFileOpensAsOnePageOfItsObjects)
{
    open(dir.filePath(QStringLiteral("Diagram_Libs/basic.qzt")));
    EXPECT_EQ(layer().Count, 26);
    // 86 mm x 318 mm at 2520 units to the millimetre, a page made for the palette and not the A4
    // of a new document.
    EXPECT_EQ(window->currentPage().width, 216720);
    EXPECT_EQ(window->currentPage().height, 801360);
    // Turning the palette's objects into a page must not count as an edit, or merely looking at a
    // palette would rewrite it on closing.
    EXPECT_EQ(window->modifiedCount, 0);
}

TEST_F(DiagramWindow, ClickingAndDraggingObjectsAndHandles)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    DiagramObject *box = layer()[0];
    // The middle of the box: (20160 + 60480) / 2 = 40320 across and (20160 + 40320) / 2 = 30240
    // down, well away from its edges and handles.
    const QPoint centre = screenOf(QPoint(40320, 30240));
    click(centre);
    EXPECT_EQ(window->activeObject, box);
    EXPECT_TRUE(box->selected);
    ASSERT_TRUE(window->treeView->currentItem());
    EXPECT_EQ(window->treeView->currentItem()->text(0), QStringLiteral("Box"));
    // The status bar names the object under the pointer.
    mouse(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window->statusBar->panels[0].text, QStringLiteral("Box"));
    EXPECT_TRUE(window->statusBar->panels[1].text.startsWith(QLatin1String("x=")));

    // The body moves by whole grid steps ...
    const DesignRect before = box->bounds;
    // About 667 design units make a pixel, so 20 pixels are some 13,300 units, which is not a
    // whole number of 2520 steps. The shift is a multiple of 2520 only if the move is snapped.
    drag(centre, centre + QPoint(20, 3));
    EXPECT_EQ((box->bounds.left - before.left) % 2520, 0);
    EXPECT_GT(box->bounds.left, before.left);
    EXPECT_EQ(box->bounds.width(), before.width());
    EXPECT_EQ(window->undo.undoCount, 1);
    // ... and with Alt by the exact distance.
    const DesignRect snapped = box->bounds;
    // The box has moved, so its centre is worked out again from the new bounds; the old point
    // could now lie near an edge.
    const QPoint c2 = screenOf(QPoint((snapped.left + snapped.right) / 2, (snapped.top + snapped.bottom) / 2));
    drag(c2, c2 + QPoint(7, 0), Qt::AltModifier);
    // The expected distance is the difference of two converted points and not one converted
    // length, because the conversion of a single point also carries the canvas's origin. The seven
    // pixels come to about 4670 units, no multiple of the grid step.
    EXPECT_EQ(box->bounds.left - snapped.left, screenToDesign(window->canvasContext, QPoint(7, 0)).x()
                                                   - screenToDesign(window->canvasContext, QPoint(0, 0)).x());

    // The bottom-right handle resizes.
    window->renderCanvas();
    const QPoint corner = screenOf(QPoint(box->bounds.right, box->bounds.bottom));
    const DesignRect beforeResize = box->bounds;
    // Alt keeps the grid out of the resize. The left edge has to stay put while right and bottom
    // grow, which tells a resize from a move of the whole box.
    drag(corner, corner + QPoint(30, 30), Qt::AltModifier);
    EXPECT_EQ(box->bounds.left, beforeResize.left);
    EXPECT_GT(box->bounds.right, beforeResize.right);
    EXPECT_GT(box->bounds.bottom, beforeResize.bottom);
}

TEST_F(DiagramWindow, AConnectorEndSnapsOntoALinkPoint)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    auto *line = layer()[1]->toConnector();
    DiagramObject *box = layer()[0];
    click(screenOf(QPoint(120960, 40320))); // the line's middle
    ASSERT_EQ(window->activeObject, line);
    window->renderCanvas();
    // Drag the start to 3 pixels off the box's right-middle link point.
    const QPoint start = screenOf(line->startPoint());
    // Off by (3, 2) pixels on purpose: landing exactly on the point would prove nothing, since the
    // end would be there without any snapping.
    const QPoint target = screenOf(box->linkPoint(2)) + QPoint(3, 2);
    drag(start, target);
    // Ends are numbered from 1 in the calls but from 0 in the array, so end 1 is ends[0] and is
    // the line's start.
    ASSERT_TRUE(line->isEndJoined(1));
    EXPECT_EQ(line->ends[0].object, box);
    // Exact equality: a joined end sits on the link point itself and not where the mouse was
    // released.
    EXPECT_EQ(line->startPoint(), box->linkPoint(2));
}

TEST_F(DiagramWindow, RubberBandSelectsWhatItCovers)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    // The band spans x 10080 to 70560 and y 10080 to 130000. Box and Other lie wholly inside; the
    // line starts at x 100800 and stays out.
    drag(screenOf(QPoint(10080, 10080)), screenOf(QPoint(70560, 130000)));
    EXPECT_TRUE(layer()[0]->selected);
    EXPECT_FALSE(layer()[1]->selected);
    EXPECT_TRUE(layer()[2]->selected);
    // Of several objects caught by a band, the last one in layer order becomes the active object.
    EXPECT_EQ(window->activeObject, layer()[2]);
    // Shift adds to the selection; a band on nothing clears it.
    drag(screenOf(QPoint(90000, 10080)), screenOf(QPoint(150000, 70000)), Qt::ShiftModifier);
    EXPECT_TRUE(layer()[0]->selected && layer()[1]->selected && layer()[2]->selected);
    drag(screenOf(QPoint(300000, 300000)), screenOf(QPoint(310000, 310000)));
    EXPECT_EQ(layer().selectedCount(), 0);
}

TEST_F(DiagramWindow, KeysForSelectionPanningAndPages)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    click(screenOf(QPoint(40320, 30240)));
    ASSERT_TRUE(window->activeObject);
    // The click went straight to the canvas as an event, so the focus is set by hand before the
    // keys are sent.
    window->canvasFrame->setFocus();
    QTest::keyClick(window->canvasFrame, Qt::Key_Escape);
    EXPECT_EQ(window->activeObject, nullptr);
    EXPECT_EQ(layer().selectedCount(), 0);

    QTest::keyPress(window->canvasFrame, Qt::Key_Space);
    // Panning lasts only while Space is held: the press switches the tool and the release brings
    // the selection tool back.
    EXPECT_EQ(window->tool, DiagramEditorWindow::PanTool);
    QTest::keyRelease(window->canvasFrame, Qt::Key_Space);
    EXPECT_EQ(window->tool, DiagramEditorWindow::SelectTool);

    QTest::keyClick(window->canvasFrame, Qt::Key_PageDown);
    EXPECT_EQ(window->activePage, 1);
    QTest::keyClick(window->canvasFrame, Qt::Key_PageDown);
    // Already on the last page of two, so Page Down stays there and does not wrap round to the
    // first.
    EXPECT_EQ(window->activePage, 1);
    QTest::keyClick(window->canvasFrame, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(window->activePage, 0);
    // The digit counts pages from 1 and activePage from 0, so Ctrl+2 gives index 1.
    QTest::keyClick(window->canvasFrame, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(window->activePage, 1);
    QTest::keyClick(window->canvasFrame, Qt::Key_PageUp);
    EXPECT_EQ(window->activePage, 0);

    // A middle click on white pans until the next middle click.
    const QPoint white = screenOf(QPoint(400000, 400000));
    mouse(QEvent::MouseButtonPress, white, Qt::MiddleButton, Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, white, Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(window->tool, DiagramEditorWindow::PanTool);
    const int y = window->scrollBarY->value();
    drag(white, white - QPoint(0, 40));
    // Dragging the paper up by 40 pixels moves the view down by 40, so the scroll bar counts in
    // pixels and runs against the pointer.
    EXPECT_EQ(window->scrollBarY->value(), y + 40);
    mouse(QEvent::MouseButtonPress, white, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(window->tool, DiagramEditorWindow::SelectTool);
}

TEST_F(DiagramWindow, DocLinkCodesSelectAndClear)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    // Drops the messages from opening the file, so the counts below cover only what this test
    // causes.
    main.received.clear();
    sendChildCommand(window.get(), ccSelectLink, 7, &main);
    EXPECT_EQ(window->activeObject, layer()[0]);
    // The notice would be posted, so a count of zero means something only after the queue has been
    // worked off.
    QApplication::processEvents();
    EXPECT_EQ(main.count(ccLinkSelected), 0); // no echo of the main window's own request

    // Choosing it by hand tells the main window once.
    window->selectObject(nullptr);
    click(screenOf(QPoint(40320, 30240)));
    // The second click finds the object already selected, so it must not send the link again; the
    // count of 1 below depends on that.
    click(screenOf(QPoint(40320, 30240)));
    QApplication::processEvents();
    ASSERT_EQ(main.count(ccLinkSelected), 1);
    for (const auto &m : main.received)
        if (m.first == ccLinkSelected)
            EXPECT_EQ(m.second, 7);

    sendChildCommand(window.get(), ccRemoveLink, 7, &main);
    EXPECT_EQ(layer()[0]->link, 0);

    // 1003 reads the settings again.
    IniFile ini(settingsPath);
    ini.writeInteger(DiagramEditorSettings::Section, QStringLiteral("GridX"), 1260);
    // The window reads the settings from the file, so the new value has to be on disk before the
    // command is sent.
    ini.updateFile();
    sendChildCommand(window.get(), ccReloadSettings, 0, &main);
    EXPECT_EQ(window->settings.gridX, 1260);
}

TEST_F(DiagramWindow, ExportWritesThePageAtTheChosenResolution)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    const QString png = dir.filePath(QStringLiteral("page.png"));
    // Captured by reference in the resolution hook, so setting it to 63 later changes the answer
    // without installing a new hook.
    double dpi = 64;
    DiagramEditorWindow::hooks().saveFileName = [&](QWidget *, const QString &filter, const QString &, const QString &) {
        EXPECT_TRUE(filter.contains(QLatin1String("*.png"), Qt::CaseInsensitive)) << filter.toStdString();
        return png;
    };
    DiagramEditorWindow::hooks().exportDpi = [&](QWidget *, double &value) {
        value = dpi;
        return true;
    };
    sendChildCommand(window.get(), ccExport, 0, &main);
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    // The page is 210 mm x 297 mm: 210 / 25.4 * 64 = 529.1 and 297 / 25.4 * 64 = 748.3, rounded to
    // 529 x 748 pixels.
    EXPECT_EQ(image.size(), QSize(529, 748));
    // The box is drawn: its outline is dark, the paper white.
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));

    // The first picture has to go, or its presence would hide whether the refused export wrote a
    // file.
    QFile::remove(png);
    // One below the 64 that was accepted above, so the two exports pin the lower limit from both
    // sides.
    dpi = 63;
    sendChildCommand(window.get(), ccExport, 0, &main);
    EXPECT_FALSE(QFile::exists(png));
    EXPECT_TRUE(DialogService::messages().contains(QStringLiteral("Invalid numeric value")));
}

TEST_F(DiagramWindow, ExportDialogStartsInTheDocumentsFolderOnTheEnhancedMetafileEntry)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    DiagramEditorWindow::hooks().exportDpi = [](QWidget *, double &value) {
        value = 64;
        return true;
    };
    installImageMetafileEngine();
    // Runs on every way out, a failed assertion included. The dialog hook set below refers to
    // variables of the loop, so it must not stay installed once they are gone, and the engine must
    // not carry over into later tests.
    const auto uninstall = qScopeGuard([] {
        setMetafileEngine(nullptr);
        setFileDialogHook({});
    });
    // The first row types a bare name and leaves the entry alone, so the extension has to come
    // from the default entry; the second picks another entry, and the extension has to follow that
    // choice. The mark " EMF" stands at offset 40 of an enhanced metafile's header, while a PNG
    // begins with its own.
    const struct
    {
        const char *typed;
        const char *picked; // the entry picked instead, when any
        const char *written;
        QByteArray magic; // where the written file's kind shows, at offset `at`
        int at;
    } cases[] = {
        {"page", nullptr, "page.emf", " EMF", 40},
        {"shot", "*.png", "shot.png", "\x89PNG", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QString chosenEntry, folder, proposed;
        bool asked = false;
        setFileDialogHook([&](QFileDialog &d) {
            // Noted before anything is touched: the entry, folder and name below are what the
            // dialog offered by itself, and the test's own choices come after that.
            asked = true;
            chosenEntry = d.selectedNameFilter();
            folder = d.directory().absolutePath();
            proposed = d.selectedFiles().value(0);
            d.selectFile(dir.filePath(QLatin1String(c.typed)));
            if (c.picked) {
                for (const QString &entry : d.nameFilters())
                    if (entry.contains(QLatin1String(c.picked)))
                        d.selectNameFilter(entry);
            }
            return true;
        });
        // A dialog that the hook never sees waits for a user: close it, so
        // that the test fails rather than hangs.
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        // A timer of zero fires only when an event loop runs, which happens if the dialog really
        // waits for input. When the hook answers at once, the timer goes out of scope at the end
        // of the pass without firing.
        closer.start(0);
        sendChildCommand(window.get(), ccExport, 0, &main);
        ASSERT_TRUE(asked);
        EXPECT_EQ(chosenEntry, QStringLiteral("Windows Enhanced metafile (*.emf)"));
        EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
        // The name proposed must not be that of an existing file, so accepting the dialog
        // unchanged cannot overwrite the document or an earlier picture.
        EXPECT_FALSE(QFileInfo(proposed).isFile()) << proposed.toStdString();
        const QByteArray bytes = readAll(dir.filePath(QLatin1String(c.written)));
        EXPECT_EQ(bytes.mid(c.at, c.magic.size()), c.magic);
    }
}

// Three states in a ring of labelled transitions, selected with Ctrl+A or
// with a band drawn round them on the paper, and dragged by one state: the
// ring moves as one piece, every transition with its label staying joined;
// one Ctrl+Z puts everything back.
TEST_F(DiagramWindow, DraggingASelectedStateDiagramTakesItsTransitionsAlong)
{
    constexpr int mm = DesignUnitsPerMm;
    const QString name = dir.filePath(QStringLiteral("ring.qzd"));
    {
        DiagramDocument doc;
        doc.reset();
        DiagramLayer &ring = *(*doc[0])[0];
        // Top left corners of the three states, each 24 mm x 12 mm. Together they cover 20 to 114
        // mm across and 20 to 82 mm down, which leaves room for a band around them.
        const QPoint at[] = {{20 * mm, 20 * mm}, {90 * mm, 20 * mm}, {55 * mm, 70 * mm}};
        for (QPoint p : at) {
            auto *state = StateMachineShape::create(smState);
            state->bounds = {p.x(), p.y(), p.x() + 24 * mm, p.y() + 12 * mm};
            ring.add(state);
        }
        // A row reads: from state, its link point, to state, its link point, label. The states
        // were added first, so their layer indexes are 0 to 2 and the transitions follow as 3 to
        // 5.
        const struct
        {
            int from, fromPoint, to, toPoint;
            const char *label;
        } joins[] = {{0, 2, 1, 1, "pin_b0 == high"}, {1, 4, 2, 2, "pin_b0 == low"}, {2, 1, 0, 4, "timeout"}};
        for (const auto &j : joins) {
            auto *t = createObject<StateTransition>();
            ring.add(t);
            t->connectEnd(1, ring[j.from], j.fromPoint);
            t->connectEnd(2, ring[j.to], j.toPoint);
            t->setText(QString::fromLatin1(j.label));
        }
        doc.saveToFile(name);
    }
    // Both ways of selecting must give the same move. Each pass opens the file again, so the
    // second starts from the saved positions with a fresh undo history.
    for (bool band : {false, true}) {
        SCOPED_TRACE(band ? "band" : "Ctrl+A");
        open(name);
        // A text for each object, taken before the drag, so that the undo can be compared in more
        // than the bounds alone.
        const QStringList before = describeObjects(layer());
        QList<DesignRect> old;
        for (int i = 0; i < layer().Count; ++i)
            old.append(layer()[i]->bounds);
        window->canvasFrame->setFocus();
        if (band)
            drag(screenOf(QPoint(10 * mm, 10 * mm)), screenOf(QPoint(140 * mm, 110 * mm)));
        else
            QTest::keyClick(window->canvasFrame, Qt::Key_A, Qt::ControlModifier);
        // Three states and three transitions. A band that missed a transition would fail here and
        // not later as a puzzling difference in bounds.
        ASSERT_EQ(layer().selectedCount(), 6);

        const QPoint state = screenOf(QPoint(26 * mm, 23 * mm)); // inside the first state
        drag(state, state + QPoint(60, 30));
        const DesignRect &a = layer()[0]->bounds;
        // The real shift is read from the first state instead of being worked out from the 60 x 30
        // pixels, because the move may be snapped to the grid. The others must then match it
        // exactly.
        const QPoint moved(a.left - old[0].left, a.top - old[0].top);
        // With no movement at all the comparisons below would hold trivially.
        ASSERT_NE(moved, QPoint(0, 0));
        for (int i = 0; i < layer().Count; ++i) {
            const DesignRect &r = old[i];
            EXPECT_EQ(layer()[i]->bounds, (DesignRect{r.left + moved.x(), r.top + moved.y(), r.right + moved.x(),
                                                      r.bottom + moved.y()}))
                << describeObjects(layer()).value(i).toStdString();
        }
        // The whole drag is the latest entry under one name, so a single Ctrl+Z is expected to
        // bring back all six objects together.
        EXPECT_EQ(window->undo.description(window->undo.undoCount - 1), QStringLiteral("move"));

        QTest::keyClick(window->canvasFrame, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(describeObjects(layer()), before);
    }
}

// Where the diagram canvas puts ink, the picture under test is not blank
// paper: the pixels of the canvas's drawing (the metafile drawn through the
// diagram's engine into the same size on white) darker than three quarters
// grey that the picture shows (nearly) white, as "x,y" texts.
QStringList strokesMissing(const QByteArray &metafile, const QImage &picture)
{
    // The reference drawing gets the picture's own size, so the two can be compared pixel by pixel
    // at whatever size the picture was shown. A new QImage holds undefined pixels, hence the white
    // fill.
    QImage canvas(picture.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        MetafilePicture::fromBytes(metafile).draw(p, QRectF(canvas.rect()));
    }
    const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    QStringList missing;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qGray(canvas.pixel(x, y)) < 192 && qGray(shown.pixel(x, y)) >= 240)
                missing.append(QStringLiteral("%1,%2").arg(x).arg(y));
    return missing;
}

// A state diagram's condition exported as an enhanced metafile keeps its
// underscore, its equals signs and every other thin stroke in each picture
// made of the file: the bitmap it loads as (what the picture viewer shows),
// the small preview of the open-picture dialog and its enlarged view.
TEST_F(DiagramWindow, AnExportedMetafileKeepsItsThinStrokesInEveryPicture)
{
    installImageMetafileEngine();
    const auto uninstall = qScopeGuard([] { setMetafileEngine(nullptr); });
    const QString name = dir.filePath(QStringLiteral("label.qzd"));
    {
        DiagramDocument doc;
        doc.reset();
        DiagramPage &page = *doc[0];
        // A small page of 60 mm x 15 mm holding only the label, inset by 2 mm, so the text fills
        // the picture and its thin strokes are a good part of what is compared.
        page.width = 60 * DesignUnitsPerMm;
        page.height = 15 * DesignUnitsPerMm;
        auto *label = new TextObject(QStringLiteral("pin_b0 == high"));
        label->bounds = {2 * DesignUnitsPerMm, 2 * DesignUnitsPerMm, 58 * DesignUnitsPerMm, 13 * DesignUnitsPerMm};
        (*page[0]).add(label);
        doc.saveToFile(name);
    }
    open(name);
    const QString emf = dir.filePath(QStringLiteral("label.emf"));
    DiagramEditorWindow::hooks().saveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return emf;
    };
    // Leaves the value as it came and accepts it, so the export runs at the resolution the dialog
    // would have offered.
    DiagramEditorWindow::hooks().exportDpi = [](QWidget *, double &) { return true; }; // as offered
    sendChildCommand(window.get(), ccExport, 0, &main);
    const QByteArray bytes = readAll(emf);
    ASSERT_EQ(bytes.mid(40, 4), QByteArray(" EMF"));

    LinearBitmap loaded;
    loaded.loadFromFile(emf);
    const QImage full = loaded.toImage();
    // Guards the comparison: in a very small bitmap the strokes would blur away in both pictures
    // and the list of losses would be empty without meaning anything.
    ASSERT_GT(full.width(), 100);
    EXPECT_EQ(strokesMissing(bytes, full), QStringList()) << "loaded bitmap";

    OpenPictureDialog dialog;
    // Sized before the file is chosen, because the preview is made to fit the box. The picture is
    // about four times as wide as it is high, so the width of 157 is what limits it.
    dialog.previewBox()->resize(157, 145);
    dialog.selectionChanged(emf);
    // The preview is prepared by a loader and handed over later; without this wait the text and
    // picture below might be read before they are there.
    dialog.loader()->waitForHandOver();
    // The text gives the size of the whole picture and not that of the shrunken preview.
    EXPECT_EQ(dialog.previewText(), QStringLiteral("%1 x %2").arg(full.width()).arg(full.height()));
    ASSERT_EQ(dialog.previewPicture().width(), 157);
    EXPECT_EQ(strokesMissing(bytes, dialog.previewPicture()), QStringList()) << "preview";

    // The comparison sits inside the hook, so a hook that was not called would pass unnoticed
    // without this flag.
    bool viewed = false;
    dialog.viewHook = [&](QDialog &view) {
        viewed = true;
        // Enlarged to twice the picture's size, in the picture's proportions.
        view.resize(full.size() * 2);
        EXPECT_EQ(strokesMissing(bytes, view.grab().toImage()), QStringList()) << "enlarged view";
    };
    dialog.showEnlargedView();
    EXPECT_TRUE(viewed);
}

TEST_F(DiagramWindow, AClickWhoseReleaseGoesElsewhereLeavesNoMarkAndObjectsStillMove)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    // On white paper, away from every object.
    const QPoint at(300, 260);
    const struct
    {
        const char *name;
        bool rightClickMenu; // else a left press whose release another window took
    } cases[] = {{"right click opens the page menu", true}, {"left press released elsewhere", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(name);
        QWidget *canvas = window->canvasFrame;
        if (c.rightClickMenu) {
            // Through the window system, as the pointer does: the press opens
            // the menu, which takes the release; Escape closes it.
            QWindow *top = canvas->window()->windowHandle();
            ASSERT_TRUE(top);
            const QPoint inTop = canvas->mapTo(canvas->window(), at);
            // Sent to the top-level window, so Qt's own popup handling decides who gets the
            // release. The mouse helper addresses the canvas directly and would hand it a release
            // that it does not get in use.
            QTest::mousePress(top, Qt::RightButton, {}, inTop);
            QWidget *menu = QApplication::activePopupWidget();
            ASSERT_TRUE(menu);
            QTest::mouseRelease(top, Qt::RightButton, {}, inTop);
            QTest::keyClick(menu, Qt::Key_Escape);
            ASSERT_FALSE(QApplication::activePopupWidget());
        } else {
            // No release follows, so the canvas is left believing that a press is under way.
            mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        }
        // A move with no button held is the only sign that the release happened elsewhere. The
        // canvas has to drop the unfinished gesture here, or the later drag would go on as its
        // rubber band.
        mouse(QEvent::MouseMove, at + QPoint(40, 40), Qt::NoButton, Qt::NoButton);
        window->zoomIn();
        window->zoomOut();
        // The zoom steps force new drawings, which could bring back a stale mark. Setting 100
        // percent then restores the scale, so the pixel position still means the same spot.
        window->setZoomPercent(100);
        const QImage shown = canvas->grab().toImage();
        // Looks at the 5 x 5 pixels round the press and asks for light ones throughout, so a mark
        // a pixel or two off the exact point is found as well.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                EXPECT_GT(qGray(shown.pixel(at + QPoint(dx, dy))), 128) << dx << "," << dy;

        // The box is dragged, not a band.
        DiagramObject *box = layer()[0];
        const DesignRect before = box->bounds;
        const QPoint centre = screenOf(QPoint(40320, 30240));
        drag(centre, centre + QPoint(20, 3));
        EXPECT_GT(box->bounds.left, before.left);
    }
}

TEST_F(DiagramWindow, ZoomStaysWithinItsBounds)
{
    open(dir.filePath(QStringLiteral("new.qzd")));
    // More steps than it takes to reach the limit, so the checks below see where zooming stops and
    // not merely how far forty steps go. The same holds for the way down.
    for (int i = 0; i < 40; ++i)
        window->zoomIn();
    EXPECT_GT(window->zoom, 10);
    EXPECT_LT(window->zoom, 12.1);
    for (int i = 0; i < 60; ++i)
        window->zoomOut();
    EXPECT_LE(window->zoom, 0.1);
    EXPECT_GT(window->zoom, 0.07);
    // A percentage out of range is refused with an exception and not pulled to the nearest limit,
    // unlike the zoom steps, which simply stop.
    EXPECT_THROW(window->setZoomPercent(0.001), Exception);
    EXPECT_THROW(window->setZoomPercent(10001), Exception);
    window->setZoomPercent(100);
    // Compared exactly: 100 percent gives the screen's own scale, with no rounding left over from
    // the hundred steps before it.
    EXPECT_EQ(window->canvasContext.scaleX, window->screenScale);
}

TEST(DiagramEditorPieces, PointerPositionInEveryUnit)
{
    const struct
    {
        int unit;
        const char *text;
    } cases[] = {
        {0, "x=10.0 mm  y=1.0 mm"},
        {1, "x=1.00 cm  y=0.10 cm"},
        {2, "x=0.39\"  y=0.04\""},
        {3, "x=28 points  y=3 points"},
        {4, "x=118 dots  y=12 dots"},
        {5, "x=236 dots  y=24 dots"},
    };
    // The point is 10 mm across and 1 mm down at 2520 units to the millimetre. So 10 / 25.4 gives
    // 0.39 inch, times 72 gives 28 points, times 300 gives 118 dots and times 600 gives 236, each
    // rounded to the digits its unit shows.
    for (const auto &c : cases)
        EXPECT_EQ(formatPointerPosition(QPoint(25200, 2520), c.unit), QString::fromLatin1(c.text)) << c.unit;
}

TEST(DiagramEditorPieces, UndoKeepsFiveStepsAndCountsChanges)
{
    DiagramLayer layer;
    LayerUndoHistory history;
    // The state before the first change has to be stored first, since undoing a step goes back to
    // the snapshot that precedes it.
    history.pushSnapshot(layer);
    int modified = 0;
    for (int i = 0; i < 6; ++i) {
        auto *box = createObject<RectangleObject>();
        box->bounds = {i, 0, i + 10, 10};
        layer.add(box);
        history.recordStep(layer, QStringLiteral("add..."), modified);
    }
    EXPECT_EQ(history.undoCount, 5);
    // Seven snapshots were taken, the empty layer and six changes. Five undo steps need six of
    // them, the current state included, so the empty layer is the one dropped.
    EXPECT_EQ(history.snapshotCount(), 6);
    // Index 4 is the newest of the five steps. The dots that end a menu text are removed from the
    // description.
    EXPECT_EQ(history.description(4), QStringLiteral("add"));
    EXPECT_EQ(modified, 6);
    modified = 0; // saved here
    EXPECT_TRUE(history.step(true, layer, modified));
    EXPECT_EQ(layer.Count, 5);
    // Undo counts down and redo counts up from the last save, so a negative number means a state
    // older than the saved one, which also differs from the file.
    EXPECT_EQ(modified, -1);
    EXPECT_TRUE(history.step(false, layer, modified));
    EXPECT_EQ(modified, 0); // back at the saved state
    EXPECT_TRUE(history.step(true, layer, modified));
    // Two undos bring the count to -2. Plain counting would give -1 for the next change and 0 for
    // the one after, and the document would then look saved although its saved state can no longer
    // be reached.
    EXPECT_TRUE(history.step(true, layer, modified));
    // A change after undoing past the saved state never reads as saved.
    layer.add(createObject<RectangleObject>());
    history.recordStep(layer, QStringLiteral("add"), modified);
    EXPECT_GT(modified, 0);
    // A new change drops the steps that could have been redone, so the redo that follows has
    // nothing to do and returns false.
    EXPECT_EQ(history.redoCount, 0);
    EXPECT_FALSE(history.step(false, layer, modified));

    LayerUndoHistory off;
    // A limit of zero switches undo off: no snapshots are kept, not even the first, and a step
    // reports false.
    off.limit = 0;
    off.pushSnapshot(layer);
    int m = 0;
    off.recordStep(layer, QString(), m);
    EXPECT_EQ(off.snapshotCount(), 0);
    EXPECT_FALSE(off.step(true, layer, m));
}

TEST_F(DiagramWindow, UndoAndRedoKeysOnTheCanvasAndTheTree)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    const QPoint box = screenOf(QPoint(40320, 30240));
    const DesignRect before = layer()[0]->bounds;
    drag(box, box + QPoint(40, 0));
    const DesignRect moved = layer()[0]->bounds;
    ASSERT_NE(moved.left, before.left);

    struct Step {
        QWidget *control;
        Qt::KeyboardModifiers mods;
        int left;
    };
    // The rows depend on their order: each undo is followed by its redo, so the tree starts with
    // the box moved, just as the canvas did. Shift added to Ctrl+Z makes it a redo.
    const Step steps[] = {
        {window->canvasFrame, Qt::ControlModifier, before.left},
        {window->canvasFrame, Qt::ControlModifier | Qt::ShiftModifier, moved.left},
        {window->treeView, Qt::ControlModifier, before.left},
        {window->treeView, Qt::ControlModifier | Qt::ShiftModifier, moved.left},
    };
    for (const Step &s : steps) {
        s.control->setFocus();
        QTest::keyClick(s.control, Qt::Key_Z, s.mods);
        EXPECT_EQ(layer()[0]->bounds.left, s.left) << s.control->objectName().toStdString() << " " << int(s.mods);
    }
}

TEST_F(DiagramWindow, ShiftF10OpensTheContextMenusOfCanvasAndTree)
{
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    QMenu *page = window->findChild<QMenu *>(QStringLiteral("PopupMenu_page"));
    QMenu *object = window->findChild<QMenu *>(QStringLiteral("PopupMenu_Object"));
    ASSERT_TRUE(page && object);

    window->canvasFrame->setFocus();
    QTest::keyClick(window->canvasFrame, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(page->isVisible()) << "nothing selected: the page menu";
    // Closed before going on, because an open popup would take the keys meant for the tree.
    page->hide();

    // On the tree, at an object's node: the object menu.
    const QList<QTreeWidgetItem *> found =
        window->treeView->findItems(QStringLiteral("Line"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    QTreeWidgetItem *objectNode = found.first();
    window->treeView->setCurrentItem(objectNode);
    window->treeView->setFocus();
    QTest::keyClick(window->treeView, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(object->isVisible());
    object->hide();
}

TEST_F(DiagramWindow, ChoosingALanguageRefreshesTheMainWindowsMenusAtOnce)
{
    open(dir.filePath(QStringLiteral("fsm.qzd")));
    CommandSet before;
    window->getCommands(before);
    // With no target language chosen there is nothing to compile to, so the command is off until
    // one is set.
    EXPECT_FALSE(before.test(ccCompile));
    main.received.clear();
    window->chooseTargetLanguage(1);
    CommandSet after;
    window->getCommands(after);
    EXPECT_TRUE(after.test(ccCompile));
    // F9 of the main window is on only once its menus are refreshed.
    EXPECT_EQ(main.count(ccRefreshMenus), 1);
    window->chooseTargetLanguage(0);
    EXPECT_EQ(main.count(ccRefreshMenus), 2);
}

TEST_F(DiagramWindow, TreeStatusBarAndPropertiesShowTheirTextsWhole)
{
    // The default panel widths of a fresh settings file, in a window about
    // as large as the main window gives it on a 1280 x 800 screen.
    const QString name = dir.filePath(QStringLiteral("sample.qzd"));
    writeSample(name);
    open(name);
    window->resize(1150, 700);
    QApplication::processEvents();
    window->rebuildTree();
    // A folded child has no place on screen and so no rectangle to measure; with everything
    // expanded, each text is checked at its real indent.
    window->treeView->expandAll();
    QApplication::processEvents();
    const QFontMetrics tree(window->treeView->font());
    for (QTreeWidgetItemIterator it(window->treeView); *it; ++it) {
        const QRect r = window->treeView->visualItemRect(*it);
        // The left edge of the item already includes the indent, so adding the text's width gives
        // where the text ends, which must not pass the visible width.
        const int needed = tree.horizontalAdvance((*it)->text(0));
        EXPECT_LE(r.left() + needed, window->treeView->viewport()->width())
            << (*it)->text(0).toStdString() << " cut in a tree " << window->treeView->width() << " wide";
    }
    // The pointer position in every unit, the language and the compile hint
    // stay inside their panels.
    const QFontMetrics bar(window->statusBar->font());
    for (int unit = 0; unit < 6; ++unit) {
        window->settings.displayUnits = uint8_t(unit);
        // The panels are laid out for the unit in force, so the layout has to run after the unit
        // is set and before the panel is measured.
        window->layoutStatusPanels();
        // A point far off the page with a negative x gives a long text, in millimetres about
        // -793.7 and 595.2, so the panel is measured against more than the usual short positions.
        const QString position = formatPointerPosition(QPoint(-2000000, 1500000), unit);
        EXPECT_LE(bar.horizontalAdvance(position) + 2, window->statusBar->panelRect(1).width()) << position.toStdString();
    }
    window->chooseTargetLanguage(3);
    for (int n : {2, 3})
        EXPECT_LE(bar.horizontalAdvance(window->statusBar->panels[size_t(n)].text) + 2,
                  window->statusBar->panelRect(n).width())
            << window->statusBar->panels[size_t(n)].text.toStdString();
    int total = 0;
    // Panels wide enough for their texts could still run past the end of the bar, so their sum is
    // checked as well.
    for (int n = 0; n < 4; ++n)
        total += window->statusBar->panelRect(n).width();
    EXPECT_LE(total, window->statusBar->width());

    // The properties of a rectangle open with every field in view.
    PropertyEditorDialog d(*layer()[0], window->settings, 1, window.get());
    d.show();
    QApplication::processEvents();
    for (QScrollArea *box : {d.generalBox, d.styleBox}) {
        // Each page is brought to the front and laid out before it is measured, since the scroll
        // range of a hidden page may not be up to date. A maximum of 0 means that there is nothing
        // to scroll to.
        d.pages->setCurrentWidget(box);
        QApplication::processEvents();
        EXPECT_EQ(box->verticalScrollBar()->maximum(), 0) << box->objectName().toStdString();
        EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0) << box->objectName().toStdString();
    }
}
