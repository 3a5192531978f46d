#pragma once
// The free-standing calculator: nine number fields, a work sheet of
// "expression =" lines whose results are filled in behind the "=", and the
// memo file that keeps the sheet and the fields between runs. Made on first
// use, hidden on close, destroyed (and saved) when the program ends.
#include <QString>
#include <QWidget>
#include <array>

#include "platform/text_codec.h"
#include "tools/calculator/calculator_parser.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace zorvo {

class CalculatorWindow : public QWidget
{
    Q_OBJECT
public:
    // `settingsFile` is the program's INI file; the memo file "rkmch.txt"
    // lives in its folder.
    explicit CalculatorWindow(const QString &settingsFile, QWidget *parent = nullptr);
    ~CalculatorWindow() override;

    QString memoFileName() const { return m_memoFileName; }

    // "Calculate": every line that is not empty and no comment, first to
    // last; then the caret goes to the start of the sheet.
    void recalculate();
    // "Clear", after asking.
    void clearSheet();
    // "Help".
    void showHelp();

    // The fields in the order of their Up/Down cycle: A, B, C, D, E, X, Y, Z, T.
    std::array<QLineEdit *, 9> fields{};
    QLineEdit *fieldA = nullptr;
    QLineEdit *fieldX = nullptr;
    QGroupBox *outputFormatGroup = nullptr;
    QRadioButton *decimalOutputButton = nullptr;
    QRadioButton *hexOutputButton = nullptr;
    QPlainTextEdit *sheet = nullptr;
    QListWidget *functionsList = nullptr;
    QPushButton *helpButton = nullptr;
    QPushButton *calculateButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *clearButton = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void readVariables();
    void equalsReleased();
    void loadMemo();
    void saveMemo();
    void writeBounds();

    QString m_settingsFile;
    QString m_memoFileName;
    CalculatorParser m_parser;
    // A, B, C, D, E, X, Y, Z, T, bound to the parser.
    std::array<double, 9> m_values{};
    bool m_firstActivation = true;
    // False when the memo file could not be read: it is then never written
    // over at the end.
    bool m_memoUsable = true;
    TextFileInfo m_memoFormat;
};

// Registers the calculator as the main window's Calculator tool: made on first
// use as a window owned by `owner` (so it is destroyed, and saved, with it).
void installCalculator(QWidget *owner, const QString &settingsFile);

} // namespace zorvo
