// The diagram window's editing commands: the clipboard in its three forms,
// pasting text and damaged records, aligning and turning a selection.
#include "diagram/editor/diagram_editor_window.h"
#include "diagram/model/connector_objects.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace diagram;

namespace {

// Gives each test a shown window with a box and a line joined to it. The layer, box and line
// pointers are borrowed from the window's document and must not be used after the window is reset.
class DiagramEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These are globals shared by the whole test program, so the old values are kept for
        // TearDown before both are pointed into the temporary folder.
        savedIni = IniFileName;
        savedExe = ExeDir;
        IniFileName = dir.filePath(QStringLiteral("zorvo.ini"));
        ExeDir = dir.path() + QLatin1Char('/');
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        window = std::make_unique<DiagramEditorWindow>();
        // The unique_ptr owns the window; if closing also deleted it, it would be destroyed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->OpenFile(dir.filePath(QStringLiteral("doc.qzd")));
        // The grid step sets how far a paste is moved from its source, which the paste test relies
        // on.
        window->settings.gridX = window->settings.gridY = 2520;
        layer = &window->currentLayer();
        box = createObject<RectangleObject>();
        box->bounds = {10080, 10080, 30240, 20160};
        layer->add(box);
        line = createObject<StraightLine>();
        layer->add(line);
        // Ends are numbered from 1 here, while the ends array starts at 0: end 1 is ends[0]. The
        // right and bottom set below place the other end.
        line->connectEnd(1, box, 2);
        line->bounds.right = 40320;
        line->bounds.bottom = 30240;
    }
    void TearDown() override
    {
        // The window goes first, while the settings path still points into the temporary folder.
        window.reset();
        DialogService::resetTestHooks();
        IniFileName = savedIni;
        ExeDir = savedExe;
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

    for (int round = 0; round < 2; ++round) {
        window->paste();
        // Each round adds a box and a line, so the count goes 2, 4, 6, and the newest pair is
        // always the last two in source order.
        ASSERT_EQ(layer->Count, 2 + 2 * (round + 1));
        DiagramObject *copy = (*layer)[layer->Count - 2];
        ConnectorBase *copiedLine = (*layer)[layer->Count - 1]->toConnector();
        // The source moved by one grid step: 10080 + 2520 = 12600. Both rounds expect the same
        // place, so the offset does not add up from paste to paste.
        EXPECT_EQ(copy->bounds, (DesignRect{12600, 12600, 32760, 22680}));
        ASSERT_TRUE(copiedLine);
        EXPECT_EQ(copiedLine->ends[0].object, copy); // joined among themselves
        EXPECT_EQ(window->activeObject, (*layer)[layer->Count - 1]);
    }
    // A paste is one undo step although it adds two objects, and copying adds none.
    EXPECT_EQ(window->undo.undoCount, 2);
}

TEST_F(DiagramEditing, PastedTextAndUnusableClipboards)
{
    QApplication::clipboard()->setText(QStringLiteral("a\r\nb"));
    window->paste();
    auto *text = dynamic_cast<TextObject *>(window->activeObject);
    ASSERT_TRUE(text);
    // The line break is stored as a backslash and an n, so the text has four characters.
    EXPECT_EQ(text->text, QStringLiteral("a\\nb"));

    // A record whose size field claims more than the block holds.
    auto *bad = new QMimeData;
    // The size field reads 255 low byte first, with only 3 bytes behind it. The literal is split
    // because a, b and c are hex digits and would otherwise join the last escape; the explicit 7
    // keeps the zero bytes. The clipboard takes over the QMimeData, so it is not deleted here.
    bad->setData(QLatin1String(DiagramClipboardMimeType), QByteArray("\xff\x00\x00\x00" "abc", 7));
    QApplication::clipboard()->setMimeData(bad);
    const int32_t before = layer->Count;
    EXPECT_THROW(window->paste(), Exception);
    // A paste that raises must leave no half-read objects in the layer.
    EXPECT_EQ(layer->Count, before);

    auto *nothing = new QMimeData;
    nothing->setData(QStringLiteral("application/x-other"), "x");
    QApplication::clipboard()->setMimeData(nothing);
    try {
        window->paste();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported clipboard format"));
    }
}

TEST_F(DiagramEditing, AlignAndTurnTheSelection)
{
    window->selectObject(box);
    window->alignSelection(3); // right edge of the page
    EXPECT_EQ(box->getBounds().right, window->currentPage().width);
    window->alignSelection(4); // top
    EXPECT_EQ(box->getBounds().top, 0);
    // Taken after both alignments, because the turn is compared with the box as it stands now:
    // 20160 by 10080 becomes 10080 by 20160.
    const DesignRect b = box->bounds;
    window->rotateSelection(3); // a quarter turn about its own centre
    EXPECT_EQ(box->bounds.width(), b.height());
    EXPECT_EQ(box->bounds.height(), b.width());
    // Two alignments and one turn, each its own undo step.
    EXPECT_EQ(window->undo.undoCount, 3);
}
