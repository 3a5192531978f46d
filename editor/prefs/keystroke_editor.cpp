/*
 * Reads the command keys of a QScintilla editor into a plain list, lets a dialog change a copy of
 * that list, and writes a list back to the editor. An entry belongs to a command through its index
 * alone, so the list must keep the order in which it was read. Inside the dialog, selecting a
 * table row loads the two key edits, and finishing an edit stores the key in the copy and redraws
 * that row. The dialog never touches the editor; its caller fetches the list and applies it.
 */
#include "editor/prefs/keystroke_editor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

namespace zorvo {

// A null editor gives an empty list, which setEditorKeystrokes in turn treats as nothing to
// change.
QList<Keystroke> editorKeystrokes(QsciScintilla *editor)
{
    QList<Keystroke> out;
    if (!editor)
        return out;
    for (QsciCommand *c : editor->standardCommands()->commands())
        out.append({c->description(), c->key(), c->alternateKey()});
    return out;
}

void setEditorKeystrokes(QsciScintilla *editor, const QList<Keystroke> &keys)
{
    if (!editor)
        return;
    const QList<QsciCommand *> &cmds = editor->standardCommands()->commands();
    // The shorter of the two lists ends the loop, so surplus commands keep their keys and surplus
    // entries are ignored.
    for (int i = 0; i < cmds.size() && i < keys.size(); ++i) {
        // Zero skips the validKey test because it means "no key" and has to reach the command to
        // clear its binding.
        if (keys[i].Key == 0 || QsciCommand::validKey(keys[i].Key))
            cmds[i]->setKey(keys[i].Key);
        if (keys[i].alternateKey == 0 || QsciCommand::validKey(keys[i].alternateKey))
            cmds[i]->setAlternateKey(keys[i].alternateKey);
    }
}

QString keystrokeText(int key)
{
    return key ? QKeySequence(key).toString(QKeySequence::PortableText) : QString();
}

KeystrokeEditor::KeystrokeEditor(const QList<Keystroke> &keys, QWidget *parent)
    : QDialog(parent), m_keys(keys)
{
    setWindowTitle(QStringLiteral("Keystroke Editor"));
    auto *layout = new QVBoxLayout(this);
    keyTable = new QTableWidget(int(m_keys.size()), 3, this);
    keyTable->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Keystroke"),
                                     QStringLiteral("Alternate")});
    keyTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    keyTable->setSelectionMode(QAbstractItemView::SingleSelection);
    keyTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keyTable->verticalHeader()->hide();
    keyTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int r = 0; r < m_keys.size(); ++r)
        fillRow(r);
    layout->addWidget(keyTable, 1);

    auto *form = new QFormLayout;
    keyEdit = new QKeySequenceEdit(this);
    alternateKeyEdit = new QKeySequenceEdit(this);
    form->addRow(QStringLiteral("Keystroke"), keyEdit);
    form->addRow(QStringLiteral("Alternate"), alternateKeyEdit);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Connected before the first cell is made current at the end of the constructor, since that
    // call is what first fills the key edits.
    connect(keyTable, &QTableWidget::currentCellChanged, this, [this](int row) { showRow(row); });
    auto take = [this](bool alternate) {
        if (m_filling)
            return;
        const QKeySequence seq = (alternate ? alternateKeyEdit : keyEdit)->keySequence();
        // A sequence can hold several chords but a command takes one, so the first counts:
        // "Ctrl+K, Ctrl+C" is stored as Ctrl+K. An emptied edit stores 0.
        setKey(keyTable->currentRow(), alternate, seq.isEmpty() ? 0 : seq[0].toCombined());
    };
    connect(keyEdit, &QKeySequenceEdit::editingFinished, this, [take] { take(false); });
    connect(alternateKeyEdit, &QKeySequenceEdit::editingFinished, this, [take] { take(true); });
    resize(520, 480);
    if (!m_keys.isEmpty())
        keyTable->setCurrentCell(0, 0);
}

void KeystrokeEditor::fillRow(int r)
{
    const Keystroke &k = m_keys[r];
    keyTable->setItem(r, 0, new QTableWidgetItem(k.Description));
    keyTable->setItem(r, 1, new QTableWidgetItem(keystrokeText(k.Key)));
    keyTable->setItem(r, 2, new QTableWidgetItem(keystrokeText(k.alternateKey)));
}

// A row outside the list, such as -1 when no cell is current, empties both edits. m_filling keeps
// a signal raised by this loading from being stored as a user's change.
void KeystrokeEditor::showRow(int row)
{
    m_filling = true;
    const bool ok = row >= 0 && row < m_keys.size();
    keyEdit->setKeySequence(ok && m_keys[row].Key ? QKeySequence(m_keys[row].Key) : QKeySequence());
    alternateKeyEdit->setKeySequence(ok && m_keys[row].alternateKey ? QKeySequence(m_keys[row].alternateKey)
                                                                   : QKeySequence());
    m_filling = false;
}

// Does not test whether the editor can use the key; that is left to setEditorKeystrokes. The key
// edits are not refreshed either, just the table row.
void KeystrokeEditor::setKey(int row, bool alternate, int key)
{
    if (row < 0 || row >= m_keys.size())
        return;
    (alternate ? m_keys[row].alternateKey : m_keys[row].Key) = key;
    fillRow(row);
}

} // namespace zorvo
