#pragma once
// The dialog in which the user picks one image of a multi-image icon or
// cursor file and the colour that stands for its transparent pixels.
#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

namespace zorvo {

namespace diagram {

class DoubleBufferedPanel;
class IconFileImageList;
class PanelFrame;

class IconSelectionForm : public QDialog
{
    Q_OBJECT
public:
    IconSelectionForm(const IconFileImageList &list, uint32_t transparentColor, QWidget *parent = nullptr);

    // The lines of the selection box, one per image.
    QStringList lines() const;
    int selectedIndex() const;
    void setSelectedIndex(int index);
    uint32_t transparentColor() const { return color; }
    void setTransparentColor(uint32_t value);
    QString colorText() const;

private:
    void selectionChanged();
    void chooseColor();

    const IconFileImageList &list;
    uint32_t color;
    QComboBox *selectBox;
    DoubleBufferedPanel *panelFrame;
    PanelFrame *colorPanel;
    QLabel *colorLabel;
};

// Shows the dialog (through the dialog service, so tests answer it: the
// shown text is the box's lines joined by "\n", the input the chosen index,
// optionally followed by ";" and the colour as "$rrggbb"). Returns the chosen
// index or -1.
int chooseIconImage(const IconFileImageList &list, uint32_t &transparentColor);
// Makes the icon loader ask through chooseIconImage.
void installIconSelectionDialog();

} // namespace diagram

} // namespace zorvo
