/*
 * Plots an expression of one variable and formats numbers for results and axes. A plot call inside
 * an expression binds the variable and hands everything to the showWindow callback. drawPlot then
 * takes one sample per pixel column through samplePlot, which sets the variable and evaluates the
 * text again for each x. The PlotDrawing it returns keeps the rectangle and the y range, from
 * which plotHint turns a mouse position back into coordinates.
 */
#include "diagram/widgets/expression_plot.h"

#include "expression/number_format.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace zorvo {

namespace ExpressionEval {

namespace {

// A guard that clears a flag on every way out.
struct BusyGuard {
    bool &flag;
    explicit BusyGuard(bool &f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

// NaN becomes 0, and ties go to the even neighbour in the default rounding mode, so 2.5 gives 2.
int roundToInt(Float v)
{
    if (!(v == v))
        return 0;
    // Half the int range leaves room for the pixel offsets that callers add or subtract.
    const Float limit = Float(std::numeric_limits<int>::max() / 2);
    return int(std::nearbyint(std::clamp(v, -limit, limit)));
}

// Zeros are cut only behind a decimal point: "1.2500" becomes "1.25" and "3.0000" becomes "3", but
// "100" stays.
QString trimZeros(QString mantissa)
{
    if (mantissa.contains(QLatin1Char('.'))) {
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
    }
    return mantissa;
}

// Mantissa with `digits` significant digits and the decimal exponent.
void splitScientific(Float x, int digits, QString &mantissa, int &exponent)
{
    // x must be finite, because the split relies on the "e". With five digits, 1234.5 prints as
    // "1.2345e+03" and gives "1.2345" and 3.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*Le", digits - 1, x);
    const QString text = QString::fromLatin1(buffer);
    const int e = int(text.indexOf(QLatin1Char('e')));
    mantissa = text.left(e);
    exponent = text.mid(e + 1).toInt();
}

} // namespace

// Infinities are not missing: they are left out of the y range but still drawn at the edge of the
// plot. NaN needs its own test since it never compares equal.
bool isMissing(Float y)
{
    return y == MissingValue || std::isnan(y);
}

QString formatResult(Float x)
{
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (std::isnan(x))
        return QStringLiteral("NAN");
    // Very small and very large values keep all 15 digits, trailing zeros included, with an
    // unpadded exponent: 0.00005 gives "5.00000000000000E-5".
    if (x != 0 && (std::fabs(x) < 1e-4L || std::fabs(x) > 1e10L)) {
        QString mantissa;
        int exponent;
        splitScientific(x, 15, mantissa, exponent);
        return mantissa + QStringLiteral("E") + (exponent < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               + QString::number(std::abs(exponent));
    }
    return QString::fromStdString(NumberFormat::FormatFloat("0.############", x));
}

QString resultText(Float x)
{
    QString text = formatResult(x);
    // The range test comes first so that the conversion to a 32-bit integer below cannot overflow.
    if (x >= -2147483648.0L && x <= 2147483647.0L) {
        const Float n = std::nearbyint(x);
        // Within 1e-7 of a whole number counts as whole; zero gets no hex form. 255 adds "FF" and
        // "11111111", while -1 adds "FFFFFFFF" and no binary.
        if (std::fabs(x - n) <= 1e-7L && std::fabs(x) > 0.5L) {
            const int64_t i = int64_t(n);
            text += QStringLiteral("     Hex: ") + QString::number(uint32_t(int32_t(i)), 16).toUpper();
            if (i >= 0 && i < 256)
                text += QStringLiteral("     Bin: ") + QStringLiteral("%1").arg(int(i), 8, 2, QLatin1Char('0'));
        }
    }
    return text;
}

QString axisText(Float x)
{
    if (x == 0)
        return QStringLiteral("0");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (std::isnan(x))
        return QStringLiteral("NAN");
    QString mantissa;
    int exponent;
    splitScientific(x, 5, mantissa, exponent);
    // The exponent is taken after rounding to five digits, so 99999.9 already counts as 1E+0005,
    // while 12345 stays in fixed notation.
    if (std::fabs(x) >= 1e-5L && exponent < 5) {
        // Fixed notation with the same five significant digits.
        char buffer[128];
        // Four digits follow the leading one: 0.25 has exponent -1, prints as "0.25000" and is
        // trimmed to "0.25".
        const int decimals = std::max(0, 4 - exponent);
        std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, x);
        return trimZeros(QString::fromLatin1(buffer));
    }
    return trimZeros(mantissa) + QStringLiteral("E") + (exponent < 0 ? QStringLiteral("-") : QStringLiteral("+"))
           + QStringLiteral("%1").arg(std::abs(exponent), 4, 10, QLatin1Char('0'));
}

// Rounds towards positive infinity: with three digits 1234 gives 1240, but -1234 gives -1230. To
// round a lower limit down, negate it before and after the call.
Float roundUpToSignificant(int digits, Float x)
{
    if (x == 0 || !std::isfinite(x))
        return x;
    // b = 10^e; scaling by an exact power of ten keeps values that already
    // have few digits (5, 0.25) exactly as they are.
    const int e = int(std::ceil(std::log10(std::fabs(x)))) - digits;
    if (e < 0) {
        const Float scale = std::pow(10.0L, Float(-e));
        return std::ceil(x * scale) / scale;
    }
    const Float b = std::pow(10.0L, Float(e));
    return b * std::ceil(x / b);
}

Float PlotFunction::Execute(std::string_view text, int32_t &pos, SymbolTable &table)
{
    // Refuses a plot inside the expression being plotted, which would otherwise re-enter here
    // while showWindow runs.
    if (Busy)
        throw EExpressionError("", pos);
    BusyGuard guard(Busy);
    const ExpressionArgument argument = readExpressionArgument(text, pos);
    ScopedBinding binding(table, argument.Name, 0);
    // The callback must be done with the variable when it returns, because binding ends with this
    // scope.
    if (showWindow)
        showWindow(argument.expression, table, binding.Variable(), Min, Max);
    // A plot has no value, so evaluation of the surrounding expression ends with this exception
    // even when the window was shown.
    throw EExpressionError("Plot", 0);
}

void addPlotFunction(SymbolTable &table, PlotFunction::Show show)
{
    table.addSymbol("plot", std::make_shared<PlotFunction>(std::move(show)));
}

// n counts intervals, so there are n + 1 samples: 0 to 10 with n = 4 gives x = 0, 2.5, 5, 7.5 and
// 10. For n = 0 only min is sampled, and a negative n gives an empty list. The variable keeps the
// last x afterwards.
std::vector<Float> samplePlot(const std::string &expression, SymbolTable &table, SymbolValue &variable, Float min,
                              Float max, int n)
{
    std::vector<Float> samples;
    if (n < 0)
        return samples;
    const Float dx = n > 0 ? (max - min) / n : 0;
    samples.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        // Computed from i each time, so rounding errors do not add up along the axis.
        variable.Value = min + i * dx;
        Float y;
        try {
            y = EvaluateExpression(expression, &table, true);
        } catch (const std::exception &) {
            // A failed evaluation becomes a gap in the curve and does not end the plot.
            y = MissingValue;
        }
        samples.push_back(y);
    }
    return samples;
}

PlotDrawing drawPlot(QPainter &painter, const QRect &clip, const std::string &expression, SymbolTable &table,
                     SymbolValue &variable, Float min, Float max)
{
    PlotDrawing d;
    // RestoreCursor undoes this on each return below and on an exception.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;

    const QFontMetrics fm(painter.font());
    const int textHeight = fm.height();
    // Edges as the old canvas had them: right and bottom exclusive.
    const int left = clip.left() + fm.horizontalAdvance(QStringLiteral("AAAAAAAAAAA"));
    const int top = clip.top() + 1;
    const int right = clip.left() + clip.width() - 1;
    const int bottom = clip.top() + clip.height() - textHeight * 3 / 2;
    // QRect corners are inclusive, hence the 1 taken off the exclusive right and bottom edges.
    d.plotRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);

    const auto textAt = [&](int x, int y, const QString &s) { painter.drawText(x, y + fm.ascent(), s); };
    painter.setPen(Qt::black);
    textAt(left, bottom + textHeight / 4, axisText(min));
    const QString maxText = axisText(max);
    textAt(right - fm.horizontalAdvance(maxText), bottom + textHeight / 4, maxText);

    // One sample falls on each column from left to right - 1: edges 80 and 480 give 399 intervals
    // and 400 samples. A negative n means there is no column to plot, so just the frame is drawn.
    const int n = right - left - 1;
    if (n < 0) {
        painter.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        return d;
    }
    const Float dx = n > 0 ? (max - min) / n : 0;
    painter.setPen(QPen(Qt::gray, 1));
    if (min < 0 && 0 < max && dx != 0) {
        // With a range of -10 to 10 and n = 400, dx is 0.05 and the zero line lies 200 columns
        // right of left.
        const int x0 = left + roundToInt(-min / dx);
        painter.drawLine(x0, top, x0, bottom);
        painter.setPen(Qt::black);
        textAt(x0 - fm.horizontalAdvance(QStringLiteral("0")) / 2, bottom + textHeight / 4, QStringLiteral("0"));
    }

    d.samples = samplePlot(expression, table, variable, min, max, n);
    Float yMin = std::numeric_limits<Float>::infinity();
    Float yMax = -std::numeric_limits<Float>::infinity();
    for (Float y : d.samples) {
        if (isMissing(y) || std::isinf(y))
            continue;
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    }
    // The limits start crossed over, so this holds only once a finite sample has been seen.
    const bool anyPoint = yMin <= yMax;
    if (anyPoint) {
        yMax = roundUpToSignificant(3, yMax);
        // The double negation rounds the lower limit down, so the range widens at both ends: -1234
        // becomes -1240.
        yMin = -roundUpToSignificant(3, -yMin);
        d.yMin = yMin;
        d.yMax = yMax;
        painter.setPen(Qt::black);
        const QString maxY = axisText(yMax), minY = axisText(yMin);
        textAt(left - 4 - fm.horizontalAdvance(maxY), top, maxY);
        textAt(left - 4 - fm.horizontalAdvance(minY), bottom - textHeight, minY);
    }
    // Stays 1 for a flat curve, which then lies on the bottom row.
    Float sy = 1;
    if (anyPoint && yMax != yMin) {
        // Maps yMin to row bottom - 1 and yMax to row top, both inside the frame's rectangle.
        sy = Float(bottom - top - 1) / (yMax - yMin);
        if (!std::isfinite(sy))
            sy = 1;
    }
    if (anyPoint && yMin < 0 && 0 < yMax) {
        const int y0 = bottom - 1 - roundToInt(-yMin * sy);
        painter.setPen(QPen(Qt::gray, 1));
        painter.drawLine(left, y0, right, y0);
        painter.setPen(Qt::black);
        textAt(left - 4 - fm.horizontalAdvance(QStringLiteral("0")), y0 - textHeight / 2, QStringLiteral("0"));
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    if (!anyPoint)
        return d;

    painter.setPen(QPen(QColor(0, 0, 255), 1));
    QPainterPath path;
    bool drawing = false;
    QPoint last;
    for (int i = 0; i <= n; ++i) {
        const Float y = d.samples[size_t(i)];
        if (isMissing(y)) {
            drawing = false;
            continue;
        }
        int row;
        // Infinite samples are pinned to the edge rows before the scaling, which can only place
        // finite values.
        if (y == -std::numeric_limits<Float>::infinity())
            row = bottom - 1;
        else if (y == std::numeric_limits<Float>::infinity())
            row = top;
        else
            row = bottom - 1 - roundToInt((y - yMin) * sy);
        const QPoint p(left + i, row);
        // A point after a gap only starts the next line.
        if (drawing)
            painter.drawLine(last, p);
        last = p;
        drawing = true;
    }
    return d;
}

QString plotHint(const PlotDrawing &d, QPoint mouse, Float min, Float max)
{
    // The drawing lies inside the panel's border of 2 pixels.
    const QPoint p = mouse - QPoint(2, 2);
    // The minimum of 2 keeps both divisors below from being zero.
    if (!d.plotRect.contains(p) || d.plotRect.width() < 2 || d.plotRect.height() < 2)
        return {};
    // Inverts drawPlot's mapping, so min and max must be the ones it was given. The width less one
    // is its n: column 100 of 401 in a range of -10 to 10 gives -5.
    const Float x = Float(mouse.x() - d.plotRect.left() - 2) / (d.plotRect.width() - 1) * (max - min) + min;
    const Float y = Float(d.plotRect.bottom() + 1 - mouse.y() + 1) / (d.plotRect.height() - 1) * (d.yMax - d.yMin)
                    + d.yMin;
    return axisText(x) + QStringLiteral("; ") + axisText(y);
}

} // namespace ExpressionEval

} // namespace zorvo
