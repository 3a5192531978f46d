#pragma once
// The "About Zorvo" box: version, home page, support mail, the update check
// and the credits.
#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString HomePage;
    static const QString SupportAddress;

    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *versionLabel = nullptr;
    QLabel *webLabel = nullptr;
    QLabel *mailLabel = nullptr;
    QLabel *checkNewVersionLabel = nullptr;
    QPlainTextEdit *creditsText = nullptr;

    // How the support mail is sent (the mail service, once it exists);
    // without one the desktop's mail program is asked.
    static void setMailSender(std::function<void(const QString &to, const QString &subject)> sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
