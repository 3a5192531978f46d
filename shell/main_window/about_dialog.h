#pragma once
// The "About Zorvo" box: version, home page, support mail, the update check
// and the credits. The mail label shows the support address of the settings
// file (section "mail"), or "Send a mail" when none is set, and opens the
// compose window of the desktop's mail program.
#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace zorvo {

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString HomePage;

    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *versionLabel = nullptr;
    QLabel *webLabel = nullptr;
    QLabel *mailLabel = nullptr;
    QLabel *checkNewVersionLabel = nullptr;
    QPlainTextEdit *creditsText = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

} // namespace zorvo
