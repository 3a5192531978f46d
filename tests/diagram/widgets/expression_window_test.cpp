// The expression evaluator window and the expression plot: the result
// texts, errors placed in the text, the symbol list, the plot function's
// rules, and the graph drawn on a fixed-size picture (its samples checked
// against GNU Octave).
#include "codecs/image/metafile.h"
#include "diagram/widgets/expression_plot.h"
#include "diagram/widgets/expression_window.h"
#include "diagram/widgets/panel_frame.h"
#include "expression/value_edits.h"
#include "platform/dialog_service.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zorvo;

using namespace ExpressionEval;
using namespace diagram;

namespace {

// Returns the message of the exception that evaluating the text throws, or "<no error>" when it
// returns normally. An exception with an empty message gives "", so the two outcomes stay apart.
// The text really runs against the given table, so a definition in it would take effect there.
QString evaluationErrorOf(const std::string &text, SymbolTable &table)
{
    try {
        EvaluateExpression(text, &table, true);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<no error>");
}

// The size is set in pixels, so text widths do not follow the screen's resolution. drawOn()
// measures and paints with this same font.
QFont plotFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    return f;
}

// A picture whose plot area has n + 1 sample columns.
struct PlotPicture {
    QImage image;
    PlotDrawing drawing;
    // The x of the first sample column as drawOn() computes it; sample i is expected in column
    // left + i.
    int left = 0;
};

// Draws on a white picture wide enough for the left margin, the n + 1 sample columns and one more
// column at the right. A sample's x value is min + i * (max - min) / n.
PlotPicture drawOn(int n, int height, const std::string &expression, Float min, Float max)
{
    PlotPicture p;
    // This has to equal the margin that drawPlot() keeps for the y labels. Otherwise the plot area
    // gets another number of columns and the column arithmetic of the tests no longer holds.
    const int left = QFontMetrics(plotFont()).horizontalAdvance(QStringLiteral("AAAAAAAAAAA"));
    p.left = left;
    p.image = QImage(left + n + 2, height, QImage::Format_RGB32);
    p.image.fill(Qt::white);
    SymbolTable table;
    // The symbol handed to drawPlot() is the one the table knows as "x", so the expression sees
    // the values given to it.
    SymbolValue &x = static_cast<SymbolValue &>(*table.addSymbol("x", std::make_shared<SymbolValue>(0)));
    QPainter painter(&p.image);
    painter.setFont(plotFont());
    p.drawing = drawPlot(painter, p.image.rect(), expression, table, x, min, max);
    return p;
}

// Matches pure, opaque blue; a blended shade at the edge of a line would not count.
bool isBlue(QRgb c)
{
    return c == qRgb(0, 0, 255);
}

} // namespace

TEST(ExpressionWindow, ResultTexts)
{
    // Binary digits appear for 255 but no longer for 256, and -1 is written in hexadecimal as a
    // 32-bit two's complement number. The L suffix keeps a literal from being rounded to double
    // first.
    const std::pair<Float, QString> cases[] = {
        {255, "255     Hex: FF     Bin: 11111111"},
        {256, "256     Hex: 100"},
        {0.4L, "0.4"},
        {1e-5L, "1.00000000000000E-5"},
        {-1, "-1     Hex: FFFFFFFF"},
        {0.5L, "0.5"},
        {3e12L, "3.00000000000000E+12"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(resultText(value), text) << double(value);
    EXPECT_EQ(axisText(12.5L), "12.5");
    EXPECT_EQ(axisText(123456), "1.2346E+0005");
    EXPECT_EQ(axisText(-0.000001L), "-1E-0006");
    // Three digits of 12345 would be 12300, which is too small, so the result is 12400. Negating
    // both argument and result rounds down instead: -0.98765 goes up to -0.987, which gives 0.987.
    EXPECT_EQ(roundUpToSignificant(3, 12345), 12400);
    EXPECT_EQ(roundUpToSignificant(3, 5), 5);
    EXPECT_EQ(-roundUpToSignificant(3, -5), 5);
    EXPECT_NEAR(double(-roundUpToSignificant(3, -0.98765L)), 0.987, 1e-15);
    EXPECT_EQ(roundUpToSignificant(3, 0), 0);
}

// Infinite results read "INF" and "-INF", not a mantissa "inf" with an
// exponent; NaN reads "NAN". The same words in the result field, the symbol
// list and the axis texts.
TEST(ExpressionWindow, InfinitiesAndNanAreWords)
{
    constexpr Float infinity = std::numeric_limits<Float>::infinity();
    const std::pair<Float, QString> cases[] = {
        {infinity, "INF"},
        {-infinity, "-INF"},
        {std::numeric_limits<Float>::quiet_NaN(), "NAN"},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(formatResult(value), text);
        EXPECT_EQ(resultText(value), text);
        EXPECT_EQ(axisText(value), text);
    }

    SymbolTable table;
    ExpressionEvalWindow window(table);
    // Covers the symbol itself, its negation and an infinity that comes out of arithmetic. The
    // first character of the expression decides which word is expected.
    for (const char *expression : {"inf", "-inf", "2*inf"}) {
        window.memo()->setPlainText(QString::fromLatin1(expression));
        window.evaluate();
        EXPECT_EQ(window.resultField()->text(), QString::fromLatin1(expression[0] == '-' ? "-INF" : "INF")) << expression;
    }
    // The row is searched by name because the position of "inf" in the table is not fixed here. If
    // it is missing, infRow stays -1 and the assertion stops the test before row() gets that
    // index.
    int infRow = -1;
    for (int i = 0; i < table.Count(); ++i)
        if (table.nameAt(i) == "inf")
            infRow = i;
    ASSERT_GE(infRow, 0);
    EXPECT_EQ(window.row(infRow), QStringList({"inf", "INF"}));
}

TEST(ExpressionWindow, EvaluatesShowsErrorsAndKeepsTheText)
{
    SymbolTable table;
    table.raiseUndefined = true;
    ExpressionEvalWindow window(table);
    window.memo()->setPlainText("255");
    window.evaluate();
    EXPECT_EQ(window.resultField()->text(), "255     Hex: FF     Bin: 11111111");
    EXPECT_EQ(window.value(), 255);

    // An error at the fifth character: the caret goes before it.
    const std::string bad = "1+2+)";
    // The evaluator is asked directly first, so that the caret check below rests on a known error
    // position.
    int position = 0;
    try {
        EvaluateExpression(bad, &table, true);
    } catch (const EExpressionError &e) {
        position = e.Position;
    }
    ASSERT_EQ(position, 5);
    window.memo()->setPlainText(QString::fromStdString(bad));
    window.evaluate();
    // The error position counts from 1 and the caret from 0, so position 5, the closing
    // parenthesis, becomes caret 4.
    EXPECT_EQ(window.memo()->textCursor().position(), 4);
    // The expected text comes from a second evaluation, so the test does not depend on the wording
    // of the message.
    EXPECT_EQ(window.resultField()->text(), evaluationErrorOf(bad, table));

    // A definition appears in the list; the huge factorial is refused at once.
    window.memo()->setPlainText(":speed = 12;");
    window.evaluate();
    bool listed = false;
    // Any row may hold the new symbol; its place in the list is not part of the test.
    for (int i = 0; i < window.symbolList()->topLevelItemCount(); ++i)
        listed |= window.row(i) == QStringList({"speed", "12"});
    EXPECT_TRUE(listed);
    window.memo()->setPlainText("fac(1e12)");
    window.evaluate();
    EXPECT_EQ(window.resultField()->text(), evaluationErrorOf("fac(1e12)", table));
}

TEST(ExpressionWindow, ListRowsAndDoubleClicks)
{
    // The dialog hooks are static and outlast a test. They are reset here as well as at the end,
    // because a failed assertion leaves the test before the last line.
    DialogService::resetTestHooks();
    SymbolTable table;
    table.addSymbol("num.Guess", std::make_shared<ParameterValue>(1));
    EvaluateExpression(":sq(v) = v*v;", &table, false);
    ExpressionEvalWindow window(table);
    // Gives the table index of a name, which is also the row number that row() and activateRow()
    // take, or -1 if there is none.
    const auto rowOf = [&](const std::string &name) {
        for (int i = 0; i < table.Count(); ++i)
            if (table.nameAt(i) == name)
                return i;
        return -1;
    };
    EXPECT_EQ(window.row(rowOf("sq")), QStringList({"sq(v)", "v*v"}));
    EXPECT_EQ(window.row(rowOf("sin"))[0], "sin(x)");

    window.memo()->clear();
    // Activating a function puts its name and an opening parenthesis into the text, ready for the
    // argument. The memo was cleared so that nothing else is in it.
    window.activateRow(rowOf("sq"));
    EXPECT_EQ(window.memo()->toPlainText(), "sq(");

    // The answer must be queued before the row is activated, since the dialog opens and closes
    // within that call. It is evaluated as an expression: "2*3" stores 6.
    DialogService::queueInput("2*3");
    window.activateRow(rowOf("num.Guess"));
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_EQ(DialogService::shown().back().caption, "Change value");
    EXPECT_EQ(DialogService::shown().back().text, "num.Guess =");
    EXPECT_EQ(static_cast<SymbolValue *>(table.findSymbol("num.Guess"))->Value, 6);
    DialogService::resetTestHooks();
}

TEST(ExpressionPlot, PlotFunctionRules)
{
    SymbolTable table;
    table.raiseUndefined = true;
    table.addSymbol("x", std::make_shared<SymbolValue>(42));
    int shown = 0;
    std::string shownExpression;
    // The callback stands in for the plot window. It gets the expression as text, and the limits
    // by reference: what it writes there ends up in Min and Max of the plot function.
    addPlotFunction(table, [&](const std::string &expression, SymbolTable &t, SymbolValue &variable, Float &min,
                               Float &max) {
        ++shown;
        shownExpression = expression;
        variable.Value = 3;
        EXPECT_EQ(EvaluateExpression("x*2", &t, true), 6); // the variable is bound
        // The inner plot throws with an empty message and does not reach the callback, so the
        // count below stays 1.
        EXPECT_EQ(evaluationErrorOf("plot(x, x)", t), ""); // a plot inside a plot
        min = -1;
        max = 2;
    });
    // A plot that worked ends in an exception too, with the message "Plot". The checks that follow
    // therefore look at the state left after a throw: x is 42 again and Busy is false.
    EXPECT_EQ(evaluationErrorOf("plot(sin(x)*x, x)", table), "Plot");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownExpression, "sin(x)*x");
    EXPECT_EQ(EvaluateExpression("x", &table, true), 42); // restored
    auto *plot = static_cast<PlotFunction *>(table.findSymbol("plot"));
    EXPECT_EQ(plot->Min, -1);
    EXPECT_EQ(plot->Max, 2);
    EXPECT_FALSE(plot->Busy);
    EXPECT_EQ(evaluationErrorOf("plot(x)", table), ", expected");

    // After reset() the added function is gone and its name is unknown again.
    table.reset();
    EXPECT_EQ(evaluationErrorOf("plot(x, x)", table), "Undefined symbol: plot");
}

TEST(ExpressionPlot, ReciprocalHasAGapAndTheAxisInTheMiddle)
{
    // 161 columns over -10..10: column 80 is x = 0 exactly.
    const PlotPicture p = drawOn(160, 200, "1/x", -10, 10);
    const QRect r = p.drawing.plotRect;
    ASSERT_EQ(r.left(), p.left);
    // Column 80 is -10 + 80 * 20 / 160 = 0, where 1/x has no value. A line joining the two
    // branches would cross this column in blue.
    const int middle = p.left + 80;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        EXPECT_FALSE(isBlue(p.image.pixel(middle, y))) << y;
    // The vertical zero axis runs down the middle column.
    int grey = 0;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        grey += p.image.pixel(middle, y) == QColor(Qt::gray).rgb();
    // A tenth of the column may have other colours.
    EXPECT_GT(grey, (r.height() - 2) * 9 / 10);
    // Both branches are drawn.
    int leftBlue = 0, rightBlue = 0;
    // Five columns from the middle x is -0.625 or 0.625, so the curve is at -1.6 or 1.6.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        leftBlue += isBlue(p.image.pixel(middle - 5, y));
        rightBlue += isBlue(p.image.pixel(middle + 5, y));
    }
    EXPECT_GT(leftBlue, 0);
    EXPECT_GT(rightBlue, 0);
}

TEST(ExpressionPlot, ConstantRunsAlongTheBottomRow)
{
    // With yMin equal to yMax the value range has no height to scale by; the curve is expected in
    // the lowest row of the plot area.
    const PlotPicture p = drawOn(100, 150, "5", -10, 10);
    const QRect r = p.drawing.plotRect;
    EXPECT_EQ(p.drawing.yMin, 5);
    EXPECT_EQ(p.drawing.yMax, 5);
    for (int x = r.left() + 1; x < r.right(); ++x)
        EXPECT_TRUE(isBlue(p.image.pixel(x, r.bottom()))) << x;
    // The bottom row is left out, since the curve runs there.
    for (int y = r.top(); y < r.bottom(); ++y)
        EXPECT_FALSE(isBlue(p.image.pixel(r.left() + 50, y))) << y;

    // Nothing can be evaluated: only the frame and the x labels.
    const PlotPicture none = drawOn(100, 150, "1/0", -10, 10);
    for (int x = none.drawing.plotRect.left(); x <= none.drawing.plotRect.right(); ++x)
        for (int y = none.drawing.plotRect.top(); y <= none.drawing.plotRect.bottom(); ++y)
            ASSERT_FALSE(isBlue(none.image.pixel(x, y)));
}

TEST(ExpressionPlot, SamplesAgreeWithOctave)
{
    if (QStandardPaths::findExecutable("octave").isEmpty())
        GTEST_SKIP() << "needs octave";
    const int n = 120;
    SymbolTable table;
    SymbolValue &x = static_cast<SymbolValue &>(*table.addSymbol("x", std::make_shared<SymbolValue>(0)));
    const std::vector<Float> ours = samplePlot("sin(x)*x", table, x, -10, 10, n);
    QProcess octave;
    // Octave computes the same n + 1 points, here in steps of 20 / 120. Seventeen digits carry a
    // double through text without loss, and arg() fills in both %1 but leaves %.17g alone.
    octave.start("octave", {"--no-gui", "--norc", "--quiet", "--eval",
                            QString("x = -10 + (0:%1) * (20 / %1); printf('%.17g\\n', sin(x) .* x);").arg(n)});
    ASSERT_TRUE(octave.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(octave.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The count is checked before the loop indexes the lines.
    ASSERT_EQ(lines.size(), n + 1);
    for (int i = 0; i <= n; ++i)
        EXPECT_NEAR(double(ours[size_t(i)]), lines[i].toDouble(), 1e-12) << i;
}

TEST(ExpressionPlot, WindowClearsForAnInvalidRangeAndRedraws)
{
    SymbolTable table;
    SymbolValue &x = static_cast<SymbolValue &>(*table.addSymbol("x", std::make_shared<SymbolValue>(0)));
    ExpressionPlotWindow window("x*x", table, x, -2, 2);
    EXPECT_EQ(window.windowTitle(), "Plot of x*x");
    window.resize(400, 300);
    // The window is never shown, so the test gives the panel its size and asks for the drawing
    // itself.
    window.plotPanel()->resize(380, 240);
    window.redraw();
    // Fetches the buffer anew at each call, so it counts what the latest drawing left.
    const auto blueCount = [&] {
        int blue = 0;
        const QImage &b = window.plotPanel()->buffer();
        for (int y = 0; y < b.height(); ++y)
            for (int xx = 0; xx < b.width(); ++xx)
                blue += isBlue(b.pixel(xx, y));
        return blue;
    };
    EXPECT_GT(blueCount(), 0);
    // Changing the text is enough to redraw. A minimum of 5 above the maximum of 2 is no range, so
    // the curve disappears until the field is valid again.
    window.minEdit()->setText("5");
    EXPECT_EQ(blueCount(), 0);
    window.minEdit()->setText("-2");
    EXPECT_GT(blueCount(), 0);
    window.maxEdit()->setText("not a number");
    EXPECT_EQ(blueCount(), 0);

    // Copy puts the graph on the clipboard as an enhanced metafile and a PNG.
    window.maxEdit()->setText("2");
    // The maximum was made valid again first; the copy would otherwise be taken while the plot is
    // cleared.
    window.copyToClipboard();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const Metafile copied = Metafile::fromBytes(data->data("image/x-emf"));
    EXPECT_EQ(copied.kind(), Metafile::Enhanced);
    EXPECT_EQ(copied.pixelSize(), window.plotPanel()->buffer().size());
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data("image/png"), "PNG"));
    EXPECT_EQ(png.size(), window.plotPanel()->buffer().size());
}
