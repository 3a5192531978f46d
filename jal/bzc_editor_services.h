#pragma once
// The BZC side of the code editor (document kind 54): the compile progress
// window, the compile handler, the explorer and the log-line parser.
#include <QWidget>

#include <atomic>

class QPlainTextEdit;
class QPushButton;

class BzcCompileProgressWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BzcCompileProgressWindow(QWidget *parent = nullptr);
    QPlainTextEdit *messageText = nullptr;
    QPushButton *okButton = nullptr;
    // Shown while the compiler runs: ends the compiler.
    QPushButton *cancelButton = nullptr;
    std::atomic_bool cancelRequested{false};

    void addLine(const QString &text);
};

// The one progress window, made on first use.
BzcCompileProgressWindow *bzcCompileProgressWindow();

void InstallBzcEditorServices();
