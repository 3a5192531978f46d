#pragma once
// "SMS import errors": the list of gaps and refused blocks found while an
// SMS recording was converted. One hidden instance is made at start-up;
// after a conversion that found any, a new one is filled and shown modally.
#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace zorvo {

class SmsImportErrorsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SmsImportErrorsDialog(QWidget *parent = nullptr);

    QPlainTextEdit *errorList = nullptr;
    QPushButton *closeButton = nullptr;

    // The hidden start-up instance (created on first use).
    static SmsImportErrorsDialog *instance();
    static void destroyInstance();
    // Shows `lines` in a new dialog, modally, and frees it.
    static void showErrors(const QStringList &lines, QWidget *parent = nullptr);
    // Tests run the modal dialog through this instead of exec().
    static std::function<int(QDialog *)> &dialogRunner();
};

} // namespace zorvo
