#pragma once
// "Hex Editor Options": the hex view's options, colours and font, shown on a
// preview view. It works on a property list (name=value lines) and gives a
// new one back after OK; the view's mode (read-only view, insert mode) is
// never part of the result.
#include <QDialog>
#include <QStringList>

#include <functional>

#include "platform/bgr_color.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zorvo {

class HexView;

class HexOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HexOptionsDialog(QWidget *parent = nullptr);

    // Applies the list to the preview and fills the option rows from it.
    void setProperties(const QStringList &properties);
    // The preview's list without ReadOnlyView, AllowInsertMode, CaretKind and InsertMode.
    QStringList properties() const;

    // Row r (0 .. 14) of the option table applied to the preview; false when
    // its value cannot be read (the property keeps its value).
    bool applyRow(int row);
    void selectColorItem(int index);
    // A colour chosen in the text (fore) or back box of the current item.
    void setItemColors(BgrColor text, BgrColor back);

    HexView *preview = nullptr;
    QComboBox *colorItems = nullptr;
    QLabel *textLabel = nullptr;
    QLabel *backLabel = nullptr;
    QComboBox *textColorBox = nullptr;
    QComboBox *backColorBox = nullptr;
    QTableWidget *optionTable = nullptr;
    QPushButton *fontButton = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    void fillPropertyList();
    void fillColorBoxes();
    void colorBoxChosen();
    BgrColor boxColor(QComboBox *box) const;
    void setBoxColor(QComboBox *box, BgrColor color);
    bool m_filling = false;
};

// Shows the dialog modally; true after OK with `properties` replaced.
bool executeHexOptions(QStringList &properties, QWidget *parent = nullptr);

// Tests answer the dialog through this hook instead of a modal box.
std::function<int(HexOptionsDialog &)> &hexOptionsDialogHook();

} // namespace zorvo
