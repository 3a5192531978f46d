#pragma once
// The "Paste special" dialog: the clipboard formats the diagram can take,
// one of which the user picks.
#include <QDialog>

class QListWidget;

namespace zorvo {

namespace diagram {

class PasteSpecialDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasteSpecialDialog(QWidget *parent = nullptr);

    // Each item carries its format number as item data.
    QListWidget *listBox = nullptr;
};

} // namespace diagram

} // namespace zorvo
