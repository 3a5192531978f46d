// The table tools of the rich-text editor as a user reaches them: the
// Insert Table button with the table dialog, the table menu with its count
// prompts, Table Properties on an existing table, and a page with a table
// saved and read back.
#include <QButtonGroup>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QLabel>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>

#include "tests/richtext/rich_test_documents.h"
#include "tests/richtext/rich_tool_fixture.h"
#include "platform/command_bus.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/tables/table_cell_tools.h"
#include "richtext/tables/table_dialog.h"
#include "richtext/tables/table_tools.h"
#include "shell/child/child_command.h"

using namespace zorvo;

using namespace richtest;

namespace {

// Fixture for the tests below: a window with the table tools installed, whose dialogs are answered
// by functions instead of by a person. Those functions and the remembered dialog values are
// static, so they outlive a test and are put in order around each one.
struct Tables : RichToolWindow
{
    void SetUp() override
    {
        RichToolWindow::SetUp();
        TableCellTools::install();
        TableTools::install();
        // Chosen values are remembered for the next table, so without this reset a test would
        // start from what an earlier one picked.
        TableDialog::shared(QString()) = TableProperties();
        // Stands for a dialog that is closed with OK straight away, its values untouched.
        TableDialog::runner() = [](TableDialog *) { return true; };
    }
    void TearDown() override
    {
        // Several tests install lambdas that hold references to their local variables; those must
        // be gone before anything can call them again.
        TableDialog::runner() = nullptr;
        TableDialog::colorChooser() = nullptr;
        TableTools::countAnswer() = nullptr;
        RichToolWindow::TearDown();
    }
    // The first table of the items (kept alive by the shared pointer).
    static std::shared_ptr<const RichTable> tableIn(const RichItemList &items)
    {
        for (const RichItem &i : items)
            if (i.table)
                return i.table;
        return nullptr;
    }
    static QTextCursor cellCursor(RichTextEditorWindow *w, int row, int column)
    {
        for (QTextBlock b = w->document().textDocument()->begin(); b.isValid(); b = b.next())
            if (QTextTable *t = QTextCursor(b).currentTable())
                return t->cellAt(row, column).firstCursorPosition();
        return QTextCursor();
    }
    // A 3 x 3 table with the caret in cell "e" (1, 1).
    RichTextEditorWindow *withTable()
    {
        RichTextEditorWindow *w = open(path("t.htm"));
        std::vector<RichCell> cells;
        const QString names = "abcdefghi";
        for (int i = 0; i < 9; ++i)
            cells.push_back(cell(i / 3, i % 3, {para(names.mid(i, 1))}));
        w->document().setItems({para("before"), table(3, 3, cells), para("after")});
        // The order matters. The caret can be placed only once the table is there, and the undo
        // stack and the modified flag are cleared after filling, so that what a test sees in them
        // comes from the tool it calls.
        w->document().textDocument()->clearUndoRedoStacks();
        w->documentView->setTextCursor(cellCursor(w, 1, 1));
        w->setModified(false);
        return w;
    }
};

TEST_F(Tables, InsertTableWithTheDefaultsSavesAndReadsBackEqual)
{
    RichTextEditorWindow *w = open(path("page.htm"));
    w->document().setItems({para("text")});
    TableTools *tools = TableTools::of(w);
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->insertTableButton->toolTip(), QString("Insert Table"));
    QString caption;
    // Replaces the default runner to read the title while the dialog exists, then accepts it
    // unchanged.
    TableDialog::runner() = [&](TableDialog *d) {
        caption = d->windowTitle();
        return true;
    };
    tools->insertTableButton->click();
    EXPECT_EQ(caption, QString("Create Table"));
    EXPECT_TRUE(w->isModified());
    // Kept for the comparison with the page read back; these items come from the document, not
    // from the dialog.
    const RichItemList items = w->document().items();
    const auto t = tableIn(items);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows, 7);
    EXPECT_EQ(t->columns, 5);
    EXPECT_EQ(t->bestWidth, -33);
    EXPECT_EQ(t->borderColor, clRed);
    EXPECT_EQ(t->cellBorderWidth, 2);
    EXPECT_EQ(t->headingRows, 1);

    QString error;
    ASSERT_TRUE(HtmlPageFile::save(w->document(), path("page.htm"), 1, &error)) << error.toStdString();
    // Loading goes into a new document, so nothing of the edited one can hide a value the page
    // failed to keep.
    RichDocument back;
    ASSERT_TRUE(HtmlPageFile::load(back, path("page.htm"), &error));
    const auto read = tableIn(back.items());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bestWidth, t->bestWidth);
    EXPECT_EQ(read->borderWidth, t->borderWidth);
    EXPECT_EQ(read->cellPadding, t->cellPadding);
    EXPECT_EQ(read->cellSpacing, t->cellSpacing);
    EXPECT_EQ(read->color, t->color);
    EXPECT_EQ(read->borderColor, t->borderColor);
    EXPECT_EQ(read->cellBorderWidth, t->cellBorderWidth);
    EXPECT_EQ(read->headingRows, t->headingRows);
    ASSERT_EQ(read->cells.size(), t->cells.size());
    for (size_t i = 0; i < t->cells.size(); ++i) {
        // Compared field by field so that a failure names the field and the cell. The whole
        // comparison after the loop also catches fields not listed here.
        const RichCell &a = read->cells[i], &b = t->cells[i];
        EXPECT_EQ(a.color, b.color) << i;
        EXPECT_EQ(a.vAlign, b.vAlign) << i;
        EXPECT_EQ(a.bestWidth, b.bestWidth) << i;
        EXPECT_EQ(a.visibleBorders, b.visibleBorders) << i;
        EXPECT_EQ(a.items, b.items) << i << describe(a.items) << describe(b.items);
    }
    EXPECT_TRUE(*read == *t);
    EXPECT_EQ(back.items(), items);
}

TEST_F(Tables, TheDialogsChoicesReachTheTable)
{
    RichTextEditorWindow *w = open(path("page.htm"));
    TableDialog::runner() = [](TableDialog *d) {
        // The counts are typed into the preview itself: (0, 3) holds the columns and (3, 0) the
        // rows.
        d->preview->item(0, 3)->setText("2");
        d->preview->item(3, 0)->setText("3");
        d->lineWidthGroup->button(3)->click(); // "4"
        d->horizontalGroup->button(0)->click();
        d->repeatTopRowBox->setChecked(false);
        // Pixels have to be chosen, since the default width of -33 is a percentage, and as a
        // percentage 420 would be cut to 100.
        d->pixelsButton->setChecked(true);
        d->widthEdit->setText("420");
        return true;
    };
    TableTools::of(w)->insertTable();
    const auto t = tableIn(w->document().items());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows, 3);
    EXPECT_EQ(t->columns, 2);
    EXPECT_EQ(t->cellBorderWidth, 4);
    EXPECT_EQ(t->bestWidth, 420);
    EXPECT_EQ(t->headingRows, 0);
    // Paragraph style 0 is what horizontal choice 0 gives; the default choice 1 gives style 2.
    EXPECT_EQ(t->cells[0].items[0].paraStyle, 0);
    // The next table starts from what was chosen.
    EXPECT_EQ(TableDialog::shared(QString()).rows, 3);
    EXPECT_EQ(TableDialog::shared(QString()).borderWidthIndex, 3);
}

TEST_F(Tables, ACancelledDialogChangesNothing)
{
    RichTextEditorWindow *w = open(path("page.htm"));
    w->document().setItems({para("text")});
    // Setting the items is the test's own change; the flag is cleared so that only the dialog
    // could raise it again.
    w->setModified(false);
    TableDialog::runner() = [](TableDialog *) { return false; };
    TableTools::of(w)->insertTable();
    EXPECT_FALSE(tableIn(w->document().items()));
    EXPECT_FALSE(w->isModified());
}

TEST_F(Tables, PreviewPicksStoreNoneForThePageColour)
{
    TableProperties values;
    values.dialogColor = clWhite;
    BgrColor answer = clWhite;
    int asked = 0;
    // The chooser writes the picked colour into c and returns true for OK. The variable answer is
    // captured by reference, so the test can change it between two clicks.
    TableDialog::colorChooser() = [&](BgrColor &c, BgrColor automatic, const QString &caption) {
        ++asked;
        EXPECT_EQ(automatic, clWhite);
        EXPECT_EQ(caption, QString("transparent"));
        c = answer;
        return true;
    };
    TableDialog dialog(values, false, true);
    dialog.clickPreview(2, 2);
    // White is the page colour in dialogColor, so picking it means no colour, stored as clNone.
    EXPECT_EQ(dialog.result().bodyColor, clNone);
    answer = clBlue;
    dialog.clickPreview(0, 0);
    // One click on the corner colours both the corner and the left column.
    EXPECT_EQ(dialog.result().cornerColor, clBlue);
    EXPECT_EQ(dialog.result().leftColor, clBlue);
    dialog.clickPreview(0, 3); // the column count is edited, not coloured
    EXPECT_EQ(asked, 2);

    // With merged cells the preview does not take picks, so the click must not reach the chooser
    // and asked stays at 2.
    TableDialog merged(values, true, false);
    merged.clickPreview(1, 1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(merged.windowTitle(), QString("Edit Table"));
}

TEST_F(Tables, ChoosingPercentCapsTheWidthField)
{
    TableProperties values;
    values.tableWidth = 640;
    TableDialog dialog(values, false, true);
    EXPECT_TRUE(dialog.pixelsButton->isChecked());
    EXPECT_EQ(dialog.widthEdit->text(), QString("640"));
    // 640 was a number of pixels; as a percentage it goes down to the upper limit of 100 as soon
    // as the button is chosen.
    dialog.percentButton->setChecked(true);
    EXPECT_EQ(dialog.widthEdit->text(), QString("100"));
}

TEST_F(Tables, TablePropertiesEditsTheTableAtTheCaretInOneUndoStep)
{
    RichTextEditorWindow *w = withTable();
    const RichItemList before = w->document().items();
    QString caption;
    TableDialog::runner() = [&](TableDialog *d) {
        caption = d->windowTitle();
        // The dialog opens with the values of the table at the caret, here its 3 columns, and not
        // with the remembered ones.
        EXPECT_EQ(d->preview->item(0, 3)->text(), QString("3"));
        d->widthEdit->setText("50");
        d->percentButton->setChecked(true);
        d->verticalGroup->button(2)->click();
        return true;
    };
    TableTools *tools = TableTools::of(w);
    // updateMenu() enables the actions for the present caret. It has to run first, because
    // trigger() on a disabled action does nothing.
    ASSERT_TRUE(tools->updateMenu());
    EXPECT_TRUE(tools->tableProperties->isEnabled());
    tools->tableProperties->trigger();
    EXPECT_EQ(caption, QString("Edit Table"));
    const auto t = tableIn(w->document().items());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->bestWidth, -50);
    // The caret is in (1, 1), yet (2, 2) changes as well: the dialog applies to the whole table.
    EXPECT_EQ(t->cellAt(2, 2)->vAlign, RichCellAlign::Bottom);
    EXPECT_EQ(t->cellAt(1, 1)->items[0].text, QString("e")); // content stays
    EXPECT_TRUE(w->isModified());
    w->document().textDocument()->undo();
    EXPECT_EQ(w->document().items(), before);

    // Edit Item Properties... on a table opens the same dialog.
    caption.clear();
    // The same runner is still set, so its check of the column count runs again, on the table
    // restored by the undo.
    w->editItemProperties();
    EXPECT_EQ(caption, QString("Edit Table"));
}

TEST_F(Tables, CountPromptsAnsweredOrClosed)
{
    RichTextEditorWindow *w = withTable();
    TableTools *tools = TableTools::of(w);
    QString asked;
    bool accept = false;
    TableTools::countAnswer() = [&](const QString &text, int &count) {
        asked = text;
        EXPECT_EQ(count, 1);
        // Written even when the prompt is then refused, so the unchanged 3 rows show that the
        // return value decides.
        count = 2;
        return accept;
    };
    tools->operation(1);
    EXPECT_EQ(asked, QString("Number of Rows"));
    EXPECT_EQ(tableIn(w->document().items())->rows, 3); // closed without OK
    EXPECT_FALSE(w->isModified());
    accept = true;
    // Two columns to the right of the caret: 3 + 2 = 5.
    tools->operation(4);
    EXPECT_EQ(asked, QString("Number of Columns"));
    EXPECT_EQ(tableIn(w->document().items())->columns, 5);
    EXPECT_TRUE(w->isModified());

    // The split prompt: cancelled, not a number, then three.
    DialogService::queueAnswer(mrCancel);
    // Neither a cancelled question nor text that is no number may change the table; the column
    // count is checked after both.
    tools->operation(11);
    DialogService::queueInput("many");
    tools->operation(11);
    EXPECT_EQ(tableIn(w->document().items())->columns, 5);
    DialogService::queueInput("3");
    // Splitting the caret's cell into three rows adds two to the table: 3 + 2 = 5.
    tools->operation(12);
    EXPECT_EQ(tableIn(w->document().items())->rows, 5);
    const auto &shown = DialogService::shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().caption, QString("Split Horizontally"));
    EXPECT_EQ(shown.back().text, QString("Rows (in each selected cell):"));
}

TEST_F(Tables, SplitCellsAsksForTheCountInPlainSightOverItsWindow)
{
    RichTextEditorWindow *w = withTable();
    w->show();
    TableTools *tools = TableTools::of(w);
    // The real question, as the user sees it: answered "3" by the timer.
    DialogService::setTestMode(false);
    struct Asked {
        QString caption, prompt, preset;
        // Starts as Password so that a dialog that was never read cannot pass the check for
        // Normal.
        QLineEdit::EchoMode echo = QLineEdit::Password;
        QWidget *parent = nullptr;
    };
    // The cases build on each other: the first split widens 3 columns to 5, the second then finds
    // 5 columns and raises 3 rows to 5. Their order cannot be changed without new numbers.
    const struct {
        int tag;
        const char *caption;
        const char *prompt;
        int rows, columns; // of the table afterwards
    } cases[] = {
        {11, "Split Vertically", "Columns (in each selected cell):", 3, 5},
        {12, "Split Horizontally", "Rows (in each selected cell):", 5, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        Asked asked;
        bool answered = false;
        QTimer answer;
        // An interval of 0 fires whenever the event loop is idle, including the loop the question
        // runs while operation() waits.
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<QInputDialog *>(top);
                // The timer fires again and again; answered keeps it from treating the same dialog
                // twice.
                if (!d || !d->isVisible() || answered)
                    continue;
                answered = true;
                // Read before accept(), as the dialog may be gone once operation() goes on.
                asked = {d->windowTitle(), d->labelText(), d->textValue(), d->textEchoMode(), d->parentWidget()};
                d->setTextValue(QStringLiteral("3"));
                d->accept();
            }
        });
        answer.start();
        // The split of the case before has changed the table, so the caret is put into (1, 1)
        // anew.
        w->documentView->setTextCursor(cellCursor(w, 1, 1));
        tools->operation(c.tag);
        answer.stop();
        ASSERT_TRUE(answered);
        EXPECT_EQ(asked.caption, QString(c.caption));
        EXPECT_EQ(asked.prompt, QString(c.prompt));
        EXPECT_EQ(asked.preset, QString("2"));
        EXPECT_EQ(asked.echo, QLineEdit::Normal);
        EXPECT_EQ(asked.parent, w);
        const auto t = tableIn(w->document().items());
        EXPECT_EQ(t->rows, c.rows);
        EXPECT_EQ(t->columns, c.columns);
    }
}

TEST_F(Tables, MenuItemsFollowTheSelection)
{
    RichTextEditorWindow *w = withTable();
    TableTools *tools = TableTools::of(w);
    EXPECT_EQ(w->contextMenuFor(), 2);
    ASSERT_TRUE(tools->updateMenu());
    // A bare caret is in one cell only, and merging needs at least two.
    EXPECT_FALSE(tools->mergeAction->isEnabled());
    EXPECT_TRUE(tools->rowColumnActions.first()->isEnabled());
    tools->operation(14); // select the row
    // The enabled state is worked out in updateMenu(), so it is called again after the selection
    // has changed.
    ASSERT_TRUE(tools->updateMenu());
    EXPECT_TRUE(tools->mergeAction->isEnabled());
    tools->mergeAction->trigger();
    // Merging "d", "e" and "f" makes one cell three columns wide; the table keeps its 3 rows.
    EXPECT_EQ(tableIn(w->document().items())->rows, 3);
    EXPECT_EQ(tableIn(w->document().items())->cellAt(1, 0)->columnSpan, 3);

    QTextCursor outside = w->document().textDocument()->find("before");
    w->documentView->setTextCursor(outside);
    EXPECT_FALSE(tools->updateMenu());
    EXPECT_FALSE(tools->tableProperties->isEnabled());
    w->setReadOnlyMode(true);
    w->documentView->setTextCursor(cellCursor(w, 1, 1));
    EXPECT_FALSE(tools->updateMenu());
}

TEST_F(Tables, ARightClickInsideTheSelectionKeepsItAndOutsideMovesTheCaret)
{
    RichTextEditorWindow *w = withTable();
    w->resize(600, 400);
    w->show();
    // Lets the view lay out its text at the new size; the click points are taken from
    // cursorRect(), which depends on that.
    QApplication::processEvents();
    RichTextView *view = w->documentView;
    TableTools *tools = TableTools::of(w);
    QTextDocument *text = w->document().textDocument();
    const auto selectRow = [&] {
        view->setTextCursor(cellCursor(w, 1, 1));
        tools->operation(14); // cells "d" "e" "f"
    };
    const auto selectWord = [&] { view->setTextCursor(text->find("before")); };
    // The middle of a character of a cell's or a paragraph's text.
    const auto inCell = [&](int row, int column) {
        QTextCursor c = cellCursor(w, row, column);
        // cursorRect() is the thin line before a character. Moving 3 pixels to the right puts the
        // click on the character itself.
        return view->cursorRect(c).center() + QPoint(3, 0);
    };
    const auto inWord = [&](const QString &word, int offset) {
        QTextCursor c(text);
        c.setPosition(text->find(word).selectionStart() + offset);
        return view->cursorRect(c).center() + QPoint(3, 0);
    };
    const struct {
        const char *name;
        std::function<void()> select;
        // Called only after select, so that the point is worked out for the view as it then
        // stands.
        std::function<QPoint()> click;
        bool keeps;
    } cases[] = {
        {"a cell of the selected row", selectRow, [&] { return inCell(1, 2); }, true},
        {"the first cell of the selected row", selectRow, [&] { return inCell(1, 0); }, true},
        {"a cell outside the selected row", selectRow, [&] { return inCell(2, 2); }, false},
        {"text outside the table", selectRow, [&] { return inWord("after", 2); }, false},
        {"inside a selected word", selectWord, [&] { return inWord("before", 2); }, true},
        {"beside a selected word", selectWord, [&] { return inWord("after", 2); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        const QTextCursor selected = view->textCursor();
        ASSERT_TRUE(selected.hasSelection());
        const QPoint at = c.click();
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
        if (c.keeps) {
            // Anchor and position both have to match, so the selection may not even change its
            // direction.
            EXPECT_EQ(std::make_pair(view->textCursor().anchor(), view->textCursor().position()),
                      std::make_pair(selected.anchor(), selected.position()));
        } else {
            EXPECT_FALSE(view->textCursor().hasSelection());
            // cursorForPosition() gives the place under the pointer, where a right click outside
            // the selection puts the caret.
            EXPECT_EQ(view->textCursor().position(), view->cursorForPosition(at).position());
        }
    }

    // Kept, the selection of cells is what the table menu works on.
    selectRow();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, inCell(1, 2));
    ASSERT_TRUE(tools->updateMenu());
    EXPECT_TRUE(tools->mergeAction->isEnabled());
    tools->alignActions[2]->trigger(); // "Allign Bottom"
    const auto t = tableIn(w->document().items());
    // The click was on "f" alone, yet the whole row is aligned, and the row above is left as it
    // was.
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(t->cellAt(1, column)->vAlign, RichCellAlign::Bottom) << column;
        EXPECT_NE(t->cellAt(0, column)->vAlign, RichCellAlign::Bottom) << column;
    }
}

TEST_F(Tables, TheTableMenuOpensAtThePointerAsTheOtherPopUpsDo)
{
    RichTextEditorWindow *w = withTable();
    w->resize(600, 400);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    RichTextView *view = w->documentView;
    TableTools *tools = TableTools::of(w);
    const struct {
        const char *name;
        QTextCursor caret;
        QMenu *menu;
    } cases[] = {
        {"in a cell", cellCursor(w, 1, 1), tools->tableMenu},
        {"in the text", w->document().textDocument()->find("before"), w->contextMenu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view->setTextCursor(c.caret);
        const QPoint at = view->cursorRect(c.caret).center();
        // Sends the signal of a right click itself, with the point in viewport coordinates. Since
        // visibility is checked right after, the handler must open the menu without waiting for a
        // choice.
        emit view->customContextMenuRequested(at);
        ASSERT_TRUE(c.menu->isVisible());
        EXPECT_EQ(c.menu->pos(), view->viewport()->mapToGlobal(at));
        // Closed by hand, or it would still be open in the next case.
        c.menu->hide();
    }
}

TEST_F(Tables, DeleteTableIsOneUndoableChange)
{
    RichTextEditorWindow *w = withTable();
    const RichItemList before = w->document().items();
    TableTools *tools = TableTools::of(w);
    ASSERT_TRUE(tools->updateMenu());
    tools->deleteTableAction->trigger();
    EXPECT_FALSE(tableIn(w->document().items()));
    EXPECT_TRUE(w->isModified());
    w->document().textDocument()->undo();
    EXPECT_EQ(w->document().items(), before);
}

// Where the caret of the view stands: the row and column of its cell, or
// (-1, -1) outside tables.
std::pair<int, int> caretCell(RichTextEditorWindow *w)
{
    const QTextCursor c = w->documentView->textCursor();
    QTextTable *t = c.currentTable();
    if (!t)
        return {-1, -1};
    // For a merged cell Qt gives the row and column where it starts.
    const QTextTableCell cell = t->cellAt(c);
    return {cell.row(), cell.column()};
}

// Undoing a change of the table menu puts the caret back into the table,
// in the cell it stood in before, whether undone by Ctrl+Z or by Edit > Undo.
TEST_F(Tables, UndoOfATableMenuChangePutsTheCaretBackInTheTable)
{
    // Needed for the two inserting operations, which ask how many; the answer is one row or
    // column.
    TableTools::countAnswer() = [](const QString &, int &count) {
        count = 1;
        return true;
    };
    const struct {
        const char *name;
        int tag;
    } operations[] = {
        {"Delete Columns", 6}, {"Delete Rows", 5}, {"Row Below", 2}, {"Column to the Right", 4},
    };
    // Each operation runs once for each way of undoing, on a newly filled table each time.
    for (const bool byKey : {true, false})
        for (const auto &op : operations) {
            SCOPED_TRACE(std::string(op.name) + (byKey ? " undone by Ctrl+Z" : " undone by Edit > Undo"));
            RichTextEditorWindow *w = withTable();
            const RichItemList before = w->document().items();
            // The deleting operations remove the very cell the caret stands in, so the undo has to
            // bring back the caret together with the cell.
            TableTools::of(w)->operation(op.tag);
            // If nothing had changed, the comparison after the undo would hold by itself.
            ASSERT_NE(w->document().items(), before);
            if (byKey) {
                w->documentView->setFocus();
                QTest::keyClick(w->documentView, Qt::Key_Z, Qt::ControlModifier);
            } else {
                sendChildCommand(w, ccUndo, 0, &main);
            }
            EXPECT_EQ(w->document().items(), before);
            EXPECT_EQ(caretCell(w), std::make_pair(1, 1));
        }
}

TEST_F(Tables, TabGoesFromCellToCellAndOnToANewRow)
{
    RichTextEditorWindow *w = withTable();
    RichTextView *view = w->documentView;
    using Cell = std::pair<int, int>;
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        Cell caret;
    };
    // From "e" (1, 1): on, on over the row's end, back, back to the start
    // and no further.
    const Step steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, {1, 2}},      {Qt::Key_Tab, Qt::NoModifier, {2, 0}},
        {Qt::Key_Backtab, Qt::ShiftModifier, {1, 2}}, {Qt::Key_Tab, Qt::ShiftModifier, {1, 1}},
    };
    // Both forms in which Shift+Tab can arrive, as Key_Backtab and as Key_Tab with Shift, have to
    // go back a cell.
    for (const Step &s : steps) {
        QTest::keyClick(view, s.key, s.mods);
        EXPECT_EQ(caretCell(w), s.caret) << s.key;
    }
    view->setTextCursor(cellCursor(w, 0, 1));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(caretCell(w), Cell(0, 0));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(caretCell(w), Cell(0, 0)) << "the first cell has none before it";
    // The caret is a plain one after the move; with "a" selected, typing would have replaced it
    // instead of giving "Xa".
    QTest::keyClicks(view, "X");
    EXPECT_FALSE(w->document().textDocument()->toPlainText().contains(QLatin1Char('\t')));
    EXPECT_EQ(tableIn(w->document().items())->cellAt(0, 0)->items.front().text, QString("Xa"))
        << "typing goes to the start of the cell";

    // Tab in the last cell appends a row like the last one, as one undo step.
    {
        QTextTable *t = cellCursor(w, 2, 2).currentTable();
        for (int c = 0; c < 3; ++c) {
            QTextTableCell cell = t->cellAt(2, c);
            QTextCharFormat look = cell.format();
            // The same yellow twice: the property holds it in blue-green-red order, the background
            // as red, green, blue.
            look.setProperty(RichDocument::CellColorProperty, 0x00FFFF);
            look.setBackground(QColor(255, 255, 0));
            // format() returned a copy, so the change reaches the cell only through setFormat().
            cell.setFormat(look);
        }
        // Colouring the cells is itself undoable, so its steps are removed before the two undos
        // below are counted.
        w->document().textDocument()->clearUndoRedoStacks();
    }
    w->setModified(false);
    view->setTextCursor(cellCursor(w, 2, 2));
    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_EQ(tableIn(w->document().items())->rows, 4);
    EXPECT_EQ(caretCell(w), Cell(3, 0));
    EXPECT_TRUE(w->isModified());
    QTest::keyClicks(view, "new");
    EXPECT_EQ(tableIn(w->document().items())->cellAt(3, 0)->items.front().text, QString("new"));
    {
        // Its cells look like those of the row above.
        const auto grown = tableIn(w->document().items());
        for (int c = 0; c < 3; ++c) {
            RichCell above = *grown->cellAt(2, c);
            RichCell added = *grown->cellAt(3, c);
            // Place and text differ by design. With these blanked out, the remaining fields can be
            // compared in one go.
            above.row = added.row = 0;
            above.items = added.items = {};
            EXPECT_EQ(added, above) << c;
            // Guards the comparison: two cells without any colour would be equal as well.
            EXPECT_NE(added.color, clNone) << c;
        }
    }
    // The first undo takes back the typed "new", the second the added row with its colours.
    w->document().textDocument()->undo();
    w->document().textDocument()->undo();
    EXPECT_EQ(tableIn(w->document().items())->rows, 3);

    // Read-only: the caret still moves, but no row is added.
    w->setReadOnlyMode(true);
    view->setTextCursor(cellCursor(w, 2, 1));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(caretCell(w), Cell(2, 2));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(tableIn(w->document().items())->rows, 3);
    w->setReadOnlyMode(false);

    // Outside tables Tab still types a tab.
    view->setTextCursor(w->document().textDocument()->find("before"));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(w->document().textDocument()->toPlainText().contains(QLatin1Char('\t')));
}

TEST_F(Tables, TabPassesOverThePlacesAMergedCellCovers)
{
    RichTextEditorWindow *w = open(path("m.htm"));
    // "b" covers (0, 1) and (1, 1).
    w->document().setItems({table(3, 3,
                                  {cell(0, 0, {para("a")}), cell(0, 1, {para("b")}, 2, 1), cell(0, 2, {para("c")}),
                                   cell(1, 0, {para("d")}), cell(1, 2, {para("f")}), cell(2, 0, {para("g")}),
                                   cell(2, 1, {para("h")}), cell(2, 2, {para("i")})})});
    RichTextView *view = w->documentView;
    view->setTextCursor(cellCursor(w, 1, 0));
    QTest::keyClick(view, Qt::Key_Tab);
    // The place after "d" is (1, 1), covered by "b", so Tab goes on to "f".
    EXPECT_EQ(caretCell(w), std::make_pair(1, 2));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(caretCell(w), std::make_pair(1, 0));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    // Back from the start of row 1 leads to the end of row 0.
    EXPECT_EQ(caretCell(w), std::make_pair(0, 2));
}

TEST_F(Tables, BottomPanelButtonsAndTheTableDialogShowTheirCaptionsWhole)
{
    RichTextEditorWindow *w = withTable();
    // About the room the main window leaves a document on a 1280 x 800
    // screen, and narrower.
    for (int width : {1000, 700}) {
        SCOPED_TRACE(width);
        w->resize(width, 600);
        w->show();
        QApplication::processEvents();
        const auto buttons = w->paraStylePanel->findChildren<QToolButton *>();
        ASSERT_FALSE(buttons.isEmpty());
        for (QToolButton *b : buttons) {
            if (b->isHidden())
                continue;
            // sizeHint() is the width the button asks for to show its caption; with less the text
            // could be cut.
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " squeezed";
        }
        // Every control in view: inside the panel, which wraps its rows to
        // the window's width and lies whole inside the window.
        for (QWidget *c : w->paraStylePanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!c->isHidden())
                EXPECT_TRUE(w->paraStylePanel->rect().contains(c->geometry())) << c->objectName().toStdString();
        // The panel's place is mapped to window coordinates, since its own geometry is relative to
        // its parent widget.
        const QRect panel(w->paraStylePanel->mapTo(w, QPoint(0, 0)), w->paraStylePanel->size());
        EXPECT_TRUE(w->rect().contains(panel));
    }

    // The Create Table dialog says which preview cells hold the counts.
    TableDialog dialog(TableProperties(), false, true, w);
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.countsLabel);
    EXPECT_TRUE(dialog.countsLabel->isVisible());
    EXPECT_TRUE(dialog.rect().contains(dialog.countsLabel->geometry()));
    EXPECT_TRUE(dialog.countsLabel->text().contains("Number of Columns"));
    EXPECT_TRUE(dialog.countsLabel->text().contains("Number of Rows"));
    // The label wraps its text, so the height it needs depends on its width; a lower one would cut
    // off lines.
    EXPECT_GE(dialog.countsLabel->height(), dialog.countsLabel->heightForWidth(dialog.countsLabel->width()));
    EXPECT_EQ(dialog.preview->item(0, 3)->toolTip(), QString("Number of Columns"));
    EXPECT_EQ(dialog.preview->item(3, 0)->toolTip(), QString("Number of Rows"));
}

} // namespace
