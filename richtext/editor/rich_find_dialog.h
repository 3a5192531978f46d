#pragma once
// The rich-text editor's find dialog: the text, "Match case", "Match whole
// word only" and the direction. Its Find button reports the text and the
// options and closes the dialog.
#include <QDialog>

#include "richtext/editor/rich_text_search.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zorvo {

class RichFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RichFindDialog(QWidget *parent = nullptr);

    QString findText() const;
    void setFindText(const QString &text);
    FindDialogOptions options() const;
    void setOptions(FindDialogOptions options);

    QLineEdit *textEdit = nullptr;
    QCheckBox *matchCaseCheck = nullptr;
    QCheckBox *wholeWordCheck = nullptr;
    QRadioButton *upRadio = nullptr;
    QRadioButton *downRadio = nullptr;
    QPushButton *findButton = nullptr;
    QPushButton *cancelButton = nullptr;

signals:
    void find(const QString &text, FindDialogOptions options);
};

} // namespace zorvo
