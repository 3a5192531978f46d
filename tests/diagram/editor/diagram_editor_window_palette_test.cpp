// A page of a state machine saved as a template palette and taken back from
// it, as a user does: the page menu's "Save Layer as Library", Save As to a
// ".qzt" name, opening the palette file, and placing a template from the
// library palette onto a page.
#include "diagram/editor/diagram_canvas.h"
#include "diagram/editor/diagram_editor_window.h"
#include "diagram/model/composite_objects.h"
#include "diagram/model/shape_objects.h"
#include "diagram/model/state_machine_objects.h"
#include "diagram/model/template_sheet.h"
#include "platform/command_bus.h"
#include "platform/dialog_service.h"
#include "shell/child/child_command.h"
#include "shell/data/shared_services.h"
#include "tests/diagram/diagram_test_support.h"
#include "tests/diagram/editor/diagram_window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvo;

using namespace diagram;
using namespace diagramtest;

namespace {

// Saves a page of state machine objects as a template palette, then reads it back, reopens it and
// places its templates, comparing texts, code and joins at each stop. The source page is built as
// a document without a window and written to a file, which the window then opens. Comparisons go
// through describeObjects, which turns a list into one line per object, and in one test through
// the saved bytes as well. The order of the objects on the page matters, because the tests refer
// to them by index: the init block, Blink and Idle, three transitions, then the group.
class DiagramPaletteWindow : public DiagramWindowFixture
{
protected:
    // The page of the blinking LED, drawn from the palette's templates: the
    // init block, the states "Blink" and "Idle" with their code, the
    // transitions among them joined at chosen link points (one with a path
    // of its own), and a group of two boxes with a line joined between them.
    void writeStateMachinePage(const QString &name)
    {
        DiagramDocument doc;
        doc.reset();
        DiagramLayer &layer = *(*doc[0])[0];
        // The templates are only cloned and never enter the layer, so they are owned here; the
        // clones are handed to the layer.
        const std::unique_ptr<StateMachineShape> initTemplate(StateMachineShape::create(smInit));
        const std::unique_ptr<StateMachineShape> stateTemplate(StateMachineShape::create(smState));
        // Places a copy of a template with its own rectangle, text and code, the way a palette
        // template arrives on a page.
        auto place = [&](const StateMachineShape &templ, DesignRect at, const char *text, QStringList code) {
            auto *box = static_cast<StateMachineShape *>(templ.clone());
            box->bounds = at;
            box->setText(QString::fromLatin1(text));
            box->lines = code;
            layer.add(box);
            return box;
        };
        auto *init = place(*initTemplate, {20160, 20160, 80640, 60480}, "Blinker", {QStringLiteral("LED = off")});
        auto *blink = place(*stateTemplate, {20160, 120960, 80640, 161280}, "Blink",
                            {QStringLiteral("LED = on"), QStringLiteral("delay_100ms(5)")});
        auto *idle = place(*stateTemplate, {181440, 120960, 241920, 161280}, "Idle", {QStringLiteral("LED = off")});
        // A value that describeObjects prints, so a link lost in the palette shows up as a
        // difference.
        idle->link = 3;
        // The transition enters the layer before its ends are joined. End 1 is stored in ends[0]
        // and end 2 in ends[1], each with the link point it sits on.
        auto join = [&](DiagramObject *from, int fromPoint, DiagramObject *to, int toPoint, const char *text) {
            StateTransition *t = createObject<StateTransition>();
            layer.add(t);
            t->setText(QString::fromLatin1(text));
            t->connectEnd(1, from, fromPoint);
            t->connectEnd(2, to, toPoint);
            return t;
        };
        join(init, 3, blink, 0, "");
        StateTransition *away = join(blink, 2, idle, 11, "timer");
        // Gives this one transition control points and a text offset of its own, so that the
        // comparison notices if they fall back to defaults.
        away->controlPoint1 = QPointF(40320, -20160);
        away->controlPoint2 = QPointF(120960, -10080);
        away->textOffsetX = 4;
        // The doubled backslash puts the two characters backslash and n into the text, the model's
        // form of a line break.
        join(idle, 4, blink, 14, "button\\npressed");

        // A layer that serves just to build the group. createFromSelection works from the
        // selection, hence selectAll before it, and the resulting group becomes object 6 of the
        // page.
        DiagramLayer parts;
        auto *left = createObject<RectangleObject>();
        left->bounds = {20160, 241920, 60480, 272160};
        parts.add(left);
        auto *right = createObject<RectangleObject>();
        right->bounds = {120960, 241920, 161280, 272160};
        parts.add(right);
        auto *wire = createObject<StraightLine>();
        parts.add(wire);
        // The wire runs from link point 2 of the left box to link point 1 of the right one.
        // Different numbers at the two ends would reveal a swap.
        wire->connectEnd(1, left, 2);
        wire->connectEnd(2, right, 1);
        parts.selectAll();
        layer.add(GroupObject::createFromSelection(parts));
        doc.saveToFile(name);
    }

    // Finds an entry by its exact text and gives nullptr if there is none.
    QAction *pageAction(const QString &text) const
    {
        for (QAction *a : window->pageMenu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    void answerSaveDialog(const QString &name)
    {
        // The name is captured by value because the hook is called after this function has
        // returned.
        DiagramEditorWindow::hooks().saveFileName = [name](QWidget *, const QString &, const QString &,
                                                            const QString &) { return name; };
    }

    // Takes a position in the target's own coordinates and works out the global one. The last
    // argument is the set of buttons down after the event: the left one for a press, none for a
    // release. sendEvent delivers at once, so the effects can be checked on return.
    void mouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    void click(QWidget *target, QPoint at)
    {
        mouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    // Clicks the template in the library palette, then the canvas at At.
    DiagramObject *placeFromLibrary(DiagramObject *templ, QPoint at)
    {
        // The palette is drawn in design units, so the centre of the template is worked out there
        // and then converted to pixels with the palette's own context.
        const DesignRect r = templ->bounds;
        const QPoint centre(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
        const QPoint inPalette = designToScreen(window->paletteContext, centre);
        click(window->libraryFrame, inPalette);
        // The first click only picks the template up; the second one, on the canvas, puts it down.
        EXPECT_TRUE(window->placingTemplate);
        const int32_t before = window->currentLayer().Count;
        click(window->canvasFrame, at);
        EXPECT_EQ(window->currentLayer().Count, before + 1);
        // A new object is appended, so it has the old count as its index. Without one the result
        // is nullptr and no index past the end is used.
        return window->currentLayer().Count > before ? window->currentLayer()[before] : nullptr;
    }

};

} // namespace

TEST_F(DiagramPaletteWindow, APaletteSavedFromALayerHoldsItsTextsAndJoins)
{
    // Both ways have to produce the same palette, so one set of checks runs for each of them.
    const struct
    {
        const char *how;
        bool fromPageMenu; // else the main window's Save As
    } ways[] = {
        {"Save Layer as Library", true},
        {"Save As", false},
    };
    const QString page = dir.filePath(QStringLiteral("blinker.qzd"));
    writeStateMachinePage(page);
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        open(page);
        // Describes the page as loaded; the palette and the reopened document are both measured
        // against it.
        const QStringList onPage = describeObjects(window->currentLayer());
        ASSERT_EQ(onPage.size(), 7);
        // Checks the source first, since two lists that had both lost their texts would still be
        // equal. Object 4 is the transition from object 1, Blink, at point 2 to object 2, Idle, at
        // point 11.
        ASSERT_TRUE(onPage[1].contains(QStringLiteral("text 'Blink' kind 130 code 'LED = on|delay_100ms(5)'")));
        ASSERT_TRUE(onPage[4].contains(QStringLiteral("joined 1@2 joined 2@11")));
        // Named after the way, so the second round cannot pass by reading the file of the first.
        const QString palette = dir.filePath(QStringLiteral("Diagram_Libs/%1.qzt").arg(QString::fromLatin1(way.how)));
        answerSaveDialog(palette);
        if (way.fromPageMenu) {
            QAction *action = pageAction(QStringLiteral("Save Layer as Library"));
            ASSERT_TRUE(action);
            action->trigger();
        } else {
            sendChildCommand(window.get(), ccSaveAs, 0, &main);
        }

        // Loaded straight from the file, independent of what the window holds.
        TemplateSheet sheet;
        sheet.loadFromFile(palette);
        ASSERT_EQ(sheet.Count, 7);
        EXPECT_EQ(describeObjects(sheet), onPage);
        // Byte for byte the objects' records of the page's layer.
        MemoryStream pageRecord, paletteRecord;
        // Called on both lists before they are written, so that the two records are made the same
        // way. The qualified saveToStream writes just the object list, which the layer and the
        // sheet have in common.
        window->currentLayer().storeReferences();
        window->currentLayer().DiagramObjectList::saveToStream(pageRecord);
        sheet.storeReferences();
        sheet.DiagramObjectList::saveToStream(paletteRecord);
        EXPECT_EQ(streamBytes(paletteRecord), streamBytes(pageRecord));
        // The description of the page shows a group as a single line, so its parts and the wire
        // between them are compared separately.
        EXPECT_EQ(describeObjects(dynamic_cast<GroupObject &>(*sheet[6]).objects),
                  describeObjects(dynamic_cast<GroupObject &>(*window->currentLayer()[6]).objects));
        EXPECT_EQ(sheet.width, window->currentPage().width);
        // Free space for the next template starts 20160 below the contents: with contents ending
        // at 300000 it would be 320160.
        EXPECT_EQ(sheet.nextY, window->currentLayer().getBounds().bottom + 20160);

        // Opened as a document, the palette is that page again.
        open(palette);
        EXPECT_EQ(describeObjects(window->currentLayer()), onPage);
        // Opening a palette as a document does not count as a change to it.
        EXPECT_EQ(window->modifiedCount, 0);
    }
}

TEST_F(DiagramPaletteWindow, TemplatesPlacedFromAPaletteKeepTheirTextsAndJoins)
{
    const QString page = dir.filePath(QStringLiteral("blinker.qzd"));
    writeStateMachinePage(page);
    open(page);
    answerSaveDialog(dir.filePath(QStringLiteral("Diagram_Libs/blinker.qzt")));
    pageAction(QStringLiteral("Save Layer as Library"))->trigger();

    // A new document, so that the placed objects are not mixed with the page they came from.
    open(dir.filePath(QStringLiteral("new.qzd")));
    // The combo lists a palette by its file name without the ending; findText gives -1 if it is
    // missing.
    const int index = window->templatesCombo->findText(QStringLiteral("blinker"));
    ASSERT_GE(index, 0);
    window->selectLibraryPalette(index);
    ASSERT_EQ(window->librarySheet.Count, 7);

    // Index 1 is Blink, the same place it had on the page.
    DiagramObject *blink = placeFromLibrary(window->librarySheet[1], QPoint(200, 200));
    auto *state = dynamic_cast<StateMachineShape *>(blink);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->text, QStringLiteral("Blink"));
    EXPECT_EQ(state->lines, QStringList({QStringLiteral("LED = on"), QStringLiteral("delay_100ms(5)")}));
    // The link points are compared too, because joins refer to them by index.
    EXPECT_EQ(state->linkPoints, static_cast<StateMachineShape *>(window->librarySheet[1])->linkPoints);

    auto *group = dynamic_cast<GroupObject *>(placeFromLibrary(window->librarySheet[6], QPoint(300, 400)));
    ASSERT_TRUE(group);
    ASSERT_EQ(group->objects.Count, 3);
    const ConnectorBase *wire = group->objects[2]->toConnector();
    // The wire has to be joined to the boxes inside the placed group. Ends still pointing at the
    // library's boxes would fail here.
    EXPECT_EQ(wire->ends[0].object, group->objects[0]);
    EXPECT_EQ(wire->ends[0].linkIndex, 2);
    EXPECT_EQ(wire->ends[1].object, group->objects[1]);
    EXPECT_EQ(wire->ends[1].linkIndex, 1);

    // The built-in palette's bare state still arrives in its sample form.
    window->selectLibraryPalette(window->templatesCombo->findText(QStringLiteral("basic")));
    DiagramObject *bare = nullptr;
    // Stops at the first state that is no init block.
    for (int32_t i = 0; i < window->librarySheet.Count && !bare; ++i)
        if (auto *s = dynamic_cast<StateMachineShape *>(window->librarySheet[i]); s && !s->isInitBlock())
            bare = s;
    ASSERT_TRUE(bare);
    auto *sample = dynamic_cast<StateMachineShape *>(placeFromLibrary(bare, QPoint(500, 200)));
    ASSERT_TRUE(sample);
    // This state takes on sample text and code when placed, whereas Blink above kept its own.
    EXPECT_EQ(sample->text, QStringLiteral("test"));
    EXPECT_EQ(sample->lines, QStringList({QStringLiteral("LED2"), QStringLiteral(";LED3 = on")}));
    EXPECT_EQ(sample->linkPoints.size(), 16);
}

TEST_F(DiagramPaletteWindow, SavingAPaletteDocumentSaysWhenOtherLayersAreLeftOut)
{
    const QString leftOut = QStringLiteral("Only the active layer will be saved as library file !!");
    // One case expects the message and one expects its absence, so a message shown on every save
    // would fail too.
    const struct
    {
        const char *name;
        bool drawOnANewLayer;
        bool told;
    } cases[] = {
        {"one layer", false, false},
        {"objects on a second layer", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString palette = dir.filePath(QStringLiteral("%1.qzt").arg(QString::fromLatin1(c.name)));
        // Starts from a copy of the built-in palette. The case name makes the file name differ, as
        // QFile::copy does not overwrite an existing file.
        QFile::copy(dir.filePath(QStringLiteral("Diagram_Libs/basic.qzt")), palette);
        open(palette);
        // Drops what was recorded while the file was opened, so that the messages checked below
        // come from what follows. Test mode is switched on again after the reset.
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        if (c.drawOnANewLayer) {
            QAction *newLayer = pageAction(QStringLiteral("New Layer"));
            ASSERT_TRUE(newLayer);
            newLayer->trigger();
            // The new layer is now the current one, so the box goes there and not to the layer
            // that holds the templates.
            ASSERT_EQ(window->currentPage().Count, 2);
            auto *box = createObject<RectangleObject>();
            box->bounds = {0, 0, 1000, 1000};
            window->currentLayer().add(box);
        }
        // Reported in both cases, so that they differ just in the second layer.
        window->objectsChanged(QStringLiteral("add"), true);
        // Saved under its own name without a dialog; the ending makes it a palette again.
        window->saveFile(palette);
        EXPECT_EQ(DialogService::messages().contains(leftOut), c.told);
    }
}
