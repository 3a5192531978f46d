/*
 * Builds and runs two modal dialogs that differ in when they act: the page list changes the
 * document at once, while the page settings wait in their controls until they are applied after
 * OK. The list keeps its rows in the order of the document's pages, so a row number serves as a
 * page index and both sides have to change together. In the settings dialog lengths are shown in
 * the display unit and turned back into design units with the same factor. Both are run through
 * runEditorDialog, so a hook can stand in for exec().
 */
#include "diagram/editor/page_dialogs.h"

#include "codecs/streams/stream_errors.h"
#include "diagram/editor/dialog_hooks.h"
#include "diagram/model/object_list.h"
#include "diagram/widgets/message_form.h"
#include "diagram/widgets/panel_frame.h"
#include "expression/value_edits.h"
#include "platform/delphi_math.h"
#include "platform/small_helpers.h"
#include "platform/bgr_color.h"
#include "shell/color/color_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zorvo {

namespace diagram {

namespace {

// Holds the index a page had when the dialog opened. It travels with the item, so later moves and
// deletions leave it as it was.
constexpr int PageIndexRole = Qt::UserRole + 1;

// The FormatFloat pattern of a unit's decimals.
QString unitFormat(int decimals)
{
    // 2 decimals give "0.00", none gives "0" without a point.
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
}

} // namespace

// --- rearrange pages ---------------------------------------------------------------

RearrangePagesDialog::RearrangePagesDialog(DiagramDocument &container, int selectedIndex, QWidget *parent)
    : QDialog(parent), m_container(container)
{
    setWindowTitle(QStringLiteral("Rearrange pages"));
    auto *layout = new QHBoxLayout(this);
    pageList = new QListWidget(this);
    pageList->setObjectName(QStringLiteral("PageListBox"));
    // Rows and pages start in the same order; the code below depends on it when it uses a row as
    // an index into the container.
    for (int32_t i = 0; i < container.Count; ++i) {
        auto *item = new QListWidgetItem(pageTitle(container[i], i), pageList);
        item->setData(PageIndexRole, i);
    }
    layout->addWidget(pageList, 1);
    auto *buttons = new QVBoxLayout;
    auto addButton = [&](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // A push button in a dialog takes the Enter key while it has the focus. Turning that off
        // leaves Enter to OK.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    upButton = addButton(QStringLiteral("&Up"), "UpButton");
    downButton = addButton(QStringLiteral("&Down"), "DownButton");
    deleteButton = addButton(QStringLiteral("De&lete"), "DeleteButton");
    renameButton = addButton(QStringLiteral("&Rename"), "RenameButton");
    buttons->addStretch(1);
    okButton = addButton(QStringLiteral("OK"), "OKButton");
    okButton->setDefault(true);
    layout->addLayout(buttons);

    connect(upButton, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(renameButton, &QPushButton::clicked, this, [this] { renameSelected(); });
    // The one button both confirms and cancels: every change is already made.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(pageList, &QListWidget::currentRowChanged, this, [this] { updateControlStates(); });
    connect(pageList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Keys go to the widget with the focus first, and the list has uses of its own for some of
    // them. With the filter on the dialog and its controls the shortcuts work wherever the focus
    // is.
    for (QWidget *w : std::initializer_list<QWidget *>{this, pageList, upButton, downButton, deleteButton,
                                                        renameButton, okButton})
        w->installEventFilter(this);
    setTopLeftAnchors(this);
    // Without pages the upper limit would be -1, below the lower one, which std::clamp does not
    // allow.
    if (container.Count > 0)
        pageList->setCurrentRow(std::clamp(selectedIndex, 0, int(container.Count) - 1));
    // Needed for an empty document, where no row is set and no signal brings the buttons up to
    // date.
    updateControlStates();
}

int RearrangePagesDialog::selectedIndex() const { return pageList->currentRow(); }

// The enabled states are more than looks: moveSelected() and the keyboard shortcuts read them to
// tell whether a move is possible. They must be renewed after each change of the list.
void RearrangePagesDialog::updateControlStates()
{
    const int row = pageList->currentRow();
    const int count = pageList->count();
    upButton->setEnabled(row > 0);
    downButton->setEnabled(row >= 0 && row < count - 1);
    // One page has to remain, so deletion needs at least two.
    deleteButton->setEnabled(count >= 2);
    renameButton->setEnabled(row >= 0);
}

void RearrangePagesDialog::refreshEntry(int row)
{
    QListWidgetItem *item = pageList->item(row);
    // The page comes from the current row, the number for its title from the index it had at the
    // start.
    item->setText(pageTitle(m_container[row], item->data(PageIndexRole).toInt()));
}

// Moves the selected page by one place, up with -1 and down with 1. The button's state stands for
// the range check: up is enabled from row 1 on and down before the last row, so the target row
// exists.
void RearrangePagesDialog::moveSelected(int delta)
{
    const int row = pageList->currentRow();
    QPushButton *button = delta < 0 ? upButton : downButton;
    if (row < 0 || !button->isEnabled())
        return;
    const int to = row + delta;
    m_container.moveItem(row, to);
    // Taking the item out changes the list's current row. The old row is therefore read at the
    // top, and the selection is set again on the item's new place.
    QListWidgetItem *item = pageList->takeItem(row);
    pageList->insertItem(to, item);
    pageList->setCurrentRow(to);
    changed = true;
    updateControlStates();
}

void RearrangePagesDialog::deleteSelected()
{
    const int row = pageList->currentRow();
    // The Delete key comes here without regard to the button, so the rule that one page remains is
    // checked again.
    if (row < 0 || m_container.Count <= 1)
        return;
    if (styleMessageDlg(QStringLiteral("Delete diagram page?"), DlgType::Confirmation, mbYesNo, this) != mrYes)
        return;
    // Page and item go together, or later rows would name the wrong page. takeItem hands the item
    // over, so it has to be deleted here.
    m_container.Delete(row);
    delete pageList->takeItem(row);
    // The row above is selected next: after row 3 that is row 2, and after row 0 it stays 0.
    pageList->setCurrentRow(std::max(0, row - 1));
    changed = true;
    updateControlStates();
}

void RearrangePagesDialog::renameSelected()
{
    const int row = pageList->currentRow();
    if (row < 0)
        return;
    DiagramPage *page = m_container[row];
    // The query edits a copy, so a cancelled one leaves the page's title alone.
    QString title = page->title;
    QString caption = renameButton->text();
    // The caption is reused as the query's title, without the mark of the shortcut key: "&Rename"
    // becomes "Rename".
    caption.remove(QLatin1Char('&'));
    if (!styleInputQuery(caption, QStringLiteral("Page title (empty for auto):"), title, false, 180, this))
        return;
    page->title = title;
    refreshEntry(row);
    changed = true;
}

// Ctrl with Up or Down moves the page, Delete removes it and F2 renames it. Returning true keeps
// the key from the widget it was meant for.
bool RearrangePagesDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        if (ctrl && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            QPushButton *button = key->key() == Qt::Key_Up ? upButton : downButton;
            // At the end of the list the key is not taken and goes on to the usual handling.
            if (button->isEnabled()) {
                moveSelected(key->key() == Qt::Key_Up ? -1 : 1);
                return true;
            }
        } else if (key->key() == Qt::Key_Delete) {
            deleteSelected();
            // Taken even if nothing was deleted, after a refusal or with one page left.
            return true;
        } else if (key->key() == Qt::Key_F2) {
            renameSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int executeRearrangePages(DiagramDocument &container, int selectedIndex, bool &changed, QWidget *parent)
{
    RearrangePagesDialog dialog(container, selectedIndex, parent);
    // The result is not looked at: changes are made in the container while the dialog is open, so
    // closing it in another way does not undo them. The changed flag tells the caller about them.
    runEditorDialog(dialog);
    changed = dialog.changed;
    const int index = dialog.selectedIndex();
    // A document without pages has no current row and fails this check.
    DIAGRAM_ASSERT(index >= 0, "RearrangePages");
    return index;
}

// --- page and editor settings ----------------------------------------------------------

PagePropertiesDialog::PagePropertiesDialog(const DiagramPage &page, const DiagramDocument &container,
                                           uint32_t tabColor, const DiagramEditorSettings &settings, QWidget *parent)
    : QDialog(parent), tabColorValue(tabColor)
{
    setWindowTitle(QStringLiteral("Page / Editor Settings"));
    const DisplayUnit &unit = displayUnit(settings.displayUnits);
    // Kept for the way back: apply() and takePrinterPage() must use the factor the fields were
    // filled with.
    m_unitFactor = unit.factor;
    auto *layout = new QVBoxLayout(this);

    auto *sizeBox = new QGroupBox(QStringLiteral("Page size"), this);
    auto *sizeGrid = new QGridLayout(sizeBox);
    const QString suffix = QString::fromLatin1(unit.suffix).trimmed();
    // Edit and label are passed as references to pointers, so the helper sets the dialog's own
    // members.
    auto sizeRow = [&](int row, const QString &caption, FloatEdit *&edit, QLabel *&unitLabel, long double value) {
        sizeGrid->addWidget(new QLabel(caption, sizeBox), row, 0);
        edit = new FloatEdit(sizeBox);
        edit->setSimpleValue(true);
        edit->setFormatString(unitFormat(unit.decimals));
        edit->setMin(0);
        edit->setMax(1e7);
        edit->setValue(value);
        sizeGrid->addWidget(edit, row, 1);
        unitLabel = new QLabel(suffix, sizeBox);
        sizeGrid->addWidget(unitLabel, row, 2);
    };
    // A width of 529200 design units shows as 210 in millimetres, 529200 / 2520.
    sizeRow(0, QStringLiteral("Width"), widthEdit, unitLabel1, page.width / m_unitFactor);
    sizeRow(1, QStringLiteral("Height"), heightEdit, unitLabel2, page.height / m_unitFactor);
    widthEdit->setObjectName(QStringLiteral("WidthEdit"));
    heightEdit->setObjectName(QStringLiteral("HeightEdit"));
    rotateButton = new QPushButton(QStringLiteral("Rotate"), sizeBox);
    printerButton = new QPushButton(QStringLiteral("Get printer page format"), sizeBox);
    sizeGrid->addWidget(rotateButton, 2, 0);
    sizeGrid->addWidget(printerButton, 2, 1, 1, 2);
    applyToAllBox = new QCheckBox(QStringLiteral("&Apply to all pages"), sizeBox);
    applyToAllBox->setChecked(true);
    // With one page the box stays checked but disabled, which is why apply() asks for both states.
    applyToAllBox->setEnabled(container.Count > 1);
    sizeGrid->addWidget(applyToAllBox, 3, 0, 1, 3);
    layout->addWidget(sizeBox);

    auto *gridBox = new QGroupBox(QStringLiteral("Grid"), this);
    gridBox->setObjectName(QStringLiteral("rg_grid"));
    auto *gridLayout = new QVBoxLayout(gridBox);
    gridGroup = new QButtonGroup(this);
    const char *items[] = {"1/10  inch", "1/20  inch", "1 mm", "2mm", "5 mm"};
    for (int i = 0; i < 5; ++i) {
        auto *b = new QRadioButton(QString::fromLatin1(items[i]), gridBox);
        // The button's number is its row in the table of gridStepOfItem(), so captions and steps
        // must keep the same order.
        gridGroup->addButton(b, i);
        gridLayout->addWidget(b);
    }
    gridGroup->button(itemOfGridStep(settings.gridX))->setChecked(true);
    gridVisibleBox = new QCheckBox(QStringLiteral("Grid visible"), gridBox);
    gridVisibleBox->setObjectName(QStringLiteral("cb_grid_visible"));
    gridVisibleBox->setChecked(settings.showGrid);
    gridLayout->addWidget(gridVisibleBox);
    layout->addWidget(gridBox);

    auto *tabRow = new QHBoxLayout;
    tabRow->addWidget(new QLabel(QStringLiteral("Tab Color"), this));
    tabColorPanel = new QLabel(this);
    tabColorPanel->setObjectName(QStringLiteral("panel_tab_color"));
    tabColorPanel->setFrameShape(QFrame::Panel);
    tabColorPanel->setFrameShadow(QFrame::Raised);
    // Without this the label would not paint the palette colour that showTabColor() sets.
    tabColorPanel->setAutoFillBackground(true);
    tabColorPanel->setMinimumSize(60, 20);
    tabColorPanel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; the press is caught in eventFilter().
    tabColorPanel->installEventFilter(this);
    tabRow->addWidget(tabColorPanel);
    tabRow->addStretch(1);
    layout->addLayout(tabRow);
    showTabColor();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the fields were filled, so the starting values don't count as an edit.
    connect(widthEdit, &ValueEdit::onChangeValue, this, [this] { sizeChanged(); });
    connect(heightEdit, &ValueEdit::onChangeValue, this, [this] { sizeChanged(); });
    connect(rotateButton, &QPushButton::clicked, this, [this] { rotatePage(); });
    connect(printerButton, &QPushButton::clicked, this, [this] {
        QPageLayout chosen;
        bool ok = false;
        if (editorDialogHooks().printerSetup) {
            ok = editorDialogHooks().printerSetup(chosen);
        } else {
            QPrinter printer;
            QPageSetupDialog setup(&printer, this);
            ok = setup.exec() == QDialog::Accepted;
            // The setup dialog writes its choice into the printer, so the layout is read from
            // there after it has closed.
            chosen = printer.pageLayout();
        }
        if (ok)
            takePrinterPage(chosen);
    });
}

bool PagePropertiesDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabColorPanel && event->type() == QEvent::MouseButtonPress) {
        chooseTabColor();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int32_t PagePropertiesDialog::gridStepOfItem(int item)
{
    // The steps are in design units, rounded to whole ones: a tenth of an inch is 6400.8 and
    // becomes 6401, a twentieth is 3200.4 and becomes 3200. The metric ones are 1, 2 and 5 times
    // 2520.
    static const int32_t steps[] = {6401, 3200, 2520, 5040, 12600};
    // checkedId() gives -1 when no button is checked; that too falls back to the first step.
    return steps[item >= 0 && item < 5 ? item : 0];
}

// The reverse of gridStepOfItem(). 6401 has no case of its own, as it shares item 0 with steps
// that are not in the table.
int PagePropertiesDialog::itemOfGridStep(int32_t step)
{
    switch (step) {
    case 2520: return 2;
    case 3200: return 1;
    case 5040: return 3;
    case 12600: return 4;
    default: return 0;
    }
}

void PagePropertiesDialog::sizeChanged()
{
    // OK is open just while both fields hold valid numbers, so apply() does not meet a half typed
    // one after a normal accept.
    okButton->setEnabled(widthEdit->valid() && heightEdit->valid());
    sizeEdited = true;
}

// Swaps the two fields. The width is kept aside first, since the second line overwrites it.
void PagePropertiesDialog::rotatePage()
{
    const long double w = widthEdit->Value();
    widthEdit->setValue(heightEdit->Value());
    heightEdit->setValue(w);
    // Set here as well, so that the swap counts as an edit whether or not setValue reports a
    // change.
    sizeEdited = true;
}

void PagePropertiesDialog::takePrinterPage(const QPageLayout &layout)
{
    // The physical sheet in inches, turned with the chosen orientation.
    const QRectF inches = layout.fullRect(QPageLayout::Inch);
    // Inches become design units and then the display unit. A sheet 8.5 inches wide gives 544068
    // units, shown as 215.9 in millimetres.
    widthEdit->setValue(inches.width() * 64008 / m_unitFactor);
    heightEdit->setValue(inches.height() * 64008 / m_unitFactor);
    sizeEdited = true;
}

void PagePropertiesDialog::showTabColor()
{
    QPalette p = tabColorPanel->palette();
    p.setColor(QPalette::Window, bgrToQColor(BgrColor(tabColorValue)));
    tabColorPanel->setPalette(p);
}

void PagePropertiesDialog::chooseTabColor()
{
    BgrColor color = BgrColor(tabColorValue);
    bool ok = false;
    if (editorDialogHooks().selectColor) {
        // The hook works on a copy; what it leaves there is taken over if it returns true.
        uint32_t c = tabColorValue;
        ok = editorDialogHooks().selectColor(c);
        color = BgrColor(c);
    } else {
        // The panel is a child of the dialog, so its geometry is in the dialog's coordinates and
        // the dialog maps it to the screen.
        const QPoint at = mapToGlobal(tabColorPanel->geometry().topLeft());
        ok = selectColor(at.x() + tabColorPanel->width() / 2, at.y() - 20, color, BgrColor(tabColorValue),
                         QStringLiteral("auto"));
    }
    if (ok) {
        tabColorValue = uint32_t(color);
        showTabColor();
    }
}

// Carries the controls over to the settings, the tab colour and the page sizes. The result tells
// whether sizes were written; grid and colour are stored even when it is false.
bool PagePropertiesDialog::apply(DiagramPage &page, DiagramDocument &container, uint32_t &tabColor,
                                 DiagramEditorSettings &settings)
{
    settings.gridX = gridStepOfItem(gridGroup->checkedId());
    // The dialog offers one step, so both directions get the same.
    settings.gridY = settings.gridX;
    settings.showGrid = gridVisibleBox->isChecked();
    tabColor = tabColorValue;
    settings.tabColor = tabColorValue;
    const bool applyAll = applyToAllBox->isEnabled() && applyToAllBox->isChecked();
    // With "all pages" on, the sizes are written even if nobody edited them, since the other pages
    // may differ from this one.
    if (!sizeEdited && !applyAll)
        return false;
    // Back from the display unit to whole design units: 210 mm times 2520 is 529200. The fields
    // allow 0, which becomes 1, so a page has no empty side.
    const int32_t w = int32_t(std::max<int64_t>(1, delphi::Round(double(widthEdit->Value()) * m_unitFactor)));
    const int32_t h = int32_t(std::max<int64_t>(1, delphi::Round(double(heightEdit->Value()) * m_unitFactor)));
    page.width = w;
    page.height = h;
    if (applyAll)
        for (int32_t i = 0; i < container.Count; ++i) {
            container[i]->width = w;
            container[i]->height = h;
        }
    return true;
}

bool executePageProperties(DiagramPage &page, DiagramDocument &container, uint32_t &tabColor,
                           DiagramEditorSettings &settings, QWidget *parent)
{
    PagePropertiesDialog dialog(page, container, tabColor, settings, parent);
    // On cancel nothing is applied, and page, settings and colour keep their values. False
    // therefore stands for a cancel as well as for an OK that wrote no sizes.
    if (runEditorDialog(dialog) != QDialog::Accepted)
        return false;
    return dialog.apply(page, container, tabColor, settings);
}

} // namespace diagram

} // namespace zorvo
