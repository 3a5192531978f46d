// The calculator window as a user drives it: lines typed into the sheet, the
// number fields, the output format, the memo file across a restart, the
// questions, and the main window's Calculator command.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

#include "platform/dialog_service.h"
#include "shell/main_window/menu_names.h"
#include "platform/ini_file.h"
#include "shell/main_window/main_window.h"
#include "shell/opening/tool_registry.h"
#include "shell/settings/global_settings_dialog.h"
#include "tests/common/test_support.h"
#include "tools/calculator/calculator_window.h"

using namespace zorvo;

namespace {

// Drives real calculator windows through key presses and clicks and reads back the sheet, the
// fields and the files on disk. The first fixture builds a window over an ini file in a temporary
// folder, and the memo lies beside it. Destroying the window is what writes the memo, so tests
// drop it to look at the file or to simulate a restart. Dialogs go through DialogService in test
// mode, where answers are queued before the click that asks. The second fixture starts from a main
// window instead and reaches the calculator through its menu item and button.
class CalculatorWindowTest : public ::testing::Test
{
protected:
    // Declared before the window so that it is destroyed after it: the folder must still exist
    // when the window writes its memo.
    QTemporaryDir dir;
    std::unique_ptr<CalculatorWindow> w;

    QString iniPath() const { return dir.filePath("zorvo.ini"); }
    QString memoPath() const { return dir.filePath("rkmch.txt"); }

    // Test mode has to be on before the window exists, so that any question or message is recorded
    // instead of waiting for a user.
    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        open();
    }
    void TearDown() override
    {
        // The window goes first, while test mode still holds, because writing the memo may raise a
        // message.
        w.reset();
        DialogService::resetTestHooks();
    }
    void open()
    {
        w = std::make_unique<CalculatorWindow>(iniPath());
        w->show();
        // Keyboard focus needs an active window; without this the hasFocus() checks and the focus
        // changes would depend on the desktop.
        QApplication::setActiveWindow(w.get());
        QCoreApplication::processEvents();
    }
    void restart()
    {
        // The old window must be gone before open() runs. Assigning a new one directly would
        // construct it first, and it would read the memo before the old one had written it.
        w.reset();
        open();
    }
    // Sends the text key by key, since the result is filled in as a reaction to the typed "=".
    // Setting the text in one go would not test that.
    void type(const QString &text)
    {
        w->sheet->setFocus();
        QTest::keyClicks(w->sheet, text);
    }
    QString sheetText() const { return w->sheet->toPlainText(); }
};

// The lines build on one another: each result leaves the cursor at the start of a new line, where
// the next type() continues.
TEST_F(CalculatorWindowTest, TypingTheEqualsSignFillsInTheResultAndOpensANewLine)
{
    w->fieldA->setText("2");
    type("A*3 =");
    EXPECT_EQ(sheetText(), "A*3 =6\n");
    EXPECT_EQ(w->sheet->textCursor().blockNumber(), 1);
    EXPECT_EQ(w->sheet->textCursor().positionInBlock(), 0);

    type("1_000*2 =");
    EXPECT_EQ(sheetText(), "A*3 =6\n1_000*2 =2000\n");

    // Comparisons with "=" in them evaluate once, at the final "=".
    type("3 >= 2 =");
    EXPECT_EQ(sheetText(), "A*3 =6\n1_000*2 =2000\n3 >= 2 =True\n");
    // The "=" inside ":=" must not end the expression; a result filled in there would break up the
    // rest of the typing.
    type("A := 5 =");
    EXPECT_EQ(sheetText(), "A*3 =6\n1_000*2 =2000\n3 >= 2 =True\nA := 5 =5\n");

    // A comment is never evaluated.
    type("; 1+1 =");
    EXPECT_EQ(sheetText(), "A*3 =6\n1_000*2 =2000\n3 >= 2 =True\nA := 5 =5\n; 1+1 =");
}

// The sheet mixes an outdated result, a comment, an empty line, a plain note and a faulty
// expression, so one click shows which lines change and which are left alone.
TEST_F(CalculatorWindowTest, CalculateEvaluatesEveryLineButComments)
{
    w->fieldA->setText("2");
    // Counts 10, since the underscore is dropped, which makes T+1 come to 11.
    w->fields[8]->setText("1_0"); // T
    w->sheet->setPlainText("A*3 =old\n; A*3 =\n\nplain note\nT+1 =\n2 +=");
    w->calculateButton->click();
    EXPECT_EQ(sheetText(), "A*3 =6\n; A*3 =\n\nplain note\nT+1 =11\n2 +=");
    EXPECT_EQ(w->sheet->textCursor().position(), 0);

    // Enter in a field recalculates and is not typed into the field.
    w->fieldA->setText("4");
    w->fieldA->setFocus();
    QTest::keyClick(w->fieldA, Qt::Key_Return);
    EXPECT_EQ(w->fieldA->text(), "4");
    EXPECT_EQ(sheetText(), "A*3 =12\n; A*3 =\n\nplain note\nT+1 =11\n2 +=");

    // A field that is no number counts 0 and keeps its text.
    w->fieldA->setText("four");
    w->calculateButton->click();
    EXPECT_EQ(sheetText().section('\n', 0, 0), "A*3 =0");
    EXPECT_EQ(w->fieldA->text(), "four");
}

// Choosing a format is enough to rewrite the results; Calculate is not pressed. The old result is
// replaced, so switching back to decimal restores 255 from "255 =$FF".
TEST_F(CalculatorWindowTest, HexOutputRecalculatesOnClick)
{
    w->sheet->setPlainText("255 =\n-1 =\n1 < 2 =");
    w->hexOutputButton->click();
    EXPECT_EQ(sheetText(), "255 =$FF\n-1 =-$1\n1 < 2 =True");
    w->decimalOutputButton->click();
    EXPECT_EQ(sheetText(), "255 =255\n-1 =-1\n1 < 2 =True");
}

// The nine fields form a ring: Down from the last goes to the first, and Up from the first goes
// back to the last. The indexes used throughout these tests rely on the order checked here.
TEST_F(CalculatorWindowTest, UpAndDownCycleThroughTheFields)
{
    const char *order = "ABCDEXYZT";
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w->fields[size_t(i)]->objectName(), QStringLiteral("field") + QLatin1Char(order[i]));
    w->fields[8]->setFocus();
    QTest::keyClick(w->fields[8], Qt::Key_Down);
    EXPECT_TRUE(w->fieldA->hasFocus());
    QTest::keyClick(w->fieldA, Qt::Key_Up);
    EXPECT_TRUE(w->fields[8]->hasFocus());
    QTest::keyClick(w->fields[8], Qt::Key_Up);
    EXPECT_TRUE(w->fields[7]->hasFocus());
}

TEST_F(CalculatorWindowTest, FieldsAndSheetSurviveARestart)
{
    EXPECT_EQ(w->fieldX->text(), "0");
    // Each field gets a different text, so a swapped or shifted line in the memo would show. "1_5"
    // and "x" check that the text is stored rather than the number it counts as.
    const QStringList typed = {"1_5", "2", "x", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 9; ++i)
        w->fields[size_t(i)]->setText(typed[i]);
    w->sheet->setPlainText("A+B =\n; note");
    w->resize(600, 540);
    restart();

    // A, B, C, D, X, Y, T are kept as typed; E and Z are not stored.
    const QStringList expected = {"1_5", "2", "x", "4", "0", "6", "7", "0", "9"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w->fields[size_t(i)]->text(), expected[i]) << i;
    EXPECT_EQ(sheetText(), "A+B =\n; note");
    // Seven lines for the stored fields come first and the sheet takes the rest. A change to that
    // order would make existing memos load into the wrong fields.
    EXPECT_EQ(testsupport::readAll(memoPath()), "1_5\n2\nx\n4\n6\n7\n9\nA+B =\n; note\n");
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readInteger("Calculator", "width", 0), 600);
    EXPECT_EQ(ini.readInteger("Calculator", "height", 0), 540);
    EXPECT_EQ(w->size(), QSize(600, 540));
}

TEST_F(CalculatorWindowTest, AShortMemoFillsTheFirstFieldsOnly)
{
    // Dropped before the file is prepared, because the window writes its own memo on the way out
    // and would replace these two lines.
    w.reset();
    ASSERT_TRUE(testsupport::writeAll(memoPath(), "3\r\n4\r\n"));
    open();
    EXPECT_EQ(w->fieldA->text(), "3");
    EXPECT_EQ(w->fields[1]->text(), "4");
    for (int i : {2, 3, 4, 5, 6, 7, 8})
        EXPECT_EQ(w->fields[size_t(i)]->text(), "0") << i;
    EXPECT_EQ(sheetText(), "");
    // With A = 3 and B = 4 the result is 12. Typing "=" also opens an empty line, which is why the
    // memo checked below ends with two line ends.
    type("A*B =");
    w.reset();
    // Written back with the line ends it was read with.
    EXPECT_EQ(testsupport::readAll(memoPath()), "3\r\n4\r\n0\r\n0\r\n0\r\n0\r\n0\r\nA*B =12\r\n\r\n");
}

TEST_F(CalculatorWindowTest, AMemoThatCannotBeWrittenIsReportedAndKept)
{
    w->sheet->setPlainText("1+1 =");
    // Something that is no file now stands where the memo goes.
    ASSERT_TRUE(QDir(dir.path()).mkdir("rkmch.txt"));
    // A folder with something in it cannot simply be replaced by a file, so the write has to fail,
    // and the content shows afterwards that nothing was removed.
    ASSERT_TRUE(testsupport::writeAll(memoPath() + "/keep", "x"));
    DialogService::clearMessages();
    // The memo is written here, so the message cleared just before can be counted as exactly one.
    w.reset();
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains("cannot be written")) << DialogService::messages().first().toStdString();
    EXPECT_EQ(testsupport::readAll(memoPath() + "/keep"), "x");
}

TEST_F(CalculatorWindowTest, ClearAsksFirst)
{
    w->sheet->setPlainText("1+1 =2");
    // Queued before the click, because the question is asked and answered while the click is being
    // handled.
    DialogService::queueAnswer(mrNo);
    w->clearButton->click();
    EXPECT_EQ(sheetText(), "1+1 =2");
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_EQ(DialogService::shown().back().text, "Are you sure you want to clear the total memo ?");
    EXPECT_EQ(DialogService::shown().back().buttons, mbYesNo);

    DialogService::queueAnswer(mrYes);
    w->clearButton->click();
    EXPECT_EQ(sheetText(), "");
}

TEST_F(CalculatorWindowTest, CloseHidesAndHelpSaysWhenThePageIsMissing)
{
    // Turns null if the window is deleted, which tells a hidden window from a destroyed one after
    // both ways of closing.
    QPointer<CalculatorWindow> alive(w.get());
    w->closeButton->click();
    EXPECT_FALSE(w->isVisible());
    w->show();
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(alive.isNull());

    DialogService::clearMessages();
    w->helpButton->click();
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().startsWith("Helpfile not found:\r"));
    // Beside the other help pages: the documentation's start page is itself
    // in the help folder.
    EXPECT_EQ(DialogService::messages().first(),
              "Helpfile not found:\r" + QFileInfo(globalDocumentationPage()).absolutePath() + "/zorvo_calculator.html");
    EXPECT_FALSE(DialogService::messages().first().contains("/help/help/"));

    QStringList lines;
    for (int i = 0; i < w->functionsList->count(); ++i)
        lines << w->functionsList->item(i)->text();
    EXPECT_EQ(lines.size(), 18);
    EXPECT_EQ(lines.first(), "+, -, *, /, div, mod, !, %");
    EXPECT_EQ(lines.last(), ";comment");
}

// The tool registry is shared by the whole process, so it is reset on both sides of a test; a
// calculator left registered would otherwise reach the next one.
class CalculatorCommandTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> main;

    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ToolRegistry::reset();
        main = std::make_unique<MainWindow>(dir.filePath("zorvo.ini"));
        main->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        main.reset();
        ToolRegistry::reset();
        DialogService::resetTestHooks();
    }
};

// The command stays disabled until installCalculator() has run. After that the first trigger
// creates the window, and a click following a close shows the same object again instead of a
// second one.
TEST_F(CalculatorCommandTest, MenuItemAndButtonShowTheOneCalculator)
{
    EXPECT_FALSE(main->menuItem(MenuNames::calculatorAction)->isEnabled());
    EXPECT_FALSE(main->calculatorButton->isEnabled());
    installCalculator(main.get(), dir.filePath("zorvo.ini"));
    EXPECT_TRUE(main->menuItem(MenuNames::calculatorAction)->isEnabled());
    EXPECT_TRUE(main->calculatorButton->isEnabled());

    main->menuItem(MenuNames::calculatorAction)->trigger();
    auto *calc = qobject_cast<CalculatorWindow *>(ToolRegistry::existingWindow(ToolId::Calculator));
    ASSERT_NE(calc, nullptr);
    EXPECT_TRUE(calc->isVisible());
    EXPECT_EQ(calc->windowTitle(), "Calculator");

    calc->closeButton->click();
    EXPECT_FALSE(calc->isVisible());
    QTest::mouseClick(main->calculatorButton, Qt::LeftButton);
    EXPECT_EQ(ToolRegistry::existingWindow(ToolId::Calculator), calc);
    EXPECT_TRUE(calc->isVisible());

    // The main window owns it: the memo is written when the program ends.
    calc->sheet->setPlainText("6*7 =42");
    // Destroys the calculator as well, so calc must not be used after this. The seven untouched
    // fields are written as 0 ahead of the sheet.
    main.reset();
    EXPECT_EQ(testsupport::readAll(dir.filePath("rkmch.txt")), "0\n0\n0\n0\n0\n0\n0\n6*7 =42\n");
}

} // namespace
