#pragma once
// "Image Manager Commands": the outside image program and its three command
// templates, with two example sets to fill in. OK takes the texts; closing
// the dialog otherwise leaves the settings as they were.
#include <QDialog>

#include "tools/images/image_commands.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zorvo {

class ImageCommandsDialog : public QDialog
{
    Q_OBJECT
public:
    // `withSeparate`: the image manager's "Process Files Separate" box; the
    // file browser has none.
    explicit ImageCommandsDialog(bool withSeparate, QWidget *parent = nullptr);

    void setSettings(const ImageCommandSettings &settings);
    ImageCommandSettings settings() const;

    QLineEdit *programEdit = nullptr;
    QLineEdit *rotateLeftEdit = nullptr;
    QLineEdit *rotateRightEdit = nullptr;
    QLineEdit *flipEdit = nullptr;
    QCheckBox *separateBox = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *imageMagickButton = nullptr;
    QPushButton *jpegtranButton = nullptr;

private:
    bool m_withSeparate;
};

} // namespace zorvo
