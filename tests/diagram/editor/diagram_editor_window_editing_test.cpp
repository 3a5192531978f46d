// The diagram window's editing commands: the clipboard in its three forms,
// pasting text and damaged records, paste special, inserted pictures,
// conversion to a metafile, aligning and turning a selection.
#include "diagram/editor/diagram_editor_window.h"
#include "diagram/editor/paste_special_dialog.h"
#include "diagram/model/metafile_engine.h"
#include "codecs/image/metafile_recorder.h"
#include "diagram/model/picture_objects.h"
#include "diagram/model/text_object.h"
#include "diagram/widgets/message_form.h"
#include "diagram/model/connector_objects.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvo;

using namespace diagram;

namespace {

// Drives a real, shown editor window through its editing commands and checks the layer, the
// clipboard and the undo count afterwards. Each window test starts from the same drawing: one
// rectangle with the first end of a straight line joined to it, the line's other end free.
// Commands go in through the window's methods or sendChildCommand, and the dialogs they open are
// answered by hooks instead of a user. The window, its layer and the two objects are shared state
// set up before a test; the clipboard and the hooks outlive a test, so what a test leaves there
// matters to the next one.
class DiagramEditing : public ::testing::Test
{
protected:
    // The global paths are turned to the temporary directory before the window is built, so that
    // its construction and openFile already work with them.
    void SetUp() override
    {
        savedIni = settingsPath;
        savedExe = exeDir;
        settingsPath = dir.filePath(QStringLiteral("zorvo.ini"));
        // The trailing slash is part of the value, as exeDir is a plain string prefix while
        // dir.path() ends without one.
        exeDir = dir.path() + QLatin1Char('/');
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        window = std::make_unique<DiagramEditorWindow>();
        // The unique_ptr owns the window. With the attribute left on, a close would delete it a
        // second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->openFile(dir.filePath(QStringLiteral("doc.qzd")));
        // Both steps are fixed here because the paste test works out its coordinates from 2520.
        window->settings.gridX = window->settings.gridY = 2520;
        layer = &window->currentLayer();
        box = createObject<RectangleObject>();
        box->bounds = {10080, 10080, 30240, 20160};
        layer->add(box);
        line = createObject<StraightLine>();
        layer->add(line);
        // End 1 is stored in ends[0] and sits on link point 2 of the box. The other end stays free
        // at (40320, 30240), lower and further right than the box, which makes it the lowest point
        // of the two.
        line->connectEnd(1, box, 2);
        line->bounds.right = 40320;
        line->bounds.bottom = 30240;
    }
    void TearDown() override
    {
        // The window goes first, while the temporary paths are still in force; after that the real
        // paths come back for the next test.
        window.reset();
        DialogService::resetTestHooks();
        settingsPath = savedIni;
        exeDir = savedExe;
    }

    QTemporaryDir dir;
    QString savedIni, savedExe;
    std::unique_ptr<DiagramEditorWindow> window;
    DiagramLayer *layer = nullptr;
    RectangleObject *box = nullptr;
    StraightLine *line = nullptr;
};

} // namespace

TEST_F(DiagramEditing, CopyAndPasteTwiceOneGridStepFromTheSource)
{
    // Both flags are set by hand, and selectObject then makes the line the active object without
    // dropping the box: the pastes below add two objects each.
    box->selected = line->selected = true;
    window->selectObject(line);
    window->copySelection();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->formats().contains(QLatin1String(DiagramClipboardMimeType)));
    EXPECT_TRUE(data->formats().contains(QStringLiteral("image/png")));
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
    EXPECT_GT(png.width(), 10);

    // Both rounds expect the same rectangle, since the offset counts from the copied source and
    // does not add up. With a grid of 2520 the left edge goes from 10080 to 12600 and the bottom
    // from 20160 to 22680, in the second round too.
    for (int round = 0; round < 2; ++round) {
        window->paste();
        ASSERT_EQ(layer->Count, 2 + 2 * (round + 1));
        // Pasted objects are appended in their old order, so the box is second to last and the
        // line last.
        DiagramObject *copy = (*layer)[layer->Count - 2];
        ConnectorBase *copiedLine = (*layer)[layer->Count - 1]->toConnector();
        EXPECT_EQ(copy->bounds, (DesignRect{12600, 12600, 32760, 22680}));
        ASSERT_TRUE(copiedLine);
        EXPECT_EQ(copiedLine->ends[0].object, copy); // joined among themselves
        EXPECT_EQ(window->activeObject, (*layer)[layer->Count - 1]);
    }
    // One step per paste; copying adds none.
    EXPECT_EQ(window->undo.undoCount, 2);
}

TEST_F(DiagramEditing, PastedTextAndUnusableClipboards)
{
    // The line break comes out as a backslash followed by the letter n, two characters within a
    // single text, and not as a real line break.
    QApplication::clipboard()->setText(QStringLiteral("a\r\nb"));
    window->paste();
    auto *text = dynamic_cast<TextObject *>(window->activeObject);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, QStringLiteral("a\\nb"));

    // A record whose size field claims more than the block holds.
    auto *bad = new QMimeData;
    // Four bytes of size and three of data. Read low byte first the size is 255. The length 7 is
    // given because the zero bytes would otherwise end the string, and the literal is split
    // because "abc" would be read as further hex digits of the last escape.
    bad->setData(QLatin1String(DiagramClipboardMimeType), QByteArray("\xff\x00\x00\x00" "abc", 7));
    // The clipboard takes ownership of the QMimeData, so the test does not delete it.
    QApplication::clipboard()->setMimeData(bad);
    const int32_t before = layer->Count;
    EXPECT_THROW(window->paste(), Exception);
    EXPECT_EQ(layer->Count, before);

    auto *nothing = new QMimeData;
    nothing->setData(QStringLiteral("application/x-other"), "x");
    QApplication::clipboard()->setMimeData(nothing);
    // Written out as try and catch because the message is checked as well as the throw.
    try {
        window->paste();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported clipboard format"));
    }
}

// A box aligned together with the line joined to it keeps the line on it.
TEST_F(DiagramEditing, AligningABoxWithItsSelectedLineKeepsTheLineJoined)
{
    // With two objects selected the edge comes from the selection and not from the page. The
    // line's free end at 30240 is lower than the box's bottom at 20160, so the box has to move
    // down.
    layer->selectAll();
    window->selectObject(box);
    window->alignSelection(6); // bottom of the selection: the line's end
    // Makes sure the box really moved; had it stayed, the joined end would match without proving
    // anything.
    ASSERT_GT(box->bounds.top, 10080);
    EXPECT_EQ(line->startPoint(), box->linkPoint(2));
    // The free end set the edge, so it has to stay where it was.
    EXPECT_EQ(line->endPoint(), QPoint(40320, 30240));
}

TEST_F(DiagramEditing, AlignAndTurnTheSelection)
{
    window->selectObject(box);
    // A single selected object is aligned to the page. The checks use getBounds, which counts the
    // line width, so it is the visible edge that touches the page.
    window->alignSelection(3); // right edge of the page
    EXPECT_EQ(box->getBounds().right, window->currentPage().width);
    window->alignSelection(4); // top
    EXPECT_EQ(box->getBounds().top, 0);
    // Taken after both alignments, so that just the turn lies between the two sizes: 20160 by
    // 10080 becomes 10080 by 20160.
    const DesignRect b = box->bounds;
    window->rotateSelection(3); // a quarter turn about its own centre
    EXPECT_EQ(box->bounds.width(), b.height());
    EXPECT_EQ(box->bounds.height(), b.width());
    EXPECT_EQ(window->undo.undoCount, 3);
}

TEST(DiagramPasteFormats, TakenInTheClipboardsOrder)
{
    // Besides the order, the rows show that a charset parameter does not hide plain text, that two
    // bitmap types give a single Bitmap entry, that HTML yields no entry of its own, and that
    // unknown types give an empty list.
    const struct
    {
        QStringList types;
        QList<PasteFormat> expected;
    } cases[] = {
        {{QString::fromLatin1(DiagramClipboardMimeType), "image/x-emf", "image/png"},
         {PasteFormat::Diagram, PasteFormat::Metafile, PasteFormat::Bitmap}},
        {{"text/html", "text/plain;charset=utf-8", "image/bmp", "image/png"}, {PasteFormat::Text, PasteFormat::Bitmap}},
        {{"application/x-qt-image", "image/x-wmf", "text/plain"},
         {PasteFormat::Bitmap, PasteFormat::Metafile, PasteFormat::Text}},
        {{"application/x-other", "text/uri-list"}, {}},
    };
    for (const auto &c : cases) {
        // A new object per row keeps the types of the row before out. The content "x" is no real
        // picture or record: the type names alone decide the result.
        QMimeData data;
        for (const QString &type : c.types)
            data.setData(type, "x");
        EXPECT_EQ(pasteFormatsInClipboardOrder(data), c.expected) << c.types.join(u' ').toStdString();
    }
}

namespace {

// Returns a small but genuine metafile, a blue area of 100 by 50, for the tests that need one on
// the clipboard or in a file.
QByteArray recordedEmf()
{
    MetafileRecorder recorder(QSize(100, 50));
    {
        // The inner block ends the painter before toEmf is called, so the recording is complete
        // when its bytes are taken.
        QPainter p(&recorder);
        p.fillRect(QRect(0, 0, 100, 50), Qt::blue);
    }
    return recorder.toEmf();
}

} // namespace

TEST_F(DiagramEditing, PasteAsOffersTheUsableFormatsAndTakesThePickedOne)
{
    box->selected = line->selected = true;
    window->selectObject(line);
    window->copySelection();
    // Read now, because offer() replaces the clipboard content. Using a real copied record means
    // that row 0 pastes the box and the line together.
    const QByteArray record = QApplication::clipboard()->mimeData()->data(QLatin1String(DiagramClipboardMimeType));
    // Adds the formats in the reverse of the order the dialog is expected to list them in, so a
    // list that merely followed the clipboard would fail.
    auto offer = [&] {
        auto *data = new QMimeData;
        data->setText(QStringLiteral("a\r\nb"));
        data->setImageData(QImage(30, 20, QImage::Format_RGB32));
        data->setData(QStringLiteral("image/x-emf"), recordedEmf());
        data->setData(QLatin1String(DiagramClipboardMimeType), record);
        QApplication::clipboard()->setMimeData(data);
    };
    const QStringList captions = {QGuiApplication::applicationDisplayName(), QStringLiteral("Windows metafile"),
                                  QStringLiteral("Bitmap"), QStringLiteral("Text")};
    // The diagram record brings two objects, a picture or text brings one, and a cancelled dialog
    // brings none.
    const struct
    {
        int row; // -1: cancelled
        const char *className;
        int added;
    } cases[] = {{0, "TRectangleObject", 2}, {1, "TMetafileObject", 1}, {2, "TBitmapObject", 1},
                 {3, "TTextObject", 1},      {-1, nullptr, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        offer();
        QStringList shown;
        // QListWidget gives -1 for no current row, so -2 can only mean that the hook never ran.
        int preselected = -2;
        QString caption;
        // Plays the user: it notes what the dialog shows, then picks the row and accepts, or
        // returns false to cancel. It captures this round's locals, so a new one is set in each
        // round.
        DiagramEditorWindow::hooks().pasteSpecial = [&](PasteSpecialDialog &dialog) {
            caption = dialog.windowTitle();
            for (int i = 0; i < dialog.listBox->count(); ++i)
                shown << dialog.listBox->item(i)->text();
            preselected = dialog.listBox->currentRow();
            if (c.row < 0)
                return false;
            dialog.listBox->setCurrentRow(c.row);
            return true;
        };
        const int32_t before = layer->Count;
        const int steps = window->undo.undoCount;
        sendChildCommand(window.get(), ccPasteAs, 0, nullptr);
        EXPECT_EQ(caption, QStringLiteral("Paste special"));
        EXPECT_EQ(shown, captions);
        EXPECT_EQ(preselected, 0);
        ASSERT_EQ(layer->Count, before + c.added);
        // A cancelled dialog must not leave an empty undo step behind.
        EXPECT_EQ(window->undo.undoCount, steps + (c.added ? 1 : 0));
        // The record appends the box first and the line after it, so its rectangle is at the old
        // count; the other formats append a single object, found at the end.
        if (c.className)
            EXPECT_STREQ((*layer)[c.className == QLatin1String("TRectangleObject") ? before : layer->Count - 1]->className(),
                         c.className);
    }

    // Only what is there is offered; with nothing usable no dialog shows.
    auto *text = new QMimeData;
    text->setText(QStringLiteral("x"));
    QApplication::clipboard()->setMimeData(text);
    QStringList shown;
    int dialogs = 0;
    // Accepts without choosing a row, so the preselected one is taken.
    DiagramEditorWindow::hooks().pasteSpecial = [&](PasteSpecialDialog &dialog) {
        ++dialogs;
        for (int i = 0; i < dialog.listBox->count(); ++i)
            shown << dialog.listBox->item(i)->text();
        return true;
    };
    window->paste(1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Text")});
    auto *nothing = new QMimeData;
    nothing->setData(QStringLiteral("application/x-other"), "x");
    QApplication::clipboard()->setMimeData(nothing);
    const int32_t before = layer->Count;
    try {
        window->paste(1);
        ADD_FAILURE() << "pasted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported clipboard format"));
    }
    // Still one, from the text before: the unusable clipboard was refused before a dialog could
    // open.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(layer->Count, before);
    // The hooks are shared by the whole class and the last one refers to locals of this test, so
    // it must not stay installed.
    DiagramEditorWindow::hooks() = {};
}

TEST_F(DiagramEditing, InsertedPicturesArePlacedAtThePointer)
{
    // The base names matter, since "photo" and "drawing" come back in the names of the inserted
    // objects.
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    QImage image(96, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(png));
    const QString emf = dir.filePath(QStringLiteral("drawing.emf"));
    {
        QFile f(emf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recordedEmf());
    }
    const int dpi = window->logicalDpiX();
    window->mousePos = QPoint(1001, 1303); // not on the grid, and not snapped to it
    const struct
    {
        QString file;
        bool dialog;
        const char *className;
        const char *name;
    } cases[] = {{png, true, "TBitmapObject", "Bitmap photo"},
                 {emf, false, "TMetafileObject", "Metafile drawing"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int steps = window->undo.undoCount;
        // The picture comes in by two routes, the menu command with its file dialog and a file
        // dropped on the window; the checks after them are the same.
        if (c.dialog) {
            QString filter;
            setFileDialogHook([&](QFileDialog &d) {
                filter = d.nameFilters().value(0);
                d.selectFile(c.file);
                return true;
            });
            sendChildCommand(window.get(), ccInsertFile, 0, nullptr);
            // Removed at once, as the hook writes to filter, which ends with this block.
            setFileDialogHook({});
            EXPECT_TRUE(filter.startsWith(QLatin1String("Known image formats (*."))) << filter.toStdString();
        } else {
            window->fileDropped(c.file);
        }
        // Both routes leave the path in this field, and insertPicture(false) further down reads it
        // from there.
        EXPECT_EQ(window->pictureFileName, c.file);
        DiagramObject *obj = window->activeObject;
        ASSERT_TRUE(obj);
        EXPECT_STREQ(obj->className(), c.className);
        EXPECT_EQ(obj->name, QLatin1String(c.name));
        EXPECT_EQ(obj, (*layer)[layer->Count - 1]);
        EXPECT_EQ(layer->selectedCount(), 1);
        EXPECT_EQ(window->undo.undoCount, steps + 1);
        EXPECT_EQ(obj->bounds.left, 1001);
        EXPECT_EQ(obj->bounds.top, 1303);
        if (c.dialog) {
            // An inch is 64008 design units, so pixels are scaled by the screen's resolution: at
            // 96 dpi the 96 by 48 image becomes 64008 by 32004.
            EXPECT_EQ(obj->bounds.width(), 96 * 64008 / dpi);
            EXPECT_EQ(obj->bounds.height(), 48 * 64008 / dpi);
        } else {
            // The frame size is in hundredths of a millimetre, 2540 to the inch, and 64008 / 2540
            // = 25.2. The screen's resolution plays no part here.
            const QSize frame = static_cast<MetafileObject *>(obj)->metafile.frameSize();
            EXPECT_EQ(obj->bounds.width(), qRound(frame.width() * 25.2));
            EXPECT_EQ(obj->bounds.height(), qRound(frame.height() * 25.2));
        }
    }

    // A cancelled dialog and a damaged file change nothing.
    const int32_t before = layer->Count;
    setFileDialogHook([](QFileDialog &) { return false; });
    window->insertPicture(true);
    setFileDialogHook({});
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    window->pictureFileName = bad;
    EXPECT_THROW(window->insertPicture(false), Exception);
    // The same bytes under the other ending, so that a damaged metafile is refused like a damaged
    // bitmap.
    window->pictureFileName = dir.filePath(QStringLiteral("bad.emf"));
    QFile::copy(bad, window->pictureFileName);
    EXPECT_THROW(window->insertPicture(false), Exception);
    EXPECT_EQ(layer->Count, before);
    // A wait cursor set during loading has to be taken off on the way out through the exception
    // too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DiagramEditing, ConvertToMetafileReplacesTheSelection)
{
    box->name = QStringLiteral("Box");
    const DesignRect boxBounds = box->getBounds(); // with its line width
    // Without a metafile engine the selection stays as it was.
    window->selectObject(box);
    // Has to come before the engine is installed below, as the engine is global.
    EXPECT_THROW(window->convertToMetafile(), Exception);
    ASSERT_EQ(layer->Count, 2);

    installImageMetafileEngine();
    // The guard also runs when an ASSERT leaves the test early, so later tests again start without
    // an engine.
    const auto uninstall = qScopeGuard([] { setMetafileEngine(nullptr); });
    // One object keeps its name; the box grows by a pixel at 1200 dpi.
    window->convertToMetafile();
    ASSERT_EQ(layer->Count, 2);
    auto *one = dynamic_cast<MetafileObject *>(window->activeObject);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name, QStringLiteral("Box"));
    // A pixel at 1200 dpi is 64008 / 1200 = 53.34 units, rounded to 53, and is added on all four
    // sides. The pixel size below therefore grows by two in each direction.
    EXPECT_EQ(one->bounds, (DesignRect{boxBounds.left - 53, boxBounds.top - 53, boxBounds.right + 53,
                                       boxBounds.bottom + 53}));
    const double scale = 1200.0 / 64008;
    EXPECT_EQ(one->metafile.pixelSize(),
              QSize(qRound(boxBounds.width() * scale) + 2, qRound(boxBounds.height() * scale) + 2));
    // The picture is appended at the end of the list and does not take over the box's old place.
    EXPECT_EQ(layer->indexOf(one), layer->Count - 1);

    // A single metafile is left alone.
    const int steps = window->undo.undoCount;
    // The same picture stays active and no undo step is added, so repeating the command does not
    // wrap a metafile in another one.
    window->convertToMetafile();
    EXPECT_EQ(window->activeObject, one);
    EXPECT_EQ(window->undo.undoCount, steps);

    // Two objects become one picture of both.
    layer->selectAll();
    window->convertToMetafile();
    ASSERT_EQ(layer->Count, 1);
    auto *both = dynamic_cast<MetafileObject *>((*layer)[0]);
    ASSERT_TRUE(both);
    EXPECT_EQ(window->activeObject, both);
    // With two sources there is no single name to take over.
    EXPECT_TRUE(both->name.isEmpty());
    EXPECT_EQ(window->undo.undoCount, steps + 1);
    // The conversion was one step, so one undo brings both objects back.
    window->undoRedo(true);
    EXPECT_EQ(layer->Count, 2);
}
