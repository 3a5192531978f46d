#pragma once
// The small on-top window a compile writes its progress into: a message list,
// an OK button for when it is done and a button that asks the running
// compiler to end.
#include <QWidget>

#include <atomic>

class QPlainTextEdit;
class QPushButton;

namespace zorvo {

class CompileProgressWindow : public QWidget
{
    Q_OBJECT
public:
    CompileProgressWindow(const QString &objectName, const QString &title,
                          const QString &stopCaption, QWidget *parent = nullptr);
    QPlainTextEdit *messageText = nullptr;
    QPushButton *okButton = nullptr;
    // Shown while the compiler runs: ends the compiler this program started.
    QPushButton *stopButton = nullptr;
    std::atomic_bool stopRequested{false};

    void addLine(const QString &text);
    // Empties the window and shows it modal over the main window while the
    // compiler runs: the other windows keep painting but take no commands,
    // and the stop button stays usable.
    void beginRun();
    // Hides the window again and gives the other windows back their input.
    void endRun();
    // Leaves the window's message up, in front and with the keyboard, until
    // the user closes it: by OK, Escape or Enter.
    void showUntilClosed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace zorvo
