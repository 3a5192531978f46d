#pragma once
// Asks for a line number between 1 and the document's line count.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zorvo {

class GotoLineDialog : public QDialog
{
    Q_OBJECT
public:
    explicit GotoLineDialog(QWidget *parent = nullptr);

    int maxLine = 0;    // set by the caller: the number of lines
    int chosenLine = 0; // the result after OK

    QLineEdit *lineEdit = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // Keeps the dialog open with a message for a number out of range.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace zorvo
