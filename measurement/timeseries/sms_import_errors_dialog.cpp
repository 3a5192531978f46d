/*
 * Builds the dialog that lists conversion problems in a read-only text box, and keeps one instance
 * of it in a file-level pointer that is made on first request. Showing errors leaves that instance
 * alone: it fills a separate dialog on the stack, which is gone when the call returns.
 */
#include "measurement/timeseries/sms_import_errors_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvo {

namespace {
SmsImportErrorsDialog *g_instance = nullptr;
}

SmsImportErrorsDialog::SmsImportErrorsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_SMS_errors"));
    setWindowTitle(QStringLiteral("SMS import errors"));
    resize(480, 360);
    auto *layout = new QVBoxLayout(this);
    errorList = new QPlainTextEdit;
    errorList->setObjectName(QStringLiteral("errorList"));
    errorList->setReadOnly(true);
    errorList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(errorList);
    auto *panel = new QHBoxLayout;
    panel->addStretch();
    closeButton = new QPushButton(QStringLiteral("Close"));
    panel->addWidget(closeButton);
    layout->addLayout(panel);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

SmsImportErrorsDialog *SmsImportErrorsDialog::instance()
{
    if (!g_instance)
        g_instance = new SmsImportErrorsDialog;
    return g_instance;
}

void SmsImportErrorsDialog::destroyInstance()
{
    // The reset to null lets a later instance() build a new dialog; deleting null does nothing, so
    // a second call is harmless.
    delete g_instance;
    g_instance = nullptr;
}

std::function<int(QDialog *)> &SmsImportErrorsDialog::dialogRunner()
{
    // Empty until a caller assigns through the returned reference, and while it is empty
    // showErrors uses exec().
    static std::function<int(QDialog *)> runner;
    return runner;
}

void SmsImportErrorsDialog::showErrors(const QStringList &lines, QWidget *parent)
{
    SmsImportErrorsDialog dialog(parent);
    dialog.errorList->setPlainText(lines.join(QLatin1Char('\n')));
    if (dialogRunner())
        dialogRunner()(&dialog);
    else
        dialog.exec();
}

} // namespace zorvo
