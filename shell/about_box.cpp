/*
 * Builds the About dialog and makes three of its labels act as links. The constructor installs the
 * dialog as the labels' event filter, so hovering and clicks both arrive in eventFilter. A click
 * opens the home page, starts a mail or runs the update check, which can close the dialog. The
 * mail sender is shared by all instances and can be set before any dialog exists.
 */
#include "shell/about_box.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "shell/global_prefs.h"

const QString TAboutBox::HomePage = QStringLiteral("https://zorvo.example.org/");
const QString TAboutBox::SupportAddress = QStringLiteral("support@zorvo.example.org");

namespace {
// While this is empty, a click on the mail label falls back to a mailto address.
std::function<void(const QString &, const QString &)> g_mailSender;

void setLinkColor(QLabel *label, const QColor &color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}
} // namespace

void TAboutBox::setMailSender(std::function<void(const QString &, const QString &)> sender)
{
    g_mailSender = std::move(sender);
}

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Zorvo"));
    auto *layout = new QVBoxLayout(this);

    label_version = new QLabel;
    label_version->setObjectName(QStringLiteral("label_version"));
    QFont f = label_version->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    label_version->setFont(f);
    layout->addWidget(label_version);

    // Takes the member pointer by reference, because eventFilter recognises a link by comparing
    // the watched object with these members. QLabel has no clicked signal, hence the filter.
    auto link = [&](QLabel *&label, const char *name, const QString &text) {
        label = new QLabel(text);
        label->setObjectName(QString::fromLatin1(name));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        layout->addWidget(label);
    };
    link(label_web, "label_web", HomePage);
    link(label_mail, "label_mail", SupportAddress);
    link(Label_check_new_version, "Label_check_new_version", QStringLiteral("Check if new version available"));

    Memo_credits = new QPlainTextEdit;
    Memo_credits->setObjectName(QStringLiteral("Memo_credits"));
    Memo_credits->setReadOnly(true);
    Memo_credits->setPlainText(QStringLiteral(
        "Zorvo: a workbench for PIC programming in JAL, documents, diagrams and measurements.\n\n"
        "Built with Qt, QScintilla, zlib, libjpeg and CPython."));
    layout->addWidget(Memo_credits);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 320);
}

// The version label stays empty until the dialog is shown.
void TAboutBox::showEvent(QShowEvent *event)
{
    label_version->setText(QStringLiteral("Zorvo V2.6"));
    QDialog::showEvent(event);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label || (label != label_web && label != label_mail && label != Label_check_new_version))
        return QDialog::eventFilter(watched, event);
    // Enter and Leave still travel on to the label after the recolouring, while a release on a
    // link ends here with true.
    switch (event->type()) {
    case QEvent::Enter:
        setLinkColor(label, Qt::blue);
        break;
    case QEvent::Leave:
        setLinkColor(label, Qt::black);
        break;
    case QEvent::MouseButtonRelease:
        if (label == label_web) {
            QDesktopServices::openUrl(QUrl(HomePage));
        } else if (label == label_mail) {
            // The sender gets the subject as plain text; in the mailto address its space must be
            // written as %20.
            if (g_mailSender)
                g_mailSender(SupportAddress, QStringLiteral("Zorvo V2.6"));
            else
                QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + SupportAddress
                                               + QStringLiteral("?subject=Zorvo%20V2.6")));
        } else if (Form_global_preferences && Form_global_preferences->CheckForNewVersion()) {
            // Set before accept(), so code that continues after the dialog closes already finds
            // the flag.
            Form_global_preferences->UpdateNow = true;
            accept();
        }
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
