/*
 * Builds a dialog whose three clickable lines are plain labels. The constructor makes the dialog
 * the event filter of each of them, so hovering and clicking arrive in eventFilter, which tells
 * the labels apart by comparing pointers with the members. Web and mail clicks start something
 * outside and leave the box open; the update check can set a flag in the global settings dialog
 * and close it.
 */
#include "shell/main_window/about_dialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "shell/data/mail_sender.h"
#include "shell/data/shared_services.h"
#include "shell/settings/global_settings_dialog.h"

namespace zorvo {

const QString AboutDialog::HomePage = QStringLiteral("https://zorvo.example.org/");

namespace {

void setLinkColor(QLabel *label, const QColor &color)
{
    // palette() gives a read-only reference, so a copy is changed and set back; the label's other
    // colours stay as they were.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}
} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Zorvo"));
    auto *layout = new QVBoxLayout(this);

    versionLabel = new QLabel;
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    QFont f = versionLabel->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    versionLabel->setFont(f);
    layout->addWidget(versionLabel);

    // Fills the member through the reference before the filter is installed, because eventFilter
    // knows a label only by these members. The layout already belongs to the dialog, so addWidget
    // makes the label its child and the dialog deletes it.
    auto link = [&](QLabel *&label, const char *name, const QString &text) {
        label = new QLabel(text);
        label->setObjectName(QString::fromLatin1(name));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        layout->addWidget(label);
    };
    link(webLabel, "webLabel", HomePage);
    const QString supportAddress = MailSettings::read(settingsPath).supportAddress;
    link(mailLabel, "mailLabel", supportAddress.isEmpty() ? QStringLiteral("Send a mail") : supportAddress);
    link(checkNewVersionLabel, "checkNewVersionLabel", QStringLiteral("Check if new version available"));

    creditsText = new QPlainTextEdit;
    creditsText->setObjectName(QStringLiteral("creditsText"));
    creditsText->setReadOnly(true);
    creditsText->setPlainText(QStringLiteral(
        "Zorvo: a workbench for PIC programming in JAL, documents, diagrams and measurements.\n\n"
        "Built with Qt, QScintilla, zlib, libjpeg and CPython."));
    layout->addWidget(creditsText);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 320);
}

void AboutDialog::showEvent(QShowEvent *event)
{
    versionLabel->setText(QStringLiteral("Zorvo V2.6"));
    QDialog::showEvent(event);
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label || (label != webLabel && label != mailLabel && label != checkNewVersionLabel))
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        setLinkColor(label, Qt::blue);
        break;
    case QEvent::Leave:
        setLinkColor(label, Qt::black);
        break;
    case QEvent::MouseButtonRelease:
        if (label == webLabel) {
            QDesktopServices::openUrl(QUrl(HomePage));
        } else if (label == mailLabel) {
            sendSupportMail(this);
        } else if (theGlobalSettings && theGlobalSettings->checkForNewVersion()) {
            // Set before accept(), so that code running when the dialog closes already finds the
            // flag. Without a settings dialog, or when the check returns false, the box stays
            // open.
            theGlobalSettings->updateNow = true;
            accept();
        }
        // The release ends here for all three labels, whatever the click led to; Enter and Leave
        // still reach the base class.
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvo
