#pragma once
// "Wysiwyg Settings": the tab colour of rich-text windows, shown on a panel
// that opens the colour picker when clicked.
#include <QDialog>

#include "platform/bgr_color.h"

class QPushButton;

namespace zorvo {

class ColorPanel;

class RichEditorSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RichEditorSettingsDialog(BgrColor tabColor, QWidget *parent = nullptr);
    BgrColor tabColor() const { return m_color; }
    void setTabColor(BgrColor color);
    // The panel's click: the colour picker below the panel's middle.
    void chooseColor();

    ColorPanel *tabColorPanel = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    BgrColor m_color;
};

} // namespace zorvo
