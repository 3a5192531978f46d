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

QList<TKeystroke> EditorKeystrokes(QsciScintilla *editor)
{
    QList<TKeystroke> out;
    if (!editor)
        return out;
    for (QsciCommand *c : editor->standardCommands()->commands())
        out.append({c->description(), c->key(), c->alternateKey()});
    return out;
}

void SetEditorKeystrokes(QsciScintilla *editor, const QList<TKeystroke> &keys)
{
    if (!editor)
        return;
    const QList<QsciCommand *> &cmds = editor->standardCommands()->commands();
    for (int i = 0; i < cmds.size() && i < keys.size(); ++i) {
        if (keys[i].Key == 0 || QsciCommand::validKey(keys[i].Key))
            cmds[i]->setKey(keys[i].Key);
        if (keys[i].AlternateKey == 0 || QsciCommand::validKey(keys[i].AlternateKey))
            cmds[i]->setAlternateKey(keys[i].AlternateKey);
    }
}

QString KeystrokeText(int key)
{
    return key ? QKeySequence(key).toString(QKeySequence::PortableText) : QString();
}

TKeystrokeEditor::TKeystrokeEditor(const QList<TKeystroke> &keys, QWidget *parent)
    : QDialog(parent), m_keys(keys)
{
    setWindowTitle(QStringLiteral("Keystroke Editor"));
    auto *layout = new QVBoxLayout(this);
    Grid = new QTableWidget(int(m_keys.size()), 3, this);
    Grid->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Keystroke"),
                                     QStringLiteral("Alternate")});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int r = 0; r < m_keys.size(); ++r)
        fillRow(r);
    layout->addWidget(Grid, 1);

    auto *form = new QFormLayout;
    Edit_key = new QKeySequenceEdit(this);
    Edit_alternate = new QKeySequenceEdit(this);
    form->addRow(QStringLiteral("Keystroke"), Edit_key);
    form->addRow(QStringLiteral("Alternate"), Edit_alternate);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row) { showRow(row); });
    auto take = [this](bool alternate) {
        if (m_filling)
            return;
        const QKeySequence seq = (alternate ? Edit_alternate : Edit_key)->keySequence();
        SetKey(Grid->currentRow(), alternate, seq.isEmpty() ? 0 : seq[0].toCombined());
    };
    connect(Edit_key, &QKeySequenceEdit::editingFinished, this, [take] { take(false); });
    connect(Edit_alternate, &QKeySequenceEdit::editingFinished, this, [take] { take(true); });
    resize(520, 480);
    if (!m_keys.isEmpty())
        Grid->setCurrentCell(0, 0);
}

void TKeystrokeEditor::fillRow(int r)
{
    const TKeystroke &k = m_keys[r];
    Grid->setItem(r, 0, new QTableWidgetItem(k.Description));
    Grid->setItem(r, 1, new QTableWidgetItem(KeystrokeText(k.Key)));
    Grid->setItem(r, 2, new QTableWidgetItem(KeystrokeText(k.AlternateKey)));
}

void TKeystrokeEditor::showRow(int row)
{
    m_filling = true;
    const bool ok = row >= 0 && row < m_keys.size();
    Edit_key->setKeySequence(ok && m_keys[row].Key ? QKeySequence(m_keys[row].Key) : QKeySequence());
    Edit_alternate->setKeySequence(ok && m_keys[row].AlternateKey ? QKeySequence(m_keys[row].AlternateKey)
                                                                   : QKeySequence());
    m_filling = false;
}

void TKeystrokeEditor::SetKey(int row, bool alternate, int key)
{
    if (row < 0 || row >= m_keys.size())
        return;
    (alternate ? m_keys[row].AlternateKey : m_keys[row].Key) = key;
    fillRow(row);
}
