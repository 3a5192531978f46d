#pragma once
// The JAL compile progress window (TForm_JAL_parsing) and the JAL side of the
// code editor: the macro conversions, the code-tree builder, the compile
// handler and the log-line parser that the editor finds by document kind.
#include <QPointer>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class TForm_JAL_parsing : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_JAL_parsing(QWidget *parent = nullptr);
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *knop_ok = nullptr;

    void addLine(const QString &text);
};

// The one progress window, made on first use.
TForm_JAL_parsing *JalParsingForm();

// Registers for kinds 3 and 4: macro compression on load and expansion on
// save, the JAL code tree and its symbols, the compile of kind 3 through
// RunJalCompiler (progress in TForm_JAL_parsing) and ParseCompilerMessage for
// log lines.
void InstallJalEditorServices();
