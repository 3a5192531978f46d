/*
 * Shows the dialog that creates a table or edits an existing one, and carries the outcome into the
 * document. showFor starts from the settings kept by shared(), takes over the values of an
 * existing table, runs the dialog on a copy and writes back only after it was accepted. Inside the
 * dialog, m_preview holds the cell colours and m_values the rest, while the controls keep their
 * own state until result() collects it. Each change of look goes through refreshPreview, which
 * stores colours and border data in the preview items for PreviewDelegate to paint.
 */
#include "richtext/tables/table_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>
#include <memory>

#include "platform/ini_file.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/format/format_tool_panels.h"
#include "richtext/model/rich_document.h"

namespace zorvo {

namespace {

// refreshPreview writes these three roles and PreviewDelegate reads them, so both must agree on
// the types: flags, pixels and a QColor.
constexpr int BordersRole = Qt::UserRole + 1;
constexpr int LineWidthRole = Qt::UserRole + 2;
constexpr int LineColorRole = Qt::UserRole + 3;

// Draws a preview cell's visible sides in the border colour and width.
class PreviewDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class paints background and text first; the border bands must come after it or
        // they would be covered.
        QStyledItemDelegate::paint(p, option, index);
        const int sides = index.data(BordersRole).toInt();
        const int width = index.data(LineWidthRole).toInt();
        if (width <= 0 || sides == 0)
            return;
        p->save();
        const QColor color = index.data(LineColorRole).value<QColor>();
        const QRect r = option.rect;
        const auto line = [&](int flag, QRect band) {
            if (sides & flag)
                p->fillRect(band, color);
        };
        line(RichCellBorder::Left, QRect(r.left(), r.top(), width, r.height()));
        line(RichCellBorder::Top, QRect(r.left(), r.top(), r.width(), width));
        // QRect::right() is the last pixel inside, hence the + 1: in a cell from 0 to 79 with
        // width 2 the band starts at 78 and fills 78 and 79. The bottom band works the same way.
        line(RichCellBorder::Right, QRect(r.right() - width + 1, r.top(), width, r.height()));
        line(RichCellBorder::Bottom, QRect(r.left(), r.bottom() - width + 1, r.width(), width));
        p->restore();
    }
};

// A cell without a colour shows the page colour, and white when the page has none either.
QColor shown(BgrColor color, BgrColor page)
{
    const BgrColor c = color == clNone ? page : color;
    return c == clNone ? QColor(Qt::white) : bgrToQColor(c);
}

} // namespace

// Empty unless set. When set, it is used in place of the chooser from FormatToolPanels.
std::function<bool(BgrColor &, BgrColor, const QString &)> &TableDialog::colorChooser()
{
    static std::function<bool(BgrColor &, BgrColor, const QString &)> chooser;
    return chooser;
}

// Empty unless set. When set, showFor calls it instead of exec() and takes its result as accepted
// or not.
std::function<bool(TableDialog *)> &TableDialog::runner()
{
    static std::function<bool(TableDialog *)> run;
    return run;
}

// Works on copies of `values`, so the caller sees no change until it asks for result(). The
// controls are filled before refreshPreview runs at the end, because that reads the button groups
// and the top-border box.
TableDialog::TableDialog(const TableProperties &values, bool editing, bool previewClickable, QWidget *parent)
    : QDialog(parent), m_values(values), m_preview(values.preview()), m_clickable(previewClickable)
{
    setObjectName(QStringLiteral("tableDialog"));
    setWindowTitle(editing ? QStringLiteral("Edit Table") : QStringLiteral("Create Table"));
    auto *layout = new QVBoxLayout(this);

    preview = new QTableWidget(TablePreview::Size, TablePreview::Size, this);
    preview->setObjectName(QStringLiteral("RVE_table"));
    preview->horizontalHeader()->hide();
    preview->verticalHeader()->hide();
    preview->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    preview->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    preview->setShowGrid(false);
    preview->setSelectionMode(QAbstractItemView::NoSelection);
    preview->setItemDelegate(new PreviewDelegate(preview));
    preview->setMinimumSize(320, 140);
    // A disabled preview also blocks typing into the two count cells, not just the choice of
    // colours.
    preview->setEnabled(previewClickable);
    // The top right cell holds the column count and the bottom left one the row count; result()
    // reads the texts back from these two places.
    const QString texts[TablePreview::Size][TablePreview::Size] = {
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("..."), QString::number(values.columns)},
        {QStringLiteral("2"), QStringLiteral("All"), QStringLiteral(" "), QStringLiteral(" ")},
        {QStringLiteral("..."), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")},
        {QString::number(values.rows), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")}};
    for (int r = 0; r < TablePreview::Size; ++r)
        for (int c = 0; c < TablePreview::Size; ++c) {
            auto *item = new QTableWidgetItem(texts[r][c]);
            const TablePreview::Pick kind = TablePreview::pickAt(r, c);
            const bool count = kind == TablePreview::Pick::ColumnCount || kind == TablePreview::Pick::RowCount;
            // Only the count cells are editable, so the edit triggers set below have no effect on
            // the others.
            item->setFlags(count ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::ItemIsEnabled);
            if (count)
                item->setToolTip(kind == TablePreview::Pick::ColumnCount ? QStringLiteral("Number of Columns")
                                                                         : QStringLiteral("Number of Rows"));
            preview->setItem(r, c, item);
        }
    preview->setEditTriggers(QAbstractItemView::AllEditTriggers);
    connect(preview, &QTableWidget::cellClicked, this, &TableDialog::clickPreview);
    layout->addWidget(preview);
    // The two count cells carry no caption of their own: say which is which.
    countsLabel = new QLabel(QStringLiteral("Number of Columns: the cell top right; Number of Rows: the cell bottom "
                                            "left (click to type)"),
                             this);
    countsLabel->setObjectName(QStringLiteral("countsLabel"));
    countsLabel->setWordWrap(true);
    layout->addWidget(countsLabel);

    auto *row1 = new QHBoxLayout;
    borderColorLabel = new QPushButton(QStringLiteral("Border Color"), this);
    borderColorLabel->setObjectName(QStringLiteral("label_border_color"));
    borderColorLabel->setFlat(true);
    connect(borderColorLabel, &QPushButton::clicked, this, &TableDialog::chooseBorderColor);
    row1->addWidget(borderColorLabel);
    // Builds a titled row of radio buttons whose ids are the positions in `captions`. Those ids
    // are the indexes kept in TableProperties, so reordering the captions would change the meaning
    // of saved values.
    auto radioGroup = [this](const char *name, const QString &title, const QStringList &captions, int checked,
                             QButtonGroup *&group) {
        auto *box = new QGroupBox(title, this);
        box->setObjectName(QString::fromLatin1(name));
        auto *l = new QHBoxLayout(box);
        group = new QButtonGroup(box);
        for (int i = 0; i < captions.size(); ++i) {
            auto *b = new QRadioButton(captions[i], box);
            group->addButton(b, i);
            l->addWidget(b);
        }
        // An index without a button leaves the group unchecked; checkedId() is then -1.
        if (QAbstractButton *b = group->button(checked))
            b->setChecked(true);
        // idClicked comes from user clicks and not from setChecked, so setting the initial choice
        // triggers no refresh.
        connect(group, &QButtonGroup::idClicked, this, [this] { refreshPreview(); });
        return box;
    };
    row1->addWidget(radioGroup("rg_linewidth", QStringLiteral("Border Width"),
                               {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")},
                               values.borderWidthIndex, lineWidthGroup));
    onlyTopBorderBox = new QCheckBox(QStringLiteral("Only Top Border"), this);
    onlyTopBorderBox->setObjectName(QStringLiteral("cb_top_border"));
    // Set before the connection is made: a refresh at this point would reach the alignment groups,
    // which do not exist yet.
    onlyTopBorderBox->setChecked(values.onlyTopBorder);
    connect(onlyTopBorderBox, &QCheckBox::toggled, this, [this] { refreshPreview(); });
    row1->addWidget(onlyTopBorderBox);
    layout->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    row2->addWidget(radioGroup("rg_hor_align", QStringLiteral("Horizontal Alignment"),
                               {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")},
                               values.horizontalAlign, horizontalGroup));
    row2->addWidget(radioGroup("rg_ver_align", QStringLiteral("Vertical Alignment"),
                               {QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")},
                               values.verticalAlign, verticalGroup));
    layout->addLayout(row2);

    auto *row3 = new QHBoxLayout;
    auto *widthBox = new QGroupBox(QStringLiteral("Table Width"), this);
    auto *wl = new QHBoxLayout(widthBox);
    widthEdit = new QLineEdit(values.widthText(), widthBox);
    widthEdit->setObjectName(QStringLiteral("Edit_table_width"));
    widthEdit->setMaxLength(9);
    percentButton = new QRadioButton(QStringLiteral("%"), widthBox);
    percentButton->setObjectName(QStringLiteral("percentButton"));
    pixelsButton = new QRadioButton(QStringLiteral("Pixels"), widthBox);
    pixelsButton->setObjectName(QStringLiteral("pixelsButton"));
    (values.widthInPercent() ? percentButton : pixelsButton)->setChecked(true);
    // Connected after the initial choice, so opening the dialog never alters the width it was
    // given.
    connect(percentButton, &QRadioButton::toggled, this, &TableDialog::onPercent);
    wl->addWidget(widthEdit);
    wl->addWidget(percentButton);
    wl->addWidget(pixelsButton);
    row3->addWidget(widthBox);
    repeatTopRowBox = new QCheckBox(QStringLiteral("Repeat TopRow"), this);
    repeatTopRowBox->setObjectName(QStringLiteral("cb_repeat_toprow"));
    repeatTopRowBox->setChecked(values.repeatTopRow);
    row3->addWidget(repeatTopRowBox);
    row3->addStretch();
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row3->addWidget(okButton);
    row3->addWidget(cancel);
    layout->addLayout(row3);

    refreshPreview();
}

// Reads the current state of the controls and rewrites all preview items. It is safe to call at
// any time after construction and changes neither m_values nor m_preview.
void TableDialog::refreshPreview()
{
    const int width = TableProperties::borderWidthFor(lineWidthGroup->checkedId());
    // Without a border colour the lines are drawn black.
    const QColor line = m_values.borderColor == clNone ? QColor(Qt::black) : bgrToQColor(m_values.borderColor);
    const int h = horizontalGroup->checkedId();
    const int v = verticalGroup->checkedId();
    // Ids 0 and 2 are the two ends; anything else, also -1 for no choice, gives the centre.
    const Qt::Alignment align = (h == 0 ? Qt::AlignLeft : h == 2 ? Qt::AlignRight : Qt::AlignHCenter)
                                | (v == 0 ? Qt::AlignTop : v == 2 ? Qt::AlignBottom : Qt::AlignVCenter);
    for (int r = 0; r < TablePreview::Size; ++r)
        for (int c = 0; c < TablePreview::Size; ++c) {
            QTableWidgetItem *item = preview->item(r, c);
            item->setBackground(shown(m_preview.colors[r][c], m_values.dialogColor));
            item->setTextAlignment(align);
            item->setData(BordersRole, TablePreview::borders(r, c, onlyTopBorderBox->isChecked()));
            item->setData(LineWidthRole, width);
            item->setData(LineColorRole, line);
        }
    QPalette pal = borderColorLabel->palette();
    // The caption of the button doubles as a sample of the border colour.
    pal.setColor(QPalette::ButtonText, line);
    borderColorLabel->setPalette(pal);
}

// Runs on both switches, but limits the number only when percent is turned on: "640" becomes
// "100", "80" stays. Text that is no number is left as typed.
void TableDialog::onPercent(bool on)
{
    bool ok = false;
    if (on && widthEdit->text().trimmed().toLongLong(&ok) > 100 && ok)
        widthEdit->setText(QStringLiteral("100"));
}

bool TableDialog::pick(BgrColor &color)
{
    const BgrColor page = m_values.dialogColor;
    // The chooser works on a copy that starts at the page colour when the cell has none; `color`
    // is written only after a choice, so cancelling leaves it untouched.
    BgrColor c = color == clNone ? page : color;
    bool chosen = false;
    if (colorChooser()) {
        chosen = colorChooser()(c, page, QStringLiteral("transparent"));
    } else if (FormatToolPanels::colorChooser()) {
        const QPoint at = QCursor::pos();
        chosen = FormatToolPanels::colorChooser()(at.x(), at.y(), c, page, QStringLiteral("transparent"));
    }
    // stored() converts the chosen colour to the form kept in the preview.
    if (chosen)
        color = m_values.stored(c);
    return chosen;
}

// Receives the clicks on the preview. A count cell opens for typing; any other cell asks for a
// colour.
void TableDialog::clickPreview(int row, int column)
{
    if (!m_clickable || row < 0 || column < 0 || row >= TablePreview::Size || column >= TablePreview::Size)
        return;
    const TablePreview::Pick kind = TablePreview::pickAt(row, column);
    if (kind == TablePreview::Pick::ColumnCount || kind == TablePreview::Pick::RowCount) {
        preview->editItem(preview->item(row, column));
        return;
    }
    BgrColor color = m_preview.colors[row][column];
    if (!pick(color))
        return;
    // The kind of the clicked cell, not its row and column, tells paint() what to colour. The
    // change stays in m_preview until result() passes it on.
    m_preview.paint(kind, color);
    refreshPreview();
}

void TableDialog::chooseBorderColor()
{
    BgrColor color = m_values.borderColor;
    const BgrColor page = m_values.dialogColor;
    // Passed to the chooser as it is, clNone included, and stored without the conversion that
    // pick() applies.
    BgrColor c = color;
    bool chosen = false;
    if (colorChooser()) {
        chosen = colorChooser()(c, page, QStringLiteral("transparent"));
    } else if (FormatToolPanels::colorChooser()) {
        const QPoint at = QCursor::pos();
        chosen = FormatToolPanels::colorChooser()(at.x(), at.y(), c, page, QStringLiteral("transparent"));
    }
    if (!chosen)
        return;
    m_values.borderColor = c;
    refreshPreview();
}

// Builds the values from the controls without changing the dialog, so it can be called after the
// dialog has closed.
TableProperties TableDialog::result() const
{
    TableProperties v = m_values;
    // A group with nothing checked reports -1, which would be no valid index; it counts as the
    // first choice. The two alignments are treated alike.
    v.borderWidthIndex = std::max(lineWidthGroup->checkedId(), 0);
    v.onlyTopBorder = onlyTopBorderBox->isChecked();
    v.horizontalAlign = std::max(horizontalGroup->checkedId(), 0);
    v.verticalAlign = std::max(verticalGroup->checkedId(), 0);
    v.repeatTopRow = repeatTopRowBox->isChecked();
    // The typed texts are handed over raw, together with the preview colours; accept() has the
    // task of turning them into values.
    v.accept(preview->item(0, TablePreview::Size - 1)->text(), preview->item(TablePreview::Size - 1, 0)->text(),
             widthEdit->text(), percentButton->isChecked(), m_preview);
    return v;
}

// One set of values for the whole program, created on the first call. That call also fixes the
// settings file: later arguments are ignored, and an empty name means nothing is loaded or saved.
TableProperties &TableDialog::shared(const QString &settingsFile)
{
    static std::unique_ptr<TableProperties> values;
    static QString file;
    if (!values) {
        values = std::make_unique<TableProperties>();
        file = settingsFile;
        if (!file.isEmpty()) {
            values->load(IniFile(file));
            // Saving waits for the end of the program, so the values last only for the session if
            // it ends without aboutToQuit.
            if (QCoreApplication *app = QCoreApplication::instance())
                QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
                    IniFile ini(file);
                    values->save(ini);
                    ini.updateFile();
                });
        }
    }
    return *values;
}

// Returns true only when the document was changed. A null `table` means a new one is created at
// the caret.
bool TableDialog::showFor(RichTextEditorWindow *window, QTextTable *table)
{
    if (!window || window->documentView->isReadOnly())
        return false;
    RichDocument &doc = window->document();
    TableProperties &kept = shared(window->settingsFile());
    // A copy, so cancelling leaves the shared values as they were.
    TableProperties values = kept;
    // Set before the dialog is built, because the preview and the colour choosers use it as the
    // page colour.
    values.dialogColor = doc.styleSet().backgroundColor;
    RichItem item;
    bool clickable = true;
    if (table) {
        item = doc.tableItem(table);
        if (!item.table)
            return false;
        // The width the table takes up in the current layout, given to takeFrom along with the
        // stored table.
        const int present = int(doc.textDocument()->documentLayout()->frameBoundingRect(table).width());
        // takeFrom also decides whether the preview may be clicked.
        clickable = values.takeFrom(*item.table, present);
    }
    TableDialog dialog(values, table != nullptr, clickable, window);
    const bool accepted = runner() ? runner()(&dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return false;
    values = dialog.result();
    // Accepted values become the starting point of the next dialog, after editing as well as after
    // creating.
    kept = values;
    if (table) {
        // Works on a copy of the stored table, so whatever applyTo does not touch keeps its value
        // when setTableLook receives the result.
        RichTable changed = *item.table;
        values.applyTo(changed);
        doc.setTableLook(table, changed);
    } else {
        RichItem added;
        added.style = RichItemStyle::Table;
        added.table = std::make_shared<RichTable>(values.newTable());
        QTextCursor at = window->documentView->textCursor();
        // The cursor from textCursor() is a copy: clearing its selection leaves the one in the
        // view alone, and the table goes in at the caret position.
        at.clearSelection();
        doc.insertItems(at, {added});
    }
    window->setModified(true);
    return true;
}

} // namespace zorvo
