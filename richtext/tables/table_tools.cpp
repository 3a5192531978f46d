/*
 * Connects table editing to the editor window: a toolbar button, a context menu, and Tab handling
 * in the document view. install registers hooks that give a window its TableTools, owned by the
 * window and found again through of. Menu entries carry a number that operation switches on; it
 * works on a copy of the view's cursor, lets TableOperations change the document, then hands the
 * cursor back and marks the window modified if something changed. Editing paths check that the
 * view is not read-only, and showMenu refreshes the enabled states before it opens the menu.
 */
#include "richtext/tables/table_tools.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dialog_service.h"
#include "richtext/editor/rich_text_editor_window.h"
#include "richtext/editor/rich_text_view.h"
#include "richtext/tables/table_cell_tools.h"
#include "richtext/tables/table_dialog.h"
#include "richtext/tables/table_operations.h"

namespace zorvo {

namespace ops = TableOperations;

// ---------------------------------------------------------------------------
// Count prompt

TableCountPrompt::TableCountPrompt(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // The parts have object names, so they can be looked up or styled by name.
    setObjectName(QStringLiteral("TRVE_table_aantal"));
    auto *layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("countLabel"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    countBox = new QSpinBox(this);
    countBox->setObjectName(QStringLiteral("countBox"));
    // Zero can be chosen and confirmed too; ask passes it on unchanged, so callers must cope with
    // a count of 0.
    countBox->setRange(0, ops::MaxInsert);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(label);
    layout->addWidget(countBox);
    layout->addWidget(ok);
}

// Runs modally and writes count only on OK; after a cancel the caller's value is untouched.
bool TableCountPrompt::ask(const QString &text, int &count)
{
    label->setText(text);
    // The prompt is kept and reused, so the number from the last time is reset here.
    countBox->setValue(1);
    // The new text may change the size, and the centring below relies on the final one.
    adjustSize();
    // Centred on the main window.
    if (QWidget *top = parentWidget() ? parentWidget()->window() : nullptr)
        move(top->geometry().center() - rect().center());
    if (exec() != QDialog::Accepted)
        return false;
    count = countBox->value();
    return true;
}

// ---------------------------------------------------------------------------
// Tools

std::function<bool(const QString &, int &)> &TableTools::countAnswer()
{
    // One function shared by all windows; while it is set, askCount calls it in place of the
    // prompt. It starts empty, and the reference returned lets callers set or clear it.
    static std::function<bool(const QString &, int &)> answer;
    return answer;
}

// Meant to be called once: a second call would add another creation callback and give each new
// window two sets of buttons, menus and filters.
void TableTools::install()
{
    // Nothing holds the pointer here, because the window becomes the parent and deletes the object
    // with itself.
    RichTextEditorWindow::hooks().onCreated.push_back([](RichTextEditorWindow *w) { new TableTools(w); });
    RichTextEditorWindow::hooks().editTable = [](RichTextEditorWindow *w) {
        if (TableTools *t = of(w))
            t->editTable();
    };
    RichTextEditorWindow::hooks().tableMenu = [](RichTextEditorWindow *w, const QPoint &at) {
        if (TableTools *t = of(w))
            t->showMenu(at);
    };
}

TableTools *TableTools::of(RichTextEditorWindow *window)
{
    // Relies on the constructor making the window the direct parent; the result is null for a null
    // window or one without tools, which is why the hooks test it.
    return window ? window->findChild<TableTools *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TableTools::TableTools(RichTextEditorWindow *window)
    : QObject(window), m_window(window)
{
    // Created without a parent; the layout's widget takes ownership when the button is inserted.
    insertTableButton = new QToolButton;
    insertTableButton->setObjectName(QStringLiteral("sb_insert_table"));
    insertTableButton->setText(QStringLiteral("Table"));
    insertTableButton->setToolTip(QStringLiteral("Insert Table"));
    // Before the stretch at the end of the bottom panel.
    window->paraStyleLayout->insertWidget(window->paraStyleLayout->count() - 1, insertTableButton);
    connect(insertTableButton, &QToolButton::clicked, this, &TableTools::insertTable);

    tableMenu = new QMenu(window);
    tableMenu->setObjectName(QStringLiteral("PopupMenu_table"));
    // Builds an entry that calls operation with its tag. The numbers must agree with the cases
    // there, since nothing else ties a caption to its action.
    auto add = [this](QMenu *menu, const QString &caption, int tag) {
        QAction *a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, tag] { operation(tag); });
        return a;
    };
    QMenu *insert = tableMenu->addMenu(QStringLiteral("Insert"));
    // The actions are also collected in lists, which updateMenu walks to enable or disable them
    // together.
    rowColumnActions << add(insert, QStringLiteral("Row Above"), 1) << add(insert, QStringLiteral("Row Below"), 2)
                     << add(insert, QStringLiteral("Column to the Left"), 3)
                     << add(insert, QStringLiteral("Column to the Right"), 4);
    QMenu *remove = tableMenu->addMenu(QStringLiteral("Delete"));
    rowColumnActions << add(remove, QStringLiteral("Rows"), 5) << add(remove, QStringLiteral("Columns"), 6);
    // Has its own slot and no tag, so it bypasses operation.
    deleteTableAction = remove->addAction(QStringLiteral("Delete Table"));
    connect(deleteTableAction, &QAction::triggered, this, &TableTools::deleteTable);
    mergeAction = add(tableMenu, QStringLiteral("Merge Cells"), 7);
    QMenu *unmerge = tableMenu->addMenu(QStringLiteral("Unmerge"));
    splitUnmergeActions << add(unmerge, QStringLiteral("Rows"), 8) << add(unmerge, QStringLiteral("Columns"), 9)
                        << add(unmerge, QStringLiteral("Columns + Rows"), 10);
    QMenu *split = tableMenu->addMenu(QStringLiteral("Split Cells"));
    splitUnmergeActions << add(split, QStringLiteral("Vertical"), 11) << add(split, QStringLiteral("Horizontal"), 12);
    QMenu *select = tableMenu->addMenu(QStringLiteral("Select"));
    // These four are in no list; updateMenu reaches them by disabling the submenu that holds them.
    add(select, QStringLiteral("Column"), 13);
    add(select, QStringLiteral("Row"), 14);
    add(select, QStringLiteral("Cell"), 15);
    add(select, QStringLiteral("Table"), 16);
    tableMenu->addSeparator();
    const char *aligns[] = {"Allign Top", "Allign Middle", "Allign Bottom"};
    for (int i = 0; i < 3; ++i) {
        alignActions[i] = tableMenu->addAction(QString::fromLatin1(aligns[i]));
        // The tags run from 1 to 3, top to bottom, and are copied into the lambda because the loop
        // variable is gone when it runs.
        const int tag = i + 1;
        connect(alignActions[i], &QAction::triggered, this, [this, tag] {
            // Looked up at each click, so the cell tools may be created after this object, and a
            // window without them ignores the click.
            if (TableCellTools *cells = TableCellTools::of(m_window))
                cells->alignCells(tag);
        });
    }
    colorAction = tableMenu->addAction(QStringLiteral("Color"));
    connect(colorAction, &QAction::triggered, this, [this] {
        if (TableCellTools *cells = TableCellTools::of(m_window))
            cells->colorSelectedCells();
    });
    tableMenu->addSeparator();
    tableProperties = tableMenu->addAction(QStringLiteral("Table Properties"));
    connect(tableProperties, &QAction::triggered, this, &TableTools::editTable);

    // Tab and Shift+Tab in a table go from cell to cell.
    window->documentView->installEventFilter(this);
}

// Returning true consumes the key; false lets the view handle it as usual, so Tab outside a table
// keeps its normal effect.
bool TableTools::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window->documentView || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag says where the key sits and must not spoil the exact comparison of modifiers
    // below.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool forward = key->key() == Qt::Key_Tab && mods == Qt::NoModifier;
    // Qt usually reports Shift+Tab as Key_Backtab, but Key_Tab with Shift is accepted as well.
    // Ctrl+Tab matches neither test and passes through.
    const bool back = (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) && mods == Qt::ShiftModifier;
    if (!forward && !back)
        return false;
    RichTextView *view = m_window->documentView;
    QTextCursor c = view->textCursor();
    if (!c.currentTable())
        return false;
    // Taken before the move, as the only way to tell afterwards whether a row was appended.
    const int rows = c.currentTable()->rows();
    // A read-only view can still be walked through with Tab, but gets no new row at the end.
    if (!ops::moveToNextCell(c, forward, editable()))
        return false;
    // Merely moving the caret must not mark the document as changed. Tab in the last cell of a
    // 3-row table leaves 4 rows, and 4 > 3 sets the flag.
    const bool rowAdded = c.currentTable() && c.currentTable()->rows() > rows;
    // The move was made on a copy of the cursor; the view follows only once it is set back.
    view->setTextCursor(c);
    view->ensureCursorVisible();
    if (rowAdded)
        m_window->setModified(true);
    return true;
}

bool TableTools::editable() const
{
    return !m_window->documentView->isReadOnly();
}

// Returns whether the menu has anything to act on: an editable view with the cursor in a table.
// The area is needed only for the call.
bool TableTools::updateMenu()
{
    const QTextCursor c = m_window->documentView->textCursor();
    ops::Area area;
    const bool current = editable() && ops::selectedArea(c, area);
    for (QAction *a : rowColumnActions)
        a->setEnabled(current);
    // Merging is stricter than the rest, as it also needs more than one selected cell.
    mergeAction->setEnabled(current && ops::canMerge(c));
    // The caret stands in a cell being edited whenever a table is current.
    for (QAction *a : splitUnmergeActions)
        a->setEnabled(current);
    // Covers the submenu entries themselves, so a whole branch is greyed out at once.
    for (QAction *a : tableMenu->actions())
        if (a->menu())
            a->setEnabled(current);
    deleteTableAction->setEnabled(current);
    tableProperties->setEnabled(current);
    for (QAction *a : alignActions)
        a->setEnabled(current);
    colorAction->setEnabled(current);
    return current;
}

void TableTools::showMenu(const QPoint &globalPos)
{
    // Outside a table or in a read-only view no menu appears at all.
    if (updateMenu())
        tableMenu->popup(globalPos);
}

bool TableTools::askCount(const QString &text, int &count)
{
    if (countAnswer())
        return countAnswer()(text, count);
    // Created on first use and then kept; the window owns it.
    if (!m_prompt)
        m_prompt = new TableCountPrompt(m_window);
    return m_prompt->ask(text, count);
}

void TableTools::operation(int tag)
{
    RichTextView *view = m_window->documentView;
    QTextCursor c = view->textCursor();
    // Checked again here although the menu was disabled, since an entry may be triggered after the
    // state has changed.
    if (!editable() || !c.currentTable())
        return;
    bool changed = false;
    int count = 1;
    switch (tag) {
    case 1:
    case 2:
        // Each pair of cases differs only in direction: tag 1 inserts above, tag 2 below. A
        // cancelled prompt leaves changed false.
        if (askCount(QStringLiteral("Number of Rows"), count))
            changed = ops::insertRows(c, tag == 1, count);
        break;
    case 3:
    case 4:
        if (askCount(QStringLiteral("Number of Columns"), count))
            changed = ops::insertColumns(c, tag == 3, count);
        break;
    case 5: changed = ops::deleteRows(c); break;
    case 6: changed = ops::deleteColumns(c); break;
    case 7: changed = ops::mergeCells(c); break;
    case 8: changed = ops::unmergeCells(c, ops::UnmergeRows); break;
    case 9: changed = ops::unmergeCells(c, ops::UnmergeColumns); break;
    case 10: changed = ops::unmergeCells(c, ops::UnmergeBoth); break;
    case 11:
    case 12: {
        const bool vertical = tag == 11;
        QString text = QStringLiteral("2");
        if (DialogService::inputQuery(vertical ? QStringLiteral("Split Vertically") : QStringLiteral("Split Horizontally"),
                                      vertical ? QStringLiteral("Columns (in each selected cell):")
                                               : QStringLiteral("Rows (in each selected cell):"),
                                      text, false, m_window)) {
            bool ok = false;
            const int n = text.trimmed().toInt(&ok);
            // Text that is no number is passed as 0, for which splitCells does nothing: "3" splits
            // in three, "abc" leaves the table as it is.
            changed = ops::splitCells(c, vertical, ok ? n : 0);
        }
        break;
    }
    // Selecting alters no content, so changed stays false, but the new selection still reaches the
    // view below.
    case 13: ops::select(c, ops::SelectColumn); break;
    case 14: ops::select(c, ops::SelectRow); break;
    case 15: ops::select(c, ops::SelectCell); break;
    case 16: ops::select(c, ops::SelectTable); break;
    // An unknown tag leaves both the view and the modified flag alone.
    default: return;
    }
    view->setTextCursor(c);
    if (changed)
        m_window->setModified(true);
}

void TableTools::insertTable()
{
    // The null table tells the dialog that there is none to edit.
    if (editable())
        TableDialog::showFor(m_window, nullptr);
}

void TableTools::editTable()
{
    // Shared by the menu entry and the editor's hook. The hook does not go through updateMenu, so
    // the checks have to be made here.
    QTextTable *table = m_window->documentView->textCursor().currentTable();
    if (editable() && table)
        TableDialog::showFor(m_window, table);
}

void TableTools::deleteTable()
{
    QTextCursor c = m_window->documentView->textCursor();
    if (!editable() || !c.currentTable())
        return;
    // The cursor is given back to the view only on success; otherwise the caret and the modified
    // flag stay as they were.
    if (ops::deleteTable(c)) {
        m_window->documentView->setTextCursor(c);
        m_window->setModified(true);
    }
}

} // namespace zorvo
