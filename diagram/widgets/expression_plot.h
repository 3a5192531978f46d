#pragma once
// The logic under the expression evaluator window and the expression plot:
// result and axis texts, range rounding, the "plot" function of the symbol
// table and the drawing of a graph with QPainter (so that a window, a
// metafile recording or a test image can hold it).
#include "expression/expression_eval.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace zorvo {

namespace ExpressionEval {

// A point whose evaluation failed (a finite value beyond any double).
constexpr Float MissingValue = 6.4654654650e3230L;
bool isMissing(Float y);

// Scientific with 15 significant digits (exponent without leading zeros)
// for X not 0 with |X| < 1e-4 or |X| > 1e10, else "0.############";
// "INF", "-INF" and "NAN" for the values that are no numbers.
QString formatResult(Float x);
// The result field: formatResult, then "     Hex: " and the integer in upper
// case hexadecimal (32-bit two's complement) when the value is within 1e-7
// of an integer in the int32 range with |value| > 0.5, and "     Bin: " and
// eight binary digits when that integer is 0..255.
QString resultText(Float x);
// The shorter of fixed and scientific notation with 5 significant digits
// (an exponent has at least four digits).
QString axisText(Float x);
// 0 for 0; else x rounded up (toward +infinity) to `digits` significant digits.
Float roundUpToSignificant(int digits, Float x);

// The "plot" function: plot(expression, variable) shows the graph and then
// stops the surrounding expression with the error "Plot".
class PlotFunction : public SymbolicFunction
{
public:
    // Shows the plot window for the expression in the variable over the
    // range (which it may change); runs modally.
    using Show = std::function<void(const std::string &expression, SymbolTable &table, SymbolValue &variable,
                                    Float &min, Float &max)>;
    explicit PlotFunction(Show show) : showWindow(std::move(show)) {}

    Float Execute(std::string_view text, int32_t &pos, SymbolTable &table) override;
    std::string getParameterNames() const override { return "expression,x"; }
    std::string getDescription() const override { return "Plot graph of expression in x"; }

    Float Min = -10;
    Float Max = 10;
    bool Busy = false;
    Show showWindow;
};

// Adds (or replaces) "plot" in the table.
void addPlotFunction(SymbolTable &table, PlotFunction::Show show);

// One drawing of a graph.
struct PlotDrawing {
    QRect plotRect;
    Float yMin = 0;
    Float yMax = 0;
    // The sampled values, one per pixel column (MissingValue for failures).
    std::vector<Float> samples;
};

// The sample values at the n + 1 columns of a range (the variable is set to
// min + i * (max - min) / n for each).
std::vector<Float> samplePlot(const std::string &expression, SymbolTable &table, SymbolValue &variable, Float min,
                              Float max, int n);

// Draws the graph into clip with the painter's font: axes texts, grey zero
// axes, the black frame and the blue curve with gaps at failed points.
PlotDrawing drawPlot(QPainter &painter, const QRect &clip, const std::string &expression, SymbolTable &table,
                     SymbolValue &variable, Float min, Float max);

// The x and y under a mouse position of the panel (whose border of 2 pixels
// surrounds the drawing) as "x; y"; empty outside the plot area.
QString plotHint(const PlotDrawing &drawing, QPoint mouse, Float min, Float max);

} // namespace ExpressionEval

} // namespace zorvo
