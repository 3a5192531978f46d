// The diagram editor's page and object dialogs: rearranging pages, the page
// and grid settings, the property editor over every object class and over a
// multiple selection, and the link point editor.
#include "diagram/editor/dialog_hooks.h"
#include "diagram/editor/page_dialogs.h"
#include "diagram/editor/property_editor.h"
#include "expression/value_edits.h"
#include "codecs/image/linear_bitmap.h"
#include "diagram/model/metafile_engine.h"
#include "diagram/model/metafile_picture.h"
#include "diagram/model/connector_objects.h"
#include "diagram/model/object_list.h"
#include "diagram/model/picture_objects.h"
#include "diagram/model/shape_objects.h"
#include "diagram/model/text_object.h"
#include "platform/dialog_service.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvo;

using namespace diagram;

namespace {

// Fixture for tests that drive the dialogs without a user: most build one on the stack, work its
// public widgets and then call its apply or write-back method. Tests that go through an execute
// function put a lambda in the `run` hook, which receives the dialog the function built and
// returns the result code. Questions and messages go through DialogService, where answers are
// queued beforehand and shown texts are read afterwards. Both kinds of hook outlive a single test,
// so they are cleared before and after each one.
class DiagramDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        editorDialogHooks() = {};
    }
    void TearDown() override
    {
        // Many hooks are lambdas that capture a test's locals by reference. Clearing them here
        // keeps a later test from calling one whose locals are gone.
        editorDialogHooks() = {};
        DialogService::resetTestHooks();
    }

    // A document of n untitled pages, each w wide.
    static void makePages(DiagramDocument &doc, int n)
    {
        doc.Clear();
        for (int i = 0; i < n; ++i) {
            auto *page = new DiagramPage;
            page->reset();
            // The width doubles as the page's identity: page 0 is 1000 wide, page 1 is 2000, page
            // 2 is 3000. Tests read it to see which page ended up at an index after a move or a
            // deletion.
            page->width = 1000 * (i + 1);
            doc.Add(page);
        }
    }
    // Reads the texts from the list widget rather than from the document, so a test can compare
    // what the user sees with the real page order.
    static QStringList entries(const RearrangePagesDialog &d)
    {
        QStringList out;
        for (int i = 0; i < d.pageList->count(); ++i)
            out << d.pageList->item(i)->text();
        return out;
    }
    static void typeInto(FloatEdit *edit, const QString &text)
    {
        // Selecting first makes the typed text replace the old value instead of being inserted
        // into it. Real key events are sent so that the edit's own change handling runs.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

} // namespace

// --- rearrange pages -------------------------------------------------------------

TEST_F(DiagramDialogs, RearrangeOnePageHasDeleteDisabled)
{
    DiagramDocument doc;
    makePages(doc, 1);
    RearrangePagesDialog d(doc, 0);
    EXPECT_FALSE(d.deleteButton->isEnabled());
    EXPECT_FALSE(d.upButton->isEnabled());
    EXPECT_FALSE(d.downButton->isEnabled());
    // The key reaches the list even though the button is disabled, so the dialog has to refuse by
    // itself. The empty DialogService record shows that it does so before asking the question.
    QTest::keyClick(d.pageList, Qt::Key_Delete);
    EXPECT_EQ(doc.Count, 1);
    EXPECT_TRUE(DialogService::shown().empty());
    EXPECT_FALSE(d.changed);
}

TEST_F(DiagramDialogs, RearrangeMovesPagesWithCtrlArrowsAndTheList)
{
    DiagramDocument doc;
    makePages(doc, 3);
    // Kept as a pointer so that the checks follow the same page object. The order goes from 1 2 3
    // to 2 1 3 and then to 2 3 1, which puts this page at index 2.
    DiagramPage *first = doc[0];
    RearrangePagesDialog d(doc, 0);
    QTest::keyClick(d.pageList, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(d.pageList, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(doc[2], first);
    EXPECT_EQ(d.selectedIndex(), 2);
    EXPECT_EQ(entries(d), (QStringList{"Page 2", "Page 3", "Page 1"})) << "entries keep their number at opening";
    EXPECT_FALSE(d.downButton->isEnabled());
    // At the end Ctrl+Down does nothing more.
    QTest::keyClick(d.pageList, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(doc[2], first);
    QTest::keyClick(d.pageList, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(doc[1], first);
    EXPECT_TRUE(d.changed);
}

TEST_F(DiagramDialogs, RearrangeDeleteAsksAndSelectsTheEntryAbove)
{
    DiagramDocument doc;
    makePages(doc, 3);
    RearrangePagesDialog d(doc, 2);
    // An answer has to be queued before the action that asks, because the question is answered
    // inside the key click.
    DialogService::queueAnswer(mrNo);
    QTest::keyClick(d.pageList, Qt::Key_Delete);
    EXPECT_EQ(doc.Count, 3);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, QStringLiteral("Delete diagram page?"));
    EXPECT_FALSE(d.changed);

    DialogService::queueAnswer(mrYes);
    d.deleteButton->click();
    EXPECT_EQ(doc.Count, 2);
    // Page 3 was the selected one, so the pages of width 1000 and 2000 remain and the selection
    // falls on index 1, the entry above the deleted one.
    EXPECT_EQ(doc[1]->width, 2000);
    EXPECT_EQ(d.selectedIndex(), 1);
    EXPECT_TRUE(d.changed);
    DialogService::queueAnswer(mrYes);
    // Row 0 has no entry above it, so the selection stays at 0. This deletion also leaves a single
    // page, which is why the button is disabled afterwards.
    d.pageList->setCurrentRow(0);
    d.deleteSelected();
    EXPECT_EQ(doc.Count, 1);
    EXPECT_EQ(d.selectedIndex(), 0) << "the first entry when there is none above";
    EXPECT_FALSE(d.deleteButton->isEnabled());
}

TEST_F(DiagramDialogs, RenameWithF2AndEmptyTitleShowsThePageNumberAgain)
{
    DiagramDocument doc;
    makePages(doc, 2);
    RearrangePagesDialog d(doc, 1);
    DialogService::queueInput(QStringLiteral("Timing"));
    QTest::keyClick(d.pageList, Qt::Key_F2);
    EXPECT_EQ(doc[1]->title, QStringLiteral("Timing"));
    EXPECT_EQ(d.pageList->item(1)->text(), QStringLiteral("Timing"));
    // Stops the test here if nothing was asked, since back() on an empty container is undefined.
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_EQ(DialogService::shown().back().text, QStringLiteral("Page title (empty for auto):"));
    EXPECT_EQ(DialogService::shown().back().caption, QStringLiteral("Rename"));

    DialogService::queueInput(QString());
    d.renameSelected();
    EXPECT_TRUE(doc[1]->title.isEmpty());
    // With the title cleared, the list falls back to a numbered text. Index 1 gives "Page 2",
    // counted from one.
    EXPECT_EQ(d.pageList->item(1)->text(), QStringLiteral("Page 2"));
    EXPECT_TRUE(d.changed);
}

TEST_F(DiagramDialogs, ExecuteRearrangeReturnsTheSelectedPage)
{
    DiagramDocument doc;
    makePages(doc, 3);
    editorDialogHooks().run = [](QDialog &dialog) {
        // The cast to a reference throws std::bad_cast if a different dialog is opened, so a wrong
        // dialog cannot pass unnoticed.
        auto &d = dynamic_cast<RearrangePagesDialog &>(dialog);
        d.moveSelected(-1);
        return int(QDialog::Accepted);
    };
    bool changed = false;
    // The selected page starts at index 2 and moves up by one, so the function returns 1, its new
    // index. The page of width 3000 is then found there.
    EXPECT_EQ(executeRearrangePages(doc, 2, changed), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(doc[1]->width, 3000);
}

// --- page and editor settings ------------------------------------------------------------

TEST_F(DiagramDialogs, GridStepsAndTheirItems)
{
    // Steps are in design units, 2520 to a millimetre: 5040 is 2 mm, 12600 is 5 mm, and 6401 is
    // 2.54 mm rounded up from 6400.8. Steps without an item of their own, here 1000 and 1, fall
    // back to item 0.
    const struct {
        int32_t step;
        int item;
    } cases[] = {{6401, 0}, {3200, 1}, {2520, 2}, {5040, 3}, {12600, 4}, {1000, 0}, {1, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(PagePropertiesDialog::itemOfGridStep(c.step), c.item) << c.step;
        // The fallback does not reverse: item 0 gives 6401, not 1000 or 1, so those two are
        // checked in one direction.
        if (c.step != 1000 && c.step != 1)
            EXPECT_EQ(PagePropertiesDialog::gridStepOfItem(c.item), c.step);
    }
}

TEST_F(DiagramDialogs, PageSettingsGridOnlyChangeReturnsFalseButUpdatesSettings)
{
    DiagramDocument doc;
    makePages(doc, 1);
    DiagramEditorSettings settings;
    settings.gridX = settings.gridY = 2520;
    uint32_t tab = 0x00FF00;
    PagePropertiesDialog d(*doc[0], doc, tab, settings);
    EXPECT_FALSE(d.applyToAllBox->isEnabled());
    EXPECT_EQ(d.gridGroup->checkedId(), 2);
    d.gridGroup->button(0)->click();
    d.gridVisibleBox->setChecked(true);
    // The return value tells whether the page or tab settings changed. Grid changes go into the
    // settings all the same, so a caller must not take false to mean that nothing was written.
    EXPECT_FALSE(d.apply(*doc[0], doc, tab, settings));
    EXPECT_EQ(settings.gridX, 6401);
    EXPECT_EQ(settings.gridY, 6401);
    EXPECT_TRUE(settings.showGrid);
    EXPECT_EQ(doc[0]->width, 1000);

    // A new dialog reads the settings just written, which checks that the stored step leads back
    // to the same item.
    PagePropertiesDialog again(*doc[0], doc, tab, settings);
    EXPECT_EQ(again.gridGroup->checkedId(), 0) << "6401 shows as the 1/10 inch item";
}

TEST_F(DiagramDialogs, PageSettingsSizeEditsAndApplyToAll)
{
    DiagramDocument doc;
    makePages(doc, 2);
    // 529200 / 2520 = 210 and 748440 / 2520 = 297, an upright A4 page in millimetres.
    doc[0]->width = 529200;
    doc[0]->height = 748440;
    DiagramEditorSettings settings; // millimetres
    uint32_t tab = 0;
    {
        PagePropertiesDialog d(*doc[0], doc, tab, settings);
        EXPECT_EQ(d.widthEdit->text(), QStringLiteral("210.0"));
        EXPECT_EQ(d.unitLabel1->text(), QStringLiteral("mm"));
        typeInto(d.widthEdit, QStringLiteral("100"));
        EXPECT_TRUE(d.sizeEdited);
        typeInto(d.heightEdit, QStringLiteral("x"));
        EXPECT_FALSE(d.okButton->isEnabled()) << "OK waits for two valid numbers";
        typeInto(d.heightEdit, QStringLiteral("50.5"));
        EXPECT_TRUE(d.okButton->isEnabled());
        // Swaps the two typed sizes, so the height of 50.5 becomes the width, 50.5 * 2520 =
        // 127260, and the width of 100 becomes the height, 252000.
        d.rotatePage();
        d.applyToAllBox->setChecked(false);
        EXPECT_TRUE(d.apply(*doc[0], doc, tab, settings));
        EXPECT_EQ(doc[0]->width, 127260);
        EXPECT_EQ(doc[0]->height, 252000);
        EXPECT_EQ(doc[1]->width, 2000) << "only this page";
    }
    {
        // Unedited, but applied to every page: the shown size goes to all.
        PagePropertiesDialog d(*doc[0], doc, tab, settings);
        // Nothing here touches the apply-to-all box, so this relies on it being ticked when a
        // document with several pages is opened. The result is true although page 0 already has
        // this size, because page 1 changes.
        EXPECT_TRUE(d.apply(*doc[0], doc, tab, settings));
        EXPECT_EQ(doc[1]->width, 127260);
        EXPECT_EQ(doc[1]->height, 252000);
    }
}

TEST_F(DiagramDialogs, PageSettingsPrinterPageAndTabColour)
{
    DiagramDocument doc;
    makePages(doc, 1);
    DiagramEditorSettings settings;
    uint32_t tab = 0x0000FF;
    editorDialogHooks().printerSetup = [](QPageLayout &layout) {
        layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
        return true;
    };
    // Stands in for the colour choice. The parameter carries the current tab colour in and the
    // chosen one out, and returning true accepts it.
    editorDialogHooks().selectColor = [](uint32_t &color) {
        EXPECT_EQ(color, 0x0000FFu);
        color = 0x00FF00;
        return true;
    };
    PagePropertiesDialog d(*doc[0], doc, tab, settings);
    d.printerButton->click();
    QTest::mouseClick(d.tabColorPanel, Qt::LeftButton);
    EXPECT_TRUE(d.apply(*doc[0], doc, tab, settings));
    // A4 across: 297 mm by 210 mm, to the unit.
    EXPECT_NEAR(doc[0]->width, 297 * 2520, 2520);
    // The tolerance of 2520 units is one millimetre, which leaves room for rounding in the
    // conversion from the printer layout.
    EXPECT_NEAR(doc[0]->height, 210 * 2520, 2520);
    // The colour goes to two places, the caller's variable and the settings, and both have to
    // agree.
    EXPECT_EQ(tab, 0x00FF00u);
    EXPECT_EQ(settings.tabColor, 0x00FF00u);
}

// --- property editor ---------------------------------------------------------------------

TEST_F(DiagramDialogs, EveryObjectClassShowsThePanelsItSupports)
{
    const uint8_t types[] = {otText,     otRectangle, otEllipse, otStraightLine, otAxisLine,   otBitmap,
                             otMetafile, otGroup,     otPolygon, otFlowchart,    otCurveLine, otStateMachine,
                             otStateTransition};
    DiagramEditorSettings settings;
    // The properties that live on the style tab. The tab at index 1 must be visible exactly when
    // the object supports at least one of them, so a new style property has to be added here too.
    const int stylePanels[] = {opLineWidth, opLineColor, opFillColor, opLineStart, opLineEnd, opLineStyle,
                               opTextXAlign, opTextYAlign, opTextColor, opLayout, opInnerBounds, opHalftone};
    for (uint8_t type : types) {
        std::unique_ptr<DiagramObject> obj(createObjectOfType(type));
        ASSERT_TRUE(obj) << int(type);
        const ObjectProperties supported = obj->supportedProperties();
        PropertyEditorDialog d(*obj, settings);
        bool style = false;
        for (int n = 0; n <= LastObjectProperty; ++n) {
            if (!d.panel(n))
                continue; // property 10 has no control
            // The link panel is expected for each class, whether or not the class lists it among
            // its supported properties.
            const bool shown = n == opLink || (supported & propertyBit(n));
            // Asks isHidden() because the dialog is never shown: isVisible() would be false for
            // each panel, while isHidden() reflects whether the panel itself was hidden.
            EXPECT_EQ(!d.panel(n)->isHidden(), shown) << obj->className() << " property " << n;
            if (shown && std::find(std::begin(stylePanels), std::end(stylePanels), n) != std::end(stylePanels))
                style = true;
        }
        EXPECT_EQ(d.pages->isTabVisible(1), style) << obj->className();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Properties"));
    }
}

TEST_F(DiagramDialogs, HorizontalAlignmentEntries)
{
    // The full list has five entries and the reduced one three. In the reduced list a plain left
    // (-1) is shown as "Block left" and a plain right (1) as "Block right", while centre keeps its
    // own entry.
    const struct {
        int value;
        bool reduced;
        const char *shown;
    } cases[] = {{-1, false, "Left"},      {2, false, "Center"},      {1, false, "Right"},
                 {0, false, "Block left"}, {3, false, "Block right"}, {0, true, "Block left"},
                 {2, true, "Center"},      {3, true, "Block right"},  {1, true, "Block right"},
                 {-1, true, "Block left"}};
    for (const auto &c : cases) {
        const int entry = horizontalAlignEntry(c.value, c.reduced);
        // Must hold before the entry is used as an index into the choices on the next line.
        ASSERT_GE(entry, 0) << c.value;
        EXPECT_STREQ(horizontalAlignChoices(c.reduced)[entry].caption, c.shown) << c.value << " " << c.reduced;
    }
}

TEST_F(DiagramDialogs, EditedPropertiesAreWrittenBackAndOthersLeftAlone)
{
    auto *line = createObject<StraightLine>();
    std::unique_ptr<DiagramObject> owner(line);
    // One value holds two settings: the low byte 0x31 selects the "Arrow 1" entry and the next
    // byte is the number 3 in the edit. Typing 5 must therefore give 0x0531, with the low byte
    // kept.
    line->setProperty(opLineEnd, 0x0331);
    line->setProperty(opLineColor, 0x0000FF);
    line->setProperty(opLineStyle, 0x21);
    // Chosen so that a trip through the text fields would alter them: 1000 units are 0.397 mm,
    // shown with one decimal as 0.4, which reads back as 1008.
    line->bounds = {1000, 2000, 26201, 7000};
    DiagramEditorSettings settings;
    PropertyEditorDialog d(*line, settings);
    EXPECT_EQ(d.lineEndBox->currentText(), QStringLiteral("Arrow 1"));
    EXPECT_EQ(d.lineEndEdit->Value(), 3);
    EXPECT_EQ(d.lineColorPanel->text(), QStringLiteral("FF0000")) << "red, shown red-green-blue";
    EXPECT_EQ(d.lineStyleBox->currentIndex(), 3);
    EXPECT_EQ(d.changedProperties, 0u);

    d.lineEndEdit->selectAll();
    QTest::keyClicks(d.lineEndEdit, QStringLiteral("5"));
    QList<QPushButton *> clears;
    for (QPushButton *b : d.panel(opLineColor)->findChildren<QPushButton *>())
        clears << b;
    // The click below indexes the list, and a second button in the panel would make it unclear
    // which one clears the colour.
    ASSERT_EQ(clears.size(), 1);
    clears[0]->click();
    EXPECT_EQ(d.lineColorPanel->text(), QStringLiteral("None"));
    // The mask gains a bit for each edited property, and writeBack goes by it. The line style and
    // the bounds have no bit here, so they keep their values.
    EXPECT_EQ(d.changedProperties, propertyBit(opLineEnd) | propertyBit(opLineColor));
    d.writeBack(*line);
    EXPECT_EQ(line->getProperty(opLineEnd).toInt(), 0x0531);
    EXPECT_EQ(line->getProperty(opLineColor).toUInt(), NoColor);
    EXPECT_EQ(line->getProperty(opLineStyle).toInt(), 0x21);
    EXPECT_EQ(line->bounds, (DesignRect{1000, 2000, 26201, 7000})) << "unedited bounds keep their exact values";
}

TEST_F(DiagramDialogs, OnlyTheMarkerChangedWritesTheShownAngleBack)
{
    auto *pic = new MetafileObject;
    std::unique_ptr<DiagramObject> owner(pic);
    pic->angle = float(-0.5);
    DiagramEditorSettings settings;
    PropertyEditorDialog d(*pic, settings);
    // The angle is stored in radians and shown in degrees with the sign turned: 0.5 * 180 / pi =
    // 28.6479.
    EXPECT_NEAR(double(d.angleEdit->Value()), 28.6479, 1e-3);
    pic->angle = 1.0f; // changed behind the dialog
    d.markerEdit->selectAll();
    QTest::keyClicks(d.markerEdit, QStringLiteral("7"));
    // The marker shares the angle's property bit, so editing the marker alone also writes the
    // angle. The dialog writes the angle it shows, -0.5, over the 1.0 set meanwhile.
    EXPECT_EQ(d.changedProperties, propertyBit(opAngle));
    d.writeBack(*pic);
    EXPECT_EQ(pic->link, 7);
    EXPECT_NEAR(pic->angle, -0.5, 1e-6);
}

TEST_F(DiagramDialogs, TwoObjectsWithOnlyLeftEditedMoveToThatLeft)
{
    DiagramLayer layer;
    auto *a = createObject<RectangleObject>();
    auto *b = createObject<EllipseObject>();
    a->bounds = {2520, 5040, 12600, 10080};
    b->bounds = {25200, 30000, 27720, 40000};
    // A value that differs between the two objects and is not edited. The check on b's link below
    // shows that it is not copied across.
    a->link = 3;
    layer.add(a);
    layer.add(b);
    a->selected = b->selected = true;
    DiagramEditorSettings settings;
    editorDialogHooks().run = [](QDialog &dialog) {
        auto &d = dynamic_cast<PropertyEditorDialog &>(dialog);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Properties (2 objects)"));
        // The fields show the first object's values: 2520 units are 1.0 mm, while the second
        // object starts at 10 mm.
        EXPECT_EQ(d.leftEdit->text(), QStringLiteral("1.0"));
        d.leftEdit->selectAll();
        QTest::keyClicks(d.leftEdit, QStringLiteral("20"));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(executeSelectionProperties(layer, settings));
    // The left edge becomes 20 * 2520 = 50400 and the right edge moves along, so each object keeps
    // its own width: 10080 here and 2520 for the other. Top and bottom stay as they were.
    EXPECT_EQ(a->bounds, (DesignRect{50400, 5040, 60480, 10080}));
    EXPECT_EQ(b->bounds, (DesignRect{50400, 30000, 52920, 40000}));
    EXPECT_EQ(b->link, 0);

    // Nothing edited: nothing written, result false.
    editorDialogHooks().run = [](QDialog &) { return int(QDialog::Accepted); };
    EXPECT_FALSE(executeSelectionProperties(layer, settings));
    layer.clearSelection();
    EXPECT_FALSE(executeSelectionProperties(layer, settings)) << "no selection";
}

// Unlike the dialog on a single picture, where a marker edit writes the shown angle back, a
// selection must keep each picture's own angle. Otherwise the first picture's 0.25 would also be
// given to the second.
TEST_F(DiagramDialogs, MarkerOnASelectionDoesNotTurnThePictures)
{
    DiagramLayer layer;
    auto *a = new MetafileObject;
    auto *b = new MetafileObject;
    a->angle = 0.25f;
    b->angle = 1.5f;
    layer.add(a);
    layer.add(b);
    a->selected = b->selected = true;
    DiagramEditorSettings settings;
    editorDialogHooks().run = [](QDialog &dialog) {
        auto &d = dynamic_cast<PropertyEditorDialog &>(dialog);
        d.markerEdit->selectAll();
        QTest::keyClicks(d.markerEdit, QStringLiteral("2"));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(executeSelectionProperties(layer, settings));
    EXPECT_FLOAT_EQ(b->angle, 1.5f);
    EXPECT_FLOAT_EQ(a->angle, 0.25f);
}

TEST_F(DiagramDialogs, ColourPanelsAndTheColourDialog)
{
    auto *box = createObject<RectangleObject>();
    std::unique_ptr<DiagramObject> owner(box);
    box->setProperty(opFillColor, NoColor);
    // Starts at a value the dialog should not offer, so that the 0 checked below proves the hook
    // was called.
    uint32_t offered = 1;
    editorDialogHooks().colorDialog = [&](uint32_t &color) {
        offered = color;
        color = 0x123456;
        return true;
    };
    DiagramEditorSettings settings;
    PropertyEditorDialog d(*box, settings);
    EXPECT_EQ(d.fillColorPanel->text(), QStringLiteral("None"));
    QTest::mouseClick(d.fillColorPanel, Qt::LeftButton);
    EXPECT_EQ(offered, 0u) << "black for none";
    // Colours keep red in the lowest byte, while the panel prints red first. 0x123456 has red 56,
    // green 34 and blue 12, hence "563412".
    EXPECT_EQ(d.fillColorPanel->text(), QStringLiteral("563412"));
    d.writeBack(*box);
    EXPECT_EQ(box->getProperty(opFillColor).toUInt(), 0x123456u);
}

TEST_F(DiagramDialogs, BitmapExportAndHiddenForOtherObjects)
{
    QTemporaryDir dir;
    LinearBitmap bitmap;
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    bitmap.fromImage(image);
    std::unique_ptr<BitmapObject> obj(BitmapObject::createFromBitmap(bitmap));
    const QString target = dir.filePath(QStringLiteral("out.bmp"));
    editorDialogHooks().exportFileName = [&](const QString &filter) {
        EXPECT_TRUE(filter.contains(QStringLiteral("*.bmp"))) << filter.toStdString();
        return target;
    };
    DiagramEditorSettings settings;
    PropertyEditorDialog d(*obj, settings);
    ASSERT_FALSE(d.panel(opBitmap)->isHidden());
    d.exportBitmapButton->click();
    // Reading the file back through Qt checks that a real picture was written; a missing or
    // unreadable file gives a null image.
    QImage back(target);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(5, 3));
    EXPECT_EQ(d.changedProperties, 0u) << "an export edits nothing";

    std::unique_ptr<DiagramObject> text(createObject<TextObject>());
    PropertyEditorDialog t(*text, settings);
    EXPECT_TRUE(t.panel(opBitmap)->isHidden());
}

TEST_F(DiagramDialogs, LinkPointsEditedThroughTheLinkEditor)
{
    auto *state = createObjectOfType(otStateMachine);
    std::unique_ptr<DiagramObject> owner(state);
    state->setProperty(opLinkPoints, QVariant::fromValue(FloatPointArray{{0, 0.5}}));
    DiagramEditorSettings settings;
    PropertyEditorDialog d(*state, settings);
    // Takes the second label in the panel. value() gives a null pointer when there are too few
    // labels, which the assertion below catches before the pointer is used.
    QLabel *caption = d.panel(opLinkPoints)->findChildren<QLabel *>().value(1);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("1 link points defined"));
    editorDialogHooks().run = [](QDialog &dialog) {
        auto &e = dynamic_cast<LinkPointEditorDialog &>(dialog);
        // Changes the editor's point array directly. On acceptance the property dialog takes the
        // array over and updates its caption, and writeBack then passes it to the object.
        e.points.append(QPointF(1, 0.5));
        return int(QDialog::Accepted);
    };
    d.editLinkPoints();
    EXPECT_EQ(caption->text(), QStringLiteral("2 link points defined"));
    d.writeBack(*state);
    EXPECT_EQ(state->getProperty(opLinkPoints).value<FloatPointArray>(), (FloatPointArray{{0, 0.5}, {1, 0.5}}));
}

// --- link point editor ---------------------------------------------------------------------

TEST_F(DiagramDialogs, LinkPictureGridAndSnapping)
{
    // Snapping uses the exact step, not the rounded pixel count. At 3.78 pixels, 10 is nearest to
    // step 3, 11.34, so it becomes 11 and not 12. At about 9.6 pixels, 16 goes to step 2, 19.2, so
    // it becomes 19 and not 20.
    const struct {
        int32_t grid;
        int pixels;
        QPoint click;
        QPoint snapped;
    } cases[] = {
        {2520, 4, {10, 10}, {11, 11}}, // 3.78 pixels a step
        {6401, 10, {14, 16}, {10, 19}},
        {100, 1, {7, 5}, {7, 5}}, // finer than a pixel: one pixel, no division by zero
        {0, 1, {3, 4}, {3, 4}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LinkPointEditorDialog::gridPixels(c.grid), c.pixels) << c.grid;
        DiagramEditorSettings settings;
        settings.gridX = settings.gridY = c.grid;
        // A new editor without points for each case, so that points[0] is the one just clicked.
        LinkPointEditorDialog e({}, settings);
        e.pictureClicked(c.click);
        ASSERT_EQ(e.points.size(), 1);
        // Points are stored as fractions of the picture, which is 137 pixels wide and 89 high. A
        // snapped x of 11 is stored as 11 / 137, about 0.08.
        EXPECT_DOUBLE_EQ(e.points[0].x(), c.snapped.x() / 137.0) << c.grid;
        EXPECT_DOUBLE_EQ(e.points[0].y(), c.snapped.y() / 89.0) << c.grid;
        EXPECT_EQ(e.memo->toPlainText(), QStringLiteral("%1//%2\n%3//%4")
                                             .arg(c.click.x())
                                             .arg(c.click.y())
                                             .arg(c.snapped.x())
                                             .arg(c.snapped.y()));
        EXPECT_EQ(e.pointList->currentRow(), 0);
    }
}

TEST_F(DiagramDialogs, LinkEditorAddEditDelete)
{
    DiagramEditorSettings settings;
    LinkPointEditorDialog e({{0, 0}, {1, 1}}, settings);
    EXPECT_EQ(e.pointList->item(1)->text(), QStringLiteral("1.0000  1.0000"));
    EXPECT_EQ(e.pointList->currentRow(), 1) << "the last entry when none was selected";
    QList<long double> answers = {0.25, 0.75};
    QStringList prompts;
    // Reads `answers` by reference, so the test can refill the list later without a new hook. Once
    // the list is empty it returns false, which acts as a cancel.
    editorDialogHooks().inputFloat = [&](const QString &caption, const QString &prompt, long double &value) {
        EXPECT_EQ(caption, QStringLiteral("Edit link point"));
        prompts << prompt + QStringLiteral("=") + QString::number(double(value));
        if (answers.isEmpty())
            return false;
        value = answers.takeFirst();
        return true;
    };
    e.addPoint();
    // A new point is offered at the centre, 0.5 in both directions, and the horizontal value is
    // asked first.
    EXPECT_EQ(prompts, (QStringList{"Horizontal (0-1):=0.5", "Vertical (0-1):=0.5"}));
    ASSERT_EQ(e.points.size(), 3);
    EXPECT_EQ(e.pointList->item(2)->text(), QStringLiteral("0.2500  0.7500"));
    EXPECT_EQ(e.pointList->currentRow(), 2);

    // Cancelling the second question leaves the point as it was.
    answers = {0.5};
    e.pointList->setCurrentRow(0);
    // One answer is left, so the horizontal question gets 0.5 and the vertical one is cancelled.
    // The point must not keep the half that was answered.
    e.editSelected();
    EXPECT_EQ(e.points[0], QPointF(0, 0));

    QTest::keyClick(e.pointList, Qt::Key_Delete);
    EXPECT_EQ(e.points, (FloatPointArray{{1, 1}, {0.25, 0.75}}));
    // The first entry was deleted and has none above it, so the selection stays at row 0, now the
    // former second point.
    EXPECT_EQ(e.pointList->currentRow(), 0);
}

TEST_F(DiagramDialogs, PictureExportsThatFailKeepTheOldFileAndSayWhy)
{
    QTemporaryDir dir;
    LinearBitmap bitmap;
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    bitmap.fromImage(image);
    std::unique_ptr<BitmapObject> bitmapObject(BitmapObject::createFromBitmap(bitmap));
    installImageMetafileEngine();
    // The engine is global, so it has to go even when an assertion leaves the test early. Being
    // declared before the picture and the dialogs, the guard runs after they are destroyed.
    const auto uninstall = qScopeGuard([] { setMetafileEngine(nullptr); });
    const MetafilePicture picture = MetafilePicture::record(QSize(40, 20), QSize(40, 20),
                                                            [](QPainter &p) { p.drawLine(0, 0, 39, 19); });
    std::unique_ptr<MetafileObject> metafileObject(MetafileObject::createFromMetafile(picture));
    DiagramEditorSettings settings;
    PropertyEditorDialog bitmapDialog(*bitmapObject, settings);
    PropertyEditorDialog metafileDialog(*metafileObject, settings);
    const struct {
        const char *file;
        QPushButton *button;
    } exports[] = {
        {"out.bmp", bitmapDialog.exportBitmapButton},
        {"out.emf", metafileDialog.exportMetafileButton},
    };
    for (const auto &e : exports) {
        const QString target = dir.filePath(QString::fromLatin1(e.file));
        // Set again for each file because the lambda refers to this pass's `target`, which ends
        // with the loop body.
        editorDialogHooks().exportFileName = [&](const QString &) { return target; };
        const QByteArray old = "an older picture";
        ASSERT_TRUE(testsupport::writeAll(target, old));
        for (const NamedWriteFault &f : kWriteFaults) {
            SCOPED_TRACE(std::string(e.file) + " " + f.name);
            // Without this, the message from the previous fault could satisfy the check for this
            // one.
            DialogService::clearMessages();
            // The fault lasts until the end of this loop body, so the export after the loop runs
            // without one.
            ScopedWriteFault fault(target, f.fault);
            e.button->click();
            EXPECT_EQ(testsupport::readAll(target), old);
            const QString shown = DialogService::messages().join(QLatin1Char('|'));
            EXPECT_TRUE(shown.contains(target) && shown.contains(QString::fromLatin1(f.reason))) << shown.toStdString();
            // A failed export must also remove whatever temporary file it had begun in the folder.
            EXPECT_TRUE(leftoverTemporaries(dir.path()).isEmpty());
        }
        SCOPED_TRACE(e.file);
        e.button->click();
        // With no fault the same button does replace the file. This shows that the unchanged
        // contents above came from the failed writes and not from a button that does nothing.
        EXPECT_NE(testsupport::readAll(target), old);
    }
}
