/*
 * Edits the properties of one diagram object, or of a multiple selection through a PropertyBag
 * that stands in for it, and holds the editor for an object's link points. The constructor builds
 * a panel per property, hides those the object does not support, and loads the current values with
 * fill(). User edits are collected as marks in changedProperties, and nothing reaches the object
 * until the dialog is accepted. Then executePropertyEditor() calls writeBack() for the object
 * itself and writeToSelection() for the selected objects behind a bag. Both go through
 * writeProperties(), which writes marked properties in a fixed order. Link points are edited on a
 * copy in the second dialog and handed back on OK.
 */
#include "diagram/editor/property_editor.h"

#include "diagram/editor/dialog_hooks.h"
#include "expression/value_edits.h"
#include "codecs/image/bitmap_loaders.h"
#include "codecs/image/linear_bitmap.h"
#include "codecs/image/metafile.h"
#include "codecs/image/wmf_loader.h"
#include "diagram/model/metafile_picture.h"
#include "diagram/model/object_list.h"
#include "diagram/model/picture_objects.h"
#include "codecs/streams/stream_errors.h"
#include "diagram/widgets/message_form.h"
#include "platform/atomic_file.h"
#include "platform/round_int.h"
#include "platform/dialog_service.h"
#include "platform/bgr_color.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QGuiApplication>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorvo {

namespace diagram {

namespace {

using delphi::roundInt;

constexpr double LineWidthUnit = 222.25; // design units per quarter point
// The sign is part of the conversion: a stored angle of -1.5708 radians is shown as 90 degrees,
// and 90 typed in goes back as -1.5708. The two factors are reciprocals of each other, so change
// them together.
constexpr double RadiansToShownDegrees = -57.295779513082320877;
constexpr double ShownDegreesToRadians = -0.017453292519943295769;

// The page shown when the property editor last closed, for this run.
int g_lastPage = 0;
// The custom colours of the colour dialog, for this run.
QList<QColor> g_customColors;

// Restores the cursor however an export ends.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so the one set here has to be matched by exactly one
    // restore. The destructor does that on normal exit and when an exception leaves the block.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Returns the position of the first entry with this value, or -1 when the list has none. As a
// combo box index, -1 means no selection, so callers that need an entry have to replace it.
int entryOfValue(const QList<PropertyChoice> &list, int value)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].value == value)
            return i;
    return -1;
}

// Stores the value as item data beside the caption. Readers use currentData(), so entries of such
// a box can be reordered without changing what is written to an object.
void fillBox(QComboBox *box, const QList<PropertyChoice> &list)
{
    for (const PropertyChoice &c : list)
        box->addItem(QString::fromUtf8(c.caption), c.value);
}

// An empty result means the user cancelled, and callers must then write nothing. A hook, when set,
// answers in place of the save dialog and gets the filter alone.
QString exportFileName(const QString &filter, QWidget *parent)
{
    if (editorDialogHooks().exportFileName)
        return editorDialogHooks().exportFileName(filter);
    QString name;
    if (!executeSaveDialog(name, filter,
                           ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn | ofEnableSizing,
                           parent))
        return QString();
    return name;
}

} // namespace

// "None" with value 0 has to stay the first entry: fill() falls back to entry 0 for an end it does
// not know, and a value of 0 is what disables the size field.
const QList<PropertyChoice> &lineEndChoices()
{
    static const QList<PropertyChoice> list = {{"None", 0},          {"Arrow 1", 0x31}, {"Arrow 2", 0x32},
                                               {"Arrow 3", 0x33},    {"Double arrow", 0x41}, {"Stop", 0x11},
                                               {"Circle", 0x21},     {"Ball", 0x22}};
    return list;
}

const QList<PropertyChoice> &lineStyleChoices()
{
    static const QList<PropertyChoice> list = {
        {"Solid", 0x00},          {"Dotted 1", 0x11},       {"Dotted 2", 0x12},     {"Dashed 1", 0x21},
        {"Dashed 2", 0x22},       {"Long dashes 1", 0x31}, {"Long dashes 2", 0x32}, {"Dash dot 1", 0x41},
        {"Dash dot 2", 0x42},     {"Dash dot dot", 0x51}};
    return list;
}

// There is no neutral entry here, so an unlisted layout leaves the box without a selection.
// writeProperties() then skips the property and the object keeps its layout.
const QList<PropertyChoice> &layoutChoices()
{
    static const QList<PropertyChoice> list = {
        {"Side bars", 0x11},     {"Rounded 1", 0x21},     {"Rounded 2", 0x22},     {"Rounded 3", 0x23},
        {"Slant right", 0x31},   {"Slant left", 0x32},    {"Odd rounded 1", 0x41}, {"Odd rounded 2", 0x51},
        {"Copper Trace", 0x61},  {"Resistor", 0x62},      {"Capacitor", 0x63},     {"LED", 0x64},
        {"TestPoint", 0x65},     {"IC DIP", 0x66}};
    return list;
}

// The reduced list leaves out the plain "Left" and "Right" entries. horizontalAlignEntry() has to
// be asked with the same flag as the one the box was filled with, or its index points at the wrong
// entry.
const QList<PropertyChoice> &horizontalAlignChoices(bool reduced)
{
    static const QList<PropertyChoice> full = {
        {"Left", -1}, {"Center", 2}, {"Right", 1}, {"Block left", 0}, {"Block right", 3}};
    static const QList<PropertyChoice> blocks = {{"Block left", 0}, {"Center", 2}, {"Block right", 3}};
    return reduced ? blocks : full;
}

int horizontalAlignEntry(int value, bool reduced)
{
    // The reduced list has no entries for 1 and -1, so they are shown as the block alignment on
    // the same side. For example, 1 (right) becomes 3 (block right), which is entry 2 of the
    // reduced list.
    if (reduced) {
        if (value == 1)
            value = 3;
        else if (value == -1)
            value = 0;
    }
    return entryOfValue(horizontalAlignChoices(reduced), value);
}

// --- colour panel and colour dialog ----------------------------------------------------

ColorValuePanel::ColorValuePanel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    // A QLabel does not paint its palette's Window colour by itself. Without this the colour set
    // in setValue() would not show as the background.
    setAutoFillBackground(true);
    setMinimumSize(80, 20);
    setCursor(Qt::PointingHandCursor);
    setValue(NoColor);
}

// Shows the colour as background with its hex digits on top, or the normal button colours and
// "None" for NoColor. It emits no signal, so code that changes the value for the user has to mark
// the property itself, as chooseColor() and the Clear buttons do.
void ColorValuePanel::setValue(uint32_t value)
{
    m_value = value;
    QPalette p = palette();
    if (value == NoColor) {
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
        p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ButtonText));
        setText(QStringLiteral("None"));
    } else {
        const QColor c = colorFromValue(value);
        p.setColor(QPalette::Window, c);
        // White text on dark colours and black on light ones keeps the digits readable;
        // lightness() runs from 0 to 255.
        p.setColor(QPalette::WindowText, c.lightness() < 128 ? Qt::white : Qt::black);
        // The digits are in red, green, blue order, two for each part with a leading zero: red
        // 0x0A, green 0x14 and blue 0xFF give "0A14FF".
        setText(QStringLiteral("%1%2%3")
                    .arg(c.red(), 2, 16, QLatin1Char('0'))
                    .arg(c.green(), 2, 16, QLatin1Char('0'))
                    .arg(c.blue(), 2, 16, QLatin1Char('0'))
                    .toUpper());
    }
    setPalette(p);
}

void ColorValuePanel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

// Takes the starting colour in color and replaces it when the dialog is accepted; on Cancel it
// returns false and leaves color unchanged. A hook, when set, takes the place of the whole dialog.
bool executeColorDialog(uint32_t &color, QWidget *parent)
{
    if (editorDialogHooks().colorDialog)
        return editorDialogHooks().colorDialog(color);
    QColorDialog dialog(colorFromValue(color), parent);
    // The custom colours have to be set before exec() for the dialog to offer them. They are read
    // back below after OK, so a cancelled dialog leaves g_customColors as it was.
    for (int i = 0; i < g_customColors.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, g_customColors[i]);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    g_customColors.clear();
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        g_customColors.append(QColorDialog::customColor(i));
    const QColor c = dialog.selectedColor();
    // Packs the colour with red in the lowest byte: red 0x12, green 0x34 and blue 0x56 give
    // 0x563412. This is the reverse of the order of the digits on the panel.
    color = uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
    return true;
}

// --- property editor ------------------------------------------------------------------

PropertyEditorDialog::PropertyEditorDialog(DiagramObject &obj, const DiagramEditorSettings &settings,
                                           int selectedCount, QWidget *parent)
    : QDialog(parent), m_object(obj), m_settings(settings)
{
    // opLink is added by hand so that the marker field is shown for every object, whatever the
    // object reports as supported.
    m_supported = obj.supportedProperties() | propertyBit(opLink);
    // Has to be set before the alignment box is filled further down, since it picks the list;
    // fill() uses it again to find the entry.
    m_reducedAlign = m_supported & propertyBit(opTextAlignMode);
    m_unitFactor = displayUnit(settings.displayUnits).factor;
    QString caption = QStringLiteral("Properties");
    if (selectedCount > 1)
        caption += QStringLiteral(" (%1 objects)").arg(selectedCount);
    setWindowTitle(caption);

    auto *layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(pages, 1);
    // Makes one scrollable tab page. The stretch at the end of the page layout keeps the panels
    // together at the top, and addPanel() relies on it being the last item.
    auto makePage = [&](const QString &title, QScrollArea *&box, QWidget *&inner) {
        box = new QScrollArea(pages);
        box->setFrameShape(QFrame::NoFrame);
        box->setWidgetResizable(true);
        inner = new QWidget(box);
        auto *v = new QVBoxLayout(inner);
        v->setContentsMargins(4, 4, 4, 4);
        v->addStretch(1);
        box->setWidget(inner);
        pages->addTab(box, title);
    };
    makePage(QStringLiteral("General"), generalBox, m_generalPage);
    makePage(QStringLiteral("Style"), styleBox, m_stylePage);
    generalBox->setObjectName(QStringLiteral("generalBox"));
    styleBox->setObjectName(QStringLiteral("styleBox"));

    // The cast is unchecked and holds because addPanel() gives its panels a QHBoxLayout. A panel
    // made in another way must not be passed here.
    auto row = [](QWidget *panel) { return static_cast<QHBoxLayout *>(panel->layout()); };
    auto floatEdit = [](QWidget *panel, long double min, long double max, const QString &format) {
        auto *e = new FloatEdit(panel);
        e->setSimpleValue(true);
        e->setFormatString(format);
        e->setMin(min);
        e->setMax(max);
        return e;
    };

    // General page.
    QWidget *p = addPanel(opName, m_generalPage, QStringLiteral("Name"));
    nameEdit = new QLineEdit(p);
    nameEdit->setObjectName(QStringLiteral("NameEdit"));
    row(p)->addWidget(nameEdit);

    p = addPanel(opText, m_generalPage, QStringLiteral("Text"));
    textEdit = new QLineEdit(p);
    textEdit->setObjectName(QStringLiteral("TextEdit"));
    row(p)->addWidget(textEdit);

    p = addPanel(opBounds, m_generalPage, QStringLiteral("Position"));
    {
        // The unit's own decimals are always shown and up to four more when needed: 2 decimals
        // give "0.00####", and 0 decimals give "0.####".
        const DisplayUnit &unit = displayUnit(settings.displayUnits);
        // Enough places to show a length to the design unit.
        const QString format = (unit.decimals > 0 ? QStringLiteral("0.") + QString(unit.decimals, QLatin1Char('0'))
                                                  : QStringLiteral("0."))
                               + QStringLiteral("####");
        auto *grid = new QGridLayout;
        const char *names[] = {"Left", "Top", "Width", "Height"};
        // The order left, top, width, height is also the numbering of the bits in boundsEdited. It
        // has to match boundEdits further down and the tests in writeProperties().
        FloatEdit **edits[] = {&leftEdit, &topEdit, &widthEdit, &heightEdit};
        for (int i = 0; i < 4; ++i) {
            // Two fields to a row, each taking three columns for name, edit and unit. "Height" (i
            // = 3) goes to row 1, columns 3 to 5.
            grid->addWidget(new QLabel(QString::fromLatin1(names[i]), p), i / 2, (i % 2) * 3);
            *edits[i] = floatEdit(p, -1e7, 1e7, format);
            (*edits[i])->setObjectName(QString::fromLatin1(names[i]) + QStringLiteral("Edit"));
            (*edits[i])->setMinimumWidth(80);
            grid->addWidget(*edits[i], i / 2, (i % 2) * 3 + 1);
            grid->addWidget(new QLabel(QString::fromLatin1(unit.suffix).trimmed(), p), i / 2, (i % 2) * 3 + 2);
        }
        row(p)->addLayout(grid);
    }

    p = addPanel(opLinkPoints, m_generalPage, QStringLiteral("Link points"));
    p->setObjectName(QStringLiteral("PanelLinks"));
    linksLabel = new QLabel(p);
    row(p)->addWidget(linksLabel, 1);
    auto *editLinks = new QPushButton(QStringLiteral("Edit"), p);
    auto *clearLinks = new QPushButton(QStringLiteral("Clear"), p);
    row(p)->addWidget(editLinks);
    row(p)->addWidget(clearLinks);
    connect(editLinks, &QPushButton::clicked, this, [this] { editLinkPoints(); });
    connect(clearLinks, &QPushButton::clicked, this, [this] { clearLinkPoints(); });

    p = addPanel(opAngle, m_generalPage, QStringLiteral("Rotation angle"));
    angleEdit = floatEdit(p, -1000, 1000, QStringLiteral("0.##"));
    angleEdit->setObjectName(QStringLiteral("AngleEdit"));
    row(p)->addWidget(angleEdit);
    row(p)->addWidget(new QLabel(QStringLiteral("\u00b0"), p));

    p = addPanel(opBitmap, m_generalPage, QStringLiteral("Export"));
    exportBitmapButton = new QPushButton(QStringLiteral("Bitmap"), p);
    row(p)->addWidget(exportBitmapButton);
    row(p)->addStretch(1);
    connect(exportBitmapButton, &QPushButton::clicked, this, [this] { exportBitmap(); });

    p = addPanel(opMetafile, m_generalPage, QStringLiteral("Export"));
    exportMetafileButton = new QPushButton(QStringLiteral("Metafile"), p);
    row(p)->addWidget(exportMetafileButton);
    row(p)->addStretch(1);
    connect(exportMetafileButton, &QPushButton::clicked, this, [this] { exportMetafile(); });

    p = addPanel(opLink, m_generalPage, QStringLiteral("Marker Link"));
    markerEdit = floatEdit(p, -1000, 1000, QStringLiteral("0"));
    markerEdit->setObjectName(QStringLiteral("MarkerEdit"));
    row(p)->addWidget(markerEdit);

    // Style page.
    p = addPanel(opLineWidth, m_stylePage, QStringLiteral("Line width"));
    lineWidthEdit = floatEdit(p, 0, 100, QStringLiteral("0.##"));
    lineWidthEdit->setObjectName(QStringLiteral("LineWidthEdit"));
    row(p)->addWidget(lineWidthEdit);
    row(p)->addWidget(new QLabel(QStringLiteral("\u00bc points"), p));

    // Builds a colour row whose panel opens the colour dialog when clicked. With clearable set it
    // also gets a button that puts NoColor in; the text colour goes without one, so it cannot be
    // cleared here.
    auto colorPanel = [&](int property, const QString &caption, bool clearable) {
        QWidget *panel = addPanel(property, m_stylePage, caption);
        auto *c = new ColorValuePanel(panel);
        row(panel)->addWidget(c, 1);
        connect(c, &ColorValuePanel::clicked, this, [this, c] { chooseColor(c); });
        if (clearable) {
            auto *clear = new QPushButton(QStringLiteral("Clear"), panel);
            row(panel)->addWidget(clear);
            connect(clear, &QPushButton::clicked, this, [this, c, property] {
                c->setValue(NoColor);
                mark(property);
            });
        }
        return c;
    };
    lineColorPanel = colorPanel(opLineColor, QStringLiteral("Line color"), true);
    fillColorPanel = colorPanel(opFillColor, QStringLiteral("Fill color"), true);
    textColorPanel = colorPanel(opTextColor, QStringLiteral("Text color"), false);

    // Builds the row for one end of a line: its kind and its size. The size is limited to 0 to 255
    // because it is stored in a single byte above the kind.
    auto endPanel = [&](int property, const QString &caption, QComboBox *&box, IntegerEdit *&size) {
        QWidget *panel = addPanel(property, m_stylePage, caption);
        box = new QComboBox(panel);
        fillBox(box, lineEndChoices());
        size = new IntegerEdit(panel);
        size->setSimpleValue(true);
        size->setMin(0);
        size->setMax(255);
        row(panel)->addWidget(box, 1);
        row(panel)->addWidget(size);
        // The size has no meaning for "None", so choosing that disables the field. activated comes
        // from the user's choice and not from setCurrentIndex(), so fill() has to set the enabled
        // state on its own.
        connect(box, &QComboBox::activated, this, [this, box, size, property] {
            size->setEnabled(box->currentData().toInt() != 0);
            mark(property);
        });
        connect(size, &ValueEdit::onChangeValue, this, [this, property] { mark(property); });
    };
    endPanel(opLineStart, QStringLiteral("Line start"), lineStartBox, lineStartEdit);
    endPanel(opLineEnd, QStringLiteral("Line end"), lineEndBox, lineEndEdit);

    auto boxPanel = [&](int property, const QString &caption, const QList<PropertyChoice> &choices) {
        QWidget *panel = addPanel(property, m_stylePage, caption);
        auto *box = new QComboBox(panel);
        fillBox(box, choices);
        row(panel)->addWidget(box, 1);
        // activated is not emitted by setCurrentIndex(), so showing the object's value in fill()
        // does not count as an edit. With currentIndexChanged it would.
        connect(box, &QComboBox::activated, this, [this, property] { mark(property); });
        return box;
    };
    lineStyleBox = boxPanel(opLineStyle, QStringLiteral("Line style"), lineStyleChoices());
    DIAGRAM_ASSERT(lineStyleBox->count() == 10, "PropertyEditor");
    textXAlignBox = boxPanel(opTextXAlign, QStringLiteral("Horizontal text alignment"),
                             horizontalAlignChoices(m_reducedAlign));
    // The order of these entries matters, unlike in the other boxes: fill() and writeProperties()
    // convert between index and value by adding or subtracting 1 rather than through the item
    // data.
    textYAlignBox = boxPanel(opTextYAlign, QStringLiteral("Vertical text alignment"),
                             {{"Top", -1}, {"Center", 0}, {"Bottom", 1}});
    layoutBox = boxPanel(opLayout, QStringLiteral("Layout"), layoutChoices());

    p = addPanel(opInnerBounds, m_stylePage, QStringLiteral("Link positions"));
    innerBoundsBox = new QCheckBox(QStringLiteral("Inner bounds"), p);
    row(p)->addWidget(innerBoundsBox);
    connect(innerBoundsBox, &QCheckBox::clicked, this, [this] { mark(opInnerBounds); });

    p = addPanel(opHalftone, m_stylePage, QStringLiteral("Bitmap scaling"));
    halftoneBox = new QCheckBox(QStringLiteral("Halftone"), p);
    row(p)->addWidget(halftoneBox);
    connect(halftoneBox, &QCheckBox::clicked, this, [this] { mark(opHalftone); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    fill();

    // Edits mark their property only once the shown values are in.
    connect(nameEdit, &QLineEdit::textEdited, this, [this] { mark(opName); });
    connect(textEdit, &QLineEdit::textEdited, this, [this] { mark(opText); });
    const std::array<FloatEdit *, 4> boundEdits = {leftEdit, topEdit, widthEdit, heightEdit};
    for (int i = 0; i < 4; ++i) {
        FloatEdit *e = boundEdits[size_t(i)];
        // Records which of the four fields was touched besides marking the property. Without the
        // separate bits, editing one side would write the rounded display values of the others
        // too.
        connect(e, &ValueEdit::onChangeValue, this, [this, i] {
            boundsEdited |= 1u << i;
            mark(opBounds);
        });
    }
    connect(lineWidthEdit, &ValueEdit::onChangeValue, this, [this] { mark(opLineWidth); });
    connect(angleEdit, &ValueEdit::onChangeValue, this, [this] {
        angleEdited = true;
        mark(opAngle);
    });
    // The marker has no entry in WriteOrder. Marking opAngle makes changedProperties non-zero,
    // without which executePropertyEditor() would return before writeBack() stores the link.
    connect(markerEdit, &ValueEdit::onChangeValue, this, [this] { mark(opAngle); });

    // The "Style" tab only when it has something to show.
    bool styleShown = false;
    // isHidden() tells whether a panel was hidden explicitly. isVisible() would not do, because it
    // is false for every panel as long as the dialog itself has not been shown.
    for (int n = 0; n <= LastObjectProperty; ++n)
        if (m_panels[n] && m_panels[n]->parentWidget() == m_stylePage && !m_panels[n]->isHidden())
            styleShown = true;
    pages->setTabVisible(1, styleShown);

    // Large enough to show every field of either page without scrolling,
    // as far as the screen allows.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Leaves a margin of 40 by 80 pixels for the window frame and the desktop. The fixed size is
    // used when no screen is known.
    const QSize room = screen ? screen->availableGeometry().size() - QSize(40, 80) : QSize(1200, 700);
    // The minimum sizes are set for a moment so that the dialog's sizeHint() takes in the full
    // content of both pages. They go back to zero before resize(), otherwise the user could not
    // make the dialog smaller than that.
    for (auto [box, page] : {std::pair{generalBox, m_generalPage}, std::pair{styleBox, m_stylePage}})
        box->setMinimumSize(page->sizeHint().boundedTo(room));
    const QSize fitted = sizeHint().expandedTo(QSize(380, 0)).boundedTo(room);
    for (QScrollArea *box : {generalBox, styleBox})
        box->setMinimumSize(0, 0);
    resize(fitted);
}

// Adds a captioned row for the property to the page and returns it for the caller to put its
// fields in. The row is made even when the object does not support the property, just hidden, so
// the field pointers are valid for every object.
QWidget *PropertyEditorDialog::addPanel(int property, QWidget *page, const QString &caption)
{
    auto *panel = new QFrame(page);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(4, 4, 4, 4);
    auto *label = new QLabel(caption + QLatin1Char(':'), panel);
    label->setMinimumWidth(110);
    label->setWordWrap(true);
    h->addWidget(label);
    m_panels[property] = panel;
    auto *pageLayout = static_cast<QVBoxLayout *>(page->layout());
    // Inserts before the last item, which is the stretch from makePage(). Panels therefore appear
    // in the order in which they are added.
    pageLayout->insertWidget(pageLayout->count() - 1, panel);
    panel->setHidden(!(m_supported & propertyBit(property)));
    return panel;
}

// Loads the object's values into the fields, converting them from design units and radians to what
// is shown. Unsupported properties are not read, and most of their hidden fields keep their
// initial state.
void PropertyEditorDialog::fill()
{
    auto has = [this](int n) { return (m_supported & propertyBit(n)) != 0; };
    auto get = [this](int n) { return m_object.getProperty(n); };
    if (has(opName))
        nameEdit->setText(get(opName).toString());
    if (has(opText))
        textEdit->setText(get(opText).toString());
    if (has(opBounds)) {
        const DesignRect b = get(opBounds).value<DesignRect>();
        leftEdit->setValue(b.left / m_unitFactor);
        topEdit->setValue(b.top / m_unitFactor);
        // The subtraction is done in double, so sides that lie far apart cannot overflow an
        // integer.
        widthEdit->setValue((double(b.right) - b.left) / m_unitFactor);
        heightEdit->setValue((double(b.bottom) - b.top) / m_unitFactor);
    }
    if (has(opLineWidth))
        lineWidthEdit->setValue(get(opLineWidth).toInt() / LineWidthUnit);
    if (has(opLineColor))
        lineColorPanel->setValue(get(opLineColor).toUInt());
    if (has(opFillColor))
        fillColorPanel->setValue(get(opFillColor).toUInt());
    if (has(opTextColor))
        textColorPanel->setValue(get(opTextColor).toUInt());
    auto showEnd = [&](int n, QComboBox *box, IntegerEdit *size) {
        const int v = has(n) ? get(n).toInt() : 0;
        // The low byte is the kind and the next byte the size: 0x0332 shows "Arrow 2" with size 3.
        // An unknown kind falls back to "None", which shows size 0 and disables the field.
        box->setCurrentIndex(std::max(0, entryOfValue(lineEndChoices(), v & 0xFF)));
        const bool sized = box->currentData().toInt() != 0;
        size->setValue(sized ? (v >> 8) & 0xFF : 0);
        size->setEnabled(sized);
    };
    showEnd(opLineStart, lineStartBox, lineStartEdit);
    showEnd(opLineEnd, lineEndBox, lineEndEdit);
    if (has(opLineStyle))
        lineStyleBox->setCurrentIndex(entryOfValue(lineStyleChoices(), get(opLineStyle).toInt() & 0xFF));
    if (has(opTextXAlign))
        textXAlignBox->setCurrentIndex(horizontalAlignEntry(get(opTextXAlign).toInt(), m_reducedAlign));
    // Maps -1, 0 and 1 to the entries 0, 1 and 2, that is top, center and bottom. Larger values
    // are shown as bottom.
    if (has(opTextYAlign))
        textYAlignBox->setCurrentIndex(std::clamp(get(opTextYAlign).toInt() + 1, -1, 2));
    if (has(opLinkPoints))
        linkPoints = get(opLinkPoints).value<FloatPointArray>();
    updateLinksCaption();
    if (has(opLayout))
        layoutBox->setCurrentIndex(entryOfValue(layoutChoices(), get(opLayout).toInt()));
    if (has(opInnerBounds))
        innerBoundsBox->setChecked(get(opInnerBounds).toInt() != 0);
    if (has(opAngle))
        angleEdit->setValue(get(opAngle).toDouble() * RadiansToShownDegrees);
    if (has(opHalftone))
        halftoneBox->setChecked(get(opHalftone).toInt() != 0);
    markerEdit->setValue(m_object.link);
}

void PropertyEditorDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The remembered page may be the "Style" tab, which is hidden for an object that has nothing
    // to show there. In that case the dialog opens on the first page with the name field ready for
    // typing.
    if (g_lastPage != 0 && g_lastPage < pages->count() && pages->isTabVisible(g_lastPage)) {
        pages->setCurrentIndex(g_lastPage);
        pages->currentWidget()->setFocus();
    } else {
        pages->setCurrentIndex(0);
        nameEdit->setFocus();
    }
}

void PropertyEditorDialog::done(int result)
{
    // Both accept() and reject() end in done(), so the page is remembered after Cancel as well.
    g_lastPage = pages->currentIndex();
    QDialog::done(result);
}

namespace {

// The properties in the order they are written back: the text before the
// bounds (a text object sizes itself), the bounds before what depends on
// them, and the link points before the angle.
constexpr int WriteOrder[] = {opName,  opText,        opBounds,    opTextXAlign, opTextYAlign, opLineWidth,
                              opLineColor, opFillColor, opTextColor, opLineStart, opLineEnd,   opLineStyle,
                              opLayout, opHalftone,   opLinkPoints, opAngle,     opInnerBounds};

} // namespace

// The link is written without looking at the marks, since it is not part of changedProperties.
// When the object is a PropertyBag it stands for several objects, and its angle is then written
// only if it was edited.
void PropertyEditorDialog::writeBack(DiagramObject &obj) const
{
    obj.link = roundInt(double(markerEdit->Value()));
    writeProperties(obj, dynamic_cast<PropertyBag *>(&obj) != nullptr);
}

// Writes the marked properties to one object, converting the shown values back to design units and
// radians. It changes nothing in the dialog, so it can be run for one object after another.
void PropertyEditorDialog::writeProperties(DiagramObject &obj, bool several) const
{
    for (int n : WriteOrder) {
        if (!(changedProperties & propertyBit(n)))
            continue;
        // The marks belong to the object the dialog was opened for. Objects in a mixed selection
        // may support less, and what they do not support is skipped.
        if (!(obj.supportedProperties() & propertyBit(n)))
            continue;
        QVariant value;
        switch (n) {
        case opName: value = nameEdit->text(); break;
        case opText: value = textEdit->text(); break;
        case opBounds: {
            // Only the sides that were edited change; the others keep their
            // exact position rather than the rounded shown value.
            DesignRect b = obj.getProperty(opBounds).value<DesignRect>();
            const auto edited = [this](int i) { return (boundsEdited & (1u << i)) != 0; };
            // Moving a side shifts the opposite one along, so the size stays the same. With a unit
            // factor of 1, left 100 and right 300, typing 150 for left gives right 350.
            if (edited(0)) {
                const int32_t w = b.right - b.left;
                b.left = roundInt(double(leftEdit->Value()) * m_unitFactor);
                b.right = b.left + w;
            }
            if (edited(1)) {
                const int32_t h = b.bottom - b.top;
                b.top = roundInt(double(topEdit->Value()) * m_unitFactor);
                b.bottom = b.top + h;
            }
            // Comes after the move, so that a new width is measured from the new left side. Left
            // 150 and width 80 typed together give right 230 with a unit factor of 1.
            if (edited(2))
                b.right = b.left + roundInt(double(widthEdit->Value()) * m_unitFactor);
            if (edited(3))
                b.bottom = b.top + roundInt(double(heightEdit->Value()) * m_unitFactor);
            value = QVariant::fromValue(b);
            break;
        }
        case opTextXAlign: value = textXAlignBox->currentData().toInt(); break;
        // Uses the position in the box, not the item data: entry 2 ("Bottom") is written as 1.
        case opTextYAlign: value = textYAlignBox->currentIndex() - 1; break;
        // The field counts quarter points, so 4 is one point and gives 4 * 222.25 = 889 design
        // units.
        case opLineWidth: value = roundInt(double(lineWidthEdit->Value()) * LineWidthUnit); break;
        case opLineColor: value = lineColorPanel->value(); break;
        case opFillColor: value = fillColorPanel->value(); break;
        case opTextColor: value = textColorPanel->value(); break;
        case opLineStart:
        case opLineEnd: {
            const QComboBox *box = n == opLineStart ? lineStartBox : lineEndBox;
            const IntegerEdit *size = n == opLineStart ? lineStartEdit : lineEndEdit;
            const int kind = box->currentData().toInt();
            // Puts the size into the byte above the kind: "Arrow 2" (0x32) with size 3 gives
            // 0x0332, as fill() takes it apart. "None" is written as plain 0, whatever the size
            // field holds.
            value = kind == 0 ? 0 : kind + size->Value() * 256;
            break;
        }
        // With no entry selected currentData() converts to 0, so a style that is not in the list
        // is written as "Solid" when the property is marked.
        case opLineStyle: value = std::max(0, lineStyleBox->currentData().toInt()); break;
        case opLayout:
            // continue inside the switch goes on with the next property of the loop, so
            // setProperty() is not reached and the object keeps its value. The angle case below
            // uses the same way out.
            if (layoutBox->currentIndex() < 0)
                continue;
            value = layoutBox->currentData().toInt();
            break;
        case opHalftone: value = int(halftoneBox->isChecked()); break;
        case opLinkPoints: value = QVariant::fromValue(linkPoints); break;
        case opAngle:
            // For a multiple selection only an edited angle turns the
            // objects; a changed marker alone leaves them as they are.
            if (!several || angleEdited)
                value = double(angleEdit->Value()) * ShownDegreesToRadians;
            else
                continue;
            break;
        case opInnerBounds: value = int(innerBoundsBox->isChecked()); break;
        default: continue;
        }
        obj.setProperty(n, value);
    }
}

// Applies the same edits to the selected objects of the list. Passing true for several keeps each
// object's own angle unless the angle field itself was edited.
void PropertyEditorDialog::writeToSelection(DiagramObjectList &list) const
{
    for (int32_t i = 0; i < list.Count; ++i) {
        DiagramObject *obj = list[i];
        if (!obj->selected)
            continue;
        writeProperties(*obj, true);
    }
}

// The editor works on its own copy of the points, so Cancel leaves linkPoints as it was. After OK
// the new points stay in this dialog until writeBack().
void PropertyEditorDialog::editLinkPoints()
{
    LinkPointEditorDialog editor(linkPoints, m_settings, this);
    if (runEditorDialog(editor) != QDialog::Accepted)
        return;
    linkPoints = editor.points;
    mark(opLinkPoints);
    updateLinksCaption();
}

void PropertyEditorDialog::clearLinkPoints()
{
    linkPoints.clear();
    mark(opLinkPoints);
    updateLinksCaption();
}

void PropertyEditorDialog::chooseColor(ColorValuePanel *panel)
{
    // The property is found from the panel, so a new colour panel needs a branch here too; the
    // assertion catches one that was left out.
    int property = -1;
    if (panel == lineColorPanel)
        property = opLineColor;
    else if (panel == fillColorPanel)
        property = opFillColor;
    else if (panel == textColorPanel)
        property = opTextColor;
    DIAGRAM_ASSERT(property >= 0, "PropertyEditor");
    // NoColor is a marker and not a colour, so the dialog starts from 0, which is black, instead.
    uint32_t color = panel->value() == NoColor ? 0 : panel->value();
    if (!executeColorDialog(color, this))
        return;
    panel->setValue(color);
    mark(property);
}

// Writes the object's current bitmap to a file straight away, independent of OK or Cancel. The
// name is asked for only when there is a bitmap to save.
void PropertyEditorDialog::exportBitmap()
{
    const LinearBitmap *bitmap = m_object.getProperty(opBitmap).value<const LinearBitmap *>();
    if (!bitmap)
        return;
    const QString name = exportFileName(BitmapLoaders::instance().saveFilter(), this);
    if (name.isEmpty())
        return;
    try {
        // Declared inside the try block so that its destructor has already run when the handler
        // shows the message, which then appears with the normal cursor.
        WaitCursor wait;
        LinearBitmap copy;
        copy.Assign(*bitmap);
        copy.saveToFile(name);
    } catch (const Exception &e) {
        DialogService::messageDlg(e.message(), DlgType::Error, mbOK, this);
    }
}

void PropertyEditorDialog::exportMetafile()
{
    const MetafilePicture picture = m_object.getProperty(opMetafile).value<MetafilePicture>();
    if (picture.isEmpty())
        return;
    const QString name = exportFileName(WmfLoader().saveFilter(), this);
    if (name.isEmpty())
        return;
    try {
        WaitCursor wait;
        // The file extension alone decides the format: "emf" in upper or lower case gives an
        // enhanced metafile, and anything else a Windows metafile.
        const bool enhanced = QFileInfo(name).suffix().compare(QLatin1String("EMF"), Qt::CaseInsensitive) == 0;
        const Metafile metafile = Metafile::fromBytes(picture.bytes());
        const Metafile::Kind kind = enhanced ? Metafile::Enhanced : Metafile::Windows;
        // A picture that already has the wanted kind is written as it is; converting happens just
        // when the kinds differ.
        const QByteArray bytes = metafile.kind() == kind ? metafile.bytes() : metafile.converted(kind).bytes();
        // Checked before the file is opened for writing, so a failed conversion does not replace
        // an existing file with an empty one.
        if (bytes.isEmpty())
            throw Exception(QStringLiteral("The picture could not be converted."));
        QString error;
        if (!writeFileAtomically(name, bytes, &error))
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(name, error));
    } catch (const Exception &e) {
        DialogService::messageDlg(e.message(), DlgType::Error, mbOK, this);
    }
}

void PropertyEditorDialog::updateLinksCaption()
{
    linksLabel->setText(QStringLiteral("%1 link points defined").arg(linkPoints.size()));
}

} // namespace diagram

namespace diagram {

// Returns true when edits were written back. Cancel, and OK without a marked edit, return false
// and leave the object alone, so the caller can tell whether anything was applied.
bool executePropertyEditor(DiagramObject &obj, const DiagramEditorSettings &settings, QWidget *parent)
{
    auto *bag = dynamic_cast<PropertyBag *>(&obj);
    // For a bag the caption shows how many objects are selected in its source list. A plain object
    // counts as one, and then the caption has no number.
    const int count = bag && bag->sourceList ? bag->sourceList->selectedCount() : 1;
    PropertyEditorDialog dialog(obj, settings, count, parent);
    if (runEditorDialog(dialog) != QDialog::Accepted || dialog.changedProperties == 0)
        return false;
    // For a multiple selection obj is the bag, so this writes to the bag itself. The real objects
    // get the edits from writeToSelection() just below.
    dialog.writeBack(obj);
    if (bag && bag->sourceList)
        dialog.writeToSelection(*bag->sourceList);
    return true;
}

// One selected object is edited directly, with its exact values. Two or more are gathered in a
// temporary bag, which needs sourceList set so that the edits find their way back to the layer's
// objects.
bool executeSelectionProperties(DiagramLayer &layer, const DiagramEditorSettings &settings, QWidget *parent)
{
    const int32_t count = layer.selectedCount();
    if (count == 0)
        return false;
    if (count == 1)
        return executePropertyEditor(*layer.lastSelected(), settings, parent);
    PropertyBag bag;
    bag.sourceList = &layer;
    bag.fillFromSelection(layer);
    return executePropertyEditor(bag, settings, parent);
}

// --- link point editor ------------------------------------------------------------------

namespace {

constexpr int PictureWidth = 137;
constexpr int PictureHeight = 89;
// Scales a grid step in design units to pixels of the small picture: a step of 2000 gives 3
// pixels.
constexpr double GridToPixels = 0.0015;

QString pointText(QPointF p)
{
    return QString::number(p.x(), 'f', 4) + QStringLiteral("  ") + QString::number(p.y(), 'f', 4);
}

} // namespace

// Works on a copy of the initial points, which the caller reads from points after OK. Points are
// fractions of the object's size, from 0 0 at the top left to 1 1 at the bottom right, as the
// labels around the picture show.
LinkPointEditorDialog::LinkPointEditorDialog(const FloatPointArray &initial, const DiagramEditorSettings &settings,
                                             QWidget *parent)
    : QDialog(parent), points(initial), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Link point editor"));
    auto *layout = new QHBoxLayout(this);
    pointList = new QListWidget(this);
    pointList->setObjectName(QStringLiteral("ListBox"));
    pointList->setFont(QFont(QStringLiteral("Courier New"), 9));
    pointList->installEventFilter(this);
    layout->addWidget(pointList, 1);

    auto *right = new QVBoxLayout;
    auto *frame = new QGridLayout;
    frame->addWidget(new QLabel(QStringLiteral("0  0"), this), 0, 0, Qt::AlignLeft);
    frame->addWidget(new QLabel(QStringLiteral("1  0"), this), 0, 1, Qt::AlignRight);
    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setFixedSize(PictureWidth, PictureHeight);
    picture->setCursor(Qt::CrossCursor);
    // A QLabel has no click signal, so mouse presses on the picture are caught in eventFilter().
    picture->installEventFilter(this);
    frame->addWidget(picture, 1, 0, 1, 2);
    frame->addWidget(new QLabel(QStringLiteral("0  1"), this), 2, 0, Qt::AlignLeft);
    frame->addWidget(new QLabel(QStringLiteral("1  1"), this), 2, 1, Qt::AlignRight);
    right->addLayout(frame);
    memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("textEdit"));
    memo->setReadOnly(true);
    memo->setMaximumHeight(60);
    right->addWidget(memo);
    auto *row = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Add"), this);
    auto *edit = new QPushButton(QStringLiteral("Edit"), this);
    auto *del = new QPushButton(QStringLiteral("Delete"), this);
    for (QPushButton *b : {add, edit, del}) {
        // An autoDefault button takes over Enter while it has the focus. Turning that off keeps
        // Enter from triggering Add, Edit or Delete.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    right->addLayout(row);
    auto *okRow = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    okRow->addWidget(ok);
    okRow->addWidget(cancel);
    right->addLayout(okRow);
    layout->addLayout(right);

    connect(add, &QPushButton::clicked, this, [this] { addPoint(); });
    connect(edit, &QPushButton::clicked, this, [this] { editSelected(); });
    connect(del, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(pointList, &QListWidget::itemDoubleClicked, this, [this] { editSelected(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    drawPicture();
    rebuildList(-1);
}

int LinkPointEditorDialog::gridPixels(int32_t gridStep)
{
    // Grids finer than a pixel of the small picture show one dot per pixel.
    return std::max(1, roundInt(gridStep * GridToPixels));
}

// Repaints the whole picture from points and the grid settings. The order counts: the points come
// last, so that a grid dot does not cover them.
void LinkPointEditorDialog::drawPicture()
{
    m_image = QImage(PictureWidth, PictureHeight, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is changed directly with setPixel()
        // and turned into a pixmap.
        QPainter p(&m_image);
        p.setPen(QColor(0x83, 0x00, 0x80));
        // A one pixel wide pen draws the right and bottom edges at x + width and y + height. The
        // size is therefore one less, or those edges would fall outside the image.
        p.drawRect(0, 0, PictureWidth - 1, PictureHeight - 1);
    }
    const int sx = gridPixels(m_settings.gridX);
    const int sy = gridPixels(m_settings.gridY);
    for (int y = 0; y < PictureHeight; y += sy)
        for (int x = 0; x < PictureWidth; x += sx)
            m_image.setPixel(x, y, qRgb(255, 0, 0));
    for (const QPointF &pt : points) {
        // A point at 1.0 gives pixel 137, one past the last column, so it is pulled back to 136.
        // setPixel() needs coordinates inside the image.
        const int x = std::clamp(roundInt(pt.x() * PictureWidth), 0, PictureWidth - 1);
        const int y = std::clamp(roundInt(pt.y() * PictureHeight), 0, PictureHeight - 1);
        m_image.setPixel(x, y, qRgb(0, 0, 0));
    }
    picture->setPixmap(QPixmap::fromImage(m_image));
}

// Fills the list in the order of points, so that a row number is also an index into points; the
// edit and delete methods depend on this. A negative selectRow selects the last entry.
void LinkPointEditorDialog::rebuildList(int selectRow)
{
    pointList->clear();
    for (const QPointF &p : points)
        pointList->addItem(pointText(p));
    // Limits the row to what is left. After deleting row 2 of three points, row 1 is selected, so
    // Delete can be pressed again at once.
    if (pointList->count() > 0)
        pointList->setCurrentRow(selectRow < 0 ? pointList->count() - 1 : std::min(selectRow, pointList->count() - 1));
    drawPicture();
}

// Snaps the click to the nearest grid position and adds it as a new point. The memo gets two lines
// for it, the pixel clicked and the pixel after snapping.
void LinkPointEditorDialog::pictureClicked(QPoint pixel)
{
    memo->appendPlainText(QStringLiteral("%1//%2").arg(pixel.x()).arg(pixel.y()));
    // The step is at least one pixel, which also keeps the divisions below from dividing by zero
    // when the grid step is 0.
    const double bx = std::max(1.0, m_settings.gridX * GridToPixels);
    const double by = std::max(1.0, m_settings.gridY * GridToPixels);
    // Rounds to a whole number of steps and then back to pixels. With a grid step of 2000 (3
    // pixels), a click at 10 gives 3 steps, so pixel 9 and the fraction 9 / 137 = 0.0657.
    const int x = std::clamp(roundInt(roundInt(pixel.x() / bx) * bx), 0, PictureWidth);
    // The upper limit is the full height and not the last pixel, so that a click near the edge can
    // give exactly 1.0. Across, with a step of 6 pixels, pixel 136 snaps to 138 and is limited to
    // 137, which is 1.0.
    const int y = std::clamp(roundInt(roundInt(pixel.y() / by) * by), 0, PictureHeight);
    memo->appendPlainText(QStringLiteral("%1//%2").arg(x).arg(y));
    points.append(QPointF(double(x) / PictureWidth, double(y) / PictureHeight));
    rebuildList(int(points.size()) - 1);
}

// Asks for both coordinates one after the other. The point is changed only when both were
// confirmed, so cancelling the second question also drops the first answer.
bool LinkPointEditorDialog::askPoint(QPointF &point)
{
    long double x = point.x();
    long double y = point.y();
    if (!editorInputFloat(QStringLiteral("Edit link point"), QStringLiteral("Horizontal (0-1):"), x, 0, 1, this))
        return false;
    if (!editorInputFloat(QStringLiteral("Edit link point"), QStringLiteral("Vertical (0-1):"), y, 0, 1, this))
        return false;
    point = QPointF(double(std::clamp<long double>(x, 0, 1)), double(std::clamp<long double>(y, 0, 1)));
    return true;
}

void LinkPointEditorDialog::addPoint()
{
    // The middle of the object is offered as the starting value.
    QPointF p(0.5, 0.5);
    if (!askPoint(p))
        return;
    points.append(p);
    rebuildList(int(points.size()) - 1);
}

void LinkPointEditorDialog::editSelected()
{
    const int row = pointList->currentRow();
    // currentRow() is -1 when nothing is selected, for instance in an empty list. A double click
    // and the Edit button both come through here.
    if (row < 0 || row >= points.size())
        return;
    QPointF p = points[row];
    if (!askPoint(p))
        return;
    points[row] = p;
    rebuildList(row);
}

void LinkPointEditorDialog::deleteSelected()
{
    const int row = pointList->currentRow();
    if (row < 0 || row >= points.size())
        return;
    points.removeAt(row);
    // Passes the deleted row on, so that the point that moved up into its place becomes the
    // selected one.
    rebuildList(row);
}

// Handles presses on the picture and the Delete key in the list. Returning true ends the handling
// there; other events go on to the base class, which the list needs for its normal keys.
bool LinkPointEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == picture && event->type() == QEvent::MouseButtonPress) {
        pictureClicked(static_cast<QMouseEvent *>(event)->position().toPoint());
        return true;
    }
    if (watched == pointList && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        deleteSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace diagram

} // namespace zorvo
