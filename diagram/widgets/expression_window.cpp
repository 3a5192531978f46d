/*
 * Runs two modal dialogs over a shared symbol table: one evaluates typed text and lists the
 * table's entries, the other draws a curve for one variable over a range. In the evaluator, text
 * goes from the memo to EvaluateExpression, the value or error message goes to the result field,
 * and the list is then rebuilt from the table. List rows and table entries share the same index,
 * so a change to the table has to be followed by refreshList before a row is used again. The plot
 * window keeps its picture in the panel's buffer and the data of its last drawing for the mouse
 * hint. The two meet through the function that installExpressionPlot registers, which opens the
 * plot window while an expression is being evaluated.
 */
#include "diagram/widgets/expression_window.h"

#include "codecs/image/metafile_recorder.h"
#include "diagram/widgets/idle_events.h"
#include "diagram/widgets/message_form.h"
#include "diagram/widgets/panel_frame.h"
#include "expression/value_edits.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zorvo {

using namespace ExpressionEval;

namespace diagram {

namespace {

// Memo text kept between evaluator windows for as long as the program runs. It returns a reference
// because executeExpressionEvaluator assigns through it after the dialog closes, while the
// window's constructor just reads it.
QString &lastExpression()
{
    static QString text;
    return text;
}

const char *const HelpText = "Operators:\n"
                             "&\tLogical AND\n"
                             "|\tLogical OR\n"
                             "=\tEqual\n"
                             "#\tNot equal\n"
                             ">\tGreater\n"
                             "<\tLess\n"
                             "+\tAdd\n"
                             "-\tSubtract\n"
                             "*\tMultiply\n"
                             "/\tDivide\n"
                             "%\tModulus\n"
                             "^\tPower\n"
                             "\n"
                             "Defining symbols:\n"
                             ":Name = Value;\n"
                             ":Func(x) = Expression;";

// Name and second column of one table entry.
QStringList describe(const SymbolTable &table, int index)
{
    QString name = QString::fromStdString(table.nameAt(index));
    Symbol *s = table.symbolAt(index);
    // The kind settles the simple cases. Function objects fall through to the dynamic casts below,
    // since their second column depends on the concrete class. An expression symbol shows its
    // source text, not its value.
    switch (s->kind) {
    case skValue: return {name, formatResult(static_cast<SymbolValue *>(s)->Value)};
    case skExpression: return {name, QString::fromStdString(static_cast<SymbolExpression *>(s)->Text)};
    case skSymbolic: {
        auto *f = static_cast<SymbolicFunction *>(s);
        return {name + QLatin1Char('(') + QString::fromStdString(f->getParameterNames()) + QLatin1Char(')'),
                QString::fromStdString(f->getDescription())};
    }
    default: break;
    }
    if (auto *standard = dynamic_cast<StandardFunction *>(s))
        return {name + QStringLiteral("(x)"), standard->Description.empty()
                                                  ? QStringLiteral("Standard function")
                                                  : QString::fromStdString(standard->Description)};
    if (auto *user = dynamic_cast<ExpressionFunction *>(s))
        return {name + QLatin1Char('(') + QString::fromStdString(user->paramName) + QLatin1Char(')'),
                QString::fromStdString(user->Text)};
    // Fallback for a function that is neither of the two classes above; with nothing more to show,
    // it gets a fixed text.
    return {name + QStringLiteral("(x)"), QStringLiteral("TSymbolFunction")};
}

} // namespace

// Keeps a reference to the table, so the table must outlive the window. The widgets are built
// first and the list is filled last, because refreshList needs listView to exist.
ExpressionEvalWindow::ExpressionEvalWindow(SymbolTable &table, QWidget *parent) : QDialog(parent), symbols(table)
{
    setWindowTitle(QStringLiteral("Expression evaluator"));
    resize(560, 420);
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    expressionMemo = new QPlainTextEdit(this);
    expressionMemo->setObjectName(QStringLiteral("ExpressionMemo"));
    top->addWidget(expressionMemo, 1);
    auto *help = new QLabel(QString::fromLatin1(HelpText), this);
    help->setObjectName(QStringLiteral("HelpLabel"));
    // Without this, QLabel guesses the format, and the help text contains characters such as & and
    // < that have a meaning in rich text.
    help->setTextFormat(Qt::PlainText);
    top->addWidget(help);
    outer->addLayout(top, 2);
    auto *resultRow = new QHBoxLayout;
    auto *run = new QPushButton(QStringLiteral("Evaluate (F5)"), this);
    run->setObjectName(QStringLiteral("RunButton"));
    resultRow->addWidget(run);
    resultLabel = new QLineEdit(this);
    resultLabel->setObjectName(QStringLiteral("ResultLabel"));
    resultLabel->setReadOnly(true);
    resultRow->addWidget(resultLabel, 1);
    outer->addLayout(resultRow);
    listView = new QTreeWidget(this);
    listView->setObjectName(QStringLiteral("ListView"));
    listView->setColumnCount(2);
    listView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    listView->setRootIsDecorated(false);
    listView->setUniformRowHeights(true);
    listView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see the list's key presses before the tree widget uses them for its own
    // navigation and search.
    listView->installEventFilter(this);
    outer->addWidget(listView, 3);
    auto *buttons = new QHBoxLayout;
    auto *reset = new QPushButton(QStringLiteral("Reset symbol table"), this);
    reset->setObjectName(QStringLiteral("ResetButton"));
    buttons->addWidget(reset);
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    buttons->addWidget(close);
    outer->addLayout(buttons);

    popupMenu = new QMenu(this);
    QAction *deleteItem = popupMenu->addAction(QStringLiteral("Delete symbol"));
    deleteItem->setObjectName(QStringLiteral("DeleteSymbolItem"));
    QAction *resetItem = popupMenu->addAction(QStringLiteral("Reset symbol table"));
    connect(deleteItem, &QAction::triggered, this, &ExpressionEvalWindow::deleteSelectedSymbol);
    connect(resetItem, &QAction::triggered, this, &ExpressionEvalWindow::resetSymbolTable);
    connect(listView, &QWidget::customContextMenuRequested, this, [this, deleteItem](const QPoint &at) {
        // The menu acts on the current row, so deleting is offered just when there is one.
        deleteItem->setEnabled(listView->currentItem() != nullptr);
        popupMenu->popup(listView->viewport()->mapToGlobal(at));
    });
    connect(run, &QPushButton::clicked, this, &ExpressionEvalWindow::evaluate);
    // A shortcut of the window, so F5 also evaluates while the memo or the list has the focus.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, &ExpressionEvalWindow::evaluate);
    connect(reset, &QPushButton::clicked, this, &ExpressionEvalWindow::resetSymbolTable);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(listView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { activateRow(listView->indexOfTopLevelItem(item)); });

    // The first run shows the table; the result field starts empty.
    refreshList();
    expressionMemo->setPlainText(lastExpression());
    // With the old text selected, typing replaces it at once. The same holds for a name inserted
    // by activateRow before the selection is changed.
    expressionMemo->selectAll();
    attachIdleNotifier(listView, [this] { listView->resizeColumnToContents(1); });
}

// An index outside the list gives an empty list instead of two texts, because topLevelItem returns
// null there.
QStringList ExpressionEvalWindow::row(int index) const
{
    QTreeWidgetItem *item = listView->topLevelItem(index);
    return item ? QStringList{item->text(0), item->text(1)} : QStringList();
}

// Rebuilds the rows in table order, so row i describes symbol i. activateRow, deleteSelectedSymbol
// and the letter search depend on this, so the view must not be sorted by itself. Clearing the
// list also drops the current row.
void ExpressionEvalWindow::refreshList()
{
    // Painting is held back so that the empty list between clear and refill does not flicker.
    listView->setUpdatesEnabled(false);
    listView->clear();
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < symbols.Count(); ++i)
        items.append(new QTreeWidgetItem(describe(symbols, i)));
    listView->addTopLevelItems(items);
    listView->setUpdatesEnabled(true);
}

void ExpressionEvalWindow::evaluate()
{
    // The evaluator receives a view into these bytes, so they are held in a local that lives
    // through the whole call.
    const QByteArray text = expressionMemo->toPlainText().toUtf8();
    try {
        // result is assigned after the evaluation has returned. When it throws, value() still
        // gives the last successful result, or 0 if there was none.
        result = EvaluateExpression(std::string_view(text.constData(), size_t(text.size())), &symbols, true);
        resultLabel->setText(resultText(result));
    } catch (const EExpressionError &e) {
        // Position counts from 1, and 0 means that the error has no place in the text, so the
        // caret stays where it is.
        if (e.Position != 0) {
            QTextCursor cursor = expressionMemo->textCursor();
            // Positions count bytes of the text; the caret counts characters.
            const int chars = int(QString::fromUtf8(text.left(e.Position - 1)).size());
            // For the text "é+" and Position 4, the three bytes before it decode to two
            // characters, so the caret goes to 2, the end of the text. The clamp keeps the caret
            // inside the memo, as setPosition needs a position that exists.
            cursor.setPosition(std::clamp(chars, 0, int(expressionMemo->toPlainText().size())));
            expressionMemo->setTextCursor(cursor);
        }
        resultLabel->setText(QString::fromStdString(e.what()));
        expressionMemo->setFocus();
    } catch (const std::exception &e) {
        // Arithmetic faults of the evaluation are shown the same way.
        resultLabel->setText(QString::fromStdString(e.what()));
        expressionMemo->setFocus();
    }
    // Runs after failures too, since the text may have defined symbols before the error stopped
    // it.
    refreshList();
}

void ExpressionEvalWindow::activateRow(int index)
{
    // Callers pass -1 when there is no current row, and the call then does nothing.
    if (index < 0 || index >= symbols.Count())
        return;
    const std::string name = symbols.nameAt(index);
    Symbol *s = symbols.symbolAt(index);
    // A parameter is edited in place, while another symbol has its name inserted into the memo.
    // This test comes first and its branch returns, so a parameter's name is not inserted as well.
    if (auto *parameter = dynamic_cast<ParameterValue *>(s)) {
        QString text = formatResult(parameter->Value);
        if (styleInputQuery(QStringLiteral("Change value"), QString::fromStdString(name) + QStringLiteral(" ="), text,
                            false, 180, this)) {
            const QByteArray answer = text.toUtf8();
            try {
                // The answer is itself an expression over the same table, so typing 2*3 stores 6.
                // The assignment follows a successful evaluation, so an error leaves the old value
                // and shows its message in the result field.
                parameter->Value = EvaluateExpression(std::string_view(answer.constData(), size_t(answer.size())),
                                                      &symbols, true);
            } catch (const std::exception &e) {
                resultLabel->setText(QString::fromStdString(e.what()));
            }
            refreshList();
        }
        return;
    }
    QString insert = QString::fromStdString(name);
    // Functions get an opening parenthesis so that the argument can be typed straight on: sin
    // becomes "sin(".
    if (s->kind == skFunction || s->kind == skSymbolic)
        insert += QLatin1Char('(');
    // Goes in at the caret and replaces the selected text, if there is a selection.
    expressionMemo->insertPlainText(insert);
}

void ExpressionEvalWindow::deleteSelectedSymbol()
{
    // A null current item gives -1, which the range check below turns into no action.
    const int index = listView->indexOfTopLevelItem(listView->currentItem());
    if (index < 0 || index >= symbols.Count())
        return;
    symbols.removeIfPresent(symbols.nameAt(index));
    refreshList();
}

void ExpressionEvalWindow::resetSymbolTable()
{
    symbols.reset();
    refreshList();
}

bool ExpressionEvalWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == listView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            activateRow(listView->indexOfTopLevelItem(listView->currentItem()));
            // Returning true ends the key press here. Otherwise Enter could go on to the dialog,
            // which uses it to press its default button.
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            deleteSelectedSymbol();
            return true;
        }
        const QString typed = key->text();
        // Ctrl and Alt combinations are left to the normal handling, so shortcuts keep working
        // while the list has the focus.
        if (typed.size() == 1 && typed[0].isLetter() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The first entry at or after that letter, in table order.
            const QString letter = (key->modifiers() & Qt::ShiftModifier) ? typed.toUpper() : typed.toLower();
            for (int i = 0; i < symbols.Count(); ++i) {
                // Compares whole names with the single letter, which finds the right place as long
                // as the table is in ascending order. With the names cos and exp, typing d selects
                // exp, because "cos" is less than "d" and "exp" is not. If no name qualifies, the
                // current row stays.
                if (QString::fromStdString(symbols.nameAt(i)) >= letter) {
                    listView->setFocus();
                    listView->setCurrentItem(listView->topLevelItem(i));
                    listView->scrollToItem(listView->topLevelItem(i));
                    break;
                }
            }
            // The letter is consumed even without a match, so the tree's own keyboard search does
            // not also move the selection.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Blocks until the dialog closes. The memo text is saved and the last result returned however it
// was closed, as the outcome of exec is not looked at.
long double executeExpressionEvaluator(SymbolTable *table, const QString &caption, QWidget *parent)
{
    ExpressionEvalWindow window(table ? *table : symbolTable(), parent);
    if (!caption.isEmpty())
        window.setWindowTitle(caption);
    window.exec();
    lastExpression() = window.memo()->toPlainText();
    return window.value();
}

// Copies the expression text but keeps references to the table and the variable, so both must
// outlive the window.
ExpressionPlotWindow::ExpressionPlotWindow(const std::string &expr, SymbolTable &table, SymbolValue &var,
                                           long double min, long double max, QWidget *parent)
    : QDialog(parent), expression(expr), symbols(table), variable(var)
{
    setWindowTitle(QStringLiteral("Plot of ") + QString::fromStdString(expr));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setMinimumSize(112, 126);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);
    resize(480, 360);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(6, 6, 6, 6);
    top->addWidget(new QLabel(QStringLiteral("Range:"), this));
    top->addWidget(new QLabel(QStringLiteral("Min="), this));
    minField = new FloatEdit(this);
    minField->setObjectName(QStringLiteral("MinEdit"));
    top->addWidget(minField);
    top->addWidget(new QLabel(QStringLiteral("Max="), this));
    maxField = new FloatEdit(this);
    maxField->setObjectName(QStringLiteral("MaxEdit"));
    top->addWidget(maxField);
    for (FloatEdit *edit : {minField, maxField}) {
        edit->setFormatString(QStringLiteral("0.########"));
        // These limits lie far beyond the largest double, about 1.8e308, and so rely on the wider
        // range of an extended long double.
        edit->setMin(-1.1e1000L);
        edit->setMax(1.1e1000L);
    }
    // Set before the change signals are connected: redraw uses the panel, which does not exist yet
    // at this point.
    minField->setValue(min);
    maxField->setValue(max);
    auto *copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName(QStringLiteral("CopyButton"));
    top->addWidget(copy);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    top->addWidget(close);
    top->addStretch(1);
    outer->addLayout(top);
    panel = new DoubleBufferedPanel(this);
    panel->setObjectName(QStringLiteral("PlotPanel"));
    panel->setBorderWidth(2);
    // Without tracking, move events arrive just while a button is held, and the coordinate hint
    // would not follow the mouse.
    panel->setMouseTracking(true);
    panel->installEventFilter(this);
    outer->addWidget(panel, 1);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(copy, &QPushButton::clicked, this, &ExpressionPlotWindow::copyToClipboard);
    connect(minField, &ValueEdit::onChangeValue, this, [this] { redraw(); });
    connect(maxField, &ValueEdit::onChangeValue, this, [this] { redraw(); });
    panel->onResize = [this] { redraw(); };
    redraw();
}

// Samples and draws the expression anew, so it runs after a change of either bound and after each
// resize of the panel.
void ExpressionPlotWindow::redraw()
{
    QImage &buffer = panel->buffer();
    buffer.fill(palette().color(QPalette::Button));
    // Cleared first so that an unusable range does not leave the previous graph's data behind for
    // the mouse hint.
    lastDrawing = PlotDrawing{};
    // The comparison is strict: a range from 5 to 5 has no width to spread over the columns, so it
    // shows the bare background, as a reversed range does.
    if (minField->valid() && maxField->valid() && minField->Value() < maxField->Value()) {
        QPainter painter(&buffer);
        painter.setFont(font());
        lastDrawing = drawPlot(painter, buffer.rect(), expression, symbols, variable, minField->Value(),
                               maxField->Value());
    }
    panel->update();
}

// Offers the graph both as drawing commands and as pixels. The metafile is drawn afresh at the
// buffer's size, which evaluates the expression again, while the image formats reuse what the
// panel shows.
void ExpressionPlotWindow::copyToClipboard()
{
    const QSize size = panel->buffer().size();
    MetafileRecorder recorder(size);
    {
        // The inner block ends the painter before toEmf is called, so the recording is complete by
        // then.
        QPainter painter(&recorder);
        painter.setFont(font());
        if (minField->valid() && maxField->valid() && minField->Value() < maxField->Value())
            drawPlot(painter, QRect(QPoint(0, 0), size), expression, symbols, variable, minField->Value(),
                     maxField->Value());
    }
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/x-emf"), recorder.toEmf());
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    panel->buffer().save(&out, "PNG");
    data->setData(QStringLiteral("image/png"), png);
    // Adds the picture in Qt's general image form as well, for programs that ask for a plain
    // bitmap instead of one of the two named formats.
    data->setImageData(panel->buffer());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

bool ExpressionPlotWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Turns the mouse position into a hint using the last drawing and the current bounds. The
    // event is then passed on to the base class, not consumed.
    if (watched == panel && event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QString hint = plotHint(lastDrawing, at, minField->Value(), maxField->Value());
        panel->setToolTip(hint);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QMouseEvent *>(event)->globalPosition().toPoint(), hint, panel);
    }
    return QDialog::eventFilter(watched, event);
}

// Replaces the function if the table already has it. The callback opens the window over whichever
// window is active, normally the evaluator that started the expression.
void installExpressionPlot()
{
    addPlotFunction(symbolTable(), [](const std::string &expression, SymbolTable &table, SymbolValue &variable,
                                      Float &min, Float &max) {
        ExpressionPlotWindow window(expression, table, variable, min, max, QApplication::activeWindow());
        window.exec();
        // Each bound is written back through its reference on its own. If Min holds a valid number
        // and Max does not, the new minimum is taken and the old maximum stays.
        if (window.minEdit()->valid())
            min = window.minEdit()->Value();
        if (window.maxEdit()->valid())
            max = window.maxEdit()->Value();
    });
}

} // namespace diagram

} // namespace zorvo
