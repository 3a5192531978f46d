#pragma once
// A small stay-on-top window with a caption and a read-only text (the help
// pop-up of the code tree and of F1 in the text). Escape or a mouse click
// anywhere outside it closes it, and so does F1 while it has the keyboard.
#include <QWidget>

class QPlainTextEdit;

namespace zorvo {

class OnTopMessage : public QWidget
{
    Q_OBJECT
public:
    explicit OnTopMessage(QWidget *parent = nullptr);
    QPlainTextEdit *messageText = nullptr;

    // Caption, text and size from the text: the widest line (at least 50)
    // plus 20 wide, the lines times the height of "fg35" plus 30 high.
    void showText(const QString &caption, const QStringList &lines, const QPoint &topLeft);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace zorvo
