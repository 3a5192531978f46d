// Number edit fields and the number input dialog, driven offscreen.
#include "expression/expression_eval.h"
#include "expression/value_edits.h"
#include "platform/dialog_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <tuple>

using namespace zorvo;

using ExpressionEval::symbolTable;
using ExpressionEval::SymbolValue;

namespace {

// Drives number fields by typed keys, setText and setValue, and checks the value, validity, colour
// and signals that result. Text that cannot be accepted leaves the last good number in Value(),
// while setValue and setMax change the field without firing onChangeValue. The dialog tests queue
// their steps through driveModal first, because inputFloatDialog blocks until a queued step
// presses a button that closes it.
const QColor Maroon(128, 0, 0);

QColor textColor(const QLineEdit &edit)
{
    return edit.palette().color(QPalette::Text);
}

// With everything selected, the first key replaces the old text. The keys arrive one by one, so
// "4*4" passes through "4" and "4*" on its way; the caller therefore checks only that some signal
// came, not how many.
void retype(QLineEdit &edit, const QString &text)
{
    edit.selectAll();
    QTest::keyClicks(&edit, text);
}

} // namespace

TEST(NumericEdit, IntegerFieldTurnsInvalidOnceAndBack)
{
    IntegerEdit edit;
    edit.setMin(1);
    edit.setMax(16);
    QSignalSpy spy(&edit, &ValueEdit::onChangeValue);

    retype(edit, "4*4");
    EXPECT_EQ(edit.text(), "4*4");  // the text is not rewritten
    EXPECT_EQ(edit.Value(), 16);
    EXPECT_TRUE(edit.valid());
    ASSERT_FALSE(spy.isEmpty());
    spy.clear();

    // 17 is one above the maximum. The change from valid to invalid fires once, and Value() keeps
    // the 16 that 4*4 gave.
    edit.setText("17");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(edit.valid());
    EXPECT_EQ(edit.Value(), 16);
    EXPECT_EQ(textColor(edit), Maroon);

    edit.setText("18");
    edit.setText("2*");
    EXPECT_EQ(spy.count(), 1);  // further invalid edits fire nothing

    edit.setText("2");
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(edit.valid());
    EXPECT_EQ(edit.Value(), 2);
    EXPECT_EQ(textColor(edit), QApplication::palette(&edit).color(QPalette::Text));
}

// A result must lie close to a whole number: 2.00001 is taken as 2, while 2.5 is refused. 1e12 is
// whole but refused too, and the 2 stays.
TEST(NumericEdit, IntegerFieldAcceptsOnlyNearIntegers)
{
    IntegerEdit edit;
    edit.setText("2.5");
    EXPECT_FALSE(edit.valid());
    edit.setText("2.00001");
    EXPECT_TRUE(edit.valid());
    EXPECT_EQ(edit.Value(), 2);
    edit.setText("1e12");
    EXPECT_FALSE(edit.valid());
    EXPECT_EQ(edit.Value(), 2);
}

TEST(NumericEdit, EvaluationNeverLeaksIntoTheTableItReads)
{
    IntegerEdit edit;
    // Names defined with a colon live for this one evaluation: the local pi hides the shared one,
    // so the sum is 3 + 4 = 7, and afterwards the shared table still has its own pi and no
    // zz_field.
    edit.setText(":pi = 3; :zz_field = 4; pi + zz_field");
    EXPECT_TRUE(edit.valid());
    EXPECT_EQ(edit.Value(), 7);
    EXPECT_EQ(static_cast<SymbolValue *>(symbolTable().findSymbol("pi"))->Value,
              3.1415926535897932385L);
    EXPECT_EQ(symbolTable().findSymbol("zz_field"), nullptr);

    // A field with its own table reads that table's names but leaves it alone.
    ExpressionEval::SymbolTable own;
    own.addSymbol("width", std::make_shared<SymbolValue>(40));
    FloatEdit field;
    field.setDefines(&own);
    field.setText(":width = 1; width*2");
    EXPECT_EQ(field.Value(), 2);
    // The width = 1 of the previous text is gone by now, so the field reads 40 from its own table
    // and gets 20.
    field.setText("width/2");
    EXPECT_EQ(field.Value(), 20);
    EXPECT_EQ(static_cast<SymbolValue *>(own.findSymbol("width"))->Value, 40);
}

TEST(NumericEdit, FloatFieldSimpleValueAndShowing)
{
    FloatEdit edit;
    edit.setSimpleValue(true);
    QSignalSpy spy(&edit, &ValueEdit::onChangeValue);
    edit.setText("3,5");
    EXPECT_TRUE(edit.valid());
    EXPECT_EQ(edit.Value(), 3.5L);
    edit.setText("2*pi");
    EXPECT_FALSE(edit.valid());
    EXPECT_EQ(edit.Value(), 3.5L);
    EXPECT_EQ(edit.invalidReason(), "'2*pi' is not a valid floating point value");
    // One signal for the accepted "3,5", where the comma serves as decimal point, and one for
    // turning invalid on "2*pi", which simple mode refuses as an expression.
    EXPECT_EQ(spy.count(), 2);

    // Showing a value never fires and makes the field valid again.
    edit.setSimpleValue(false);
    edit.setValue(2.345L);
    EXPECT_TRUE(edit.valid());
    EXPECT_EQ(edit.text(), "2.35");
    EXPECT_EQ(spy.count(), 2);
    edit.setValue(std::numeric_limits<long double>::quiet_NaN());
    EXPECT_EQ(edit.Value(), 100);
    EXPECT_EQ(edit.text(), "100");

    edit.setText("50");
    // Clearing the spy here leaves the check below to count only what setMax does: it pulls 50
    // down to 20 and rewrites the text silently.
    spy.clear();
    edit.setMax(20);
    EXPECT_EQ(edit.Value(), 20);
    EXPECT_EQ(edit.text(), "20");
    EXPECT_EQ(spy.count(), 0);

    // Infinity is read as a number and fails on the range, whereas 1/0*0 has no numeric result and
    // gets a different reason.
    edit.setText("inf");
    EXPECT_FALSE(edit.valid());
    EXPECT_EQ(edit.invalidReason(), "Value not in allowed range: [0 - 20]");
    edit.setText("1/0*0");
    EXPECT_EQ(edit.invalidReason(), "Invalid floating point operation");
}

TEST(NumericEdit, IntegerSetMaxMovesValueWithoutSignal)
{
    IntegerEdit edit;
    edit.setValue(50);
    QSignalSpy spy(&edit, &ValueEdit::onChangeValue);
    edit.setMax(10);
    EXPECT_EQ(edit.Value(), 10);
    EXPECT_EQ(edit.text(), "10");
    edit.setValue(-5);
    EXPECT_EQ(edit.Value(), 0);
    EXPECT_EQ(spy.count(), 0);
}

namespace {

// Runs `steps` one after another, each inside the modal loop then running.
void driveModal(std::vector<std::function<void(QWidget *)>> steps)
{
    // The steps and the function live on the heap because driveModal returns before a timer fires.
    // The list must hold at least one step, since front() is called without a check.
    auto remaining = std::make_shared<std::vector<std::function<void(QWidget *)>>>(std::move(steps));
    auto next = std::make_shared<std::function<void()>>();
    *next = [remaining, next] {
        QWidget *dialog = QApplication::activeModalWidget();
        // Until a modal dialog is visible, the function tries again every 5 ms and uses up no
        // step.
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(5, *next);
            return;
        }
        auto step = remaining->front();
        remaining->erase(remaining->begin());
        // The next step is queued before the current one runs, so it still gets its turn if the
        // current one enters an event loop of its own.
        if (!remaining->empty())
            QTimer::singleShot(0, *next);
        else
            *next = nullptr; // the last step: break the self-reference (this runs a copy)
        step(dialog);
    };
    QTimer::singleShot(0, *next);
}

// The button name is kept as a bare pointer, so it must outlive the queued step; string literals
// do.
std::function<void(QWidget *)> typeAndPress(const QString &text, const char *button)
{
    return [text, button](QWidget *dialog) {
        auto *edit = dialog->findChild<FloatEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        auto *b = dialog->findChild<QPushButton *>(button);
        ASSERT_NE(b, nullptr);
        b->click();
    };
}

} // namespace

TEST(NumericEdit, InputDialogExplainsAndStaysOpen)
{
    DialogService::setTestMode(true);
    DialogService::clearMessages();
    long double value = 300;
    // The second and third steps find the field only if the refused entries left the dialog open:
    // 3000 exceeds 2400, "2*" is incomplete, and 2*600 = 1200 is accepted.
    driveModal({
        [](QWidget *dialog) {
            auto *edit = dialog->findChild<FloatEdit *>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), "300");
            EXPECT_EQ(edit->selectedText(), "300");
            EXPECT_EQ(dialog->windowTitle(), "Export");
            typeAndPress("3000", "OKButton")(dialog);
        },
        typeAndPress("2*", "OKButton"),
        typeAndPress("2*600", "OKButton"),
    });
    EXPECT_TRUE(inputFloatDialog("Export", "Resolution (dpi):", value, 64, 2400, 150));
    EXPECT_EQ(value, 1200);
    const QStringList messages = DialogService::messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "Value not in allowed range: [64 - 2400]");
    EXPECT_EQ(messages[1], "Value expected");

    // 100 lies within the range, so only the cancelling keeps value at 1200.
    driveModal({typeAndPress("100", "CancelButton")});
    EXPECT_FALSE(inputFloatDialog("Export", "Resolution (dpi):", value, 64, 2400, 150));
    EXPECT_EQ(value, 1200);
    DialogService::resetTestHooks();
}

TEST(NumericEdit, InputDialogTakesAnyRange)
{
    DialogService::setTestMode(true);
    // One range lies wholly below zero and the other wholly above 100, so setting up the limits
    // must not shift the starting value: -7 and 250 have to appear unchanged and valid.
    for (const auto &[min, max, start] : {std::tuple<long double, long double, long double>{-10, -5, -7},
                                          {200, 300, 250}}) {
        long double value = start;
        driveModal({[start](QWidget *dialog) {
            auto *edit = dialog->findChild<FloatEdit *>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->Value(), start);
            EXPECT_TRUE(edit->valid());
            dialog->findChild<QPushButton *>("OKButton")->click();
        }});
        EXPECT_TRUE(inputFloatDialog("Angle", "Degrees:", value, min, max, 150));
        EXPECT_EQ(value, start);
    }
    DialogService::resetTestHooks();
}
