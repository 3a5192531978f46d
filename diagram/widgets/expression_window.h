#pragma once
// The "Expression evaluator" window (type expressions and definitions, see
// the result in decimal, hexadecimal and binary, browse the symbol table)
// and the window that plot(expression, x) opens.
#include "diagram/widgets/expression_plot.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace zorvo {

class FloatEdit;

namespace diagram {

class DoubleBufferedPanel;

class ExpressionEvalWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ExpressionEvalWindow(ExpressionEval::SymbolTable &symbols, QWidget *parent = nullptr);

    // Evaluates the memo's text (F5 and the button).
    void evaluate();
    long double value() const { return result; }
    QPlainTextEdit *memo() const { return expressionMemo; }
    QLineEdit *resultField() const { return resultLabel; }
    QTreeWidget *symbolList() const { return listView; }
    // The list's two columns of a row.
    QStringList row(int index) const;
    // What a double click (or Enter) on a row does.
    void activateRow(int index);
    void deleteSelectedSymbol();
    void resetSymbolTable();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshList();

    ExpressionEval::SymbolTable &symbols;
    long double result = 0;
    QPlainTextEdit *expressionMemo;
    QLineEdit *resultLabel;
    QTreeWidget *listView;
    QMenu *popupMenu;
};

// Opens the evaluator on table (null: the program-wide one) with caption
// (empty: "Expression evaluator"); returns the last result. The memo starts
// with the text it held when the window last closed.
long double executeExpressionEvaluator(ExpressionEval::SymbolTable *table = nullptr, const QString &caption = {},
                                       QWidget *parent = nullptr);

class ExpressionPlotWindow : public QDialog
{
    Q_OBJECT
public:
    ExpressionPlotWindow(const std::string &expression, ExpressionEval::SymbolTable &symbols,
                         ExpressionEval::SymbolValue &variable, long double min, long double max,
                         QWidget *parent = nullptr);

    FloatEdit *minEdit() const { return minField; }
    FloatEdit *maxEdit() const { return maxField; }
    DoubleBufferedPanel *plotPanel() const { return panel; }
    const ExpressionEval::PlotDrawing &drawing() const { return lastDrawing; }
    // Fills the panel's buffer: the graph when the range is valid, else
    // only the background.
    void redraw();
    // Puts the graph on the clipboard as "image/x-emf" and "image/png".
    void copyToClipboard();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::string expression;
    ExpressionEval::SymbolTable &symbols;
    ExpressionEval::SymbolValue &variable;
    FloatEdit *minField;
    FloatEdit *maxField;
    DoubleBufferedPanel *panel;
    ExpressionEval::PlotDrawing lastDrawing;
};

// Adds "plot" to the program-wide table, showing ExpressionPlotWindow.
void installExpressionPlot();

} // namespace diagram

} // namespace zorvo
