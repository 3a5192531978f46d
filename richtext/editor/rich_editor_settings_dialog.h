#pragma once
// "Wysiwyg Settings": the tab colour of rich-text windows, shown on a panel
// that opens the colour picker when clicked.
#include <QDialog>

#include "platform/tcolor.h"

class ColorPanel;
class QPushButton;

class RichEditorSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RichEditorSettingsDialog(TColor tabColor, QWidget *parent = nullptr);
    TColor tabColor() const { return m_color; }
    void setTabColor(TColor color);
    // The panel's click: the colour picker below the panel's middle.
    void chooseColor();

    ColorPanel *tabColorPanel = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    TColor m_color;
};
