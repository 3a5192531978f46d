#include "jal/compile/compile_progress_window.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CompileProgressWindow::CompileProgressWindow(const QString &objectName, const QString &title,
                                             const QString &stopCaption, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(objectName);
    setWindowTitle(title);
    resize(383, 220);
    auto *layout = new QVBoxLayout(this);
    messageText = new QPlainTextEdit(this);
    messageText->setObjectName("messageText");
    messageText->setReadOnly(true);
    okButton = new QPushButton("OK", this);
    okButton->setObjectName("okButton");
    okButton->hide();
    connect(okButton, &QPushButton::clicked, this, &QWidget::hide);
    stopButton = new QPushButton(stopCaption, this);
    stopButton->setObjectName(stopCaption.toLower() + "Button");
    stopButton->hide();
    connect(stopButton, &QPushButton::clicked, this, [this] {
        stopRequested = true;
        stopButton->setEnabled(false);
    });
    layout->addWidget(messageText);
    layout->addWidget(okButton);
    layout->addWidget(stopButton);
}

void CompileProgressWindow::addLine(const QString &text)
{
    messageText->appendPlainText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
