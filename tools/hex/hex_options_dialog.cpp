/*
 * Edits hex view settings as a list of "Name=Value" lines, with a live preview as the working
 * copy. setProperties loads the list into the preview and fills the option table from it; after
 * that each change in the table, the colour boxes or the font dialog is written to the preview
 * with applyPropertyList. OK applies all table rows once more and closes if they are accepted, and
 * properties then reads the result back from the preview, without the view's mode. After Cancel
 * the caller's list stays as it was.
 */
#include "tools/hex/hex_options_dialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "tools/hex/hex_view.h"

namespace zorvo {

namespace {

// One table row. The property is the name used in the preview's list, and the type decides both
// how fillPropertyList shows the value and how applyRow turns the cell's text back into a property
// value.
struct OptionRow {
    const char *caption;
    const char *property;
    enum Type { YesNo, Text, Char, Integer } type;
};

// The index here is also the table row. The count 15 is repeated in the constructor,
// fillPropertyList and applyRow, so adding or removing an option means changing all of them.
const OptionRow kRows[15] = {
    {"Fixed file size", "NoSizeChange", OptionRow::YesNo},
    {"Swap halfbytes (nibbles)", "SwapNibbles", OptionRow::YesNo},
    {"Show grid", "DrawGridLines", OptionRow::YesNo},
    {"OLE drag and drop", "OleDragDrop", OptionRow::YesNo},
    {"Create backups", "CreateBackup", OptionRow::YesNo},
    {"Backup file extension", "BackupExtension", OptionRow::Text},
    {"Clipboard text data has Hex format", "ClipboardAsHexText", OptionRow::YesNo},
    {"Preserve clipboard contents on close", "FlushClipboardAtShutDown", OptionRow::YesNo},
    {"Support foreign clipboard formats", "SupportsOtherClipFormats", OptionRow::YesNo},
    {"Use mouse wheel for zooming", "ZoomOnWheel", OptionRow::YesNo},
    {"Substitute whiteSpaces by", "MaskChar", OptionRow::Char},
    {"Max. size of Undo buffer (Byte)", "MaxUndo", OptionRow::Integer},
    {"Hex numbers in lower case", "HexLowerCase", OptionRow::YesNo},
    {"Gutter has 3D border", "DrawGutter3D", OptionRow::YesNo},
    {"Show ruler", "ShowRuler", OptionRow::YesNo},
};

// The colour items and the two properties each shows (text, back); an empty
// text property means the text colour is not used.
struct ColorItem {
    const char *caption;
    const char *text;
    const char *back;
};

// The index here is also the index in the colorItems box, and the count 8 is repeated in
// selectColorItem and setItemColors. Four items share "Colors.Background", so a new back colour
// for one of them changes the other three as well.
const ColorItem kColorItems[8] = {
    {"Offset", "Colors.Offset", "Colors.OffsetBackGround"},
    {"Current Offset", "Colors.CurrentOffset", "Colors.CurrentOffsetBackground"},
    {"Characters", "Font.Color", "Colors.Background"},
    {"Even Column", "Colors.EvenColumn", "Colors.Background"},
    {"Odd Column", "Colors.OddColumn", "Colors.Background"},
    {"Modified", "Colors.ChangedText", "Colors.ChangedBackground"},
    {"Grid", "Colors.Grid", "Colors.Background"},
    {"Active Field Background", "", "Colors.ActiveFieldBackground"},
};

// Properties that stay out of the result. setProperties makes the preview read-only and turns its
// insert mode off, and without this list those values would be handed to the caller after OK.
const char *const kLeftOut[] = {"ReadOnlyView", "AllowInsertMode", "CaretKind", "InsertMode"};

// The colours both boxes start with; setBoxColor adds others as they turn up.
const BgrColor kBoxColors[] = {clBlack, clMaroon, clGreen,  clOlive, clNavy,      clPurple, clTeal,
                             clGray,  clSilver, clRed,    clLime,  clYellow,    clBlue,   clFuchsia,
                             clAqua,  clWhite,  clMoneyGreen, clSkyBlue, clCream, clMedGray, clBtnFace};

// Returns the value of the first line with this name, in any letter case, or an empty string if
// there is none. Only the first '=' separates, so "BackupExtension=.a=b" gives ".a=b".
QString valueOf(const QStringList &list, const QString &name)
{
    for (const QString &line : list)
        if (line.section(QLatin1Char('='), 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return line.section(QLatin1Char('='), 1);
    return {};
}

} // namespace

// While a hook is set, executeHexOptions calls it in place of exec. It is static, so it stays set
// for later dialogs until it is emptied.
std::function<int(HexOptionsDialog &)> &hexOptionsDialogHook()
{
    static std::function<int(HexOptionsDialog &)> hook;
    return hook;
}

HexOptionsDialog::HexOptionsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hexOptionsDialog"));
    setWindowTitle(QStringLiteral("Hex Editor Options"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Preview:")), 0, 0);
    preview = new HexView;
    preview->setObjectName(QStringLiteral("preview"));
    {
        HexViewSettings s = preview->settings();
        s.font.height = 16;
        s.drawGridLines = false;
        preview->setSettings(s);
    }
    // Each byte value appears once, at the offset equal to itself, so the preview has a sample of
    // every character.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    preview->document().setOriginalData(all);
    preview->setModified(false);
    layout->addWidget(preview, 1, 0, 1, 2);
    preview->setMinimumHeight(80);
    layout->setRowStretch(1, 1);

    auto *colors = new QGroupBox(QStringLiteral("&Colors:"));
    auto *cl = new QGridLayout(colors);
    colorItems = new QComboBox;
    for (const ColorItem &c : kColorItems)
        colorItems->addItem(QString::fromLatin1(c.caption));
    // Adding the first item to an empty combo box selects it, so the selection is cleared again.
    // The signal is not connected yet; selectColorItem(-1) at the end of the constructor disables
    // the colour boxes.
    colorItems->setCurrentIndex(-1);
    cl->addWidget(colorItems, 0, 0, 1, 2);
    textLabel = new QLabel(QStringLiteral("&Text:"));
    backLabel = new QLabel(QStringLiteral("&Back:"));
    textColorBox = new QComboBox;
    backColorBox = new QComboBox;
    textLabel->setBuddy(textColorBox);
    backLabel->setBuddy(backColorBox);
    fillColorBoxes();
    cl->addWidget(textLabel, 1, 0);
    cl->addWidget(textColorBox, 1, 1);
    cl->addWidget(backLabel, 2, 0);
    cl->addWidget(backColorBox, 2, 1);
    layout->addWidget(colors, 2, 0);

    auto *props = new QGroupBox(QStringLiteral("&Properties:"));
    auto *pl = new QVBoxLayout(props);
    optionTable = new QTableWidget(15, 2);
    optionTable->setObjectName(QStringLiteral("optionTable"));
    optionTable->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    optionTable->verticalHeader()->hide();
    optionTable->setColumnWidth(0, 193);
    optionTable->setColumnWidth(1, 118);
    optionTable->horizontalHeader()->setStretchLastSection(true);
    // Every row in view: rows as high as a yes/no box, the table as high as
    // its fifteen rows; the preview takes what is left.
    optionTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The taller of a combo box and a text line with 6 pixels to spare: a 24 pixel box and a 15
    // pixel font give rows of 24, and fifteen of them need 360 pixels.
    optionTable->verticalHeader()->setDefaultSectionSize(
        std::max(QComboBox().sizeHint().height(), optionTable->fontMetrics().height() + 6));
    optionTable->setMinimumHeight(optionTable->horizontalHeader()->sizeHint().height()
                                  + 15 * optionTable->verticalHeader()->defaultSectionSize()
                                  + 2 * optionTable->frameWidth() + 2);
    optionTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pl->addWidget(optionTable);
    layout->addWidget(props, 2, 1);

    auto *buttons = new QHBoxLayout;
    fontButton = new QPushButton(QStringLiteral("&Font..."));
    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(fontButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons, 3, 0, 1, 2);

    // The rows are applied in order and the first one refused keeps the dialog open. Rows before
    // it have already reached the preview, which does no harm to the caller, as the list is read
    // back after acceptance.
    connect(okButton, &QPushButton::clicked, this, [this] {
        // A row still being edited counts.
        for (int r = 0; r < 15; ++r)
            if (!applyRow(r))
                return;
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(colorItems, &QComboBox::currentIndexChanged, this, &HexOptionsDialog::selectColorItem);
    // The activated signal comes from a choice by the user and not from setCurrentIndex. With
    // currentIndexChanged, showing an item's colours in selectColorItem would write them back
    // while the second box still held the colour of the previous item.
    connect(textColorBox, &QComboBox::activated, this, &HexOptionsDialog::colorBoxChosen);
    connect(backColorBox, &QComboBox::activated, this, &HexOptionsDialog::colorBoxChosen);
    // Changes made while the table is being filled are ignored. An emptied cell is not applied at
    // once, so a value can be cleared and typed anew; if it is still empty on OK, applyRow handles
    // it then.
    connect(optionTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling && item->column() == 1 && !item->text().isEmpty())
            applyRow(item->row());
    });
    connect(fontButton, &QPushButton::clicked, this, [this] {
        // A snapshot of the whole list, taken before the font dialog starts changing the preview.
        const QStringList kept = preview->propertyList();
        QFontDialog dialog(this);
        dialog.setOptions(QFontDialog::MonospacedFonts);
        QFont f(valueOf(kept, QStringLiteral("Font.Name")));
        f.setPixelSize(preview->settings().font.height);
        dialog.setCurrentFont(f);
        // Connected after setCurrentFont, so preselecting the present font does not write to the
        // preview; each font tried afterwards is shown there at once.
        connect(&dialog, &QFontDialog::currentFontChanged, this, [this](const QFont &font) {
            preview->applyPropertyList({QStringLiteral("Font.Name=") + font.family(),
                                        QStringLiteral("Font.Size=") + QString::number(font.pointSize())});
        });
        if (dialog.exec() == QDialog::Accepted) {
            const QFont font = dialog.selectedFont();
            preview->applyPropertyList({QStringLiteral("Font.Name=") + font.family(),
                                        QStringLiteral("Font.Size=") + QString::number(font.pointSize())});
        } else {
            preview->applyPropertyList(kept); // undoes what was tried
        }
    });
    selectColorItem(-1);
    resize(std::max(640, sizeHint().width()), std::max(520, minimumSizeHint().height() + 60));
}

// Each entry carries its colour as item data, which is what boxColor and setBoxColor work with.
// "Custom..." comes last and carries clNone as its mark, so clNone cannot also be offered as a
// colour.
void HexOptionsDialog::fillColorBoxes()
{
    for (QComboBox *box : {textColorBox, backColorBox}) {
        for (BgrColor c : kBoxColors) {
            QPixmap swatch(12, 12);
            swatch.fill(bgrToQColor(c));
            box->addItem(QIcon(swatch), colorToString(c), int(c));
        }
        box->addItem(QStringLiteral("Custom..."), int(clNone));
    }
}

BgrColor HexOptionsDialog::boxColor(QComboBox *box) const
{
    return BgrColor(box->currentData().toInt());
}

// Selects the colour, adding it first if the box lacks it. The new entry goes before "Custom...":
// with the 21 starting colours it gets index 21 and "Custom..." moves to 22. Later calls find it
// by its data, so it is not added twice.
void HexOptionsDialog::setBoxColor(QComboBox *box, BgrColor color)
{
    int index = box->findData(int(color));
    if (index < 0) {
        QPixmap swatch(12, 12);
        swatch.fill(bgrToQColor(color));
        box->insertItem(box->count() - 1, QIcon(swatch), colorToString(color), int(color));
        index = box->findData(int(color));
    }
    box->setCurrentIndex(index);
}

// Shows the colours of one item as the preview has them now. An index outside 0 to 7, such as -1
// for no selection, just disables the boxes. "Active Field Background" has no text property, so
// its text box is disabled and keeps the colour shown before.
void HexOptionsDialog::selectColorItem(int index)
{
    const bool any = index >= 0 && index < 8;
    const bool hasText = any && kColorItems[index].text[0] != '\0';
    textLabel->setEnabled(hasText);
    textColorBox->setEnabled(hasText);
    backLabel->setEnabled(any);
    backColorBox->setEnabled(any);
    if (!any)
        return;
    const QStringList list = preview->propertyList();
    BgrColor c = clBlack;
    // A value that stringToColor does not accept leaves the box as it is.
    if (hasText && stringToColor(valueOf(list, QString::fromLatin1(kColorItems[index].text)), c))
        setBoxColor(textColorBox, c);
    if (stringToColor(valueOf(list, QString::fromLatin1(kColorItems[index].back)), c))
        setBoxColor(backColorBox, c);
}

// Handles a choice in either box. sender names the box only when a signal made the call; on a
// direct call the custom colour step is skipped and the shown colours are applied.
void HexOptionsDialog::colorBoxChosen()
{
    auto *box = qobject_cast<QComboBox *>(sender());
    if (box && boxColor(box) == clNone) {
        const QColor chosen = QColorDialog::getColor(Qt::white, this);
        // A cancelled colour dialog leaves the box on "Custom...", so the item's colours are read
        // from the preview again to replace that mark before setItemColors uses it.
        if (chosen.isValid())
            setBoxColor(box, qcolorToBgr(chosen));
        else
            selectColorItem(colorItems->currentIndex());
    }
    setItemColors(boxColor(textColorBox), boxColor(backColorBox));
}

// Writes both colours of the selected item in one call and does nothing without a selection. For
// an item with no text property the text argument is ignored and a single line is sent.
void HexOptionsDialog::setItemColors(BgrColor text, BgrColor back)
{
    const int index = colorItems->currentIndex();
    if (index < 0 || index >= 8)
        return;
    QStringList lines;
    if (kColorItems[index].text[0] != '\0')
        lines << QString::fromLatin1(kColorItems[index].text) + QLatin1Char('=') + colorToString(text);
    lines << QString::fromLatin1(kColorItems[index].back) + QLatin1Char('=') + colorToString(back);
    preview->applyPropertyList(lines);
}

void HexOptionsDialog::setProperties(const QStringList &properties)
{
    preview->applyPropertyList(properties);
    fillPropertyList();
    // The preview never takes the caller's mode.
    HexViewSettings s = preview->settings();
    s.allowInsertMode = false;
    s.insertMode = false;
    s.readOnlyView = true;
    preview->setSettings(s);
    preview->document().overwrite(1, QByteArray(1, '\1')); // byte 1 shows the modified colours
    preview->setCursorPosition(0);
}

// Rebuilds the table from the preview and can be called again, as the table deletes the items and
// cell widgets it replaces. m_filling must stay set throughout, or each new item would be sent
// back to the preview through itemChanged.
void HexOptionsDialog::fillPropertyList()
{
    m_filling = true;
    colorItems->setCurrentIndex(-1);
    // Called directly because setCurrentIndex sends no signal if the index was already -1.
    selectColorItem(-1);
    const QStringList list = preview->propertyList();
    for (int r = 0; r < 15; ++r) {
        const OptionRow &row = kRows[r];
        auto *caption = new QTableWidgetItem(QString::fromLatin1(row.caption));
        caption->setFlags(Qt::ItemIsEnabled);
        optionTable->setItem(r, 0, caption);
        const QString value = valueOf(list, QString::fromLatin1(row.property));
        if (row.type == OptionRow::YesNo) {
            auto *box = new QComboBox;
            box->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
            box->setCurrentIndex(value == QLatin1String("True") ? 1 : 0);
            // The cell keeps the box's text in an item of its own, since applyRow reads the item
            // and not the box.
            optionTable->setItem(r, 1, new QTableWidgetItem(box->currentText()));
            optionTable->setCellWidget(r, 1, box);
            // Passes a choice on to the item, whose itemChanged then applies the row.
            connect(box, &QComboBox::currentTextChanged, this, [this, r](const QString &t) {
                optionTable->item(r, 1)->setText(t);
            });
        } else if (row.type == OptionRow::Char) {
            // The value is '#' and a character code: "#46" shows "." in the cell, while "#0" or a
            // missing value shows an empty one.
            const int code = value.mid(1).toInt();
            optionTable->setItem(r, 1, new QTableWidgetItem(code ? QString(QChar(code)) : QString()));
        } else {
            optionTable->setItem(r, 1, new QTableWidgetItem(value));
        }
    }
    // The property names whole; the values take the rest.
    optionTable->resizeColumnToContents(0);
    // The column is widened for long captions but not made narrower than the 193 pixels set in the
    // constructor.
    optionTable->setColumnWidth(0, std::max(optionTable->columnWidth(0), 193));
    m_filling = false;
}

// Sends one table row to the preview. A row that does not exist or has no item yet counts as
// success, since there is nothing to apply; false means a bad integer, already reported to the
// user, or a line the preview did not take.
bool HexOptionsDialog::applyRow(int r)
{
    if (r < 0 || r >= 15 || !optionTable->item(r, 1))
        return true;
    const OptionRow &row = kRows[r];
    const QString value = optionTable->item(r, 1)->text();
    QString text;
    switch (row.type) {
    case OptionRow::YesNo:
        text = value == QLatin1String("Yes") ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case OptionRow::Text:
        text = value;
        break;
    case OptionRow::Char:
        // The reverse of the step in fillPropertyList: "." becomes "#46", an empty cell "#0", and
        // of several characters the first one counts.
        text = QStringLiteral("#") + QString::number(value.isEmpty() ? 0 : value[0].unicode());
        break;
    case OptionRow::Integer: {
        bool ok = false;
        // The leading "0" makes an empty cell read as 0 and leaves "12" at 12. It also turns "-5"
        // into "0-5", which fails to parse, so signed values are refused along with letters and
        // numbers too large for 64 bits.
        const qlonglong n = (QStringLiteral("0") + value.trimmed()).toLongLong(&ok);
        if (!ok) {
            DialogService::messageDlg(QStringLiteral("'%1' is not a valid integer value").arg(value), DlgType::Error,
                                      mbOK, this);
            return false;
        }
        text = QString::number(n);
        break;
    }
    }
    return preview->applyPropertyList({QString::fromLatin1(row.property) + QLatin1Char('=') + text});
}

// Returns the preview's whole list, including properties that have no control in this dialog,
// except the names in kLeftOut.
QStringList HexOptionsDialog::properties() const
{
    QStringList out;
    for (const QString &line : preview->propertyList()) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        bool leftOut = false;
        for (const char *n : kLeftOut)
            leftOut = leftOut || name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
        if (!leftOut)
            out << line;
    }
    return out;
}

// Takes the current list and replaces it after OK; any other result returns false with the list
// untouched.
bool executeHexOptions(QStringList &properties, QWidget *parent)
{
    HexOptionsDialog dialog(parent);
    dialog.setProperties(properties);
    const int result = hexOptionsDialogHook() ? hexOptionsDialogHook()(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    properties = dialog.properties();
    return true;
}

} // namespace zorvo
